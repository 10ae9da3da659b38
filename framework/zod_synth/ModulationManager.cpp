/*
 * Turns modulation source blocks into values for each destination's parameter and meter levels.
 * The constructor picks from assignationMode: a slot-based AssignationManager for 2 and above, a
 * one-source-per-destination MappingMatrixAssignationManager for 1, or a parameter-driven matrix
 * for 0 and below. Once per block, generateModulations refreshes the matrix when assignments may
 * have changed, lets the modulator generate, clears the per-block caches and feeds the meters.
 * After that, modulateSmoothParameter writes into each destination's parameter block: it either
 * adds the matrix-weighted sum to the parameter's 0..1 position or, in replace mode, sets the
 * parameter to the source scaled into min..max. prepare must run first, because it sizes the work
 * buffers that every sample count is cut to.
 */
#include "framework/zod_synth/ModulationManager.h"

#include "framework/zod_dsp/VectorFill.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace zod::synth
{

namespace
{
    // Keeps a bad source value (NaN, infinities) from reaching a parameter or poisoning a meter's state.
    void sanitise (juce::dsp::AudioBlock<float> block) noexcept
    {
        // Anything whose magnitude is not at most 1e6 is replaced. The test is written negated so
        // that NaN fails it and becomes 0.
        constexpr float limit = 1.0e6f;

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (! (std::abs (samples[i]) <= limit))
                    samples[i] = samples[i] > 0.0f ? limit : (samples[i] < 0.0f ? -limit : 0.0f);
        }
    }

    // NaN fails v > 0 and gives 0; 1.2 gives 1 and -0.3 gives 0.
    float clampUnit (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

    // sanitise() for one value.
    inline float sanitised (float v) noexcept
    {
        constexpr float limit = 1.0e6f;
        if (! (std::abs (v) <= limit))
            v = v > 0.0f ? limit : (v < 0.0f ? -limit : 0.0f);
        return v;
    }

    // A source value scaled into min..max as the replace generation does it: a multiplication by the
    // span, then an addition of the minimum, each rounded on its own.
    inline float scaled (float x, float span, float min) noexcept
    {
        const float product = x * span;
        // x = 0.5, span = 0.6, min = 0.2 gives 0.5.
        return sanitised (product + min);
    }

    // A source value scaled into min..max and clamped to 0..1, as the range's conversion takes it. The
    // sanitising of scaled() changes nothing the clamp leaves: NaN, -0 and anything below 0 give +0.
    inline float replaceProportion (float x, float span, float min) noexcept
    {
        const float product = x * span;
        const float p = product + min;
        // x = 0.9, span = 2, min = -0.5 gives 1.3, which is clamped to 1.
        return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
    }

    // values[i] = replaceProportion (x[i], span, min) for n values, the missing ones (from count on) of a 0.
    void replaceProportions (const float* x, size_t count, float* values, size_t n, float span, float min) noexcept
    {
        // i is shared between the loops: the SIMD loop covers whole groups of four that fit inside
        // both x and values, and the scalar loop covers the rest.
        size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const auto vSpan = _mm_set1_ps (span), vMin = _mm_set1_ps (min);
        const auto zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
        // Stops at the shorter of count and n, so the loads never read past x.
        for (; i + 4 <= count && i + 4 <= n; i += 4)
        {
            // The compare mask is all ones where p > 0, so the AND keeps min(p, 1) there and
            // leaves +0 elsewhere, the same as replaceProportion.
            const auto p = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (x + i), vSpan), vMin);
            // p > 0 ? min (p, 1) : 0; for NaN the comparison is false.
            _mm_storeu_ps (values + i, _mm_and_ps (_mm_cmpgt_ps (p, zero), _mm_min_ps (p, one)));
        }
#endif
        // The tail, plus every index from count up to n, where x is read as 0.
        for (; i < n; ++i)
            values[i] = replaceProportion (i < count ? x[i] : 0.0f, span, min);
    }

    // What a destination's meter receives for one scaled value.
    inline float meterInput (float v) noexcept { return (v + 1.0f) * 0.5f; }

    // Written so that it vectorises: no early exit.
    bool isConstant (const float* x, size_t n) noexcept
    {
        // Reads x[0], so n must be at least 1; isSourceConstant returns before calling this for
        // length 0.
        const auto first = x[0];
        int differs = 0;
        // OR-ing every difference, rather than breaking out early, lets the loop vectorise. A NaN
        // anywhere makes the run non-constant when n > 1.
        for (size_t i = 1; i < n; ++i)
            differs |= (x[i] != first) ? 1 : 0;
        return differs == 0;
    }
} // namespace

