/*
 * Plots an equaliser view: a smoothed spectrum from the processor's analyser, the response area of
 * each enabled filter slot, the summed response and, for each slot, its path, first-point node and
 * live position at the current morph. A 33 ms timer reads the analyser levels and repaints. Each
 * paint takes one snapshot and one morph value, and rebuilds the cached scene and per-column sine
 * table only when their inputs change. The node list from the last built scene drives hit testing.
 * A drag on a node moves its point, a drag a little further out draws a new path that is
 * simplified on release, the wheel scales Q and a right-click opens a per-slot menu.
 */
#include "CurveDisplay.h"

#include "FaceLayout.h"
#include "OnScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelkor
{

namespace
{
// A node closer than this many pixels counts as hit. Inside kGrabRadius a drag moves the node;
// between the two radii a drag draws a path.
constexpr float kHitRadius = 22.0f;
constexpr float kGrabRadius = 9.0f;
// Minimum pixel spacing between the pen samples recorded while drawing.
constexpr float kPenStep = 7.0f;
// Pixel distance within which the stroke simplifier drops points.
constexpr float kSimplifyTolerance = 3.0f;
// Q given to the single point that a double-click creates.
constexpr float kNewPointQ = 0.707f;
// Range the wheel clamps every Q to.
constexpr float kMinQ = 0.1f;
constexpr float kMaxQ = 18.0f;
// Natural log of 1000, because the plot spans three decades starting at 20 Hz.
constexpr float kLn1000 = 6.9077554f;
// Type items use IDs 300 and up (300 plus the type index), while the other items use 200 to 202,
// so any result of 300 or more is a type.
constexpr int kTypeMenuBase = 300;
constexpr int kEnabledItem = 200;
constexpr int kDeletePointItem = 201;
constexpr int kDisableItem = 202;
// Used whenever the host reports a sample rate of 0 or less.
constexpr double kFallbackSampleRate = 48000.0;
// Upper limit on the analyser bins that are read.
constexpr int kNumBins = 1024;

// Indexed by filter type; the menu ticks and sets types by this order.
const char* const typeNames[] = { "Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch" };

// Cookbook response of one slot at one column, in dB floored at -100; the column's
// sines and cosines come from the table, worked out as the response once did per slot.
float slotLevelDb (const Biquad& bq, double c1, double s1, double c2, double s2) noexcept
{
    const double h = bq.magnitudeAt (c1, s1, c2, s2);

    // Zero, negative and NaN magnitudes all plot at -100 dB, since NaN also fails the comparison.
    if (! (h > 0.0))
        return -100.0f;

    // For example, h = 0.5 gives about -6.02 dB, and h = 1e-6 gives -120, which is floored to
    // -100.
    return (float) std::max (-100.0, 20.0 * std::log10 (h));
}

// The same response with its own sines and cosines: what paints without the caches use.
float slotLevelDb (const Biquad& bq, double freq, double sampleRate) noexcept
{
    // Angle in radians per sample; for example, 1 kHz at 48 kHz gives about 0.131.
    const double w = 2.0 * juce::MathConstants<double>::pi * freq / sampleRate;
    return slotLevelDb (bq, std::cos (w), std::sin (w), std::cos (2.0 * w), std::sin (2.0 * w));
}

// The product of the enabled slots' magnitudes, term by term as MorphEngine::magnitudeFor
// forms it, from coefficients designed once per paint instead of once per column.
float summedMagnitude (const std::vector<Biquad>& slots, bool noEntries,
                       double c1, double s1, double c2, double s2) noexcept
{
    // With no slots defined at all, the sum is flat at unity (0 dB).
    if (noEntries)
        return 1.0f;

    double mag = 1.0;

    // The list holds only enabled slots, so with every slot off the loop does not run and the
    // result is again 1.
    for (const auto& bq : slots)
        mag *= bq.magnitudeAt (c1, s1, c2, s2);

    return (float) mag;
}
} // namespace

CurveDisplay::CurveDisplay (KRZelkorAudioProcessor& p)
    : processor (p)
{
    // The default presenter shows the menu asynchronously. It is stored in presentMenu, which
    // showMenu calls, so the way a menu is shown can be replaced.
    presentMenu = [] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                      std::function<void (int)> callback)
    {
        juce::PopupMenu (menu).showMenuAsync (options, std::move (callback));
    };

    // About 30 ticks a second, each pulling analyser levels and repainting.
    startTimer (33);
}

CurveDisplay::~CurveDisplay()
{
    // Stops ticks before the members they read are destroyed.
    stopTimer();
}

