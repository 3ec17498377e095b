// Draws the face images of the editor and writes them as PNG files.
//
//   zelkor_imagegen <output folder>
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

// Legends are printed beside the controls, never where a control draws, never on
// one another, and big enough to read in the smallest window (scale 0.4). One that
// touches a cover lies wholly under it, so the cover dims it with its control.
bool legendsLaidOutCleanly()
{
    using namespace zelkor::face;
    const float smallestScale = 0.4f;
    const float smallestPixels = 8.0f;
    const auto legends = zelkor::art::legendLayouts();
    bool clean = true;

    const auto fail = [&clean] (const zelkor::art::LegendLayout& l, const std::string& why)
    {
        std::cerr << "legend \"" << l.text << "\" " << l.box.toString() << ": " << why << "\n";
        clean = false;
    };

    for (size_t i = 0; i < legends.size(); ++i)
    {
        const auto& l = legends[i];

        for (auto control : controlRects())
            if (l.box.intersects (control))
                fail (l, "overlaps control " + control.toString().toStdString());

        for (auto cover : { kRateCover, kHzKnobCover, kHzValCover, kMorphKnobCover })
            if (l.box.intersects (cover) && ! cover.contains (l.box))
                fail (l, "half under cover " + cover.toString().toStdString());

        for (size_t j = i + 1; j < legends.size(); ++j)
            if (l.box.intersects (legends[j].box))
                fail (l, "overlaps legend \"" + legends[j].text.toStdString() + "\"");

        if (l.textWidth > l.box.getWidth())
            fail (l, "text does not fit its box");

        if (l.height * smallestScale < smallestPixels)
            fail (l, "too small for the smallest window");
    }

    return clean;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: zelkor_imagegen <output folder>\n";
        return 2;
    }

    if (! legendsLaidOutCleanly())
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

    return 0;
}
