// The preset list: factory entries, the user folder, loading, the default
// preset and the current name. HOME points at a temporary folder throughout.

#include "PresetFile.h"
#include "PresetManager.h"
#include "PresetTestSupport.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace
{
// Each test runs with a temporary home and a processor that the manager under test is built over.
class PresetManagerTest : public ::testing::Test
{
protected:
    zelkor::test::ScopedTemporaryHome home;
    KRZelkorAudioProcessor processor;

    juce::File userFolder() const
    {
        return home.presetFolder();
    }

    // Writes a preset file with the given input gain into the user folder and returns it.
    juce::File writeUserPreset (const juce::String& fileName, float inGain = 6.0f)
    {
        return zelkor::test::writePresetFile (userFolder().getChildFile (fileName), inGain);
    }

    // Everything a load can change: the parameter tree and the patch, as text.
    juce::String stateText()
    {
        // The parameter tree and the patch are joined as XML, so one string compare covers both.
        auto params = processor.apvts.copyState();
        return params.toXmlString() + livePaths (processor).toXmlString();
    }

    // Gives a void var while no name is stored, so a test can tell "never set" apart from an empty
    // name.
    juce::var presetName() const
    {
        return processor.apvts.state.getProperty ("presetName");
    }
};
} // namespace

TEST_F (PresetManagerTest, ConstructionCreatesTheUserFolderAndListsTheFactorySet)
{
    // The fresh home has no preset folder, so its existence afterwards shows the constructor made
    // it.
    ASSERT_FALSE (userFolder().exists());

    PresetManager pm (processor);

    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_EQ (pm.userPresetFolder, userFolder());
    EXPECT_EQ (pm.makerFolderName, "Kestrava");
    EXPECT_EQ (pm.productFolderName, "Zelkor");
    EXPECT_EQ (pm.presetExtension, ".zlkr");
    EXPECT_EQ (pm.currentName, "Default");
    // An index of -1 means no entry is current.
    EXPECT_EQ (pm.currentIndex, -1);

    // The factory entries come first, in resource order. Entry i holds the data pointer and size
    // of namedResourceList[i], has no file, and its name starts with i + 1.
    ASSERT_EQ (pm.entries.size(), 250u);
    EXPECT_EQ (pm.entries.front().name, "001 Lyrin Presence Lift");
    EXPECT_EQ (pm.entries.back().name, "250 Abst Draw Chaos");

    for (size_t i = 0; i < pm.entries.size(); ++i)
    {
        const auto& e = pm.entries[i];
        EXPECT_EQ (e.name.substring (0, 3).getIntValue(), (int) i + 1) << e.name;
        EXPECT_EQ (e.file, juce::File());

        int size = 0;
        // Pointer equality: the entry refers to the embedded resource itself.
        EXPECT_EQ (e.data, BinaryData::getNamedResource (BinaryData::namedResourceList[i], size));
        EXPECT_EQ (e.size, size);
    }

    EXPECT_TRUE (presetName().isVoid()) << "construction stores no name";
}

TEST_F (PresetManagerTest, UserFilesFollowInPathOrderIgnoringCase)
{
    // "Preset 10" must come before "Preset 2": names are compared character by character, not by
    // numeric value.
    for (auto name : { "b", "A", "Preset 10", "Preset 2" })
        writeUserPreset (juce::String (name) + ".zlkr");

    PresetManager pm (processor);

    ASSERT_EQ (pm.entries.size(), 254u);
    EXPECT_EQ (zelkor::test::userNames (pm), juce::StringArray ({ "A", "b", "Preset 10", "Preset 2" }));

    // User entries start at index 250. Each has a file and no embedded data, and its name is the
    // file name without the extension.
    for (size_t i = 250; i < 254; ++i)
    {
        EXPECT_EQ (pm.entries[i].data, nullptr);
        EXPECT_EQ (pm.entries[i].size, 0);
        EXPECT_EQ (pm.entries[i].file, userFolder().getChildFile (pm.entries[i].name + ".zlkr"));
    }
}

TEST_F (PresetManagerTest, OnlyPresetFilesDirectlyInTheFolderAreListed)
{
    // An upper-case extension is still listed. Other extensions, files in subfolders and a folder
    // named like a preset are not.
    writeUserPreset ("X.ZLKR");
    writeUserPreset ("Y.txt");
    writeUserPreset ("Sub/W.zlkr");
    userFolder().getChildFile ("Z.zlkr").createDirectory();

    PresetManager pm (processor);

    EXPECT_EQ (zelkor::test::userNames (pm), juce::StringArray ({ "X" }));
}

