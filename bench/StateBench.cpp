// Loading a state block of each kind that once took time in the square of its
// size, and the save and reload after it, at two sizes ten times apart: a ratio
// near 10 is linear.

#include "BenchSupport.h"
#include "LargeStateBlocks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (! zelkor::bench::initialise (argc, argv, zelkor::bench::interleavedRepetitions))
        return 1;

    for (const auto& c : cases)
        for (const int count : { c.smallCount, c.smallCount * 10 })
            benchmark::RegisterBenchmark (nameOf (c, count).c_str(),
                                          [kind = c.kind, count] (benchmark::State& s) { loadCase (s, kind, count); })
                ->Unit (benchmark::kMillisecond);

    zelkor::bench::runWithSummary (printSummary);
    return 0;
}
