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
        auto filter = p.pathsTree.getChild (i);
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
        { "a slot's gain", [&] { p.pathsTree.getChild (5).getChild (0).setProperty ("gain", -9.0, nullptr); p.publishSnapshot(); } },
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
          [&] { processor.pathsTree.getChild (0).getChild (0).setProperty ("gain", 7.5, nullptr); processor.publishSnapshot(); },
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
