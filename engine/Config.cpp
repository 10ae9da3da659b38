/*
 * Fills the descriptor tables of each parameter section and publishes them into a JUCE parameter
 * layout. Each section's constructor sizes its tables from its enum counts, sets its group and
 * then stores one descriptor per enumerator slot, using the shared builders for percentages,
 * toggles, choices, dB and millisecond values. createParameterLayout hands the sections in a fixed
 * order to the base's addToParameterLayout, and the delay table goes out twice. multiplierToString
 * formats the timeline multiplier as a power of two, and getKinoraConfiguration recovers this
 * configuration from a parameter tree.
 */
#include "engine/Config.h"

#include "engine/IdleValueSlider.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_parameters/SectionBuilders.h"
#include "framework/zod_parameters/ValueText.h"

#include <cmath>

using namespace zod::parameters;
using namespace zod::parameters::sections;
namespace sd = zod::parameters::sync_divisions;

// NaN and infinity get an empty string.
juce::String timeline::multiplierToString (float value, int)
{
    if (! std::isfinite (value))
        return {};

    // Example: 2.7 floors to 2, giving "x" and 2^2 = 4; -1.3 floors to -2, giving "/" and 2^2 = 4;
    // 0 gives "x" and 1.
    const auto f = std::floor ((double) value);

    // signbit, unlike f < 0, sends -0.0 down this branch, so it reads "/" and 2^0 = 1.
    if (std::signbit (f))
        return "/" + juce::String (std::exp2 (-f));

    return "x" + juce::String (std::exp2 (f));
}

//==============================================================================
KinoraConfiguration::Kinora::Kinora()
{
    // Tables are sized from the enum counts before any slot is filled by enumerator; this section
    // passes 0 for the boolValues table and fills none.
    sizeTables (*this, kinora::numSliders, kinora::numBooleans, kinora::numChoices, 0);
    groupAttributes = makeGroup ("kinora", "Kinora", {}, false, false);

    for (int slot = kinora::channel0; slot <= kinora::channel5; ++slot)
    {
        // channel0 is 0, so the loop's slots run 0 to 5 and the ids run "Channel 0" to "Channel
        // 5", each defaulting to 0.5.
        const auto id = "Channel " + juce::String (slot);
        sliders[(size_t) slot] = percentage (id, id, id, 0.5f);
    }
}

KinoraConfiguration::Kinora::~Kinora() = default;

//==============================================================================
KinoraConfiguration::Virodudi::Virodudi()
{
    sizeTables (*this, virodudi::numSliders, virodudi::numBooleans, virodudi::numChoices, 0);
    groupAttributes = makeGroup ("hex", "Virodudi", {}, false, true);

    for (int slot = virodudi::idleValue0; slot <= virodudi::idleValue5; ++slot)
    {
        const auto id = "idleValue" + juce::String (slot);
        auto idle = percentage (id, id, "Idle Value" + juce::String (slot), 0.5f);
        // Each idle value builds its slider through IdleValueSlider; the factory is set before the
        // descriptor is moved into its slot.
        idle.createSlider = [] { return static_cast<juce::Slider*> (new IdleValueSlider()); };
        sliders[(size_t) slot] = std::move (idle);
    }

    // Fixed slots follow the six idle values: range is slot 6, strength 7, hold 8 and release 9.
    sliders[virodudi::range] = percentage ("range", "Range", "Range", 0.3f);
    sliders[virodudi::strength] = percentage ("strength", "Strength", "Strength", 0.8f);
    sliders[virodudi::hold] = createMsDescriptor ("hold", "Hold", "Hold", 0.0f, 5000.0f, 500.0f, 0.5f);
    sliders[virodudi::release] = createMsDescriptor ("release", "Release", "Release", 10.0f, 5000.0f, 2000.0f, 0.5f);

    // The booleans table is indexed separately from the sliders, so attract is slot 0 there.
    booleans[virodudi::attract] = toggle ("attract", "Attract", "Attract", true);
    booleans[virodudi::select] = toggle ("select", "Select", "Select Mode", false);
    booleans[virodudi::write] = toggle ("write", "Write", "Write Mode", false);
    booleans[virodudi::constantMagnet] = toggle ("constantMagnet", "Constant", "Constant Magnet", true);
    booleans[virodudi::clickOnMagnet] = toggle ("clickOnMagnet", "Click On", "Magnet Click On", false);
    booleans[virodudi::clickOffMagnet] = toggle ("clickOffMagnet", "Click Off", "Magnet Click Off", false);
}

