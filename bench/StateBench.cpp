// Loading a state block of each kind that once took time in the square of its
// size, and the save and reload after it, at two sizes ten times apart: a ratio
// near 10 is linear. Then the memory that a load, save and reload of a block of
// many small units costs, each kind in a process of its own, against the block's size.

#include "BenchSupport.h"
#include "LargeStateBlocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace
{
using state_test::LargeBlockKind;

struct Case
{
    LargeBlockKind kind;
    int smallCount; // the large block has ten times as many
};

const Case cases[] = {
    { LargeBlockKind::attributesOnOneElement, 100000 },
    { LargeBlockKind::referencesInOneValue, 250000 },
    { LargeBlockKind::distinctElementNames, 100000 },
    { LargeBlockKind::repeatedMappingLists, 100000 },
    { LargeBlockKind::invalidUtf8InOneValue, 150000 },
    { LargeBlockKind::attributesAtTheLimit, 850 },
};

std::string nameOf (const Case& c, int count)
{
    return std::string ("load_save_reload/") + state_test::nameOf (c.kind) + "/" + std::to_string (count);
}

void loadCase (benchmark::State& state, LargeBlockKind kind, int count)
{
    const auto block = state_test::largeBlock (kind, count);
    KRZelkorAudioProcessor p, q;

    for (auto _ : state)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        benchmark::DoNotOptimize (saved.getData());
    }

    state.counters["block_MB"] = (double) block.getSize() / 1.0e6;
}

void printSummary (const zelkor::bench::SummaryReporter& reporter)
{
    std::printf ("\nLarge / small time (10 is linear)\n");
    std::printf ("%-28s %10s %10s %8s\n", "kind", "small s", "large s", "ratio");

    for (const auto& c : cases)
    {
        const double small = reporter.secondsOf (nameOf (c, c.smallCount));
        const double large = reporter.secondsOf (nameOf (c, c.smallCount * 10));
        const double ratio = small > 0.0 ? large / small : 0.0;
        std::printf ("%-28s %10.4f %10.4f %8.2f\n", state_test::nameOf (c.kind), small, large, ratio);
        std::printf ("ZELKOR_BENCH state=%s small_s=%.4f large_s=%.4f ratio=%.2f\n", state_test::nameOf (c.kind), small,
                     large, ratio);
    }
}
using state_test::FullBlockKind;

const FullBlockKind memoryCases[] = { FullBlockKind::emptyElementsInPaths, FullBlockKind::emptyElementsInParameters,
                                      FullBlockKind::emptyAttributes, FullBlockKind::shortAttributes,
                                      FullBlockKind::pointsOfOnePath };

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long statusBytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (std::string (field) + ":", 0) == 0)
            return std::atoll (line.c_str() + std::strlen (field) + 1) * 1024;

    return -1;
}

// A block of as many units as given, padded to `size` bytes by its preset name (0: no
// padding), all the units that fit under the cap at most.
juce::MemoryBlock blockOf (FullBlockKind kind, size_t size, size_t units)
{
    if (size > 0)
        return state_test::fullBlock (kind, size, units);

    const auto cap = (size_t) zelkor::kMaxStateBytes;
    const auto bare = state_test::fullBlock (kind, 0, 0).getSize();
    const auto one = state_test::fullBlock (kind, 0, 1).getSize() - bare;
    return state_test::fullBlock (kind, 0, std::min (units, (cap - bare) / one));
}

// The most units of the kind that such a block may hold and still load, to 1 %.
size_t mostUnitsThatLoad (FullBlockKind kind, size_t size)
{
    const auto loads = [kind, size] (size_t units)
    {
        KRZelkorAudioProcessor p;
        const auto block = blockOf (kind, size, units);
        p.setStateInformation (block.getData(), (int) block.getSize());
        return p.apvts.state["presetName"].toString() == "x";
    };

    size_t low = 0, high = (size_t) zelkor::kMaxStateBytes / 4;

    while (high - low > std::max<size_t> (1, low / 100))
    {
        const auto middle = low + (high - low) / 2;
        (loads (middle) ? low : high) = middle;
    }

    return low;
}

