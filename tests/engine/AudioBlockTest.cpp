/*
 * Drives KRZelkorAudioProcessor::processBlock end to end and checks the arithmetic around the
 * filters: the 960-sample ramps of gain and mix at 48 kHz, the exact wet and dry extremes, mono
 * and extra channels, empty blocks, how the morph modulator reads the host play head, and whether
 * blocks longer than prepared match blocks of the prepared size. Each test builds processors with
 * setParam and setPatch. Parameters set before prepareToPlay are at their targets from the first
 * sample, and those set after it ramp. Audio then runs through processInBlocks or processBlock,
 * and samples are compared exactly wherever the arithmetic must agree.
 */
#include "PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace testing_support;

namespace
{
// Same as a buffer filled with one value in every channel.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);

    return b;
}

// An empty patch leaves no slot active, so the wet path carries the same signal as the dry one.
void switchAllSlotsOff (KRZelkorAudioProcessor& p)
{
    setPatch (p, {});
}

// A patch that audibly changes the signal: analog and digital slots, drive on.
std::vector<SlotSpec> busyPatch()
{
    return {
        { true, true, zelkor::Bell, { { 300.0f, 9.0f, 1.2f }, { 3000.0f, -6.0f, 0.7f } } },
        { true, false, zelkor::LowShelf, { { 120.0f, 4.0f, 0.8f } } },
        { true, true, zelkor::HighPass, { { 40.0f, 0.0f, 0.9f }, { 200.0f, 0.0f, 2.0f } } },
        { true, false, zelkor::Notch, { { 5000.0f, 0.0f, 3.0f } } },
        { true, true, zelkor::HighShelf, { { 7000.0f, -5.0f, 0.7f } } },
    };
}

//==============================================================================
class InputGainRamp : public ::testing::TestWithParam<int> {};

