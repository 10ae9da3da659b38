// The editor window's size follows the scale stored in the plug-in state: opening, host resizes,
// the advanced panel, restores on any thread, and stored values that are not numbers.
#include "editor/EditorRig.h"

#include <cmath>
#include <limits>
#include <thread>

using editor_test::EditorRig;

namespace
{
// Reads the scale back as a host would see it: the state is saved to binary, parsed as XML and the
// SCALE_ID attribute read; -1.0 when the block does not parse or the attribute is absent, so a
// missing value never equals a real scale.
double storedScale (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getDoubleAttribute (VirodudiAudioProcessorEditor::SCALE_ID.toString(), -1.0) : -1.0;
}
} // namespace

TEST (EditorWindowSize, FreshEditorIsEightHundredSquareWithAnInvisibleCorner)
{
    EditorRig rig;
    auto& editor = rig.openEditor();

    // With no stored scale the editor opens at scale 1.0, which is the inner component's logical
    // 800 x 800.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    EXPECT_EQ (rig.inner().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    // The corner's side is a twentieth of the editor's width, kept at the bottom right: 800 / 20 =
    // 40, so it starts at 800 - 40 = 760 on each axis.
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (760, 760, 40, 40));
    EXPECT_TRUE (editor.isResizable());

    // The corner draws nothing.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The image was cleared to transparent, so any pixel the corner paints would show a
        // non-zero alpha below.
        juce::Graphics g (image);
        editor.getResizeCorner().paintEntireComponent (g, false);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // A double-click on it changes nothing.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A built event with a click count of 2 at the corner's centre, handed straight to the
    // handler, so no real mouse input or message pumping is needed.
    const juce::MouseEvent click (source, { 20.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &editor.getResizeCorner(), &editor.getResizeCorner(),
                                  juce::Time::getCurrentTime(), { 20.0f, 20.0f }, juce::Time::getCurrentTime(), 2, false);
    editor.getResizeCorner().mouseDoubleClick (click);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    // The stored scale stays at 1.0 as well as the bounds.
    EXPECT_NEAR (storedScale (*rig.processor), 1.0, 1e-9);
}

TEST (EditorWindowSize, StoredScaleSetsTheOpeningSize)
{
    struct Case
    {
        juce::var stored;
        int width, height, cornerSize;
    };
    // The opening side is 800 times the stored scale clamped to 0.75 to 1.5, e.g. 1.2 gives 960
    // with a corner of 48; text is read as a number, and anything that is not a finite number,
    // including 1e999, falls back to 1.0.
    const Case cases[] = {
        { 2.0, 1200, 1200, 60 },  // clamped to 1.5
        { 0.5, 600, 600, 30 },    // clamped to 0.75
        { 1.2, 960, 960, 48 },
        { 1.125, 900, 900, 45 },
        { "1.125", 900, 900, 45 }, // as a restored state holds it
        { "abc", 800, 800, 40 },   // not a number: 1.0
        { "-", 800, 800, 40 },
        { "nan", 800, 800, 40 },
        { "1e999", 800, 800, 40 },
        { std::numeric_limits<double>::quiet_NaN(), 800, 800, 40 },
        { std::numeric_limits<double>::infinity(), 800, 800, 40 },
        { -std::numeric_limits<double>::infinity(), 800, 800, 40 },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        // Set before the editor exists, so the editor takes it when it opens rather than from a
        // restore.
        rig.processor->parameters.state.setProperty (VirodudiAudioProcessorEditor::SCALE_ID, c.stored, nullptr);
        auto& editor = rig.openEditor();

        SCOPED_TRACE (c.stored.toString());
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (editor.getResizeCorner().getBounds(),
                   juce::Rectangle<int> (c.width - c.cornerSize, c.height - c.cornerSize, c.cornerSize, c.cornerSize));
        // The inner component keeps its logical size and is scaled as a whole.
        EXPECT_EQ (rig.inner().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
        // mat00 is the transform's horizontal scale: 960 / 800 gives 1.2.
        EXPECT_FLOAT_EQ (rig.inner().getTransform().mat00, (float) c.height / 800.0f);
    }
}

TEST (EditorWindowSize, HostResizeFollowsTheHeightAndIsStored)
{
    EditorRig rig;
    auto& editor = rig.openEditor();

    // Only the height counts: 1000 x 900 becomes 900 square, and 900 / 800 = 1.125 is written to
    // the state.
    editor.setSize (1000, 900);
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 900);
    EXPECT_DOUBLE_EQ (storedScale (*rig.processor), 1.125);
    EXPECT_FLOAT_EQ (rig.inner().getTransform().mat00, 1.125f);

    // Sizes the constrainer would refuse still give a consistent layout: the scale is clamped.
    editor.setSize (3000, 3000);
    // 3000 is above 800 x 1.5, so the scale clamps to 1.5 and the side to 1200.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1200, 1200));
    EXPECT_DOUBLE_EQ (storedScale (*rig.processor), 1.5);
    editor.setSize (100, 100);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 600));
    EXPECT_DOUBLE_EQ (storedScale (*rig.processor), 0.75);

    // Reopening keeps the size the user left.
    editor.setSize (960, 960);
    // Reopening reads the 960 / 800 = 1.2 left in the state.
    rig.closeEditor();
    EXPECT_EQ (rig.openEditor().getBounds(), juce::Rectangle<int> (0, 0, 960, 960));
}

