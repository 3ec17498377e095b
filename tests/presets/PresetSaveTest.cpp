// Saving a preset from the preset bar when the disk or the name makes it hard:
// a short write, the longest names, a save killed half way, a preset that is a
// link, and the alert about a failed save in a real window.

#include "PluginEditor.h"
#include "PresetBarFixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>

// After the framework's headers: Xlib's macros clash with its names.
#include <X11/Xlib.h>

namespace
{
using zelkor::test::bytesOf;
using zelkor::test::setPlainValue;
using zelkor::test::userNames;
using zelkor::test::writePresetFile;

using PresetSaveTest = zelkor::test::PresetBarFixture;
} // namespace

// A write cut short (here by a file-size limit; a full disk does the same) must
// not put a truncated file in the old preset's place, nor count as a save.
TEST_F (PresetSaveTest, ShortWriteKeepsTheOldPresetAndSaysWhy)
{
    const auto keep = userFolder().getChildFile ("Keep.zlkr");
    const auto original = bytesOf (writePresetFile (keep, 9.0f));
    ASSERT_GT (original.getSize(), 1024u);

    auto bar = makeBar();
    bar->presetManager->loadPresetAtIndex (4);
    bar->updatePresetDisplay();

    saveAs (*bar, userFolder().getChildFile ("Keep"));
    ASSERT_EQ (messages.size(), 1u) << "the replace question";

    {
        zelkor::test::ScopedFileSizeLimit limit (1024);
        messages[0].answer (yes);
    }

    EXPECT_EQ (bytesOf (keep), original) << "the old preset stays whole";
    EXPECT_EQ (presetName(), "005 Lyrin Warm");
    EXPECT_EQ (bar->presetManager->currentIndex, 4);
    EXPECT_EQ (userNames (*bar->presetManager), juce::StringArray ({ "Keep" }));
    EXPECT_EQ (bar->presetBox.getText(), "005 Lyrin Warm");
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

    ASSERT_EQ (messages.size(), 2u) << "the user is told";
    EXPECT_EQ (messages[1].box.title, "Preset Not Saved");
    EXPECT_TRUE (messages[1].box.message.contains ("\"Keep.zlkr\"")) << messages[1].box.message;
    EXPECT_TRUE (messages[1].box.message.endsWith (std::strerror (EFBIG))) << messages[1].box.message;
}

// Every name whose file the file system takes (255 bytes) can be saved.
TEST_F (PresetSaveTest, LongestNamesAreSavedAndListed)
{
    const juce::String names[] = {
        juce::String::repeatedString ("n", 250),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 125),   // two bytes each
    };

    auto bar = makeBar();

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.length());
        const auto file = userFolder().getChildFile (name + ".zlkr");
        ASSERT_EQ (file.getFileName().getNumBytesAsUTF8(), 255u);

        saveAs (*bar, userFolder().getChildFile (name));

        EXPECT_TRUE (messages.empty()) << messages.back().box.message;
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (presetName(), name);
        const auto& pm = *bar->presetManager;
        ASSERT_GE (pm.currentIndex, 250);
        EXPECT_EQ (pm.entries[(size_t) pm.currentIndex].file, file);
        EXPECT_EQ (bar->presetBox.getText(), name);
    }

    EXPECT_EQ (userNames (*bar->presetManager).size(), 2);
}

// A save killed before it finished (a crash, a kill, here the file-size limit's
// signal) may leave its temporary file behind, but never a file that the list
// shows as a preset, and the old preset stays whole.
TEST_F (PresetSaveTest, KilledSaveLeavesNothingThatIsListed)
{
    struct Case
    {
        const char* what;
        rlim_t limit;
    };

    const Case cases[] = { { "killed at its first write", 0 }, { "killed after 1024 bytes", 1024 } };

    const auto keep = userFolder().getChildFile ("Keep.zlkr");
    const auto original = bytesOf (writePresetFile (keep, 9.0f));
    writePresetFile (userFolder().getChildFile (".Hidden.zlkr"), 1.0f);   // a real preset, listed

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bar = makeBar();
        messages.clear();
        saveAs (*bar, userFolder().getChildFile ("Keep"));
        ASSERT_EQ (messages.size(), 1u);

        const auto filesBefore = userFolder().getNumberOfChildFiles (juce::File::findFiles);
        const auto pid = ::fork();
        ASSERT_GE (pid, 0);

        if (pid == 0)
        {
            // The child answers "Yes" and dies of SIGXFSZ in the write; no core file.
            const rlimit noCore { 0, 0 };
            rlimit size {};
            ::getrlimit (RLIMIT_FSIZE, &size);
            size.rlim_cur = c.limit;
            ::setrlimit (RLIMIT_CORE, &noCore);
            ::signal (SIGXFSZ, SIG_DFL);

            if (::setrlimit (RLIMIT_FSIZE, &size) == 0)
                messages[0].answer (yes);

            ::_exit (0);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << "the save was not killed: " << status;

        EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore + 1) << "its leftover";
        EXPECT_EQ (bytesOf (keep), original);

        PresetManager pm (processor);
        EXPECT_EQ (userNames (pm), juce::StringArray ({ ".Hidden", "Keep" }));
    }
}

