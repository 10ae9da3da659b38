/*
 * Builds the editor side of modulation assignment: one AssignButton drop target per modulator
 * instance, numbered as channels in descriptor order, and one AssignGui per destination. Dropping
 * a destination's handle on a button calls that destination's makeAssignation. This writes the
 * choice parameter, enables its meter and disables the destination slider. Listeners for the
 * choice, minimum and maximum parameters only set atomic flags when called off the message thread.
 * Each AssignGui's refresh tick then applies them there, updating the meter, the slider's
 * "Assignation", "Min" and "Max" properties and onAssignationChanged. A destination slider reaches
 * these only after setupDestination has bound it.
 */
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MeterManager.h"
#include "framework/zod_synth/ModulationManager.h"

#include <cmath>

namespace zod::synth
{
namespace
{
const MappingMatrixAssignationDescriptor& assignationDescriptorOf (const ModulationsConfiguration& configuration)
{
    // Any other descriptor kind asserts and gets a static default object, so the constructors can
    // still proceed.
    if (auto* d = dynamic_cast<const MappingMatrixAssignationDescriptor*> (configuration.assignationDescriptor.get()))
        return *d;

    // Only the one-source-per-destination mode has assignment widgets.
    jassertfalse;
    static const MappingMatrixAssignationDescriptor fallback;
    return fallback;
}

bool isDestination (const ModulationsConfiguration& configuration, int destination)
{
    return destination >= 0 && destination < configuration.numDestinations;
}

void setAssignationOn (juce::Slider& slider, int assignation)
{
    // Assignation 0 means unassigned, and only then can the slider be moved directly; the number
    // is also kept as the slider's property.
    slider.setEnabled (assignation == 0);
    slider.getProperties().set (zod::gui::sAssignationIdentifier, (double) assignation);
    slider.repaint();
}
} // namespace

//==============================================================================
MappingMatrixGui::AssignGui::MinMaxManager::MinMaxManager (juce::AudioProcessorValueTreeState& parameters,
                                                           juce::Slider* s,
                                                           const juce::String& minParameterId,
                                                           const juce::String& maxParameterId)
    : slider (s)
{
    // Position 0 is the minimum and 1 the maximum; ids and property names line up by index.
    const juce::String ids[] = { minParameterId, maxParameterId };
    const juce::Identifier properties[] = { zod::gui::sMinIdentifier, zod::gui::sMaxIdentifier };

    for (int i = 0; i < 2; ++i)
    {
        auto& bound = bounds[i];
        bound.property = properties[i];
        // Kept so that applyPendingChanges can read the newest value after a flag raised on
        // another thread.
        bound.rawValue = parameters.getRawParameterValue (ids[i]);
        if (bound.rawValue == nullptr)
        {
            jassertfalse; // the catalogue creates both for every destination
            continue;
        }
        // Each callback writes into its own Bound, captured by reference.
        callbacks.add (new zod::parameters::ParameterCallbackManager (
            parameters, ids[i], [this, &bound] (float value) { write (bound, value); }, true));
    }
}

void MappingMatrixGui::AssignGui::MinMaxManager::write (Bound& bound, float value)
{
    // Host automation may arrive on any thread, the audio thread included: there only a flag is
    // raised, without allocating or locking, and the message thread copies the value later.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        bound.pending.store (true);
        return;
    }

    // Clears a flag raised earlier from another thread, because the value written now is newer.
    bound.pending.store (false);
    if (slider != nullptr)
        slider->getProperties().set (bound.property, (double) value);
}

void MappingMatrixGui::AssignGui::MinMaxManager::applyPendingChanges()
{
    for (auto& bound : bounds)
        if (bound.rawValue != nullptr && bound.pending.exchange (false) && slider != nullptr)
            slider->getProperties().set (bound.property, (double) bound.rawValue->load());
}

