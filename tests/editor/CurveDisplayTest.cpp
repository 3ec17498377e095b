/*
 * Tests `CurveDisplay`, the plot of the summed filter response, its nodes, the spectrum and the
 * mouse edits made on the processor's patch. Private state is read and driven through
 * `CurveDisplayTestAccess`: plot area, value mappings, nodes, drag mode, timer ticks and the popup
 * presenter. `setPatch` rewrites every slot in the processor's live path tree and publishes a
 * snapshot. Tests then call `paint`, which also lays out the plot area and node list, and either
 * sample pixels or send mouse events and read back the tree or the snapshot. So the order is
 * setPatch, paint, then interact. `MenuTest` captures the menu callback and answers it by hand.
 */
#include "CurveDisplay.h"
#include "CurveDisplayTestAccess.h"
#include "FaceLayout.h"
#include "PluginProcessor.h"
#include "support/LivePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using zelkor::CurveDisplay;
using zelkor::PathPoint;
using Access = zelkor::CurveDisplayTestAccess;
using Mode = CurveDisplay::DragMode;

// Describes one slot for `setPatch`. A default-built spec is on, a Bell, and has no points.
struct SlotSpec
{
    bool on = true;
    int type = zelkor::Bell;
    std::vector<PathPoint> points;
};

// Slots beyond the list are switched off with the default point.
void setPatch (KRZelkorAudioProcessor& proc, const std::vector<SlotSpec>& slots)
{
    // Every slot is rewritten: listed ones from their spec, the rest switched off as type 0 with
    // the single default point. Entries past `kNumSlots` are never read.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        auto filter = livePaths (proc).getChild (i);
        // Old points are cleared first so the new path replaces rather than extends them. The
        // nullptr means no undo manager.
        filter.removeAllChildren (nullptr);

        const bool given = i < (int) slots.size();
        filter.setProperty ("on", given && slots[(size_t) i].on, nullptr);
        filter.setProperty ("type", given ? slots[(size_t) i].type : 0, nullptr);

        // A listed slot with an empty points vector ends up with no points at all. The menu test
        // relies on this for its `{}` entries.
        for (const auto& p : given ? slots[(size_t) i].points : std::vector<PathPoint> { zelkor::kDefaultPoint })
            filter.appendChild (zelkor::makePointTree (p), nullptr);
    }

    // Tree edits alone do not change what the display reads. Publishing makes a new snapshot from
    // the tree.
    proc.publishSnapshot();
}

// The event's position and mouse-down position are both `pos`, with the same timestamp, so the
// event carries no movement since the press.
juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, pos, now, clicks, false);
}

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Compares each channel, alpha included, within the tolerance, which absorbs anti-aliasing and
// blending rounding.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Gives the colour of translucent `top` composited over opaque `bottom`, which is what the painted
// pixel should be.
juce::Colour over (juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith (top); }

const juce::Colour plotBackground { 0xFF090B0Eu };

class CurveDisplayTest : public ::testing::Test
{
protected:
    // Uses the plot's full size. `onFilterSelected` records every slot the display reports as
    // selected.
    void SetUp() override
    {
        display.setBounds (0, 0, 810, 523);
        display.setVisible (true);
        display.onFilterSelected = [this] (int slot) { reported.push_back (slot); };
    }

    // Each call paints into a fresh transparent image. The call also refreshes the plot area and
    // node positions that later lookups and presses rely on.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        display.paint (g);
        return image;
    }

    // Throws when the slot has no node, for example when it is off or nothing has been painted
    // yet, so the test fails instead of reading a bad reference.
    const CurveDisplay::NodeRef& node (int slot)
    {
        for (const auto& n : Access::nodes (display))
            if (n.filterIndex == slot)
                return n;

        throw std::runtime_error ("no node for slot");
    }

    // Reads the live tree, which changes at once. `snapshotPath` reads the published copy, which
    // changes only when the display publishes.
    PathPoint treePoint (int slot, int index)
    {
        const auto pt = livePaths (processor).getChild (slot).getChild (index);
        return { (float) pt["freq"], (float) pt["gain"], (float) pt["q"] };
    }

    std::vector<PathPoint> snapshotPath (int slot) { return (*processor.getSnapshot())[(size_t) slot].points; }

    // Presses default to the left button. Releases carry no buttons, as a real mouse-up does.
    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton) { display.mouseDown (makeEvent (display, p, mods)); }
    void drag (juce::Point<float> p) { display.mouseDrag (makeEvent (display, p, leftButton)); }
    void release (juce::Point<float> p) { display.mouseUp (makeEvent (display, p)); }

    // Declared before `display`, which is built from it, so the processor exists first and is
    // destroyed last.
    KRZelkorAudioProcessor processor;
    CurveDisplay display { processor };
    std::vector<int> reported;
};

//==============================================================================
TEST_F (CurveDisplayTest, ConstructionStartsTheTimerAndLeavesThePlotEmptyUntilPainted)
{
    // The timer runs at 33 ms. With no paint yet the plot area and node list are empty, and the
    // display is not opaque because its margin stays unpainted.
    EXPECT_TRUE (Access::timerRunning (display));
    EXPECT_EQ (Access::timerInterval (display), 33);
    EXPECT_TRUE (Access::plotArea (display).isEmpty());
    EXPECT_TRUE (Access::nodes (display).empty());
    EXPECT_EQ (display.selectedFilter, 0);
    EXPECT_EQ (Access::dragMode (display), Mode::none);
    EXPECT_FALSE (display.isOpaque());
}

TEST_F (CurveDisplayTest, MappingPutsTheAxisEndsOnThePlotEdgesAtSeveralSizes)
{
    for (auto size : { juce::Point<int> (810, 523), juce::Point<int> (446, 288), juce::Point<int> (200, 90) })
    {
        SCOPED_TRACE (size.toString());
        display.setSize (size.x, size.y);
        paint();

        const auto area = Access::plotArea (display);
        // The plot is inset 1 px on every side, e.g. 810 × 523 gives 1, 1, 808 × 521.
        EXPECT_EQ (area, juce::Rectangle<float> (1.0f, 1.0f, (float) size.x - 2.0f, (float) size.y - 2.0f));

        // Frequency is logarithmic from 20 Hz to 20 kHz, so the centre column is √(20 × 20000) ≈
        // 632.456 Hz.
        EXPECT_NEAR (Access::frequencyForX (display, area.getX()), 20.0f, 1e-3f);
        EXPECT_NEAR (Access::frequencyForX (display, area.getRight()), 20000.0f, 1.0f);
        EXPECT_NEAR (Access::frequencyForX (display, area.getCentreX()), 632.456f, 0.05f);
        EXPECT_NEAR (Access::xForFrequency (display, 20.0f), area.getX(), 1e-4f);
        EXPECT_NEAR (Access::xForFrequency (display, 20000.0f), area.getRight(), 1e-3f);
        // Frequencies below 20 Hz map left of the plot: frequency is not clamped.
        EXPECT_LT (Access::xForFrequency (display, 10.0f), area.getX());

        // Gain runs linearly from +24 dB at the top to −24 dB at the bottom. Values outside that
        // range are clamped to the edge, as with 40 and −300.
        EXPECT_FLOAT_EQ (Access::yForGain (display, 24.0f), area.getY());
        EXPECT_FLOAT_EQ (Access::yForGain (display, 0.0f), area.getCentreY());
        EXPECT_FLOAT_EQ (Access::yForGain (display, -24.0f), area.getBottom());
        EXPECT_FLOAT_EQ (Access::yForGain (display, 40.0f), area.getY());
        EXPECT_FLOAT_EQ (Access::yForGain (display, -300.0f), area.getBottom());

        for (float f : { 30.0f, 1000.0f, 7000.0f })
            EXPECT_NEAR (Access::frequencyForX (display, Access::xForFrequency (display, f)), f, f * 1e-4f);

        for (float gain : { -18.0f, -3.5f, 0.0f, 12.25f })
            EXPECT_NEAR (Access::gainForY (display, Access::yForGain (display, gain)), gain, 1e-3f);

        // The inverse is not clamped: outside the plot it runs past the axis ends.
        EXPECT_NEAR (Access::gainForY (display, area.getY() - 1.0f), 24.0f + 48.0f / area.getHeight(), 1e-3f);
    }
}

