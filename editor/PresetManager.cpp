/*
 * Builds the list of presets the bar steps through and loads them into the processor. rescan puts
 * the embedded factory presets first, then the user folder's files, and finds the current preset
 * again by its name. Loading by index or loading the default sets currentName and currentIndex,
 * and persistName writes the name into the parameter state. The list only changes in rescan, so it
 * has to run again after files are added.
 */
#include "PresetManager.h"

#include "PluginProcessor.h"
#include "PresetFile.h"

#include <BinaryData.h>

#include <algorithm>

PresetManager::PresetManager (KRZelkorAudioProcessor& p)
    : processor (p)
{
    userPresetFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile (makerFolderName)
                           .getChildFile (productFolderName)
                           .getChildFile ("Presets");

    if (! userPresetFolder.isDirectory())
        userPresetFolder.createDirectory();

    rescan();
}

void PresetManager::rescan()
{
    entries.clear();

    std::vector<Entry> factory;
    factory.reserve ((size_t) BinaryData::namedResourceListSize);

    // Only embedded resources whose original file name ends in the preset extension count, and
    // each entry points at bytes kept in the binary.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);

        if (! fileName.endsWithIgnoreCase (presetExtension))
            continue;

        int size = 0;
        auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        if (data == nullptr)
            continue;

        Entry e;
        e.name = fileName.dropLastCharacters (presetExtension.length());
        e.data = data;
        e.size = size;
        factory.push_back (std::move (e));
    }

    // Natural order puts "Pad 2" before "Pad 10", and false makes the comparison ignore case.
    std::sort (factory.begin(), factory.end(), [] (const Entry& a, const Entry& b)
    {
        return a.name.compareNatural (b.name, false) < 0;
    });

    entries = std::move (factory);

    if (userPresetFolder.isDirectory())
    {
        // The framework matches wildcards case-sensitively on Linux, so the
        // extension is checked here instead.
        auto files = userPresetFolder.findChildFiles (juce::File::findFiles, false, "*");
        const auto pattern = "*" + presetExtension;

        // The true makes the match ignore case, so "Pad.ZLKR" is kept along with "Pad.zlkr".
        files.removeIf ([&pattern] (const juce::File& f)
        {
            return ! f.getFileName().matchesWildcard (pattern, true);
        });

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        for (auto& f : files)
        {
            Entry e;
            e.name = f.getFileNameWithoutExtension();
            e.file = f;
            entries.push_back (std::move (e));
        }
    }

    // A name found in both lists matches the factory entry, because that comes first; a name found
    // in neither leaves the index at -1.
    currentIndex = -1;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].name == currentName)
        {
            currentIndex = (int) i;
            break;
        }
    }
}

void PresetManager::loadPresetAtIndex (int index)
{
    // An out-of-range index does nothing and keeps the current name.
    if (index < 0 || index >= (int) entries.size())
        return;

    const auto& entry = entries[(size_t) index];

    if (entry.data != nullptr)
    {
        processor.loadPresetBlock (entry.data, entry.size);
    }
    else
    {
        juce::MemoryBlock block;

        if (PresetFile::read (entry.file, block).wasOk())
            processor.loadPresetBlock (block.getData(), (int) block.getSize());
    }

    // A user file that vanished or cannot be read still becomes the current preset.
    currentIndex = index;
    currentName = entry.name;
    persistName();
}

void PresetManager::loadDefaultPreset()
{
    // Every ranged parameter goes back to its default with the host told, and then the processor
    // rebuilds its default patch; -1 marks that no list entry is current.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    processor.buildDefaultPatch();

    currentName = "Default";
    currentIndex = -1;
    persistName();
}

void PresetManager::persistName()
{
    // Taken afresh each time: loading a preset replaces the parameter tree object.
    processor.trees.withParameters ([this] (juce::ValueTree& state)
    {
        state.setProperty ("presetName", currentName, nullptr);
    });
}
