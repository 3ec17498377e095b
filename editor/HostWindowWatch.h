#pragma once

#include <functional>
#include <memory>

namespace juce
{
class ComponentPeer;
}

namespace zelkor
{

/** Follows whether the display shows the plug-in's native window. A host may hide its
    plug-in window by unmapping one of the window's ancestors (Ardour does, on close) and
    keep the editor: the framework sees no change then, and Component::isShowing() still
    says true. While the window is viewable, the watch asks the X server for its map state
    a few times a second (IsUnviewable while an ancestor is unmapped) on the framework's own
    display connection; a hidden window is not asked about, and shows again on the expose
    that the host's map brings. Asking isViewable() costs nothing. */
class HostWindowWatch
{
public:
    /** Called on the message thread when the window becomes viewable or stops being so. */
    explicit HostWindowWatch (std::function<void (bool viewable)> viewableChanged);
    ~HostWindowWatch();

    /** Watches the native window of this peer (nullptr: none); a window that cannot be
        watched counts as viewable. */
    void watch (juce::ComponentPeer* peer);

    bool isViewable() const noexcept { return viewable; }

    /** How often a shown window's map state is asked for. */
    static constexpr int pollMilliseconds = 250;

private:
    struct Watcher;

    void setViewable (bool nowViewable);

    std::function<void (bool)> onViewableChanged;
    std::unique_ptr<Watcher> watcher;
    bool viewable = true;
};

} // namespace zelkor