//==============================================================================
TEST_F (CurveDisplayTest, TimerLevelsRiseAtOnceAndFallByThirtyFivePercentPerTick)
{
    // A silent analyser reads -120 dB in every bin.
    Access::tick (display);
    // The analyser has 1024 bins, and the first tick sizes the smoothed copy to match.
    ASSERT_EQ (Access::spectrumLevels (display).size(), 1024u);
    ASSERT_EQ (Access::displayLevels (display).size(), 1024u);
    EXPECT_FLOAT_EQ (Access::displayLevels (display)[10], -120.0f);

    // This is a reference to the display's own vector, so writes here become the starting state of
    // the next tick.
    auto& levels = Access::displayLevels (display);
    std::fill (levels.begin(), levels.end(), -20.0f);
    levels[5] = -150.0f;

    Access::tick (display);
    // Falling levels move 35 % of the way down each tick: −20 + 0.35 × (−120 + 20) = −55, then −55
    // + 0.35 × (−65) = −77.75.
    EXPECT_NEAR (levels[0], -55.0f, 1e-4f);
    // A level below the analyser's −120 rises to it in one tick.
    EXPECT_FLOAT_EQ (levels[5], -120.0f);
    Access::tick (display);
    EXPECT_NEAR (levels[0], -77.75f, 1e-4f);
}

TEST_F (CurveDisplayTest, SmoothingOfARealSignalFollowsTheAnalyser)
{
    std::vector<float> tone (2048);

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin (0.2f * (float) i);

    const float* channels[] = { tone.data() };
    // One channel, starting at sample 0, with all 2048 samples pushed.
    processor.analyzer.push (channels, 1, 0, (int) tone.size());
    Access::tick (display);

    // The first tick sizes the smoothed copy and takes every level above -120 at once.
    EXPECT_EQ (Access::displayLevels (display), Access::spectrumLevels (display));
}

//==============================================================================
TEST_F (CurveDisplayTest, SummedResponseIsDrawnWhereTheEngineMagnitudePredicts)
{
    setPatch (processor, { { true, zelkor::Bell, { { 1000.0f, 9.0f, 0.8f } } },
                           { true, zelkor::HighPass, { { 60.0f, 0.0f, 0.707f } } } });
    const auto image = paint();
    const auto area = Access::plotArea (display);
    const auto defs = *processor.getSnapshot();

    for (float f : { 40.0f, 150.0f, 400.0f, 3000.0f, 12000.0f })
    {
        SCOPED_TRACE (f);
        // Snaps to a whole pixel column and recomputes that column's exact frequency, so the
        // expected level matches what is drawn there.
        const int x = (int) (area.getX() + std::round (Access::xForFrequency (display, f) - area.getX()));
        const float freq = Access::frequencyForX (display, (float) x);
        // The engine's magnitude at 48 kHz with morph 0, converted to dB, gives the row the curve
        // should cross.
        const float level = 20.0f * std::log10 (zelkor::MorphEngine::magnitudeFor (freq, 48000.0, defs, 0.0f));
        const float y = Access::yForGain (display, level);

        // The 2.2 px line covers its centre pixel in accent; 12 px off the curve is no curve.
        bool found = false;

        // The line is 2.2 px thick, so its accent must appear within 1 px of the predicted row.
        for (int dy = -1; dy <= 1; ++dy)
            found = found || near (image.getPixelAt (x, (int) y + dy), zelkor::theme::accent, 8);

        EXPECT_TRUE (found) << "no curve at y " << y;
        // The looser tolerance of 30 still must not match 12 px away, so the curve cannot be a
        // broad smear.
        EXPECT_FALSE (near (image.getPixelAt (x, (int) y + 12), zelkor::theme::accent, 30));
        EXPECT_FALSE (near (image.getPixelAt (x, (int) y - 12), zelkor::theme::accent, 30));
    }
}

TEST_F (CurveDisplayTest, ResponseBeyondTheGainRangeRunsAlongTheEdge)
{
    setPatch (processor, { { true, zelkor::Bell, { { 1000.0f, 40.0f, 0.3f } } } });
    const auto image = paint();
    const int x = (int) Access::xForFrequency (display, 500.0f);

    // A +40 dB bell is beyond +24, so the curve runs along row 1, the top of the plot.
    EXPECT_TRUE (near (image.getPixelAt (x, 1), zelkor::theme::accent, 10));
}

TEST_F (CurveDisplayTest, AnalyserIsDrawnUnderTheGridAndTheCurves)
{
    // Full-scale noise lifts every bin well above -100 dB.
    juce::Random random (7);
    std::vector<float> noise (2048);

    for (auto& s : noise)
        s = random.nextFloat() * 2.0f - 1.0f;

    const float* channels[] = { noise.data() };
    processor.analyzer.push (channels, 1, 0, (int) noise.size());
    Access::tick (display);

    setPatch (processor, {});
    const auto image = paint();
    const auto area = Access::plotArea (display);
    const int bottomRow = (int) area.getBottom() - 2;
    const int x = (int) Access::xForFrequency (display, 1500.0f);
    // The spectrum fill is accent at alpha 0x14 over the background.
    const auto spectrumFill = over (zelkor::theme::accent.withAlpha ((juce::uint8) 0x14), plotBackground);

    EXPECT_TRUE (near (image.getPixelAt (x, bottomRow), spectrumFill, 2));
    // Near the top the fill does not reach, so the background shows.
    EXPECT_TRUE (near (image.getPixelAt (x, 2), plotBackground, 2));

    // The summed response of a patch with every slot off is the 0 dB line, over the analyser.
    EXPECT_TRUE (near (image.getPixelAt (x, (int) area.getCentreY()), zelkor::theme::accent, 8));

    // A vertical grid line over the spectrum fill.
    const int gridX = (int) Access::xForFrequency (display, 1000.0f);
    // At the 1 kHz grid line the grid is blended over the fill, which shows the grid is painted
    // after the spectrum.
    EXPECT_TRUE (near (image.getPixelAt (gridX, bottomRow),
                       over (zelkor::theme::grid.withAlpha ((juce::uint8) 0x8C), spectrumFill), 2));
}

