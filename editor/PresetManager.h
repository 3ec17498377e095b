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
