#pragma once

#include "MidiLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Covers the whole editor while a MIDI controller is being learnt: dims the face,
    shows the current learn step in a panel and turns a click on a learnable control
    into a mapping. The editor lends the two functions that know its controls, and
    deletes the overlay once the manager is back to idle.
*/
class MidiLearnOverlay : public juce::Component
{
public:
    MidiLearnOverlay (MidiLearnManager& learnManager,
                      std::function<juce::String (juce::Point<int>)> findParamAtPoint,
                      std::function<juce::String (const juce::String&)> getParamNameOfID);
    ~MidiLearnOverlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the button that fits the learn state, then lays out and repaints. */
    void updateButtons();

    /** The info panel for the overlay's current size. */
    juce::Rectangle<int> panelBounds() const;

    /** The panel's text for the manager's current learn state (empty when idle). */
    juce::String currentText() const;

    MidiLearnManager& manager;
    std::function<juce::String (juce::Point<int>)> findParamAt;
    std::function<juce::String (const juce::String&)> getParamName;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Font font { 18.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnOverlay)
};