//==============================================================================
float CurveDisplay::frequencyForX (float x) const noexcept
{
    // Logarithmic scale using plotArea from the last paint. The left edge is 20 Hz and the right
    // edge 20 kHz, and the middle is 20 × √1000 ≈ 632 Hz.
    return 20.0f * std::pow (1000.0f, (x - plotArea.getX()) / plotArea.getWidth());
}

float CurveDisplay::xForFrequency (float f) const noexcept
{
    // Inverse of frequencyForX; f must be positive. For example, 2 kHz gives ln 100 / ln 1000,
    // which is two thirds of the width.
    return plotArea.getX() + plotArea.getWidth() * std::log (f / 20.0f) / kLn1000;
}

float CurveDisplay::yForGain (float g) const noexcept
{
    // Clamping pins gains beyond ±24 dB to the edges: +24 maps to the top, 0 to the middle and -24
    // to the bottom.
    const float c = juce::jlimit (-24.0f, 24.0f, g);
    return plotArea.getY() + plotArea.getHeight() * (1.0f + (c + 24.0f) / -48.0f);
}

float CurveDisplay::gainForY (float y) const noexcept
{
    // Inverse without clamping; a y a quarter of the way down gives +12 dB.
    return (1.0f - (y - plotArea.getY()) / plotArea.getHeight()) * 48.0f - 24.0f;
}

//==============================================================================
void CurveDisplay::timerCallback()
{
    // Hidden, nothing to draw; the first tick after showing again catches up.
    if (! isVisibleWithParents (*this))
        return;

    // Refills spectrumLevels with the analyser's current per-bin levels.
    processor.analyzer.computeLevels (spectrumLevels);

    // When the bin count changes, smoothing restarts from -120 dB, so the first pass rises
    // straight to the new levels.
    if (displayLevels.size() != spectrumLevels.size())
        displayLevels.assign (spectrumLevels.size(), -120.0f);

    for (size_t i = 0; i < spectrumLevels.size(); ++i)
    {
        auto& d = displayLevels[i];
        const float s = spectrumLevels[i];

        // Rise at once, fall by 35 % of the remaining distance per tick.
        if (d < s)
            d = s;
        else
            d = d + (s - d) * 0.35f;
    }

    // Repaints on every visible tick, which also rebuilds the scene when the morph moved.
    repaint();
}

