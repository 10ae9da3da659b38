#pragma once

#include <JuceHeader.h>

#include "devices/DeviceSections.h"
#include "devices/delay/DelaySection.h"
#include "devices/reverb/ReverbSection.h"
#include "framework/ConfigurationDescriptor.h"
#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <array>
#include <memory>

// Slot indices of each section's tables: an enumerator's value is the position of its descriptor.

namespace kinora
{
enum Sliders { channel0 = 0, channel1, channel2, channel3, channel4, channel5, numSliders };
enum Booleans { numBooleans = 0 };
enum Choices { numChoices = 0 };
} // namespace kinora

namespace virodudi
{
enum Sliders { idleValue0 = 0, idleValue1, idleValue2, idleValue3, idleValue4, idleValue5, range, strength, hold, release, numSliders };
enum Booleans { attract = 0, select, write, constantMagnet, clickOnMagnet, clickOffMagnet, numBooleans };
enum Choices { numChoices = 0 };
} // namespace virodudi

namespace timeline
{
enum Sliders { trimRecordingStart = 0, trimRecordingEnd, lengthValue, syncValue, multiplier, offset, numSliders };
enum Booleans { sync = 0, play, armRecord, freeDuration, speed, loop, draw, numBooleans };
enum Choices { retrigger = 0, direction, numChoices };
enum BoolValues { pathLineOrCircle = 0, drawToolMagnet, drawToolSelect, drawToolAdd, drawToolDelete, drawToolCircle, numBoolValues };

// "x" 2^f for f = floor(value) >= 0, "/" 2^-f below (a negative zero counts as below).
juce::String multiplierToString (float value, int maximumLength = 0);
} // namespace timeline

namespace general
{
enum Sliders { inputGain = 0, outputGain, mix, deviceOrder, numSliders };
enum Booleans { limiter = 0, inputThrough, bypass, delayBypass, reverbBypass, numBooleans };
enum Choices { routing = 0, numChoices };
enum BoolValues { audioPanel = 0, hexPanel, visualisations, mainPageConfig, delaySelection, numBoolValues };

// Device order rows, indexed by "deviceOrder": 0 delay A, 1 delay B, 2 reverb.
inline constexpr int numDeviceOrders = 6;
inline constexpr std::array<std::array<int, 3>, numDeviceOrders> sDeviceOrders { {
    { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } } };
} // namespace general

namespace sidechain
{
enum Sliders { followgain = 0, attack, followrelease, threshold, numSliders };
enum Booleans { numBooleans = 0 };
enum Choices { numChoices = 0 };
} // namespace sidechain

// The program's whole parameter catalogue as descriptor tables, one section per member.
// The delay table serves both delay devices: it is published twice, with the suffixes "0" and "1".
class KinoraConfiguration : public zod::ConfigurationDescriptor, public DeviceSections
{
public:
    class Kinora : public zod::parameters::ProcessorDescriptor
    {
    public:
        using SliderEnum = kinora::Sliders;
        using BooleansEnum = kinora::Booleans;
        using ChoicesEnum = kinora::Choices;

        Kinora();
        ~Kinora() override;
    };

    class Virodudi : public zod::parameters::ProcessorDescriptor
    {
    public:
        using SliderEnum = virodudi::Sliders;
        using BooleansEnum = virodudi::Booleans;
        using ChoicesEnum = virodudi::Choices;

        Virodudi();
        ~Virodudi() override;
    };

    class Timeline : public zod::parameters::ProcessorDescriptor
    {
    public:
        using SliderEnum = timeline::Sliders;
        using BooleansEnum = timeline::Booleans;
        using ChoicesEnum = timeline::Choices;

        Timeline();
        ~Timeline() override;
    };

    class General : public zod::parameters::ProcessorDescriptor
    {
    public:
        using SliderEnum = general::Sliders;
        using BooleansEnum = general::Booleans;
        using ChoicesEnum = general::Choices;

        General();
        ~General() override;
    };

    class Sidechain : public zod::parameters::ProcessorDescriptor
    {
    public:
        using SliderEnum = sidechain::Sliders;
        using BooleansEnum = sidechain::Booleans;
        using ChoicesEnum = sidechain::Choices;

        Sidechain();
        ~Sidechain() override;
    };

    using Delay = DelaySection;
    using Reverb = ReverbSection;

    KinoraConfiguration (const juce::String& name, std::unique_ptr<zod::synth::ModulationsConfiguration> modulations);
    ~KinoraConfiguration() override;

    // Publishes the sections in catalogue order; the base appends the assignment parameters.
    void createParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    using zod::ConfigurationDescriptor::createParameterLayout;

    const DelaySection& getDelaySection() const noexcept override { return delay; }
    const ReverbSection& getReverbSection() const noexcept override { return reverb; }

    Virodudi virodudi;
    Timeline timeline;
    General general;
    Kinora kinora;
    Sidechain sidechain;
    Delay delay;
    Reverb reverb;
};

// The configuration of the processor that owns the tree; null when that processor is not built on it.
KinoraConfiguration* getKinoraConfiguration (const juce::AudioProcessorValueTreeState& tree);
