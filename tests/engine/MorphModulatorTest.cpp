/*
 * Tests the morph modulator, whose advance turns each block into a 0 to 1 position from the chosen
 * source. The source is a manual value, a free rate in Hz, or a tempo-synced rate that locks to
 * the song position while the host plays with a valid ppq. The output is the phase shaped first by
 * direction, then by easing. getPhase shows the running phase and getLastPosition the last raw
 * position, and a held block returns that position without moving the phase. The MorphRamp part
 * checks the processor side, where each block ramps liveMorph toward the generated target over 960
 * samples at 48 kHz.
 */
#include "PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using zelkor::MorphModulator;

namespace
{
// A generator wired to a real parameter tree; raw values are written straight into
// the tree's atomics, as the framework does, so out-of-range indices can be tried too.
class MorphModulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setRaw ("morph_source", zelkor::AutoFree);
        setRaw ("morph_rate_hz", 1.0f);
        // The free source at 1 Hz and 48 kHz moves the phase by 0.01 per 480-sample block.
        mod.prepare (48000.0, owner.apvts);
    }

    void setRaw (const char* id, float value)
    {
        owner.apvts.getRawParameterValue (id)->store (value);
    }

    // The defaults describe a stopped host with no song position (ppq -1) at 120 bpm, not held.
    float run (int samples, bool held = false, float manual = 0.0f, double bpm = 120.0, double ppq = -1.0,
               bool playing = false)
    {
        return mod.advance (samples, held, manual, bpm, ppq, playing);
    }

    KRZelkorAudioProcessor owner;
    MorphModulator mod;
};

struct ShapeCase
{
    float morph;
    int direction;
    int easing;
    float expected;
};

class ManualShape : public MorphModulatorTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P (ManualShape, DirectionThenEasing)
{
    const auto c = GetParam();
    setRaw ("morph_source", zelkor::Manual);
    setRaw ("morph_direction", (float) c.direction);
    setRaw ("morph_easing", (float) c.easing);

    EXPECT_FLOAT_EQ (run (480, false, c.morph), c.expected);
    EXPECT_EQ (mod.getPhase(), 0.0f) << "the manual source must not move the phase";
}

using zelkor::Forward;
using zelkor::PingPong;
using zelkor::Backward;
using zelkor::Linear;
using zelkor::Accelerate;
using zelkor::Decelerate;

// The table fits Backward as 1 − x, PingPong as 1 − |2x − 1|, Accelerate as x² and Decelerate as 1
// − (1 − x)², with easing applied after direction. For example, Backward then Decelerate turns
// 0.25 into 0.75 and then into 1 − 0.25² = 0.9375. The manual value is clamped to 0..1 first, so
// −0.3 becomes 0 and Backward gives 1.
INSTANTIATE_TEST_SUITE_P (Table, ManualShape, ::testing::Values (
    ShapeCase { 0.25f, Forward, Linear, 0.25f },
    ShapeCase { 0.25f, Backward, Linear, 0.75f },
    ShapeCase { 0.25f, PingPong, Linear, 0.5f },
    ShapeCase { 0.25f, Forward, Accelerate, 0.0625f },
    ShapeCase { 0.25f, Forward, Decelerate, 0.4375f },
    ShapeCase { 0.75f, PingPong, Linear, 0.5f },
    ShapeCase { 0.5f, PingPong, Linear, 1.0f },
    ShapeCase { 0.25f, Backward, Accelerate, 0.5625f },
    ShapeCase { 0.25f, Backward, Decelerate, 0.9375f },
    ShapeCase { 0.25f, PingPong, Decelerate, 0.75f },
    ShapeCase { 0.75f, PingPong, Accelerate, 0.25f },
    ShapeCase { 1.5f, Forward, Linear, 1.0f },       // manual value clamped
    ShapeCase { -0.3f, Backward, Linear, 1.0f },
    ShapeCase { 0.25f, 3, 7, 0.25f }));              // unknown direction and easing leave it unshaped

// Rates in beats, indexed like the choice parameter: index 5 is 4 beats (1 Bar), 11 is 2/3 of a
// beat (1/4T) and 19 is 1/12 of a beat (1/32T).
TEST (MorphSyncTable, TwentyRatesInBeats)
{
    const double beats[20] = { 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 3.0, 4.0 / 3.0, 1.0,
                               1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125, 1.0 / 12.0 };

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (MorphModulator::syncBeats (i), beats[i]) << "index " << i;

    // The table lines up with the parameter's item names.
    const auto& items = zelkor::morphRateSyncChoices();
    ASSERT_EQ (items.size(), 20);
    EXPECT_EQ (items[5], "1 Bar");
    EXPECT_EQ (items[11], "1/4T");
    EXPECT_EQ (items[19], "1/32T");
}

