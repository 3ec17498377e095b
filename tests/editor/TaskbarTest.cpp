// The preset bar: the box's contents, stepping, choosing from the box, the menu
// and the save and load dialogs. Every test runs in a temporary home folder, and
// the menu and dialogs are answered by the test instead of appearing on screen.

#include "PresetFile.h"
#include "presets/PresetBarFixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace
{
using zelkor::test::bytesOf;
using zelkor::test::setPlainValue;
using zelkor::test::writePresetFile;

// Adds helpers to the preset bar fixture that read the processor's parameters and patch, so each
// test can compare state before and after an action on the bar.
class TaskbarTest : public zelkor::test::PresetBarFixture
{
protected:
    // Returns a folder beside the user preset folder in the temporary home, for files that must
    // stay out of the preset list. Calling it again is harmless because createDirectory also
    // succeeds when the folder already exists.
    juce::File elsewhere() const
    {
        auto f = home.home.getChildFile ("Elsewhere");
        f.createDirectory();
        return f;
    }

    // Reads the raw parameter value in its own units, not the 0 to 1 normalised form, so tests can
    // compare it directly with values such as 9.0f written into preset files.
    float plain (const char* id) const
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Checks every ranged parameter against its default by exact equality of normalised values;
    // any other parameter type is skipped. The parameter ID is streamed into the failure so a
    // mismatch names its parameter.
    void expectAllDefaults()
    {
        for (auto* p : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
            }
        }
    }

    // Builds one string from the parameter tree and the live paths, preset name included, so that
    // a whole before-and-after comparison needs only one EXPECT_EQ.
    juce::String stateText()
    {
        return processor.apvts.copyState().toXmlString() + livePaths (processor).toXmlString();
    }

    // Parameters and patch, leaving the name aside.
    juce::String settingsText()
    {
        // copyState gives a copy of the tree, so removing the name here leaves the processor
        // untouched; this lets a test accept a changed name while requiring every setting to be
        // unchanged.
        auto params = processor.apvts.copyState();
        params.removeProperty ("presetName", nullptr);
        return params.toXmlString() + livePaths (processor).toXmlString();
    }
};

// What the box shows: its text and the position of the selected item (-1: none).
void expectBoxShows (const TaskbarComponent& bar, const juce::String& text, int position)
{
    EXPECT_EQ (bar.presetBox.getText(), text);
    EXPECT_EQ (bar.presetBox.getSelectedItemIndex(), position);
    // The box holds one item for Default at position 0 and then one per entry, so entry index i
    // sits at position i + 1; for example, entry 11 is position 12.
    EXPECT_EQ (bar.presetBox.getNumItems(), (int) bar.presetManager->entries.size() + 1);
}

