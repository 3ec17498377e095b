/*
 * Tests the face's painted widgets by painting them into images and reading pixels back.
 * framesImage, splitStrip and singleStrip build tiny filmstrips whose frames are coloured by frame
 * number, so frameAtCentre can tell which frame a widget drew. mouseEvent synthesises input for
 * driving knobs and selectors directly. Reference images are drawn with plain juce::Graphics calls
 * and compared with sameImages, so any change to a widget's geometry, colours or fonts must be
 * mirrored in its reference. Click tests pump the message loop so that triggered clicks are
 * delivered.
 */
#include "FaceWidgets.h"
#include "FaceLayout.h"
#include "PluginProcessor.h"

#include "support/ImageHelpers.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::sameImages;
using testing_support::paintOf;


// Each frame is 2 x 2 pixels, and frames sit side by side, so a strip image is frames * frameW
// wide.
constexpr int frameW = 2;
constexpr int frameH = 2;

// Frame f of every strip is filled with a colour whose red byte is f, so a pixel names its frame.
juce::Image framesImage (int firstFrame, int frames)
{
    juce::Image image (juce::Image::ARGB, frames * frameW, frameH, true);
    juce::Graphics g (image);

    for (int f = 0; f < frames; ++f)
    {
        // The red byte is firstFrame + f cast to uint8, so at most 256 frames can be told apart.
        // Green and blue are fixed and the colour is opaque, which frameAtCentre relies on.
        g.setColour (juce::Colour ((juce::uint8) (firstFrame + f), 40, 200));
        g.fillRect (f * frameW, 0, frameW, frameH);
    }

    return image;
}

zelkor::Filmstrip splitStrip()
{
    zelkor::Filmstrip strip;
    strip.isSplit = true;
    strip.numFrames = 128;
    strip.frameWidth = frameW;
    strip.frameHeight = frameH;

    // Each of the four images holds 32 frames, and quarter q starts at red 32 * q. Frame 40 is
    // therefore position 8 of images[1] and still reads 40.
    for (int q = 0; q < 4; ++q)
        strip.images[(size_t) q] = framesImage (32 * q, 32);

    return strip;
}

// One image holds every frame, numbered from 0.
zelkor::Filmstrip singleStrip (int frames)
{
    zelkor::Filmstrip strip;
    strip.numFrames = frames;
    strip.frameWidth = frameW;
    strip.frameHeight = frameH;
    strip.images[0] = framesImage (0, frames);
    return strip;
}

juce::Image blank (int w, int h)
{
    // Cleared to transparent, so any pixel a widget leaves untouched has alpha 0.
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// The frame drawn in the middle of a component, or -1 when nothing opaque is there.
int frameAtCentre (const juce::Image& image)
{
    // A partly transparent centre, undrawn or blended, counts as no frame rather than being
    // misread as a number.
    const auto c = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    return c.getAlpha() == 255 ? (int) c.getRed() : -1;
}



bool hasColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}

// Builds an event whose component and originator are both c, with the event and mouse-down at the
// same instant. It reports dragging whenever pos differs from downPos. clicks and mods default to
// a single left-button click; passing 0 for both gives a button-free event such as a wheel turn.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks = 1,
                             int mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (mods), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos, now, clicks, pos != downPos);
}

//==============================================================================
struct KnobCase
{
    // expectedFrame is the value's proportion of the range times 127, rounded half to even. For
    // example, 0 in -24 to 24 is half the range, which gives 63.5 and so frame 64.
    double minimum, maximum, value;
    int expectedFrame;
};

class KnobFrame : public ::testing::TestWithParam<KnobCase> {};

TEST_P (KnobFrame, PicksTheFrameOfTheValuesProportion)
{
    // knob.strip is a plain pointer, so the strip must outlive every paint. The split strip makes
    // the knob choose an image by quarter as well as a frame within it.
    const auto strip = splitStrip();
    zelkor::FilmKnob knob;
    knob.strip = &strip;
    knob.setRange (GetParam().minimum, GetParam().maximum);
    knob.setValue (GetParam().value, juce::dontSendNotification);
    knob.setBounds (0, 0, 20, 16);

    EXPECT_EQ (frameAtCentre (paintOf (knob)), GetParam().expectedFrame);
}

