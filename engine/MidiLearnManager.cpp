/*
 * Maps MIDI control changes to parameters and runs the learn sequence that creates the mappings.
 * On the audio thread, processMidi either captures one CC while learning or looks each CC up in a
 * lock-free table and queues its value in a FIFO. The message-thread timer applies the queued
 * values and advances learning once a CC was captured. The mapping list is guarded by the shared
 * trees' lock and stored as a MIDI_MAPPINGS child of the parameter tree. Each change to it is
 * followed by rebuildAtomicTable.
 */
#include "MidiLearnManager.h"
#include "StateReader.h"

#include <algorithm>

namespace
{
    const juce::Identifier mappingsType ("MIDI_MAPPINGS");
    const juce::Identifier mapType ("MAP");
    const juce::Identifier ccProperty ("cc");
    const juce::Identifier channelProperty ("ch");
    const juce::Identifier paramProperty ("param");

    bool isControlChange (const juce::MidiMessageMetadata& event) noexcept
    {
        // A truncated event has no controller or value byte to read.
        return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0;
    }
}

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state, zelkor::StateTrees& sharedTrees)
    : apvts (state), trees (sharedTrees)
{
    startTimer (timerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

//==============================================================================
void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // The state is read once per block with acquire, pairing with setLearnState's release.
    const auto state = audioLearnState.load (std::memory_order_acquire);

    if (midi.isEmpty())
        return;

    if (state == waitingForCC)
    {
        for (const auto event : midi)
        {
            // Only the first CC is kept: ccCaptured stays set until the timer takes the capture,
            // so later CCs are ignored.
            if (! isControlChange (event) || ccCaptured.load (std::memory_order_acquire))
                continue;

            capturedCC = event.data[1];
            // Channels are stored 1-based, so status nibble 0 becomes channel 1, matching
            // rebuildAtomicTable's range check.
            capturedChannel = (event.data[0] & 0x0f) + 1;
            ccCaptured.store (true, std::memory_order_release);
        }

        return;
    }

    for (const auto event : midi)
    {
        if (! isControlChange (event))
            continue;

        const int controller = event.data[1];

        // A controller byte at or above numControllers is skipped rather than indexing past the
        // table.
        if (controller >= numControllers)
            continue;

        auto* parameter = atomicTable[(size_t) (event.data[0] & 0x0f)][(size_t) controller]
                              .load (std::memory_order_relaxed);

        if (parameter == nullptr)
            continue;

        int start1, size1, start2, size2;
        pendingFifo.prepareToWrite (1, start1, size1, start2, size2);

        // A full FIFO leaves no slot, and the change is dropped rather than blocking the audio
        // thread.
        const auto slot = size1 > 0 ? start1 : (size2 > 0 ? start2 : -1);

        if (slot < 0)
            continue;

        // Values 0 to 127 map onto 0 to 1: 64 becomes about 0.504.
        pendingChanges[(size_t) slot] = { parameter, (float) event.data[2] / 127.0f };
        pendingFifo.finishedWrite (1);
    }
}

//==============================================================================
void MidiLearnManager::timerCallback()
{
    int start1, size1, start2, size2;
    // Drains everything ready at this moment, in order, across the FIFO's possible wrap.
    pendingFifo.prepareToRead (pendingFifo.getNumReady(), start1, size1, start2, size2);

    const auto apply = [this] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto change = pendingChanges[(size_t) i];

            if (change.parameter != nullptr)
            {
                change.parameter->setValue (change.normalisedValue);
                change.parameter->sendValueChangedMessageToListeners (change.normalisedValue);
            }
        }
    };

    apply (start1, size1);
    apply (start2, size2);
    pendingFifo.finishedRead (size1 + size2);

    if (learnState == waitingForCC && ccCaptured.load (std::memory_order_acquire))
    {
        // Copies the capture out before ccCaptured is cleared, because a cleared flag lets
        // processMidi write a new capture.
        lastCC = capturedCC;
        lastChannel = capturedChannel;
        ccCaptured.store (false, std::memory_order_release);
        setLearnState (waitingForControl);
        notifyStateChanged();
    }
}

