/*
 * Tests loading and drawing of filmstrip images. Small strips, each frame a solid colour that
 * encodes its own frame number, are written as PNG files into a fresh folder under the resource
 * folder. They are loaded through the Filmstrip loaders and drawn into a cleared canvas, where the
 * colour of a single pixel tells which frame arrived. Split strips come as four quarter files of
 * 32 frames, named with a _q1 to _q4 suffix, and are indexed from 1; single strips are indexed
 * from 0. Further cases cover clamping, stretching, leftover columns, missing or broken files and
 * which resource folder is chosen beside an executable.
 */
#include "Filmstrip.h"

#include <gtest/gtest.h>

namespace
{

// Every generated frame is 4 pixels wide and 3 high; the draw areas below are chosen as multiples
// of this, for example 20 x 15 at five times.
constexpr int frameW = 4;
constexpr int frameH = 3;

// Frame f is filled with a colour whose red byte is f, so a pixel names its frame.
juce::Colour frameColour (int f)
{
    // Green is 255 minus the frame number and blue is fixed, so frames 0 to 255 each get a
    // distinct opaque colour; drawnFrame reads back only the red byte.
    return juce::Colour ((juce::uint8) f, (juce::uint8) (255 - f), (juce::uint8) 90);
}

// Frames sit side by side from the left, numbered from firstFrame, followed by extraColumns blue
// columns; with extraColumns 0 the blue rectangle has zero width and paints nothing.
juce::Image makeStrip (int firstFrame, int frames, int extraColumns = 0)
{
    // Created cleared, so every pixel no frame covers keeps alpha 0.
    juce::Image image (juce::Image::ARGB, frames * frameW + extraColumns, frameH, true);
    juce::Graphics g (image);

    for (int f = 0; f < frames; ++f)
    {
        g.setColour (frameColour (firstFrame + f));
        g.fillRect (f * frameW, 0, frameW, frameH);
    }

    g.setColour (juce::Colours::blue);
    g.fillRect (frames * frameW, 0, extraColumns, frameH);
    return image;
}

juce::Image canvas()
{
    // 64 x 48 is large enough to hold the 20 x 15 area at (10, 8), and the other draw areas, with
    // transparent margin around them.
    return juce::Image (juce::Image::ARGB, 64, 48, true);
}

// Returns true only if no pixel has any alpha; used to show that a draw call left the canvas
// untouched.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Draws one frame into a 20 x 15 area (five times the frame size) and reports
// which frame landed there: the red byte of a pixel in the middle, or -1.
int drawnFrame (const zelkor::Filmstrip& strip, int index)
{
    // The graphics context sits in its own block so it is destroyed, and drawing finished, before
    // the pixel is read.
    auto image = canvas();
    {
        juce::Graphics g (image);
        strip.draw (g, index, { 10.0f, 8.0f, 20.0f, 15.0f });
    }

    // (20, 15) lies in the middle of the area x 10 to 30, y 8 to 23, well away from edges that
    // smoothing could soften.
    const auto c = image.getPixelAt (20, 15);
    // Only a fully opaque pixel counts as a frame; untouched or partly covered pixels report -1.
    return c.getAlpha() == 255 ? (int) c.getRed() : -1;
}

// Strip files are written into a fresh folder inside the resource folder that
// zelkor::loadAsset reads, so the loaders are tested through their real path.
class FilmstripFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the same folder lookup the assets are read through, starting from the running test
        // executable, so the relative paths returned by write reach these files.
        const auto resources = zelkor::resourceFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
        // A random UUID in the name keeps separate runs from sharing or overwriting files.
        subfolder = "filmstrip-test-" + juce::Uuid().toString();
        folder = resources.getChildFile (subfolder);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Removes everything the test wrote, leaving the resource folder as it was.
        folder.deleteRecursively();
    }

    // Saves the image as PNG in the test folder and returns its path relative to the resource
    // folder, the form the loaders take; a failed open or encode is recorded as a test failure,
    // but the path is returned either way.
    juce::String write (const juce::String& name, const juce::Image& image)
    {
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return subfolder + "/" + name;
    }

    // Quarter k (1 to 4) holds frames 32 (k - 1) to 32 k - 1.
    juce::String writeSplit (std::initializer_list<int> quarters)
    {
        // Quarter k holds 32 frames starting at 32 (k - 1); a number left out of the list leaves
        // that quarter's file absent. The returned base has neither suffix nor extension, matching
        // the knob_qN.png files.
        for (int k : quarters)
            write ("knob_q" + juce::String (k) + ".png", makeStrip (32 * (k - 1), 32));

        return subfolder + "/knob";
    }

    // Folder name relative to the resource folder, prefixed to every path handed to the loaders.
    juce::String subfolder;
    juce::File folder;
};