ModulationManager::ModulationManager (juce::AudioProcessorValueTreeState& state, ModulationsConfiguration const& configurationToUse)
    : configuration (configurationToUse)
{
    // Only modes 1 and above have an assignation manager; without one, generateModulations calls
    // matrix->update instead.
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
    // One meter per destination, indexed by destination.
    for (int d = 0; d < numDestinations; ++d)
        dataSources.add (new MeterDataSource());

    // These tables, like dataSources, have one entry per destination; keptSources and its siblings
    // hold the snapshot written by keepAssignations.
    metered.assign ((size_t) numDestinations, false);
    keptSources.assign ((size_t) numDestinations, -1);
    keptMinima.assign ((size_t) numDestinations, 0.0f);
    keptMaxima.assign ((size_t) numDestinations, 0.0f);
    knownRanges.resize ((size_t) numDestinations);
    connected.assign ((size_t) numDestinations, false);
    connectedView = &connected;
    // One cache entry per source, used by isSourceConstant.
    constantSources.resize ((size_t) juce::jmax (0, configuration.numModulators));
}

ModulationManager::~ModulationManager() = default;

void ModulationManager::replaceModulationProcessor (std::unique_ptr<ModulatorInterface> newModulator)
{
    // A null modulator is ignored, and the current one stays.
    if (newModulator != nullptr)
        modulator = std::move (newModulator);
}

void ModulationManager::prepare (juce::dsp::ProcessSpec const& spec)
{
    auto working = spec;
    // In a mono configuration every part is prepared for one channel, whatever channel count the
    // spec gives.
    if (! configuration.stereo)
        working.numChannels = 1;

    if (modulator != nullptr)
        modulator->prepare (working);
    matrix->prepare (working);
    // Stops the change-count shortcut from skipping the next refresh.
    assignationsKept = false;

    // Work buffers are sized to the largest block, and fitToBuffer cuts every request to that
    // size.
    modulationBuffer.setSize ((int) working.numChannels, (int) working.maximumBlockSize);
    unipolarBuffer.setSize ((int) working.numChannels, (int) working.maximumBlockSize);

    meterChannels = 0;
    // Meters are prepared only with a positive sample rate and at least one channel. Otherwise
    // meterChannels stays 0 and every meter update writes 0.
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

    // A negative start, or one at or past the end of the buffer, leaves nothing to do.
    if (startSample < 0 || (size_t) startSample >= available)
        return false;

    // With 512 samples available, a start of 500 and a request for 64, the request is cut to 12.
    numSamples = juce::jmin (numSamples, available - (size_t) startSample);
    return numSamples > 0;
}

