/*
 * Makes test signals, measures them and compares processed audio with its input: level, finiteness
 * and per-sample difference over whole buffers, and band gain and band level from averaged power
 * spectra. BandAnalyser does all its spectral work in the constructor. It feeds half-overlapped
 * Hann frames of one channel of both buffers through a private radix-2 FFT into two running power
 * sums, and its queries only add up bins of those sums. writeFloatWav writes a buffer out as a
 * 32-bit float WAV file.
 */
#include "SignalTools.h"

#include <cmath>
#include <complex>
#include <limits>

namespace zelkor::host
{

void fillTestSignal (juce::AudioBuffer<float>& buffer, SignalKind kind, double sampleRate,
                     double frequency, double rmsDb, juce::int64 seed)
{
    // dBFS to linear RMS: -20 dB gives 0.1.
    const auto rms = std::pow (10.0, rmsDb / 20.0);
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (kind == SignalKind::sine)
    {
        // A sine's RMS is its peak over sqrt (2), so -20 dB gives a peak of about 0.141.
        const auto amplitude = rms * std::sqrt (2.0);
        // Phase step per sample: 1 kHz at 48 kHz is about 0.131 rad. Every channel starts at phase
        // 0, so all channels carry the same sine.
        const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, (float) (amplitude * std::sin (step * (double) i)));

        return;
    }

    // Uniform noise in [-a, a] has an RMS of a / sqrt (3).
    const auto peak = rms * std::sqrt (3.0);
    juce::Random random (seed);

    // Samples outer, channels inner: one generator's sequence is dealt out across the channels in
    // turn, so the same seed and channel count always give the same buffer.
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, (float) (peak * (2.0 * random.nextDouble() - 1.0)));
}

double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    // An empty or reversed range counts as silence.
    if (end <= start)
        return -std::numeric_limits<double>::infinity();

    const auto* data = buffer.getReadPointer (channel);
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) data[i] * (double) data[i];

    const auto meanSquare = sum / (double) (end - start);

    // A NaN or infinite sample makes the mean square non-finite; NaN keeps that apart from
    // silence.
    if (! std::isfinite (meanSquare))
        return std::numeric_limits<double>::quiet_NaN();

    // Ten times log10 of the mean square: a full-scale sine, with mean square 0.5, reads about -3
    // dB.
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : -std::numeric_limits<double>::infinity();
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                return false;
    }

    return true;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    jassert (a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples());
    // Equal or empty buffers give 0; once a NaN has set infinity, jmax keeps it there for the rest
    // of the scan.
    float result = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto difference = std::abs (a.getSample (ch, i) - b.getSample (ch, i));

            // A NaN on either side is as far apart as samples get.
            result = std::isnan (difference) ? std::numeric_limits<float>::infinity()
                                             : juce::jmax (result, difference);
        }

    return result;
}

//==============================================================================
namespace
{
    // Iterative radix-2 forward transform in place; the size must be a power of two, as fftSize
    // (4096) is.
    void fftInPlace (std::vector<std::complex<double>>& data)
    {
        const auto n = data.size();

        // Bit-reversal reorder: j is i with its bits reversed, stepped by adding one from the top
        // bit down. For n = 8, i = 1 pairs with 4 and i = 3 with 6, and i < j swaps each pair
        // once.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;

            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;

            j ^= bit;

            if (i < j)
                std::swap (data[i], data[j]);
        }

        // Butterflies over blocks of 2, 4, ... n points; the twiddle w starts at 1 and turns by
        // exp (-2 pi i / length) for each k.
        for (size_t length = 2; length <= n; length <<= 1)
        {
            const auto angle = -juce::MathConstants<double>::twoPi / (double) length;
            const std::complex<double> step (std::cos (angle), std::sin (angle));

            for (size_t start = 0; start < n; start += length)
            {
                std::complex<double> w (1.0, 0.0);

                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = data[start + k];
                    const auto odd = data[start + k + length / 2] * w;
                    data[start + k] = even + odd;
                    data[start + k + length / 2] = even - odd;
                    w *= step;
                }
            }
        }
    }

    void accumulatePower (const float* samples, const std::vector<double>& window,
                          std::vector<std::complex<double>>& scratch, std::vector<double>& power)
    {
        // Reads window.size() samples from samples, so the caller must leave that many in the
        // buffer.
        for (size_t i = 0; i < window.size(); ++i)
            scratch[i] = { (double) samples[i] * window[i], 0.0 };

        fftInPlace (scratch);

        // Only bins 0 to fftSize / 2 are summed, since for real input the upper half mirrors them.
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (scratch[k]);
    }
}

