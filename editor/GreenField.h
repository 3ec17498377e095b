#pragma once

#include "KeyboardLoan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zelkor
{

/** A small numeric field in green text: drag vertically, turn the wheel, or
    double-click and type a number. The owner supplies the value through a getter
    and a setter; the field keeps none of its own. */
class GreenField : public juce::Component
{
public:
    /** While the text editor is open, a press anywhere else commits it. */
    class OutsideClickDismisser : public juce::MouseListener
    {
    public:
        explicit OutsideClickDismisser (GreenField& ownerField) : owner (ownerField) {}
        ~OutsideClickDismisser() override {}

        void mouseDown (const juce::MouseEvent& e) override;

        GreenField& owner;

    private:
        JUCE_DECLARE_NON_COPYABLE (OutsideClickDismisser)
    };

    GreenField();
    ~GreenField() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Closes the text editor; with commit the typed number is applied first. */
    void closeEditor (bool commit);

    /** Shows this text from now on; repaints only when it differs from the text shown. */
    void setShownText (const juce::String& text);

    /** Shows the getter's value through the formatter. */
    void refresh();

    const juce::String& getShownText() const noexcept { return shownText; }

    /** v in fixed notation with so many decimals; a value that rounds to zero has no sign. */
    static juce::String fixedText (float v, int decimals);

    std::function<float()> getValue;
    std::function<void (float)> setValue;
    std::function<juce::String (float)> formatValue;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool drawBackground = true;
    OutsideClickDismisser dismisser { *this };
    std::unique_ptr<juce::TextEditor> textEditor;
    int dragOffset = 0;

    /** Where drags and wheel turns start from, when that is not the value shown;
        empty: from getValue. */
    std::function<float()> getGestureValue;

private:
    float clamp (float v) const noexcept;
    float gestureStart() const { return getGestureValue ? getGestureValue() : getValue(); }
    juce::String currentText() const;
    float valueFontHeight() const;
    void layoutEditor();

    // The X input focus, taken from the host while the text editor is open.
    std::unique_ptr<KeyboardLoan> keyboardLoan;

    // What paint draws; only setShownText changes it, and repaints the whole field when it does.
    juce::String shownText;
    bool hasShownText = false;

    bool isInteractive() const noexcept { return getValue && setValue; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GreenField)
};

} // namespace zelkor
