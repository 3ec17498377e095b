#pragma once

#include "Analyzer.h"
#include "MidiLearnManager.h"
#include "Parameters.h"
#include "StateTrees.h"
#include "ZelkorDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace zelkor
{
juce::ValueTree makePointTree (PathPoint point);
juce::ValueTree makeFilterTree (int type, PathPoint point);

// Pads a "PATHS" tree with filler slots (switched off) or cuts it to exactly kNumSlots children.
void fitToSlots (juce::ValueTree& paths);

// Gain factor of a dB value; -100 dB and below is silence.
inline float gainFromDb (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}
} // namespace zelkor

class KRZelkorAudioProcessor : public juce::AudioProcessor
{
public:
    KRZelkorAudioProcessor();
    ~KRZelkorAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Filter patch: the message thread edits it, a host's save or load may copy or replace
    // it from a thread of its own; all of them go through trees.
    void ensureFixedFilterSlots();
    void buildDefaultPatch();
    void publishSnapshot();
    void setFilterPath (int slot, const std::vector<zelkor::PathPoint>& points);
    void setFilterType (int slot, int type);
    void setFilterOn (int slot, bool on);
    zelkor::PathPoint livePointOf (int slot) const;

    // edit (the slot's "FILTER" tree) under the trees' lock, then one publication of the patch.
    // A slot that does not exist is not edited; an edit that returns false publishes nothing.
    template <typename Edit>
    void editSlot (int slot, Edit&& edit)
    {
        trees.withPaths ([&] (juce::ValueTree& paths)
        {
            auto filter = paths.getChild (slot);

            if (! filter.isValid())
                return;

            if constexpr (std::is_void_v<std::invoke_result_t<Edit&, juce::ValueTree&>>)
                edit (filter);
            else if (! edit (filter))
                return;

            publishSnapshot();
        });
    }

    std::shared_ptr<const std::vector<zelkor::FilterDef>> getSnapshot() const
    {
        return std::atomic_load (&snapshot);
    }

    // Preset files: the state block without the MIDI mappings.
    void loadPresetBlock (const void* data, int sizeInBytes);
    void writePresetBlock (juce::MemoryBlock& destData);

    double getFilterSampleRate() const noexcept { return sampleRate; }
    int getDryBufferSamples() const noexcept { return dryBuffer.getNumSamples(); }
    int getDryBufferChannels() const noexcept { return dryBuffer.getNumChannels(); }
    const float* getDryBufferData() const noexcept { return dryBuffer.getReadPointer (0); }

    const juce::SmoothedValue<float>& getInGainSmoother() const noexcept { return inGainSmoothed; }
    const juce::SmoothedValue<float>& getOutGainSmoother() const noexcept { return outGainSmoothed; }
    const juce::SmoothedValue<float>& getMixSmoother() const noexcept { return mixSmoothed; }
    const juce::SmoothedValue<float>& getMorphSmoother() const noexcept { return morphSmoothed; }
    const zelkor::MorphModulator& getMorphModulator() const noexcept { return morphModulator; }
    const zelkor::Biquad& getDigitalFilter (int slot) const noexcept { return digitalFilters[(size_t) slot]; }
    const zelkor::AnalogSvf& getAnalogFilter (int slot) const noexcept { return analogFilters[(size_t) slot]; }

    juce::AudioProcessorValueTreeState apvts;

private:
    std::array<zelkor::AnalogSvf, zelkor::kNumSlots> analogFilters;
    std::array<zelkor::Biquad, zelkor::kNumSlots> digitalFilters;
    double sampleRate = 44100.0;
    zelkor::MorphModulator morphModulator;

public:
    zelkor::Analyzer analyzer;
    zelkor::StateTrees trees { apvts };
    MidiLearnManager midiLearn { apvts, trees };
    std::shared_ptr<const std::vector<zelkor::FilterDef>> snapshot;

private:
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> inGainSmoothed;
    juce::SmoothedValue<float> outGainSmoothed;
    juce::SmoothedValue<float> mixSmoothed;
    juce::SmoothedValue<float> morphSmoothed;

public:
    std::atomic<float> liveMorph { 0.0f };

private:
    // The generator's raw position after the last block, which a save keeps while the
    // morph is held; and one a restored state brings, until a block or prepareToPlay
    // hands it to the generator (NaN: none).
    std::atomic<float> morphPosition { 0.0f };
    std::atomic<float> restoredMorphPosition { std::numeric_limits<float>::quiet_NaN() };
    void takeRestoredMorphPosition() noexcept;

    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* inGainParam = nullptr;
    std::atomic<float>* outGainParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* morphParam = nullptr;

    // The play head's answer for one block, with the defaults for a host that gives none.
    struct Transport
    {
        double bpm = 120.0;
        double ppq = -1.0;
        bool playing = false;
    };

    void clearFilterStates() noexcept;
    void restartOverflowedFilters() noexcept;
    void processPart (juce::AudioBuffer<float>& buffer, int start, int n, int nDry, bool held,
                      Transport& transport);
    static Transport readTransport (juce::AudioPlayHead* head);
    void runFilterStage (juce::AudioBuffer<float>& buffer, int start, int n, float m) noexcept;
    void readState (const void* data, int sizeInBytes, bool keepMappings);
    bool savesWithinABlock (const juce::ValueTree& params, const juce::ValueTree& keptMappings, const juce::ValueTree& paths);
    void writeHeldMorph (juce::ValueTree& root, const juce::ValueTree& params) const;
    void readHeldMorph (const juce::ValueTree& root);

    // The root's attribute that keeps the held morph position.
    static inline const juce::Identifier heldMorphProperty { "heldMorph" };

    // Whether a state was saved since the last restore, under the trees' lock: a preset
    // load then keeps the instance's mappings even when its live tree holds no list.
    bool mappingListSaved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KRZelkorAudioProcessor)
};
