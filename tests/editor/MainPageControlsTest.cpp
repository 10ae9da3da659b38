// What the editor component puts on the main page's controls and on every effect slider: names
// and tooltips, the binding to the modulation assignment, and the tooltip preference.
#include "editor/EditorRig.h"

using editor_test::EditorRig;

TEST (MainPageControls, NamesAndTooltips)
{
    EditorRig rig;
    rig.openEditor();
    auto& gui = rig.inner().getGeneralGui();

    struct Case
    {
        juce::Component* control;
        const char* name; // null: the widget set's own name stays
        const char* tooltip;
    };
    const Case cases[] = {
        { gui.buttonWidgets[general::bypass], nullptr, "Click to Bypass the plugin." },
        { gui.nonAudioToggles[general::audioPanel], nullptr, "Click to view the Effects page of the advanced panel." },
        { gui.nonAudioToggles[general::hexPanel], nullptr, "Click to view the Path & Cursor page of the advanced panel." },
        { gui.sliderWidgets[general::inputGain], nullptr, "Controls the level of the input gain." },
        { gui.sliderWidgets[general::outputGain], nullptr, "Controls the level of the output gain." },
        { gui.buttonWidgets[general::limiter], "Safety Limiter",
          "Click to turn on the safety limiter to heavily compress any peaks above 0dB." },
        { gui.nonAudioToggles[general::mainPageConfig], "Settings", "Click to view and change cursor settings." },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.control, nullptr);
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (c.control);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), juce::String (c.tooltip));
        if (c.name != nullptr)
            EXPECT_EQ (c.control->getName(), juce::String (c.name));
        // The tooltip window heads the tip with the control's name.
        EXPECT_TRUE (CustomToolTipWindow::decorateTip (*c.control, c.tooltip).startsWith (c.control->getName() + "\r\n"));
    }
}

TEST (MainPageControls, EveryEffectSliderIsBoundToItsAssignment)
{
    EditorRig rig;
    // Assigned before the editor opens: destination 3 to macro 2, 20 to the follower, 51 to macro 1.
    auto& tree = rig.processor->parameters;
    const std::pair<int, int> assigned[] = { { 3, 2 }, { 20, 7 }, { 51, 1 } };
    for (auto [destination, assignation] : assigned)
    {
        auto* parameter = tree.getParameter ("assignationAssign" + juce::String (destination));
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) assignation));
    }

    rig.openEditor();
    auto& page = rig.inner().getEffectsPage();
    auto& matrix = rig.inner().getMappingMatrixGui();

    std::vector<juce::Slider*> sliders;
    for (auto* set : { &page.delayOneGui.sliderWidgets, &page.delayTwoGui.sliderWidgets, &page.reverbGui.sliderWidgets })
        sliders.insert (sliders.end(), set->begin(), set->end());
    ASSERT_EQ (sliders.size(), 52u);

    std::vector<bool> seen (52, false);
    int assignedCount = 0;
    for (auto* slider : sliders)
    {
        const int destination = slider->getComponentID().getIntValue() - 1;
        ASSERT_GE (destination, 0);
        ASSERT_LT (destination, 52);
        seen[(size_t) destination] = true;

        const int assignation = matrix.getAssignationIndex (destination);
        SCOPED_TRACE (destination);
        EXPECT_EQ ((int) slider->getProperties()["Assignation"], assignation);
        EXPECT_EQ (slider->isEnabled(), assignation == 0);
        EXPECT_EQ (matrix.assignGuis[destination]->getDestinationSlider(), slider);
        // The modulation ring shows exactly while assigned.
        EXPECT_EQ ((bool) slider->getProperties()["HasModMeter"], assignation > 0);
        assignedCount += assignation > 0 ? 1 : 0;
    }
    EXPECT_EQ (assignedCount, 3);
    EXPECT_EQ (std::count (seen.begin(), seen.end(), true), 52);
}

