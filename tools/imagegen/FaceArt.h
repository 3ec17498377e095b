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

/** A legend printed on the face: its box, the width its text takes and its
    type size, all in design units. For layout checks. */
struct LegendLayout
{
    juce::String text;
    juce::Rectangle<float> box;
    float textWidth;
    float height;
};

std::vector<LegendLayout> legendLayouts();

} // namespace zelkor::art
