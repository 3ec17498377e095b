#include "EditorTestSupport.h"

#include "FaceLayout.h"
#include "support/ImageHelpers.h"

using editor_testing::EditorFixture;
using editor_testing::mouseAt;

namespace
{
struct FieldText
{
    const char* name;
    zelkor::GreenField KRZelkorAudioProcessorEditor::*field;
    const char* typed;      // the longest text the field takes
};

const FieldText longestTexts[] = {
    { "IN", &KRZelkorAudioProcessorEditor::inField, "-12.25" },
    { "OUT", &KRZelkorAudioProcessorEditor::outField, "-23.75" },
    { "gain", &KRZelkorAudioProcessorEditor::gainField, "-12.25" },
    { "mix", &KRZelkorAudioProcessorEditor::mixField, "100.0" },
    { "Q", &KRZelkorAudioProcessorEditor::qField, "0.707" },
    { "rate", &KRZelkorAudioProcessorEditor::hzField, "12.34" },
    { "morph", &KRZelkorAudioProcessorEditor::morphField, "100.0" },
};

void openEditorOf (zelkor::GreenField& field)
{
    const auto centre = field.getLocalBounds().getCentre().toFloat();
    field.mouseDoubleClick (mouseAt (field, centre, centre, 2));
}

void typeKey (juce::TextEditor& editor, juce::juce_wchar c)
{
    editor.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}
} // namespace

class FieldTypingTest : public EditorFixture
{
};

// Typed key by key as the user does, replacing the selected value: after every key the
// first character and the caret lie inside the text editor, in a font still readable.
TEST_F (FieldTypingTest, TheTypedTextStaysWholeInViewAtEverySize)
{
    for (auto [width, height] : { std::pair { 720, 480 }, std::pair { 990, 660 }, std::pair { 1800, 1200 } })
    {
        editor->setSize (width, height);

        for (const auto& c : longestTexts)
        {
            auto& field = (*editor).*(c.field);
            openEditorOf (field);
            ASSERT_NE (field.textEditor, nullptr) << c.name;
            auto& textEditor = *field.textEditor;
            const auto box = textEditor.getLocalBounds();
            const juce::String typed (c.typed);

            auto expectInView = [&] (bool firstCharacter)
            {
                const auto what = c.name + juce::String (" at ") + juce::String (width) + "x" + juce::String (height)
                                  + " after \"" + textEditor.getText() + "\"";
                const auto first = textEditor.getTextBounds ({ 0, 1 }).getBounds();
                const auto caret = textEditor.getCaretRectangle();

                if (firstCharacter)
                {
                    EXPECT_TRUE (box.contains (first)) << what << ": first character " << first.toString() << " in "
                                                       << box.toString();
                }

                EXPECT_TRUE (box.getHorizontalRange().contains (caret.getHorizontalRange()))
                    << what << ": caret " << caret.toString() << " in " << box.toString();
                EXPECT_GE (textEditor.getFont().getHeight(), 7.0f) << what;
            };

            for (int n = 1; n <= typed.length(); ++n)
            {
                typeKey (textEditor, typed[n - 1]);
                ASSERT_EQ (textEditor.getText(), typed.substring (0, n));
                expectInView (true);
            }

            // Two keys too many may scroll the text, but the caret stays in view; taking
            // them back shows the text whole again.
            typeKey (textEditor, '9');
            typeKey (textEditor, '9');
            expectInView (false);
            textEditor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            textEditor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            ASSERT_EQ (textEditor.getText(), typed);
            expectInView (true);

            field.closeEditor (false);
        }
    }
}

