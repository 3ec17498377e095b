/*
 * Checks the face's image assets against one table of expected filmstrips. `faceStrips` is that
 * table, and it feeds the file count and both parameterised suites. `loadStrip` loads an entry as
 * a split or single strip, and `drawFrame` renders one frame at its own pixel size so that frames
 * can be compared pixel by pixel. Other tests check that the two plain images fill the 1800 x 1200
 * canvas, that state strips change between their first and last frames, and that the round knobs
 * and their printed scales stay within the discs of their covers.
 */
#include "FaceLayout.h"
#include "Filmstrip.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using zelkor::face::Btn;

// One expected strip. A split strip spreads 128 frames over four images of 32 frames each, and a
// single strip is one image holding `frames` frames.
struct StripSpec
{
    juce::String name;      // base name of a split strip, file name of a single one
    bool split;
    int frames;
    juce::Rectangle<float> rect;
};

// Thirteen named strips, then twenty numbered buttons, make 33 entries in all. Six entries are
// split and twenty-seven are single.
std::vector<StripSpec> faceStrips()
{
    namespace face = zelkor::face;
    std::vector<StripSpec> strips {
        { "Knob_Left_filmstrip", true, 128, face::Knob_Left },
        { "Knob_Right_filmstrip", true, 128, face::Knob_Right },
        { "Knob_IN_filmstrip", true, 128, face::Knob_IN },
        { "Knob_MIX_filmstrip", true, 128, face::Knob_MIX },
        { "Knob_OUT_filmstrip", true, 128, face::Knob_OUT },
        { "LED_Position_filmstrip", true, 128, face::LED_Position },
        { "Btn_Source_filmstrip.png", false, 3, face::Btn_Source },
        { "Btn_Direction_filmstrip.png", false, 3, face::Btn_Direction },
        { "Btn_Easing_filmstrip.png", false, 3, face::Btn_Easing },
        { "Btn_Filter_filmstrip.png", false, 7, face::Btn_Filter },
        { "Btn_Rate_filmstrip.png", false, 20, face::Btn_Rate },
        { "Btn_Bypass_filmstrip.png", false, 2, face::Btn_Bypass },
        { "LED_filmstrip.png", false, 2, face::LED },
    };

    // Button n uses Btn[n - 1], so n = 1 gives "Btn_1_filmstrip.png" placed on Btn[0].
    for (int n = 1; n <= 20; ++n)
        strips.push_back ({ "Btn_" + juce::String (n) + "_filmstrip.png", false, 2, Btn[(size_t) n - 1] });

    return strips;
}

// A split strip is found by its base name alone, so its frame count is not passed. A single strip
// is told how many frames its one image holds.
zelkor::Filmstrip loadStrip (const StripSpec& spec)
{
    zelkor::Filmstrip strip;

    if (spec.split)
        strip.loadSplit (spec.name);
    else
        strip.load (spec.name, spec.frames);

    return strip;
}

// The target image is cleared to transparent and is exactly one frame in size, so the frame is
// drawn without scaling.
juce::Image drawFrame (const zelkor::Filmstrip& strip, int index)
{
    juce::Image out (juce::Image::ARGB, strip.frameWidth, strip.frameHeight, true);
    juce::Graphics g (out);
    strip.draw (g, index, { 0.0f, 0.0f, (float) strip.frameWidth, (float) strip.frameHeight });
    return out;
}

// Compares only over a's extent. Callers pass two frames of the same strip, and these always share
// a size.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

TEST (ImageAssets, TheFaceUsesFiftyThreeFiles)
{
    // The two plain images are counted first. Each split strip adds four files and each single
    // strip adds one, so 2 + 6 x 4 + 27 = 53.
    int files = 2;

    for (const auto& s : faceStrips())
        files += s.split ? 4 : 1;

    EXPECT_EQ (files, 53);

    // The folder next to the executable must hold exactly 53 PNGs, so a stray file fails this
    // check as surely as a missing one.
    const auto folder = zelkor::resourceFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.png"), 53) << folder.getFullPathName();
}

