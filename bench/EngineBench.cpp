// The whole audio block against the bare filter cascade it is built around.
// All cases: stereo, 48 kHz, 512-sample blocks, the same second of noise as input.

#include "BenchSupport.h"
#include "PluginProcessor.h"
#include "../tests/support/LivePaths.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 93 blocks of 512 samples make 47,616 samples, 0.992 s at 48 kHz; each block is 512 / 48,000 ≈
// 0.01067 s of audio.
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kNumInputBlocks = 93;   // just under one second
constexpr double kAudioSecondsPerBlock = kBlock / kSampleRate;

// Built once, on the first call, from a fixed seed. Every case, repetition and run therefore reads
// the same stereo noise, uniform in [-0.5, 0.5).
const juce::AudioBuffer<float>& input()
{
    static const auto buffer = []
    {
        juce::Random rng (1234);
        juce::AudioBuffer<float> b (2, kBlock * kNumInputBlocks);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.5f);

        return b;
    }();

    return buffer;
}

struct Case
{
    const char* name;
    enum Patch { defaultPatch, analog20, digital20, allOff } patch;
};

// The names become the last part of each registered benchmark name, and printSummary looks them up
// again by the same strings.
const Case cases[] = {
    { "default", Case::defaultPatch },
    { "analog20", Case::analog20 },
    { "digital20", Case::digital20 },
    { "all_off", Case::allOff },
};

// Twenty slots of every type with two-point paths; the gains never cross 0 dB, so every
// analog bell and shelf saturates (drive > 0) all the way along the path.
void setTwentySlots (KRZelkorAudioProcessor& p, bool analog)
{
    // The frequencies rise by 1.35 per slot: slot 0 sits at 40 Hz, and slot 19 at about 11,980 Hz
    // with its second point near 21,560 Hz, still under the 24 kHz Nyquist limit. The old points
    // are removed first, so each path holds exactly these two.
    for (int i = 0; i < zelkor::kNumSlots; ++i)
    {
        auto filter = livePaths (p).getChild (i);
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        const float freq = 40.0f * std::pow (1.35f, (float) i);

        filter.setProperty ("on", true, nullptr);
        filter.setProperty ("analog", analog, nullptr);
        filter.setProperty ("type", i % 7, nullptr);
        filter.removeAllChildren (nullptr);
        filter.appendChild (zelkor::makePointTree ({ freq, sign * (3.0f + (float) (i % 9)), 0.6f + 0.1f * (float) (i % 5) }), nullptr);
        filter.appendChild (zelkor::makePointTree ({ freq * 1.8f, sign * (2.0f + (float) (i % 5)), 1.5f }), nullptr);
    }

    // Published once, after every slot has been edited.
    p.publishSnapshot();
}

std::unique_ptr<KRZelkorAudioProcessor> makeProcessor (const Case& c)
{
    auto p = std::make_unique<KRZelkorAudioProcessor>();

    // Takes a plain value and converts it through the parameter's own range to the 0–1 value the
    // setter expects.
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    switch (c.patch)
    {
        case Case::defaultPatch:
            break;

        case Case::analog20:
        case Case::digital20:
            setTwentySlots (*p, c.patch == Case::analog20);
            set ("morph_source", zelkor::AutoFree);
            set ("morph_rate_hz", 1.0f);
            break;

        // The default patch keeps whichever slots it enables. This case switches every one of them
        // off, so the processor runs with no filter active.
        case Case::allOff:
            for (int i = 0; i < zelkor::kNumSlots; ++i)
                livePaths (*p).getChild (i).setProperty ("on", false, nullptr);

            p->publishSnapshot();
            break;
    }

    // Prepared last, once the patch is in place.
    p->prepareToPlay (kSampleRate, kBlock);
    return p;
}

// Fills the work buffer with input block 0–92, starting at sample blockIndex × 512. It is
// refreshed each iteration because processing overwrites the buffer in place.
void copyInputBlock (juce::AudioBuffer<float>& work, int blockIndex)
{
    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, input(), c, blockIndex * kBlock, kBlock);
}