// With a 0 to 127 range, values map one to one onto frames, which is why 31 and 32 fall on either
// side of the first quarter boundary.
INSTANTIATE_TEST_SUITE_P (Values, KnobFrame, ::testing::Values (
    KnobCase { 0.0, 1.0, 0.0, 0 },          // index 1
    KnobCase { 0.0, 1.0, 1.0, 127 },        // index 128
    KnobCase { 0.0, 1.0, 0.5, 64 },         // 63.5 rounds to even 64: index 65
    KnobCase { -24.0, 24.0, 0.0, 64 },
    KnobCase { 0.0, 127.0, 31.0, 31 },      // last frame of the first quarter
    KnobCase { 0.0, 127.0, 32.0, 32 },      // first frame of the second quarter
    KnobCase { 0.0, 254.0, 65.0, 32 }));    // 32.5 rounds to even 32

TEST (FilmKnob, DrawsNothingWithoutAStripOrItsFirstQuarter)
{
    zelkor::FilmKnob knob;
    knob.setBounds (0, 0, 20, 16);
    EXPECT_EQ (frameAtCentre (paintOf (knob)), -1);

    auto strip = splitStrip();
    // Even at the maximum, whose frame 127 lives in images[3], clearing images[0] stops all
    // drawing.
    strip.images[0] = {};
    knob.strip = &strip;
    knob.setValue (knob.getMaximum(), juce::dontSendNotification);
    EXPECT_EQ (frameAtCentre (paintOf (knob)), -1);
}

TEST (FilmKnob, IsAVerticalDragRotaryWithoutTextBox)
{
    zelkor::FilmKnob knob;
    // Style, text box, velocity mode and the absence of children are all fixed before any setup by
    // the test.
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_EQ (knob.getNumChildComponents(), 0);
}

TEST (FilmKnob, DragWheelAndDoubleClickThroughItsAttachment)
{
    KRZelkorAudioProcessor processor;
    auto* mix = processor.apvts.getParameter ("mix");
    zelkor::FilmKnob knob;
    knob.setBounds (0, 0, 60, 60);
    // The attachment copies the mix parameter's range, 0 to 100, onto the knob and keeps the two
    // in step both ways; the parameter starts at 100.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "mix", knob);

    EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 100.0);
    EXPECT_FLOAT_EQ (mix->convertFrom0to1 (mix->getValue()), 100.0f);

    // Drag down from the top: the value falls and reaches the parameter.
    const juce::Point<float> down { 30.0f, 30.0f };
    // The mouse handlers are called directly rather than through the desktop; the drag moves 50
    // pixels down from the press point.
    knob.mouseDown (mouseEvent (knob, down, down));
    knob.mouseDrag (mouseEvent (knob, { 30.0f, 80.0f }, down));
    knob.mouseUp (mouseEvent (knob, { 30.0f, 80.0f }, down));
    const auto dragged = knob.getValue();
    EXPECT_LT (dragged, 100.0);
    // The parameter holds a normalised value, so it is converted back to 0 to 100 before being
    // compared with the knob.
    EXPECT_NEAR (mix->convertFrom0to1 (mix->getValue()), dragged, 0.05);

    // A wheel turn up, with no button held, raises it again.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    // Zero clicks and no modifiers make a plain wheel event; a positive deltaY raises the value.
    knob.mouseWheelMove (mouseEvent (knob, down, down, 0, 0), wheel);
    EXPECT_GT (knob.getValue(), dragged);

    // A double-click goes back to the parameter's default.
    knob.setValue (20.0);
    // Moving to 20 first makes the reset visible: the double-click must restore both the knob and,
    // through the attachment, the parameter to 100.
    knob.mouseDoubleClick (mouseEvent (knob, down, down, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 100.0);
    EXPECT_FLOAT_EQ (mix->convertFrom0to1 (mix->getValue()), 100.0f);
}