TEST (MainPageControls, SliderWhoseIdNamesNoDestinationIsSkipped)
{
    EditorRig rig;
    rig.openEditor();
    auto& matrix = rig.inner().getMappingMatrixGui();

    for (const char* id : { "", "0", "53", "-3", "abc", "4x", "99999999999" })
    {
        juce::Slider stray;
        stray.setComponentID (id);
        EXPECT_FALSE (VirodudiAudioProcessorEditorComponent::bindEffectSlider<KinoraConfiguration::Delay> (matrix, stray)) << id;
        EXPECT_FALSE (stray.getProperties().contains ("Assignation")) << id;
    }
    // Nothing was rebound to a stray slider.
    for (auto* assign : matrix.assignGuis)
        EXPECT_NE (assign->getDestinationSlider(), nullptr);
}

TEST (MainPageControls, TooltipWindowFollowsThePreference)
{
    struct Case
    {
        juce::var stored; // void: absent
        bool enabled;
    };
    // Absent: the preset bar stores "true" when the editor opens.
    const Case cases[] = { { {}, true }, { false, false }, { true, true } };

    for (const auto& c : cases)
    {
        EditorRig rig;
        auto* preferences = rig.processor->getPreferences();
        ASSERT_NE (preferences, nullptr);
        if (c.stored.isVoid())
        {
            const juce::ScopedWriteLock lock (preferences->getLock());
            preferences->getTree().removeProperty ("TooltipsEnabled", nullptr);
        }
        else
            preferences->setProperty ("TooltipsEnabled", c.stored);

        rig.openEditor();
        auto& window = rig.inner().getTooltipWindow();
        SCOPED_TRACE (c.stored.toString());
        // The editor's timer applies the preference: on a busy machine its first tick may come late.
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return window.isEnabled() == c.enabled; }, 30000));
        // And it stays so over the ticks that follow, counted by a timer of the editor's period.
        test_support::pumpMessagesForTurns (1000 / VirodudiAudioProcessorEditorComponent::timerHz, 2);
        EXPECT_EQ (window.isEnabled(), c.enabled);
        if (! c.enabled)
        {
            // A control of the advanced panel, which this window serves, gets no tip.
            auto& slider = *rig.inner().getEffectsPage().reverbGui.sliderWidgets[0];
            slider.setTooltip ("text");
            rig.clickPageToggle (general::audioPanel);
            slider.setBounds (10, 10, 40, 40);
            EXPECT_TRUE (window.servesControl (slider));
            EXPECT_TRUE (window.getTipFor (slider).isEmpty());
        }
    }
}

TEST (MainPageControls, MainPageTipsComeFromTheHexagonsWindow)
{
    for (bool enabled : { true, false })
    {
        EditorRig rig;
        rig.processor->getPreferences()->setProperty ("TooltipsEnabled", enabled);
        rig.openEditor();
        rig.clickPageToggle (general::audioPanel);

        // The editor's timer applies the preference: on a busy machine its first tick may come late.
        auto& mainTips = rig.inner().getHexagon().tooltipWindow;
        auto& panelTips = rig.inner().getTooltipWindow();
        test_support::pumpMessagesUntil ([&] { return mainTips.isEnabled() == enabled && panelTips.isEnabled() == enabled; },
                                         30000);
        EXPECT_EQ (mainTips.isEnabled(), enabled);
        EXPECT_EQ (panelTips.isEnabled(), enabled);

        // Each control is served by exactly one of the two windows.
        auto& limiter = *rig.inner().getGeneralGui().buttonWidgets[general::limiter];
        auto& effectSlider = *rig.inner().getEffectsPage().reverbGui.sliderWidgets[0];
        effectSlider.setBounds (10, 10, 40, 40);
        EXPECT_TRUE (mainTips.servesControl (limiter));
        EXPECT_FALSE (panelTips.servesControl (limiter));
        EXPECT_FALSE (mainTips.servesControl (effectSlider));
        EXPECT_TRUE (panelTips.servesControl (effectSlider));
    }
}
