// What one 33 ms tick of the open editor costs the message thread.
//
// The editor sits in a root component that stands in for the host's window: a
// CachedComponentImage on the root collects every area a repaint() invalidates (as a
// window peer would), and nothing else. Each iteration feeds 33 ms of noise through
// the processor (not timed), runs the three timer callbacks of the window in the
// order they were started (position meter, curve display, window), then paints the
// invalidated region the way the Linux window peer does: one software-renderer
// context clipped to the region's rectangles, painting the root with everything in
// it, into an opaque RGB image of the window's size. The hidden case hides the editor
// the way it hides itself when the host unmaps its window.

#include "BenchSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "../tests/support/LivePaths.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerTick = 3;   // 32 ms of audio per 33 ms tick
constexpr double kTickMs = 33.3;

struct Case
{
    int width, height;
    bool twentySlots;
    bool hidden = false;

    std::string name() const
    {
        return std::to_string (width) + "x" + std::to_string (height) + (twentySlots ? "-20slots" : "-default")
             + (hidden ? "-hidden" : "");
    }
};

// The last case is a window that the host hid without deleting it, as Ardour does on close.
const Case cases[] = {
    { 720, 480, false }, { 990, 660, false }, { 1800, 1200, false },
    { 720, 480, true },  { 990, 660, true },  { 1800, 1200, true },
    { 1800, 1200, true, true },
};

// Twenty slots of every type with two-point paths, half boosting, half cutting.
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
        filter.appendChild (zelkor::makePointTree ({ freq, sign * (3.0f + (float) (i % 9)), 0.6f + 0.1f * (float) (i % 5) }), nullptr);
        filter.appendChild (zelkor::makePointTree ({ freq * 1.8f, sign * (2.0f + (float) (i % 5)), 1.5f }), nullptr);
    }

    p.publishSnapshot();
}

// Stands in for the window peer: collects what the editor invalidates.
class DirtyRegion : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { all = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { region.add (area); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> take (juce::Rectangle<int> bounds)
    {
        juce::RectangleList<int> r;

        if (all)
            r.add (bounds);
        else
            r = region;

        r.clipTo (bounds);
        r.consolidate();
        region.clear();
        all = false;
        return r;
    }

    juce::RectangleList<int> region;
    bool all = false;
};

class HostWindow
{
public:
    HostWindow (KRZelkorAudioProcessor& p, int width, int height)
        : processor (p)
    {
        editor.reset (dynamic_cast<KRZelkorAudioProcessorEditor*> (p.createEditor()));
        root.addAndMakeVisible (*editor);
        editor->setSize (width, height);
        root.setSize (width, height);
        root.setVisible (true);
        dirty = new DirtyRegion();
        root.setCachedComponentImage (dirty);
        image = juce::Image (juce::Image::RGB, width, height, true);
    }

    ~HostWindow()
    {
        root.setCachedComponentImage (nullptr);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // The timers are private bases of the widgets; the message loop calls them
    // through juce::Timer, and so does this.
    void tick()
    {
        for (auto* t : { (juce::Timer*) &editor->positionMeter, (juce::Timer*) &editor->curveDisplay,
                         (juce::Timer*) editor.get() })
            t->timerCallback();
    }

    void paintInvalidated()
    {
        const auto region = dirty->take (root.getLocalBounds());

        if (region.isEmpty())
            return;

        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
        juce::Graphics g (context);
        root.paintEntireComponent (g, true);
    }

    void invalidateAll() { root.repaint(); }

    KRZelkorAudioProcessor& processor;
    juce::Component root;
    std::unique_ptr<KRZelkorAudioProcessorEditor> editor;
    DirtyRegion* dirty = nullptr;
    juce::Image image;
};

class AudioFeed
{
public:
    explicit AudioFeed (KRZelkorAudioProcessor& p) : processor (p), buffer (2, kBlock) {}

    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.5f);

            processor.processBlock (buffer, midi);
        }
    }

    KRZelkorAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random rng { 99 };
};

void editorCase (benchmark::State& state, const Case& c)
{
    KRZelkorAudioProcessor processor;

    if (c.twentySlots)
        setTwentySlots (processor);

    processor.prepareToPlay (kSampleRate, kBlock);
    AudioFeed audio (processor);
    audio.run (20);

    HostWindow window (processor, c.width, c.height);

    // The window's first whole paint, and one settled tick.
    window.invalidateAll();
    window.paintInvalidated();
    window.tick();
    window.paintInvalidated();

    // What the editor does when the host unmaps its window.
    if (c.hidden)
        window.editor->setVisible (false);

    for (auto _ : state)
    {
        state.PauseTiming();
        audio.run (kBlocksPerTick);
        state.ResumeTiming();

        window.tick();
        window.paintInvalidated();
    }

    benchmark::DoNotOptimize (window.image.getPixelAt (c.width / 2, c.height / 2));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (! zelkor::bench::initialise (argc, argv,
                                     { "--benchmark_repetitions=3", "--benchmark_min_time=1",
                                       "--benchmark_report_aggregates_only=true" }))
        return 1;

    for (const auto& c : cases)
    {
        auto* b = benchmark::RegisterBenchmark (("editor_tick/" + c.name()).c_str(),
                                                [&c] (benchmark::State& s) { editorCase (s, c); })
                      ->Unit (benchmark::kMillisecond);

        // A hidden tick takes microseconds: timing a second of them would feed the
        // processor (untimed) for minutes.
        if (c.hidden)
            b->Iterations (1000);
    }

    zelkor::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\n");

    for (const auto& c : cases)
    {
        const auto it = reporter.seconds.find ("editor_tick/" + c.name());

        if (it == reporter.seconds.end())
            continue;

        const double ms = it->second * 1000.0;
        std::printf ("ZELKOR_EDITOR_BENCH case=%s ms_per_frame=%.3f share=%.3f\n", c.name().c_str(), ms, ms / kTickMs);
    }

    benchmark::Shutdown();
    return 0;
}
