#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelkor::host
{

/** What the screen showed of a window, as 0xAARRGGBB pixels row by row. */
struct ScreenGrab
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const    { return pixels[(size_t) y * (size_t) width + (size_t) x]; }

    static double luma (std::uint32_t argb)
    {
        return 0.2126 * ((argb >> 16) & 0xff) + 0.7152 * ((argb >> 8) & 0xff) + 0.0722 * (argb & 0xff);
    }

    /** The commonest colour, its share of the pixels, and how many colours there are. */
    struct Spread
    {
        std::uint32_t commonest = 0;
        double share = 1.0;
        size_t colours = 0;
    };

    Spread spread() const
    {
        std::unordered_map<std::uint32_t, size_t> counts;
        std::pair<std::uint32_t, size_t> most { 0, 0 };

        for (auto pixel : pixels)
            if (const auto n = ++counts[pixel]; n > most.second)
                most = { pixel, n };

        return { most.first, pixels.empty() ? 1.0 : (double) most.second / (double) pixels.size(), counts.size() };
    }

    /** Writes the picture as a PNG file, making its folder if need be. */
    bool writePng (const juce::File& file) const
    {
        juce::Image image (juce::Image::RGB, width, height, false);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour (at (x, y)));

        // The stream writes over an existing file from its end.
        if (file.getParentDirectory().createDirectory().failed() || ! file.deleteFile())
            return false;

        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }
};

} // namespace zelkor::host
