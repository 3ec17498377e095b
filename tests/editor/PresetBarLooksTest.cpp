// The preset bar's looks, painted into images: invisible buttons and box frame,
// the white popup with its highlight, separator and scaled text, and the box's
// green label.

#include "BurgerMenuButtonLookAndFeel.h"
#include "FaceLayout.h"
#include "PresetDropdownLookAndFeel.h"
#include "PresetNavButtonLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Returns true only when every pixel has zero alpha. Each test creates its image cleared, so any
// stroke, fill or glyph the look draws, even at partial coverage, makes this false. An image with
// no pixels counts as transparent because the loops never run.
bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Only fully opaque pixels below half brightness count. On the white item backgrounds that means
// text strokes, while pale anti-aliased edges drop out.
bool isDark (juce::Colour c)
{
    return c.getAlpha() == 255 && c.getBrightness() < 0.5f;
}

// Each channel may be off by the tolerance, 2 by default, to absorb rounding when a translucent
// colour is blended over white. Any alpha below 255 fails the match.
bool nearColour (juce::Colour c, int r, int g, int b, int tolerance = 2)
{
    return std::abs (c.getRed() - r) <= tolerance
        && std::abs (c.getGreen() - g) <= tolerance
        && std::abs (c.getBlue() - b) <= tolerance
        && c.getAlpha() == 255;
}

// Columns and rows that hold dark (text) pixels inside a rectangle.
juce::Rectangle<int> darkBounds (const juce::Image& image, juce::Rectangle<int> within)
{
    // With no dark pixel the result stays a default empty rectangle, which callers test with
    // isEmpty.
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = within.getY(); y < within.getBottom(); ++y)
    {
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            if (isDark (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                // The first hit seeds the box with its own 1 x 1 rectangle and later hits grow it
                // by union. The any flag keeps that first pixel from being joined to the empty
                // default rectangle at 0,0.
                found = any ? found.getUnion (px) : px;
                any = true;
            }
        }
    }

    return found;
}

// Both popup looks draw their lists the same way; each test runs on both.
struct PopupLook
{
    // Used in SCOPED_TRACE and failure messages to tell the two looks apart.
    const char* name;
    // Builds a fresh look with its scale member already set, so no state carries from one case to
    // the next.
    std::function<std::unique_ptr<juce::LookAndFeel_V4> (float scale)> make;
};

// The burger menu's look and the dropdown's look, built the same way, so every popup test below
// loops over both.
const PopupLook popupLooks[] = {
    { "menu", [] (float scale) -> std::unique_ptr<juce::LookAndFeel_V4>
      {
          auto lf = std::make_unique<BurgerMenuButtonLookAndFeel>();
          lf->scale = scale;
          return lf;
      } },
    { "dropdown", [] (float scale) -> std::unique_ptr<juce::LookAndFeel_V4>
      {
          auto lf = std::make_unique<PresetDropdownLookAndFeel>();
          lf->scale = scale;
          return lf;
      } },
};

// The defaults describe a plain, active item with no highlight, tick, submenu arrow or shortcut.
// Tests change single fields to isolate one feature.
struct ItemFlags
{
    bool separator = false;
    bool active = true;
    bool highlighted = false;
    bool ticked = false;
    bool subMenu = false;
    juce::String shortcut;
};

// The white fill lets untouched pixels read exactly 0xFFFFFFFF and makes text show as dark. The
// image is 240 x 40 by default, larger than most areas passed, so pixels outside the item can be
// checked. A red text colour is passed only for ticked items.
juce::Image paintItem (juce::LookAndFeel_V4& lf, juce::Rectangle<int> area, const ItemFlags& f,
                       const juce::String& text, int width = 240, int height = 40)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    const juce::Colour red (0xFFFF0000);
    lf.drawPopupMenuItem (g, area, f.separator, f.active, f.highlighted, f.ticked, f.subMenu,
                          text, f.shortcut, nullptr, f.ticked ? &red : nullptr);
    return image;
}
} // namespace

