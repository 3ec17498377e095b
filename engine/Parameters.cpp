/*
 * Defines the plugin's parameter set. Four choice lists are built once as function-local statics
 * and returned by reference. createParameterLayout turns them, together with the bool and float
 * ranges, into the layout that the value tree state is constructed from. Every ID is wrapped with
 * the shared version hint. The default choice indices point into those same lists, so the order of
 * a list fixes what a stored index means.
 */
#include "Parameters.h"

namespace zelkor
{
const juce::StringArray& morphSourceChoices()
{
    // Built on the first call and shared after that; the default index 1 below picks "Auto
    // (Sync)".
    static const juce::StringArray items { "Manual", "Auto (Sync)", "Auto (Free)" };
    return items;
}

const juce::StringArray& morphRateSyncChoices()
{
    // A stored choice selects by position, so inserting or reordering entries changes what saved
    // values mean.
    static const juce::StringArray items { "32 Bars", "16 Bars", "8 Bars", "4 Bars", "2 Bars",
                                           "1 Bar", "1/2", "1/2D", "1/2T", "1/4",
                                           "1/4D", "1/4T", "1/8", "1/8D", "1/8T",
                                           "1/16", "1/16D", "1/16T", "1/32", "1/32T" };
    return items;
}

const juce::StringArray& morphDirectionChoices()
{
    static const juce::StringArray items { "Forward", "Ping-Pong", "Backward" };
    return items;
}

const juce::StringArray& morphEasingChoices()
{
    static const juce::StringArray items { "Linear", "Accelerate", "Decelerate" };
    return items;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using juce::ParameterID;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto withLabel = [] (const juce::String& label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label);
    };

    // Pairs each ID with kParameterVersionHint, so all parameters carry the same hint.
    auto id = [] (const char* text) { return ParameterID { text, kParameterVersionHint }; };

    layout.add (std::make_unique<juce::AudioParameterBool> (id (ParamIDs::bypass), "Bypass", false));

    // Both gains are held in dB over -24..24 with 0 dB as the default; the processor converts them
    // with gainFromDb.
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (ParamIDs::inGain), "Input Gain",
                                                             juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 1.0f),
                                                             0.0f, withLabel ("dB")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (ParamIDs::outGain), "Output Gain",
                                                             juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 1.0f),
                                                             0.0f, withLabel ("dB")));
    // Stored in percent; the processor multiplies by 0.01 to get a 0..1 wet share.
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (ParamIDs::mix), "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                             100.0f, withLabel ("%")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (ParamIDs::morph), "Morph",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.0001f, 1.0f),
                                                             0.0f));

    layout.add (std::make_unique<juce::AudioParameterChoice> (id (ParamIDs::morphSource), "Morph Source",
                                                              morphSourceChoices(), 1));

    const auto& rates = morphRateSyncChoices();
    // The default is looked up by its text rather than a fixed index, so it must match an entry
    // exactly; with the current list it yields 5.
    const int oneBar = rates.indexOf ("1 Bar", false);
    layout.add (std::make_unique<juce::AudioParameterChoice> (id (ParamIDs::morphRateSync), "Morph Rate (Sync)",
                                                              rates, oneBar));

    // The header's skew constant shapes the 0.01..40 Hz travel; the default is 1 Hz.
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (ParamIDs::morphRateHz), "Morph Rate (Free)",
                                                             juce::NormalisableRange<float> (0.01f, 40.0f, 0.001f, kRateHzSkew),
                                                             1.0f, withLabel ("Hz")));

    // Direction and easing both default to index 0, which is "Forward" and "Linear".
    layout.add (std::make_unique<juce::AudioParameterChoice> (id (ParamIDs::morphDirection), "Morph Direction",
                                                              morphDirectionChoices(), 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (id (ParamIDs::morphEasing), "Morph Easing",
                                                              morphEasingChoices(), 0));
    return layout;
}
} // namespace zelkor
