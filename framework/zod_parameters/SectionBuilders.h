/*
 * Shorthands that fill a section's descriptor objects field by field and return them by value.
 * makeGroup builds group attributes, sizeTables sets the length of each of a section's tables, and
 * the slider, toggle, choice and value helpers build single entries. The percentage, bipolar and
 * frequency helpers pass their arguments on to the ValueText creators, which also attach display
 * attributes and a typed-text reader.
 */
#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_parameters/ValueText.h"

// Shorthands for filling a section's descriptor tables, in the conventions the product's sections share.
namespace zod::parameters::sections
{
// A group whose names are prefixed, joined by " - ", and always automatable.
inline ProcessorDescriptor::ParameterGroupAttributes makeGroup (const juce::String& id, const juce::String& name,
                                                               const juce::String& modulationPrefix,
                                                               bool modulatable, bool prefixIds)
{
    // Only the ids' prefixing and modulatability follow the arguments; names are always prefixed
    // and the group is always automatable.
    ProcessorDescriptor::ParameterGroupAttributes a;
    a.groupId = id;
    a.groupName = name;
    a.separator = " - ";
    a.modulationPrefix = modulationPrefix;
    a.automatable = true;
    a.modulatable = modulatable;
    a.prefixNames = true;
    a.prefixIds = prefixIds;
    return a;
}

template <typename Section>
void sizeTables (Section& section, int numSliders, int numBooleans, int numChoices, int numBoolValues)
{
    // Resizing keeps entries up to the new length and default-constructs any added ones, so a
    // section can size its tables before assigning them by index; intValues is always left empty.
    section.sliders.resize ((size_t) numSliders);
    section.booleans.resize ((size_t) numBooleans);
    section.choices.resize ((size_t) numChoices);
    section.boolValues.resize ((size_t) numBoolValues);
    section.intValues.clear();
}

// A linear slider whose range and default the section sets itself; no text functions of its own.
inline SliderDescriptor<float> plainSlider (const juce::String& id, const juce::String& shortName,
                                            const juce::String& name, juce::NormalisableRange<float> range,
                                            float defaultValue)
{
    SliderDescriptor<float> d;
    d.id = id;
    d.shortName = shortName;
    d.name = name;
    d.range = range;
    d.defaultValue = defaultValue;
    // Greyout is off, and -1 is the value that the percentage creator also stores when greyout is
    // off; attributes keep their defaults, so the host gets no custom text conversion.
    d.greyout = false;
    d.greyoutValue = -1.0f;
    return d;
}

inline BooleanDescriptor toggle (const juce::String& id, const juce::String& shortName, const juce::String& name,
                                 bool defaultValue)
{
    BooleanDescriptor d;
    d.id = id;
    d.shortName = shortName;
    d.name = name;
    d.defaultValue = defaultValue;
    return d;
}

inline ComboBoxDescriptor choice (const juce::String& id, const juce::String& shortName, const juce::String& name,
                                  const juce::StringArray& items, int defaultIndex)
{
    ComboBoxDescriptor d;
    d.id = id;
    d.shortName = shortName;
    d.name = name;
    d.choices = items;
    d.defaultIndex = defaultIndex;
    return d;
}

inline ValueDescriptor<bool> value (const juce::String& id, const juce::String& name, bool defaultValue)
{
    // Aggregate order: id, then name, then default value.
    return { id, name, defaultValue };
}

inline SliderDescriptor<float> percentage (const juce::String& id, const juce::String& shortName,
                                           const juce::String& name, float defaultValue)
{
    // Unipolar range, with greyout at zero.
    return createPercentageDescriptor (id, shortName, name, defaultValue, false, true);
}

inline SliderDescriptor<float> bipolar (const juce::String& id, const juce::String& shortName, const juce::String& name)
{
    // Bipolar range, default 0, greyout at zero.
    return createPercentageDescriptor (id, shortName, name, 0.0f, true, true);
}

inline SliderDescriptor<float> frequency (const juce::String& id, const juce::String& shortName,
                                          const juce::String& name, float min, float max, float defaultValue)
{
    return createFreqDescriptor<0> (id, shortName, name, min, max, defaultValue);
}
} // namespace zod::parameters::sections
