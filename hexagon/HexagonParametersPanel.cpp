/*
 * Builds the parameter panel beside the hexagon page, with its cursor and magnet section, its path
 * drawing or recording section and its timeline section. The constructor takes widgets from two
 * parameter GUIs, virodudiGui and timelineGui, groups and decorates them through component
 * properties, and wires their handlers to rule methods (applyModeSwitch, applySpeedRule,
 * applyEnableRule, applySyncRule) that show, hide or enable the controls depending on them. The
 * movement engine from the processor receives the timeline editor and has this panel as a
 * listener, and pathDeletedOrCreated enables the delete, cut and trim controls from its state.
 * tick throttles deriveRepel, and resized cuts each section from the top of the content area at
 * fixed offsets.
 */
#include "hexagon/HexagonParametersPanel.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "plugin/PluginProcessor.h"
#include "widgets/DrawableHolder.h"

namespace
{
// Margins of the content area inside the page, and the extra indent on the left.
constexpr int sideMargin = 25, topBottomMargin = 28, leftIndent = 13;

// Vertical rhythm of the three sections.
constexpr int titleHeight = 20;
// Worked through resized: the content starts at y 28, so the cursor section spans 70 to 214, the
// path title sits at 257, the path section spans 297 to 423 and the timeline title sits at 467.
// The separators at 231 and 437 fall in the gaps.
constexpr int cursorTitleGap = 22, cursorSectionHeight = 144;
constexpr int pathTitleGap = 43, pathTitleToSection = 20, pathSectionHeight = 126;
constexpr int timelineTitleGap = 44;

// Cursor & Hexagon section: two button groups on the left, two columns of knobs.
constexpr int groupWidth = 156, groupHeight = 56, groupGap = 24;
// The content starts 38 px from the left edge (25 plus 13), so the knob columns start at page x
// 232 and 368. The divider at 347 lies between the first column's right edge at 328 and the second
// column.
constexpr int knobWidth = 96, knobHeight = 60, knobRowStep = 80;
constexpr int firstKnobColumn = 194, secondKnobColumn = 330;

// Path section.
constexpr int modeSwitchWidth = 240, rowHeight = 60;
constexpr int deletePathOffset = 289, deletePathHeight = 36;
constexpr int secondRowOffset = 74;
constexpr int lineOrCircleWidth = 104, drawToolsOffset = 161;
constexpr int recordSize = 48, recordTopOffset = 80;
constexpr int trimOffset = 74;
constexpr int cutSize = 24, cutTopOffset = 112;

// Timeline section, from its title row down.
constexpr int smallToggleSize = 24;
// Measured from the section's right edge to each toggle's left edge. The 24 px toggles step by 32,
// leaving 8 px between them, and pendulum ends 28 px before the loop toggle, which sits flush
// right.
constexpr int pendulumFromRight = 76, backwardsFromRight = 108, forwardFromRight = 140;
constexpr int editorRowOffset = 36, editorHeight = 68, playTopOffset = 46, playSize = 48, editorOffset = 74;
constexpr int durationRowOffset = 141;
constexpr int freeFixedWidth = 136, speedSourceOffset = 144, speedSourceWidth = 176, retriggerOffset = 328, retriggerWidth = 94;
// The four bottom columns start at 0, 109, 218 and 327, each 94 wide, leaving 15 px between them.
constexpr int bottomRowOffset = 225, panelBottomRowHeight = 60, bottomColumnStep = 109, bottomWidth = 94;

// Separator lines at fixed page coordinates.
constexpr int separatorLeft = 26, separatorRight = 458, firstSeparatorY = 231, secondSeparatorY = 437;
constexpr int knobDividerX = 347, knobDividerTop = 62, knobDividerBottom = 218;
constexpr float separatorAlpha = 0.15f;

constexpr int sliderTextBoxWidth = 44, sliderTextBoxHeight = 16;
// Each button group needs its own id so that switching a button on in one group does not switch
// off buttons in another.
constexpr int activationRadioGroup = 1, magnetModeRadioGroup = 2, drawToolRadioGroup = 4, directionRadioGroup = 9;
constexpr float cutDisabledAlpha = 0.5f, unusedCurveAlpha = 0.2f;

const juce::String cursorTitle { "Cursor & Hexagon" }, pathTitle { "Path" }, timelineTitle { "Timeline" };

using Icon = DrawableHolder::DrawableNames;

// Stores an icon number under a property key; the panel only writes these properties and never
// reads them.
void setIcon (juce::Component& c, const juce::Identifier& key, int icon)
{
    c.getProperties().set (key, icon);
}

void setFlag (juce::Component& c, const juce::Identifier& key)
{
    c.getProperties().set (key, true);
}

// A name is set only when one is given, so widgets keep the names they already have. The tooltip
// goes to any component that accepts one, and a null component is ignored.
void setNameAndTooltip (juce::Component* c, const juce::String& name, const juce::String& tooltip)
{
    if (c == nullptr)
        return;
    if (name.isNotEmpty())
        c->setName (name);
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
        client->setTooltip (tooltip);
}
} // namespace

