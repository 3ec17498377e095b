/*
 * Draws the preset bar's menu button as nothing at all and paints its popup as a white box with a
 * black border and black, left-aligned item names. The two static painters hold all the popup
 * drawing. The overrides only forward to them, passing this instance's scale for the item font.
 */
#include "BurgerMenuButtonLookAndFeel.h"

// Left empty, so the button paints no background of its own.
void BurgerMenuButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

// Left empty, so the button paints no label text.
void BurgerMenuButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

void BurgerMenuButtonLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    paintPopupBackground (g, width, height);
}

void BurgerMenuButtonLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     bool isSeparator, bool, bool isHighlighted, bool, bool,
                                                     const juce::String& text, const juce::String&,
                                                     const juce::Drawable*, const juce::Colour*)
{
    // Only the separator, highlight and text values reach the painter; the active, tick, submenu,
    // shortcut, icon and colour arguments are dropped.
    paintPopupItem (g, area, isSeparator, isHighlighted, text, scale);
}

void BurgerMenuButtonLookAndFeel::paintPopupBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void BurgerMenuButtonLookAndFeel::paintPopupItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                  bool isHighlighted, const juce::String& text, float scale)
{
    if (isSeparator)
    {
        g.setColour (juce::Colours::grey);
        // A separator is a grey line across the item's vertical middle, inset 2 px from each side.
        g.drawHorizontalLine (area.getY() + area.getHeight() / 2,
                              (float) (area.getX() + 2),
                              (float) (area.getX() + area.getWidth() - 2));
        return;
    }

    if (isHighlighted)
    {
        g.setColour (juce::Colours::lightblue.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (area);
    }

    // Ticks, shortcuts, submenu arrows and the inactive look are left out on purpose:
    // the list shows names only.
    g.setColour (juce::Colours::black);
    // The font follows the layout's scale: 16 px at scale 1, and 8 px at scale 0.5.
    g.setFont (16.0f * scale);
    // Keeps 8 px of padding on the left and right; a name too long for the row is ended with an
    // ellipsis.
    g.drawText (text, area.reduced (8, 0).toFloat(), juce::Justification::centredLeft, true);
}
