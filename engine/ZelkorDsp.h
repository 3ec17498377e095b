#pragma once

// Plain DSP helpers: no processor, no parameter tree, so they can be tested and
// benchmarked on raw buffers.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace juce { class AudioProcessorValueTreeState; }

namespace zelkor
{
inline constexpr int kNumSlots = 20;
inline constexpr int kMaxPathPoints = 96;

enum FilterType : int { Bell = 0, LowShelf = 1, HighShelf = 2, LowPass = 3, HighPass = 4, BandPass = 5, Notch = 6 };
enum MorphSource : int { Manual = 0, AutoSync = 1, AutoFree = 2 };
enum MorphDirection : int { Forward = 0, PingPong = 1, Backward = 2 };
enum MorphEasing : int { Linear = 0, Accelerate = 1, Decelerate = 2 };

struct PathPoint
{
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
};

inline constexpr PathPoint kDefaultPoint { 1000.0f, 0.0f, 0.707f };

struct FilterDef
{
    bool on = true;
    bool analog = true;
    int type = Bell;
    std::vector<PathPoint> points;
};

namespace dsp
{
    inline constexpr double kMinFreq = 20.0;
    inline constexpr double kMaxFreqRatio = 0.49;
    inline constexpr double kMinQ = 0.05;
    inline constexpr double kTwoPiTimesMinFreq = 125.66370614359172;

    inline double clampFreq (double freq, double sampleRate) noexcept
    {
        return freq < kMinFreq ? kMinFreq : std::min (kMaxFreqRatio * sampleRate, freq);
    }

    // True when no sample is infinite or NaN, that is none has every exponent bit set;
    // tested on the bits, which the compiler turns into a vector loop.
    inline bool allFinite (const float* data, int n) noexcept
    {
        std::uint32_t nonFinite = 0;

        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }

        return nonFinite == 0;
    }
}

