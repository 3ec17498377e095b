#include "EditorTestSupport.h"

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
