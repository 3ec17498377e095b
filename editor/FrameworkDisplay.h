#pragma once

#include <atomic>

namespace zelkor::frameworkDisplay
{

/** Keeps the X errors of the framework's display connection, the plug-in's own, away from the
    host's process-wide X error handler (GTK's ends the process on an error of any connection),
    and reports the server's DestroyNotify of a window read on that connection.

    Xlib has no per-connection error handler, but it has two per-connection hooks that run
    before the process-wide one (libX11's xcb_io.c and XlibInt.c):
    - the error procedures of the connection's extensions (XAddExtension, XESetError), asked
      only about an error read while Xlib waits for a reply (handle_error): the error of a
      request with a reply (XQueryTree, XGetWindowAttributes, XGetGeometry, XTranslateCoordinates,
      XSync's round trip ...) and that of any earlier request read during that wait;
    - the connection's converters of errors from the wire (XESetWireToError), one per error code,
      which _XError calls for every error, however it was read: also the error of a request
      without a reply (XSetInputFocus, XMoveResizeWindow, XPutImage ...) that the event loop reads
      with XPending or XNextEvent. A converter that returns False drops the error.
    Both are used; every error is dropped (and logged in debug builds). A caller still learns
    that its request failed: Xlib's call returns 0 as it does after the process-wide handler.

    The hooks live as long as the display or the module, whichever goes first: the display's
    close forgets them, and the module's unloading takes them off a display that is still open
    (XESetError and XESetCloseDisplay with no procedure, the previous converters back), so no
    pointer into an unloaded module stays in it. */

/** Installs the hooks on the framework's current display; does nothing once they are there,
    without a display, or when the libX11 the framework loaded lacks the calls. Message thread,
    once a window of the plug-in exists. */
void keepErrorsFromHost();

/** Set once the framework's connection reads the server's DestroyNotify of the window, while
    the hooks are installed. */
class DestroyNotice
{
public:
    explicit DestroyNotice (unsigned long window);
    ~DestroyNotice();

    bool destroyed() const noexcept { return flag.load(); }

private:
    friend struct Hooks;

    const unsigned long window;
    std::atomic<bool> flag { false };

    DestroyNotice (const DestroyNotice&) = delete;
    DestroyNotice& operator= (const DestroyNotice&) = delete;
};

} // namespace zelkor::frameworkDisplay
