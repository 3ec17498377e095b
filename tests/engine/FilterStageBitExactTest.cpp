#include "PluginProcessor.h"
#include "support/FloatHelpers.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>

using namespace testing_support;

namespace
{
// The filter stage written out plainly: one channel at a time, one slot after the other,
// one sample at a time, with the per-sample equations of both designs. The processor
// may filter faster (both channels of a slot in one pass) but not differently.
class PlainCascade
{
public:
    PlainCascade (std::vector<SlotSpec> slotsToUse, double rate) : slots (std::move (slotsToUse)), sampleRate (rate) {}

    void process (juce::AudioBuffer<float>& buffer, int start, int n, float m)
    {
        for (size_t i = 0; i < slots.size(); ++i)
        {
            const auto& slot = slots[i];

            if (! slot.on)
                continue;

            const auto p = zelkor::MorphEngine::pointAt (slot.points, m);

            for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            {
                auto* x = buffer.getWritePointer (ch, start);
                auto& st = state[i][(size_t) ch];

                if (slot.analog)
                {
                    zelkor::AnalogSvf f;
                    f.design (slot.type, p.freq, p.q, p.gain, sampleRate);
                    const double d = slot.type <= 2 ? std::min (0.5, std::abs ((double) p.gain) / 18.0 * 0.5) : 0.18;

                    for (int s = 0; s < n; ++s)
                        x[s] = analogSample (f, st, x[s], d);
                }
                else
                {
                    zelkor::Biquad f;
                    f.setCoeffs (slot.type, p.freq, p.q, p.gain, sampleRate);

                    for (int s = 0; s < n; ++s)
                        x[s] = biquadSample (f, st, x[s]);
                }
            }
        }
    }

private:
    struct State
    {
        double analog1 = 0.0, analog2 = 0.0, digital1 = 0.0, digital2 = 0.0;
    };

    static float biquadSample (const zelkor::Biquad& f, State& st, float in)
    {
        const double x = in;
        const double y = f.b0 * x + st.digital1;
        st.digital1 = (f.b1 * x - f.a1 * y) + st.digital2;
        st.digital2 = f.b2 * x - f.a2 * y;
        return (float) y;
    }

    static float analogSample (const zelkor::AnalogSvf& f, State& st, float in, double d)
    {
        const double x = in;
        const double e = x - st.analog2;
        const double band = f.a1 * st.analog1 + f.a2 * e;
        const double low = f.a3 * e + (f.a2 * st.analog1 + st.analog2);
        st.analog1 = 2.0 * band - st.analog1;
        st.analog2 = 2.0 * low - st.analog2;
        const double y = f.m2 * low + (f.m1 * band + f.m0 * x);

        if (d > 0.0)
        {
            const double yf = (double) (float) y;
            return (float) (yf * (1.0 - d) + (std::tanh (1.5 * yf) / 1.5) * d);
        }

        return (float) y;
    }

    std::vector<SlotSpec> slots;
    double sampleRate;
    std::array<std::array<State, 2>, zelkor::kNumSlots> state {};
};

// Twenty slots with two-point paths, every type, gains that give the analog slots drive.
// A pattern picks each slot's design instead: 'D' digital, 'S' analog with drive, 'L' an
// analog bell or shelf at 0 dB (no drive), '-' off.
std::vector<SlotSpec> twentySlots (bool analog, bool mixed, const char* pattern = nullptr)
{
    std::vector<SlotSpec> slots;

    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        SlotSpec s;
        s.on = ! mixed || i % 5 != 3;
        s.analog = mixed ? (i % 2 == 0) : analog;
        s.type = i % 7;
        const float f = 40.0f * std::pow (1.35f, (float) i);
        float g = (i % 2 == 0 ? 1.0f : -1.0f) * (2.0f + (float) (i % 9));

        if (pattern != nullptr)
        {
            const char c = pattern[i];
            s.on = c != '-';
            s.analog = c == 'S' || c == 'L';

            if (c == 'L')
            {
                s.type = i % 3;
                g = 0.0f;
            }
        }

        s.points = { { f, g, 0.5f + 0.2f * (float) (i % 6) }, { f * 1.7f, -0.5f * g, 1.4f } };
        slots.push_back (s);
    }

