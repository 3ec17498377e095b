#include "PresetFile.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <climits>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
juce::Result failure (int error)
{
    return juce::Result::fail (std::strerror (error));
}

// Linux gives up on a path after 40 links; so does this.
constexpr int maxLinksFollowed = 40;

juce::String temporaryName (juce::Random& random)
{
    return PresetFile::temporaryPrefix + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8)
           + PresetFile::temporarySuffix;
}

#if ! JUCE_WINDOWS
// A new file of a short name of its own in the folder; never an existing one.
int createTemporary (const juce::File& folder, juce::File& temp, int& error)
{
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temp = folder.getChildFile (temporaryName (random));
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
            return fd;

        if (errno != EEXIST && errno != EINTR)
        {
            error = errno;
            return -1;
        }
    }

    error = EEXIST;
    return -1;
}

// Everything up to the data being on the disk; the caller closes fd.
juce::Result writeAndSync (int fd, const void* data, size_t size, const struct stat* replaced)
{
    const auto* bytes = static_cast<const char*> (data);
    size_t done = 0;

    // A write may take only part of the block (a full disk, a size limit); the
    // next one then fails and says why.
    while (done < size)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return failure (errno);
        }

        if (n == 0)
            return failure (ENOSPC);

        done += (size_t) n;
    }

    const auto end = ::lseek (fd, 0, SEEK_CUR);

    if (end < 0)
        return failure (errno);

    if ((size_t) end != size)
        return juce::Result::fail ("only " + juce::String (end) + " of " + juce::String (size) + " bytes were written");

    // The replacement keeps the old file's permissions. A file system without
    // them (FAT) refuses, which is no reason to lose the save.
    if (replaced != nullptr)
        (void) ::fchmod (fd, replaced->st_mode & 07777);

    if (::fsync (fd) != 0)
        return failure (errno);

    return juce::Result::ok();
}

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself survive a power cut. The file is whole either way
    // (the old one or the new one), and some file systems refuse to sync a
    // folder, so a failure here does not fail the save.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        (void) ::fsync (fd);
        ::close (fd);
    }
}
#endif
} // namespace

juce::Result PresetFile::read (const juce::File& file, juce::MemoryBlock& block)
{
   #if JUCE_WINDOWS
    if (! file.existsAsFile())
        return juce::Result::fail ("not a file");

    if (file.getSize() > maxSize)
        return juce::Result::fail ("larger than a preset can be");

    return file.loadFileAsData (block) ? juce::Result::ok() : juce::Result::fail ("could not be read");
   #else
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info {};

    // Looked at before opening: opening a pipe waits for a writer, and a device
    // or a huge file would be read until memory runs out.
    if (::stat (path, &info) != 0)
        return failure (errno);

    if (! S_ISREG (info.st_mode))
        return juce::Result::fail ("not a regular file");

    if (info.st_size > maxSize)
        return juce::Result::fail ("larger than a preset can be");

    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return failure (errno);

    // Checked again on what was opened, in case the file was swapped in between.
    auto result = juce::Result::ok();

    if (::fstat (fd, &info) != 0)
        result = failure (errno);
    else if (! S_ISREG (info.st_mode) || info.st_size > maxSize)
        result = juce::Result::fail ("changed while it was opened");

    if (result.wasOk())
    {
        block.setSize ((size_t) info.st_size);
        size_t done = 0;

        while (done < block.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + done, block.getSize() - done);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                result = failure (errno);
            else if (n == 0)
                result = juce::Result::fail ("changed while it was read"); // shrunk since fstat

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        block.setSize (done);
    }

    ::close (fd);
    return result;
   #endif
}

juce::File PresetFile::resolveLinks (const juce::File& file)
{
    auto f = file;

    for (int i = 0; i < maxLinksFollowed && f.isSymbolicLink(); ++i)
    {
        const auto linked = f.getNativeLinkedTarget();

        if (juce::File::isAbsolutePath (linked))
        {
            f = juce::File (linked);
            continue;
        }

        auto folder = f.getParentDirectory();

       #if ! JUCE_WINDOWS
        // ".." in a link goes up from the folder the link really is in, which
        // differs from the path's parent when that folder is itself a link.
        char real[PATH_MAX];

        if (::realpath (folder.getFullPathName().toRawUTF8(), real) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (real));
       #endif

        f = folder.getChildFile (linked);
    }

    return f;
}

juce::Result PresetFile::writeAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto file = resolveLinks (target);

    if (file.isSymbolicLink())
        return failure (ELOOP);

    if (file.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");

    const auto folder = file.getParentDirectory();

   #if JUCE_WINDOWS
    juce::Random random;
    auto temp = folder.getChildFile (temporaryName (random));

    while (temp.exists())
        temp = folder.getChildFile (temporaryName (random));

    auto result = juce::Result::ok();

    {
        // Unbuffered, so that write() reports a short write; flush() syncs.
        juce::FileOutputStream out (temp, 0);

        if (out.failedToOpen())
            return out.getStatus();

        if (! out.write (data, size) || out.getPosition() != (juce::int64) size)
            result = juce::Result::fail ("the file was not written in full");

        if (result.wasOk())
        {
            out.flush();
            result = out.getStatus();
        }
    }

    // The framework's replace: it keeps the old file whole when it fails.
    if (result.wasOk() && ! temp.replaceFileIn (file))
        result = juce::Result::fail ("the old file could not be replaced");

    if (result.failed())
        temp.deleteFile();

    return result;
   #else
    struct stat replaced {};
    const bool replacing = ::stat (file.getFullPathName().toRawUTF8(), &replaced) == 0;

    juce::File temp;
    int error = 0;
    const int fd = createTemporary (folder, temp, error);

    if (fd < 0)
        return failure (error);

    auto result = writeAndSync (fd, data, size, replacing ? &replaced : nullptr);

    if (::close (fd) != 0 && result.wasOk())
        result = failure (errno);

    // rename(2) replaces the target in one step. The framework's replace calls
    // it too, but when it fails falls back to deleting the target and copying,
    // which would lose the old file.
    if (result.wasOk() && ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        result = failure (errno);

    if (result.failed())
    {
        // The reason given is why the save failed; a temporary file that stays
        // behind is never listed as a preset.
        (void) ::unlink (temp.getFullPathName().toRawUTF8());
        return result;
    }

    syncFolder (folder);
    return result;
   #endif
}