// Cookbook biquad in transposed direct form II, two channels of state.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[2] {};
    double z2[2] {};

    // Magnitude at the angle w given as cos and sin of w and 2w; a denominator at or below
    // 1e-9 counts as 1, so a slot on its pole leaves the product alone.
    double magnitudeAt (double c1, double s1, double c2, double s2) const noexcept
    {
        const double dr = 1.0 + a1 * c1 + a2 * c2;
        const double di = a1 * s1 + a2 * s2;
        const double den = std::sqrt (dr * dr + di * di);

        if (! (den > 1e-9))
            return 1.0;

        const double nr = b0 + b1 * c1 + b2 * c2;
        const double ni = b1 * s1 + b2 * s2;
        return std::sqrt (nr * nr + ni * ni) / den;
    }

    void setCoeffs (int type, double freq, double q, double gainDb, double sampleRate) noexcept
    {
        const double pi2 = 6.283185307179586;
        const double w0 = freq < dsp::kMinFreq ? dsp::kTwoPiTimesMinFreq / sampleRate
                                               : pi2 * std::min (dsp::kMaxFreqRatio * sampleRate, freq) / sampleRate;
        const double Q = std::max (q, dsp::kMinQ);
        const double A = std::pow (10.0, gainDb / 40.0);
        const double cs = std::cos (w0), sn = std::sin (w0);
        const double alpha = sn / (Q + Q);

        double nb0, nb1, nb2, na0, na1, na2;

        switch (type)
        {
            case LowShelf:
            {
                const double t = 2.0 * std::sqrt (A) * alpha;
                nb0 = A * ((A + 1.0) - (A - 1.0) * cs + t);
                nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
                nb2 = A * ((A + 1.0) - (A - 1.0) * cs - t);
                na0 = (A + 1.0) + (A - 1.0) * cs + t;
                na1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
                na2 = (A + 1.0) + (A - 1.0) * cs - t;
                break;
            }
            case HighShelf:
            {
                const double t = 2.0 * std::sqrt (A) * alpha;
                nb0 = A * ((A + 1.0) + (A - 1.0) * cs + t);
                nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
                nb2 = A * ((A + 1.0) + (A - 1.0) * cs - t);
                na0 = (A + 1.0) - (A - 1.0) * cs + t;
                na1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
                na2 = (A + 1.0) - (A - 1.0) * cs - t;
                break;
            }
            case LowPass:
                nb0 = (1.0 - cs) / 2.0; nb1 = 1.0 - cs; nb2 = (1.0 - cs) / 2.0;
                na0 = 1.0 + alpha; na1 = -2.0 * cs; na2 = 1.0 - alpha;
                break;
            case HighPass:
                nb0 = (1.0 + cs) / 2.0; nb1 = -(1.0 + cs); nb2 = (1.0 + cs) / 2.0;
                na0 = 1.0 + alpha; na1 = -2.0 * cs; na2 = 1.0 - alpha;
                break;
            case BandPass:
                nb0 = alpha; nb1 = 0.0; nb2 = -alpha;
                na0 = 1.0 + alpha; na1 = -2.0 * cs; na2 = 1.0 - alpha;
                break;
            case Notch:
                nb0 = 1.0; nb1 = -2.0 * cs; nb2 = 1.0;
                na0 = 1.0 + alpha; na1 = -2.0 * cs; na2 = 1.0 - alpha;
                break;
            default: // Bell, and any unknown type
                nb0 = 1.0 + alpha * A; nb1 = -2.0 * cs; nb2 = 1.0 - alpha * A;
                na0 = 1.0 + alpha / A; na1 = -2.0 * cs; na2 = 1.0 - alpha / A;
                break;
        }

        const double r = 1.0 / na0;
        b0 = nb0 * r; b1 = nb1 * r; b2 = nb2 * r;
        a1 = na1 * r; a2 = na2 * r;
    }

    void clearState() noexcept
    {
        z1[0] = z1[1] = z2[0] = z2[1] = 0.0;
    }

    float processSample (float in, int ch) noexcept
    {
        const double x = in;
        const double y = b0 * x + z1[ch];
        z1[ch] = (b1 * x - a1 * y) + z2[ch];
        z2[ch] = b2 * x - a2 * y;
        return (float) y;
    }

    void process (float* data, int n, int ch) noexcept
    {
        double s1 = z1[ch], s2 = z2[ch];

        for (int i = 0; i < n; ++i)
        {
            const double x = data[i];
            const double y = b0 * x + s1;
            s1 = (b1 * x - a1 * y) + s2;
            s2 = b2 * x - a2 * y;
            data[i] = (float) y;
        }

        z1[ch] = s1;
        z2[ch] = s2;
    }

    // One stereo sample at a time with coefficients and states held in locals; the same
    // arithmetic per channel as processSample, two independent chains.
    struct StereoKernel
    {
        explicit StereoKernel (const Biquad& f) noexcept
            : b0 (f.b0), b1 (f.b1), b2 (f.b2), a1 (f.a1), a2 (f.a2), l1 (f.z1[0]), l2 (f.z2[0]), r1 (f.z1[1]), r2 (f.z2[1]) {}

        void step (float& left, float& right) noexcept
        {
            const double xl = left, xr = right;
            const double yl = b0 * xl + l1;
            const double yr = b0 * xr + r1;
            l1 = (b1 * xl - a1 * yl) + l2;
            r1 = (b1 * xr - a1 * yr) + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            left = (float) yl;
            right = (float) yr;
        }

        void storeStates (Biquad& f) const noexcept
        {
            f.z1[0] = l1; f.z2[0] = l2; f.z1[1] = r1; f.z2[1] = r2;
        }

        double b0, b1, b2, a1, a2;
        double l1, l2, r1, r2;
    };

    void processStereo (float* left, float* right, int n) noexcept
    {
        StereoKernel k (*this);

        for (int i = 0; i < n; ++i)
            k.step (left[i], right[i]);

        k.storeStates (*this);
    }
};

// Trapezoidal state-variable filter with a soft tanh saturation on its output.
struct AnalogSvf
{
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;
    double ic1eq[2] {};
    double ic2eq[2] {};

    static constexpr double kPreGain = 1.5;
    static constexpr double kFixedDrive = 0.18;