//==============================================================================
struct FrameCase
{
    // The index passed to draw, and the frame number whose colour should then appear.
    int index;
    int expectedFrame;
};

// Combines the file fixture with a FrameCase parameter, so each case runs as its own test on a
// freshly written strip.
class SplitStripFrame : public FilmstripFiles, public ::testing::WithParamInterface<FrameCase> {};

TEST_P (SplitStripFrame, CountsFromOneAndClampsToTheEnds)
{
    zelkor::Filmstrip strip;
    // All four quarters are present: 128 frames numbered 0 to 127.
    strip.loadSplit (writeSplit ({ 1, 2, 3, 4 }));

    EXPECT_EQ (drawnFrame (strip, GetParam().index), GetParam().expectedFrame) << "index " << GetParam().index;
}

// Index n shows frame n - 1; anything below 1 clamps to frame 0 and anything above 128 clamps to
// frame 127. For example, index 33 is the first frame of quarter 2, which is frame 32.
INSTANTIATE_TEST_SUITE_P (Indices, SplitStripFrame, ::testing::Values (
    FrameCase { 1, 0 },        // quarter 1, left edge
    FrameCase { 32, 31 },      // quarter 1, last column
    FrameCase { 33, 32 },      // quarter 2, left edge
    FrameCase { 64, 63 },
    FrameCase { 65, 64 },      // quarter 3, left edge
    FrameCase { 97, 96 },      // quarter 4, left edge
    FrameCase { 128, 127 },    // quarter 4, last column
    FrameCase { 0, 0 },
    FrameCase { -7, 0 },
    FrameCase { 129, 127 },
    FrameCase { 100000, 127 }));

class TwoFrameStrip : public FilmstripFiles, public ::testing::WithParamInterface<FrameCase> {};

TEST_P (TwoFrameStrip, CountsFromZeroAndClampsToTheEnds)
{
    zelkor::Filmstrip strip;
    // A two-frame single strip, where the index is the frame number itself.
    strip.load (write ("button.png", makeStrip (0, 2)), 2);

    EXPECT_EQ (drawnFrame (strip, GetParam().index), GetParam().expectedFrame) << "index " << GetParam().index;
}

// Indices 2 and 55 lie past the last frame and clamp to frame 1; -1 clamps to frame 0.
INSTANTIATE_TEST_SUITE_P (Indices, TwoFrameStrip, ::testing::Values (
    FrameCase { 0, 0 },
    FrameCase { 1, 1 },
    FrameCase { 2, 1 },
    FrameCase { 55, 1 },
    FrameCase { -1, 0 }));

//==============================================================================
TEST_F (FilmstripFiles, LoadsFrameSizeAndCount)
{
    zelkor::Filmstrip split;
    split.loadSplit (writeSplit ({ 1, 2, 3, 4 }));
    // Four quarters of 32 frames give 128, and the 4 x 3 frame size comes from the quarter images.
    EXPECT_TRUE (split.isSplit);
    EXPECT_EQ (split.numFrames, 128);
    EXPECT_EQ (split.frameWidth, frameW);
    EXPECT_EQ (split.frameHeight, frameH);

    for (const auto& image : split.images)
        EXPECT_TRUE (image.isValid());

    zelkor::Filmstrip single;
    single.load (write ("selector.png", makeStrip (0, 7)), 7);
    EXPECT_FALSE (single.isSplit);
    EXPECT_EQ (single.numFrames, 7);
    EXPECT_EQ (single.frameWidth, frameW);
    EXPECT_EQ (single.frameHeight, frameH);
    // A single strip keeps its image in slot 0 only; slot 1 stays null.
    EXPECT_TRUE (single.images[1].isNull());
}

TEST_F (FilmstripFiles, LeftoverColumnsAreNeverDrawn)
{
    // 301 pixels cut into 2 frames: 150 each, the last column is left over
    juce::Image image (juce::Image::ARGB, 301, 2, true);
    // 301 divided by 2 frames rounds down to 150, so the blue column at x 300 belongs to neither
    // frame.
    image.clear ({ 0, 0, 150, 2 }, juce::Colours::red);
    image.clear ({ 150, 0, 150, 2 }, juce::Colours::green);
    image.clear ({ 300, 0, 1, 2 }, juce::Colours::blue);

    zelkor::Filmstrip strip;
    strip.load (write ("wide.png", image), 2);
    ASSERT_EQ (strip.frameWidth, 150);

    // Both index 1 and the out-of-range 7 must show frame 1, the green half; x 150, just past the
    // 150-wide area, has to stay clear.
    for (int index : { 1, 7 })
    {
        juce::Image out (juce::Image::ARGB, 160, 2, true);
        {
            juce::Graphics g (out);
            strip.draw (g, index, { 0.0f, 0.0f, 150.0f, 2.0f });
        }

        EXPECT_EQ (out.getPixelAt (0, 0), juce::Colours::green);
        EXPECT_EQ (out.getPixelAt (149, 1), juce::Colours::green);
        EXPECT_EQ (out.getPixelAt (150, 0).getAlpha(), 0);
    }
}

