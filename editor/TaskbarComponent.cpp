#include "TaskbarComponent.h"

#include "PluginProcessor.h"

namespace
{
enum MenuItem
{
    savePreset = 1,
    loadPreset,
    resetToDefault,
    midiLearn,
    clearMidiMappings
};

void showMenuOnScreen (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)
{
    menu.showMenuAsync (options, std::move (onResult));
}

void showFileChooser (const TaskbarComponent::FileDialog& dialog, std::function<void (const juce::File&)> onResult)
{
    auto chooser = std::make_shared<juce::FileChooser> (dialog.title, dialog.initialFolder, dialog.pattern);

    // The callback keeps the chooser alive until the dialog has answered.
    chooser->launchAsync (dialog.flags, [chooser, onResult = std::move (onResult)] (const juce::FileChooser& fc)
    {
        onResult (fc.getResult());
    });
}
} // namespace

TaskbarComponent::TaskbarComponent (KRZelkorAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : apvts (state),
      presetManager (std::make_unique<PresetManager> (processor)),
      launchMenu (showMenuOnScreen),
      launchFileDialog (showFileChooser)
{
    menuButton.setLookAndFeel (&menuLookAndFeel);
    presetBox.setLookAndFeel (&dropdownLookAndFeel);
    prevButton.setLookAndFeel (&navLookAndFeel);
    nextButton.setLookAndFeel (&navLookAndFeel);

    for (juce::Component* c : { (juce::Component*) &menuButton, (juce::Component*) &presetBox,
                                (juce::Component*) &prevButton, (juce::Component*) &nextButton })
        c->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    menuButton.onClick = [this] { showBurgerMenu(); };
    presetBox.onChange = [this] { presetBoxChanged(); };
    prevButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };

    const auto name = apvts.state.getProperty ("presetName").toString();

    if (name.isNotEmpty())
    {
        presetManager->currentName = name;
        presetManager->rescan();
    }

    updatePresetDisplay();
}

TaskbarComponent::~TaskbarComponent()
{
    menuButton.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    prevButton.setLookAndFeel (nullptr);
    nextButton.setLookAndFeel (nullptr);
}

void TaskbarComponent::updatePresetDisplay()
{
    const auto& pm = *presetManager;
    const auto n = (int) pm.entries.size();

    presetBox.clear (juce::dontSendNotification);
    presetBox.addItem ("Default", 1);

    for (int i = 0; i < n; ++i)
        presetBox.addItem (pm.entries[(size_t) i].name, i + 2);

    if (pm.currentIndex >= 0 && pm.currentIndex < n)
        presetBox.setSelectedId (pm.currentIndex + 2, juce::dontSendNotification);
    else if (pm.currentName == "Default")
        presetBox.setSelectedId (1, juce::dontSendNotification);
    else
        presetBox.setText (pm.currentName, juce::dontSendNotification);
}

void TaskbarComponent::selectPrevious()
{
    auto& pm = *presetManager;
    const auto n = (int) pm.entries.size();

    if (n == 0)
    {
        pm.loadDefaultPreset();
    }
    else
    {
        const auto i = pm.currentIndex >= 0 ? (pm.currentIndex - 1 + n) % n : n - 1;
        pm.loadPresetAtIndex (i);
    }

    updatePresetDisplay();
}

void TaskbarComponent::selectNext()
{
    auto& pm = *presetManager;
    const auto n = (int) pm.entries.size();

    if (n == 0)
    {
        pm.loadDefaultPreset();
    }
    else
    {
        const auto i = pm.currentIndex >= 0 ? (pm.currentIndex + 1) % n : 0;
        pm.loadPresetAtIndex (i);
    }

    updatePresetDisplay();
}

void TaskbarComponent::presetBoxChanged()
{
    const auto k = presetBox.getSelectedItemIndex();

    // The box already shows the choice, so it is not refilled here.
    if (k == 0)
        presetManager->loadDefaultPreset();
    else if (k > 0)
        presetManager->loadPresetAtIndex (k - 1);
}

void TaskbarComponent::showBurgerMenu()
{
    juce::PopupMenu menu;
    menu.addItem (savePreset, "Save Preset...");
    menu.addItem (loadPreset, "Load Preset...");
    menu.addItem (resetToDefault, "Reset to Default");
    menu.addSeparator();
    menu.addItem (midiLearn, "MIDI Learn...");
    menu.addItem (clearMidiMappings, "Clear All MIDI Mappings");
    menu.setLookAndFeel (&menuLookAndFeel);

    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);

    launchMenu (menu, juce::PopupMenu::Options().withTargetComponent (&menuButton),
                [this, safeButton] (int result)
                {
                    // The window may have closed while the menu was open.
                    if (safeButton != nullptr)
                        menuItemChosen (result);
                });
}

void TaskbarComponent::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case savePreset:
            savePresetDialog();
            break;

        case loadPreset:
            loadPresetDialog();
            break;

        case resetToDefault:
            presetManager->loadDefaultPreset();
            updatePresetDisplay();
            break;

        case midiLearn:
            if (onMidiLearn)
                onMidiLearn();
            break;

        case clearMidiMappings:
            if (onClearMidiMappings)
                onClearMidiMappings();
            break;

        default:
            break;
    }
}

void TaskbarComponent::savePresetDialog()
{
    const auto& pm = *presetManager;
    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);

    launchFileDialog ({ "Save Preset", pm.userPresetFolder, "*" + pm.presetExtension,
                        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles },
                      [this, safeButton] (const juce::File& chosen)
                      {
                          if (safeButton != nullptr)
                              saveTo (chosen);
                      });
}

void TaskbarComponent::loadPresetDialog()
{
    const auto& pm = *presetManager;
    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);

    launchFileDialog ({ "Load Preset", pm.userPresetFolder, "*" + pm.presetExtension,
                        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                      [this, safeButton] (const juce::File& chosen)
                      {
                          if (safeButton != nullptr)
                              loadFrom (chosen);
                      });
}

void TaskbarComponent::saveTo (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    auto& pm = *presetManager;
    const auto target = chosen.hasFileExtension (pm.presetExtension) ? chosen
                                                                       : chosen.withFileExtension (pm.presetExtension);

    // Written before the name changes: the file carries the name that was current.
    juce::MemoryBlock block;
    pm.processor.writePresetBlock (block);

    if (target.replaceWithData (block.getData(), block.getSize()))
    {
        pm.currentName = target.getFileNameWithoutExtension();
        pm.persistName();
        pm.rescan();
    }

    updatePresetDisplay();
}

void TaskbarComponent::loadFrom (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return;

    auto& pm = *presetManager;

    if (chosen.hasFileExtension (pm.presetExtension))
    {
        juce::MemoryBlock block;

        if (chosen.loadFileAsData (block))
            pm.processor.loadPresetBlock (block.getData(), (int) block.getSize());

        // An unreadable file still becomes the current preset by name.
        pm.currentName = chosen.getFileNameWithoutExtension();
        pm.persistName();

        pm.currentIndex = -1;

        for (size_t i = 0; i < pm.entries.size(); ++i)
        {
            if (pm.entries[i].file.getFullPathName().equalsIgnoreCase (chosen.getFullPathName()))
            {
                pm.currentIndex = (int) i;
                break;
            }
        }
    }

    updatePresetDisplay();
}
