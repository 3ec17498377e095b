/*
 * Loads face artwork from a Resources folder beside or above the executable's folder and draws one
 * frame of a strip scaled into a rectangle. A strip is either a single image of numFrames
 * side-by-side frames indexed from 0, or a split strip of four quarter images of 32 frames each,
 * 128 frames indexed from 1. load or loadSplit sets the frame size that draw relies on; without a
 * valid first image draw draws nothing.
 */
#include "Filmstrip.h"

namespace zelkor
{

namespace
{
    constexpr int framesPerQuarter = 32;
    constexpr int framesPerSplitStrip = 128;
}

juce::File resourceFolderFor (const juce::File& executable)
{
    const auto exeFolder = executable.getParentDirectory();
    const auto upperFolder = exeFolder.getParentDirectory();

    // The folder above comes first, as a macOS bundle keeps its binary in Contents/MacOS beside
    // Contents/Resources; then a Resources folder beside the binary, else the binary's own folder.
    for (const auto& candidate : { upperFolder.getChildFile ("Resources"),
                                   exeFolder.getChildFile ("Resources") })
        if (candidate.isDirectory())
            return candidate;

    return exeFolder;
}

juce::Image loadAsset (const juce::String& fileName)
{
    // Worked out on every call: the module may be loaded from a moved bundle.
    const auto folder = resourceFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    // A file that cannot be loaded gives a null image, which draw skips.
    return juce::ImageCache::getFromFile (folder.getChildFile (fileName));
}

void Filmstrip::loadSplit (const juce::String& baseName)
{
    isSplit = true;
    numFrames = framesPerSplitStrip;

    for (int k = 1; k <= 4; ++k)
        images[(size_t) k - 1] = loadAsset (baseName + "_q" + juce::String (k) + ".png");

    // Only quarter 1 sets the frame size; the other quarters are trusted to match.
    const auto& first = images[0];
    // Integer division: a 3200 px quarter gives 100 px frames.
    frameWidth = first.isValid() ? first.getWidth() / framesPerQuarter : 0;
    frameHeight = first.isValid() ? first.getHeight() : 0;
}

void Filmstrip::load (const juce::String& fileName, int frames)
{
    images[0] = loadAsset (fileName);
    isSplit = false;
    numFrames = frames;

    const auto& image = images[0];
    // A frame count of zero or less leaves the width 0, so draw draws nothing.
    frameWidth = (image.isValid() && frames > 0) ? image.getWidth() / frames : 0;
    frameHeight = image.isValid() ? image.getHeight() : 0;
}

void Filmstrip::draw (juce::Graphics& g, int index, juce::Rectangle<float> area) const
{
    if (images[0].isNull() || frameWidth <= 0)
        return;

    const juce::Image* source = &images[0];
    int x = 0;

    if (isSplit)
    {
        // Index 1 to 128 becomes 0-based f, clamped at both ends; index 65 gives f 64, the third
        // quarter's first frame at x 0.
        const int f = index < 1 ? 0 : juce::jmin (numFrames, index) - 1;
        source = &images[(size_t) juce::jlimit (0, 3, f / framesPerQuarter)];
        x = (f % framesPerQuarter) * frameWidth;
    }
    else
    {
        // Plain strips index from 0, clamped to the last frame.
        const int f = index < 0 ? 0 : juce::jmin (numFrames - 1, index);
        x = f * frameWidth;
    }

    const auto frame = source->getClippedImage ({ x, 0, frameWidth, frameHeight });

    if (frame.isValid())
        g.drawImageTransformed (frame,
                                juce::AffineTransform::scale (area.getWidth() / (float) frameWidth,
                                                              area.getHeight() / (float) frameHeight)
                                    .translated (area.getX(), area.getY()));
}

} // namespace zelkor
