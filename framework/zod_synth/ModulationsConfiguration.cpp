/*
 * Builds the parameter descriptors of the modulation system and the configuration that gathers
 * them. Each descriptor constructor first sizes its slider, boolean and choice lists, then fills
 * slots by its enum index or, for the matrix, by running number. The configuration takes over the
 * caller's modulator descriptors and derives the source count from the per-type instance counts.
 * It answers per-destination parameter attributes with a bounds check.
 */
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <numeric>

namespace zod::synth
{

using namespace zod::parameters;

MappingMatrixAssignationDescriptor::MappingMatrixAssignationDescriptor()
{
    // The lists are sized first so the enum indices below name valid slots; the emptied lists are
    // ones this descriptor does not use.
    sliders.resize (numSliders);
    booleans.clear();
    choices.resize (numChoices);
    boolValues.clear();
    intValues.clear();

    sliders[assignationMin] = createPercentageDescriptor ("assignationMin", "min", "Min", 0.0f, false);
    sliders[assignationMax] = createPercentageDescriptor ("assignationMax", "max", "Max", 1.0f, false);

    ComboBoxDescriptor assign;
    assign.id = "assignationAssign";
    assign.shortName = "assign";
    assign.name = "Modulator";
    choices[assignationAssign] = std::move (assign);
}

ModMatrixDescriptor::ModMatrixDescriptor (int numWeights, int numToggles)
{
    // Negative counts give empty lists instead of wrapping in the size_t cast. Covering every
    // matrix pair takes numModulators * numDestinations weights; ModulationMatrixWithParameters
    // leaves any pair past the last weight without a parameter.
    sliders.resize (static_cast<size_t> (juce::jmax (0, numWeights)));
    booleans.resize (static_cast<size_t> (juce::jmax (0, numToggles)));

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        // Each id gets the bare index appended: 3 weights give modWeight0, modWeight1 and
        // modWeight2.
        const juce::String index (static_cast<int> (i));
        sliders[i] = createPercentageDescriptor ("modWeight" + index, "weight", "Modulation Weight" + index, 0.0f, true);
    }

    for (size_t i = 0; i < booleans.size(); ++i)
    {
        const juce::String index (static_cast<int> (i));
        BooleanDescriptor toggle;
        // Toggle ids follow the same pattern: 2 toggles give s&hToggle0 and s&hToggle1.
        toggle.id = "s&hToggle" + index;
        toggle.shortName = "s&h";
        toggle.name = "Sample&Hold" + index;
        booleans[i] = std::move (toggle);
    }
}

SampleAndHoldDescriptor::SampleAndHoldDescriptor()
{
    sliders.resize (numSliders);
    booleans.resize (numBooleans);

    sliders[sampleAndHoldClockRate] = createFreqDescriptor<0> ("sampleAndHoldClockRate", "rate", "S&H Clock ", 0.1f, 20.0f, 1.0f);

    SliderDescriptor<float> syncRate;
    syncRate.id = "sampleAndHoldClockRateSync";
    syncRate.shortName = "rate";
    syncRate.name = "S&H Sync Clock";
    // Whole steps from 1 to 17 give seventeen positions. Each is shown through
    // sync_divisions::syncFromValue and read back from text through string2value.
    syncRate.range = juce::NormalisableRange<float> (1.0f, 17.0f, 1.0f, 1.0f);
    syncRate.defaultValue = 10.0f;
    syncRate.attributes = createAttributes ([] (float v, int n) { return sync_divisions::syncFromValue (v, n); },
                                            &string2value,
                                            {});
    syncRate.typedText = { ValueKind::division, {} };
    sliders[sampleAndHoldClockRateSync] = std::move (syncRate);

    sliders[glide] = createPercentageDescriptor ("glide", {}, {}, 0.0f, false);

    BooleanDescriptor sync;
    sync.id = "sampleAndHoldSync";
    sync.shortName = "sync";
    sync.name = "S&H Sync On";
    sync.defaultValue = true;
    booleans[sampleAndHoldSync] = std::move (sync);
}

ModulationsConfiguration::ModulationsConfiguration (juce::OwnedArray<ProcessorDescriptor>& modulators,
                                                    std::vector<int>& counts,
                                                    int mode,
                                                    std::unique_ptr<ProcessorDescriptor> assignation,
                                                    int sampleAndHold,
                                                    SampleAndHoldDescriptor const& sampleAndHoldSettings)
    : instanceCounts (counts),
      numModulators (std::accumulate (counts.begin(), counts.end(), 0)),
      assignationMode (mode),
      assignationDescriptor (std::move (assignation)),
      sampleAndHoldCount (sampleAndHold),
      sampleAndHoldDescriptor (sampleAndHoldSettings)
{
    // The member starts empty, so after the swap the caller's array is empty and this
    // configuration owns the descriptors.
    modulatorDescriptors.swapWith (modulators);
}

ModulationsConfiguration::~ModulationsConfiguration() = default;

juce::AudioParameterFloatAttributes ModulationsConfiguration::getParameterAttribute (int destination) const
{
    // A destination outside the list is a caller error: report it in debug builds, never read out of bounds.
    jassert (destination >= 0 && static_cast<size_t> (destination) < destinationAttributes.size());
    if (destination < 0 || static_cast<size_t> (destination) >= destinationAttributes.size())
        return {};
    return destinationAttributes[static_cast<size_t> (destination)];
}

} // namespace zod::synth
