/*
 * Tests the green value field: how it paints its background, outline and formatted text, how mouse
 * drags and wheel steps change a float bound through getValue and setValue callbacks, and the text
 * editor that a double-click opens. The BoundField fixture wires both callbacks to a local value
 * and counts setter calls, so each test checks both the result and how many times it was set.
 * Synthetic mouse events go straight to the handlers, and pump delivers queued messages such as
 * the close after Return. Painted output is compared pixel for pixel with faces drawn by hand in
 * expectedFace.
 */
#include "GreenField.h"
#include "FaceLayout.h"

#include "support/ImageHelpers.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::sameImages;
using testing_support::paintOf;




// The field's face drawn by hand: background and outline, then the text at the given height.
juce::Image expectedFace (int w, int h, const juce::String& text, float fontHeight, bool background = true)
{
    // The rectangle is inset by 1.5 on each side, so the 1.2-wide outline stroke falls inside the
    // image, and the text is centred in that same rectangle, with ellipses if it does not fit.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    const auto r = juce::Rectangle<float> (1.5f, 1.5f, (float) w - 3.0f, (float) h - 3.0f);

    if (background)
    {
        // Dark fill first, then a translucent green outline over it, in the same order the field
        // is expected to use.
        g.setColour (juce::Colour (0xFF0C0E10u));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0x995EC96Eu));
        g.drawRoundedRectangle (r, 4.0f, 1.2f);
    }

    // An empty text draws nothing, which matches the field while its editor is open.
    if (text.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFF5EC96Eu));
        g.setFont (juce::Font (fontHeight, juce::Font::bold));
        g.drawText (text, r, juce::Justification::centred, true);
    }

    return image;
}

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks = 1)
{
    // A left-button event whose event and origin component are both c; it counts as a drag only
    // when pos differs from downPos.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos, now, clicks, pos != downPos);
}

juce::MouseWheelDetails wheelOf (float dx, float dy)
{
    // Zero-initialised, so only the two deltas are set. In the wheel tests, a deltaY of 1 is one
    // step.
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = dx;
    wheel.deltaY = dy;
    return wheel;
}

void pump()
{
    // Runs the message loop for 20 ms, so asynchronous callbacks such as the editor closing after
    // Return are delivered before the checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// A field bound to a plain float, counting the setter's calls.
class BoundField : public ::testing::Test
{
protected:
    // Sets the range and routes both callbacks to value, with every set counted in sets. The 130 x
    // 41 bounds are the size at which the font is checked as 19 points.
    void bind (float minimum, float maximum, float initial)
    {
        value = initial;
        field.minValue = minimum;
        field.maxValue = maximum;
        field.getValue = [this] { return value; };
        field.setValue = [this] (float v) { value = v; ++sets; };
        field.setBounds (0, 0, 130, 41);
    }

    void doubleClick()
    {
        // (20, 20) is well inside the field and its editor, away from the border.
        field.mouseDoubleClick (mouseEvent (field, { 20.0f, 20.0f }, { 20.0f, 20.0f }, 2));
    }

    // Presses at downY, then drags through each y with the same down position, as one continuous
    // gesture.
    void drag (float downY, std::initializer_list<float> ys)
    {
        const juce::Point<float> down { 30.0f, downY };
        field.mouseDown (mouseEvent (field, down, down));

        for (auto y : ys)
            field.mouseDrag (mouseEvent (field, { 30.0f, y }, down));
    }

    zelkor::GreenField field;
    float value = 0.0f;
    int sets = 0;
};

//==============================================================================
TEST (GreenField, DefaultFieldPaintsZeroAndReactsToNothingElse)
{
    // With no callbacks bound, the field shows 0.00 and ignores presses, drags, the wheel and
    // double-clicks.
    zelkor::GreenField field;
    field.setBounds (0, 0, 130, 41);
    EXPECT_TRUE (field.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    const auto painted = paintOf (field);
    EXPECT_TRUE (sameImages (painted, expectedFace (130, 41, "0.00", 19.0f)));

    const juce::Point<float> p { 20.0f, 20.0f };
    field.mouseDown (mouseEvent (field, p, p));
    field.mouseDrag (mouseEvent (field, { 20.0f, -60.0f }, p));
    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, 1.0f));
    field.mouseDoubleClick (mouseEvent (field, p, p, 2));
    EXPECT_EQ (field.textEditor, nullptr);
    EXPECT_TRUE (sameImages (paintOf (field), painted));

    // A setter alone is not enough either.
    int sets = 0;
    // setValue is bound but getValue is not; drags, the wheel and double-clicks still make no call
    // and open no editor.
    field.setValue = [&] (float) { ++sets; };
    field.mouseDrag (mouseEvent (field, { 20.0f, -60.0f }, p));
    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, 1.0f));
    field.mouseDoubleClick (mouseEvent (field, p, p, 2));
    EXPECT_EQ (sets, 0);
    EXPECT_EQ (field.textEditor, nullptr);
}

