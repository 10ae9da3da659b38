// The real editor in a window of the virtual display, drawn through its OpenGL context: what the
// screen shows with the Effects page open, repeated opening and closing with the eye, and an
// audio thread that never waits while the editor is open, or while it opens and closes. The eye
// keeps its context on the display's software renderer here, as KINORA_EYE_SOFTWARE_GL=1 asks.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"
#include "support/RealtimeAudioBlocks.h"
#include "support/ScopedEnvironment.h"


using editor_test::EditorRig;

namespace
{
class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    }

    // A window without decoration where the test puts it: the window manager leaves it alone. Such a
    // window stays above the managed ones, so a test that does not read the screen puts its window
    // where it covers no other test's: the tests run in parallel on one display.
    void show (VirodudiAudioProcessorEditor& editor, juce::Point<int> topLeft = { 40, 40 })
    {
        editor.setTopLeftPosition (topLeft);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
    }

    static void pumpFor (int milliseconds) { test_support::pumpMessagesUntil ([] { return false; }, milliseconds); }

    // Twenty editors opened and closed in turn, some before the context has drawn, some after, some
    // with the Effects page switched.
    void openAndCloseTwentyTimes (EditorRig& rig)
    {
        for (int i = 0; i < 20; ++i)
        {
            auto& editor = rig.openEditor();
            show (editor, outOfTheWay);
            pumpFor (i % 2 == 0 ? 20 : 250);
            if (i % 5 == 1)
                rig.clickPageToggle (general::audioPanel);
            rig.closeEditor();
        }
        pumpFor (100);
    }

    // Mostly beyond the 1920 x 1200 display's bottom-right corner: painted and rendered all the same.
    static constexpr juce::Point<int> outOfTheWay { 1900, 1180 };

    test_support::OpenGLEyeOnSoftwareRenderers openGLEye;
};

bool isPanel (juce::Colour c) { return editor_test::near (c, colors::white, 8); }
bool isVoid (juce::Colour c) { return editor_test::near (c, colors::voidBackground, 2); }

constexpr int onScreenBlockSize = 64;
constexpr double sampleRate = 48000.0;

// One destination assigned, so a modulation meter polls a live value.
void prepare (PluginAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (sampleRate, onScreenBlockSize);
    processor.prepareToPlay (sampleRate, onScreenBlockSize);
    if (auto* assign = processor.parameters.getParameter ("assignationAssign5"))
        assign->setValueNotifyingHost (assign->convertTo0to1 (3.0f));
    else
        ADD_FAILURE() << "no assignationAssign5";
}

// The audio thread of these tests, at 64 samples and 48 kHz.
struct AudioBlocks : test_support::RealtimeAudioBlocks
{
    explicit AudioBlocks (juce::AudioProcessor& p) : RealtimeAudioBlocks (p, onScreenBlockSize, sampleRate) {}
};
} // namespace

