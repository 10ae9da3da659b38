#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"

// Slot indices of the delay's tables: an enumerator's value is the position of its descriptor.
namespace delay
{
enum Sliders
{
    timeLeftSync = 0, timeRightSync, timeLeft, timeRight, timeOffset, pan, feedbackLeft, feedbackRight, modDepth,
    modRate, tone, duck, dry, mix, wet, gain, loFreq, hiFreq, numSliders
};
enum Booleans { individualBypass = 0, reverse, pingpong, repitch, sync, linkTime, linkFeedback, linkDryWet, numBooleans };
enum Choices { numChoices = 0 };
} // namespace delay

// The delay's parameter tables. One table serves both delay devices: the catalogue publishes it
// twice, with the suffixes "0" and "1".
class DelaySection : public zod::parameters::ProcessorDescriptor
{
public:
    using SliderEnum = delay::Sliders;
    using BooleansEnum = delay::Booleans;
    using ChoicesEnum = delay::Choices;

    DelaySection();
    ~DelaySection() override;
};