TEST_F (CurveDisplayTest, SpectrumBinsFollowTheHostRateAndStopAtTheLastBin)
{
    setPatch (processor, {});
    const auto spectrumFill = over (zelkor::theme::accent.withAlpha ((juce::uint8) 0x14), plotBackground);

    struct Case { double hostRate; int loudBin; float loudFreq; float quietFreq; };
    // Bin width is rate / 2048. At 48 kHz 1000 Hz falls near bin 43 and 1300 Hz near bin 55. At 32
    // kHz bins are 15.625 Hz wide, so bin 1023 sits at about 15.98 kHz, 18 kHz clamps to it, and
    // 12 kHz reads bin 768, which stays quiet.
    const Case cases[] = {
        { 0.0, 43, 1000.0f, 1300.0f },        // no rate yet: 48000 / 2048 Hz per bin
        { 96000.0, 21, 1000.0f, 1300.0f },    // 46.875 Hz per bin
        { 32000.0, 1023, 18000.0f, 12000.0f } // above 15.99 kHz every column reads bin 1023
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.hostRate);
        // The display takes its bin spacing from the host rate set here, and a rate of 0 falls
        // back to 48 kHz.
        processor.setRateAndBufferSizeDetails (k.hostRate, 512);
        auto& levels = Access::displayLevels (display);
        // Every bin is reset to −120, then a ±3-bin plateau is raised to 0 dB. The upper bound is
        // capped at 1023 so the last case stays in range.
        levels.assign (1024, -120.0f);
        // A few bins wide, so the loud column sits inside a plateau rather than on a spike.
        for (int bin = k.loudBin - 3; bin <= std::min (1023, k.loudBin + 3); ++bin)
            levels[(size_t) bin] = 0.0f;

        const auto image = paint();
        // Row 12 is near the top, and the fill reaches it only over loud bins.
        const int row = 12;
        const int loud = (int) std::round (Access::xForFrequency (display, k.loudFreq));
        const int quiet = (int) std::round (Access::xForFrequency (display, k.quietFreq));
        EXPECT_TRUE (near (image.getPixelAt (loud, row), spectrumFill, 1));
        EXPECT_EQ (image.getPixelAt (quiet, row), plotBackground);
    }
}

TEST_F (CurveDisplayTest, GridUsesThePaletteAndTheMarginStaysUnpainted)
{
    // With a null snapshot there is no patch to draw or hit.
    std::atomic_store (&processor.snapshot, std::shared_ptr<const std::vector<zelkor::FilterDef>>());
    const auto image = paint();
    const auto area = Access::plotArea (display);

    // The 1 px margin, column 0 included, stays fully transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 300).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (500, 300), plotBackground);

    const int column = (int) Access::xForFrequency (display, 2000.0f);
    EXPECT_TRUE (near (image.getPixelAt (column, 200), over (zelkor::theme::grid.withAlpha ((juce::uint8) 0x8C),
                                                              plotBackground), 1));

    // No line at 20 Hz; the 20 kHz line is on the right edge, in the unpainted margin.
    EXPECT_EQ (image.getPixelAt (1, 200), plotBackground);
    EXPECT_EQ ((int) area.getRight(), 809);
    // Column 809 lies outside the plot's background, so the only thing there is the 20 kHz grid
    // line at alpha 0x8C.
    EXPECT_EQ (image.getPixelAt (809, 200).getAlpha(), 0x8C);

    const int zeroRow = (int) Access::yForGain (display, 0.0f);
    // The 0 dB line is drawn opaque in its own colour.
    EXPECT_EQ (image.getPixelAt (500, zeroRow), juce::Colour (0xFF5B6169u));

    const int minusTwelve = (int) Access::yForGain (display, -12.0f);
    // The −12 dB line uses a weaker alpha, 0x73.
    EXPECT_TRUE (near (image.getPixelAt (500, minusTwelve),
                       over (zelkor::theme::grid.withAlpha ((juce::uint8) 0x73), plotBackground), 1));

    // Without a patch there is nothing to hit.
    EXPECT_TRUE (Access::nodes (display).empty());
}

TEST_F (CurveDisplayTest, NodesFollowTheFirstPointAndThePassTypesSitOnTheZeroLine)
{
    // At morph 1 the live dot sits on each slot's last point.
    processor.liveMorph = 1.0f;
    // Slot 1 is off, so it gets no node. The low pass and type 9 are drawn at 0 dB with `usesGain`
    // false, while the bell and high shelf are drawn at their gain.
    setPatch (processor, { { true, zelkor::Bell, { { 200.0f, 12.0f, 1.0f }, { 4000.0f, -6.0f, 1.0f } } },
                           { false, zelkor::Bell, { { 300.0f, 6.0f, 1.0f } } },
                           { true, zelkor::LowPass, { { 8000.0f, 10.0f, 1.0f } } },
                           { true, 9, { { 60.0f, -10.0f, 1.0f } } },
                           { true, zelkor::HighShelf, { { 1000.0f, -8.0f, 1.0f } } } });
    const auto image = paint();

    const auto& nodes = Access::nodes (display);
    ASSERT_EQ (nodes.size(), 4u);

    struct Expected { int slot; float freq; float gain; bool usesGain; };
    const Expected table[] = { { 0, 200.0f, 12.0f, true }, { 2, 8000.0f, 0.0f, false },
                               { 3, 60.0f, 0.0f, false }, { 4, 1000.0f, -8.0f, true } };

    for (size_t i = 0; i < nodes.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (nodes[i].filterIndex, table[i].slot);
        // A node always stands for the slot's first point, even when the path has more.
        EXPECT_EQ (nodes[i].pointIndex, 0);
        EXPECT_EQ (nodes[i].usesGain, table[i].usesGain);
        EXPECT_NEAR (nodes[i].position.x, Access::xForFrequency (display, table[i].freq), 1e-3f);
        EXPECT_NEAR (nodes[i].position.y, Access::yForGain (display, table[i].gain), 1e-3f);
    }

    // Node of slot 1: accent disc in a background ring.
    const auto p = nodes[0].position;
    // 4 px left of centre is the accent disc; 6 px up is the ring in the background colour.
    EXPECT_TRUE (near (image.getPixelAt ((int) p.x - 4, (int) p.y), zelkor::theme::accent, 40));
    EXPECT_TRUE (near (image.getPixelAt ((int) p.x, (int) p.y - 6), zelkor::theme::background, 12));

    // The live dot sits on the second point at morph 1, white at its centre.
    const auto live = juce::Point<float> (Access::xForFrequency (display, 4000.0f), Access::yForGain (display, -6.0f));
    EXPECT_EQ (image.getPixelAt ((int) live.x, (int) live.y), juce::Colours::white);
}

