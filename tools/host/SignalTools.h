#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zelkor::host
{

enum class SignalKind
{
    noise,
    sine
};

/** Fills every channel with the test signal at the given RMS level. Noise is uniform
    white noise from one seeded generator, interleaved across channels so that the
    channels differ but every run with the same seed gives the same samples.
*/
void fillTestSignal (juce::AudioBuffer<float>& buffer, SignalKind kind, double sampleRate,
                     double frequency, double rmsDb, juce::int64 seed);

/** RMS level in dBFS of samples [start, end) of one channel; -inf for silence. */
double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int end);

bool allFinite (const juce::AudioBuffer<float>& buffer);

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** Averaged power spectra of one channel of input and output (Hann window, half-overlapped
    frames), from which the gain of the plug-in in any frequency band follows.
*/
class BandAnalyser
{
public:
    BandAnalyser (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                  int channel, int startSample, double sampleRate);

    /** Output power over input power in dB, summed over the bins whose centre lies in [lowHz, highHz]. */
    double gainDb (double lowHz, double highHz) const;

    /** Level of the output in the band, in dB relative to a full-scale sine. */
    double outputLevelDb (double lowHz, double highHz) const;

    bool isValid() const noexcept    { return frames > 0; }

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

private:
    std::vector<double> inputPower, outputPower;
    double sampleRate;
    double windowPower = 0.0;
    int frames = 0;

    double sumBins (const std::vector<double>& power, double lowHz, double highHz) const;
};

/** Writes a 32-bit float WAV file of the whole buffer. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace zelkor::host