//==============================================================================
MappingMatrixGui::AssignGui::AssignGui (const ModulationsConfiguration& configuration,
                                        juce::AudioProcessorValueTreeState& tree,
                                        juce::Component* parent,
                                        int index)
    : ProcessorDescriptorGui (assignationDescriptorOf (configuration), tree, parent, juce::String (index)),
      destinationIndex (index),
      parameters (tree),
      descriptor (&assignationDescriptorOf (configuration))
{
    // An unknown index still builds the widgets, but with an empty name and no slider formatting.
    const bool known = isDestination (configuration, index);
    jassert (known);

    nameLabel.setText (known ? configuration.destinationNames[(size_t) index] : juce::String(), juce::sendNotification);
    if (parent != nullptr)
        parent->addAndMakeVisible (nameLabel);

    // Only the first two slider widgets are formatted, as minimum and maximum.
    if (known && sliderWidgets.size() >= 2)
    {
        const auto range = configuration.destinationRanges[(size_t) index];
        const auto attributes = configuration.getParameterAttribute (index);
        const auto toText = attributes.getStringFromValueFunction();
        const auto label = attributes.getAudioProcessorParameterWithIDAttributes().getLabel();

        // The sliders hold positions in the destination's normalised range; they show and accept
        // the destination's own values, typed with or without their unit.
        const auto reader = (size_t) index < configuration.destinationReaders.size()
                                ? configuration.destinationReaders[(size_t) index]
                                : zod::parameters::ValueTextReader();
        auto* sliders = sliderWidgets.begin();
        for (int i = 0; i < 2; ++i)
            sliders[i]->setTextValueSuffix (label);
        for (int i = 0; i < 2; ++i)
            sliders[i]->textFromValueFunction = [range, toText] (double position)
            {
                // Example: with a range of 20 to 20000 and no text function, position 0 maps to 20
                // and shows "20.00".
                const float value = range.convertFrom0to1 ((float) position);
                return toText ? toText (value, 0) : juce::String (value, 2);
            };
        for (int i = 0; i < 2; ++i)
            zod::parameters::readTypedTextAsPosition (*sliders[i], range, toText, reader);
    }

    removeButton.setButtonText ("X");
    if (parent != nullptr)
        parent->addAndMakeVisible (removeButton);

    if (! descriptor->choices.empty())
        assignParameterId = descriptor->choices.front().id + juce::String (index);
    assignParameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (assignParameterId));
    jassert (assignParameter != nullptr);
    // The tree may call this listener from any thread; parameterChanged only raises needsUpdate.
    parameters.addParameterListener (assignParameterId, this);

    removeButton.setClickingTogglesState (false);
    removeButton.onClick = [this]
    {
        if (assignParameter != nullptr)
            assignParameter->setValueNotifyingHost (0.0f);
    };

    widgets.insert (widgets.begin(), &nameLabel);
    // The label goes first, and the remove button goes just before the last entry of the list.
    widgets.insert (widgets.empty() ? widgets.end() : widgets.end() - 1, &removeButton);

    // Whatever the window shows: an assignment changed while it is hidden reaches the widgets.
    joinRefreshTick (nullptr);
}

MappingMatrixGui::AssignGui::~AssignGui()
{
    // Leaves the tick and the tree listener before the managers go, so no tick or callback reaches
    // a widget being destroyed.
    leaveRefreshTick();
    parameters.removeParameterListener (assignParameterId, this);
    meterManager.reset();
    minMaxManager.reset();
}

void MappingMatrixGui::AssignGui::setVisible (bool shouldBeVisible)
{
    ProcessorDescriptorGui::setVisible (shouldBeVisible);
    nameLabel.setVisible (shouldBeVisible);
    removeButton.setVisible (shouldBeVisible);
}

void MappingMatrixGui::AssignGui::parameterChanged (const juce::String&, float)
{
    // May run on any thread; only the flag is set here, and tick reads and clears it.
    needsUpdate.exchange (true);
}

