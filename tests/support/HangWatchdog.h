#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testing_support
{
// Input that sends a reader round for ever would end in the runner's time-out
// without a word of which input it was: past the limit this ends the process
// with a failure that names it.
class HangWatchdog
{
public:
    explicit HangWatchdog (std::chrono::seconds limitToUse = std::chrono::seconds (60))
        : limit (limitToUse)
    {
    }

    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }

        changed.notify_one();
        thread.join();
    }

    // Starts the clock for one piece of work; the next call stops it.
    void watch (const juce::String& name)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = name;
            deadline = std::chrono::steady_clock::now() + limit;
            ++generation;
        }

        changed.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! quit)
        {
            if (current.isEmpty())
            {
                changed.wait (lock);
                continue;
            }

            const auto seen = generation;

            if (changed.wait_until (lock, deadline, [&] { return quit || generation != seen; }))
                continue;

            std::fprintf (stderr, "Failure: %s did not finish within %d s; taken as a hang\n", current.toRawUTF8(),
                          (int) limit.count());
            std::fflush (stderr);
            std::_Exit (EXIT_FAILURE);
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    juce::String current;
    std::chrono::steady_clock::time_point deadline;
    juce::uint64 generation = 0;
    bool quit = false;
    std::thread thread { [this] { run(); } };
};
} // namespace testing_support