HexagonParametersPanel::HexagonParametersPanel (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree),
      processor (getKinoraAudioProcessor (tree)),
      virodudiGui (getKinoraConfiguration (tree)->virodudi, tree, this, {}),
      timelineGui (getKinoraConfiguration (tree)->timeline, tree, this, {}),
      timelineEditor (std::make_shared<Timeline>())
{
    // The processor can be missing, and then so is the engine; every later use of either is
    // guarded.
    if (processor != nullptr)
        movementEngine = processor->virodudiProcessor.get();

    if (movementEngine != nullptr)
        movementEngine->setTimelineSurface (timelineEditor);

    setOpaque (false);

    const std::pair<juce::String, juce::String> titles[] = {
        { cursorTitle, "This section controls the behaviour of the cursor and macro sliders." },
        { pathTitle, "This sections allows you to create a path for the cursor to follow." },
        { timelineTitle, "This sections allows you to edit the duration of the path and the speed of the cursor." },
    };
    for (const auto& [text, tooltip] : titles)
    {
        auto* label = sectionLabels.add (new juce::Label (text, text));
        label->setTooltip (tooltip);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setFont (getNexaBold().withPointHeight (16.0f).withExtraKerningFactor (0.03f));
        label->setBorderSize ({});
        addAndMakeVisible (label);
    }

    // The contains check keeps the panel from being registered twice.
    if (movementEngine != nullptr && ! movementEngine->listeners.contains (this))
        movementEngine->listeners.add (this);

    // Their handlers, here and on the hexagon page, switch other parameters in reply (Record and
    // Play, draw mode, select mode, the two radio groups): run inside a host's call, the host would
    // never hear of those changes.
    for (auto index : { virodudi::attract, virodudi::select, virodudi::constantMagnet, virodudi::clickOnMagnet, virodudi::clickOffMagnet })
        virodudiGui.deferParameterChanges (index);
    for (auto index : { timeline::play, timeline::armRecord, timeline::draw })
        timelineGui.deferParameterChanges (index);

    // Both setups run before pathDeletedOrCreated, which enables buttons that the setups
    // configure.
    setupVirodudiGui();
    setupTimelineGui();

    // Paths that exist before the page opens show their controls right away; the engine only
    // reports changes.
    pathDeletedOrCreated();

    joinRefreshTick (nullptr);
}

// The panel leaves the engine's listeners before its members go, so the engine never calls into a
// panel being destroyed.
HexagonParametersPanel::~HexagonParametersPanel()
{
    if (movementEngine != nullptr)
        movementEngine->listeners.remove (this);

    // They listen to sliders that the widget builders own, which go before these arrays would.
    textRotaryManagers.clear();
    textBoxManagers.clear();
}

//==============================================================================
void HexagonParametersPanel::setupVirodudiGui()
{
    auto& buttons = virodudiGui.buttonWidgets;
    auto& sliders = virodudiGui.sliderWidgets;

    // The three activation parameters form one radio group, and the button group lays them out
    // together.
    for (auto index : { virodudi::constantMagnet, virodudi::clickOffMagnet, virodudi::clickOnMagnet })
    {
        buttons[index]->setRadioGroupId (activationRadioGroup, juce::sendNotification);
        magnetActivationButtons.addButton (buttons[index]);
    }
    addAndMakeVisible (magnetActivationButtons);
    setThreeStateDrawables (*buttons[virodudi::constantMagnet], Icon::mouseConstant);
    setThreeStateDrawables (*buttons[virodudi::clickOffMagnet], Icon::mouseNotClicked);
    setThreeStateDrawables (*buttons[virodudi::clickOnMagnet], Icon::mouseClicked);

    repelButton.setButtonText ("Repel");
    repelButton.setName ("Repel");
    // Repel is the panel's own button and not a parameter widget; it shares a radio group with
    // select and attract, and deriveRepel turns it on when neither of them is on.
    for (auto* button : { buttons[virodudi::select], buttons[virodudi::attract], (juce::Button*) &repelButton })
    {
        button->setRadioGroupId (magnetModeRadioGroup, juce::sendNotification);
        magnetModeButtons.addButton (button);
    }
    addAndMakeVisible (magnetModeButtons);
    setThreeStateDrawables (*buttons[virodudi::select], Icon::statePointer);
    setThreeStateDrawables (*buttons[virodudi::attract], Icon::stateAttract);
    setThreeStateDrawables (repelButton, Icon::stateRepel);

    for (auto index : { virodudi::range, virodudi::strength, virodudi::hold, virodudi::release })
        setFlag (*sliders[index], zod::gui::sDisplayNameIdentifier);

    setNameAndTooltip (buttons[virodudi::select], {}, "Sets the cursor to select mode and turns off the magnet.");
    setNameAndTooltip (buttons[virodudi::attract], {}, "Changes the cursor into a magnet that attracts the macro sliders.");
    setNameAndTooltip (&repelButton, {}, "Changes the cursor into a magnet that repels the macro slider handles.");
    setNameAndTooltip (buttons[virodudi::constantMagnet], {}, "Sets the magnet to be active constantly.");
    setNameAndTooltip (buttons[virodudi::clickOnMagnet], {}, "Sets the magnet to be active when your mouse is clicked.");
    setNameAndTooltip (buttons[virodudi::clickOffMagnet], {}, "Sets the magnet to be inactive when your mouse is clicked.");
    setNameAndTooltip (sliders[virodudi::range], {}, "Controls the size of the magnetic field.");
    setNameAndTooltip (sliders[virodudi::strength], {}, "Controls the strength of the magnetic field.");
    setNameAndTooltip (sliders[virodudi::hold], {},
                       "Sets the amount of time the macro sliders stay in place before returning to their start position.");
    setNameAndTooltip (sliders[virodudi::release], {}, "Sets the amount of time the macro sliders take to return to the start position.");

    // Every magnet slider gets a text box below it and a TextBoxManager, which the panel's array
    // owns and the destructor clears first.
    for (auto* slider : sliders)
    {
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, sliderTextBoxWidth, sliderTextBoxHeight);
        textBoxManagers.add (new TextBoxManager (*slider));
    }

    // The synced Time shares the free Time's cell, and takes typing as it does.
    for (auto index : { timeline::offset, timeline::lengthValue, timeline::syncValue })
        textRotaryManagers.add (new TextBoxManagerTextRotary (*timelineGui.sliderWidgets[index]));

    // Stays attached to its parameter; the hexagon page shows what it switches.
    removeChildComponent (buttons[virodudi::write]);
}