//==============================================================================
TEST (FilmButton, OnDrawsTheRightFrameAndHoverOrPressChangesNothing)
{
    // Frame 0 is drawn when off and frame 1 when on. paintButton is called directly so highlighted
    // and down can be forced, and every combination must draw the same frame for a given state.
    const auto strip = singleStrip (2);
    zelkor::FilmButton button;
    button.strip = &strip;
    button.setBounds (0, 0, 12, 10);

    for (bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);

        for (auto [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
        {
            auto image = blank (12, 10);
            juce::Graphics g (image);
            button.paintButton (g, highlighted, down);
            EXPECT_EQ (frameAtCentre (image), on ? 1 : 0) << "on " << on << " highlighted " << highlighted << " down " << down;
        }
    }
}

TEST (FilmButton, DrawsNothingWithoutStrip)
{
    zelkor::FilmButton button;
    button.setBounds (0, 0, 12, 10);
    button.setToggleState (true, juce::dontSendNotification);
    // A null strip must paint nothing, even when the button is on.
    EXPECT_EQ (frameAtCentre (paintOf (button)), -1);
}

TEST (ToggleButtons, AClickFlipsTheStateBeforeOnClick)
{
    zelkor::FilmButton filmButton;
    zelkor::GreenToggle toggle;

    // The same checks run on both button types through their juce::Button base.
    for (juce::Button* button : { (juce::Button*) &filmButton, (juce::Button*) &toggle })
    {
        std::vector<bool> seen;
        button->onClick = [&] { seen.push_back (button->getToggleState()); };

        // triggerClick is delivered through the message loop, so the loop runs for up to 20 ms to
        // let each click and its onClick happen before the next step.
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // Reading true after the first click and false after the second shows the state flips
        // before onClick runs.
        EXPECT_EQ (seen, (std::vector<bool> { true, false }));
        EXPECT_TRUE (button->getName().isEmpty());
        // Cleared so that no click delivered later can run a lambda bound to this iteration.
        button->onClick = nullptr;
    }

    // The window turns toggling off for the slot buttons: the click then only calls back.
    filmButton.setClickingTogglesState (false);
    int clicks = 0;
    filmButton.onClick = [&] { ++clicks; };
    filmButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (filmButton.getToggleState());
}

//==============================================================================
class Selector : public ::testing::Test
{
protected:
    // The selector's frame 0 with the item text drawn over it as the face expects.
    juce::Image expected (int w, int h, const juce::String& text, float textWidth, float fontHeight)
    {
        // Stretches frame 0 over the whole bounds, then draws the text in kFaceGreen, centred
        // within the leftmost textWidth pixels at fontHeight. An empty text gives the bare
        // background for comparison.
        auto image = blank (w, h);
        juce::Graphics g (image);
        strip.draw (g, 0, { 0.0f, 0.0f, (float) w, (float) h });
        g.setColour (zelkor::kFaceGreen);
        g.setFont (juce::Font (fontHeight, juce::Font::plain));
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, textWidth, (float) h), juce::Justification::centred, false);
        return image;
    }

    // Three frames, of which only frame 0 is ever expected under the selector.
    const zelkor::Filmstrip strip = singleStrip (3);
    zelkor::FilmSelector selector;
};

struct SelectorPaintCase
{
    // textWidth and fontHeight are what the face must use at that size. The heights listed equal
    // 0.62 of h, clamped between 10 and 18, as the 41- and 16-pixel cases show.
    int w, h, index;
    const char* text;
    float textWidth, fontHeight;
};

class SelectorPaint : public Selector, public ::testing::WithParamInterface<SelectorPaintCase> {};

