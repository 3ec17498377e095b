#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zelkor
{
namespace ParamIDs
{
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* inGain = "in_gain";
    inline constexpr const char* outGain = "out_gain";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* morph = "morph";
    inline constexpr const char* morphSource = "morph_source";
    inline constexpr const char* morphRateSync = "morph_rate_sync";
    inline constexpr const char* morphRateHz = "morph_rate_hz";
    inline constexpr const char* morphDirection = "morph_direction";
    inline constexpr const char* morphEasing = "morph_easing";
}

// Every parameter ID carries this version hint.
inline constexpr int kParameterVersionHint = 2;

// Skew that puts 1 Hz at the middle of the 0.01..40 Hz travel (bit pattern 0x3E3FE6D1).
inline constexpr float kRateHzSkew = 0.18740393f;

const juce::StringArray& morphSourceChoices();
const juce::StringArray& morphRateSyncChoices();
const juce::StringArray& morphDirectionChoices();
const juce::StringArray& morphEasingChoices();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace zelkor
