#pragma once

#include "CurveDisplay.h"
#include "FaceWidgets.h"
#include "Filmstrip.h"
#include "GreenField.h"
#include "HostWindowWatch.h"
#include "MidiLearnComponent.h"
#include "PluginProcessor.h"
#include "TaskbarComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

struct EditorTestAccess;

/** The plug-in window: the face and every control on it, laid out on the
    1800 x 1200 design canvas and scaled to the window's size. */
class KRZelkorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    explicit KRZelkorAudioProcessorEditor (KRZelkorAudioProcessor&);
    ~KRZelkorAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Binds a selector to a choice parameter and adds it. */
    void wireChoiceSelector (zelkor::FilmSelector& selector, zelkor::Filmstrip& strip,
                             const juce::String& parameterID, juce::StringArray items);

    /** Puts the learn overlay up and starts learning from its first step. */
    void startMidiLearn();

    /** The live point of the selected slot, or the default point. */
    zelkor::PathPoint selectedLivePoint() const;

    /** Turns the window's and the curve display's painting caches on or off; the
        pictures are the same either way, only the work differs. On by default. */
    void setPaintCaching (bool shouldCache);

    KRZelkorAudioProcessor& processorRef;
    TaskbarComponent taskbar;
    zelkor::WhiteMenuLAF selectorLookAndFeel;
    juce::ComponentBoundsConstrainer sizeConstrainer;

    juce::Image baseModelImage;
    juce::Image shadowImage;

    zelkor::Filmstrip knobLeftStrip, knobRightStrip, knobInStrip, knobMixStrip, knobOutStrip;
    zelkor::Filmstrip sourceStrip, directionStrip, easingStrip, filterStrip, rateStrip;
    std::array<zelkor::Filmstrip, zelkor::kNumSlots> slotStrips;
    zelkor::Filmstrip bypassStrip, ledPositionStrip, ledStrip;

    zelkor::FilmKnob morphKnob, hzKnob, inKnob, mixKnob, outKnob;
    zelkor::FilmSelector sourceSelector, directionSelector, easingSelector, filterTypeSelector, rateSyncSelector;
    std::array<zelkor::FilmButton, zelkor::kNumSlots> slotButtons;
    zelkor::FilmButton bypassButton;
    zelkor::FilmPositionMeter positionMeter;
    zelkor::CurveDisplay curveDisplay;
    zelkor::GreenToggle analogToggle;
    zelkor::GreenField qField, gainField, inField, mixField, outField, morphField, hzField;
    zelkor::Cover rateCover, hzKnobCover, hzValCover, morphKnobCover;

    // Declared after the widgets they bind, so they go first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> morphAttachment, hzAttachment,
        inAttachment, mixAttachment, outAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    int selectedFilter = 0;
    std::unique_ptr<MidiLearnOverlay> midiLearnOverlay;

private:
    friend struct EditorTestAccess;

    void timerCallback() override;
    void paintFace (juce::Graphics& g);

    // A host that hides its window without telling the framework hides the face: its
    // timers then do nothing, and showing it again repaints it and catches up.
    void hostWindowViewable (bool viewable);
    zelkor::HostWindowWatch hostWindowWatch { [this] (bool viewable) { hostWindowViewable (viewable); } };

    // The face as last drawn at the window's size, and what it was drawn from.
    struct FaceKey
    {
        int width = 0, height = 0;
        const void* base = nullptr;
        const void* shadow = nullptr;
        const void* led = nullptr;

        bool operator!= (const FaceKey& o) const
        {
            return width != o.width || height != o.height || base != o.base || shadow != o.shadow || led != o.led;
        }
    };

    bool paintCaching = true;
    juce::Image faceImage;
    FaceKey faceKey;

    // Selection and editing of the selected slot.
    void filterSelectedOnDisplay (int slot);
    void slotButtonClicked (int slot);
    int currentFilterTypeIndex() const;
    void filterTypeChosen (int itemIndex);
    void analogToggleClicked();
    void setSelectedQ (float v);
    void setSelectedGain (float v);

    // What the learn overlay borrows from the window, and the manager's state callback.
    juce::String findParamAt (juce::Point<int> point) const;
    juce::String getParamName (const juce::String& parameterID) const;
    void learnStateChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KRZelkorAudioProcessorEditor)
};
