// Preset files on their own: the guarded read, and the write that replaces a
// file whole or leaves it as it was, through links, with the reason on failure.

#include "PresetFile.h"
#include "PresetTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace
{
using zelkor::test::bytesOf;

// Each test runs in its own temporary home folder. The helpers make folders inside it, build
// random data that can be reproduced, and list what a folder holds, so that a leftover temporary
// file shows up.
class PresetFileTest : public ::testing::Test
{
protected:
    zelkor::test::ScopedTemporaryHome home;

    // Makes the named folder directly under the temporary home and returns it.
    juce::File folder (const char* name) const
    {
        auto f = home.home.getChildFile (name);
        f.createDirectory();
        return f;
    }

    // A fixed seed always gives the same bytes. Each test passes its own seed, so a replace that
    // left the old contents in place would be caught.
    static juce::MemoryBlock someBytes (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    }

    // Passes the block's raw data and size. The empty block `{}` passes a size of zero.
    static juce::Result write (const juce::File& target, const juce::MemoryBlock& block)
    {
        return PresetFile::writeAtomically (target, block.getData(), block.getSize());
    }

    // Lists files and folders directly in dir, not below it. The names are sorted
    // case-sensitively, so the result can be compared with a fixed list whatever order the file
    // system gives.
    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;

        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (PresetFileTest, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions)
{
    const auto dir = folder ("Presets");
    const auto target = dir.getChildFile ("Mine.zlkr");
    const auto first = someBytes (2500, 1);

    ASSERT_TRUE (write (target, first).wasOk());
    EXPECT_EQ (bytesOf (target), first);

    // Gives the file a mode other than the default, so the check below can tell whether the
    // replacement kept the old mode.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    // 70000 bytes against the first 2500, so the replacement grows the file.
    const auto second = someBytes (70000, 2);
    ASSERT_TRUE (write (target, second).wasOk());
    EXPECT_EQ (bytesOf (target), second);

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ (info.st_mode & 07777, 0640u);

    // Empty data still replaces the file, leaving it at size zero.
    ASSERT_TRUE (write (target, {}).wasOk());
    EXPECT_EQ (target.getSize(), 0);
    EXPECT_EQ (namesIn (dir), juce::StringArray ({ "Mine.zlkr" })) << "no temporary file is left";
}

TEST_F (PresetFileTest, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    const auto dir = folder ("Presets");
    const auto old = someBytes (2500, 3);
    const auto kept = dir.getChildFile ("Kept.zlkr");
    ASSERT_TRUE (kept.replaceWithData (old.getData(), old.getSize()));
    // A folder with the preset extension, used as a target that a file cannot replace.
    dir.getChildFile ("Folder.zlkr").createDirectory();

    struct Case
    {
        juce::File target;
        juce::String why;
    };

    // Each case gives a substring the error must contain, ignoring case. 251 'n's plus ".zlkr"
    // make a 256-character name, one over the usual 255-byte limit for a single name.
    const Case cases[] = {
        { dir.getChildFile ("missing/Nope.zlkr"), std::strerror (ENOENT) },
        { dir.getChildFile ("Folder.zlkr"), "folder" },
        { dir.getChildFile (juce::String::repeatedString ("n", 251) + ".zlkr"), std::strerror (ENAMETOOLONG) },
    };

    for (const auto& c : cases)
    {
        // Only the first 20 characters are traced, so the long name does not fill the output.
        SCOPED_TRACE (c.target.getFileName().substring (0, 20));
        const auto result = write (c.target, someBytes (100, 4));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase (c.why)) << result.getErrorMessage();
        // Checked after every case: a failed write leaves no temporary file and no new entry.
        EXPECT_EQ (namesIn (dir), juce::StringArray ({ "Folder.zlkr", "Kept.zlkr" })) << "nothing is left behind";
    }

    // A write cut short by a file-size limit fails, and the old file stays whole.
    {
        // With the limit at 1024 bytes, a 4000-byte write cannot complete. The message must be
        // exactly the EFBIG text.
        zelkor::test::ScopedFileSizeLimit limit (1024);
        const auto result = write (kept, someBytes (4000, 5));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), std::strerror (EFBIG));
    }

    // Checked after the limit's scope ends: Kept.zlkr still holds its original 2500 bytes.
    EXPECT_EQ (bytesOf (kept), old);
    EXPECT_EQ (namesIn (dir), juce::StringArray ({ "Folder.zlkr", "Kept.zlkr" }));
}

