#include "GreenField.h"

#include "FaceLayout.h"

#include <cmath>

namespace zelkor
{

namespace
{
const juce::Colour fieldBackground { 0xFF0C0E10u };

// Below this the typed digits are no longer readable; a longer text scrolls instead.
constexpr float minEditorFontHeight = 7.0f;

// The framework's editor lays its text out this much narrower than itself. A text that fits
// that width cannot scroll; a wider one scrolls to keep the caret 10 px clear of the edge.
constexpr int editorRightEdgeSpace = 2;

/** The field's text editor: its font is fitted to the text after every edit, before the
    edit is drawn. */
class FittingTextEditor : public juce::TextEditor
{
public:
    void insertTextAtCaret (const juce::String& text) override
    {
        juce::TextEditor::insertTextAtCaret (text);
        edited();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto used = juce::TextEditor::keyPressed (key);
        edited();
        return used;
    }

    std::function<void()> onEdit;

private:
    void edited()
    {
        if (onEdit)
            onEdit();
    }
};
} // namespace

void GreenField::OutsideClickDismisser::mouseDown (const juce::MouseEvent& e)
{
    auto* editor = owner.textEditor.get();

    if (editor == nullptr)
        return;

    auto* pressed = e.eventComponent;

    if (pressed == editor || editor->isParentOf (pressed))
        return;

    owner.closeEditor (true);
}

//==============================================================================
GreenField::GreenField()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GreenField::~GreenField()
{
    // Closing the window discards whatever was typed.
    if (textEditor != nullptr)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&dismisser);
        keyboardLoan.reset();
        textEditor.reset();
    }
}

float GreenField::clamp (float v) const noexcept
{
    if (v < minValue)
        return minValue;

    if (v > maxValue)
        return maxValue;

    return v;
}

void GreenField::mouseDown (const juce::MouseEvent&)
{
    dragOffset = 0;
}

void GreenField::mouseDrag (const juce::MouseEvent& e)
{
    if (! isInteractive())
        return;

    // Only the movement since the previous event is added, to whatever the value
    // is now, so changes made elsewhere during the drag are kept.
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const int delta = dy - dragOffset;
    dragOffset = dy;

    setValue (clamp (gestureStart() + (float) delta * (maxValue - minValue) * -0.005f));
    refresh();
}

void GreenField::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Not passed on: the wheel over a field never scrolls its parent.
    if (! isInteractive())
        return;

    setValue (clamp (gestureStart() + (maxValue - minValue) * wheel.deltaY * 0.05f));
    refresh();
}

void GreenField::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isInteractive())
        return;

    keyboardLoan.reset();
    textEditor.reset();
    auto editor = std::make_unique<FittingTextEditor>();
    editor->onEdit = [this] { layoutEditor(); };
    textEditor = std::move (editor);

    addAndMakeVisible (*textEditor);
    textEditor->setBorder ({});
    textEditor->setIndents (0, 0);
    textEditor->setJustification (juce::Justification::centred);
    // Over the field's own background the editor draws none, so the outline stays in view.
    textEditor->setColour (juce::TextEditor::backgroundColourId, drawBackground ? juce::Colour (0x00000000u)
                                                                                : fieldBackground);
    textEditor->setColour (juce::TextEditor::textColourId, kFaceGreen);
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000u));

    textEditor->setText (fixedText (getValue(), 2), false);
    textEditor->selectAll();
    layoutEditor();

    // Edits that reach the editor other than by keys (its own menu) come as a message.
    textEditor->onTextChange = [this] { layoutEditor(); };
    // The text editor posts these as messages, so closing never runs inside its own handlers.
    textEditor->onReturnKey = [this] { closeEditor (true); };
    textEditor->onEscapeKey = [this] { closeEditor (false); };
    textEditor->onFocusLost = [this] { closeEditor (true); };

    // A host may keep the keyboard on its own window and forward no keys.
    keyboardLoan = std::make_unique<KeyboardLoan> (*textEditor);
    juce::Desktop::getInstance().addGlobalMouseListener (&dismisser);
    repaint();
}

void GreenField::closeEditor (bool commit)
{
    if (textEditor == nullptr)
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (&dismisser);

    if (commit && setValue)
    {
        auto typed = textEditor->getText().getDoubleValue();

        if (std::isnan (typed))
            typed = 0.0;

        setValue (clamp ((float) typed));
    }

    keyboardLoan.reset();
    textEditor.reset();
    refresh();
    repaint();
}

void GreenField::resized()
{
    if (textEditor != nullptr)
        layoutEditor();
}

float GreenField::valueFontHeight() const
{
    const auto r = getLocalBounds().toFloat().reduced (1.5f);
    return juce::jlimit (12.0f, 22.0f, juce::jmax (0.0f, r.getHeight()) * 0.5f);
}

void GreenField::layoutEditor()
{
    // The whole field but its outline, where it has one, and the typed text in the value's
    // own font, shrunk as far as the whole text needs to fit the box: in a box smaller than
    // the framework's default font every character would be cut in half.
    textEditor->setBounds (getLocalBounds().reduced (drawBackground ? 2 : 1, 1));

    const auto text = textEditor->getText();
    const auto room = (float) (textEditor->getWidth() - textEditor->getLeftIndent() - editorRightEdgeSpace) - 0.5f;
    auto height = juce::jmin (valueFontHeight(), (float) textEditor->getHeight());
    auto width = juce::Font (height, juce::Font::bold).getStringWidthFloat (text);

    // The width follows the height in proportion; the loop only takes up rounding.
    for (int i = 0; i < 4 && width > room && height > minEditorFontHeight; ++i)
    {
        height = juce::jmax (minEditorFontHeight, height * juce::jmax (0.0f, room) / width - 0.01f);
        width = juce::Font (height, juce::Font::bold).getStringWidthFloat (text);
    }

    textEditor->applyFontToAllText (juce::Font (height, juce::Font::bold));
}

juce::String GreenField::currentText() const
{
    const float v = getValue ? getValue() : 0.0f;
    return formatValue ? formatValue (v) : fixedText (v, 2);
}

juce::String GreenField::fixedText (float v, int decimals)
{
    // "-0.0" would read as a cut.
    auto text = juce::String (v, decimals);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

void GreenField::setShownText (const juce::String& text)
{
    if (hasShownText && text == shownText)
        return;

    shownText = text;
    hasShownText = true;
    repaint();
}

void GreenField::refresh()
{
    setShownText (currentText());
}

void GreenField::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.5f);

    if (drawBackground)
    {
        g.setColour (fieldBackground);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (kFaceGreen.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (r, 4.0f, 1.2f);
    }

    if (textEditor != nullptr)
        return;

    // A field that nobody has refreshed yet shows its value as of its first paint.
    if (! hasShownText)
    {
        shownText = currentText();
        hasShownText = true;
    }

    g.setColour (kFaceGreen);
    g.setFont (juce::Font (valueFontHeight(), juce::Font::bold));
    g.drawText (shownText, r, juce::Justification::centred, true);
}

} // namespace zelkor
