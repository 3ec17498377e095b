/*
 * Runs a publisher, an audio thread and a reader on one processor for one second, then checks that
 * each made progress and that none saw a bad patch. The publisher edits slots 0 to 2 and the
 * analog property of slot 0 in the live tree, then publishes a snapshot. The audio thread
 * processes a fixed noise block, and the reader checks the live point of slot 0 and the shape of
 * the current snapshot.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using zelkor::PathPoint;

namespace
{
using testing_support::setParam;

bool within (float v, float lo, float hi)
{
    // The bounds get 0.01 % of slack for rounding: within (1000.05, 100, 1000) holds, since 1000 *
    // 1.0001 = 1000.1.
    return v >= lo * 0.9999f && v <= hi * 1.0001f;
}
} // namespace

// One thread publishes patches without pause, one runs blocks, one asks for live points.
// Run it under ThreadSanitizer: the snapshot's atomic hand-over is the only shared patch data.
TEST (SnapshotThreading, PublishProcessAndReadConcurrently)
{
    KRZelkorAudioProcessor p;
    setParam (p, "morph_source", 2.0f); // free running, so the live morph keeps moving
    setParam (p, "morph_rate_hz", 40.0f);
    p.prepareToPlay (48000.0, 256);

    // Slot 0 alternates between two paths that share no frequency: a live point from a
    // half-built patch could fall between them.
    const std::vector<PathPoint> low { { 100.0f, -6.0f, 0.5f }, { 1000.0f, 6.0f, 2.0f } };
    const std::vector<PathPoint> high { { 5000.0f, 3.0f, 1.0f }, { 10000.0f, -3.0f, 4.0f }, { 8000.0f, 0.0f, 1.0f } };
    p.setFilterPath (0, low);

    juce::AudioBuffer<float> source (2, 256);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            source.setSample (c, i, dist (rng));

    std::atomic<bool> stop { false };
    std::atomic<int> publications { 0 }, blocks { 0 }, reads { 0 }, badBlocks { 0 }, badReads { 0 };

    std::thread publisher ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            p.setFilterPath (0, i % 2 == 0 ? high : low);
            p.setFilterType (1, i % 8);
            p.setFilterOn (2, i % 3 != 0);
            livePaths (p).getChild (0).setProperty ("analog", i % 5 < 2, nullptr);
            p.publishSnapshot();
            // Counts the four edits made in each pass, not the passes themselves.
            publications += 4;
        }
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, 0, 256);

            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++badBlocks;

            ++blocks;
        }
    });

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto point = p.livePointOf (0);

            // The frequency must lie within the span of low (100 to 1000) or of high (5000 to
            // 10000); a value in the gap between them counts as bad.
            if (! (within (point.freq, 100.0f, 1000.0f) || within (point.freq, 5000.0f, 10000.0f)))
                ++badReads;

            const auto snap = p.getSnapshot();

            if (snap == nullptr || snap->size() != 20)
                ++badReads;
            else
                for (const auto& def : *snap)
                    if (def.points.empty())
                        ++badReads;

            // Slot -1 and the last slot, 19, are asked for, and their results are ignored.
            p.livePointOf (-1);
            p.livePointOf (19);
            ++reads;
        }
    });

    std::this_thread::sleep_for (std::chrono::seconds (1));
    stop = true;
    publisher.join();
    audio.join();
    reader.join();

    // These minimums show that each thread ran its loop many times within the second.
    EXPECT_GT (publications.load(), 100);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (reads.load(), 100);
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (badReads.load(), 0);
}
