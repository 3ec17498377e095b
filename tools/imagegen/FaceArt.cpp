/*
 * Draws, with JUCE Graphics, every bitmap of the hardware-style face: a 1800 x 1200 base plate
 * with its printed legends, a mostly transparent shadow overlay, and filmstrips (equally wide
 * frames side by side) for each knob, fader, meter, selector, key and the light rail. Positions
 * come from the face layout's rectangles, and each frame is drawn in its control's own
 * coordinates, so a strip lines up with the widget rectangle that shows it. Knobs, faders and the
 * meter get 128 frames split into four files of 32; selectors repeat one plate per frame; keys and
 * the rail have an unlit and a lit frame. renderAllAssets returns the named images; legendLayouts
 * reports each legend's box and measured width.
 */
#include "FaceArt.h"

#include "FaceLayout.h"

#include <cmath>

namespace zelkor::art
{

using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::Point;
using juce::Rectangle;

namespace
{

//==============================================================================
// Palette of the hardware face. The green is the one the widgets print with.
const Colour green      = kFaceGreen;
// The lighter and darker relatives of the green build the glow layers: the dark one fills unlit
// tracks, LEDs and lamps, the hot one draws the bright core of lit strokes.
const Colour greenHot   { 0xFFC8F7CEu };
const Colour greenDark  { 0xFF12261Au };
// chassis fills the whole image behind the plate; plateTop and plateLow are the ends of the
// plate's vertical gradient.
const Colour chassis    { 0xFF09090Bu };
const Colour plateTop   { 0xFF2C2F34u };
const Colour plateLow   { 0xFF1E2024u };
const Colour moduleFill { 0xFF1A1C1Fu };
const Colour wellFill   { 0xFF0A0C0Eu };
const Colour capLight   { 0xFF555A62u };
const Colour capDark    { 0xFF1C1E22u };
const Colour silver     { 0xFFDDE1E6u };
const Colour dimInk     { 0xFF8C96A1u };
const Colour scaleInk   { 0xFFA3ACB7u };

constexpr float pi = juce::MathConstants<float>::pi;

// Knob travel: 7 o'clock to 5 o'clock, angles clockwise from 12 o'clock.
constexpr float travelStart = -0.75f * pi;
// The travel spans 1.5 pi, 270 degrees, so a proportion of 0.5 lands on angle 0, straight up.
constexpr float travelEnd   =  0.75f * pi;

// The round covers' discs are fixed; each knob, its lit arc and its scale are
// centred on its cover's disc, so a shown cover hides the whole knob.
const Point<float> morphKnobCentre = face::kMorphKnobCover.getCentre();
// Both centres are in face coordinates; renderAllAssets subtracts each knob rectangle's position
// to draw them inside a frame.
const Point<float> rateKnobCentre = face::kHzKnobCover.getCentre();

// 128 frames cover 0..1 in 127 steps and are written as four files of framesPerQuarter frames, so
// splitFrames must stay four times framesPerQuarter for the last frame to reach exactly 1.
constexpr int splitFrames = 128;
constexpr int framesPerQuarter = 32;

Rectangle<int> toInt (Rectangle<float> r)    { return r.toNearestInt(); }

// Every piece of printed type uses this face, bold by default; kerning is JUCE's extra kerning
// factor, a fraction of the font height added between glyphs.
juce::Font faceFont (float height, bool bold = true, float kerning = 0.10f)
{
    juce::Font f ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
    f.setExtraKerningFactor (kerning);
    return f;
}

// Angles run clockwise from 12 o'clock because screen y grows downward: angle 0 gives (cx, cy -
// r), straight up, and pi / 2 gives (cx + r, cy).
Point<float> polar (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

Path roundedRect (Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

Path circle (Point<float> c, float r)
{
    Path p;
    p.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    return p;
}

void dropShadow (Graphics& g, const Path& shape, float alpha, int radius, Point<int> offset)
{
    juce::DropShadow (juce::Colours::black.withAlpha (alpha), radius, offset).drawForPath (g, shape);
}

// Shade thrown onto the floor of a recess by its upper rim.
void innerShadow (Graphics& g, const Path& shape, float alpha, int radius, Point<int> offset)
{
    // Clipping to the shape keeps only the part of the shadow that falls inside it.
    Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);

    // The frame is a large rectangle with the shape cut out of it; its shadow, shifted by offset,
    // spills over the hole's edge, which is the shade a recess shows under its rim.
    Path surround;
    // A margin of three blur radii plus 8 keeps the frame's outer edge, and its blur, well outside
    // the clip.
    surround.addRectangle (shape.getBounds().expanded ((float) radius * 3.0f + 8.0f));
    surround.addPath (shape);
    // Even-odd filling turns the inner path into a hole whatever its winding direction.
    surround.setUsingNonZeroWinding (false);
    dropShadow (g, surround, alpha, radius, offset);
}

// A well cut into the plate: dark floor, shaded top, lit lower lip.
void well (Graphics& g, Rectangle<float> r, float corner, Colour floor, float depth = 1.0f)
{
    // A faint light lip one unit lower and a dark rim half a unit higher are painted first, one
    // unit larger than the well, so only their edges show round the floor.
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, 1.0f), corner + 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, -0.5f), corner + 1.0f);

    const auto shape = roundedRect (r, corner);
    g.setGradientFill ({ floor.darker (0.25f), 0.0f, r.getY(), floor.brighter (0.08f), 0.0f, r.getBottom(), false });
    g.fillPath (shape);
    // depth scales the inner shade's strength, blur and drop together: depth 1 gives alpha 0.8,
    // radius 7 and a 2-unit offset; depth 0.6 gives 0.48, radius 6 and 1.
    innerShadow (g, shape, 0.8f * depth, juce::roundToInt (4.0f + 3.0f * depth), { 0, juce::roundToInt (2.0f * depth) });
}