TEST_F (CurveDisplayTest, FillsFadeTowardsTheZeroLineAndTheSelectedSlotIsBrighter)
{
    setPatch (processor, { { true, zelkor::Bell, { { 150.0f, 15.0f, 0.7f } } },
                           { true, zelkor::Bell, { { 5000.0f, -15.0f, 0.7f } } },
                           { false, zelkor::Bell, { { 1000.0f, 0.0f, 0.7f } } } });

    auto fillAt = [this] (const juce::Image& image, float freq, float gain)
    {
        return image.getPixelAt ((int) Access::xForFrequency (display, freq), (int) Access::yForGain (display, gain));
    };

    // Slot 2 is off, so this image has no highlight. The last check compares against it.
    display.selectedFilter = 2;
    const auto plain = paint();
    display.selectedFilter = 0;
    const auto highlighted = paint();

    // Boost: strongest near its peak, fading down towards 0 dB.
    EXPECT_GT (fillAt (plain, 150.0f, 12.0f).getGreen(), fillAt (plain, 150.0f, 2.0f).getGreen() + 10);
    // Cut: strongest near its trough, fading up towards 0 dB.
    EXPECT_GT (fillAt (plain, 4500.0f, -12.0f).getGreen(), fillAt (plain, 4500.0f, -2.0f).getGreen() + 10);

    // Selecting slot 0 lifts its fill's green by more than 10 and leaves slot 1's pixels
    // unchanged.
    EXPECT_GT (fillAt (highlighted, 150.0f, 12.0f).getGreen(), fillAt (plain, 150.0f, 12.0f).getGreen() + 10);
    EXPECT_EQ (fillAt (highlighted, 4500.0f, -12.0f), fillAt (plain, 4500.0f, -12.0f));

    // An off slot named as selected highlights nothing: same pixels as no selection at all.
    display.selectedFilter = 7;
    const auto none = paint();
    EXPECT_EQ (fillAt (none, 150.0f, 12.0f), fillAt (plain, 150.0f, 12.0f));
}

//==============================================================================
TEST_F (CurveDisplayTest, CursorAndPressFollowTheHitAndGrabRadii)
{
    setPatch (processor, { { true, zelkor::Bell, { { 1000.0f, 0.0f, 1.0f } } } });
    paint();
    const auto c = node (0).position;

    struct Case { float offset; juce::MouseCursor::StandardCursorType cursor; Mode mode; bool selects; };
    // Within 9 px a press grabs the node. From 9.5 to 21.9 px it starts drawing a path. At 22 px
    // and beyond nothing is hit.
    const Case cases[] = {
        { 0.0f, juce::MouseCursor::PointingHandCursor, Mode::moveNode, true },
        { 9.0f, juce::MouseCursor::PointingHandCursor, Mode::moveNode, true },
        { 9.5f, juce::MouseCursor::CrosshairCursor, Mode::drawPath, true },
        { 21.9f, juce::MouseCursor::CrosshairCursor, Mode::drawPath, true },
        { 22.0f, juce::MouseCursor::NormalCursor, Mode::none, false },
        { 80.0f, juce::MouseCursor::NormalCursor, Mode::none, false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.offset);
        // The selection is set to 5 before each press, so any change to 0 can only come from the
        // hit.
        display.selectedFilter = 5;
        reported.clear();
        const auto at = c.translated (0.0f, k.offset);

        display.mouseMove (makeEvent (display, at));
        EXPECT_TRUE (display.getMouseCursor() == k.cursor);

        press (at);
        EXPECT_EQ (Access::dragMode (display), k.mode);
        EXPECT_EQ (display.selectedFilter, k.selects ? 0 : 5);
        EXPECT_EQ (reported, k.selects ? std::vector<int> { 0 } : std::vector<int> {});
        release (at);
        // Every release ends the drag mode, whatever the press started.
        EXPECT_EQ (Access::dragMode (display), Mode::none);
    }

    // A press in the drawing ring released without moving leaves the path as it was.
    EXPECT_EQ (snapshotPath (0).size(), 1u);
    // The path still has its single point at 1000 Hz.
    EXPECT_FLOAT_EQ (snapshotPath (0)[0].freq, 1000.0f);
}

TEST_F (CurveDisplayTest, OfTwoNodesAtTheSameDistanceTheLowerSlotIsHit)
{
    setPatch (processor, { { true, zelkor::Bell, { { 1000.0f, 1.0f, 1.0f } } },
                           { true, zelkor::Bell, { { 1000.0f, -1.0f, 1.0f } } } });
    paint();
    const auto a = node (0).position, b = node (1).position;
    // The two nodes are less than 40 px apart, so the midpoint is within 22 px of both.
    ASSERT_LT (a.getDistanceFrom (b), 40.0f);

    display.selectedFilter = 9;
    // From the midpoint, at equal distance, slot 0 wins over slot 1.
    press ((a + b) * 0.5f);
    EXPECT_EQ (display.selectedFilter, 0);
    EXPECT_EQ (reported, std::vector<int> { 0 });
    release ((a + b) * 0.5f);
}

