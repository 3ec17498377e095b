/*
 * The preset bar: a menu button, a preset box, and previous and next buttons that drive a
 * PresetManager and show its list. Menus, file dialogs and message boxes open only through the
 * launchMenu, launchFileDialog and launchMessageBox callables, which are set here to the
 * framework's own. The handles those calls return are kept in fileDialog and messageBox. Saving
 * resolves links, asks before replacing an existing file, writes atomically and rescans.
 * updatePresetDisplay refills the box with Default as id 1 and entry i as id i + 2.
 */
#include "TaskbarComponent.h"

#include "PluginProcessor.h"
#include "PresetFile.h"

#include <cmath>

namespace
{
// Ids start at 1 because a menu dismissed with no choice reports 0, and menuItemChosen lets 0 fall
// to its default case.
enum MenuItem
{
    savePreset = 1,
    loadPreset,
    resetToDefault,
    midiLearn,
    clearMidiMappings
};

// The default launchMenu opens the menu asynchronously and hands the chosen id, or 0, to onResult.
void showMenuOnScreen (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)
{
    menu.showMenuAsync (options, std::move (onResult));
}

// The returned handle is the chooser itself. A cancelled dialog gives onResult an empty File,
// which saveTo and loadFrom both turn away.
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
    // The buttons return 1, 2 and so on in order. The first also answers Return and the last
    // answers Escape, so for Yes and No, Return gives 1 and Escape gives 2; a lone OK takes both
    // keys.
    auto* window = new juce::AlertWindow (box.title, box.message, box.icon, pluginWindow);
    const auto numButtons = box.buttons.size();

    for (int i = 0; i < numButtons; ++i)
        window->addButton (box.buttons[i], i + 1,
                           i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                           i == numButtons - 1 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // The box is modal, takes keyboard focus and is deleted by the framework when dismissed, which
    // is why the handle keeps only a SafePointer to it.
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);

    auto handle = std::make_shared<OpenAlertWindow>();
    handle->window = window;
    return handle;
}

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

// At most maxChars characters: the start and the end of s around an ellipsis.
juce::String elideMiddle (const juce::String& s, int maxChars)
{
    // With maxChars 7, tail is 3 and head is 3, so "abcdefghij" becomes "abc…hij", seven
    // characters counting the ellipsis. An odd spare character goes to the head.
    if (s.length() <= maxChars)
        return s;

    const auto tail = (maxChars - 1) / 2;
    const auto head = maxChars - 1 - tail;
    return s.substring (0, head) + juce::String::charToString ((juce::juce_wchar) 0x2026) + s.substring (s.length() - tail);
}

// Whether the framework's alert shows this text within the given width. It
// wraps the text at words into a column of at most 300 + 2 * sqrt (font height
// * text width) pixels, or wider for a longer word, and adds 120 for its icon
// and margins.
bool alertFits (const juce::String& title, const juce::String& message, int width)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto font = lf.getAlertWindowMessageFont();
    const auto textWidth = (float) juce::jmax (font.getStringWidth (message), font.getStringWidth (title));
    auto column = 300.0f + 2.0f * std::sqrt (font.getHeight() * textWidth);

    for (const auto& word : juce::StringArray::fromTokens (message, " \n", {}))
        column = juce::jmax (column, font.getStringWidthFloat (word));

    for (const auto& word : juce::StringArray::fromTokens (title, " ", {}))
        column = juce::jmax (column, lf.getAlertWindowTitleFont().getStringWidthFloat (word));

    return column + 120.0f <= (float) width;
}

