#pragma once

#include "StateTrees.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** Maps MIDI controllers to the host parameters and runs the learn steps.

    The audio thread only calls processMidi(); everything else, the timer
    included, belongs to the message thread, except that a host may restore
    the mappings on a thread of its own: the mapping list, the table and the
    tree's copy of the list change only under the trees' lock.
*/
class MidiLearnManager : private juce::Timer
{
public:
    struct Mapping
    {
        int cc = -1;
        int channel = -1;
        juce::String paramID;
    };

    enum LearnState
    {
        idle = 0,
        waitingForCC = 1,
        waitingForControl = 2,
        mapped = 3
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int queueSize = 512;
    static constexpr int timerIntervalMs = 16;

    MidiLearnManager (juce::AudioProcessorValueTreeState&, zelkor::StateTrees&);
    ~MidiLearnManager() override;

    /** Audio thread: captures or queues the block's control changes. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Drains the queue into the parameters and takes over a captured controller. */
    void timerCallback() override;

    void rebuildAtomicTable();
    void restoreFromState();

    /** Puts the mapping list of a copy of the parameter tree last, written as the
        manager writes its own list: what a restore would read from it, entry by
        entry. The live tree's list is the manager's, so a copy of it saves the
        manager's mappings without reading them on the saving thread. */
    static void writeMappingList (juce::ValueTree& parameters);

    void beginLearn();
    void stopLearn();
    void assignLearnedCC (const juce::String& paramID);
    void clearAllMappings();

    std::vector<Mapping> getMappings() const;

    std::function<void()> onStateChanged;

private:
    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    void setLearnState (LearnState newState);
    void notifyStateChanged();

    // Mirrors the list into the live parameter tree, where a save copies it from.
    void saveToState();

    static std::vector<Mapping> readList (const juce::ValueTree& list);
    static juce::ValueTree listTree (const std::vector<Mapping>& list);

    juce::AudioProcessorValueTreeState& apvts;
    zelkor::StateTrees& trees;
    std::vector<Mapping> mappings;
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, numControllers>, numChannels> atomicTable {};
    juce::AbstractFifo pendingFifo { queueSize };
    std::array<PendingChange, queueSize> pendingChanges {};
    std::atomic<bool> ccCaptured { false };
    int capturedCC = -1;
    int capturedChannel = -1;
    std::atomic<int> audioLearnState { idle };

public:
    // Read by the learn overlay and the editor.
    int learnState = idle;
    juce::String learnedParamID;
    int lastCC = -1;
    int lastChannel = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
