#include "TaskbarComponent.h"

#include "PluginProcessor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

TaskbarComponent::DialogHandle showFileChooser (const TaskbarComponent::FileDialog& dialog,
                                                std::function<void (const juce::File&)> onResult)
{
    auto chooser = std::make_shared<juce::FileChooser> (dialog.title, dialog.initialFolder, dialog.pattern);

    // The callback must not hold the chooser: whoever holds the returned handle
    // decides how long the dialog stays up, and dropping it closes the dialog.
    chooser->launchAsync (dialog.flags, [onResult = std::move (onResult)] (const juce::FileChooser& fc)
    {
        onResult (fc.getResult());
    });

    return chooser;
}

// Deletes the box if it is still up; once answered, the framework has deleted it.
struct OpenAlertWindow
{
    juce::Component::SafePointer<juce::AlertWindow> window;

    ~OpenAlertWindow()
    {
        delete window.getComponent();
    }
};

TaskbarComponent::DialogHandle showAlertWindow (const TaskbarComponent::MessageBox& box,
                                                juce::Component* pluginWindow,
                                                std::function<void (int)> onResult)
{
    auto* window = new juce::AlertWindow (box.title, box.message, box.icon, pluginWindow);
    const auto numButtons = box.buttons.size();

    for (int i = 0; i < numButtons; ++i)
        window->addButton (box.buttons[i], i + 1,
                           i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                           i == numButtons - 1 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);

    auto handle = std::make_shared<OpenAlertWindow>();
    handle->window = window;
    return handle;
}

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

// Writes beside the target first and then renames, so a failed write leaves the
// old file whole; says why when it fails.
juce::Result replaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (target.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen())
            return out.getStatus();

        out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (std::strerror (errno));

    return juce::Result::ok();
}
} // namespace

TaskbarComponent::TaskbarComponent (KRZelkorAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : apvts (state),
      presetManager (std::make_unique<PresetManager> (processor)),
      launchMenu (showMenuOnScreen),
      launchFileDialog (showFileChooser),
      launchMessageBox ([this] (const MessageBox& box, std::function<void (int)> onResult)
                        {
                            return showAlertWindow (box, menuButton.getParentComponent(), std::move (onResult));
                        })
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
    presetBox.launchMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)
    {
        launchMenu (std::move (menu), std::move (options), std::move (onResult));
    };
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

void TaskbarComponent::PresetBox::showPopup()
{
    if (! launchMenu)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // The framework's list, with the same ticks, look and placement; only the
    // answer is handled here.
    auto menu = *getRootMenu();
    const auto shownId = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            it.getItem().isTicked = it.getItem().itemID == shownId;

    juce::Label* label = nullptr;

    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;

    jassert (label != nullptr);
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);

    juce::Component::SafePointer<PresetBox> safeThis (this);

    launchMenu (menu, lf.getOptionsForComboBoxPopupMenu (*this, *label), [safeThis] (int result)
    {
        if (safeThis == nullptr)
            return;

        safeThis->hidePopup();

        if (result == 0)
            return;

        // A pick of the shown item changes nothing in the box, so it is reported here.
        if (result == safeThis->getSelectedId())
        {
            if (safeThis->onChange)
                safeThis->onChange();
        }
        else
        {
            safeThis->setSelectedId (result, juce::sendNotificationSync);
        }
    });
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

    fileDialog = launchFileDialog ({ "Save Preset", pm.userPresetFolder, "*" + pm.presetExtension,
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

    fileDialog = launchFileDialog ({ "Load Preset", pm.userPresetFolder, "*" + pm.presetExtension,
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

    const auto& pm = *presetManager;
    const auto target = chosen.hasFileExtension (pm.presetExtension) ? chosen
                                                                       : chosen.withFileExtension (pm.presetExtension);

    if (! target.existsAsFile())
    {
        writePresetFile (target);
        return;
    }

    // Asked about the file really written, which may differ from the typed name.
    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);

    messageBox = launchMessageBox ({ juce::MessageBoxIconType::QuestionIcon, "Replace Preset",
                                     quoted (target.getFileName()) + " already exists in "
                                         + quoted (target.getParentDirectory().getFullPathName())
                                         + ". Do you want to replace it?",
                                     { "Yes", "No" } },
                                   [this, safeButton, target] (int answer)
                                   {
                                       if (safeButton != nullptr && answer == 1)
                                           writePresetFile (target);
                                   });
}

void TaskbarComponent::writePresetFile (const juce::File& target)
{
    auto& pm = *presetManager;

    // Written before the name changes: the file carries the name that was current.
    juce::MemoryBlock block;
    pm.processor.writePresetBlock (block);

    const auto written = replaceFileWith (target, block);

    if (written.wasOk())
    {
        pm.currentName = target.getFileNameWithoutExtension();
        pm.persistName();
        pm.rescan();
    }
    else
    {
        messageBox = launchMessageBox ({ juce::MessageBoxIconType::WarningIcon, "Preset Not Saved",
                                         "The preset could not be saved as " + quoted (target.getFileName()) + " in "
                                             + quoted (target.getParentDirectory().getFullPathName()) + ": "
                                             + written.getErrorMessage(),
                                         { "OK" } },
                                       [] (int) {});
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

        if (PresetManager::readPresetFile (chosen, block))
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