//==============================================================================
void CurveDisplay::paint (juce::Graphics& g)
{
    // plotArea is recomputed on each paint, and the coordinate mappings and mouse handlers use it
    // afterwards. Before the first paint it is empty.
    plotArea = getLocalBounds().toFloat().reduced (1.0f);
    // Keeps width and height at zero or more when the component is under 2 px in size.
    plotArea.setSize (std::max (0.0f, plotArea.getWidth()), std::max (0.0f, plotArea.getHeight()));

    const float ax = plotArea.getX(), ay = plotArea.getY();
    const float aw = plotArea.getWidth(), ah = plotArea.getHeight();
    const float right = ax + aw, bottom = ay + ah;
    // One column per pixel, plus one so the last sample lands on the right edge.
    const int numColumns = (int) aw + 1;

    g.setColour (juce::Colour (0xFF090B0Eu));
    g.fillRect (plotArea);

    // Analyser.
    if (! displayLevels.empty())
    {
        const double hostRate = processor.getSampleRate();
        // Each bin is taken as the host rate / 2048 Hz wide; for example, 44.1 kHz gives about
        // 21.5 Hz.
        const float binWidth = hostRate > 0.0 ? (float) (hostRate / 2048.0) : 23.4375f;
        const int lastBin = std::min (kNumBins, (int) displayLevels.size()) - 1;

        juce::Path spectrum;
        spectrum.startNewSubPath (ax, bottom);

        for (int i = 0; i < numColumns; ++i)
        {
            const float x = ax + (float) i;
            const float f = paintCaching ? columnFrequency (i) : frequencyForX (x);
            // Picks the nearest bin to the column's frequency, clamped to the bins present and to
            // kNumBins.
            const auto bin = juce::jlimit (0, lastBin, (int) std::round (f / binWidth));
            // Maps -100 dB to the bottom and 0 dB to the top; for example, -40 dB draws at 60 % of
            // the height.
            const float t = juce::jlimit (0.0f, 1.0f, (displayLevels[(size_t) bin] + 100.0f) / 100.0f);
            spectrum.lineTo (x, bottom - t * ah);
        }

        // Closing along the bottom edge turns the trace into a fillable area.
        spectrum.lineTo (right, bottom);
        spectrum.closeSubPath();
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x14));
        g.fillPath (spectrum);
    }

    // Grid.
    if (bottom > ay)
    {
        g.setColour (theme::grid.withAlpha ((juce::uint8) 0x8C));

        // Vertical grid lines at fixed frequencies, placed with the same log mapping as the
        // curves.
        for (float f : { 30.0f, 50.0f, 70.0f, 100.0f, 200.0f, 300.0f, 500.0f, 700.0f, 1000.0f, 2000.0f, 3000.0f,
                         5000.0f, 7000.0f, 10000.0f, 20000.0f })
            g.drawVerticalLine ((int) xForFrequency (f), ay, bottom);
    }

    g.setFont (juce::Font (10.0f, juce::Font::plain));

    // Horizontal lines every 6 dB, with the 0 dB line brighter; each label sits at the left edge,
    // centred on its line.
    for (int v : { -24, -18, -12, -6, 0, 6, 12, 18, 24 })
    {
        const int y = (int) yForGain ((float) v);
        g.setColour (v == 0 ? theme::grid.brighter (0.3f) : theme::grid.withAlpha ((juce::uint8) 0x73));

        if (right > ax)
            g.drawHorizontalLine (y, ax, right);

        g.setColour (theme::textDim);
        g.drawText (juce::String (v), 4, y - 6, 26, 12, juce::Justification::left, true);
    }

    // Frequency labels are centred under their grid lines, 14 px above the bottom.
    for (auto [f, label] : { std::pair<float, const char*> { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } })
        g.drawText (label, (int) xForFrequency (f) - 14, (int) bottom - 14, 28, 12, juce::Justification::centred, true);

    // One snapshot and one morph value for the whole paint.
    const auto patch = processor.getSnapshot();
    const float morph = processor.liveMorph.load();

    const double hostRate = processor.getSampleRate();
    const double sr = hostRate > 0.0 ? hostRate : kFallbackSampleRate;

    // Without caching, the scene is rebuilt on every paint. With caching, it is rebuilt only when
    // a value compared by matches has changed.
    if (! paintCaching || ! scene.matches (patch, morph, sr, plotArea, selectedFilter))
        buildScene (patch, morph, sr);

    // Hit testing uses the node positions that were just painted.
    nodes = scene.nodes;

    if (patch != nullptr)
    {
        for (const auto& fill : scene.fills)
        {
            g.setGradientFill (fill.gradient);

            if (paintCaching)
            {
                // Past the end of its fade a fill leaves the pixels as they are: only the
                // rows where it shows are filled.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (fill.visibleRows);
                g.fillPath (fill.area);
            }
            else
            {
                g.fillPath (fill.area);
            }
        }

        g.setColour (theme::accent);
        // The summed response is drawn over all the fills.
        g.strokePath (scene.sum, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        for (const auto& slot : scene.slots)
        {
            // A path line exists only for slots with two or more points.
            if (! slot.line.isEmpty())
            {
                g.setColour (theme::accent.withAlpha ((juce::uint8) 0xB2));
                g.strokePath (slot.line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved,
                                                               juce::PathStrokeType::rounded));
            }

            // The node is a background ring around an accent dot, with the slot number drawn on
            // top.
            const auto p = slot.node;
            g.setColour (theme::background);
            g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (p));
            g.setColour (theme::accent);
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (p));
            g.setColour (theme::background);
            g.setFont (juce::Font (9.0f, juce::Font::bold));
            g.drawText (juce::String (slot.number), juce::Rectangle<float> (14.0f, 14.0f).withCentre (p),
                        juce::Justification::centred, true);

            // A radial white glow that fades out 14 px from the live (morphed) point.
            const auto q = slot.live;
            juce::ColourGradient glow (juce::Colour (0xFFFFFFFFu), q, juce::Colour (0x00FFFFFFu),
                                       q.translated (14.0f, 0.0f), true);
            glow.addColour (0.32, juce::Colour (0xFFFFFFFFu));
            glow.addColour (0.55, juce::Colour (0x66FFFFFFu));
            g.setGradientFill (glow);
            g.fillEllipse (juce::Rectangle<float> (28.0f, 28.0f).withCentre (q));
        }
    }

    // Pen stroke of a path being drawn.
    if (dragMode == DragMode::drawPath && ! stroke.empty())
    {
        juce::Path pen;
        pen.startNewSubPath (stroke.front());

        for (size_t k = 1; k < stroke.size(); ++k)
            pen.lineTo (stroke[k]);

        // The line ends at the pointer even when the pointer is less than kPenStep past the last
        // sample.
        pen.lineTo (penPosition);
        g.setColour (theme::accent);
        g.strokePath (pen, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (penPosition));
    }

    g.setColour (theme::text);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    // For example, a morph of 0.374 shows as 37 %.
    g.drawText ("MORPH " + juce::String (juce::roundToInt (morph * 100.0f)) + "%",
                juce::Rectangle<float> (ax + 10.0f, ay + 8.0f, std::max (0.0f, aw - 20.0f),
                                        std::max (0.0f, std::min (14.0f, ah - 16.0f))),
                juce::Justification::topRight, true);
}