// A plate raised from the panel with a bevelled edge.
void raisedPlate (Graphics& g, Rectangle<float> r, float corner, Colour top, Colour bottom, float shadowAlpha = 0.6f)
{
    const auto shape = roundedRect (r, corner);
    // The drop shadow goes down first so the plate body covers its inner part.
    dropShadow (g, shape, shadowAlpha, 8, { 0, 3 });
    g.setGradientFill ({ top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false });
    g.fillPath (shape);

    // The bevel highlight fades out over the top 10 units, or half the height of a shorter plate,
    // so only the upper part of the inset stroke catches the light.
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.22f), 0.0f, r.getY(),
                         juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + juce::jmin (10.0f, r.getHeight() * 0.5f), false });
    g.strokePath (roundedRect (r.reduced (0.75f), corner), juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

// Fine horizontal grain of brushed aluminium, in runs so that it stays cheap to store.
void brush (juce::Image& image, Rectangle<int> area, juce::int64 seed, float amount)
{
    // A fixed seed makes the grain the same on every run.
    juce::Random rnd (seed);
    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        // Each row gets its own base offset, up to 0.6 of amount, and each run adds up to amount
        // on top; with amount 2.2 a run's delta falls between -4 and 4 after rounding.
        const float row = (rnd.nextFloat() * 2.0f - 1.0f) * amount * 0.6f;
        int x = 0;

        while (x < data.width)
        {
            // nextInt (260) returns 0 to 259, so runs are 24 to 283 pixels long; the last run of a
            // row is cut at the right edge.
            const int run = 24 + rnd.nextInt (260);
            const int delta = juce::roundToInt (row + (rnd.nextFloat() * 2.0f - 1.0f) * amount);

            for (int i = 0; i < run && x < data.width; ++i, ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));

                // Only fully opaque pixels are shifted; the loop's step still advances x past a
                // skipped pixel.
                if (p->getAlpha() != 255)
                    continue;

                // Each channel moves by the same delta and is clamped to 0..255.
                auto shift = [delta] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0, 255, (int) c + delta); };
                p->setARGB (255, shift (p->getRed()), shift (p->getGreen()), shift (p->getBlue()));
            }
        }
    }
}

void screw (Graphics& g, Point<float> c, float r, float turn)
{
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    // The shadow disc sits 0.8 units lower and 1.6 units wider than the head.
    g.fillPath (circle (c.translated (0.0f, 0.8f), r + 1.6f));

    g.setGradientFill ({ Colour (0xFF80868Eu), c.x - r * 0.5f, c.y - r * 0.7f,
                         Colour (0xFF25282Cu), c.x + r * 0.6f, c.y + r * 0.9f, false });
    g.fillPath (circle (c, r));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (circle (c, r), juce::PathStrokeType (0.8f));

    // hex socket
    Path hex;
    // Six corners at 0.42 of the head radius, rotated by turn radians so screws can sit at
    // different angles.
    hex.addPolygon (c, 6, r * 0.42f, turn);
    g.setColour (Colour (0xFF111214u));
    g.fillPath (hex);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.strokePath (hex, juce::PathStrokeType (0.7f), juce::AffineTransform::translation (0.0f, 0.6f));
}

// Screen-printed legend: flat ink with a hair of shade under it.
void print (Graphics& g, const juce::String& text, Rectangle<float> box, juce::Justification just,
            float height, Colour ink, float kerning = 0.08f)
{
    // The black copy one unit lower is drawn first, so the ink sits on its shade.
    g.setFont (faceFont (height, true, kerning));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, box.translated (0.0f, 1.0f), just, false);
    g.setColour (ink);
    g.drawText (text, box, just, false);
}

//==============================================================================
// Legends printed on the face, beside the controls they name.
struct Legend
{
    const char* text;
    Rectangle<float> box;
    juce::Justification just;
    float height;
    bool dim;
};

// Sizes of the printed type. The face is drawn at 1800 x 1200 and shown down to
// 720 x 480 (scale 0.4), so a legend of 22 units is 8.8 pixels high in the
// smallest window, and the bold strokes, about 3 units wide, still cover a pixel.
// Much larger and the legends would outshout the values at 1800 x 1200.
constexpr float legendSize = 22.0f;
constexpr float unitSize = 20.0f;
constexpr float scaleSize = 20.0f;
constexpr float slotNumberSize = 23.0f;

// Boxes are in face coordinates, most placed relative to a control's rectangle and a few at fixed
// positions; legendLayouts reports them in this order.
std::vector<Legend> legends()
{
    using J = juce::Justification;
    // above and below keep the control's x and width, so centred text sits over its middle; leftOf
    // builds a 28-unit-high box centred on the control's vertical centre and ending gap units to
    // its left.
    const auto above = [] (Rectangle<float> r, float gap, float h) { return Rectangle<float> (r.getX(), r.getY() - gap - h, r.getWidth(), h); };
    const auto below = [] (Rectangle<float> r, float gap, float h) { return Rectangle<float> (r.getX(), r.getBottom() + gap, r.getWidth(), h); };
    const auto leftOf = [] (Rectangle<float> r, float gap, float w) { return Rectangle<float> (r.getX() - gap - w, r.getCentreY() - 14.0f, w, 28.0f); };

    // h is 26, four units taller than the type.
    const float h = legendSize + 4.0f;

    return {
        { "SOURCE",    above (face::Btn_Source, 2.0f, h),     J::centred, legendSize, false },
        { "DIRECTION", above (face::Btn_Direction, 2.0f, h),  J::centred, legendSize, false },
        { "EASING",    above (face::Btn_Easing, 2.0f, h),     J::centred, legendSize, false },
        { "MORPH",     { 187.0f, 500.0f, 200.0f, 30.0f },     J::centred, 24.0f, false },
        { "RATE",      above (face::Btn_Rate, 2.0f, h),       J::centred, legendSize, false },
        { "FREE RATE", { 1413.0f, 344.0f, 200.0f, h },        J::centred, legendSize, false },
        { "Hz",        below (face::kHzVal, 3.0f, 23.0f),     J::centred, unitSize, true },
        { "POSITION",  { 1413.0f, 588.0f, 200.0f, h },        J::centred, legendSize, false },
        { "BYPASS",    { 1494.0f, 769.5f, 134.0f, h },        J::centredLeft, legendSize, false },
        { "MODEL",     below (face::kAnalog, 6.0f, h),        J::centred, legendSize, false },
        { "FILTER",    below (face::Btn_Filter, 6.0f, h),     J::centred, legendSize, false },
        { "Q",         below (face::kQField, 6.0f, h),        J::centred, legendSize, false },
        { "GAIN",      below (face::kGain, 6.0f, h),          J::centred, legendSize, false },
        { "IN",        leftOf (face::Knob_IN, 10.0f, 60.0f),  J::centredRight, legendSize, false },
        { "MIX",       leftOf (face::Knob_MIX, 10.0f, 80.0f), J::centredRight, legendSize, false },
        { "OUT",       leftOf (face::Knob_OUT, 10.0f, 80.0f), J::centredRight, legendSize, false },
        { "dB",        below (face::kInVal, 4.0f, 23.0f),     J::centred, unitSize, true },
        { "%",         below (face::kMixVal, 4.0f, 23.0f),    J::centred, unitSize, true },
        { "dB",        below (face::kOutVal, 4.0f, 23.0f),    J::centred, unitSize, true },
    };
}