TEST (GreenField, FontFollowsTheHeightAndTheFormatterGivesTheText)
{
    struct Case { int h; float font; };

    // The font follows the field height: 41 gives 19, 33 gives 15, 27 and 20 both give 12, and 47
    // and 70 both give 22, so in these cases the size stops at 12 below and 22 above.
    for (auto c : { Case { 41, 19.0f }, Case { 27, 12.0f }, Case { 20, 12.0f }, Case { 47, 22.0f }, Case { 70, 22.0f }, Case { 33, 15.0f } })
    {
        zelkor::GreenField field;
        field.setBounds (0, 0, 130, c.h);
        field.getValue = [] { return 37.4f; };
        // The formatter decides the painted text: 37.4 rounds to 37%.
        field.formatValue = [] (float v) { return juce::String (juce::roundToInt (v)) + "%"; };
        EXPECT_TRUE (sameImages (paintOf (field), expectedFace (130, c.h, "37%", c.font))) << "height " << c.h;

        // Without the background, the fill and outline disappear and only the text is painted.
        field.drawBackground = false;
        EXPECT_TRUE (sameImages (paintOf (field), expectedFace (130, c.h, "37%", c.font, false))) << "height " << c.h;
    }
}

//==============================================================================
TEST_F (BoundField, DragAddsOnlyTheMovementSinceThePreviousEvent)
{
    // The range is 48 wide, and 100 px up moves half of it, so each pixel is worth 0.24: -12 + 100
    // × 0.24 = 12.
    bind (-24.0f, 24.0f, -12.0f);

    drag (20.0f, { -80.0f });                       // 100 px up: half the range
    EXPECT_FLOAT_EQ (value, 12.0f);

    // The value stops at 24 past the top, but the pointer position is still tracked, so the next
    // move counts from -300.
    drag (20.0f, { -80.0f, -300.0f });              // far past the end stops there
    EXPECT_FLOAT_EQ (value, 24.0f);

    // From -300 to -290 is 10 px down: 24 - 10 × 0.24 = 21.6.
    field.mouseDrag (mouseEvent (field, { 30.0f, -290.0f }, { 30.0f, 20.0f }));     // 10 px back down
    EXPECT_FLOAT_EQ (value, 21.6f);

    // A change made elsewhere mid-drag is kept; the same position again adds nothing but still sets.
    value = 0.0f;
    const int before = sets;
    field.mouseDrag (mouseEvent (field, { 30.0f, -290.0f }, { 30.0f, 20.0f }));
    // No movement adds nothing to the 0 set from outside, but setValue is still called once with
    // it.
    EXPECT_FLOAT_EQ (value, 0.0f);
    EXPECT_EQ (sets, before + 1);

    // A new press at 20: 50 px down takes 0 to -12, and the further 430 px clamps to -24.
    drag (20.0f, { 70.0f, 500.0f });
    EXPECT_FLOAT_EQ (value, -24.0f);
}

TEST_F (BoundField, DragRoundsToWholePixelsHalvesToEven)
{
    struct Case { float moved; float expected; };

    // Over a range of 100, one pixel is worth 0.5. Movements round half to even: -0.5 and 0.5
    // become 0 px, -1.5 and -2.5 both become 2 px up, giving 1.0, and -0.6 becomes 1 px, giving
    // 0.5.
    for (auto c : { Case { -0.5f, 0.0f }, Case { -1.5f, 1.0f }, Case { -2.5f, 1.0f }, Case { 0.5f, 0.0f }, Case { -0.6f, 0.5f } })
    {
        bind (0.0f, 100.0f, 0.0f);
        // Each case starts from mid-range 50, so a movement either way stays inside the range.
        value = 50.0f;
        drag (20.0f, { 20.0f + c.moved });
        EXPECT_FLOAT_EQ (value - 50.0f, c.expected) << "moved " << c.moved;
    }
}

