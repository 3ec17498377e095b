/*
 * Tests how the processor's MIDI learn manager turns control changes into parameter values and how
 * it learns new mappings. Control changes handled in a block are only queued. Each timerCallback
 * applies that queue on the message thread and also takes over any controller captured while
 * waiting for one. Learning runs beginLearn, then a captured controller, then assignLearnedCC,
 * moving learnState from waitingForCC to waitingForControl to mapped; stopLearn returns it to
 * idle. Mappings live as a MIDI_MAPPINGS child of the parameter state, so restoring and saving
 * state read and write them, and mappingsText lists them as cc/channel/param entries.
 */
#include "StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace state_test;

namespace
{
// Fixture with a processor prepared at 48 kHz and 1024-sample blocks. It counts each
// onStateChanged call so tests can check which learn steps announce themselves.
class MidiLearn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.prepareToPlay (48000.0, 1024);
        p.midiLearn.onStateChanged = [this] { ++stateChanges; };
    }

    KRZelkorAudioProcessor p;
    // Shorthand for the processor's own manager; the fixture creates no separate instance.
    MidiLearnManager& learnManager = p.midiLearn;
    int stateChanges = 0;
};

// Counts value and gesture notifications on one parameter. This shows how many queued values
// arrive and that none of them opens a gesture.
struct CountingListener : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    int changes = 0;
    int gestures = 0;
};
} // namespace

// A controller on channel 1, number 7, moves mix over its 0 to 100 range only when the timer
// ticks. For value 64 that is 64/127 × 100 ≈ 50.39, which the table expects as 50.4.
TEST_F (MidiLearn, MappedValueReachesParameterAtNextTick)
{
    learn (p, 0xB0, 7, "mix");

    struct Case { int value; float expectedMix; };
    const Case cases[] = { { 127, 100.0f }, { 0, 0.0f }, { 64, 50.4f } }; // 64/127 snapped to 0.1

    for (const auto& c : cases)
    {
        // Resetting mix to 37 each round makes visible a value applied inside the block, as well
        // as a value never applied.
        setPlain (p, "mix", 37.0f);
        runBlock (p, midiOf ({ { 0xB0, 7, c.value } }));
        EXPECT_FLOAT_EQ (rawValue (p, "mix"), 37.0f) << "value " << c.value << " applied within the block";

        learnManager.timerCallback();
        EXPECT_NEAR (rawValue (p, "mix"), c.expectedMix, 1.0e-4f) << "value " << c.value;
    }
}

// The expected thresholds fit each parameter placing v/127 on its own steps. Bypass turns on from
// 64 (0.504). morph_source's three choices split at 32, where 0.504 of two steps rounds to 1, and
// at 96, where 1.512 rounds to 2.
TEST_F (MidiLearn, ParameterOwnMappingDecidesWhatAValueMeans)
{
    learn (p, 0xB0, 64, "bypass");
    learn (p, 0xB0, 65, "morph_source");

    for (int v = 0; v < 128; ++v)
    {
        runBlock (p, midiOf ({ { 0xB0, 64, v }, { 0xB0, 65, v } }));
        learnManager.timerCallback();

        EXPECT_EQ (rawValue (p, "bypass"), v >= 64 ? 1.0f : 0.0f) << "value " << v;
        EXPECT_EQ (rawValue (p, "morph_source"), v < 32 ? 0.0f : (v < 96 ? 1.0f : 2.0f)) << "value " << v;
    }
}

