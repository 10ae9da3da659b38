/*
 * Builds the parameter bindings behind two ways of assigning modulation sources to destinations,
 * and writes their state into a ModulationMatrix. MappingMatrixAssignationManager keeps one
 * binding per destination, whose choice picks a single source; it answers getAssignation, getMin
 * and getMax straight from that binding, and a value callback marks the chosen source in
 * modulatorAssignations. AssignationManager keeps numModulators × assignationMode slots, each with
 * a destination, an amount and a bipolar flag, and its callbacks copy each slot's destination into
 * modulatorAssignations. Both updateMatrix methods first zero every amount, so only current
 * assignments leave non-zero entries.
 */
#include "framework/zod_synth/AssignationManager.h"

namespace zod::synth
{

using zod::parameters::descriptorOrEmpty;

namespace
{
    bool isValid (int index, size_t size) noexcept
    {
        return zod::parameters::detail::isValidIndex (index, size);
    }
} // namespace

//==============================================================================
MappingMatrixAssignationManager::MappingMatrixAssignationManager (juce::AudioProcessorValueTreeState& state,
                                                                  ModulationsConfiguration const& configurationToUse)
    : configuration (configurationToUse)
{
    // A negative count is treated as zero destinations.
    const auto numDestinations = juce::jmax (0, configuration.numDestinations);

    // One row per source, sized up front; the callbacks below only write inside these rows.
    if (configuration.numModulators > 0)
        modulatorAssignations.assign ((size_t) configuration.numModulators, std::vector<int> ((size_t) numDestinations, 0));

    const auto& descriptor = descriptorOrEmpty (configuration.assignationDescriptor.get());

    for (int i = 0; i < numDestinations; ++i)
    {
        // Each binding receives its destination index as text, so bindings for different
        // destinations are built with different suffixes.
        auto* parameters = assignationParameters.add (new Binding (descriptor, state, nullptr, juce::String (i), nullptr));
        // Every binding moves the same counter, and getChangeCount returns it.
        parameters->setSharedChangeCounter (&changes);

        // A binding with no choice parameter has nothing to watch, so it gets no callback.
        if (parameters->getChoiceIds().empty())
            continue;

        auto onAssign = [this, i] (float value)
        {
            // Plain stores: only an additive reader looks at this table.
            const int k = std::isfinite (value) ? (int) value : 0;
            // Choice value k names source k - 1, so 0 (none) and values past the last source write
            // nothing. A value of 3 marks modulatorAssignations[2][i].
            if (k >= 1 && (size_t) (k - 1) < modulatorAssignations.size()
                && (size_t) i < modulatorAssignations[(size_t) (k - 1)].size())
                modulatorAssignations[(size_t) (k - 1)][(size_t) i] = 1;
        };

        // Watches only the binding's first choice parameter.
        callbacks.add (new zod::parameters::ParameterCallbackManager (state, parameters->getChoiceIds().front(), onAssign, true));
    }
}

MappingMatrixAssignationManager::Binding* MappingMatrixAssignationManager::binding (int destination) const
{
    // An out-of-range destination gives nullptr, which the getters below turn into their defaults.
    return isValid (destination, (size_t) assignationParameters.size()) ? assignationParameters.getUnchecked (destination)
                                                                        : nullptr;
}

void MappingMatrixAssignationManager::updateMatrix (ModulationMatrix* matrix)
{
    if (matrix == nullptr)
        return;

    // Every amount is cleared before any row is rewritten, so a destination with no source
    // contributes nothing.
    for (auto& row : matrix->amounts)
        std::fill (row.begin(), row.end(), 0.0f);

    // Rows are limited to the smallest of the destination count, the amount rows and the bipolar
    // rows, so neither array is indexed past its end.
    const auto rows = juce::jmin ((size_t) juce::jmax (0, configuration.numDestinations),
                                  matrix->amounts.size(), matrix->bipolar.size());

    for (size_t d = 0; d < rows; ++d)
    {
        const auto a = getAssignation ((int) d);

        // A result of -1 (none) fails a >= 0, and the row stays all zero.
        if (a >= 0 && (size_t) a < matrix->amounts[d].size() && (size_t) a < matrix->bipolar[d].size())
        {
            // Unipolar at full amount: the matrix records only which source drives the
            // destination, while ModulationManager does the min..max scaling through getMin and
            // getMax.
            matrix->bipolar[d][(size_t) a] = false;
            matrix->amounts[d][(size_t) a] = 1.0f;
        }
    }
}

std::vector<int>& MappingMatrixAssignationManager::getModulatorAssignations (int source)
{
    // An unknown source gets the empty noAssignations vector, so callers iterate over nothing.
    return isValid (source, modulatorAssignations.size()) ? modulatorAssignations[(size_t) source] : noAssignations;
}

int MappingMatrixAssignationManager::getAssignation (int destination)
{
    auto* parameters = binding (destination);
    // No binding, or a binding without choices, reads as unassigned.
    if (parameters == nullptr || parameters->getNumChoices() == 0)
        return -1;

    // Choice index 0 means none and gives -1; index k gives source k - 1.
    return parameters->getChoiceIndex (MappingMatrixAssignationDescriptor::assignationAssign) - 1;
}

float MappingMatrixAssignationManager::getMin (int destination)
{
    auto* parameters = binding (destination);
    // getMin needs at least one slider and getMax at least two; otherwise each returns 0.
    return parameters != nullptr && parameters->getNumSliders() > 0
               ? parameters->getParameter (MappingMatrixAssignationDescriptor::assignationMin)
               : 0.0f;
}

float MappingMatrixAssignationManager::getMax (int destination)
{
    auto* parameters = binding (destination);
    return parameters != nullptr && parameters->getNumSliders() > 1
               ? parameters->getParameter (MappingMatrixAssignationDescriptor::assignationMax)
               : 0.0f;
}

//==============================================================================
AssignationDescriptor::AssignationDescriptor()
{
    // Sized to the enum counts, so each enum value indexes its own descriptor.
    sliders.resize (assignation::numSliders);
    booleans.resize (assignation::numBooleans);
    intValues.resize (assignation::numIntValues);

    // Amount defaults to 0 and is bipolar; the last argument is greyoutAtZero.
    sliders[assignation::amount] = zod::parameters::createPercentageDescriptor ("assignationAmount", "amount", "Amount",
                                                                                 0.0f, true, true);
    booleans[assignation::bipolar].id = "assignationBipolar";
    booleans[assignation::bipolar].shortName = "bipolar";
    booleans[assignation::bipolar].name = "Bipolar";
    booleans[assignation::bipolar].defaultValue = true;
    intValues[assignation::destination] = { "assignationDestination", "Destination", -1 };
}

AssignationManager::AssignationManager (juce::AudioProcessorValueTreeState& state,
                                        ModulationsConfiguration const& configurationToUse)
    : configuration (configurationToUse)
{
    // mode is the number of slots per source.
    const auto mode = configuration.assignationMode;

    // Rows exist even when mode is 0, each one empty, so getModulatorAssignations has a row for
    // every source.
    if (configuration.numModulators > 0)
        modulatorAssignations.assign ((size_t) configuration.numModulators, std::vector<int> ((size_t) juce::jmax (0, mode), 0));

    if (configuration.numModulators <= 0 || mode <= 0)
        return;

    const auto& descriptor = descriptorOrEmpty (configuration.assignationDescriptor.get());

    for (int j = 0; j < configuration.numModulators; ++j)
    {
        for (int k = 0; k < mode; ++k)
        {
            // Slots are numbered source-major as j × mode + k: with mode 3, source 1's second slot
            // is binding 4.
            auto* slot = assignationParameters.add (new Binding (descriptor, state, nullptr, juce::String (j * mode + k), nullptr));

            if (slot->getNonAudioManagers().isEmpty())
                continue;

            // The first non-audio manager's value is stored as the slot's destination after a cast
            // to int; updateMatrix checks the range before using it.
            slot->getNonAudioManagers().getFirst()->setValueChangedCallback (
                [this, j, k] (juce::var value) { modulatorAssignations[(size_t) j][(size_t) k] = (int) value; },
                true);
        }
    }
}

void AssignationManager::updateMatrix (ModulationMatrix* matrix)
{
    if (matrix == nullptr)
        return;

    for (auto& row : matrix->amounts)
        std::fill (row.begin(), row.end(), 0.0f);

    const auto mode = configuration.assignationMode;
    // A non-positive mode means there are no slots, and the matrix stays all zero.
    if (mode <= 0)
        return;

    for (int b = 0; b < assignationParameters.size(); ++b)
    {
        // Undoes the source-major numbering: binding 4 with mode 3 is source 1, slot 1.
        const auto j = (size_t) (b / mode);
        const auto k = (size_t) (b % mode);

        if (j >= modulatorAssignations.size() || k >= modulatorAssignations[j].size())
            continue;

        const auto d = modulatorAssignations[j][k];
        // A negative destination marks a free slot.
        if (d < 0)
            continue;

        // A destination beyond the matrix is a caller's mistake: skipped, never written.
        if (! isValid (d, juce::jmin (matrix->amounts.size(), matrix->bipolar.size())) || j >= matrix->amounts[(size_t) d].size())
            continue;

        auto* slot = assignationParameters.getUnchecked (b);
        auto* flag = slot->getBooleanParameter (assignation::bipolar);
        auto* amount = slot->getSliderParameter (assignation::amount);

        // If two slots of one source name the same destination, the slot with the higher index is
        // written last and wins. A missing flag reads as unipolar and a missing amount as 0.
        matrix->bipolar[(size_t) d][j] = flag != nullptr && flag->get();
        matrix->amounts[(size_t) d][j] = amount != nullptr ? amount->get() : 0.0f;
    }
}

std::vector<int>& AssignationManager::getModulatorAssignations (int source)
{
    return isValid (source, modulatorAssignations.size()) ? modulatorAssignations[(size_t) source] : noAssignations;
}

} // namespace zod::synth
