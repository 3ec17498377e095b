/*
 * Renders the editor at each size in kSizes and expects three valid pictures, each exactly that
 * size. Each must be a drawn face rather than the bare black window: over 80 percent of pixels
 * brighter than near-black and over 2000 distinct colours. The file name made for a size is
 * checked too.
 */
#include "EditorPictures.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Share of pixels that are not the window's black fill, and how many colours appear.
struct Coverage
{
    double drawn = 0.0;
    size_t colours = 0;
};

Coverage coverageOf (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    long drawn = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            colours.insert (c.getARGB());

            // Brightness at or below 0.02 counts as the black fill, so near-black pixels also
            // count as undrawn.
            if (c.getBrightness() > 0.02f)
                ++drawn;
        }

    return { (double) drawn / (double) (image.getWidth() * image.getHeight()), colours.size() };
}

TEST (EditorPictures, RenderAtTheThreeWindowSizesAndShowTheFace)
{
    const auto pictures = zelkor::pictures::renderEditor();

    ASSERT_EQ (pictures.size(), 3u);

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const auto [w, h] = zelkor::pictures::kSizes[i];
        const auto& picture = pictures[i];

        ASSERT_TRUE (picture.isValid()) << w << " x " << h;
        EXPECT_EQ (picture.getWidth(), w);
        EXPECT_EQ (picture.getHeight(), h);

        // a face drawn from the images, not the bare black window
        const auto cover = coverageOf (picture);
        EXPECT_GT (cover.drawn, 0.8) << w << " x " << h;
        EXPECT_GT (cover.colours, 2000u) << w << " x " << h;
    }

    EXPECT_EQ (zelkor::pictures::pictureFileName (990, 660), "editor-990x660.png");
}
} // namespace
