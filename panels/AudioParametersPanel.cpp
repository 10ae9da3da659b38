/*
 * Builds the editor's audio-parameter page: a delay section with two pages (delay A and delay B)
 * that share one set of bounds, and a reverb section below it. Each page is filled from constant
 * grid tables. The constructor takes widgets from the delay, reverb and general GUIs and reparents
 * some of them. It adds text boxes, assignment drag handles, link rules and graph overlays, then
 * runs each rule once so the controls match the state at opening. resized() places everything from
 * constant bounds and the cell tables. While the pointer is inside, the panel's own timer polls
 * which half is hovered, and two VisibilityManagers fade the matching graph overlays in or out.
 */
#include "panels/AudioParametersPanel.h"

#include "framework/zod_parameters/TypedValue.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "plugin/PluginProcessor.h"
#include "widgets/DrawableHolder.h"

namespace
{
using Icon = DrawableHolder::DrawableNames;

// dynamic_cast on a reference throws std::bad_cast rather than returning null, so the panel can
// only be built over a tree whose processor is a PluginAudioProcessor.
PluginAudioProcessor& processorOf (juce::AudioProcessorValueTreeState& tree)
{
    return dynamic_cast<PluginAudioProcessor&> (tree.processor);
}

// Tooltips of the delay widgets: the automatable toggles, then the sliders (none for the two
// feedback knobs).
const char* const delayToggleTooltips[delay::numBooleans] = {
    "Toggle the Delay on or off.",
    "Toggle Reverse mode on or off. This mode reverses the delay signal.",
    "Toggle Ping-Pong mode on or off. This mode causes the left and right stereo delay lines to alternate.",
    "Toggle Re-Pitch mode on or off. This creates a re-pitching effect when changing the delay times. When Re-Pitch mode is off, the delay fades smoothly when changing the delay time.",
    "Sync the delay time to the DAW. Unsync it to adjust the time in ms.",
    "Link the left and right channel so they share the same delay time.",
    "Link the left and right channels so they share the same feedback amount.",
    "Link the Dry and Wet controls so they can be adjusted simultaneously.",
};

// Indexed by delay slider index. setTooltipsAndNames skips the nullptr entries, so those sliders
// keep whatever tooltip they already have.
const char* const delaySliderTooltips[delay::numSliders] = {
    "Adjust the delay time for the left channel.",
    "Adjust the delay time for the right channel.",
    "Adjust the delay time for the left channel.",
    "Adjust the delay time for the right channel.",
    "Offset the right delay channel to create stereo width.",
    "Pan the delay left or right in the stereo field.",
    nullptr,
    nullptr,
    "Adjust the depth of the modulation.",
    "Adjust the rate of the modulation.",
    "Adjust the tonal balance of the delay signal to make it brighter or darker.",
    "Adjust the amount of ducking. This ducks the delay signal down in volume when the dry signal plays.",
    "Adjust the level of the dry signal in dB.",
    "Adjust the mix between the dry and wet signal.",
    "Adjust the level of the delay signal in dB.",
    "Adjust the overall output of the delay in dB.",
    "Set the lo-cut cutoff frequency for the delay signal.",
    "Set the hi-cut cutoff frequency for the delay signal.",
};

// Indexed by reverb slider index. Unlike the delay table, it is applied without a null check.
const char* const reverbSliderTooltips[reverb::numSliders] = {
    "Adjust the length of the reverb tail.",
    "Adjust the character of the reverb. At 0%, the character is a Plate reverb. At 100% the character is a Hall reverb.\n\n"
    "Plate Reverb - Emulates the classic sound of plate reverbs that are created by vibrating a metal plate, which generates reflections that mimic the sound of a physical space. It has warm, dark and metallic properties.\n\n"
    "Hall Reverb - Emulates the acoustic properties of a concert hall. It has a large, open and spacious feel with a strong sense of depth.",
    "Adjust the pre-delay time in ms. This adjusts the time between hearing the dry signal and hearing the reverb tail.",
    "Adjust the stereo width of the reverb.",
    "Adjust the size of the reverb.",
    "Adjust the balance between the early and late reflections.",
    "Adjust the gain level of the EQ shelf on the reverb.",
    "Adjust the frequency of the EQ shelf on the reverb.",
    "Adjust the tonal balance of the reverb signal to make it brighter or darker.",
    "Adjust the amount of ducking. This ducks the reverb signal down in volume when the dry signal plays.",
    "Adjust the level of the dry signal in dB.",
    "Adjust the mix between the dry and wet signal.",
    "Adjust the level of the reverb signal in dB.",
    "Adjust the overall output of the reverb in dB.",
    "Set the lo-cut cutoff frequency for the reverb signal.",
    "Set the hi-cut cutoff frequency for the reverb signal.",
};

// Shared by the delay and reverb dry/wet link toggles.
const char* const linkTooltip = "Link the Dry and Wet controls so they can be adjusted simultaneously.";
// Set on the graph switch twice, in setTooltipsAndNames and again in the constructor.
const char* const graphSwitchTooltip = "Click to turn on/off the graph display.";

// Describes the four routing choices, where A, B and C stand for the three effects.
const char* const routingTooltip =
    "Open the menu to display the list of signal chain options and select the desired routing.\n\n"
    "A -> B -> C - All effects run in series.\n\n"
    "A + B -> C - Effects A & B run in parallel, which then run into C in series.\n\n"
    "A -> B + C - Effects B & C run in parallel. A runs into both B & C in series.\n\n"
    "A + B + C - All effects run in parallel.";

// Where a delay's sliders and automatable toggles sit on its page: (column, row) of the grid, row
// 0 being the toggle row. The cut-off sliders have no cell.
struct Cell
{
    // column indexes columnX. On a delay page row 0 maps to delayToggleRowY and row r maps to
    // delayKnobRowY[r - 1]; in the reverb table row indexes reverbKnobRowY directly. A column of
    // -1 means the control gets no bounds here.
    int column, row;
};

// Entries that share a cell, such as sliders 0 and 2 at column 0 of knob row 1, get identical
// bounds and stack on each other. The feedbackRight cell is also reused for the substitute
// linked-feedback knob.
constexpr Cell delaySliderCells[delay::numSliders] = {
    { 0, 1 }, { 1, 1 }, { 0, 1 }, { 1, 1 }, { 1, 1 }, { 3, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 },
    { 3, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 2, 3 }, { 3, 3 }, { 3, 3 }, { -1, -1 }, { -1, -1 },
};

// Sized delay::linkTime, so only the toggles before the link toggles get a grid cell; the link
// toggles are placed with linkToggleBounds instead. The fifth toggle sits in knob row 1, column 2,
// beside the time knobs rather than in the toggle row.
constexpr Cell delayToggleCells[delay::linkTime] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 2, 1 } };

