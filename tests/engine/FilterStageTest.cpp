/*
 * Drives a fresh processor through its filter slots and checks each block, bit for bit, against
 * Biquad and AnalogSvf objects run one sample at a time through their processSample methods. Each
 * test sets slots through livePaths and setFilterPath, prepares at 48 kHz with a manual morph,
 * feeds seeded noise through process, and runs the same input copy through the reference objects.
 * The reference objects live across blocks, so their states carry over exactly as the processor's
 * must. sameChannel compares the raw bytes of one channel, so any rounding difference fails a
 * test.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using zelkor::AnalogSvf;
using zelkor::Biquad;
using zelkor::PathPoint;

namespace
{
using testing_support::setParam;

// Manual morph at a fixed position, so the filters sit at a known point of their paths.
void prepareManual (KRZelkorAudioProcessor& p, float morph, int maxBlock = 512)
{
    setParam (p, "morph_source", 0.0f);
    setParam (p, "morph", morph);
    // Every reference below is designed at 48000 Hz, so this rate must match them.
    p.prepareToPlay (48000.0, maxBlock);
}

// Slot 0 gets the given type, flag and path; every other slot goes off.
void useSingleSlot (KRZelkorAudioProcessor& p, int type, bool analog, const std::vector<PathPoint>& points)
{
    // Turning every other slot off leaves slot 0 as the only filter, so the output equals one
    // reference object's output.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
        livePaths (p).getChild (i).setProperty ("on", i == 0, nullptr);

    livePaths (p).getChild (0).setProperty ("analog", analog, nullptr);
    livePaths (p).getChild (0).setProperty ("type", type, nullptr);
    p.setFilterPath (0, points);
}

void setAnalog (KRZelkorAudioProcessor& p, int slot, bool analog)
{
    livePaths (p).getChild (slot).setProperty ("analog", analog, nullptr);
    // A bare property write is followed by publishSnapshot here, as the reset test also does after
    // its own write.
    p.publishSnapshot();
}

juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude, unsigned seed)
{
    // A fixed seed reproduces the same buffer bit for bit, which lets tests rebuild the
    // unprocessed input (seed 40 + block, for example) instead of keeping a copy.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, dist (rng));

    return b;
}

void process (KRZelkorAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    // An empty MidiBuffer; the filter stage is fed only audio.
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

bool sameChannel (const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb)
{
    // memcmp compares bytes, so -0.0 against 0.0 counts as different and a NaN matches only the
    // same bit pattern; buffers of different lengths never match.
    return a.getNumSamples() == b.getNumSamples()
        && std::memcmp (a.getReadPointer (ca), b.getReadPointer (cb), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}

// The spec'd per-sample road of one design, channel after channel.
void runReference (Biquad& f, juce::AudioBuffer<float>& b, int channels)
{
    // The channel loop is outer and processSample is given the channel index, so each channel
    // advances only its own state inside the one object.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, f.processSample (b.getSample (c, i), c));
}

void runReference (AnalogSvf& f, juce::AudioBuffer<float>& b, int channels, double drive)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, f.processSample (b.getSample (c, i), c, drive));
}
} // namespace

// A new processor at morph 0 runs its analog bell (250 Hz, +3 dB, Q 1, drive 1/12) on
// white noise; the two shelves at 0 dB pass it untouched.
TEST (FilterStage, DefaultPatchFiltersNoiseAsItsSlotsPredict)
{
    struct Case
    {
        float morph;
        PathPoint live;
    };

    for (const auto& c : { Case { 0.0f, { 250.0f, 3.0f, 1.0f } }, Case { 1.0f, { 2500.0f, -4.0f, 2.0f } } })
    {
        SCOPED_TRACE (c.morph);
        KRZelkorAudioProcessor p;
        prepareManual (p, c.morph);

        AnalogSvf bell;
        // Only the bell is modelled because the two shelves sit at 0 dB. The drive comes from
        // driveFor; at morph 0 that is 3 dB and should be 1/12, at morph 1 it is 4 dB and 1/9.
        bell.design (0, c.live.freq, c.live.q, c.live.gain, 48000.0);

        for (int block = 0; block < 4; ++block)
        {
            auto buffer = noiseBuffer (2, 512, 0.5f, 40u + (unsigned) block);
            auto expected = buffer;
            process (p, buffer);
            runReference (bell, expected, 2, AnalogSvf::driveFor (0, c.live.gain));

            // The input is regenerated from its seed to prove the bell changed channel 0.
            EXPECT_FALSE (sameChannel (buffer, 0, noiseBuffer (2, 512, 0.5f, 40u + (unsigned) block), 0));
            EXPECT_TRUE (sameChannel (buffer, 0, expected, 0));
            EXPECT_TRUE (sameChannel (buffer, 1, expected, 1));
        }
    }
}

// Each design keeps its own states: "A" runs the slot analog, "D" digital, "-" switches it off.
class DesignSwitches : public ::testing::TestWithParam<std::string> {};

TEST_P (DesignSwitches, EachDesignResumesFromItsOwnStates)
{
    KRZelkorAudioProcessor p;
    prepareManual (p, 0.0f);
    // A type 0 slot at 9 dB gives drive 9 / 18 × 0.5 = 0.25, the constant used for the 'A' steps.
    const PathPoint point { 700.0f, 9.0f, 3.0f };
    useSingleSlot (p, 0, true, { point });

    AnalogSvf analog;
    analog.design (0, point.freq, point.q, point.gain, 48000.0);
    Biquad digital;
    digital.setCoeffs (0, point.freq, point.q, point.gain, 48000.0);
    unsigned seed = 1;

    // Only the reference for the current step runs, so each keeps its states from its last step.
    // On '-', expected stays equal to the input, which requires a switched-off slot to pass audio
    // untouched.
    for (char step : GetParam())
    {
        // The seed starts at 1 and rises by one per block, so it also numbers the block in the
        // trace.
        SCOPED_TRACE (::testing::Message() << "block " << seed << " '" << step << "'");
        livePaths (p).getChild (0).setProperty ("on", step != '-', nullptr);
        setAnalog (p, 0, step == 'A');

        auto buffer = noiseBuffer (2, 300, 0.8f, seed++);
        auto expected = buffer;
        process (p, buffer);

        if (step == 'A')
            runReference (analog, expected, 2, 0.25);
        else if (step == 'D')
            runReference (digital, expected, 2);

        EXPECT_TRUE (sameChannel (buffer, 0, expected, 0));
        EXPECT_TRUE (sameChannel (buffer, 1, expected, 1));
    }
}

namespace
{
std::string sequenceName (const ::testing::TestParamInfo<std::string>& info)
{
    auto name = info.param;
    // Test names given to gtest may hold only letters, digits and underscores, so the '-' of a
    // step becomes 'o' ("A-A" → "AoA").
    std::replace (name.begin(), name.end(), '-', 'o');
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Sequences, DesignSwitches, ::testing::Values ("ADA", "DADAD", "AADDAA", "A-A", "D--D", "A-DA-D"),
                          sequenceName);

// Enabled slots run in slot order, each on its own filter; off slots are skipped.
TEST (FilterStage, SlotsFormASeriesCascadeInSlotOrder)
{
    struct Slot
    {
        int index, type;
        bool analog;
        PathPoint point;
    };

    // Indices are ascending and the reference loop follows array order, which is the slot order
    // the processor must keep. The analog drives are 0.25 for slot 4 (type 0, 9 dB) and 0.125 for
    // slot 19 (type 2, 4.5 dB).
    const Slot slots[] = {
        { 2, 3, false, { 3000.0f, 0.0f, 2.0f } },
        { 4, 0, true, { 500.0f, 9.0f, 1.5f } },
        { 5, 0, false, { 1500.0f, -6.0f, 0.8f } },
        { 11, 4, false, { 150.0f, 0.0f, 0.7f } },
        { 19, 2, true, { 6000.0f, 4.5f, 0.7f } },
    };

    KRZelkorAudioProcessor p;
    prepareManual (p, 0.0f);

    for (int i = 0; i < zelkor::kNumSlots; ++i)
        livePaths (p).getChild (i).setProperty ("on", false, nullptr);

    for (const auto& s : slots)
    {
        auto tree = livePaths (p).getChild (s.index);
        tree.setProperty ("on", true, nullptr);
        tree.setProperty ("analog", s.analog, nullptr);
        tree.setProperty ("type", s.type, nullptr);
        p.setFilterPath (s.index, { s.point });
    }

    // Both designs are built for every slot, but only the one matching each slot's flag is run, so
    // each reference state keeps running across the three blocks.
    Biquad digital[std::size (slots)];
    AnalogSvf analog[std::size (slots)];

    for (size_t k = 0; k < std::size (slots); ++k)
    {
        digital[k].setCoeffs (slots[k].type, slots[k].point.freq, slots[k].point.q, slots[k].point.gain, 48000.0);
        analog[k].design (slots[k].type, slots[k].point.freq, slots[k].point.q, slots[k].point.gain, 48000.0);
    }

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noiseBuffer (2, 384, 0.7f, 90u + (unsigned) block);
        auto expected = buffer;
        process (p, buffer);

        for (size_t k = 0; k < std::size (slots); ++k)
        {
            if (slots[k].analog)
                runReference (analog[k], expected, 2, AnalogSvf::driveFor (slots[k].type, slots[k].point.gain));
            else
                runReference (digital[k], expected, 2);
        }

        EXPECT_TRUE (sameChannel (buffer, 0, expected, 0)) << "block " << block;
        EXPECT_TRUE (sameChannel (buffer, 1, expected, 1)) << "block " << block;
    }
}

// While the morph ramps, every block is filtered whole at its end-of-block position.
TEST (FilterStage, CoefficientsChangeOnlyAtBlockBoundaries)
{
    for (bool analogSlot : { false, true })
    {
        SCOPED_TRACE (analogSlot ? "analog" : "digital");
        KRZelkorAudioProcessor p;
        prepareManual (p, 0.0f);
        const std::vector<PathPoint> path { { 200.0f, 0.0f, 0.7f }, { 6000.0f, 0.0f, 3.0f } };
        useSingleSlot (p, 3, analogSlot, path);
        // The morph target jumps from 0 to 1 after prepare, so the processor ramps rather than
        // settling at once.
        setParam (p, "morph", 1.0f);

        // One object per design lives across all four blocks and is only redesigned between them,
        // never recreated.
        Biquad digital;
        AnalogSvf analog;
        float previous = 0.0f;

        // 960 steps of ramp: the fourth block ends on the last point.
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = noiseBuffer (2, 256, 0.5f, 70u + (unsigned) block);
            auto expected = buffer;
            process (p, buffer);

            const float m = p.liveMorph.load();
            // Block ends fall at 256, 512, 768 and 1024 samples, all before or at the 960th ramp
            // step, so the morph must rise strictly every block.
            EXPECT_GT (m, previous);
            previous = m;

            const auto live = zelkor::MorphEngine::pointAt (path, m);

            if (analogSlot)
            {
                analog.design (3, live.freq, live.q, live.gain, 48000.0);
                // Type 3 is above 2, so its drive is the flat 0.18 whatever the gain.
                runReference (analog, expected, 2, 0.18);
            }
            else
            {
                digital.setCoeffs (3, live.freq, live.q, live.gain, 48000.0);
                runReference (digital, expected, 2);
            }

            EXPECT_TRUE (sameChannel (buffer, 0, expected, 0)) << "block " << block;
            EXPECT_TRUE (sameChannel (buffer, 1, expected, 1)) << "block " << block;
        }
    }
}

// Analog output = linear filter, then the soft saturation with the drive of type and gain.
TEST (FilterStage, AnalogDriveFollowsTypeAndGain)
{
    struct Case
    {
        int type;
        float gain;
        double drive;
    };

    // Types up to 2, including -1, take |gain| / 18 × 0.5 capped at 0.5: for example 12 dB gives
    // 1/3 and -24 dB gives 0.667, capped to 0.5. Gain 0 gives no drive. Every other type,
    // including 9, takes 0.18.
    const Case cases[] = {
        { 0, 12.0f, 1.0 / 3.0 }, { 0, 18.0f, 0.5 }, { 0, -24.0f, 0.5 }, { 1, 9.0f, 0.25 }, { 2, -6.0f, 1.0 / 6.0 },
        { 0, 0.0f, 0.0 }, { 1, 0.0f, 0.0 }, { 2, 0.0f, 0.0 },
        { 3, 0.0f, 0.18 }, { 4, 6.0f, 0.18 }, { 5, -3.0f, 0.18 }, { 6, 0.0f, 0.18 },
        { 9, 0.0f, 0.18 }, { 9, 12.0f, 0.18 }, { -1, 9.0f, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << ", " << c.gain << " dB");
        KRZelkorAudioProcessor p;
        prepareManual (p, 0.0f);
        const PathPoint point { 900.0f, c.gain, 0.8f };
        useSingleSlot (p, c.type, true, { point });

        auto buffer = noiseBuffer (2, 512, 0.9f, 5);
        auto linear = buffer;
        process (p, buffer);

        AnalogSvf reference;
        reference.design (c.type, point.freq, point.q, point.gain, 48000.0);
        // Drive 0 makes the reference purely linear; the saturation is applied below on the
        // float-rounded linear samples.
        runReference (reference, linear, 2, 0.0);

        // The drives above are exact in double, so the output must match to the bit.
        int mismatches = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const double y = linear.getSample (ch, i);
                // The sample is read back from a float buffer, so the tanh works on the linear
                // output already rounded to float.
                const auto expected = c.drive > 0.0 ? (float) (y * (1.0 - c.drive) + std::tanh (1.5 * y) / 1.5 * c.drive)
                                                    : (float) y;
                mismatches += buffer.getSample (ch, i) != expected ? 1 : 0;
            }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (FilterStage, UnknownTypeRunsTheBellDesign)
{
    const PathPoint point { 1200.0f, -7.0f, 2.5f };
    juce::AudioBuffer<float> outputs[2];

    for (int type : { 9, 0 })
    {
        KRZelkorAudioProcessor p;
        prepareManual (p, 0.0f);
        // The slot is built as a bell and then retyped, so the two runs differ only in the type
        // number handed to setFilterType.
        useSingleSlot (p, 0, false, { point });
        p.setFilterType (0, type);
        // Type 9 writes outputs[0] and type 0 writes outputs[1]; both start from the same seed-9
        // noise.
        outputs[type == 0] = noiseBuffer (2, 512, 0.7f, 9);
        process (p, outputs[type == 0]);
    }

    EXPECT_TRUE (sameChannel (outputs[0], 0, outputs[1], 0));
    EXPECT_TRUE (sameChannel (outputs[0], 1, outputs[1], 1));
    EXPECT_FALSE (sameChannel (outputs[0], 0, noiseBuffer (2, 512, 0.7f, 9), 0));
}

// Only channels 0 and 1 are filtered: a mono processor filters its one channel, and a
// four-channel buffer passes channels 2 and 3 untouched.
TEST (FilterStage, FiltersAtMostTwoChannels)
{
    const PathPoint point { 400.0f, 0.0f, 1.0f };

    struct Case
    {
        bool mono;
        int bufferChannels;
    };

    // The mono case needs a one-channel layout accepted by setBusesLayout; the four-channel buffer
    // goes to the default layout.
    for (const auto& c : { Case { true, 1 }, Case { false, 4 } })
    {
        SCOPED_TRACE (c.bufferChannels);
        KRZelkorAudioProcessor p;

        if (c.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (layout));
        }

        prepareManual (p, 0.0f);
        useSingleSlot (p, 4, false, { point });

        Biquad reference;
        reference.setCoeffs (4, point.freq, point.q, point.gain, 48000.0);

        for (int block = 0; block < 3; ++block)
        {
            auto buffer = noiseBuffer (c.bufferChannels, 400, 0.5f, 20u + (unsigned) block);
            const auto input = buffer;
            auto expected = buffer;
            process (p, buffer);
            runReference (reference, expected, std::min (2, c.bufferChannels));

            for (int ch = 0; ch < c.bufferChannels; ++ch)
            {
                EXPECT_TRUE (sameChannel (buffer, ch, expected, ch)) << "channel " << ch;
                // Channels 0 and 1 must differ from the input and channels 2 and 3 must equal it,
                // since a type 4 slot at 0 dB still changes the noise.
                EXPECT_EQ (sameChannel (buffer, ch, input, ch), ch >= 2) << "channel " << ch;
            }
        }
    }
}

// Clearing states leaves every coefficient alone; the next block starts from silence.
TEST (FilterStage, ResetClearsStatesButNotCoefficients)
{
    KRZelkorAudioProcessor p;
    prepareManual (p, 0.0f);
    useSingleSlot (p, 1, false, { { 300.0f, 6.0f, 0.7f } });
    // Slot 1 is switched on after useSingleSlot, so both designs have live states to clear.
    livePaths (p).getChild (1).setProperty ("on", true, nullptr);
    p.publishSnapshot(); // slot 1 stays analog

    auto buffer = noiseBuffer (2, 256, 0.5f, 3);
    process (p, buffer);

    // Plain auto makes copies, so these keep the pre-clear coefficients while the references below
    // read the live filters.
    const auto digital = p.getDigitalFilter (0);
    const auto analog = p.getAnalogFilter (1);
    // Nonzero states show there is something for each clear to wipe.
    ASSERT_NE (digital.z1[0], 0.0);
    ASSERT_NE (analog.ic1eq[1], 0.0);

    // The unary plus turns each captureless lambda into a function pointer, so the braced list has
    // one element type.
    for (auto clear : { +[] (KRZelkorAudioProcessor& q) { q.reset(); },
                        +[] (KRZelkorAudioProcessor& q) { q.releaseResources(); },
                        +[] (KRZelkorAudioProcessor& q) { q.prepareToPlay (44100.0, 256); } })
    {
        // Each pass dirties the states again first, so every clear is tested from nonzero states.
        process (p, buffer);
        clear (p);

        const auto& d = p.getDigitalFilter (0);
        const auto& a = p.getAnalogFilter (1);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (d.z1[ch], 0.0);
            EXPECT_EQ (d.z2[ch], 0.0);
            EXPECT_EQ (a.ic1eq[ch], 0.0);
            EXPECT_EQ (a.ic2eq[ch], 0.0);
        }

        // The coefficients must match the 48 kHz design even after prepareToPlay at 44100 Hz.
        EXPECT_EQ (d.b0, digital.b0);
        EXPECT_EQ (d.a2, digital.a2);
        EXPECT_EQ (a.m1, analog.m1);
        EXPECT_EQ (a.a3, analog.a3);
    }
}
