/*
 * Draws the preset box as its text alone over the face artwork, and hands the drop-down list to
 * the burger menu's shared painters so both menus look alike. The scale field reaches only the
 * item painter; the box text sizes itself from the box height.
 */
#include "PresetDropdownLookAndFeel.h"

#include "BurgerMenuButtonLookAndFeel.h"
#include "FaceLayout.h"

void PresetDropdownLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    BurgerMenuButtonLookAndFeel::paintPopupBackground (g, width, height);
}

void PresetDropdownLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool, bool isHighlighted, bool, bool,
                                                   const juce::String& text, const juce::String&,
                                                   const juce::Drawable*, const juce::Colour*)
{
    BurgerMenuButtonLookAndFeel::paintPopupItem (g, area, isSeparator, isHighlighted, text, scale);
}

void PresetDropdownLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The face artwork under the box is its frame.
}

void PresetDropdownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (6, 0, box.getWidth() - 12, box.getHeight());
    // Half the box height, held between 11 and 22: a 30 pixel box gets 15, a 60 pixel box gets 22.
    label.setFont (juce::Font (juce::jlimit (11.0f, 22.0f, 0.5f * (float) box.getHeight())));
    label.setColour (juce::Label::textColourId, zelkor::kFaceGreen);
    label.setJustificationType (juce::Justification::centred);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
