#include "GreenField.h"

#include "FaceLayout.h"

#include <cmath>

namespace zelkor
{

namespace
{
const juce::Colour fieldBackground { 0xFF0C0E10u };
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
    repaint();
}

void GreenField::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Not passed on: the wheel over a field never scrolls its parent.
    if (! isInteractive())
        return;

    setValue (clamp (gestureStart() + (maxValue - minValue) * wheel.deltaY * 0.05f));
    repaint();
}

void GreenField::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isInteractive())
        return;

    textEditor.reset();
    textEditor = std::make_unique<juce::TextEditor>();

    addAndMakeVisible (*textEditor);
    textEditor->setBounds (4, 3, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 6));
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    textEditor->setColour (juce::TextEditor::textColourId, kFaceGreen);
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000u));

    textEditor->setText (juce::String (getValue(), 2), false);
    textEditor->selectAll();

    // The text editor posts these as messages, so closing never runs inside its own handlers.
    textEditor->onReturnKey = [this] { closeEditor (true); };
    textEditor->onEscapeKey = [this] { closeEditor (false); };
    textEditor->onFocusLost = [this] { closeEditor (true); };

    textEditor->grabKeyboardFocus();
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

    textEditor.reset();
    repaint();
}

juce::String GreenField::currentText() const
{
    const float v = getValue ? getValue() : 0.0f;
    return formatValue ? formatValue (v) : juce::String (v, 2);
}

void GreenField::refresh()
{
    const bool editing = textEditor != nullptr;

    if (! shownOnce || editing != shownEditing || (! editing && currentText() != shownText))
        repaint();
}

void GreenField::paint (juce::Graphics& g)
{
    // A paint clipped to part of the field leaves the rest as it was: then the next
    // tick repaints it all.
    shownOnce = g.getClipBounds().contains (getLocalBounds());
    shownEditing = textEditor != nullptr;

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

    shownText = currentText();

    g.setColour (kFaceGreen);
    g.setFont (juce::Font (juce::jlimit (12.0f, 22.0f, r.getHeight() * 0.5f), juce::Font::bold));
    g.drawText (shownText, r, juce::Justification::centred, true);
}

} // namespace zelkor
