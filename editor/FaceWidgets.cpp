/*
 * Paints the face's controls from filmstrip frames: a knob picks a frame of a 128-frame split
 * strip from its value, a button picks frame 0 or 1 from its toggle state, a selector draws frame
 * 0 under its item text, and the position meter draws the frame of the processor's live morph,
 * checked on a 33 ms timer. Selectors and the meter keep the text or frame they last showed and
 * repaint only when it changes. A selector's menu opens asynchronously and its result returns
 * through menuClosed, guarded by a SafePointer.
 */
#include "FaceWidgets.h"

#include "FaceLayout.h"
#include "OnScreen.h"
#include "PluginProcessor.h"

namespace zelkor
{

namespace
{
bool canDraw (const Filmstrip* strip)
{
    // Only the first image is checked, which for a split strip is quarter 1; draw itself also
    // returns early on a null first image or a zero frame width.
    return strip != nullptr && strip->images[0].isValid();
}

// Frame index of a 1-based split strip for a position 0 to 1; float product,
// rounded halves-to-even by roundToInt, so 0.5 of 128 frames lands on index 65.
int splitFrameFor (const Filmstrip& strip, float proportion)
{
    // The ends land on the first and last frames: for 128 frames, 0 gives 1 and 1 gives 127 + 1 =
    // 128, matching the 1-based indexing draw uses for split strips.
    return juce::roundToInt ((float) (strip.numFrames - 1) * proportion) + 1;
}
} // namespace

//==============================================================================
FilmKnob::FilmKnob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setVelocityBasedMode (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FilmKnob::~FilmKnob() = default;

void FilmKnob::paint (juce::Graphics& g)
{
    if (! canDraw (strip))
        return;

    // The slider's range, skew included, maps the value to 0 to 1 before it picks a frame.
    const auto p = (float) valueToProportionOfLength (getValue());
    strip->draw (g, splitFrameFor (*strip, p), getLocalBounds().toFloat());
}

//==============================================================================
FilmButton::FilmButton()
    : juce::Button ({})
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FilmButton::~FilmButton() = default;

void FilmButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Only the toggle state picks the frame; hover and press draw nothing different.
    if (canDraw (strip))
        strip->draw (g, getToggleState() ? 1 : 0, getLocalBounds().toFloat());
}

//==============================================================================
FilmSelector::FilmSelector()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FilmSelector::~FilmSelector() = default;

juce::String FilmSelector::currentText() const
{
    // Without getIndex the first item is shown.
    int index = 0;

    if (getIndex)
    {
        index = getIndex();
        // With no items the clamp yields -1, and StringArray's [] returns an empty string for an
        // index out of range.
        index = index < 0 ? 0 : juce::jmin (items.size() - 1, index);
    }

    return items[index];
}

void FilmSelector::setShownText (const juce::String& text)
{
    // The first call always stores and repaints, since hasShownText starts false.
    if (hasShownText && text == shownText)
        return;

    shownText = text;
    hasShownText = true;
    repaint();
}

void FilmSelector::refresh()
{
    setShownText (currentText());
}

void FilmSelector::paint (juce::Graphics& g)
{
    if (canDraw (strip))
        strip->draw (g, 0, getLocalBounds().toFloat());

    // A selector that nobody has refreshed yet shows its item as of its first paint.
    if (! hasShownText)
    {
        shownText = currentText();
        hasShownText = true;
    }

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (kFaceGreen);
    // The text is 62 % of the height, kept between 10 and 18: a 20 px selector gets 12.4.
    g.setFont (juce::Font (juce::jlimit (10.0f, 18.0f, height * 0.62f), juce::Font::plain));

    // The right-hand 13 % stays clear for the arrow drawn in the strip.
    const auto textWidth = juce::jmax (0.0f, width - (float) (int) (width * 0.13f));
    g.drawText (shownText, juce::Rectangle<float> (0.0f, 0.0f, textWidth, height),
                juce::Justification::centred, false);
}

juce::PopupMenu FilmSelector::createMenu() const
{
    juce::PopupMenu menu;
    // The menu draws with this selector's look and feel rather than the default one.
    menu.setLookAndFeel (&getLookAndFeel());

    // Callers need getIndex set; mouseUp checks it before building the menu.
    const int current = getIndex();

    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);

    return menu;
}

void FilmSelector::mouseUp (const juce::MouseEvent&)
{
    if (! getIndex || ! onChoose)
        return;

    // Set before showing, so closeMenu dismisses menus only while this selector's own menu is up.
    menuOpen = true;
    // The menu shows asynchronously and mouseUp returns at once; the callback holds a SafePointer,
    // so a selector deleted meanwhile is seen as null.
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                [safeThis = juce::Component::SafePointer<FilmSelector> (this)] (int result)
                                {
                                    menuClosed (safeThis, result);
                                });
}

void FilmSelector::menuClosed (juce::Component::SafePointer<FilmSelector> selector, int result)
{
    // The flag clears on every close, a dismissal with result 0 included.
    if (selector != nullptr)
        selector->menuOpen = false;

    if (selector == nullptr || result <= 0)
        return;

    if (selector->onChoose)
        selector->onChoose (result - 1);

    // onChoose may have taken the selector down with it.
    if (selector != nullptr)
        selector->refresh();
}

void FilmSelector::moved()
{
    closeMenu();
}

void FilmSelector::resized()
{
    closeMenu();
}

