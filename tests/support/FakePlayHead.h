#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#if defined (__SSE__) || defined (_M_X64)
 #include <xmmintrin.h>
 #define ZELKOR_TEST_HAS_MXCSR 1
#endif

namespace testing_support
{
// A host play head whose answer the test sets; it also notes the floating-point
// control word that was in force while the processor asked.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    bool givesPosition = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
       #if ZELKOR_TEST_HAS_MXCSR
        controlWordSeen = _mm_getcsr();
       #endif
        ++calls;

        if (! givesPosition)
            return {};

        PositionInfo info;

        if (bpm.hasValue())
            info.setBpm (*bpm);

        if (ppq.hasValue())
            info.setPpqPosition (*ppq);

        info.setIsPlaying (playing);
        return info;
    }

    mutable unsigned int controlWordSeen = 0;
    mutable int calls = 0;
};
} // namespace testing_support