void processorCase (benchmark::State& state, const Case& c)
{
    auto p = makeProcessor (c);
    juce::AudioBuffer<float> work (2, kBlock);
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        copyInputBlock (work, block);
        p->processBlock (work, midi);
        // Keeps the last sample of each channel alive, so the processing that produced it cannot
        // be dropped.
        benchmark::DoNotOptimize (work.getReadPointer (0)[kBlock - 1]);
        benchmark::DoNotOptimize (work.getReadPointer (1)[kBlock - 1]);
        // After block 92 the index wraps back to 0.
        block = (block + 1) % kNumInputBlocks;
    }

    // The counter is multiplied by the iteration count and divided by the measured time, which
    // gives seconds of audio per second. For example, 100 µs per block gives an xRT of about
    // 106.7.
    state.counters["xRT"] = benchmark::Counter (kAudioSecondsPerBlock, benchmark::Counter::kIsIterationInvariantRate);
}

//==============================================================================
// The reference: the same enabled filters at fixed coefficients (designed once, half-way
// along their paths), their per-sample equations in a plain loop, one channel after the
// other, and nothing else.
struct BareFilter
{
    bool analog = false;
    zelkor::Biquad biquad;
    zelkor::AnalogSvf svf;
    double drive = 0.0;
    // Two states per channel, carried from one block to the next.
    double s1[2] {}, s2[2] {};
};

// Only slots that are on are kept, so all_off yields an empty list and the cascade leaves the
// input unchanged.
std::vector<BareFilter> bareFiltersOf (const KRZelkorAudioProcessor& p)
{
    std::vector<BareFilter> filters;

    for (const auto& def : *p.getSnapshot())
    {
        if (! def.on)
            continue;

        BareFilter f;
        f.analog = def.analog;
        const auto pt = zelkor::MorphEngine::pointAt (def.points, 0.5f);

        if (f.analog)
        {
            f.svf.design (def.type, pt.freq, pt.q, pt.gain, kSampleRate);
            f.drive = zelkor::AnalogSvf::driveFor (def.type, pt.gain);
        }
        else
        {
            f.biquad.setCoeffs (def.type, pt.freq, pt.q, pt.gain, kSampleRate);
        }

        filters.push_back (f);
    }

    return filters;
}

// For each channel, each filter's state is loaded into locals, run over the whole block and stored
// back. The filters therefore apply in slot order on that channel before the other channel starts.
void runBareCascade (std::vector<BareFilter>& filters, juce::AudioBuffer<float>& work)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = work.getWritePointer (ch);

        for (auto& f : filters)
        {
            double s1 = f.s1[ch], s2 = f.s2[ch];

            if (f.analog)
            {
                const auto& k = f.svf;
                const double d = f.drive;

                for (int i = 0; i < kBlock; ++i)
                {
                    const double in = x[i];
                    const double e = in - s2;
                    const double band = k.a1 * s1 + k.a2 * e;
                    const double low = k.a3 * e + (k.a2 * s1 + s2);
                    // Each state becomes twice the new output minus its old value, so it stays
                    // consistent with the band and low outputs computed just above.
                    s1 = 2.0 * band - s1;
                    s2 = 2.0 * low - s2;
                    const double y = k.m2 * low + (k.m1 * band + k.m0 * in);

                    if (d > 0.0)
                    {
                        // The output is rounded to float precision first, then blended with a tanh
                        // curve. For example, y = 0.5 and d = 0.2 give 0.8·0.5 + 0.2·(tanh 0.75 /
                        // 1.5) ≈ 0.4 + 0.0847 = 0.4847.
                        const double yf = (double) (float) y;
                        x[i] = (float) (yf * (1.0 - d) + (std::tanh (1.5 * yf) / 1.5) * d);
                    }
                    else
                    {
                        x[i] = (float) y;
                    }
                }
            }
            else
            {
                const auto& k = f.biquad;

                for (int i = 0; i < kBlock; ++i)
                {
                    const double in = x[i];
                    // Transposed direct form II: the output uses only s1, then both states are
                    // updated from the input and the new output.
                    const double y = k.b0 * in + s1;
                    s1 = (k.b1 * in - k.a1 * y) + s2;
                    s2 = k.b2 * in - k.a2 * y;
                    x[i] = (float) y;
                }
            }

            f.s1[ch] = s1;
            f.s2[ch] = s2;
        }
    }
}