// The message about a file, with its name and folder shortened in the middle as
// far as needed for the alert to fit the plug-in window; the rest stays whole.
juce::String messageFittingWindow (const juce::String& title, const juce::Component* window,
                                   const std::function<juce::String (const juce::String&, const juce::String&)>& message,
                                   const juce::File& file)
{
    const auto name = file.getFileName();
    const auto folder = file.getParentDirectory().getFullPathName();
    auto text = message (name, folder);

    // With no window to fit, the names stay whole.
    if (window == nullptr)
        return text;

    // The full text is tried first. keep then starts one below the longer of name and folder, so
    // at first only that one is shortened. Each pass cuts keep by about a fifth and by at least
    // one: from 99 it goes 79, 63, 50, 40, 32, 25, 20, 16, 12. The loop stops once keep would fall
    // below 12, and the last text is used even if it still does not fit.
    for (int keep = juce::jmax (name.length(), folder.length()) - 1; keep >= 12 && ! alertFits (title, text, window->getWidth());
         keep = juce::jmin (keep - 1, keep * 4 / 5))
        text = message (elideMiddle (name, keep), elideMiddle (folder, keep));

    return text;
}
} // namespace

TaskbarComponent::TaskbarComponent (KRZelkorAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : apvts (state),
      presetManager (std::make_unique<PresetManager> (processor)),
      launchMenu (showMenuOnScreen),
      launchFileDialog (showFileChooser),
      launchMessageBox ([this] (const MessageBox& box, std::function<void (int)> onResult)
                        {
                            // The alert's parent is looked up each time a box opens, so the box
                            // goes on whatever component holds the bar at that moment.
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
    // The box's list goes through the same launchMenu as the burger menu, so replacing launchMenu
    // reroutes both.
    presetBox.launchMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)
    {
        launchMenu (std::move (menu), std::move (options), std::move (onResult));
    };
    prevButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };

    // A restored session's preset name comes from the parameter state, and rescan then finds its
    // place in the list. An empty name leaves the manager's Default in place.
    const auto name = processor.trees.withParameters ([] (const juce::ValueTree& state)
    {
        return state.getProperty ("presetName").toString();
    });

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
    // Without a launcher, the box shows the framework's own popup.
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

    // The text label, taken as the last Label child, anchors the framework's popup placement, and
    // the box is expected to have one.
    juce::Label* label = nullptr;

    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;

    jassert (label != nullptr);
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);

    juce::Component::SafePointer<PresetBox> safeThis (this);

    // The SafePointer keeps the answer from touching a box deleted while the menu was up.
    // hidePopup runs on every answer, including 0 for a dismissed menu.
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
            // Another item is selected with a synchronous notification, so onChange runs before
            // this callback returns.
            safeThis->setSelectedId (result, juce::sendNotificationSync);
        }
    });
}

void TaskbarComponent::PresetBox::moved()
{
    juce::ComboBox::moved();
    hidePopup();
}

void TaskbarComponent::PresetBox::resized()
{
    juce::ComboBox::resized();
    hidePopup();
}

void TaskbarComponent::MenuButton::moved()
{
    juce::TextButton::moved();
    closeMenu();
}

void TaskbarComponent::MenuButton::resized()
{
    juce::TextButton::resized();
    closeMenu();
}

// dismissAllActiveMenus closes every popup menu open in the process, so it runs only while this
// button's menu is flagged open.
void TaskbarComponent::MenuButton::closeMenu()
{
    if (menuOpen)
    {
        menuOpen = false;
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

// The box is cleared and refilled without notifications, so a refresh never calls
// presetBoxChanged. With three entries and currentIndex 1, the box selects id 3. A name that is
// not listed and is not Default shows as plain text with nothing selected.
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
        // Back one step with wrap-around: with five entries, 0 goes to 4, and from -1 (Default or
        // an unlisted preset) it starts at the last entry.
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
        // Forward one step with wrap-around: with five entries, 4 goes to 0, and -1 goes to the
        // first entry.
        const auto i = pm.currentIndex >= 0 ? (pm.currentIndex + 1) % n : 0;
        pm.loadPresetAtIndex (i);
    }

    updatePresetDisplay();
}