// Reads the file's bytes and decodes them with the framework's binary XML format; returns null
// when the file cannot be read or its bytes are not in that format.
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& f)
{
    juce::MemoryBlock block;

    if (! f.loadFileAsData (block))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

TEST_F (TaskbarTest, ConstructionFillsTheBoxAndWiresTheControls)
{
    auto bar = makeBar();

    // 251 items are Default plus 250 factory presets. Item IDs run one above positions, because
    // the framework's combo box keeps ID 0 to mean that nothing is selected.
    ASSERT_EQ (bar->presetBox.getNumItems(), 251);
    EXPECT_EQ (bar->presetBox.getItemText (0), "Default");
    EXPECT_EQ (bar->presetBox.getItemId (0), 1);
    EXPECT_EQ (bar->presetBox.getItemText (1), "001 Lyrin Presence Lift");
    EXPECT_EQ (bar->presetBox.getItemId (1), 2);
    EXPECT_EQ (bar->presetBox.getItemText (250), "250 Abst Draw Chaos");
    EXPECT_EQ (bar->presetBox.getItemId (250), 251);
    expectBoxShows (*bar, "Default", 0);

    // Building the bar alone creates the user preset folder in the temporary home.
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_FALSE (processor.apvts.state.hasProperty ("presetName")) << "opening names nothing";
    // Both callbacks start empty; MenuItemsDoTheirActions shows that the MIDI items do nothing
    // until the owner sets them.
    EXPECT_FALSE (bar->onMidiLearn);
    EXPECT_FALSE (bar->onClearMidiMappings);
    // None of the four controls carries a name or caption text of its own.
    EXPECT_TRUE (bar->presetBox.getName().isEmpty());
    EXPECT_TRUE (bar->menuButton.getButtonText().isEmpty());
    EXPECT_TRUE (bar->prevButton.getButtonText().isEmpty());
    EXPECT_TRUE (bar->nextButton.getButtonText().isEmpty());

    // Each control uses a look-and-feel member of the bar, with previous and next sharing one, and
    // every one of the three starts at scale 1.
    EXPECT_EQ (&bar->menuButton.getLookAndFeel(), &bar->menuLookAndFeel);
    EXPECT_EQ (&bar->presetBox.getLookAndFeel(), &bar->dropdownLookAndFeel);
    EXPECT_EQ (&bar->prevButton.getLookAndFeel(), &bar->navLookAndFeel);
    EXPECT_EQ (&bar->nextButton.getLookAndFeel(), &bar->navLookAndFeel);
    EXPECT_EQ (bar->menuLookAndFeel.scale, 1.0f);
    EXPECT_EQ (bar->dropdownLookAndFeel.scale, 1.0f);
    EXPECT_EQ (bar->navLookAndFeel.scale, 1.0f);

    // All four clickable controls show the pointing hand cursor.
    for (juce::Component* c : { (juce::Component*) &bar->menuButton, (juce::Component*) &bar->presetBox,
                                (juce::Component*) &bar->prevButton, (juce::Component*) &bar->nextButton })
        EXPECT_TRUE (c->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST_F (TaskbarTest, RestoredNameIsShownAsItemOrAsText)
{
    struct Case
    {
        const char* stored;
        const char* shown;
        int position;
        int currentIndex;
    };

    // An exact match selects the item and sets currentIndex, e.g. "012 Lyrin Rock" gives entry 11
    // and position 12. Any other name is shown as plain text with no selection. An empty name or
    // "Default" selects the Default item, but currentIndex stays -1.
    const Case cases[] = {
        { "012 Lyrin Rock", "012 Lyrin Rock", 12, 11 },
        { "012 lyrin rock", "012 lyrin rock", -1, -1 },     // names compare exactly
        { "Gone Elsewhere", "Gone Elsewhere", -1, -1 },
        { "", "Default", 0, -1 },
        { "Default", "Default", 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The name is stored before the bar is made, because the box is filled and matched while
        // the bar is built.
        processor.apvts.state.setProperty ("presetName", c.stored, nullptr);
        // A fresh bar per case; the previous one is destroyed at the end of the last iteration's
        // scope.
        auto bar = makeBar();
        expectBoxShows (*bar, c.shown, c.position);
        EXPECT_EQ (bar->presetManager->currentIndex, c.currentIndex);
    }
}

TEST_F (TaskbarTest, StepsWrapAroundTheList)
{
    struct Case
    {
        int startIndex;   // -1: the default preset
        bool next;
        int expectedIndex;
        const char* expectedName;
    };

    // Stepping wraps at both ends: from 249 next gives 0, and from 0 previous gives 249. From the
    // default (-1), next gives the first entry and previous the last; from 11 the steps give 12
    // and 10.
    const Case cases[] = {
        { 249, true, 0, "001 Lyrin Presence Lift" },
        { 0, false, 249, "250 Abst Draw Chaos" },
        { -1, true, 0, "001 Lyrin Presence Lift" },
        { -1, false, 249, "250 Abst Draw Chaos" },
        { 11, true, 12, "013 Lyrin Vintage Croon" },
        { 11, false, 10, "011 Lyrin Soul RnB" },
    };

    auto bar = makeBar();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startIndex) + (c.next ? " next" : " previous"));

        if (c.startIndex < 0)
            bar->presetManager->loadDefaultPreset();
        else
            bar->presetManager->loadPresetAtIndex (c.startIndex);

        // Brings the box in line with the manager's direct load before clicking, so the step
        // starts from a consistent display.
        bar->updatePresetDisplay();
        (c.next ? bar->nextButton : bar->prevButton).onClick();

        EXPECT_EQ (bar->presetManager->currentIndex, c.expectedIndex);
        EXPECT_EQ (bar->presetManager->currentName, c.expectedName);
        EXPECT_EQ (presetName(), c.expectedName);
        // The selected position is the expected index plus one, for the Default item at the top.
        expectBoxShows (*bar, c.expectedName, c.expectedIndex + 1);
    }

    // The step really loaded the preset: "001" has a high pass at 90 Hz in slot 2.
    bar->presetManager->loadDefaultPreset();
    bar->nextButton.onClick();
    // The snapshot is zero-based, so at (1) is slot 2.
    auto slot2 = processor.getSnapshot()->at (1);
    EXPECT_TRUE (slot2.on);
    EXPECT_EQ (slot2.type, zelkor::HighPass);
    EXPECT_FLOAT_EQ (slot2.points.at (0).freq, 90.0f);
}

TEST_F (TaskbarTest, PreviousFromNoEntryLoadsTheLastUserPreset)
{
    // Zed holds an in_gain of 9 so the test can see which file was loaded. It is written first,
    // yet ends at index 251 behind Alpha at 250, so user entries follow the 250 factory ones in
    // name order, not in the order they were written.
    writePresetFile (userFolder().getChildFile ("Zed.zlkr"), 9.0f);
    writePresetFile (userFolder().getChildFile ("Alpha.zlkr"));
    auto bar = makeBar();

    // With no entry current, previous wraps to the last entry, which here is the last user preset.
    bar->prevButton.onClick();

    EXPECT_EQ (bar->presetManager->currentIndex, 251);
    EXPECT_EQ (bar->presetManager->currentName, "Zed");
    EXPECT_EQ (plain ("in_gain"), 9.0f);
    expectBoxShows (*bar, "Zed", 252);

    // Next from the last entry wraps to the first factory preset.
    bar->nextButton.onClick();
    EXPECT_EQ (bar->presetManager->currentName, "001 Lyrin Presence Lift");
}

TEST_F (TaskbarTest, StepsOnAnEmptyListResetToTheDefault)
{
    auto bar = makeBar();

    for (auto* button : { &bar->nextButton, &bar->prevButton })
    {
        // A loaded preset and a changed gain make a reset visible.
        bar->presetManager->loadPresetAtIndex (152);
        setPlainValue (processor, "in_gain", 5.0f);
        // Emptying the list directly puts the bar into the empty-list case without touching the
        // disk.
        bar->presetManager->entries.clear();

        // With no entries, either direction falls back to the default: name "Default", index -1
        // and every parameter at its default.
        button->onClick();

        EXPECT_EQ (bar->presetManager->currentName, "Default");
        EXPECT_EQ (bar->presetManager->currentIndex, -1);
        EXPECT_EQ (presetName(), "Default");
        expectAllDefaults();
        expectBoxShows (*bar, "Default", 0);
    }
}

TEST_F (TaskbarTest, ChoosingFromTheBoxLoadsAndNamesThePreset)
{
    auto bar = makeBar();

    // Position 175 is entry 174. The synchronous notification runs the box's change handling
    // before the call returns, so the checks below see its result.
    bar->presetBox.setSelectedItemIndex (175, juce::sendNotificationSync);

    EXPECT_EQ (bar->presetManager->currentIndex, 174);
    EXPECT_EQ (presetName(), "175 Rhy 8th Wobble");
    // These three values belong to preset 175, which shows the preset was loaded and not only
    // named.
    EXPECT_EQ (plain ("morph_source"), (float) zelkor::AutoSync);
    EXPECT_EQ (plain ("morph_rate_sync"), 12.0f);
    EXPECT_EQ (plain ("morph_direction"), (float) zelkor::PingPong);
    expectBoxShows (*bar, "175 Rhy 8th Wobble", 175);

    // "Default" resets parameters and patch.
    setPlainValue (processor, "in_gain", 7.0f);
    // Position 0 is the Default item.
    bar->presetBox.setSelectedItemIndex (0, juce::sendNotificationSync);

    // A newly built processor supplies the default patch to compare the live paths against.
    KRZelkorAudioProcessor fresh;
    EXPECT_EQ (presetName(), "Default");
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    expectAllDefaults();
    EXPECT_EQ (livePaths (processor).toXmlString(), livePaths (fresh).toXmlString());
    expectBoxShows (*bar, "Default", 0);
}

TEST_F (TaskbarTest, BoxTextThatIsNoItemLoadsNothing)
{
    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (4);
    bar->updatePresetDisplay();
    const auto before = stateText();

    // The text matches no item, so the box selects nothing; the bar must load nothing and keep the
    // current preset.
    bar->presetBox.setText ("typed by hand", juce::sendNotificationSync);

    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (bar->presetManager->currentName, "005 Lyrin Warm");
}

TEST_F (TaskbarTest, MenuHasItsItemsAndOpensAtTheMenuButton)
{
    auto bar = makeBar();
    // Through the fixture, the menu is recorded in menus rather than shown on screen.
    bar->menuButton.onClick();

    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].options.getTargetComponent(), &bar->menuButton);

    struct Item
    {
        int id;
        const char* text;
        bool separator;
    };

    // Item IDs run from 1 to 5, and the separator reports ID 0.
    const Item expected[] = {
        { 1, "Save Preset...", false },
        { 2, "Load Preset...", false },
        { 3, "Reset to Default", false },
        { 0, "", true },
        { 4, "MIDI Learn...", false },
        { 5, "Clear All MIDI Mappings", false },
    };

    // n counts every item the iterator returns, the separator included.
    size_t n = 0;

    for (juce::PopupMenu::MenuItemIterator it (menus[0].menu); it.next(); ++n)
    {
        const auto& item = it.getItem();
        // Stops the loop before expected[n] could be read past its end if the menu had extra
        // items.
        ASSERT_LT (n, std::size (expected));
        EXPECT_EQ (item.itemID, expected[n].id);
        EXPECT_EQ (item.text, expected[n].text);
        EXPECT_EQ (item.isSeparator, expected[n].separator);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        EXPECT_EQ (item.subMenu, nullptr);
        EXPECT_TRUE (item.shortcutKeyDescription.isEmpty());
        EXPECT_EQ (item.image, nullptr);
    }

    // Checks that the menu has no fewer items than expected.
    EXPECT_EQ (n, std::size (expected));
}