void ModulationManager::generateModulations (int numSamples)
{
    // Clamped to 0..buffer size, so a negative count becomes 0.
    auto n = (size_t) juce::jmax (0, juce::jmin (numSamples, modulationBuffer.getNumSamples()));
    jassert (numSamples <= modulationBuffer.getNumSamples());

    if (assignationManager != nullptr)
    {
        // Assignments that have not changed since they were last kept leave the matrix as it is.
        const auto changes = assignationManager->getChangeCount();
        // Refreshes unless assignments are held, or unless they were kept and the manager's count
        // still equals the kept one. A manager with no count (nullopt) refreshes on every block.
        if (! holdsAssignations() && ! (assignationsKept && changes.has_value() && *changes == keptChanges))
        {
            keepAssignations();
            // nullopt stores 0, which never matters, because a missing count never takes the
            // shortcut.
            keptChanges = changes.value_or (0);
            assignationManager->updateMatrix (matrix.get());
            updateConnected();
        }
    }
    else
    {
        // With no assignation manager, the matrix refreshes itself on every block.
        matrix->update();
        updateConnected();
    }

    if (modulator != nullptr)
        modulator->generate ((int) n);

    // The source blocks are new: what was known about them is stale.
    for (auto& info : constantSources)
        info.length = 0;

    // Meters run only when there is an assignation manager and they are active.
    if (assignationManager == nullptr || ! metersActive)
        return;

    // Reads and clears the restart flag in one step, so a restart applies to one block only.
    const bool restart = std::exchange (metersRestart, false);
    if (modulationReplace)
    {
        updateReplaceMeters (n, restart);
        return;
    }

    if (restart)
        for (auto* source : dataSources)
            source->getEnvelope().reset();
    // metered keeps a destination that several sources or slots name from being generated and
    // metered twice in one block.
    std::fill (metered.begin(), metered.end(), false);

    for (int m = 0; m < configuration.numModulators; ++m)
    {
        for (auto d : assignationManager->getModulatorAssignations (m))
        {
            if (d < 0 || (size_t) d >= metered.size() || metered[(size_t) d])
                continue;

            metered[(size_t) d] = true;
            // Each metered destination is generated at offset 0 into the shared work buffer,
            // overwriting the previous one, so it is metered at once.
            updateMeter (d, generateModulationRegular (d, n, 0));
        }
    }
}

void ModulationManager::keepAssignations()
{
    for (size_t d = 0; d < keptSources.size(); ++d)
    {
        // Snapshot of every destination's source, minimum and maximum; sourceOf, minimumOf and
        // maximumOf read it while assignments are held.
        keptSources[d] = assignationManager->getAssignation ((int) d);
        keptMinima[d] = assignationManager->getMin ((int) d);
        keptMaxima[d] = assignationManager->getMax ((int) d);
    }
    assignationsKept = true;
}

void ModulationManager::updateConnected() noexcept
{
    // connected[d] mirrors hasAmount and is refreshed only together with the matrix, so
    // modulateSmoothParameter can skip unconnected destinations without scanning their rows.
    for (size_t d = 0; d < connected.size(); ++d)
        connected[d] = hasAmount ((int) d);
}

int ModulationManager::sourceOf (int destination) const
{
    // Returns -1 with no manager. Held assignments come from the snapshot; otherwise they come
    // straight from the manager.
    if (assignationManager == nullptr)
        return -1;
    if (holdsAssignations())
        return destination >= 0 && (size_t) destination < keptSources.size() ? keptSources[(size_t) destination] : -1;
    return assignationManager->getAssignation (destination);
}

float ModulationManager::minimumOf (int destination) const
{
    if (holdsAssignations())
        return destination >= 0 && (size_t) destination < keptMinima.size() ? keptMinima[(size_t) destination] : 0.0f;
    return assignationManager->getMin (destination);
}

float ModulationManager::maximumOf (int destination) const
{
    if (holdsAssignations())
        return destination >= 0 && (size_t) destination < keptMaxima.size() ? keptMaxima[(size_t) destination] : 0.0f;
    return assignationManager->getMax (destination);
}

void ModulationManager::setMetersActive (bool shouldBeActive) noexcept
{
    // Only a switch from off to on requests a restart; staying on does not.
    if (shouldBeActive && ! metersActive)
        metersRestart = true;
    metersActive = shouldBeActive;
}

void ModulationManager::updateMeter (int destination, juce::dsp::AudioBlock<float> modulation)
{
    // OwnedArray's operator[] returns nullptr for a bad index, so an unknown destination is
    // ignored.
    auto* source = dataSources[destination];
    if (source == nullptr)
        return;

    // Maps modulation from -1..1 onto 0..1 in place, so -0.5 becomes 0.25. This overwrites the
    // work buffer, so the block no longer holds the modulation afterwards.
    modulation.add (1.0f).multiplyBy (0.5f);

    // Limited to the channels the meters were prepared for.
    const auto channels = juce::jmin ((int) modulation.getNumChannels(), meterChannels);
    const auto samples = modulation.getNumSamples();
    float last = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = modulation.getChannelPointer ((size_t) ch);
        for (size_t i = 0; i < samples; ++i)
            last = source->processSample (ch, x[i]);
    }

    // The meter value is the last output of the last channel; if nothing was processed it is 0.
    source->value.exchange (channels > 0 && samples > 0 ? last : 0.0f);
}

