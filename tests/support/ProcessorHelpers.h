/*
 * Test helpers that drive the processor without a host: setParam goes through the parameter's
 * range, setPatch rewrites the live path tree and then publishes a snapshot, randomPatch and
 * noiseBuffer make seeded material, processInBlocks feeds processBlock in cycled block sizes, and
 * bitIdentical compares buffers exactly.
 */
#pragma once

#include "PluginProcessor.h"
#include "support/LivePaths.h"

#include <cmath>
#include <vector>

namespace testing_support
{
inline void setParam (KRZelkorAudioProcessor& p, const char* id, float plainValue)
{
    // The plain value, in the parameter's own units, is mapped into 0..1 through its range before
    // it is set.
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

struct SlotSpec
{
    bool on = true;
    bool analog = false;
    int type = zelkor::Bell;
    std::vector<zelkor::PathPoint> points;
};

// Rewrites the 20 slots of the patch (missing ones switched off) and publishes it.
inline void setPatch (KRZelkorAudioProcessor& p, const std::vector<SlotSpec>& slots)
{
    // Entries of slots beyond kNumSlots are ignored; slots past the end of slots are only switched
    // off and keep their points.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        auto filter = livePaths (p).getChild (i);

        if (i >= (int) slots.size())
        {
            filter.setProperty ("on", false, nullptr);
            continue;
        }

        const auto& s = slots[(size_t) i];
        filter.setProperty ("on", s.on, nullptr);
        filter.setProperty ("analog", s.analog, nullptr);
        filter.setProperty ("type", s.type, nullptr);
        filter.removeAllChildren (nullptr);

        for (const auto& pt : s.points)
            filter.appendChild (zelkor::makePointTree (pt), nullptr);
    }

    // Published once, after every slot is written, so the processor takes the whole patch at once.
    p.publishSnapshot();
}

// A patch like the factory's: mixed types and designs, paths of one to four points,
// gains up to +-24 dB and Qs from 0.05 to 20 (or the given extremes).
inline std::vector<SlotSpec> randomPatch (int seed, int numSlots, float maxGainDb = 24.0f,
                                          float minQ = 0.05f, float maxQ = 20.0f)
{
    juce::Random rng (seed);
    std::vector<SlotSpec> slots;

    for (int i = 0; i < numSlots; ++i)
    {
        SlotSpec s;
        // Zero one time in eight, so about seven slots in eight are on.
        s.on = rng.nextInt (8) != 0;
        s.analog = rng.nextBool();
        s.type = rng.nextInt (7);
        const int numPoints = 1 + rng.nextInt (4);

        for (int k = 0; k < numPoints; ++k)
        {
            // Log-uniform over 20 Hz to 20 kHz: a draw of 0.5 gives about 632 Hz.
            const float freq = 20.0f * std::pow (1000.0f, rng.nextFloat());
            const float gain = (rng.nextFloat() * 2.0f - 1.0f) * maxGainDb;
            // Also log-uniform: with the defaults a draw of 0.5 gives 0.05 * sqrt (400) = 1.0.
            const float q = minQ * std::pow (maxQ / minQ, rng.nextFloat());
            s.points.push_back ({ freq, gain, q });
        }

        slots.push_back (s);
    }

    return slots;
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, int seed, float amplitude = 1.0f)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * amplitude);

    return b;
}

// Runs `input` through the processor in blocks of the given sizes (cycled) and returns the output.
inline juce::AudioBuffer<float> processInBlocks (KRZelkorAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                                 const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    int start = 0;

    for (size_t k = 0; start < out.getNumSamples(); ++k)
    {
        // Sizes cycle and the last block is cut short: { 64, 100 } over 300 samples gives 64, 100,
        // 64 and 72.
        const int n = std::min (blockSizes[k % blockSizes.size()], out.getNumSamples() - start);
        // A view of out's channels from start, with no copy, so processBlock writes straight into
        // out.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        p.processBlock (view, midi);
        start += n;
    }

    return out;
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace testing_support
