// The graph-display switch and the fades of the overlays over the other half of the page.

#include "framework/zod_gui/Colours.h"
#include "framework/gui/GuiTestSupport.h"
#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;
using Manager = AudioParametersPanel::VisibilityManager;

namespace
{
// Ticks a manager until its timer stops; the alpha after each tick.
std::vector<float> fadeToTheEnd (Manager& manager)
{
    std::vector<float> alphas;
    // The ten-tick cap ends the loop even if the timer keeps running, and the returned alphas let
    // tests check every fade step.
    for (int tick = 0; tick < 10 && manager.isTimerRunning(); ++tick)
    {
        manager.timerCallback();
        alphas.push_back (manager.alpha);
    }
    return alphas;
}
} // namespace

TEST (GraphOverlay, SwitchedOffKeepsBothOverlaysHidden)
{
    // With this rig setup both managers start disabled. Any pending fade is first run to its end,
    // after which nothing is visible and no timer runs.
    PageRig rig ({}, false, false);
    auto& page = rig.page();

    for (auto* manager : { &page.delayGraphVisibility, &page.reverbGraphVisibility })
    {
        EXPECT_FALSE (manager->enabled);
        fadeToTheEnd (*manager);
        EXPECT_FALSE (manager->isTimerRunning());
        for (auto* c : manager->components)
            EXPECT_FALSE (c->isVisible());

        // A hover changes nothing.
        manager->mouseEnter (gui_test::eventOn (page));
        EXPECT_FALSE (manager->showTarget);
        EXPECT_FALSE (manager->isTimerRunning());
    }
    // The delay overlay fades its graph and backdrop. The reverb overlay also includes the filter
    // visualiser, so the response curve fades together with the reverb graph.
    EXPECT_EQ (page.delayGraphVisibility.components,
               (std::vector<juce::Component*> { &page.delayGraph, &page.delayGraphBackground }));
    EXPECT_EQ (page.reverbGraphVisibility.components,
               (std::vector<juce::Component*> { &page.reverbGraph, &page.filterVisualiser, &page.reverbGraphBackground }));
}

