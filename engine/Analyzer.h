#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace zelkor
{
// Ring of the last 2048 mono output samples, written by the audio thread and
// turned into 1024 levels in dB on the message thread. No lock: relaxed atomics.
class Analyzer
{
public:
    static constexpr int kOrder = 11;
    static constexpr int kSize = 1 << kOrder;
    static constexpr int kNumLevels = kSize / 2;
    static constexpr float kFloorDb = -120.0f;

    Analyzer();

    // Audio thread: one mono value per sample from all channels.
    void push (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // Message thread only, one caller at a time.
    void computeLevels (std::vector<float>& levels);

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_relaxed); }
    const juce::Array<float>& getWindow() const noexcept { return window; }

private:
    juce::dsp::FFT fft { kOrder };
    juce::Array<float> window;
    std::array<std::atomic<float>, kSize> ring;
    std::array<float, kSize> ordered {};
    std::array<float, kSize * 2> fftData {};
    std::atomic<int> writeIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyzer)
};
} // namespace zelkor