// 0 dB to +6 dB: one linear ramp over 960 samples at 48 kHz, the same on both channels,
// however the blocks cut it.
TEST_P (InputGainRamp, ReachesTheTargetAfterTwentyMilliseconds)
{
    // The block sizes 64, 96, 480 and 960 all divide 960, so the test checks the ramp is unbroken
    // however often it is cut.
    const int blockSize = GetParam();
    KRZelkorAudioProcessor p;
    switchAllSlotsOff (p);
    // Raising in_gain after prepareToPlay makes it ramp; 20 ms at 48 kHz is the 960 samples the
    // expected values use.
    p.prepareToPlay (48000.0, 960);
    setParam (p, "in_gain", 6.0f);

    // 1920 samples cover the ramp plus 960 settled samples.
    const auto out = processInBlocks (p, constantBuffer (2, 1920, 1.0f), { blockSize });
    const float target = juce::Decibels::decibelsToGain (6.0f);

    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_NEAR (target, 1.995f, 1e-3f);

    for (int i = 0; i < 1920; ++i)
    {
        // The ramp is linear in gain, not in decibels: at i = 480 the expected value is 1 + 0.9953
        // * 0.5, about 1.4976.
        const float expected = i < 960 ? 1.0f + (target - 1.0f) * (float) i / 960.0f : target;
        // applyGainRamp adds its increment sample by sample, so allow for its rounding.
        ASSERT_NEAR (out.getSample (0, i), expected, 5e-5f) << "sample " << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "sample " << i;

        if (i >= 960)
        {
            ASSERT_EQ (out.getSample (0, i), target) << "settled gain is one plain factor";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, InputGainRamp, ::testing::Values (64, 96, 480, 960));

//==============================================================================
struct MixCase
{
    float mix;
    float outGainDb;

    friend std::ostream& operator<< (std::ostream& os, const MixCase& c)
    {
        return os << "mix " << c.mix << ", out " << c.outGainDb << " dB";
    }
};

class MixExtremes : public ::testing::TestWithParam<MixCase> {};

// Once settled, mix 100 is exactly the filtered signal and mix 0 exactly the dry one,
// each times the output gain.
TEST_P (MixExtremes, ExactlyWetOrDryTimesOutputGain)
{
    const auto c = GetParam();
    const auto input = noiseBuffer (2, 2048, 7, 0.5f);

    KRZelkorAudioProcessor wetRef;
    // A manual morph fixed at 0.3 keeps both processors' filters on identical settings, so their
    // wet outputs can be compared bit for bit.
    setParam (wetRef, "morph_source", zelkor::Manual);
    setParam (wetRef, "morph", 0.3f);
    setPatch (wetRef, busyPatch());
    wetRef.prepareToPlay (48000.0, 512);
    // wetRef keeps its default mix and output gain; the test takes its output as the pure wet
    // signal at unity gain.
    const auto wet = processInBlocks (wetRef, input, { 512 });

    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", zelkor::Manual);
    setParam (p, "morph", 0.3f);
    // Set before prepareToPlay, mix and out_gain sit at their targets from the first sample, which
    // is why the comparison starts at sample 0 with ASSERT_EQ.
    setParam (p, "mix", c.mix);
    setParam (p, "out_gain", c.outGainDb);
    setPatch (p, busyPatch());
    p.prepareToPlay (48000.0, 512);
    const auto out = processInBlocks (p, input, { 512 });

    const float g = juce::Decibels::decibelsToGain (c.outGainDb);
    // Mix 100 selects the wet reference and mix 0 the untouched input, each scaled by g; for
    // example, -6 dB gives g of about 0.501.
    const auto& expectedSource = c.mix >= 100.0f ? wet : input;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (out.getSample (ch, i), expectedSource.getSample (ch, i) * g) << "ch " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, MixExtremes, ::testing::Values (
    MixCase { 100.0f, 0.0f }, MixCase { 100.0f, -6.0f }, MixCase { 100.0f, 7.5f },
    MixCase { 0.0f, 0.0f }, MixCase { 0.0f, -6.0f }, MixCase { 0.0f, 7.5f }));

TEST (AudioBlock, FiltersKeepRunningWhileFullyDry)
{
    const auto input = noiseBuffer (2, 8192, 11, 0.5f);

    auto setUp = [] (KRZelkorAudioProcessor& p, float mix)
    {
        setParam (p, "morph_source", zelkor::Manual);
        setParam (p, "morph", 0.6f);
        setParam (p, "mix", mix);
        setPatch (p, busyPatch());
        p.prepareToPlay (48000.0, 512);
    };

    KRZelkorAudioProcessor always;
    setUp (always, 100.0f);
    const auto reference = processInBlocks (always, input, { 512 });

    KRZelkorAudioProcessor p;
    setUp (p, 0.0f);
    // The input is cut at 2048, so the mix change lands exactly on a boundary between blocks of
    // 512.
    juce::AudioBuffer<float> first (2, 2048), second (2, 8192 - 2048);
    first.copyFrom (0, 0, input, 0, 0, 2048);
    first.copyFrom (1, 0, input, 1, 0, 2048);
    second.copyFrom (0, 0, input, 0, 2048, 8192 - 2048);
    second.copyFrom (1, 0, input, 1, 2048, 8192 - 2048);
    // The first 2048 samples run fully dry, yet the filters must still process them for their
    // states to match the reference later.
    processInBlocks (p, first, { 512 });
    // Changed after prepareToPlay, the mix ramps over 960 samples from the first sample of second.
    setParam (p, "mix", 100.0f);
    const auto out = processInBlocks (p, second, { 512 });

    // After the 960-sample mix ramp the states must match a processor that was wet all along.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 960; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, 2048 + i)) << "ch " << ch << " sample " << i;
}

//==============================================================================
// A mono processor gives exactly what a stereo one gives on its left channel:
// only channel 0 is filtered, mixed and gained, with the same arithmetic.
TEST (AudioBlock, MonoIsTheLeftChannelOfStereo)
{
    // A mono-in, mono-out layout that setBusesLayout must accept before the processor is used.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());

    KRZelkorAudioProcessor stereoProc, monoProc;
    ASSERT_TRUE (monoProc.setBusesLayout (mono));
    ASSERT_EQ (monoProc.getTotalNumOutputChannels(), 1);

    auto stereoIn = noiseBuffer (2, 4096, 3, 0.7f);
    juce::AudioBuffer<float> monoIn (1, 4096);
    monoIn.copyFrom (0, 0, stereoIn, 0, 0, 4096);

    std::vector<juce::AudioBuffer<float>> outs;

    for (auto* p : { &stereoProc, &monoProc })
    {
        // A free-running morph at 7 Hz keeps the filters moving during the run, and they must move
        // the same way in both processors.
        setParam (*p, "morph_source", zelkor::AutoFree);
        setParam (*p, "morph_rate_hz", 7.0f);
        setParam (*p, "mix", 70.0f);
        setParam (*p, "in_gain", 3.0f);
        setPatch (*p, randomPatch (21, 20));
        p->prepareToPlay (48000.0, 512);
        // The dry buffer gets one channel per output channel: 1 for mono, 2 for stereo.
        EXPECT_EQ (p->getDryBufferChannels(), p->getTotalNumOutputChannels());

        // These changes come after prepareToPlay, so both ramp during the run, and the ramps must
        // match as well.
        setParam (*p, "out_gain", -4.0f);
        setParam (*p, "mix", 40.0f);
        // Blocks of 300, 512 and 17 cut the stream at uneven places, which the mono and stereo
        // runs must handle alike.
        outs.push_back (processInBlocks (*p, p == &monoProc ? monoIn : stereoIn, { 300, 512, 17 }));
    }

    ASSERT_EQ (outs[1].getNumChannels(), 1);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (outs[1].getSample (0, i), outs[0].getSample (0, i)) << "sample " << i;
}

// Channels beyond the output bus are neither filtered, nor mixed, nor gained.
TEST (AudioBlock, ChannelsBeyondTheBusPassUntouched)
{
    // Four channels go into a processor whose bus is stereo; pair holds the same first two
    // channels for a reference run.
    auto quad = noiseBuffer (4, 1024, 5, 0.5f);
    juce::AudioBuffer<float> pair (2, 1024);
    pair.copyFrom (0, 0, quad, 0, 0, 1024);
    pair.copyFrom (1, 0, quad, 1, 0, 1024);
    // A copy is kept aside so channels 2 and 3 can be compared with the input as it was.
    const juce::AudioBuffer<float> original (quad);

    KRZelkorAudioProcessor a, b;

    for (auto* p : { &a, &b })
    {
        setParam (*p, "in_gain", -3.0f);
        setParam (*p, "out_gain", 5.0f);
        setParam (*p, "mix", 80.0f);
        setPatch (*p, busyPatch());
        p->prepareToPlay (48000.0, 512);
    }

    const auto quadOut = processInBlocks (a, quad, { 512 });
    const auto pairOut = processInBlocks (b, pair, { 512 });

    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (quadOut.getSample (0, i), pairOut.getSample (0, i));
        ASSERT_EQ (quadOut.getSample (1, i), pairOut.getSample (1, i));
        ASSERT_EQ (quadOut.getSample (2, i), original.getSample (2, i));
        ASSERT_EQ (quadOut.getSample (3, i), original.getSample (3, i));
    }
}

//==============================================================================
struct GainsCase
{
    float inDb, outDb, mix;

    friend std::ostream& operator<< (std::ostream& os, const GainsCase& c)
    {
        return os << "in " << c.inDb << " dB, out " << c.outDb << " dB, mix " << c.mix;
    }
};

class AllSlotsOff : public ::testing::TestWithParam<GainsCase> {};

TEST_P (AllSlotsOff, OutputIsInputTimesBothGains)
{
    const auto c = GetParam();
    KRZelkorAudioProcessor p;
    setParam (p, "in_gain", c.inDb);
    setParam (p, "out_gain", c.outDb);
    setParam (p, "mix", c.mix);
    switchAllSlotsOff (p);
    p.prepareToPlay (44100.0, 256);

    const auto input = noiseBuffer (2, 1000, 9);
    const auto out = processInBlocks (p, input, { 256, 100 });
    // With no slot on, wet equals dry, so mix drops out and only the two gains remain; 12 dB and
    // -7.5 dB give about 3.981 times 0.4217, roughly 1.679.
    const float g = juce::Decibels::decibelsToGain (c.inDb) * juce::Decibels::decibelsToGain (c.outDb);

    // The tolerance is relative to g, which allows a few float roundings at any gain size.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (out.getSample (ch, i), input.getSample (ch, i) * g, 2e-6f * g) << "ch " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, AllSlotsOff, ::testing::Values (
    GainsCase { 0.0f, 0.0f, 100.0f }, GainsCase { -24.0f, 24.0f, 30.0f },
    GainsCase { 12.0f, -7.5f, 50.0f }, GainsCase { 3.0f, 3.0f, 0.0f }));

