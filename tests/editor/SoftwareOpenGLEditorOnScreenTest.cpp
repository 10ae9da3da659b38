// The real editor under the test display as a user meets it there: OpenGL is Mesa's software
// renderer (the display has GLX), the environment is the default one, so the eye gives way and
// the editor is painted in software. The Effects page as the screen shows it, and a knob dragged
// with the display's real pointer. Also: the positions that tests outside the process use.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "engine/Config.h"
#include "eye/OpenGLAvailability.h"
#include "framework/zod_gui/Colours.h"
#include "host/EditorLandmarks.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "support/ScopedEnvironment.h"
#include "support/Xdotool.h"

using editor_test::EditorRig;

namespace
{
// Copies a landmark area field for field, so it can be compared by juce::Rectangle equality.
juce::Rectangle<int> toRectangle (const host_test::LogicalArea& a) { return { a.x, a.y, a.width, a.height }; }

// Runs only on a display that has GLX, since these tests are about the eye giving up a software
// OpenGL context.
class SoftwareOpenGLEditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        if (! Plugin::canCreateOpenGLContext())
            GTEST_SKIP() << "the display has no GLX: this is about software OpenGL";
    }

    // The editor with the Effects page open, at scale 1 where the test puts it, once the eye has
    // given its context up.
    VirodudiAudioProcessorEditor& openWithEffectsPage()
    {
        // The stored state turns the Effects page on before the editor opens, so the editor opens
        // at its wide width of 1297.
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, true, false));
        auto& editor = rig.openEditor();
        editor.setTopLeftPosition (topLeft);
        // The editor gets a desktop window of its own, so it is painted where the screen can be
        // read and where the real pointer can reach it.
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        editor.toFront (false);
        return editor;
    }

    // Waits, 15 s by default, until the eye reports that it paints without OpenGL.
    bool eyeGaveWay (int milliseconds = 15000)
    {
        return test_support::pumpMessagesUntil ([this] { return rig.inner().getEye().isPaintingWithoutOpenGL(); },
                                                milliseconds);
    }

    // The feedback-left knob of the first delay section on the Effects page.
    juce::Slider& delayAFeedbackLeft() { return *rig.inner().getEffectsPage().delayOneGui.sliderWidgets[delay::feedbackLeft]; }

    // Colour tolerances: 2 for the eye's background, which is expected exactly, and a looser 8 for
    // the panel's white.
    static bool isVoid (juce::Colour c) { return editor_test::near (c, colors::voidBackground, 2); }
    static bool isPanel (juce::Colour c) { return editor_test::near (c, colors::white, 8); }

    // Declared before the rig, so the default eye environment is in place when the rig is built
    // and stays in place until after it is destroyed.
    const test_support::DefaultEyeEnvironment defaultEnvironment;
    const juce::Point<int> topLeft { 40, 40 };
    EditorRig rig;
};
} // namespace

TEST_F (SoftwareOpenGLEditorOnScreen, TheEyeGivesWayAndTheEffectsPageIsPaintedInSoftware)
{
    auto& editor = openWithEffectsPage();
    ASSERT_EQ (editor.getWidth(), 1297);
    ASSERT_TRUE (eyeGaveWay()) << "the display's renderer is Mesa's software one";
    EXPECT_FALSE (rig.inner().getEye().openGLContext.isAttached());

    // Where the eye was, its background; the panel drawn on the right. Other tests' windows may
    // cover this one for a while.
    editor_test::ScreenPixels screen;
    // Each try raises the window, lets it paint for 100 ms and reads it back. Points (10,10),
    // (790,10) and (10,790) lie in the eye's 800-pixel square. (1040,400) lies in the panel, which
    // spans x 800 to 1284. (1290,400) lies past the panel's right edge, inside the editor's 1297
    // width.
    const bool shown = test_support::pumpMessagesUntil (
        [&]
        {
            editor.toFront (false);
            test_support::pumpMessages (100);
            screen = editor_test::readScreen (editor.getScreenBounds());
            return screen.isValid() && isVoid (screen.at (10, 10)) && isVoid (screen.at (790, 10))
                   && isVoid (screen.at (10, 790)) && isPanel (screen.at (1040, 400)) && isVoid (screen.at (1290, 400));
        },
        20000);
    // The picture is written even when the colours never matched, and the failure message gives
    // two of the colours that were read.
    ASSERT_TRUE (screen.isValid());
    editor_test::writePng (screen.toImage(), "editor-effects-page-software-opengl");
    EXPECT_TRUE (shown) << screen.at (10, 10).toDisplayString (false) << " " << screen.at (1040, 400).toDisplayString (false);
}