KinoraConfiguration::Virodudi::~Virodudi() = default;

//==============================================================================
KinoraConfiguration::Timeline::Timeline()
{
    // Timeline and General are the sections that pass a boolValues count; the others pass 0.
    sizeTables (*this, timeline::numSliders, timeline::numBooleans, timeline::numChoices, timeline::numBoolValues);
    groupAttributes = makeGroup ("timeline", "Timeline", {}, false, true);

    // Defaults of 0 and 1 trim nothing: the whole recording.
    sliders[timeline::trimRecordingStart] = percentage ("trimRecordingStart", "Recording Start", "Recording Start", 0.0f);
    sliders[timeline::trimRecordingEnd] = percentage ("trimRecordingEnd", "Recording End", "Recording End", 1.0f);
    // Two lengths share the short name "Time": this one in milliseconds from 50 to 10000, default
    // 1000, and the next one in sync divisions.
    sliders[timeline::lengthValue] = createMsDescriptor ("lengthValue", "Time", "Length Value", 50.0f, 10000.0f, 1000.0f, 0.5f);
    sliders[timeline::syncValue] = sd::createSyncValueDecriptor ("syncValue", "Time", "Sync Length", sd::k1_8, sd::k16_1, sd::k1_1, false);

    // Shown by its floor as a power of two, so values from -5 to 5 read "/" 32 at the bottom and
    // "x" 32 at the top; the default 0 reads "x" 1.
    auto mult = plainSlider ("multiplier", "Multiplier", "Multiplier", { -5.0f, 5.0f, 0.0f, 1.0f }, 0.0f);
    mult.attributes = mult.attributes.withStringFromValueFunction (&timeline::multiplierToString);
    mult.typedText = { ValueKind::multiplier, {} };
    sliders[timeline::multiplier] = std::move (mult);

    sliders[timeline::offset] = percentage ("offset", "Offset", "Offset", 0.0f);

    booleans[timeline::sync] = toggle ("sync", "Sync", "Sync", true);
    booleans[timeline::play] = toggle ("play", "Play", "Play", false);
    booleans[timeline::armRecord] = toggle ("armRecord", "Rec.", "Recording", false);
    booleans[timeline::freeDuration] = toggle ("freeDuration", "Duration", "Free Duration", false);
    booleans[timeline::speed] = toggle ("speed", "Cursor Speed", "Constant Cursor Speed", true);
    booleans[timeline::loop] = toggle ("loop", "Loop", "Loop", true);
    booleans[timeline::draw] = toggle ("draw", "Draw", "Record / Draw", false);

    // Default index 2 is "Sync"; the direction's default 0 is "Forward".
    choices[timeline::retrigger] = choice ("retrigger", "Retrigger", "Retriger Type", { "Off", "On", "Sync" }, 2);
    choices[timeline::direction] = choice ("direction", "Direction", "Direction", { "Forward", "Backwards", "Pendulum" }, 0);

    boolValues[timeline::pathLineOrCircle] = value ("pathLineOrCircle", "Shape", false);
    boolValues[timeline::drawToolMagnet] = value ("drawToolMagnet", "Magnet", false);
    boolValues[timeline::drawToolSelect] = value ("drawToolSelect", "Select", false);
    // Add is the only draw tool on by default.
    boolValues[timeline::drawToolAdd] = value ("drawToolAdd", "Add", true);
    boolValues[timeline::drawToolDelete] = value ("drawToolDelete", "Delete", false);
    boolValues[timeline::drawToolCircle] = value ("drawToolCircle", "Resize", false);
}

KinoraConfiguration::Timeline::~Timeline() = default;

