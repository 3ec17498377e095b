// Every factory preset loaded while another thread keeps processing audio, as
// a host does when the user browses presets during playback. Run it under
// ThreadSanitizer to check the hand-over.

#include "PresetTestSupport.h"

#include <thread>

TEST (PresetLoadWhileProcessing, EveryFactoryPresetGivesFiniteOutputOnPinkNoise)
{
    constexpr int blockSize = 256, noiseBlocks = 64;
    const auto noise = zelkor::test::makePinkNoise (2, noiseBlocks * blockSize);
    const auto presets = zelkor::test::readFactoryPresets();

    KRZelkorAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> badBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; ! stop.load(); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise, ch, (n % noiseBlocks) * blockSize, blockSize);

            processor.processBlock (buffer, midi);

            bool finite = true;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));

            if (! finite)
                badBlocks.fetch_add (1);

            blocksDone.fetch_add (1);
        }
    });

    for (auto& preset : presets)
    {
        processor.loadPresetBlock (preset.data, preset.size);

        // Let a few blocks run on this preset before the next one replaces it.
        const int until = blocksDone.load() + 3;

        while (blocksDone.load() < until)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_GE (blocksDone.load(), 3 * (int) presets.size());
    EXPECT_EQ (processor.getSnapshot()->at (0).points.size(), 9u) << "the last preset's patch is in place";
}