TEST (EditorWindowSize, AdvancedPanelWidensAtTheSameScale)
{
    EditorRig rig;
    rig.processor->parameters.state.setProperty (VirodudiAudioProcessorEditor::SCALE_ID, 1.2, nullptr);
    auto& editor = rig.openEditor();
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 960, 960));

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // While narrow the ratio is square and the widths run from 800 x 0.75 = 600 to 800 x 1.5 =
    // 1200.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200);

    rig.clickPageToggle (general::audioPanel);
    // The wide ratio is 1297 / 800 = 1.62125, so 960 high gives 960 x 1.62125 = 1556.4, cut to
    // 1556; the limits follow the same way: 600 x 1.62125 = 972.75 to 972 and 1200 x 1.62125 =
    // 1945.5 to 1945.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1556, 960));
    EXPECT_EQ (rig.inner().getBounds(), juce::Rectangle<int> (0, 0, 1297, 800));
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.62125);
    EXPECT_EQ (constrainer->getMinimumWidth(), 972);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1945);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    // Closing the panel returns to the square at the same 1.2 scale.
    rig.clickPageToggle (general::audioPanel);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 960, 960));
    EXPECT_EQ (rig.inner().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
}

TEST (EditorWindowSize, DraggingTheCornerGoesThroughTheConstrainer)
{
    EditorRig rig;
    auto& editor = rig.openEditor();

    // What the corner does on a drag: the constrainer places the editor, keeping the ratio.
    editor.getConstrainer()->setBoundsForComponent (&editor, { 0, 0, 1000, 900 }, false, false, true, true);
    // The constrainer's fixed ratio makes the 1000 x 900 request square.
    EXPECT_EQ (editor.getWidth(), editor.getHeight());
    EXPECT_DOUBLE_EQ (storedScale (*rig.processor), editor.getHeight() / 800.0);
    EXPECT_FLOAT_EQ (rig.inner().getTransform().mat00, (float) editor.getHeight() / 800.0f);
}

TEST (EditorWindowSize, RestoreWithAnotherScaleResizesTheOpenEditor)
{
    EditorRig rig;
    auto& editor = rig.openEditor();
    const auto bigger = editor_test::stateWith (*rig.processor, 1.25, false, false);
    const auto notANumber = editor_test::stateWith (*rig.processor, "nan", false, false);

    // On the message thread the editor resizes at once.
    editor_test::restore (*rig.processor, bigger);
    // 1.25 gives 800 x 1.25 = 1000, applied without pumping on the message thread.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1000, 1000));

    editor_test::restore (*rig.processor, notANumber);
    // A stored "nan" is no finite number, so the restore falls back to 1.0.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));

    // From another thread the resize waits for the message thread.
    std::thread host ([&] { editor_test::restore (*rig.processor, bigger); });
    host.join();
    // Right after the join the resize is still queued for the message thread, so the old width
    // remains.
    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getWidth() == 1000; }, 30000));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1000, 1000));
}

