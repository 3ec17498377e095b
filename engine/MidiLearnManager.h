#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** Maps MIDI controllers to the host parameters and runs the learn steps.

    The audio thread only calls processMidi(); everything else, the timer
    included, belongs to the message thread.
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

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState&);
    ~MidiLearnManager() override;

    /** Audio thread: captures or queues the block's control changes. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Drains the queue into the parameters and takes over a captured controller. */
    void timerCallback() override;

    void rebuildAtomicTable();
    void saveToState();
    void restoreFromState();

    void beginLearn();
    void stopLearn();
    void assignLearnedCC (const juce::String& paramID);
    void clearAllMappings();

    const std::vector<Mapping>& getMappings() const noexcept    { return mappings; }

    std::function<void()> onStateChanged;

private:
    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    void setLearnState (LearnState newState);
    void notifyStateChanged();

    juce::AudioProcessorValueTreeState& apvts;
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
