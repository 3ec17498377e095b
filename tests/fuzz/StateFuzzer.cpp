// Arbitrary bytes into the host's state restore and the preset load.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKOR_FUZZ=ON -DZELKOR_BUILD_TESTS=OFF
//   ninja -C build-fuzz zelkor_state_fuzzer
//   build-fuzz/tests/fuzz/zelkor_state_fuzzer -max_total_time=600 -detect_leaks=0 NEW_DIR tests/engine/state_corpus

#include "engine/StateBlockCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processors need the message manager for the whole run. It is never
    // deleted: at exit the framework's own statics would go before it.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (const bool asPreset : { false, true })
    {
        const auto problems = state_test::checkBlock (data, size, asPreset);

        if (problems.isNotEmpty())
        {
            std::fprintf (stderr, "%s:\n%s", asPreset ? "preset load" : "state restore", problems.toRawUTF8());
            std::abort();
        }
    }

    return 0;
}
