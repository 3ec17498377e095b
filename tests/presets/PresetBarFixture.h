#pragma once

#include "PresetTestSupport.h"
#include "TaskbarComponent.h"

namespace zelkor::test
{
// The preset bar in a temporary home folder. Its menus, file dialogs and message
// boxes are answered by the test instead of appearing on screen: each launcher
// keeps what it was asked to show, with the callback that answers it.
class PresetBarFixture : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    KRZelkorAudioProcessor processor;

    // The buttons of the replace question.
    enum Answer { closed = 0, yes = 1, no = 2 };

    // What a launcher handed out; the dialog is open while the bar holds on to it.
    struct OpenedDialog
    {
        TaskbarComponent::FileDialog dialog;
        std::function<void (const juce::File&)> answer;
        std::weak_ptr<void> handle;
    };

    struct OpenedMessage
    {
        TaskbarComponent::MessageBox box;
        std::function<void (int)> answer;
        std::weak_ptr<void> handle;
    };

    struct OpenedMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> answer;
    };

    std::vector<OpenedDialog> dialogs;
    std::vector<OpenedMessage> messages;
    std::vector<OpenedMenu> menus;

    juce::File userFolder() const
    {
        return home.presetFolder();
    }

    std::unique_ptr<TaskbarComponent> makeBar()
    {
        auto bar = std::make_unique<TaskbarComponent> (processor, processor.apvts);
        bar->launchMenu = [this] (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> cb)
        {
            menus.push_back ({ std::move (m), std::move (o), std::move (cb) });
        };
        bar->launchFileDialog = [this] (const TaskbarComponent::FileDialog& d, std::function<void (const juce::File&)> cb)
        {
            auto handle = std::make_shared<int>();
            dialogs.push_back ({ d, std::move (cb), handle });
            return TaskbarComponent::DialogHandle (handle);
        };
        bar->launchMessageBox = [this] (const TaskbarComponent::MessageBox& b, std::function<void (int)> cb)
        {
            auto handle = std::make_shared<int>();
            messages.push_back ({ b, std::move (cb), handle });
            return TaskbarComponent::DialogHandle (handle);
        };
        return bar;
    }

    // Chooses a menu item as the user would: open the menu, answer it.
    void chooseMenuItem (TaskbarComponent& bar, int itemId)
    {
        bar.showBurgerMenu();
        ASSERT_FALSE (menus.empty());
        menus.back().answer (itemId);
    }

    void saveAs (TaskbarComponent& bar, const juce::File& chosen)
    {
        chooseMenuItem (bar, 1);
        ASSERT_FALSE (dialogs.empty());
        dialogs.back().answer (chosen);
    }

    void loadFrom (TaskbarComponent& bar, const juce::File& chosen)
    {
        chooseMenuItem (bar, 2);
        ASSERT_FALSE (dialogs.empty());
        dialogs.back().answer (chosen);
    }

    juce::String presetName() const
    {
        return processor.apvts.state.getProperty ("presetName").toString();
    }
};
} // namespace zelkor::test
