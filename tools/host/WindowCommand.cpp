#include "HostCommands.h"
#include "HostedPlugin.h"
#include "ScreenGrab.h"
#include "WindowDialogs.h"
#include "WindowKeys.h"
#include "X11Probe.h"

#include "FaceLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <iostream>
#include <thread>

namespace zelkor::host
{

namespace
{
    juce::String sizeText (int width, int height)    { return juce::String (width) + "x" + juce::String (height); }
    juce::String sizeText (x11::Size size)           { return sizeText (size.width, size.height); }

    /** The host's own top-level window around the plug-in's view, as a host's plug-in window is:
        it follows the view's size and deletes the view before its own native window goes.
    */
    class HostWindow : public juce::Component
    {
    public:
        explicit HostWindow (std::unique_ptr<juce::AudioProcessorEditor> view)
            : editor (std::move (view))
        {
            setOpaque (true);
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
            addToDesktop (0);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        ~HostWindow() override
        {
            editor.reset();
        }

        juce::AudioProcessorEditor& view()    { return *editor; }

        unsigned long nativeWindow() const
        {
            auto* peer = getPeer();
            return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
        }

        /** The plug-in's own window: the deepest window embedded in this one, leaving out
            the framework's 1 x 1 helper windows.
        */
        unsigned long pluginWindow() const
        {
            unsigned long found = 0;

            for (auto window : x11::descendants (nativeWindow()))
                if (const auto size = x11::windowSize (window); size.width > 1 || size.height > 1)
                    found = window;

            return found;
        }

        juce::String describeTree() const
        {
            juce::StringArray sizes;

            for (auto window : x11::descendants (nativeWindow()))
                sizes.add (sizeText (x11::windowSize (window)));

            return sizes.joinIntoString (" ");
        }

        void paint (juce::Graphics& g) override    { g.fillAll (juce::Colours::black); }

        /** From now on the window takes the keyboard focus itself and forwards no keys to
            the view, as Ardour does on Linux.
        */
        void keepKeys()    { setWantsKeyboardFocus (true); }

        int keysReceived() const noexcept    { return numKeys; }

        bool keyPressed (const juce::KeyPress&) override
        {
            ++numKeys;
            return true;
        }

        void childBoundsChanged (juce::Component* child) override
        {
            if (child == editor.get())
                setSize (editor->getWidth(), editor->getHeight());
        }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int numKeys = 0;
    };

    juce::int64 nowMicroseconds()
    {
        return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** The last stretches of time in which a thread was stopped, written by that thread alone
        and read from any other.
    */
    class Stops
    {
    public:
        void add (juce::int64 from, juce::int64 to)
        {
            auto& entry = entries[(size_t) (written.load (std::memory_order_relaxed) % size)];
            entry.from = from;
            entry.to = to;
            written.fetch_add (1, std::memory_order_release);
        }

        /** Calls f (from, to) for each kept stop that overlaps from..to. */
        template <typename Function>
        void forEachWithin (juce::int64 from, juce::int64 to, Function&& f) const
        {
            const auto count = written.load (std::memory_order_acquire);

            for (auto i = juce::jmax ((juce::int64) 0, count - size); i < count; ++i)
            {
                const auto& entry = entries[(size_t) (i % size)];
                const auto a = entry.from.load(), b = entry.to.load();

                if (b > from && a < to)
                    f (a, b);
            }
        }

        /** How much of from..to lies in the kept stops. */
        juce::int64 timeWithin (juce::int64 from, juce::int64 to) const
        {
            juce::int64 total = 0;
            forEachWithin (from, to, [&] (juce::int64 a, juce::int64 b) { total += juce::jmin (b, to) - juce::jmax (a, from); });
            return total;
        }

    private:
        static constexpr juce::int64 size = 1024;

        struct Entry
        {
            std::atomic<juce::int64> from { 0 }, to { 0 };
        };

        std::array<Entry, (size_t) size> entries;
        std::atomic<juce::int64> written { 0 };
    };

    void raiseToAudioPriority (std::atomic<bool>& raised)
    {
        sched_param priority {};
        priority.sched_priority = 10;
        raised = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
    }

    /** A thread beside the audio thread that never touches the plug-in: at the same priority,
        it beats every millisecond and publishes each beat as the audio thread publishes its
        blocks, so that it stops wherever the whole process stops (the thread sanitizer halts
        every thread while it resets its history; a machine may stall). Where the audio thread
        stopped and this one did not, the audio thread waited for the plug-in.
    */
    class Witness
    {
    public:
        Witness()     { thread = std::thread ([this] { run(); }); }
        ~Witness()    { keepRunning = false; thread.join(); }

        const Stops& stops() const noexcept    { return stopped; }

    private:
        void run()
        {
            std::atomic<bool> raised { false };
            raiseToAudioPriority (raised);
            auto last = nowMicroseconds();

            while (keepRunning)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                const auto at = nowMicroseconds();
                beat.store (at, std::memory_order_release);

                if (at - last > 3000)
                    stopped.add (last, at);

                last = at;
            }
        }

        Stops stopped;
        std::atomic<bool> keepRunning { true };
        std::atomic<juce::int64> beat { 0 };
        std::thread thread;
    };

