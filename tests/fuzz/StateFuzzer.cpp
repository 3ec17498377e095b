// Arbitrary bytes into the host's state restore and the preset load. How to
// build and run it is in the README.

#include "engine/StateBlockCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
state_test::BlockChecker* checker = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processors need the message manager for the whole run. Neither is ever
    // deleted: at exit the framework's own statics would go before them.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    // Built once: constructing the processors costs more than most inputs.
    checker = new state_test::BlockChecker();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (const bool asPreset : { false, true })
    {
        const auto problems = checker->check (data, size, asPreset);

        if (problems.isNotEmpty())
        {
            std::fprintf (stderr, "%s:\n%s", asPreset ? "preset load" : "state restore", problems.toRawUTF8());
            std::abort();
        }
    }

    return 0;
}