void HexagonParametersPanel::setupTimelineGui()
{
    auto& buttons = timelineGui.buttonWidgets;
    auto& sliders = timelineGui.sliderWidgets;
    auto& toggles = timelineGui.nonAudioToggles;
    auto& direction = *timelineGui.comboBoxWidgets[timeline::direction];
    auto& play = *buttons[timeline::play];
    auto& record = *buttons[timeline::armRecord];
    auto& modeSwitch = *buttons[timeline::draw];

    // The engine applies these requests later and reports a deleted path through the listener.
    cutRecordingButton.onClick = [this]
    {
        if (processor != nullptr)
            processor->consolidateRecordingRequest();
    };
    setThreeStateDrawables (cutRecordingButton, Icon::scissors);
    cutRecordingButton.setClickingTogglesState (false);
    addAndMakeVisible (cutRecordingButton);

    deleteDrawnPathButton.onClick = [this]
    {
        if (movementEngine != nullptr)
            movementEngine->deleteDrawPath();
    };
    deleteRecordedPathButton.onClick = [this]
    {
        if (movementEngine != nullptr)
            movementEngine->deleteRecordedPath();
    };
    for (auto* button : { &deleteDrawnPathButton, &deleteRecordedPathButton })
    {
        addAndMakeVisible (button);
        button->setClickingTogglesState (false);
        button->setButtonText ("DELETE PATH");
        setFlag (*button, zod::gui::sBordersIdentifier);
    }

    addAndMakeVisible (*timelineEditor);

    for (auto index : { timeline::trimRecordingStart, timeline::trimRecordingEnd })
        setFlag (*sliders[index], zod::gui::sDisplayNameIdentifier);

    // Each toggle's number is the direction combo box's item index it selects.
    const std::pair<juce::ToggleButton*, int> directions[] = { { &forwardButton, 0 }, { &backwardsButton, 1 }, { &pendulumButton, 2 } };
    for (auto* button : { &backwardsButton, &forwardButton, &pendulumButton })
        addAndMakeVisible (button);
    setIcon (forwardButton, sDrawableDefaultIdentifier, Icon::forward);
    setIcon (forwardButton, sDrawableOnIdentifier, Icon::forwardOn);
    setIcon (backwardsButton, sDrawableDefaultIdentifier, Icon::backwards);
    setIcon (backwardsButton, sDrawableOnIdentifier, Icon::backwardsOn);
    setIcon (pendulumButton, sDrawableDefaultIdentifier, Icon::pendulum);
    setIcon (pendulumButton, sDrawableOnIdentifier, Icon::pendulumOn);
    for (const auto& [button, index] : directions)
    {
        button->setRadioGroupId (directionRadioGroup, juce::sendNotification);
        button->setAlwaysOnTop (true);
        // When a click moves the choice, the toggle switched on reports last, so its index stays.
        button->onClick = [&direction, index = index] { direction.setSelectedItemIndex (index, juce::sendNotificationAsync); };
    }

    // The combo box is the source of truth: it sets all three toggles from its index, and the call
    // below shows the stored direction at once.
    direction.onChange = [this, &direction]
    {
        const int chosen = direction.getSelectedItemIndex();
        forwardButton.setToggleState (chosen == 0, juce::sendNotification);
        backwardsButton.setToggleState (chosen == 1, juce::sendNotification);
        pendulumButton.setToggleState (chosen == 2, juce::sendNotification);
    };
    direction.onChange();

    auto& lineOrCircle = *toggles[timeline::pathLineOrCircle];
    zod::gui::setButtonTextOnAndOff (&lineOrCircle, "Circle", "Line");
    setFlag (lineOrCircle, zod::gui::sDualToggleIdentifier);
    setFlag (lineOrCircle, zod::gui::sDisplayNameIdentifier);
    setIcon (lineOrCircle, sDrawableLeftDefaultIdentifier, Icon::stateLine);
    setIcon (lineOrCircle, sDrawableLeftOnIdentifier, Icon::stateLineOn);
    setIcon (lineOrCircle, sDrawableLeftDisabledIdentifier, Icon::stateLineDisabled);
    setIcon (lineOrCircle, sDrawableRightDefaultIdentifier, Icon::stateCircle);
    setIcon (lineOrCircle, sDrawableRightOnIdentifier, Icon::stateCircleOn);
    setIcon (lineOrCircle, sDrawableRightDisabledIdentifier, Icon::stateCircleDisabled);

    // One tool at a time: switching one on switches the others off, values included.
    const std::pair<timeline::BoolValues, Icon> tools[] = { { timeline::drawToolMagnet, Icon::mouseConstant },
                                                            { timeline::drawToolSelect, Icon::stateMove },
                                                            { timeline::drawToolAdd, Icon::stateAddPoint },
                                                            { timeline::drawToolDelete, Icon::stateRemovePoint },
                                                            { timeline::drawToolCircle, Icon::stateScale } };
    // Each tool joins the draw tool radio group and gets its three-state pictures.
    for (const auto& [index, icon] : tools)
    {
        toggles[index]->setRadioGroupId (drawToolRadioGroup, juce::sendNotification);
        drawToolButtons.addButton (toggles[index]);
        setThreeStateDrawables (*toggles[index], icon);
    }
    addAndMakeVisible (drawToolButtons);

    for (auto index : { timeline::lengthValue, timeline::syncValue, timeline::multiplier, timeline::offset })
    {
        setFlag (*sliders[index], zod::gui::sDisplayNameIdentifier);
        setFlag (*sliders[index], zod::gui::sTextRotarySliderIdentifier);
    }

    auto& freeFixed = *buttons[timeline::freeDuration];
    zod::gui::setButtonTextOnAndOff (&freeFixed, "Free", "Fixed");
    setFlag (freeFixed, zod::gui::sDualToggleIdentifier);
    setFlag (freeFixed, zod::gui::sDisplayNameIdentifier);
    // No initial call is needed here, because applyModeSwitch below runs applyEnableRule once.
    freeFixed.onClick = [this] { applyEnableRule(); };

    setFlag (*buttons[timeline::sync], zod::gui::sDisplayNameIdentifier);

    auto& speedSource = *buttons[timeline::speed];
    zod::gui::setButtonTextOnAndOff (&speedSource, "Recorded", "Timeline");
    setFlag (speedSource, zod::gui::sDualToggleIdentifier);
    setFlag (speedSource, zod::gui::sDisplayNameIdentifier);
    speedSource.onClick = [this] { applySpeedRule(); };
    // Run now so the curve state matches the stored speed setting; applyModeSwitch runs it again
    // below.
    applySpeedRule();

    setFlag (*timelineGui.comboBoxWidgets[timeline::retrigger], zod::gui::sDisplayNameIdentifier);

    auto& loop = *buttons[timeline::loop];
    loop.setAlwaysOnTop (true);
    setIcon (loop, sDrawableDefaultIdentifier, Icon::loop);
    setIcon (loop, sDrawableOnIdentifier, Icon::loopOn);

    // Stays attached to its parameter; the three direction toggles stand for it.
    removeChildComponent (&direction);

    auto& sync = *buttons[timeline::sync];
    // Called once so only the stored kind of Time slider is visible.
    sync.onClick = [this] { applySyncRule(); };
    applySyncRule();
    sync.getProperties().set (zod::gui::sTextOnOffIdentifier, true);

    setFlag (trimSlider, zod::gui::sDisplayNameIdentifier);
    trimSlider.setName ("Trim Recording");
    addAndMakeVisible (trimSlider);
    // The panel's own two-thumb slider over 0 to 1 stands for the two trim parameters, which stay
    // hidden as separate widgets.
    trimSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    trimSlider.setRange (0.0, 1.0, 0.0);
    auto& trimStart = *sliders[timeline::trimRecordingStart];
    auto& trimEnd = *sliders[timeline::trimRecordingEnd];
    trimSlider.setMinAndMaxValues (trimStart.getValue(), trimEnd.getValue(), juce::sendNotification);
    trimSlider.onValueChange = [this, &trimStart, &trimEnd]
    {
        // Async notifications let a drag finish before the parameters are written.
        trimStart.setValue (trimSlider.getMinValue(), juce::sendNotificationAsync);
        trimEnd.setValue (trimSlider.getMaxValue(), juce::sendNotificationAsync);
    };
    // Each parameter moves only its own thumb, and a thumb moved by a parameter writes nothing back:
    // the thumbs cannot cross, so an end before its start (from a host, a state or a preset, or while
    // a load sets one trim before the other) would otherwise come back as the start. Such an end
    // shows on the start.
    const auto showTrims = [this, &trimStart, &trimEnd]
    {
        const auto start = trimStart.getValue();
        // Example: with start 0.6 and end 0.4, both thumbs show at 0.6, while the end parameter
        // keeps 0.4.
        trimSlider.setMinAndMaxValues (start, juce::jmax (start, trimEnd.getValue()), juce::dontSendNotification);
    };
    trimStart.onValueChange = showTrims;
    trimEnd.onValueChange = showTrims;

    setIcon (play, sDrawableDisabledIdentifier, Icon::playDisabledSidebar);
    setIcon (play, sDrawableDefaultIdentifier, Icon::playDefaultSidebar);
    setIcon (play, sDrawableOnIdentifier, Icon::playActiveSidebar);
    setIcon (play, sDrawableHoverIdentifier, Icon::playOnHoverSidebar);
    setIcon (play, sDrawableOnHoverIdentifier, Icon::playActiveHoverSidebar);

    setIcon (record, sDrawableDefaultIdentifier, Icon::recDefault);
    setIcon (record, sDrawableOnIdentifier, Icon::recActive);
    setIcon (record, sDrawableHoverIdentifier, Icon::recOnHover);
    setIcon (record, sDrawableOnHoverIdentifier, Icon::recActiveHover);
    setIcon (record, sDrawableDisabledIdentifier, Icon::recDisabled);

    // Play and Record exclude each other.
    record.onClick = [&record, &play]
    {
        if (record.getToggleState())
            play.setToggleState (false, juce::sendNotification);
    };
    play.onClick = [&record, &play]
    {
        if (play.getToggleState())
            record.setToggleState (false, juce::sendNotification);
    };
    // Settles a stored state with both on. Play's handler runs first, so with both on it turns
    // Record off, and Record's handler then finds nothing to do.
    play.onClick();
    record.onClick();

    setFlag (modeSwitch, sDrawRecordButtonIdentifier);
    setIcon (modeSwitch, sDrawableDefaultIdentifier, Icon::drawRecordOff);
    setIcon (modeSwitch, sDrawableHoverIdentifier, Icon::drawRecordOffHover);
    setIcon (modeSwitch, sDrawableOnIdentifier, Icon::drawRecordOn);
    setIcon (modeSwitch, sDrawableOnHoverIdentifier, Icon::drawRecordOnHover);
    modeSwitch.onClick = [this] { applyModeSwitch(); };
    // Runs every rule that depends on the mode once, so the stored mode is shown from the start.
    applyModeSwitch();

    // The cut button lies over the right end of the trim slider (y0 + 112 to 136 against the
    // slider's y0 + 74 to 134), so it must stay above it.
    cutRecordingButton.setAlwaysOnTop (true);

    modeSwitch.setName ("Draw/Record modes");
    modeSwitch.setButtonText ("Draw");
    setNameAndTooltip (&modeSwitch, {}, "Create a path by recording cursor movements or by plotting individual points.");
    for (auto* button : { &deleteDrawnPathButton, &deleteRecordedPathButton })
        setNameAndTooltip (button, "Delete Path", "Deletes the current path.");
    lineOrCircle.setButtonText ("Shape");
    setNameAndTooltip (&lineOrCircle, "Shape", "Draw a circular path or add individual points with lines between them.");
    setNameAndTooltip (toggles[timeline::drawToolMagnet], {}, "Exits Draw Mode and changes the cursor back into a magnet.");
    // Its picture is the move cross, and "Select" is the cursor mode above: the tool is "Move".
    toggles[timeline::drawToolSelect]->setButtonText ("Move");
    setNameAndTooltip (toggles[timeline::drawToolSelect], "Move", "Select and move points of the path and curve the lines of the path.");
    setNameAndTooltip (toggles[timeline::drawToolAdd], {}, "Add points to the path.");
    setNameAndTooltip (toggles[timeline::drawToolDelete], {}, "Remove points from the path.");
    setNameAndTooltip (toggles[timeline::drawToolCircle], {}, "Scales the size of the path.");
    record.setButtonText ("Rec.");
    setNameAndTooltip (&record, "Record", "Starts recording the position and speed of the cursor.\r\nPress [R] to start/stop recording.");
    setNameAndTooltip (&trimSlider, "Trim Recording", "Sets the part of the recording that is played.");
    setNameAndTooltip (&cutRecordingButton, "Cut Recording", "Discards the recording outside of the trimmed section.");

    setNameAndTooltip (&forwardButton, "Forward", "Sets the cursor to move forwards along the path.");
    setNameAndTooltip (&backwardsButton, "Backwards", "Sets the cursor to move backwards along the path.");
    setNameAndTooltip (&pendulumButton, "Pendulum", "Sets the cursor to move forwards then backwards along the path.");
    setNameAndTooltip (&loop, {}, "Sets the path to loop continuously when playing.");
    setNameAndTooltip (&play, {}, "Start/Stop playback of the path.");
    freeFixed.setButtonText ("Duration");
    setNameAndTooltip (&freeFixed, "Duration",
                       "Sets the duration of the timeline to the Time and Multiplier or to the length of the recording.");
    speedSource.setButtonText ("Cursor Speed");
    setNameAndTooltip (&speedSource, "Cursor Speed",
                       "Set the speed of the of the cursor movement to either follow the timeline or the recorded path.");
    setNameAndTooltip (timelineGui.comboBoxWidgets[timeline::retrigger], {}, "Set how the path is retriggered.");
    setNameAndTooltip (&sync, {}, "Set the Timeline to display in beats/bars or ms.");
    // Both sliders carry the name Time because only one of them is visible at a time, in the same
    // cell.
    setNameAndTooltip (sliders[timeline::syncValue], "Time", "Choose the duration of the Path and Timeline.");
    setNameAndTooltip (sliders[timeline::lengthValue], "Time", "Choose the duration of the Path and Timeline.");
    setNameAndTooltip (sliders[timeline::multiplier], {}, "Multiplies the Time by a chosen amount.");
    setNameAndTooltip (sliders[timeline::offset], {}, "Shifts the start position of the path a certain % into the Timeline.");
}