TEST_F (CurveDisplayTest, DraggingTheNodeWritesItsFirstPointAndPublishes)
{
    setPatch (processor, { { true, zelkor::Bell, { { 1000.0f, 0.0f, 2.5f }, { 3000.0f, 3.0f, 1.0f } } },
                           { true, zelkor::LowPass, { { 5000.0f, 7.0f, 0.9f } } } });
    paint();
    const auto area = Access::plotArea (display);

    press (node (0).position);
    // Publishing replaces the snapshot pointer, so pointer inequality shows that the drag
    // published.
    const auto before = processor.getSnapshot();
    drag ({ 300.0f, 150.0f });
    EXPECT_NE (processor.getSnapshot(), before);

    const PathPoint written = treePoint (0, 0);
    EXPECT_FLOAT_EQ (written.freq, Access::frequencyForX (display, 300.0f));
    EXPECT_FLOAT_EQ (written.gain, Access::gainForY (display, 150.0f));
    // Frequency and gain come from the pointer, and Q keeps the point's 2.5.
    EXPECT_FLOAT_EQ (written.q, 2.5f);
    // Only the first point moves; the second point, at 3000 Hz, is kept.
    EXPECT_EQ (snapshotPath (0).size(), 2u);
    EXPECT_FLOAT_EQ (snapshotPath (0)[0].freq, written.freq);
    EXPECT_FLOAT_EQ (snapshotPath (0)[1].freq, 3000.0f);

    // Past the plot's edges the point pins at 20 kHz and +24 dB.
    drag ({ 2000.0f, -500.0f });
    EXPECT_NEAR (treePoint (0, 0).freq, 20000.0f, 1.0f);
    EXPECT_FLOAT_EQ (treePoint (0, 0).gain, 24.0f);
    drag ({ -50.0f, area.getBottom() + 80.0f });
    EXPECT_NEAR (treePoint (0, 0).freq, 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ (treePoint (0, 0).gain, -24.0f);
    // The release comes far outside the plot and must still end the drag.
    release ({ -50.0f, 900.0f });

    // A low pass moves only in frequency; gain and Q are written back as they were.
    press (node (1).position);
    drag ({ 200.0f, 40.0f });
    release ({ 200.0f, 40.0f });
    // The frequency follows the pointer's x even though y moved too.
    EXPECT_FLOAT_EQ (treePoint (1, 0).freq, Access::frequencyForX (display, 200.0f));
    EXPECT_FLOAT_EQ (treePoint (1, 0).gain, 7.0f);
    EXPECT_FLOAT_EQ (treePoint (1, 0).q, 0.9f);

    // Drags after the release do nothing.
    const auto settled = processor.getSnapshot();
    drag ({ 600.0f, 300.0f });
    EXPECT_EQ (processor.getSnapshot(), settled);
}

TEST_F (CurveDisplayTest, DraggingKeepsALongPathWhole)
{
    // Unlike the wheel, a node drag writes only point 0 and keeps all 120 points.
    std::vector<PathPoint> longPath;

    for (int i = 0; i < 120; ++i)
        longPath.push_back ({ 100.0f + 50.0f * (float) i, 0.0f, 1.0f });

    setPatch (processor, { { true, zelkor::Bell, longPath } });
    paint();
    press (node (0).position);
    drag ({ 100.0f, 100.0f });
    release ({ 100.0f, 100.0f });

    EXPECT_EQ (livePaths (processor).getChild (0).getNumChildren(), 120);
    EXPECT_EQ (snapshotPath (0).size(), 120u);
}

//==============================================================================
class StrokeTest : public CurveDisplayTest
{
protected:
    void SetUp() override
    {
        CurveDisplayTest::SetUp();
        // Slot 0 is a bell with Q 3 and slot 1 a low pass with Q 0.5, so written Qs and zero-gain
        // handling can be told apart.
        setPatch (processor, { { true, zelkor::Bell, { { 200.0f, 6.0f, 3.0f } } },
                               { true, zelkor::LowPass, { { 10000.0f, 0.0f, 0.5f } } } });
        paint();
    }

    // Presses 15 px right of the slot's node, drags through the points and releases at the last one.
    void drawStroke (int slot, const std::vector<juce::Point<float>>& points)
    {
        // 15 px right of the node lies inside the drawing ring of 9.5–22 px.
        const auto start = node (slot).position.translated (15.0f, 0.0f);
        press (start);
        ASSERT_EQ (Access::dragMode (display), Mode::drawPath);

        for (auto p : points)
            drag (p);

        // The release comes at the last drag point, or at the press point when none was given.
        release (points.empty() ? start : points.back());
    }

    // Expected points take frequency from x, gain from y (or 0 for types without gain) and the
    // slot's unchanged Q.
    void expectPathFromPixels (int slot, const std::vector<juce::Point<float>>& pixels, bool usesGain, float q)
    {
        const auto path = snapshotPath (slot);
        ASSERT_EQ (path.size(), pixels.size());

        for (size_t i = 0; i < path.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_FLOAT_EQ (path[i].freq, Access::frequencyForX (display, pixels[i].x));
            EXPECT_FLOAT_EQ (path[i].gain, usesGain ? Access::gainForY (display, pixels[i].y) : 0.0f);
            EXPECT_FLOAT_EQ (path[i].q, q);
        }
    }
};

TEST_F (StrokeTest, AStrokeIsSimplifiedIntoTheSlotsPathInDrawingOrder)
{
    const auto n = node (0).position;
    // Collinear points vanish; the corner stays.
    const std::vector<juce::Point<float>> drawn { n.translated (40.0f, 0.0f), n.translated (80.0f, 0.0f),
                                                  n.translated (120.0f, 0.0f), n.translated (120.0f, 60.0f),
                                                  n.translated (120.0f, 120.0f) };
    const auto before = processor.getSnapshot();
    drawStroke (0, drawn);

    EXPECT_NE (processor.getSnapshot(), before);
    // The stroke starts at the node itself, not at the press point 15 px away. The collinear
    // points at +40 and +80 are dropped, and the corner is kept.
    expectPathFromPixels (0, { n, n.translated (120.0f, 0.0f), n.translated (120.0f, 120.0f) }, true, 3.0f);
    EXPECT_TRUE (Access::stroke (display).empty());
    // After the release the stroke buffer is cleared and no slot is being dragged.
    EXPECT_EQ (Access::dragFilter (display), -1);
    EXPECT_EQ (Access::dragMode (display), Mode::none);
}

TEST_F (StrokeTest, SimplificationKeepsOnlyPointsStrictlyBeyondTheTolerance)
{
    using P = juce::Point<float>;
    struct Case { const char* name; std::vector<P> drawn; std::vector<int> kept; };

    // Offsets from the node; kept lists indices into { node, drawn... }.
    const Case cases[] = {
        { "exactly 3 px off the chord is dropped", { { 40.0f, 3.0f }, { 80.0f, 0.0f } }, { 0, 2 } },
        { "3.5 px off the chord is kept", { { 40.0f, 3.5f }, { 80.0f, 0.0f } }, { 0, 1, 2 } },
        { "distance to the infinite line, not the segment", { { 120.0f, 2.0f }, { 80.0f, 0.0f } }, { 0, 2 } },
        { "a stroke back onto the node keeps its far point", { { 20.0f, 0.0f }, { 0.0f, 0.0f } }, { 0, 1, 2 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // The patch is reset and repainted for each case, so earlier strokes do not shift the
        // node.
        setPatch (processor, { { true, zelkor::Bell, { { 200.0f, 6.0f, 3.0f } } } });
        paint();
        const auto n = node (0).position;

        std::vector<P> all { n };

        for (auto d : k.drawn)
            all.push_back (n + d);

        // Only the drawn points are passed; the node is the stroke's implicit first point.
        drawStroke (0, { all.begin() + 1, all.end() });

        std::vector<P> expected;

        for (auto i : k.kept)
            expected.push_back (all[(size_t) i]);

        expectPathFromPixels (0, expected, true, 3.0f);
    }
}

TEST_F (StrokeTest, AStrokeOfTwoPointsBecomesTwoPointsTheNodeFirst)
{
    const auto n = node (0).position;
    drawStroke (0, { n.translated (50.0f, -30.0f) });
    expectPathFromPixels (0, { n, n.translated (50.0f, -30.0f) }, true, 3.0f);
}

TEST_F (StrokeTest, APassSlotsStrokeHasZeroGainAndRightToLeftRunsTowardsLowFrequencies)
{
    const auto n = node (1).position;
    const std::vector<juce::Point<float>> drawn { n.translated (-60.0f, -40.0f), n.translated (-120.0f, 30.0f),
                                                  n.translated (-180.0f, -40.0f) };
    drawStroke (1, drawn);

    // The low pass gets zero gain and keeps Q 0.5. Points stay in drawing order, so a
    // right-to-left stroke falls in frequency.
    expectPathFromPixels (1, { n, drawn[0], drawn[1], drawn[2] }, false, 0.5f);
    const auto path = snapshotPath (1);
    EXPECT_GT (path.front().freq, path.back().freq);
}

TEST_F (StrokeTest, AStrokeThatNeverLeavesThePenStepLeavesThePathAlone)
{
    const auto n = node (0).position;
    const auto before = processor.getSnapshot();

    press (n.translated (15.0f, 0.0f));
    drag (n.translated (3.0f, 2.0f));
    drag (n.translated (-4.0f, 4.0f));
    // Both drags stay within a few pixels of the node, so the stroke holds only its starting
    // point.
    EXPECT_EQ (Access::stroke (display).size(), 1u);

    // The pen line to the pointer is drawn while dragging.
    const auto image = paint();
    // While dragging, the pen line from the node towards the pointer is drawn.
    EXPECT_TRUE (near (image.getPixelAt ((int) n.x - 4, (int) n.y + 4), zelkor::theme::accent, 40));

    release (n.translated (-4.0f, 4.0f));
    // A stroke of one point writes nothing on release.
    EXPECT_EQ (processor.getSnapshot(), before);
}

TEST_F (StrokeTest, PenPositionsAreClampedIntoThePlot)
{
    const auto n = node (0).position;
    const auto area = Access::plotArea (display);
    drawStroke (0, { { n.x + 100.0f, -300.0f } });

    const auto path = snapshotPath (0);
    ASSERT_EQ (path.size(), 2u);
    // Dragging to y = −300 clamps the pen to the plot's top, which is +24 dB.
    EXPECT_FLOAT_EQ (path[1].gain, 24.0f);
    EXPECT_FLOAT_EQ (path[1].freq, Access::frequencyForX (display, n.x + 100.0f));
    EXPECT_FLOAT_EQ (path[1].gain, Access::gainForY (display, area.getY()));
}

// A zigzag whose every corner survives simplification: points kept = corners + the node.
std::vector<juce::Point<float>> zigzag (juce::Point<float> from, int corners)
{
    // Corners are 5 px apart on x and alternate between +12 px and 0 on y. Each one lies far
    // beyond the 3 px tolerance from its neighbours' chord, so all are kept.
    std::vector<juce::Point<float>> points;

    for (int i = 1; i <= corners; ++i)
        points.push_back (from.translated (5.0f * (float) i, (i % 2 == 0) ? 0.0f : 12.0f));

    return points;
}

TEST_F (StrokeTest, AStrokeOfMoreThanNinetySixKeptPointsIsResampledToNinetySix)
{
    struct Case { int kept; size_t expected; };

    for (auto k : { Case { 96, 96 }, Case { 97, 96 }, Case { 150, 96 } })
    {
        SCOPED_TRACE (k.kept);
        // The node sits at 20.5 Hz near the left edge, so up to 149 corners × 5 px = 745 px still
        // fit inside the plot.
        setPatch (processor, { { true, zelkor::Bell, { { 20.5f, 0.0f, 1.0f } } } });
        paint();
        const auto n = node (0).position;
        // The node counts as one kept point, so `kept − 1` corners are drawn.
        const auto drawn = zigzag (n, k.kept - 1);
        ASSERT_LT (drawn.back().x, Access::plotArea (display).getRight());

        drawStroke (0, drawn);
        const auto path = snapshotPath (0);
        ASSERT_EQ (path.size(), k.expected);

        std::vector<juce::Point<float>> all { n };
        all.insert (all.end(), drawn.begin(), drawn.end());

        // First and last kept; the rest a subsequence of the stroke in drawing order.
        EXPECT_FLOAT_EQ (path.front().freq, Access::frequencyForX (display, all.front().x));
        EXPECT_FLOAT_EQ (path.back().freq, Access::frequencyForX (display, all.back().x));

        // Resampling picks the nearest kept index, halves away from zero.
        if (k.kept == 97)
        {
            // 97 points map to 96 as round(i × 96 / 95). Output 47 gives 47.49, which is kept
            // point 47, and output 48 gives 48.51, which is kept point 49.
            EXPECT_FLOAT_EQ (path[47].freq, Access::frequencyForX (display, all[47].x));
            EXPECT_FLOAT_EQ (path[48].freq, Access::frequencyForX (display, all[49].x));
        }
        else if (k.kept == 150)
        {
            // For 150 points each output maps to round(i × 149 / 95): 1 → 1.57 → 2, 2 → 3.14 → 3,
            // 3 → 4.71 → 5, 94 → 147.43 → 147.
            for (auto [out, in] : { std::pair<int, int> { 1, 2 }, { 2, 3 }, { 3, 5 }, { 94, 147 } })
                EXPECT_FLOAT_EQ (path[(size_t) out].freq, Access::frequencyForX (display, all[(size_t) in].x));
        }

        // Walks the stroke forwards to find each output point in turn. This proves the path is an
        // ordered subsequence, and the gain check confirms it is the same point.
        size_t next = 0;

        for (const auto& p : path)
        {
            while (next < all.size() && Access::frequencyForX (display, all[next].x) != p.freq)
                ++next;

            ASSERT_LT (next, all.size()) << "point not from the stroke, or out of order";
            EXPECT_FLOAT_EQ (p.gain, Access::gainForY (display, all[next].y));
            ++next;
        }
    }
}

//==============================================================================
TEST_F (CurveDisplayTest, WheelScalesEveryQOfTheSlotAndClamps)
{
    std::vector<PathPoint> longPath;

    for (int i = 0; i < 120; ++i)
        longPath.push_back ({ 1000.0f + (float) i, 0.0f, 1.0f + 0.01f * (float) i });

    struct Case { float delta; std::function<float (float)> expected; size_t size; };
    // Delta 0.2 multiplies every Q by 1.1. Deltas of −2 and −5 clamp to 0.1, and 100 clamps to 18.
    const Case cases[] = {
        { 0.2f, [] (float q) { return q * 1.1f; }, 96 },
        { -2.0f, [] (float) { return 0.1f; }, 96 },
        { -5.0f, [] (float) { return 0.1f; }, 96 },
        { 100.0f, [] (float) { return 18.0f; }, 96 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.delta);
        setPatch (processor, { { true, zelkor::Bell, longPath } });
        paint();

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = k.delta;
        // 5 px from the node is within reach for the wheel.
        display.mouseWheelMove (makeEvent (display, node (0).position.translated (5.0f, 0.0f)), wheel);

        const auto path = snapshotPath (0);
        // The wheel leaves only 96 points. The check below compares them with the first 96 of the
        // original, so the wheel cuts the path rather than resampling it.
        ASSERT_EQ (path.size(), k.size);

        for (size_t i = 0; i < path.size(); ++i)
        {
            EXPECT_NEAR (path[i].q, k.expected (longPath[i].q), 1e-5f);
            EXPECT_FLOAT_EQ (path[i].freq, longPath[i].freq);
        }
    }

    // Away from every node the wheel does nothing.
    const auto before = processor.getSnapshot();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    // 40 px below the node is beyond the 22 px reach.
    display.mouseWheelMove (makeEvent (display, node (0).position.translated (0.0f, 40.0f)), wheel);
    EXPECT_EQ (processor.getSnapshot(), before);
}

TEST_F (CurveDisplayTest, WheelWithoutVerticalMovementChangesNothing)
{
    std::vector<PathPoint> longPath;

    for (int i = 0; i < 120; ++i)
        longPath.push_back ({ 1000.0f + (float) i, 0.0f, 2.0f });

    setPatch (processor, { { true, zelkor::Bell, longPath } });
    paint();
    const auto before = processor.getSnapshot();

    // Trackpads send sideways-only events.
    for (float dx : { 1.0f, -0.5f, 0.0f })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = dx;
        display.mouseWheelMove (makeEvent (display, node (0).position), wheel);
    }

    EXPECT_EQ (processor.getSnapshot(), before);
    // Wheel events with no vertical movement change nothing; even the 120-point path is not cut to
    // 96.
    EXPECT_EQ (livePaths (processor).getChild (0).getNumChildren(), 120);
}

//==============================================================================
TEST_F (CurveDisplayTest, ClickOnEmptySpaceDoesNothing)
{
    paint();
    display.selectedFilter = 2;
    const auto before = processor.getSnapshot();

    int menus = 0;
    // Counts menus instead of showing them; a press on empty space must open none.
    Access::setMenuPresenter (display, [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                             std::function<void (int)>) { ++menus; });

    for (auto mods : { leftButton, rightButton })
    {
        press ({ 700.0f, 480.0f }, mods);
        drag ({ 600.0f, 400.0f });
        release ({ 600.0f, 400.0f });
    }

    EXPECT_EQ (display.selectedFilter, 2);
    EXPECT_TRUE (reported.empty());
    EXPECT_EQ (menus, 0);
    EXPECT_EQ (processor.getSnapshot(), before);
}

TEST_F (CurveDisplayTest, DoubleClickOnEmptySpaceSwitchesOnTheFirstSlotThatIsOff)
{
    // Slot 5 is off from `setPatch` with its default point. It is then given a high-pass type,
    // analog false and a second point, to check what the double-click keeps.
    std::vector<SlotSpec> slots (5, SlotSpec { true, zelkor::Bell, { { 500.0f, 0.0f, 1.0f } } });
    setPatch (processor, slots);
    auto sixth = livePaths (processor).getChild (5);
    sixth.setProperty ("type", zelkor::HighPass, nullptr);
    sixth.setProperty ("analog", false, nullptr);
    sixth.appendChild (zelkor::makePointTree ({ 3000.0f, 1.0f, 2.0f }), nullptr);
    processor.publishSnapshot();
    paint();

    const juce::Point<float> at { 650.0f, 120.0f };
    display.mouseDoubleClick (makeEvent (display, at, leftButton, 2));

    const auto filter = livePaths (processor).getChild (5);
    EXPECT_TRUE ((bool) filter["on"]);
    // The slot's type and analog flag are kept, but its points are replaced by one point taken
    // from the click, with Q 0.707.
    EXPECT_EQ ((int) filter["type"], zelkor::HighPass);
    EXPECT_FALSE ((bool) filter["analog"]);
    ASSERT_EQ (filter.getNumChildren(), 1);
    EXPECT_FLOAT_EQ (treePoint (5, 0).freq, Access::frequencyForX (display, at.x));
    EXPECT_FLOAT_EQ (treePoint (5, 0).gain, Access::gainForY (display, at.y));
    EXPECT_FLOAT_EQ (treePoint (5, 0).q, 0.707f);
    EXPECT_TRUE ((*processor.getSnapshot())[5].on);
    EXPECT_EQ (display.selectedFilter, 5);
    EXPECT_EQ (reported, std::vector<int> { 5 });

    // On the 1 px border the values run a little past the axis ends.
    display.mouseDoubleClick (makeEvent (display, { 0.0f, 0.0f }, leftButton, 2));
    EXPECT_LT (treePoint (6, 0).freq, 20.0f);
    EXPECT_GT (treePoint (6, 0).gain, 24.0f);
}

TEST_F (CurveDisplayTest, DoubleClickDoesNothingOnANodeOrWhenEverySlotIsOn)
{
    setPatch (processor, { { true, zelkor::Bell, { { 500.0f, 0.0f, 1.0f } } } });
    paint();
    auto before = processor.getSnapshot();
    display.mouseDoubleClick (makeEvent (display, node (0).position, leftButton, 2));
    EXPECT_EQ (processor.getSnapshot(), before);

    // `setPatch` reads only the first `kNumSlots` of these 20 entries, and each is on.
    setPatch (processor, std::vector<SlotSpec> (20, SlotSpec { true, zelkor::Bell, { { 500.0f, 0.0f, 1.0f } } }));
    paint();
    before = processor.getSnapshot();
    display.mouseDoubleClick (makeEvent (display, { 700.0f, 60.0f }, leftButton, 2));
    EXPECT_EQ (processor.getSnapshot(), before);
    EXPECT_TRUE (reported.empty());
}

TEST_F (CurveDisplayTest, DoubleClickBeforeTheFirstPaintChangesNothing)
{
    const auto before = processor.getSnapshot();
    // Before any paint the plot area is empty, so a double-click has nowhere to map to.
    display.mouseDoubleClick (makeEvent (display, { 100.0f, 100.0f }, leftButton, 2));
    EXPECT_EQ (processor.getSnapshot(), before);
}

//==============================================================================
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    bool enabled;
    bool header;
    bool separator;
};

// Flattens only the menu's own items; submenus are read separately through `subMenu`.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isTicked, item.isEnabled, item.isSectionHeader,
                         item.isSeparator });
    }

    return out;
}

