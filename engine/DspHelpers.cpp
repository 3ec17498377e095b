/*
 * Binds the morph modulator to its parameters, gives an SSE2 version of the analog saturation
 * pass, and builds the analyzer's window, ring writes and levels. The analyzer's push fills the
 * ring on the audio thread, and computeLevels later copies it out oldest sample first, then
 * windows it, transforms it and turns it into dB.
 */
#include "Analyzer.h"
#include "Parameters.h"
#include "ZelkorDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <xsimd/xsimd.hpp>
#include <emmintrin.h>

namespace zelkor
{
void MorphModulator::prepare (double newSampleRate, juce::AudioProcessorValueTreeState& apvts)
{
    sampleRate = newSampleRate;
    // Each prepare restarts the phase at zero. The raw pointers are cached so that the audio
    // thread reads parameter values without looking them up by ID.
    phase = 0.0f;
    sourceParam = apvts.getRawParameterValue (ParamIDs::morphSource);
    rateSyncParam = apvts.getRawParameterValue (ParamIDs::morphRateSync);
    rateHzParam = apvts.getRawParameterValue (ParamIDs::morphRateHz);
    directionParam = apvts.getRawParameterValue (ParamIDs::morphDirection);
    easingParam = apvts.getRawParameterValue (ParamIDs::morphEasing);
}

// SSE2 only: every x86-64 processor has it, so the plug-in needs no check at run time.
// xsimd's tanh is within two double ulps of std::tanh, which the rounding of the result to
// float almost always hides: the output stays within one float ulp of saturate().
void AnalogSvf::saturateBlock (float* data, int n, double drive) noexcept
{
    using Batch = xsimd::batch<double, xsimd::sse2>;
    const Batch keep (1.0 - drive), amount (drive), preGain (kPreGain), limit (kTanhArgumentLimit);

    auto shape = [&] (Batch yf) noexcept
    {
        const Batch a = preGain * yf;
        // An argument at or past the limit, or NaN (whose comparison is false), is replaced by the
        // limit carrying the argument's sign.
        const Batch limited = xsimd::select (xsimd::abs (a) < limit, a, xsimd::copysign (limit, a));
        return yf * keep + (xsimd::tanh (limited) / preGain) * amount;
    };

    int i = 0;

    // Four floats a step: the low and high pairs are widened to doubles, shaped, narrowed and
    // packed back in order. The last zero to three samples go through saturate().
    for (; i + 4 <= n; i += 4)
    {
        const __m128 in = _mm_loadu_ps (data + i);
        const Batch lo = shape (_mm_cvtps_pd (in));
        const Batch hi = shape (_mm_cvtps_pd (_mm_movehl_ps (in, in)));
        _mm_storeu_ps (data + i, _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)));
    }

    for (; i < n; ++i)
        data[i] = saturate (data[i], drive);
}

Analyzer::Analyzer()
{
    window.resize (kSize);

    // Symmetric Hann over 2047 intervals, single-precision angle and cosine.
    for (int i = 0; i < kSize; ++i)
    {
        const float theta = ((float) (2 * i) * juce::MathConstants<float>::pi) / (float) (kSize - 1);
        window.set (i, (float) (0.5 - 0.5 * (double) std::cos (theta)));
    }

    float sum = 0.0f;

    for (int i = 0; i < kSize; ++i)
        sum += window[i];

    // Scales the window so that its samples sum to kSize, a mean of one. computeLevels relies on
    // this for its 0 dB reference.
    const float factor = (float) kSize / sum;

    for (int i = 0; i < kSize; ++i)
        window.set (i, window[i] * factor);

    for (auto& s : ring)
        s.store (0.0f, std::memory_order_relaxed);
}

void Analyzer::push (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    int idx = writeIndex.load (std::memory_order_relaxed);
    // Channels are averaged, not summed.
    const float divisor = (float) std::max (1, numChannels);

    for (int j = startSample; j < startSample + numSamples; ++j)
    {
        float mono = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            mono += channels[c][j];

        ring[(size_t) idx].store (mono / divisor, std::memory_order_relaxed);
        // kSize is a power of two, so masking wraps the index: 2047 + 1 becomes 0.
        idx = (idx + 1) & (kSize - 1);
    }

    writeIndex.store (idx, std::memory_order_relaxed);
}

void Analyzer::computeLevels (std::vector<float>& levels)
{
    const int w = writeIndex.load (std::memory_order_relaxed);

    // writeIndex points at the oldest sample, so the copy runs from oldest to newest.
    for (int i = 0; i < kSize; ++i)
        ordered[(size_t) i] = ring[(size_t) ((w + i) & (kSize - 1))].load (std::memory_order_relaxed);

    juce::FloatVectorOperations::multiply (ordered.data(), window.getRawDataPointer(), std::min (window.size(), kSize));

    std::copy (ordered.begin(), ordered.end(), fftData.begin());
    // The transform needs twice kSize floats of working space; the upper half is cleared.
    std::fill (fftData.begin() + kSize, fftData.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (fftData.data(), false);

    levels.resize ((size_t) kNumLevels);

    for (int k = 0; k < kNumLevels; ++k)
    {
        // With the window summing to 2048, a sine of amplitude A peaks at about 1024·A, so
        // dividing by 1024 puts a full-scale sine near 0 dB.
        const float v = fftData[(size_t) k] * (1.0f / 1024.0f);
        // A zero magnitude skips log10 and takes the floor.
        levels[(size_t) k] = v > 0.0f ? std::max (kFloorDb, 20.0f * std::log10 (v)) : kFloorDb;
    }
}
} // namespace zelkor
