// Needs an X server: ctest runs it on a virtual one (editor.host_window_watch), so the
// plain test run leaves it out.

#include "HostWindowWatch.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// After the framework's headers: Xlib's macros clash with its names.
#include <X11/Xlib.h>

namespace
{
void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 100 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

// A host's window holding the plug-in's window two levels down, hidden and shown again by
// unmapping and mapping only the host's window (as Ardour does on closing and reopening
// its plug-in window), then the plug-in's frame moved into another window of the host.
TEST (HostWindowWatch, DISABLED_FollowsTheMapStateOfEveryAncestor)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X server";

    const auto root = DefaultRootWindow (display);
    const auto host = XCreateSimpleWindow (display, root, 0, 0, 300, 200, 0, 0, 0);
    const auto frame = XCreateSimpleWindow (display, host, 0, 0, 300, 200, 0, 0, 0);
    const auto plugin = XCreateSimpleWindow (display, frame, 0, 0, 300, 200, 0, 0, 0);
    const auto other = XCreateSimpleWindow (display, root, 0, 0, 300, 200, 0, 0, 0);

    for (auto w : { plugin, frame, host })
        XMapWindow (display, w);

    XSync (display, False);

    std::vector<bool> changes;
    {
        zelkor::HostWindowWatch watch ([&changes] (bool viewable) { changes.push_back (viewable); });
        watch.watch (plugin);
        EXPECT_TRUE (watch.isViewable());

        const struct
        {
            const char* step;
            std::function<void()> change;
            bool viewable;
        } steps[] = {
            { "host unmapped", [&] { XUnmapWindow (display, host); }, false },
            { "host mapped", [&] { XMapWindow (display, host); }, true },
            { "frame moved into an unmapped window", [&] { XReparentWindow (display, frame, other, 0, 0); }, false },
            { "that window mapped", [&] { XMapWindow (display, other); }, true },
            { "the old host unmapped", [&] { XUnmapWindow (display, host); }, true },
            { "the new one unmapped", [&] { XUnmapWindow (display, other); }, false },
        };

        for (const auto& s : steps)
        {
            s.change();
            XSync (display, False);
            pumpUntil ([&] { return watch.isViewable() == s.viewable; });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_EQ (watch.isViewable(), s.viewable) << s.step;
        }

        EXPECT_EQ (changes, (std::vector<bool> { false, true, false, true, false }));

        // A window that is gone counts as viewable: nothing is hidden by mistake.
        XDestroyWindow (display, other);
        XSync (display, False);
        pumpUntil ([&] { return watch.isViewable(); });
        EXPECT_TRUE (watch.isViewable());
    }

    XDestroyWindow (display, host);
    XCloseDisplay (display);
}
