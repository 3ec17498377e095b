/*
 * Watches a scope from a second thread that, every 10 ms, compares the time since construction
 * with a limit and the process's resident memory with its size at the start. On a breach it
 * records a googletest failure, flushes the streams and ends the process with code 1; otherwise
 * the destructor stops and joins the thread.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace zelkor::test
{
// Fails the test when the code in its scope blocks or keeps allocating. A hang
// cannot be interrupted from inside, so the watchdog reports it and ends the
// process rather than leave CTest waiting or the machine out of memory.
class Watchdog
{
public:
    // Defaults: five seconds, and 512 MiB of growth (512 << 20 bytes).
    explicit Watchdog (std::string what,
                       std::chrono::milliseconds limit = std::chrono::seconds (5),
                       long long maxGrowthBytes = 512LL << 20)
        : thread ([this, what = std::move (what), limit, maxGrowthBytes]
                  {
                      const auto startBytes = residentBytes();
                      const auto deadline = std::chrono::steady_clock::now() + limit;
                      std::unique_lock<std::mutex> lock (mutex);

                      while (! done)
                      {
                          const char* why = nullptr;

                          if (std::chrono::steady_clock::now() >= deadline)
                              why = "did not return in time";
                          else if (residentBytes() - startBytes > maxGrowthBytes)
                              why = "kept allocating memory";

                          if (why != nullptr)
                          {
                              ADD_FAILURE() << what << ": " << why << " (stopped by the watchdog)";
                              std::fflush (stdout);
                              std::fflush (stderr);
                              // _Exit runs no destructors or exit handlers, hence the flushes
                              // before it.
                              std::_Exit (1);
                          }

                          wakeUp.wait_for (lock, std::chrono::milliseconds (10));
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Set under the mutex so the thread cannot miss it between testing done and waiting.
            done = true;
        }

        wakeUp.notify_one();
        thread.join();
    }

private:
    static long long residentBytes()
    {
        long long pages = 0, resident = 0;
        std::ifstream ("/proc/self/statm") >> pages >> resident;
        return resident * (long long) ::sysconf (_SC_PAGESIZE);
    }

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool done = false;
    // Declared last, so mutex, wakeUp and done exist before the thread starts using them.
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (Watchdog)
};
} // namespace zelkor::test
