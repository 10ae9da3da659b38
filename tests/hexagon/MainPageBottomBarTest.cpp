// The main page's bottom bar: its controls in order with their icons, names and tooltips, the
// settings toggle revealing the magnet options, the global switch's fading, the magnet option
// buttons kept in step with the movement page's toggles, and nothing left behind on the movement
// page's widgets once the hexagon is gone.
#include "tests/hexagon/HexagonPageRig.h"

#include "widgets/DrawableHolder.h"

using hexagon_test::PageRig;

namespace
{
// Reads a drawable index stored as a property on the control, giving -1 when that property was
// never set, so the tables below use -1 for "no image of this kind".
int icon (juce::Component& c, const char* key)
{
    return (int) c.getProperties().getWithDefault (key, -1);
}

// Whether the hexagon's own painting draws the outlines around the magnet options.
bool optionOutlinesDrawn (VirodudiComponent& hexagon)
{
    // The image is created cleared to transparent, so any pixel with non-zero alpha afterwards was
    // drawn by the paint call below.
    juce::Image image (juce::Image::ARGB, hexagon.getWidth(), hexagon.getHeight(), true);
    {
        juce::Graphics g (image);
        // Only the hexagon's own paint runs here, not its children's, so visible option buttons
        // can't make the outlines look drawn; the inner scope ends the Graphics before the pixels
        // are read.
        hexagon.paint (g);
    }
    // Across the divider inside the left outline.
    return image.getPixelAt (277, 740).getAlpha() != 0 || image.getPixelAt (278, 740).getAlpha() != 0;
}
} // namespace