TEST (PresetBarLooks, ButtonsAndBoxFrameDrawNothing)
{
    BurgerMenuButtonLookAndFeel menuLook;
    PresetNavButtonLookAndFeel navLook;
    PresetDropdownLookAndFeel dropdownLook;

    // Only the two button looks are drawn as buttons here; the dropdown look's combo box is
    // checked after the loop.
    for (juce::LookAndFeel_V4* lf : { (juce::LookAndFeel_V4*) &menuLook, (juce::LookAndFeel_V4*) &navLook })
    {
        juce::TextButton button ("Menu");
        button.setBounds (0, 0, 56, 43);
        button.setLookAndFeel (lf);

        // Bit 0 is mouse-over and bit 1 is button-down, so states 0 to 3 cover every pairing;
        // state 3, for example, is over and down.
        for (int state = 0; state < 4; ++state)
        {
            const bool over = (state & 1) != 0;
            const bool down = (state & 2) != 0;
            juce::Image image (juce::Image::ARGB, 56, 43, true);
            juce::Graphics g (image);
            // A strong red background colour is offered, so any fill the look made would show up
            // as opaque pixels.
            lf->drawButtonBackground (g, button, juce::Colours::red, over, down);
            lf->drawButtonText (g, button, over, down);
            EXPECT_TRUE (isTransparent (image)) << "state " << state;
        }

        // The whole component too, whatever its toggle state.
        button.setToggleState (true, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 56, 43, true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        EXPECT_TRUE (isTransparent (image));
        // Detaches the look before the button is destroyed at the end of the iteration.
        button.setLookAndFeel (nullptr);
    }

    juce::ComboBox box;
    box.setBounds (0, 0, 263, 23);

    for (bool down : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 263, 23, true);
        juce::Graphics g (image);
        // The arrow button area is given as x 240 to 263, the full height, at the box's right end,
        // where the default look would draw its arrow.
        dropdownLook.drawComboBox (g, 263, 23, down, 240, 0, 23, 23, box);
        EXPECT_TRUE (isTransparent (image));
    }
}