// Per pixel column: its frequency, and the sines and cosines that the slot responses and
// the summed response take there (each formed exactly as those responses form it).
const CurveDisplay::ColumnTable& CurveDisplay::columnTable (double sr)
{
    // The table is reused while the plot area and rate are unchanged.
    if (columns.plotArea == plotArea && columns.sampleRate == sr && ! columns.freq.empty())
        return columns;

    // Uses the same column count as paint, so index i matches column i.
    const int numColumns = (int) plotArea.getWidth() + 1;
    columns.plotArea = plotArea;
    columns.sampleRate = sr;

    for (auto* v : { &columns.c1, &columns.s1, &columns.c2, &columns.s2,
                     &columns.sc1, &columns.ss1, &columns.sc2, &columns.ss2 })
        v->resize ((size_t) numColumns);

    columns.freq.resize ((size_t) numColumns);

    for (int i = 0; i < numColumns; ++i)
    {
        const auto k = (size_t) i;
        const float f = frequencyForX (plotArea.getX() + (float) i);
        columns.freq[k] = f;

        const double freq = f;
        const double w = 2.0 * juce::MathConstants<double>::pi * freq / sr;
        columns.c1[k] = std::cos (w);
        columns.s1[k] = std::sin (w);
        columns.c2[k] = std::cos (2.0 * w);
        columns.s2[k] = std::sin (2.0 * w);

        // The c/s set feeds slotLevelDb and this sc/ss set feeds summedMagnitude. Here the angle
        // is freq × 2π / sr rather than 2π × freq / sr, and the two orders may round differently.
        const double sw = freq * 6.283185307179586 / sr;
        columns.sc1[k] = std::cos (sw);
        columns.ss1[k] = std::sin (sw);
        columns.sc2[k] = std::cos (2.0 * sw);
        columns.ss2[k] = std::sin (2.0 * sw);
    }

    return columns;
}

float CurveDisplay::columnFrequency (int column)
{
    const auto k = (size_t) column;
    // Uses the cached frequency only if the table was built for this plot area; otherwise it
    // computes the same value directly.
    return columns.plotArea == plotArea && k < columns.freq.size() ? columns.freq[k]
                                                                    : frequencyForX (plotArea.getX() + (float) column);
}

bool CurveDisplay::Scene::matches (const std::shared_ptr<const std::vector<FilterDef>>& p, float m, double rate,
                                   juce::Rectangle<float> area, int selected) const noexcept
{
    // The patch is compared by pointer, so a new snapshot with equal contents still rebuilds. The
    // morph is compared by its bits: 0.0 and -0.0 differ, and the same NaN bits count as equal.
    return valid && p == patch && std::memcmp (&m, &morph, sizeof (float)) == 0 && rate == sampleRate
        && area == plotArea && selected == selectedFilter;
}

