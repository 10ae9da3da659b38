// Every step of the tutorial on the display, at scale 1, as a new user meets it on the first start
// (a fresh data folder, so the welcome preset is installed and loaded): the pages of the advanced
// panel opened as the steps ask, and the clear, modulation and save panels of steps 13, 16 and 20
// also shown open. Written to artefacts/tutorial-steps-screen.png.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "tutorial/TutorialStepPanels.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "framework/zod_gui/Colours.h"
#include "tests/presets/KinoraPresetRig.h"

using editor_test::EditorRig;

namespace
{
enum class PageForStep
{
    none,
    effects,
    pathCursor
};

// The page a user following the steps has open when each step shows.
PageForStep pageForStep (int step)
{
    if (step < 7)
        return PageForStep::none;
    if (step < 9 || (step >= 13 && step < 16))
        return PageForStep::effects;
    return PageForStep::pathCursor;
}

void openPage (EditorRig& rig, PageForStep page)
{
    auto& effects = rig.pageToggle (general::audioPanel);
    auto& pathCursor = rig.pageToggle (general::hexPanel);
    if (page == PageForStep::effects && ! effects.getToggleState())
        rig.clickPageToggle (general::audioPanel);
    if (page == PageForStep::pathCursor && ! pathCursor.getToggleState())
        rig.clickPageToggle (general::hexPanel);
    if (page == PageForStep::none && effects.getToggleState())
        rig.clickPageToggle (general::audioPanel);
    if (page == PageForStep::none && pathCursor.getToggleState())
        rig.clickPageToggle (general::hexPanel);
}

} // namespace

TEST (TutorialOnScreen, EveryStepOnAFreshFirstStart)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);
    EditorRig rig;
    auto& window = rig.openEditor();
    auto& editor = rig.inner();
    auto& tutorial = editor.getOnboarding();
    ASSERT_TRUE (tutorial.isVisible()) << "the first opening shows the tutorial";
    ASSERT_EQ (window.getWidth(), 800);
    // Without audio the editor's tick takes the welcome preset's path over.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.processor->virodudiProcessor->hasDrawPath(); }, 30000))
        << "the welcome preset brings its path";

    window.setTopLeftPosition (40, 40);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    struct Shot { int step; bool panelOpen; };
    std::vector<Shot> shots;
    for (int i = 0; i < tutorial.getNumSteps(); ++i)
        shots.push_back ({ i, false });
    for (const int i : { 12, 15, 19 })
        shots.push_back ({ i, true });

    constexpr int columns = 4, cellW = 650, cellH = 400;
    const int rows = ((int) shots.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cellW, rows * cellH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5a5a5a));

    for (size_t n = 0; n < shots.size(); ++n)
    {
        const auto shot = shots[n];
        SCOPED_TRACE (shot.step);
        openPage (rig, pageForStep (shot.step));
        // The arrow's click arrives through the message loop.
        while (tutorial.getCurrentStep() != shot.step)
        {
            const int before = tutorial.getCurrentStep();
            tutorial.getStep (before).getNextButton().triggerClick();
            ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return tutorial.getCurrentStep() != before; }, 30000));
        }
        // The tutorial leaves the session's path alone: the welcome preset's stays on the hexagon.
        EXPECT_TRUE (rig.processor->virodudiProcessor->hasDrawPath());
        // Drawn through the editor's context: wait until the screen shows this step's box. The box
        // is opaque, so outside its animation the screen matches the step drawn on its own, but for
        // the two renderers' smoothing of edges; another step's box, or none, differs far more.
        // The box may move once a panel opens under it (the editor's timer places it again).
        auto& step = tutorial.getStep (shot.step);
        editor_test::ScreenPixels screen;
        const auto difference = [&screen] (const juce::Image& other, juce::Point<int> otherOrigin, juce::Rectangle<int> area,
                                           juce::Rectangle<int> skip)
        {
            double sum = 0.0;
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); y += 2)
                for (int x = area.getX(); x < area.getRight(); x += 2)
                {
                    if (skip.contains (x, y))
                        continue;
                    const auto a = screen.at (x, y), b = other.getPixelAt (x - otherOrigin.x, y - otherOrigin.y);
                    sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                    count += 3;
                }
            return count > 0 ? sum / count : 255.0;
        };
        const auto readUntil = [&] (const std::function<bool()>& drawn)
        {
            return test_support::pumpMessagesUntil (
                [&]
                {
                    window.toFront (false);
                    test_support::pumpMessages (150);
                    screen = editor_test::readScreen (window.getScreenBounds());
                    return screen.isValid() && drawn();
                },
                10000);
        };
        // Where the editor paints without OpenGL (software OpenGL here), the whole screen also matches
        // what it paints now, so that a page, a panel or a path changed on the way shows as it is.
        const auto stepShown = [&]
        {
            const auto box = (step.getDrawnBox() + step.getPosition().toFloat()).toNearestInt().reduced (2);
            const auto own = step.createComponentSnapshot (step.getLocalBounds(), true, 1.0f);
            const auto animation = tutorial.getLottieComponent() != nullptr ? tutorial.getLottieComponent()->getBounds()
                                                                            : juce::Rectangle<int>();
            const auto shown = screen.toImage().getBounds();
            if (! shown.contains (editor.getLocalBounds()) || difference (own, step.getPosition(), box, animation) >= 6.0)
                return false;
            if (! editor.getEye().isPaintingWithoutOpenGL())
                return true;
            const auto whole = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            return difference (whole, {}, editor.getLocalBounds(), animation) < 0.5;
        };
        EXPECT_TRUE (readUntil (stepShown));

        // A panel the step opens: shown once its area has changed, with the step's box still in place.
        if (shot.panelOpen)
        {
            const auto before = screen.toImage();
            editor_test::showTutorialStepPanel (editor, shot.step, true);
            const auto* panel = shot.step == 12 ? (juce::Component*) editor.getPresetInitWindow()
                              : shot.step == 19 ? (juce::Component*) editor.getPresetSaveWindow()
                                                : (juce::Component*) &editor.getHexagon().modulationPanels[0];
            const auto area = editor.getLocalArea (panel, panel->getLocalBounds().reduced (24));
            EXPECT_TRUE (readUntil ([&] { return difference (before, {}, area, {}) > 4.0 && stepShown(); }));
        }
        ASSERT_TRUE (screen.isValid());

        const auto picture = screen.toImage();
        const float scale = juce::jmin ((float) cellW / (float) picture.getWidth(), (float) cellH / (float) picture.getHeight());
        g.drawImage (picture, juce::Rectangle<float> ((float) ((int) n % columns * cellW), (float) ((int) n / columns * cellH),
                                                      (float) picture.getWidth() * scale, (float) picture.getHeight() * scale));
        editor_test::showTutorialStepPanel (editor, shot.step, false);
    }

    EXPECT_NE (editor_test::writePng (sheet, "tutorial-steps-screen"), juce::File());
    window.removeFromDesktop();
}