void bareCascadeCase (benchmark::State& state, const Case& c)
{
    const auto p = makeProcessor (c);
    auto filters = bareFiltersOf (*p);
    juce::AudioBuffer<float> work (2, kBlock);
    int block = 0;

    for (auto _ : state)
    {
        // Denormal numbers are flushed for the timed loop only, as the decaying filter states in
        // this plain loop could otherwise slow it.
        juce::ScopedNoDenormals noDenormals;
        copyInputBlock (work, block);
        runBareCascade (filters, work);
        benchmark::DoNotOptimize (work.getReadPointer (0)[kBlock - 1]);
        benchmark::DoNotOptimize (work.getReadPointer (1)[kBlock - 1]);
        block = (block + 1) % kNumInputBlocks;
    }

    state.counters["xRT"] = benchmark::Counter (kAudioSecondsPerBlock, benchmark::Counter::kIsIterationInvariantRate);
    // The count of enabled filters: 0 for all_off.
    state.counters["filters"] = (double) filters.size();
}

// The output check each block ends with: are all samples of both channels finite.
void finiteCheckCase (benchmark::State& state)
{
    int block = 0;

    for (auto _ : state)
    {
        bool finite = true;

        for (int c = 0; c < 2; ++c)
            finite = zelkor::dsp::allFinite (input().getReadPointer (c, block * kBlock), kBlock) && finite;

        benchmark::DoNotOptimize (finite);
        block = (block + 1) % kNumInputBlocks;
    }
}

void printSummary (const zelkor::bench::SummaryReporter& reporter)
{
    const auto cores = std::thread::hardware_concurrency();
    // secondsOf returns 0 for a case that did not run, for example one excluded by a filter. The
    // checks on proc and bare below rely on this.
    auto find = [&reporter] (const std::string& name) { return reporter.secondsOf (name); };

    std::printf ("\nReal-time factor: seconds of stereo audio per CPU second (48 kHz, %d-sample blocks, %u cores)\n",
                 kBlock, cores);
    std::printf ("%-10s %14s %14s %18s\n", "case", "processor", "bare cascade", "processor / bare");

    std::vector<std::string> lines;

    for (const auto& c : cases)
    {
        const double proc = find (std::string ("processor/") + c.name);
        const double bare = find (std::string ("bare_cascade/") + c.name);

        if (proc <= 0.0)
            continue;

        // For example, 50 µs per block gives 0.01067 / 0.00005 ≈ 213.3x.
        const double procRtf = kAudioSecondsPerBlock / proc;
        const double bareRtf = bare > 0.0 ? kAudioSecondsPerBlock / bare : 0.0;
        const bool hasFilters = c.patch != Case::allOff;
        char ratio[32] = "n/a";

        // With no enabled filter the bare cascade does no filtering, so the all_off ratio stays
        // "n/a". For example, 60 µs against 40 µs prints 1.500.
        if (hasFilters && bare > 0.0)
            std::snprintf (ratio, sizeof (ratio), "%.3f", proc / bare);

        std::printf ("%-10s %13.1fx %13.1fx %18s\n", c.name, procRtf, bareRtf, ratio);

        char line[256];
        std::snprintf (line, sizeof (line),
                       "ZELKOR_BENCH case=%s processor_xrt=%.2f bare_xrt=%.2f ratio=%s block=%d rate=48000 cores=%u",
                       c.name, procRtf, bareRtf, ratio, kBlock, cores);
        // These lines are collected here and printed together after the table and the check line.
        lines.push_back (line);
    }

    const double check = find ("finite_check");

    if (check > 0.0)
    {
        std::printf ("\nOutput check (all samples finite): %.3f us per block, as a share of the processor's block:", check * 1e6);

        // For example, a 0.5 µs check against a 50 µs block gives 0.0100.
        for (const auto& c : cases)
            if (const double proc = find (std::string ("processor/") + c.name); proc > 0.0)
                std::printf (" %s %.4f", c.name, check / proc);

        std::printf ("\n");
    }

    std::printf ("\n");

    for (const auto& line : lines)
        std::printf ("%s\n", line.c_str());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Processor and reference side by side; the command line may override.
    if (! zelkor::bench::initialise (argc, argv, zelkor::bench::interleavedRepetitions))
        return 1;

    // Each lambda holds a reference into the static cases array, which outlives the run. The
    // registered names must match the ones printSummary builds.
    for (const auto& c : cases)
    {
        benchmark::RegisterBenchmark ((std::string ("processor/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { processorCase (s, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("bare_cascade/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { bareCascadeCase (s, c); })
            ->Unit (benchmark::kMicrosecond);
    }

    benchmark::RegisterBenchmark ("finite_check", finiteCheckCase)->Unit (benchmark::kMicrosecond);
    // Runs every registered case, prints the summary from the reporter, then shuts the library
    // down.
    zelkor::bench::runWithSummary (printSummary);
    return 0;
}