//==============================================================================
void MidiLearnManager::rebuildAtomicTable()
{
    const auto lock = trees.lock();

    // Every entry is cleared first so that removed mappings stop taking effect. When two mappings
    // share a channel and CC, the later one in the list wins.
    for (auto& row : atomicTable)
        for (auto& entry : row)
            entry.store (nullptr, std::memory_order_relaxed);

    for (const auto& mapping : mappings)
    {
        // Entries read with missing properties carry -1 and are skipped here, as are mappings
        // whose parameter ID no longer exists.
        if (mapping.channel < 1 || mapping.channel > numChannels
            || mapping.cc < 0 || mapping.cc >= numControllers)
            continue;

        if (auto* parameter = apvts.getParameter (mapping.paramID))
            atomicTable[(size_t) (mapping.channel - 1)][(size_t) mapping.cc].store (parameter, std::memory_order_relaxed);
    }
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::readList (const juce::ValueTree& list)
{
    std::vector<Mapping> result;

    if (! list.isValid())
        return result;

    for (const auto& map : list)
    {
        Mapping mapping;
        // A missing cc or ch reads as -1 and a missing param as an empty string, so such entries
        // stay in the list but never reach the table.
        mapping.cc = zelkor::intFromVar (map.getProperty (ccProperty, -1));
        mapping.channel = zelkor::intFromVar (map.getProperty (channelProperty, -1));
        mapping.paramID = map.getProperty (paramProperty, juce::String()).toString();
        result.push_back (std::move (mapping));
    }

    return result;
}

juce::ValueTree MidiLearnManager::listTree (const std::vector<Mapping>& list)
{
    juce::ValueTree mappingsTree (mappingsType);

    for (const auto& mapping : list)
    {
        juce::ValueTree map (mapType);
        map.setProperty (ccProperty, mapping.cc, nullptr);
        map.setProperty (channelProperty, mapping.channel, nullptr);
        map.setProperty (paramProperty, mapping.paramID, nullptr);
        mappingsTree.appendChild (map, nullptr);
    }

    return mappingsTree;
}

void MidiLearnManager::saveToState()
{
    trees.withParameters ([this] (juce::ValueTree& tree)
    {
        // Replaces any previous list instead of adding a second MIDI_MAPPINGS child.
        const auto existing = tree.getChildWithName (mappingsType);

        if (existing.isValid())
            tree.removeChild (existing, nullptr);

        tree.appendChild (listTree (mappings), nullptr);
    });
}

void MidiLearnManager::writeMappingList (juce::ValueTree& parameters)
{
    const auto existing = parameters.getChildWithName (mappingsType);
    // Rewrites the tree's own list through readList and listTree, so each entry keeps only cc, ch
    // and param. When no list is present, an empty one is appended.
    auto list = listTree (readList (existing));

    if (existing.isValid())
        parameters.removeChild (existing, nullptr);

    parameters.appendChild (list, nullptr);
}

void MidiLearnManager::restoreFromState()
{
    const auto lock = trees.lock();
    // Reads from apvts.state, so the parameter state must already hold the restored tree.
    mappings = readList (apvts.state.getChildWithName (mappingsType));
    rebuildAtomicTable();
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::getMappings() const
{
    const auto lock = trees.lock();
    return mappings;
}

//==============================================================================
void MidiLearnManager::beginLearn()
{
    // Clearing the capture before the state turns to waitingForCC keeps an older capture from
    // being taken as the new one.
    ccCaptured.store (false, std::memory_order_release);
    lastCC = -1;
    lastChannel = -1;
    setLearnState (waitingForCC);
    notifyStateChanged();
}

void MidiLearnManager::stopLearn()
{
    ccCaptured.store (false, std::memory_order_release);
    setLearnState (idle);
    notifyStateChanged();
}

void MidiLearnManager::assignLearnedCC (const juce::String& paramID)
{
    // Only acts after a CC was captured; otherwise the call does nothing.
    if (learnState != waitingForControl || lastCC < 0 || paramID.isEmpty())
        return;

    {
        const auto lock = trees.lock();
        // Drops any mapping on the same channel and CC and any earlier mapping of this parameter,
        // so each control and each parameter keeps at most one mapping.
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [this, &paramID] (const Mapping& m)
                                        {
                                            return (m.cc == lastCC && m.channel == lastChannel)
                                                || m.paramID == paramID;
                                        }),
                        mappings.end());

        mappings.push_back ({ lastCC, lastChannel, paramID });
        rebuildAtomicTable();
        saveToState();
    }

    learnedParamID = paramID;

    setLearnState (mapped);
    notifyStateChanged();
}

void MidiLearnManager::clearAllMappings()
{
    const auto lock = trees.lock();
    mappings.clear();
    rebuildAtomicTable();
    saveToState();
}

//==============================================================================
void MidiLearnManager::setLearnState (LearnState newState)
{
    learnState = newState;
    // The plain copy serves the message thread; the atomic copy is what processMidi reads.
    audioLearnState.store (newState, std::memory_order_release);
}

void MidiLearnManager::notifyStateChanged()
{
    if (onStateChanged)
        onStateChanged();
}