    /** Noise through the processor in 512-sample blocks, paced like a 48 kHz audio device. */
    class AudioRunner
    {
    public:
        explicit AudioRunner (juce::AudioPluginInstance& instanceToRun)
            : instance (instanceToRun)
        {
            thread = std::thread ([this] { run(); });
        }

        ~AudioRunner()
        {
            stop();
        }

        void stop()
        {
            keepRunning = false;

            if (thread.joinable())
                thread.join();
        }

        int blocks() const noexcept         { return numBlocks.load(); }
        /** The calls into the plug-in that took longer than two block periods. */
        const Stops& longCalls() const noexcept    { return calls; }
        /** When the call into the plug-in under way began, or 0 between calls. */
        juce::int64 callUnderWaySince() const noexcept    { return callStartedAt.load(); }
        bool allFinite() const noexcept     { return finite.load(); }
        bool realtimePriority() const noexcept    { return realtime.load(); }

        /** The longest time from one block to the next since the last call, in milliseconds,
            counting the wait for a block still to come.
        */
        double takeLongestGap()
        {
            const auto sinceLast = now() - lastBlockAt.load();
            return (double) juce::jmax (longestGap.exchange (0), sinceLast) / 1000.0;
        }

        static constexpr int blockSize = 512;
        static constexpr double blockMilliseconds = 1000.0 * blockSize / 48000.0;

    private:
        static juce::int64 now()
        {
            return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        void run()
        {
            // As a host's audio thread runs: a busy machine then delays it only where the
            // plug-in makes it wait. Without the right to it (not root), it runs as it is.
            raiseToAudioPriority (realtime);

            const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
            juce::AudioBuffer<float> block (channels, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);
            const auto period = std::chrono::microseconds (1000000 * blockSize / 48000);
            auto next = std::chrono::steady_clock::now();

            while (keepRunning)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));

                midi.clear();
                const auto callStart = now();
                callStartedAt = callStart;
                instance.processBlock (block, midi);
                const auto callEnd = now();
                callStartedAt = 0;

                if (callEnd - callStart > 2 * period.count())
                    calls.add (callStart, callEnd);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            finite = false;

                ++numBlocks;

                const auto at = now();
                const auto gap = at - lastBlockAt.exchange (at);

                for (auto longest = longestGap.load(); gap > longest && ! longestGap.compare_exchange_weak (longest, gap);)
                {
                }

                next += period;
                std::this_thread::sleep_until (next);
            }
        }

        juce::AudioPluginInstance& instance;
        std::atomic<bool> keepRunning { true }, finite { true }, realtime { false };
        std::atomic<int> numBlocks { 0 };
        std::atomic<juce::int64> lastBlockAt { now() }, longestGap { 0 };
        std::atomic<juce::int64> callStartedAt { 0 };
        Stops calls;
        std::thread thread;
    };

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until the plug-in's window has this size, or gives up after a while. */
    x11::Size waitForPluginWindow (const HostWindow& window, int width, int height)
    {
        x11::Size size;

        for (int waited = 0; waited < 5000; waited += 20)
        {
            pump (20);
            size = x11::windowSize (window.pluginWindow());

            if (size.width == width && size.height == height)
                break;
        }

        return size;
    }