TEST_P (SelectorPaint, DrawsTheCurrentItemLeftOfTheArrow)
{
    const auto& c = GetParam();
    // getIndex captures c by reference, which stays valid for the whole test body.
    selector.strip = &strip;
    selector.items = { "Manual", "Auto (Sync)", "Auto (Free)" };
    selector.getIndex = [&] { return c.index; };
    selector.setBounds (0, 0, c.w, c.h);

    const auto painted = paintOf (selector);
    // Differing from the text-less reference proves that text was drawn at all. Without a font
    // both references would look alike, and the next check could pass with nothing drawn.
    EXPECT_FALSE (sameImages (painted, expected (c.w, c.h, {}, c.textWidth, c.fontHeight))) << "no text drawn: is a font installed?";
    EXPECT_TRUE (sameImages (painted, expected (c.w, c.h, c.text, c.textWidth, c.fontHeight)));
    // Pixel (w - 2, 1) lies right of the text area, where only the background shows, so its red
    // byte names the frame.
    EXPECT_EQ (painted.getPixelAt (c.w - 2, 1).getRed(), 0) << "frame 0 under the text";
}

INSTANTIATE_TEST_SUITE_P (Sizes, SelectorPaint, ::testing::Values (
    SelectorPaintCase { 272, 41, 1, "Auto (Sync)", 237.0f, 18.0f },     // 25.42 limited to 18
    SelectorPaintCase { 150, 23, 2, "Auto (Free)", 131.0f, 14.26f },
    SelectorPaintCase { 150, 16, 0, "Manual", 131.0f, 10.0f },          // 9.92 raised to 10
    SelectorPaintCase { 150, 23, 3, "Auto (Free)", 131.0f, 14.26f },    // past the end: the last item
    SelectorPaintCase { 150, 23, -4, "Manual", 131.0f, 14.26f }));      // negative: the first

TEST_F (Selector, WithoutGetterShowsTheFirstItemAndWithoutItemsNoText)
{
    selector.strip = &strip;
    selector.setBounds (0, 0, 150, 23);
    selector.items = { "Forward", "Ping-Pong" };
    // No getIndex is set yet, so the selector shows the first item.
    EXPECT_TRUE (sameImages (paintOf (selector), expected (150, 23, "Forward", 131.0f, 14.26f)));

    selector.items.clear();
    selector.getIndex = [] { return 0; };
    // With no items the selector draws only frame 0, even though getIndex returns 0.
    selector.refresh();
    EXPECT_TRUE (sameImages (paintOf (selector), expected (150, 23, {}, 131.0f, 14.26f)));
}

TEST_F (Selector, MenuListsEveryItemAndTicksTheCurrentOne)
{
    selector.items = { "None", "Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch" };

    int calls = 0;

    // Covers the first, a middle and the last item, plus 8 and -1, for which nothing may be
    // ticked.
    for (int current : { 0, 2, 7, 8, -1 })
    {
        calls = 0;
        selector.getIndex = [&calls, current] { ++calls; return current; };
        const auto menu = selector.createMenu();
        // createMenu asks for the current index exactly once per menu, however many items it
        // lists.
        EXPECT_EQ (calls, 1);

        int i = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++i)
        {
            const auto& item = it.getItem();
            // IDs start at 1 because a PopupMenu result of 0 means dismissed; menuClosed turns an
            // ID back into an index by subtracting 1.
            EXPECT_EQ (item.itemID, i + 1);
            EXPECT_EQ (item.text, selector.items[i]);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, i == current) << "current " << current << " item " << i;
        }

        EXPECT_EQ (i, 8);
    }

    selector.items.clear();
    // An empty list produces an empty menu rather than a placeholder item.
    EXPECT_EQ (selector.createMenu().getNumItems(), 0);
}

TEST_F (Selector, MenuResultCallsOnChooseWithTheItemIndex)
{
    std::vector<int> chosen;
    selector.onChoose = [&] (int i) { chosen.push_back (i); };
    // menuClosed is static and takes a SafePointer, so it can be handed a selector that is deleted
    // before the menu closes.
    juce::Component::SafePointer<zelkor::FilmSelector> safe (&selector);

    zelkor::FilmSelector::menuClosed (safe, 0);     // dismissed
    zelkor::FilmSelector::menuClosed (safe, -1);
    zelkor::FilmSelector::menuClosed (safe, 2);     // "Bell"
    zelkor::FilmSelector::menuClosed (safe, 2);     // the current item again still calls
    // The 0 and -1 results are dropped, and each result of 2 becomes index 1.
    EXPECT_EQ (chosen, (std::vector<int> { 1, 1 }));

    selector.onChoose = nullptr;
    // With onChoose cleared, the result must be dropped rather than calling an empty function.
    zelkor::FilmSelector::menuClosed (safe, 3);

    // A result arriving after the selector has gone does nothing.
    auto gone = std::make_unique<zelkor::FilmSelector>();
    gone->onChoose = [&] (int i) { chosen.push_back (i); };
    juce::Component::SafePointer<zelkor::FilmSelector> dangling (gone.get());
    gone.reset();
    // The SafePointer turned null when the selector was deleted, so menuClosed must return without
    // touching onChoose, and chosen keeps two entries.
    zelkor::FilmSelector::menuClosed (dangling, 1);
    EXPECT_EQ (chosen.size(), 2u);
}