TEST_F (PresetManagerTest, UserFileNamedLikeAFactoryPresetIsKeptAndTheFactoryOneIsFound)
{
    // Has the same name as factory entry 11.
    writeUserPreset ("012 Lyrin Rock.zlkr");

    PresetManager pm (processor);
    ASSERT_EQ (pm.entries.size(), 251u);
    EXPECT_EQ (pm.entries[11].name, "012 Lyrin Rock");
    EXPECT_EQ (pm.entries[250].name, "012 Lyrin Rock");

    // Rescan finds the current index by name. With the name duplicated, the factory entry at 11
    // wins over the user one at 250. The match is case-sensitive, so the lower-case name finds
    // nothing and is kept as it was set.
    pm.currentName = "012 Lyrin Rock";
    pm.rescan();
    EXPECT_EQ (pm.currentIndex, 11);

    pm.currentName = "012 lyrin rock";
    pm.rescan();
    EXPECT_EQ (pm.currentIndex, -1);
    EXPECT_EQ (pm.currentName, "012 lyrin rock");
}

TEST_F (PresetManagerTest, RescanFollowsNewAndRemovedUserFiles)
{
    PresetManager pm (processor);
    ASSERT_EQ (pm.entries.size(), 250u);

    auto file = writeUserPreset ("Mine.zlkr");
    // Rescan finds the new file as the only user entry, index 250.
    pm.currentName = "Mine";
    pm.rescan();
    ASSERT_EQ (pm.entries.size(), 251u);
    EXPECT_EQ (pm.currentIndex, 250);

    file.deleteFile();
    pm.rescan();
    EXPECT_EQ (pm.entries.size(), 250u);
    EXPECT_EQ (pm.currentIndex, -1);
    // After the file is deleted the index falls back to -1, but the current name is kept.
    EXPECT_EQ (pm.currentName, "Mine");
}

TEST_F (PresetManagerTest, IndexOutsideTheListChangesNothing)
{
    PresetManager pm (processor);
    const auto before = stateText();

    // With no user files the last index is 249, so -1, 250 and 1000 are all out of range. Nothing
    // changes, not even the stored name.
    for (int index : { -1, 250, 1000 })
    {
        pm.loadPresetAtIndex (index);
        EXPECT_EQ (stateText(), before) << index;
        EXPECT_EQ (pm.currentName, "Default");
        EXPECT_EQ (pm.currentIndex, -1);
        EXPECT_TRUE (presetName().isVoid());
    }
}

TEST_F (PresetManagerTest, LoadingAnEntryAppliesItAndMakesItCurrent)
{
    // A gain of 12 tells the user file's value apart from the factory one.
    writeUserPreset ("Loud.zlkr", 12.0f);
    PresetManager pm (processor);

    // Index 174 is the 175th factory entry. Its sync settings and first filter type must reach the
    // processor.
    pm.loadPresetAtIndex (174);
    EXPECT_EQ (pm.currentName, "175 Rhy 8th Wobble");
    EXPECT_EQ (pm.currentIndex, 174);
    EXPECT_EQ (presetName().toString(), "175 Rhy 8th Wobble");
    EXPECT_EQ (processor.apvts.getRawParameterValue ("morph_source")->load(), (float) zelkor::AutoSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("morph_rate_sync")->load(), 12.0f);
    EXPECT_EQ (processor.getSnapshot()->at (0).type, zelkor::LowPass);

    // Index 250 is the first user entry, Loud.zlkr.
    pm.loadPresetAtIndex (250);
    EXPECT_EQ (pm.currentName, "Loud");
    EXPECT_EQ (pm.currentIndex, 250);
    EXPECT_EQ (presetName().toString(), "Loud");
    EXPECT_EQ (processor.apvts.getRawParameterValue ("in_gain")->load(), 12.0f);
    EXPECT_EQ (processor.getSnapshot()->at (0).points.size(), 2u) << "the user file's default patch";
}

TEST_F (PresetManagerTest, UnloadableUserFileStillBecomesCurrentByName)
{
    auto vanished = writeUserPreset ("Gone.zlkr");
    auto garbage = userFolder().getChildFile ("Junk.zlkr");
    garbage.replaceWithText ("not a preset");

    // A block that once sent the XML reader round for ever.
    const juce::File stalling (ZELKOR_STATE_CORPUS_DIR "/unreadable_instruction_before_text.bin");
    ASSERT_TRUE (stalling.copyFileTo (userFolder().getChildFile ("Stalls.zlkr")));

    PresetManager pm (processor);
    ASSERT_EQ (zelkor::test::userNames (pm), juce::StringArray ({ "Gone", "Junk", "Stalls" }));
    // A factory preset is loaded first, so the state is not the default. Gone.zlkr is deleted
    // after listing, so its entry names a missing file.
    pm.loadPresetAtIndex (0);
    vanished.deleteFile();
    // The loaded preset's name is removed from the text, so the comparison below ignores only the
    // stored name, which every load changes.
    const auto before = stateText().replace ("001 Lyrin Presence Lift", "");

    struct Case { int index; const char* name; };

    for (auto c : { Case { 250, "Gone" }, Case { 251, "Junk" }, Case { 252, "Stalls" } })
    {
        {
            // A watchdog lasting 60 seconds, so a reader that keeps looping fails the test instead
            // of hanging it.
            zelkor::test::Watchdog watchdog (std::string ("loading ") + c.name + ".zlkr", std::chrono::seconds (60));
            pm.loadPresetAtIndex (c.index);
        }

        EXPECT_EQ (pm.currentIndex, c.index);
        EXPECT_EQ (pm.currentName, c.name);
        EXPECT_EQ (presetName().toString(), c.name);
        // Removing the new name leaves only what the failed load must keep: parameters and patch.
        EXPECT_EQ (stateText().replace (c.name, ""), before) << "parameters and patch stay";
    }
}

