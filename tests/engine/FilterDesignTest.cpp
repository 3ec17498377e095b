/*
 * Tests of the zelkor filter code. They check the Biquad and AnalogSvf coefficient designs against
 * limits and analog prototypes computed here on their own, MorphEngine::pointAt interpolation
 * along a path, and MorphEngine::magnitudeFor against both measured sine gains and the prototype.
 * They also cover drive selection, bit-exact agreement of the stereo, block and per-sample loops,
 * and the vectorised saturation against per-sample saturate. The helpers work as a chain:
 * prototype gives the analog response, warpedPrototype maps a digital frequency onto it,
 * settleSamples takes the biquad's pole radius to decide how long to run first, and measureGain
 * recovers the output amplitude by a least-squares fit.
 */
#include "ZelkorDsp.h"
#include "support/FloatHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

using zelkor::AnalogSvf;
using zelkor::Biquad;
using zelkor::FilterDef;
using zelkor::MorphEngine;
using zelkor::PathPoint;
using testing_support::ulpDistance;

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// Type 9 is outside the named types and is expected to behave as a bell; the negative type, which
// shares that fallback, is added in the individual tests.
const int kTypes[] = { 0, 1, 2, 3, 4, 5, 6, 9 };

// The design limits, applied here on their own so the checks below do not borrow them.
double designedFrequency (double f, double fs)
{
    // Frequencies below 20 Hz, negative ones included, go to 20 Hz, and the top is 0.49 fs; at
    // 44.1 kHz that cap is 21609 Hz.
    return f < 20.0 ? 20.0 : std::min (0.49 * fs, f);
}

// The cookbook's analog prototypes, corner at 1 rad/s; anything unknown is a bell.
Complex prototype (int type, Complex s, double q, double gainDb)
{
    const double Q = std::max (q, 0.05);
    // A is the square root of the linear gain, so the bell at s = j gives (A/Q)/(1/(AQ)) = A²; at
    // +6 dB that is 10^(6/20) ≈ 1.995.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double rootA = std::sqrt (A);
    const Complex d = s * s + s / Q + 1.0;

    switch (type)
    {
        // The low shelf tends to A² as s tends to 0 and to 1 as s grows; the high shelf below is
        // its mirror. The low pass at s = j has magnitude Q, the band pass 1 and the notch 0.
        case 1: return A * (s * s + rootA / Q * s + A) / (A * s * s + rootA / Q * s + 1.0);
        case 2: return A * (A * s * s + rootA / Q * s + 1.0) / (s * s + rootA / Q * s + A);
        case 3: return 1.0 / d;
        case 4: return s * s / d;
        case 5: return (s / Q) / d;
        case 6: return (s * s + 1.0) / d;
        default: return (s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0);
    }
}

// Both designs are the bilinear transform of the prototype, warped to meet it at the corner.
double warpedPrototype (int type, double f, double f0, double q, double gainDb, double fs)
{
    // The tangent warp maps the designed corner to exactly 1 rad/s, so f equal to the clamped f0
    // gives omega = 1. Clamping f0 first lets out-of-range corners be compared like the design
    // does.
    const double omega = std::tan (kPi * f / fs) / std::tan (kPi * designedFrequency (f0, fs) / fs);
    return std::abs (prototype (type, Complex (0.0, omega), q, gainDb));
}

// Samples until the slowest pole of z^2 + a1 z + a2 has decayed by e^-30.
int settleSamples (int type, double f0, double q, double gainDb, double fs)
{
    Biquad b;
    b.setCoeffs (type, f0, q, gainDb, fs);
    // The complex square root covers complex-conjugate poles as well as real ones, and r is the
    // larger pole radius. With r = 0.999, −log r ≈ 0.0010005, which gives 29985 samples on top of
    // the fixed 2048; r = 0 leaves only the 2048.
    const Complex root = std::sqrt (Complex (b.a1 * b.a1 - 4.0 * b.a2, 0.0));
    const double r = std::max (std::abs ((-b.a1 + root) / 2.0), std::abs ((-b.a1 - root) / 2.0));
    return 2048 + (r > 0.0 ? (int) std::ceil (30.0 / -std::log (r)) : 0);
}

