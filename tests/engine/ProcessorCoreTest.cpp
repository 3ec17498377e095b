/*
 * Checks the processor's core behaviour: its state after construction, its fixed answers to the
 * host, which bus layouts it accepts, how its parameter smoothers ramp, and how it keeps its dry
 * buffer. Each test builds its own processor, sets parameters with setParam and calls
 * prepareToPlay before processBlock, so smoothers and buffers match the test's sample rate and
 * block size. The ramp tests split processing at a block boundary: one block one sample short of
 * the ramp, then a single sample, so both an early and a late ramp end are caught.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::setParam;

// Puts the same value in every channel; the tests pass 0 so parameter changes show up only in the
// smoother state, never in the audio.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);

    return b;
}
} // namespace

TEST (ProcessorCore, NewProcessorHasDefaultPatchAndRate)
{
    KRZelkorAudioProcessor p;
    ASSERT_NE (p.getSnapshot(), nullptr);
    EXPECT_EQ (p.getSnapshot()->size(), 20u);
    EXPECT_EQ (p.liveMorph.load(), 0.0f);
    // Before prepareToPlay the filter rate falls back to 44100 and no dry buffer is allocated yet.
    EXPECT_EQ (p.getFilterSampleRate(), 44100.0);
    EXPECT_EQ (p.getDryBufferSamples(), 0);
}

TEST (ProcessorCore, HostFacingAnswers)
{
    KRZelkorAudioProcessor p;
    EXPECT_EQ (p.getName(), "Zelkor");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // There is only one program: setCurrentProgram and changeProgramName are ignored, so the
    // current program stays 0 and every program name stays empty.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (5), juce::String());
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), juce::String());

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

// When withOutput is false, outputBuses is left empty and out is ignored; accepted is the result
// expected from checkBusesLayoutSupported.
struct LayoutCase
{
    juce::AudioChannelSet in, out;
    bool withOutput;
    bool accepted;
};

TEST (ProcessorCore, AcceptsOnlyMatchingMonoOrStereo)
{
    using S = juce::AudioChannelSet;
    // Only mono to mono and stereo to stereo pass; mismatched widths, multichannel sets, disabled
    // buses and a missing output bus are all rejected.
    const LayoutCase cases[] = {
        { S::mono(), S::mono(), true, true },
        { S::stereo(), S::stereo(), true, true },
        { S::mono(), S::stereo(), true, false },
        { S::stereo(), S::mono(), true, false },
        { S::create5point1(), S::create5point1(), true, false },
        { S::quadraphonic(), S::quadraphonic(), true, false },
        { S::stereo(), S::stereo(), false, false },
        { S::disabled(), S::disabled(), true, false },
    };

    KRZelkorAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);

        if (c.withOutput)
            layout.outputBuses.add (c.out);

        // The failure message names the layout, with "none" when no output bus was added.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << (c.withOutput ? c.out.getDescription() : juce::String ("none"));
    }
}

// steps is floor(sampleRate * 0.02): 44100 gives 882, 48000 gives 960, and 11025 gives 220.5,
// which floors to 220.
struct RampCase
{
    double sampleRate;
    int steps;
};

class RampLength : public ::testing::TestWithParam<RampCase> {};

// A 20 ms ramp is floor(sr * 0.02) one-sample steps: measure it by stepping the mix.
TEST_P (RampLength, EveryRampIsTwentyMilliseconds)
{
    const auto c = GetParam();
    KRZelkorAudioProcessor p;
    // Moving morph_source off its default Auto (Sync) value makes the morph smoother ramp towards
    // the morph parameter itself.
    setParam (p, "morph_source", 0.0f);
    p.prepareToPlay (c.sampleRate, 4096);

    // Right after prepareToPlay every smoother already sits at its target.
    for (auto* s : { &p.getInGainSmoother(), &p.getOutGainSmoother(), &p.getMixSmoother(), &p.getMorphSmoother() })
        EXPECT_FALSE (s->isSmoothing());

    setParam (p, "mix", 0.0f);
    setParam (p, "in_gain", 6.0f);
    setParam (p, "out_gain", -6.0f);
    setParam (p, "morph", 1.0f);

    // steps - 1 samples leave each smoother one step short; at 48000 this block holds 959 samples.
    auto buffer = constantBuffer (2, c.steps - 1, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (auto* s : { &p.getInGainSmoother(), &p.getOutGainSmoother(), &p.getMixSmoother(), &p.getMorphSmoother() })
        EXPECT_TRUE (s->isSmoothing()) << "ramp ended before " << c.steps << " steps";

    // This one extra sample must finish every ramp; a longer ramp would still be smoothing
    // afterwards.
    auto one = constantBuffer (2, 1, 0.0f);
    p.processBlock (one, midi);

    for (auto* s : { &p.getInGainSmoother(), &p.getOutGainSmoother(), &p.getMixSmoother(), &p.getMorphSmoother() })
        EXPECT_FALSE (s->isSmoothing()) << "ramp longer than " << c.steps << " steps";

    EXPECT_FLOAT_EQ (p.getMorphSmoother().getCurrentValue(), 1.0f);
    // The input smoother holds linear gain, so +6 dB appears as about 1.995.
    EXPECT_FLOAT_EQ (p.getInGainSmoother().getCurrentValue(), juce::Decibels::decibelsToGain (6.0f));
}

INSTANTIATE_TEST_SUITE_P (SampleRates, RampLength,
                          ::testing::Values (RampCase { 44100.0, 882 }, RampCase { 48000.0, 960 }, RampCase { 11025.0, 220 }));

TEST (ProcessorCore, PrepareSetsValuesWithoutRamp)
{
    KRZelkorAudioProcessor p;
    setParam (p, "in_gain", -24.0f);
    setParam (p, "out_gain", 12.0f);
    setParam (p, "mix", 40.0f);
    setParam (p, "morph", 0.3f);
    // The default source is Auto (Sync), so this test shows prepareToPlay using the manual morph
    // value even then.
    ASSERT_EQ (p.apvts.getRawParameterValue ("morph_source")->load(), 1.0f); // Auto (Sync)

    p.prepareToPlay (48000.0, 512);

    // prepareToPlay jumps straight to the targets: -24 dB becomes about 0.0631, +12 dB about
    // 3.981, and a mix of 40 becomes 0.4.
    EXPECT_NEAR (p.getInGainSmoother().getCurrentValue(), 0.0631f, 1e-4f);
    EXPECT_NEAR (p.getOutGainSmoother().getCurrentValue(), 3.981f, 1e-3f);
    EXPECT_NEAR (p.getMixSmoother().getCurrentValue(), 0.4f, 1e-6f);
    EXPECT_NEAR (p.getMorphSmoother().getCurrentValue(), 0.3f, 1e-6f);

    for (auto* s : { &p.getInGainSmoother(), &p.getOutGainSmoother(), &p.getMixSmoother(), &p.getMorphSmoother() })
        EXPECT_FALSE (s->isSmoothing());

    // The synced source starts its ramp from the manual value towards the generated one.
    auto buffer = constantBuffer (2, 64, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (p.getMorphSmoother().isSmoothing());
    // 64 samples into a 960-sample ramp, liveMorph has moved below 0.3 but has not gone past 0.25.
    EXPECT_LT (p.liveMorph.load(), 0.3f);
    EXPECT_GT (p.liveMorph.load(), 0.25f);
}

TEST (ProcessorCore, ResetSettlesGainsAndMixButNotMorph)
{
    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", 0.0f);
    p.prepareToPlay (48000.0, 512);

    setParam (p, "mix", 0.0f);
    setParam (p, "in_gain", 6.0f);
    setParam (p, "morph", 1.0f);

    auto buffer = constantBuffer (2, 100, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    const float morphBefore = p.getMorphSmoother().getCurrentValue();
    ASSERT_TRUE (p.getMorphSmoother().isSmoothing());

    // reset snaps the gain and mix smoothers to their targets but leaves the morph ramp running
    // from where it was, with liveMorph equal to that value.
    p.reset();

    EXPECT_FALSE (p.getMixSmoother().isSmoothing());
    EXPECT_EQ (p.getMixSmoother().getCurrentValue(), 0.0f);
    EXPECT_FALSE (p.getInGainSmoother().isSmoothing());
    EXPECT_FLOAT_EQ (p.getInGainSmoother().getCurrentValue(), juce::Decibels::decibelsToGain (6.0f));
    EXPECT_TRUE (p.getMorphSmoother().isSmoothing());
    EXPECT_EQ (p.getMorphSmoother().getCurrentValue(), morphBefore);
    EXPECT_EQ (p.liveMorph.load(), morphBefore);
}

TEST (ProcessorCore, DryBufferKeepsItsAllocation)
{
    KRZelkorAudioProcessor p;
    p.prepareToPlay (48000.0, 1024);
    // The dry buffer is sized to the prepared block size with 2 channels.
    EXPECT_EQ (p.getDryBufferSamples(), 1024);
    EXPECT_EQ (p.getDryBufferChannels(), 2);
    const auto* storage = p.getDryBufferData();

    // A release followed by a new prepare of the same size must reuse the same storage.
    p.releaseResources();
    p.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (p.getDryBufferData(), storage);

    // A smaller block size shrinks the reported size but keeps the original allocation.
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.getDryBufferSamples(), 256);
    EXPECT_EQ (p.getDryBufferData(), storage);
}
