/*
 * A second processor's state chunk and preset block, both carrying two mappings and a filter path,
 * are replayed on the message thread while an audio thread processes blocks of control changes.
 * Two atomics tell the audio thread when to stop and count the blocks it has run. After the join,
 * restoring the chunk once more must give back the same mappings, and those mappings must still
 * move their parameters.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace state_test;

// Meant for the ThreadSanitizer build: the audio thread runs blocks full of
// control changes while the message thread ticks the timer, learns, restores
// state and loads presets, as a host and a user would at once.
TEST (MidiLearnThreading, AudioBlocksRunWhileTheMessageThreadLearnsRestoresAndLoads)
{
    // The source processor supplies the bytes: mappings learned on channels 1 and 3, and a
    // two-point filter path switched on at index 8.
    KRZelkorAudioProcessor source;
    source.prepareToPlay (48000.0, 256);
    learn (source, 0xB0, 7, "mix");
    learn (source, 0xB2, 20, "morph");
    source.setFilterPath (8, { { 200.0f, 4.0f, 1.0f }, { 4000.0f, -4.0f, 3.0f } });
    source.setFilterOn (8, true);

    const auto chunk = stateOf (source);
    juce::MemoryBlock preset;
    source.writePresetBlock (preset);

    KRZelkorAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Reserves room up front for the 64 events added to each block.
        midi.ensureSize (4096);

        for (int n = 0; ! stop.load(); ++n)
        {
            midi.clear();

            for (int i = 0; i < 64; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (i % 3), 7 + (i % 2) * 13, (n + i) & 127), i * 4);

            for (int s = 0; s < 256; ++s)
            {
                buffer.setSample (0, s, 0.1f * std::sin (0.05f * (float) s));
                buffer.setSample (1, s, 0.1f * std::cos (0.05f * (float) s));
            }

            p.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    const char* const ids[] = { "mix", "morph", "in_gain", "out_gain", "morph_source", "bypass" };
    const auto end = juce::Time::getMillisecondCounter() + 600;
    int round = 0;

    // The loop runs for at least 600 ms and until the audio thread has finished 100 blocks.
    while (juce::Time::getMillisecondCounter() < end || blocks.load() < 100)
    {
        p.midiLearn.timerCallback();

        switch (round++ % 7)
        {
            case 0: p.midiLearn.beginLearn(); break;
            // The switch has already incremented round, so the chosen ID moves along with the
            // cycle.
            case 1: p.midiLearn.assignLearnedCC (ids[round % 6]); break;
            case 2: p.setStateInformation (chunk.getData(), (int) chunk.getSize()); break;
            case 3: p.loadPresetBlock (preset.getData(), (int) preset.getSize()); break;
            case 4: { juce::MemoryBlock saved; p.getStateInformation (saved); break; }
            case 5: p.midiLearn.stopLearn(); break;
            default: p.midiLearn.clearAllMappings(); break;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop.store (true);
    audio.join();
    // A final tick after the join drains whatever the last blocks queued.
    p.midiLearn.timerCallback();

    EXPECT_GE (blocks.load(), 100);

    // Afterwards the restored mappings drive their parameters as usual.
    p.midiLearn.stopLearn();
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (mappingsText (p.midiLearn), "7/1/mix;20/3/morph;");
    setPlain (p, "mix", 37.0f);
    runBlock (p, midiOf ({ { 0xB0, 7, 127 } }));
    p.midiLearn.timerCallback();
    // Controller 7 on channel 1 at 127 maps to the top of mix's 0 to 100 range.
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 100.0f);
}