TEST (ImageAssets, PlainImagesCoverTheDesignCanvas)
{
    for (const char* name : { "base_model.png", "shadow.png" })
    {
        const auto image = zelkor::loadAsset (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 1800) << name;
        EXPECT_EQ (image.getHeight(), 1200) << name;
    }

    // the face is opaque; the shadow lets the face show through nearly everywhere
    const auto base = zelkor::loadAsset ("base_model.png");
    const auto shadow = zelkor::loadAsset ("shadow.png");
    // The four corners and the centre of the canvas must all be fully opaque.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 1799, 0 }, std::pair { 0, 1199 }, std::pair { 1799, 1199 }, std::pair { 900, 600 } })
        EXPECT_EQ (base.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    EXPECT_LT (shadow.getPixelAt (900, 600).getAlpha(), 16);
}

// Runs once for every entry in faceStrips.
class FaceStrip : public ::testing::TestWithParam<StripSpec> {};

TEST_P (FaceStrip, LoadsWithItsFrameCountAtTheSizeOfItsRectangle)
{
    const auto& spec = GetParam();
    const auto strip = loadStrip (spec);

    ASSERT_TRUE (strip.images[0].isValid()) << spec.name;
    EXPECT_EQ (strip.isSplit, spec.split);
    EXPECT_EQ (strip.numFrames, spec.frames);

    // frames are drawn at the design size, or a whole multiple of it, so nothing
    // is blurred at 1800 x 1200 and the artwork sits exactly on its rectangle
    const int w = juce::roundToInt (spec.rect.getWidth());
    const int h = juce::roundToInt (spec.rect.getHeight());
    ASSERT_GT (strip.frameWidth, 0);
    // k is the whole scale from design units to pixels. For example, a rectangle 100 units wide
    // with a frame 200 pixels wide gives k = 2, while a frame 150 pixels wide also gives k = 1 and
    // then fails the equality below.
    const int k = strip.frameWidth / w;
    EXPECT_GE (k, 1) << spec.name;
    EXPECT_EQ (strip.frameWidth, k * w) << spec.name;
    EXPECT_EQ (strip.frameHeight, k * h) << spec.name;

    // The four quarters of a split strip hold 32 frames each, which makes up its 128.
    const int framesPerImage = spec.split ? 32 : spec.frames;
    const int images = spec.split ? 4 : 1;

    for (int i = 0; i < images; ++i)
    {
        const auto& image = strip.images[(size_t) i];
        ASSERT_TRUE (image.isValid()) << spec.name << " quarter " << i + 1;
        EXPECT_EQ (image.getWidth(), framesPerImage * strip.frameWidth) << spec.name << " quarter " << i + 1;
        EXPECT_EQ (image.getHeight(), strip.frameHeight) << spec.name << " quarter " << i + 1;
    }
}

// Selectors show only their first frame; every other strip shows a state.
class StateStrip : public ::testing::TestWithParam<StripSpec> {};

TEST_P (StateStrip, FirstAndLastFramesDiffer)
{
    const auto& spec = GetParam();
    const auto strip = loadStrip (spec);
    ASSERT_TRUE (strip.images[0].isValid());

    // Split strips are drawn here by indices 1 to 128, and single strips from 0 to frames - 1.
    const int first = spec.split ? 1 : 0;
    const int last = spec.split ? 128 : spec.frames - 1;
    EXPECT_FALSE (samePixels (drawFrame (strip, first), drawFrame (strip, last))) << spec.name;
}

// Drops the selectors, meaning the Btn_ strips with more than two frames: Source, Direction,
// Easing, Filter and Rate. Btn_Bypass, LED, the six split strips and the twenty numbered buttons
// remain, which is 28 entries.
std::vector<StripSpec> stateStrips()
{
    auto strips = faceStrips();
    strips.erase (std::remove_if (strips.begin(), strips.end(),
                                  [] (const StripSpec& s) { return s.name.startsWith ("Btn_") && s.frames > 2; }),
                  strips.end());
    return strips;
}

// Cuts the name at the first dot, so "Btn_1_filmstrip.png" becomes "Btn_1_filmstrip". A gtest
// parameter name may hold only letters, digits and underscores.
std::string testName (const ::testing::TestParamInfo<StripSpec>& info)
{
    return info.param.name.upToFirstOccurrenceOf (".", false, false).toStdString();
}

// A round cover is the disc inscribed in its fixed rectangle; shown, it must hide
// all of its knob, lit arc included, at every position of the knob.
TEST (ImageAssets, RoundKnobsLieUnderTheDiscsOfTheirCovers)
{
    namespace face = zelkor::face;
    const std::pair<StripSpec, juce::Rectangle<float>> knobs[] {
        { { "Knob_Left_filmstrip", true, 128, face::Knob_Left }, face::kMorphKnobCover },
        { { "Knob_Right_filmstrip", true, 128, face::Knob_Right }, face::kHzKnobCover },
    };

    for (const auto& [spec, cover] : knobs)
    {
        const auto strip = loadStrip (spec);
        ASSERT_GT (strip.frameWidth, 0) << spec.name;
        // Turns frame pixels back into design units. For example, 100 units drawn over 200 pixels
        // gives 0.5.
        const float unitsPerPixel = spec.rect.getWidth() / (float) strip.frameWidth;
        const auto centre = cover.getCentre();
        const float radius = cover.getWidth() * 0.5f;

        // Checks the first position, two positions near one third and two thirds, and the last
        // position.
        for (int index : { 1, 43, 86, 128 })
        {
            const auto frame = drawFrame (strip, index);
            float furthest = 0.0f;

            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 0; x < frame.getWidth(); ++x)
                    if (frame.getPixelAt (x, y).getAlpha() > 24)
                    {
                        // Takes the centre of each pixel, which is why 0.5 is added before
                        // scaling.
                        const juce::Point<float> p (spec.rect.getX() + ((float) x + 0.5f) * unitsPerPixel,
                                                    spec.rect.getY() + ((float) y + 0.5f) * unitsPerPixel);
                        furthest = std::max (furthest, p.getDistanceFrom (centre));
                    }

            // Without this lower bound, an empty frame would pass the radius check trivially.
            EXPECT_GT (furthest, radius * 0.5f) << spec.name << " index " << index << ": the knob is drawn";
            EXPECT_LE (furthest, radius) << spec.name << " index " << index;
        }
    }
}

