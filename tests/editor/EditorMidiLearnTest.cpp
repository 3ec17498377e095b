/*
 * Drives MIDI learn through the editor and the processor's MidiLearnManager. Starting from the
 * taskbar puts the manager in waitingForCC under an overlay spanning the window. A controller
 * event moves it to waitingForControl, a click maps that controller to the parameter under the
 * click, and OK or Cancel return it to idle. The overlay follows the manager through posted
 * refreshes, so tests run the message loop before checking it. Closing the editor clears the
 * manager's callback while the manager keeps its state and mappings.
 */
#include "EditorTestSupport.h"

using editor_testing::EditorFixture;
using editor_testing::setParam;

namespace
{
// Runs the message loop for 30 ms so refreshes the manager posted reach the overlay before the
// test looks.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// A single left click whose press point is pos itself, so the event reads as no drag; c is both
// the event's and the originating component.
juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> pos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, false);
}

// One control change reaching the plug-in, taken over by the manager's next tick.
void sendController (KRZelkorAudioProcessor& p, int channel, int cc, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
    p.midiLearn.processMidi (midi);
    // Running the manager's timer here makes the state change happen before this returns, so
    // learnState can be checked straight after.
    p.midiLearn.timerCallback();
}
} // namespace

class EditorMidiLearnTest : public EditorFixture
{
protected:
    void startLearn() { editor->taskbar.onMidiLearn(); }
    int learnState() const { return processor.midiLearn.learnState; }
};

TEST_F (EditorMidiLearnTest, OverlayCoversTheWholeWindowOnTop)
{
    EXPECT_EQ (editor->midiLearnOverlay, nullptr);
    startLearn();

    ASSERT_NE (editor->midiLearnOverlay, nullptr);
    auto& overlay = *editor->midiLearnOverlay;
    EXPECT_EQ (learnState(), MidiLearnManager::waitingForCC);
    EXPECT_EQ (overlay.getParentComponent(), editor.get());
    EXPECT_TRUE (overlay.isVisible());
    // 990 x 660 is the window's opening size, so the overlay starts at the window's full bounds.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 990, 660));
    // Above every face control; only the corner grip, which stays on top, lies higher.
    const auto index = editor->getIndexOfChildComponent (&overlay);
    // The morph knob cover is last among the face controls in child order, so being above it puts
    // the overlay above all of them.
    EXPECT_GT (index, editor->getIndexOfChildComponent (&editor->morphKnobCover));
    // Every child above the overlay must be a resize grip; with none above, the loop checks
    // nothing.
    for (int i = index + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (i)), nullptr);
    EXPECT_TRUE (overlay.cancelButton.isVisible());
    EXPECT_TRUE ((bool) processor.midiLearn.onStateChanged);

    editor->setSize (1800, 1200);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 1800, 1200));
}

TEST_F (EditorMidiLearnTest, ControlsAreFoundByTheirBoundsWhateverCoversThem)
{
    auto& e = *editor;
    startLearn();
    auto& findParamAt = e.midiLearnOverlay->findParamAt;

    const std::pair<juce::Component*, const char*> learnable[] = {
        { &e.morphKnob, "morph" }, { &e.hzKnob, "morph_rate_hz" }, { &e.inKnob, "in_gain" },
        { &e.mixKnob, "mix" }, { &e.outKnob, "out_gain" }, { &e.sourceSelector, "morph_source" },
        { &e.directionSelector, "morph_direction" }, { &e.easingSelector, "morph_easing" },
        { &e.rateSyncSelector, "morph_rate_sync" }, { &e.bypassButton, "bypass" },
    };

    // Source 0 shows the cover over the rate knob once a tick applies it, so the lookups below run
    // with a cover on top.
    setParam (processor, "morph_source", 0.0f);
    EditorTestAccess::tick (e);
    ASSERT_TRUE (e.hzKnobCover.isVisible());

    for (const auto& [control, id] : learnable)
    {
        const auto b = control->getBounds();
        EXPECT_EQ (findParamAt (b.getCentre()), id);
        EXPECT_EQ (findParamAt (b.getTopLeft()), id);
        // Bounds are half-open: the bottom-right corner and the pixel left of the top-left lie
        // outside, so neither may give the id.
        EXPECT_NE (findParamAt (b.getBottomRight()), id);
        EXPECT_NE (findParamAt (b.getTopLeft().translated (-1, 0)), id);
    }

    for (juce::Component* other : { (juce::Component*) &e.slotButtons[3], (juce::Component*) &e.curveDisplay,
                                    (juce::Component*) &e.filterTypeSelector, (juce::Component*) &e.analogToggle,
                                    (juce::Component*) &e.mixField, (juce::Component*) &e.taskbar.presetBox })
        EXPECT_EQ (findParamAt (other->getBounds().getCentre()), juce::String());

    EXPECT_EQ (e.midiLearnOverlay->getParamName ("mix"), processor.apvts.getParameter ("mix")->getName (256));
    EXPECT_EQ (e.midiLearnOverlay->getParamName ("nothing"), juce::String());
}

