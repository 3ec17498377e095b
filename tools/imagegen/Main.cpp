// Draws the face images of the editor and writes them as PNG files.
//
//   zelkor_imagegen <output folder> [--sheet <contact sheet png>]
//
// The output is the same bytes on every run: no clock, no unseeded randomness.

#include "FaceArt.h"

#include "FaceLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

std::vector<juce::Rectangle<float>> controlRects()
{
    using namespace zelkor::face;
    std::vector<juce::Rectangle<float>> rects { kScreen, kPresetPrev, kPresetName, kPresetNext, kMenu,
                                                Knob_Left, Knob_Right, Knob_IN, Knob_MIX, Knob_OUT,
                                                kInVal, kMixVal, kOutVal, kMorphVal, kHzVal,
                                                Btn_Source, Btn_Direction, Btn_Easing, Btn_Filter, kAnalog,
                                                kQField, kGain, Btn_Rate, Btn_Bypass, LED_Position, LED };
    rects.insert (rects.end(), Btn.begin(), Btn.end());
    return rects;
}

// Legends are printed beside the controls, never where a control draws.
bool legendsClearOfControls()
{
    bool clear = true;

    for (auto box : zelkor::art::legendBoxes())
        for (auto control : controlRects())
            if (box.intersects (control))
            {
                std::cerr << "legend " << box.toString() << " overlaps control " << control.toString() << "\n";
                clear = false;
            }

    return clear;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: zelkor_imagegen <output folder> [--sheet <file.png>]\n";
        return 2;
    }

    if (! legendsClearOfControls())
        return 1;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::int64 total = 0;

    for (const auto& asset : zelkor::art::renderAllAssets())
    {
        const auto file = folder.getChildFile (asset.fileName);

        if (! writePng (asset.image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        total += file.getSize();
        std::cout << asset.fileName << "  " << asset.image.getWidth() << " x " << asset.image.getHeight() << "\n";
    }

    std::cout << "total " << total / 1024 << " KiB\n";

    if (argc >= 4 && juce::String (argv[2]) == "--sheet")
    {
        const auto sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);

        if (! writePng (zelkor::art::renderContactSheet (folder), sheetFile))
        {
            std::cerr << "cannot write " << sheetFile.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