int MappingMatrixGui::AssignGui::getAssignationIndex() const
{
    // A missing parameter reads as unassigned.
    return assignParameter != nullptr ? assignParameter->getIndex() : 0;
}

juce::String MappingMatrixGui::AssignGui::getMinParameterId() const
{
    // Empty when the descriptor has no slider; MinMaxManager then finds no raw value for that
    // bound and skips it after asserting.
    return descriptor->sliders.size() > 0 ? descriptor->sliders[0].id + juce::String (destinationIndex) : juce::String();
}

juce::String MappingMatrixGui::AssignGui::getMaxParameterId() const
{
    return descriptor->sliders.size() > 1 ? descriptor->sliders[1].id + juce::String (destinationIndex) : juce::String();
}

void MappingMatrixGui::AssignGui::applyToDestinationSlider (int assignation)
{
    if (destinationSlider != nullptr)
        setAssignationOn (*destinationSlider, assignation);
}

void MappingMatrixGui::AssignGui::setupDestination (const MeterDataSource* source, juce::Slider* slider)
{
    destinationSlider = slider;
    const int assignation = getAssignationIndex();
    applyToDestinationSlider (assignation);

    if (source != nullptr && slider != nullptr)
    {
        // The meter gets a default 0-to-1 range.
        auto meter = std::make_unique<ModulationMeterManager> (*source, *slider, juce::NormalisableRange<float>());
        meterManager = std::move (meter);
        // Metered only while a channel is assigned.
        meterManager->setEnabled (assignation > 0, true);
    }
    else
    {
        meterManager.reset();
    }

    // Rebuilt on each call, so callbacks bound to an earlier slider go with the old manager.
    if (slider != nullptr)
        minMaxManager = std::make_unique<MinMaxManager> (parameters, slider, getMinParameterId(), getMaxParameterId());
    else
        minMaxManager.reset();
}

void MappingMatrixGui::AssignGui::makeAssignation (int channel)
{
    // Channel -1 becomes choice 0, unassigned. Channel 2 becomes choice 3, which is valid only
    // when the parameter has at least four choices.
    const int assignation = channel + 1;
    if (assignParameter == nullptr || assignation < 0 || assignation >= assignParameter->choices.size())
    {
        jassertfalse; // no such channel
        return;
    }

    // The tree listener also raises needsUpdate here, so the next tick repeats the meter and
    // slider update and calls onAssignationChanged.
    assignParameter->setValueNotifyingHost (assignParameter->convertTo0to1 ((float) assignation));

    if (meterManager != nullptr)
        meterManager->setEnabled (channel >= 0, true);

    applyToDestinationSlider (assignation);
}

void MappingMatrixGui::AssignGui::tick()
{
    // The minimum and maximum are checked on every tick, independently of the assignment flag.
    if (minMaxManager != nullptr)
        minMaxManager->applyPendingChanges();

    // The rest runs only after the assign parameter changed since the last tick.
    if (! needsUpdate.exchange (false))
        return;

    const int assignation = getAssignationIndex();
    if (meterManager != nullptr)
        meterManager->setEnabled (assignation > 0, true);
    if (onAssignationChanged)
        onAssignationChanged (assignation);
    applyToDestinationSlider (assignation);
}

//==============================================================================
MappingMatrixGui::AssignButton::AssignButton (int channel, MappingMatrixGui& o)
    : owner (o)
{
    // The channel number is kept as the component ID and read back in itemDropped.
    setComponentID (juce::String (channel));
}

MappingMatrixGui::AssignButton::~AssignButton()
{
    listeners.clear();
}

void MappingMatrixGui::AssignButton::paint (juce::Graphics& g)
{
    // Highlights only while the "DragHovered" property is set.
    if (static_cast<bool> (getProperties().getWithDefault (zod::gui::sDragHoveredIdentifier, false)))
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillRect (getLocalBounds());
    }
}

