// Reading a user preset file: the framework's whole-file read, which the preset
// list used before it refused pipes, devices and huge files, against the guarded
// read it uses now; alone and as part of a whole preset load. Saving one over an
// existing file: the save as it was (one sync, no check of the writes) against
// the checked atomic write (a sync of the file and one of its folder). Two files:
// a preset of the usual size, and one whose first slot has a 60,000-point path.

#include "BenchSupport.h"
#include "PluginProcessor.h"
#include "../tests/support/LivePaths.h"
#include "PresetFile.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    int points;   // points in the first slot's path; 0 keeps the default patch
};

const Case cases[] = { { "usual", 0 }, { "60000_points", 60000 } };

// The save figures need a /tmp on a disk: on a tmpfs a sync costs nothing.
juce::File folder()
{
    static const auto f = []
    {
        auto dir = juce::File::createTempFile ("zelkor-preset-bench");
        dir.createDirectory();
        return dir;
    }();

    return f;
}

juce::File presetFile (const Case& c)
{
    const auto file = folder().getChildFile (juce::String (c.name) + ".zlkr");

    if (! file.existsAsFile())
    {
        KRZelkorAudioProcessor source;

        if (c.points > 0)
        {
            auto slot = livePaths (source).getChild (0);
            slot.removeAllChildren (nullptr);

            for (int i = 0; i < c.points; ++i)
                slot.appendChild (juce::ValueTree ("POINT", { { "freq", 20.0 + i % 19000 }, { "gain", 0.0 }, { "q", 0.7 } }),
                                  nullptr);
        }

        juce::MemoryBlock block;
        source.writePresetBlock (block);
        file.replaceWithData (block.getData(), block.getSize());
    }

    return file;
}

bool frameworkRead (const juce::File& f, juce::MemoryBlock& block)
{
    return f.existsAsFile() && f.loadFileAsData (block);
}

template <bool guarded>
void readCase (benchmark::State& state, const Case& c)
{
    const auto file = presetFile (c);

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        const bool ok = guarded ? PresetFile::read (file, block).wasOk() : frameworkRead (file, block);
        benchmark::DoNotOptimize (ok);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) file.getSize();
}

template <bool guarded>
void loadCase (benchmark::State& state, const Case& c)
{
    const auto file = presetFile (c);
    KRZelkorAudioProcessor processor;

    for (auto _ : state)
    {
        juce::MemoryBlock block;

        if (guarded ? PresetFile::read (file, block).wasOk() : frameworkRead (file, block))
            processor.loadPresetBlock (block.getData(), (int) block.getSize());
    }
}

// The save as it was before the checked write: a framework temporary file, a
// buffered stream flushed with one sync, and a rename.
bool previousSave (const juce::File& target, const juce::MemoryBlock& block)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen())
            return false;

        out.write (block.getData(), block.getSize());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

template <bool atomic>
void saveCase (benchmark::State& state, const Case& c)
{
    juce::MemoryBlock block;

    if (! presetFile (c).loadFileAsData (block))
    {
        state.SkipWithError ("the preset to save could not be read");
        return;
    }

    const auto target = folder().getChildFile (juce::String ("saved_") + c.name + ".zlkr");

    for (auto _ : state)
    {
        const bool ok = atomic ? PresetFile::writeAtomically (target, block.getData(), block.getSize()).wasOk()
                               : previousSave (target, block);

        if (! ok)
            state.SkipWithError ("the save failed");
    }
}

void printSummary (const zelkor::bench::SummaryReporter& reporter)
{
    auto find = [&reporter] (const std::string& name) { return reporter.secondsOf (name); };

    auto findReal = [&reporter] (const std::string& name) { return reporter.realSecondsOf (name); };

    std::printf ("\nGuarded / framework CPU time for reads, atomic / before wall time for saves\n");
    std::printf ("%-14s %12s %12s %12s\n", "file", "read", "whole load", "save");

    for (const auto& c : cases)
    {
        const auto ratio = [&] (const char* what, const char* ours, bool wall)
        {
            const auto name = [&] (const char* how) { return std::string (what) + "/" + how + "/" + c.name; };
            const auto* baseline = wall ? "before" : "framework";
            const double before = wall ? findReal (name (baseline)) : find (name (baseline));
            const double after = wall ? findReal (name (ours)) : find (name (ours));
            return before > 0.0 ? after / before : 0.0;
        };

        const auto read = ratio ("read", "guarded", false);
        const auto load = ratio ("load", "guarded", false);
        const auto save = ratio ("save", "atomic", true);
        std::printf ("%-14s %12.3f %12.3f %12.3f\n", c.name, read, load, save);
        std::printf ("ZELKOR_BENCH preset=%s read_ratio=%.3f load_ratio=%.3f save_ratio=%.3f save_ms=%.3f\n", c.name,
                     read, load, save, findReal (std::string ("save/atomic/") + c.name) * 1000.0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // The ways side by side; the command line may override.
    if (! zelkor::bench::initialise (argc, argv, zelkor::bench::interleavedRepetitions))
        return 1;

    for (const auto& c : cases)
    {
        benchmark::RegisterBenchmark ((std::string ("read/framework/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { readCase<false> (s, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("read/guarded/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { readCase<true> (s, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("load/framework/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { loadCase<false> (s, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("load/guarded/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { loadCase<true> (s, c); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("save/before/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { saveCase<false> (s, c); })
            ->Unit (benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark ((std::string ("save/atomic/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { saveCase<true> (s, c); })
            ->Unit (benchmark::kMicrosecond)
            ->UseRealTime();
    }

    zelkor::bench::runWithSummary (printSummary);

    if (! folder().deleteRecursively())
        std::fprintf (stderr, "could not remove %s\n", folder().getFullPathName().toRawUTF8());
    return 0;
}