// In a process of its own, so that no earlier case's freed memory hides this one's.
int measureMemory (FullBlockKind kind, size_t size, size_t units)
{
    const auto block = blockOf (kind, size, units);
    KRZelkorAudioProcessor p, q;
    juce::MemoryBlock saved;

    {
        // Resets the peak to what is resident now.
        std::ofstream clear ("/proc/self/clear_refs");
        clear << "5";

        if (! clear.flush())
            return 1;
    }

    const auto before = statusBytes ("VmRSS");
    p.setStateInformation (block.getData(), (int) block.getSize());
    p.getStateInformation (saved);
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto peak = statusBytes ("VmHWM");

    if (before < 0 || peak < 0)
        return 1;

    const bool loaded = p.apvts.state["presetName"].toString() == "x";
    const double ratio = (double) (peak - before) / (double) block.getSize();
    std::printf ("%-30s %9zu %9.2f %7s %9.2f %10.1f %7.1f\n", state_test::nameOf (kind), units,
                 (double) block.getSize() / 1.0e6, loaded ? "yes" : "no", (double) saved.getSize() / 1.0e6,
                 (double) (peak - before) / 1.0e6, ratio);
    std::printf ("ZELKOR_BENCH memory=%s units=%zu block_mb=%.2f loaded=%d saved_mb=%.2f peak_mb=%.1f ratio=%.1f\n",
                 state_test::nameOf (kind), units, (double) block.getSize() / 1.0e6, loaded ? 1 : 0,
                 (double) saved.getSize() / 1.0e6, (double) (peak - before) / 1.0e6, ratio);
    return 0;
}

void reportMemory()
{
    // The shell that runs each case has a /proc/self of its own.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    // Near the cap, the most units of a kind with the rest of the block a long name; as many
    // units alone as load; all the units that fit under the cap.
    std::printf ("\nMemory of a load, save and reload (peak resident growth): near the cap with the most units\n"
                 "that load, units alone as many as load, and all that fit\n");
    std::printf ("%-30s %9s %9s %7s %9s %10s %7s\n", "kind", "units", "block MB", "loaded", "saved MB", "peak MB", "ratio");
    std::fflush (stdout);
    const auto nearTheCap = (size_t) zelkor::kMaxStateBytes - 256 * 1024;

    for (int i = 0; i < (int) std::size (memoryCases); ++i)
    {
        const std::pair<size_t, size_t> runs[] = { { nearTheCap, mostUnitsThatLoad (memoryCases[i], nearTheCap) },
                                                   { 0, mostUnitsThatLoad (memoryCases[i], 0) },
                                                   { 0, ~(size_t) 0 } };

        for (const auto& [size, units] : runs)
        {
            const auto command = self + " --memory-case=" + std::to_string (i) + " " + std::to_string (size) + " "
                               + std::to_string (units);

            if (std::system (command.c_str()) != 0)
                std::printf ("%s: the measurement failed\n", state_test::nameOf (memoryCases[i]));

            std::fflush (stdout);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strncmp (argv[1], "--memory-case=", 14) == 0)
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        const int index = std::atoi (argv[1] + 14);
        const auto size = (size_t) std::strtoull (argv[2], nullptr, 10);
        const auto units = (size_t) std::strtoull (argv[3], nullptr, 10);
        return index >= 0 && index < (int) std::size (memoryCases) ? measureMemory (memoryCases[index], size, units) : 1;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    if (! zelkor::bench::initialise (argc, argv, zelkor::bench::interleavedRepetitions))
        return 1;

    for (const auto& c : cases)
        for (const int count : { c.smallCount, c.smallCount * 10 })
            benchmark::RegisterBenchmark (nameOf (c, count).c_str(),
                                          [kind = c.kind, count] (benchmark::State& s) { loadCase (s, kind, count); })
                ->Unit (benchmark::kMillisecond);

    zelkor::bench::runWithSummary (printSummary);
    reportMemory();
    return 0;
}