    return slots;
}

struct StageCase
{
    const char* name;
    bool analog;
    bool mixed;
    float morph;
    double sampleRate;
    const char* pattern = nullptr;
};

class FilterStageBitExact : public ::testing::TestWithParam<StageCase> {};

TEST_P (FilterStageBitExact, BitIdenticalToThePlainPerChannelEquations)
{
    const auto c = GetParam();
    const auto slots = twentySlots (c.analog, c.mixed, c.pattern);

    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", zelkor::Manual);
    setParam (p, "morph", c.morph);
    setPatch (p, slots);
    p.prepareToPlay (c.sampleRate, 512);

    const auto input = noiseBuffer (2, 3000, 17, 0.9f);
    const std::vector<int> blocks { 512, 333, 1, 64 };
    const auto out = processInBlocks (p, input, blocks);

    const float m = p.liveMorph.load();
    ASSERT_FLOAT_EQ (m, c.morph);

    PlainCascade reference (slots, c.sampleRate);
    juce::AudioBuffer<float> expected (input);

    for (int start = 0, k = 0; start < 3000; ++k)
    {
        const int n = std::min (blocks[(size_t) k % blocks.size()], 3000 - start);
        reference.process (expected, start, n, m);
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "ch " << ch << " sample " << i;

    // The patch did something: the comparison is not input against input.
    EXPECT_FALSE (bitIdentical (out, input));
}

INSTANTIATE_TEST_SUITE_P (Designs, FilterStageBitExact, ::testing::Values (
    StageCase { "Analog", true, false, 0.37f, 48000.0 },
    StageCase { "Digital", false, false, 0.37f, 48000.0 },
    StageCase { "MixedWithSlotsOff", false, true, 0.81f, 44100.0 },
    StageCase { "AnalogAtPathEnd", true, false, 1.0f, 96000.0 },
    // Neighbours of every kind: a slot without saturation shares its pass with the next one.
    StageCase { "NeighboursOfEveryKind", false, false, 0.0f, 48000.0, "DDDSLSLDLLDL-DSSDLDD" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
enum class Signal { loudNoise, slowSineOverTheKnee, bursts };

// Signals that keep the saturation busy: deep in its flat part, sweeping slowly through the
// bend, and jumping between almost linear and far past full scale.
juce::AudioBuffer<float> drivingSignal (Signal kind, int channels, int samples)
{
    auto b = noiseBuffer (channels, samples, 31, 1.0f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const float noise = b.getSample (c, i);
            float x = noise * 6.0f;

            if (kind == Signal::slowSineOverTheKnee)
                x = 1.2f * std::sin (0.005f * (float) i + (float) c) + 0.3f + 0.02f * noise;
            else if (kind == Signal::bursts)
                x = noise * ((i / 200) % 2 == 0 ? 0.01f : 4000.0f);

            b.setSample (c, i, x);
        }

    return b;
}

using SaturationCase = std::tuple<int, bool, Signal>;

class SaturatedOutput : public ::testing::TestWithParam<SaturationCase> {};

// One slot of each type and design, at gains that give every drive from none to the
// ceiling, mono and stereo: within a float ulp of the per-sample equations on every sample,
// and almost always bit-identical.
TEST_P (SaturatedOutput, WithinOneUlpOfThePerSampleEquations)
{
    const auto [type, analog, signal] = GetParam();
    const int samples = 2048;
    const std::vector<int> blocks { 512, 333, 1, 64, 7, 250 };

    for (float gain : { 0.0f, 2.0f, -7.0f, 12.0f, 18.0f, -24.0f })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (::testing::Message() << gain << " dB, " << channels << " channel(s)");

            SlotSpec slot;
            slot.analog = analog;
            slot.type = type;
            slot.points = { { 700.0f, gain, 2.0f } };
            const std::vector<SlotSpec> slots { slot };

            KRZelkorAudioProcessor p;

            if (channels == 1)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::mono());
                ASSERT_TRUE (p.setBusesLayout (layout));
            }

            setParam (p, "morph_source", zelkor::Manual);
            setPatch (p, slots);
            p.prepareToPlay (48000.0, 512);

            const auto input = drivingSignal (signal, channels, samples);
            const auto out = processInBlocks (p, input, blocks);

            PlainCascade reference (slots, 48000.0);
            juce::AudioBuffer<float> expected (input);

            for (int start = 0, k = 0; start < samples; ++k)
            {
                const int n = std::min (blocks[(size_t) k % blocks.size()], samples - start);
                reference.process (expected, start, n, 0.0f);
                start += n;
            }

            int inexact = 0;

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < samples; ++i)
                {
                    const float got = out.getSample (ch, i), want = expected.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (want));
                    ASSERT_LE (ulpDistance (got, want), 1) << "ch " << ch << " sample " << i << ": " << got << " against " << want;
                    inexact += got != want ? 1 : 0;
                }

            EXPECT_LE (inexact, 1);
        }
}