    // Drive grows with |gain| for bell and shelves (and negative type numbers), fixed otherwise.
    static double driveFor (int type, double gainDb) noexcept
    {
        if (type <= HighShelf)
            return std::min (0.5, std::abs (gainDb) / 18.0 * 0.5);

        return kFixedDrive;
    }

    void design (int type, double freq, double q, double gainDb, double fs) noexcept
    {
        const double fc = dsp::clampFreq (freq, fs);
        double g = std::tan (3.141592653589793 * fc / fs);
        const double Q = std::max (q, dsp::kMinQ);
        const double A = std::pow (10.0, gainDb / 40.0);
        double k = 1.0 / Q;

        switch (type)
        {
            case LowShelf:
                g = g / std::sqrt (A);
                m0 = 1.0; m1 = (A - 1.0) * k; m2 = A * A - 1.0;
                break;
            case HighShelf:
                g = g * std::sqrt (A);
                m0 = A * A; m1 = ((1.0 - A) * k) * A; m2 = 1.0 - A * A;
                break;
            case LowPass:  m0 = 0.0; m1 = 0.0; m2 = 1.0; break;
            case HighPass: m0 = 1.0; m1 = -k;  m2 = -1.0; break;
            case BandPass: m0 = 0.0; m1 = k;   m2 = 0.0; break;
            case Notch:    m0 = 1.0; m1 = -k;  m2 = 0.0; break;
            default:
                k = 1.0 / (Q * A);
                m0 = 1.0; m1 = (A * A - 1.0) * k; m2 = 0.0;
                break;
        }

        a1 = 1.0 / ((k + g) * g + 1.0);
        a2 = g * a1;
        a3 = g * a2;
    }

    void clearState() noexcept
    {
        ic1eq[0] = ic1eq[1] = ic2eq[0] = ic2eq[1] = 0.0;
    }

    // From 20 up, tanh is 1 to the last bit of a double. The vector tanh must not see more:
    // its exp converts the argument to an integer, which a NaN or a value past 9e18 overflows.
    static constexpr double kTanhArgumentLimit = 20.0;

    static double limitTanhArgument (double a) noexcept
    {
        return std::abs (a) < kTanhArgumentLimit ? a : std::copysign (kTanhArgumentLimit, a);
    }

    static float saturate (double y, double drive) noexcept
    {
        if (drive > 0.0)
        {
            const double yf = (double) (float) y;
            return (float) (yf * (1.0 - drive) + (std::tanh (limitTanhArgument (kPreGain * yf)) / kPreGain) * drive);
        }

        return (float) y;
    }

    // The saturation of a block of filter outputs already rounded to float, in place: the
    // same arithmetic as saturate(), with a vector tanh, several samples at a time.
    static void saturateBlock (float* data, int n, double drive) noexcept;

    // xsimd's name of the vector set saturateBlock was built for ("sse2", "arm64+neon" for
    // NEON64), or "scalar".
    static const char* saturationArchitecture() noexcept;

    float processSample (float in, int ch, double drive) noexcept
    {
        const double x = in;
        const double e = x - ic2eq[ch];
        const double band = a1 * ic1eq[ch] + a2 * e;
        const double low = a3 * e + (a2 * ic1eq[ch] + ic2eq[ch]);
        ic1eq[ch] = 2.0 * band - ic1eq[ch];
        ic2eq[ch] = 2.0 * low - ic2eq[ch];
        return saturate (m2 * low + (m1 * band + m0 * x), drive);
    }

    // The saturation reads only the output and the states never read it back, so a block
    // runs the linear filter first and saturates its rounded outputs in a second pass.
    void process (float* data, int n, int ch, double drive) noexcept
    {
        processLinear (data, n, ch);

        if (drive > 0.0)
            saturateBlock (data, n, drive);
    }

    void processStereo (float* left, float* right, int n, double drive) noexcept
    {
        processStereoLinear (left, right, n);

        if (drive > 0.0)
        {
            saturateBlock (left, n, drive);
            saturateBlock (right, n, drive);
        }
    }