TEST_F (Selector, ClickOpensNoMenuWithoutGetterOrCallback)
{
    int getterCalls = 0;
    selector.setBounds (0, 0, 100, 20);
    selector.items = { "A", "B" };
    selector.getIndex = [&] { ++getterCalls; return 0; };

    const juce::Point<float> p { 5.0f, 5.0f };
    // With items and getIndex but no onChoose, a click neither reads the index nor opens a menu;
    // dismissAllActiveMenus returning false shows no menu is showing.
    selector.mouseUp (mouseEvent (selector, p, p));
    EXPECT_EQ (getterCalls, 0);
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);
}

//==============================================================================
TEST (FilmPositionMeter, FollowsTheLiveMorphPosition)
{
    KRZelkorAudioProcessor processor;
    const auto strip = splitStrip();
    zelkor::FilmPositionMeter meter (processor);
    EXPECT_EQ (&meter.processor, &processor);
    EXPECT_EQ (meter.strip, nullptr);
    meter.setBounds (0, 0, 8, 30);

    // liveMorph is set before any strip, so the -1 comes from the missing strip and not from the
    // value.
    processor.liveMorph = 1.0f;
    EXPECT_EQ (frameAtCentre (paintOf (meter)), -1) << "no strip yet";

    meter.strip = &strip;
    // After being shown the meter's timer is running, but the test calls timerCallback by hand
    // instead of waiting for it to fire.
    meter.setVisible (true);

    // The timer base is private; a C-style cast reaches it.
    auto& timer = (juce::Timer&) meter;

    // Positions map as liveMorph clamped to 0 to 1, times 127, rounded half to even. So 0.5 gives
    // 63.5 and frame 64, while 1.5 and -0.2 pin to the last and first frames.
    for (auto [m, frame] : { std::pair { 0.0f, 0 }, { 1.0f, 127 }, { 0.5f, 64 }, { 1.5f, 127 }, { -0.2f, 0 } })
    {
        processor.liveMorph = m;
        timer.timerCallback();
        EXPECT_EQ (frameAtCentre (paintOf (meter)), frame) << "liveMorph " << m;
    }

    EXPECT_TRUE (timer.isTimerRunning());
    // A 33 ms interval gives about 30 updates a second.
    EXPECT_EQ (timer.getTimerInterval(), 33);
}