// A link is written through to the file it points to, link after link; the links
// stay. A link to nothing creates the file it names; a loop of links fails.
TEST_F (PresetFileTest, LinksAreWrittenThrough)
{
    const auto presets = folder ("Presets");
    const auto shared = folder ("Shared");
    const auto real = shared.getChildFile ("Real.zlkr");
    ASSERT_TRUE (real.replaceWithText ("old"));

    // Makes a link at `from` whose target is `to`, word for word. Relative targets are stored as
    // given.
    const auto link = [] (const juce::File& from, const juce::String& to)
    {
        EXPECT_EQ (::symlink (to.toRawUTF8(), from.getFullPathName().toRawUTF8()), 0) << from.getFullPathName();
        return from;
    };

    // A relative link inside Shared, so that Chain.zlkr below reaches Real.zlkr through two links.
    link (shared.getChildFile ("Hop.zlkr"), "Real.zlkr");

    // The ".." of a link goes up from the folder the link really is in, not from
    // the folder link that the path went through.
    folder ("Deep/Inner");
    // Alias is a link in home to the absolute path of Deep/Inner.
    const auto alias = link (home.home.getChildFile ("Alias"), home.home.getChildFile ("Deep/Inner").getFullPathName());

    struct Case
    {
        juce::File target;
        juce::File written;
    };

    // Up.zlkr is made through Alias, so it really sits in Deep/Inner, and its "../Deep.zlkr"
    // reaches Deep/Deep.zlkr. Dangling.zlkr names New.zlkr, which does not exist yet.
    const Case cases[] = {
        { link (presets.getChildFile ("Relative.zlkr"), "../Shared/Real.zlkr"), real },
        { link (presets.getChildFile ("Absolute.zlkr"), real.getFullPathName()), real },
        { link (presets.getChildFile ("Chain.zlkr"), "../Shared/Hop.zlkr"), real },
        { link (alias.getChildFile ("Up.zlkr"), "../Deep.zlkr"), home.home.getChildFile ("Deep/Deep.zlkr") },
        { link (presets.getChildFile ("Dangling.zlkr"), "../Shared/New.zlkr"), shared.getChildFile ("New.zlkr") },
    };

    // Pre-incremented in the loop, so the cases get seeds 11 to 15 and each writes different
    // bytes.
    int seed = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        // Resolution is checked before the write. For Dangling.zlkr it names a file that does not
        // exist yet.
        EXPECT_EQ (PresetFile::resolveLinks (c.target).getFullPathName(), c.written.getFullPathName());

        const auto bytes = someBytes (3000, ++seed);
        ASSERT_TRUE (write (c.target, bytes).wasOk());
        EXPECT_TRUE (c.target.isSymbolicLink()) << "the link stays";
        EXPECT_EQ (bytesOf (c.written), bytes);
    }

    // New.zlkr now exists because of the dangling link, and nothing else was left in the folder
    // the writes landed in.
    EXPECT_EQ (namesIn (shared), juce::StringArray ({ "Hop.zlkr", "New.zlkr", "Real.zlkr" }));

    // A link to itself cannot be resolved. The error must be exactly the ELOOP text, and the link
    // is not replaced.
    const auto loop = link (presets.getChildFile ("Loop.zlkr"), "Loop.zlkr");
    const auto result = write (loop, someBytes (10, 1));
    EXPECT_EQ (result.getErrorMessage(), std::strerror (ELOOP));
    EXPECT_TRUE (loop.isSymbolicLink());
}

TEST_F (PresetFileTest, ReadTakesOnlyRegularFilesUpToTheLimit)
{
    const auto dir = folder ("Presets");
    const auto bytes = someBytes (2500, 20);
    const auto plain = dir.getChildFile ("Plain.zlkr");
    ASSERT_TRUE (plain.replaceWithData (bytes.getData(), bytes.getSize()));
    // Link.zlkr points at Plain.zlkr, so a read through it must give Plain's bytes.
    ASSERT_TRUE (plain.createSymbolicLink (dir.getChildFile ("Link.zlkr"), true));
    // Opening a FIFO for reading blocks until a writer appears. The watchdog below reports such a
    // hang by name.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("Fifo.zlkr").getFullPathName().toRawUTF8(), 0600), 0);
    {
        juce::FileOutputStream huge (dir.getChildFile ("Huge.zlkr"));
        // Seeking to maxSize and writing one byte makes the file maxSize + 1 bytes long, one over
        // the limit.
        ASSERT_TRUE (huge.setPosition (PresetFile::maxSize) && huge.writeByte (0));
    }

    // A kernel attribute file says it holds a page and holds less: read, it ends early as a
    // file that shrinks between fstat and read does.
    bool shorterFile = false;

    // Each path is read to the end to measure it. The first one that opens and reads fewer bytes
    // than its reported size is linked as Shorter.zlkr.
    for (const auto* path : { "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state", "/sys/kernel/profiling" })
    {
        const juce::File attribute (path);
        std::ifstream in (path, std::ios::binary);
        const auto length = std::distance (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());

        if (! shorterFile && attribute.existsAsFile() && in.is_open() && length < attribute.getSize())
            shorterFile = attribute.createSymbolicLink (dir.getChildFile ("Shorter.zlkr"), true);
    }

    struct Case
    {
        const char* name;
        const char* why;   // empty: read whole
    };

    // Plain.zlkr and Link.zlkr must both read whole and give the same bytes.
    const Case cases[] = {
        { "Plain.zlkr", "" },
        { "Link.zlkr", "" },
        { "Fifo.zlkr", "regular" },
        { "Huge.zlkr", "larger" },
        { "Missing.zlkr", std::strerror (ENOENT) },
        { "Shorter.zlkr", "changed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // When the machine has no such file, the case is recorded as a failure instead of passing
        // without being run.
        if (juce::String (c.name) == "Shorter.zlkr" && ! shorterFile)
        {
            ADD_FAILURE() << "no kernel attribute file to stand for a shrinking one";
            continue;
        }
        juce::MemoryBlock block;
        zelkor::test::Watchdog watchdog (std::string ("reading ") + c.name);
        const auto result = PresetFile::read (dir.getChildFile (c.name), block);

        // Tests whether `why` is the empty string.
        if (*c.why == 0)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (block, bytes);
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase (c.why)) << result.getErrorMessage();
        }
    }
}