// Gain of the steady sine that comes out: a least-squares fit of sine and cosine at the
// input frequency, which needs no whole number of periods in the window.
template <typename Process>
double measureGain (Process&& process, double f, double fs, double amplitude, int settle)
{
    // The window holds at least 8192 samples and at least eight periods; a 36 Hz sine at 44.1 kHz
    // needs 8 × 44100 / 36 = 9800.
    const int window = std::max (8192, (int) std::ceil (8.0 * fs / f));
    const int total = settle + window;
    const double w = 2.0 * kPi * f / fs;
    std::vector<float> data ((size_t) total);

    for (int i = 0; i < total; ++i)
        data[(size_t) i] = (float) (amplitude * std::sin (w * i));

    // The filter runs over settle and window in one pass from its rest state, and only the window
    // is fitted afterwards.
    process (data.data(), total);

    // These are the normal equations for y ≈ a·sin + b·cos over the window. The window is not a
    // whole number of periods, so sc is not zero and ss differs from cc. The full 2×2 solve by
    // Cramer's rule is therefore needed before the amplitude hypot(a, b) is scaled back by the
    // input amplitude.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (int i = settle; i < total; ++i)
    {
        const double s = std::sin (w * i), c = std::cos (w * i), y = data[(size_t) i];
        ss += s * s; cc += c * c; sc += s * c; ys += y * s; yc += y * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b) / amplitude;
}

FilterDef slot (int type, PathPoint p, bool analog = false, bool on = true)
{
    // This builds a filter definition with a one-point path, so any morph value gives that point.
    return { on, analog, type, { p } };
}

std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The comparison is bytewise, so +0 and −0 count as different and identical NaN bit patterns
    // count as equal.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Ratios of test frequency to corner: two below, one at and two above.
const double kRatios[] = { 0.3, 0.8, 1.0, 1.25, 3.0 };

class TypeAndRate : public ::testing::TestWithParam<std::tuple<int, double>> {};

std::string typeAndRateName (const ::testing::TestParamInfo<std::tuple<int, double>>& info)
{
    const int type = std::get<0> (info.param);
    // A negative type is spelled out as "Minus", since a test name cannot contain '-'; type 9 at
    // 44100 becomes "Type9_44100Hz".
    return (type < 0 ? "TypeMinus" + std::to_string (-type) : "Type" + std::to_string (type))
         + "_" + std::to_string ((int) std::get<1> (info.param)) + "Hz";
}
} // namespace