// Everything that follows from the snapshot, the morph position and the size: the
// response areas with their fills, the summed response, the paths, nodes and live dots.
void CurveDisplay::buildScene (const std::shared_ptr<const std::vector<FilterDef>>& patch, float morph, double sr)
{
    // Stores the inputs that matches compares, then clears every output before refilling.
    scene.valid = true;
    scene.patch = patch;
    scene.morph = morph;
    scene.sampleRate = sr;
    scene.plotArea = plotArea;
    scene.selectedFilter = selectedFilter;
    scene.fills.clear();
    scene.slots.clear();
    scene.nodes.clear();
    scene.sum.clear();

    // A null patch leaves an empty but valid scene, so later paints reuse it until an input
    // changes.
    if (patch == nullptr)
        return;

    const float ax = plotArea.getX(), ay = plotArea.getY();
    const float aw = plotArea.getWidth(), ah = plotArea.getHeight();
    const float right = ax + aw;
    const float midY = ay + 0.5f * ah, centreX = ax + 0.5f * aw;
    const int numColumns = (int) aw + 1;
    // Fills and node positions use the clamped morph; the uncached summed response below receives
    // the raw value.
    const float m = juce::jlimit (0.0f, 1.0f, morph);
    const auto& defs = *patch;

    const auto& t = columnTable (sr);
    // Collects the designs of enabled slots only, in slot order, for the cached summed response.
    std::vector<Biquad> designs;

    // Response fills.
    for (size_t s = 0; s < defs.size(); ++s)
    {
        const auto& def = defs[s];

        if (! def.on)
            continue;

        const auto live = MorphEngine::pointAt (def.points, m);
        Biquad bq;
        bq.setCoeffs (def.type, live.freq, live.q, live.gain, sr);
        designs.push_back (bq);

        juce::Path area;
        area.preallocateSpace (3 * numColumns + 8);
        // The area starts and ends on the 0 dB line, so the fill covers the region between 0 dB
        // and the response.
        area.startNewSubPath (ax, midY);
        float peak = 0.0f;

        for (int i = 0; i < numColumns; ++i)
        {
            const float x = ax + (float) i;
            const auto k = (size_t) i;
            const float level = paintCaching ? slotLevelDb (bq, t.c1[k], t.s1[k], t.c2[k], t.s2[k])
                                             : slotLevelDb (bq, frequencyForX (x), sr);
            area.lineTo (x, yForGain (level));

            const float clamped = juce::jlimit (-24.0f, 24.0f, level);

            // Keeps the level with the largest magnitude, sign included; for example, levels -3,
            // +8 and -10 give a peak of -10.
            if (std::abs (clamped) > std::abs (peak))
                peak = clamped;
        }

        area.lineTo (right, midY);
        area.closeSubPath();

        // The selected slot gets a brighter, more opaque fill.
        const auto fill = (int) s == selectedFilter ? theme::accent.brighter (0.35f).withAlpha ((juce::uint8) 0x8C)
                                                     : theme::accent.withAlpha ((juce::uint8) 0x4C);
        // A boost fades downward toward the middle line, and a cut fades upward.
        const float d = peak >= 0.0f ? 1.0f : -1.0f;
        const float y0 = yForGain (peak);

        // The gradient is fully transparent beyond y1; two rows of margin keep every row
        // it can still tint.
        const float y1 = y0 + d * 0.32f * ah;
        const auto bounds = getLocalBounds();
        // Rows are in component coordinates from getLocalBounds, which run 1 px wider than
        // plotArea on each side.
        const auto visibleRows = d > 0.0f ? bounds.withBottom ((int) std::ceil (y1) + 2)
                                          : bounds.withTop ((int) std::floor (y1) - 2);

        scene.fills.push_back ({ std::move (area), juce::ColourGradient (fill, centreX, y0, fill.withAlpha ((juce::uint8) 0),
                                                                         centreX, y1, false),
                                 visibleRows });
    }

    // Summed response.
    scene.sum.preallocateSpace (3 * numColumns + 4);

    for (int i = 0; i < numColumns; ++i)
    {
        const float x = ax + (float) i;
        const auto k = (size_t) i;
        // The cached branch multiplies the enabled designs over the sc/ss angles. The other branch
        // asks MorphEngine, passing the unclamped morph.
        const float mag = paintCaching ? summedMagnitude (designs, defs.empty(), t.sc1[k], t.ss1[k], t.sc2[k], t.ss2[k])
                                       : MorphEngine::magnitudeFor (frequencyForX (x), sr, defs, morph);
        // For example, a magnitude of 2 gives about +6.02 dB.
        const float level = mag > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (mag)) : -100.0f;

        if (i == 0)
            scene.sum.startNewSubPath (x, yForGain (level));
        else
            scene.sum.lineTo (x, yForGain (level));
    }

    // Paths, nodes and live dots.
    for (size_t s = 0; s < defs.size(); ++s)
    {
        const auto& def = defs[s];

        if (! def.on)
            continue;

        // Types 0 to 2 place their points by gain; every other type draws them on the 0 dB line.
        const bool usesGain = def.type <= 2;
        auto place = [&] (const PathPoint& pt)
        {
            return juce::Point<float> (xForFrequency (pt.freq), yForGain (usesGain ? pt.gain : 0.0f));
        };

        Scene::Slot slot;

        if (def.points.size() >= 2)
        {
            slot.line.startNewSubPath (place (def.points[0]));

            for (size_t k = 1; k < def.points.size(); ++k)
                slot.line.lineTo (place (def.points[k]));
        }

        // A slot with no points shows kDefaultPoint as its node.
        slot.node = place (def.points.empty() ? kDefaultPoint : def.points[0]);
        slot.live = place (MorphEngine::pointAt (def.points, m));
        slot.number = (int) s + 1;
        // Each slot adds one node, always for point 0, so only the first point of a path can be
        // hit.
        scene.nodes.push_back ({ (int) s, 0, slot.node, def.type < 3 });
        scene.slots.push_back (std::move (slot));
    }
}