void FilmSelector::closeMenu()
{
    // As the framework's combo box closes its list: the one menu up is this one's.
    if (menuOpen)
    {
        menuOpen = false;
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

//==============================================================================
FilmPositionMeter::FilmPositionMeter (KRZelkorAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    // 33 ms gives about 30 checks a second.
    startTimer (33);
}

FilmPositionMeter::~FilmPositionMeter()
{
    stopTimer();
}

int FilmPositionMeter::currentFrame() const
{
    // Not clamped: the strip clamps an index past either end.
    return canDraw (strip) ? splitFrameFor (*strip, processor.liveMorph.load()) : 0;
}

void FilmPositionMeter::setFrame (int frame)
{
    if (frame == shownFrame)
        return;

    shownFrame = frame;
    repaint();
}

void FilmPositionMeter::paint (juce::Graphics& g)
{
    // A paint before the first tick shows the current frame instead of nothing.
    if (shownFrame < 0)
        shownFrame = currentFrame();

    if (canDraw (strip))
        strip->draw (g, shownFrame, getLocalBounds().toFloat());
}

void FilmPositionMeter::timerCallback()
{
    // Hidden, nothing to draw; the first tick after showing again catches up.
    if (! isVisibleWithParents (*this))
        return;

    // The meter moves in steps of one frame: between them there is nothing to draw.
    setFrame (currentFrame());
}

//==============================================================================
GreenToggle::GreenToggle()
    : juce::Button ({})
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GreenToggle::~GreenToggle() = default;

void GreenToggle::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const bool on = getToggleState();
    // The 1.5 px inset keeps the outline, at most 1.8 px wide, inside the bounds.
    const auto r = getLocalBounds().toFloat().reduced (1.5f);

    g.setColour (juce::Colour (0xFF0C0E10u));
    g.fillRoundedRectangle (r, 4.0f);

    // Alpha bytes of 1.0, 0.7 and 0.45.
    const juce::uint8 outlineAlpha = on ? 0xFF : (shouldDrawButtonAsHighlighted ? 0xB2 : 0x73);
    g.setColour (kFaceGreen.withAlpha (outlineAlpha));
    g.drawRoundedRectangle (r, 4.0f, on ? 1.8f : 1.2f);

    g.setColour (on ? kFaceGreen : kFaceGreen.withAlpha ((juce::uint8) 0x99));
    // Half the inset height, kept between 12 and 22: a 41 px toggle gives 38 px and a 19 pt font.
    g.setFont (juce::Font (juce::jlimit (12.0f, 22.0f, r.getHeight() * 0.5f), juce::Font::bold));
    g.drawText (on ? "ANALOG" : "DIGITAL", r, juce::Justification::centred, true);
}

//==============================================================================
Cover::Cover()
{
    // The cover takes clicks on itself, so they never reach the control under it.
    setInterceptsMouseClicks (true, false);
}

Cover::~Cover() = default;

void Cover::paint (juce::Graphics& g)
{
    // An alpha byte of 0x80 darkens what lies below by about half.
    g.setColour (juce::Colour (0x80000000u));
    const auto bounds = getLocalBounds().toFloat();

    if (isRound)
        g.fillEllipse (bounds);
    else
        g.fillRoundedRectangle (bounds, 4.0f);
}

//==============================================================================
WhiteMenuLAF::WhiteMenuLAF() = default;

WhiteMenuLAF::~WhiteMenuLAF() = default;

void WhiteMenuLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The whole menu is white inside a 1 px black frame.
    g.fillAll (juce::Colour (0xFFFFFFFFu));
    g.setColour (juce::Colour (0xFF000000u));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void WhiteMenuLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                      bool isSeparator, bool, bool isHighlighted, bool isTicked,
                                      bool, const juce::String& text, const juce::String&,
                                      const juce::Drawable*, const juce::Colour*)
{
    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();

    if (isSeparator)
    {
        // The separator line is inset 2 px at each side, through the row's middle; a row too
        // narrow for it draws nothing.
        const auto left = (float) (x + 2);
        const auto right = (float) (x + w - 2);

        if (right > left)
        {
            g.setColour (juce::Colour (0xFF808080u));
            g.fillRect (juce::Rectangle<float> (left, (float) (y + h / 2), right - left, 1.0f));
        }

        return;
    }

    if (isHighlighted)
    {
        // A translucent blue behind the row under the mouse.
        g.setColour (juce::Colour (0x4CADD8E6u));
        g.fillRect (area);
    }

    // 8 px margins at both sides; the box is a square as wide as the row height, capped by the
    // inner width, kept in front of every item ticked or not so texts line up. For a 24 by 200 row
    // the box is 24 and the text starts 32 px in, 160 px wide.
    const juce::Rectangle<int> r (x + 8, y, juce::jmax (0, w - 16), juce::jmax (0, h));
    const int box = juce::jmin (h, r.getWidth());
    const auto rh = (float) r.getHeight();

    if (isTicked)
    {
        // The tick is scaled to fit the box minus 28 % of the row height on each side.
        const auto tick = getTickShape (1.0f);
        const auto tickArea = juce::Rectangle<float> ((float) r.getX(), (float) r.getY(), (float) box, rh)
                                  .reduced (0.28f * rh);

        g.setColour (juce::Colour (0xFF000000u));
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    g.setColour (juce::Colour (0xFF000000u));
    // Text is 60 % of the row height, kept between 12 and 18.
    g.setFont (juce::Font (juce::jlimit (12.0f, 18.0f, (float) h * 0.6f), juce::Font::plain));
    g.drawText (text, juce::Rectangle<float> ((float) (x + 8 + box), (float) y, (float) (r.getWidth() - box), rh),
                juce::Justification::centredLeft, true);
}

} // namespace zelkor
