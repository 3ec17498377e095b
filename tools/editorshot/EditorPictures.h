#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zelkor::pictures
{
/** The window sizes a user can pick between: smallest, opening, largest. */
constexpr std::array<std::pair<int, int>, 3> kSizes { { { 720, 480 }, { 990, 660 }, { 1800, 1200 } } };

/** The factory preset the pictures show: a sweep that runs freely, so the
    morph, its paths and the position meter all have something to show. */
inline const char* const kDefaultPreset = "246 Abst Space Sweep";

/** Opens the plug-in's own editor on a processor that has played a few
    seconds of a test signal through presetName, and paints the window at each
    of kSizes. Needs no display. Returns one image per size, in that order. */
std::array<juce::Image, kSizes.size()> renderEditor (const juce::String& presetName = kDefaultPreset);

/** The file name of the picture at a size, such as "editor-990x660.png". */
juce::String pictureFileName (int width, int height);
} // namespace zelkor::pictures
