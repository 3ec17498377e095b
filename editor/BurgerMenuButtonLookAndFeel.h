#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the preset bar's menu button and of its menu: the button itself draws
    nothing (the face artwork shows it), the menu is white with black text.
*/
class BurgerMenuButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BurgerMenuButtonLookAndFeel() = default;
    ~BurgerMenuButtonLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    // The popup drawing shared with the preset box's drop-down list.
    static void paintPopupBackground (juce::Graphics&, int width, int height);
    static void paintPopupItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                                bool isHighlighted, const juce::String& text, float scale);

    // Window width / 1800, set by the editor's layout.
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BurgerMenuButtonLookAndFeel)
};
