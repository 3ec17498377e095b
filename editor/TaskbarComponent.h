#pragma once

#include "BurgerMenuButtonLookAndFeel.h"
#include "PresetDropdownLookAndFeel.h"
#include "PresetManager.h"
#include "PresetNavButtonLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class KRZelkorAudioProcessor;

/** The preset bar: previous and next buttons, the preset box and the menu button,
    with the preset list behind them. A plain class: the editor adds the four
    controls to itself and lays them out. Message thread only.
*/
class TaskbarComponent
{
public:
    // What a save or load dialog is opened with.
    struct FileDialog
    {
        juce::String title;
        juce::File initialFolder;
        juce::String pattern;
        int flags = 0;
    };

    // What a question or a message in the plug-in window is opened with.
    struct MessageBox
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
        juce::String title;
        juce::String message;
        juce::StringArray buttons;
    };

    // Whatever keeps an open dialog on screen: dropping it closes the dialog.
    using DialogHandle = std::shared_ptr<void>;

    using MenuLauncher = std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)>;
    using FileDialogLauncher = std::function<DialogHandle (const FileDialog&, std::function<void (const juce::File&)>)>;
    // The answer is the chosen button's position plus one, or 0 when the box was closed otherwise.
    using MessageBoxLauncher = std::function<DialogHandle (const MessageBox&, std::function<void (int)>)>;

    /** The preset box. It reports a pick from its list even when the picked item is
        the one already shown (the framework's box reports only changes), so that
        choosing the shown preset reloads it like any other pick. */
    class PresetBox : public juce::ComboBox
    {
    public:
        void showPopup() override;

        // The open list stays where it opened, as wide as the box was: a box that the
        // window's layout moves or resizes closes it.
        void moved() override;
        void resized() override;

        MenuLauncher launchMenu;
    };

    /** The menu button: like the preset list, its open menu closes when the window's layout
        moves or resizes the button. */
    class MenuButton : public juce::TextButton
    {
    public:
        void moved() override;
        void resized() override;

        // Whether the menu it opened is still up.
        bool menuOpen = false;

    private:
        void closeMenu();
    };

    TaskbarComponent (KRZelkorAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts);
    ~TaskbarComponent();

    void updatePresetDisplay();
    void showBurgerMenu();
    void savePresetDialog();
    void loadPresetDialog();

    std::function<void()> onMidiLearn;
    std::function<void()> onClearMidiMappings;

private:
    juce::AudioProcessorValueTreeState& apvts;

public:
    std::unique_ptr<PresetManager> presetManager;

    MenuButton menuButton;
    PresetBox presetBox;
    juce::TextButton prevButton;
    juce::TextButton nextButton;

    BurgerMenuButtonLookAndFeel menuLookAndFeel;
    PresetDropdownLookAndFeel dropdownLookAndFeel;
    PresetNavButtonLookAndFeel navLookAndFeel;

    // How the menus, the file dialogs and the message boxes are put on screen; all
    // run asynchronously. Tests replace them so that nothing opens, and answer the
    // callbacks themselves.
    MenuLauncher launchMenu;
    FileDialogLauncher launchFileDialog;
    MessageBoxLauncher launchMessageBox;

private:
    void selectPrevious();
    void selectNext();
    void presetBoxChanged();
    void menuItemChosen (int itemId);
    void saveTo (const juce::File& chosen);
    void writePresetFile (const juce::File& target);
    void loadFrom (const juce::File& chosen);

    // The open file dialog and message box. Held here, not by their callbacks, so
    // that they close with the window instead of answering into nothing.
    DialogHandle fileDialog;
    DialogHandle messageBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskbarComponent)
};