    void processLinear (float* data, int n, int ch) noexcept
    {
        double s1 = ic1eq[ch], s2 = ic2eq[ch];

        for (int i = 0; i < n; ++i)
        {
            const double x = data[i];
            const double e = x - s2;
            const double band = a1 * s1 + a2 * e;
            const double low = a3 * e + (a2 * s1 + s2);
            s1 = 2.0 * band - s1;
            s2 = 2.0 * low - s2;
            data[i] = (float) (m2 * low + (m1 * band + m0 * x));
        }

        ic1eq[ch] = s1;
        ic2eq[ch] = s2;
    }

    // The linear filter of both channels, one stereo sample at a time: the per-sample
    // equations without the saturation, coefficients and states held in locals.
    struct StereoKernel
    {
        explicit StereoKernel (const AnalogSvf& f) noexcept
            : a1 (f.a1), a2 (f.a2), a3 (f.a3), m0 (f.m0), m1 (f.m1), m2 (f.m2),
              l1 (f.ic1eq[0]), l2 (f.ic2eq[0]), r1 (f.ic1eq[1]), r2 (f.ic2eq[1]) {}

        void step (float& left, float& right) noexcept
        {
            const double xl = left, xr = right;
            const double el = xl - l2, er = xr - r2;
            const double bl = a1 * l1 + a2 * el, br = a1 * r1 + a2 * er;
            const double lowl = a3 * el + (a2 * l1 + l2), lowr = a3 * er + (a2 * r1 + r2);
            l1 = 2.0 * bl - l1;   r1 = 2.0 * br - r1;
            l2 = 2.0 * lowl - l2; r2 = 2.0 * lowr - r2;
            left = (float) (m2 * lowl + (m1 * bl + m0 * xl));
            right = (float) (m2 * lowr + (m1 * br + m0 * xr));
        }

        void storeStates (AnalogSvf& f) const noexcept
        {
            f.ic1eq[0] = l1; f.ic2eq[0] = l2; f.ic1eq[1] = r1; f.ic2eq[1] = r2;
        }

        double a1, a2, a3, m0, m1, m2;
        double l1, l2, r1, r2;
    };

    void processStereoLinear (float* left, float* right, int n) noexcept
    {
        StereoKernel k (*this);

        for (int i = 0; i < n; ++i)
            k.step (left[i], right[i]);

        k.storeStates (*this);
    }
};

// Two filters in series over both channels, the second one sample behind the first: four
// independent chains instead of two, which the processor overlaps. Each filter's
// arithmetic is that of its own stereo loop, so the output is the same to the bit. The
// first filter's output must be final as it leaves the kernel (no saturation after it).
template <typename First, typename Second>
void processStereoInSeries (First& first, Second& second, float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;

    typename First::StereoKernel a (first);
    typename Second::StereoKernel b (second);
    a.step (left[0], right[0]);

    for (int i = 1; i < n; ++i)
    {
        a.step (left[i], right[i]);
        b.step (left[i - 1], right[i - 1]);
    }

    b.step (left[n - 1], right[n - 1]);
    a.storeStates (first);
    b.storeStates (second);
}

class MorphEngine
{
public:
    static PathPoint pointAt (const std::vector<PathPoint>& points, float m) noexcept
    {
        const auto n = (int) points.size();

        if (n == 0)
            return kDefaultPoint;

        if (n == 1)
            return points[0];

        m = ! (m > 0.0f) ? 0.0f : (m > 1.0f ? 1.0f : m);
        const float x = (float) (n - 1) * m;
        int s = (int) std::floor (x);
        s = std::clamp (s, 0, n - 2);
        const float t = x - (float) s;

        const auto& a = points[(size_t) s];
        const auto& b = points[(size_t) s + 1];
        const float fa = std::max (a.freq, 0.001f), fb = std::max (b.freq, 0.001f);
        const float qa = std::max (a.q, 0.001f), qb = std::max (b.q, 0.001f);

        return { fa * ::powf (fb / fa, t),
                 (b.gain - a.gain) * t + a.gain,
                 qa * ::powf (qb / qa, t) };
    }