//==============================================================================
const CurveDisplay::NodeRef* CurveDisplay::findNode (juce::Point<float> pos, float& distance) const
{
    const NodeRef* hit = nullptr;
    // With no hit, distance comes back as kHitRadius.
    distance = kHitRadius;

    for (const auto& node : nodes)
    {
        const float d = ::hypotf (node.position.x - pos.x, node.position.y - pos.y);

        // Strict comparison: a node exactly 22 px away is missed, and on equal distances the
        // earlier slot wins.
        if (d < distance)
        {
            distance = d;
            hit = &node;
        }
    }

    // Points into nodes, which the next paint replaces; callers copy what they keep.
    return hit;
}

PathPoint CurveDisplay::currentPoint (int filterIndex, int pointIndex) const
{
    const auto patch = processor.getSnapshot();

    // An invalid slot or point falls back to kDefaultPoint.
    if (patch == nullptr || filterIndex < 0 || pointIndex < 0 || filterIndex >= (int) patch->size())
        return kDefaultPoint;

    const auto& points = (*patch)[(size_t) filterIndex].points;
    return pointIndex < (int) points.size() ? points[(size_t) pointIndex] : kDefaultPoint;
}

void CurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    float distance = 0.0f;

    if (findNode (e.position, distance) == nullptr)
        setMouseCursor (juce::MouseCursor());
    else
        setMouseCursor (distance <= kGrabRadius ? juce::MouseCursor::PointingHandCursor
                                                : juce::MouseCursor::CrosshairCursor);
}

void CurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    float distance = 0.0f;
    const auto* hit = findNode (e.position, distance);

    if (hit == nullptr)
    {
        dragMode = DragMode::none;
        return;
    }

    // Copy: the selection callback may repaint and rebuild the node list.
    const auto node = *hit;
    selectedFilter = node.filterIndex;

    if (onFilterSelected)
        onFilterSelected (node.filterIndex);

    if (e.mods.isPopupMenu())
    {
        // The slot is selected before its menu opens.
        showMenu (node.filterIndex, node.pointIndex, e.getScreenPosition());
        return;
    }

    dragFilter = node.filterIndex;
    dragPoint = node.pointIndex;
    dragUsesGain = node.usesGain;
    dragMode = distance <= kGrabRadius ? DragMode::moveNode : DragMode::drawPath;
    penPosition = e.position;

    if (dragMode == DragMode::drawPath)
    {
        stroke.clear();
        // The stroke starts at the node, so a drawn path begins where the first point was.
        stroke.push_back (node.position);
        // Every point of the drawn path reuses point 0's Q.
        strokeQ = currentPoint (node.filterIndex, 0).q;
    }
}

void CurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    auto pos = e.position;

    // Clamping keeps the dragged point inside the plot and its mapped range of 20 Hz to 20 kHz and
    // ±24 dB.
    if (pos.x < plotArea.getX())
        pos.x = plotArea.getX();
    else if (pos.x > plotArea.getRight())
        pos.x = plotArea.getRight();

    if (pos.y < plotArea.getY())
        pos.y = plotArea.getY();
    else if (pos.y > plotArea.getBottom())
        pos.y = plotArea.getBottom();

    if (dragMode == DragMode::moveNode)
    {
        const auto pt = currentPoint (dragFilter, dragPoint);
        const float freq = frequencyForX (pos.x);
        // Types without gain keep their stored gain while the drag changes only the frequency.
        const float gain = dragUsesGain ? gainForY (pos.y) : pt.gain;

        // Writes the whole point, with Q unchanged from the snapshot. The edit returns false when
        // the slot has no child at dragPoint.
        processor.editSlot (dragFilter, [&] (juce::ValueTree& filter)
        {
            auto point = filter.getChild (dragPoint);

            if (! point.isValid())
                return false;

            point.setProperty ("freq", (double) freq, nullptr);
            point.setProperty ("gain", (double) gain, nullptr);
            point.setProperty ("q", (double) pt.q, nullptr);
            return true;
        });
    }
    else if (dragMode == DragMode::drawPath)
    {
        // Records a sample only once the pointer is at least kPenStep from the last one.
        if (stroke.empty() || ::hypotf (pos.x - stroke.back().x, pos.y - stroke.back().y) >= kPenStep)
            stroke.push_back (pos);

        penPosition = pos;
        repaint();
    }
}

