// The window keeps drawn and computed pieces between paints; these tests hold the
// pictures to what a paint without any of that gives, after every kind of change
// that must invalidate a kept piece, and check that a tick repaints changed widgets.

#include "EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <type_traits>

using editor_testing::EditorFixture;
using editor_testing::setParam;

namespace
{
// The timers are private bases of the widgets; the message loop calls them through
// juce::Timer, and so do these tests.
// The cast must start from the widget's own class to find its timer base.
template <typename Widget>
void fireTimer (Widget& w)
{
    static_assert (std::is_base_of_v<juce::Timer, Widget>);
    ((juce::Timer&) w).timerCallback();
}

void runAudio (KRZelkorAudioProcessor& p, int blocks)
{
    juce::Random rng (7);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.5f);

        p.processBlock (buffer, midi);
    }
}

// The whole window as the host's window paints it: opaque pixels, children included.
juce::Image paintWindow (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

struct Difference
{
    int pixels = 0;
    int largest = 0;
    juce::Point<int> first;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y);
            const auto pb = db.getPixelColour (x, y);
            const int diff = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                         std::abs (pa.getBlue() - pb.getBlue()));

            if (diff > 0)
            {
                if (d.pixels++ == 0)
                    d.first = { x, y };

                d.largest = juce::jmax (d.largest, diff);
            }
        }
    }

    return d;
}

void setTwentySlots (KRZelkorAudioProcessor& p)
{
    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        auto filter = livePaths (p).getChild (i);
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        const float freq = 40.0f * std::pow (1.35f, (float) i);

        filter.setProperty ("on", true, nullptr);
        filter.setProperty ("type", i % 7, nullptr);
        filter.removeAllChildren (nullptr);
        filter.appendChild (zelkor::makePointTree ({ freq, sign * (3.0f + (float) (i % 9)), 0.7f }), nullptr);
        filter.appendChild (zelkor::makePointTree ({ freq * 1.8f, sign * 2.0f, 1.5f }), nullptr);
    }

    p.publishSnapshot();
}

// Collects what the window invalidates, as the host's window peer would.
class DirtyRegion : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { all = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { region.add (area); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> region;
    bool all = false;
};
} // namespace

class PaintCacheTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        runAudio (processor, 8);
        EditorFixture::SetUp();
        fireTimer (editor->curveDisplay);
    }

    // Paints with the caches as they stand, then without any, and compares.
    void expectSamePicture (const char* step)
    {
        // Caching is on here, holding whatever the last paint left in it.
        const auto cached = paintWindow (*editor);
        editor->setPaintCaching (false);
        const auto plain = paintWindow (*editor);
        editor->setPaintCaching (true);

        const auto d = compare (cached, plain);
        EXPECT_EQ (d.pixels, 0) << step << ": " << d.pixels << " pixels differ, by up to " << d.largest
                                << ", first at " << d.first.toString();
    }
};

TEST_F (PaintCacheTest, CachedPaintsMatchPlainPaintsThroughChanges)
{
    auto& e = *editor;
    auto& p = processor;

    const struct
    {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        { "opening size", [] {} },
        { "smallest size", [&] { e.setSize (720, 480); } },
        { "largest size", [&] { e.setSize (1800, 1200); } },
        { "a size off the ratio", [&] { e.setSize (1100, 640); } },
        { "back to the opening size", [&] { e.setSize (990, 660); } },
        { "morph moves", [&] { p.liveMorph.store (0.37f); } },
        { "twenty slots", [&] { setTwentySlots (p); } },
        { "morph moves with twenty slots", [&] { p.liveMorph.store (0.81f); } },
        { "another slot selected", [&] { e.curveDisplay.selectedFilter = 5; } },
        { "a slot's gain", [&] { livePaths (p).getChild (5).getChild (0).setProperty ("gain", -9.0, nullptr); p.publishSnapshot(); } },
        { "a slot off", [&] { p.setFilterOn (3, false); } },
        { "a slot's type", [&] { p.setFilterType (4, zelkor::HighShelf); } },
        { "sample rate", [&] { p.prepareToPlay (96000.0, 512); } },
        { "spectrum moves", [&] { runAudio (p, 3); fireTimer (e.curveDisplay); } },
        { "knob and field values", [&] { setParam (p, "in_gain", -6.0f); setParam (p, "mix", 40.0f); } },
        { "morph source", [&] { setParam (p, "morph_source", 0.0f); } },
        { "largest size with twenty slots", [&] { e.setSize (1800, 1200); } },
        { "no shadow", [&] { e.shadowImage = {}; } },
        { "no face", [&] { e.baseModelImage = {}; } },
    };

    for (const auto& step : steps)
    {
        // Whatever the caches hold from the last state; then the change; then one tick.
        paintWindow (e);
        step.change();
        EditorTestAccess::tick (e);
        expectSamePicture (step.name);
    }
}

