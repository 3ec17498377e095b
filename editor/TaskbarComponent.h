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

    using MenuLauncher = std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)>;
    using FileDialogLauncher = std::function<void (const FileDialog&, std::function<void (const juce::File&)>)>;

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

    juce::TextButton menuButton;
    juce::ComboBox presetBox;
    juce::TextButton prevButton;
    juce::TextButton nextButton;

    BurgerMenuButtonLookAndFeel menuLookAndFeel;
    PresetDropdownLookAndFeel dropdownLookAndFeel;
    PresetNavButtonLookAndFeel navLookAndFeel;

    // How the menu and the file dialogs are put on screen; both run asynchronously.
    // Tests replace them so that nothing opens, and answer the callbacks themselves.
    MenuLauncher launchMenu;
    FileDialogLauncher launchFileDialog;

private:
    void selectPrevious();
    void selectNext();
    void presetBoxChanged();
    void menuItemChosen (int itemId);
    void saveTo (const juce::File& chosen);
    void loadFrom (const juce::File& chosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskbarComponent)
};