    //==========================================================================
    /** A picture of the face reduced to mean brightness over a coarse grid, which the same face
        shows at any size: small details of the art do not matter, where things are does.
    */
    struct Coarse
    {
        static constexpr int columns = 30, rows = 20;
        std::vector<double> cells = std::vector<double> ((size_t) (columns * rows), 0.0);

        template <typename PixelAt>
        static Coarse from (int width, int height, PixelAt&& pixelAt)
        {
            Coarse coarse;
            std::vector<int> counts (coarse.cells.size(), 0);

            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto argb = pixelAt (x, y);
                    const auto cell = (size_t) ((y * rows / height) * columns + x * columns / width);
                    coarse.cells[cell] += ScreenGrab::luma (argb);
                    ++counts[cell];
                }
            }

            for (size_t i = 0; i < coarse.cells.size(); ++i)
                coarse.cells[i] /= juce::jmax (1, counts[i]);

            return coarse;
        }

        double correlation (const Coarse& other) const
        {
            const auto n = (double) cells.size();
            double meanA = 0, meanB = 0;

            for (size_t i = 0; i < cells.size(); ++i)
            {
                meanA += cells[i] / n;
                meanB += other.cells[i] / n;
            }

            double ab = 0, aa = 0, bb = 0;

            for (size_t i = 0; i < cells.size(); ++i)
            {
                const auto a = cells[i] - meanA, b = other.cells[i] - meanB;
                ab += a * b;
                aa += a * a;
                bb += b * b;
            }

            return aa > 0 && bb > 0 ? ab / std::sqrt (aa * bb) : 0.0;
        }
    };

    struct Grab : ScreenGrab
    {
        Coarse coarse() const    { return Coarse::from (width, height, [this] (int x, int y) { return at (x, y); }); }
    };

    // The face fills the window with the background image of the bundle's resources; the
    // controls and the display drawn over it leave its broad light and dark areas in place
    // (measured 0.67 to 0.82). A face drawn at the wrong scale or place falls far below.
    constexpr double minimumCorrelationWithBackground = 0.5;
    // The same face at two sizes, apart from the moving analyser (measured 0.91 to 0.96).
    constexpr double minimumCorrelationBetweenSizes = 0.8;
}

//==============================================================================
namespace
{
    /** Two instances with their editors open side by side in this one host process, as a user
        has two EQs on two tracks: the host gives every view the same run loop. Closing one
        editor must leave the other repainting and answering clicks, and a reopened one must
        work beside it.
    */
    class TwoEditors
    {
    public:
        TwoEditors (HostedPlugin& pluginToUse, juce::AudioPluginInstance& firstInstance, Facts& factsToUse,
                    Checks& checksToUse)
            : plugin (pluginToUse), first (firstInstance), facts (factsToUse), checks (checksToUse)
        {
        }

        void run()
        {
            auto second = plugin.createInstance (48000.0, AudioRunner::blockSize);

            if (second == nullptr)
            {
                checks.fail ("two editors: no second instance: " + plugin.error());
                return;
            }

            second->prepareToPlay (48000.0, AudioRunner::blockSize);

            {
                AudioRunner secondAudio (*second);
                // Side by side, so that a click on one never lands on the other.
                const auto screenWidth = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getWidth();
                auto left = open (first, 0);
                auto right = open (*second, juce::jmax (0, screenWidth - 990));

                if (left != nullptr && right != nullptr)
                {
                    expectLive ("with both open, the first", *left);
                    expectLive ("with both open, the second", *right);

                    close (left);
                    expectLive ("after the first editor was deleted, the second", *right);

                    left = open (first, 0);

                    if (left != nullptr)
                    {
                        expectLive ("after reopening, the first", *left);
                        expectLive ("after reopening the first, the second", *right);
                    }
                    else
                    {
                        checks.fail ("two editors: the first instance gave no editor the second time");
                    }
                }
                else
                {
                    checks.fail ("two editors: an instance gave no editor");
                }

                close (left);
                close (right);
            }

            second->releaseResources();
        }