struct SongCase
{
    float rateIndex;
    double ppq;
    float expected;
};

class SongLocked : public MorphModulatorTest, public ::testing::WithParamInterface<SongCase> {};

// A playing host with a song position sets the phase to the fractional part of ppq divided by the
// rate's beats, whatever the tempo or manual value. For 1 Bar at ppq 6 that is 6 / 4 = 1.5, giving
// 0.5.
TEST_P (SongLocked, PositionFollowsTheSong)
{
    const auto c = GetParam();
    setRaw ("morph_source", zelkor::AutoSync);
    setRaw ("morph_rate_sync", c.rateIndex);

    const float x = run (480, false, 0.9f, 133.0, c.ppq, true);
    EXPECT_NEAR (x, c.expected, 1e-6f);
    EXPECT_NEAR (mod.getPhase(), c.expected, 1e-6f);
    EXPECT_EQ (mod.getLastPosition(), mod.getPhase());
}

// Out-of-range indices are clamped. 25 acts as 19, so (1/24) / (1/12) = 0.5, and −3 acts as 0, so
// 32 / 128 = 0.25.
INSTANTIATE_TEST_SUITE_P (Table, SongLocked, ::testing::Values (
    SongCase { 5.0f, 6.0, 0.5f },            // 1 Bar
    SongCase { 5.0f, 8.0, 0.0f },
    SongCase { 11.0f, 1.0, 0.5f },           // 1/4T
    SongCase { 0.0f, 192.0, 0.5f },          // 32 Bars
    SongCase { 19.0f, 1.0 / 24.0, 0.5f },    // 1/32T
    SongCase { 7.0f, 0.0, 0.0f },            // 1/2D at the song's start
    SongCase { 25.0f, 1.0 / 24.0, 0.5f },    // index above the table: 1/32T
    SongCase { -3.0f, 32.0, 0.25f }));       // index below the table: 32 Bars

struct RunningCase
{
    const char* name;
    float source;
    float rateSync;
    float rateHz;
    double bpm;
    double ppq;
    bool playing;
    float perBlock;   // phase increment per 480-sample block at 48 kHz
};

class RunningPhase : public MorphModulatorTest, public ::testing::WithParamInterface<RunningCase> {};

// With no song position to lock to, the phase grows by rate × 480 / 48000 per block and wraps
// below 1.
TEST_P (RunningPhase, GrowsByTheBlockAndWrapsBelowOne)
{
    const auto c = GetParam();
    setRaw ("morph_source", c.source);
    setRaw ("morph_rate_sync", c.rateSync);
    setRaw ("morph_rate_hz", c.rateHz);

    float expected = 0.0f;

    for (int block = 1; block <= 12; ++block)
    {
        const float x = run (480, false, 0.7f, c.bpm, c.ppq, c.playing);
        expected += c.perBlock;
        expected -= std::floor (expected);

        // Compared around the circle: 0.9999999 and 0 are neighbours after a wrap.
        const float d = std::abs (x - expected);
        EXPECT_LT (std::min (d, 1.0f - d), 1e-5f) << "block " << block << ": " << x << " vs " << expected;
        EXPECT_LT (mod.getPhase(), 1.0f);
        EXPECT_EQ (mod.getPhase(), x);
    }
}

const auto nan = std::numeric_limits<double>::quiet_NaN();

