#pragma once

#include <juce_core/juce_core.h>

/** Reading and writing user preset files. Each call says why it failed; a write
    either replaces the whole file or leaves the old one as it was.
*/
struct PresetFile
{
    PresetFile() = delete;

    // Real presets are a few kilobytes; a file larger than this is not read at all.
    static constexpr juce::int64 maxSize = 16 * 1024 * 1024;

    /** Reads a preset file. Only a regular file (or a link to one) of at most
        maxSize bytes is read: a pipe, a device or a huge file fails at once
        instead of blocking or filling memory. */
    static juce::Result read (const juce::File& file, juce::MemoryBlock& block);

    /** The file that a write to this one really changes: a symbolic link is
        followed, link after link, to the file it points to, which need not exist. */
    static juce::File resolveLinks (const juce::File& file);

    /** Writes the bytes to a temporary file beside the link-resolved target, makes
        them durable and then puts that file in the target's place, so that the
        target holds either its old bytes or all the new ones. The temporary file
        is removed on any failure. */
    static juce::Result writeAtomically (const juce::File& target, const void* data, size_t size);

    // Temporary files start with this and never end in a preset extension, so an
    // interrupted save leaves nothing that a preset listing picks up.
    static constexpr const char* temporaryPrefix = ".zlkr-save-";
    static constexpr const char* temporarySuffix = ".tmp";
};