//==============================================================================
bool HexagonParametersPanel::isRecordMode() const
{
    // The draw parameter's button switched on means Record mode, and switched off means Draw mode.
    return timelineGui.buttonWidgets[timeline::draw]->getToggleState();
}

// In Draw mode the duration and speed switches are disabled and the Time controls are enabled. In
// Record mode the Time, multiplier and sync controls are disabled only while the duration switch
// is on.
void HexagonParametersPanel::applyEnableRule()
{
    auto& buttons = timelineGui.buttonWidgets;
    auto& sliders = timelineGui.sliderWidgets;
    const bool record = isRecordMode();

    buttons[timeline::freeDuration]->setEnabled (record);
    buttons[timeline::speed]->setEnabled (record);

    // A free duration follows the recording's own length.
    const bool fixedTime = ! (record && buttons[timeline::freeDuration]->getToggleState());
    for (auto* control : { (juce::Component*) sliders[timeline::lengthValue], (juce::Component*) sliders[timeline::syncValue],
                           (juce::Component*) sliders[timeline::multiplier], (juce::Component*) buttons[timeline::sync] })
        control->setEnabled (fixedTime);
}

void HexagonParametersPanel::applySpeedRule()
{
    if (timelineEditor == nullptr)
        return;

    // The curve is in use except in Record mode with the speed switch on; in Draw mode it is
    // always in use.
    timelineCurveInUse = ! (isRecordMode() && timelineGui.buttonWidgets[timeline::speed]->getToggleState());
    setTimelineEnabled();
}