// With Presets/X.zlkr a link to ../Shared/X.zlkr, replacing X writes the shared
// file, and the question names that file; the link stays a link.
TEST_F (PresetSaveTest, ReplacingALinkedPresetWritesThroughTheLink)
{
    const auto shared = userFolder().getSiblingFile ("Shared").getChildFile ("X.zlkr");
    writePresetFile (shared, 9.0f);
    const auto link = userFolder().getChildFile ("X.zlkr");
    userFolder().createDirectory();
    ASSERT_EQ (::symlink ("../Shared/X.zlkr", link.getFullPathName().toRawUTF8()), 0);

    auto bar = makeBar();
    setPlainValue (processor, "in_gain", -4.0f);
    saveAs (*bar, userFolder().getChildFile ("X"));

    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].box.message, "\"X.zlkr\" already exists in \"" + shared.getParentDirectory().getFullPathName()
                                         + "\". Do you want to replace it?");
    messages[0].answer (yes);
    EXPECT_EQ (messages.size(), 1u) << "no alert";

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getNativeLinkedTarget(), "../Shared/X.zlkr");

    KRZelkorAudioProcessor reader;
    const auto written = bytesOf (shared);
    reader.loadPresetBlock (written.getData(), (int) written.getSize());
    EXPECT_EQ (reader.apvts.getRawParameterValue ("in_gain")->load(), -4.0f) << "the shared file was written";

    EXPECT_EQ (presetName(), "X");
    const auto& pm = *bar->presetManager;
    ASSERT_EQ (pm.currentIndex, 250);
    EXPECT_EQ (pm.entries[250].file, link);
}

namespace
{
// A bare X server sends errors that Xlib's own handler answers by ending the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

bool openXDisplayQuietly()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    XSetErrorHandler (ignoreXError);
    return true;
}

// The plug-in window at its smallest, with the real message boxes of its preset
// bar; only the file dialog is answered here.
class PresetSaveWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! openXDisplayQuietly())
            GTEST_SKIP() << "needs an X display";

        editor.reset (dynamic_cast<KRZelkorAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setSize (720, 480);
        editor->taskbar.launchFileDialog = [this] (const TaskbarComponent::FileDialog&,
                                                   std::function<void (const juce::File&)> cb)
        {
            answerDialog = std::move (cb);
            return TaskbarComponent::DialogHandle (std::make_shared<int>());
        };
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    zelkor::test::ScopedTemporaryHome home;
    KRZelkorAudioProcessor processor;
    std::unique_ptr<KRZelkorAudioProcessorEditor> editor;
    std::function<void (const juce::File&)> answerDialog;
};
} // namespace

// However long the name, the alert stays within the plug-in window and shows its
// whole message: a long name is shortened in its middle, a short one is not.
TEST_F (PresetSaveWindowTest, AlertsFitThePluginWindowWithTheirWholeMessage)
{
    const auto longName = juce::String::repeatedString ("n", 300);
    const auto folderName = juce::String::repeatedString ("f", 250);
    const auto missing = home.home.getChildFile ("missing");
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto userFolder = home.presetFolder();
    home.home.getChildFile (folderName).createDirectory();
    const auto existing = home.home.getChildFile (folderName + "/" + juce::String::repeatedString ("e", 250) + ".zlkr");
    ASSERT_TRUE (existing.create().wasOk());

    struct Case
    {
        juce::File chosen;
        const char* title;
        juce::String ending;   // the end of the message, which must be whole
        bool shortened;
    };

    const Case cases[] = {
        { missing.getChildFile (longName), "Preset Not Saved", "\": " + juce::String (std::strerror (ENOENT)), true },
        { missing.getChildFile ("Short"), "Preset Not Saved",
          "\"Short.zlkr\" in \"" + missing.getFullPathName() + "\": " + juce::String (std::strerror (ENOENT)), false },
        { existing.withFileExtension (""), "Replace Preset", "ffff\". Do you want to replace it?", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFileName().substring (0, 10));
        editor->taskbar.savePresetDialog();
        ASSERT_TRUE (answerDialog);
        answerDialog (c.chosen);

        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), c.title);
        // The framework keeps the message for accessibility after the title.
        const auto message = alert->getDescription().fromFirstOccurrenceOf (juce::String (c.title) + ". ", false, false);
        EXPECT_TRUE (message.endsWith (c.ending)) << message;
        EXPECT_TRUE (message.contains (".zlkr\" ")) << message;
        EXPECT_EQ (message.contains (ellipsis), c.shortened) << message;
        EXPECT_LE (alert->getWidth(), editor->getWidth()) << message;

        // The framework's alert wraps its message at spaces and draws it right of
        // its icon (80 wide): a word longer than what is left would run out of it.
        const auto font = alert->getLookAndFeel().getAlertWindowMessageFont();

        for (const auto& word : juce::StringArray::fromTokens (message, " ", {}))
            EXPECT_LE (font.getStringWidthFloat (word), (float) (alert->getWidth() - 90)) << word;

        alert->exitModalState (0);
        delete alert;
    }

    EXPECT_EQ (userFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
}