    private:
        std::unique_ptr<HostWindow> open (juce::AudioPluginInstance& instance, int x)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

            if (editor == nullptr)
                return {};

            auto window = std::make_unique<HostWindow> (std::move (editor));
            window->setTopLeftPosition (x, 0);
            waitForPluginWindow (*window, 990, 660);
            return window;
        }

        static void close (std::unique_ptr<HostWindow>& window)
        {
            // As the window command closes its windows: the framework's embedding answers
            // size changes asynchronously, and those calls must come before the window goes.
            pump (100);
            window.reset();
            pump (50);
        }

        /** The window repaints (the morph moves the display) within a second, and a click on
            its source selector opens the selector's menu, which Escape closes again.
        */
        void expectLive (const juce::String& what, HostWindow& window)
        {
            const auto key = "window.two_editors." + juce::String (++step);
            const auto native = window.nativeWindow();
            Grab before, now;

            // Drawn first: the face in place, not the host's empty window.
            for (int waited = 0; waited < 5000; waited += 20)
            {
                if (x11::grab (native, before.width, before.height, before.pixels) && before.spread().share < 0.5)
                    break;

                pump (20);
            }

            size_t changed = 0;
            const auto start = juce::Time::getMillisecondCounter();

            while (changed == 0 && juce::Time::getMillisecondCounter() - start < 1000)
            {
                pump (20);

                if (x11::grab (native, now.width, now.height, now.pixels) && now.pixels.size() == before.pixels.size())
                    for (size_t i = 0; i < now.pixels.size(); ++i)
                        changed += now.pixels[i] != before.pixels[i] ? 1 : 0;
            }

            facts.add (key + ".changed_pixels_within_1s", juce::String ((juce::int64) changed));
            checks.check (changed > 0, what + " editor repaints within a second (" + juce::String ((juce::int64) changed)
                                           + " pixels changed)");

            if (! x11::canSynthesiseInput())
            {
                checks.fail ("the X server has no XTest extension: cannot click the source selector");
                return;
            }

            const auto placed = x11::placement (window.pluginWindow());
            const auto centre = face::Btn_Source.getCentre();
            const auto x = placed.x + juce::roundToInt (centre.x * (float) placed.width / 1800.0f);
            const auto y = placed.y + juce::roundToInt (centre.y * (float) placed.height / 1200.0f);
            const auto shownBefore = x11::shownTopLevelWindows().size();

            x11::movePointer (x, y);
            pump (80);
            // Press and release together, as in the dialogs' clicks: a release that a slow
            // plug-in sees long after its menu opened would pick from that menu.
            x11::setButton (1, true);
            x11::setButton (1, false);

            auto waitFor = [] (auto&& condition)
            {
                for (int waited = 0; waited < 2000 && ! condition(); waited += 20)
                    pump (20);

                return condition();
            };

            const auto menuShown = waitFor ([&] { return x11::shownTopLevelWindows().size() > shownBefore; });
            facts.add (key + ".menu_shown", menuShown ? "yes" : "no");
            checks.check (menuShown, what + " editor opens its source selector's menu on a click");

            if (menuShown)
            {
                x11::setKey ("Escape", true);
                x11::setKey ("Escape", false);
                checks.check (waitFor ([&] { return x11::shownTopLevelWindows().size() == shownBefore; }),
                              what + " editor's source menu closes on Escape");
            }
        }

        HostedPlugin& plugin;
        juce::AudioPluginInstance& first;
        Facts& facts;
        Checks& checks;
        int step = 0;
    };
}

