// Needs an X server: ctest runs it on a virtual one (editor.host_window_watch), so the
// plain test run leaves it out.

// First: the framework's headers bring in Xlib's macros (None, Bool ...) here, for its display
// connection, the plug-in's own.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorTestSupport.h"
#include "HostWindowWatch.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// After the framework's headers: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

// Xlib's per-connection error hook (Xlibint.h, whose min and max macros clash with the
// standard library's).
extern "C" void* XESetError (Display*, int, int (*) (Display*, void*, XExtCodes*, int*));

namespace
{
bool pumpUntil (const std::function<bool()>& done, int limitMilliseconds = 2000)
{
    for (int waited = 0; waited < limitMilliseconds && ! done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return done();
}

// Longer than the watch takes to notice a hidden window.
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (zelkor::HostWindowWatch::pollMilliseconds + 100);
}

// The plug-in's top-level component, embedded in a native window of the host as the VST3
// wrapper embeds it.
struct Embedded : juce::Component
{
    explicit Embedded (unsigned long parentWindow)
    {
        setOpaque (true);
        setSize (990, 660);
        addToDesktop (0, (void*) (juce::pointer_sized_uint) parentWindow);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// X errors, as a host counts them; BadAtom for the atom None is the framework asking for a
// window manager's atoms, which a bare X server lacks.
std::atomic<int> xErrors { 0 };

int countXError (Display*, XErrorEvent* event)
{
    if (! (event->error_code == BadAtom && event->resourceid == 0))
        ++xErrors;

    return 0;
}

// The host's side: its own display connection, a top-level window, and a frame in it that
// holds the plug-in's window.
struct HostWindows
{
    HostWindows()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        XSetErrorHandler (countXError);
        xErrors = 0;

        const auto root = DefaultRootWindow (display);
        host = XCreateSimpleWindow (display, root, 0, 0, 990, 660, 0, 0, 0);
        frame = XCreateSimpleWindow (display, host, 0, 0, 990, 660, 0, 0, 0);

        for (auto w : { frame, host })
            XMapWindow (display, w);

        XSync (display, False);
    }

    ~HostWindows()
    {
        if (display == nullptr)
            return;

        if (host != 0)
            XDestroyWindow (display, host);

        XCloseDisplay (display);
        EXPECT_EQ (xErrors.load(), 0) << "X errors";
    }

    void setMapped (unsigned long window, bool mapped)
    {
        if (mapped)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);

        XSync (display, False);
    }

    Display* display = nullptr;
    unsigned long host = 0, frame = 0;
};

// The X errors raised on the framework's connection that Xlib reads in a round trip, seen before
// the plug-in's own hooks and the host see them, and passed on.
struct FrameworkConnectionErrors
{
    FrameworkConnectionErrors()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        display = juce::XWindowSystem::getInstance()->getDisplay();
        codes = XAddExtension (display);

        if (codes != nullptr)
            XESetError (display, codes->extension, count);

        windowAttributesAsked = 0;
    }

    ~FrameworkConnectionErrors()
    {
        if (codes != nullptr)
            XESetError (display, codes->extension, nullptr);
    }

    // The raw error (xError): its request code at offset 10.
    static int count (Display*, void* error, XExtCodes*, int*)
    {
        if (static_cast<const unsigned char*> (error)[10] == X_GetWindowAttributes)
            ++windowAttributesAsked;

        return False;
    }

    static inline std::atomic<int> windowAttributesAsked { 0 };
    Display* display = nullptr;
    XExtCodes* codes = nullptr;
};

// The real editor of a processor, in the plug-in's window inside the host's windows.
class HostWindowWatchEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (windows.display == nullptr)
            GTEST_SKIP() << "no X server";

        embedded = std::make_unique<Embedded> (windows.frame);
        editor.reset (dynamic_cast<KRZelkorAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        embedded->addAndMakeVisible (*editor);
        // The first paints take their time in the sanitizer builds.
        ASSERT_TRUE (showsMix (nextMix(), 10000));
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        embedded.reset();
    }

    // A new value for the mix, which a live editor shows on its next tick; never the last two.
    float nextMix() { return mix = mix >= 80.0f ? 20.0f : mix + 20.0f; }

    bool showsMix (float value, int limitMilliseconds = 2000)
    {
        const auto before = editor->mixField.getShownText();
        editor_testing::setParam (processor, "mix", value);
        return pumpUntil ([&] { return editor->isVisible() && editor->mixField.getShownText() != before; }, limitMilliseconds);
    }

    HostWindows windows;
    KRZelkorAudioProcessor processor;
    std::unique_ptr<Embedded> embedded;
    std::unique_ptr<KRZelkorAudioProcessorEditor> editor;
    float mix = 20.0f;
};
} // namespace