bool ModulationManager::isSourceConstant (int source, const float* data, size_t start, size_t length)
{
    // An empty run is never constant, which also keeps isConstant from reading x[0].
    if (length == 0)
        return false;

    // A source with no cache entry, such as the -1 that callers pass for every channel after the
    // first, is checked each time.
    if (source < 0 || (size_t) source >= constantSources.size())
        return isConstant (data, length);

    auto& info = constantSources[(size_t) source];
    // A hit needs the same pointer, start and length. generateModulations sets every length to 0
    // on each block, so no cache entry carries over into the next block.
    if (info.length != length || info.start != start || info.data != data)
    {
        info.data = data;
        info.start = start;
        info.length = length;
        info.constant = isConstant (data, length);
    }
    return info.constant;
}

void ModulationManager::updateReplaceMeters (size_t numSamples, bool restart)
{
    // Same levels as generating each destination into the work buffer and metering it, without
    // the buffer: an unassigned destination's meter input is the constant 0.5, an assigned one's
    // the source scaled into min..max; a constant input on a settled meter costs nothing.
    const auto available = (size_t) modulationBuffer.getNumSamples();
    const auto n = juce::jmin (numSamples, available);
    const auto blockChannels = (size_t) modulationBuffer.getNumChannels();
    const auto channels = juce::jmin ((int) blockChannels, meterChannels);

    for (int d = 0; d < dataSources.size(); ++d)
    {
        auto* source = dataSources.getUnchecked (d);

        // With nothing to process, the meter reads 0.
        if (n == 0 || channels <= 0)
        {
            source->value.exchange (0.0f);
            continue;
        }

        auto& envelope = source->getEnvelope();
        const int a = sourceOf (d);
        float last = 0.0f;

        // Without a valid source, the meter input is meterInput(0) = 0.5 on every channel, fed in
        // as one constant run.
        if (a < 0 || a >= configuration.numModulators || modulator == nullptr)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                if (restart)
                    envelope.setState (ch, meterInput (0.0f));
                last = envelope.processConstant (ch, meterInput (0.0f), n);
            }

            source->value.exchange (last);
            continue;
        }

        const auto min = minimumOf (d);
        const auto max = maximumOf (d);
        // A minimum above the maximum gives a negative span and inverts the direction.
        const auto span = max - min;

        // Read from offset 0, because the meters always cover the whole block.
        auto block = modulator->getModulationBlock (a, (int) n, 0);
        const auto sourceChannels = juce::jmin (blockChannels, block.getNumChannels());
        const auto sourceSamples = juce::jmin (n, block.getNumSamples());

        for (int ch = 0; ch < channels; ++ch)
        {
            // Channels the source lacks get count 0 and are treated as zeros.
            const float* x = (size_t) ch < sourceChannels ? block.getChannelPointer ((size_t) ch) : nullptr;
            const auto count = x != nullptr ? sourceSamples : 0;

            if (restart)
                envelope.setState (ch, meterInput (scaled (count > 0 ? x[0] : 0.0f, span, min)));

            if (count == 0)
            {
                // With min = 0.2 and max = 0.8, an input of 0 scales to 0.2, which gives a meter
                // input of 0.6.
                last = envelope.processConstant (ch, meterInput (scaled (0.0f, span, min)), n);
            }
            else if (count == n && isSourceConstant (ch == 0 ? a : -1, x, 0, n))
            {
                // A constant source covering the full block is fed to the envelope as a single
                // run.
                last = envelope.processConstant (ch, meterInput (scaled (x[0], span, min)), n);
            }
            else
            {
                for (size_t i = 0; i < count; ++i)
                    last = envelope.processSample (ch, meterInput (scaled (x[i], span, min)));
                // When the source block is short, the rest is fed as a scaled 0, matching the
                // zeros a cleared buffer would hold.
                if (count < n)
                    last = envelope.processConstant (ch, meterInput (scaled (0.0f, span, min)), n - count);
            }
        }

        source->value.exchange (last);
    }
}

