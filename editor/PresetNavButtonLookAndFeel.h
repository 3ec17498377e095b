#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the previous and next preset buttons: they draw nothing, the face
    artwork under them is what the user sees.
*/
class PresetNavButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetNavButtonLookAndFeel() = default;
    ~PresetNavButtonLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    // Set with the other looks of the bar; nothing here reads it.
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNavButtonLookAndFeel)
};
