/*
 * Property tests that push the plugin processor through a fixed schedule of uneven block sizes and
 * mid-stream parameter changes, under six settings that run from the default patch to extreme
 * gains and Qs. Each test first calls setUpProcessor, which sets the parameters, an optional
 * random patch and the fake play head, then calls prepareToPlay. Next it calls run, which cuts the
 * buffer into blocks and processes it in place. The checks are that digital silence stays exactly
 * zero, that loud input gives finite samples and analyzer levels, and that preparing again and
 * replaying the same input reproduces the output bit for bit.
 */
#include "PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
// Settings like the factory's, up to the extremes the parameters and paths allow.
struct Scenario
{
    const char* name;
    int patchSeed;          // 0: the default patch
    float maxGainDb;
    float minQ, maxQ;
    // Source, direction and easing are sent to the processor as float parameter values; source
    // takes zelkor::Manual, AutoSync or AutoFree.
    int source, direction, easing;
    float rateHz;
    float inDb, outDb, mix;
    bool playing;
};

class BlockProperties : public ::testing::TestWithParam<Scenario>
{
protected:
    // Blocks of every size a host sends, including empty ones and ones longer than announced.
    const std::vector<int> blockSizes { 512, 1, 0, 2048, 77, 512, 300, 0, 1500 };

    // This resets every parameter that run changes (morph, mix, in_gain, out_gain, bypass), so a
    // second call before a second run starts from the same state as the first.
    void setUpProcessor (KRZelkorAudioProcessor& p, FakePlayHead& head)
    {
        const auto& s = GetParam();
        setParam (p, "morph_source", (float) s.source);
        setParam (p, "morph_direction", (float) s.direction);
        setParam (p, "morph_easing", (float) s.easing);
        setParam (p, "morph_rate_hz", s.rateHz);
        setParam (p, "morph_rate_sync", 15.0f);
        setParam (p, "morph", 0.2f);
        setParam (p, "in_gain", s.inDb);
        setParam (p, "out_gain", s.outDb);
        setParam (p, "mix", s.mix);
        setParam (p, "bypass", 0.0f);

        if (s.patchSeed != 0)
            setPatch (p, randomPatch (s.patchSeed, 20, s.maxGainDb, s.minQ, s.maxQ));

        head.bpm = 128.0;
        // The play position is reset here as well, so a second setup does not continue from the
        // beats the previous run advanced.
        head.ppq = 3.3;
        head.playing = s.playing;
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 512);
    }

    // Processes `audio` in place, moving the morph and the gains on the way and holding for a while.
    void run (KRZelkorAudioProcessor& p, FakePlayHead& head, juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        int start = 0;

        // k counts blocks, not samples; the parameter changes below land at blocks 5, 9 and 14,
        // whatever sizes those blocks have.
        for (int k = 0; start < audio.getNumSamples(); ++k)
        {
            if (k == 5)  { setParam (p, "morph", 0.9f); setParam (p, "mix", 55.0f); }
            // This flips the sign of the input gain and bypasses in the same block; bypass is
            // released again five blocks later.
            if (k == 9)  { setParam (p, "in_gain", -GetParam().inDb); setParam (p, "bypass", 1.0f); }
            if (k == 14) { setParam (p, "bypass", 0.0f); setParam (p, "out_gain", 0.0f); }

            // One cycle of blockSizes covers 4950 samples. With 24000 samples, four cycles use
            // 19800, and the fifth cycle ends on the 1500 entry, which is cut to the 750 samples
            // left.
            const int n = std::min (blockSizes[(size_t) k % blockSizes.size()], audio.getNumSamples() - start);
            // The view aliases audio's channel pointers from start onward, so the processor writes
            // straight into audio; n may be 0.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            p.processBlock (view, midi);
            // The position advances by the block's length in beats: 512 samples at 48 kHz and 128
            // bpm is 512 / 48000 × 128 / 60 ≈ 0.0228 beats.
            head.ppq = *head.ppq + (double) n / 48000.0 * 128.0 / 60.0;
            start += n;
        }
    }

    // Two channels of seeded noise fill the first half. In the second half, every 97th sample is
    // +1 or -1 by its index's parity, the other samples are 1.0 up to three quarters and 0.0 after
    // that.
    static juce::AudioBuffer<float> loudInput (int samples)
    {
        // Full-scale noise, then a DC step and alternating full-scale impulses.
        auto b = noiseBuffer (2, samples, 99);

        for (int c = 0; c < 2; ++c)
            for (int i = samples / 2; i < samples; ++i)
                b.setSample (c, i, i % 97 == 0 ? (i % 2 == 0 ? 1.0f : -1.0f) : (i < samples * 3 / 4 ? 1.0f : 0.0f));

        return b;
    }
};

TEST_P (BlockProperties, SilenceInGivesSilenceOut)
{
    KRZelkorAudioProcessor p;
    FakePlayHead head;
    setUpProcessor (p, head);

    juce::AudioBuffer<float> audio (2, 24000);
    audio.clear();
    run (p, head, audio);
    // The play head is cleared because head is destroyed before p, so p must not keep a pointer to
    // it.
    p.setPlayHead (nullptr);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), 0.0f) << "ch " << c << " sample " << i;
}

TEST_P (BlockProperties, FiniteInGivesFiniteOut)
{
    KRZelkorAudioProcessor p;
    FakePlayHead head;
    setUpProcessor (p, head);

    auto audio = loudInput (96000);
    run (p, head, audio);
    p.setPlayHead (nullptr);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << "ch " << c << " sample " << i;

    for (auto v : [&] { std::vector<float> l; p.analyzer.computeLevels (l); return l; }())
        ASSERT_TRUE (std::isfinite (v));
}

TEST_P (BlockProperties, SameInputAfterPrepareGivesTheSameOutput)
{
    KRZelkorAudioProcessor p;
    FakePlayHead head;
    const auto input = loudInput (30000);

    setUpProcessor (p, head);
    auto first = input;
    run (p, head, first);

    // The same processor is reused, so this checks that prepareToPlay and setup put back every
    // piece of state the first run left behind.
    setUpProcessor (p, head);
    auto second = input;
    run (p, head, second);
    p.setPlayHead (nullptr);

    EXPECT_TRUE (bitIdentical (first, second));
}

using zelkor::Manual;
using zelkor::AutoSync;
using zelkor::AutoFree;

INSTANTIATE_TEST_SUITE_P (Settings, BlockProperties, ::testing::Values (
    Scenario { "DefaultPatch", 0, 0, 0, 0, AutoSync, 0, 0, 1.0f, 0.0f, 0.0f, 100.0f, false },
    Scenario { "FreePingPong", 1, 18.0f, 0.3f, 8.0f, AutoFree, 1, 2, 3.0f, 0.0f, 0.0f, 70.0f, false },
    Scenario { "ManualHotGains", 2, 24.0f, 0.05f, 20.0f, Manual, 2, 1, 1.0f, 24.0f, 24.0f, 100.0f, false },
    Scenario { "ExtremeQs", 3, 24.0f, 0.001f, 100.0f, AutoFree, 0, 0, 40.0f, 12.0f, 6.0f, 90.0f, false },
    Scenario { "SyncPlaying", 4, 24.0f, 0.05f, 20.0f, AutoSync, 1, 1, 1.0f, -24.0f, -24.0f, 30.0f, true },
    Scenario { "SyncStopped", 5, 12.0f, 0.5f, 4.0f, AutoSync, 2, 0, 1.0f, 6.0f, -6.0f, 0.0f, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
