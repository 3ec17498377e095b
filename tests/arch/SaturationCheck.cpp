// The saturation pass against its per-sample equation, on its own: no framework, no test
// library, so it builds with a cross compiler and runs under an emulator. Prints the vector
// set it was built for and every sample that breaks the rule; exits non-zero if one does.

#include "ZelkorDsp.h"
#include "support/FloatHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
using testing_support::ulpDistance;

// The same signals as the processor's tests: loud noise, a slow sine through the bend,
// bursts past full scale, then values past the range of any integer, infinities and NaN.
std::vector<float> signal()
{
    std::vector<float> s;
    uint32_t state = 17;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    };

    for (int i = 0; i < 4096; ++i)
        s.push_back (noise() * 6.0f);

    for (int i = 0; i < 4096; ++i)
        s.push_back (1.2f * std::sin (0.005f * (float) i) + 0.3f + 0.02f * noise());

    for (int i = 0; i < 4096; ++i)
        s.push_back (noise() * ((i / 200) % 2 == 0 ? 0.01f : 4000.0f));

    const float inf = std::numeric_limits<float>::infinity();

    for (float v : { 1e-40f, 13.33f, 13.34f, 1e18f, 9.3e18f, 1.2e19f, 3.4e38f, inf, std::numeric_limits<float>::quiet_NaN() })
        for (float x : { v, -v, 0.3f, v, 0.4f, 0.5f, -v })
            s.push_back (x);

    return s;
}
} // namespace

int main()
{
    const auto input = signal();
    int failures = 0, inexact = 0;

    std::printf ("saturation built for %s\n", zelkor::AnalogSvf::saturationArchitecture());

    for (double drive : { 0.001, 0.18, 0.5 })
        for (int length : { 1, 7, 512, (int) input.size() })
            for (size_t start = 0; start + (size_t) length <= input.size(); start += (size_t) std::max (length, 509))
            {
                std::vector<float> block (input.begin() + (long) start, input.begin() + (long) start + length);
                zelkor::AnalogSvf::saturateBlock (block.data(), length, drive);

                for (int i = 0; i < length; ++i)
                {
                    const float x = input[start + (size_t) i], got = block[(size_t) i];
                    const float want = zelkor::AnalogSvf::saturate (x, drive);
                    const bool ok = std::isnan (want) ? std::isnan (got)
                                  : std::abs (x) >= 13.34f ? got == want
                                  : ulpDistance (got, want) <= 1;

                    inexact += ok && got != want && ! std::isnan (want) ? 1 : 0;

                    if (! ok && ++failures <= 20)
                        std::printf ("drive %g: %.9g gave %.9g, per sample %.9g\n", drive, (double) x, (double) got, (double) want);
                }
            }

    std::printf ("%d failures, %d samples one ulp off\n", failures, inexact);
    return failures == 0 ? 0 : 1;
}
