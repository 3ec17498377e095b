// The analog slots' saturation pass. Free of the framework, so that it compiles on its own
// for any target (the build checks it with a 64-bit ARM cross compiler).

#include "ZelkorDsp.h"

#if ! ZELKOR_SCALAR_DSP
 #include <xsimd/xsimd.hpp>

 // xsimd's vectors of doubles for the architecture the compiler targets: SSE2 on x86-64
 // (every such processor has it, so nothing is checked at run time), NEON64 on 64-bit ARM.
 // Other targets (32-bit ARM's NEON has no doubles) take the per-sample path.
 #if XSIMD_WITH_SSE2 || XSIMD_WITH_NEON64
  #define ZELKOR_VECTOR_SATURATION 1
 #endif
#endif

namespace zelkor
{
#if ZELKOR_VECTOR_SATURATION
namespace
{
using DoubleBatch = xsimd::batch<double>;
}

const char* AnalogSvf::saturationArchitecture() noexcept
{
    return DoubleBatch::arch_type::name();
}

// xsimd's tanh is within two double ulps of std::tanh, which the rounding of the result to
// float almost always hides: the output stays within one float ulp of saturate().
void AnalogSvf::saturateBlock (float* data, int n, double drive) noexcept
{
    constexpr int lanes = (int) DoubleBatch::size;
    const DoubleBatch keep (1.0 - drive), amount (drive), preGain (kPreGain), limit (kTanhArgumentLimit);

    auto shape = [&] (DoubleBatch yf, DoubleBatch a) noexcept
    {
        return yf * keep + (xsimd::tanh (a) / preGain) * amount;
    };

    auto past = [&] (DoubleBatch a) noexcept { return ! (xsimd::abs (a) < limit); };

    int i = 0;

    // Two vectors a step, which the processor overlaps, as long as no argument needs the
    // limit (or is NaN): limiting every one would cost the common case time.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        const auto lo = DoubleBatch::load_unaligned (data + i);
        const auto hi = DoubleBatch::load_unaligned (data + i + lanes);
        const auto aLo = preGain * lo, aHi = preGain * hi;

        if (xsimd::any (past (aLo) | past (aHi)))
            break;

        shape (lo, aLo).store_unaligned (data + i);
        shape (hi, aHi).store_unaligned (data + i + lanes);
    }

    // From a runaway sample on (rare), every argument is limited.
    for (; i + lanes <= n; i += lanes)
    {
        const auto yf = DoubleBatch::load_unaligned (data + i);
        const auto a = preGain * yf;
        shape (yf, xsimd::select (past (a), xsimd::copysign (limit, a), a)).store_unaligned (data + i);
    }

    for (; i < n; ++i)
        data[i] = saturate (data[i], drive);
}
#else
const char* AnalogSvf::saturationArchitecture() noexcept
{
    return "scalar";
}

void AnalogSvf::saturateBlock (float* data, int n, double drive) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = saturate (data[i], drive);
}
#endif
} // namespace zelkor
