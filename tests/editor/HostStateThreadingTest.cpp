#include "CurveDisplayTestAccess.h"
#include "EditorTestSupport.h"
#include "engine/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// A host that saves and loads on a thread of its own (on Linux, the wrapper's message thread
// is not the host's until an editor attaches to its run loop) while automation moves
// parameters, the framework's timers run and the user edits in the open window. Meant for the
// sanitizer builds too; in a plain build a torn tree shows as a crash or a state that does not
// reload as it was saved.
namespace
{
using namespace state_test;
using Access = zelkor::CurveDisplayTestAccess;

// Makes every notification through a tree take a while, so that two threads notifying through
// one tree at once overlap instead of missing each other.
struct SlowListener : juce::ValueTree::Listener
{
    static void pause() { std::this_thread::sleep_for (std::chrono::microseconds (20)); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { pause(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { pause(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { pause(); }
    void valueTreeRedirected (juce::ValueTree&) override { pause(); }
};

bool samePatch (const std::vector<zelkor::FilterDef>& a, const std::vector<zelkor::FilterDef>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].on != b[i].on || a[i].analog != b[i].analog || a[i].type != b[i].type
            || a[i].points.size() != b[i].points.size())
            return false;

        for (size_t k = 0; k < a[i].points.size(); ++k)
            if (a[i].points[k].freq != b[i].points[k].freq || a[i].points[k].gain != b[i].points[k].gain
                || a[i].points[k].q != b[i].points[k].q)
                return false;
    }

    return true;
}

class HostStateThreading : public editor_testing::EditorFixture
{
protected:
    juce::Image paintDisplay()
    {
        auto& display = editor->curveDisplay;
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        display.paint (g);
        return image;
    }

    juce::MouseEvent eventAt (juce::Point<float> pos, juce::ModifierKeys mods, int clicks = 1)
    {
        auto& display = editor->curveDisplay;
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &display, &display, now, pos, now, clicks, false);
    }
};

TEST_F (HostStateThreading, SavesAndLoadsOnTheHostsThreadMeetEveryEditWhole)
{
    // What the host loads: a state with mappings and a drawn slot, and a plain one.
    KRZelkorAudioProcessor source;
    source.prepareToPlay (48000.0, 256);
    learn (source, 0xB0, 7, "mix");
    learn (source, 0xB1, 20, "morph");
    source.setFilterPath (4, { { 200.0f, 4.0f, 1.0f }, { 900.0f, -6.0f, 2.0f }, { 4000.0f, 3.0f, 0.8f } });
    source.setFilterOn (4, true);
    const auto mapped = stateOf (source);
    KRZelkorAudioProcessor fresh;
    const auto plain = stateOf (fresh);

    processor.prepareToPlay (48000.0, 256);
    auto& display = editor->curveDisplay;
    ASSERT_FALSE (display.getBounds().isEmpty());
    std::function<void (int)> pendingMenu;
    Access::setMenuPresenter (display, [&pendingMenu] (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                                       std::function<void (int)> callback)
                              { pendingMenu = std::move (callback); });

    SlowListener slow;
    processor.apvts.state.addListener (&slow);
    processor.trees.withPaths ([&slow] (juce::ValueTree& paths) { paths.addListener (&slow); });

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> hostRounds { 0 };

    // The wrapper applies the host's automation on the audio thread before each block.
    std::thread audio ([&]
    {
        const char* const automated[] = { "mix", "morph", "in_gain" };
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int n = 0; ! stop.load(); ++n)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto* parameter = processor.apvts.getParameter (automated[k]);
                const auto value = 0.5f + 0.4f * std::sin (0.05f * (float) n + (float) k);
                parameter->setValue (value);
                parameter->sendValueChangedMessageToListeners (value);
            }

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + n % 2, 30 + n % 8, n & 127), 0);