//==============================================================================
// Controls

// A round knob with a lit arc: body of spun aluminium on a knurled skirt.
void drawRoundKnob (Graphics& g, Point<float> c, float bodyR, float arcR, float arcW, float proportion)
{
    // proportion 0 gives travelStart, 1 gives travelEnd, and 0.5 gives 0, the pointer straight up.
    const float angle = travelStart + proportion * (travelEnd - travelStart);

    // arc track and lit value
    Path track;
    // The full track is three strokes: a faint light edge one unit lower, a black groove, and a
    // narrower dark-green core.
    track.addCentredArc (c.x, c.y, arcR, arcR, 0.0f, travelStart, travelEnd, true);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.strokePath (track, juce::PathStrokeType (arcW + 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (Colour (0xFF08090Au));
    g.strokePath (track, juce::PathStrokeType (arcW + 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (greenDark);
    g.strokePath (track, juce::PathStrokeType (arcW * 0.55f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At proportion 0 the lit arc would have zero length and is skipped; otherwise four strokes,
    // from widest and faintest to narrowest and brightest, build the glow.
    if (proportion > 0.0f)
    {
        Path lit;
        lit.addCentredArc (c.x, c.y, arcR, arcR, 0.0f, travelStart, angle, true);
        const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
        g.setColour (green.withAlpha (0.10f));
        g.strokePath (lit, juce::PathStrokeType (arcW * 3.2f, juce::PathStrokeType::curved, cap));
        g.setColour (green.withAlpha (0.22f));
        g.strokePath (lit, juce::PathStrokeType (arcW * 1.9f, juce::PathStrokeType::curved, cap));
        g.setColour (green);
        g.strokePath (lit, juce::PathStrokeType (arcW * 0.8f, juce::PathStrokeType::curved, cap));
        g.setColour (greenHot.withAlpha (0.55f));
        g.strokePath (lit, juce::PathStrokeType (arcW * 0.3f, juce::PathStrokeType::curved, cap));
    }

    // body
    const auto body = circle (c, bodyR);
    dropShadow (g, body, 0.85f, juce::roundToInt (bodyR * 0.22f), { 0, juce::roundToInt (bodyR * 0.12f) });
    g.setGradientFill ({ Colour (0xFF3B3F45u), c.x, c.y - bodyR, Colour (0xFF111315u), c.x, c.y + bodyR, false });
    g.fillPath (body);

    // knurled skirt, turning with the knob; ridges facing the light are brighter
    const int ridges = 64;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + (float) i * 2.0f * pi / (float) ridges;
        const float facing = 0.5f + 0.5f * std::cos (a + 0.6f);
        g.setColour (juce::Colours::white.withAlpha (0.04f + 0.16f * facing));
        g.drawLine ({ polar (c, bodyR * 0.86f, a), polar (c, bodyR * 0.985f, a) }, 1.1f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // A dark line half a ridge pitch after each light one gives every ridge a shaded flank.
        g.drawLine ({ polar (c, bodyR * 0.86f, a + pi / (float) ridges), polar (c, bodyR * 0.985f, a + pi / (float) ridges) }, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (body, juce::PathStrokeType (1.2f));

    // cap
    const float capR = bodyR * 0.80f;
    const auto cap = circle (c, capR);
    dropShadow (g, cap, 0.6f, juce::roundToInt (bodyR * 0.08f) + 1, { 0, 1 });
    g.setGradientFill ({ capLight, c.x - capR * 0.7f, c.y - capR * 0.8f, capDark, c.x + capR * 0.6f, c.y + capR * 0.9f, false });
    g.fillPath (cap);

    // spun finish
    for (float r = 2.0f; r < capR; r += 1.5f)
    {
        const bool light = ((int) (r * 2.0f) % 3) == 0;
        g.setColour (light ? juce::Colours::white.withAlpha (0.028f) : juce::Colours::black.withAlpha (0.035f));
        g.strokePath (circle (c, r), juce::PathStrokeType (0.7f));
    }

    {
        // The sheen is radial, centred up and left of the cap's middle and fading out 0.9 cap
        // radii away.
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.20f), c.x - capR * 0.35f, c.y - capR * 0.55f,
                                    juce::Colours::white.withAlpha (0.0f), c.x - capR * 0.35f + capR * 0.9f, c.y - capR * 0.55f, true);
        g.setGradientFill (sheen);
        g.fillPath (cap);
    }

    // A rim highlight, strongest at the top, fades out a little below the centre.
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), 0.0f, c.y - capR,
                         juce::Colours::white.withAlpha (0.0f), 0.0f, c.y + capR * 0.2f, false });
    g.strokePath (circle (c, capR - 0.8f), juce::PathStrokeType (1.1f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    // lit pointer
    const juce::Line<float> pointer (polar (c, capR * 0.30f, angle), polar (c, capR * 0.90f, angle));
    // Width follows the body with a 2.5 floor: a body radius of 57 gives about 3.7, one of 38
    // gives 2.47, raised to 2.5.
    const float pw = juce::jmax (2.5f, bodyR * 0.065f);
    Path p;
    p.addLineSegment (pointer, 0.0f);
    g.setColour (green.withAlpha (0.25f));
    g.strokePath (p, juce::PathStrokeType (pw * 2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (p, juce::PathStrokeType (pw + 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (green);
    g.strokePath (p, juce::PathStrokeType (pw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (greenHot.withAlpha (0.7f));
    g.strokePath (p, juce::PathStrokeType (pw * 0.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Layout of a horizontal fader inside its frame, shared with the printed scale.
struct FaderGeometry
{
    // The track is inset 14 units at both ends and the cap is 26 wide; drawFaderScale builds the
    // same geometry so its ticks fall under the cap's centre.
    float trackLeft, trackRight, capWidth;

    explicit FaderGeometry (float width) : trackLeft (14.0f), trackRight (width - 14.0f), capWidth (26.0f) {}

    // Maps 0..1 so the whole cap stays on the track: for a width of 300, proportion 0 gives 27 and
    // 1 gives 273.
    float capCentre (float proportion) const
    {
        return trackLeft + capWidth * 0.5f + proportion * (trackRight - trackLeft - capWidth);
    }
};

void drawFader (Graphics& g, float w, float h, float proportion, bool bipolar)
{
    const FaderGeometry geo (w);
    const float cy = h * 0.5f;

    // slot
    const Rectangle<float> slot (geo.trackLeft, cy - 5.0f, geo.trackRight - geo.trackLeft, 10.0f);
    well (g, slot, 5.0f, Colour (0xFF050607u), 0.8f);

    const float x = geo.capCentre (proportion);
    // A bipolar fader lights from the middle of its travel towards the cap; a unipolar one lights
    // from three units inside the track's left end.
    const float origin = bipolar ? geo.capCentre (0.5f) : geo.trackLeft + 3.0f;

    // lit bar from the origin to the cap
    if (std::abs (x - origin) > 0.5f)
    {
        const auto bar = Rectangle<float> (juce::jmin (origin, x), cy - 2.0f, std::abs (x - origin), 4.0f);
        g.setColour (green.withAlpha (0.12f));
        g.fillRoundedRectangle (bar.expanded (4.0f, 5.0f), 5.0f);
        g.setColour (green.withAlpha (0.25f));
        g.fillRoundedRectangle (bar.expanded (1.5f, 2.0f), 3.0f);
        g.setColour (green);
        g.fillRoundedRectangle (bar, 2.0f);
        g.setColour (greenHot.withAlpha (0.5f));
        g.fillRect (bar.reduced (0.0f, 1.4f));
    }

    if (bipolar)
    {
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.fillRect (Rectangle<float> (origin - 0.75f, cy - 6.5f, 1.5f, 13.0f));
    }

    // cap
    const Rectangle<float> capArea (x - geo.capWidth * 0.5f, cy - 29.0f, geo.capWidth, 58.0f);
    const auto cap = roundedRect (capArea, 4.0f);
    dropShadow (g, cap, 0.8f, 7, { 0, 4 });
    g.setGradientFill ({ Colour (0xFF5A5F67u), 0.0f, capArea.getY(), Colour (0xFF1B1D21u), 0.0f, capArea.getBottom(), false });
    g.fillPath (cap);

    // side bevels: light on the left, shade on the right
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.16f), capArea.getX(), 0.0f,
                         juce::Colours::black.withAlpha (0.22f), capArea.getRight(), 0.0f, false });
    g.fillPath (cap);

    // grip grooves across the cap
    for (float dx : { -8.5f, -5.5f, 5.5f, 8.5f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (Rectangle<float> (x + dx - 0.6f, capArea.getY() + 7.0f, 1.2f, capArea.getHeight() - 14.0f));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRect (Rectangle<float> (x + dx + 0.6f, capArea.getY() + 7.0f, 0.8f, capArea.getHeight() - 14.0f));
    }

    // lit index line
    const Rectangle<float> index (x - 1.25f, capArea.getY() + 5.0f, 2.5f, capArea.getHeight() - 10.0f);
    g.setColour (green.withAlpha (0.25f));
    g.fillRoundedRectangle (index.expanded (2.5f, 1.0f), 2.0f);
    g.setColour (green);
    g.fillRoundedRectangle (index, 1.2f);

    g.setGradientFill ({ juce::Colours::white.withAlpha (0.3f), 0.0f, capArea.getY(),
                         juce::Colours::white.withAlpha (0.0f), 0.0f, capArea.getY() + 12.0f, false });
    g.strokePath (roundedRect (capArea.reduced (0.7f), 3.5f), juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (cap, juce::PathStrokeType (1.0f));
}

// A column of LEDs lit from the bottom; the top lit LED fades in between steps.
void drawLedColumn (Graphics& g, float w, float h, float proportion)
{
    // Twelve segments share the housing less a 3-unit border and 2-unit gaps; level counts lit
    // segments, and segment i shows level - i clamped to 0..1.
    const Rectangle<float> housing (0.0f, 0.0f, w, h);
    g.setColour (Colour (0xFF050506u));
    g.fillRoundedRectangle (housing, 3.0f);

    const int count = 12;
    const float gap = 2.0f;
    const auto inner = housing.reduced (3.0f, 3.0f);
    const float segH = (inner.getHeight() - gap * (float) (count - 1)) / (float) count;
    // proportion 0.3 gives level 3.6: segments 0 to 2 fully lit, segment 3 at 0.6, the rest dark.
    const float level = proportion * (float) count;

    for (int i = 0; i < count; ++i)
    {
        // Segment 0 sits at the bottom, each next one a segment and a gap higher.
        const float y = inner.getBottom() - (float) (i + 1) * segH - (float) i * gap;
        const Rectangle<float> seg (inner.getX(), y, inner.getWidth(), segH);
        const float on = juce::jlimit (0.0f, 1.0f, level - (float) i);

        g.setColour (greenDark);
        g.fillRoundedRectangle (seg, 1.5f);

        if (on > 0.0f)
        {
            g.setColour (green.withAlpha (on));
            g.fillRoundedRectangle (seg, 1.5f);
            g.setColour (greenHot.withAlpha (0.65f * on));
            g.fillRoundedRectangle (seg.reduced (2.5f, 1.8f), 1.0f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (seg.withHeight (1.0f));
    }
}

// Square key cap of a slot or bypass button, with a lit and an unlit look.
void drawKeyCap (Graphics& g, Rectangle<float> area, bool lit)
{
    // The cap is inset three units so its shadow and lit outline have room inside the frame.
    const auto r = area.reduced (3.0f);
    const auto shape = roundedRect (r, 4.5f);
    dropShadow (g, shape, 0.85f, 4, { 0, 2 });

    if (lit)
    {
        g.setColour (green.withAlpha (0.35f));
        g.strokePath (roundedRect (r.expanded (1.0f), 5.5f), juce::PathStrokeType (2.5f));
        g.setGradientFill ({ Colour (0xFF3F7A4Au), 0.0f, r.getY(), Colour (0xFF1C3A23u), 0.0f, r.getBottom(), false });
    }
    else
    {
        g.setGradientFill ({ Colour (0xFF43474Eu), 0.0f, r.getY(), Colour (0xFF202226u), 0.0f, r.getBottom(), false });
    }

    g.fillPath (shape);

    if (lit)
    {
        juce::ColourGradient glow (greenHot.withAlpha (0.35f), r.getCentreX(), r.getCentreY(),
                                   green.withAlpha (0.0f), r.getX(), r.getY(), true);
        g.setGradientFill (glow);
        g.fillPath (shape);
    }

    g.setGradientFill ({ juce::Colours::white.withAlpha (lit ? 0.35f : 0.22f), 0.0f, r.getY(),
                         juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + 8.0f, false });
    g.strokePath (roundedRect (r.reduced (0.7f), 4.0f), juce::PathStrokeType (1.0f));
    g.setColour (lit ? green.withAlpha (0.9f) : juce::Colours::black.withAlpha (0.85f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void drawSlotButton (Graphics& g, float w, float h, int number, bool lit)
{
    const Rectangle<float> area (0.0f, 0.0f, w, h);
    drawKeyCap (g, area, lit);

    const auto textArea = area.reduced (2.0f).translated (0.0f, -0.5f);
    // Two-digit numbers get slightly negative kerning, so they are set tighter than single digits.
    g.setFont (faceFont (slotNumberSize, true, number >= 10 ? -0.04f : 0.0f));

    if (lit)
    {
        g.setColour (green.withAlpha (0.5f));
        g.drawText (juce::String (number), textArea.translated (0.0f, 0.5f), juce::Justification::centred, false);
        g.setColour (Colour (0xFFF0FFF2u));
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawText (juce::String (number), textArea.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (Colour (0xFFA4ACB6u));
    }

    g.drawText (juce::String (number), textArea, juce::Justification::centred, false);
}

void drawBypassButton (Graphics& g, float w, float h, bool lit)
{
    const Rectangle<float> area (0.0f, 0.0f, w, h);
    // The key itself is always drawn unlit; only the round lamp in its middle changes with lit.
    drawKeyCap (g, area, false);

    const auto c = area.getCentre();
    const float r = 4.0f;
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillPath (circle (c, r + 1.3f));

    if (lit)
    {
        juce::ColourGradient halo (green.withAlpha (0.5f), c.x, c.y, green.withAlpha (0.0f), c.x + r * 3.0f, c.y, true);
        g.setGradientFill (halo);
        g.fillPath (circle (c, r * 3.0f));
        // Lit adds a halo three lamp radii wide, then a radial fill from the hot green to the
        // green.
        g.setGradientFill ({ greenHot, c.x - 1.0f, c.y - 1.5f, green, c.x + r, c.y + r, true });
    }
    else
    {
        g.setGradientFill ({ Colour (0xFF2A4A31u), c.x - 1.0f, c.y - 1.5f, greenDark, c.x + r, c.y + r, true });
    }

    g.fillPath (circle (c, r));
}

// Recessed display plate of a selector; the widget prints the item over the left
// 87 %, the right 13 % carries the drop-down mark.
void drawSelectorPlate (Graphics& g, float w, float h)
{
    const auto r = Rectangle<float> (0.0f, 0.0f, w, h).reduced (1.5f);
    const auto shape = roundedRect (r, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.strokePath (roundedRect (r.expanded (0.8f).translated (0.0f, 0.6f), 4.5f), juce::PathStrokeType (1.0f));
    g.setGradientFill ({ Colour (0xFF07080Au), 0.0f, r.getY(), Colour (0xFF111418u), 0.0f, r.getBottom(), false });
    g.fillPath (shape);
    innerShadow (g, shape, 0.9f, 5, { 0, 2 });

    // faint glass tint
    g.setGradientFill ({ green.withAlpha (0.035f), 0.0f, r.getY(), green.withAlpha (0.0f), 0.0f, r.getBottom(), false });
    g.fillPath (shape);

    // The split leaves a whole number of units right of it: for a width of 200, w * 0.13 is 26, so
    // the split falls at 174.
    const float split = w - (float) (int) (w * 0.13f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillRect (Rectangle<float> (split - 1.0f, r.getY() + 4.0f, 1.0f, r.getHeight() - 8.0f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (Rectangle<float> (split, r.getY() + 4.0f, 1.0f, r.getHeight() - 8.0f));

    // The mark is at most 10 wide, otherwise 42 % of the room right of the split, centred in that
    // room one unit below the middle.
    const float markW = juce::jmin (10.0f, (r.getRight() - split) * 0.42f);
    const Point<float> mc ((split + r.getRight()) * 0.5f, r.getCentreY() + 1.0f);
    Path mark;
    mark.addTriangle (mc.x - markW * 0.5f, mc.y - markW * 0.3f, mc.x + markW * 0.5f, mc.y - markW * 0.3f, mc.x, mc.y + markW * 0.3f);
    g.setColour (green.withAlpha (0.3f));
    g.strokePath (mark, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (green);
    g.fillPath (mark);

    g.setColour (juce::Colours::black.withAlpha (0.9f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

// The light rail under the slot buttons: a channel with a light pipe in it.
void drawLightRail (Graphics& g, float w, float h, bool lit)
{
    // The channel is inset 4 units top and bottom with fully round ends; the light pipe is 4 units
    // high and stops 8 units short of each end.
    const auto r = Rectangle<float> (0.0f, 0.0f, w, h).reduced (1.0f, 4.0f);
    const auto shape = roundedRect (r, r.getHeight() * 0.5f);
    g.setColour (Colour (0xFF060708u));
    g.fillPath (shape);

    const auto pipe = r.reduced (8.0f, 0.0f).withSizeKeepingCentre (r.getWidth() - 16.0f, 4.0f);

    if (lit)
    {
        g.setColour (green.withAlpha (0.16f));
        g.fillRoundedRectangle (pipe.expanded (0.0f, 6.0f), 6.0f);
        g.setColour (green.withAlpha (0.3f));
        g.fillRoundedRectangle (pipe.expanded (0.0f, 2.5f), 4.0f);
        g.setColour (green);
        g.fillRoundedRectangle (pipe, 2.0f);
        g.setColour (greenHot.withAlpha (0.6f));
        g.fillRect (pipe.reduced (2.0f, 1.3f));
    }
    else
    {
        g.setColour (greenDark);
        g.fillRoundedRectangle (pipe, 2.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.strokePath (roundedRect (r.expanded (0.5f).translated (0.0f, 0.8f), r.getHeight() * 0.5f), juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

//==============================================================================
// Strip assembly

juce::Image newImage (int w, int h)
{
    // Cleared to transparent, so whatever a frame does not paint stays transparent in the image.
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// Frame f occupies x from f * w; clipping to that cell and moving the origin there lets drawFrame
// paint at 0,0 without spilling into its neighbours, and the saved state is restored before the
// next frame.
template <typename DrawFrame>
juce::Image singleStrip (int frames, int w, int h, DrawFrame&& drawFrame)
{
    auto image = newImage (frames * w, h);
    Graphics g (image);

    for (int f = 0; f < frames; ++f)
    {
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (f * w, 0, w, h);
        g.setOrigin (f * w, 0);
        drawFrame (g, f);
    }

    return image;
}

template <typename DrawFrame>
void splitStrip (std::vector<Asset>& out, const juce::String& baseName, int w, int h, DrawFrame&& drawFrame)
{
    // Frame f of quarter q gets proportion (q * 32 + f) / 127: the first frame of the second file
    // is 32 / 127, about 0.252, and the last frame of the fourth is exactly 1; the files are named
    // _q1 to _q4.
    for (int q = 0; q < 4; ++q)
    {
        auto image = singleStrip (framesPerQuarter, w, h, [&] (Graphics& g, int f)
        {
            drawFrame (g, (float) (q * framesPerQuarter + f) / (float) (splitFrames - 1));
        });

        out.push_back ({ baseName + "_q" + juce::String (q + 1) + ".png", image });
    }
}

//==============================================================================
// Face background

void drawKnobScale (Graphics& g, Point<float> c, float r0, float r1, int ticks)
{
    // Ticks are spread evenly over the knob travel, so there must be at least two; majors are both
    // ends and index ticks / 2, the middle tick for an odd count such as 21 (0, 10, 20) or 11 (0,
    // 5, 10).
    for (int i = 0; i < ticks; ++i)
    {
        const float t = (float) i / (float) (ticks - 1);
        const float a = travelStart + t * (travelEnd - travelStart);
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const juce::Line<float> tick (polar (c, r0, a), polar (c, major ? r1 + 1.5f : r1, a));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // A wider black line goes under each tick before the green tick is drawn over it.
        g.drawLine (tick.withShortenedStart (0.0f), major ? 2.6f : 1.8f);
        g.setColour (major ? green : green.withAlpha (0.55f));
        g.drawLine (tick, major ? 2.0f : 1.3f);
    }
}

// Nine ticks at eighths of the travel, majors at 0, 4 and 8, placed through FaderGeometry so they
// line up with the cap's centre in the fader frames; labels need at least two entries and are
// spread from one end to the other.
void drawFaderScale (Graphics& g, Rectangle<float> knob, const juce::StringArray& labels)
{
    const FaderGeometry geo (knob.getWidth());
    const float y = knob.getBottom() + 1.0f;

    for (int i = 0; i <= 8; ++i)
    {
        const float x = knob.getX() + geo.capCentre ((float) i / 8.0f);
        const bool major = i % 4 == 0;
        g.setColour (major ? green.withAlpha (0.9f) : green.withAlpha (0.45f));
        g.fillRect (Rectangle<float> (x - 0.75f, y, 1.5f, major ? 6.0f : 4.0f));
    }

    for (int i = 0; i < labels.size(); ++i)
    {
        const float x = knob.getX() + geo.capCentre ((float) i / (float) (labels.size() - 1));
        // Each label is centred in a 48-unit box on its position, starting 6 units below the top
        // of the ticks.
        print (g, labels[i], { x - 24.0f, y + 6.0f, 48.0f, scaleSize + 2.0f }, juce::Justification::centred, scaleSize, scaleInk, 0.0f);
    }
}

// Paints in layers, each over the last: chassis, brushed plate, screws, module wells, screen and
// bezel, preset bar and menu, wells under the controls, scales, then legends.
void drawBase (juce::Image& image)
{
    Graphics g (image);
    const Rectangle<float> all (0.0f, 0.0f, 1800.0f, 1200.0f);

    g.fillAll (chassis);

    // faceplate
    const auto plate = all.reduced (14.0f);
    const auto plateShape = roundedRect (plate, 20.0f);
    g.setGradientFill ({ plateTop, 0.0f, plate.getY(), plateLow, 0.0f, plate.getBottom(), false });
    g.fillPath (plateShape);
    // The grain edits the plate's pixels directly, after its gradient fill and before the
    // highlight and outline strokes drawn over it.
    brush (image, toInt (plate), 0x5EC96E, 2.2f);

    g.setGradientFill ({ juce::Colours::white.withAlpha (0.05f), 0.0f, plate.getY(),
                         juce::Colours::white.withAlpha (0.0f), 0.0f, plate.getY() + 260.0f, false });
    g.fillPath (plateShape);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.strokePath (roundedRect (plate.reduced (1.0f), 19.0f), juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.0f, 0.5f));
    g.setColour (juce::Colours::black);
    g.strokePath (plateShape, juce::PathStrokeType (1.5f));

    // The turn depends on x, so left and right screws sit at different angles: 0.192 and 1.908
    // radians.
    for (auto p : { Point<float> (42.0f, 42.0f), Point<float> (1758.0f, 42.0f), Point<float> (42.0f, 1158.0f), Point<float> (1758.0f, 1158.0f) })
        screw (g, p, 10.0f, 0.15f + p.x * 0.001f);

    // module wells
    const Rectangle<float> leftModule (158.0f, 258.0f, 258.0f, 556.0f);
    const Rectangle<float> rightModule (1384.0f, 258.0f, 258.0f, 556.0f);
    const Rectangle<float> lowerModule (236.0f, 846.0f, 1328.0f, 312.0f);

    for (auto m : { leftModule, rightModule, lowerModule })
    {
        well (g, m, 10.0f, moduleFill, 0.6f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.strokePath (roundedRect (m.reduced (6.0f), 6.0f), juce::PathStrokeType (1.0f));
    }

    // divider between the slot row and the level row
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // A dark line with a light line one unit under it reads as an engraved groove at y 1010.
    g.fillRect (Rectangle<float> (262.0f, 1010.0f, 1276.0f, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (Rectangle<float> (262.0f, 1011.0f, 1276.0f, 1.0f));

    // screen: bezel, glass
    const auto screen = face::kScreen;
    // The bezel reaches 14 units past the screen on each side; the glass is filled with the theme
    // background and shaded at its top by innerShadow.
    const auto bezel = screen.expanded (14.0f);
    raisedPlate (g, bezel, 12.0f, Colour (0xFF3A3E44u), Colour (0xFF1A1C1Fu), 0.8f);
    well (g, screen.expanded (2.0f), 6.0f, Colour (0xFF0E1114u), 1.4f);
    g.setColour (theme::background);
    g.fillRoundedRectangle (screen, 5.0f);
    innerShadow (g, roundedRect (screen, 5.0f), 0.9f, 10, { 0, 3 });

    // bezel fittings: a lit power lamp and four small fixing screws
    {
        // The lamp sits 26 units in from the bezel's right edge, inside its lower border.
        const Point<float> lamp (bezel.getRight() - 26.0f, bezel.getBottom() - 6.5f);
        g.setGradientFill ({ green.withAlpha (0.45f), lamp.x, lamp.y, green.withAlpha (0.0f), lamp.x + 9.0f, lamp.y, true });
        g.fillPath (circle (lamp, 9.0f));
        g.setColour (greenHot);
        g.fillPath (circle (lamp, 2.2f));

        // Four small screws sit seven units in from the bezel's corners.
        for (auto p : { bezel.getTopLeft().translated (7.0f, 7.0f), bezel.getTopRight().translated (-7.0f, 7.0f),
                        bezel.getBottomLeft().translated (7.0f, -7.0f), bezel.getBottomRight().translated (-7.0f, -7.0f) })
            screw (g, p, 3.6f, 0.3f);
    }

    // header: product and maker
    print (g, "ZELKOR", { 184.0f, 104.0f, 400.0f, 62.0f }, juce::Justification::centredLeft, 58.0f, silver, 0.16f);
    // A short green bar under the start of the name.
    g.setColour (green);
    g.fillRect (Rectangle<float> (188.0f, 174.5f, 34.0f, 3.0f));
    print (g, "KESTRAVA", { 232.0f, 164.0f, 300.0f, 24.0f }, juce::Justification::centredLeft, 20.0f, dimInk, 0.32f);

    // preset bar backing with the two arrows, and the menu plate
    {
        // The bar runs from 8 units left of the previous arrow to 8 units right of the next one,
        // starts 7 units above them and is 57 high.
        const Rectangle<float> bar (face::kPresetPrev.getX() - 8.0f, face::kPresetPrev.getY() - 7.0f,
                                    face::kPresetNext.getRight() - face::kPresetPrev.getX() + 16.0f, 57.0f);
        raisedPlate (g, bar, 9.0f, Colour (0xFF33363Bu), Colour (0xFF1D1F22u), 0.7f);
        well (g, face::kPresetName.reduced (1.0f, 0.0f), 7.0f, Colour (0xFF0C0D10u), 1.0f);

        for (auto [area, dir] : { std::pair<Rectangle<float>, float> { face::kPresetPrev, -1.0f },
                                  std::pair<Rectangle<float>, float> { face::kPresetNext, 1.0f } })
        {
            // dir is -1 for the previous arrow and 1 for the next, so the chevron's tip points
            // left or right; its centre moves one unit against dir.
            const auto c = area.getCentre().translated (dir * -1.0f, 0.0f);
            Path chevron;
            chevron.startNewSubPath (c.x - dir * 5.0f, c.y - 9.0f);
            chevron.lineTo (c.x + dir * 5.0f, c.y);
            chevron.lineTo (c.x - dir * 5.0f, c.y + 9.0f);
            const juce::PathStrokeType stroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.strokePath (chevron, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
            g.setColour (silver.withAlpha (0.85f));
            g.strokePath (chevron, stroke);
        }

        // The menu plate carries three short bars 8 units apart.
        const auto menu = face::kMenu.reduced (6.0f, 5.0f);
        raisedPlate (g, menu, 8.0f, Colour (0xFF3A3D43u), Colour (0xFF1F2124u), 0.7f);
        const auto c = menu.getCentre();

        for (float dy : { -8.0f, 0.0f, 8.0f })
        {
            const Rectangle<float> line (c.x - 15.0f, c.y + dy - 1.6f, 30.0f, 3.2f);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.fillRoundedRectangle (line.translated (0.0f, 1.0f), 1.6f);
            g.setColour (silver.withAlpha (0.85f));
            g.fillRoundedRectangle (line, 1.6f);
        }
    }

    // wells under the selectors, the value windows and the painted fields
    for (auto r : { face::Btn_Source, face::Btn_Direction, face::Btn_Easing, face::Btn_Rate, face::Btn_Filter })
        well (g, r.expanded (2.0f), 5.0f, Colour (0xFF08090Bu), 0.5f);

    // Value windows get a full-depth well and a faint green tint fading downward.
    for (auto r : { face::kInVal, face::kMixVal, face::kOutVal, face::kMorphVal, face::kHzVal })
    {
        well (g, r, 4.0f, wellFill, 1.0f);
        g.setGradientFill ({ green.withAlpha (0.04f), 0.0f, r.getY(), green.withAlpha (0.0f), 0.0f, r.getBottom(), false });
        g.fillRoundedRectangle (r, 4.0f);
    }

    for (auto r : { face::kAnalog, face::kQField, face::kGain })
        well (g, r, 5.0f, Colour (0xFF0C0E10u), 0.6f);

    // knob scales
    drawKnobScale (g, morphKnobCentre, 80.0f, 85.0f, 21);
    // The scales sit outside the lit arcs of the knob strips: the first knob's arc lies at radius
    // 72 and its scale from 80 to 85, the second's arc at 48 and its scale from 55 to 59.
    drawKnobScale (g, rateKnobCentre, 55.0f, 59.0f, 11);

    // meter bezel and its scale
    {
        // The meter gets a well four units larger and five ticks at quarters of its height on both
        // sides, longer ones at 0, 2 and 4.
        const auto m = face::LED_Position;
        well (g, m.expanded (4.0f), 5.0f, Colour (0xFF060708u), 0.8f);

        for (int i = 0; i <= 4; ++i)
        {
            const float y = m.getBottom() - 3.0f - (float) i / 4.0f * (m.getHeight() - 6.0f);
            g.setColour (i % 2 == 0 ? green : green.withAlpha (0.5f));
            g.fillRect (Rectangle<float> (m.getRight() + 7.0f, y - 0.75f, i % 2 == 0 ? 7.0f : 4.0f, 1.5f));
            g.fillRect (Rectangle<float> (m.getX() - 7.0f - (i % 2 == 0 ? 7.0f : 4.0f), y - 0.75f, i % 2 == 0 ? 7.0f : 4.0f, 1.5f));
        }
    }

    // seats of the bypass key and the slot keys
    well (g, face::Btn_Bypass.expanded (1.0f), 5.0f, Colour (0xFF060708u), 0.5f);

    // fader scales
    drawFaderScale (g, face::Knob_IN,  { "-24", "0", "+24" });
    drawFaderScale (g, face::Knob_MIX, { "0", "50", "100" });
    drawFaderScale (g, face::Knob_OUT, { "-24", "0", "+24" });

    // Legends go last so they print over the wells and plates beneath them.
    for (const auto& l : legends())
        print (g, l.text, l.box, l.just, l.height, l.dim ? dimInk : green);
}

//==============================================================================
// Shadow overlay: light fall-off towards the edges and the depth of the screen
// and the light rail. Mostly transparent.
void drawShadow (juce::Image& image)
{
    Graphics g (image);

    {
        // The vignette is radial from (900, 560) with its radius reaching (0, -60), about 1093
        // units: clear out to 55 % of that, then darkening to 0.42 black at the edge.
        juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.0f), 900.0f, 560.0f,
                                       juce::Colours::black.withAlpha (0.42f), 0.0f, -60.0f, true);
        vignette.addColour (0.55, juce::Colours::black.withAlpha (0.0f));
        g.setGradientFill (vignette);
        g.fillAll();
    }

    // screen glass: shade under the top of the bezel
    {
        // The screen glass gets a 26-unit shade from the top and 20-unit shades at both sides.
        const auto s = face::kScreen;
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.55f), 0.0f, s.getY(),
                             juce::Colours::black.withAlpha (0.0f), 0.0f, s.getY() + 26.0f, false });
        g.fillRoundedRectangle (s.withHeight (26.0f), 5.0f);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.35f), s.getX(), 0.0f,
                             juce::Colours::black.withAlpha (0.0f), s.getX() + 20.0f, 0.0f, false });
        g.fillRect (s.withWidth (20.0f));
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.0f), s.getRight() - 20.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.35f), s.getRight(), 0.0f, false });
        g.fillRect (s.withTrimmedLeft (s.getWidth() - 20.0f));
    }

    // light rail: its upper lip shades the pipe
    {
        // The same reduction drawLightRail applies to its channel, so the shade falls inside the
        // channel's upper edge.
        const auto led = face::LED.reduced (1.0f, 4.0f);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.5f), 0.0f, led.getY(),
                             juce::Colours::black.withAlpha (0.0f), 0.0f, led.getY() + 7.0f, false });
        g.fillRoundedRectangle (led.withHeight (7.0f), 3.0f);
    }

    // soft top light on the header
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.035f), 0.0f, 14.0f,
                         juce::Colours::white.withAlpha (0.0f), 0.0f, 120.0f, false });
    // The top light covers the header band, 20 units inside the plate's sides.
    g.fillRect (Rectangle<float> (34.0f, 14.0f, 1732.0f, 106.0f));
}

} // namespace

//==============================================================================
std::vector<LegendLayout> legendLayouts()
{
    std::vector<LegendLayout> out;

    for (const auto& l : legends())
    {
        // Widths are measured with the same bold face and the 0.08 kerning that print uses, so
        // they match the printed legends.
        const auto font = faceFont (l.height, true, 0.08f);
        out.push_back ({ l.text, l.box, font.getStringWidthFloat (l.text), l.height });
    }

    return out;
}

// Returns the base and shadow first, then the knob, fader and meter quarter strips, the selectors,
// the 20 slot keys, the bypass key and the light rail, in that order.
std::vector<Asset> renderAllAssets()
{
    std::vector<Asset> out;

    {
        auto base = newImage (1800, 1200);
        drawBase (base);
        out.push_back ({ "base_model.png", base });

        auto shadow = newImage (1800, 1200);
        drawShadow (shadow);
        out.push_back ({ "shadow.png", shadow });
    }

    // The knob centre is moved into frame coordinates by subtracting the rectangle's position, so
    // the knob in each frame lands on its cover's disc.
    const auto roundKnob = [&out] (const juce::String& base, Rectangle<float> rect, Point<float> centre,
                                   float bodyR, float arcR, float arcW)
    {
        const int w = juce::roundToInt (rect.getWidth()), h = juce::roundToInt (rect.getHeight());
        const auto c = centre - rect.getPosition();
        splitStrip (out, base, w, h, [=] (Graphics& g, float p) { drawRoundKnob (g, c, bodyR, arcR, arcW, p); });
    };

    // Arguments are body radius, arc radius and arc width; the first knob is the larger.
    roundKnob ("Knob_Left_filmstrip", face::Knob_Left, morphKnobCentre, 57.0f, 72.0f, 6.0f);
    roundKnob ("Knob_Right_filmstrip", face::Knob_Right, rateKnobCentre, 38.0f, 48.0f, 5.0f);

    const auto fader = [&out] (const juce::String& base, Rectangle<float> rect, bool bipolar)
    {
        const int w = juce::roundToInt (rect.getWidth()), h = juce::roundToInt (rect.getHeight());
        splitStrip (out, base, w, h, [=] (Graphics& g, float p) { drawFader (g, (float) w, (float) h, p, bipolar); });
    };

    fader ("Knob_IN_filmstrip", face::Knob_IN, true);
    fader ("Knob_MIX_filmstrip", face::Knob_MIX, false);
    fader ("Knob_OUT_filmstrip", face::Knob_OUT, true);

    // Sizes are truncated here, where the knob and fader strips round them.
    splitStrip (out, "LED_Position_filmstrip", (int) face::LED_Position.getWidth(), (int) face::LED_Position.getHeight(),
                [] (Graphics& g, float p) { drawLedColumn (g, face::LED_Position.getWidth(), face::LED_Position.getHeight(), p); });

    // Each selector strip repeats the same plate, since the widget prints the item itself; the
    // numbers are the frame counts.
    const std::pair<const char*, std::pair<Rectangle<float>, int>> selectors[] {
        { "Btn_Source_filmstrip.png",    { face::Btn_Source, 3 } },
        { "Btn_Direction_filmstrip.png", { face::Btn_Direction, 3 } },
        { "Btn_Easing_filmstrip.png",    { face::Btn_Easing, 3 } },
        { "Btn_Filter_filmstrip.png",    { face::Btn_Filter, 7 } },
        { "Btn_Rate_filmstrip.png",      { face::Btn_Rate, 20 } },
    };

    for (const auto& [name, layout] : selectors)
    {
        const auto [rect, frames] = layout;
        const float w = rect.getWidth(), h = rect.getHeight();
        out.push_back ({ name, singleStrip (frames, (int) w, (int) h, [=] (Graphics& g, int) { drawSelectorPlate (g, w, h); }) });
    }

    // Slot keys 1 to 20 take their rectangles from face::Btn at n - 1; frame 0 is unlit and frame
    // 1 lit.
    for (int n = 1; n <= 20; ++n)
    {
        const auto rect = face::Btn[(size_t) n - 1];
        const float w = rect.getWidth(), h = rect.getHeight();
        out.push_back ({ "Btn_" + juce::String (n) + "_filmstrip.png",
                         singleStrip (2, (int) w, (int) h, [=] (Graphics& g, int f) { drawSlotButton (g, w, h, n, f == 1); }) });
    }

    {
        // The bypass key, and the light rail below, use the same two frames, unlit then lit.
        const float w = face::Btn_Bypass.getWidth(), h = face::Btn_Bypass.getHeight();
        out.push_back ({ "Btn_Bypass_filmstrip.png",
                         singleStrip (2, (int) w, (int) h, [=] (Graphics& g, int f) { drawBypassButton (g, w, h, f == 1); }) });
    }

    {
        const float w = face::LED.getWidth(), h = face::LED.getHeight();
        out.push_back ({ "LED_filmstrip.png",
                         singleStrip (2, (int) w, (int) h, [=] (Graphics& g, int f) { drawLightRail (g, w, h, f == 1); }) });
    }

    return out;
}

} // namespace zelkor::art
