#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zelkor
{

// The face is designed on an 1800 x 1200 canvas, the size of the face artwork;
// the window scales every rectangle here to its own size.
namespace face
{
    using Rect = juce::Rectangle<float>;

    static const Rect kScreen        { 451.0f, 228.0f, 900.0f, 581.0f };
    static const Rect kPresetPrev    { 603.0f, 149.0f,  56.0f,  43.0f };
    static const Rect kPresetName    { 659.0f, 149.0f, 479.0f,  41.0f };
    static const Rect kPresetNext    { 1138.0f, 149.0f, 56.0f,  43.0f };
    static const Rect kMenu          { 1470.0f, 112.0f, 80.0f,  56.0f };

    static const Rect Knob_Left      { 192.0f, 538.0f, 190.0f, 172.0f };
    static const Rect Knob_Right     { 1445.0f, 373.0f, 135.0f, 121.0f };
    static const Rect Knob_IN        { 319.0f, 1034.0f, 242.0f, 74.0f };
    static const Rect Knob_MIX       { 753.0f, 1034.0f, 240.0f, 74.0f };
    static const Rect Knob_OUT       { 1186.0f, 1034.0f, 240.0f, 74.0f };

    // The IN, MIX and OUT faders' caps stop this far, in design units, from either
    // end of their rectangles (where the fader art centres its cap at 0 and at 1).
    static constexpr float kFaderCapInset = 27.0f;

    static const Rect kInVal         { 580.0f, 1045.0f,  79.0f, 35.0f };
    static const Rect kMixVal        { 1014.0f, 1045.0f, 79.0f, 35.0f };
    static const Rect kOutVal        { 1448.0f, 1045.0f, 79.0f, 35.0f };
    static const Rect kMorphVal      { 226.0f, 737.0f, 120.0f,  33.0f };
    static const Rect kHzVal         { 1452.0f, 520.0f, 117.0f, 33.0f };

    static const Rect kRateCover      { 1405.0f, 276.0f, 216.0f,  66.0f };
    static const Rect kHzKnobCover    { 1448.0f, 372.0f, 130.0f, 130.0f };
    static const Rect kHzValCover     { 1446.0f, 515.0f, 128.0f,  68.0f };
    static const Rect kMorphKnobCover { 196.0f, 549.0f, 176.0f, 176.0f };

    static const Rect Btn_Source     { 187.0f, 306.0f, 200.0f, 32.0f };
    static const Rect Btn_Direction  { 187.0f, 382.0f, 200.0f, 32.0f };
    static const Rect Btn_Easing     { 187.0f, 458.0f, 200.0f, 31.0f };
    static const Rect Btn_Filter     { 764.0f, 929.0f, 272.0f, 41.0f };
    static const Rect kAnalog        { 450.0f, 929.0f, 158.0f, 41.0f };
    static const Rect kQField        { 1088.0f, 929.0f, 130.0f, 41.0f };
    static const Rect kGain          { 1224.0f, 929.0f, 130.0f, 41.0f };
    static const Rect Btn_Rate       { 1413.0f, 306.0f, 200.0f, 32.0f };
    static const Rect Btn_Bypass     { 1445.0f, 770.0f,  41.0f, 27.0f };
    static const Rect LED_Position   { 1504.0f, 623.0f,  17.0f, 110.0f };
    static const Rect LED            { 263.0f, 874.0f, 1274.0f, 28.0f };

    // Slot buttons, index i for the button labelled i + 1.
    static const std::array<Rect, 20> Btn {{
        { 440.0f, 872.0f, 40.0f, 41.0f }, { 486.0f, 872.0f, 41.0f, 41.0f },
        { 532.0f, 872.0f, 41.0f, 41.0f }, { 579.0f, 872.0f, 40.0f, 41.0f },
        { 625.0f, 872.0f, 41.0f, 41.0f }, { 671.0f, 872.0f, 41.0f, 41.0f },
        { 718.0f, 872.0f, 40.0f, 41.0f }, { 764.0f, 872.0f, 41.0f, 41.0f },
        { 810.0f, 872.0f, 41.0f, 41.0f }, { 857.0f, 872.0f, 40.0f, 41.0f },
        { 903.0f, 872.0f, 40.0f, 41.0f }, { 949.0f, 872.0f, 41.0f, 41.0f },
        { 995.0f, 872.0f, 41.0f, 41.0f }, { 1042.0f, 872.0f, 40.0f, 41.0f },
        { 1088.0f, 872.0f, 41.0f, 41.0f }, { 1134.0f, 872.0f, 41.0f, 41.0f },
        { 1181.0f, 872.0f, 40.0f, 41.0f }, { 1227.0f, 872.0f, 41.0f, 41.0f },
        { 1273.0f, 872.0f, 41.0f, 41.0f }, { 1320.0f, 872.0f, 40.0f, 41.0f }
    }};
} // namespace face

// Texts of the selectors and outlines and texts of the painted fields and toggle.
static const juce::Colour kFaceGreen { 0xFF5EC96Eu };

// Colours of the curve display.
namespace theme
{
    static const juce::Colour background { 0xFF14171Cu };
    static const juce::Colour grid       { 0xFF2B323Du };
    static const juce::Colour text       { 0xFFE6EAF0u };
    static const juce::Colour textDim    { 0xFF8A93A0u };
    static const juce::Colour accent     { 0xFF5EC96Eu };
} // namespace theme

} // namespace zelkor