//==============================================================================
int runWindow (Options& options)
{
    // Before any window exists: JUCE and the plug-in's own copy of it share Xlib's handler.
    x11::installErrorHandler();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "error: no display (run under xvfb-run)\n";
        return exitLoadFailed;
    }

    // The plug-in keeps the user's presets under HOME: this run saves into a folder of its own.
    auto homeTemplate = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zelkor-window-home.XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (homeTemplate.data()) == nullptr || setenv ("HOME", homeTemplate.c_str(), 1) != 0)
    {
        std::cerr << "error: cannot make a temporary HOME like " << homeTemplate << "\n";
        return exitLoadFailed;
    }

    const juce::File home (homeTemplate);

    struct RemoveHome
    {
        juce::File folder;
        ~RemoveHome()    { folder.deleteRecursively(); }
    } removeHome { home };

    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (! openBundle (options, plugin, instance))
        return exitLoadFailed;

    Facts facts;
    Checks& checks = options.checks;
    auto expectSize = [&checks] (const juce::String& what, x11::Size actual, int width, int height)
    {
        checks.check (actual.width == width && actual.height == height,
                      what + " is " + sizeText (actual) + ", expected " + sizeText (width, height));
    };

    instance->prepareToPlay (48000.0, AudioRunner::blockSize);
    Witness witness;
    AudioRunner audio (*instance);

    // A host's audio thread never waits for the editor: blocks must keep coming while the
    // window opens, changes size and closes, a few block periods apart at most. What the
    // plug-in answers for is the time in its own calls: the rest of a gap is this harness's
    // thread (in the thread sanitizer build on a busy machine it stood still up to 0.1 s
    // between calls, with every call short). A call counts less the time the witness beside it was stopped too: then the
    // process stood still, not the audio thread waiting for the plug-in.
    const auto longestAllowedGap = 4 * AudioRunner::blockMilliseconds;
    juce::StringArray audioGaps;
    double longestGap = 0.0, longestOwnGap = 0.0, longestSharedStop = 0.0;
    juce::String longestGapDuring;
    int watchedChanges = 0;

    auto whileAudioRuns = [&] (const juce::String& what, auto&& change)
    {
        audio.takeLongestGap();
        const auto start = nowMicroseconds();
        change();
        const auto gap = audio.takeLongestGap();
        const auto end = nowMicroseconds();
        ++watchedChanges;

        if (gap > longestGap)
        {
            longestGap = gap;
            longestGapDuring = what;
        }

        // The long calls in this stretch, and the call still under way.
        double own = 0.0;

        auto judge = [&] (juce::int64 from, juce::int64 to)
        {
            const auto shared = witness.stops().timeWithin (from, to);
            own = juce::jmax (own, (double) (to - from - shared) / 1000.0);
            longestSharedStop = juce::jmax (longestSharedStop, (double) shared / 1000.0);
        };

        audio.longCalls().forEachWithin (start, end, judge);

        if (const auto since = audio.callUnderWaySince(); since > 0)
            judge (since, end);
        longestOwnGap = juce::jmax (longestOwnGap, own);

        if (own > longestAllowedGap)
            audioGaps.add (what + " (a call into the plug-in of " + juce::String (own, 1) + " ms)");
    };

    auto openWindow = [&instance, &whileAudioRuns] (const juce::String& what)
    {
        std::unique_ptr<HostWindow> opened;

        whileAudioRuns (what, [&]
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

            if (editor != nullptr)
            {
                opened = std::make_unique<HostWindow> (std::move (editor));
                waitForPluginWindow (*opened, 990, 660);
            }
        });

        return opened;
    };

    auto closeWindow = [&whileAudioRuns] (const juce::String& what, std::unique_ptr<HostWindow>& opened)
    {
        // The framework's embedding of the plug-in's window answers a change of that window's
        // size with an asynchronous call on itself (XEmbedComponent, 7.0.5), which crashes if
        // the window is deleted before the call comes: let the calls come first.
        pump (100);

        whileAudioRuns (what, [&]
        {
            opened.reset();
            pump (50);
        });
    };

    auto window = openWindow ("the first opening");

    if (window == nullptr)
    {
        checks.fail ("the plug-in gave no editor");
        return finish (options, facts, false);
    }

    const auto opening = x11::windowSize (window->pluginWindow());
    facts.add ("window.opening.view", sizeText (window->view().getWidth(), window->view().getHeight()));
    facts.add ("window.opening.plugin_window", sizeText (opening));
    facts.add ("window.opening.tree", window->describeTree());
    expectSize ("the plug-in's window on opening", opening, 990, 660);
    expectSize ("the host's window on opening", x11::windowSize (window->nativeWindow()), 990, 660);

    // The face at the opening size, then as the host asks the view for the largest and the
    // smallest size; each time the plug-in's window must follow and show the whole face.
    std::optional<Coarse> background;
    const auto backgroundFile = options.bundle.getChildFile ("Contents/Resources/base_model.png");

    if (auto image = juce::ImageFileFormat::loadFrom (backgroundFile); image.isValid())
        background = Coarse::from (image.getWidth(), image.getHeight(),
                                   [&image] (int x, int y) { return image.getPixelAt (x, y).getARGB(); });
    else
        checks.fail ("cannot read the face's background " + backgroundFile.getFullPathName());

    std::optional<Coarse> firstFace;

    // What the face must look like before the checks judge it: drawn, over its background.
    auto looksDrawn = [&background] (const Grab& grab)
    {
        const auto [colour, commonest, colours] = grab.spread();
        return commonest < 0.5 && colours >= 256
            && (! background.has_value() || grab.coarse().correlation (*background) >= minimumCorrelationWithBackground);
    };

    for (auto [width, height] : { std::pair { 990, 660 }, std::pair { 1800, 1200 }, std::pair { 720, 480 } })
    {
        const auto name = "window." + sizeText (width, height);

        if (width != 990)
        {
            x11::Size size;

            whileAudioRuns ("the resize to " + sizeText (width, height), [&]
            {
                window->view().setSize (width, height);
                size = waitForPluginWindow (*window, width, height);
            });

            facts.add (name + ".view", sizeText (window->view().getWidth(), window->view().getHeight()));
            facts.add (name + ".plugin_window", sizeText (size));
            expectSize ("the plug-in's window asked for " + sizeText (width, height), size, width, height);
            expectSize ("the host's window asked for " + sizeText (width, height),
                        x11::windowSize (window->nativeWindow()), width, height);
        }

        // The picture comes some paints after the size: grab until it shows, within a limit.
        Grab grab;
        bool grabbed = false;

        for (int waited = 0; waited < 5000; waited += 20)
        {
            grabbed = x11::grab (window->nativeWindow(), grab.width, grab.height, grab.pixels);

            if (grabbed && looksDrawn (grab))
                break;

            pump (20);
        }

        if (! grabbed)
        {
            checks.fail ("could not grab the window at " + sizeText (width, height));
            continue;
        }

        if (options.grabDir != juce::File())
        {
            const auto file = options.grabDir.getChildFile ("window-" + sizeText (width, height) + ".png");

            if (! grab.writePng (file))
                checks.fail ("could not write " + file.getFullPathName());
        }

        const auto [colour, commonest, colours] = grab.spread();
        const auto face = grab.coarse();
        facts.add (name + ".commonest_colour_share", juce::String (commonest, 3));
        facts.add (name + ".colours", juce::String ((juce::int64) colours));

        if (commonest < 0.5 && colours >= 256)
            checks.pass ("the window at " + sizeText (width, height) + " is not blank");
        else
            checks.fail ("the window at " + sizeText (width, height) + " looks blank: "
                         + juce::String ((juce::int64) colours) + " colours, the commonest on "
                         + juce::String (100.0 * commonest, 1) + "% of it");

        // How alike the face is to a reference: a fact, and a check against the least allowed.
        auto expectLike = [&] (const Coarse& reference, const juce::String& factName, const juce::String& relation,
                               double minimum)
        {
            const auto correlation = face.correlation (reference);
            facts.add (name + "." + factName, juce::String (correlation, 3));
            checks.check (correlation >= minimum, "the face at " + sizeText (width, height) + " " + relation
                                                      + " (correlation " + juce::String (correlation, 3) + ")");
        };

        if (background.has_value())
            expectLike (*background, "correlation_with_background", "lies over its background image",
                        minimumCorrelationWithBackground);

        if (! firstFace.has_value())
            firstFace = face;
        else
            expectLike (*firstFace, "correlation_with_990x660", "matches the one at 990x660", minimumCorrelationBetweenSizes);
    }

    closeWindow ("the first closing", window);

    // A user working the menus and dialogs, in a window of its own.
    if (options.dialogs)
    {
        window = openWindow ("the opening for the dialogs");

        if (window != nullptr)
        {
            DialogRun run { *instance, window->pluginWindow(),
                            home.getChildFile (".config/Kestrava/Zelkor/Presets"), options.grabDir, pump, facts, checks };
            driveMenusAndDialogs (run);
            closeWindow ("the closing after the dialogs", window);
        }
    }

    // Menus open while the host resizes the window, in a window of its own.
    if (options.dialogs)
    {
        window = openWindow ("the opening for the menus on a resize");

        if (window != nullptr)
        {
            DialogRun run { *instance, window->pluginWindow(),
                            home.getChildFile (".config/Kestrava/Zelkor/Presets"), options.grabDir, pump, facts, checks };
            run.resizeView = [&window] (int width, int height)
            {
                window->view().setSize (width, height);
                waitForPluginWindow (*window, width, height);
            };

            closeMenusOnResize (run);
            closeWindow ("the closing after the menus on a resize", window);
        }
    }

    // Typing into the value fields in a host that keeps the keyboard, in a window of its own.
    if (options.dialogs)
    {
        window = openWindow ("the opening for typing");

        if (window != nullptr)
        {
            window->keepKeys();
            KeysRun run { *instance, window->pluginWindow(), window->nativeWindow(),
                          [&window] { return window->keysReceived(); }, pump, facts, checks };
            typeIntoValueFields (run);
            closeWindow ("the closing after typing", window);
        }
    }

    // A user opening and closing the window while the audio runs.
    int rightSize = 0;

    for (int i = 0; i < options.windowCycles; ++i)
    {
        window = openWindow ("opening " + juce::String (i + 1));

        if (window == nullptr)
            break;

        const auto size = x11::windowSize (window->pluginWindow());
        rightSize += size.width == 990 && size.height == 660 ? 1 : 0;
        pump (100);
        closeWindow ("closing " + juce::String (i + 1), window);
    }

    TwoEditors (*plugin, *instance, facts, checks).run();

    facts.add ("window.cycles", juce::String (options.windowCycles));
    facts.add ("window.cycles_at_990x660", juce::String (rightSize));

    if (rightSize == options.windowCycles)
        checks.pass ("opened and closed " + juce::String (options.windowCycles) + " times, each time at 990x660");
    else
        checks.fail (juce::String (rightSize) + " of " + juce::String (options.windowCycles) + " openings at 990x660");

    audio.stop();
    instance->releaseResources();

    facts.add ("audio.blocks", juce::String (audio.blocks()));
    facts.add ("audio.finite", audio.allFinite() ? "yes" : "no");
    facts.add ("audio.realtime_priority", audio.realtimePriority() ? "yes" : "no");
    facts.add ("audio.longest_gap_ms", juce::String (longestGap, 1));
    facts.add ("audio.longest_gap_during", longestGapDuring);
    facts.add ("audio.longest_call_without_witness_stop_ms", juce::String (longestOwnGap, 1));
    facts.add ("audio.longest_witness_stop_in_a_call_ms", juce::String (longestSharedStop, 1));
    facts.add ("x11.bad_atom_errors", juce::String (x11::numBadAtomErrors()));
    facts.add ("x11.other_errors", juce::String (x11::numOtherErrors()));

    if (audioGaps.isEmpty())
        checks.pass ("the audio kept coming through " + juce::String (watchedChanges) + " openings, resizes and closings (longest gap "
                     + juce::String (longestGap, 1) + " ms, during " + longestGapDuring + "; "
                     + juce::String (longestOwnGap, 1) + " ms at most in a call into the plug-in while the witness ran)");
    else
        checks.fail ("the audio waited for the plug-in more than " + juce::String (longestAllowedGap, 1)
                     + " ms while a thread beside it ran, during " + audioGaps.joinIntoString (", "));

    checks.check (audio.allFinite(), "the audio output stayed finite (" + juce::String (audio.blocks()) + " blocks)");

    if (x11::numOtherErrors() == 0)
        checks.pass ("no X errors other than BadAtom for the atom None in GetProperty or ChangeProperty");
    else
        checks.fail (juce::String (x11::numOtherErrors()) + " X errors, the last: " + x11::lastOtherError());

    facts.print();
    return finish (options, facts, true);
}

} // namespace zelkor::host
