// The Effects page in a window under the test display: built and destroyed with the mouse over a
// knob, and the overlays following the mouse from one half of the page to the other.

#include "panels/AudioPageRig.h"

#include "editor/DisplayTestSupport.h"
#include "plugin/PluginProcessor.h"

using audio_page_test::DestinationRecorder;

namespace
{
// A window at the display's top right, out of the way of the other window tests: it shows the page
// down to the middle of the reverb.
juce::Rectangle<int> windowArea()
{
    return { 1420, 0, 500, 630 };
}
} // namespace

TEST (AudioPageLifetime, BuiltAndDestroyedFiftyTimesWithTheMouseOverAKnob)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "needs a display";

    editor_test::EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    auto& tree = rig.processor->parameters;
    editor_test::TestWindow window (windowArea());

    int hovered = 0;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        // A General widget set of the cycle's own, so the editor's page keeps its widgets.
        AudioParametersPanel::GeneralGui general (getKinoraConfiguration (tree)->general, tree, nullptr, {});
        DestinationRecorder recorder;
        inner.getMappingMatrixGui().addListener (&recorder);
        {
            AudioParametersPanel page (tree, inner, general);
            window.addAndMakeVisible (page);
            page.setBounds (0, 0, AudioParametersPanel::pageWidth, AudioParametersPanel::pageHeight);

            auto& knob = cycle % 2 == 0 ? *page.reverbGui.sliderWidgets[reverb::length] : *page.delayOneGui.sliderWidgets[delay::pan];
            window.mouseAtCentreOf (knob);
            // The framework's mouse is over the knob (the display's own pointer stays where it is).
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            hovered += under == &knob || knob.isParentOf (under) ? 1 : 0;

            // A switch changed while the mouse rests on the knob.
            general.buttonWidgets[general::reverbBypass]->setToggleState (cycle % 2 == 0, juce::sendNotification);
        }
        inner.getMappingMatrixGui().removeListener (&recorder);
        EXPECT_FALSE (recorder.flags.empty());
    }
    EXPECT_EQ (hovered, 50);

    // The mouse leaves, and the editor's own page is untouched.
    window.mouseAt ({ 490, 620 });
    gui_test::runMessages (50);
    auto& page = inner.getEffectsPage();
    rig.clickPageToggle (general::audioPanel);
    EXPECT_EQ (page.reverbSection.getParentComponent(), &page);
    EXPECT_EQ (inner.getGeneralGui().buttonWidgets[general::reverbBypass]->getParentComponent(), &page.reverbSection);
}

TEST (AudioPageLifetime, OverlaysFollowTheMouseAcrossTheHalves)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "needs a display";

    editor_test::EditorRig rig;
    auto pages = editor_test::nonAudioValues (*rig.processor);
    pages.setProperty ("generalvisualisations", true, nullptr);
    rig.openEditor();
    auto& inner = rig.inner();
    auto& tree = rig.processor->parameters;
    editor_test::TestWindow window (windowArea());

    AudioParametersPanel::GeneralGui general (getKinoraConfiguration (tree)->general, tree, nullptr, {});
    AudioParametersPanel page (tree, inner, general);
    window.addAndMakeVisible (page);
    page.setBounds (0, 0, AudioParametersPanel::pageWidth, AudioParametersPanel::pageHeight);
    page.stopTimer(); // ticked by hand below

    const auto fadeToTheEnd = [] (AudioParametersPanel::VisibilityManager& manager)
    {
        for (int tick = 0; tick < 10 && manager.isTimerRunning(); ++tick)
            manager.timerCallback();
    };

    window.mouseAtCentreOf (page.reverbSection);
    page.timerCallback();
    EXPECT_TRUE (page.reverbGraphVisibility.showTarget);
    EXPECT_TRUE (page.reverbGraphVisibility.isTimerRunning());
    EXPECT_FALSE (page.delayGraphVisibility.showTarget);

    // The reverb graph, its filter view and its backdrop come in over the delays.
    fadeToTheEnd (page.reverbGraphVisibility);
    fadeToTheEnd (page.delayGraphVisibility);
    for (juce::Component* c : { (juce::Component*) &page.reverbGraph, (juce::Component*) &page.filterVisualiser,
                                (juce::Component*) &page.reverbGraphBackground })
        EXPECT_TRUE (c->isShowing());
    EXPECT_FALSE (page.delayGraph.isVisible());

    window.mouseAtCentreOf (page.delaySection);
    page.timerCallback();
    EXPECT_FALSE (page.reverbGraphVisibility.showTarget);
    EXPECT_TRUE (page.delayGraphVisibility.showTarget);
    fadeToTheEnd (page.reverbGraphVisibility);
    fadeToTheEnd (page.delayGraphVisibility);
    EXPECT_TRUE (page.delayGraph.isShowing());
    EXPECT_FALSE (page.reverbGraph.isVisible());
    EXPECT_FALSE (page.filterVisualiser.isVisible());

    // With the display switched off the mouse moves no overlay.
    general.nonAudioToggles[general::visualisations]->triggerClick();
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return ! page.delayGraphVisibility.showTarget; }, 30000));
    window.mouseAtCentreOf (page.reverbSection);
    page.timerCallback();
    EXPECT_FALSE (page.reverbGraphVisibility.showTarget);
    EXPECT_FALSE (page.delayGraphVisibility.showTarget);
}