// Checks the bar's child order and each control's drawables, placement, colour, name and tooltip
// against fixed tables.
TEST (MainPageBottomBar, ControlsInOrderWithTheirIconsAndLook)
{
    PageRig rig;
    auto& hexagon = rig.page();
    auto& gui = rig.inner().getGeneralGui();
    auto& toggles = gui.nonAudioToggles;
    auto& buttons = gui.buttonWidgets;
    auto& sliders = gui.sliderWidgets;

    // Pointer order here is the order of the bar's children, from the first added to the last.
    const std::vector<juce::Component*> expected {
        toggles[general::audioPanel], toggles[general::hexPanel], buttons[general::inputThrough], buttons[general::limiter],
        sliders[general::mix], sliders[general::outputGain], sliders[general::inputGain], buttons[general::bypass],
        &hexagon.playButton, toggles[general::mainPageConfig], &hexagon.magnetOnClickButton, &hexagon.magnetOffClickButton,
        &hexagon.attractButton, &hexagon.repelButton, hexagon.outputMeter.get(), hexagon.inputMeter.get(),
    };
    const auto& children = hexagon.generalControls.getChildren();
    // Stops before the loop if the counts differ, so the loop never indexes past either list; the
    // streamed index names the slot that mismatches.
    ASSERT_EQ ((size_t) children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (children[(int) i], expected[i]) << i;

    struct Icons
    {
        const char* what;
        juce::Component* control;
        int normal, on, hover, onHover, disabled;
    };
    // Columns follow the five drawable properties checked below; for example, the global switch
    // sets only its default and on images, so hover, on-hover and disabled read -1.
    const Icons icons[] = {
        { "global switch", buttons[general::bypass], 1, 2, -1, -1, -1 },
        { "Play", &hexagon.playButton, 3, 4, 5, 6, 7 },
        { "magnet on click", &hexagon.magnetOnClickButton, 26, 27, 28, -1, -1 },
        { "magnet off click", &hexagon.magnetOffClickButton, 34, 35, 36, -1, -1 },
        { "attract", &hexagon.attractButton, 42, 43, 44, -1, -1 },
        { "repel", &hexagon.repelButton, 50, 51, 52, -1, -1 },
        { "effects page", toggles[general::audioPanel], 96, 97, 98, -1, -1 },
        { "path page", toggles[general::hexPanel], 99, 100, 101, -1, -1 },
        { "settings", toggles[general::mainPageConfig], 102, 103, 104, 105, -1 },
        { "limiter", buttons[general::limiter], 110, 111, 112, -1, -1 },
        { "input through", buttons[general::inputThrough], 141, 142, 143, 144, -1 },
    };
    for (const auto& i : icons)
    {
        SCOPED_TRACE (i.what);
        EXPECT_EQ (icon (*i.control, "DrawableDefault"), i.normal);
        EXPECT_EQ (icon (*i.control, "DrawableOn"), i.on);
        EXPECT_EQ (icon (*i.control, "DrawableHover"), i.hover);
        EXPECT_EQ (icon (*i.control, "DrawableOnHover"), i.onHover);
        EXPECT_EQ (icon (*i.control, "DrawableDisabled"), i.disabled);
    }
    // Only these two controls are expected to carry a Placement of 64.
    for (auto* stretched : { (juce::Component*) buttons[general::bypass], (juce::Component*) &hexagon.playButton })
        EXPECT_EQ ((double) stretched->getProperties()["Placement"], 64.0);

    for (auto index : { general::inputGain, general::outputGain, general::mix })
        EXPECT_EQ (sliders[index]->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xd9ffffff)) << index;
    // Only the output meter's Title flag is checked; the input meter's is not asserted.
    EXPECT_TRUE ((bool) hexagon.outputMeter->getProperties()["Title"]);

    struct Named
    {
        juce::Component* control;
        const char *name, *tooltip;
    };
    const Named named[] = {
        { &hexagon.playButton, "Play", "Start/Stop playback of the path." },
        { &hexagon.attractButton, "Attract", "Changes the cursor into a magnet that attracts the macro slider handles." },
        { &hexagon.repelButton, "Repel", "Changes the cursor into a magnet that repels the macro slider handles." },
        { &hexagon.magnetOnClickButton, "Magnet On (On Click)", "Sets the magnet to be active when your mouse is clicked." },
        { &hexagon.magnetOffClickButton, "Magnet Off (On Click)", "Sets the magnet to be inactive when your mouse is clicked." },
        { hexagon.inputMeter.get(), "VU Meter", "Displays the input and output levels of the audio signal." },
        { hexagon.outputMeter.get(), "VU Meter", "Displays the input and output levels of the audio signal." },
    };
    for (const auto& n : named)
    {
        SCOPED_TRACE (n.name);
        EXPECT_EQ (n.control->getName(), juce::String (n.name));
        // The cast is to a reference, so a control that isn't a SettableTooltipClient throws
        // std::bad_cast and the test fails rather than reading a null pointer.
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (*n.control).getTooltip(), juce::String (n.tooltip));
    }
    for (int i = 0; i < hexagon.panelOpenButtons.size(); ++i)
    {
        auto* button = hexagon.panelOpenButtons[i];
        EXPECT_EQ (button->getName(), "Open Assignment");
        EXPECT_EQ (button->getTooltip(), "Click to view the assignments and settings of this macro.");
        // IDs count from one: the button at index 0 has ID "1", index 1 has "2", and so on.
        EXPECT_EQ (button->getComponentID(), juce::String (i + 1));
    }
}

// Clicks the settings toggle twice and checks that the value, the four option buttons and the
// painted outlines all follow it.
TEST (MainPageBottomBar, SettingsToggleShowsTheMagnetOptionsAndKeepsItsValue)
{
    PageRig rig;
    auto& hexagon = rig.page();
    auto& settings = *rig.inner().getGeneralGui().nonAudioToggles[general::mainPageConfig];
    // Read again after each click, so the written value is checked as well as the toggle's own
    // state.
    auto values = editor_test::nonAudioValues (*rig.processor);
    juce::Component* options[] = { &hexagon.attractButton, &hexagon.repelButton, &hexagon.magnetOnClickButton,
                                   &hexagon.magnetOffClickButton };

    // The loop below expects the first click to show the options, so the toggle has to start off.
    ASSERT_FALSE (settings.getToggleState());
    for (auto* option : options)
        EXPECT_FALSE (option->isVisible());
    EXPECT_FALSE (optionOutlinesDrawn (hexagon));

    for (bool shown : { true, false })
    {
        settings.triggerClick();
        // Lets queued updates from the click arrive before visibility and painting are checked.
        test_support::pumpMessages (200);
        EXPECT_EQ (settings.getToggleState(), shown);
        EXPECT_EQ ((bool) values["generalmainPageConfig"], shown) << "the click still writes the value";
        for (auto* option : options)
            EXPECT_EQ (option->isVisible(), shown) << option->getName();
        EXPECT_EQ (optionOutlinesDrawn (hexagon), shown);
    }

    // Every other child of the bar stays shown; the limiter and input through follow the pointer.
    auto& gui = rig.inner().getGeneralGui();
    for (auto* child : hexagon.generalControls.getChildren())
    {
        // These two are skipped because their visibility depends on where the pointer is, which
        // this test doesn't set.
        const bool followsPointer = child == gui.buttonWidgets[general::limiter] || child == gui.buttonWidgets[general::inputThrough];
        if (std::find (std::begin (options), std::end (options), child) == std::end (options) && ! followsPointer)
        {
            EXPECT_TRUE (child->isVisible()) << child->getName();
        }
    }
}