// The lit scale printed around a round knob lies under its cover too: a ring just
// outside the disc holds no lit green, the band just inside it does.
TEST (ImageAssets, KnobScalesLieUnderTheDiscsOfTheirCovers)
{
    namespace face = zelkor::face;
    const auto base = zelkor::loadAsset ("base_model.png");
    ASSERT_TRUE (base.isValid());

    // A pixel is lit green when its green exceeds both red and blue by more than 60.
    const auto litGreen = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 60; };

    for (auto cover : { face::kMorphKnobCover, face::kHzKnobCover })
    {
        const auto centre = cover.getCentre();
        const float radius = cover.getWidth() * 0.5f;
        int litInside = 0, litOutside = 0;

        // The base image is 1800 x 1200, so its pixels are design units. The scan covers the
        // cover's bounds plus a 10-pixel margin on every side.
        for (int y = (int) cover.getY() - 10; y < (int) cover.getBottom() + 10; ++y)
            for (int x = (int) cover.getX() - 10; x < (int) cover.getRight() + 10; ++x)
            {
                const float d = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre);

                if (! litGreen (base.getPixelAt (x, y)))
                    continue;

                // Lit pixels are counted in a 12-unit band just inside the rim and in a ring from
                // 1 to 5 units outside it. The 1-unit gap leaves room for the rim's antialiased
                // edge.
                if (d > radius - 12.0f && d <= radius)
                    ++litInside;
                else if (d > radius + 1.0f && d <= radius + 5.0f)
                    ++litOutside;
            }

        EXPECT_GT (litInside, 20) << cover.toString();
        EXPECT_EQ (litOutside, 0) << cover.toString();
    }
}

// Both suites take their test names from the file names through testName.
INSTANTIATE_TEST_SUITE_P (AllStrips, FaceStrip, ::testing::ValuesIn (faceStrips()), testName);
INSTANTIATE_TEST_SUITE_P (AllStrips, StateStrip, ::testing::ValuesIn (stateStrips()), testName);

} // namespace