void HexagonParametersPanel::applySyncRule()
{
    // Both Time sliders occupy one cell, so exactly one of them is shown at a time.
    const bool sync = timelineGui.buttonWidgets[timeline::sync]->getToggleState();
    timelineGui.sliderWidgets[timeline::syncValue]->setVisible (sync);
    timelineGui.sliderWidgets[timeline::lengthValue]->setVisible (! sync);
}

// Leaving Record mode disarms recording before the recording controls are hidden. Both rules then
// run because each reads the mode: speed first, which also updates the editor, then enable.
void HexagonParametersPanel::applyModeSwitch()
{
    auto& buttons = timelineGui.buttonWidgets;
    const bool record = isRecordMode();

    if (! record)
        buttons[timeline::armRecord]->setToggleState (false, juce::sendNotification);

    for (auto* c : { (juce::Component*) buttons[timeline::armRecord], (juce::Component*) &trimSlider,
                     (juce::Component*) &cutRecordingButton, (juce::Component*) &deleteRecordedPathButton })
        c->setVisible (record);
    for (auto* c : { (juce::Component*) timelineGui.nonAudioToggles[timeline::pathLineOrCircle], (juce::Component*) &drawToolButtons,
                     (juce::Component*) &deleteDrawnPathButton })
        c->setVisible (! record);

    applySpeedRule();
    applyEnableRule();
}