TEST_F (CurveDisplayTest, SlotMenuListsTypesStateAndActions)
{
    // Slot 2 is an enabled high shelf. Slot 3 is off, with type 11, which is outside the type
    // list.
    setPatch (processor, { {}, {}, { true, zelkor::HighShelf, { { 500.0f, 0.0f, 1.0f } } },
                           { false, 11, { { 500.0f, 0.0f, 1.0f } } } });

    const auto menu = Access::buildMenu (display, 2);
    const auto entries = entriesOf (menu);
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_TRUE (entries[0].header);
    // The header numbers slots from 1, so slot index 2 reads "Filter 3".
    EXPECT_EQ (entries[0].text, "Filter 3");
    EXPECT_EQ (entries[1].text, "Type");
    EXPECT_TRUE (entries[1].enabled);
    EXPECT_EQ (entries[2].id, 200);
    EXPECT_EQ (entries[2].text, "Enabled");
    EXPECT_TRUE (entries[2].ticked);
    EXPECT_TRUE (entries[3].separator);
    EXPECT_EQ (entries[4].id, 201);
    EXPECT_EQ (entries[4].text, "Delete Point");
    EXPECT_FALSE (entries[4].ticked);
    EXPECT_EQ (entries[5].id, 202);
    EXPECT_EQ (entries[5].text, "Disable Filter");

    juce::PopupMenu::MenuItemIterator it (menu);
    // Two steps past the header reach the "Type" item that holds the submenu.
    it.next();
    it.next();
    ASSERT_NE (it.getItem().subMenu, nullptr);
    const auto types = entriesOf (*it.getItem().subMenu);
    const char* names[] = { "Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch" };
    ASSERT_EQ (types.size(), 7u);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (types[(size_t) i].id, 300 + i);
        EXPECT_EQ (types[(size_t) i].text, names[i]);
        EXPECT_TRUE (types[(size_t) i].enabled);
        // Type ids are 300 plus the list index, and the high shelf at index 2 is the one ticked.
        EXPECT_EQ (types[(size_t) i].ticked, i == 2);
    }

    // A type outside the list ticks nothing; an off slot is not ticked enabled.
    const auto offMenu = Access::buildMenu (display, 3);
    EXPECT_FALSE (entriesOf (offMenu)[2].ticked);
    juce::PopupMenu::MenuItemIterator offIt (offMenu);
    offIt.next();
    offIt.next();

    for (const auto& t : entriesOf (*offIt.getItem().subMenu))
        EXPECT_FALSE (t.ticked);

    // Without a snapshot the slot shows as on, type Bell.
    std::atomic_store (&processor.snapshot, std::shared_ptr<const std::vector<zelkor::FilterDef>>());
    const auto bare = Access::buildMenu (display, 3);
    // Without a snapshot the menu shows the slot as on.
    EXPECT_TRUE (entriesOf (bare)[2].ticked);
}

