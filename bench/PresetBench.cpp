// Reading a user preset file: the framework's whole-file read, which the preset
// list used before it refused pipes, devices and huge files, against the guarded
// read it uses now; alone and as part of a whole preset load. Two files: a
// preset of the usual size, and one whose first slot has a 60,000-point path.

#include "PluginProcessor.h"
#include "PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    int points;   // points in the first slot's path; 0 keeps the default patch
};

const Case cases[] = { { "usual", 0 }, { "60000_points", 60000 } };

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
            auto slot = source.pathsTree.getChild (0);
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
        const bool ok = guarded ? PresetManager::readPresetFile (file, block) : frameworkRead (file, block);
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

        if (guarded ? PresetManager::readPresetFile (file, block) : frameworkRead (file, block))
            processor.loadPresetBlock (block.getData(), (int) block.getSize());
    }
}

// Keeps the console output and notes each case's CPU time per iteration (the
// median when the runs are repeated).
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;

            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            if (single || median)
                seconds[run.run_name.function_name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
        }
    }

    std::map<std::string, double> seconds;
};

void printSummary (const SummaryReporter& reporter)
{
    auto find = [&reporter] (const std::string& name)
    {
        const auto it = reporter.seconds.find (name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };

    std::printf ("\nGuarded / framework time (below 1: the guarded read is faster)\n");
    std::printf ("%-14s %12s %12s\n", "file", "read", "whole load");

    for (const auto& c : cases)
    {
        const auto ratio = [&] (const char* what)
        {
            const double before = find (std::string (what) + "/framework/" + c.name);
            const double after = find (std::string (what) + "/guarded/" + c.name);
            return before > 0.0 ? after / before : 0.0;
        };

        std::printf ("%-14s %12.3f %12.3f\n", c.name, ratio ("read"), ratio ("load"));
        std::printf ("ZELKOR_BENCH preset=%s read_ratio=%.3f load_ratio=%.3f\n", c.name, ratio ("read"), ratio ("load"));
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Repeated and interleaved at random so that a change in the machine's load hits
    // both reads alike; the command line may override.
    std::string defaults[] = { "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                               "--benchmark_report_aggregates_only=true" };
    std::vector<char*> args { argv[0] };

    for (auto& d : defaults)
        args.push_back (d.data());

    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);

    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());

    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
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
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);

    folder().deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
