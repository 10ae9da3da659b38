// An open modulation panel hides what lies beneath it on the main page and takes the display's
// real pointer from it: the screen inside the panel is the same whether or not the page draws its
// knobs, magnet options, spokes, handles, corners and recorded gesture beneath, and a knob beneath
// neither lights up its hover labels nor turns under the pointer. (On the test display's software
// OpenGL the editor paints no eye, whose blur would show through the panel and move.)
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <functional>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
constexpr int followerPanelIndex = 6;

struct CoverRig : hexagon_test::PageRig
{
    bool show()
    {
        inner().getOnboarding().setVisible (false);
        auto& window = *editor;
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        return test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; });
    }

    // The bottom row's settings toggle, which shows the magnet options.
    juce::Button& settings() { return *inner().getGeneralGui().nonAudioToggles[general::mainPageConfig]; }
    juce::Slider& knob (int index) { return *inner().getGeneralGui().sliderWidgets[index]; }

    // A real click on the button that opens a macro's panel (shown in select mode).
    bool openPanel (int index)
    {
        auto& button = *page().panelOpenButtons[index];
        movePointerTo (button.getScreenBounds().getCentre());
        test_support::pumpMessagesUntil ([&] { return button.isMouseOver (true); }, 5000);
        xdotool ({ "click", "1" });
        return test_support::pumpMessagesUntil ([&] { return page().modulationPanels.isVisible (index); }, 5000);
    }

    // The screen over an area once it has stayed the same for a second: the display shows a change
    // a few hundred milliseconds late.
    editor_test::ScreenPixels settledScreen (juce::Rectangle<int> screenArea)
    {
        editor_test::ScreenPixels last;
        int sameReads = 0;
        test_support::pumpMessagesUntil ([&]
        {
            processBlock();
            runFor (100);
            auto now = editor_test::readScreen (screenArea);
            sameReads = now.isValid() && now.rgba == last.rgba ? sameReads + 1 : 0;
            last = std::move (now);
            return sameReads >= 8;
        }, 20000);
        return last;
    }

    // Everything of the page that may lie beneath a panel, hidden or shown again.
    void showPageBeneath (bool show)
    {
        auto& hexagon = page();
        hexagon.generalControls.setVisible (show);
        hexagon.setMagnetOptionsVisible (show && settings().getToggleState());
        hexagon.magnetSurface.setVisible (show);
        for (auto* spoke : hexagon.sliders)
            spoke->setVisible (show);
        for (auto* corner : hexagon.corners)
            corner->setVisible (show);
    }
};

// Where two pictures of the same area differ by more than a rounding; empty when nowhere.
juce::String firstScreenDifference (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return "no screen";
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! editor_test::near (a.getPixelAt (x, y), b.getPixelAt (x, y), 2))
                return juce::String (x) + ", " + juce::String (y) + ": " + a.getPixelAt (x, y).toDisplayString (false) + " against "
                       + b.getPixelAt (x, y).toDisplayString (false);
    return {};
}

bool haveDisplayAndXdotool()
{
    return ! juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() && haveXdotool();
}
} // namespace