TEST_F (EditorOnScreen, EffectsPageShowsThePanelOnTheVoidBackground)
{
    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, true, false));
    auto& editor = rig.openEditor();
    ASSERT_EQ (editor.getBounds().getWidth(), 1297);
    show (editor);

    // Inside the panel, away from its rim and corners, wherever the page's controls leave it bare
    // (with a pixel's margin for edges the two renderers smooth differently). The page's own drawing
    // is taken with each screen read: the display's pointer may rest on the page, where a knob's
    // handle or a graph backdrop comes and goes with the hover.
    auto& page = rig.inner().getEffectsPage();
    int checked = 0, sampled = 0;
    juce::String firstMismatch;
    const auto checkPanel = [&] (const editor_test::ScreenPixels& shownPixels)
    {
        const auto pageDrawing = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        const auto bare = [&] (int x, int y)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto p = juce::Point<int> (x + dx, y + dy) - page.getPosition();
                    if (pageDrawing.getBounds().contains (p) && pageDrawing.getPixelAt (p.x, p.y).getAlpha() != 0)
                        return false;
                }
            return true;
        };
        checked = sampled = 0;
        firstMismatch = {};
        for (int y = 20; y < 780; y += 19)
            for (int x = 808; x < 1276; x += 13)
            {
                ++sampled;
                if (! bare (x, y))
                    continue;
                ++checked;
                if (firstMismatch.isEmpty() && ! isPanel (shownPixels.at (x, y)))
                    firstMismatch = juce::String (x) + ", " + juce::String (y) + ": " + shownPixels.at (x, y).toDisplayString (false);
            }
        return firstMismatch.isEmpty();
    };

    // Other tests share the display and may cover the window for a while.
    editor_test::ScreenPixels screen;
    const bool shown = test_support::pumpMessagesUntil (
        [&]
        {
            editor.toFront (false);
            pumpFor (100);
            screen = editor_test::readScreen (editor.getScreenBounds());
            return screen.isValid() && isPanel (screen.at (1040, 400)) && isVoid (screen.at (1290, 400))
                   && isVoid (screen.at (1000, 5)) && isVoid (screen.at (1000, 795)) && checkPanel (screen);
        },
        20000);
    ASSERT_TRUE (screen.isValid());
    editor_test::writePng (screen.toImage(), "editor-effects-page-screen");
    EXPECT_TRUE (shown);
    EXPECT_TRUE (firstMismatch.isEmpty()) << firstMismatch;
    // A graph backdrop faded in over one half covers that half in the page's drawing as well.
    EXPECT_GT (checked, sampled / 4);

    // The strips of the right part around the panel, x >= 1284, y < 12 and y >= 788, less the
    // pixel of the rim that lies outside: the panel's outline is stroked 2 px wide on its edge.
    for (int x = 800; x < 1297; x += 7)
    {
        for (int y : { 0, 5, 10, 789, 792, 799 })
            ASSERT_TRUE (isVoid (screen.at (x, y))) << x << ", " << y << ": " << screen.at (x, y).toDisplayString (false);
    }
    for (int y = 0; y < 800; y += 11)
        for (int x = 1285; x < 1297; x += 3)
            ASSERT_TRUE (isVoid (screen.at (x, y))) << x << ", " << y << ": " << screen.at (x, y).toDisplayString (false);

    // A modulation panel over the hexagon, the eye blurred behind it: a picture to look at, taken
    // after the eye's next few parameter ticks (the panel's place reaches its blur on one of them).
    rig.inner().getHexagon().openAssignmentWindow (2);
    test_support::pumpMessagesForTurns (1000 / Plugin::EyeRenderComponent::parameterUpdatesPerSecond, 8);
    editor.toFront (false);
    pumpFor (200);
    const auto withPanel = editor_test::readScreen (editor.getScreenBounds());
    ASSERT_TRUE (withPanel.isValid());
    editor_test::writePng (withPanel.toImage(), "editor-modulation-panel-screen");
}

TEST_F (EditorOnScreen, OpensAndClosesTwentyTimesWithTheEye)
{
    EditorRig rig;
    openAndCloseTwentyTimes (rig);
}

// Named for the real-time test set (./kv rtsan), which also runs it under RealtimeSanitizer.
TEST_F (EditorOnScreen, AudioWithEditorOpenNeverWaitsOrAllocates)
{
    EditorRig rig;
    prepare (*rig.processor);

    auto& editor = rig.openEditor();
    show (editor, outOfTheWay);
    pumpFor (300);

    AudioBlocks audio (*rig.processor);

    // The editor paints, resizes and switches pages while the blocks run, for ten seconds and, on a
    // loaded machine, until the audio thread has had its blocks.
    const auto start = juce::Time::getMillisecondCounter();
    int step = 0;
    while (juce::Time::getMillisecondCounter() - start < 10000
           || (audio.blocks.load() <= 1000 && juce::Time::getMillisecondCounter() - start < 120000))
    {
        if (step % 4 == 0)
            rig.clickPageToggle (step % 8 == 0 ? general::audioPanel : general::hexPanel);
        if (step % 6 == 0)
            editor.setSize (editor.getWidth(), step % 12 == 0 ? 900 : 800);
        ++step;
        pumpFor (200);
    }
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 1000);
    EXPECT_EQ (audio.allocations.load(), 0u);
}

// Also run under ThreadSanitizer: the eye, the meters and the pages start and stop their readers of
// the engine while blocks run.
TEST_F (EditorOnScreen, AudioWithEditorOpenedAndClosedTwentyTimes)
{
    EditorRig rig;
    prepare (*rig.processor);
    AudioBlocks audio (*rig.processor);

    openAndCloseTwentyTimes (rig);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_EQ (audio.allocations.load(), 0u);
}
