/*
 * Checks the spectrum analyser that the processor owns: the window it applies, the mono mix that
 * push makes of any number of channels, the 2048-sample ring it writes into, and the 1024 levels
 * that computeLevels reads out in decibels with a floor of -120. Most tests feed a bare Analyzer
 * directly, and two drive it through a whole KRZelkorAudioProcessor. Expected levels are derived
 * from sixDb, the level a constant 1.0 gives at bin 0.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace testing_support;

namespace
{
// Pushes every channel of the buffer from its first sample, so one call writes as many ring
// samples as the buffer holds.
void feed (zelkor::Analyzer& a, const juce::AudioBuffer<float>& b)
{
    a.push (b.getArrayOfReadPointers(), b.getNumChannels(), 0, b.getNumSamples());
}

// Builds a buffer whose channel c holds the c-th value of perChannel throughout; the list must
// have at least as many values as there are channels, since the iterator is never checked.
juce::AudioBuffer<float> filled (int channels, int samples, std::initializer_list<float> perChannel)
{
    juce::AudioBuffer<float> b (channels, samples);
    auto it = perChannel.begin();

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), *it++, samples);

    return b;
}

// computeLevels fills the vector it is given, so a fresh empty vector shows the size it produces.
std::vector<float> levelsOf (zelkor::Analyzer& a)
{
    std::vector<float> levels;
    a.computeLevels (levels);
    return levels;
}

// A constant 1.0 under the normalised window sums to about 2048, and dividing by 1024 gives 2, so
// bin 0 reads 20 log10 2, about 6.02 dB.
const float sixDb = 20.0f * std::log10 (2048.0f / 1024.0f);

TEST (Analyzer, WindowIsTheFrameworksNormalisedHann)
{
    zelkor::Analyzer a;
    const auto& w = a.getWindow();
    ASSERT_EQ (w.size(), 2048);

    std::vector<float> expected (2048);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (expected.data(), 2048,
                                                              juce::dsp::WindowingFunction<float>::hann, true);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (w[i], expected[(size_t) i]) << "sample " << i;

    double sum = 0.0;

    for (auto v : w)
        sum += v;

    // Normalisation scales the Hann window so its samples add up to about the frame length, which
    // is why a constant 1.0 reads a factor of 2 at DC.
    EXPECT_NEAR (sum, 2048.0, 1e-2);
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_EQ (w[0], w[2047]);
    EXPECT_NEAR (w[1023], 2.0f * 2048.0f / 2047.0f, 1e-3f); // peak of about 2.001
}

TEST (Analyzer, NewProcessorAndSilenceReadTheFloor)
{
    KRZelkorAudioProcessor p;
    auto levels = levelsOf (p.analyzer);
    ASSERT_EQ (levels.size(), 1024u);

    for (auto v : levels)
        ASSERT_EQ (v, -120.0f);

    // Silence through the processor must leave every bin exactly on the floor, so zero input maps
    // to -120 rather than to the log of zero.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    processInBlocks (p, silence, { 512 });

    for (auto v : levelsOf (p.analyzer))
        ASSERT_EQ (v, -120.0f);
}

// A constant 1.0 in every channel for 2048 samples, through the whole processor:
// bin 0 reads 20 log10 (2048 / 1024).
TEST (Analyzer, ConstantOutputReadsSixDecibelsAtDc)
{
    KRZelkorAudioProcessor p;
    setPatch (p, {});
    p.prepareToPlay (48000.0, 512);
    // 3000 samples is more than one 2048-sample frame, so the ring holds only samples of 1.0 when
    // the levels are read.
    processInBlocks (p, filled (2, 3000, { 1.0f, 1.0f }), { 512, 100 });

    const auto levels = levelsOf (p.analyzer);
    EXPECT_NEAR (levels[0], sixDb, 1e-3f);
    EXPECT_NEAR (sixDb, 6.02f, 1e-3f);
    EXPECT_LT (levels[5], levels[0] - 60.0f) << "a constant has nothing away from DC";
}

struct FeedCase
{
    const char* name;
    int channels;
    float left, right;
    float expectedDc;   // level of bin 0; -120 when the feed is zero
};

class AnalyzerFeed : public ::testing::TestWithParam<FeedCase> {};

TEST_P (AnalyzerFeed, MonoMixOfAllChannels)
{
    const auto c = GetParam();
    zelkor::Analyzer a;
    // The mono mix averages the channels: 1 and 0 give 0.5, 6 dB below sixDb, which is about 0 dB,
    // while 1 and -1 cancel to zero and read the floor.
    feed (a, c.channels == 1 ? filled (1, 2048, { c.left }) : filled (2, 2048, { c.left, c.right }));
    EXPECT_NEAR (levelsOf (a)[0], c.expectedDc, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Table, AnalyzerFeed, ::testing::Values (
    FeedCase { "OppositeChannelsCancel", 2, 1.0f, -1.0f, -120.0f },
    FeedCase { "MonoUnchanged", 1, 1.0f, 0.0f, sixDb },
    FeedCase { "StereoAveraged", 2, 1.0f, 0.0f, sixDb - 20.0f * std::log10 (2.0f) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Analyzer, FeedCountsChannelsBeyondTheFirstTwo)
{
    zelkor::Analyzer a;
    juce::AudioBuffer<float> quad (4, 2048);
    quad.clear();
    // Only the fourth channel carries 4.0, and averaged over four channels that gives 1.0, so bin
    // 0 reads sixDb; this shows that push divides by every channel.
    juce::FloatVectorOperations::fill (quad.getWritePointer (3), 4.0f, 2048);
    feed (a, quad);
    EXPECT_NEAR (levelsOf (a)[0], sixDb, 1e-3f);

    // No channels at all writes zeros.
    a.push (nullptr, 0, 0, 2048);
    EXPECT_EQ (levelsOf (a)[0], -120.0f);
}

TEST (Analyzer, LongBlockKeepsItsLastRingFull)
{
    zelkor::Analyzer a;
    feed (a, filled (1, 100, { 0.0f }));
    ASSERT_EQ (a.getWriteIndex(), 100);

    // 2952 loud samples the ring must forget, then 2048 of a constant 1.0.
    auto block = filled (1, 5000, { 1.0f });
    // Overwrites the first 2952 samples with 1000.0 and leaves the last 2048 at the 1.0 from
    // filled.
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1000.0f, 5000 - 2048);
    feed (a, block);

    // The index wraps modulo 2048: (100 + 5000) % 2048 is 1004, which is 904 past where it stood.
    EXPECT_EQ (a.getWriteIndex() - 100, 904) << "5000 modulo 2048";
    EXPECT_NEAR (levelsOf (a)[0], sixDb, 1e-3f);

    feed (a, filled (1, 0, { 0.0f }));
    EXPECT_EQ (a.getWriteIndex(), (100 + 5000) % 2048) << "an empty block writes nothing";
}

TEST (Analyzer, LevelsVectorAlwaysComesBackWith1024)
{
    zelkor::Analyzer a;

    // Start sizes 0, 1024 and 5000 cover a vector that must grow, one already the right size, and
    // one that must shrink.
    for (size_t startSize : { (size_t) 0, (size_t) 1024, (size_t) 5000 })
    {
        std::vector<float> levels (startSize, 3.0f);
        a.computeLevels (levels);
        EXPECT_EQ (levels.size(), 1024u) << "from " << startSize;
    }
}

TEST (Analyzer, LevelsNeverFallBelowTheFloor)
{
    zelkor::Analyzer a;

    // Far below -120 dB, an impulse among zeros, and a not-a-number that poisons every bin.
    feed (a, filled (1, 2048, { 1.0e-9f }));

    // 1e-9 times the window's factor of 2 is about -174 dB, which the floor raises to -120.
    for (auto v : levelsOf (a))
        ASSERT_EQ (v, -120.0f);

    auto impulse = filled (1, 2048, { 0.0f });
    // A 1e-3 impulse at the window's peak spreads over every bin; the check asks only that no bin
    // reads below the floor.
    impulse.setSample (0, 1024, 1.0e-3f);
    feed (a, impulse);

    for (auto v : levelsOf (a))
        ASSERT_GE (v, -120.0f);

    auto poisoned = filled (1, 2048, { 0.5f });
    // A single NaN sample makes the whole frame non-finite, and every bin must then read exactly
    // the floor.
    poisoned.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    feed (a, poisoned);

    for (auto v : levelsOf (a))
        ASSERT_EQ (v, -120.0f);
}

// A full-scale sine centred on a bin reads about 0 dB there.
TEST (Analyzer, SineOnABinReadsAboutZeroDecibels)
{
    zelkor::Analyzer a;
    juce::AudioBuffer<float> sine (1, 2048);

    // 64 whole cycles in 2048 samples put the energy on bin 64; amplitude 1 under a window summing
    // to 2048 gives 1024 there, and dividing by 1024 gives about 0 dB.
    for (int i = 0; i < 2048; ++i)
        sine.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 64.0 * i / 2048.0));

    feed (a, sine);
    const auto levels = levelsOf (a);
    EXPECT_NEAR (levels[64], 0.0f, 0.1f);
    // Bin 200 is far from 64, so the window's leakage there must be more than 60 dB down.
    EXPECT_LT (levels[200], -60.0f);
}
} // namespace