TEST (EditorWindowSize, RestoreOnAnotherThreadAfterTheEditorClosedIsHarmless)
{
    EditorRig rig;
    rig.openEditor();
    const auto state = editor_test::stateWith (*rig.processor, 1.5, false, false);

    std::thread host ([&] { editor_test::restore (*rig.processor, state); });
    host.join();
    rig.closeEditor();
    // The queued resize runs here with no editor open; it must touch nothing.
    test_support::pumpMessages (300);

    // The reopened editor reads the restored 1.5 from the state: 800 x 1.5 = 1200.
    EXPECT_EQ (rig.openEditor().getBounds(), juce::Rectangle<int> (0, 0, 1200, 1200));
}

TEST (EditorWindowSize, ReadScaleTakesOnlyFiniteNumbers)
{
    struct Case
    {
        juce::var stored;
        float expected;
    };
    // Spaces around a number are accepted, a trailing letter is not; 3 and 0.1 clamp to 1.5 and
    // 0.75; an array, an empty string and infinities give 1.0.
    const Case cases[] = {
        { {}, 1.0f }, { 1.3, 1.3f }, { 1, 1.0f }, { 3, 1.5f }, { 0.1, 0.75f }, { " 1.25 ", 1.25f },
        { "1.25x", 1.0f }, { "", 1.0f }, { "inf", 1.0f }, { "-inf", 1.0f }, { juce::var (juce::Array<juce::var> { 1.2 }), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (VirodudiAudioProcessorEditor::readScale (c.stored), c.expected) << c.stored.toString();
}

// A window manager that keeps a window at its own size (a tiling one, or one that maximises every
// window) answers each resize with the same area again. The editor must then settle: the area it
// was given once moves it no more, or the window and the manager would resize each other forever.
TEST (EditorWindowSize, AnAreaGivenAgainMovesTheEditorNoMore)
{
    struct MoveCounter : juce::ComponentListener
    {
        int moves = 0;
        // Counts every move or resize the editor reports, however small.
        void componentMovedOrResized (juce::Component&, bool, bool) override { ++moves; }
    };

    EditorRig rig;
    auto& editor = rig.openEditor();
    MoveCounter counter;
    editor.addComponentListener (&counter);

    // The narrow square layout first, then the wide one with the Effects page open.
    for (const bool wide : { false, true })
    {
        if (wide)
            rig.clickPageToggle (general::audioPanel);

        int unsettled = 0;
        juce::String first;
        // 229 widths by 62 heights, 14198 areas per layout, across and beyond both ratios' limits.
        for (int width = 500; width <= 2100; width += 7)
        {
            for (int height = 500; height <= 1300; height += 13)
            {
                const juce::Rectangle<int> area (0, 0, width, height);
                editor.setBoundsConstrained (area);
                const auto settled = editor.getBounds();
                // Only moves from the second placement of the same area are counted.
                counter.moves = 0;
                editor.setBoundsConstrained (area);
                if (counter.moves != 0 || editor.getBounds() != settled)
                {
                    // Only the first unsettled area is described, to keep the failure message
                    // short.
                    if (unsettled++ == 0)
                        first = area.toString() + " -> " + settled.toString() + " then " + editor.getBounds().toString();
                }
            }
        }
        EXPECT_EQ (unsettled, 0) << (wide ? "wide: " : "narrow: ") << first;
    }
    // Removed while the counter still exists, so the editor keeps no pointer to it.
    editor.removeComponentListener (&counter);
}
