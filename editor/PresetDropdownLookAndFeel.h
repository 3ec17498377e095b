#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the preset box: only its green centred text shows, and its drop-down
    list is drawn like the preset bar's menu.
*/
class PresetDropdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetDropdownLookAndFeel() = default;
    ~PresetDropdownLookAndFeel() override = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Window width / 1800, set by the editor's layout.
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropdownLookAndFeel)
};
