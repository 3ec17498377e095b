// Paints the plug-in's own editor, after some audio has run through it, into
// PNG files at the smallest, the opening and the largest window size.
//
//   zelkor_editorshot <output folder> [factory preset name]
//
// Headless: the window is never put on a screen.

#include "EditorPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: zelkor_editorshot <output folder> [preset name]\n";
        return 2;
    }

    // The preset list reads the user's preset folder: give the run an empty home,
    // so the pictures do not depend on whoever makes them.
    char homeTemplate[] = "/tmp/zelkor-editorshot-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 1;

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        const auto preset = argc >= 3 ? juce::String (argv[2]) : juce::String (zelkor::pictures::kDefaultPreset);

        if (! folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            result = 1;
        }
        else
        {
            const auto pictures = zelkor::pictures::renderEditor (preset);

            for (size_t i = 0; i < pictures.size(); ++i)
            {
                const auto [w, h] = zelkor::pictures::kSizes[i];
                const auto file = folder.getChildFile (zelkor::pictures::pictureFileName (w, h));
                file.deleteFile();
                juce::FileOutputStream stream (file);
                juce::PNGImageFormat png;

                if (! stream.openedOk() || ! png.writeImageToStream (pictures[i], stream))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    result = 1;
                    break;
                }

                std::cout << file.getFullPathName() << "\n";
            }
        }
    }

    juce::File (home).deleteRecursively();
    return result;
}
