/*
 * Turns the descriptor records of a section into host parameters, one instance per call, and seeds
 * the non-automatable values into the plug-in state. Each publication copies the records, adds the
 * instance suffix and the group prefixes, and then either collects them in a parameter group or
 * adds them straight to the layout. Non-audio values get their default only where the state child
 * lacks the key.
 */
#include "framework/zod_parameters/ParameterDescriptors.h"

namespace zod::parameters
{

void ProcessorDescriptor::addNonAudioParameters (juce::AudioProcessorValueTreeState& tree) const
{
    addNonAudioParameters (tree.state);
}

void ProcessorDescriptor::addNonAudioParameters (juce::ValueTree& state) const
{
    // Created without an undo step when missing.
    auto child = state.getOrCreateChildWithName (sNonAudioParametersId, nullptr);

    // Each record is copied, so renaming its id leaves the descriptor untouched; the key follows
    // this descriptor's own groupAttributes, not the group passed to addToParameterLayout.
    for (auto value : boolValues)
    {
        value.id = getNonAudioParameterKey (value.id);
        addNonAudioParameter (child, value);
    }

    for (auto value : intValues)
    {
        value.id = getNonAudioParameterKey (value.id);
        addNonAudioParameter (child, value);
    }
}

// With prefixIds and groupId "eq", the id "bypass" becomes "eqbypass"; no separator is inserted.
juce::String ProcessorDescriptor::getNonAudioParameterKey (const juce::String& valueId) const
{
    // No instance suffix: a section published twice shares one set of values.
    return groupAttributes.prefixIds ? groupAttributes.groupId + valueId : valueId;
}

void ProcessorDescriptor::addToParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                bool noIndexSuffix,
                                                ParameterGroupAttributes const& group)
{
    // For example, instanceIndex 1 gives the suffix "1": the id "gain" in group "eq" with
    // prefixIds becomes "gain1" and then "eqgain1", and the group's own id is "eq1".
    const auto suffix = noIndexSuffix ? juce::String() : juce::String (instanceIndex);
    const bool hasGroup = group.groupId.isNotEmpty();

    // Built even when there is no group; in that case it is simply dropped at the end.
    auto parameterGroup = std::make_unique<juce::AudioProcessorParameterGroup> (group.groupId + suffix,
                                                                                 group.groupName,
                                                                                 group.separator);

    // Takes each record by copy, so the descriptor's ids and names stay unsuffixed for later
    // instances.
    auto publish = [&] (auto record)
    {
        record.id += suffix;

        if (hasGroup)
        {
            if (group.prefixIds)
                record.id = group.groupId + record.id;
            // The name is joined with a fixed " - ", not group.separator, which is only given to
            // the group itself.
            if (group.prefixNames)
                record.name = group.groupName + " - " + record.name;
            // A non-automatable group turns automation off for every record in it, whatever the
            // record itself says.
            if (! group.automatable)
                record.attributes = record.attributes.withAutomatable (false);

            parameterGroup->addChild (descriptorToParameter (record));
        }
        else
        {
            layout.add (descriptorToParameter (record));
        }
    };

    // The layout order is all sliders first, then the booleans, then the choices.
    for (const auto& slider : sliders)
        publish (slider);
    for (const auto& boolean : booleans)
        publish (boolean);
    for (const auto& choice : choices)
        publish (choice);

    if (hasGroup)
        layout.add (std::move (parameterGroup));

    // This advances even with noIndexSuffix, so a later suffixed call counts every earlier call.
    ++instanceIndex;
}

std::unique_ptr<juce::AudioParameterFloat> descriptorToParameter (const SliderDescriptor<float>& descriptor)
{
    // Every parameter is given version hint 1.
    return std::make_unique<TypedFloatParameter> (juce::ParameterID { descriptor.id, 1 },
                                                  descriptor.name,
                                                  descriptor.range,
                                                  descriptor.defaultValue,
                                                  descriptor.attributes,
                                                  descriptor.typedText);
}

std::unique_ptr<juce::AudioParameterBool> descriptorToParameter (const BooleanDescriptor& descriptor)
{
    // Only the automatable flag is kept from the record's attributes. The text is always On or
    // Off, and reading is case-insensitive: any text other than "on" means off.
    const bool automatable = descriptor.attributes.getAudioProcessorParameterWithIDAttributes().getAutomatable();

    auto attributes = juce::AudioParameterBoolAttributes()
                          .withAutomatable (automatable)
                          .withStringFromValueFunction ([] (bool value, int) { return juce::String (value ? "On" : "Off"); })
                          .withValueFromStringFunction ([] (const juce::String& text) { return text.equalsIgnoreCase ("On"); });

    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { descriptor.id, 1 },
                                                       descriptor.name,
                                                       descriptor.defaultValue,
                                                       attributes);
}

std::unique_ptr<juce::AudioParameterChoice> descriptorToParameter (const ComboBoxDescriptor& descriptor)
{
    // The choices are copied into the lambdas so they live as long as the parameter. An
    // out-of-range index shows an empty string, and text that matches no choice, for example "x"
    // with indexOf -1, is clamped to index 0.
    const auto choices = descriptor.choices;

    auto attributes = descriptor.attributes
                          .withStringFromValueFunction ([choices] (int index, int) { return choices[index]; })
                          .withValueFromStringFunction ([choices] (const juce::String& text)
                                                        { return juce::jmax (0, choices.indexOf (text, false)); });

    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { descriptor.id, 1 },
                                                         descriptor.name,
                                                         descriptor.choices,
                                                         descriptor.defaultIndex,
                                                         attributes);
}

} // namespace zod::parameters