TEST_F (SoftwareOpenGLEditorOnScreen, ARealPointerDragOfDelayAFeedbackLeftChangesIt)
{
    if (! test_support::haveXdotool())
        GTEST_SKIP() << "xdotool moves the display's pointer";

    auto& editor = openWithEffectsPage();
    ASSERT_TRUE (eyeGaveWay());
    auto* parameter = rig.processor->parameters.getParameter ("delayfeedbackLeft0");
    ASSERT_NE (parameter, nullptr);
    const float before = parameter->getValue();

    auto& knob = delayAFeedbackLeft();
    const auto centre = knob.getScreenBounds().getCentre();
    ASSERT_TRUE (editor.getScreenBounds().contains (centre));

    // Another test's window may lie over this one for a moment; a drag that reached nothing is
    // tried again.
    bool changed = false;
    // Up to three tries; the loop stops at the first drag that raises the value.
    for (int attempt = 0; attempt < 3 && ! changed; ++attempt)
    {
        editor.toFront (false);
        // The pointer rests for 300 ms, so that hover is handled before the button goes down.
        ASSERT_TRUE (test_support::movePointerTo (centre));
        test_support::pumpMessages (300);
        ASSERT_TRUE (test_support::xdotool ({ "mousedown", "1" }));
        test_support::pumpMessages (100);
        // Dragging 90 pixels upward is expected to raise the knob, since success is only a value
        // above the one before.
        ASSERT_TRUE (test_support::xdotool ({ "mousemove_relative", "--", "0", "-90" }));
        changed = test_support::pumpMessagesUntil ([&] { return parameter->getValue() > before; }, 5000);
        // The button is released on every try, even a failed one, so that the next try starts with
        // it up.
        test_support::xdotool ({ "mouseup", "1" });
        test_support::pumpMessages (100);
    }

    EXPECT_TRUE (changed) << "Feedback L stayed at " << before;
    // The knob and the parameter agree: the knob's value, normalised by the parameter's range,
    // matches the parameter within 1e-4.
    EXPECT_NEAR (parameter->convertTo0to1 ((float) knob.getValue()), parameter->getValue(), 1.0e-4f);
}

// Needs no screen: the positions are read from the layout and compared with the landmark table
// that tests outside the process use.
TEST (EditorLandmarks, TestsOutsideTheProcessFindTheControlsWhereTheEditorLaysThemOut)
{
    namespace landmarks = host_test::landmarks;
    EditorRig rig;
    auto& editor = rig.openEditor();
    ASSERT_EQ (editor.getWidth(), landmarks::narrowEditorWidth);
    ASSERT_EQ (editor.getHeight(), landmarks::editorHeight);

    auto& inner = rig.inner();
    auto& general = inner.getGeneralGui();
    // Maps a component's whole local area into the editor's coordinates, whatever its nesting.
    const auto inEditor = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_EQ (inEditor (*general.nonAudioToggles[general::audioPanel]), toRectangle (landmarks::effectsPageToggle));
    EXPECT_EQ (inEditor (*general.buttonWidgets[general::limiter]), toRectangle (landmarks::limiterSwitch));
    EXPECT_EQ (inEditor (*general.buttonWidgets[general::inputThrough]), toRectangle (landmarks::inputThroughSwitch));

    rig.clickPageToggle (general::audioPanel);
    ASSERT_EQ (editor.getWidth(), landmarks::wideEditorWidth);
    auto& page = inner.getEffectsPage();
    auto& knob = *page.delayOneGui.sliderWidgets[delay::feedbackLeft];
    EXPECT_EQ (inEditor (knob), toRectangle (landmarks::delayAFeedbackLeftKnob));
    // The drag sources are indexed by the knob's numeric component ID less one.
    EXPECT_EQ (inEditor (*page.dragSources[knob.getComponentID().getIntValue() - 1]),
               toRectangle (landmarks::delayAFeedbackLeftHandle));

    // Nothing but the delay section's own background under the bare spot.
    editor.setVisible (true);
    // The editor is made visible just above, because JUCE's getComponentAt finds nothing in a
    // component that is not visible.
    const auto spot = toRectangle (landmarks::delaySectionBareSpot);
    // Probes the spot's top-left, its centre and its last pixel inside (less 1 each way), because
    // the bottom-right corner of a juce::Rectangle lies outside it.
    for (const auto& p : { spot.getTopLeft(), spot.getCentre(), spot.getBottomRight() - juce::Point<int> (1, 1) })
    {
        auto* under = editor.getComponentAt (p);
        ASSERT_NE (under, nullptr) << p.toString();
        EXPECT_TRUE (under == &page.delayOnePage || under == &page.delaySection || under == &page)
            << p.toString() << ": " << under->getName() << " " << typeid (*under).name();
    }
}

