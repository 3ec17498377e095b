#pragma once

// Shared by the corpus test and the fuzzer: one block against the rules of the
// state readers.

#include "StateTestSupport.h"

#include <limits>
#include <memory>

namespace state_test
{
/** Loads blocks into a processor that has a name, two mappings and the
    default patch, through the host's restore or the preset load, and returns
    every broken rule found (empty when none):
    - a block without "PARAMETERS" (unreadable ones included) leaves
      parameters, name and mappings alone; one without "PATHS" the patch;
    - a preset load leaves the mappings as they were;
    - the patch has 20 slots, the snapshot at most 20 entries of finite points,
      and every parameter a finite value;
    - audio runs with controllers and its output is always finite (a patch
      loud enough to overflow goes out as silence), also once a sane state is
      restored after it;
    - what was read saves and restores into a new processor with the same
      parameter values, parameter tree (the preset name with it) and patch,
      byte for byte, and that one saves again to the same bytes.

    The processor is kept from one block to the next as long as the blocks
    change nothing, so that a fuzzer does not build one per input.
*/
class BlockChecker
{
public:
    BlockChecker()
    {
        restart();
        sane = stateOf (*processor);
    }

    juce::String check (const void* data, size_t size, bool asPreset)
    {
        if (changed)
            restart();

        auto& p = *processor;
        juce::String problems;
        const auto note = [&problems] (const juce::String& problem) { problems << problem << "\n"; };
        const int sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());

        if (asPreset)
            p.loadPresetBlock (data, sizeInBytes);
        else
            p.setStateInformation (data, sizeInBytes);

        const auto after = fingerprintOf (p);
        const bool parametersKept = after.parametersEqual (before);
        const bool patchKept = after.patchEqual (before);

        // What the block holds matters only once something changed.
        juce::ValueTree root;

        if (! (parametersKept && patchKept))
            if (auto xml = zelkor::readStateXml (data, sizeInBytes))
                root = juce::ValueTree::fromXml (*xml);

        const bool hasParameters = root.getChildWithName ("PARAMETERS").isValid();
        const bool hasPaths = root.getChildWithName ("PATHS").isValid();

        if (! hasParameters && ! parametersKept)
            note ("parameters, name or mappings changed by a block without PARAMETERS");

        if (asPreset && after.mappings != before.mappings)
            note ("a preset load changed the mappings: " + after.mappings);

        if (! hasPaths && ! patchKept)
            note ("the patch changed by a block without PATHS");

        // The starting processor, untouched, keeps every other rule.
        if (parametersKept && patchKept)
            return problems;

        changed = true;

        if (livePaths (p).getNumChildren() != zelkor::kNumSlots)
            note ("PATHS has " + juce::String (livePaths (p).getNumChildren()) + " children");

        const auto snapshot = p.getSnapshot();

        if (snapshot == nullptr || snapshot->size() > (size_t) zelkor::kNumSlots)
            note ("no snapshot, or too many entries");
        else
            for (const auto& def : *snapshot)
            {
                if (def.points.empty())
                    note ("a snapshot entry without points");

                for (const auto& pt : def.points)
                    if (! std::isfinite (pt.freq) || ! std::isfinite (pt.gain) || ! std::isfinite (pt.q))
                        note ("a snapshot point is not finite");
            }

        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                if (! std::isfinite (rawValue (p, ranged->getParameterID().toRawUTF8())))
                    note ("parameter " + ranged->getParameterID() + " is not finite");

        const auto first = stateOf (p);
        const auto loaded = fingerprintOf (p);
        const auto loadedParameters = savedFormOf (p.apvts.state);
        const auto loadedPaths = livePaths (p).createCopy();
        juce::AudioBuffer<float> buffer (2, 256);

        for (int n = 0; n < 10; ++n)
        {
            if (n == 8)
                p.setStateInformation (sane.getData(), (int) sane.getSize());

            for (int s = 0; s < buffer.getNumSamples(); ++s)
            {
                const float x = 0.25f * std::sin (0.13f * (float) (n * 256 + s));
                buffer.setSample (0, s, x);
                buffer.setSample (1, s, x);
            }

            auto midi = midiOf ({ { 0xB0, 7, n * 16 }, { 0xBF, 1, 127 - n * 16 }, { 0xB5, 64, 127 } });
            p.processBlock (buffer, midi);
            p.midiLearn.timerCallback();

            if (! allFinite (buffer))
                note ("audio is not finite in block " + juce::String (n) + (n >= 8 ? ", after a sane state was restored" : ""));
        }

        // A new one: a parameter that the chunk lists without a value takes its
        // default, which a processor holding another value would then write out.
        KRZelkorAudioProcessor q;
        q.setStateInformation (first.getData(), (int) first.getSize());

        if (stateOf (q) != first)
            note ("save, restore and save again changed the bytes");

        if (fingerprintOf (q).valueBits != loaded.valueBits)
            note ("a parameter value changed on the way through a save");

        if (! sameTreeBytes (savedFormOf (q.apvts.state), loadedParameters))
            note ("the parameter tree changed on the way through a save");

        if (! sameTreeBytes (livePaths (q), loadedPaths))
            note ("the patch changed on the way through a save");

        return problems;
    }

private:
    // A new processor: one that has loaded a block keeps traces a sane state
    // does not wipe (which parameters it has yet to write into its tree).
    void restart()
    {
        processor = std::make_unique<KRZelkorAudioProcessor>();
        auto& p = *processor;
        p.prepareToPlay (48000.0, 256);
        p.apvts.state.setProperty ("presetName", "Before", nullptr);
        restoreMappings (p, R"(<MIDI_MAPPINGS><MAP cc="7" ch="1" param="mix"/><MAP cc="1" ch="16" param="morph"/></MIDI_MAPPINGS>)");

        // Every slot runs once the sane state is back.
        for (auto slot : livePaths (p))
            slot.setProperty ("on", true, nullptr);

        p.publishSnapshot();
        before = fingerprintOf (p);
        changed = false;
    }

    std::unique_ptr<KRZelkorAudioProcessor> processor;
    juce::MemoryBlock sane;
    Fingerprint before;
    bool changed = false;

    JUCE_DECLARE_NON_COPYABLE (BlockChecker)
};

// One block against fresh processors.
inline juce::String checkBlock (const void* data, size_t size, bool asPreset)
{
    return BlockChecker().check (data, size, asPreset);
}
} // namespace state_test