TEST_F (EditorMidiLearnTest, LearningTheCoveredRateKnobThroughAClick)
{
    startLearn();
    // The mapping keeps channel 2 and controller 64; the value 100 plays no part.
    sendController (processor, 2, 64, 100);
    EXPECT_EQ (learnState(), MidiLearnManager::waitingForControl);
    pump();
    ASSERT_NE (editor->midiLearnOverlay, nullptr);

    auto& overlay = *editor->midiLearnOverlay;
    // The overlay sits at the window's origin, so a knob's window coordinates are also overlay
    // coordinates.
    overlay.mouseDown (clickAt (overlay, editor->hzKnob.getBounds().getCentre().toFloat()));

    EXPECT_EQ (learnState(), MidiLearnManager::mapped);
    const auto& maps = processor.midiLearn.getMappings();
    ASSERT_EQ (maps.size(), 1u);
    EXPECT_EQ (maps[0].paramID, "morph_rate_hz");
    EXPECT_EQ (maps[0].cc, 64);
    EXPECT_EQ (maps[0].channel, 2);

    pump();
    ASSERT_NE (editor->midiLearnOverlay, nullptr);
    EXPECT_TRUE (editor->midiLearnOverlay->okButton.isVisible());
    EXPECT_FALSE (editor->midiLearnOverlay->cancelButton.isVisible());

    // OK ends learning; the overlay goes one message-loop turn later.
    editor->midiLearnOverlay->okButton.onClick();
    EXPECT_EQ (learnState(), MidiLearnManager::idle);
    EXPECT_NE (editor->midiLearnOverlay, nullptr);
    pump();
    EXPECT_EQ (editor->midiLearnOverlay, nullptr);
}

TEST_F (EditorMidiLearnTest, CancelLeavesTheMappingsAndClosesTheOverlay)
{
    startLearn();
    sendController (processor, 1, 7, 1);
    pump();
    editor->midiLearnOverlay->mouseDown (clickAt (*editor->midiLearnOverlay, editor->mixKnob.getBounds().getCentre().toFloat()));
    editor->midiLearnOverlay->okButton.onClick();
    pump();
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);

    startLearn();
    // Cancel while still waiting for a controller ends learning and leaves the mapping already
    // made.
    editor->midiLearnOverlay->cancelButton.onClick();
    pump();

    EXPECT_EQ (editor->midiLearnOverlay, nullptr);
    EXPECT_EQ (learnState(), MidiLearnManager::idle);
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);
    EXPECT_EQ (processor.midiLearn.getMappings()[0].paramID, "mix");
}

TEST_F (EditorMidiLearnTest, StartingAgainReplacesTheOverlay)
{
    startLearn();
    sendController (processor, 1, 20, 1);
    pump();
    juce::Component::SafePointer<MidiLearnOverlay> first (editor->midiLearnOverlay.get());

    startLearn();
    // Starting again deletes the old overlay at once, not on a later turn, and its replacement
    // waits for a controller.
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (editor->midiLearnOverlay, nullptr);
    EXPECT_EQ (learnState(), MidiLearnManager::waitingForCC);
    pump();
    EXPECT_NE (editor->midiLearnOverlay, nullptr);
    EXPECT_TRUE (editor->midiLearnOverlay->cancelButton.isVisible());
}

TEST_F (EditorMidiLearnTest, ClosingDuringLearningLeavesTheStateAndReachesNothingLater)
{
    startLearn();
    // A refresh already posted must find the window gone.
    sendController (processor, 1, 30, 1);
    closeEditor();

    // Closing the window clears the manager's callback, so its later changes reach no deleted
    // overlay.
    EXPECT_FALSE ((bool) processor.midiLearn.onStateChanged);
    // The controller had already moved the manager on, and closing the window does not stop
    // learning.
    EXPECT_EQ (learnState(), MidiLearnManager::waitingForControl);
    pump();

    processor.midiLearn.stopLearn();
    pump();

    openEditor();
    EXPECT_EQ (editor->midiLearnOverlay, nullptr);
    startLearn();
    EXPECT_EQ (learnState(), MidiLearnManager::waitingForCC);
    EXPECT_NE (editor->midiLearnOverlay, nullptr);
}

TEST_F (EditorMidiLearnTest, ClearAllMappingsEmptiesTheSavedMappings)
{
    startLearn();
    sendController (processor, 3, 11, 1);
    // Assigning by id maps the learned controller to out_gain without clicking the overlay.
    processor.midiLearn.assignLearnedCC ("out_gain");
    processor.midiLearn.stopLearn();
    pump();
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);

    editor->taskbar.onClearMidiMappings();

    EXPECT_TRUE (processor.midiLearn.getMappings().empty());
    EXPECT_EQ (editor->midiLearnOverlay, nullptr);

    juce::MemoryBlock block;
    // The saved state is binary XML whose PARAMETERS element keeps a MIDI_MAPPINGS child even when
    // empty, so the cleared list is saved as zero entries.
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    auto* params = xml->getChildByName ("PARAMETERS");
    ASSERT_NE (params, nullptr);
    auto* mappings = params->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (mappings, nullptr);
    EXPECT_EQ (mappings->getNumChildElements(), 0);
}