//==============================================================================
TEST (AudioBlock, ZeroSampleBlockMovesNothing)
{
    KRZelkorAudioProcessor p;
    setPatch (p, busyPatch());
    p.prepareToPlay (48000.0, 512);
    setParam (p, "in_gain", 6.0f);
    setParam (p, "out_gain", -6.0f);
    setParam (p, "mix", 20.0f);
    // 300 samples leave the 960-sample ramps of in_gain, out_gain and mix, all set after
    // prepareToPlay, unfinished, as isSmoothing confirms below.
    processInBlocks (p, noiseBuffer (2, 300, 1), { 300 });

    const auto* in = &p.getInGainSmoother();
    const auto* mix = &p.getMixSmoother();
    const float inBefore = in->getCurrentValue(), mixBefore = mix->getCurrentValue();
    const int writeBefore = p.analyzer.getWriteIndex();
    // auto deduces a non-reference type, so these are copies of the filter states from before the
    // empty block.
    const auto analog = p.getAnalogFilter (0);
    const auto digital = p.getDigitalFilter (1);
    ASSERT_TRUE (in->isSmoothing());

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block with two channels and zero samples must advance no smoother, analyser ring or filter
    // state.
    p.processBlock (empty, midi);

    EXPECT_EQ (in->getCurrentValue(), inBefore);
    EXPECT_EQ (mix->getCurrentValue(), mixBefore);
    EXPECT_TRUE (in->isSmoothing());
    EXPECT_EQ (p.analyzer.getWriteIndex(), writeBefore);
    EXPECT_EQ (p.getAnalogFilter (0).ic1eq[0], analog.ic1eq[0]);
    EXPECT_EQ (p.getAnalogFilter (0).ic2eq[1], analog.ic2eq[1]);
    EXPECT_EQ (p.getDigitalFilter (1).z1[0], digital.z1[0]);
    EXPECT_EQ (p.getDigitalFilter (1).z2[1], digital.z2[1]);

    // A buffer without channels also works.
    juce::AudioBuffer<float> none;
    // A default-constructed buffer has no channels at all and must also leave the ring index where
    // it was.
    p.processBlock (none, midi);
    EXPECT_EQ (p.analyzer.getWriteIndex(), writeBefore);
}