// While typing, the Q and gain fields keep their outline, as measured at the largest size:
// with nothing typed and the caret hidden, the field looks exactly as when it shows nothing.
TEST_F (FieldTypingTest, TheOutlineStaysWhileTyping)
{
    for (auto [width, height] : { std::pair { 1800, 1200 }, std::pair { 720, 480 } })
    {
        editor->setSize (width, height);

        for (auto* field : { &editor->qField, &editor->gainField })
        {
            field->setShownText ({});
            const auto showing = testing_support::paintOf (*field);

            openEditorOf (*field);
            ASSERT_NE (field->textEditor, nullptr);
            field->textEditor->setText ({}, false);
            field->textEditor->setCaretVisible (false);
            const auto typing = testing_support::paintOf (*field);
            field->closeEditor (false);

            int differing = 0;

            for (int y = 0; y < showing.getHeight(); ++y)
                for (int x = 0; x < showing.getWidth(); ++x)
                    differing += showing.getPixelAt (x, y) != typing.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << width << "x" << height << ": " << differing << " pixels differ while typing";

            // The middle of the top edge is the outline's green, not the background.
            EXPECT_GT (typing.getPixelAt (typing.getWidth() / 2, 1).getGreen(), 0x60) << width << "x" << height;
        }
    }
}

namespace
{
// The text's ink, drawn as the text editor draws it, summed: alpha over every pixel.
juce::int64 inkOf (const juce::Image& image)
{
    juce::int64 sum = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();

    return sum;
}

juce::Range<int> inkColumns (const juce::Image& image)
{
    int first = image.getWidth(), last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }

    return { first, last + 1 };
}
} // namespace

// The value that a double-click puts into the text editor is drawn whole, its minus and its
// last digit included: the painted text has all the ink of the same text drawn with room
// to spare, at every size.
TEST_F (FieldTypingTest, TheOpeningTextIsDrawnWhole)
{
    const struct
    {
        const char* name;
        zelkor::GreenField KRZelkorAudioProcessorEditor::*field;
        float value;
    } openings[] = {
        { "IN", &KRZelkorAudioProcessorEditor::inField, -12.24f },
        { "OUT", &KRZelkorAudioProcessorEditor::outField, -23.75f },
        { "gain", &KRZelkorAudioProcessorEditor::gainField, -12.24f },
        { "mix", &KRZelkorAudioProcessorEditor::mixField, 100.0f },
        { "Q", &KRZelkorAudioProcessorEditor::qField, 18.0f },
        { "rate", &KRZelkorAudioProcessorEditor::hzField, 12.34f },
        { "morph", &KRZelkorAudioProcessorEditor::morphField, 100.0f },
    };

    for (auto [width, height] : { std::pair { 720, 480 }, std::pair { 990, 660 }, std::pair { 1800, 1200 } })
    {
        editor->setSize (width, height);

        for (const auto& c : openings)
        {
            auto& field = (*editor).*(c.field);
            field.setValue (c.value);
            processor.liveMorph.store (c.value / 100.0f);
            openEditorOf (field);
            ASSERT_NE (field.textEditor, nullptr) << c.name;
            auto& textEditor = *field.textEditor;
            const auto text = textEditor.getText();
            const auto what = c.name + juce::String (" at ") + juce::String (width) + "x" + juce::String (height) + " opened on \"" + text + "\"";

            if (c.value < 0.0f)
            {
                EXPECT_TRUE (text.startsWithChar ('-')) << what;
            }

            // Only the glyphs: no highlight, caret or background.
            textEditor.setHighlightedRegion ({});
            textEditor.setCaretVisible (false);
            textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            const auto painted = testing_support::paintOf (textEditor);

            const auto font = textEditor.getFont();
            const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
            juce::Image alone (juce::Image::ARGB, textWidth + 20, (int) std::ceil (font.getHeight()) + 20, true);
            {
                juce::Graphics g (alone);
                g.setColour (zelkor::kFaceGreen);
                g.setFont (font);
                g.drawSingleLineText (text, 10, 10 + (int) std::ceil (font.getAscent()));
            }

            const auto ink = inkOf (painted), whole = inkOf (alone);
            EXPECT_NEAR ((double) ink, (double) whole, 0.01 * (double) whole) << what << ": ink cut off";
            EXPECT_NEAR (inkColumns (painted).getLength(), inkColumns (alone).getLength(), 1) << what << ": ink columns";

            field.closeEditor (false);
        }
    }
}