// Going off, on, then off again checks the fade in both directions and that it returns to the same
// alpha.
TEST (MainPageBottomBar, GlobalSwitchFadesWhenOff)
{
    PageRig rig;
    auto& globalSwitch = *rig.inner().getGeneralGui().buttonWidgets[general::bypass];
    for (bool on : { false, true, false })
    {
        rig.set ("generalbypass", on ? 1.0f : 0.0f);
        // Component alpha is kept in 8 bits.
        EXPECT_NEAR (globalSwitch.getAlpha(), on ? 0.75f : 0.225f, 1.0f / 255.0f);
    }
}

TEST (MainPageBottomBar, ClickButtonsDecideWhetherTheMagnetIsConstant)
{
    PageRig rig;
    auto& hexagon = rig.page();
    struct Step
    {
        juce::Button* button;
        bool state;
        bool constant, onClick, offClick;
    };
    // Each step starts from the state the previous one left. Step 3 turns off-click on with both
    // click modes off, giving constant 0 and off-click 1. Step 4 then turns on-click on, which
    // clears off-click, so only on-click reads 1.
    const Step steps[] = {
        { &hexagon.magnetOnClickButton, true, false, true, false },
        { &hexagon.magnetOnClickButton, false, true, false, false },
        { &hexagon.magnetOffClickButton, true, false, false, true },
        // The other click mode takes over: the movement page's group switches the first off.
        { &hexagon.magnetOnClickButton, true, false, true, false },
        { &hexagon.magnetOnClickButton, false, true, false, false },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.button->getName() + (s.state ? " on" : " off"));
        // The notification makes the listeners run, and the checks follow with no message pumping,
        // so parameter writes and the other button's state must already be set when this call
        // returns.
        s.button->setToggleState (s.state, juce::sendNotification);
        EXPECT_EQ (rig.get ("hexconstantMagnet"), s.constant ? 1.0f : 0.0f);
        EXPECT_EQ (rig.get ("hexclickOnMagnet"), s.onClick ? 1.0f : 0.0f);
        EXPECT_EQ (rig.get ("hexclickOffMagnet"), s.offClick ? 1.0f : 0.0f);
        EXPECT_EQ (hexagon.magnetOnClickButton.getToggleState(), s.onClick);
        EXPECT_EQ (hexagon.magnetOffClickButton.getToggleState(), s.offClick);
    }
}