TEST_F (PaintCacheTest, ATickRepaintsOnlyWhatChanged)
{
    auto& e = *editor;
    juce::Component root;
    root.setSize (e.getWidth(), e.getHeight());
    root.addAndMakeVisible (e);
    root.setVisible (true);
    auto* dirty = new DirtyRegion();
    root.setCachedComponentImage (dirty);

    auto tickAndCollect = [&]
    {
        dirty->region.clear();
        dirty->all = false;
        fireTimer (e.positionMeter);
        EditorTestAccess::tick (e);
        auto r = dirty->region;
        // Paint it, as the window would, so that the widgets know what they show.
        juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, r.isEmpty() ? juce::RectangleList<int> ({ 0, 0, 1, 1 }) : r);
        juce::Graphics g (context);
        root.paintEntireComponent (g, true);
        return r;
    };

    // Everything painted once; a tick with nothing changed invalidates nothing.
    paintWindow (root);
    tickAndCollect();
    EXPECT_TRUE (tickAndCollect().isEmpty());

    const struct
    {
        const char* name;
        std::function<void()> change;
        juce::Component* widget;
    } cases[] = {
        { "mix", [&] { setParam (processor, "mix", 25.0f); }, &e.mixField },
        { "in gain", [&] { setParam (processor, "in_gain", 3.0f); }, &e.inField },
        { "morph position", [&] { processor.liveMorph.store (processor.liveMorph.load() < 0.5f ? 0.9f : 0.1f); },
          &e.positionMeter },
        { "morph field", [&] { processor.liveMorph.store (processor.liveMorph.load() + 0.05f); }, &e.morphField },
        { "easing", [&] { setParam (processor, "morph_easing", 2.0f); }, &e.easingSelector },
        { "selected slot's gain",
          [&] { livePaths (processor).getChild (0).getChild (0).setProperty ("gain", 7.5, nullptr); processor.publishSnapshot(); },
          &e.gainField },
    };

    for (const auto& c : cases)
    {
        c.change();
        const auto region = tickAndCollect();
        EXPECT_TRUE (region.containsRectangle (c.widget->getBounds()))
            << c.name << ": " << c.widget->getBounds().toString() << " not in " << region.getBounds().toString();
        EXPECT_TRUE (tickAndCollect().isEmpty()) << c.name << ": still repainting after the change";
    }

    root.setCachedComponentImage (nullptr);
    root.removeChildComponent (&e);
}

// The window as a host's window shows it: a root that collects what is invalidated, and
// a screen image that keeps whatever was painted into it, region by region.
class ScreenTest : public PaintCacheTest
{
protected:
    void SetUp() override
    {
        PaintCacheTest::SetUp();
        root.setSize (editor->getWidth(), editor->getHeight());
        root.addAndMakeVisible (*editor);
        root.setVisible (true);
        dirty = new DirtyRegion();
        root.setCachedComponentImage (dirty);
        screen = juce::Image (juce::Image::RGB, root.getWidth(), root.getHeight(), true);
        paintRegion ({ root.getLocalBounds() });
    }

