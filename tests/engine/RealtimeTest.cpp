/*
 * Checks that processBlock allocates nothing across six morph modes, stereo and mono layouts, five
 * block sizes and a chain of edits between blocks. It also checks that blocks stay finite while
 * another thread edits the patch. A ScopedAllocationCounter counts allocations made while it is
 * alive, so each counted scope holds one processBlock call and everything else is built before it.
 * The allocation tests skip when counting is unavailable.
 */
#include "PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace testing_support;

namespace
{
// The guard must see what JUCE allocates too: its containers use malloc, not operator new.
TEST (Realtime, CounterSeesBothAllocators)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns operator new";

    {
        ScopedAllocationCounter counter;
        juce::MemoryBlock block (100);
        EXPECT_GT (counter.count(), 0u) << "malloc";
    }
    {
        ScopedAllocationCounter counter;
        juce::AudioBuffer<float> buffer (2, 64);
        EXPECT_GT (counter.count(), 0u) << "an audio buffer";
    }
    {
        ScopedAllocationCounter counter;
        auto text = std::make_unique<std::string> (100, 'x');
        EXPECT_GT (counter.count(), 0u) << "operator new";
        EXPECT_EQ (text->size(), 100u);
    }
}

// An analog slot of a filter type with fixed drive: the block runs the saturation pass.
bool saturatesSomewhere (const KRZelkorAudioProcessor& p)
{
    // Reads the published snapshot and returns true only if some slot is on, analog, and of a type
    // whose driveFor with 0.0 is positive.
    for (const auto& def : *p.getSnapshot())
        if (def.on && def.analog && zelkor::AnalogSvf::driveFor (def.type, 0.0) > 0.0)
            return true;

    return false;
}

// One test instance: name becomes its suffix, source is written to morph_source, playing goes to
// the fake play head and held to bypass.
struct Mode
{
    const char* name;
    int source;
    bool playing;
    bool held;
};

// Everything the block can be asked to do, and not one allocation on the way.
class NoAllocation : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        if (! allocationCountingAvailable())
            GTEST_SKIP() << "the sanitizer runtime owns operator new";
    }

    void expectNoAllocation (KRZelkorAudioProcessor& p, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi,
                             const char* what)
    {
        // The sizes cover an empty block, a single sample, the prepared maximum of 512, four times
        // that (the whole noise buffer) and an odd length.
        for (int n : { 0, 1, 512, 2048, 333 })
        {
            // The view reuses the channel pointers of audio over its first n samples and is built
            // before the counter starts, so only processBlock is counted.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, n);
            ScopedAllocationCounter counter;
            p.processBlock (view, midi);
            // An ASSERT inside a helper returns only from the helper, so after a failure here the
            // test goes on to its next stage.
            ASSERT_EQ (counter.count(), 0u) << what << ", block of " << n;
        }
    }
};