TEST_F (BoundField, WheelMovesFivePercentOfTheRangePerStep)
{
    // A step is 5 of the range of 100, so deltaY 0.5 adds 2.5; later, -4 would take 12.5 down by
    // 20 and clamps to 0.
    bind (0.0f, 100.0f, 10.0f);
    const juce::Point<float> p { 10.0f, 10.0f };

    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, 0.5f));
    EXPECT_FLOAT_EQ (value, 12.5f);

    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (3.0f, 0.0f));      // horizontal ignored
    EXPECT_FLOAT_EQ (value, 12.5f);

    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, -4.0f));
    EXPECT_FLOAT_EQ (value, 0.0f);
}

TEST_F (BoundField, WheelIsNotPassedToTheParent)
{
    // The parent counts every wheel event that reaches it; both the bound and the unbound field
    // must keep the event to themselves.
    struct Parent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;

    parent.addAndMakeVisible (field);
    const juce::Point<float> p { 10.0f, 10.0f };
    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, 1.0f));

    zelkor::GreenField unbound;
    parent.addAndMakeVisible (unbound);
    unbound.mouseWheelMove (mouseEvent (unbound, p, p), wheelOf (0.0f, 1.0f));
    EXPECT_EQ (parent.wheels, 0);
}

//==============================================================================
TEST_F (BoundField, DoubleClickOpensAnEditorWithTwoDecimalsAllSelected)
{
    bind (0.0f, 100.0f, 42.0f);
    field.formatValue = [] (float v) { return juce::String (juce::roundToInt (v)) + "%"; };
    doubleClick();

    ASSERT_NE (field.textEditor, nullptr);
    auto& editor = *field.textEditor;
    EXPECT_EQ (editor.getParentComponent(), &field);
    EXPECT_TRUE (editor.isVisible());
    // The editor is inset 2 px left and right and 1 px top and bottom inside the 130 x 41 field.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2, 1, 126, 39));
    EXPECT_EQ (editor.getFont().getHeight(), 19.0f);
    EXPECT_TRUE (editor.getFont().isBold());
    // The editor opens on two decimals, not on the formatter's 42%, with all five characters
    // selected.
    EXPECT_EQ (editor.getText(), "42.00");
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 5));
    EXPECT_EQ (editor.getJustificationType().getFlags(), juce::Justification::centred);
    // Over the field's own background the editor draws none of its own.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000u));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), zelkor::kFaceGreen);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x00000000u));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0x00000000u));

    // While editing the field draws only its background.
    juce::Image own (juce::Image::ARGB, 130, 41, true);
    {
        juce::Graphics g (own);
        // Painting the field alone, without its child editor, shows only background and outline,
        // leaving the text to the editor.
        field.paint (g);
    }
    EXPECT_TRUE (sameImages (own, expectedFace (130, 41, {}, 19.0f)));
    EXPECT_EQ (sets, 0);

    // A field without a background has the editor draw the dark one.
    field.closeEditor (false);
    // After closing without a commit, the same field is reopened without its background.
    field.drawBackground = false;
    doubleClick();
    ASSERT_NE (field.textEditor, nullptr);
    EXPECT_EQ (field.textEditor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF0C0E10u));
}

// A value that rounds to zero shows, and opens for typing, without a sign.
TEST_F (BoundField, ValueRoundingToZeroHasNoSign)
{
    struct Case { float v; const char* text; };

    // -0.004 rounds to 0.00 and must lose its minus; -0.006 rounds to -0.01 and keeps it.
    for (auto c : { Case { -0.004f, "0.00" }, Case { -0.0f, "0.00" }, Case { -0.006f, "-0.01" }, Case { -12.5f, "-12.50" } })
    {
        bind (-24.0f, 24.0f, c.v);
        field.refresh();
        EXPECT_EQ (field.getShownText(), c.text) << c.v;

        doubleClick();
        ASSERT_NE (field.textEditor, nullptr);
        EXPECT_EQ (field.textEditor->getText(), c.text) << c.v;
        field.closeEditor (false);
    }
}