TEST_F (TaskbarTest, MenuItemsDoTheirActions)
{
    auto bar = makeBar();
    int learnCalls = 0;
    int clearCalls = 0;

    // Without callbacks the MIDI items do nothing.
    chooseMenuItem (*bar, 4);
    chooseMenuItem (*bar, 5);

    bar->onMidiLearn = [&] { ++learnCalls; };
    bar->onClearMidiMappings = [&] { ++clearCalls; };
    chooseMenuItem (*bar, 4);
    EXPECT_EQ (learnCalls, 1);
    EXPECT_EQ (clearCalls, 0);
    chooseMenuItem (*bar, 5);
    EXPECT_EQ (clearCalls, 1);

    // Dismissed or unknown results do nothing.
    bar->presetManager->loadPresetAtIndex (20);
    bar->updatePresetDisplay();
    const auto before = stateText();

    // 0 is the result a dismissed menu returns, and 6 and -1 match no item. None of them may
    // change the state, open a dialog or call a callback.
    for (int result : { 0, 6, -1 })
    {
        chooseMenuItem (*bar, result);
        EXPECT_EQ (stateText(), before);
        EXPECT_EQ (presetName(), "021 Lyrin Lead Cut");
    }

    EXPECT_TRUE (dialogs.empty());
    EXPECT_EQ (learnCalls, 1);
    EXPECT_EQ (clearCalls, 1);

    // Item 3 resets to the default, which for in_gain is 0.
    chooseMenuItem (*bar, 3);
    EXPECT_EQ (presetName(), "Default");
    EXPECT_EQ (plain ("in_gain"), 0.0f);
    expectBoxShows (*bar, "Default", 0);
}