std::string saturationCaseName (const ::testing::TestParamInfo<SaturationCase>& info)
{
    const int type = std::get<0> (info.param);
    static const char* const signalNames[] = { "LoudNoise", "SlowSineOverTheKnee", "Bursts" };
    return (type < 0 ? "TypeMinus" + std::to_string (-type) : "Type" + std::to_string (type))
         + (std::get<1> (info.param) ? "Analog" : "Digital") + signalNames[(int) std::get<2> (info.param)];
}

INSTANTIATE_TEST_SUITE_P (TypesAndDesigns, SaturatedOutput,
    ::testing::Combine (::testing::Values (0, 1, 2, 3, 4, 5, 6, 9, -1), ::testing::Bool(),
                        ::testing::Values (Signal::loudNoise, Signal::slowSineOverTheKnee, Signal::bursts)),
    saturationCaseName);
} // namespace

//==============================================================================
// The saturation pass on its own, fed what a runaway patch leaves in a block: values past
// the float range of any integer, infinities and NaN, next to ordinary ones so that both
// branches of the vector tanh run. Every sample must be the per-sample equation with
// std::tanh (NaN for NaN), whatever its neighbours and place in the block.
TEST (SaturationPass, ExtremeInputsGiveThePerSampleEquations)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> extremes { 1e-40f, 0.4f, 13.33f, 13.34f, 40.0f, 1e18f, 2.2e18f, 9.3e18f,
                                        1.2e19f, 1e30f, 3.4e38f, inf, nan };
    std::vector<float> values;

    for (float v : extremes)
        values.insert (values.end(), { v, -v });

    auto perSample = [] (float x, double d)
    {
        const double yf = x;
        return (float) (yf * (1.0 - d) + (std::tanh (1.5 * yf) / 1.5) * d);
    };

    for (double drive : { 0.001, 0.18, 0.5 })
        for (float neighbour : { 0.0f, 0.3f, -5.0f, 1e19f })
            for (int length : { 1, 3, 4, 7, 8 })
                for (size_t v = 0; v < values.size(); ++v)
                    for (int at = 0; at < length; ++at)
                    {
                        std::vector<float> block ((size_t) length, neighbour);
                        block[(size_t) at] = values[v];
                        const auto in = block;
                        zelkor::AnalogSvf::saturateBlock (block.data(), length, drive);

                        for (int i = 0; i < length; ++i)
                        {
                            const float x = in[(size_t) i], got = block[(size_t) i];
                            const float want = perSample (x, drive), scalar = zelkor::AnalogSvf::saturate (x, drive);
                            SCOPED_TRACE (::testing::Message() << x << " at drive " << drive << " gave " << got);

                            if (std::isnan (want))
                            {
                                ASSERT_TRUE (std::isnan (got) && std::isnan (scalar));
                                continue;
                            }

                            ASSERT_EQ (scalar, want);

                            // Where tanh is 1 in double there is no rounding left to hide.
                            if (std::abs (x) >= 13.34f)
                                ASSERT_EQ (got, want);
                            else
                                ASSERT_LE (ulpDistance (got, want), 1);
                        }
                    }
}