// 1 Bar at 120 bpm lasts 2 s, so a 0.01 s block moves 0.005. A quarter (index 9, one beat) at 90
// bpm lasts 2/3 s, giving 0.015, and tempo 0 stands still. A stopped host, a missing ppq or a NaN
// ppq all fall back to running on tempo. Free sources ignore ppq, and the unknown source value 7
// runs free at its 2 Hz.
INSTANTIATE_TEST_SUITE_P (Table, RunningPhase, ::testing::Values (
    RunningCase { "SyncStopped", zelkor::AutoSync, 5.0f, 1.0f, 120.0, 4.0, false, 0.005f },
    RunningCase { "SyncNoSongPosition", zelkor::AutoSync, 5.0f, 1.0f, 120.0, -1.0, true, 0.005f },
    RunningCase { "SyncSongPositionNaN", zelkor::AutoSync, 5.0f, 1.0f, 120.0, nan, true, 0.005f },
    RunningCase { "SyncQuarterAt90", zelkor::AutoSync, 9.0f, 1.0f, 90.0, -1.0, false, 0.015f },
    RunningCase { "SyncTempoZero", zelkor::AutoSync, 5.0f, 1.0f, 0.0, -1.0, false, 0.0f },
    RunningCase { "Free1Hz", zelkor::AutoFree, 5.0f, 1.0f, 120.0, 8.0, true, 0.01f },
    RunningCase { "Free40Hz", zelkor::AutoFree, 5.0f, 40.0f, 120.0, -1.0, false, 0.4f },
    RunningCase { "UnknownSourceRunsFree", 7.0f, 5.0f, 2.0f, 120.0, 8.0, true, 0.02f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Whatever the host or a raw value says, every result is a number between 0 and 1 and the
// phase stays finite, whatever the direction and easing; a sane block after it runs on.
TEST_F (MorphModulatorTest, AbsurdInputsKeepEveryResultBetweenZeroAndOne)
{
    const double inf = std::numeric_limits<double>::infinity();
    const float inff = std::numeric_limits<float>::infinity(), nanf = std::numeric_limits<float>::quiet_NaN();

    struct Input
    {
        float source, rateHz, manual;
        double bpm, ppq;
        bool playing;
        int samples;
    };

    // The inputs are tempi of ±1e300, ±infinity and NaN, song positions of infinity and 1.7e308, a
    // negative tempo, free rates of ±infinity, NaN and 3e38, and a NaN manual value. Each input is
    // tried under all nine direction and easing pairs.
    const Input inputs[] = {
        { zelkor::AutoSync, 1.0f, 0.0f, 1e300, -1.0, false, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, -1e300, -1.0, true, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, 1e300, -1.0, false, 0 },          // an infinite rate for no time
        { zelkor::AutoSync, 1.0f, 0.0f, inf, -1.0, false, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, -inf, -1.0, false, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, (double) nan, -1.0, false, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, 120.0, inf, true, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, 120.0, 1.7e308, true, 480 },
        { zelkor::AutoSync, 1.0f, 0.0f, -7.0, -1.0, false, 1 },
        { zelkor::AutoFree, inff, 0.0f, 120.0, -1.0, false, 480 },
        { zelkor::AutoFree, -inff, 0.0f, 120.0, -1.0, false, 480 },
        { zelkor::AutoFree, nanf, 0.0f, 120.0, -1.0, false, 480 },
        { zelkor::AutoFree, 3e38f, 0.0f, 120.0, -1.0, false, 480 },
        { zelkor::Manual, 1.0f, nanf, 120.0, -1.0, false, 480 },
    };

    auto between0And1 = [] (float x) { return x >= 0.0f && x <= 1.0f; };
    setRaw ("morph_rate_sync", 19.0f);

    for (int direction = 0; direction < 3; ++direction)
        for (int easing = 0; easing < 3; ++easing)
            for (size_t i = 0; i < std::size (inputs); ++i)
            {
                SCOPED_TRACE (::testing::Message() << "input " << i << ", direction " << direction << ", easing " << easing);
                const auto& in = inputs[i];
                setRaw ("morph_direction", (float) direction);
                setRaw ("morph_easing", (float) easing);
                setRaw ("morph_source", in.source);
                setRaw ("morph_rate_hz", in.rateHz);

                ASSERT_PRED1 (between0And1, run (in.samples, false, in.manual, in.bpm, in.ppq, in.playing));
                ASSERT_PRED1 (between0And1, mod.getPhase());
                // A held block must stay in range as well.
                ASSERT_PRED1 (between0And1, run (480, true));

                setRaw ("morph_source", zelkor::AutoFree);
                setRaw ("morph_rate_hz", 1.0f);
                const float phase = mod.getPhase();
                ASSERT_PRED1 (between0And1, run (480));
                const float d = std::abs (mod.getPhase() - phase);
                // A 1 Hz free block afterwards must move the phase by 0.01 around the circle,
                // which works only if the phase stayed finite.
                ASSERT_NEAR (std::min (d, 1.0f - d), 0.01f, 1e-6f) << "the phase runs on";
            }
}

// prepare with 0 Hz treats the sample rate as 1. At 0.25 Hz, one sample then adds 0.25 and two
// more add 0.5, reaching 0.75.
TEST_F (MorphModulatorTest, SampleRateBelowOneCountsAsOne)
{
    setRaw ("morph_rate_hz", 0.25f);
    mod.prepare (0.0, owner.apvts);
    EXPECT_FLOAT_EQ (run (1), 0.25f);
    EXPECT_FLOAT_EQ (run (2), 0.75f);
}

// Thirty blocks at 1 Hz bring the phase to 0.3. While held, that 0.3 is shaped to 0.7 by Backward
// and to 0.49 by Backward with Accelerate, and phase and last position stay at 0.3. Release
// resumes at 0.31.
TEST_F (MorphModulatorTest, HoldKeepsTheRawPositionAndResumes)
{
    for (int i = 0; i < 30; ++i)
        run (480);

    const float before = mod.getPhase();
    ASSERT_NEAR (before, 0.3f, 1e-5f);

    // Held: source, rate and manual value have no effect; direction and easing still shape it.
    setRaw ("morph_source", zelkor::Manual);
    EXPECT_EQ (run (480, true, 0.9f), before);
    setRaw ("morph_source", zelkor::AutoFree);
    setRaw ("morph_rate_hz", 40.0f);
    EXPECT_EQ (run (480, true), before);
    setRaw ("morph_direction", zelkor::Backward);
    EXPECT_FLOAT_EQ (run (480, true), 1.0f - before);
    setRaw ("morph_easing", zelkor::Accelerate);
    EXPECT_FLOAT_EQ (run (480, true), (1.0f - before) * (1.0f - before));
    EXPECT_EQ (mod.getPhase(), before);
    EXPECT_EQ (mod.getLastPosition(), before);

    // Released: the phase continues from where it stopped.
    setRaw ("morph_direction", zelkor::Forward);
    setRaw ("morph_easing", zelkor::Linear);
    setRaw ("morph_rate_hz", 1.0f);
    EXPECT_NEAR (run (480), before + 0.01f, 1e-6f);
}

// reset zeroes the phase, but a held block still returns the last position (0.25 after 25 blocks).
// Releasing starts again from 0, giving 0.01.
TEST_F (MorphModulatorTest, ResetUnderHoldKeepsTheHeldPosition)
{
    for (int i = 0; i < 25; ++i)
        run (480);

    const float held = mod.getLastPosition();
    ASSERT_GT (held, 0.2f);

    mod.reset();
    EXPECT_EQ (mod.getPhase(), 0.0f);
    EXPECT_EQ (run (480, true), held);

    // Released after the reset: the phase starts again from 0.
    EXPECT_NEAR (run (480), 0.01f, 1e-6f);
}

// prepare sets the sample rate and zeroes the phase but keeps the last position, which a held
// block then returns.
TEST_F (MorphModulatorTest, PrepareResetsThePhaseButKeepsTheLastPosition)
{
    for (int i = 0; i < 10; ++i)
        run (480);

    const float last = mod.getLastPosition();
    mod.prepare (44100.0, owner.apvts);
    EXPECT_EQ (mod.getPhase(), 0.0f);
    EXPECT_EQ (mod.getLastPosition(), last);
    EXPECT_EQ (mod.getSampleRate(), 44100.0);
    EXPECT_EQ (run (441, true), last);
}

// A manual block returns and records 0.9 but leaves the automatic phase at 0.2, so switching back
// to the free source gives 0.21.
TEST_F (MorphModulatorTest, SwitchingSourceKeepsThePhase)
{
    for (int i = 0; i < 20; ++i)
        run (480);

    const float phase = mod.getPhase();
    setRaw ("morph_source", zelkor::Manual);
    EXPECT_EQ (run (480, false, 0.9f), 0.9f);
    EXPECT_EQ (mod.getLastPosition(), 0.9f);

    setRaw ("morph_source", zelkor::AutoFree);
    EXPECT_NEAR (run (480), phase + 0.01f, 1e-6f) << "continues from the automatic phase, not the manual value";
}

TEST_F (MorphModulatorTest, ZeroSampleBlocks)
{
    for (int i = 0; i < 7; ++i)
        run (480);

    const float phase = mod.getPhase();

    EXPECT_EQ (run (0), phase);
    EXPECT_EQ (mod.getPhase(), phase);

    setRaw ("morph_source", zelkor::AutoSync);
    EXPECT_EQ (run (0, false, 0.0f, 120.0, -1.0, false), phase);
    EXPECT_EQ (mod.getPhase(), phase);

    EXPECT_FLOAT_EQ (run (0, false, 0.0f, 120.0, 6.0, true), 0.5f);
    EXPECT_FLOAT_EQ (mod.getPhase(), 0.5f);
}

//==============================================================================
// The processor's side: the generated target is ramped and published per block.
class MorphRamp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual source with morph at 0 is set before prepareToPlay, so the ramp starts from
        // 0.
        setParam ("morph_source", zelkor::Manual);
        setParam ("morph", 0.0f);
        p.prepareToPlay (48000.0, 512);
    }

    // Sets a plain value through the parameter's own conversion and notifies the host.
    void setParam (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    void block (int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    KRZelkorAudioProcessor p;
};

// The ramp lasts 960 samples, so 512 samples cover 512/960 ≈ 0.533 of the way to 1. The new target
// 0 restarts the ramp from there, leaving 0.533 × (1 − 0.533) ≈ 0.249.
TEST_F (MorphRamp, NewTargetRestartsFromThePresentValue)
{
    setParam ("morph", 1.0f);
    block (512);
    const float first = 512.0f / 960.0f;
    EXPECT_NEAR (p.liveMorph.load(), first, 1e-6f);

    setParam ("morph", 0.0f);
    block (512);
    EXPECT_NEAR (p.liveMorph.load(), first * (1.0f - 512.0f / 960.0f), 1e-6f);

    block (960);
    EXPECT_EQ (p.liveMorph.load(), 0.0f) << "a block as long as the ramp closes the whole distance";
}

TEST_F (MorphRamp, NearlyEqualTargetLeavesTheRampRunning)
{
    setParam ("morph", 1.0f);
    block (512);

    // One unit in the last place below: the running ramp must go on, not restart.
    p.apvts.getRawParameterValue ("morph")->store (std::nextafter (1.0f, 0.0f));
    // The remaining 448 samples (512 + 448 = 960) finish the first ramp at exactly 1.0, and the
    // smoother stops.
    block (448);
    EXPECT_EQ (p.liveMorph.load(), 1.0f);
    EXPECT_FALSE (p.getMorphSmoother().isSmoothing());
}

// The zero-sample block overwrites the 0.42 with the ramp's present value, still 0 from SetUp. A
// full 960-sample block then reaches 0.6.
TEST_F (MorphRamp, ZeroSampleBlockStoresTheLivePosition)
{
    setParam ("morph", 0.6f);
    p.liveMorph.store (0.42f);
    block (0);
    EXPECT_EQ (p.liveMorph.load(), 0.0f) << "the ramp has not moved, but the block stores it";

    block (960);
    EXPECT_FLOAT_EQ (p.liveMorph.load(), 0.6f);
}

TEST_F (MorphRamp, HeldPositionDoesNotFollowTheSource)
{
    setParam ("morph_source", zelkor::AutoFree);
    setParam ("morph_rate_hz", 5.0f);

    for (int i = 0; i < 10; ++i)
        block (480);

    // Once bypass is on, a 960-sample block lets the ramp settle. After that, liveMorph keeps that
    // value while the 5 Hz free source runs.
    setParam ("bypass", 1.0f);
    block (960);
    const float held = p.liveMorph.load();

    for (int i = 0; i < 10; ++i)
    {
        block (480);
        EXPECT_EQ (p.liveMorph.load(), held);
    }
}

// The fake play head's ppq 6 gives a song-locked target of 0.5 here, and the first 512 samples
// cover 512/960 of the ramp toward it. The play head is read once per block and detached before
// the local head goes away.
TEST_F (MorphRamp, PlayHeadDrivesTheSyncedSource)
{
    testing_support::FakePlayHead head;
    head.bpm = 100.0;
    head.ppq = 6.0;
    head.playing = true;
    p.setPlayHead (&head);
    setParam ("morph_source", zelkor::AutoSync);

    block (512);
    EXPECT_NEAR (p.liveMorph.load(), 0.5f * 512.0f / 960.0f, 1e-6f);
    EXPECT_EQ (head.calls, 1);
    p.setPlayHead (nullptr);
}
} // namespace
