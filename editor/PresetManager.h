#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KRZelkorAudioProcessor;

/** The preset list behind the preset bar: the embedded factory presets first,
    then the files of the user's preset folder, with the current preset's name
    and position. Message thread only.
*/
class PresetManager
{
public:
    struct Entry
    {
        juce::String name;
        juce::File file;              // user preset; empty for a factory preset
        const void* data = nullptr;   // factory preset bytes, owned by the plug-in binary
        int size = 0;
    };

    explicit PresetManager (KRZelkorAudioProcessor& processor);
    ~PresetManager() = default;

    void rescan();
    void loadPresetAtIndex (int index);
    void loadDefaultPreset();
    void persistName();

    // Real presets are a few kilobytes; a file larger than this is not read at all.
    static constexpr juce::int64 maxPresetFileSize = 16 * 1024 * 1024;

    /** Reads a user preset file. Only a regular file (or a link to one) of at most
        maxPresetFileSize bytes is read: a pipe, a device or a huge file gives false
        at once instead of blocking or filling memory. */
    static bool readPresetFile (const juce::File& file, juce::MemoryBlock& block);

    KRZelkorAudioProcessor& processor;
    juce::String makerFolderName { "Kestrava" };
    juce::String productFolderName { "Zelkor" };
    juce::String presetExtension { ".zlkr" };
    juce::File userPresetFolder;
    std::vector<Entry> entries;
    juce::String currentName { "Default" };
    int currentIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