//==============================================================================
void HexagonParametersPanel::canPressPlay (bool canPlay)
{
    // The play button's enabled state is the playable flag that setTimelineEnabled reads, so it is
    // set first.
    if (auto* play = timelineGui.buttonWidgets[timeline::play])
        play->setEnabled (canPlay);
    setTimelineEnabled();
}

void HexagonParametersPanel::setTimelineEnabled()
{
    auto* play = timelineGui.buttonWidgets[timeline::play];
    if (play == nullptr || timelineEditor == nullptr)
        return;

    const bool playable = play->isEnabled();
    // Three outcomes: when not playable, the editor is disabled at full alpha; when playable but
    // the curve is unused, it is dimmed to 0.2 and takes no edits; when playable and the curve is
    // used, it is at full alpha and takes edits.
    const auto alpha = playable && ! timelineCurveInUse ? unusedCurveAlpha : 1.0f;
    const bool takesEdits = playable && timelineCurveInUse;
    auto& properties = timelineEditor->getProperties();

    // Called on every tick of the main page: only a change is drawn. (The component keeps its
    // alpha in steps of 1/255, so it is compared as set, not as read back.)
    const auto state = std::make_tuple (alpha, playable, takesEdits);
    // The property check makes the first call draw even if the state already equals
    // timelineStateShown.
    if (timelineStateShown == state && properties.contains (zod::gui::sEnabledIdentifier))
        return;
    timelineStateShown = state;

    timelineEditor->setAlpha (alpha);
    timelineEditor->setEnabled (playable);
    properties.set (zod::gui::sEnabledIdentifier, takesEdits);
    timelineEditor->repaint();
    repaint (timelineEditor->getBounds());
}