//==============================================================================
struct HeadCase
{
    const char* name;
    bool hasHead;
    bool givesPosition;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool playing;
    float phaseAfterOneBlock;   // "1 Bar", 480 samples at 48 kHz
};

class PlayHeadReading : public ::testing::TestWithParam<HeadCase> {};

TEST_P (PlayHeadReading, DefaultsForWhatTheHostLeavesOut)
{
    const auto c = GetParam();
    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", zelkor::AutoSync);
    p.prepareToPlay (48000.0, 512);

    FakePlayHead head;
    head.givesPosition = c.givesPosition;
    head.bpm = c.bpm;
    head.ppq = c.ppq;
    head.playing = c.playing;

    // Without a head nothing is asked and head.calls stays at 0; with one, the play head is asked
    // once for the block.
    if (c.hasHead)
        p.setPlayHead (&head);

    // 480 samples at 48 kHz is 0.01 s; at the fallback of 120 bpm a four-beat bar lasts 2 s, which
    // gives the expected step of 0.005.
    processInBlocks (p, noiseBuffer (2, 480, 1), { 480 });
    EXPECT_NEAR (p.getMorphModulator().getPhase(), c.phaseAfterOneBlock, 1e-6f);
    EXPECT_EQ (head.calls, c.hasHead ? 1 : 0);
    p.setPlayHead (nullptr);
}