//==============================================================================
TEST (GreenToggle, PaintsItsStateAsTheFaceExpects)
{
    // alpha and thickness belong to the outline and text names the state; pressing is expected to
    // change nothing beyond hovering.
    struct Case { bool on, highlighted, down; juce::uint8 alpha; float thickness; const char* text; };

    for (const auto& c : { Case { false, false, false, 0x73, 1.2f, "DIGITAL" },
                           Case { false, true, false, 0xB2, 1.2f, "DIGITAL" },
                           Case { false, true, true, 0xB2, 1.2f, "DIGITAL" },
                           Case { true, false, false, 0xFF, 1.8f, "ANALOG" },
                           Case { true, true, true, 0xFF, 1.8f, "ANALOG" } })
    {
        zelkor::GreenToggle toggle;
        toggle.setBounds (0, 0, 158, 41);
        toggle.setToggleState (c.on, juce::dontSendNotification);

        auto painted = blank (158, 41);
        {
            juce::Graphics g (painted);
            toggle.paintButton (g, c.highlighted, c.down);
        }

        auto reference = blank (158, 41);
        {
            juce::Graphics g (reference);
            // The 158 x 41 bounds are inset by 1.5 on every side, so an outline up to 3 wide stays
            // inside. The fill, outline and text are drawn in that order.
            const juce::Rectangle<float> r (1.5f, 1.5f, 155.0f, 38.0f);
            g.setColour (juce::Colour (0xFF0C0E10u));
            g.fillRoundedRectangle (r, 4.0f);
            // Outline alpha is 0x73 when off, 0xB2 when off and hovered, and 0xFF whenever on.
            g.setColour (juce::Colour (0x005EC96Eu).withAlpha (c.alpha));
            g.drawRoundedRectangle (r, 4.0f, c.thickness);
            // Text is fully opaque when on and at 0x99 alpha when off.
            g.setColour (c.on ? juce::Colour (0xFF5EC96Eu) : juce::Colour (0x995EC96Eu));
            g.setFont (juce::Font (19.0f, juce::Font::bold));
            g.drawText (c.text, r, juce::Justification::centred, true);
        }

        EXPECT_TRUE (sameImages (painted, reference)) << c.text << " highlighted " << c.highlighted;
    }
}

//==============================================================================
TEST (Cover, RoundCoverShowsAHalfBlackCircleAndSwallowsEveryClick)
{
    juce::Component parent;
    zelkor::FilmButton underneath;
    zelkor::Cover cover;
    cover.isRound = true;
    parent.setBounds (0, 0, 40, 40);
    parent.setVisible (true);
    parent.addAndMakeVisible (underneath);
    // Added after the button, the cover sits on top and is hit-tested first.
    parent.addAndMakeVisible (cover);
    underneath.setBounds (0, 0, 40, 40);
    cover.setBounds (0, 0, 40, 40);

    const auto image = paintOf (cover);
    const auto centre = image.getPixelAt (20, 20);
    // The centre is pure black at half alpha, while the corner outside the circle stays
    // transparent.
    EXPECT_EQ (centre.getAlpha(), 0x80);
    EXPECT_EQ (centre.getRed() | centre.getGreen() | centre.getBlue(), 0);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "corner outside the circle";

    // Hit testing returns the cover even at corners it leaves unpainted, so the whole square
    // blocks the button beneath, not only the visible circle.
    for (auto p : { juce::Point<int> { 1, 1 }, { 20, 20 }, { 38, 1 }, { 38, 38 } })
        EXPECT_EQ (parent.getComponentAt (p), &cover) << p.toString();

    // Once hidden, the cover no longer intercepts and the button underneath is found.
    cover.setVisible (false);
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> { 20, 20 }), &underneath);
}

TEST (Cover, RectangularCoverFillsItsBoundsWithRoundedCorners)
{
    zelkor::Cover cover;
    cover.setBounds (0, 0, 60, 20);
    const auto image = paintOf (cover);
    // Without isRound the fill reaches x 2 at the side, while (0, 0) lies in the rounded corner
    // and stays mostly transparent.
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0x80);
    EXPECT_EQ (image.getPixelAt (2, 10).getAlpha(), 0x80);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40) << "rounded corner";
}

