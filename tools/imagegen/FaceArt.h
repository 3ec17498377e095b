#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zelkor::art
{

/** One image file of the face, ready to be written as PNG. */
struct Asset
{
    juce::String fileName;
    juce::Image image;
};

/** Draws every image file of the face: the background, the shadow overlay and
    all filmstrips, each frame at the design size of its face rectangle. */
std::vector<Asset> renderAllAssets();

/** Renders the face as the window would show it, read back from the PNG files
    in folder, with a gallery of strip frames below it for review. */
juce::Image renderContactSheet (const juce::File& folder);

/** The rectangles of printed legends that sit on the face, for layout checks. */
std::vector<juce::Rectangle<float>> legendBoxes();

} // namespace zelkor::art
