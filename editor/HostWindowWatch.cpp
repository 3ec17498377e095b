#include "HostWindowWatch.h"

#include "FrameworkDisplay.h"

// The framework's X11 calls, loaded at run time: the bundle links no X library, so a
// host without a display still loads it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
// The framework's own hook for its OpenGL contexts: the peer calls the component's
// handleCommandMessage (0) on the message thread for every expose of its window.
void juce_LinuxAddRepaintListener (ComponentPeer*, Component*);
void juce_LinuxRemoveRepaintListener (ComponentPeer*, Component*);
} // namespace juce
#endif

namespace zelkor
{

#if JUCE_LINUX || JUCE_BSD

/** Everything that runs while a peer is watched, owned by the watch: the timer stops and the
    expose hook is removed when it goes, so no call reaches a watch that is gone. */
struct HostWindowWatch::Watcher final : private juce::Component,
                                        private juce::Timer
{
    Watcher (HostWindowWatch& ownerToUse, juce::ComponentPeer& peerToWatch)
        : owner (ownerToUse), peer (&peerToWatch), window ((::Window) (juce::pointer_sized_uint) peerToWatch.getNativeHandle()),
          destroyNotice (window)
    {
        // The first question waits for the first tick: a round trip here, in the middle of
        // the host's attaching, could leave the window's first expose unread.
        juce::juce_LinuxAddRepaintListener (peer, this);
        pollWhileShown();
    }

    ~Watcher() override
    {
        if (peerIsAlive())
            juce::juce_LinuxRemoveRepaintListener (peer, this);
    }

    bool watches (juce::ComponentPeer* p) const    { return p == peer && peerIsAlive(); }

    /** The peer may have gone first, with its window, and another may have come at its address. */
    bool peerIsAlive() const
    {
        return juce::ComponentPeer::isValidPeer (peer) && (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window;
    }

private:
    // A hidden window costs nothing: no question goes to the server until an expose, and a
    // window that the host destroyed meanwhile is never asked about.
    void pollWhileShown()
    {
        if (! owner.viewable || gone)
            stopTimer();
        else if (! isTimerRunning())
            startTimer (pollMilliseconds);
    }

    void handleCommandMessage (int) override
    {
        // Only a hidden window needs the expose: a map brings one.
        if (! owner.viewable)
        {
            ask();
            pollWhileShown();
        }
    }

    void timerCallback() override
    {
        ask();
        pollWhileShown();
        // Last: what the framework does with those events may delete this.
        passOnQueuedEvents();
    }

    void ask()
    {
        if (gone)
            return;

        // The host may destroy its window, and the plug-in's in it, before it removes the view.
        // A question about a window that is gone is an X error, which the host may die of.
        if (destroyNotice.destroyed())
        {
            windowGone();
            return;
        }

        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

        if (system == nullptr || ! peerIsAlive())
        {
            owner.setViewable (true);
            return;
        }

        XWindowAttributes attributes {};
        bool known = false;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            known = juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(), window, &attributes) != 0;
        }

        if (! known)
            windowGone();
        else
            owner.setViewable (attributes.map_state == IsViewable);
    }

    // For good: hidden, nothing of the editor paints into the window again.
    void windowGone()
    {
        gone = true;
        owner.setViewable (false);
    }

    /** The round trip may have read the framework's events into Xlib's queue, where its
        descriptor callback would not see them until the server sends something else. */
    static void passOnQueuedEvents()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

        if (system == nullptr)
            return;

        auto* display = system->getDisplay();
        int queued = 0;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
        }

        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    }

    HostWindowWatch& owner;
    juce::ComponentPeer* const peer;
    const ::Window window;
    const frameworkDisplay::DestroyNotice destroyNotice;
    bool gone = false;
};

#else

struct HostWindowWatch::Watcher
{
    Watcher (HostWindowWatch&, juce::ComponentPeer& p) : peer (&p) {}
    bool watches (juce::ComponentPeer* p) const    { return p == peer; }
    juce::ComponentPeer* const peer;
};

#endif

HostWindowWatch::HostWindowWatch (std::function<void (bool)> viewableChanged)
    : onViewableChanged (std::move (viewableChanged))
{
}

HostWindowWatch::~HostWindowWatch() = default;

void HostWindowWatch::watch (juce::ComponentPeer* peer)
{
    if (watcher != nullptr ? watcher->watches (peer) : peer == nullptr)
        return;

    watcher.reset();

    // Another window counts as viewable until it is asked about.
    setViewable (true);

    if (peer != nullptr)
        watcher = std::make_unique<Watcher> (*this, *peer);
}

void HostWindowWatch::setViewable (bool nowViewable)
{
    if (nowViewable == viewable)
        return;

    viewable = nowViewable;

    if (onViewableChanged)
        onViewableChanged (viewable);
}

} // namespace zelkor