    void TearDown() override
    {
        root.setCachedComponentImage (nullptr);
        root.removeChildComponent (editor.get());
        PaintCacheTest::TearDown();
    }

    void paintRegion (const juce::RectangleList<int>& region)
    {
        juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, region);
        juce::Graphics g (context);
        root.paintEntireComponent (g, true);
    }

    // The three timers in the order they start; returns what they invalidated.
    juce::RectangleList<int> tickAll()
    {
        dirty->region.clear();
        dirty->all = false;
        fireTimer (editor->positionMeter);
        fireTimer (editor->curveDisplay);
        EditorTestAccess::tick (*editor);
        return dirty->region;
    }

    void tickAndPaint() { paintRegion (tickAll()); }

    // Pixels of the screen inside the area that differ from a whole fresh paint.
    int stalePixels (juce::Rectangle<int> area)
    {
        const auto fresh = paintWindow (root);
        const auto d = compare (screen.getClippedImage (area), fresh.getClippedImage (area));
        return d.pixels;
    }

    juce::Component root;
    DirtyRegion* dirty = nullptr;
    juce::Image screen;
};

// A repaint made of two strips at a widget's edges, between two ticks, must not make
// the widget's new value count as shown while its middle still shows the old one.
TEST_F (ScreenTest, AStripPaintLeavesNoOldValueOnScreen)
{
    auto& e = *editor;
    auto& p = processor;

    const struct
    {
        const char* name;
        std::function<void()> change;
        juce::Component* widget;
    } cases[] = {
        { "selected slot's gain",
          [&] { livePaths (p).getChild (0).getChild (0).setProperty ("gain", 1.0, nullptr); p.publishSnapshot(); },
          &e.gainField },
        { "in gain", [&] { setParam (p, "in_gain", -7.5f); }, &e.inField },
        { "easing", [&] { setParam (p, "morph_easing", 1.0f); }, &e.easingSelector },
        { "morph position", [&] { p.liveMorph.store (0.8f); }, &e.positionMeter },
    };

    for (const auto& c : cases)
    {
        tickAndPaint();
        c.change();

        const auto b = c.widget->getBounds();
        juce::RectangleList<int> strips (b.withWidth (3));
        strips.add (b.withTrimmedLeft (b.getWidth() - 3));
        paintRegion (strips);

        tickAndPaint();
        EXPECT_EQ (stalePixels (b), 0) << c.name;
    }
}

// A window that the host hides without deleting it: its timers paint nothing, and the
// first tick once it shows again brings every widget up to date.
TEST_F (ScreenTest, AHiddenWindowsTicksPaintNothingAndTheFirstShownTickCatchesUp)
{
    auto& e = *editor;
    auto& p = processor;
    tickAndPaint();

    EditorTestAccess::hostWindowViewable (e, false);
    EXPECT_FALSE (e.isVisible());

    setParam (p, "mix", 12.0f);
    setParam (p, "morph_easing", 2.0f);
    p.liveMorph.store (0.9f);
    runAudio (p, 6);

    const auto frame = e.positionMeter.getShownFrame();
    const auto mix = e.mixField.getShownText();

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (tickAll().isEmpty()) << "hidden tick " << i;

    // Nothing was even worked out for the screen.
    EXPECT_EQ (e.positionMeter.getShownFrame(), frame);
    EXPECT_EQ (e.mixField.getShownText(), mix);

    // Showing it repaints it whole, as the display's expose does; then one tick.
    EditorTestAccess::hostWindowViewable (e, true);
    EXPECT_TRUE (e.isVisible());
    paintRegion ({ root.getLocalBounds() });
    tickAndPaint();

    for (auto* widget : std::initializer_list<juce::Component*> { &e.mixField, &e.easingSelector, &e.positionMeter,
                                                                   &e.morphField, &e.curveDisplay })
        EXPECT_EQ (stalePixels (widget->getBounds()), 0) << "after showing, at " << widget->getBounds().toString();
}