// The text editor's box and font follow the field, so what is typed can be read whole:
// the value fields at the smallest window, at the largest, and a resize while typing.
TEST_F (BoundField, TypedTextFitsTheBoxAtEverySizeAndFollowsAResize)
{
    bind (-24.0f, 24.0f, -12.5f);

    // Checks that the editor lies inside the field, that its font is at least 7 and no taller than
    // the box, and that the bounds of the whole text fit the box.
    auto expectWholeText = [this] (const char* what)
    {
        ASSERT_NE (field.textEditor, nullptr) << what;
        auto& editor = *field.textEditor;
        const auto box = editor.getLocalBounds();
        const auto text = editor.getTextBounds ({ 0, editor.getTotalNumChars() }).getBounds();

        EXPECT_TRUE (field.getLocalBounds().contains (editor.getBounds())) << what;
        EXPECT_GE (editor.getFont().getHeight(), 7.0f) << what;
        EXPECT_LE (editor.getFont().getHeight(), (float) box.getHeight()) << what;
        EXPECT_TRUE (box.contains (text)) << what << ": text " << text.toString() << " in " << box.toString();
    };

    struct Case { const char* what; int w, h; float font; };

    // Field sizes at the smallest and the largest window, each with the largest font allowed
    // there.
    for (auto c : { Case { "IN at 720x480", 32, 14, 12.0f }, Case { "morph at 720x480", 48, 13, 11.0f },
                    Case { "Q at 720x480", 52, 16, 12.0f }, Case { "IN at 1800x1200", 79, 35, 16.0f },
                    Case { "Q at 1800x1200", 130, 41, 19.0f } })
    {
        field.setBounds (0, 0, c.w, c.h);
        doubleClick();
        expectWholeText (c.what);
        EXPECT_LE (field.textEditor->getFont().getHeight(), c.font) << c.what;
        field.closeEditor (false);
    }

    // Opened small, then the window grows and shrinks while the user types.
    field.setBounds (0, 0, 32, 14);
    doubleClick();
    // The typed text replaces the selected -12.50, leaving 7.5.
    field.textEditor->insertTextAtCaret ("7.5");
    // After growing to 130 x 41, the editor must get the same box and 19-point font it would have
    // had if opened at that size; the typed text has to survive both resizes.
    field.setBounds (0, 0, 130, 41);
    EXPECT_EQ (field.textEditor->getBounds(), juce::Rectangle<int> (2, 1, 126, 39));
    EXPECT_EQ (field.textEditor->getFont().getHeight(), 19.0f);
    expectWholeText ("grown to 130x41");
    field.setBounds (0, 0, 48, 13);
    expectWholeText ("shrunk to 48x13");
    EXPECT_EQ (field.textEditor->getText(), "7.5");
}

struct TypedCase
{
    const char* typed;
    bool escape;
    float expected;
};

class TypedNumber : public BoundField, public ::testing::WithParamInterface<TypedCase> {};

