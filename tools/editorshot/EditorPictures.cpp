#include "EditorPictures.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cmath>
#include <memory>

namespace zelkor::pictures
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double secondsPlayed = 6.0;

// Pink noise under a soft chord: a spectrum with both a slope and peaks, so the
// analyser shows what it does with real material. Seeded, so every run agrees.
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float white = random.nextFloat() * 2.0f - 1.0f;
            b0 = 0.99886f * b0 + white * 0.0555179f;
            b1 = 0.99332f * b1 + white * 0.0750759f;
            b2 = 0.96900f * b2 + white * 0.1538520f;
            b3 = 0.86650f * b3 + white * 0.3104856f;
            b4 = 0.55000f * b4 + white * 0.5329522f;
            b5 = -0.7616f * b5 - white * 0.0168980f;
            const float pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f) * 0.05f;
            b6 = white * 0.115926f;

            float chord = 0.0f;

            for (const double f : { 110.0, 164.81, 220.0, 277.18 })
                for (int h = 1; h <= 6; ++h)
                    chord += (float) std::sin (juce::MathConstants<double>::twoPi * f * h * t) * 0.03f / (float) h;

            t += 1.0 / sampleRate;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, pink + chord);
        }
    }

private:
    juce::Random random { 0x5EC96E };
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double t = 0.0;
};

void selectPreset (KRZelkorAudioProcessorEditor& editor, const juce::String& name)
{
    auto& presets = *editor.taskbar.presetManager;

    for (int i = 0; i < (int) presets.entries.size(); ++i)
        if (presets.entries[(size_t) i].name == name)
        {
            presets.loadPresetAtIndex (i);
            editor.taskbar.updatePresetDisplay();
            return;
        }
}

// Lets the window's, the curve display's and the meter's 33 ms timers run a few
// times, as they would between two paints on screen.
void runTimers (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

juce::String pictureFileName (int width, int height)
{
    return "editor-" + juce::String (width) + "x" + juce::String (height) + ".png";
}

std::array<juce::Image, kSizes.size()> renderEditor (const juce::String& presetName)
{
    KRZelkorAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<KRZelkorAudioProcessorEditor> editor (
        dynamic_cast<KRZelkorAudioProcessorEditor*> (processor.createEditor()));
    jassert (editor != nullptr);
    // Shown, as a host shows it: a hidden window's timers do nothing.
    editor->setVisible (true);

    selectPreset (*editor, presetName);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    TestSignal signal;

    for (int n = 0; n < (int) (secondsPlayed * sampleRate) / blockSize; ++n)
    {
        signal.fill (buffer);
        processor.processBlock (buffer, midi);
    }

    runTimers (400);
    std::array<juce::Image, kSizes.size()> pictures;

    for (size_t i = 0; i < kSizes.size(); ++i)
    {
        editor->setSize (kSizes[i].first, kSizes[i].second);
        runTimers (120);
        pictures[i] = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
    return pictures;
}
} // namespace zelkor::pictures
