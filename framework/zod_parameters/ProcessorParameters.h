#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/Samples.h"
#include "framework/zod_parameters/NonAudioParameters.h"
#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_parameters/ValueText.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace zod::parameters
{

// How a parameter binding reaches the modulation engine.
class ModulationManagerInterface
{
public:
    virtual ~ModulationManagerInterface() = default;

    virtual bool isModulated (int destination) = 0;
    // Overwrites the block in place with the destination's modulated values, in the range's own units.
    // Returns false, leaving the block untouched, when the destination is not modulated.
    virtual bool modulateSmoothParameter (juce::dsp::AudioBlock<float>& block,
                                          int startSample,
                                          int destination,
                                          const juce::NormalisableRange<float>& range) = 0;
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;

    // Audio thread: false where modulateSmoothParameter would leave the destination's block untouched
    // for want of any connection, so that a binding can skip the call.
    bool mayModulate (int destination) const noexcept
    {
        return connectedView == nullptr
               || (destination >= 0 && (size_t) destination < connectedView->size() && (*connectedView)[(size_t) destination]);
    }

protected:
    // Per destination, whether it has a connection now (one byte each, so a read is one load);
    // null lets every destination through.
    const zod::dsp::fork_free::Vector<uint8_t>* connectedView = nullptr;
};

namespace detail
{
    // Stand-ins for a section without an enumeration of some kind, distinct so overloads stay apart.
    enum class NoSliders : int {};
    enum class NoBooleans : int {};
    enum class NoChoices : int {};

    // A section names its enumerations SliderEnum/BooleansEnum/ChoicesEnum, or plainly Sliders/Booleans/Choices.
    template <typename T, typename = void> struct PlainSliders { using type = NoSliders; };
    template <typename T> struct PlainSliders<T, std::void_t<typename T::Sliders>> { using type = typename T::Sliders; };
    template <typename T, typename = void> struct SlidersOf { using type = typename PlainSliders<T>::type; };
    template <typename T> struct SlidersOf<T, std::void_t<typename T::SliderEnum>> { using type = typename T::SliderEnum; };

    template <typename T, typename = void> struct PlainBooleans { using type = NoBooleans; };
    template <typename T> struct PlainBooleans<T, std::void_t<typename T::Booleans>> { using type = typename T::Booleans; };
    template <typename T, typename = void> struct BooleansOf { using type = typename PlainBooleans<T>::type; };
    template <typename T> struct BooleansOf<T, std::void_t<typename T::BooleansEnum>> { using type = typename T::BooleansEnum; };

    template <typename T, typename = void> struct PlainChoices { using type = NoChoices; };
    template <typename T> struct PlainChoices<T, std::void_t<typename T::Choices>> { using type = typename T::Choices; };
    template <typename T, typename = void> struct ChoicesOf { using type = typename PlainChoices<T>::type; };
    template <typename T> struct ChoicesOf<T, std::void_t<typename T::ChoicesEnum>> { using type = typename T::ChoicesEnum; };

    // Bounds test for caller-supplied indices: asserts in debug builds, refuses in release builds.
    inline bool isValidIndex (int index, size_t size) noexcept
    {
        const bool valid = index >= 0 && (size_t) index < size;
        jassert (valid);
        return valid;
    }

    // Sync division index to note length in quarter notes; anything outside the table is held at its ends.
    inline float clampToFactorIndex (float v) noexcept
    {
        const auto last = (float) (sync_divisions::factors.size() - 1);
        return v >= 0.0f ? (v <= last ? v : last) : 0.0f;
    }
} // namespace detail

// Binds one instance of a section to the parameter tree. Change notifications, on any thread,
// only raise an atomic flag per parameter; the audio thread consumes the flag when it next reads
// the parameter and starts one linear ramp towards the value current at that moment.
template <typename T>
class ProcessorParameters : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using SliderEnum = typename detail::SlidersOf<T>::type;
    using BooleansEnum = typename detail::BooleansOf<T>::type;
    using ChoicesEnum = typename detail::ChoicesOf<T>::type;
    using Block = juce::dsp::AudioBlock<float>;

    ProcessorParameters (const ProcessorDescriptor& descriptorToBind,
                         juce::AudioProcessorValueTreeState& stateToBind,
                         juce::AudioProcessorValueTreeState::Listener* extraListenerToAdd,
                         const juce::String& idSuffix,
                         ModulationManagerInterface* modulationManagerToUse)
        : suffix (idSuffix),
          descriptor (&descriptorToBind),
          sliderFlags (descriptorToBind.sliders.size()),
          booleanFlags (descriptorToBind.booleans.size()),
          choiceFlags (descriptorToBind.choices.size()),
          modulationManager (modulationManagerToUse),
          state (&stateToBind),
          extraListener (extraListenerToAdd)
    {
        for (auto& flag : sliderFlags)
            flag.store (true);
        for (auto& flag : booleanFlags)
            flag.store (true);
        for (auto& flag : choiceFlags)
            flag.store (true);

        const int instance = suffix.isEmpty() ? 0 : suffix.getIntValue();
        if (instance >= 0 && (size_t) instance < descriptor->modulationIndices.size())
            modulationRow = &descriptor->modulationIndices[(size_t) instance];

        sliderSmoothers.resize (descriptor->sliders.size());
        sliderDestinations.reserve (descriptor->sliders.size());
        for (size_t k = 0; k < descriptor->sliders.size(); ++k)
            sliderDestinations.push_back (modulationManager != nullptr ? getModulationDestination ((SliderEnum) (int) k) : -1);
        booleanSmoothers.resize (descriptor->booleans.size());
        forcedSliderValues = std::vector<std::atomic<float>> (descriptor->sliders.size());
        forcedBooleanValues = std::vector<std::atomic<bool>> (descriptor->booleans.size());

        for (const auto& slider : descriptor->sliders)
            sliderParameters.push_back (dynamic_cast<juce::AudioParameterFloat*> (bind (slider.id, sliderIds)));
        for (const auto& boolean : descriptor->booleans)
            booleanParameters.push_back (dynamic_cast<juce::AudioParameterBool*> (bind (boolean.id, booleanIds)));
        for (const auto& choice : descriptor->choices)
            choiceParameters.push_back (dynamic_cast<juce::AudioParameterChoice*> (bind (choice.id, choiceIds)));

        // Only once every ID is in place: a notification may arrive from another thread at once.
        for (auto* ids : { &sliderIds, &booleanIds, &choiceIds })
        {
            for (const auto& id : *ids)
            {
                if (state->getParameter (id) == nullptr)
                    continue;
                if (extraListener != nullptr)
                    state->addParameterListener (id, extraListener);
                state->addParameterListener (id, this);
            }
        }

        auto nonAudio = state->state.getOrCreateChildWithName (sNonAudioParametersId, nullptr);
        for (auto value : descriptor->intValues)
        {
            value.id = fullId (value.id);
            addNonAudioParameter (nonAudio, value);
            nonAudioManagers.add (new NonAudioParameterManager (*state, value.id));
        }
    }

    ~ProcessorParameters() override { removeListeners(); }

    // Any thread. Compares against the IDs kept at construction, so nothing is built or allocated here.
    void parameterChanged (const juce::String& parameterID, float newValue) override
    {
        for (size_t i = 0; i < sliderIds.size(); ++i)
            if (sliderIds[i] == parameterID)
                return floatChanged ((int) i, newValue);

        for (size_t i = 0; i < booleanIds.size(); ++i)
            if (booleanIds[i] == parameterID)
                return booleanChanged ((int) i, newValue);

        for (size_t i = 0; i < choiceIds.size(); ++i)
            if (choiceIds[i] == parameterID)
                return choiceChanged ((int) i, newValue);
    }

    virtual void floatChanged (int index, float) { raise (sliderFlags, index); }
    virtual void booleanChanged (int index, float) { raise (booleanFlags, index); }
    virtual void choiceChanged (int index, float) { raise (choiceFlags, index); }

    virtual float getParameter (SliderEnum i) const
    {
        auto* p = getSliderParameter ((int) i);
        return p != nullptr ? p->get() : 0.0f;
    }

    virtual bool getParameter (BooleansEnum i) const
    {
        auto* p = getBooleanParameter ((int) i);
        return p != nullptr && p->get();
    }

    virtual int getParameter (ChoicesEnum i) const
    {
        auto* p = getChoiceParameter ((int) i);
        return p != nullptr ? p->getIndex() : 0;
    }

    virtual int getChoiceIndex (ChoicesEnum i) const
    {
        auto* p = getChoiceParameter ((int) i);
        return p != nullptr ? p->getIndex() : 0;
    }

    // Reads the parameter object itself, in every kind of binding.
    virtual juce::String getChoiceName (ChoicesEnum i) const
    {
        auto* p = getChoiceParameter ((int) i);
        return p != nullptr ? p->getCurrentChoiceName() : juce::String();
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        for (auto& s : sliderSmoothers)
            s.prepare (spec);
        for (auto& s : booleanSmoothers)
            s.prepare (spec);
    }

    // Audio thread. Consumes the slider's change flag; a set flag re-targets the ramp.
    zod::dsp::LinearSmoothedBuffer<float>& getSmoothParameterBuffer (SliderEnum i)
    {
        const int index = (int) i;
        // One flag per smoother: the flags' count is the smoothers' without a division by their size.
        if (! detail::isValidIndex (index, sliderFlags.size()))
            return fallbackSmoother;

        auto& smoother = sliderSmoothers[(size_t) index];
        if (takeForcedValues() && takeFlag (sliderFlags[(size_t) index]))
            retarget (smoother, i);
        return smoother;
    }

    // Audio thread. The same for a boolean, ramping between 0 and 1.
    void updateSmoothParameterBuffer (BooleansEnum i)
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, booleanSmoothers.size()))
            return;

        if (takeForcedValues() && takeFlag (booleanFlags[(size_t) index]))
            booleanSmoothers[(size_t) index].setTargetValue (getParameter (i) ? 1.0f : 0.0f);
    }

    zod::dsp::LinearSmoothedBuffer<float>& getSmoothBooleanBuffer (BooleansEnum i)
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, booleanSmoothers.size()))
            return fallbackSmoother;
        takeForcedValues();
        return booleanSmoothers[(size_t) index];
    }

    bool consumeChoiceChanged (ChoicesEnum i)
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, choiceFlags.size()))
            return false;
        return takeForcedValues() && takeFlag (choiceFlags[(size_t) index]);
    }

    // Audio thread. While held, values handed over (handOverForcedValues) wait until
    // takeHeldForcedValues(): an owner that must not hear its smoothers jump takes them at a moment of
    // its choosing, such as when its output is silent.
    void setForcedValuesHeld (bool shouldHold) noexcept { forcedValuesHeld = shouldHold; }

    // True when there were values to take. Ramping, the smoothers move to the values over their ramps
    // instead of resting on them at once.
    bool takeHeldForcedValues (bool ramping = false) noexcept { return takeForcedValuesNow (ramping); }

    // Audio thread: whether a hand-over waits for the owner that holds it.
    bool hasHeldForcedValues() const noexcept
    {
        return forcedValuesHeld && forcedSequence.load (std::memory_order_acquire) != takenForcedSequence;
    }

    // Smoothed and, with a modulation manager, modulated values of a slider: a view into the
    // slider's own buffer, valid until the next read of the same slider or the next prepare. One copy
    // for all readers: inlined into each, the copies would cost more in instruction-cache misses than
    // the calls.
    __attribute__ ((noinline)) Block getModulated (SliderEnum i, size_t numSamples, int startSample)
    {
        auto block = getSmoothParameterBuffer (i).fillBlock (numSamples);

        const int destination = modulatedDestination (i);
        if (destination >= 0 && modulationManager->mayModulate (destination))
            modulationManager->modulateSmoothParameter (block, startSample, destination, descriptor->sliders[(size_t) (int) i].range);

        return block;
    }

    // What getModulated (i, numSamples, startSample) gives at its first sample (channel 0), with the
    // slider's ramp moved on by the whole block, for a reader that needs one value a block; 0 for an
    // empty block. Only the end of a ramp may differ from getModulated's, by the rounding of one step.
    float getModulatedFirst (SliderEnum i, size_t numSamples, int startSample)
    {
        auto& smoother = getSmoothParameterBuffer (i);
        auto block = smoother.fillBlock (numSamples > 0 ? 1 : 0);
        if (numSamples > 1)
            smoother.skip ((int) juce::jmin (numSamples - 1, (size_t) std::numeric_limits<int>::max()));

        // A modulated block's first sample depends only on the first sample of the source and of the
        // ramp, so a block of one gives it.
        const int destination = block.getNumSamples() > 0 ? modulatedDestination (i) : -1;
        if (destination >= 0 && modulationManager->mayModulate (destination))
            modulationManager->modulateSmoothParameter (block, startSample, destination, descriptor->sliders[(size_t) (int) i].range);

        return block.getNumChannels() > 0 && block.getNumSamples() > 0 ? block.getSample (0, 0) : 0.0f;
    }

    // Audio thread: every smoother rests on its parameter's current value and every slider and
    // boolean change flag is taken, as if the ramps had run all along: for a reader that comes back
    // after reading nothing for a while. Held values still wait for their owner.
    void restOnCurrentValues() noexcept
    {
        if (! takeForcedValues())
            return;

        for (size_t k = 0; k < sliderSmoothers.size() && k < sliderFlags.size(); ++k)
        {
            sliderFlags[k].exchange (false);
            sliderSmoothers[k].setCurrentAndTargetValue (getParameter ((SliderEnum) (int) k));
        }
        for (size_t k = 0; k < booleanSmoothers.size() && k < booleanFlags.size(); ++k)
        {
            booleanFlags[k].exchange (false);
            booleanSmoothers[k].setCurrentAndTargetValue (getParameter ((BooleansEnum) (int) k) ? 1.0f : 0.0f);
        }
    }

    // Whether a modulation source drives the slider now, so that its reads give the source's values.
    bool isModulatedNow (SliderEnum i)
    {
        const int destination = getModulationDestination (i);
        return modulationManager != nullptr && destination >= 0 && modulationManager->isModulated (destination);
    }

    // A sync-division slider as note lengths in quarter notes, interpolated between table entries.
    Block getSyncRatioBuffer (SliderEnum i, int numSamples) { return getSyncBuffer (i, numSamples, true, 1.0f); }

    // The same with the nearest table entry (halves away from zero), without interpolation.
    Block getSyncDiscreteBuffer (SliderEnum i, int numSamples) { return getSyncBuffer (i, numSamples, false, 1.0f); }

    // Either of the two, times `scale`.
    Block getSyncBuffer (SliderEnum i, int numSamples, bool interpolate, float scale)
    {
        auto block = getModulated (i, (size_t) juce::jmax (0, numSamples), 0);
        if (block.getNumChannels() == 0)
            return block;

        const auto& factors = sync_divisions::factors;
        auto* samples = block.getChannelPointer (0);
        const auto count = (int) block.getNumSamples();
        if (interpolate)
        {
            convertSyncBlock (samples, count, [&factors] (float value)
            {
                const auto v = detail::clampToFactorIndex (value);
                const auto k = (size_t) std::floor (v);
                return k + 1 < factors.size() ? factors[k] + (factors[k + 1] - factors[k]) * (v - (float) k) : factors[k];
            }, scale);
        }
        else
        {
            convertSyncBlock (samples, count, [&factors] (float value)
            { return factors[(size_t) std::round (detail::clampToFactorIndex (value))]; }, scale);
        }

        copyFirstChannelToOthers (block);
        return block;
    }

    // Converts a block of division indices in place into note lengths times `scale`; a division held
    // over the block (no ramp, no modulation moving it, the usual case) is converted once.
    template <typename Conversion>
    static void convertSyncBlock (float* samples, int numSamples, Conversion&& toQuarters, float scale) noexcept
    {
        if (numSamples > 0 && zod::dsp::heldOver (samples, numSamples))
        {
            juce::FloatVectorOperations::fill (samples, toQuarters (samples[0]) * scale, numSamples);
            return;
        }

        for (int n = 0; n < numSamples; ++n)
            samples[n] = toQuarters (samples[n]) * scale;
    }

    // A time in milliseconds per sample: the free time, or the synced note length at the host tempo.
    // Below 20 bpm, and without a usable tempo at all, the free time applies.
    Block getTimeBuffer (BooleansEnum syncOn,
                         SliderEnum freeTime,
                         SliderEnum syncDivision,
                         double bpm,
                         int numSamples,
                         bool interpolate)
    {
        if (! (std::isfinite (bpm) && bpm >= 20.0) || ! getParameter (syncOn))
            return getModulated (freeTime, (size_t) juce::jmax (0, numSamples), 0);

        return getSyncBuffer (syncDivision, numSamples, interpolate, (float) (60000.0 / bpm));
    }

    // Per-sample linear gains of a dry and a wet path: with the link on, wet = mix and dry = 1 - mix;
    // otherwise the dry and wet levels in decibels, silent at or below offDb.
    void fillDryWetAsGains (Block& dry,
                            Block& wet,
                            SliderEnum drySlider,
                            SliderEnum wetSlider,
                            BooleansEnum link,
                            SliderEnum mix,
                            int numSamples,
                            float offDb)
    {
        const auto n = (size_t) juce::jmax (0, numSamples);
        const bool linked = getParameter (link);

        wet = getModulated (linked ? mix : wetSlider, n, 0);
        // Read also when linked, so the dry ramp keeps advancing.
        dry = getModulated (drySlider, n, 0);

        if (linked)
        {
            dry.fill (1.0f);
            const auto channels = juce::jmin (dry.getNumChannels(), wet.getNumChannels());
            const auto samples = juce::jmin (dry.getNumSamples(), wet.getNumSamples());

            for (size_t ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::subtract (dry.getChannelPointer (ch), wet.getChannelPointer (ch), (int) samples);
            return;
        }

        auto toGain = [offDb] (Block& block)
        {
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            {
                // A run of equal levels (the usual unmodulated block) needs one power only.
                auto* samples = block.getChannelPointer (ch);
                float lastDb = std::numeric_limits<float>::quiet_NaN(), lastGain = 0.0f;
                for (size_t s = 0; s < block.getNumSamples(); ++s)
                {
                    if (! (samples[s] == lastDb))
                    {
                        lastDb = samples[s];
                        lastGain = lastDb > offDb ? std::pow (10.0f, lastDb * 0.05f) : 0.0f;
                    }
                    samples[s] = lastGain;
                }
            }
        };

        toGain (dry);
        toGain (wet);
    }

    // The slider's modulation destination in this instance, or -1.
    int getModulationDestination (SliderEnum i) const
    {
        const int index = (int) i;
        if (modulationRow == nullptr || index < 0 || (size_t) index >= modulationRow->size())
            return -1;
        return (*modulationRow)[(size_t) index];
    }

    // The slider's destination where a modulation manager may modulate it, or -1.
    int modulatedDestination (SliderEnum i) const noexcept
    {
        const auto index = (size_t) (int) i;
        return index < sliderDestinations.size() ? sliderDestinations[index] : -1;
    }

    juce::AudioParameterFloat* getSliderParameter (int index) const
    {
        return detail::isValidIndex (index, sliderParameters.size()) ? sliderParameters[(size_t) index] : nullptr;
    }

    juce::AudioParameterBool* getBooleanParameter (int index) const
    {
        return detail::isValidIndex (index, booleanParameters.size()) ? booleanParameters[(size_t) index] : nullptr;
    }

    juce::AudioParameterChoice* getChoiceParameter (int index) const
    {
        return detail::isValidIndex (index, choiceParameters.size()) ? choiceParameters[(size_t) index] : nullptr;
    }

    int getNumSliders() const noexcept { return (int) sliderParameters.size(); }
    int getNumBooleans() const noexcept { return (int) booleanParameters.size(); }
    int getNumChoices() const noexcept { return (int) choiceParameters.size(); }

    const juce::String& getSuffix() const noexcept { return suffix; }
    const ProcessorDescriptor& getDescriptor() const noexcept { return *descriptor; }
    const std::vector<juce::String>& getSliderIds() const noexcept { return sliderIds; }
    const std::vector<juce::String>& getBooleanIds() const noexcept { return booleanIds; }
    const std::vector<juce::String>& getChoiceIds() const noexcept { return choiceIds; }

    // One manager per non-automatable integer value of the section, in declaration order.
    const juce::OwnedArray<NonAudioParameterManager>& getNonAudioManagers() const noexcept { return nonAudioManagers; }

protected:
    juce::String fullId (const juce::String& id) const
    {
        const auto& group = descriptor->groupAttributes;
        return (group.prefixIds ? group.groupId : juce::String()) + id + suffix;
    }

    // Every channel carries the same values; converting only the first would leave the others as
    // table indices, which a caller scaling every channel would then read as note lengths.
    static void copyFirstChannelToOthers (Block& block) noexcept
    {
        for (size_t ch = 1; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer (ch), block.getChannelPointer (0), (int) block.getNumSamples());
    }

    // Any thread: hands the audio thread values for every smoother to rest on, without a ramp, at its
    // next read of any of them or of a change flag; the audio thread then also raises every change
    // flag. The smoothers themselves belong to the audio thread and are never written from here; a
    // second hand-over before that read replaces the first.
    template <typename SliderValue, typename BooleanValue>
    void handOverForcedValues (SliderValue&& sliderValue, BooleanValue&& booleanValue)
    {
        for (size_t i = 0; i < forcedSliderValues.size(); ++i)
            forcedSliderValues[i].store (sliderValue (i), std::memory_order_relaxed);
        for (size_t i = 0; i < forcedBooleanValues.size(); ++i)
            forcedBooleanValues[i].store (booleanValue (i), std::memory_order_relaxed);
        forcedSequence.fetch_add (1, std::memory_order_release);
    }

    // Whether the values this thread reads are ones kept from before a change (ProcessorParametersLite).
    virtual bool answersKeptValues() const noexcept { return false; }

    // Whether answersKeptValues() can be true now: false for a binding that never keeps values, and
    // whenever neither of the two ways to answer with them is on, without a virtual call.
    bool mayAnswerKeptValues() const noexcept
    {
        const auto* announced = changeStarted.load (std::memory_order_relaxed);
        return answeringKept.load (std::memory_order_relaxed) || (announced != nullptr && announced->load());
    }

    // Audio thread: rests every smoother on the values of the latest hand-over and raises every change
    // flag, once per hand-over, unless the owner holds them. False while held values wait: the change
    // flags wait with them, so the owner's settings stay as they were until it takes the values. False
    // too while this thread hears kept values: a flag taken then would announce a change it cannot hear
    // (a delay clears its tapes on a mode flag), and the change would be missed once it can.
    bool takeForcedValues() noexcept
    {
        if (mayAnswerKeptValues() && answersKeptValues())
            return false;
        const auto sequence = forcedSequence.load (std::memory_order_acquire);
        if (! forcedValuesHeld)
        {
            if (sequence != takenForcedSequence)
                restOnForcedValues (sequence, false);
            return true;
        }
        return sequence == takenForcedSequence;
    }

    bool takeForcedValuesNow (bool ramping = false) noexcept
    {
        const auto sequence = forcedSequence.load (std::memory_order_acquire);
        if (sequence == takenForcedSequence)
            return false;

        restOnForcedValues (sequence, ramping);
        return true;
    }

    // A hand-over taken: out of line, so that the reads that find none stay short.
    __attribute__ ((noinline)) void restOnForcedValues (uint32_t sequence, bool ramping) noexcept
    {
        takenForcedSequence = sequence;
        for (size_t i = 0; i < sliderSmoothers.size() && i < forcedSliderValues.size(); ++i)
        {
            const auto value = forcedSliderValues[i].load (std::memory_order_relaxed);
            ramping ? sliderSmoothers[i].setTargetValue (value) : sliderSmoothers[i].setCurrentAndTargetValue (value);
        }
        for (size_t i = 0; i < booleanSmoothers.size() && i < forcedBooleanValues.size(); ++i)
        {
            const auto value = forcedBooleanValues[i].load (std::memory_order_relaxed) ? 1.0f : 0.0f;
            ramping ? booleanSmoothers[i].setTargetValue (value) : booleanSmoothers[i].setCurrentAndTargetValue (value);
        }

        for (auto* flags : { &sliderFlags, &booleanFlags, &choiceFlags })
            for (auto& flag : *flags)
                flag.exchange (true);
    }

    // A raised slider flag: the ramp heads for the value current now.
    __attribute__ ((noinline)) void retarget (zod::dsp::LinearSmoothedBuffer<float>& smoother, SliderEnum i)
    {
        smoother.setTargetValue (getParameter (i));
    }

    // Change flags and smoothers: the audio thread writes them at every block.
    using Flags = zod::dsp::fork_free::Vector<std::atomic<bool>>;
    using Smoothers = zod::dsp::fork_free::Vector<zod::dsp::LinearSmoothedBuffer<float>>;

    // A flag at rest is only read: the exchange, a locked instruction, runs only for a raised one.
    static bool takeFlag (std::atomic<bool>& flag) noexcept
    {
        return flag.load (std::memory_order_relaxed) && flag.exchange (false);
    }

    static void raise (Flags& flags, int index) noexcept
    {
        if (detail::isValidIndex (index, flags.size()))
            flags[(size_t) index].exchange (true);
    }

    // Idempotent, so a derived binding can stop the notifications before its own members go.
    void removeListeners()
    {
        if (listenersRemoved)
            return;
        listenersRemoved = true;

        for (auto* ids : { &sliderIds, &booleanIds, &choiceIds })
        {
            for (const auto& id : *ids)
            {
                if (extraListener != nullptr)
                    state->removeParameterListener (id, extraListener);
                state->removeParameterListener (id, this);
            }
        }
    }

    juce::String suffix;
    const ProcessorDescriptor* descriptor;
    std::vector<juce::AudioParameterFloat*> sliderParameters;
    std::vector<juce::AudioParameterBool*> booleanParameters;
    std::vector<juce::AudioParameterChoice*> choiceParameters;
    Smoothers sliderSmoothers;
    Smoothers booleanSmoothers;
    // Values handed over for the smoothers (handOverForcedValues), and how many hand-overs there were
    // and the audio thread has taken.
    std::vector<std::atomic<float>> forcedSliderValues;
    std::vector<std::atomic<bool>> forcedBooleanValues;
    std::atomic<uint32_t> forcedSequence { 0 };
    uint32_t takenForcedSequence = 0;
    bool forcedValuesHeld = false;
    // Whether the audio thread hears kept values, and the flag a change announces itself by while it
    // does (ProcessorParametersLite sets them; answersKeptValues() has the last word).
    std::atomic<bool> answeringKept { false };
    std::atomic<const std::atomic<bool>*> changeStarted { nullptr };
    juce::OwnedArray<NonAudioParameterManager> nonAudioManagers;
    const std::vector<int>* modulationRow = nullptr;
    // Per slider, set at construction: modulatedDestination's answers.
    std::vector<int> sliderDestinations;
    Flags sliderFlags;
    Flags booleanFlags;
    Flags choiceFlags;
    ModulationManagerInterface* modulationManager;
    juce::AudioProcessorValueTreeState* state;
    juce::AudioProcessorValueTreeState::Listener* extraListener;
    std::vector<juce::String> sliderIds;
    std::vector<juce::String> booleanIds;
    std::vector<juce::String> choiceIds;

private:
    juce::RangedAudioParameter* bind (const juce::String& id, std::vector<juce::String>& ids)
    {
        const auto full = fullId (id);
        auto* parameter = state->getParameter (full);
        // Every bound ID must exist in the catalogue; a missing one stays unbound and reads as 0.
        jassert (parameter != nullptr);

        // Every change flag already starts raised, which is all a first notification would do here;
        // no virtual handler is called while the binding is still being constructed.
        ids.push_back (full);
        return parameter;
    }

    // Answers an out-of-range request without touching a real smoother.
    zod::dsp::LinearSmoothedBuffer<float> fallbackSmoother;
    bool listenersRemoved = false;

    JUCE_DECLARE_NON_COPYABLE (ProcessorParameters)
};

} // namespace zod::parameters
