#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace zelkor
{
/** The plug-in's trees as the message thread and a host's save or load on a thread of its
    own share them: the "PATHS" tree, and what the plug-in itself writes into the parameter
    tree (the preset name, the mapping list). Every edit, copy and replacement of them goes
    through here, under one lock. The framework's own writes into the parameter tree (its
    timer's flush of the values) keep to its own lock, which copyState and replaceState take
    too. Never used on the audio thread, which reads only the published snapshot.
    The lock also guards the MIDI-learn manager's mapping list and the processor's save mark.

    The lock is recursive: an edit publishes the patch from within its own hold, and a tree's
    listener may edit again.
*/
class StateTrees
{
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    explicit StateTrees (juce::AudioProcessorValueTreeState& parameters) : apvts (parameters) {}

    /** Held across a save or a load, so that each sees or replaces both trees whole. */
    [[nodiscard]] Lock lock() const { return Lock (mutex); }

    /** fn (the "PATHS" tree), under the lock; its result is returned. */
    template <typename Fn>
    decltype (auto) withPaths (Fn&& fn)
    {
        const Lock held (mutex);
        return fn (paths);
    }

    /** fn (the live parameter tree), under the lock; for the plug-in's own entries only. */
    template <typename Fn>
    decltype (auto) withParameters (Fn&& fn)
    {
        const Lock held (mutex);
        return fn (apvts.state);
    }

    juce::ValueTree copyPaths() const
    {
        const Lock held (mutex);
        return paths.createCopy();
    }

private:
    mutable std::recursive_mutex mutex;
    juce::AudioProcessorValueTreeState& apvts;
    juce::ValueTree paths { "PATHS" };

    JUCE_DECLARE_NON_COPYABLE (StateTrees)
};
} // namespace zelkor
