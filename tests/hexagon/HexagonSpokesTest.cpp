// Dragging the six macro spokes: which presses a spoke takes, what reaches the macro's channel,
// what shows during and after a press, and the spoke's display flags.
#include "editor/EditorRig.h"
#include "engine/KinoraProcessor.h"
#include "support/RepaintCounter.h"

using editor_test::EditorRig;

namespace
{
juce::MouseEvent overlayEvent (juce::Component& overlay, juce::Point<float> position, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &overlay, &overlay, now, down, now, 1, dragged);
}

struct SpokeRig
{
    SpokeRig()
    {
        rig.openEditor();
        for (int i = 0; i < 6; ++i)
            rig.processor->kinoraProcessor->setChannelValue (i, -1.0f);
    }

    VirodudiComponent& hexagon() { return rig.inner().getHexagon(); }
    VirodudiSlider& spoke (int i) { return *hexagon().sliders[i]; }
    float channel (int i) { return rig.processor->kinoraProcessor->getChannelValue (i); }

    void setSelect (bool on)
    {
        rig.inner().getPathCursorPage().virodudiGui.buttonWidgets[virodudi::select]->setToggleState (on, juce::sendNotificationSync);
    }

    // What the slider layer hands every spoke, as its mouse listeners.
    void press (juce::Point<float> p)
    {
        down = p;
        for (auto* s : hexagon().sliders)
            s->mouseDown (overlayEvent (hexagon().sliderOverlay, p, p, false));
    }
    void drag (juce::Point<float> p)
    {
        for (auto* s : hexagon().sliders)
            s->mouseDrag (overlayEvent (hexagon().sliderOverlay, p, down, true));
    }
    void release (juce::Point<float> p)
    {
        for (auto* s : hexagon().sliders)
            s->mouseUp (overlayEvent (hexagon().sliderOverlay, p, down, true));
    }

    EditorRig rig;
    juce::Point<float> down;
};
} // namespace

TEST (HexagonSpokes, APressInTheWedgeWritesTheChannelUntilTheRelease)
{
    SpokeRig r;
    r.setSelect (true);
    ASSERT_TRUE (r.hexagon().areSlidersActive());
    EXPECT_TRUE (r.hexagon().sliderOverlay.isVisible());
    EXPECT_TRUE (r.rig.processor->virodudiProcessor->slidersActive.load());

    r.press ({ 600.0f, 400.0f });
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (r.spoke (i).getIdleSlider().isVisible(), i == 2);
        if (i != 2)
            EXPECT_EQ (r.channel (i), -1.0f);
    }
    auto& idle = r.spoke (2).getIdleSlider();
    EXPECT_FALSE (r.spoke (2).getChannelSlider().isVisible());
    EXPECT_FALSE (r.spoke (2).displaySlider.isVisible());
    EXPECT_NEAR (idle.getValue(), 0.683, 0.01);
    EXPECT_FLOAT_EQ (r.channel (2), (float) idle.getValue());
    EXPECT_DOUBLE_EQ (r.spoke (2).displaySlider.getValue(), idle.getValue());

    // Out of the wedge (and above the spoke) the drag still moves it.
    r.drag ({ 660.0f, 300.0f });
    EXPECT_GT (r.channel (2), 0.85f);
    EXPECT_FLOAT_EQ (r.channel (2), (float) idle.getValue());

    r.release ({ 660.0f, 300.0f });
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (r.spoke (i).getIdleSlider().isVisible());
        EXPECT_FALSE (r.spoke (i).getChannelSlider().isVisible());
        EXPECT_TRUE (r.spoke (i).displaySlider.isVisible());
    }
}

TEST (HexagonSpokes, PressesOutsideTheWedgeOrWithSlidersOffWriteNothing)
{
    struct Case
    {
        const char* name;
        juce::Point<float> page;
        bool select;
        int onlySpoke; // -1: the whole page hands the press to every spoke
    };
    // Spoke 3 spans x 416..692, y 180..620 unturned; its wedge opens over its first 200 px. Its
    // cut-off corners overlap the neighbours' wedges, so those presses go to the bare spoke.
    const Case cases[] = {
        { "top cut-off triangle", { 430.0f, 200.0f }, true, 2 },
        { "bottom cut-off triangle", { 430.0f, 600.0f }, true, 2 },
        { "outside the spoke", { 700.0f, 400.0f }, true, 2 },
        { "outside every spoke", { 10.0f, 10.0f }, true, -1 },
        { "wedge with sliders off", { 600.0f, 400.0f }, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpokeRig r;
        r.setSelect (c.select);
        r.spoke (2).getIdleSlider().setVisible (true);
        auto& overlay = r.hexagon().sliderOverlay;
        const auto moved = c.page + juce::Point<float> (30.0f, 0.0f);
        for (int i = 0; i < 6; ++i)
        {
            if (c.onlySpoke >= 0 && i != c.onlySpoke)
                continue;
            r.spoke (i).mouseDown (overlayEvent (overlay, c.page, c.page, false));
            r.spoke (i).mouseDrag (overlayEvent (overlay, moved, c.page, true));
        }
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (r.channel (i), -1.0f) << i;
            EXPECT_FALSE (r.spoke (i).getIdleSlider().isVisible()) << i;
        }
    }
}