void CurveDisplay::rdp (const std::vector<juce::Point<float>>& points, int first, int last, float tolerance,
                        std::vector<int>& kept)
{
    // Ramer–Douglas–Peucker simplification. The left half is handled by recursion, then m is
    // recorded, then the loop continues on the right half, so kept stays in ascending order.
    for (;;)
    {
        // Returns when no point lies strictly between first and last.
        if (first + 1 >= last)
            return;

        const auto a = points[(size_t) first];
        const auto d = points[(size_t) last] - a;
        const float l2 = d.x * d.x + d.y * d.y;

        float greatest = 0.0f;
        int m = -1;

        for (int i = first + 1; i < last; ++i)
        {
            const auto p = points[(size_t) i];
            float dist;

            // When both ends coincide, the distance is measured to that point.
            if (l2 < 1e-6f)
            {
                dist = ::hypotf (p.x - a.x, p.y - a.y);
            }
            else
            {
                // Distance to the infinite line through both ends.
                const float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / l2;
                dist = ::hypotf (p.x - (a.x + t * d.x), p.y - (a.y + t * d.y));
            }

            // On equal distances the first farthest point is chosen.
            if (dist > greatest)
            {
                greatest = dist;
                m = i;
            }
        }

        // For example, with (0,0), (10,5) and (20,0) at tolerance 3, the middle point is 5 px off
        // the chord, so it is kept.
        if (! (greatest > tolerance))
            return;

        rdp (points, first, m, tolerance, kept);
        kept.push_back (m);
        first = m;
    }
}

std::vector<PathPoint> CurveDisplay::strokeToPath() const
{
    const int n = (int) stroke.size();
    std::vector<juce::Point<float>> kept;

    // Two samples need no simplifying. mouseUp never calls this with fewer than two.
    if (n == 2)
    {
        kept = stroke;
    }
    else
    {
        std::vector<int> indices { 0 };
        // Index 0 comes first and n - 1 last, with the simplifier adding the interior indices
        // between them.
        rdp (stroke, 0, n - 1, kSimplifyTolerance, indices);
        indices.push_back (n - 1);

        for (auto i : indices)
            kept.push_back (stroke[(size_t) i]);
    }

    const int c = (int) kept.size();

    if (c > kMaxPathPoints)
    {
        std::vector<juce::Point<float>> resampled;
        // Resamples evenly by index. k = 0 takes the first point and the last k takes index c - 1,
        // so both ends survive.
        const float step = (float) (c - 1) / (float) (kMaxPathPoints - 1);

        for (int k = 0; k < kMaxPathPoints; ++k)
        {
            const float pos = (float) k * step;
            resampled.push_back (kept[(size_t) std::min ((int) std::round (pos), c - 1)]);
        }

        kept = std::move (resampled);
    }

    std::vector<PathPoint> path;
    path.reserve (kept.size());

    for (const auto& p : kept)
        path.push_back ({ frequencyForX (p.x), dragUsesGain ? gainForY (p.y) : 0.0f, strokeQ });

    return path;
}

void CurveDisplay::mouseUp (const juce::MouseEvent&)
{
    // Commits only a path drag with at least the start point plus one sample.
    if (dragMode == DragMode::drawPath && dragFilter >= 0 && stroke.size() >= 2)
        processor.setFilterPath (dragFilter, strokeToPath());

    // Resets all drag state, whatever the mode was.
    dragMode = DragMode::none;
    dragFilter = -1;
    dragPoint = -1;
    stroke.clear();
}

void CurveDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    float distance = 0.0f;

    // A double-click on a node does nothing.
    if (findNode (e.position, distance) != nullptr)
        return;

    // Before the first paint there is no plot to convert the position against.
    if (plotArea.isEmpty())
        return;

    const PathPoint point { frequencyForX (e.position.x), gainForY (e.position.y), kNewPointQ };

    // Returns the index of the slot that was switched on, or -1 if none was.
    const int switchedOn = processor.trees.withPaths ([&] (juce::ValueTree& paths)
    {
        for (int i = 0; i < paths.getNumChildren(); ++i)
        {
            auto filter = paths.getChild (i);

            // Skips children that are not FILTER and slots already on; a missing "on" property
            // counts as on.
            if (! filter.hasType ("FILTER") || (bool) filter.getProperty ("on", true))
                continue;

            filter.setProperty ("on", true, nullptr);

            // Removes from the end, so the remaining indices stay valid.
            for (int k = filter.getNumChildren(); --k >= 0;)
                filter.removeChild (k, nullptr);

            // The new point takes its gain from the click height whatever the slot's type.
            filter.appendChild (makePointTree (point), nullptr);
            processor.publishSnapshot();
            // Only the first slot that was off is used.
            return i;
        }

        return -1;
    });

    if (switchedOn < 0)
        return;

    selectedFilter = switchedOn;

    if (onFilterSelected)
        onFilterSelected (switchedOn);
}

void CurveDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways-only events (trackpads) would rewrite the path with every Q unchanged.
    if (wheel.deltaY == 0.0f)
        return;

    float distance = 0.0f;
    const auto* hit = findNode (e.position, distance);

    if (hit == nullptr)
        return;

    const int slot = hit->filterIndex;
    const auto patch = processor.getSnapshot();

    if (patch == nullptr || slot < 0 || slot >= (int) patch->size())
        return;

    auto points = (*patch)[(size_t) slot].points;
    // For example, a deltaY of 0.2 gives a factor of 1.1, so Q 0.707 becomes about 0.778; a deltaY
    // of -2 or less gives a factor of 0 or below, and every Q drops to 0.1.
    const float factor = 1.0f + 0.5f * wheel.deltaY;

    for (auto& p : points)
    {
        const float q = p.q * factor;
        p.q = q < kMinQ ? kMinQ : std::min (q, kMaxQ);
    }

    // Writes the whole path back with every point's Q scaled.
    processor.setFilterPath (slot, points);
}

//==============================================================================
juce::PopupMenu CurveDisplay::buildSlotMenu (int filterIndex, bool& isOn) const
{
    const auto patch = processor.getSnapshot();
    int type = 0;
    // A slot out of range shows as on, with type 0.
    isOn = true;

    if (patch != nullptr && filterIndex >= 0 && filterIndex < (int) patch->size())
    {
        isOn = (*patch)[(size_t) filterIndex].on;
        type = (*patch)[(size_t) filterIndex].type;
    }

    juce::PopupMenu types;

    // Lists all seven types and ticks the current one.
    for (int i = 0; i < 7; ++i)
        types.addItem (kTypeMenuBase + i, typeNames[i], true, i == type);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Filter " + juce::String (filterIndex + 1));
    menu.addSubMenu ("Type", types, true);
    menu.addItem (kEnabledItem, "Enabled", true, isOn);
    menu.addSeparator();
    menu.addItem (kDeletePointItem, "Delete Point", true, false);
    menu.addItem (kDisableItem, "Disable Filter", true, false);
    return menu;
}

void CurveDisplay::showMenu (int filterIndex, int pointIndex, juce::Point<int> mouseScreenPosition)
{
    bool isOn = true;
    const auto menu = buildSlotMenu (filterIndex, isOn);

    // The display stays the menu's parent; the area puts the menu at the pointer
    // instead of at the display's bottom edge.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (juce::Rectangle<int> (1, 1).withPosition (mouseScreenPosition));

    // The SafePointer lets a callback arriving after the display is deleted do nothing. isOn is
    // the state at the time the menu was built.
    presentMenu (menu, options,
                 [safeThis = juce::Component::SafePointer<CurveDisplay> (this), filterIndex, pointIndex,
                        isOn] (int result)
                 { applyMenuResult (safeThis, result, filterIndex, pointIndex, isOn); });
}

void CurveDisplay::applyMenuResult (juce::Component::SafePointer<CurveDisplay> display, int result,
                                    int filterIndex, int pointIndex, bool wasOn)
{
    // A result of 0 means the menu was dismissed.
    if (display == nullptr || result == 0)
        return;

    auto& proc = display->processor;

    if (result >= kTypeMenuBase)
    {
        // For example, 303 sets type 3, which is Low Pass in typeNames.
        proc.setFilterType (filterIndex, result - kTypeMenuBase);
    }
    else if (result == kEnabledItem)
    {
        // Toggles relative to the state when the menu opened, not the current one.
        proc.setFilterOn (filterIndex, ! wasOn);
    }
    else if (result == kDisableItem)
    {
        proc.setFilterOn (filterIndex, false);
    }
    else if (result == kDeletePointItem)
    {
        proc.editSlot (filterIndex, [pointIndex] (juce::ValueTree& filter)
        {
            // The last point of a path stays.
            if (filter.getNumChildren() < 2)
                return false;

            // Node hits always carry point index 0, so this removes the first point of the path.
            filter.removeChild (pointIndex, nullptr);
            return true;
        });
    }
}

} // namespace zelkor
