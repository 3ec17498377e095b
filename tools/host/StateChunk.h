#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Facts.h"

namespace zelkor::host
{

/** The parts of the chunk that the framework's VST3 host code saves: the component state
    and the controller state. Inside the component state, the plug-in's own block is followed
    by the wrapper's private data (its bypass), which pluginBlock leaves out.
*/
struct ChunkParts
{
    juce::MemoryBlock component, controller;
    juce::MemoryBlock pluginBlock;
    bool hasPrivateData = false;
};

ChunkParts splitChunk (const juce::MemoryBlock& chunk);

/** Sizes, first bytes and, for the framework's binary XML, its framing, root and children. */
void describeChunk (const juce::MemoryBlock& chunk, Facts& facts, Checks& checks);

// A state block from a file: the block's own bytes, or XML text framed as one.
bool readStateFile (const juce::File& file, juce::MemoryBlock& block);

/** A host chunk like `hostChunk` whose component state is `pluginBlock` alone, as a host
    hands a plug-in's own saved block back to it.
*/
juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostChunk, const juce::MemoryBlock& pluginBlock);

} // namespace zelkor::host