// At 60 bpm the bar lasts 4 s, giving 0.0025. A playing transport at 6 beats takes its phase from
// the song position: 6 beats into a 4-beat bar is 0.5. Without a song position the tempo drives,
// and 240 bpm gives 0.01. NaN or infinite tempos read as no tempo and step at the 0.005 of the
// fallback.
INSTANTIATE_TEST_SUITE_P (Table, PlayHeadReading, ::testing::Values (
    HeadCase { "NoPlayHead", false, true, {}, {}, false, 0.005f },
    HeadCase { "NoPosition", true, false, 60.0, 6.0, true, 0.005f },
    HeadCase { "NoTempoNoSongPosition", true, true, {}, {}, true, 0.005f },
    HeadCase { "Tempo60Stopped", true, true, 60.0, 6.0, false, 0.0025f },
    HeadCase { "PlayingAtSixBeats", true, true, 60.0, 6.0, true, 0.5f },
    HeadCase { "PlayingWithoutSongPosition", true, true, 240.0, {}, true, 0.01f },
    // A broken host's tempo must not leave the phase non-finite for good.
    HeadCase { "NaNTempo", true, true, std::numeric_limits<double>::quiet_NaN(), {}, false, 0.005f },
    HeadCase { "InfiniteTempo", true, true, std::numeric_limits<double>::infinity(), {}, false, 0.005f },
    HeadCase { "NaNSongPosition", true, true, 60.0, std::numeric_limits<double>::quiet_NaN(), true, 0.0025f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct AbsurdTransportCase
{
    const char* name;
    double bpm;
    juce::Optional<double> ppq;
    bool playing;
    int rateSync;
    float phaseAfter;   // after the one absurd block of 480 samples at 48 kHz
};

class AbsurdTransport : public ::testing::TestWithParam<AbsurdTransportCase> {};

// One block of what a broken host reports, then 120 bpm, stopped: the synced morph runs on
// from a finite phase by the increment of 120 bpm to the bit, and the live position stays
// a number between 0 and 1.
TEST_P (AbsurdTransport, OneBlockDoesNotStopTheMorph)
{
    const auto c = GetParam();
    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", zelkor::AutoSync);
    setParam (p, "morph_rate_sync", (float) c.rateSync);
    p.prepareToPlay (48000.0, 512);

    FakePlayHead head;
    head.bpm = c.bpm;
    head.ppq = c.ppq;
    head.playing = c.playing;
    p.setPlayHead (&head);

    // A reference to the processor's own modulator, so getPhase reflects each block just
    // processed.
    const auto& generator = p.getMorphModulator();
    processInBlocks (p, noiseBuffer (2, 480, 3), { 480 });
    EXPECT_NEAR (generator.getPhase(), c.phaseAfter, 1e-6f);

    head.bpm = 120.0;
    head.ppq = {};
    head.playing = false;
    // r is cycles per second: 2 beats per second divided by the beats in one cycle of the chosen
    // sync rate. dt is the 0.01 s of each block.
    const float r = (float) (120.0 / 60.0 / zelkor::MorphModulator::syncBeats (c.rateSync));
    const float dt = (float) (480.0 / 48000.0);
    float previousLive = p.liveMorph.load();
    bool liveMoved = false;

    for (int block = 0; block < 8; ++block)
    {
        // The expectation repeats the float steps of adding and then wrapping with floor, so
        // ASSERT_EQ holds only if the phase advances by the same operations; for example, 0.998
        // plus 0.005 wraps to 0.003.
        float expected = generator.getPhase() + r * dt;
        expected = expected - std::floor (expected);
        processInBlocks (p, noiseBuffer (2, 480, 4 + block), { 480 });
        ASSERT_EQ (generator.getPhase(), expected) << "block " << block;

        const float live = p.liveMorph.load();
        ASSERT_TRUE (live >= 0.0f && live <= 1.0f) << "block " << block << ": " << live;
        // liveMorph must change at least once in the eight blocks, showing the morph did not
        // freeze after the absurd block.
        liveMoved = liveMoved || live != previousLive;
        previousLive = live;
    }

    EXPECT_TRUE (liveMoved);
    p.setPlayHead (nullptr);
}

const auto inf = std::numeric_limits<double>::infinity();

// A tempo of -120 runs the phase backwards, so 0 minus 0.005 wraps to 0.995. Tempos too large or
// too small for a float step, such as 1e300 or 1e-300, leave the phase at 0. Infinite tempos step
// at the 120 bpm fallback. Infinite song positions leave the tempo to drive, giving 0.005 at 120
// bpm and 0.0025 at 60.
INSTANTIATE_TEST_SUITE_P (Table, AbsurdTransport, ::testing::Values (
    // A tempo whose increment a float cannot hold drives nothing, as a tempo of 0 does.
    AbsurdTransportCase { "HugeTempo", 1e300, {}, false, 5, 0.0f },
    AbsurdTransportCase { "HugeNegativeTempo", -1e300, {}, false, 5, 0.0f },
    AbsurdTransportCase { "TempoPastTheFloatRange", 1e40, {}, true, 19, 0.0f },
    AbsurdTransportCase { "TinyTempo", 1e-300, {}, false, 5, 0.0f },
    AbsurdTransportCase { "NegativeTempo", -120.0, {}, false, 5, 0.995f },
    AbsurdTransportCase { "InfiniteTempo", inf, {}, false, 5, 0.005f },
    AbsurdTransportCase { "NegativeInfiniteTempo", -inf, 6.0, false, 5, 0.005f },
    // A song position that cannot be counted in cycles counts as none: the tempo drives.
    AbsurdTransportCase { "InfiniteSongPosition", 120.0, inf, true, 5, 0.005f },
    AbsurdTransportCase { "SongPositionPastTheCycles", 120.0, 1.7e308, true, 19, 0.24f },
    AbsurdTransportCase { "HugeSongPosition", 120.0, 1e300, true, 5, 0.0f },
    AbsurdTransportCase { "NegativeInfiniteSongPosition", 60.0, -inf, true, 5, 0.0025f },
    AbsurdTransportCase { "HugeTempoAndSongPosition", 1e300, 1e300, true, 5, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

#if ZELKOR_TEST_HAS_MXCSR
// Flush-to-zero and denormals-are-zero hold during the block, and the caller's mode returns after it.
TEST (AudioBlock, DenormalModeIsScopedToTheBlock)
{
    KRZelkorAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    FakePlayHead head;
    p.setPlayHead (&head);

    // Saves the caller's control word and clears the mask bits, so only processBlock can have set
    // them during the block.
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved & ~0x8040u);
    const unsigned int before = _mm_getcsr();

    processInBlocks (p, noiseBuffer (2, 64, 1), { 64 });
    const unsigned int after = _mm_getcsr();
    _mm_setcsr (saved);
    p.setPlayHead (nullptr);

    // The fake play head is the only code running inside the block, so its recorded word must show
    // both mask bits set; afterwards the word must equal what the caller had.
    EXPECT_EQ (head.controlWordSeen & 0x8040u, 0x8040u);
    EXPECT_EQ (after, before);
}
#endif

//==============================================================================
struct LongBlockCase
{
    const char* name;
    int source;
    bool playing;
};

class LongBlocks : public ::testing::TestWithParam<LongBlockCase> {};

// A block longer than announced gives what the same audio gives in announced-size blocks,
// with the host's song position moving on between them.
TEST_P (LongBlocks, MatchPreparedSizeBlocks)
{
    const auto c = GetParam();
    // 6000 samples make six long blocks of 1000; the short run splits each of them into 256, 256,
    // 256 and 232.
    constexpr int maxBlock = 256, longBlock = 1000, total = 6000;
    constexpr double sr = 48000.0, bpm = 137.0;
    const auto input = noiseBuffer (2, total, 13, 0.8f);

    // Parameter changes land between long blocks in both runs.
    const std::function<void (KRZelkorAudioProcessor&, int)> changes = [] (KRZelkorAudioProcessor& p, int longIndex)
    {
        // Both runs call changes with the same index at the same sample, 1000 times the index; for
        // example, bypass turns on at sample 4000.
        if (longIndex == 1) { setParam (p, "in_gain", 6.0f); setParam (p, "mix", 40.0f); }
        if (longIndex == 2) { setParam (p, "morph", 0.8f); setParam (p, "morph_rate_hz", 11.0f); }
        if (longIndex == 3) { setParam (p, "out_gain", -3.0f); setParam (p, "morph_rate_sync", 14.0f); }
        if (longIndex == 4) setParam (p, "bypass", 1.0f);
    };

    auto makeProcessor = [&c] (KRZelkorAudioProcessor& p)
    {
        setParam (p, "morph_source", (float) c.source);
        setParam (p, "morph_rate_hz", 4.0f);
        setPatch (p, randomPatch (5, 20));
        // Both processors are prepared for blocks of 256, so the 1000-sample blocks are longer
        // than announced.
        p.prepareToPlay (sr, maxBlock);
    };

    // Song position in beats at a sample; start 1000 with offset 256 gives 1256 / 48000 * 137 /
    // 60, about 0.0598 beats.
    auto ppqAt = [] (int longStart, int offset)
    {
        const double base = (double) longStart / sr * bpm / 60.0;
        return offset == 0 ? base : base + (double) offset / sr * bpm / 60.0;
    };

    FakePlayHead head;
    head.bpm = bpm;
    head.playing = c.playing;
    juce::MidiBuffer midi;

    KRZelkorAudioProcessor longProc;
    makeProcessor (longProc);
    longProc.setPlayHead (&head);
    juce::AudioBuffer<float> longOut (input);

    for (int start = 0, k = 0; start < total; start += longBlock, ++k)
    {
        changes (longProc, k);
        head.ppq = ppqAt (start, 0);
        // The view points into longOut's channels, so processBlock overwrites the input copy in
        // place.
        juce::AudioBuffer<float> view (longOut.getArrayOfWritePointers(), 2, start, std::min (longBlock, total - start));
        longProc.processBlock (view, midi);
    }

    KRZelkorAudioProcessor shortProc;
    makeProcessor (shortProc);
    shortProc.setPlayHead (&head);
    juce::AudioBuffer<float> shortOut (input);

    for (int start = 0, k = 0; start < total; start += longBlock, ++k)
    {
        changes (shortProc, k);

        for (int offset = 0; offset < longBlock && start + offset < total; offset += maxBlock)
        {
            // Each short block is given the song position of its own first sample, as a host would
            // report while playing on.
            head.ppq = ppqAt (start, offset);
            // The last short block of each long one is 1000 - 768 = 232 samples, and the final
            // long block also stops at total.
            const int n = std::min ({ maxBlock, longBlock - offset, total - start - offset });
            juce::AudioBuffer<float> view (shortOut.getArrayOfWritePointers(), 2, start + offset, n);
            shortProc.processBlock (view, midi);
        }
    }

    longProc.setPlayHead (nullptr);
    shortProc.setPlayHead (nullptr);

    EXPECT_TRUE (bitIdentical (longOut, shortOut));
    EXPECT_EQ (longProc.liveMorph.load(), shortProc.liveMorph.load());
    EXPECT_EQ (longProc.analyzer.getWriteIndex(), shortProc.analyzer.getWriteIndex());
    // Even after blocks of 1000, the dry buffer must stay at the prepared 256 samples.
    EXPECT_EQ (longProc.getDryBufferSamples(), maxBlock) << "the dry buffer must not grow on the audio thread";
}

INSTANTIATE_TEST_SUITE_P (Sources, LongBlocks, ::testing::Values (
    LongBlockCase { "Manual", zelkor::Manual, false },
    LongBlockCase { "Free", zelkor::AutoFree, false },
    LongBlockCase { "SyncPlaying", zelkor::AutoSync, true },
    LongBlockCase { "SyncStopped", zelkor::AutoSync, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