void HexagonParametersPanel::pathDeletedOrCreated()
{
    if (movementEngine == nullptr)
        return;

    deleteDrawnPathButton.setEnabled (movementEngine->hasDrawPath());

    const bool recorded = movementEngine->hasRecordedPath();
    for (auto* c : { (juce::Component*) &deleteRecordedPathButton, (juce::Component*) &cutRecordingButton, (juce::Component*) &trimSlider })
        c->setEnabled (recorded);
    // Without a recording, the cut button is also dimmed to half alpha as well as disabled.
    cutRecordingButton.setAlpha (recorded ? 1.0f : cutDisabledAlpha);
}

void HexagonParametersPanel::tick()
{
    // Runs deriveRepel once every hz / timerHz ticks; with hz 60 and timerHz 10, for example, that
    // is every sixth tick.
    if (++ticks < zod::gui::RefreshTick::hz / timerHz)
        return;
    ticks = 0;
    deriveRepel();
}

// Repel is switched on only after two checks in a row find none of the three mode buttons on. A
// first such check only arms repelPending, and any check with a button on disarms it.
void HexagonParametersPanel::deriveRepel()
{
    const bool anyOn = repelButton.getToggleState() || virodudiGui.buttonWidgets[virodudi::attract]->getToggleState()
                       || virodudiGui.buttonWidgets[virodudi::select]->getToggleState();

    if (! anyOn && repelPending)
    {
        // The radio group and the hexagon page's handler on Repel follow.
        repelButton.setToggleState (true, juce::sendNotification);
        repelPending = false;
    }
    else
    {
        repelPending = ! anyOn;
    }
}

//==============================================================================
void HexagonParametersPanel::paint (juce::Graphics& g)
{
    g.setColour (colors::greyLinesColor.withAlpha (separatorAlpha));
    g.drawHorizontalLine (firstSeparatorY, (float) separatorLeft, (float) separatorRight);
    g.drawHorizontalLine (secondSeparatorY, (float) separatorLeft, (float) separatorRight);
    g.drawVerticalLine (knobDividerX, (float) knobDividerTop, (float) knobDividerBottom);
}

// Shown exactly in the dimmed case of setTimelineEnabled: the editor is enabled (playable) but its
// curve is not in use.
bool HexagonParametersPanel::isUnusedCurveHintShown() const
{
    return timelineEditor != nullptr && timelineEditor->isVisible() && timelineEditor->isEnabled() && ! timelineCurveInUse;
}

// Drawn over the children so the hint sits above the timeline editor.
void HexagonParametersPanel::paintOverChildren (juce::Graphics& g)
{
    if (! isUnusedCurveHintShown())
        return;

    g.setColour (colors::mainControl);
    g.setFont (getInterMedium().withPointHeight (12.0f).withExtraKerningFactor (0.02f));
    g.drawFittedText (unusedCurveHint, timelineEditor->getBounds().reduced (8, 4), juce::Justification::centredTop, 2);
}

void HexagonParametersPanel::resized()
{
    auto content = getLocalBounds().reduced (sideMargin, topBottomMargin);
    content.removeFromLeft (leftIndent);

    sectionLabels[0]->setBounds (content.removeFromTop (titleHeight));
    content.removeFromTop (cursorTitleGap);
    resizeVirodudiSection (content.removeFromTop (cursorSectionHeight));

    content.removeFromTop (pathTitleGap);
    sectionLabels[1]->setBounds (content.removeFromTop (titleHeight));
    content.removeFromTop (pathTitleToSection);
    resizePathSection (content.removeFromTop (pathSectionHeight));

    content.removeFromTop (timelineTitleGap);
    // The title row is not removed, because the whole remaining area, title row included, goes to
    // resizeTimelineSection, whose toggles sit on that row. The label height is capped for a short
    // panel.
    sectionLabels[2]->setBounds (content.withHeight (juce::jmin (titleHeight, content.getHeight())));
    resizeTimelineSection (content);
}