class MenuTest : public CurveDisplayTest
{
protected:
    void SetUp() override
    {
        CurveDisplayTest::SetUp();
        // Instead of showing a real menu, the presenter keeps the options and the result callback
        // so a test can answer with any item id.
        Access::setMenuPresenter (display, [this] (const juce::PopupMenu&, const juce::PopupMenu::Options& options,
                                                   std::function<void (int)> callback)
                                  {
                                      ++menusShown;
                                      shownWith = options;
                                      pending = std::move (callback);
                                  });
        // Slot 0 has two points, so "Delete Point" can be seen promoting the second point to the
        // node.
        setPatch (processor, { { true, zelkor::Bell, { { 300.0f, 3.0f, 1.0f }, { 900.0f, -3.0f, 1.0f } } },
                               { true, zelkor::Bell, { { 4000.0f, 0.0f, 1.0f } } } });
        paint();
    }

    void openMenuOn (int slot) { press (node (slot).position, rightButton); }

    int menusShown = 0;
    juce::PopupMenu::Options shownWith;
    std::function<void (int)> pending;
};

TEST_F (MenuTest, RightClickOnANodeSelectsItAndOpensTheMenuWithoutAGesture)
{
    openMenuOn (1);
    EXPECT_EQ (menusShown, 1);
    EXPECT_EQ (display.selectedFilter, 1);
    EXPECT_EQ (reported, std::vector<int> { 1 });
    EXPECT_EQ (Access::dragMode (display), Mode::none);
    EXPECT_EQ (Access::dragFilter (display), -1);

    // Dismissed: nothing changes.
    const auto before = processor.getSnapshot();
    // Result 0 is a dismissed menu.
    pending (0);
    EXPECT_EQ (processor.getSnapshot(), before);
}