TEST_F (TaskbarTest, DialogsOpenInTheUserFolder)
{
    auto bar = makeBar();
    // Items 1 and 2 open the save and the load dialog, which the fixture records in dialogs.
    chooseMenuItem (*bar, 1);
    chooseMenuItem (*bar, 2);

    ASSERT_EQ (dialogs.size(), 2u);
    EXPECT_EQ (dialogs[0].dialog.title, "Save Preset");
    EXPECT_EQ (dialogs[0].dialog.initialFolder, userFolder());
    EXPECT_EQ (dialogs[0].dialog.pattern, "*.zlkr");
    // Save mode lets the user type a new file name; open mode only picks an existing file; both
    // allow files only.
    EXPECT_EQ (dialogs[0].dialog.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (dialogs[1].dialog.title, "Load Preset");
    EXPECT_EQ (dialogs[1].dialog.initialFolder, userFolder());
    EXPECT_EQ (dialogs[1].dialog.pattern, "*.zlkr");
    EXPECT_EQ (dialogs[1].dialog.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // Built directly rather than through makeBar, the bar still has all three launch hooks set, so
    // the constructor sets them itself.
    auto real = std::make_unique<TaskbarComponent> (processor, processor.apvts);
    EXPECT_TRUE (real->launchMenu);
    EXPECT_TRUE (real->launchFileDialog);
    EXPECT_TRUE (real->launchMessageBox);
}

TEST_F (TaskbarTest, AnswersArrivingAfterTheBarIsGoneDoNothing)
{
    auto bar = makeBar();
    // Any call to this callback fails the test, so a late menu answer reaching it would show up.
    bar->onMidiLearn = [] { FAIL() << "called after the window closed"; };
    // showBurgerMenu records a menu in menus just as the menu button does.
    bar->showBurgerMenu();
    chooseMenuItem (*bar, 1);
    chooseMenuItem (*bar, 2);
    writePresetFile (elsewhere().getChildFile ("Late.zlkr"));
    const auto before = stateText();

    // The bar is destroyed while a menu, a save dialog and a load dialog are still waiting for
    // answers.
    bar.reset();

    // The late answers pick MIDI learn and reset, then a file to save and a file to load; none of
    // them may touch the processor or the disk.
    menus[0].answer (4);
    menus[0].answer (3);
    dialogs[0].answer (userFolder().getChildFile ("Late Save.zlkr"));
    dialogs[1].answer (elsewhere().getChildFile ("Late.zlkr"));

    EXPECT_FALSE (userFolder().getChildFile ("Late Save.zlkr").exists());
    EXPECT_EQ (stateText(), before);
    EXPECT_FALSE (processor.apvts.state.hasProperty ("presetName"));
}

TEST_F (TaskbarTest, SaveWritesTheTypedNameWithThePresetExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
        const char* name;
    };

    // The last extension typed is replaced with .zlkr: "Notes.txt" gives "Notes.zlkr" and "a.b.c"
    // gives "a.b.zlkr". ".ZLKR" is kept as typed, so the extension check ignores case. The preset
    // name is always the file name without its extension.
    const Case cases[] = {
        { "My Preset", "My Preset.zlkr", "My Preset" },
        { "Notes.txt", "Notes.zlkr", "Notes" },
        { "a.b.c", "a.b.zlkr", "a.b" },
        { "Shout.ZLKR", "Shout.ZLKR", "Shout" },
        { "Plain.zlkr", "Plain.zlkr", "Plain" },
    };

    auto bar = makeBar();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The count before each save shows that exactly one new file appears.
        const auto files = userFolder().getNumberOfChildFiles (juce::File::findFiles);
        saveAs (*bar, userFolder().getChildFile (c.typed));

        EXPECT_TRUE (userFolder().getChildFile (c.written).existsAsFile());
        EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), files + 1);
        EXPECT_EQ (bar->presetManager->currentName, c.name);
        EXPECT_EQ (presetName(), c.name);

        const auto& pm = *bar->presetManager;
        // A save into the user folder adds an entry behind the 250 factory presets and makes it
        // current.
        ASSERT_GE (pm.currentIndex, 250);
        EXPECT_EQ (pm.entries[(size_t) pm.currentIndex].file, userFolder().getChildFile (c.written));
        expectBoxShows (*bar, c.name, pm.currentIndex + 1);
    }
}