void HexagonParametersPanel::resizeVirodudiSection (const juce::Rectangle<int>& area)
{
    const int x0 = area.getX(), y0 = area.getY();
    auto& sliders = virodudiGui.sliderWidgets;

    magnetModeButtons.setBounds (x0, y0, groupWidth, groupHeight);
    magnetActivationButtons.setBounds (x0, y0 + groupHeight + groupGap, groupWidth, groupHeight);

    sliders[virodudi::range]->setBounds (x0 + firstKnobColumn, y0, knobWidth, knobHeight);
    sliders[virodudi::strength]->setBounds (x0 + firstKnobColumn, y0 + knobRowStep, knobWidth, knobHeight);
    sliders[virodudi::hold]->setBounds (x0 + secondKnobColumn, y0, knobWidth, knobHeight);
    sliders[virodudi::release]->setBounds (x0 + secondKnobColumn, y0 + knobRowStep, knobWidth, knobHeight);
}

// The Draw and Record controls share places in this section, and applyModeSwitch keeps only one
// set visible; both delete buttons take identical bounds.
void HexagonParametersPanel::resizePathSection (const juce::Rectangle<int>& area)
{
    const int x0 = area.getX(), y0 = area.getY(), w = area.getWidth();
    auto& buttons = timelineGui.buttonWidgets;

    buttons[timeline::draw]->setBounds (x0, y0, modeSwitchWidth, rowHeight);
    for (auto* button : { &deleteDrawnPathButton, &deleteRecordedPathButton })
        button->setBounds (x0 + deletePathOffset, y0, juce::jmax (0, w - deletePathOffset), deletePathHeight);

    const int row2 = y0 + secondRowOffset;
    timelineGui.nonAudioToggles[timeline::pathLineOrCircle]->setBounds (x0, row2, lineOrCircleWidth, rowHeight);
    drawToolButtons.setBounds (x0 + drawToolsOffset, row2, juce::jmax (0, w - drawToolsOffset), rowHeight);

    buttons[timeline::armRecord]->setBounds (x0, y0 + recordTopOffset, recordSize, recordSize);
    trimSlider.setBounds (x0 + trimOffset, row2, juce::jmax (0, w - trimOffset), rowHeight);
    cutRecordingButton.setBounds (x0 + w - cutSize, y0 + cutTopOffset, cutSize, cutSize);
}

void HexagonParametersPanel::resizeTimelineSection (const juce::Rectangle<int>& area)
{
    const int x0 = area.getX(), y0 = area.getY(), w = area.getWidth();
    auto& buttons = timelineGui.buttonWidgets;
    auto& sliders = timelineGui.sliderWidgets;

    // The four small toggles sit on the timeline title row, over the right end of the label, which
    // they stay above through setAlwaysOnTop.
    buttons[timeline::loop]->setBounds (x0 + w - smallToggleSize, y0, smallToggleSize, smallToggleSize);
    pendulumButton.setBounds (x0 + w - pendulumFromRight, y0, smallToggleSize, smallToggleSize);
    backwardsButton.setBounds (x0 + w - backwardsFromRight, y0, smallToggleSize, smallToggleSize);
    forwardButton.setBounds (x0 + w - forwardFromRight, y0, smallToggleSize, smallToggleSize);

    buttons[timeline::play]->setBounds (x0, y0 + playTopOffset, playSize, playSize);
    timelineEditor->setBounds (x0 + editorOffset, y0 + editorRowOffset, juce::jmax (0, w - editorOffset), editorHeight);

    const int row3 = y0 + durationRowOffset;
    buttons[timeline::freeDuration]->setBounds (x0, row3, freeFixedWidth, rowHeight);
    buttons[timeline::speed]->setBounds (x0 + speedSourceOffset, row3, speedSourceWidth, rowHeight);
    timelineGui.comboBoxWidgets[timeline::retrigger]->setBounds (x0 + retriggerOffset, row3,
                                                                 juce::jlimit (0, retriggerWidth, w - retriggerOffset), rowHeight);

    const int row4 = y0 + bottomRowOffset;
    // The bottom row shrinks to what is left: for an area 240 high it gets 240 - 225 = 15 px, and
    // zero below that.
    const int row4Height = juce::jlimit (0, panelBottomRowHeight, area.getBottom() - row4);
    buttons[timeline::sync]->setBounds (x0, row4, bottomWidth, row4Height);
    sliders[timeline::lengthValue]->setBounds (x0 + bottomColumnStep, row4, bottomWidth, row4Height);
    // This slider takes the same cell as lengthValue; applySyncRule shows only one of them.
    sliders[timeline::syncValue]->setBounds (x0 + bottomColumnStep, row4, bottomWidth, row4Height);
    sliders[timeline::multiplier]->setBounds (x0 + 2 * bottomColumnStep, row4, bottomWidth, row4Height);
    sliders[timeline::offset]->setBounds (x0 + 3 * bottomColumnStep, row4, juce::jlimit (0, bottomWidth, w - 3 * bottomColumnStep),
                                          row4Height);
}