TEST (PresetBarLooks, PopupBackgroundIsWhiteWithABlackOutline)
{
    for (const auto& look : popupLooks)
    {
        SCOPED_TRACE (look.name);
        auto lf = look.make (1.0f);
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        lf->drawPopupMenuBackground (g, 60, 40);

        // The four corners and two edge midpoints must be opaque black, a one-pixel outline.
        for (auto [x, y] : { std::pair { 0, 0 }, { 59, 0 }, { 0, 39 }, { 59, 39 }, { 30, 0 }, { 0, 20 } })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xFF000000u) << x << "," << y;

        // Pixels one step in from the corners and the centre must be pure white, so the outline is
        // exactly one pixel wide.
        for (auto [x, y] : { std::pair { 1, 1 }, { 58, 38 }, { 30, 20 } })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST (PresetBarLooks, ItemTextIsBlackAndLeftAlignedInsideItsMargins)
{
    // The area is offset from the image origin so margins are measured from the area, not from the
    // image edge.
    const juce::Rectangle<int> area (10, 4, 200, 30);

    for (const auto& look : popupLooks)
    {
        SCOPED_TRACE (look.name);
        auto lf = look.make (1.0f);

        const auto plain = paintItem (*lf, area, {}, "Wide Air");
        const auto text = darkBounds (plain, plain.getBounds());
        ASSERT_FALSE (text.isEmpty());
        // For this area the first dark column must lie between x 18 and x 21.
        EXPECT_GE (text.getX(), area.getX() + 8);
        EXPECT_LE (text.getX(), area.getX() + 11) << "left-aligned";
        // The area's centre row is 4 + 30 / 2 = 19, so the text's centre must fall within 19 ± 2.
        EXPECT_NEAR (text.getCentreY(), area.getCentreY(), 2) << "vertically centred";
        // A pixel just inside the area's top-right corner is still white, so an unhighlighted item
        // draws no fill.
        EXPECT_EQ (plain.getPixelAt (area.getRight() - 2, area.getY() + 1).getARGB(), 0xFFFFFFFFu) << "no fill unless highlighted";

        // Long text stops at the right margin.
        const auto longText = paintItem (*lf, area, {}, juce::String::repeatedString ("Mountain ", 12));
        // The area ends at x 210, so with an 8-pixel margin the exclusive right of the dark box
        // must be below 203, that is, no dark column past x 201.
        EXPECT_LT (darkBounds (longText, longText.getBounds()).getRight(), area.getRight() - 8 + 1);
    }
}

TEST (PresetBarLooks, HighlightedItemIsTintedLightBlue)
{
    const juce::Rectangle<int> area (0, 0, 200, 30);

    for (const auto& look : popupLooks)
    {
        SCOPED_TRACE (look.name);
        auto lf = look.make (1.0f);
        ItemFlags flags;
        flags.highlighted = true;
        const auto image = paintItem (*lf, area, flags, "Bright");

        // Light blue at alpha 0x4c over white.
        for (auto [x, y] : { std::pair { 0, 0 }, { 199, 29 }, { 190, 15 } })
            EXPECT_TRUE (nearColour (image.getPixelAt (x, y), 231, 243, 248))
                << x << "," << y << " " << image.getPixelAt (x, y).toString();

        // Column 200 lies just past the 200-wide area, so the tint must stop at the item's bounds.
        EXPECT_EQ (image.getPixelAt (200, 15).getARGB(), 0xFFFFFFFFu) << "only the item's area";
        // The text must still be drawn over the tint.
        EXPECT_FALSE (darkBounds (image, area).isEmpty());
    }
}

TEST (PresetBarLooks, SeparatorIsAGreyLineAtTheCentreRowOnly)
{
    const juce::Rectangle<int> area (10, 30, 100, 9);
    // 9 / 2 is 4 in integer division, so the separator row is 34.
    const int row = 30 + 9 / 2;

    for (const auto& look : popupLooks)
    {
        for (bool highlighted : { false, true })
        {
            SCOPED_TRACE (juce::String (look.name) + (highlighted ? " highlighted" : ""));
            auto lf = look.make (1.0f);
            ItemFlags flags;
            flags.separator = true;
            flags.highlighted = highlighted;
            const auto image = paintItem (*lf, area, flags, "Hidden");

            // In a 100-wide area starting at x 10, the line runs from x 12 to x 107, inset two
            // pixels at each end.
            EXPECT_EQ (image.getPixelAt (12, row).getARGB(), 0xFF808080u);
            EXPECT_EQ (image.getPixelAt (107, row).getARGB(), 0xFF808080u);
            EXPECT_EQ (image.getPixelAt (11, row).getARGB(), 0xFFFFFFFFu);
            EXPECT_EQ (image.getPixelAt (108, row).getARGB(), 0xFFFFFFFFu);

            // No highlight and no text anywhere else.
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    // Every other row stays white: a separator draws no tint when highlighted and
                    // never draws its text. ASSERT stops at the first bad pixel instead of
                    // reporting thousands.
                    if (y != row)
                    {
                        ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xFFFFFFFFu) << x << "," << y;
                    }
                }
        }
    }
}

// Each variant is compared pixel by pixel with the plain item: a tick, submenu arrow, shortcut, or
// inactive state must change nothing. The ticked variant also carries the red text colour, so that
// colour must go unused too.
TEST (PresetBarLooks, TicksShortcutsSubmenusAndInactiveItemsShowOnlyTheText)
{
    const juce::Rectangle<int> area (0, 0, 200, 30);

    for (const auto& look : popupLooks)
    {
        auto lf = look.make (1.0f);
        const auto plain = paintItem (*lf, area, {}, "Text");

        ItemFlags extras[4];
        extras[0].ticked = true;
        extras[1].subMenu = true;
        extras[2].shortcut = "Ctrl+S";
        extras[3].active = false;

        for (size_t i = 0; i < std::size (extras); ++i)
        {
            const auto image = paintItem (*lf, area, extras[i], "Text");

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getARGB(), plain.getPixelAt (x, y).getARGB())
                        << look.name << " variant " << i << " at " << x << "," << y;
        }
    }
}