TEST_F (TaskbarTest, SavedFileHoldsNoMappingsAndThePreviousName)
{
    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (4);

    // Adds a MIDI mapping child to the live tree, to show that the save leaves it out of the file.
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    juce::ValueTree map ("MAP");
    map.setProperty ("cc", 7, nullptr).setProperty ("ch", 1, nullptr).setProperty ("param", "mix", nullptr);
    mappings.appendChild (map, nullptr);
    processor.apvts.state.appendChild (mappings, nullptr);
    setPlainValue (processor, "out_gain", -3.0f);

    const auto file = userFolder().getChildFile ("Mine.zlkr");
    saveAs (*bar, file);

    auto xml = readPresetXml (file);
    ASSERT_NE (xml, nullptr);
    // The file's root holds a PARAMETERS element for the tree and a PATHS element for the patch.
    EXPECT_EQ (xml->getTagName(), "ZELKOR_STATE");
    auto* params = xml->getChildByName ("PARAMETERS");
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->getChildByName ("MIDI_MAPPINGS"), nullptr);
    // The file keeps the name that was current before the save; "Mine" is set only after the file
    // is written.
    EXPECT_EQ (params->getStringAttribute ("presetName"), "005 Lyrin Warm");
    // The child counts are fixed, so an extra child such as the mappings would change them.
    EXPECT_EQ (params->getNumChildElements(), 10);
    ASSERT_NE (xml->getChildByName ("PATHS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PATHS")->getNumChildElements(), 20);

    EXPECT_EQ (presetName(), "Mine");
    EXPECT_TRUE (processor.apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid()) << "the live tree keeps its mappings";

    // Loading it back takes its values and names it after its file.
    bar->presetManager->loadDefaultPreset();
    // The reload takes the values and the file's name. As the only user file, it sits at entry
    // 250, position 251.
    loadFrom (*bar, file);
    EXPECT_EQ (plain ("out_gain"), -3.0f);
    EXPECT_EQ (presetName(), "Mine");
    EXPECT_EQ (bar->presetManager->currentIndex, 250);
    expectBoxShows (*bar, "Mine", 251);
}

TEST_F (TaskbarTest, SavingUnderAFactoryNameSelectsTheFactoryItem)
{
    auto bar = makeBar();
    // Typed without an extension, the file still gets .zlkr.
    saveAs (*bar, userFolder().getChildFile ("012 Lyrin Rock"));

    const auto& pm = *bar->presetManager;
    // The file is added as entry 250, but the name lookup finds the factory entry with the same
    // name first, so entry 11 becomes current, at position 12.
    ASSERT_EQ (pm.entries.size(), 251u);
    EXPECT_EQ (pm.entries[250].name, "012 Lyrin Rock");
    EXPECT_EQ (pm.entries[250].file, userFolder().getChildFile ("012 Lyrin Rock.zlkr"));
    EXPECT_EQ (pm.currentIndex, 11);
    expectBoxShows (*bar, "012 Lyrin Rock", 12);

    // Stepping then goes on from factory entry 11, not from the user entry.
    bar->nextButton.onClick();
    EXPECT_EQ (pm.currentName, "013 Lyrin Vintage Croon");
}

TEST_F (TaskbarTest, SavingElsewhereKeepsTheFileOutOfTheList)
{
    auto bar = makeBar();

    // A file saved outside the user folder is not added to the list, so its name shows as text
    // with no selection.
    saveAs (*bar, elsewhere().getChildFile ("Outside"));
    EXPECT_TRUE (elsewhere().getChildFile ("Outside.zlkr").existsAsFile());
    EXPECT_EQ (bar->presetManager->entries.size(), 250u);
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    EXPECT_EQ (presetName(), "Outside");
    expectBoxShows (*bar, "Outside", -1);

    // Saved elsewhere under a factory name, it makes that factory entry current: index 4, position
    // 5.
    saveAs (*bar, elsewhere().getChildFile ("005 Lyrin Warm"));
    EXPECT_EQ (bar->presetManager->currentIndex, 4);
    expectBoxShows (*bar, "005 Lyrin Warm", 5);
}

TEST_F (TaskbarTest, CancelledOrFailedSaveKeepsNameAndList)
{
    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (7);
    bar->updatePresetDisplay();

    // A cancelled dialog does not even refresh the box.
    bar->presetBox.setText ("marker", juce::dontSendNotification);
    // A default-constructed File answers the save dialog as cancelled, and the bar does nothing at
    // all.
    saveAs (*bar, juce::File());
    EXPECT_EQ (bar->presetBox.getText(), "marker");
    EXPECT_EQ (presetName(), "008 Lyrin Telephone");

    // A write that fails keeps the name and the list, but the box is refreshed.
    saveAs (*bar, home.home.getChildFile ("missing/folder/Nope.zlkr"));
    EXPECT_FALSE (home.home.getChildFile ("missing/folder/Nope.zlkr").exists());
    EXPECT_EQ (presetName(), "008 Lyrin Telephone");
    EXPECT_EQ (bar->presetManager->currentIndex, 7);
    EXPECT_EQ (bar->presetManager->entries.size(), 250u);
    expectBoxShows (*bar, "008 Lyrin Telephone", 8);
}

TEST_F (TaskbarTest, LoadingAFileFromElsewhereShowsItsNameAsText)
{
    auto bar = makeBar();
    loadFrom (*bar, writePresetFile (elsewhere().getChildFile ("Found.zlkr"), 4.0f));

    EXPECT_EQ (plain ("in_gain"), 4.0f);
    EXPECT_EQ (presetName(), "Found");
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    expectBoxShows (*bar, "Found", -1);
    // Selected ID 0 is the framework's value for no item selected.
    EXPECT_EQ (bar->presetBox.getSelectedId(), 0);

    // From no current entry, next goes to the first factory preset.
    bar->nextButton.onClick();
    EXPECT_EQ (bar->presetManager->currentName, "001 Lyrin Presence Lift");
}