// The host's window holding the plug-in's window two levels down, hidden and shown again by
// unmapping and mapping only the host's window (as Ardour does on closing and reopening its
// plug-in window), then the plug-in's frame moved into another window of the host.
TEST (HostWindowWatch, DISABLED_FollowsTheMapStateOfEveryAncestor)
{
    HostWindows windows;
    ASSERT_NE (windows.display, nullptr) << "no X server";

    auto* display = windows.display;
    const auto other = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 990, 660, 0, 0, 0);
    XSync (display, False);

    std::vector<bool> changes;
    {
        Embedded plugin (windows.frame);
        zelkor::HostWindowWatch watch ([&changes] (bool viewable) { changes.push_back (viewable); });
        ASSERT_TRUE (pumpUntil ([&] { return plugin.getPeer() != nullptr; }));
        watch.watch (plugin.getPeer());
        EXPECT_TRUE (watch.isViewable());

        const struct
        {
            const char* step;
            std::function<void()> change;
            bool viewable;
        } steps[] = {
            { "host unmapped", [&] { XUnmapWindow (display, windows.host); }, false },
            { "host mapped", [&] { XMapWindow (display, windows.host); }, true },
            { "frame moved into an unmapped window", [&] { XReparentWindow (display, windows.frame, other, 0, 0); }, false },
            { "that window mapped", [&] { XMapWindow (display, other); }, true },
            { "the old host unmapped", [&] { XUnmapWindow (display, windows.host); }, true },
            { "the new one unmapped", [&] { XUnmapWindow (display, other); }, false },
        };

        for (const auto& s : steps)
        {
            s.change();
            XSync (display, False);
            pumpUntil ([&] { return watch.isViewable() == s.viewable; });
            settle();
            EXPECT_EQ (watch.isViewable(), s.viewable) << s.step;
        }

        // Nothing watched: nothing is hidden.
        watch.watch (nullptr);
        EXPECT_TRUE (watch.isViewable());
        EXPECT_EQ (changes, (std::vector<bool> { false, true, false, true, false, true }));
    }

    XDestroyWindow (display, other);
    XSync (display, False);
}

// A host that hides and shows its window faster than any round trip, from its own thread as
// a host with its own GUI thread does: whatever the watch reads meanwhile, each round ends
// with the editor shown and its timers running.
TEST_F (HostWindowWatchEditor, DISABLED_EndsShownAndLiveAfterEveryFastHideAndShow)
{
    constexpr int rounds = 300;
    std::atomic<int> requested { 0 }, done { 0 };
    std::atomic<bool> quit { false };

    std::thread host ([&]
    {
        for (int round = 1; round <= rounds && ! quit; ++round)
        {
            while (requested.load() < round && ! quit)
                std::this_thread::yield();

            XUnmapWindow (windows.display, windows.host);
            XFlush (windows.display);

            // 0 to 400 microseconds between the unmap and the map.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (100 * (round % 5));

            while (std::chrono::steady_clock::now() < until)
            {
            }

            XMapWindow (windows.display, windows.host);
            XSync (windows.display, False);
            done = round;
        }
    });

    int failed = 0;

    for (int round = 1; round <= rounds && failed < 3; ++round)
    {
        requested = round;

        while (done.load() < round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (! showsMix (nextMix()))
        {
            ++failed;
            ADD_FAILURE() << "round " << round << ": the editor is " << (editor->isVisible() ? "shown" : "hidden")
                          << " and shows mix " << editor->mixField.getShownText();
        }
    }

    quit = true;
    host.join();
}

// The editor deleted by a queued call in the same turn of the message loop as an event of its
// host's window: the watch must not run after its editor has gone.
TEST_F (HostWindowWatchEditor, DISABLED_DeletedWhileAnEventOfTheHostWindowIsPending)
{
    windows.setMapped (windows.host, false);
    ASSERT_TRUE (pumpUntil ([this] { return ! editor->isVisible(); }));

    juce::MessageManager::callAsync ([this]
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    });

    windows.setMapped (windows.host, true);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_EQ (editor, nullptr);
    EXPECT_TRUE (embedded->isVisible());
}