            for (int s = 0; s < 256; ++s)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, s, 0.1f * std::sin (0.03f * (float) (s + c)));

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    std::thread host ([&]
    {
        for (int n = 0; ! stop.load(); ++n)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto& block = n % 3 == 0 ? mapped : (n % 3 == 1 ? plain : saved);
            processor.setStateInformation (block.getData(), (int) block.getSize());
            hostRounds.fetch_add (1);
        }
    });

    const char* const learnable[] = { "mix", "morph", "out_gain", "in_gain", "morph_rate_hz" };
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    auto& presets = *editor->taskbar.presetManager;
    int round = 0;

    // A node of the display, as last painted; none when every slot is off.
    auto pickNode = [&] () -> const zelkor::CurveDisplay::NodeRef*
    {
        paintDisplay();
        const auto& nodes = Access::nodes (display);
        return nodes.empty() ? nullptr : &nodes[(size_t) round % nodes.size()];
    };

    // The editor's ways of changing the patch, the preset and the mappings.
    const std::vector<std::function<void()>> edits {
        [&] // drag a node
        {
            if (const auto* node = pickNode())
            {
                const auto at = node->position;
                display.mouseDown (eventAt (at, left));
                display.mouseDrag (eventAt (at.translated (30.0f, (float) (round % 40) - 20.0f), left));
                display.mouseDrag (eventAt (at.translated (60.0f, 10.0f), left));
                display.mouseUp (eventAt (at.translated (60.0f, 10.0f), {}));
            }
        },
        [&] // draw a path
        {
            if (const auto* node = pickNode())
            {
                const auto at = node->position.translated (14.0f, 0.0f);
                display.mouseDown (eventAt (at, left));

                for (int i = 1; i <= 6; ++i)
                    display.mouseDrag (eventAt (at.translated (25.0f * (float) i, 12.0f * std::sin ((float) i)), left));

                display.mouseUp (eventAt (at.translated (150.0f, 0.0f), {}));
            }
        },
        [&] // wheel
        {
            if (const auto* node = pickNode())
            {
                juce::MouseWheelDetails wheel {};
                wheel.deltaY = round % 2 == 0 ? 0.3f : -0.3f;
                display.mouseWheelMove (eventAt (node->position, {}, 0), wheel);
            }
        },
        [&] // double-click on empty space switches a slot on
        {
            paintDisplay();
            const auto area = Access::plotArea (display);
            display.mouseDoubleClick (eventAt ({ area.getX() + (float) (round % 7 + 1) * area.getWidth() / 8.0f,
                                                 area.getY() + 7.0f }, left, 2));
        },
        [&] // the slot menu
        {
            if (const auto* node = pickNode())
            {
                pendingMenu = nullptr;
                display.mouseDown (eventAt (node->position, right));

                if (pendingMenu)
                {
                    const int results[] = { 300 + round % 7, 200, 201, 202 };
                    pendingMenu (results[(round / 5) % 4]);
                }
            }
        },
        [&] // the selected slot's fields, type and analog switch
        {
            editor->qField.setValue (0.5f + (float) (round % 9));
            editor->gainField.setValue ((float) (round % 13) - 6.0f);
            editor->filterTypeSelector.onChoose (round % 8);
            editor->analogToggle.setToggleState (! editor->analogToggle.getToggleState(), juce::dontSendNotification);
            editor->analogToggle.onClick();
            editor->slotButtons[(size_t) (round % zelkor::kNumSlots)].onClick();
        },
        [&] // presets
        {
            if (round % 3 == 0)
                presets.loadDefaultPreset();
            else
                presets.loadPresetAtIndex (round % (int) presets.entries.size());
        },
        [&] // MIDI learn
        {
            auto& manager = processor.midiLearn;

            if (round % 5 == 0)
                manager.clearAllMappings();
            else if (manager.learnState == MidiLearnManager::waitingForControl)
                manager.assignLearnedCC (learnable[round % 5]);
            else
                manager.beginLearn();
        },
    };

    // Long enough for every edit to meet saves and loads many times over, in any build.
    const auto end = juce::Time::getMillisecondCounter() + 1500;

    for (; juce::Time::getMillisecondCounter() < end || round < 2 * (int) edits.size() || hostRounds.load() < 20
           || blocks.load() < 20;
         ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        edits[(size_t) round % edits.size()]();
    }

    stop.store (true);
    audio.join();
    host.join();
    processor.midiLearn.stopLearn();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    processor.apvts.state.removeListener (&slow);
    processor.trees.withPaths ([&slow] (juce::ValueTree& paths) { paths.removeListener (&slow); });

    // Whatever happened last, the instance is whole: its patch is the one its tree holds, its
    // mappings are the ones it saves, and what it saves reloads as it was.
    const auto saved = stateOf (processor);
    KRZelkorAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (textOf (stateOf (reopened)) == textOf (saved));
    EXPECT_EQ (mappingsText (reopened.midiLearn), mappingsText (processor.midiLearn));
    EXPECT_TRUE (samePatch (*processor.getSnapshot(), *reopened.getSnapshot()));
}
} // namespace