TEST_F (TaskbarTest, LoadedFileWithAFactoryNameShowsThatItemButStaysOffTheList)
{
    auto bar = makeBar();
    // The file is outside the user folder but named like factory entry 19.
    loadFrom (*bar, writePresetFile (elsewhere().getChildFile ("020 Lyrin Body.zlkr"), 3.0f));

    EXPECT_EQ (plain ("in_gain"), 3.0f);
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    // The box selects the matching item at position 20, yet currentIndex stays -1. A save under
    // such a name sets the index, while a load from elsewhere does not, so the next step goes to
    // index 0 rather than 20.
    expectBoxShows (*bar, "020 Lyrin Body", 20);

    bar->nextButton.onClick();
    EXPECT_EQ (bar->presetManager->currentIndex, 0);
}

TEST_F (TaskbarTest, FileCopiedIntoTheUserFolderLaterIsNotListedUntilRescan)
{
    auto bar = makeBar();
    // Written after the bar was built, so the list read at construction does not contain it.
    const auto late = writePresetFile (userFolder().getChildFile ("Late.zlkr"));

    loadFrom (*bar, late);

    // Loading from the user folder does not rescan it, so the list stays at 250 and the name shows
    // as text.
    EXPECT_EQ (bar->presetManager->entries.size(), 250u);
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    expectBoxShows (*bar, "Late", -1);
}

TEST_F (TaskbarTest, LoadOfAFileThatCannotBeUsed)
{
    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (30);
    bar->updatePresetDisplay();
    const auto before = settingsText();

    // Cancelled, missing, or a folder: nothing at all, not even a refresh.
    auto folder = elsewhere().getChildFile ("Folder.zlkr");
    folder.createDirectory();

    // Covers a cancelled dialog, a missing file and that folder; none of them may refresh the box
    // or change the name.
    for (auto f : { juce::File(), elsewhere().getChildFile ("Nowhere.zlkr"), folder })
    {
        bar->presetBox.setText ("marker", juce::dontSendNotification);
        loadFrom (*bar, f);
        EXPECT_EQ (bar->presetBox.getText(), "marker") << f.getFullPathName();
        EXPECT_EQ (presetName(), "031 Drum Tom Punch");
    }

    // Another extension: nothing loads, the box is refreshed.
    writePresetFile (elsewhere().getChildFile ("Other.xml"), 8.0f);
    loadFrom (*bar, elsewhere().getChildFile ("Other.xml"));
    EXPECT_EQ (presetName(), "031 Drum Tom Punch");
    // The value written into the file never arrives; in_gain keeps the value it had before the
    // load.
    EXPECT_EQ (plain ("in_gain"), 0.0f);
    expectBoxShows (*bar, "031 Drum Tom Punch", 31);

    // Unreadable bytes: nothing changes but the name.
    auto junk = elsewhere().getChildFile ("Junk.zlkr");
    // Text that is not in the binary XML format.
    junk.replaceWithText ("not a preset");
    loadFrom (*bar, junk);
    // The file name becomes the current name with index -1, while every setting stays as it was;
    // no message is shown for any of these loads.
    EXPECT_EQ (presetName(), "Junk");
    EXPECT_EQ (bar->presetManager->currentIndex, -1);
    expectBoxShows (*bar, "Junk", -1);
    EXPECT_EQ (settingsText(), before);

    EXPECT_TRUE (messages.empty()) << "a load that cannot be used says nothing";
}

TEST_F (TaskbarTest, UserPresetNamedDefault)
{
    // Written before any bar is built, so it is listed as entry 250, its name matching the Default
    // item.
    writePresetFile (userFolder().getChildFile ("Default.zlkr"));

    {
        auto bar = makeBar();
        bar->presetManager->loadPresetAtIndex (250);
        // Reset goes to the Default item and index -1 even though a user entry carries the same
        // name.
        chooseMenuItem (*bar, 3);
        EXPECT_EQ (bar->presetManager->currentIndex, -1);
        expectBoxShows (*bar, "Default", 0);
    }

    // Opening the window again finds the name at the user file's position.
    auto bar = makeBar();
    EXPECT_EQ (bar->presetManager->currentIndex, 250);
    expectBoxShows (*bar, "Default", 251);
}