TEST (MainPageBottomBar, AttractRepelAndSelectStayInStepWithTheMovementPage)
{
    PageRig rig;
    auto& hexagon = rig.page();
    auto& page = rig.movementPage();
    page.leaveRefreshTick();
    auto& attract = rig.virodudiButton (virodudi::attract);
    auto& select = rig.virodudiButton (virodudi::select);

    hexagon.attractButton.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (rig.get ("hexattract"), 1.0f);
    EXPECT_EQ (rig.get ("hexselect"), 0.0f);
    EXPECT_TRUE (hexagon.attractButton.getToggleState());
    // The magnet surface's own attract flag must follow the button as well as the parameter.
    EXPECT_TRUE (hexagon.magnetSurface.attract);

    // Off with Repel off: select mode, which clears both magnet buttons.
    hexagon.attractButton.setToggleState (false, juce::sendNotification);
    EXPECT_EQ (rig.get ("hexattract"), 0.0f);
    EXPECT_EQ (rig.get ("hexselect"), 1.0f);
    EXPECT_FALSE (hexagon.attractButton.getToggleState());
    EXPECT_FALSE (hexagon.repelButton.getToggleState());

    // Repel from the main page reaches the movement page, and back.
    hexagon.repelButton.setToggleState (true, juce::sendNotification);
    // The main page's Repel reaches the movement page straight away and leaves Select and Attract
    // off there.
    EXPECT_TRUE (page.repelButton.getToggleState());
    EXPECT_FALSE (select.getToggleState());
    EXPECT_FALSE (attract.getToggleState());

    page.repelButton.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (hexagon.repelButton.getToggleState());
    // Setting repel through the inner component also reaches the main page's button, not only the
    // movement page's toggle.
    rig.inner().setRepelState (true);
    EXPECT_TRUE (hexagon.repelButton.getToggleState());

    // The movement page's Attract switches Repel off on both pages and shows on the main page.
    attract.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (hexagon.attractButton.getToggleState());
    EXPECT_FALSE (page.repelButton.getToggleState());
    EXPECT_FALSE (hexagon.repelButton.getToggleState());

    rig.set ("hexselect", 1.0f);
    // A change from outside the editor reaches the toggles once the call that made it has returned.
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&select] { return select.getToggleState(); }));
    EXPECT_FALSE (hexagon.attractButton.getToggleState());
    EXPECT_EQ (rig.get ("hexattract"), 0.0f);
}

// The hexagon goes before the movement page: a click or automation on the page's widgets
// afterwards reaches nothing of it.
TEST (MainPageBottomBar, NothingOfAGoneHexagonStaysOnTheMovementPage)
{
    // Builds a second hexagon on the movement page's widgets, destroys it, then drives those
    // widgets to check that none of its handlers stay attached.
    PageRig rig;
    auto& tree = rig.processor->parameters;
    auto& page = rig.movementPage();
    page.leaveRefreshTick();
    // A separate general GUI and mapping matrix are built so the second hexagon has its own, while
    // still sharing the movement page's GUIs.
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General> generalGui (getKinoraConfiguration (tree)->general, tree,
                                                                                     nullptr, {});
    zod::synth::MappingMatrixGui matrix (*rig.processor, nullptr);

    {
        juce::Component parent;
        // This hexagon takes the page's virodudiGui and timelineGui, so building it attaches
        // handlers to the page's own widgets.
        VirodudiComponent second (tree, &rig.inner(), page.virodudiGui, page.timelineGui, generalGui, page.timelineEditor.get(), matrix);
        parent.addAndMakeVisible (second);
        // Confirms the handlers were attached; without this, the null checks after destruction
        // would prove nothing.
        ASSERT_NE (page.repelButton.onClick, nullptr);
        ASSERT_NE (page.virodudiGui.buttonWidgets[virodudi::attract]->onClick, nullptr);
        // Removed from the parent before the scope ends; the second hexagon is destroyed first,
        // then the parent.
        parent.removeChildComponent (&second);
    }

    // Once the hexagon is destroyed, the page's Repel and the five virodudi buttons below must
    // have no click handler left.
    EXPECT_EQ (page.repelButton.onClick, nullptr);
    for (auto index : { virodudi::attract, virodudi::select, virodudi::constantMagnet, virodudi::clickOnMagnet, virodudi::clickOffMagnet })
        EXPECT_EQ (page.virodudiGui.buttonWidgets[index]->onClick, nullptr) << index;

    // No assertions follow: the test passes as long as the toggle change, the parameter writes,
    // the settings click and the message pumping all complete.
    page.repelButton.setToggleState (true, juce::sendNotification);
    for (auto id : { "hexattract", "hexselect", "hexconstantMagnet", "hexclickOnMagnet", "timelineplay" })
        rig.set (id, 1.0f);
    rig.set ("hexrange", 0.9f);
    rig.set ("hexstrength", 0.1f);
    generalGui.nonAudioToggles[general::mainPageConfig]->triggerClick();
    test_support::pumpMessages (200);
}
