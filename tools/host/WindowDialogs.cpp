#include "WindowDialogs.h"

#include "ScreenGrab.h"
#include "StateChunk.h"
#include "X11Probe.h"

#include "FaceLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelkor::host
{

namespace
{
    struct Picture : ScreenGrab
    {
        /** Drawn on, not a window the framework has not painted yet (one plain colour). */
        bool showsSomething() const    { return ! pixels.empty() && spread().share < 0.97; }

        /** The share of the pixels in clearly red hues, as a warning icon draws them. */
        double redShare() const
        {
            size_t red = 0;

            for (auto pixel : pixels)
            {
                const auto r = (int) ((pixel >> 16) & 0xff), g = (int) ((pixel >> 8) & 0xff), b = (int) (pixel & 0xff);
                red += r > g + 40 && r > b + 40 ? 1 : 0;
            }

            return pixels.empty() ? 0.0 : (double) red / (double) pixels.size();
        }

        /** The rows of a menu that hold text, top to bottom: runs of pixel rows with pixels far
            from the background, inside the border; thin runs (separators) are left out.
        */
        std::vector<int> textRowCentres() const
        {
            const auto background = (int) luma (spread().commonest);
            std::vector<int> centres;
            int first = -1, last = -1;

            auto close = [&]
            {
                if (first >= 0 && last - first + 1 >= 5)
                    centres.push_back ((first + last) / 2);

                first = last = -1;
            };

            for (int y = 3; y < height - 3; ++y)
            {
                bool text = false;

                for (int x = 3; x < width - 3 && ! text; ++x)
                    text = std::abs ((int) luma (at (x, y)) - background) > 80;

                if (text)
                {
                    if (first >= 0 && y - last > 3)
                        close();

                    if (first < 0)
                        first = y;

                    last = y;
                }
            }

            close();
            return centres;
        }
    };

    juce::String sizeText (const x11::Placed& w)    { return juce::String (w.width) + "x" + juce::String (w.height); }

    bool isShown (unsigned long window)
    {
        for (auto& shown : x11::shownTopLevelWindows())
            if (shown.window == window)
                return true;

        return false;
    }

    class Driver
    {
    public:
        explicit Driver (DialogRun& runToUse)
            : run (runToUse), editor (x11::placement (run.pluginWindow))
        {
        }

        void drive()
        {
            auto& checks = run.checks;

            if (! x11::canSynthesiseInput())
            {
                checks.fail ("the X server has no XTest extension: cannot work the menus and dialogs");
                return;
            }

            const auto preset = run.presetFolder.getChildFile ("Probe.zlkr");
            const auto firstBytes = saveAs ("first", "Probe", Answer::none);
            checks.check (firstBytes.getSize() > 0, "a save through the preset menu and the file dialog wrote "
                                                        + preset.getFullPathName());

            pickEasing();

            // Now the state differs from the file: a No keeps the file, a Yes rewrites it.
            const auto afterNo = saveAs ("replace_no", "Probe", Answer::no);
            checks.check (afterNo.getSize() > 0 && afterNo == firstBytes, "answering No to the replace question left the file as it was");

            const auto afterYes = saveAs ("replace_yes", "Probe", Answer::yes);
            checks.check (afterYes.getSize() > 0 && afterYes != firstBytes, "answering Yes to the replace question rewrote the file");

            const auto afterFailure = saveAs ("missing_folder", "Missing/Probe", Answer::failure);
            const auto missing = run.presetFolder.getChildFile ("Missing");
            checks.check (! missing.exists() && afterFailure == afterYes,
                          "a save into a missing folder wrote nothing (and left " + preset.getFileName() + " alone)");

            deletePointFromSlotMenu();

            checks.check (x11::shownTopLevelWindows().size() == 1, "no menu or dialog is left on the screen");
        }

        void menusCloseOnResize()
        {
            if (! x11::canSynthesiseInput() || ! run.resizeView)
            {
                run.checks.fail ("cannot open the menus and resize the window");
                return;
            }

            const struct
            {
                const char* key;
                const char* what;
                juce::Point<float> facePoint;
            } menus[] = {
                { "easing_menu_resized", "the easing selector's menu", face::Btn_Easing.getCentre() },
                { "preset_list_resized", "the preset list", face::kPresetName.getCentre() },
                { "preset_menu_resized", "the preset menu", face::kMenu.getCentre() },
            };

            for (const auto& m : menus)
            {
                const juce::String what (m.what);
                const auto before = x11::shownTopLevelWindows();
                const auto at = onScreen (m.facePoint);
                click (at.x, at.y);
                const auto menu = appears (m.key, what, before);

                if (! menu.has_value())
                    continue;

                run.resizeView (720, 480);
                const auto gone = waitUntil (3000, [&] { return ! isShown (menu->first.window); });
                run.facts.add ("dialogs." + juce::String (m.key) + ".closed", gone ? "yes" : "no");
                run.checks.check (gone, what + " closed when the host resized the window to 720x480");

                if (! gone)
                {
                    press ("Escape");
                    waitUntil (3000, [&] { return ! isShown (menu->first.window); });
                }

                // It opens again at the new size, and the resize back closes it too.
                const auto beforeAgain = x11::shownTopLevelWindows();
                const auto atAgain = onScreen (m.facePoint, x11::placement (run.pluginWindow));
                click (atAgain.x, atAgain.y);
                const auto again = appears (juce::String (m.key) + "_again", what + " at 720x480", beforeAgain);

                run.resizeView (990, 660);

                if (again.has_value())
                    run.checks.check (waitUntil (3000, [&] { return ! isShown (again->first.window); }),
                                      what + " opened at 720x480 closed when the host resized the window back to 990x660");
            }

            run.checks.check (x11::shownTopLevelWindows().size() == 1, "no menu is left on the screen after the resizes");
        }

    private:
        enum class Answer { none, no, yes, failure };

        void click (int x, int y, int button = 1)
        {
            x11::movePointer (x, y);
            run.pump (80);
            pressAndRelease (button);
            run.pump (80);
        }

        /** A click as a slow plug-in sees a quick one: the release already waits behind the
            press. With the loop run between them, a menu that the press opens may be up for a
            while with the button still down, and the framework takes a release that late as a
            pick from the menu (press, drag, release).
        */
        static void pressAndRelease (int button)
        {
            x11::setButton (button, true);
            x11::setButton (button, false);
        }

        void press (const std::string& name, const std::string& modifier = {})
        {
            if (! modifier.empty())
                x11::setKey (modifier, true);

            x11::setKey (name, true);
            x11::setKey (name, false);

            if (! modifier.empty())
                x11::setKey (modifier, false);

            run.pump (60);
        }

        bool waitUntil (int limitMilliseconds, const std::function<bool()>& condition)
        {
            for (int waited = 0; waited < limitMilliseconds; waited += 20)
            {
                if (condition())
                    return true;

                run.pump (20);
            }

            return condition();
        }

        /** A point of the face (in the 1800 x 1200 design) on the screen, with the editor's
            window where it was at the start, or where it is now. */
        juce::Point<int> onScreen (juce::Point<float> facePoint) const    { return onScreen (facePoint, editor); }

        static juce::Point<int> onScreen (juce::Point<float> facePoint, const x11::Placed& where)
        {
            return { where.x + juce::roundToInt (facePoint.x * (float) where.width / 1800.0f),
                     where.y + juce::roundToInt (facePoint.y * (float) where.height / 1200.0f) };
        }

        /** Waits for a top-level window that was not among those shown before, until the screen
            shows it drawn on, as the caller expects it and the same in two grabs in a row (a slow
            machine may show a window before its first paint has reached every part of it);
            records it as a fact and its picture in the grab folder.
        */
        std::optional<std::pair<x11::Placed, Picture>> appears (const juce::String& key, const juce::String& what,
                                                                const std::vector<x11::Placed>& before,
                                                                const std::function<bool (const Picture&)>& ready = {})
        {
            std::optional<x11::Placed> found;
            Picture picture, previous;

            const auto drawn = waitUntil (10000, [&]
            {
                for (auto& shown : x11::shownTopLevelWindows())
                {
                    if (std::none_of (before.begin(), before.end(), [&] (auto& b) { return b.window == shown.window; }))
                    {
                        found = shown;
                        std::swap (previous, picture);

                        return x11::grab (shown.window, picture.width, picture.height, picture.pixels)
                               && picture.showsSomething() && (! ready || ready (picture))
                               && picture.pixels == previous.pixels;
                    }
                }

                return false;
            });

            run.facts.add ("dialogs." + key + ".shown", found.has_value() ? sizeText (*found) : "no");
            run.checks.check (drawn, what + " showed on the screen"
                                         + (found.has_value() ? " (" + sizeText (*found) + ")" : juce::String()));

            if (run.grabDir != juce::File() && ! picture.pixels.empty())
            {
                const auto file = run.grabDir.getChildFile ("dialog-" + key + ".png");

                if (! picture.writePng (file))
                    run.checks.fail ("could not write " + file.getFullPathName());
            }

            if (! drawn)
                return {};

            // A popup menu takes a click only after it has been up for a moment.
            run.pump (300);
            return std::make_pair (*found, picture);
        }

        bool goes (const x11::Placed& window, const juce::String& what)
        {
            const auto gone = waitUntil (10000, [&] { return ! isShown (window.window); });
            run.checks.check (gone, what + " is gone from the screen afterwards");
            return gone;
        }

        /** Opens a menu with the action and clicks its item on the text row of this index. */
        bool pickFromMenu (const juce::String& key, const juce::String& what, const std::function<void()>& open,
                           size_t expectedRows, size_t row)
        {
            const auto before = x11::shownTopLevelWindows();
            open();
            const auto menu = appears (key, what, before,
                                       [&] (const Picture& p) { return p.textRowCentres().size() == expectedRows; });

            if (! menu.has_value())
                return false;

            const auto& [window, picture] = *menu;
            const auto rows = picture.textRowCentres();
            run.facts.add ("dialogs." + key + ".rows", juce::String ((int) rows.size()));

            if (rows.size() != expectedRows)
            {
                run.checks.fail (what + " shows " + juce::String ((int) rows.size()) + " rows of text, expected "
                                 + juce::String ((int) expectedRows));
                press ("Escape");
                goes (window, what);
                return false;
            }

            // The menu takes an item on a click only once it has seen the pointer over it (it
            // polls the pointer): wait until it draws the item highlighted.
            const juce::Point<int> item { window.x + window.width / 3, window.y + rows[row] };
            x11::movePointer (item.x, item.y);
            waitUntil (10000, [&]
            {
                Picture now;
                return x11::grab (window.window, now.width, now.height, now.pixels) && now.pixels != picture.pixels;
            });
            click (item.x, item.y);
            return goes (window, what);
        }

        juce::MemoryBlock fileBytes (const juce::File& file) const
        {
            juce::MemoryBlock bytes;

            if (file.existsAsFile())
                file.loadFileAsData (bytes);

            return bytes;
        }

        /** "Save Preset..." from the preset menu, the name typed into the file dialog and
            Return; then the answer to what follows. Returns the bytes of Probe.zlkr after.
        */
        juce::MemoryBlock saveAs (const juce::String& key, const juce::String& name, Answer answer)
        {
            const auto preset = run.presetFolder.getChildFile ("Probe.zlkr");
            const auto menuCentre = onScreen (face::kMenu.getCentre());
            const auto shownBefore = x11::shownTopLevelWindows();

            if (! pickFromMenu (key + ".preset_menu", "the preset menu", [&] { click (menuCentre.x, menuCentre.y); }, 5, 0))
                return fileBytes (preset);

            const auto dialog = appears (key + ".file_dialog", "the file dialog of \"Save Preset...\"", shownBefore);

            if (! dialog.has_value())
                return fileBytes (preset);

            // The file name box of the framework's dialog: above its buttons, right of its label.
            const auto& window = dialog->first;
            click (window.x + window.width / 2 + 10, window.y + window.height - 63);
            press ("a", "Control_L");
            const auto withDialog = x11::shownTopLevelWindows();
            x11::typeText (name.toStdString());
            run.pump (100);
            press ("Return");

            // A name with a folder in it first moves the dialog into that folder.
            if (name.containsChar ('/'))
                press ("Return");

            if (! goes (window, "the file dialog"))
            {
                press ("Escape");
                return fileBytes (preset);
            }

            if (answer == Answer::none)
            {
                waitUntil (10000, [&] { return preset.existsAsFile(); });
                return fileBytes (preset);
            }

            const auto before = fileBytes (preset);
            const auto what = answer == Answer::failure ? juce::String ("the \"Preset Not Saved\" alert")
                                                        : juce::String ("the replace question");
            // The failure's red icon may come with a later paint than the text; a question has none.
            const auto box = appears (key + ".alert", what, withDialog, [&] (const Picture& p)
            {
                return answer != Answer::failure || p.redShare() > 0.01;
            });

            if (! box.has_value())
                return fileBytes (preset);

            // The failure is a warning, with its red icon; the question is not.
            const auto red = box->second.redShare();
            run.facts.add ("dialogs." + key + ".alert.red_share", juce::String (red, 3));
            run.checks.check (answer == Answer::failure ? red > 0.01 : red < 0.001,
                              what + (answer == Answer::failure ? " is a warning" : " is no warning"));

            // Return is the first button (Yes, OK), Escape the last (No).
            press (answer == Answer::no ? "Escape" : "Return");
            goes (box->first, what);

            if (answer == Answer::yes)
                waitUntil (10000, [&] { return fileBytes (preset) != before; });
            else
                run.pump (200);

            return fileBytes (preset);
        }

        juce::AudioProcessorParameter* parameter (const juce::String& name) const
        {
            for (auto* p : run.instance.getParameters())
                if (p->getName (100) == name)
                    return p;

            return nullptr;
        }

        void pickEasing()
        {
            auto* easing = parameter ("Morph Easing");

            if (easing == nullptr)
            {
                run.checks.fail ("no parameter \"Morph Easing\"");
                return;
            }

            const auto before = easing->getCurrentValueAsText();
            const auto selector = onScreen (face::Btn_Easing.getCentre());

            if (! pickFromMenu ("easing_menu", "the easing selector's menu", [&] { click (selector.x, selector.y); }, 3, 2))
                return;

            waitUntil (10000, [&] { return easing->getCurrentValueAsText() == "Decelerate"; });
            const auto after = easing->getCurrentValueAsText();
            run.facts.add ("dialogs.easing_menu.parameter", before + " -> " + after);
            run.checks.check (after == "Decelerate", "picking the third item of the easing selector's menu set \"Morph Easing\" to "
                                                         + after + " (was " + before + ")");
        }

        /** The plug-in's own state as the host gets it. */
        std::unique_ptr<juce::XmlElement> pluginState() const
        {
            juce::MemoryBlock chunk;
            run.instance.getStateInformation (chunk);
            const auto block = splitChunk (chunk).pluginBlock;
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        static juce::XmlElement* firstSlot (juce::XmlElement* state)
        {
            auto* paths = state != nullptr ? state->getChildByName ("PATHS") : nullptr;
            return paths != nullptr ? paths->getFirstChildElement() : nullptr;
        }

        /** Where the curve display draws a slot's node, its first point: the display fills
            the middle 90 % of the face's screen, its plot 1 pixel inside, 20 Hz to 20 kHz
            across, -24 to +24 dB up.
        */
        juce::Point<int> nodeOnScreen (const juce::XmlElement& slot) const
        {
            const auto& s = face::kScreen;
            const auto sx = (float) editor.width / 1800.0f, sy = (float) editor.height / 1200.0f;
            const auto display = juce::Rectangle<float> (s.getX() + 0.05f * s.getWidth(), s.getY() + 0.05f * s.getHeight(),
                                                         0.9f * s.getWidth(), 0.9f * s.getHeight());
            const auto bounds = juce::Rectangle<int> (juce::roundToInt (display.getX() * sx), juce::roundToInt (display.getY() * sy),
                                                      juce::roundToInt (display.getWidth() * sx),
                                                      juce::roundToInt (display.getHeight() * sy));
            const auto plot = bounds.toFloat().reduced (1.0f).translated (-(float) bounds.getX(), -(float) bounds.getY());

            const auto* point = slot.getFirstChildElement();
            const auto freq = point != nullptr ? (float) point->getDoubleAttribute ("freq", 1000.0) : 1000.0f;
            const auto gain = point != nullptr && slot.getIntAttribute ("type") <= 2 ? (float) point->getDoubleAttribute ("gain") : 0.0f;

            const auto x = plot.getX() + plot.getWidth() * std::log (freq / 20.0f) / std::log (1000.0f);
            const auto y = plot.getY() + plot.getHeight() * (1.0f - (juce::jlimit (-24.0f, 24.0f, gain) + 24.0f) / 48.0f);
            return { editor.x + bounds.getX() + juce::roundToInt (x), editor.y + bounds.getY() + juce::roundToInt (y) };
        }

        void deletePointFromSlotMenu()
        {
            auto state = pluginState();
            auto* slot = firstSlot (state.get());

            if (slot == nullptr || slot->getNumChildElements() < 2)
            {
                run.checks.fail ("the first slot has no path of two points or more to work on");
                return;
            }

            const auto pointsBefore = slot->getNumChildElements();
            const auto node = nodeOnScreen (*slot);

            // Header, "Type", "Enabled", then "Delete Point" and "Disable Filter".
            if (! pickFromMenu ("slot_menu", "the slot menu", [&] { click (node.x, node.y, 3); }, 5, 3))
                return;

            int pointsAfter = pointsBefore;

            waitUntil (10000, [&]
            {
                auto now = pluginState();
                auto* first = firstSlot (now.get());
                pointsAfter = first != nullptr ? first->getNumChildElements() : 0;
                return pointsAfter != pointsBefore;
            });

            run.facts.add ("dialogs.slot_menu.points", juce::String (pointsBefore) + " -> " + juce::String (pointsAfter));
            run.checks.check (pointsAfter == pointsBefore - 1, "\"Delete Point\" from the slot menu took the first slot's path from "
                                                                   + juce::String (pointsBefore) + " to "
                                                                   + juce::String (pointsAfter) + " points");
        }

        DialogRun& run;
        const x11::Placed editor;
    };
}

void driveMenusAndDialogs (DialogRun& run)
{
    Driver (run).drive();
}

void closeMenusOnResize (DialogRun& run)
{
    Driver (run).menusCloseOnResize();
}

} // namespace zelkor::host
