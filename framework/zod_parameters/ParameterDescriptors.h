#pragma once

#include <JuceHeader.h>

#include "framework/zod_parameters/TypedValue.h"

#include <functional>
#include <memory>
#include <vector>

namespace zod::parameters
{

// Type of the state child that holds every non-automatable value.
inline const juce::Identifier sNonAudioParametersId { "NonAudioParameters" };

// One float parameter. Kept as a template over the value type, though only float is used.
template <typename FloatType>
struct SliderDescriptor
{
    juce::String id;
    juce::String shortName;
    juce::String name;
    // Same values as sNormalisedRange; spelled out so that descriptors built during static
    // initialisation never depend on another translation unit's constants.
    juce::NormalisableRange<FloatType> range { FloatType (0), FloatType (1), FloatType (0.0001) };
    FloatType defaultValue = FloatType (0);
    juce::AudioParameterFloatAttributes attributes;
    // How typed text is read (the attributes' text functions stay what the parameter shows).
    ValueTextReader typedText;
    bool greyout = false;
    float greyoutValue = -1.0f;
    // One step above 0.02 (bit pattern 0x3CA3D70B).
    float smoothingSeconds = 0.020000001f;
    bool reservedFlag = false;
    bool modulatable = true;
    std::function<juce::Slider*()> createSlider = [] { return new juce::Slider(); };
};

struct BooleanDescriptor
{
    juce::String id;
    juce::String shortName;
    juce::String name;
    bool defaultValue = false;
    bool momentary = false;
    juce::AudioParameterBoolAttributes attributes;
};

struct ComboBoxDescriptor
{
    juce::String id;
    juce::String shortName;
    juce::String name;
    juce::StringArray choices;
    int defaultIndex = 0;
    juce::String reservedText;
    bool reservedFlag = false;
    juce::AudioParameterChoiceAttributes attributes;
};

// A value kept in the plug-in state under "NonAudioParameters", never published to the host.
template <typename T>
struct ValueDescriptor
{
    juce::String id;
    juce::String name;
    T defaultValue {};
};

// One section of a product's parameters: the records in enum order plus how the section is
// grouped, named and modulated.
class ProcessorDescriptor
{
public:
    struct ParameterGroupAttributes
    {
        juce::String groupId;
        juce::String groupName;
        juce::String separator { " - " };
        juce::String modulationPrefix;
        bool automatable = true;
        bool modulatable = false;
        bool prefixNames = false;
        bool prefixIds = false;
    };

    ProcessorDescriptor() = default;
    ProcessorDescriptor (const ProcessorDescriptor&) = default;
    ProcessorDescriptor (ProcessorDescriptor&&) = default;
    ProcessorDescriptor& operator= (const ProcessorDescriptor&) = default;
    ProcessorDescriptor& operator= (ProcessorDescriptor&&) = default;
    virtual ~ProcessorDescriptor() = default;

    // Adds the defaults of every missing non-automatable value to the tree's state.
    virtual void addNonAudioParameters (juce::AudioProcessorValueTreeState& tree) const;
    // Adds the defaults of every missing non-automatable value to the state's
    // "NonAudioParameters" child (created when missing); existing values are kept.
    virtual void addNonAudioParameters (juce::ValueTree& state) const;
    // Publishes one instance of the section and advances instanceIndex.
    virtual void addToParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                       bool noIndexSuffix,
                                       ParameterGroupAttributes const& group);

    // Key of a non-automatable value in "NonAudioParameters".
    juce::String getNonAudioParameterKey (const juce::String& valueId) const;

    std::vector<SliderDescriptor<float>> sliders;
    std::vector<BooleanDescriptor> booleans;
    std::vector<ComboBoxDescriptor> choices;
    std::vector<ValueDescriptor<bool>> boolValues;
    std::vector<ValueDescriptor<int>> intValues;
    juce::Identifier identifier;
    std::vector<std::vector<int>> modulationIndices;
    ParameterGroupAttributes groupAttributes;
    int instanceIndex = 0;
};

using ParameterGroupAttributes = ProcessorDescriptor::ParameterGroupAttributes;

// The descriptor a configuration points to, or an empty one where it points to none.
inline const ProcessorDescriptor& descriptorOrEmpty (const ProcessorDescriptor* descriptor)
{
    static const ProcessorDescriptor empty;
    jassert (descriptor != nullptr);
    return descriptor != nullptr ? *descriptor : empty;
}

// Sets the property named by the value's id to its default, unless the property exists.
template <typename T>
void addNonAudioParameter (juce::ValueTree& child, const ValueDescriptor<T>& value)
{
    const juce::Identifier key (value.id);
    if (! child.hasProperty (key))
        child.setProperty (key, juce::var (value.defaultValue), nullptr);
}

// Host parameters made from one record; the record's id and name are used as they stand.
std::unique_ptr<juce::AudioParameterFloat> descriptorToParameter (const SliderDescriptor<float>& descriptor);
std::unique_ptr<juce::AudioParameterBool> descriptorToParameter (const BooleanDescriptor& descriptor);
std::unique_ptr<juce::AudioParameterChoice> descriptorToParameter (const ComboBoxDescriptor& descriptor);

} // namespace zod::parameters