TEST (PresetBarLooks, ItemFontFollowsTheScale)
{
    struct Case
    {
        float scale;
        float height;
    };

    // The expected heights are 16 times the scale. 990 / 1800 is exactly 0.55, so both give 8.8,
    // and 0.4 gives 6.4.
    const Case cases[] = { { 1.0f, 16.0f }, { 0.55f, 8.8f }, { 990.0f / 1800.0f, 8.8f }, { 0.4f, 6.4f } };

    for (const auto& look : popupLooks)
    {
        for (const auto& c : cases)
        {
            auto lf = look.make (c.scale);
            juce::Image image (juce::Image::ARGB, 200, 30, true);
            juce::Graphics g (image);
            lf->drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, false, false, "Text", {}, nullptr, nullptr);
            // Reads the font the look left on the Graphics context after drawing the item.
            EXPECT_NEAR (g.getCurrentFont().getHeight(), c.height, 1.0e-4f) << look.name << " " << c.scale;
        }
    }

    // The painted glyphs shrink with the window.
    auto textHeight = [] (float scale)
    {
        BurgerMenuButtonLookAndFeel lf;
        lf.scale = scale;
        const auto image = paintItem (lf, { 0, 0, 200, 30 }, {}, "Hb");
        return darkBounds (image, image.getBounds()).getHeight();
    };

    // At scale 1 the painted glyphs must be more than 3 pixels taller than at 0.55, so the font
    // size actually reaches the pixels.
    EXPECT_GT (textHeight (1.0f), textHeight (0.55f) + 3);
}

TEST (PresetBarLooks, BoxLabelIsGreenCentredAndScaledWithTheBox)
{
    struct Case
    {
        int width;
        int height;
        float fontHeight;
    };

    // The box at 990 x 660, 720 x 480, 1800 x 1200, and taller than any window gives.
    const Case cases[] = { { 263, 23, 11.5f }, { 192, 16, 11.0f }, { 479, 41, 20.5f }, { 500, 60, 22.0f } };

    PresetDropdownLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        juce::ComboBox box;
        box.setLookAndFeel (&lf);
        box.setBounds (0, 0, c.width, c.height);

        juce::Label* label = nullptr;

        // Finds the box's text label among its children by type; if there were several, the last
        // would win.
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;

        ASSERT_NE (label, nullptr);
        // The label is inset 6 pixels on each side and fills the full height; at width 263 that is
        // x 6 with width 251.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (6, 0, c.width - 12, c.height));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontHeight);
        EXPECT_FALSE (label->getFont().isBold());
        EXPECT_EQ (label->findColour (juce::Label::textColourId), zelkor::kFaceGreen);
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_TRUE (label->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
        box.setLookAndFeel (nullptr);
    }
}

TEST (PresetBarLooks, BoxShowsOnlyItsGreenTextInTheMiddle)
{
    PresetDropdownLookAndFeel lf;
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.addItem ("001 Lyrin Presence Lift", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (0, 0, 263, 23);

    // The snapshot is taken without an opaque background, so pixels the look leaves untouched keep
    // zero alpha.
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), false);
    int left = image.getWidth();
    int right = -1;
    int greenish = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Only pixels the look painted are checked, and each must lean green over red and
            // blue.
            if (c.getAlpha() == 0)
                continue;

            // Only the text's own pixels: green, at whatever coverage.
            EXPECT_GT (c.getGreen(), c.getRed()) << x << "," << y;
            EXPECT_GT (c.getGreen(), c.getBlue()) << x << "," << y;
            left = std::min (left, x);
            right = std::max (right, x);
            ++greenish;
        }
    }

    // More than 50 such pixels, so text really was drawn and the colour checks were not passed
    // vacuously.
    ASSERT_GT (greenish, 50);
    // The midpoint of the leftmost and rightmost painted columns must be within 3 of 131.5, the
    // box's centre.
    EXPECT_NEAR ((left + right) * 0.5, 263 * 0.5, 3.0) << "centred";
    EXPECT_GE (left, 6);
    EXPECT_LT (right, 263 - 6);

    // Where the framework draws its arrow and outline, nothing.
    for (int y = 0; y < 23; ++y)
        for (int x = 240; x < 263; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    box.setLookAndFeel (nullptr);
}