TEST (GraphOverlay, HoverFadesInInThirdsAndSwitchingOffFadesOut)
{
    PageRig rig;
    auto& page = rig.page();
    auto& manager = page.reverbGraphVisibility;
    // Both managers finish their initial fades first, so the reverb overlay starts hidden.
    fadeToTheEnd (manager);
    fadeToTheEnd (page.delayGraphVisibility);
    ASSERT_TRUE (manager.enabled);
    EXPECT_FALSE (page.reverbGraphBackground.isVisible());

    manager.mouseEnter (gui_test::eventOn (page));
    ASSERT_TRUE (manager.isTimerRunning());
    // The timer runs every 1000 / 60 ms, which is 16 by integer division. Each tick moves alpha by
    // a third: 1/3, 2/3 and then 1. One further tick at 1 stops the timer, which gives four
    // entries.
    EXPECT_EQ (manager.getTimerInterval(), 1000 / 60);
    const auto in = fadeToTheEnd (manager);
    ASSERT_EQ (in.size(), 4u);
    EXPECT_NEAR (in[0], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (in[1], 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ (in[2], 1.0f);
    EXPECT_EQ (in[3], 1.0f);
    EXPECT_FALSE (manager.isTimerRunning());
    for (juce::Component* c : manager.components)
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_EQ (c->getAlpha(), 1.0f);
    }

    // The switch goes off: both overlays fade out and stay out.
    PageRig::click (*rig.general().nonAudioToggles[general::visualisations]);
    // The toggle writes the generalvisualisations non-audio value and disables both managers at
    // once.
    EXPECT_FALSE ((bool) editor_test::nonAudioValues (*rig.rig.processor)["generalvisualisations"]);
    EXPECT_FALSE (manager.enabled);
    EXPECT_FALSE (page.delayGraphVisibility.enabled);
    // The fade-out starts from full alpha and steps 2/3, 1/3, 0, leaving the backdrop hidden.
    const auto out = fadeToTheEnd (manager);
    ASSERT_GE (out.size(), 3u);
    EXPECT_NEAR (out[0], 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (out[1], 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_FALSE (page.reverbGraphBackground.isVisible());

    // Back on: nothing shows until the next hover change.
    PageRig::click (*rig.general().nonAudioToggles[general::visualisations]);
    EXPECT_TRUE (manager.enabled);
    EXPECT_TRUE (page.delayGraphVisibility.enabled);
    EXPECT_FALSE (page.reverbGraphBackground.isVisible());
}

TEST (GraphOverlay, DisabledDuringAFadeOutStillFinishesIt)
{
    Manager manager;
    juce::Component a, b;
    manager.addComponent (&a);
    manager.addComponent (&b);
    manager.enabled = true;
    // Both components fade fully in before the exit starts.
    manager.mouseEnter (gui_test::eventOn (a));
    fadeToTheEnd (manager);
    ASSERT_TRUE (a.isVisible() && b.isVisible());

    manager.mouseExit (gui_test::eventOn (a));
    // Disabling the manager after mouseExit does not cancel the fade already under way. One tick
    // leaves alpha at 2/3 with the components still visible; they are hidden only once alpha
    // reaches 0.
    manager.enabled = false;
    manager.timerCallback();
    EXPECT_TRUE (a.isVisible());
    EXPECT_NEAR (b.getAlpha(), 2.0f / 3.0f, 1e-6f);
    fadeToTheEnd (manager);
    EXPECT_FALSE (a.isVisible());
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (manager.alpha, 0.0f);

    // Disabled: a hover starts nothing.
    manager.mouseEnter (gui_test::eventOn (a));
    EXPECT_FALSE (manager.isTimerRunning());
}

TEST (GraphOverlay, GraphsLieOverTheOtherHalfInFrontOfTheirBackdrops)
{
    PageRig rig;
    auto& page = rig.page();

    // Each graph is parented to the opposite section, so it lies over the other half of the page.
    EXPECT_EQ (page.reverbGraph.getParentComponent(), &page.delaySection);
    EXPECT_EQ (page.filterVisualiser.getParentComponent(), &page.delaySection);
    EXPECT_EQ (page.delayGraph.getParentComponent(), &page.reverbSection);
    EXPECT_EQ (page.reverbGraph.getBounds(), juce::Rectangle<int> (28, 28, 428, 340));
    EXPECT_EQ (page.delayGraph.getBounds(), juce::Rectangle<int> (28, 28, 428, 341));
    EXPECT_EQ (page.reverbGraph.getGraphBounds(), juce::Rectangle<float> (38, 66, 393, 287));
    // The filter view takes the reverb graph's inner plot bounds, so its curve lines up with the
    // plot area.
    EXPECT_EQ (page.filterVisualiser.getBounds(), juce::Rectangle<int> (38, 66, 393, 287));

    // Backdrop, graph, then the filter view in front, above every control of the half.
    const auto& upper = page.delaySection;
    // Child order is drawing order. The backdrop lies below the graph, the graph is second to last
    // and the filter view is last. Always-on-top keeps both above ordinary siblings added later.
    EXPECT_LT (upper.getIndexOfChildComponent (&page.reverbGraphBackground), upper.getIndexOfChildComponent (&page.reverbGraph));
    EXPECT_EQ (upper.getIndexOfChildComponent (&page.filterVisualiser), upper.getNumChildComponents() - 1);
    EXPECT_EQ (upper.getIndexOfChildComponent (&page.reverbGraph), upper.getNumChildComponents() - 2);
    EXPECT_TRUE (page.reverbGraph.isAlwaysOnTop());
    EXPECT_TRUE (page.filterVisualiser.isAlwaysOnTop());

    const auto& lower = page.reverbSection;
    EXPECT_EQ (lower.getIndexOfChildComponent (&page.delayGraph), lower.getNumChildComponents() - 1);
    EXPECT_LT (lower.getIndexOfChildComponent (&page.delayGraphBackground), lower.getIndexOfChildComponent (&page.delayGraph));
    EXPECT_TRUE (page.delayGraph.isAlwaysOnTop());

    // The filter view shows the reverb's response in the page's colour.
    EXPECT_EQ (page.filterVisualiser.curveColour, colors::coldPurple);
    // The page wires the view's magnitude function to the reverb. Calling it over the view's own
    // points must report new values.
    ASSERT_TRUE ((bool) page.filterVisualiser.magnitudeFunction);
    auto points = page.filterVisualiser.getFrequencies();
    std::vector<float> magnitudes (points.size());
    EXPECT_TRUE (page.filterVisualiser.magnitudeFunction (magnitudes.data(), points.data(), (int) points.size()));
}