// Reverb cells: three rows of four knobs.
constexpr Cell reverbSliderCells[reverb::numSliders] = {
    { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 },
    { 0, 2 }, { 1, 2 }, { 2, 2 }, { 2, 2 }, { 3, 2 }, { 3, 2 }, { -1, -1 }, { -1, -1 },
};

// A 16 x 16 link toggle centred between the cell at `column` and the next, `drop` below their top.
juce::Rectangle<int> linkToggleBounds (int column, int cellTop)
{
    using P = AudioParametersPanel;
    // Midpoint of the gap between the right edge of cell `column` and the left edge of the next.
    // For example, with columnX[0] = 0, cellWidth = 60 and columnX[1] = 80, the centre is (0 + 60
    // + 80) / 2 = 70. Callers pass columns 0 and 2 only, so column + 1 stays in the table.
    const int centreX = (P::columnX[column] + P::cellWidth + P::columnX[column + 1]) / 2;
    const int centreY = cellTop + P::linkToggleDrop;
    return juce::Rectangle<int> (P::linkToggleSize, P::linkToggleSize).withCentre ({ centreX, centreY });
}

// Horizontal lines of the page, in page coordinates: y, first x, last x (inclusive).
struct Line
{
    // right is inclusive, so a line is drawn right - left + 1 pixels wide.
    int y, left, right;
};
// Inset of the full-width section rule from each side of the panel.
constexpr int lineMargin = 26;
// Short segments drawn at fixed page coordinates whatever the panel's width.
constexpr Line fixedLines[] = { { 165, 224, 268 }, { 165, 337, 381 }, { 245, 337, 381 }, { 547, 337, 381 } };
// y of the full-width rule that paint draws between the two margins.
constexpr int sectionLineY = 381;
} // namespace