TEST (HexagonSpokes, TheBareHitZoneIsAWedgeFromTheInnerEnd)
{
    SpokeRig r;
    auto& spoke = r.spoke (2); // 276 x 440 in its own frame
    struct Case
    {
        juce::Point<float> p;
        bool inside;
    };
    const Case cases[] = {
        { { 1.0f, 220.0f }, true },   { { 100.0f, 220.0f }, true }, { { 100.0f, 100.0f }, false },
        { { 100.0f, 340.0f }, false }, { { 150.0f, 60.0f }, true }, { { 210.0f, 1.0f }, true },
        { { 210.0f, 439.5f }, true },  { { 276.0f, 220.0f }, false }, { { -1.0f, 220.0f }, false },
        { { 100.0f, 440.0f }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (spoke.isInHitZone (c.p), c.inside) << c.p.toString();
}

TEST (HexagonSpokes, APressNearTheCentreMovesBothNeighbours)
{
    SpokeRig r;
    r.setSelect (true);
    r.press ({ 452.0f, 430.0f });
    EXPECT_NE (r.channel (2), -1.0f);
    EXPECT_NE (r.channel (3), -1.0f);
    for (int i : { 0, 1, 4, 5 })
        EXPECT_EQ (r.channel (i), -1.0f) << i;
    r.release ({ 452.0f, 430.0f });
}

TEST (HexagonSpokes, AHostChangeOfTheIdleValueReachesTheChannelOnlyInSelectMode)
{
    SpokeRig r;
    auto& spoke = r.spoke (4);
    const auto display = spoke.displaySlider.getValue();

    spoke.getIdleSlider().setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (r.channel (4), -1.0f);
    EXPECT_EQ (spoke.displaySlider.getValue(), display);

    r.setSelect (true);
    spoke.getIdleSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (r.channel (4), 0.25f);
}

TEST (HexagonSpokes, ActiveAndTrackFlags)
{
    SpokeRig r;
    auto& spoke = r.spoke (0);
    juce::Component* all[] = { &spoke.getIdleSlider(), &spoke.getChannelSlider(), &spoke.displaySlider };

    // A cached image hears every repaint of its component.
    struct RepaintCounter : juce::CachedComponentImage
    {
        explicit RepaintCounter (int& c) : count (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int& count;
    };
    int repaints = 0;
    spoke.displaySlider.setVisible (true);
    spoke.displaySlider.setCachedComponentImage (new RepaintCounter (repaints));

    const struct
    {
        bool active;
        bool repaints;
    } steps[] = { { true, true }, { true, false }, { false, true }, { false, false } };
    for (const auto& step : steps)
    {
        const int before = repaints;
        spoke.setActive (step.active);
        EXPECT_EQ (repaints > before, step.repaints) << step.active;
        for (auto* c : all)
            EXPECT_EQ ((bool) c->getProperties()["Active"], step.active);
    }
    spoke.displaySlider.setCachedComponentImage (nullptr);

    spoke.shouldDisplayTrack (false);
    EXPECT_TRUE ((bool) spoke.getChannelSlider().getProperties()["shouldNotDisplayTrack"]);
    EXPECT_TRUE ((bool) spoke.displaySlider.getProperties()["shouldNotDisplayTrack"]);
    EXPECT_FALSE (spoke.getIdleSlider().getProperties().contains ("shouldNotDisplayTrack"));
}

TEST (HexagonSpokes, ClosingTheEditorHandsTheChannelsBackAndKeepsTheIdleSliders)
{
    EditorRig rig;
    rig.openEditor();
    auto& virodudiGui = rig.inner().getPathCursorPage().virodudiGui;
    virodudiGui.buttonWidgets[virodudi::select]->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (rig.processor->virodudiProcessor->slidersActive.load());

    // The page and its sliders outlive the hexagon inside the editor; check through the hexagon's
    // own destruction by closing the whole editor.
    rig.closeEditor();
    EXPECT_FALSE (rig.processor->virodudiProcessor->slidersActive.load());
}

// After Play stops a macro eases back to rest in ever smaller steps. Its handle repaints only the
// band of track it crosses, only while the steps can be seen, and once more where it comes to rest.
TEST (HexagonSpokes, AnEasingHandleRepaintsAroundItselfUntilItRestsExactly)
{
    SpokeRig r;
    auto& spoke = r.spoke (1);
    auto& display = spoke.displaySlider;
    display.setVisible (true);
    test_support::RepaintCounter counter (spoke);

    const float rest = 0.35f;
    float value = 0.9f;
    display.showValue (value);
    counter.reset();

    int ticks = 0, moves = 0, lastMove = 0;
    for (; ticks < 20000; ++ticks)
    {
        const float next = rest + (value - rest) * 0.985f;
        if (next == value)
            break;
        value = next;
        if (display.showValue (value))
        {
            ++moves;
            lastMove = ticks;
        }
    }
    ASSERT_LT (ticks, 20000) << "the easing comes to rest in single precision";
    // The steps too small to see, long before the value stops changing, are not drawn.
    EXPECT_GT (ticks - lastMove, ticks / 3);
    EXPECT_TRUE (display.showValue (value)) << "seen resting, it is drawn exactly there";
    ++moves;
    EXPECT_EQ ((float) display.getValue(), value);

    // Every repaint a band across the middle, never the whole spoke; none once at rest.
    const auto& counts = counter.counts().at (&spoke);
    EXPECT_EQ (counts.requests, moves);
    EXPECT_LE (counts.largest.getHeight(), 30) << counts.largest.toString();
    EXPECT_LT (counts.largest.getWidth(), spoke.getWidth() / 2) << counts.largest.toString();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (display.showValue (value));
}
