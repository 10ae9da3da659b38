/*
 * Holds a destination-by-source table of modulation amounts and bipolar flags, plus a variant
 * whose amounts come from host parameters. The base sizes its tables at construction. The
 * parameter variant sizes them again, together with a parallel table of weight parameters, because
 * the base constructor runs before matrixParameters exists. Once per block, update copies each
 * weight's current value into amounts.
 */
#include "framework/zod_synth/ModulationMatrix.h"

namespace zod::synth
{

using zod::parameters::descriptorOrEmpty;

ModulationMatrix::ModulationMatrix (ModulationsConfiguration const& configurationToUse)
    : configuration (configurationToUse)
{
    // This calls the base generateMatrix, so only amounts and bipolar are sized here.
    generateMatrix (configuration.numDestinations, configuration.numModulators);
}

void ModulationMatrix::reset()
{
    for (auto& row : amounts)
        std::fill (row.begin(), row.end(), 0.0f);
}

void ModulationMatrix::generateMatrix (int rows, int columns)
{
    // Negative counts become 0, so the size_t casts cannot wrap to huge sizes.
    const auto r = (size_t) juce::jmax (0, rows);
    const auto c = (size_t) juce::jmax (0, columns);

    amounts.resize (r);
    for (auto& row : amounts)
        row.resize (c, 0.0f);

    bipolar.resize (r);
    for (auto& row : bipolar)
    {
        row.resize (c, false);
        // resize sets only the new cells, so the fill is what turns the kept flags true as well.
        std::fill (row.begin(), row.end(), true);
    }
}

ModulationMatrixWithParameters::ModulationMatrixWithParameters (ModulationsConfiguration const& configurationToUse,
                                                                juce::AudioProcessorValueTreeState& state)
    : ModulationMatrix (configurationToUse),
      matrixParameters (descriptorOrEmpty (configurationToUse.modMatrixDescriptor.get()), state, nullptr, "0", nullptr)
{
    // matrixParameters exists by now, so this second sizing can link each pair to its weight;
    // amounts kept from the first pass survive it.
    generateMatrix (configuration.numDestinations, configuration.numModulators);
}

void ModulationMatrixWithParameters::generateMatrix (int rows, int columns)
{
    ModulationMatrix::generateMatrix (rows, columns);

    const auto r = (size_t) juce::jmax (0, rows);
    const auto c = (size_t) juce::jmax (0, columns);

    weights.resize (r);
    for (auto& row : weights)
        row.resize (c, nullptr);

    // Weight k belongs to source k / rows and destination k mod rows.
    for (size_t d = 0; d < r; ++d)
        for (size_t m = 0; m < c; ++m)
        {
            // Example: with 3 destinations, destination 1 of source 1 gives k = 1 * 3 + 1 = 4.
            // Pairs at or past the descriptor's slider count get no weight.
            const auto k = (int) (m * r + d);
            weights[d][m] = k < matrixParameters.getNumSliders() ? matrixParameters.getSliderParameter (k) : nullptr;
        }
}

void ModulationMatrixWithParameters::update()
{
    // Bounding the loops by both tables keeps a size mismatch from indexing past either one.
    const auto rows = juce::jmin (weights.size(), amounts.size());

    for (size_t d = 0; d < rows; ++d)
    {
        const auto columns = juce::jmin (weights[d].size(), amounts[d].size());
        for (size_t m = 0; m < columns; ++m)
            amounts[d][m] = weights[d][m] != nullptr ? weights[d][m]->get() : 0.0f;
    }
}

void ModulationMatrixWithParameters::reset()
{
    // Only amounts change when update next runs, since the weights are what move here.
    for (auto& row : weights)
        for (auto* weight : row)
            if (weight != nullptr)
                weight->setValueNotifyingHost (0.0f);
}

} // namespace zod::synth