//==============================================================================
void AudioParametersPanel::Background::paint (juce::Graphics& g)
{
    // With no image there is nothing to cut from, and the component paints nothing.
    if (! image.isValid())
        return;

    // This rectangle in the coordinates of the editor component that holds the page.
    auto area = getBounds();
    // Offsets by the parent's position and then the grandparent's, which matches a backdrop
    // sitting inside a section inside the page. A shallower nesting gives an area offset only as
    // far as it reaches.
    if (auto* section = getParentComponent())
    {
        area += section->getPosition();
        if (auto* page = section->getParentComponent())
            area += page->getPosition();
    }

    // The sub-image under this component. When the area lies outside the image, the clipped result
    // is invalid and nothing is drawn.
    const auto cutOut = image.getClippedImage (area);
    // stretchToFit scales a partly clipped cut-out up to the whole local area.
    if (cutOut.isValid())
        g.drawImage (cutOut, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

//==============================================================================
AudioParametersPanel::VisibilityManager::~VisibilityManager()
{
    // Stops ticks so timerCallback cannot touch the components after the manager is gone.
    stopTimer();
}

void AudioParametersPanel::VisibilityManager::addComponent (juce::Component* component)
{
    // The pointers are not owned, and duplicates are not checked. Each registered component must
    // outlive the manager's ticks.
    components.push_back (component);
}

// Each tick moves alpha one fadeStep toward the target. The factor 2 * target - 1 is +1 when
// showing and -1 when hiding; with a step of 0.25, a fade from 0 to 1 takes four ticks.
void AudioParametersPanel::VisibilityManager::timerCallback()
{
    const float target = showTarget ? 1.0f : 0.0f;

    // updatePending forces one tick of updates even when alpha already equals the target, so a
    // restart always reapplies visibility and alpha to every component.
    if (alpha != target || updatePending)
    {
        alpha = juce::jlimit (0.0f, 1.0f, alpha + (2.0f * target - 1.0f) * fadeStep);
        updatePending = false;
        for (auto* component : components)
        {
            // Components are kept visible throughout a fade so a fade-out can be seen.
            component->setVisible (true);
            component->setAlpha (alpha);
        }
        return;
    }

    // Once alpha has settled with nothing pending, the timer stops. The final visibility follows
    // the target, so fully faded-out overlays end up hidden rather than transparent.
    stopTimer();
    for (auto* component : components)
        component->setVisible (showTarget);
}

void AudioParametersPanel::VisibilityManager::setShowTarget (bool shouldShow)
{
    // Ignored while disabled or when the target is unchanged, so repeated hover reports do not
    // keep restarting the fade.
    if (! enabled || showTarget == shouldShow)
        return;

    showTarget = shouldShow;
    restartFade();
}

void AudioParametersPanel::VisibilityManager::restartFade()
{
    updatePending = true;
    // startTimerHz restarts the timer even if it is already running.
    startTimerHz (fadeHz);
}

void AudioParametersPanel::VisibilityManager::mouseEnter (const juce::MouseEvent&)
{
    // Routed through setShowTarget, so this does nothing while the manager is disabled.
    setShowTarget (true);
}

void AudioParametersPanel::VisibilityManager::mouseExit (const juce::MouseEvent&)
{
    setShowTarget (false);
}

//==============================================================================
AudioParametersPanel::UserSwitchWatcher::UserSwitchWatcher (juce::RangedAudioParameter* p) : parameter (p)
{
    // A null parameter, for example an ID not found in the tree, leaves the watcher inert with
    // userSwitch at its initial value.
    if (parameter != nullptr)
        parameter->addListener (this);
}

AudioParametersPanel::UserSwitchWatcher::~UserSwitchWatcher()
{
    // Mirrors the constructor so the parameter keeps no listener pointing at a destroyed watcher.
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void AudioParametersPanel::UserSwitchWatcher::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Set when a change gesture ends, so only gesture-wrapped changes count; nothing in this code
    // clears the flag again.
    if (! gestureIsStarting)
        userSwitch = true;
}

//==============================================================================
AudioParametersPanel::AudioParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState,
                                            AssignmentFlowShell& flow,
                                            GeneralGui& general)
    : delayOneGui (getKinoraConfiguration (valueTreeState)->delay, valueTreeState, &delayOnePage, "0"),
      delayTwoGui (getKinoraConfiguration (valueTreeState)->delay, valueTreeState, &delayTwoPage, "1"),
      reverbGui (getKinoraConfiguration (valueTreeState)->reverb, valueTreeState, &reverbSection, {}),
      knobMouseManager (flow),
      generalGui (general),
      delayGraph (processorOf (valueTreeState)),
      reverbGraph (processorOf (valueTreeState)),
      filterVisualiser (true),
      dragSourceManager (flow),
      delayOneFrequency (delayOnePage),
      delayTwoFrequency (delayTwoPage),
      reverbFrequency (reverbSection),
      routingDisplay (*general.comboBoxWidgets[general::routing], *general.sliderWidgets[general::deviceOrder]),
      parameters (valueTreeState)
{
    // Stored as a pointer into the flow shell, which must outlive the panel.
    mappingMatrix = &flow.getMappingMatrixGui();

    // Tooltips and names are set before the widgets are reparented and wired below.
    setTooltipsAndNames();

    // The substitute right-feedback knobs, shown while feedback is linked.
    linkedFeedbackAttachmentOne = std::make_unique<zod::gui::SliderAttachment> (
        parameters, "delayfeedbackLeft0", linkedFeedbackSliderOne);
    // Both substitute knobs attach to the left-feedback parameter of their delay, so turning one
    // while linked moves that left feedback.
    linkedFeedbackAttachmentTwo = std::make_unique<zod::gui::SliderAttachment> (
        parameters, "delayfeedbackLeft1", linkedFeedbackSliderTwo);
    // An ID missing from the tree is skipped rather than dereferenced.
    for (auto [knob, id] : { std::pair { &linkedFeedbackSliderOne, "delayfeedbackLeft0" },
                             std::pair { &linkedFeedbackSliderTwo, "delayfeedbackLeft1" } })
        if (auto* parameter = parameters.getParameter (id))
            zod::parameters::readTypedTextThroughParameter (*knob, *parameter);
    for (auto* knob : { &linkedFeedbackSliderOne, &linkedFeedbackSliderTwo })
    {
        knob->setTextValueSuffix (" %");
        knob->setName ("Feedback R");
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    }
    // Added hidden. layOutDelayPage puts each substitute knob in its page's feedbackRight cell.
    delayOnePage.addChildComponent (linkedFeedbackSliderOne);
    delayTwoPage.addChildComponent (linkedFeedbackSliderTwo);

    // Delay B is green.
    for (auto* slider : delayTwoGui.sliderWidgets)
        slider->setColour (juce::Slider::rotarySliderFillColourId, colors::algaeGreen);
    // The substitute knob of delay B is not in sliderWidgets, so it is coloured separately.
    linkedFeedbackSliderTwo.setColour (juce::Slider::rotarySliderFillColourId, colors::algaeGreen);
    for (auto* toggle : delayTwoGui.buttonWidgets)
        toggle->setColour (juce::ToggleButton::tickColourId, colors::algaeGreen);

    // Both pages fill delaySection with the same bounds; showDelayPage keeps only one of them
    // visible.
    delaySection.addAndMakeVisible (delayOnePage);
    delaySection.addAndMakeVisible (delayTwoPage);
    delaySection.addAndMakeVisible (delayOneButton);
    addAndMakeVisible (delaySection);
    addAndMakeVisible (reverbSection);
    delaySection.addAndMakeVisible (generalButton (general::delayBypass));
    reverbSection.addAndMakeVisible (generalButton (general::reverbBypass));
    // The reverb's crossover icon lies inside its title switch: in front, a click on it is the icon's
    // (which does nothing) rather than the switch's, which would turn the reverb off.
    reverbFrequency.crossoverButton.toFront (false);

    // Every knob shows its name, or its value while the mouse is over it, in a box below.
    const auto addTextBox = [this] (juce::Slider& slider)
    {
        // Every knob, including the two substitutes, uses the same text-box size.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
        // textBoxManagers owns these, and the destructor clears it before the sliders are
        // destroyed.
        textBoxManagers.add (new TextBoxManager (slider));
    };
    addTextBox (linkedFeedbackSliderOne);
    addTextBox (linkedFeedbackSliderTwo);
    for (auto* sliders : { &delayOneGui.sliderWidgets, &delayTwoGui.sliderWidgets, &reverbGui.sliderWidgets })
        for (auto* slider : *sliders)
            addTextBox (*slider);

    // The panel paints only thin rules and a highlight, so whatever is behind it must show
    // through.
    setOpaque (false);

    // Must run before setupDragPanels further down, which looks handles up by the positions stored
    // here, and before the first layOutDragSources.
    createDragSources();
    // Hover on a knob shows its source on the hexagon; a press toggles that source's panel.
    for (auto* sliders : { &delayOneGui.sliderWidgets, &delayTwoGui.sliderWidgets, &reverbGui.sliderWidgets })
        for (auto* slider : *sliders)
            slider->addMouseListener (&knobMouseManager, false);

    // Property flags on the general bypass buttons, set here and left for their painting code to
    // read.
    generalButton (general::delayBypass).getProperties().set (zod::gui::sTitleIdentifier, true);
    generalButton (general::reverbBypass).getProperties().set (zod::gui::sTitleIdentifier, true);
    // Covers the toggles from individualBypass up to, but not including, the three link toggles.
    for (auto* gui : { &delayOneGui, &delayTwoGui })
        for (int i = delay::individualBypass; i < delay::linkTime; ++i)
            gui->buttonWidgets[i]->getProperties().set (zod::gui::sSlidingToggleIdentifier, true);

    // Each section's cut-offs on its frequency slider.
    delayOneFrequency.setColour (juce::Slider::trackColourId, colors::sidebarBlue);
    delayTwoFrequency.setColour (juce::Slider::trackColourId, colors::algaeGreen);
    reverbFrequency.setColour (juce::Slider::trackColourId, colors::sidebarBlue);
    // The lo/hi cut sliders have no grid cell and are driven from these combined frequency
    // sliders.
    delayOneFrequency.bindCutOffs (*delayOneGui.sliderWidgets[delay::loFreq], *delayOneGui.sliderWidgets[delay::hiFreq], *this);
    delayTwoFrequency.bindCutOffs (*delayTwoGui.sliderWidgets[delay::loFreq], *delayTwoGui.sliderWidgets[delay::hiFreq], *this);
    reverbFrequency.bindCutOffs (*reverbGui.sliderWidgets[reverb::loFreq], *reverbGui.sliderWidgets[reverb::hiFreq], *this);

    generalButton (general::limiter).getProperties().set (zod::gui::sDisplayNameIdentifier, true);

    // The rules, each run once now where it applies at opening.
    syncSwitchWatchers[0] = std::make_unique<UserSwitchWatcher> (parameters.getParameter ("delaysync0"));
    syncSwitchWatchers[1] = std::make_unique<UserSwitchWatcher> (parameters.getParameter ("delaysync1"));
    // The watchers are created first because delayControls passes their pointers to every rule
    // that wireDelay runs.
    wireDelay (0);
    wireDelay (1);
    // The global delay bypass affects the enablement of both delays, so both are re-evaluated on
    // each click.
    generalButton (general::delayBypass).onClick = [this]
    {
        updateDelayEnablement (delayControls (0));
        updateDelayEnablement (delayControls (1));
    };

    // Both delays' link toggles share the same icons, except the "on" icon, which is green for
    // delay B.
    for (auto* gui : { &delayOneGui, &delayTwoGui })
        for (int i : { delay::linkTime, delay::linkFeedback, delay::linkDryWet })
        {
            auto& properties = gui->buttonWidgets[i]->getProperties();
            properties.set (sDrawableHoverIdentifier, (int) Icon::linkHover);
            properties.set (sDrawableDisabledIdentifier, (int) Icon::linkDefault);
            properties.set (sDrawableDefaultIdentifier, (int) Icon::linkDefault);
            properties.set (sDrawableOnIdentifier, (int) (gui == &delayTwoGui ? Icon::linkActiveGreen : Icon::linkActive));
        }
    {
        auto& properties = reverbGui.buttonWidgets[reverb::linkDryWet]->getProperties();
        properties.set (sDrawableHoverIdentifier, (int) Icon::linkHover);
        properties.set (sDrawableDisabledIdentifier, (int) Icon::linkDefault);
        properties.set (sDrawableDefaultIdentifier, (int) Icon::linkDefault);
        properties.set (sDrawableOnIdentifier, (int) Icon::linkActive);
    }
    // Run once so the dry/wet link state is applied at opening, before any click.
    updateReverbLink();
    reverbGui.buttonWidgets[reverb::linkDryWet]->onClick = [this] { updateReverbLink(); };
    generalButton (general::reverbBypass).onClick = [this] { updateReverbEnablement(); };

    // Graph-display switch.
    auto& graphSwitch = *generalGui.nonAudioToggles[general::visualisations];
    // Adding a component to a new parent removes it from its previous one, so the switch now lives
    // in delaySection.
    delaySection.addAndMakeVisible (graphSwitch);
    graphSwitch.getProperties().set (sDrawableDefaultIdentifier, (int) Icon::graphButton);
    graphSwitch.getProperties().set (sDrawableOnIdentifier, (int) Icon::graphButtonOn);
    graphSwitch.getProperties().set (sDrawableHoverIdentifier, (int) Icon::graphButtonHover);
    graphSwitch.getProperties().set (sDrawableOnHoverIdentifier, (int) Icon::graphButtonOnHover);
    graphSwitch.setName ("Graph Display");
    graphSwitch.setTooltip (graphSwitchTooltip);
    // The general GUI's boolean manager reports changes of the graph toggle through this callback;
    // the destructor clears it.
    generalGui.nonAudioBooleanManagers[general::visualisations]->setNewCallback ([this] (bool on) { updateGraphDisplay (on); });

    // Each overlay is a graph over its backdrop; both start hidden.
    delayGraphVisibility.addComponent (&delayGraph);
    // The delay graph and its backdrop fade together, and so do the reverb graph, the filter curve
    // and their backdrop.
    delayGraphVisibility.addComponent (&delayGraphBackground);
    reverbGraphVisibility.addComponent (&reverbGraph);
    reverbGraphVisibility.addComponent (&filterVisualiser);
    reverbGraphVisibility.addComponent (&reverbGraphBackground);
    // Sets the target directly rather than through setShowTarget. The pending flag makes the first
    // tick apply alpha even if it is already 0, and a later tick hides the components.
    for (auto* manager : { &delayGraphVisibility, &reverbGraphVisibility })
    {
        manager->showTarget = false;
        manager->restartFade();
    }

    // Routing controls. The device-order slider is driven by the routing drawing and never shown
    // on its own.
    reverbSection.addAndMakeVisible (*generalGui.comboBoxWidgets[general::routing]);
    // Added visible here but driven by the routing display.
    reverbSection.addAndMakeVisible (*generalGui.sliderWidgets[general::deviceOrder]);
    reverbSection.addAndMakeVisible (routingDisplay);
    reverbSection.addAndMakeVisible (routingLabel);
    // The routing label uses the H1 font and routingLabelColour, left-aligned.
    routingLabel.setFont (getH1Font());
    routingLabel.setColour (juce::Label::textColourId, routingLabelColour);
    routingLabel.setText ("Routing", juce::sendNotification);
    routingLabel.setJustificationType (juce::Justification::centredLeft);

    // The frequency sliders' hover groups show the cut-off handles in the labels' place.
    for (auto* frequency : { &delayOneFrequency, &delayTwoFrequency, &reverbFrequency })
    {
        // dragSourceAt returns nullptr for an index that was never set or is out of range.
        frequency->setupDragPanels (dragSourceAt (frequency->lowHandleIndex), dragSourceAt (frequency->highHandleIndex));
        // Polls the pointer over this panel to drive the hover group's state.
        frequency->hoverGroup.pollWhilePointerOver (this);
    }

    // Overlays: each half's graph, on its backdrop, lies over the other half's controls, and the
    // filter response over the reverb graph. They leave the mouse to the controls under them.
    reverbSection.addChildComponent (delayGraphBackground);
    // The delay graph goes into the reverb section, so hovering the delay half shows its graph
    // over the reverb controls.
    reverbSection.addChildComponent (delayGraph);
    // Always-on-top keeps each graph above the controls added to the same section later.
    delayGraph.setAlwaysOnTop (true);
    delaySection.addChildComponent (reverbGraphBackground);
    // The reverb graph and filter curve go into the delay section, over the delay pages.
    delaySection.addChildComponent (reverbGraph);
    delaySection.addChildComponent (filterVisualiser);
    reverbGraph.setAlwaysOnTop (true);
    filterVisualiser.setAlwaysOnTop (true);
    // Only the graphs and the filter curve are listed; the backdrops keep their default mouse
    // handling.
    for (auto* overlay : std::initializer_list<juce::Component*> { &delayGraph, &reverbGraph, &filterVisualiser })
        overlay->setInterceptsMouseClicks (false, false);

    filterVisualiser.curveColour = colors::coldPurple;
    filterVisualiser.curveStroke = juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // Captures the processor by reference, so the processor must outlive the visualiser; the
    // function reports success on every call.
    filterVisualiser.magnitudeFunction = [&processor = processorOf (parameters)] (float* magnitudes, std::complex<float>* points, int count)
    {
        processor.getMagnitudes (magnitudes, points, count);
        return true;
    };
    // Puts selector "1" behind the reverb overlay's backdrop, so the overlay covers it while
    // shown.
    delayOneButton.toBehind (&reverbGraphBackground);

    // Page selectors "1" and "2".
    auto& delayTwoButton = *generalGui.nonAudioToggles[general::delaySelection];
    delayOneButton.getProperties().set (sDelayButtonIdentifier, true);
    delayOneButton.setColour (juce::ToggleButton::textColourId, colors::coldPurple);
    // Joining one radio group makes switching either selector on switch the other off.
    delayOneButton.setRadioGroupId (delaySelectorRadioGroup, juce::sendNotification);
    delayOneButton.setName ("1");
    delayTwoButton.getProperties().set (sDelayButtonIdentifier, true);
    delayTwoButton.setColour (juce::ToggleButton::textColourId, colors::algaeGreen);
    delayTwoButton.setRadioGroupId (delaySelectorRadioGroup, juce::sendNotification);
    delayTwoButton.setAlwaysOnTop (true);
    delayTwoButton.setName ("2");
    // Starts "1" in the opposite state to "2", with notification so the radio group settles.
    delayOneButton.setToggleState (! delayTwoButton.getToggleState(), juce::sendNotification);
    delaySection.addAndMakeVisible (delayTwoButton);
    // Also reached when "2" changes without a click, for example when state is restored.
    generalGui.nonAudioBooleanManagers[general::delaySelection]->setNewCallback ([this] (bool on) { showDelayPage (on); });
    // Selector "2" is always on top, yet it is also moved behind the reverb backdrop.
    delayTwoButton.toBehind (&reverbGraphBackground);

    for (int d = 0; d < 2; ++d)
    {
        auto controls = delayControls (d);
        // d is captured by value, and delayControls is rebuilt on each click because Delay holds
        // references.
        controls.gui.buttonWidgets[delay::repitch]->onClick = [this, d] { updateRepitchControls (delayControls (d)); };
    }

    pointerPresence.onChange = [this] (bool inside)
    {
        // Polling runs only while the pointer is inside the panel.
        if (inside)
            startTimerHz (pageTimerHz);
        else
        {
            // On leaving, one last poll sees neither half under the pointer and sets both
            // overlays' targets to hidden.
            stopTimer();
            timerCallback();
        }
    };
    pointerPresence.watch (this);
}

AudioParametersPanel::~AudioParametersPanel()
{
    // Cleared first so no late presence change can restart the timer during teardown.
    pointerPresence.onChange = nullptr;
    stopTimer();

    // Nothing that listens to a slider outlives it, and the General widgets, which outlive the
    // page, keep no callback into it. The frequency handles listen to the "Lo" and "Hi" labels of
    // the frequency sliders, which go before them.
    for (auto* sliders : { &delayOneGui.sliderWidgets, &delayTwoGui.sliderWidgets, &reverbGui.sliderWidgets })
        for (auto* slider : *sliders)
            slider->removeMouseListener (&knobMouseManager);
    // Detaches the knob mouse manager from the frequency handles, which are the only handles it
    // was added to.
    for (auto* handle : dragSources)
        handle->removeMouseListener (&knobMouseManager);
    for (auto* frequency : { &delayOneFrequency, &delayTwoFrequency, &reverbFrequency })
        frequency->hoverGroup.onHoverChanged = nullptr;
    // dragSources owns the handles, so clearing it deletes them while the pages they sit in still
    // exist.
    dragSources.clear();
    textBoxManagers.clear();

    // These buttons and boolean managers belong to the general GUI; leaving lambdas that capture
    // this would call into a destroyed panel.
    generalButton (general::delayBypass).onClick = nullptr;
    generalButton (general::reverbBypass).onClick = nullptr;
    generalGui.nonAudioBooleanManagers[general::delaySelection]->setNewCallback ({});
    generalGui.nonAudioBooleanManagers[general::visualisations]->setNewCallback ({});
}

//==============================================================================
void AudioParametersPanel::setTooltipsAndNames()
{
    // All three frequency sliders share one name; only the reverb tooltip differs from the two
    // delay ones.
    for (auto* frequency : { &reverbFrequency, &delayOneFrequency, &delayTwoFrequency })
        frequency->setName ("Lo-Cut & Hi-Cut Slider");
    reverbFrequency.setTooltip ("Filter out low and high frequencies from the reverb signal.");
    delayOneFrequency.setTooltip ("Filter out low and high frequencies from the delay signal.");
    delayTwoFrequency.setTooltip ("Filter out low and high frequencies from the delay signal.");

    for (auto* gui : { &delayOneGui, &delayTwoGui })
    {
        // Every delay toggle of both delays gets its tooltip, the link toggles included.
        for (int i = 0; i < delay::numBooleans; ++i)
            gui->buttonWidgets[i]->setTooltip (delayToggleTooltips[i]);
        for (int i = 0; i < delay::numSliders; ++i)
            if (delaySliderTooltips[i] != nullptr)
                gui->sliderWidgets[i]->setTooltip (delaySliderTooltips[i]);
    }

    // Tooltips and names for general widgets, which this panel reuses but does not own.
    auto& toggles = generalGui.nonAudioToggles;
    auto& buttons = generalGui.buttonWidgets;
    auto& sliders = generalGui.sliderWidgets;
    toggles[general::visualisations]->setTooltip (graphSwitchTooltip);
    toggles[general::visualisations]->setName ("Graph Display");
    generalGui.comboBoxWidgets[general::routing]->setTooltip (routingTooltip);
    buttons[general::inputThrough]->setName ("Input Thru");
    buttons[general::inputThrough]->setTooltip ("Start or stop audio from running through the plugin.");
    sliders[general::inputGain]->setTooltip ("Controls the level of the input gain.");
    sliders[general::outputGain]->setTooltip ("Controls the level of the output gain.");
    sliders[general::mix]->setTooltip ("Adjust the mix between the dry and wet signal.");
    buttons[general::delayBypass]->setTooltip ("Toggle both Delays on or off.");
    buttons[general::reverbBypass]->setTooltip ("Toggle the Reverb on or off.");

    reverbGui.buttonWidgets[reverb::linkDryWet]->setTooltip (linkTooltip);
    // Applies every reverb slider's tooltip, the hidden lo/hi cut sliders included.
    for (int i = 0; i < reverb::numSliders; ++i)
        reverbGui.sliderWidgets[i]->setTooltip (reverbSliderTooltips[i]);
}

void AudioParametersPanel::wireDelay (int delayIndex)
{
    auto& buttons = delayControls (delayIndex).gui.buttonWidgets;
    // Each handler captures the index rather than a Delay, so the references are rebuilt from
    // delayControls on every click.
    const int d = delayIndex;

    // The sync rule runs only on click, not now at opening.
    buttons[delay::sync]->onClick = [this, d] { switchSyncMode (delayControls (d)); };

    buttons[delay::linkTime]->onClick = [this, d] { updateTimeControls (delayControls (d), true); };
    // Each link rule is wired and then run once so the page matches the current parameter values
    // before any click.
    updateTimeControls (delayControls (d), true);

    buttons[delay::linkFeedback]->onClick = [this, d] { updateFeedbackLink (delayControls (d), true); };
    updateFeedbackLink (delayControls (d), true);

    buttons[delay::linkDryWet]->onClick = [this, d] { updateDryWetLink (delayControls (d), true); };
    updateDryWetLink (delayControls (d), true);

    buttons[delay::individualBypass]->onClick = [this, d] { updateDelayEnablement (delayControls (d)); };
    // Enablement is run after the link rules.
    updateDelayEnablement (delayControls (d));
}

// Bundles references to one delay's GUI, substitute feedback knob, sync watcher and frequency
// slider. Any index other than 0 gives delay B, and the watcher pointer is null until the
// constructor has created it.
AudioParametersPanel::Delay AudioParametersPanel::delayControls (int delayIndex)
{
    if (delayIndex == 0)
        return { delayOneGui, linkedFeedbackSliderOne, syncSwitchWatchers[0].get(), delayOneFrequency };
    return { delayTwoGui, linkedFeedbackSliderTwo, syncSwitchWatchers[1].get(), delayTwoFrequency };
}

// index is a general:: button index into the general GUI.
juce::Button& AudioParametersPanel::generalButton (int index) const
{
    return *generalGui.buttonWidgets[index];
}

//==============================================================================
void AudioParametersPanel::paint (juce::Graphics& g)
{
    g.setColour (sectionLineColour);
    // With width 400 the rule starts at x = 26 and is 400 - 52 + 1 = 349 pixels wide, ending at x
    // = 374 = 400 - 26. jmax stops a negative width on narrow panels.
    g.fillRect (lineMargin, sectionLineY, juce::jmax (getWidth() - 2 * lineMargin + 1, 0), 1);
    for (const auto& line : fixedLines)
        g.fillRect (line.left, line.y, line.right - line.left + 1, 1);

    // The frame round the control under a drag handle, under every child.
    dragSourceManager.paintHighlight (g);
}

void AudioParametersPanel::resized()
{
    // The graph switch has fixed bounds inside delaySection.
    generalGui.nonAudioToggles[general::visualisations]->setBounds (graphSwitchBounds);
    // Re-syncs each handle's shown state with where the mouse is now.
    for (auto* handle : dragSources)
        handle->show (handle->isMouseOverHandleOrTarget());

    const auto area = getLocalBounds();
    // The delay section is capped at the panel height; the reverb section takes the rest, which
    // can be zero.
    delaySection.setBounds (area.withHeight (juce::jmin (area.getHeight(), delaySectionHeight)));
    reverbSection.setBounds (area.withTrimmedTop (delaySection.getHeight()));
    delayOnePage.setBounds (delaySection.getLocalBounds());
    delayTwoPage.setBounds (delaySection.getLocalBounds());

    reverbGraphBackground.setBounds (reverbGraphBackgroundBounds);
    // The inset's x value is used on all four sides.
    delayGraphBackground.setBounds (reverbSection.getLocalBounds().reduced (delayGraphBackgroundInset.getX()));
    reverbGraph.setBounds (delaySection.getLocalBounds()
                               .withTrimmedLeft (graphInset)
                               .withTrimmedTop (graphInset)
                               .withTrimmedRight (graphInset)
                               .withTrimmedBottom (reverbGraphBottomGap));
    // Follows the reverb graph's plotting area, so it has to be set after the graph's bounds.
    filterVisualiser.setBounds (reverbGraph.getGraphBounds().toNearestInt());
    delayGraph.setBounds (reverbSection.getLocalBounds().reduced (graphInset));

    generalButton (general::delayBypass).setBounds (delayTitleBounds);
    delayOneButton.setBounds (delayOneSelectorBounds);
    generalGui.nonAudioToggles[general::delaySelection]->setBounds (delayTwoSelectorBounds);
    layOutDelayPage (delayOneGui, linkedFeedbackSliderOne);
    layOutDelayPage (delayTwoGui, linkedFeedbackSliderTwo);
    layOutReverbSection();
    layOutFrequencySlider (delayOneFrequency, delayFrequencyIconX, delayTitleBounds.getY());
    layOutFrequencySlider (delayTwoFrequency, delayFrequencyIconX, delayTitleBounds.getY());
    layOutFrequencySlider (reverbFrequency, reverbFrequencyIconX, reverbTitleBounds.getY());
    // Runs last because it reads the bounds of the knobs and labels placed above.
    layOutDragSources();
}

void AudioParametersPanel::layOutFrequencySlider (FrequencySlider& slider, int iconX, int rowY)
{
    // The crossover icon is raised frequencyIconRaise pixels above the row's top.
    slider.crossoverButton.setBounds (iconX, rowY - frequencyIconRaise, frequencyIconSize, frequencyIconSize);
    // Row layout, left to right: low label, slider, high label. The row width is 2 *
    // frequencyLabelWidth + frequencySliderWidth, so the high label gets exactly one label width.
    juce::Rectangle<int> row (iconX + frequencyIconSize + frequencyIconGap, rowY,
                              2 * frequencyLabelWidth + frequencySliderWidth, frequencyRowHeight);
    slider.lowLabel.setBounds (row.removeFromLeft (frequencyLabelWidth));
    slider.setBounds (row.removeFromLeft (frequencySliderWidth));
    slider.highLabel.setBounds (row);
}

void AudioParametersPanel::layOutDragSources()
{
    for (auto* handle : dragSources)
    {
        auto* target = handle->getTarget();
        // Handles whose target is null are left where they are.
        if (target == nullptr)
            continue;

        // A frequency handle stands in its label's place.
        if (handle->frequencyHandle())
        {
            // A frequency handle takes exactly its label's bounds.
            handle->setBounds (target->getBounds());
            continue;
        }

        // Controls that share a cell have the same bounds, so their handles coincide.
        const auto knob = target->getBounds().toFloat();
        // Centred horizontally on the knob plus handleOffsetX, and raised handleRaise above its
        // top. With a knob at x = 100, width 60 and an offset of -8, x = 100 + 30 - 8 = 122. The
        // casts truncate.
        handle->setBounds ((int) (knob.getX() + knob.getWidth() / 2.0f + handleOffsetX), (int) (knob.getY() - handleRaise),
                           handleSize, handleSize);
    }
}

void AudioParametersPanel::createDragSources()
{
    // Handle k + 1 drags destination k: delay A, delay B, then the reverb, in slider order. The
    // two cut-offs of each section are dragged from their frequency slider's "Lo" and "Hi".
    int index = 1;
    const auto addHandles = [this, &index] (auto& sliders, juce::Component& page, FrequencySlider& frequency)
    {
        // The last two sliders of each group are taken to be its lo and hi cut-offs, which are the
        // two cell-less entries in the layout tables.
        const int count = sliders.size();
        for (int i = 0; i < count; ++i)
        {
            const bool low = i == count - 2, high = i == count - 1;
            // The cast gives the nested conditional a common pointer type.
            juce::Component* target = low ? &frequency.lowLabel : high ? static_cast<juce::Component*> (&frequency.highLabel) : sliders[i];
            // index keeps counting across all three calls. With n delay sliders, delay A's handles
            // get 1..n, delay B's get n + 1..2n, and the reverb's continue from 2n + 1.
            auto* handle = dragSources.add (new DragSource (&dragSourceManager.flow, index++, target, dragSourceManager, low || high));
            // These store positions in dragSources, counted from 0, which is what dragSourceAt
            // expects, not the drag index passed above.
            if (low)
                frequency.lowHandleIndex = dragSources.size() - 1;
            if (high)
                frequency.highHandleIndex = dragSources.size() - 1;

            // A knob handle shows only once the mouse comes to its knob.
            if (low || high)
                page.addAndMakeVisible (handle);
            else
                page.addChildComponent (handle);
            // Keeps each handle above the knobs on the same page or section.
            handle->setAlwaysOnTop (true);
            // Only the frequency handles get the knob mouse manager; knob handles do not.
            if (low || high)
                handle->addMouseListener (&knobMouseManager, true);
        }
    };
    addHandles (delayOneGui.sliderWidgets, delayOnePage, delayOneFrequency);
    addHandles (delayTwoGui.sliderWidgets, delayTwoPage, delayTwoFrequency);
    addHandles (reverbGui.sliderWidgets, reverbSection, reverbFrequency);
}

AudioParametersPanel::DragSource* AudioParametersPanel::dragSourceAt (int position) const
{
    // Any position outside 0..size - 1, such as an unset index, gives nullptr.
    return juce::isPositiveAndBelow (position, dragSources.size()) ? dragSources.getUnchecked (position) : nullptr;
}

void AudioParametersPanel::layOutDelayPage (DelayGui& gui, juce::Slider& linkedFeedback)
{
    const auto cellBounds = [] (Cell c)
    {
        // A toggle cell lies in row 0; knob rows start at 1. For example, cell { 3, 2 } lands at
        // columnX[3], delayKnobRowY[1].
        const int y = c.row == 0 ? delayToggleRowY : delayKnobRowY[c.row - 1];
        return juce::Rectangle<int> (columnX[c.column], y, cellWidth, cellHeight);
    };

    // The cell-less cut-off sliders are skipped and are never given bounds here.
    for (int i = 0; i < delay::numSliders; ++i)
        if (delaySliderCells[i].column >= 0)
            gui.sliderWidgets[i]->setBounds (cellBounds (delaySliderCells[i]));
    // The substitute knob takes the right-feedback knob's cell, so it sits exactly over it.
    linkedFeedback.setBounds (cellBounds (delaySliderCells[delay::feedbackRight]));

    for (int i = 0; i < delay::linkTime; ++i)
        gui.buttonWidgets[i]->setBounds (cellBounds (delayToggleCells[i]));

    // Time link between columns 0 and 1 on the first knob row, feedback link on the second,
    // dry/wet link between columns 2 and 3 on the third.
    gui.buttonWidgets[delay::linkTime]->setBounds (linkToggleBounds (0, delayKnobRowY[0]));
    gui.buttonWidgets[delay::linkFeedback]->setBounds (linkToggleBounds (0, delayKnobRowY[1]));
    gui.buttonWidgets[delay::linkDryWet]->setBounds (linkToggleBounds (2, delayKnobRowY[2]));
}

void AudioParametersPanel::layOutReverbSection()
{
    generalButton (general::reverbBypass).setBounds (reverbTitleBounds);

    // Reverb rows index reverbKnobRowY directly because the reverb has no toggle row.
    for (int i = 0; i < reverb::numSliders; ++i)
        if (const auto c = reverbSliderCells[i]; c.column >= 0)
            reverbGui.sliderWidgets[i]->setBounds (columnX[c.column], reverbKnobRowY[c.row], cellWidth, cellHeight);

    // The link toggle sits between the third and fourth columns of the last row, where the paired
    // dry/wet knobs share cells.
    reverbGui.buttonWidgets[reverb::linkDryWet]->setBounds (linkToggleBounds (2, reverbKnobRowY[2]));

    generalGui.comboBoxWidgets[general::routing]->setBounds (routingBoxBounds);
    routingDisplay.setBounds (routingDisplayBounds);
    routingLabel.setBounds (routingLabelBounds);
}

void AudioParametersPanel::timerCallback()
{
    const auto follow = [] (juce::Component& half, VisibilityManager& overlay)
    {
        // Each half's hover decides the overlay it carries: hovering the reverb shows the reverb
        // graph over the delay controls, and the reverse for the delay.
        const bool over = zod::gui::PointerPresence::isUnderPointer (half);
        if (over != overlay.showTarget && overlay.enabled)
            overlay.setShowTarget (over);
    };
    follow (reverbSection, reverbGraphVisibility);
    follow (delaySection, delayGraphVisibility);
}

void AudioParametersPanel::setHoveredSlider (int assignation)
{
    for (auto* sliders : { &reverbGui.sliderWidgets, &delayOneGui.sliderWidgets, &delayTwoGui.sliderWidgets })
        for (auto* slider : *sliders)
        {
            // Every knob in all three groups gets the same value, stored as a double, and
            // repaints.
            slider->getProperties().set (sSelectedModulatorIdentifier, (double) assignation);
            slider->repaint();
        }
}

void AudioParametersPanel::updateGraphDisplay (bool graphsOn)
{
    // Enabling only allows fades; no target is changed here.
    delayGraphVisibility.enabled = graphsOn;
    if (graphsOn)
    {
        // The graphs appear on the next hover change.
        reverbGraphVisibility.enabled = true;
        return;
    }

    // Turning graphs off sets each target directly, bypassing setShowTarget's enabled check, and
    // restarts the fade so visible overlays fade out and end hidden.
    for (auto* manager : { &delayGraphVisibility, &reverbGraphVisibility })
    {
        manager->enabled = false;
        manager->showTarget = false;
        manager->restartFade();
    }
}

void AudioParametersPanel::showDelayPage (bool delayTwo)
{
    // Both pages share the same bounds, so exactly one is visible at a time.
    delayOnePage.setVisible (! delayTwo);
    delayTwoPage.setVisible (delayTwo);
    // A restored state may switch "2" off without a click on "1".
    delayOneButton.setToggleState (! delayTwo, juce::dontSendNotification);
}
