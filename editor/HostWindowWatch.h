#pragma once

#include <functional>
#include <memory>

namespace zelkor
{

/** Follows whether the display shows the plug-in's native window. A host may hide its
    plug-in window by unmapping one of the window's ancestors (Ardour does, on close) and
    keep the editor: the framework sees no change then, and Component::isShowing() still
    says true. The watch listens, on a display connection of its own, for the map and
    unmap events of the window and its ancestors; only such an event costs a round trip
    to the X server, asking costs nothing. */
class HostWindowWatch
{
public:
    /** Called on the message thread when the window becomes viewable or stops being so. */
    explicit HostWindowWatch (std::function<void (bool viewable)> viewableChanged);
    ~HostWindowWatch();

    /** Watches this native window (0: none); a window that cannot be watched counts as viewable. */
    void watch (unsigned long nativeWindow);

    bool isViewable() const noexcept { return viewable; }

private:
    struct Connection;

    void selectAncestors();
    void readEvents();
    void update();

    std::function<void (bool)> onViewableChanged;
    std::unique_ptr<Connection> connection;
    unsigned long window = 0;
    bool viewable = true;
};

} // namespace zelkor