//==============================================================================
TEST (Cursors, FaceControlsPointAndCoversAndMeterDoNot)
{
    KRZelkorAudioProcessor processor;
    zelkor::FilmKnob knob;
    zelkor::FilmButton button;
    zelkor::FilmSelector selector;
    zelkor::GreenToggle toggle;
    zelkor::Cover cover;
    zelkor::FilmPositionMeter meter (processor);

    // Controls show a pointing hand; the cover and meter keep the normal cursor.
    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &button, (juce::Component*) &selector, (juce::Component*) &toggle })
        EXPECT_TRUE (c->getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    for (juce::Component* c : { (juce::Component*) &cover, (juce::Component*) &meter })
        EXPECT_TRUE (c->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

//==============================================================================
TEST (WhiteMenuLAF, BackgroundIsWhiteInsideABlackFrame)
{
    zelkor::WhiteMenuLAF laf;
    auto image = blank (50, 30);
    {
        juce::Graphics g (image);
        laf.drawPopupMenuBackground (g, 50, 30);
    }

    // The corners are black and white starts one pixel in, so the frame is a single pixel wide.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFF000000u));
    EXPECT_EQ (image.getPixelAt (49, 29), juce::Colour (0xFF000000u));
    EXPECT_EQ (image.getPixelAt (25, 15), juce::Colour (0xFFFFFFFFu));
    EXPECT_EQ (image.getPixelAt (1, 15), juce::Colour (0xFFFFFFFFu));
}

TEST (WhiteMenuLAF, ItemTextSitsRightOfTheTickBox)
{
    zelkor::WhiteMenuLAF laf;

    for (bool active : { true, false })
    {
        auto painted = blank (200, 24);
        {
            juce::Graphics g (painted);
            const juce::Colour red (0xFFFF0000u);
            // Arguments: not a separator, active or not, not highlighted, not ticked, with a
            // submenu, a shortcut and a red text colour. The reference holds only black text from
            // x 32, 160 wide, so the colour, shortcut, submenu and inactive state must all leave
            // the drawing unchanged.
            laf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, false, false, true,
                                   "Low Shelf", "Ctrl+L", nullptr, &red);
        }

        auto reference = blank (200, 24);
        {
            juce::Graphics g (reference);
            g.setColour (juce::Colour (0xFF000000u));
            g.setFont (juce::Font (14.4f, juce::Font::plain));
            g.drawText ("Low Shelf", juce::Rectangle<float> (32.0f, 0.0f, 160.0f, 24.0f), juce::Justification::centredLeft, true);
        }

        // Requiring pure black in the painted image stops an empty item from matching an empty
        // reference.
        EXPECT_TRUE (hasColour (painted, juce::Colour (0xFF000000u)));
        EXPECT_TRUE (sameImages (painted, reference)) << "active " << active;
    }
}

TEST (WhiteMenuLAF, TickStaysInsideItsBoxAndHighlightIsLightBlue)
{
    zelkor::WhiteMenuLAF laf;
    auto image = blank (200, 24);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Highlighted and ticked with no text, drawn over white so the blended highlight colour
        // can be predicted.
        laf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, true, true, false, {}, {}, nullptr, nullptr);
    }

    // The highlight is light blue at 0x4C alpha blended onto white, and it reaches both far
    // corners of the item.
    const auto highlight = juce::Colours::white.overlaidWith (juce::Colour (0x4CADD8E6u));
    EXPECT_EQ (image.getPixelAt (190, 2), highlight);
    EXPECT_EQ (image.getPixelAt (2, 22), highlight);

    // Tick pixels lie within (14.72, 6.72, 10.56, 10.56), pixel-rounded outwards.
    const juce::Rectangle<int> box (14, 6, 12, 12);
    int tickPixels = 0;

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y) != highlight)
            {
                EXPECT_TRUE (box.contains (x, y)) << x << ", " << y;
                ++tickPixels;
            }

    // More than ten pixels differing from the highlight show that a tick was actually drawn inside
    // the box.
    EXPECT_GT (tickPixels, 10);
}

TEST (WhiteMenuLAF, SeparatorIsAOnePixelGreyLine)
{
    zelkor::WhiteMenuLAF laf;
    auto image = blank (200, 9);
    {
        juce::Graphics g (image);
        // The separator flag is set together with highlighted and ticked, and the text must be
        // ignored.
        laf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, true, true, false, "ignored", {}, nullptr, nullptr);
    }

    const juce::Colour grey (0xFF808080u);

    // The grey line is on row 4, the middle of the 9 rows, and runs from x 2 to 197, inset 2
    // pixels at each end; no other pixel may be grey.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 200; ++x)
            EXPECT_EQ (image.getPixelAt (x, y) == grey, y == 4 && x >= 2 && x < 198) << x << ", " << y;

    EXPECT_EQ (image.getPixelAt (100, 0).getAlpha(), 0) << "separators are never highlighted";
}

} // namespace