BandAnalyser::BandAnalyser (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            int channel, int startSample, double rate)
    : inputPower (fftSize / 2 + 1), outputPower (fftSize / 2 + 1), sampleRate (rate)
{
    std::vector<double> window (fftSize);

    for (int i = 0; i < fftSize; ++i)
    {
        // Periodic Hann, divided by fftSize and not fftSize - 1; windowPower, the sum of its
        // squares, comes to 3 * 4096 / 8 = 1536.
        window[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / fftSize);
        windowPower += window[(size_t) i] * window[(size_t) i];
    }

    std::vector<std::complex<double>> scratch (fftSize);
    const auto end = juce::jmin (input.getNumSamples(), output.getNumSamples());

    // Frames hop by half a frame and stop before passing the shorter buffer: 48000 samples from 0
    // give 22 frames, and fewer than fftSize samples give none.
    for (int start = startSample; start + fftSize <= end; start += fftSize / 2)
    {
        accumulatePower (input.getReadPointer (channel, start), window, scratch, inputPower);
        accumulatePower (output.getReadPointer (channel, start), window, scratch, outputPower);
        ++frames;
    }
}

double BandAnalyser::sumBins (const std::vector<double>& power, double lowHz, double highHz) const
{
    double sum = 0.0;

    // Bin 0, the DC term, is never counted. Bins lie sampleRate / 4096 apart, about 11.7 Hz at 48
    // kHz, so 1000 to 2000 Hz takes bins 86 to 170.
    for (size_t k = 1; k < power.size(); ++k)
    {
        const auto centre = (double) k * sampleRate / fftSize;

        if (centre >= lowHz && centre <= highHz)
            sum += power[k];
    }

    return sum;
}

double BandAnalyser::gainDb (double lowHz, double highHz) const
{
    const auto in = sumBins (inputPower, lowHz, highHz);
    const auto out = sumBins (outputPower, lowHz, highHz);

    // NaN when the input had no power in the band. Window and frame count cancel in the ratio, so
    // no scaling is needed.
    if (in <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();

    return out > 0.0 ? 10.0 * std::log10 (out / in) : -std::numeric_limits<double>::infinity();
}

double BandAnalyser::outputLevelDb (double lowHz, double highHz) const
{
    // One-sided bins count twice; Parseval with the window's power gives the mean square.
    const auto meanSquare = 2.0 * sumBins (outputPower, lowHz, highHz) / ((double) fftSize * windowPower * frames);
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : -std::numeric_limits<double>::infinity();
}

//==============================================================================
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    // The stream appends to an existing file, so it is rewound and cut to empty first.
    out.setPosition (0);
    out.truncate();

    const auto numChannels = (juce::uint32) buffer.getNumChannels();
    const auto numSamples = (juce::uint32) buffer.getNumSamples();
    const auto dataBytes = numChannels * numSamples * 4u;

    // Fixed 44-byte header, and the RIFF size leaves out its own first 8 bytes, hence 36 plus the
    // data. For 1 s of stereo at 48 kHz the data is 384000 bytes and the RIFF size 384036.
    out.write ("RIFF", 4);
    out.writeInt ((int) (36u + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) numChannels);
    // The sample rate is truncated to a whole number; byte rate and block align assume 4 bytes per
    // sample.
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) ((juce::uint32) sampleRate * numChannels * 4u));
    out.writeShort ((short) (numChannels * 4u));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    // Interleaved frame by frame, with each float written little-endian by the stream.
    for (juce::uint32 i = 0; i < numSamples; ++i)
        for (juce::uint32 ch = 0; ch < numChannels; ++ch)
            out.writeFloat (buffer.getSample ((int) ch, (int) i));

    out.flush();
    return out.getStatus().wasOk();
}

} // namespace zelkor::host