// The host destroys its window, and with it the plug-in's, and deletes the editor only 2 s later
// (a host may close its window before it removes the view): nothing asks the server about the
// window that is gone, the editor stops as a hidden one does, and the deletion is clean (no X
// error reaches the host's handler then either).
TEST_F (HostWindowWatchEditor, DISABLED_StopsAtAWindowTheHostDestroyed)
{
    FrameworkConnectionErrors framework;
    ASSERT_NE (framework.codes, nullptr);

    XDestroyWindow (windows.display, windows.host);
    windows.host = 0;
    XSync (windows.display, False);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);

    EXPECT_EQ (FrameworkConnectionErrors::windowAttributesAsked.load(), 0) << "questions about the window that is gone";
    EXPECT_EQ (xErrors.load(), 0) << "X errors that reached the host";
    EXPECT_FALSE (editor->isVisible());
    EXPECT_FALSE (showsMix (nextMix(), 500)) << "the editor still ticks";
}

// The host's process-wide handler sees every X error, as GTK's, which ends the process on any.
// The framework asks the server about the host's windows on its own connection: the window
// that has the focus, its parents. A host window with the focus, deep in the host's window and
// destroyed while the focus leaves the editor for it, each round a little later.
TEST_F (HostWindowWatchEditor, DISABLED_HostWindowDestroyedAsTheFocusMovesAcrossTheEditor)
{
    constexpr int rounds = 200;
    const auto pluginWindow = (Window) (juce::pointer_sized_uint) embedded->getPeer()->getNativeHandle();
    std::atomic<int> requested { 0 }, done { 0 };
    std::atomic<bool> quit { false };

    std::thread host ([&]
    {
        auto* display = windows.display;

        for (int round = 1; round <= rounds && ! quit; ++round)
        {
            while (requested.load() < round && ! quit)
                std::this_thread::yield();

            XSetInputFocus (display, pluginWindow, RevertToParent, CurrentTime);
            XSync (display, False);

            // A branch of the host's window, eight levels deep; the focus goes to its leaf.
            Window branch = XCreateSimpleWindow (display, windows.host, 0, 0, 50, 50, 0, 0, 0);
            Window leaf = branch;

            for (int level = 1; level < 8; ++level)
            {
                leaf = XCreateSimpleWindow (display, leaf, 0, 0, 50, 50, 0, 0, 0);
                XMapWindow (display, leaf);
            }

            XMapWindow (display, branch);
            XSync (display, False);

            XSetInputFocus (display, leaf, RevertToParent, CurrentTime);
            XFlush (display);

            // 0 to 950 microseconds between the focus and the destruction.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (50 * (round % 20));

            while (std::chrono::steady_clock::now() < until)
            {
            }

            XDestroyWindow (display, branch);
            XSync (display, False);
            done = round;
        }
    });

    for (int round = 1; round <= rounds; ++round)
    {
        requested = round;

        while (done.load() < round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    quit = true;
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (xErrors.load(), 0) << "X errors that reached the host";
}

// A request about a window that is gone, on the framework's connection, as the framework makes
// them: the error reaches no handler of the host's. The same on the host's own connection does.
TEST_F (HostWindowWatchEditor, DISABLED_KeepsTheFrameworkConnectionsErrorsFromTheHost)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto gone = XCreateSimpleWindow (windows.display, windows.host, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (windows.display, gone);
    XSync (windows.display, False);

    const struct
    {
        const char* request;
        std::function<void()> make;
    } requests[] = {
        { "XQueryTree", [&]
          {
              Window root = 0, parent = 0, *children = nullptr;
              unsigned int count = 0;
              EXPECT_EQ (XQueryTree (display, gone, &root, &parent, &children, &count), 0);
          } },
        { "XGetWindowAttributes", [&]
          {
              XWindowAttributes attributes {};
              EXPECT_EQ (XGetWindowAttributes (display, gone, &attributes), 0);
          } },
        { "XTranslateCoordinates", [&]
          {
              int x = 0, y = 0;
              Window child = 0;
              EXPECT_EQ (XTranslateCoordinates (display, gone, DefaultRootWindow (display), 0, 0, &x, &y, &child), False);
          } },
        { "XDestroyWindow, then XSync", [&]
          {
              XDestroyWindow (display, gone);
              XSync (display, False);
          } },
        // No reply: the framework's event loop reads the error.
        { "XMapWindow", [&]
          {
              XMapWindow (display, gone);
              XFlush (display);
          } },
        { "XSetInputFocus", [&]
          {
              XSetInputFocus (display, gone, RevertToParent, CurrentTime);
              XFlush (display);
          } },
    };

    for (const auto& r : requests)
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            r.make();
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_EQ (xErrors.load(), 0) << r.request;
        xErrors = 0;
    }

    XWindowAttributes attributes {};
    EXPECT_EQ (XGetWindowAttributes (windows.display, gone, &attributes), 0);
    EXPECT_EQ (xErrors.load(), 1) << "the host's own error";
    xErrors = 0;
}