TEST_F (TaskbarTest, SavingOverAnExistingPresetAsksFirst)
{
    struct Case
    {
        const char* existing;
        const char* typed;
        const char* target;   // the file the save really writes
        bool asks;
    };

    // The question depends on the file that would really be written. "Notes.txt" becomes
    // Notes.zlkr, which exists, so the user is asked. "Memo.txt" becomes Memo.zlkr, which does not
    // exist, so no question is shown even though Memo.txt exists.
    const Case cases[] = {
        { "Keep.zlkr", "Keep", "Keep.zlkr", true },
        { "Notes.zlkr", "Notes.txt", "Notes.zlkr", true },
        { "Memo.txt", "Memo.txt", "Memo.zlkr", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // An in_gain of 9 makes the existing bytes differ from a save of preset 5, so an overwrite
        // shows on disk.
        writePresetFile (userFolder().getChildFile (c.existing), 9.0f);
        const auto target = userFolder().getChildFile (c.target);
        const auto targetName = target.getFileNameWithoutExtension();

        // A new bar per case lists the file just written.
        auto bar = makeBar();
        bar->presetManager->loadPresetAtIndex (4);
        bar->updatePresetDisplay();
        const auto listSize = bar->presetManager->entries.size();
        messages.clear();

        if (! c.asks)
        {
            saveAs (*bar, userFolder().getChildFile (c.typed));
            EXPECT_TRUE (messages.empty());
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_EQ (presetName(), targetName);
            continue;
        }

        const auto original = bytesOf (target);
        ASSERT_GT (original.getSize(), 0u);

        // The answer that writes comes last, so the earlier answers are checked against the
        // untouched original.
        for (auto answer : { no, closed, yes })
        {
            SCOPED_TRACE (answer);
            const auto asked = messages.size();
            saveAs (*bar, userFolder().getChildFile (c.typed));
            ASSERT_EQ (messages.size(), asked + 1);

            const auto& box = messages.back().box;
            // The question quotes the target name with .zlkr, not the text that was typed.
            EXPECT_TRUE (box.message.contains ("\"" + juce::String (c.target) + "\"")) << box.message;
            EXPECT_EQ (box.buttons, juce::StringArray ({ "Yes", "No" }));
            EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);

            // The question is asynchronous, and the file stays untouched until it is answered.
            EXPECT_EQ (bytesOf (target), original) << "nothing is written before the answer";

            messages.back().answer (answer);
            const auto onDisk = bytesOf (target);

            if (answer == yes)
            {
                EXPECT_NE (onDisk, original);
                EXPECT_EQ (presetName(), targetName);
                // An accepted overwrite makes the replaced file the current user entry.
                ASSERT_GE (bar->presetManager->currentIndex, 250);
                EXPECT_EQ (bar->presetManager->entries[(size_t) bar->presetManager->currentIndex].file, target);
            }
            else
            {
                EXPECT_EQ (onDisk, original);
                EXPECT_EQ (presetName(), "005 Lyrin Warm");
                EXPECT_EQ (bar->presetManager->currentIndex, 4);
                EXPECT_EQ (bar->presetManager->entries.size(), listSize);
                expectBoxShows (*bar, "005 Lyrin Warm", 5);
            }
        }
    }
}

TEST_F (TaskbarTest, FailedSaveKeepsNameAndListAndSaysWhy)
{
    // A folder already carrying the target's name cannot be written over.
    userFolder().getChildFile ("Folder.zlkr").createDirectory();
    // One character more than a file name may have (255 bytes).
    const auto longName = juce::String::repeatedString ("n", 251);

    struct Case
    {
        juce::String typed;
        juce::String fileName;
        juce::String why;
    };

    // "a/b" puts the file in a missing subfolder a, giving ENOENT. 251 characters plus ".zlkr"
    // make 256 bytes, one more than the limit, giving ENAMETOOLONG. An existing folder named
    // Folder.zlkr gives a message that mentions a folder. The reason text is matched ignoring
    // case.
    const Case cases[] = {
        { "a/b", "b.zlkr", std::strerror (ENOENT) },
        { longName, longName + ".zlkr", std::strerror (ENAMETOOLONG) },
        { "Folder", "Folder.zlkr", "folder" },
    };

    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The marker shows that even a failed write refreshes the box.
        bar->presetBox.setText ("marker", juce::dontSendNotification);
        messages.clear();

        saveAs (*bar, userFolder().getChildFile (c.typed));

        EXPECT_EQ (presetName(), "008 Lyrin Telephone");
        EXPECT_EQ (bar->presetManager->currentIndex, 7);
        EXPECT_EQ (bar->presetManager->entries.size(), 250u);
        expectBoxShows (*bar, "008 Lyrin Telephone", 8);
        EXPECT_FALSE (userFolder().getChildFile (c.typed + ".zlkr").existsAsFile());
        // The user folder held only the Folder.zlkr directory, which findFiles does not count, so
        // any file here would be one the save left behind.
        EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), 0) << "no temporary file is left";

        ASSERT_EQ (messages.size(), 1u) << "the user is told";
        const auto& box = messages[0].box;
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (box.title.isNotEmpty());
        EXPECT_TRUE (box.message.contains ("\"" + c.fileName + "\"")) << box.message;
        EXPECT_TRUE (box.message.containsIgnoreCase (c.why)) << box.message;
        // A warning gives a single OK button, unlike the Yes and No of the replace question.
        EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    }
}

TEST_F (TaskbarTest, OpenDialogsCloseWithTheWindow)
{
    // The kept bytes show later that a late answer wrote nothing.
    const auto original = bytesOf (writePresetFile (userFolder().getChildFile ("Keep.zlkr"), 9.0f));

    for (int item : { 1, 2 })
    {
        SCOPED_TRACE (item == 1 ? "save" : "load");
        auto bar = makeBar();
        chooseMenuItem (*bar, item);
        ASSERT_FALSE (dialogs.empty());
        // The fixture keeps a weak handle to each dialog, so the test can see whether the dialog
        // still exists.
        EXPECT_FALSE (dialogs.back().handle.expired()) << "the dialog stays open with the window";

        bar.reset();
        EXPECT_TRUE (dialogs.back().handle.expired()) << "and goes with it";
    }

    // So does the question about replacing a file; its late answer writes nothing.
    auto bar = makeBar();
    // "Keep" resolves to Keep.zlkr, which exists, so the bar asks before writing.
    saveAs (*bar, userFolder().getChildFile ("Keep"));
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_FALSE (messages[0].handle.expired());

    bar.reset();
    EXPECT_TRUE (messages[0].handle.expired());
    // The answer arrives after the question has gone, and the file must stay as it was.
    messages[0].answer (1);

    EXPECT_EQ (bytesOf (userFolder().getChildFile ("Keep.zlkr")), original);
}

