#pragma once

#include "Filmstrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KRZelkorAudioProcessor;

namespace zelkor
{

/** A rotary knob drawn from a 128-frame split strip; its range, value and
    double-click default come from a slider attachment. */
class FilmKnob : public juce::Slider
{
public:
    FilmKnob();
    ~FilmKnob() override;

    void paint (juce::Graphics& g) override;

    const Filmstrip* strip = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmKnob)
};

/** A two-state button drawn from a 2-frame strip: frame 1 when on, frame 0 when off. */
class FilmButton : public juce::Button
{
public:
    FilmButton();
    ~FilmButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const Filmstrip* strip = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmButton)
};

/** A choice selector: frame 0 of its strip with the current item's text over it,
    and a popup menu of all items on a click. */
class FilmSelector : public juce::Component
{
public:
    FilmSelector();
    ~FilmSelector() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The open menu stays where it opened: a selector that the window's layout moves or
    // resizes closes it.
    void moved() override;
    void resized() override;

    /** The menu a click opens: item IDs are the item index + 1, the current item ticked. */
    juce::PopupMenu createMenu() const;

    /** What a closed menu does with its result; the selector may be gone by then. */
    static void menuClosed (juce::Component::SafePointer<FilmSelector> selector, int result);

    /** Shows this text from now on; repaints only when it differs from the text shown. */
    void setShownText (const juce::String& text);

    /** Shows the item that getIndex gives. */
    void refresh();

    const juce::String& getShownText() const noexcept { return shownText; }

    std::function<int()> getIndex;
    std::function<void (int)> onChoose;
    const Filmstrip* strip = nullptr;
    juce::StringArray items;

private:
    juce::String currentText() const;
    void closeMenu();

    // What paint draws; only setShownText changes it, and repaints the whole selector when it does.
    juce::String shownText;
    bool hasShownText = false;

    // Whether the menu this selector opened is still up.
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmSelector)
};

/** An LED column that follows the processor's live morph position. */
class FilmPositionMeter : public juce::Component,
                          private juce::Timer
{
public:
    explicit FilmPositionMeter (KRZelkorAudioProcessor& processorToShow);
    ~FilmPositionMeter() override;

    void paint (juce::Graphics& g) override;

    /** Shows this frame from now on; repaints only when it differs from the frame shown. */
    void setFrame (int frame);

    /** The frame of the live morph position. */
    int currentFrame() const;

    int getShownFrame() const noexcept { return shownFrame; }

    KRZelkorAudioProcessor& processor;
    const Filmstrip* strip = nullptr;

private:
    void timerCallback() override;

    // What paint draws; -1 until the first frame is set or painted.
    int shownFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmPositionMeter)
};

/** The painted "ANALOG" / "DIGITAL" switch. */
class GreenToggle : public juce::Button
{
public:
    GreenToggle();
    ~GreenToggle() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GreenToggle)
};

/** A translucent plate that hides a control and swallows its clicks. */
class Cover : public juce::Component
{
public:
    Cover();
    ~Cover() override;

    void paint (juce::Graphics& g) override;

    bool isRound = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cover)
};

/** White popup menus with black text and a tick box in front of every item. */
class WhiteMenuLAF : public juce::LookAndFeel_V4
{
public:
    WhiteMenuLAF();
    ~WhiteMenuLAF() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteMenuLAF)
};

} // namespace zelkor