    static float magnitudeFor (double freqHz, double sampleRate, const std::vector<FilterDef>& defs, float morph) noexcept
    {
        if (defs.empty())
            return 1.0f;

        const float m = morph < 0.0f ? 0.0f : (morph > 1.0f ? 1.0f : morph);
        const double w = freqHz * 6.283185307179586 / sampleRate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        double mag = 1.0;

        for (const auto& def : defs)
        {
            if (! def.on)
                continue;

            const auto p = pointAt (def.points, m);
            Biquad bq;
            bq.setCoeffs (def.type, p.freq, p.q, p.gain, sampleRate);
            mag *= bq.magnitudeAt (c1, s1, c2, s2);
        }

        return (float) mag;
    }
};

// Produces the block's morph position from the hand, the host's tempo, or a free rate.
class MorphModulator
{
public:
    void prepare (double newSampleRate, juce::AudioProcessorValueTreeState& apvts);

    void reset() noexcept { phase = 0.0f; }

    static double syncBeats (int index) noexcept
    {
        static constexpr double table[20] = { 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 3.0, 4.0 / 3.0, 1.0,
                                              1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125, 1.0 / 12.0 };
        return table[index];
    }

    float advance (int numSamples, bool held, float manualMorph, double bpm, double ppq, bool playing) noexcept
    {
        const int direction = choiceIndex (directionParam);
        const int easing = choiceIndex (easingParam);
        float x;

        if (held)
        {
            x = lastPosition;
        }
        else
        {
            const int source = choiceIndex (sourceParam);

            if (source == Manual)
            {
                x = std::isnan (manualMorph) ? 0.0f : std::clamp (manualMorph, 0.0f, 1.0f);
            }
            else
            {
                const float dt = (float) ((double) numSamples / std::max (sampleRate, 1.0));

                if (source == AutoSync)
                {
                    const double beats = syncBeats (std::clamp (choiceIndex (rateSyncParam), 0, 19));
                    const double cycles = ppq / beats;

                    // A song position that is not a number, or too far out to count in cycles,
                    // counts as none: fmod would give NaN.
                    if (playing && cycles >= 0.0 && cycles < std::numeric_limits<double>::infinity())
                    {
                        x = (float) std::fmod (cycles, 1.0);
                    }
                    else
                    {
                        // A rate past the float range is not narrowed: it drives nothing.
                        const double rate = bpm / 60.0 / beats;
                        const float r = std::abs (rate) <= (double) std::numeric_limits<float>::max() ? (float) rate : 0.0f;
                        x = movedPhase (r * dt);
                    }
                }
                else
                {
                    x = movedPhase (dt * rateHzParam->load (std::memory_order_relaxed));
                }

                phase = x;
            }

            lastPosition = x;
        }

        if (direction == Backward)
            x = 1.0f - x;
        else if (direction == PingPong)
            x = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;

        if (easing == Decelerate)
            x = 1.0f - (1.0f - x) * (1.0f - x);
        else if (easing == Accelerate)
            x = x * x;

        return std::clamp (x, 0.0f, 1.0f);
    }

    float getPhase() const noexcept { return phase; }
    float getLastPosition() const noexcept { return lastPosition; }

    // The position a hold keeps, as a restored state gives it; never during advance.
    void holdAt (float position) noexcept { lastPosition = position; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    static int choiceIndex (const std::atomic<float>* p) noexcept
    {
        return (int) p->load (std::memory_order_relaxed);
    }

    // The phase moved on by one block and wrapped to 0..1. A step that a float cannot hold
    // (a tempo or rate beyond reason, or NaN) moves nothing, as a rate of 0 does: once
    // stored, a non-finite phase would stop the morph for good.
    float movedPhase (float step) const noexcept
    {
        float x = phase + step;

        if (! std::isfinite (x))
            x = phase;

        return x - std::floor (x);
    }

    double sampleRate = 44100.0;
    float phase = 0.0f;
    float lastPosition = 0.0f;
    std::atomic<float>* sourceParam = nullptr;
    std::atomic<float>* rateSyncParam = nullptr;
    std::atomic<float>* rateHzParam = nullptr;
    std::atomic<float>* directionParam = nullptr;
    std::atomic<float>* easingParam = nullptr;
};
} // namespace zelkor