TEST_F (FilmstripFiles, FrameIsStretchedToFillTheArea)
{
    zelkor::Filmstrip strip;
    strip.load (write ("button.png", makeStrip (0, 2)), 2);

    // twice the frame size in both directions
    auto out = canvas();
    {
        juce::Graphics g (out);
        // The 8 x 6 area at (6, 5) is twice the frame in each direction; its four corner pixels
        // must show frame 1, and the pixels one step past each edge must stay transparent.
        strip.draw (g, 1, { 6.0f, 5.0f, 8.0f, 6.0f });
    }

    for (auto [x, y] : { std::pair { 6, 5 }, std::pair { 13, 5 }, std::pair { 6, 10 }, std::pair { 13, 10 } })
        EXPECT_EQ (out.getPixelAt (x, y), frameColour (1)) << x << ", " << y;

    for (auto [x, y] : { std::pair { 5, 5 }, std::pair { 14, 8 }, std::pair { 9, 4 }, std::pair { 9, 11 } })
        EXPECT_EQ (out.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    // not keeping the aspect ratio: a flat, wide area is filled edge to edge
    out = canvas();
    {
        juce::Graphics g (out);
        // A 60 x 3 area is fifteen times the frame's width but only its height, so the frame is
        // stretched unevenly; row 4, below the area, stays clear.
        strip.draw (g, 0, { 0.0f, 0.0f, 60.0f, 3.0f });
    }

    EXPECT_EQ (out.getPixelAt (1, 1), frameColour (0));
    EXPECT_EQ (out.getPixelAt (58, 1), frameColour (0));
    EXPECT_EQ (out.getPixelAt (30, 4).getAlpha(), 0);
}

TEST_F (FilmstripFiles, FrameRunningPastItsImageIsCutOffNotStretched)
{
    // Quarters 1, 3 and 4 are written whole; quarter 2 is then rewritten cut to 30 x 4 + 2 = 122
    // columns, 30 full frames plus half of the next.
    writeSplit ({ 1, 3, 4 });
    // quarter 2 ends half-way through its frame 30 (index 63)
    write ("knob_q2.png", makeStrip (32, 32).getClippedImage ({ 0, 0, 30 * frameW + frameW / 2, frameH }).createCopy());

    zelkor::Filmstrip strip;
    strip.loadSplit (subfolder + "/knob");

    auto out = canvas();
    {
        juce::Graphics g (out);
        // Index 63 is frame 62, the 31st in quarter 2; its four source columns would start at x
        // 120, but only two exist.
        strip.draw (g, 63, { 10.0f, 8.0f, 20.0f, 15.0f });
    }

    // frame scale stays 5: two source columns cover 10 pixels, the rest stays empty
    EXPECT_EQ (out.getPixelAt (12, 15), frameColour (62));
    // At scale 5 the two columns cover x 10 to 19, so x 12 and x 18 show frame 62, while x 21 and
    // x 28, where the missing columns would land, stay clear.
    EXPECT_EQ (out.getPixelAt (18, 15), frameColour (62));
    EXPECT_EQ (out.getPixelAt (21, 15).getAlpha(), 0);
    EXPECT_EQ (out.getPixelAt (28, 15).getAlpha(), 0);
}

TEST_F (FilmstripFiles, EmptyAreaDrawsNothing)
{
    zelkor::Filmstrip strip;
    strip.loadSplit (writeSplit ({ 1, 2, 3, 4 }));

    auto out = canvas();
    {
        juce::Graphics g (out);
        // One area has no width and no height, the other has no width but a height of 12; neither
        // may paint.
        strip.draw (g, 40, { 10.0f, 10.0f, 0.0f, 0.0f });
        strip.draw (g, 40, { 20.0f, 20.0f, 0.0f, 12.0f });
    }

    EXPECT_TRUE (isBlank (out));
}

TEST_F (FilmstripFiles, MissingQuarterOneDrawsNothingAtAnyIndex)
{
    zelkor::Filmstrip strip;
    // Without quarter 1 the count is still 128, but the frame width stays 0, and no index draws,
    // even those in quarters whose images loaded.
    strip.loadSplit (writeSplit ({ 2, 3, 4 }));

    EXPECT_TRUE (strip.isSplit);
    EXPECT_EQ (strip.numFrames, 128);
    EXPECT_EQ (strip.frameWidth, 0);
    EXPECT_TRUE (strip.images[1].isValid());

    for (int index : { 1, 40, 80, 128 })
        EXPECT_EQ (drawnFrame (strip, index), -1) << "index " << index;
}

TEST_F (FilmstripFiles, MissingLaterQuarterBlanksOnlyItsFrames)
{
    zelkor::Filmstrip strip;
    // With quarter 3 missing, indices 65 to 96 draw nothing, while their neighbours 64 and 97
    // still draw frames 63 and 96.
    strip.loadSplit (writeSplit ({ 1, 2, 4 }));

    EXPECT_EQ (drawnFrame (strip, 64), 63);
    EXPECT_EQ (drawnFrame (strip, 65), -1);
    EXPECT_EQ (drawnFrame (strip, 96), -1);
    EXPECT_EQ (drawnFrame (strip, 97), 96);
}

TEST_F (FilmstripFiles, MissingOrBrokenFilesGiveNullImagesAndDrawNothing)
{
    // A missing file and a file holding plain text both load as null images.
    EXPECT_TRUE (zelkor::loadAsset (subfolder + "/absent.png").isNull());

    const auto garbage = folder.getChildFile ("garbage.png");
    ASSERT_TRUE (garbage.replaceWithText ("not an image"));
    EXPECT_TRUE (zelkor::loadAsset (subfolder + "/garbage.png").isNull());

    zelkor::Filmstrip single;
    single.load (subfolder + "/absent.png", 2);
    EXPECT_TRUE (single.images[0].isNull());
    // The requested frame count is kept although nothing loaded; the frame size stays 0 and
    // nothing draws.
    EXPECT_EQ (single.numFrames, 2);
    EXPECT_EQ (single.frameWidth, 0);
    EXPECT_EQ (single.frameHeight, 0);
    EXPECT_EQ (drawnFrame (single, 0), -1);

    zelkor::Filmstrip split;
    split.loadSplit (subfolder + "/absent");
    EXPECT_EQ (split.frameWidth, 0);
    EXPECT_EQ (drawnFrame (split, 1), -1);

    // A strip that was never loaded draws nothing.
    const zelkor::Filmstrip neverLoaded;
    EXPECT_EQ (drawnFrame (neverLoaded, 0), -1);
}

TEST_F (FilmstripFiles, ZeroFrameCountDoesNotDivideByZero)
{
    zelkor::Filmstrip strip;
    // With a frame count of 0, the frame width is expected to stay 0 and no frame to be drawn.
    strip.load (write ("button.png", makeStrip (0, 2)), 0);

    EXPECT_EQ (strip.frameWidth, 0);
    EXPECT_EQ (drawnFrame (strip, 0), -1);
}

//==============================================================================
// Folder layouts around an executable at <root>/Contents/bin/module.so
class ResourceFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary root holding Contents/bin/module.so; only the
        // executable's path is used, so it is created as an empty file.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zelkor-res-" + juce::Uuid().toString());
        exeFolder = root.getChildFile ("Contents").getChildFile ("bin");
        ASSERT_TRUE (exeFolder.createDirectory().wasOk());
        executable = exeFolder.getChildFile ("module.so");
        ASSERT_TRUE (executable.create().wasOk());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root, exeFolder, executable;
};

TEST_F (ResourceFolder, BesideWinsOverInside)
{
    // Both Contents/Resources and Contents/bin/Resources exist, and the one beside the bin folder
    // must be chosen.
    const auto beside = root.getChildFile ("Contents").getChildFile ("Resources");
    const auto inside = exeFolder.getChildFile ("Resources");
    ASSERT_TRUE (beside.createDirectory().wasOk());
    ASSERT_TRUE (inside.createDirectory().wasOk());

    EXPECT_EQ (zelkor::resourceFolderFor (executable), beside);
}

TEST_F (ResourceFolder, InsideWhenNothingBeside)
{
    const auto inside = exeFolder.getChildFile ("Resources");
    ASSERT_TRUE (inside.createDirectory().wasOk());

    EXPECT_EQ (zelkor::resourceFolderFor (executable), inside);
}

TEST_F (ResourceFolder, ExecutableFolderWhenNoResourcesFolder)
{
    // a plain file named Resources is not a folder
    ASSERT_TRUE (root.getChildFile ("Contents").getChildFile ("Resources").create().wasOk());

    // With no Resources folder in either place, the executable's own folder is returned.
    EXPECT_EQ (zelkor::resourceFolderFor (executable), exeFolder);
}

} // namespace