TEST (OpenPanelsCoverWindow, NothingOfThePageShowsThroughAnOpenPanel)
{
    if (! haveDisplayAndXdotool())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    struct Case
    {
        const char* name;
        int panel;
        std::function<void (CoverRig&)> prepare;
    };
    const Case cases[] = {
        // Over the bottom row's input, output and mix knobs and the magnet options.
        { "follower panel", followerPanelIndex, [] (CoverRig& rig) { rig.settings().setToggleState (true, juce::sendNotification); } },
        // Over the spokes, their handles, the follower's corner and a recorded gesture.
        { "macro 1 panel", 0,
          [] (CoverRig& rig)
          {
              rig.page().displayPaths (true);
              rig.chooseRecord (true);
              std::vector<TimestampedPosition> gesture;
              for (int i = 0; i < 200; ++i)
              {
                  const float t = (float) i / 199.0f;
                  gesture.push_back ({ -0.8f + 1.6f * t, -0.5f + 0.7f * t, i * CoverRig::blockSize, (float) i, false });
              }
              ASSERT_TRUE (rig.engine().loadRecording (gesture, CoverRig::sampleRate));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CoverRig rig;
        ASSERT_TRUE (rig.show());
        c.prepare (rig);
        rig.setSelect (true);
        ASSERT_TRUE (rig.openPanel (c.panel));
        auto& panel = rig.page().modulationPanels[c.panel];
        // The pointer rests on the panel's own bare list, where it changes nothing.
        movePointerTo (panel.getScreenBounds().getCentre());
        const auto area = panel.getScreenBounds();

        const auto window = rig.settledScreen (rig.editor->getScreenBounds());
        if (window.isValid())
            editor_test::writePng (window.toImage(), juce::String ("open-panel-covers-") + juce::String (c.name).replace (" ", "-"));

        const auto withPage = rig.settledScreen (area);
        // Painted without OpenGL (the test display's software OpenGL), the screen is what the
        // editor paints now, and that covers the panel's area whole: what shows through the
        // translucent panel (the eye's background) is painted afresh, not left from before.
        auto& inner = rig.inner();
        if (inner.getEye().isPaintingWithoutOpenGL())
        {
            const auto painted = inner.createComponentSnapshot (inner.getLocalArea (&panel, panel.getLocalBounds()), true, 1.0f);
            int seeThrough = 0;
            for (int y = 0; y < painted.getHeight(); ++y)
                for (int x = 0; x < painted.getWidth(); ++x)
                    seeThrough += painted.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
            EXPECT_EQ (seeThrough, 0) << "pixels of the panel's area that nothing opaque paints";
            EXPECT_EQ (firstScreenDifference (withPage.toImage(), painted.convertedToFormat (juce::Image::RGB)), juce::String())
                << "the screen against the editor's painting";
        }
        rig.showPageBeneath (false);
        const auto withoutPage = rig.settledScreen (area);
        EXPECT_EQ (firstScreenDifference (withPage.toImage(), withoutPage.toImage()), juce::String()) << "with and without the page";
        rig.showPageBeneath (true);
        rig.closeEditor();
    }
}

// The mix knob lies under the follower panel's lower right corner, clear of the panel's own knobs.
TEST (OpenPanelsCoverWindow, AKnobBeneathTheFollowerPanelNeitherLightsUpNorTurns)
{
    if (! haveDisplayAndXdotool())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    CoverRig rig;
    ASSERT_TRUE (rig.show());
    rig.setSelect (true);
    ASSERT_TRUE (rig.openPanel (followerPanelIndex));
    auto& panel = rig.page().modulationPanels[followerPanelIndex];
    auto& mix = rig.knob (general::mix);
    const auto onMix = rig.page().localPointToGlobal (juce::Point<int> (726, 760));
    ASSERT_TRUE (panel.getScreenBounds().contains (onMix));
    ASSERT_TRUE (mix.getScreenBounds().contains (onMix));
    for (auto* own : panel.getChildren())
        ASSERT_FALSE (own->isVisible() && own->getScreenBounds().contains (onMix)) << own->getName();

    const auto lit = [&] { return (bool) mix.getProperties()[zod::gui::sHoveredIdentifier]; };
    const auto mixBefore = rig.get ("generalmix");
    movePointerTo (onMix);
    rig.runFor (500); // a few of the hover group's polls
    EXPECT_FALSE (lit()) << "the mix knob's labels light up under the panel";
    // A drag up, as would turn the knob.
    xdotool ({ "mousedown", "1" });
    movePointerTo (onMix.translated (0, -30));
    xdotool ({ "mouseup", "1" });
    rig.runFor (300);
    EXPECT_EQ (rig.get ("generalmix"), mixBefore);
    EXPECT_FALSE (lit());

    // Closed, the same place is the knob's.
    rig.page().openAssignmentWindow (followerPanelIndex);
    ASSERT_FALSE (panel.isVisible());
    movePointerTo (onMix.translated (-1, 0));
    movePointerTo (onMix);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return lit(); }, 5000)) << "the knob is not hovered once the panel is closed";
    rig.closeEditor();
}