TEST_F (MenuTest, MenuOpensAtThePointerWithTheDisplayAsItsTarget)
{
    // Placed inside a window, so that screen and local positions differ.
    juce::Component window;
    // The window offsets the display by (95, 38), so the local and global positions differ.
    window.setBounds (0, 0, 1000, 700);
    window.addChildComponent (display);
    display.setTopLeftPosition (95, 38);

    for (const auto offset : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (6.4f, -12.6f) })
    {
        const auto at = node (0).position + offset;
        press (at, rightButton);
        ASSERT_EQ (shownWith.getTargetComponent(), &display);
        // The target is a 1 × 1 area at the pointer, rounded and converted to global coordinates.
        EXPECT_EQ (shownWith.getTargetScreenArea(),
                   juce::Rectangle<int> (1, 1).withPosition (display.localPointToGlobal (at.roundToInt())))
            << offset.toString();
    }

    // The display is a fixture member and outlives this local window, so it is detached first.
    window.removeChildComponent (&display);
}

TEST_F (MenuTest, MenuResultsEditTheSlot)
{
    // A type chosen for a slot switched off meanwhile sets the type and leaves it off.
    openMenuOn (1);
    processor.setFilterOn (1, false);
    // 303 is "Low Pass". The slot was switched off after the menu opened, and it stays off with
    // the new type.
    pending (303);
    EXPECT_EQ ((*processor.getSnapshot())[1].type, zelkor::LowPass);
    EXPECT_FALSE ((*processor.getSnapshot())[1].on);

    // "Enabled" uses the state captured when the menu opened.
    openMenuOn (0);
    // "Enabled" toggles the state seen when the menu opened, which was on, so the slot turns off.
    pending (200);
    EXPECT_FALSE ((*processor.getSnapshot())[0].on);
    processor.setFilterOn (0, true);
    // The slot is switched back on and repainted so it has a node to right-click again.
    paint();

    // "Delete Point" removes the first point; the second becomes the node.
    openMenuOn (0);
    pending (201);
    ASSERT_EQ (snapshotPath (0).size(), 1u);
    EXPECT_FLOAT_EQ (snapshotPath (0)[0].freq, 900.0f);
    paint();
    EXPECT_NEAR (node (0).position.x, Access::xForFrequency (display, 900.0f), 1e-3f);

    // The last point stays, and nothing is published.
    openMenuOn (0);
    const auto before = processor.getSnapshot();
    // The slot is down to its last point, so "Delete Point" neither removes it nor publishes.
    pending (201);
    EXPECT_EQ (processor.getSnapshot(), before);
    EXPECT_EQ (livePaths (processor).getChild (0).getNumChildren(), 1);

    openMenuOn (0);
    pending (202);
    EXPECT_FALSE ((*processor.getSnapshot())[0].on);
    paint();
    // "Disable Filter" switches the slot off, and an off slot has no node.
    EXPECT_EQ (Access::nodes (display).size(), 0u);
}

TEST_F (MenuTest, AResultAfterTheDisplayIsGoneIsIgnored)
{
    KRZelkorAudioProcessor other;
    auto doomed = std::make_unique<CurveDisplay> (other);
    doomed->setBounds (0, 0, 400, 300);
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    doomed->paint (g);

    std::function<void (int)> late;
    Access::setMenuPresenter (*doomed, [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                            std::function<void (int)> cb) { late = cb; });
    // A right-click on the first node stores the menu callback while the display still exists.
    doomed->mouseDown (makeEvent (*doomed, Access::nodes (*doomed).front().position, rightButton));
    ASSERT_TRUE (late);

    doomed.reset();
    const auto before = other.getSnapshot();
    // The callback outlives the display, and answering "Disable Filter" must not touch the other
    // processor's patch.
    late (202);
    EXPECT_EQ (other.getSnapshot(), before);
}

//==============================================================================
// Records whether every change of the patch tree happens on the message thread.
struct ThreadRecorder : juce::ValueTree::Listener
{
    // Counts each tree change by whether it ran on the message thread.
    void note() { (juce::MessageManager::getInstance()->isThisTheMessageThread() ? onMessage : elsewhere)++; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { note(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { note(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { note(); }

    int onMessage = 0;
    int elsewhere = 0;
};

TEST_F (CurveDisplayTest, EditsHappenOnTheMessageThreadWhileAudioRuns)
{
    setPatch (processor, { { true, zelkor::Bell, { { 300.0f, 3.0f, 1.0f } } } });
    processor.prepareToPlay (48000.0, 256);
    paint();

    ThreadRecorder recorder;
    // The listener is added through `withPaths`, which hands over the paths tree.
    processor.trees.withPaths ([&recorder] (juce::ValueTree& paths) { paths.addListener (&recorder); });

    std::atomic<bool> running { true };
    // Runs audio blocks with an impulse nonstop while the edits happen on this thread.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running)
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            processor.processBlock (buffer, midi);
        }
    });

    // This covers every edit path in turn: a node drag, a drawn stroke, the wheel and a
    // double-click on empty space.
    const auto n = node (0).position;
    press (n);
    drag (n.translated (40.0f, 20.0f));
    release (n.translated (40.0f, 20.0f));
    paint();
    const auto m = node (0).position;
    press (m.translated (15.0f, 0.0f));
    drag (m.translated (60.0f, -30.0f));
    drag (m.translated (120.0f, 30.0f));
    release (m.translated (120.0f, 30.0f));
    paint();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    display.mouseWheelMove (makeEvent (display, node (0).position), wheel);
    display.mouseDoubleClick (makeEvent (display, { 700.0f, 400.0f }, leftButton, 2));

    running = false;
    // The audio thread is joined before the listener is removed, so no late change is missed.
    audio.join();
    processor.trees.withPaths ([&recorder] (juce::ValueTree& paths) { paths.removeListener (&recorder); });

    EXPECT_GT (recorder.onMessage, 0);
    // The edits changed the tree, and none of the changes ran off the message thread.
    EXPECT_EQ (recorder.elsewhere, 0);
}
} // namespace