// The framework's box reports no change when the shown item is picked again;
// here that pick reloads the preset (or resets to the default) like any other.
TEST_F (TaskbarTest, PickingTheShownItemActsLikeAnyOtherPick)
{
    auto bar = makeBar();

    struct Case
    {
        const char* what;
        std::function<void()> show;
        int pickedId;
        const char* name;
        int currentIndex;
    };

    // Picked IDs are positions plus one: index 174 is position 175, ID 176. The third case shows
    // ID 21 after a load from elsewhere, and picking it loads factory entry 19, so currentIndex
    // becomes 19.
    const Case cases[] = {
        { "Default", [&] { bar->presetManager->loadDefaultPreset(); }, 1, "Default", -1 },
        { "a factory preset", [&] { bar->presetManager->loadPresetAtIndex (174); }, 176, "175 Rhy 8th Wobble", 174 },
        { "a file from elsewhere named like an item",
          [&] { loadFrom (*bar, writePresetFile (elsewhere().getChildFile ("020 Lyrin Body.zlkr"), 3.0f)); },
          21, "020 Lyrin Body", 19 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.show();
        bar->updatePresetDisplay();
        const auto shownId = bar->presetBox.getSelectedId();
        ASSERT_EQ (shownId, c.pickedId);

        // A changed gain and path 19 switched on make a reload visible after the pick.
        setPlainValue (processor, "in_gain", 7.0f);
        livePaths (processor).getChild (19).setProperty ("on", true, nullptr);
        menus.clear();

        // The box's list is routed through the bar's menu hook, so the fixture records it like the
        // main menu.
        bar->presetBox.showPopup();

        ASSERT_EQ (menus.size(), 1u) << "the box's list opens through the bar";
        EXPECT_EQ (menus[0].options.getTargetComponent(), &bar->presetBox);
        EXPECT_EQ (menus[0].menu.getNumItems(), 251);

        // Only the shown item is ticked.
        for (juce::PopupMenu::MenuItemIterator it (menus[0].menu); it.next();)
            EXPECT_EQ (it.getItem().isTicked, it.getItem().itemID == shownId) << it.getItem().text;

        // Answers with the ID that is already shown; the reload proves the bar acts on it anyway.
        menus[0].answer (c.pickedId);

        EXPECT_EQ (plain ("in_gain"), 0.0f) << "reloaded";
        EXPECT_FALSE (livePaths (processor).getChild (19).getProperty ("on")) << "reloaded";
        EXPECT_EQ (presetName(), c.name);
        EXPECT_EQ (bar->presetManager->currentIndex, c.currentIndex);
        expectBoxShows (*bar, c.name, c.pickedId - 1);
    }

    // Another item, and a dismissed list, as before.
    bar->presetBox.showPopup();
    // ID 3 is position 2, entry 1.
    menus.back().answer (3);
    EXPECT_EQ (presetName(), "002 Lyrin Air Sheen");
    expectBoxShows (*bar, "002 Lyrin Air Sheen", 2);

    setPlainValue (processor, "in_gain", 7.0f);
    bar->presetBox.showPopup();
    // 0 is a dismissed list, which reloads nothing, so the changed gain survives.
    menus.back().answer (0);
    EXPECT_EQ (plain ("in_gain"), 7.0f);
    expectBoxShows (*bar, "002 Lyrin Air Sheen", 2);
}

// A pipe, a link to a device or a huge file, reached by stepping or through the
// load dialog, loads nothing and says nothing, but becomes current by name.
TEST_F (TaskbarTest, OddFilesLoadNothingWithoutBlocking)
{
    // mkfifo makes a named pipe, whose plain open for reading waits for a writer. The link to
    // /dev/zero reads as endless zeros.
    const auto makeFifo = [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); };
    const auto linkToZeros = [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); };

    userFolder().createDirectory();
    // Made before the bar, so the pipe is listed as user entry 250.
    makeFifo (userFolder().getChildFile ("Pipe.zlkr"));

    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (0);
    bar->updatePresetDisplay();
    const auto before = settingsText();

    {
        zelkor::test::Watchdog watchdog ("stepping onto a pipe");
        // Previous from entry 0 wraps to the last entry, the pipe.
        bar->prevButton.onClick();
    }

    // The pipe becomes current by name while every setting stays as it was.
    EXPECT_EQ (bar->presetManager->currentIndex, 250);
    expectBoxShows (*bar, "Pipe", 251);
    EXPECT_EQ (settingsText(), before);

    const auto huge = elsewhere().getChildFile ("Huge.zlkr");
    writePresetFile (huge, 9.0f);
    // Grows the file to one byte past PresetFile::maxSize.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) PresetFile::maxSize + 1);

    auto fifo = elsewhere().getChildFile ("Other Pipe.zlkr");
    auto zeros = elsewhere().getChildFile ("Zeros.zlkr");
    makeFifo (fifo);
    linkToZeros (zeros);

    for (const auto& f : { fifo, zeros, huge })
    {
        SCOPED_TRACE (f.getFileName());

        {
            zelkor::test::Watchdog watchdog (("loading " + f.getFileName()).toStdString());
            loadFrom (*bar, f);
        }

        // Each file gives its name to the preset and shows it as text, but loads no setting and
        // shows no message.
        EXPECT_EQ (presetName(), f.getFileNameWithoutExtension());
        expectBoxShows (*bar, f.getFileNameWithoutExtension(), -1);
        EXPECT_EQ (settingsText(), before);
    }

    EXPECT_TRUE (messages.empty());
}