TEST_P (NoAllocation, InEveryMode)
{
    const auto mode = GetParam();

    for (const bool mono : { false, true })
    {
        KRZelkorAudioProcessor p;

        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (layout));
        }

        FakePlayHead head;
        head.bpm = 140.0;
        head.ppq = 17.25;
        head.playing = mode.playing;
        p.setPlayHead (&head);

        setParam (p, "morph_source", (float) mode.source);
        setParam (p, "morph_rate_hz", 9.0f);
        setParam (p, "bypass", mode.held ? 1.0f : 0.0f);
        setPatch (p, randomPatch (8, 20));
        // Without this check, the allocation checks could pass without the saturation pass ever
        // running.
        ASSERT_TRUE (saturatesSomewhere (p));
        // Prepared for 512-sample blocks, so the 2048-sample block later goes past the size given
        // here.
        p.prepareToPlay (48000.0, 512);

        auto audio = noiseBuffer (mono ? 1 : 2, 2048, 4, 0.8f);
        juce::MidiBuffer midi;
        // Events land at samples 0, 3 and 200 on channels 1, 2 and 16, so for blocks of 0 and 1
        // samples some events lie past the block's end.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (16, 74, 5), 200);
        juce::MidiBuffer noMidi;

        expectNoAllocation (p, audio, noMidi, "settled");
        expectNoAllocation (p, audio, midi, "with MIDI input");

        setParam (p, "mix", 35.0f);
        setParam (p, "in_gain", 9.0f);
        setParam (p, "out_gain", -9.0f);
        setParam (p, "morph", 0.75f);
        expectNoAllocation (p, audio, midi, "while mix, gains and morph ramp");

        // A new patch published between blocks; the block drops the last reference to the old one.
        setPatch (p, randomPatch (9, 20));
        p.setFilterType (0, zelkor::Notch);
        // The new patch, with a Notch in slot 0, must still saturate, so the later blocks keep
        // that pass in play.
        ASSERT_TRUE (saturatesSomewhere (p));
        expectNoAllocation (p, audio, midi, "after a patch change");

        {
            // keep holds the snapshot from before setFilterOn and is released before any counted
            // block runs.
            auto keep = p.getSnapshot();
            p.setFilterOn (3, false);
            keep.reset();
        }
        expectNoAllocation (p, audio, noMidi, "after switching a slot off");

        // Bypass is set to the opposite of mode.held, so every mode crosses the change in one
        // direction.
        setParam (p, "bypass", mode.held ? 0.0f : 1.0f);
        expectNoAllocation (p, audio, noMidi, "after the hold flips");

        p.setPlayHead (nullptr);
        expectNoAllocation (p, audio, noMidi, "without a play head");
    }
}

// There are six modes, and the last lambda names each instance after Mode::name.
INSTANTIATE_TEST_SUITE_P (Modes, NoAllocation, ::testing::Values (
    Mode { "Manual", zelkor::Manual, false, false },
    Mode { "SyncPlaying", zelkor::AutoSync, true, false },
    Mode { "SyncStopped", zelkor::AutoSync, false, false },
    Mode { "Free", zelkor::AutoFree, false, false },
    Mode { "FreeHeld", zelkor::AutoFree, false, true },
    Mode { "SyncPlayingHeld", zelkor::AutoSync, true, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The audio thread runs blocks while the message thread edits the patch, moves parameters
// and reads the live morph position, the live point and the analyser. Meant for the
// thread sanitizer; it also checks that every block saw a whole patch (finite output).
TEST (Realtime, BlocksRunWhileTheMessageThreadEdits)
{
    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", zelkor::AutoFree);
    setParam (p, "morph_rate_hz", 13.0f);
    setPatch (p, randomPatch (12, 20));
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        auto buffer = noiseBuffer (2, 256, 6, 0.5f);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        allFinite = false;

            // The third argument takes the block count from before the increment, so each block
            // gets a different value there and blocks counts finished blocks.
            buffer = noiseBuffer (2, 256, blocks.fetch_add (1), 0.5f);
        }
    });

    std::vector<float> levels;

    for (int k = 0; k < 200; ++k)
    {
        // Slots and types cycle with k: type k % 7 goes into slot k % 20, and a two-point path
        // whose first frequency grows with k goes into slot (k * 3) % 20.
        p.setFilterType (k % 20, k % 7);
        p.setFilterPath ((k * 3) % 20, { { 100.0f + (float) k, 3.0f, 0.7f }, { 5000.0f, -3.0f, 2.0f } });
        setParam (p, "mix", (float) (k % 101));
        setParam (p, "bypass", k % 17 == 0 ? 1.0f : 0.0f);

        const auto point = p.livePointOf (k % 20);
        EXPECT_TRUE (std::isfinite (point.freq));
        const float m = p.liveMorph.load();
        EXPECT_TRUE (m >= 0.0f && m <= 1.0f);
        p.analyzer.computeLevels (levels);
    }

    // Waits until at least 50 blocks have run, so the audio thread did real work before it is
    // stopped.
    while (blocks.load() < 50)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (levels.size(), 1024u);
}
} // namespace
