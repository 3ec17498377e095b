#pragma once

#include "PluginProcessor.h"

// The live "PATHS" tree, for tests and benchmarks that edit it on their one thread; the
// editor's edits go through trees.withPaths, under the lock.
inline juce::ValueTree livePaths (KRZelkorAudioProcessor& p)
{
    return p.trees.withPaths ([] (juce::ValueTree& paths) { return paths; });
}
