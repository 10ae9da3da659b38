#include "framework/zod_synth/ModulationManager.h"

namespace zod::synth
{

namespace
{
    // Keeps a bad source value (NaN, infinities) from reaching a parameter or poisoning a meter's state.
    void sanitise (juce::dsp::AudioBlock<float> block) noexcept
    {
        constexpr float limit = 1.0e6f;

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (! (std::abs (samples[i]) <= limit))
                    samples[i] = samples[i] > 0.0f ? limit : (samples[i] < 0.0f ? -limit : 0.0f);
        }
    }

    float clampUnit (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
} // namespace

ModulationManager::ModulationManager (juce::AudioProcessorValueTreeState& state, ModulationsConfiguration const& configurationToUse)
    : configuration (configurationToUse)
{
    if (configuration.assignationMode >= 2)
    {
        assignationManager = std::make_unique<AssignationManager> (state, configuration);
        matrix = std::make_unique<ModulationMatrix> (configuration);
    }
    else if (configuration.assignationMode == 1)
    {
        assignationManager = std::make_unique<MappingMatrixAssignationManager> (state, configuration);
        matrix = std::make_unique<ModulationMatrix> (configuration);
    }
    else
    {
        matrix = std::make_unique<ModulationMatrixWithParameters> (configuration, state);
    }

    const auto numDestinations = juce::jmax (0, configuration.numDestinations);
    for (int d = 0; d < numDestinations; ++d)
        dataSources.add (new MeterDataSource());

    metered.assign ((size_t) numDestinations, false);
}

ModulationManager::~ModulationManager() = default;

void ModulationManager::replaceModulationProcessor (std::unique_ptr<ModulatorInterface> newModulator)
{
    if (newModulator != nullptr)
        modulator = std::move (newModulator);
}

void ModulationManager::prepare (juce::dsp::ProcessSpec const& spec)
{
    auto working = spec;
    if (! configuration.stereo)
        working.numChannels = 1;

    if (modulator != nullptr)
        modulator->prepare (working);
    matrix->prepare (working);

    modulationBuffer.setSize ((int) working.numChannels, (int) working.maximumBlockSize, false, true, false);
    unipolarBuffer.setSize ((int) working.numChannels, (int) working.maximumBlockSize, false, true, false);

    meterChannels = 0;
    if (working.sampleRate > 0.0 && working.numChannels > 0)
    {
        for (auto* source : dataSources)
        {
            source->prepare (working);
            source->setAttackTime (0.0f);
            source->setReleaseTime (10.0f);
        }
        meterChannels = (int) working.numChannels;
    }
}

bool ModulationManager::fitToBuffer (size_t& numSamples, int startSample) const
{
    const auto available = (size_t) modulationBuffer.getNumSamples();
    // A request beyond the prepared block size is a caller's mistake: cut, never overrun.
    jassert (startSample >= 0 && (size_t) startSample + numSamples <= available);

    if (startSample < 0 || (size_t) startSample >= available)
        return false;

    numSamples = juce::jmin (numSamples, available - (size_t) startSample);
    return numSamples > 0;
}

void ModulationManager::generateModulations (int numSamples)
{
    auto n = (size_t) juce::jmax (0, juce::jmin (numSamples, modulationBuffer.getNumSamples()));
    jassert (numSamples <= modulationBuffer.getNumSamples());

    if (assignationManager != nullptr)
        assignationManager->updateMatrix (matrix.get());
    else
        matrix->update();

    if (modulator != nullptr)
        modulator->generate ((int) n);

    if (assignationManager == nullptr)
        return;

    if (modulationReplace)
    {
        for (int d = 0; d < dataSources.size(); ++d)
            updateMeter (d, generateModulationReplace (d, n, 0));
        return;
    }

    std::fill (metered.begin(), metered.end(), false);

    for (int m = 0; m < configuration.numModulators; ++m)
    {
        for (auto d : assignationManager->getModulatorAssignations (m))
        {
            if (d < 0 || (size_t) d >= metered.size() || metered[(size_t) d])
                continue;

            metered[(size_t) d] = true;
            updateMeter (d, generateModulationRegular (d, n, 0));
        }
    }
}

void ModulationManager::updateMeter (int destination, juce::dsp::AudioBlock<float> modulation)
{
    auto* source = dataSources[destination];
    if (source == nullptr)
        return;

    modulation.add (1.0f).multiplyBy (0.5f);

    const auto channels = juce::jmin ((int) modulation.getNumChannels(), meterChannels);
    const auto samples = modulation.getNumSamples();
    float last = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = modulation.getChannelPointer ((size_t) ch);
        for (size_t i = 0; i < samples; ++i)
            last = source->processSample (ch, x[i]);
    }

