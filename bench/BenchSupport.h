// What the benchmarks share: their start-up with default arguments, and a reporter
// that keeps the console output while noting each case's CPU time for a summary.

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelkor::bench
{
// Five repetitions, interleaved at random so that a change in the machine's load hits the
// compared cases alike, reported as aggregates.
inline const std::vector<std::string> interleavedRepetitions { "--benchmark_repetitions=5",
                                                               "--benchmark_enable_random_interleaving=true",
                                                               "--benchmark_report_aggregates_only=true" };

// Initialises the library with the defaults placed before the command line's own
// arguments, so that the command line may override them. False when the command line
// holds an argument the library does not know (it has said so).
inline bool initialise (int argc, char** argv, std::vector<std::string> defaults)
{
    std::vector<char*> args { argv[0] };

    for (auto& d : defaults)
        args.push_back (d.data());

    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);

    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    return ! benchmark::ReportUnrecognizedArguments (count, args.data());
}

// Keeps the console output and notes each case's CPU and wall-clock seconds per
// iteration (the median when the runs are repeated).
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
            {
                const auto unit = benchmark::GetTimeUnitMultiplier (run.time_unit);
                seconds[run.run_name.function_name] = run.GetAdjustedCPUTime() / unit;
                realSeconds[run.run_name.function_name] = run.GetAdjustedRealTime() / unit;
            }
        }
    }

    // 0 for a case that did not run.
    double secondsOf (const std::string& name) const
    {
        const auto it = seconds.find (name);
        return it == seconds.end() ? 0.0 : it->second;
    }

    // Wall-clock seconds, for cases that wait on the disk.
    double realSecondsOf (const std::string& name) const
    {
        const auto it = realSeconds.find (name);
        return it == realSeconds.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> seconds;
    std::map<std::string, double> realSeconds;
};

// Runs the registered cases, then the summary that reads their figures from the reporter.
template <typename Summary>
void runWithSummary (Summary&& summarise)
{
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    summarise (reporter);
    benchmark::Shutdown();
}
} // namespace zelkor::bench
