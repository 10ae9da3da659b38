#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include "framework/MeterDataSource.h"
#include "framework/zod_parameters/ProcessorParameters.h"
#include "framework/zod_synth/AssignationManager.h"
#include "framework/zod_synth/ModulationMatrix.h"
#include "framework/zod_synth/ModulationsConfiguration.h"
#include "framework/zod_synth/ModulatorInterface.h"

#include <memory>
#include <vector>

namespace zod::synth
{

// Where meters find the level of one modulation destination.
class DataSourceInterface
{
public:
    virtual ~DataSourceInterface() = default;
    // Null outside 0 .. numDestinations - 1.
    virtual const MeterDataSource* getDataSource (int destination) const = 0;
};

// Runs the modulation engine on the audio thread: once per block it brings the assignments into
// the matrix, lets the source compute its signals and feeds one meter per destination; on request
// it overwrites a binding's smoothed block with the destination's modulated values.
class ModulationManager : public zod::parameters::ModulationManagerInterface,
                          public DataSourceInterface
{
public:
    // Destinations whose ranges convert through custom functions are converted exactly every this many
    // samples and interpolated in between.
    static constexpr int controlInterval = 16;

    ModulationManager (juce::AudioProcessorValueTreeState& state, ModulationsConfiguration const& configuration);
    ~ModulationManager() override;

    // Takes the source over; a null source is ignored and the installed one stays.
    void replaceModulationProcessor (std::unique_ptr<ModulatorInterface> newModulator);
    void setModulationReplaceParameter (bool shouldReplace) noexcept { modulationReplace = shouldReplace; }
    bool isModulationReplace() const noexcept { return modulationReplace; }

    void prepare (juce::dsp::ProcessSpec const& spec) override;
    // Once per block, before any modulated parameter of that block is read.
    void generateModulations (int numSamples);
    // Audio thread. While held, the modulations keep the assignments (sources, minima and maxima) of
    // the last block generated before the hold, whatever the parameters say meanwhile; released, they
    // follow the parameters again from the next block on, kept afresh whatever the change count says
    // (a block that kept them as a change began may have read values older than the count it saw). An
    // owner holds them while it fades out before applying a whole new state at once.
    void setAssignationsHeld (bool shouldHold) noexcept
    {
        if (assignationsHeld && ! shouldHold)
            assignationsKept = false;
        assignationsHeld = shouldHold;
    }
    // Audio thread. The destinations' meters run only while something shows them; off, they keep
    // their last values. Switched on again they start from the level of their next block's first
    // sample, as if that level had held all along.
    void setMetersActive (bool shouldBeActive) noexcept;

    bool isModulated (int destination) override;
    bool modulateSmoothParameter (juce::dsp::AudioBlock<float>& block,
                                  int startSample,
                                  int destination,
                                  const juce::NormalisableRange<float>& range) override;

    const MeterDataSource* getDataSource (int destination) const override;

    ModulatorInterface* getModulator() const noexcept { return modulator.get(); }
    ModulationMatrix* getMatrix() const noexcept { return matrix.get(); }
    // Null in the weight-matrix mode.
    AssignationManagerInterface* getAssignationManager() const noexcept { return assignationManager.get(); }
    ModulationsConfiguration const& getConfiguration() const noexcept { return configuration; }

    // The additive modulation of a parameter block, in the range's normalised space.
    static void modulateParameter (juce::dsp::AudioBlock<float> parameter,
                                   juce::dsp::AudioBlock<float> modulation,
                                   juce::NormalisableRange<float> const& range,
                                   bool ramping);

private:
    juce::dsp::AudioBlock<float> generateModulationReplace (int destination, size_t numSamples, int startSample);
    juce::dsp::AudioBlock<float> generateModulationRegular (int destination, size_t numSamples, int startSample);
    void updateMeter (int destination, juce::dsp::AudioBlock<float> modulation);
    void updateReplaceMeters (size_t numSamples, bool restart);
    // The replace modulation of one destination, from a known valid source, into a parameter block.
    void writeReplaceModulation (juce::dsp::AudioBlock<float>& block, size_t numChannels, int destination, int source,
                                 size_t numSamples, int startSample, const juce::NormalisableRange<float>& range);
    // Whether samples start .. start + length - 1 of a source block hold one value; remembered per
    // source (channel 0) until the source generates again.
    bool isSourceConstant (int source, const float* data, size_t start, size_t length);
    bool hasAmount (int destination) const;
    // hasAmount of every destination, after the matrix changed.
    void updateConnected() noexcept;

    // How a destination's range turns 0 .. 1 into its own units: a plain range linearly, exactly per
    // sample; a power-skewed one (times) per sample through the range, since a delay time's last bit
    // moves its echo audibly in a null test; any other (custom functions: frequencies) at control rate,
    // interpolated per sample in between.
    enum class Conversion { linear, perSample, controlRate };
    Conversion conversionFor (int destination, const juce::NormalisableRange<float>& range);
    // The replace modulation's 0 .. 1 values of numSamples into out, converted into the range.
    static void convertLinear (float* values, size_t numSamples, const juce::NormalisableRange<float>& range) noexcept;
    static void convertAtControlRate (float* values, size_t numSamples, const juce::NormalisableRange<float>& range) noexcept;
    // Cuts a request to the work buffers; false when nothing of it fits.
    bool fitToBuffer (size_t& numSamples, int startSample) const;

    // The assignments the audio thread uses: the parameters' own, or the kept ones while held.
    int sourceOf (int destination) const;
    float minimumOf (int destination) const;
    float maximumOf (int destination) const;
    void keepAssignations();
    bool holdsAssignations() const noexcept { return assignationsHeld && assignationsKept; }

    bool modulationReplace = false;
    bool assignationsHeld = false;
    bool assignationsKept = false;
    // One per destination, sized once: the assignments of the last block generated without a hold.
    zod::dsp::fork_free::Vector<int> keptSources;
    zod::dsp::fork_free::Vector<float> keptMinima;
    zod::dsp::fork_free::Vector<float> keptMaxima;
    // The assignment manager's change count when they were kept.
    uint32_t keptChanges = 0;
    // hasAmount per destination as of the matrix's last update; sized once.
    zod::dsp::fork_free::Vector<uint8_t> connected;
    bool metersActive = true;
    bool metersRestart = false;
    ModulationsConfiguration const& configuration;
    juce::OwnedArray<MeterDataSource> dataSources;
    std::unique_ptr<ModulatorInterface> modulator;
    std::unique_ptr<ModulationMatrix> matrix;
    std::unique_ptr<AssignationManagerInterface> assignationManager;
    zod::dsp::fork_free::AudioBuffer<float> modulationBuffer;
    zod::dsp::fork_free::AudioBuffer<float> unipolarBuffer;
    // Destinations already metered in this block by the additive path; sized once.
    zod::dsp::fork_free::Vector<bool> metered;
    int meterChannels = 0;

    struct ConstantSource
    {
        const float* data = nullptr;
        size_t start = 0, length = 0;
        bool constant = false;
    };
    // One per source, sized once.
    zod::dsp::fork_free::Vector<ConstantSource> constantSources;

    struct KnownRange
    {
        const juce::NormalisableRange<float>* range = nullptr;
        float start = 0.0f, end = 0.0f, skew = 0.0f;
        bool symmetricSkew = false;
        Conversion conversion = Conversion::perSample;
    };
    // One per destination, sized once; filled the first time each destination is converted.
    zod::dsp::fork_free::Vector<KnownRange> knownRanges;

    JUCE_DECLARE_NON_COPYABLE (ModulationManager)
};

} // namespace zod::synth