TEST_P (TypedNumber, ReturnCommitsTheLeadingNumberClampedAndEscapeKeepsTheValue)
{
    // Range 0.1 to 18, starting at 4. Each typed text replaces the selected 4.00 and is then
    // committed by Return or dropped by Escape.
    bind (0.1f, 18.0f, 4.0f);
    doubleClick();
    ASSERT_NE (field.textEditor, nullptr);

    field.textEditor->insertTextAtCaret (GetParam().typed);
    field.textEditor->keyPressed (juce::KeyPress (GetParam().escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
    // Closing after the key goes through the message loop, so it is pumped before the editor is
    // checked.
    pump();

    EXPECT_EQ (field.textEditor, nullptr);
    EXPECT_FLOAT_EQ (value, GetParam().expected);
    EXPECT_EQ (sets, GetParam().escape ? 0 : 1);
}

// Text with no leading number counts as 0 and clamps to the minimum 0.1. Every Return case sets
// exactly once, while Escape sets nothing.
INSTANTIATE_TEST_SUITE_P (Texts, TypedNumber, ::testing::Values (
    TypedCase { "5.5", false, 5.5f },
    TypedCase { "12%", false, 12.0f },          // a trailing unit is ignored
    TypedCase { " 7 dB", false, 7.0f },
    TypedCase { "500", false, 18.0f },          // beyond the range: the nearest end
    TypedCase { "-3", false, 0.1f },
    TypedCase { "abc", false, 0.1f },           // no number is 0, clamped
    TypedCase { "", false, 0.1f },
    TypedCase { "nan", false, 0.1f },
    TypedCase { "9", true, 4.0f }));

TEST_F (BoundField, PressOutsideTheEditorCommitsAndInsideDoesNot)
{
    // other sits to the right of the field, so presses on it fall outside the editor.
    juce::Component parent;
    juce::Component other;
    parent.setBounds (0, 0, 300, 100);
    parent.addAndMakeVisible (field);
    parent.addAndMakeVisible (other);
    bind (0.0f, 100.0f, 42.0f);
    other.setBounds (150, 0, 50, 50);

    doubleClick();
    ASSERT_NE (field.textEditor, nullptr);
    field.textEditor->insertTextAtCaret ("55");

    // Inside the text editor, or on any part of it, nothing closes.
    const juce::Point<float> p { 5.0f, 5.0f };
    auto* editor = field.textEditor.get();
    // Presses go straight to the dismisser; the event's component tells it where they fell.
    field.dismisser.mouseDown (mouseEvent (*editor, p, p));

    for (auto* child : editor->getChildren())
        field.dismisser.mouseDown (mouseEvent (*child, p, p));

    EXPECT_EQ (field.textEditor.get(), editor);
    EXPECT_EQ (sets, 0);

    // A press outside commits the typed 55 and closes the editor.
    field.dismisser.mouseDown (mouseEvent (other, p, p));
    EXPECT_EQ (field.textEditor, nullptr);
    EXPECT_FLOAT_EQ (value, 55.0f);

    // A later press, with no editor open, does nothing.
    field.dismisser.mouseDown (mouseEvent (other, p, p));
    EXPECT_EQ (sets, 1);

    // A press on the field's own border counts as outside.
    doubleClick();
    field.textEditor->insertTextAtCaret ("3");
    // (1, 1) is on the field but outside the editor's inset box, so the press counts as outside
    // and commits 3.
    field.dismisser.mouseDown (mouseEvent (field, { 1.0f, 1.0f }, { 1.0f, 1.0f }));
    EXPECT_EQ (field.textEditor, nullptr);
    EXPECT_FLOAT_EQ (value, 3.0f);
}

TEST_F (BoundField, WheelOnTheBorderWhileEditingSetsThenCommitOverrides)
{
    bind (0.0f, 100.0f, 40.0f);
    doubleClick();
    field.textEditor->insertTextAtCaret ("70");

    const juce::Point<float> p { 1.0f, 1.0f };
    // The wheel still acts on the border while the editor is open: one step of 5 takes 40 to 45,
    // and the editor stays open.
    field.mouseWheelMove (mouseEvent (field, p, p), wheelOf (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (value, 45.0f);
    ASSERT_NE (field.textEditor, nullptr);

    // The commit parses the typed 70 and overwrites the wheel's 45, making the second set.
    field.closeEditor (true);
    EXPECT_FLOAT_EQ (value, 70.0f);

    field.closeEditor (true);       // nothing open: nothing happens
    EXPECT_EQ (sets, 2);
}

TEST_F (BoundField, SecondDoubleClickReplacesTheEditorWithoutCommitting)
{
    bind (0.0f, 100.0f, 40.0f);
    doubleClick();
    field.textEditor->insertTextAtCaret ("70");
    // The second double-click drops the typed 70 and reopens on the current 40.00, and there is
    // still only one child editor.
    doubleClick();
    ASSERT_NE (field.textEditor, nullptr);
    EXPECT_EQ (field.textEditor->getText(), "40.00");
    EXPECT_EQ (field.getNumChildComponents(), 1);
    EXPECT_EQ (sets, 0);

    field.closeEditor (false);
    EXPECT_EQ (field.getNumChildComponents(), 0);
    EXPECT_FLOAT_EQ (value, 40.0f);
}

TEST (GreenField, DestroyingWhileEditingDiscardsTheTypedText)
{
    float value = 5.0f;
    int sets = 0;

    {
        zelkor::GreenField field;
        field.setBounds (0, 0, 130, 41);
        field.getValue = [&] { return value; };
        field.setValue = [&] (float v) { value = v; ++sets; };
        field.mouseDoubleClick (mouseEvent (field, { 5.0f, 5.0f }, { 5.0f, 5.0f }, 2));
        ASSERT_NE (field.textEditor, nullptr);
        field.textEditor->insertTextAtCaret ("9");
        // Return is pressed just before the field is destroyed at the end of this block.
        field.textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // The Return message is still queued; it must find nothing to commit into.
    pump();
    // The queued Return reached no live field, so no set happened and the value is unchanged.
    EXPECT_EQ (sets, 0);
    EXPECT_FLOAT_EQ (value, 5.0f);
}

} // namespace
