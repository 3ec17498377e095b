/*
 * Checks the face layout rectangles against the window's scaling rule and against each other.
 * placed() scales a rectangle from the 1800 x 1200 design canvas to a window size.
 * curveDisplayArea() derives the curve display from the screen rectangle. allRects() gathers the
 * named rectangles plus the slot buttons so tests can sweep them. The parameterised suite pins
 * pixel results at several window sizes; the plain tests hold whole-number coordinates, bounds on
 * the canvas, covers enclosing what they hide and evenly spaced slot buttons.
 */
#include "FaceLayout.h"

#include <gtest/gtest.h>

namespace
{

// How the window places a face rectangle: every product rounded on its own,
// halves to even.
juce::Rectangle<int> placed (juce::Rectangle<float> r, int width, int height)
{
    // Each axis has its own factor: at 990 x 660 both are 0.55 and at 720 x 480 both are 0.4.
    // Width and height are scaled and rounded apart from x and y, so a placed right edge can
    // differ by one from rounding (x + width) * sx.
    const float sx = (float) width / 1800.0f;
    const float sy = (float) height / 1200.0f;
    return { juce::roundToInt (r.getX() * sx), juce::roundToInt (r.getY() * sy),
             juce::roundToInt (r.getWidth() * sx), juce::roundToInt (r.getHeight() * sy) };
}

// Takes 90% of kScreen in each dimension and centres it, leaving 5% on each side; a screen 200
// wide gives a display 180 wide that starts 10 in.
juce::Rectangle<float> curveDisplayArea()
{
    const auto s = zelkor::face::kScreen;
    return { s.getX() + (s.getWidth() - 0.9f * s.getWidth()) * 0.5f,
             s.getY() + (s.getHeight() - 0.9f * s.getHeight()) * 0.5f,
             0.9f * s.getWidth(), 0.9f * s.getHeight() };
}

// Btn is appended after the named rectangles, so the sweeps below cover every slot button whatever
// their count.
std::vector<juce::Rectangle<float>> allRects()
{
    using namespace zelkor::face;
    std::vector<juce::Rectangle<float>> rects { kScreen, kPresetPrev, kPresetName, kPresetNext, kMenu,
                                                Knob_Left, Knob_Right, Knob_IN, Knob_MIX, Knob_OUT,
                                                kInVal, kMixVal, kOutVal, kMorphVal, kHzVal,
                                                kRateCover, kHzKnobCover, kHzValCover, kMorphKnobCover,
                                                Btn_Source, Btn_Direction, Btn_Easing, Btn_Filter, kAnalog,
                                                kQField, kGain, Btn_Rate, Btn_Bypass, LED_Position, LED };
    rects.insert (rects.end(), Btn.begin(), Btn.end());
    return rects;
}

// One example: the label printed on failure, the window size, the design-space rectangle and the
// pixel rectangle placed() must return.
struct ScalingCase
{
    const char* what;
    int width, height;
    juce::Rectangle<float> rect;
    juce::Rectangle<int> expected;
};

class FaceScaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P (FaceScaling, RoundsEachProductHalvesToEven)
{
    const auto& c = GetParam();
    EXPECT_EQ (placed (c.rect, c.width, c.height), c.expected) << c.what << " at " << c.width << " x " << c.height;
}

using namespace zelkor::face;

// At 1800 x 1200 the factor is 1 and the display must come back unchanged. At 900 x 600 every
// value is halved, and slot 1 and slot 2 differ only in x: by 23 pixels there and by 18 at 720 x
// 480.
INSTANTIATE_TEST_SUITE_P (Examples, FaceScaling, ::testing::Values (
    ScalingCase { "curve display", 1800, 1200, curveDisplayArea(), { 496, 257, 810, 523 } },
    ScalingCase { "preset box", 990, 660, kPresetName, { 362, 82, 263, 23 } },
    ScalingCase { "curve display", 990, 660, curveDisplayArea(), { 273, 141, 446, 288 } },
    ScalingCase { "slot 1", 990, 660, Btn[0], { 242, 480, 22, 23 } },
    ScalingCase { "slot 1", 900, 600, Btn[0], { 220, 436, 20, 20 } },
    ScalingCase { "slot 2", 900, 600, Btn[1], { 243, 436, 20, 20 } },
    ScalingCase { "preset box", 900, 600, kPresetName, { 330, 74, 240, 20 } },
    ScalingCase { "previous preset", 900, 600, kPresetPrev, { 302, 74, 28, 22 } },
    ScalingCase { "slot 1", 720, 480, Btn[0], { 176, 349, 16, 16 } },
    ScalingCase { "slot 2", 720, 480, Btn[1], { 194, 349, 16, 16 } }));

TEST (FaceLayout, DesignSizeKeepsEveryRectangle)
{
    // At factor 1 placed() can only round, so it returns a rectangle unchanged exactly when its
    // coordinates are whole numbers, which the second check states directly.
    for (auto r : allRects())
    {
        EXPECT_EQ (placed (r, 1800, 1200).toFloat(), r);
        EXPECT_EQ (r.toNearestInt().toFloat(), r) << "not whole numbers: " << r.toString();
    }
}

TEST (FaceLayout, PresetNameBackingAtOpeningSize)
{
    // At 990 x 660 the preset box places to (362, 82, 263, 23). Shrinking it by 2 on each side
    // gives the backing, and 0.22 of the 23-pixel height is 5.06.
    const auto box = placed (kPresetName, 990, 660);
    const auto backing = box.toFloat().reduced (2.0f);

    EXPECT_EQ (backing, juce::Rectangle<float> (364.0f, 84.0f, 259.0f, 19.0f));
    EXPECT_FLOAT_EQ ((float) box.getHeight() * 0.22f, 5.06f);
}

TEST (FaceLayout, EverythingLiesOnTheCanvas)
{
    // Tracks the furthest right and bottom edges so the test can name which rectangle reaches
    // them: kRateCover at x 1621 and Knob_IN at y 1108, both within the 1800 x 1200 canvas.
    float right = 0.0f, bottom = 0.0f;

    for (auto r : allRects())
    {
        EXPECT_GE (r.getX(), 0.0f);
        EXPECT_GE (r.getY(), 0.0f);
        right = juce::jmax (right, r.getRight());
        bottom = juce::jmax (bottom, r.getBottom());
    }

    EXPECT_EQ (right, kRateCover.getRight());
    EXPECT_EQ (right, 1621.0f);
    EXPECT_EQ (bottom, 1108.0f);
    EXPECT_EQ (Knob_IN.getBottom(), bottom);
}

TEST (FaceLayout, CoversEncloseWhatTheyHide)
{
    // A cover must contain the control beneath it, or part of that control would show outside the
    // cover.
    EXPECT_TRUE (kRateCover.contains (Btn_Rate));
    EXPECT_TRUE (kHzValCover.contains (kHzVal));
}

TEST (FaceLayout, SlotButtonsRunLeftToRightOverTheLedStrip)
{
    // Comparing each slot's x with the previous slot's right edge also proves that Btn runs left
    // to right without overlap.
    for (size_t i = 0; i < Btn.size(); ++i)
    {
        EXPECT_EQ (Btn[i].getY(), 872.0f);
        EXPECT_EQ (Btn[i].getHeight(), 41.0f);
        EXPECT_TRUE (Btn[i].getWidth() == 40.0f || Btn[i].getWidth() == 41.0f);
        EXPECT_GE (Btn[i].getX(), LED.getX());
        EXPECT_LE (Btn[i].getRight(), LED.getRight());

        if (i > 0)
        {
            const float gap = Btn[i].getX() - Btn[i - 1].getRight();
            EXPECT_GE (gap, 5.0f) << "slot " << i;
            EXPECT_LE (gap, 6.0f) << "slot " << i;
        }
    }
}

} // namespace
