#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"

// Slot indices of the reverb's tables: an enumerator's value is the position of its descriptor.
namespace reverb
{
enum Sliders
{
    length = 0, character, predelay, stereo, size, distance, shelfGain, shelfFreq, tone, duck, dry, mix, wet, gain,
    loFreq, hiFreq, numSliders
};
enum Booleans { linkDryWet = 0, numBooleans };
enum Choices { numChoices = 0 };
} // namespace reverb

// The reverb's parameter tables.
class ReverbSection : public zod::parameters::ProcessorDescriptor
{
public:
    using SliderEnum = reverb::Sliders;
    using BooleansEnum = reverb::Booleans;
    using ChoicesEnum = reverb::Choices;

    ReverbSection();
    ~ReverbSection() override;
};