TEST (EditorLandmarks, ALongSessionFindsThePresetBarPanelsPagesAndKnobsWhereTheEditorLaysThemOut)
{
    namespace landmarks = host_test::landmarks;
    EditorRig rig;
    auto& editor = rig.openEditor();
    auto& inner = rig.inner();
    const auto inEditor = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
    auto& general = inner.getGeneralGui();
    auto& hexagon = inner.getHexagon();

    EXPECT_EQ (inEditor (*general.nonAudioToggles[general::hexPanel]), toRectangle (landmarks::pathCursorPageToggle));
    EXPECT_EQ (inEditor (hexagon.playButton), toRectangle (landmarks::mainPlayButton));
    // The hexagon's drawing box lives in the hexagon's own coordinates, so it is mapped from there
    // rather than from the hexagon's bounds.
    EXPECT_EQ (editor.getLocalArea (&hexagon, hexagon.coordinates->bounds), toRectangle (landmarks::hexagonBox));

    auto& bar = *inner.getPresetCombo();
    EXPECT_EQ (inEditor (bar), toRectangle (landmarks::presetBar));
    EXPECT_EQ (inEditor (bar.getPreviousButton()), toRectangle (landmarks::previousPresetButton));
    EXPECT_EQ (inEditor (bar.getNextButton()), toRectangle (landmarks::nextPresetButton));
    EXPECT_EQ (inEditor (bar.getBrowserButton()), toRectangle (landmarks::presetBrowserButton));
    EXPECT_EQ (inEditor (bar.getSaveButton()), toRectangle (landmarks::savePresetButton));
    EXPECT_EQ (inEditor (bar.getClearButton()), toRectangle (landmarks::clearPresetButton));

    auto& savePanel = *inner.getPresetSaveWindow();
    // Each panel is shown only while it is measured and hidden again before the next, so no panel
    // covers another's controls.
    savePanel.setVisible (true);
    EXPECT_EQ (inEditor (*savePanel.getNameEditor()), toRectangle (landmarks::savePanelName));
    EXPECT_EQ (inEditor (savePanel.getActionButton()), toRectangle (landmarks::savePanelSave));
    EXPECT_EQ (inEditor (savePanel.getCancelButton()), toRectangle (landmarks::savePanelCancel));
    savePanel.setVisible (false);

    auto& clearPanel = *inner.getPresetInitWindow();
    clearPanel.setVisible (true);
    EXPECT_EQ (inEditor (clearPanel.getActionButton()), toRectangle (landmarks::clearPanelClear));
    clearPanel.setVisible (false);

    // Opens the browser and gives it 100 ms to lay out its lists; it is closed again once they are
    // measured.
    bar.toggleBrowser();
    test_support::pumpMessages (100);
    auto& browser = *inner.getPresetWindow();
    auto& categories = browser.getCategoryList();
    ASSERT_GT (categories.getModel()->getNumRows(), 0);
    // The category list's first row is compared with the landmark for the "All" category.
    EXPECT_EQ (editor.getLocalArea (&categories, categories.getRowPosition (0, true)), toRectangle (landmarks::browserAllCategory));
    auto& presets = browser.getPresetList();
    EXPECT_EQ (inEditor (presets), toRectangle (landmarks::browserPresetList));
    EXPECT_EQ (presets.getRowHeight(), landmarks::browserPresetRowHeight);
    bar.toggleBrowser();

    rig.clickPageToggle (general::hexPanel);
    auto& page = inner.getPathCursorPage();
    EXPECT_EQ (inEditor (*page.virodudiGui.buttonWidgets[virodudi::attract]), toRectangle (landmarks::pathPageAttract));
    EXPECT_EQ (inEditor (*page.timelineGui.buttonWidgets[timeline::draw]), toRectangle (landmarks::pathPageModeSwitch));
    EXPECT_EQ (inEditor (*page.timelineGui.buttonWidgets[timeline::armRecord]), toRectangle (landmarks::pathPageRecord));
    EXPECT_EQ (inEditor (*page.timelineGui.buttonWidgets[timeline::play]), toRectangle (landmarks::pathPagePlay));

    // Each cell of the grid is a knob of its own size, whatever the knob shows.
    rig.clickPageToggle (general::audioPanel);
    // Opening Effects after Path & Cursor still leaves the editor wide, with Effects as the open
    // page.
    ASSERT_EQ (editor.getWidth(), landmarks::wideEditorWidth);
    editor.setVisible (true);
    for (const auto y : landmarks::effectsKnobRows)
        for (const auto x : landmarks::effectsKnobColumns)
        {
            const juce::Rectangle<int> cell (x, y, landmarks::effectsKnobWidth, landmarks::effectsKnobHeight);
            juce::Slider* knob = nullptr;
            // Walks up from the deepest component under the cell's centre to the first slider,
            // since the point may land on a child of the knob rather than on the knob itself.
            for (auto* c = editor.getComponentAt (cell.getCentre()); c != nullptr && knob == nullptr; c = c->getParentComponent())
                knob = dynamic_cast<juce::Slider*> (c);
            ASSERT_NE (knob, nullptr) << cell.toString();
            EXPECT_EQ (inEditor (*knob), cell);
        }
}
