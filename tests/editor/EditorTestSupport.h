#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <memory>

// Reaches the window's private timer the way the message loop would.
struct EditorTestAccess
{
    static void tick (KRZelkorAudioProcessorEditor& e) { e.timerCallback(); }
    static bool timerRunning (KRZelkorAudioProcessorEditor& e) { return e.isTimerRunning(); }
    static int timerInterval (KRZelkorAudioProcessorEditor& e) { return e.getTimerInterval(); }
    static void hostWindowViewable (KRZelkorAudioProcessorEditor& e, bool viewable) { e.hostWindowViewable (viewable); }
};

namespace editor_testing
{
// A processor with its window open, closed the way the host's wrapper does it.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(); }
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset (dynamic_cast<KRZelkorAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        // Shown, as the host's wrapper shows it: a hidden window's ticks do nothing.
        editor->setVisible (true);
    }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    void tick() { EditorTestAccess::tick (*editor); }

    KRZelkorAudioProcessor processor;
    std::unique_ptr<KRZelkorAudioProcessorEditor> editor;
};

using testing_support::setParam;

// Counts clicks of the buttons it listens to.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// A left-button event at pos of a gesture that began at down; clicks 0 for a wheel turn, with no button held.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto mods = clicks > 0 ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, clicks, pos != down);
}

inline float plainValue (KRZelkorAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}
} // namespace editor_testing