//==============================================================================
KinoraConfiguration::General::General()
{
    sizeTables (*this, general::numSliders, general::numBooleans, general::numChoices, general::numBoolValues);
    groupAttributes = makeGroup ("general", "General", {}, false, true);

    // Both gains run from -60 dB to +12 dB with 0 dB as the default; the mix defaults fully wet at
    // 1.
    sliders[general::inputGain] = createDbDescriptor ("inputGain", "IN", "Input Gain", -60.0f, 12.0f, 0.0f, false);
    sliders[general::outputGain] = createDbDescriptor ("outputGain", "OUT", "Output Gain", -60.0f, 12.0f, 0.0f, false);
    sliders[general::mix] = percentage ("mix", "WET", "General Dry/Wet", 1.0f);
    // Integer steps from 0 to numDeviceOrders - 1 = 5 select a row of general::sDeviceOrders: 3
    // picks { 1, 2, 0 }, that is delay B, reverb, delay A.
    sliders[general::deviceOrder] = plainSlider ("deviceOrder", "Device Order", "Devices Order",
                                        { 0.0f, (float) (general::numDeviceOrders - 1), 1.0f, 1.0f }, 0.0f);

    booleans[general::limiter] = toggle ("limiter", "Limiter", "Limiter - On", false);
    booleans[general::inputThrough] = toggle ("inputThrough", "InputThrough", "Input Through", true);
    booleans[general::bypass] = toggle ("bypass", "Bypass", "Global - On", true);
    booleans[general::delayBypass] = toggle ("delayBypass", "Delay", "On", true);
    booleans[general::reverbBypass] = toggle ("reverbBypass", "Reverb", "On", true);

    // Built from UTF-8 bytes, so the non-ASCII character does not depend on how the source file is
    // encoded.
    const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    // Four routings; the default 0 is the first entry.
    choices[general::routing] = choice ("routing", "Routing", "Routing",
                               { "A" + arrow + "B" + arrow + "C", "A + B" + arrow + "C", "A" + arrow + "B + C", "A + B + C" }, 0);

    boolValues[general::audioPanel] = value ("audioPanel", "Audio", false);
    boolValues[general::hexPanel] = value ("hexPanel", "Kinora", false);
    boolValues[general::visualisations] = value ("visualisations", "V", true);
    boolValues[general::mainPageConfig] = value ("mainPageConfig", "Main Page Config", false);
    boolValues[general::delaySelection] = value ("delaySelection", "1/2", false);
}

KinoraConfiguration::General::~General() = default;

//==============================================================================
KinoraConfiguration::Sidechain::Sidechain()
{
    sizeTables (*this, sidechain::numSliders, sidechain::numBooleans, sidechain::numChoices, 0);
    groupAttributes = makeGroup ("follower", "Follower", {}, false, true);

    // Gain runs from -24 dB to +24 dB, default 0; the threshold runs from -72 dB to -6 dB, default
    // -48.
    sliders[sidechain::followgain] = createDbDescriptor ("followgain", "Gain", "Gain", -24.0f, 24.0f, 0.0f, false);
    sliders[sidechain::attack] = createMsDescriptor ("Attack", "Attack", "Attack", 10.0f, 2000.0f, 15.0f, 0.5f);
    sliders[sidechain::followrelease] = createMsDescriptor ("followrelease", "Release", "Release", 10.0f, 2000.0f, 200.0f, 0.5f);
    sliders[sidechain::threshold] = createDbDescriptor ("Threshold", "Threshold", "Threshold", -72.0f, -6.0f, -48.0f, false);
}

KinoraConfiguration::Sidechain::~Sidechain() = default;

//==============================================================================
KinoraConfiguration::KinoraConfiguration (const juce::String& name, std::unique_ptr<zod::synth::ModulationsConfiguration> modulations)
    : zod::ConfigurationDescriptor (name, std::move (modulations), 1)
{
}

KinoraConfiguration::~KinoraConfiguration() = default;

void KinoraConfiguration::createParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // Each section goes out with a copy of its own attributes; only the delay carries an instance suffix.
    const auto publish = [this, &layout] (ProcessorDescriptor& section, bool noIndexSuffix)
    {
        const auto attributes = section.groupAttributes;
        addToParameterLayout (&section, layout, noIndexSuffix, attributes);
    };

    // Sections go out in this order, the same delay table twice in a row.
    publish (kinora, true);
    publish (virodudi, true);
    publish (timeline, true);
    publish (sidechain, true);
    publish (general, true);
    // The delay table is published once for each delay device.
    publish (delay, false);
    publish (delay, false);
    publish (reverb, true);
}

KinoraConfiguration* getKinoraConfiguration (const juce::AudioProcessorValueTreeState& tree)
{
    // The first cast fails for a tree owned by any other processor type, and the second when a
    // ZodPluginProcessor carries a different configuration.
    auto* processor = dynamic_cast<zod::ZodPluginProcessor*> (&tree.processor);
    return processor != nullptr ? dynamic_cast<KinoraConfiguration*> (&processor->getConfigurationDescriptor()) : nullptr;
}