void TaskbarComponent::presetBoxChanged()
{
    // Item index 0 is Default and index k is entry k - 1. An index of -1, when the box shows only
    // text, loads nothing.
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

    // menuOpen lets a move or resize of the button close this menu. It is cleared when any answer
    // arrives, including 0.
    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);
    menuButton.menuOpen = true;

    launchMenu (menu, juce::PopupMenu::Options().withTargetComponent (&menuButton),
                [this, safeButton] (int result)
                {
                    // The window may have closed while the menu was open.
                    if (safeButton == nullptr)
                        return;

                    menuButton.menuOpen = false;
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
    // menuButton is a member, so its SafePointer going null means this bar is gone too, and the
    // answer is dropped. Storing the handle in fileDialog replaces any earlier one.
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
    // The preset extension is added or swapped in, so "Pad" and "Pad.txt" both become "Pad.zlkr".
    const auto target = chosen.hasFileExtension (pm.presetExtension) ? chosen
                                                                       : chosen.withFileExtension (pm.presetExtension);
    // A link is written through, so the question is about the file it points to.
    const auto written = PresetFile::resolveLinks (target);

    // If no file is there yet, or a link points at no file, the preset is written at once without
    // asking.
    if (! written.existsAsFile())
    {
        writePresetFile (target);
        return;
    }

    // Asked about the file really written, which may differ from the typed name.
    juce::Component::SafePointer<juce::TextButton> safeButton (&menuButton);
    const juce::String title ("Replace Preset");
    const auto question = messageFittingWindow (title, menuButton.getParentComponent(),
                                                [] (const juce::String& name, const juce::String& folder)
                                                {
                                                    return quoted (name) + " already exists in " + quoted (folder)
                                                           + ". Do you want to replace it?";
                                                },
                                                written);

    // Only Yes, answer 1, writes; No or Escape gives 2 and writes nothing. The unresolved target
    // is passed on because writeAtomically resolves links itself.
    messageBox = launchMessageBox ({ juce::MessageBoxIconType::QuestionIcon, title, question, { "Yes", "No" } },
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

    const auto written = PresetFile::writeAtomically (target, block.getData(), block.getSize());

    // On success the name becomes the file's name and rescan looks it up by name. A file saved in
    // the preset folder gets its list position; one saved elsewhere with no listed namesake keeps
    // index -1 and shows as text.
    if (written.wasOk())
    {
        pm.currentName = target.getFileNameWithoutExtension();
        pm.persistName();
        pm.rescan();
    }
    else
    {
        const juce::String title ("Preset Not Saved");
        const auto reason = written.getErrorMessage();
        // The message names the link-resolved file, where the write really went, and ends with the
        // reason PresetFile gave.
        const auto message = messageFittingWindow (title, menuButton.getParentComponent(),
                                                   [&reason] (const juce::String& name, const juce::String& folder)
                                                   {
                                                       return "The preset could not be saved as " + quoted (name) + " in "
                                                              + quoted (folder) + ": " + reason;
                                                   },
                                                   PresetFile::resolveLinks (target));

        messageBox = launchMessageBox ({ juce::MessageBoxIconType::WarningIcon, title, message, { "OK" } }, [] (int) {});
    }

    updatePresetDisplay();
}

void TaskbarComponent::loadFrom (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return;

    auto& pm = *presetManager;

    // A file with another extension loads nothing, though the box is still refreshed.
    if (chosen.hasFileExtension (pm.presetExtension))
    {
        juce::MemoryBlock block;

        if (PresetFile::read (chosen, block).wasOk())
            pm.processor.loadPresetBlock (block.getData(), (int) block.getSize());

        // An unreadable file still becomes the current preset by name.
        pm.currentName = chosen.getFileNameWithoutExtension();
        pm.persistName();

        // Unlike rescan, which matches by name, the position is found here by full path ignoring
        // case. So a file outside the preset folder, or a factory preset with the same name, is
        // not selected.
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
