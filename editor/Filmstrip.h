#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zelkor
{

/** The folder the face images are read from, worked out from the file holding
    the executable code: "Resources" beside the executable's folder (the bundle's
    Contents/Resources), else "Resources" inside it, else that folder itself. */
juce::File resourceFolderFor (const juce::File& executable);

/** Loads one image from the resource folder of the running module; a null image
    when the file is missing or cannot be decoded. */
juce::Image loadAsset (const juce::String& fileName);

/** A strip of animation frames laid side by side, kept in one image or spread
    over four quarter images of 32 frames each. */
struct Filmstrip
{
    std::array<juce::Image, 4> images;
    bool isSplit = false;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    /** Fills the strip from baseName + "_q1.png" ... "_q4.png" (128 frames). */
    void loadSplit (const juce::String& baseName);

    /** Fills the strip from one file holding the given number of frames. */
    void load (const juce::String& fileName, int frames);

    /** Draws one frame stretched into area. Split strips count the index from 1,
        single-file strips from 0; an index outside the strip draws its first or
        last frame. */
    void draw (juce::Graphics& g, int index, juce::Rectangle<float> area) const;
};

} // namespace zelkor