juce::dsp::AudioBlock<float> ModulationManager::generateModulationReplace (int destination, size_t numSamples, int startSample)
{
    if (! fitToBuffer (numSamples, startSample))
        return {};

    // The block lives in the shared work buffer, so the next generate call overwrites the returned
    // data.
    auto block = juce::dsp::AudioBlock<float> (modulationBuffer).getSubBlock ((size_t) startSample, numSamples);
    // Cleared first, so a destination with no source returns zeros. Channels and samples the
    // source lacks stay 0 until the scaling turns them into the minimum.
    block.clear();

    const int a = sourceOf (destination);
    if (a < 0 || a >= configuration.numModulators || modulator == nullptr)
        return block;

    const auto min = minimumOf (destination);
    const auto max = maximumOf (destination);

    auto source = modulator->getModulationBlock (a, (int) numSamples, startSample);
    const auto channels = juce::jmin (block.getNumChannels(), source.getNumChannels());
    const auto samples = juce::jmin (numSamples, source.getNumSamples());

    for (size_t ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::copy (block.getChannelPointer (ch), source.getChannelPointer (ch), (int) samples);

    // 0 gives the minimum and 1 the maximum; a minimum above the maximum inverts the direction.
    block.multiplyBy (max - min).add (min);
    // With min = 0.2 and max = 0.8, a source value of 0.5 gives 0.5 and a value of 1 gives 0.8.
    sanitise (block);
    return block;
}

juce::dsp::AudioBlock<float> ModulationManager::generateModulationRegular (int destination, size_t numSamples, int startSample)
{
    if (! fitToBuffer (numSamples, startSample))
        return {};

    auto block = juce::dsp::AudioBlock<float> (modulationBuffer).getSubBlock ((size_t) startSample, numSamples);
    block.clear();

    // No sources, no modulator, or a destination with no matrix row: the block stays zero.
    if (configuration.numModulators < 1 || modulator == nullptr || (size_t) destination >= matrix->amounts.size())
        return block;

    auto unipolar = juce::dsp::AudioBlock<float> (unipolarBuffer).getSubBlock ((size_t) startSample, numSamples);
    const auto& amounts = matrix->amounts[(size_t) destination];
    const auto& flags = matrix->bipolar[(size_t) destination];

    for (int m = 0; m < configuration.numModulators; ++m)
    {
        // A row shorter than numModulators ends the sum early.
        if ((size_t) m >= amounts.size() || (size_t) m >= flags.size())
            break;

        const auto amount = amounts[(size_t) m];
        auto source = modulator->getModulationBlock (m, (int) numSamples, startSample);
        const auto sourceChannels = source.getNumChannels();
        const auto samples = juce::jmin (numSamples, source.getNumSamples());

        if (sourceChannels == 0)
            continue;

        // Bipolar: the source is added as it is, times the amount. Channels beyond the source's
        // last one reuse that last channel.
        if (flags[(size_t) m])
        {
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                juce::FloatVectorOperations::addWithMultiply (block.getChannelPointer (ch),
                                                              source.getChannelPointer (juce::jmin (ch, sourceChannels - 1)),
                                                              amount, (int) samples);
        }
        else
        {
            // Unipolar: the source is moved from -1..1 onto 0..1 as 0.5 + 0.5 × x and then scaled
            // by the amount. An x of -1 adds 0, and an x of 1 adds the full amount.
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
    // In replace mode with a manager, a destination counts as modulated whenever it has a source,
    // whatever the matrix amounts say.
    if (modulationReplace && assignationManager != nullptr)
        return sourceOf (destination) >= 0;

    return configuration.numModulators >= 1 && hasAmount (destination);
}

bool ModulationManager::modulateSmoothParameter (juce::dsp::AudioBlock<float>& block,
                                                 int startSample,
                                                 int destination,
                                                 const juce::NormalisableRange<float>& range)
{
    if (configuration.numModulators < 1 || block.getNumChannels() == 0)
        return false;

    // dataSources and connected share the destination count, so this single check also covers the
    // connected lookup below.
    if (! zod::parameters::detail::isValidIndex (destination, (size_t) dataSources.size()))
        return false;

    // An unconnected destination keeps its block untouched and returns false.
    if (! connected[(size_t) destination])
        return false;

    // Mono: only channel 0 is modulated, and it is copied to the other channels at the end.
    const auto numChannels = configuration.stereo ? block.getNumChannels() : (size_t) 1;
    // When the first two samples differ, the block counts as ramping and every sample is
    // converted; otherwise one value from the first sample is used for the whole block.
    const bool ramping = block.getNumSamples() >= 2 && block.getSample (0, 1) != block.getSample (0, 0);
    auto numSamples = block.getNumSamples();

    if (modulationReplace)
    {
        // A destination whose source went away since the matrix was built keeps its own values;
        // an empty modulation here would force the control to the start of its range.
        const int a = sourceOf (destination);
        if (a < 0 || a >= configuration.numModulators || modulator == nullptr)
            return false;

        if (! fitToBuffer (numSamples, startSample))
            return false;

        writeReplaceModulation (block, numChannels, destination, a, numSamples, startSample, range);
    }
    else
    {
        auto modulation = generateModulationRegular (destination, numSamples, startSample);
        if (modulation.getNumSamples() == 0)
            return false;

        // Only the first numChannels channels are passed, so in mono the remaining channels are
        // left to the copy below.
        modulateParameter (block.getSubsetChannelBlock (0, numChannels), modulation, range, ramping);
    }

    if (! configuration.stereo)
        for (size_t ch = 1; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer (ch), block.getChannelPointer (0), (int) block.getNumSamples());

    return true;
}

ModulationManager::Conversion ModulationManager::conversionFor (int destination, const juce::NormalisableRange<float>& range)
{
    // A destination without a cache entry is always converted sample by sample.
    if (destination < 0 || (size_t) destination >= knownRanges.size())
        return Conversion::perSample;

    auto& known = knownRanges[(size_t) destination];
    // A hit needs the same range object with the same start, end and skew fields as last time.
    if (known.range == &range && known.start == range.start && known.end == range.end && known.skew == range.skew
        && known.symmetricSkew == range.symmetricSkew)
        return known.conversion;

    // Any miss resets the entry to per-sample before the tests run again.
    known = { &range, range.start, range.end, range.skew, range.symmetricSkew, Conversion::perSample };
    // Skewed ranges stay per-sample.
    if (range.skew != 1.0f || range.symmetricSkew)
        return known.conversion;

    // Without custom functions an unskewed range is start + (end - start) x p; one with them is told
    // apart by its results.
    known.conversion = Conversion::linear;
    // Tests controlInterval + 1 evenly spaced proportions. Any bitwise mismatch with the linear
    // formula means the range has custom functions, so control-rate interpolation is chosen.
    for (int k = 0; k <= controlInterval; ++k)
    {
        const auto p = (float) k / (float) controlInterval;
        const auto linear = range.start + (range.end - range.start) * p;
        const auto converted = range.convertFrom0to1 (p);
        if (std::memcmp (&linear, &converted, sizeof (float)) != 0)
            known.conversion = Conversion::controlRate;
    }
    return known.conversion;
}

void ModulationManager::convertLinear (float* values, size_t numSamples, const juce::NormalisableRange<float>& range) noexcept
{
    // convertFrom0to1 without custom functions or skew: the same two operations, so the same bits.
    const auto start = range.start, span = range.end - range.start;
    size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto vStart = _mm_set1_ps (start), vSpan = _mm_set1_ps (span);
    // Groups of four go through SIMD and the rest one by one; both compute start + span × value in
    // that order.
    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (values + i, _mm_add_ps (vStart, _mm_mul_ps (vSpan, _mm_loadu_ps (values + i))));
#endif
    for (; i < numSamples; ++i)
        values[i] = start + span * values[i];
}

void ModulationManager::convertAtControlRate (float* values, size_t numSamples, const juce::NormalisableRange<float>& range) noexcept
{
    if (numSamples == 0)
        return;

    // Exact at every controlInterval-th sample and at the last, straight lines in between: the sources
    // move smoothly (ramps across each block), and the conversion's curve bends little over a few samples.
    auto from = range.convertFrom0to1 (values[0]);
    values[0] = from;
    // Each pass converts one end point exactly and fills the samples in between with a line from
    // the previous point. With 20 samples and an interval of 8, the exact samples are 0, 8, 16 and
    // 19.
    for (size_t start = 0; start + 1 < numSamples;)
    {
        // The last segment is cut short at the final sample.
        const auto end = juce::jmin (start + (size_t) controlInterval, numSamples - 1);
        const auto to = range.convertFrom0to1 (values[end]);
        // end is past start whenever controlInterval is at least 1, so the division has a non-zero
        // divisor.
        const auto step = (to - from) / (float) (end - start);
        for (size_t i = start + 1; i < end; ++i)
            values[i] = from + step * (float) (i - start);
        values[end] = to;
        from = to;
        start = end;
    }
}

void ModulationManager::writeReplaceModulation (juce::dsp::AudioBlock<float>& block,
                                                size_t numChannels,
                                                int destination,
                                                int source,
                                                size_t numSamples,
                                                int startSample,
                                                const juce::NormalisableRange<float>& range)
{
    // The replace generation, the clamp and the conversion into the range, sample by sample as the
    // block operations would do them, written straight into the parameter block; a constant source
    // is converted once.
    const auto min = minimumOf (destination);
    const auto max = maximumOf (destination);
    const auto span = max - min;

    auto sourceBlock = modulator->getModulationBlock (source, (int) numSamples, startSample);
    const auto workChannels = (size_t) modulationBuffer.getNumChannels();
    const auto sourceChannels = juce::jmin (workChannels, sourceBlock.getNumChannels());
    const auto sourceSamples = juce::jmin (numSamples, sourceBlock.getNumSamples());
    // Channels are capped by the work buffer's channel count, as they would be on the generated
    // path.
    const auto channels = juce::jmin (numChannels, workChannels);
    const auto samples = juce::jmin (block.getNumSamples(), numSamples);

    // Clamps to 0..1, then applies the range's own conversion, for a single value.
    auto toRange = [&range, span, min] (float x) { return range.convertFrom0to1 (replaceProportion (x, span, min)); };

    for (size_t ch = 0; ch < channels; ++ch)
    {
        const float* x = ch < sourceChannels ? sourceBlock.getChannelPointer (ch) : nullptr;
        const auto count = x != nullptr ? sourceSamples : 0;
        auto* out = block.getChannelPointer (ch);

        if (count == 0)
        {
            // A missing source channel is filled with the conversion of a scaled 0: the minimum,
            // clamped to 0..1.
            zod::dsp::fillValues (out, toRange (0.0f), samples);
        }
        else if (count == numSamples && isSourceConstant (ch == 0 ? source : -1, x, (size_t) startSample, count))
        {
            zod::dsp::fillValues (out, toRange (x[0]), samples);
        }
        else
        {
            // The range's kind is cached per destination; see conversionFor.
            const auto conversion = conversionFor (destination, range);
            if (conversion == Conversion::perSample)
            {
                // Past the end of the source, x is read as 0, as in the cleared work buffer.
                for (size_t i = 0; i < samples; ++i)
                    out[i] = toRange (i < count ? x[i] : 0.0f);
                continue;
            }

            // The clamped proportions first, then their conversion over the whole block.
            replaceProportions (x, count, out, samples, span, min);
            // The linear path gives exactly the results of convertFrom0to1; the control-rate path
            // is exact only at its sample points.
            if (conversion == Conversion::linear)
                convertLinear (out, samples, range);
            else
                convertAtControlRate (out, samples, range);
        }
    }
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

    // Ramping: channel 0 only. Each sample is moved to 0..1, shifted by its offset, clamped and
    // converted back. In a linear 0..100 range, a value of 40 with an offset of 0.25 gives 65.
    if (ramping)
    {
        for (size_t k = 0; k < length; ++k)
            first[k] = range.convertFrom0to1 (clampUnit (range.convertTo0to1 (first[k]) + offsets[k]));
        return;
    }

    // Not ramping: the position of the first sample becomes the base value on every channel.
    const auto u = range.convertTo0to1 (first[0]);
    parameter.fill (u);

    // Each channel adds its own modulation channel; parameter channels with no matching modulation
    // channel keep only the base.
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
    // Returns null for an unknown destination.
    return destination >= 0 && destination < dataSources.size() ? dataSources.getUnchecked (destination) : nullptr;
}

} // namespace zod::synth