//==============================================================================
TEST (LivePoint, PointAtCases)
{
    const std::vector<PathPoint> three { { 100.0f, -6.0f, 0.5f }, { 1000.0f, 0.0f, 2.0f }, { 10000.0f, 6.0f, 8.0f } };
    const std::vector<PathPoint> odd { { 0.0f, 3.0f, -2.0f }, { 1000.0f, -3.0f, 4.0f } };

    struct Case
    {
        const char* name;
        std::vector<PathPoint> points;
        float m;
        PathPoint expected;
        bool exact;
    };

    // Worked case at m = 0.25, halfway along the first segment: the frequency is √(100 × 1000) ≈
    // 316.23, the gain is linear at −3, and Q is √(0.5 × 2) = 1. For the odd path, 0 Hz and Q −2
    // are raised to 0.001, which gives √(0.001 × 1000) = 1 Hz and √(0.001 × 4) ≈ 0.0632.
    const Case cases[] = {
        { "empty path", {}, 0.4f, { 1000.0f, 0.0f, 0.707f }, true },
        { "one point is returned unchanged", { { 0.0f, 40.0f, -1.0f } }, 0.7f, { 0.0f, 40.0f, -1.0f }, true },
        { "middle of three", three, 0.5f, three[1], true },
        { "below 0 is the first", three, -0.2f, three[0], true },
        { "NaN is the first", three, std::nanf (""), three[0], true },
        { "1 is the last", three, 1.0f, three[2], false },
        { "above 1 is the last", three, 7.0f, three[2], false },
        { "geometric frequency and Q, linear gain", three, 0.25f, { 316.22777f, -3.0f, 1.0f }, false },
        { "second segment", three, 0.75f, { 3162.2777f, 3.0f, 4.0f }, false },
        { "zero frequency and negative Q count as 0.001", odd, 0.5f, { 1.0f, 0.0f, 0.063245553f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = MorphEngine::pointAt (c.points, c.m);

        // Endpoints below 0, NaN and single points must come back bit for bit. Interpolated
        // results and the m ≥ 1 end get a relative tolerance of 2e-6 instead.
        if (c.exact)
        {
            EXPECT_EQ (p.freq, c.expected.freq);
            EXPECT_EQ (p.gain, c.expected.gain);
            EXPECT_EQ (p.q, c.expected.q);
        }
        else
        {
            EXPECT_NEAR (p.freq, c.expected.freq, 2e-6f * c.expected.freq);
            EXPECT_NEAR (p.gain, c.expected.gain, 2e-6f);
            EXPECT_NEAR (p.q, c.expected.q, 2e-6f * c.expected.q);
        }
    }
}

//==============================================================================
// Out-of-range inputs must give exactly the design at the limit, in both designs.
TEST (FilterDesign, LimitsOfFrequencyQAndType)
{
    struct Case
    {
        const char* name;
        int type;
        double freq, q, gain, fs;
        int designedType;
        double designedFreq, designedQ;
    };

    const Case cases[] = {
        { "10 Hz is designed at 20 Hz", 3, 10.0, 0.707, 0.0, 44100.0, 3, 20.0, 0.707 },
        { "-50 Hz is designed at 20 Hz", 0, -50.0, 1.0, 6.0, 48000.0, 0, 20.0, 1.0 },
        { "30 kHz at 44.1 kHz is designed at 21609 Hz", 4, 30000.0, 0.707, 0.0, 44100.0, 4, 21609.0, 0.707 },
        { "a bell at 30 kHz too", 0, 30000.0, 2.0, -6.0, 44100.0, 0, 21609.0, 2.0 },
        { "Q 0.01 is designed as Q 0.05", 5, 1000.0, 0.01, 0.0, 48000.0, 5, 1000.0, 0.05 },
        { "a negative Q likewise", 1, 500.0, -3.0, 6.0, 48000.0, 1, 500.0, 0.05 },
        { "type 9 is a bell", 9, 1000.0, 1.0, 6.0, 48000.0, 0, 1000.0, 1.0 },
        { "type -1 is a bell", -1, 1000.0, 1.0, -6.0, 48000.0, 0, 1000.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Biquad got, want;
        got.setCoeffs (c.type, c.freq, c.q, c.gain, c.fs);
        want.setCoeffs (c.designedType, c.designedFreq, c.designedQ, c.gain, c.fs);

        // Every coefficient is compared within EXPECT_DOUBLE_EQ's four ulps.
        for (auto [g, w] : { std::pair { got.b0, want.b0 }, { got.b1, want.b1 }, { got.b2, want.b2 },
                             { got.a1, want.a1 }, { got.a2, want.a2 } })
            EXPECT_DOUBLE_EQ (g, w);

        AnalogSvf agot, awant;
        agot.design (c.type, c.freq, c.q, c.gain, c.fs);
        awant.design (c.designedType, c.designedFreq, c.designedQ, c.gain, c.fs);

        for (auto [g, w] : { std::pair { agot.a1, awant.a1 }, { agot.a2, awant.a2 }, { agot.a3, awant.a3 },
                             { agot.m0, awant.m0 }, { agot.m1, awant.m1 }, { agot.m2, awant.m2 } })
            EXPECT_DOUBLE_EQ (g, w);
    }
}

TEST (FilterDesign, NewFiltersPassThroughAndDesignKeepsStates)
{
    Biquad b;
    AnalogSvf a;
    const auto in = noise (64, 1.0f, 7);
    // The defaults must pass input through unchanged on either channel before any design call.
    auto outB = in, outA = in;
    b.process (outB.data(), 64, 0);
    a.process (outA.data(), 64, 1, 0.0);
    EXPECT_TRUE (sameBits (outB, in));
    EXPECT_TRUE (sameBits (outA, in));

    b.setCoeffs (0, 1000.0, 1.0, 6.0, 48000.0);
    b.process (outB.data(), 64, 1);
    // A redesign must keep the per-channel state, so coefficient changes between blocks continue
    // the signal instead of restarting it.
    const double z1 = b.z1[1], z2 = b.z2[1];
    b.setCoeffs (3, 200.0, 4.0, 0.0, 96000.0);
    EXPECT_EQ (b.z1[1], z1);
    EXPECT_EQ (b.z2[1], z2);

    a.design (1, 300.0, 0.7, 6.0, 48000.0);
    a.process (outA.data(), 64, 0, 0.0);
    const double i1 = a.ic1eq[0], i2 = a.ic2eq[0];
    a.design (6, 3000.0, 2.0, 0.0, 44100.0);
    EXPECT_EQ (a.ic1eq[0], i1);
    EXPECT_EQ (a.ic2eq[0], i2);
}

TEST (FilterDesign, DriveFollowsTypeAndGain)
{
    struct Case
    {
        int type;
        double gain, drive;
    };

    // The table encodes |gain| / 36 up to 0.5 for the bell, the shelves and type −1: −9 dB gives
    // 0.25, and −24 dB is held at 0.5. Types 3 to 6 and 9 take 0.18 whatever the gain.
    const Case cases[] = {
        { 0, 0.0, 0.0 }, { 1, 0.0, 0.0 }, { 2, 0.0, 0.0 },
        { 0, 12.0, 1.0 / 3.0 }, { 0, 18.0, 0.5 }, { 0, -24.0, 0.5 }, { 1, -9.0, 0.25 }, { 2, 3.0, 1.0 / 12.0 },
        { 3, 0.0, 0.18 }, { 4, 12.0, 0.18 }, { 5, -24.0, 0.18 }, { 6, 3.0, 0.18 },
        { 9, 0.0, 0.18 }, { 9, 12.0, 0.18 }, { -1, 9.0, 0.25 }, { -1, 0.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (AnalogSvf::driveFor (c.type, c.gain), c.drive) << "type " << c.type << ", " << c.gain << " dB";
}

//==============================================================================
class DigitalResponse : public TypeAndRate {};

// A steady sine through the biquad comes out at the level magnitudeFor predicts.
TEST_P (DigitalResponse, SineLevelMatchesMagnitudeFor)
{
    const auto [type, fs] = GetParam();

    for (double f0 : { 120.0, 1000.0, 9000.0 })
        for (double q : { 0.5, 4.0 })
            for (double gain : { -9.0, 6.0 })
            {
                const std::vector<FilterDef> defs { slot (type, { (float) f0, (float) gain, (float) q }) };
                // The settle time uses the same float-rounded values the design below sees, so the
                // pole radius matches the filter being measured.
                const int settle = settleSamples (type, (float) f0, (float) q, (float) gain, fs);

                for (double ratio : kRatios)
                {
                    const double f = f0 * ratio;
                    // A fresh biquad for each ratio, so every measurement starts from rest.
                    Biquad b;
                    b.setCoeffs (type, (float) f0, (float) q, (float) gain, fs);
                    const double measured = measureGain ([&b] (float* d, int n) { b.process (d, n, 0); }, f, fs, 0.5, settle);
                    const double expected = MorphEngine::magnitudeFor (f, fs, defs, 0.0f);

                    // The tolerance is absolute below unity gain and relative above it.
                    EXPECT_NEAR (measured, expected, 2e-5 * std::max (1.0, expected))
                        << "f0 " << f0 << " Q " << q << " gain " << gain << " at " << f << " Hz";
                }
            }
}

// magnitudeFor against the warped analog prototype, evaluated here on its own, over a dense
// grid that includes frequencies and Qs outside the design limits.
TEST_P (DigitalResponse, MagnitudeForMatchesCookbookPrototype)
{
    const auto [type, fs] = GetParam();

    for (double f0 : { 10.0, 120.0, 1000.0, 9000.0, 30000.0 })
        for (double q : { 0.01, 0.707, 4.0 })
            for (double gain : { -9.0, 0.0, 6.0 })
            {
                const std::vector<FilterDef> defs { slot (type, { (float) f0, (float) gain, (float) q }) };

                for (int i = 0; i < 48; ++i)
                {
                    // 48 log-spaced frequencies run from 10 Hz (i = 0) to 0.48 fs (i = 47), which
                    // is 21168 Hz at 44.1 kHz.
                    const double f = 10.0 * std::pow (0.48 * fs / 10.0, i / 47.0);
                    // The corner goes through float here too, matching the float stored in the
                    // path point.
                    const double expected = warpedPrototype (type, f, (float) f0, (float) q, (float) gain, fs);
                    const double got = MorphEngine::magnitudeFor (f, fs, defs, 0.5f);

                    EXPECT_NEAR (got, expected, 1e-6 * expected + 1e-7)
                        << "f0 " << f0 << " Q " << q << " gain " << gain << " at " << f << " Hz";
                }
            }
}

INSTANTIATE_TEST_SUITE_P (AllTypes, DigitalResponse,
                          ::testing::Combine (::testing::ValuesIn (kTypes), ::testing::Values (44100.0, 96000.0)),
                          typeAndRateName);

TEST (MagnitudeFor, PatchCases)
{
    const double fs = 48000.0;
    const PathPoint bell6 { 1000.0f, 6.0f, 1.0f };

    struct Case
    {
        const char* name;
        std::vector<FilterDef> defs;
        double freq;
        float morph;
        double expected, tolerance;
    };

    // Two +3 dB bells multiply to 1.4125² ≈ 1.995, the same as one +6 dB bell. The low shelf at 1
    // Hz approaches its full 10^(9/20) ≈ 2.818. At morph 1.5 the last point, a −6 dB bell at 4
    // kHz, gives 0.501.
    const Case cases[] = {
        { "empty patch", {}, 1000.0, 0.0f, 1.0, 0.0 },
        { "every slot off", { slot (0, bell6, false, false), slot (6, bell6, true, false) }, 1000.0, 0.0f, 1.0, 0.0 },
        { "bell +6 dB at its centre", { slot (0, bell6) }, 1000.0, 0.0f, 1.9952623, 1e-6 },
        { "analog slots count with their cookbook design", { slot (0, bell6, true) }, 1000.0, 0.0f, 1.9952623, 1e-6 },
        { "unknown type is a bell", { slot (9, { 250.0f, -12.0f, 3.0f }) }, 250.0, 0.0f, 0.25118864, 1e-6 },
        { "two bells +3 dB", { slot (0, { 2000.0f, 3.0f, 2.0f }), slot (0, { 2000.0f, 3.0f, 2.0f }) }, 2000.0, 0.0f, 1.9952623, 1e-6 },
        { "off slots are skipped", { slot (0, bell6), slot (3, { 100.0f, 0.0f, 0.7f }, false, false) }, 1000.0, 0.0f, 1.9952623, 1e-6 },
        { "low shelf +9 dB towards 0 Hz", { slot (1, { 2000.0f, 9.0f, 0.707f }) }, 1.0, 0.0f, 2.8183829, 1e-5 },
        { "notch at its centre", { slot (6, { 3000.0f, 0.0f, 1.0f }) }, 3000.0, 0.0f, 0.0, 1e-7 },
        { "band pass 0 dB at its centre, whatever the gain", { slot (5, { 2000.0f, 12.0f, 3.0f }) }, 2000.0, 0.0f, 1.0, 1e-6 },
        // A pole on the unit circle: the denominator vanishes at the corner and the slot counts as 1.
        { "vanishing denominator counts as 1", { slot (0, bell6), slot (3, { 1000.0f, 0.0f, 1e12f }) }, 1000.0, 0.0f, 1.9952623, 1e-6 },
        { "morph below 0 is the first point", { { true, false, 0, { bell6, { 4000.0f, -6.0f, 1.0f } } } }, 1000.0, -0.5f, 1.9952623, 1e-6 },
        { "morph above 1 is the last point", { { true, false, 0, { bell6, { 4000.0f, -6.0f, 1.0f } } } }, 4000.0, 1.5f, 0.50118723, 1e-6 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MorphEngine::magnitudeFor (c.freq, fs, c.defs, c.morph), c.expected, c.tolerance) << c.name;

    // Just above the threshold the same low pass is counted, and it is huge.
    const std::vector<FilterDef> sharp { slot (3, { 1000.0f, 0.0f, 1e6f }) };
    // A Q of 1e6 keeps the denominator above the threshold, and at its corner the low pass gives
    // about Q.
    EXPECT_GT (MorphEngine::magnitudeFor (1000.0, fs, sharp, 0.0f), 1e5f);
}

//==============================================================================
class AnalogResponse : public TypeAndRate {};

// At small amplitude the saturation is negligible and the filter is the warped prototype.
TEST_P (AnalogResponse, SmallSignalMatchesWarpedPrototype)
{
    const auto [type, fs] = GetParam();

    for (double f0 : { 120.0, 1000.0, 9000.0 })
        for (double q : { 0.5, 4.0 })
            for (double gain : { -9.0, 6.0 })
            {
                // The settle time comes from the biquad's poles, since both designs share the same
                // warped prototype.
                const int settle = settleSamples (type, f0, q, gain, fs);

                for (double ratio : kRatios)
                {
                    const double f = f0 * ratio;
                    AnalogSvf a;
                    a.design (type, f0, q, gain, fs);
                    const double drive = AnalogSvf::driveFor (type, gain);
                    // A 1e-3 amplitude keeps the saturation in its linear region, so the measured
                    // gain is the linear filter's.
                    const double measured = measureGain ([&] (float* d, int n) { a.process (d, n, 0, drive); }, f, fs, 1e-3, settle);
                    const double expected = warpedPrototype (type, f, f0, q, gain, fs);

                    EXPECT_NEAR (measured, expected, 2e-5 * std::max (1.0, expected))
                        << "f0 " << f0 << " Q " << q << " gain " << gain << " at " << f << " Hz";
                }
            }
}

INSTANTIATE_TEST_SUITE_P (AllTypes, AnalogResponse,
                          ::testing::Combine (::testing::ValuesIn (kTypes), ::testing::Values (44100.0, 96000.0)),
                          typeAndRateName);

// The prototype's landmarks: bell gain at the centre, shelves towards the band edge,
// pass types at the corner, the notch's depth.
TEST (AnalogDesign, PrototypeLandmarks)
{
    const double fs = 48000.0;

    struct Case
    {
        const char* name;
        int type;
        double f0, q, gain, f, expected, relTolerance;
    };

    // Shelf cases are measured far from the corner, at 20 Hz or 21.6 kHz, so the looser 1e-3
    // tolerance allows for the shelf not yet being fully flat there.
    const Case cases[] = {
        { "bell +9 dB at its centre", 0, 1000.0, 1.5, 9.0, 1000.0, 2.8183829, 1e-4 },
        { "bell -12 dB at its centre", 0, 3000.0, 0.7, -12.0, 3000.0, 0.25118864, 1e-4 },
        { "unknown type as a bell", 9, 500.0, 2.0, 6.0, 500.0, 1.9952623, 1e-4 },
        { "low shelf +6 dB towards 0 Hz", 1, 2000.0, 0.707, 6.0, 20.0, 1.9952623, 1e-3 },
        { "low shelf -9 dB towards 0 Hz", 1, 2000.0, 0.707, -9.0, 20.0, 0.35481339, 1e-3 },
        { "low shelf +6 dB towards Nyquist", 1, 200.0, 0.707, 6.0, 21600.0, 1.0, 1e-3 },
        { "high shelf +6 dB towards Nyquist", 2, 1000.0, 0.707, 6.0, 21600.0, 1.9952623, 1e-3 },
        { "high shelf -9 dB towards Nyquist", 2, 1000.0, 0.707, -9.0, 21600.0, 0.35481339, 1e-3 },
        { "high shelf +6 dB towards 0 Hz", 2, 5000.0, 0.707, 6.0, 20.0, 1.0, 1e-3 },
        { "low pass at its corner is Q", 3, 1000.0, 2.0, 0.0, 1000.0, 2.0, 1e-4 },
        { "high pass at its corner is Q", 4, 5000.0, 0.707, 0.0, 5000.0, 0.707, 1e-4 },
        { "band pass 0 dB at its centre", 5, 2000.0, 3.0, 12.0, 2000.0, 1.0, 1e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AnalogSvf a;
        a.design (c.type, c.f0, c.q, c.gain, fs);
        const double drive = AnalogSvf::driveFor (c.type, c.gain);
        const int settle = settleSamples (c.type, c.f0, c.q, c.gain, fs);
        const double measured = measureGain ([&] (float* d, int n) { a.process (d, n, 0, drive); }, c.f, fs, 1e-3, settle);
        EXPECT_NEAR (measured, c.expected, c.relTolerance * c.expected);
    }

    AnalogSvf notch;
    notch.design (6, 1000.0, 1.0, 0.0, fs);
    // The notch is driven at 0.18 directly, which is the fixed drive the drive table gives type 6.
    const double depth = measureGain ([&] (float* d, int n) { notch.process (d, n, 0, 0.18); }, 1000.0, fs, 1e-3,
                                      settleSamples (6, 1000.0, 1.0, 0.0, fs));
    EXPECT_LT (depth, 1e-4); // deeper than -80 dB
}

// With A = 1 the bell's and shelves' band and low weights are 0 and the drive is 0.
TEST (AnalogDesign, ZeroDbBellAndShelvesPassBitIdentically)
{
    const auto in = noise (4096, 2.0f, 11);

    // Type −1 is included because it falls back to a bell. Q and f0 span the design limits.
    for (int type : { 0, 1, 2, -1 })
        for (double f0 : { 20.0, 1000.0, 20000.0 })
            for (double q : { 0.05, 0.707, 12.0 })
            {
                AnalogSvf a;
                a.design (type, f0, q, 0.0, 44100.0);
                const double drive = AnalogSvf::driveFor (type, 0.0);
                EXPECT_EQ (drive, 0.0);

                auto left = in, right = in;
                // The right channel is the reversed input, so a mix-up between channels would not
                // go unnoticed.
                std::reverse (right.begin(), right.end());
                const auto rightIn = right;
                a.processStereo (left.data(), right.data(), (int) in.size(), drive);
                EXPECT_TRUE (sameBits (left, in)) << "type " << type << " f0 " << f0 << " Q " << q;
                EXPECT_TRUE (sameBits (right, rightIn)) << "type " << type << " f0 " << f0 << " Q " << q;
            }
}

//==============================================================================
// The one-pass stereo loop and the block loop must be the per-sample equations exactly.
TEST (FilterDesign, BlockAndStereoLoopsMatchPerSampleEquations)
{
    const int n = 777;

    for (int type : kTypes)
        for (double gain : { -15.0, 0.0, 12.0 })
            for (bool analog : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << "type " << type << " gain " << gain << (analog ? " analog" : " digital"));

                Biquad bStereo, bBlock, bSample;
                AnalogSvf aStereo, aBlock, aSample;
                const double drive = AnalogSvf::driveFor (type, gain);

                // The three blocks redesign at 150, 600 and 1350 Hz without resetting, so later
                // blocks also check that all three loops carry state across a redesign the same
                // way.
                for (int block = 0; block < 3; ++block)
                {
                    const double f0 = 150.0 * (block + 1) * (block + 1);

                    for (auto* b : { &bStereo, &bBlock, &bSample })
                        b->setCoeffs (type, f0, 0.9, gain, 48000.0);

                    for (auto* a : { &aStereo, &aBlock, &aSample })
                        a->design (type, f0, 0.9, gain, 48000.0);

                    // Loud enough that the saturation bends the signal.
                    const auto left = noise (n, 1.5f, 100u + (unsigned) block);
                    const auto right = noise (n, 1.5f, 200u + (unsigned) block);
                    auto sl = left, sr = right, bl = left, br = right, pl = left, pr = right;

                    if (analog)
                    {
                        aStereo.processStereo (sl.data(), sr.data(), n, drive);
                        aBlock.process (bl.data(), n, 0, drive);
                        aBlock.process (br.data(), n, 1, drive);

                        for (auto& x : pl) x = aSample.processSample (x, 0, drive);
                        for (auto& x : pr) x = aSample.processSample (x, 1, drive);
                    }
                    else
                    {
                        bStereo.processStereo (sl.data(), sr.data(), n);
                        bBlock.process (bl.data(), n, 0);
                        bBlock.process (br.data(), n, 1);

                        for (auto& x : pl) x = bSample.processSample (x, 0);
                        for (auto& x : pr) x = bSample.processSample (x, 1);
                    }

                    EXPECT_TRUE (sameBits (sl, pl));
                    EXPECT_TRUE (sameBits (sr, pr));
                    EXPECT_TRUE (sameBits (bl, pl));
                    EXPECT_TRUE (sameBits (br, pr));

                    // At 0 dB the bell and the shelves pass the input unchanged, so the filters
                    // are checked for an audible effect only when the gain is not zero.
                    if (gain != 0.0)
                    {
                        EXPECT_FALSE (sameBits (pl, left)); // the filter did something
                    }
                }
            }
}

//==============================================================================
// The vector saturation pass against the per-sample saturation: every drive the designs
// can give, outputs from the linear region deep into the flat part of the curve (and past
// the point where the vector tanh switches from its polynomial to its exponential form),
// at every start alignment and with every tail length.
TEST (AnalogSaturation, VectorPassMatchesPerSampleSaturation)
{
    std::vector<float> values;

    for (int i = -6000; i <= 6000; ++i)
        values.push_back (std::sinh ((float) i / 1000.0f) * 0.8f);   // densest around 0, up to about 161

    for (float edge : { 0.625f / 1.5f, 19.0f / 1.5f, 22.0f / 1.5f })   // kernel switch, exp saturating in double
        for (int k = -40; k <= 40; ++k)
            for (float sign : { 1.0f, -1.0f })
                values.push_back (sign * edge * (1.0f + (float) k * 1e-7f));

    // Huge values, tiny values and zeros of both signs must give finite results within one ulp
    // too.
    for (float big : { 1e3f, 1e6f, 1e20f, 3e38f, 1e-20f, 1e-37f, 0.0f })
        for (float sign : { 1.0f, -1.0f })
            values.push_back (sign * big);

    std::mt19937 rng (77);
    // The shuffle gives neighbouring elements unrelated magnitudes, so one vector mixes inputs
    // from different branches.
    std::shuffle (values.begin(), values.end(), rng);

    const double drives[] = { 1.0 / 36.0, 1.0 / 6.0, AnalogSvf::kFixedDrive, 0.25, 1.0 / 3.0, 0.5,
                              AnalogSvf::driveFor (zelkor::Bell, 7.3), AnalogSvf::driveFor (zelkor::LowShelf, -0.01) };

    for (double drive : drives)
    {
        SCOPED_TRACE (::testing::Message() << "drive " << drive);
        int64_t worst = 0;
        size_t inexact = 0;

        // Dropping 0 to 3 leading values changes both the start alignment and the tail length, and
        // element i here matches values[i + offset].
        for (size_t offset = 0; offset < 4; ++offset)
        {
            std::vector<float> data (values.begin() + (long) offset, values.end());
            AnalogSvf::saturateBlock (data.data(), (int) data.size(), drive);

            for (size_t i = 0; i < data.size(); ++i)
            {
                const float expected = AnalogSvf::saturate (values[i + offset], drive);
                ASSERT_TRUE (std::isfinite (data[i])) << values[i + offset];
                const auto d = ulpDistance (data[i], expected);
                worst = std::max (worst, d);
                inexact += d != 0 ? 1 : 0;
                ASSERT_LE (d, 1) << "input " << values[i + offset] << ": " << data[i] << " against " << expected;
            }
        }

        // A tanh off by more than rounding would show as a scatter of 1-ulp misses.
        EXPECT_LE (inexact, values.size() / 10000) << "worst " << worst;
    }

    // Short blocks run the tail alone; infinities and NaN come out as the per-sample form gives them.
    for (int n = 0; n <= 9; ++n)
    {
        std::vector<float> data { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), 0.4f, -2.0f, 9.0f, 0.01f, -0.3f, 1.0f };
        const auto input = data;
        AnalogSvf::saturateBlock (data.data(), n, 0.5);

        for (int i = 0; i < 9; ++i)
        {
            const float expected = i < n ? AnalogSvf::saturate (input[(size_t) i], 0.5) : input[(size_t) i];

            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (data[(size_t) i])) << "n " << n << " i " << i;
            else
                EXPECT_EQ (data[(size_t) i], expected) << "n " << n << " i " << i;
        }
    }
}