// A pipe, a link to a device and a huge file are listed like any preset file but
// read nothing, without blocking or filling memory; a link to a preset file and a
// file right at the size limit load. The padded files hold a real preset first:
// the reader ignores what follows it, so only the size keeps them out.
TEST_F (PresetManagerTest, OnlyRegularFilesUpToTheSizeLimitAreRead)
{
    const auto elsewhere = home.home.getChildFile ("Elsewhere");
    elsewhere.createDirectory();
    const auto preset = elsewhere.getChildFile ("Source.zlkr");
    // Written with gain 9, then moved out of the user folder, so only the copies and links of it
    // are listed.
    writeUserPreset ("Source.zlkr", 9.0f).moveFileTo (preset);

    // Returns a maker that copies the source and then sets the copy to exactly size bytes. Growing
    // a file this way fills the added bytes with zeros.
    const auto paddedTo = [&preset] (juce::int64 size)
    {
        return [&preset, size] (const juce::File& f)
        {
            preset.copyFileTo (f);
            std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) size);
        };
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool loads;
    };

    // Zeros.zlkr links to /dev/zero, which never ends. Huge is one byte over maxSize, At Limit
    // exactly maxSize.
    const Case cases[] = {
        { "Fifo", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, false },
        { "Zeros", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); }, false },
        { "Huge", paddedTo (PresetFile::maxSize + 1), false },
        { "At Limit", paddedTo (PresetFile::maxSize), true },
        { "Linked", [&preset] (const juce::File& f) { ASSERT_TRUE (preset.createSymbolicLink (f, true)); }, true },
    };

    for (const auto& c : cases)
        c.make (userFolder().getChildFile (juce::String (c.name) + ".zlkr"));

    PresetManager pm (processor);
    // Every case is listed, whether or not it can be read.
    ASSERT_EQ (pm.entries.size(), 250u + std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int index = -1;

        for (size_t i = 250; i < pm.entries.size(); ++i)
            if (pm.entries[i].name == c.name)
                index = (int) i;

        ASSERT_GE (index, 250) << "listed";
        // Resetting first puts in_gain back at 0, so a load that reads nothing shows 0.
        pm.loadDefaultPreset();

        {
            zelkor::test::Watchdog watchdog (std::string ("loading ") + c.name);
            pm.loadPresetAtIndex (index);
        }

        // The value is 9 when the source was read and 0 otherwise. Index and name become current
        // in both cases.
        EXPECT_EQ (processor.apvts.getRawParameterValue ("in_gain")->load(), c.loads ? 9.0f : 0.0f);
        EXPECT_EQ (pm.currentIndex, index);
        EXPECT_EQ (pm.currentName, c.name);
        EXPECT_EQ (presetName().toString(), c.name);
    }
}

TEST_F (PresetManagerTest, DefaultPresetRestoresParametersPatchAndNameButKeepsMappings)
{
    PresetManager pm (processor);
    pm.loadPresetAtIndex (174);
    // Both values are changed after the load, so the reset has something to restore.
    zelkor::test::setPlainValue (processor, "in_gain", -12.0f);
    zelkor::test::setPlainValue (processor, "morph", 0.5f);

    // A mapping child appended to the live tree; it must survive the default load unchanged.
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    mappings.appendChild (juce::ValueTree ("MAP", { { "cc", 7 }, { "ch", 1 }, { "param", "mix" } }), nullptr);
    processor.apvts.state.appendChild (mappings, nullptr);
    const auto mappingsText = mappings.toXmlString();

    pm.loadDefaultPreset();

    // Every parameter must be back at its normalised default, within 1e-6.
    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
    }

    // A fresh processor gives the default patch to compare with.
    KRZelkorAudioProcessor fresh;
    EXPECT_EQ (livePaths (processor).toXmlString(), livePaths (fresh).toXmlString());
    EXPECT_EQ (processor.getSnapshot()->at (0).points.size(), 2u);
    EXPECT_EQ (pm.currentName, "Default");
    EXPECT_EQ (pm.currentIndex, -1);
    EXPECT_EQ (presetName().toString(), "Default");
    EXPECT_EQ (processor.apvts.state.getChildWithName ("MIDI_MAPPINGS").toXmlString(), mappingsText);
}

TEST_F (PresetManagerTest, PersistNameWritesIntoTheLiveTreeAfterALoadReplacedIt)
{
    PresetManager pm (processor);
    // The load replaces the state tree, so persistName must write into the tree that is live now.
    pm.loadPresetAtIndex (2);
    pm.currentName = "Renamed";
    pm.persistName();

    EXPECT_EQ (presetName().toString(), "Renamed");

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The block is read as UTF-8 text after its first 8 bytes and without its last byte.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9)
                     .contains ("presetName=\"Renamed\""));
}