TEST_F (MidiLearn, WaitingForControllerCapturesOnlyTheFirstControlChange)
{
    // Channel 5, controller 21 is mapped to mix, so the test can show that a mapped controller is
    // ignored while a capture is pending.
    restoreMappings (p, R"(<MIDI_MAPPINGS><MAP cc="21" ch="5" param="mix"/></MIDI_MAPPINGS>)");
    setPlain (p, "mix", 37.0f);

    learnManager.beginLearn();
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::waitingForCC);
    // beginLearn alone made one announcement.
    EXPECT_EQ (stateChanges, 1);

    // The note-on and pitch bend are skipped. The first control change, 0xB2 (channel 3,
    // controller 20), is captured. The later mapped 0xB4 controller 21 neither replaces it nor
    // moves mix.
    runBlock (p, midiOf ({ { 0x90, 60, 100 }, { 0xE0, 0, 64 }, { 0xB2, 20, 99 }, { 0xB4, 21, 0 } }));
    EXPECT_EQ (learnManager.lastCC, -1) << "taken over only by the timer";

    learnManager.timerCallback();
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::waitingForControl);
    EXPECT_EQ (learnManager.lastCC, 20);
    EXPECT_EQ (learnManager.lastChannel, 3);
    // The second announcement comes from the timer taking over the capture.
    EXPECT_EQ (stateChanges, 2);
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 37.0f) << "a mapped controller moved while waiting for one";

    // Once the capture is taken over, mappings apply again.
    runBlock (p, midiOf ({ { 0xB4, 21, 0 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 0.0f);
    EXPECT_EQ (learnManager.lastCC, 20);
}

// Under host bypass, processBlockBypassed neither queues mapped values nor captures a controller,
// so the timer finds nothing to apply or take over.
TEST_F (MidiLearn, HostBypassCapturesAndQueuesNothing)
{
    restoreMappings (p, R"(<MIDI_MAPPINGS><MAP cc="21" ch="1" param="mix"/></MIDI_MAPPINGS>)");
    setPlain (p, "mix", 37.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    auto midi = midiOf ({ { 0xB0, 21, 0 } });
    p.processBlockBypassed (buffer, midi);
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 37.0f);

    learnManager.beginLearn();
    p.processBlockBypassed (buffer, midi);
    learnManager.timerCallback();
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::waitingForCC);
}

// The low nibble of the status byte is the zero-based channel, so 0xBF gives 15 + 1 = 16. A
// mapping responds only on its own channel.
TEST_F (MidiLearn, StatusByte0xBFIsChannel16)
{
    learnManager.beginLearn();
    runBlock (p, midiOf ({ { 0xBF, 10, 5 } }));
    learnManager.timerCallback();
    EXPECT_EQ (learnManager.lastCC, 10);
    EXPECT_EQ (learnManager.lastChannel, 16);

    learnManager.assignLearnedCC ("morph");
    ASSERT_EQ (mappingsText (learnManager), "10/16/morph;");

    setPlain (p, "morph", 0.25f);
    // 0xB0 is channel 1 and 0xBE is channel 15, so neither matches the 10/16 entry.
    runBlock (p, midiOf ({ { 0xB0, 10, 127 }, { 0xBE, 10, 127 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 0.25f) << "another channel's controller drove the mapping";

    runBlock (p, midiOf ({ { 0xBF, 10, 127 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 1.0f);
}

// Assigning cc 1 on channel 1 to morph removes the entry that already used that controller and
// channel (mix) and the entry already driving morph (cc 2). The new entry is then appended at the
// end.
TEST_F (MidiLearn, LearningKeepsTheListOneToOne)
{
    restoreMappings (p, R"(<MIDI_MAPPINGS>
                             <MAP cc="1" ch="1" param="mix"/>
                             <MAP cc="3" ch="1" param="in_gain"/>
                             <MAP cc="2" ch="1" param="morph"/>
                           </MIDI_MAPPINGS>)");

    learnManager.beginLearn();
    runBlock (p, midiOf ({ { 0xB0, 1, 0 } }));
    learnManager.timerCallback();
    learnManager.assignLearnedCC ("morph");

    EXPECT_EQ (mappingsText (learnManager), "3/1/in_gain;1/1/morph;");
    EXPECT_EQ (learnManager.learnedParamID, "morph");
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::mapped);
    // Three announcements: beginLearn, the timer's capture and the assignment.
    EXPECT_EQ (stateChanges, 3);

    const auto tree = p.apvts.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (tree.isValid());
    // The mapping tree is written as the last child of the parameter state.
    EXPECT_EQ (p.apvts.state.indexOf (tree), p.apvts.state.getNumChildren() - 1);
    EXPECT_EQ (tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<MIDI_MAPPINGS><MAP cc="3" ch="1" param="in_gain"/><MAP cc="1" ch="1" param="morph"/></MIDI_MAPPINGS>)");

    setPlain (p, "mix", 37.0f);
    setPlain (p, "morph", 0.5f);
    // cc 1 now drives morph down to 0 and leaves mix alone, while cc 2 no longer drives anything.
    runBlock (p, midiOf ({ { 0xB0, 1, 0 }, { 0xB0, 2, 127 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 37.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 0.0f);
}

// One block carries 600 control changes: 510 of value 10, then one of 20, then 89 of 127. Only the
// first 511 are queued, so morph ends at 20/127 and the values of 127 are dropped.
TEST_F (MidiLearn, QueueHoldsAtMost511ValuesBetweenTicks)
{
    learn (p, 0xB0, 1, "morph");

    CountingListener listener;
    auto* morph = p.apvts.getParameter ("morph");
    morph->addListener (&listener);

    for (int round = 0; round < 2; ++round)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < 600; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i < 510 ? 10 : (i == 510 ? 20 : 127)), i);

        listener.changes = 0;
        runBlock (p, midi, 1024);
        learnManager.timerCallback();

        // Every kept value, repeats included, reaches the listener as its own change. The second
        // round shows the tick emptied the queue, so the limit starts over.
        EXPECT_EQ (listener.changes, 511) << "round " << round;
        EXPECT_EQ (listener.gestures, 0);
        EXPECT_NEAR (rawValue (p, "morph"), 20.0f / 127.0f, 1.0e-4f) << "the 511th value is the last one kept";
    }

    morph->removeListener (&listener);
}

// Checks that processMidi allocates nothing, both while queuing mapped values and while capturing.
// The test is skipped where a sanitizer runtime replaces operator new.
TEST_F (MidiLearn, MidiStepAllocatesNothing)
{
    if (! testing_support::allocationCountingAvailable())
        GTEST_SKIP() << "sanitizer runtime owns operator new";

    learn (p, 0xB0, 1, "morph");

    juce::MidiBuffer mapped;

    for (int i = 0; i < 600; ++i)
        mapped.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 127), i);

    // The note-on is skipped and 0xB3 (channel 4) is captured; 0xB4 arrives after the capture is
    // already held.
    const auto capture = midiOf ({ { 0x90, 60, 1 }, { 0xB3, 9, 1 }, { 0xB4, 9, 1 } });

    {
        testing_support::ScopedAllocationCounter counter;
        learnManager.processMidi (mapped);
        EXPECT_EQ (counter.count(), 0u);
    }

    // Drains the 600 queued values before learning starts.
    learnManager.timerCallback();
    learnManager.beginLearn();

    {
        testing_support::ScopedAllocationCounter counter;
        learnManager.processMidi (capture);
        EXPECT_EQ (counter.count(), 0u);
    }

    learnManager.timerCallback();
    EXPECT_EQ (learnManager.lastChannel, 4);
}

// Restored entries are listed and saved back as they were read. A missing cc or ch reads as -1 and
// a missing param as empty. Only entries with an exact, case-sensitive parameter ID, a controller
// from 0 to 127 and a channel from 1 to 16 drive anything.
TEST_F (MidiLearn, RestoredEntriesStayListedButOnlyValidOnesMap)
{
    struct Case
    {
        const char* map;
        const char* expectedListing;
        const char* savedBack;
        bool drivesMix;     // by CC 7 on channel 1
    };

    // Attributes are read as integers from their leading digits: "7 volume" gives 7, " 1x" gives
    // 1, "seven" gives 0, and 4294967303 (2^32 + 7) wraps to 7. The element's tag is not checked,
    // so OTHER still counts as an entry.
    const Case cases[] = {
        { R"(<MAP cc="7" ch="1" param="mix"/>)", "7/1/mix;", R"(<MAP cc="7" ch="1" param="mix"/>)", true },
        { R"(<MAP cc="7" param="mix"/>)", "7/-1/mix;", R"(<MAP cc="7" ch="-1" param="mix"/>)", false },
        { R"(<MAP ch="1" param="mix"/>)", "-1/1/mix;", R"(<MAP cc="-1" ch="1" param="mix"/>)", false },
        { R"(<MAP cc="7" ch="1"/>)", "7/1/;", R"(<MAP cc="7" ch="1" param=""/>)", false },
        { R"(<MAP cc="7" ch="1" param="Mix"/>)", "7/1/Mix;", R"(<MAP cc="7" ch="1" param="Mix"/>)", false },
        { R"(<MAP cc="7" ch="1" param="volume"/>)", "7/1/volume;", R"(<MAP cc="7" ch="1" param="volume"/>)", false },
        { R"(<MAP cc="128" ch="1" param="mix"/>)", "128/1/mix;", R"(<MAP cc="128" ch="1" param="mix"/>)", false },
        { R"(<MAP cc="7" ch="0" param="mix"/>)", "7/0/mix;", R"(<MAP cc="7" ch="0" param="mix"/>)", false },
        { R"(<MAP cc="7" ch="17" param="mix"/>)", "7/17/mix;", R"(<MAP cc="7" ch="17" param="mix"/>)", false },
        { R"(<MAP cc="7 volume" ch=" 1x" param="mix"/>)", "7/1/mix;", R"(<MAP cc="7" ch="1" param="mix"/>)", true },
        { R"(<MAP cc="seven" ch="1" param="mix"/>)", "0/1/mix;", R"(<MAP cc="0" ch="1" param="mix"/>)", false },
        { R"(<MAP cc="-2147483648" ch="1" param="mix"/>)", "-2147483648/1/mix;",
          R"(<MAP cc="-2147483648" ch="1" param="mix"/>)", false },
        { R"(<MAP cc="4294967303" ch="1" param="mix"/>)", "7/1/mix;", R"(<MAP cc="7" ch="1" param="mix"/>)", true },
        { R"(<OTHER cc="7" ch="1" param="mix"/>)", "7/1/mix;", R"(<MAP cc="7" ch="1" param="mix"/>)", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.map);
        // Each restore replaces the whole list, so every case starts from its single entry.
        restoreMappings (p, juce::String ("<MIDI_MAPPINGS>") + c.map + "</MIDI_MAPPINGS>");
        EXPECT_EQ (mappingsText (learnManager), c.expectedListing);

        setPlain (p, "mix", 37.0f);
        runBlock (p, midiOf ({ { 0xB0, 7, 0 } }));
        learnManager.timerCallback();
        // mix reaches 0 only when the entry is one that drives it.
        EXPECT_EQ (rawValue (p, "mix") == 0.0f, c.drivesMix);

        const auto saved = juce::parseXML (textOf (stateOf (p)));
        ASSERT_NE (saved, nullptr);
        // The list is saved inside PARAMETERS and rewritten as MAP elements carrying all three
        // attributes.
        const auto* savedList = saved->getChildByName ("PARAMETERS")->getChildByName ("MIDI_MAPPINGS");
        ASSERT_NE (savedList, nullptr);
        EXPECT_EQ (savedList->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   juce::String ("<MIDI_MAPPINGS>") + c.savedBack + "</MIDI_MAPPINGS>");
    }
}

// With two entries for the same controller and channel, only the later one is applied.
TEST_F (MidiLearn, LaterOfTwoEqualControllersDecides)
{
    restoreMappings (p, R"(<MIDI_MAPPINGS><MAP cc="7" ch="1" param="mix"/><MAP cc="7" ch="1" param="morph"/></MIDI_MAPPINGS>)");
    EXPECT_EQ (mappingsText (learnManager), "7/1/mix;7/1/morph;");

    setPlain (p, "mix", 37.0f);
    runBlock (p, midiOf ({ { 0xB0, 7, 127 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 37.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 1.0f);

    // A state without a MIDI_MAPPINGS child empties both the listing and the mappings in force, so
    // cc 7 then moves nothing.
    restoreMappings (p, "<OTHER/>");
    EXPECT_EQ (mappingsText (learnManager), "");
    runBlock (p, midiOf ({ { 0xB0, 7, 0 } }));
    learnManager.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "morph"), 1.0f) << "a restore without mappings left the table in force";
}

// assignLearnedCC is ignored while idle, before a capture and with an empty ID. Only a captured
// controller together with a non-empty ID reaches mapped.
TEST_F (MidiLearn, LearnStepsAndTheirGuards)
{
    learnManager.assignLearnedCC ("mix");
    EXPECT_TRUE (learnManager.getMappings().empty()) << "assigned while idle";

    learnManager.beginLearn();
    learnManager.assignLearnedCC ("mix");
    EXPECT_TRUE (learnManager.getMappings().empty()) << "assigned before a capture";

    runBlock (p, midiOf ({ { 0xB0, 4, 0 } }));
    learnManager.timerCallback();
    learnManager.assignLearnedCC ({});
    EXPECT_TRUE (learnManager.getMappings().empty()) << "assigned an empty ID";
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::waitingForControl);

    learnManager.assignLearnedCC ("mix");
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::mapped);

    // A new beginLearn resets the captured controller and channel to -1 but keeps learnedParamID.
    learnManager.beginLearn();
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::waitingForCC);
    EXPECT_EQ (learnManager.lastCC, -1);
    EXPECT_EQ (learnManager.lastChannel, -1);
    EXPECT_EQ (learnManager.learnedParamID, "mix");

    learnManager.stopLearn();
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::idle);
    // stopLearn keeps the mapping made earlier: 0xB0 with controller 4 gives 4/1/mix.
    EXPECT_EQ (mappingsText (learnManager), "4/1/mix;");

    const int changesBefore = stateChanges;
    learnManager.clearAllMappings();
    EXPECT_TRUE (learnManager.getMappings().empty());
    EXPECT_EQ (learnManager.learnState, MidiLearnManager::idle);
    // clearAllMappings returns to idle without calling onStateChanged.
    EXPECT_EQ (stateChanges, changesBefore);

    const auto chunk = textOf (stateOf (p));
    // The cleared list is still saved, as an empty MIDI_MAPPINGS element at the end of PARAMETERS.
    EXPECT_TRUE (chunk.contains ("<MIDI_MAPPINGS/></PARAMETERS>")) << chunk;

    learnManager.onStateChanged = nullptr;
    learnManager.beginLearn(); // an empty callback is simply not called
}
