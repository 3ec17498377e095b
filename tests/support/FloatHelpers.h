#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace testing_support
{
// Float ulps between two finite floats of any sign (0 when equal, also +0 against -0).
inline int64_t ulpDistance (float a, float b)
{
    auto ordered = [] (float x)
    {
        int32_t i;
        std::memcpy (&i, &x, sizeof (i));
        return i < 0 ? (int64_t) std::numeric_limits<int32_t>::min() - i : (int64_t) i;
    };

    return std::abs (ordered (a) - ordered (b));
}
} // namespace testing_support
