/*
 * Pins the processor's parameter layout as a host sees it: ten parameters in a fixed order with
 * their IDs, names, labels, version hint and defaults; the items of each choice parameter; and
 * every float range, above all the skewed free-rate range. Each test builds a fresh processor and
 * reads a value both through the parameter object and through the value tree state's raw atomic
 * value, so the layout and the stored values have to agree.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

// One expected row per parameter; defaultText is null where the default's text is not checked.
struct ParamSpec
{
    const char* id;
    const char* name;
    const char* label;
    float defaultPlain;
    const char* defaultText;
};

TEST (Parameters, LayoutOrderNamesDefaultsAndLabels)
{
    // Rows must follow the order getParameters() returns, since row i is matched to parameter i.
    // Choice defaults are item indexes: morph_source 1.0 is the second item, "Auto (Sync)", and
    // morph_rate_sync 5.0 is the sixth, "1 Bar".
    const ParamSpec expected[] = {
        { "bypass", "Bypass", "", 0.0f, "Off" },
        { "in_gain", "Input Gain", "dB", 0.0f, nullptr },
        { "out_gain", "Output Gain", "dB", 0.0f, nullptr },
        { "mix", "Mix", "%", 100.0f, nullptr },
        { "morph", "Morph", "", 0.0f, nullptr },
        { "morph_source", "Morph Source", "", 1.0f, "Auto (Sync)" },
        { "morph_rate_sync", "Morph Rate (Sync)", "", 5.0f, "1 Bar" },
        { "morph_rate_hz", "Morph Rate (Free)", "Hz", 1.0f, nullptr },
        { "morph_direction", "Morph Direction", "", 0.0f, "Forward" },
        { "morph_easing", "Morph Easing", "", 0.0f, "Linear" },
    };

    KRZelkorAudioProcessor p;
    const auto& params = p.getParameters();
    // Asserted first so the loop below never reads past the ten rows.
    ASSERT_EQ (params.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        // Every parameter must be ranged; the assert stops the loop on a null result before it is
        // dereferenced.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getVersionHint(), 2) << e.id;
        // 100 is the maximum length, long enough that no name is cut short.
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label) << e.id;
        // The default is stored normalised, so it is converted back to plain before it is
        // compared.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultPlain) << e.id;
        // The raw value is in plain units, so it must equal the same plain default.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (e.id)->load(), e.defaultPlain) << e.id;

        if (e.defaultText != nullptr)
        {
            EXPECT_EQ (ranged->getCurrentValueAsText(), e.defaultText) << e.id;
        }
    }
}

TEST (Parameters, ChoiceLists)
{
    KRZelkorAudioProcessor p;
    auto items = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id))->choices; };

    EXPECT_EQ (items ("morph_source"), juce::StringArray ({ "Manual", "Auto (Sync)", "Auto (Free)" }));
    EXPECT_EQ (items ("morph_direction"), juce::StringArray ({ "Forward", "Ping-Pong", "Backward" }));
    EXPECT_EQ (items ("morph_easing"), juce::StringArray ({ "Linear", "Accelerate", "Decelerate" }));
    EXPECT_EQ (items ("morph_rate_sync"),
               juce::StringArray ({ "32 Bars", "16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/2D", "1/2T", "1/4",
                                    "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/32T" }));
}

TEST (Parameters, FloatRangesAndTheSkewedRate)
{
    KRZelkorAudioProcessor p;
    // Copies the range object, so later checks can read its fields directly.
    auto range = [&] (const char* id) { return p.apvts.getParameter (id)->getNormalisableRange(); };

    struct RangeCase { const char* id; float start, end, interval, skew; };
    const RangeCase cases[] = {
        { "in_gain", -24.0f, 24.0f, 0.01f, 1.0f },
        { "out_gain", -24.0f, 24.0f, 0.01f, 1.0f },
        { "mix", 0.0f, 100.0f, 0.1f, 1.0f },
        { "morph", 0.0f, 1.0f, 0.0001f, 1.0f },
        { "morph_rate_hz", 0.01f, 40.0f, 0.001f, 0.18740393f },
    };

    for (const auto& c : cases)
    {
        const auto r = range (c.id);
        EXPECT_EQ (r.start, c.start) << c.id;
        EXPECT_EQ (r.end, c.end) << c.id;
        EXPECT_EQ (r.interval, c.interval) << c.id;
        EXPECT_EQ (r.skew, c.skew) << c.id;
        EXPECT_FALSE (r.symmetricSkew) << c.id;
    }

    // Comparing the bits fixes the exact single-precision value, so a skew computed in double and
    // then rounded, or by any other formula, fails even when it comes out close.
    const float skew = range ("morph_rate_hz").skew;
    std::uint32_t bits;
    std::memcpy (&bits, &skew, sizeof bits);
    EXPECT_EQ (bits, 0x3E3FE6D1u);

    // The skew that centres 1 Hz, computed the framework's way in single precision.
    EXPECT_EQ (skew, std::log (0.5f) / std::log ((1.0f - 0.01f) / (40.0f - 0.01f)));

    auto* rate = p.apvts.getParameter ("morph_rate_hz");
    // With plain = start + (end - start) * norm^(1/skew), 0.5 gives 0.01 + 39.99 * (0.99 / 39.99)
    // = 1 Hz, and 0.25 gives 0.01 + 39.99 * (0.99 / 39.99)^2, about 0.0345.
    const struct { float normalised, plain, tolerance; } points[] = {
        { 0.0f, 0.01f, 0.0f }, { 1.0f, 40.0f, 0.0f }, { 0.5f, 1.0f, 2.0e-7f },
        { 0.25f, 0.0345f, 0.0006f }, { 0.75f, 8.63f, 0.01f },
    };

    for (const auto& pt : points)
        EXPECT_NEAR (rate->convertFrom0to1 (pt.normalised), pt.plain, pt.tolerance) << pt.normalised;

    // Inverse mapping: ((10 - 0.01) / 39.99)^0.1874 is about 0.771.
    EXPECT_NEAR (rate->convertTo0to1 (10.0f), 0.771f, 0.001f);

    // Setting the normalised midpoint must land on 1 Hz in the stored value, and its text reads
    // "1.000".
    rate->setValueNotifyingHost (0.5f);
    EXPECT_NEAR (p.apvts.getRawParameterValue ("morph_rate_hz")->load(), 1.0f, 2.0e-7f);
    EXPECT_EQ (rate->getCurrentValueAsText(), "1.000");
}