    source->value.exchange (channels > 0 && samples > 0 ? last : 0.0f);
}

juce::dsp::AudioBlock<float> ModulationManager::generateModulationReplace (int destination, size_t numSamples, int startSample)
{
    if (! fitToBuffer (numSamples, startSample))
        return {};

    auto block = juce::dsp::AudioBlock<float> (modulationBuffer).getSubBlock ((size_t) startSample, numSamples);
    block.clear();

    const int a = assignationManager != nullptr ? assignationManager->getAssignation (destination) : -1;
    if (a < 0 || a >= configuration.numModulators || modulator == nullptr)
        return block;

    const auto min = assignationManager->getMin (destination);
    const auto max = assignationManager->getMax (destination);

    auto source = modulator->getModulationBlock (a, (int) numSamples, startSample);
    const auto channels = juce::jmin (block.getNumChannels(), source.getNumChannels());
    const auto samples = juce::jmin (numSamples, source.getNumSamples());

    for (size_t ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::copy (block.getChannelPointer (ch), source.getChannelPointer (ch), (int) samples);

    // 0 gives the minimum and 1 the maximum; a minimum above the maximum inverts the direction.
    block.multiplyBy (max - min).add (min);
    sanitise (block);
    return block;
}

juce::dsp::AudioBlock<float> ModulationManager::generateModulationRegular (int destination, size_t numSamples, int startSample)
{
    if (! fitToBuffer (numSamples, startSample))
        return {};

    auto block = juce::dsp::AudioBlock<float> (modulationBuffer).getSubBlock ((size_t) startSample, numSamples);
    block.clear();

    if (configuration.numModulators < 1 || modulator == nullptr || (size_t) destination >= matrix->amounts.size())
        return block;

    auto unipolar = juce::dsp::AudioBlock<float> (unipolarBuffer).getSubBlock ((size_t) startSample, numSamples);
    const auto& amounts = matrix->amounts[(size_t) destination];
    const auto& flags = matrix->bipolar[(size_t) destination];

    for (int m = 0; m < configuration.numModulators; ++m)
    {
        if ((size_t) m >= amounts.size() || (size_t) m >= flags.size())
            break;

        const auto amount = amounts[(size_t) m];
        auto source = modulator->getModulationBlock (m, (int) numSamples, startSample);
        const auto sourceChannels = source.getNumChannels();
        const auto samples = juce::jmin (numSamples, source.getNumSamples());

        if (sourceChannels == 0)
            continue;

        if (flags[(size_t) m])
        {
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                juce::FloatVectorOperations::addWithMultiply (block.getChannelPointer (ch),
                                                              source.getChannelPointer (juce::jmin (ch, sourceChannels - 1)),
                                                              amount, (int) samples);
        }
        else
        {
            unipolar.fill (0.5f);
            for (size_t ch = 0; ch < unipolar.getNumChannels(); ++ch)
                juce::FloatVectorOperations::addWithMultiply (unipolar.getChannelPointer (ch),
                                                              source.getChannelPointer (juce::jmin (ch, sourceChannels - 1)),
                                                              0.5f, (int) samples);

            block.addProductOf (unipolar, amount);
        }
    }

    sanitise (block);
    return block;
}

bool ModulationManager::hasAmount (int destination) const
{
    if (destination < 0 || (size_t) destination >= matrix->amounts.size())
        return false;

    const auto& row = matrix->amounts[(size_t) destination];
    const auto count = juce::jmin ((size_t) juce::jmax (0, configuration.numModulators), row.size());

    for (size_t m = 0; m < count; ++m)
        if (row[m] != 0.0f) // NaN counts as connected
            return true;

    return false;
}

bool ModulationManager::isModulated (int destination)
{
    if (modulationReplace && assignationManager != nullptr)
        return assignationManager->getAssignation (destination) >= 0;

    return configuration.numModulators >= 1 && hasAmount (destination);
}

bool ModulationManager::modulateSmoothParameter (juce::dsp::AudioBlock<float>& block,
                                                 int startSample,
                                                 int destination,
                                                 const juce::NormalisableRange<float>& range)
{
    if (configuration.numModulators < 1 || block.getNumChannels() == 0)
        return false;

    if (! zod::parameters::detail::isValidIndex (destination, (size_t) dataSources.size()))
        return false;

    if (! hasAmount (destination))
        return false;

    const auto numChannels = configuration.stereo ? block.getNumChannels() : (size_t) 1;
    const bool ramping = block.getNumSamples() >= 2 && block.getSample (0, 1) != block.getSample (0, 0);
    auto numSamples = block.getNumSamples();

    if (modulationReplace)
    {
        // A destination whose source went away since the matrix was built keeps its own values;
        // an empty modulation here would force the control to the start of its range.
        const int a = assignationManager != nullptr ? assignationManager->getAssignation (destination) : -1;
        if (a < 0 || a >= configuration.numModulators || modulator == nullptr)
            return false;

        auto modulation = generateModulationReplace (destination, numSamples, startSample);
        if (modulation.getNumSamples() == 0)
            return false;

        zod::parameters::convertFrom0To1 (modulation, range, true);

        const auto channels = juce::jmin (numChannels, modulation.getNumChannels());
        const auto samples = juce::jmin (block.getNumSamples(), modulation.getNumSamples());

        for (size_t ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer (ch), modulation.getChannelPointer (ch), (int) samples);
    }
    else
    {
        auto modulation = generateModulationRegular (destination, numSamples, startSample);
        if (modulation.getNumSamples() == 0)
            return false;

        modulateParameter (block.getSubsetChannelBlock (0, numChannels), modulation, range, ramping);
    }

    if (! configuration.stereo)
        for (size_t ch = 1; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer (ch), block.getChannelPointer (0), (int) block.getNumSamples());

    return true;
}

void ModulationManager::modulateParameter (juce::dsp::AudioBlock<float> parameter,
                                           juce::dsp::AudioBlock<float> modulation,
                                           juce::NormalisableRange<float> const& range,
                                           bool ramping)
{
    if (parameter.getNumChannels() == 0 || parameter.getNumSamples() == 0 || modulation.getNumChannels() == 0)
        return;

    auto* first = parameter.getChannelPointer (0);
    const auto* offsets = modulation.getChannelPointer (0);
    const auto length = juce::jmin (parameter.getNumSamples(), modulation.getNumSamples());

    if (ramping)
    {
        for (size_t k = 0; k < length; ++k)
            first[k] = range.convertFrom0to1 (clampUnit (range.convertTo0to1 (first[k]) + offsets[k]));
        return;
    }

    const auto u = range.convertTo0to1 (first[0]);
    parameter.fill (u);

    for (size_t ch = 0; ch < parameter.getNumChannels() && ch < modulation.getNumChannels(); ++ch)
        juce::FloatVectorOperations::add (parameter.getChannelPointer (ch), modulation.getChannelPointer (ch), (int) length);

    for (size_t ch = 0; ch < parameter.getNumChannels(); ++ch)
    {
        auto* samples = parameter.getChannelPointer (ch);
        for (size_t i = 0; i < parameter.getNumSamples(); ++i)
            samples[i] = clampUnit (samples[i]);
    }

    for (size_t i = 0; i < length; ++i)
        first[i] = range.convertFrom0to1 (first[i]);
}

const MeterDataSource* ModulationManager::getDataSource (int destination) const
{
    return destination >= 0 && destination < dataSources.size() ? dataSources.getUnchecked (destination) : nullptr;
}

} // namespace zod::synth