bool MappingMatrixGui::AssignButton::isInterestedInDragSource (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    // Only drags from components marked "Modulated" are accepted.
    return source != nullptr
           && static_cast<bool> (source->getProperties().getWithDefault (zod::gui::sModulatedIdentifier, false));
}

void MappingMatrixGui::AssignButton::itemDragEnter (const SourceDetails& details)
{
    listeners.call ([&] (Listener& l) { l.itemDragEnter (details); });
}

void MappingMatrixGui::AssignButton::itemDragMove (const SourceDetails& details)
{
    listeners.call ([&] (Listener& l) { l.itemDragMove (details); });
}

void MappingMatrixGui::AssignButton::itemDragExit (const SourceDetails& details)
{
    listeners.call ([&] (Listener& l) { l.itemDragExit (details); });
}

void MappingMatrixGui::AssignButton::itemDropped (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    // Handles carry destination + 1 as their ID, so ID 1 is destination 0. A missing source or a
    // non-numeric ID gives -1, and nothing is assigned.
    const int destination = source != nullptr ? source->getComponentID().getIntValue() - 1 : -1;
    const int channel = getComponentID().getIntValue();

    // The assignment is made before any listener hears of the drop.
    if (destination >= 0 && destination < owner.assignGuis.size())
        owner.assignGuis.getUnchecked (destination)->makeAssignation (channel);

    // A listener may delete this button; the checker stops the iteration before it is touched.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&] (Listener& l) { l.itemDropped (details); });
}

//==============================================================================
MappingMatrixGui::MappingMatrixGui (const DataSourceInterface& source,
                                    juce::AudioProcessorValueTreeState& parameters,
                                    const ModulationsConfiguration& modulations,
                                    juce::Component* parent)
    : dataSource (source), configuration (modulations)
{
    int channel = 0;
    for (int kind = 0; kind < configuration.modulatorDescriptors.size(); ++kind)
    {
        // Channels run on across modulator kinds. With counts of 2 and 3, kind 0 gets channels 0-1
        // and kind 1 gets 2-4. A kind without a count entry gets no buttons.
        const int count = (size_t) kind < configuration.instanceCounts.size() ? configuration.instanceCounts[(size_t) kind] : 0;
        for (int instance = 0; instance < count; ++instance)
        {
            auto* button = assignButtons.add (new AssignButton (channel++, *this));
            if (parent != nullptr)
                parent->addAndMakeVisible (button);
        }
    }

    // Widget index equals destination index, which getAssignationIndex and setParameterEnabled
    // rely on.
    for (int destination = 0; destination < configuration.numDestinations; ++destination)
        assignGuis.add (new AssignGui (configuration, parameters, parent, destination));
}

MappingMatrixGui::MappingMatrixGui (zod::ZodPluginProcessor& processor, juce::Component* parent)
    : MappingMatrixGui (processor.getModulationManager(),
                        processor.getParameterTree(),
                        *processor.getConfigurationDescriptor().modulationsConfiguration,
                        parent)
{
}

MappingMatrixGui::~MappingMatrixGui()
{
    // The widgets go before the drop targets and the listener list.
    assignGuis.clear();
    assignButtons.clear();
    listeners.clear();
}

int MappingMatrixGui::getAssignationIndex (int destination) const
{
    // An out-of-range destination asserts and reads as unassigned.
    if (destination < 0 || destination >= assignGuis.size())
    {
        jassertfalse;
        return 0;
    }
    return assignGuis.getUnchecked (destination)->getAssignationIndex();
}

void MappingMatrixGui::setParameterEnabled (int destination, bool enabled)
{
    // An out-of-range destination asserts, and no listener is told.
    if (destination < 0 || destination >= assignGuis.size())
    {
        jassertfalse;
        return;
    }
    assignGuis.getUnchecked (destination)->destinationEnabled = enabled;
    listeners.call ([&] (Listener& l) { l.parameterEnabled (destination, enabled); });
}
} // namespace zod::synth
