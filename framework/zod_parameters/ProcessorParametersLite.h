#pragma once

#include "framework/zod_dsp/ForkFreeMemory.h"
#include "framework/zod_parameters/ProcessorParameters.h"

#include <thread>

namespace zod::parameters
{

// A section binding with a lock-free mirror of every value: notifications store the value before
// raising the change flag, and the getters (and so the smoothers) answer from the mirrors.
template <typename T>
class ProcessorParametersLite : public ProcessorParameters<T>
{
public:
    // The audio thread writes every set once a block (what it answers, the kept copy), also the sets
    // made with `new` (one per modulation destination).
    ZOD_FORK_FREE_NEW

    using Base = ProcessorParameters<T>;
    using typename Base::SliderEnum;
    using typename Base::BooleansEnum;
    using typename Base::ChoicesEnum;

    ProcessorParametersLite (const ProcessorDescriptor& descriptorToBind,
                             juce::AudioProcessorValueTreeState& stateToBind,
                             juce::AudioProcessorValueTreeState::Listener* extraListenerToAdd,
                             const juce::String& idSuffix,
                             ModulationManagerInterface* modulationManagerToUse)
        : Base (descriptorToBind, stateToBind, extraListenerToAdd, idSuffix, modulationManagerToUse),
          sliderMirrors (descriptorToBind.sliders.size()),
          booleanMirrors (descriptorToBind.booleans.size()),
          choiceMirrors (descriptorToBind.choices.size()),
          keptSliders (descriptorToBind.sliders.size()),
          keptBooleans (descriptorToBind.booleans.size()),
          keptChoices (descriptorToBind.choices.size())
    {
        for (auto& m : sliderMirrors)
            m.store (0.0f);
        for (auto& m : booleanMirrors)
            m.store (false);
        for (auto& m : choiceMirrors)
            m.store (0);
        keepValues();
    }

    // Notifications stop before the mirrors go.
    ~ProcessorParametersLite() override { this->removeListeners(); }

    void floatChanged (int index, float value) override
    {
        if (detail::isValidIndex (index, sliderMirrors.size()))
            sliderMirrors[(size_t) index].exchange (value);
        countChange();
        Base::floatChanged (index, value);
    }

    void booleanChanged (int index, float value) override
    {
        if (detail::isValidIndex (index, booleanMirrors.size()))
            booleanMirrors[(size_t) index].exchange (value != 0.0f);
        countChange();
        Base::booleanChanged (index, value);
    }

    void choiceChanged (int index, float value) override
    {
        if (detail::isValidIndex (index, choiceMirrors.size()))
            choiceMirrors[(size_t) index].exchange (truncateToInt (value));
        countChange();
        Base::choiceChanged (index, value);
    }

    float getParameter (SliderEnum i) const override
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, sliderMirrors.size()))
            return 0.0f;
        // The mirror first: a value written after a change was announced is never answered.
        const auto value = sliderMirrors[(size_t) index].load();
        return answersKept() ? keptSliders[(size_t) index].load() : value;
    }

    bool getParameter (BooleansEnum i) const override
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, booleanMirrors.size()))
            return false;
        const auto value = booleanMirrors[(size_t) index].load();
        return answersKept() ? keptBooleans[(size_t) index].load() : value;
    }

    int getParameter (ChoicesEnum i) const override
    {
        const int index = (int) i;
        if (! detail::isValidIndex (index, choiceMirrors.size()))
            return 0;
        const auto value = choiceMirrors[(size_t) index].load();
        return answersKept() ? keptChoices[(size_t) index].load() : value;
    }

    // Audio thread, once a block while the values may be read as they are: keeps a copy of them. The
    // copy is taken again only when a mirror has changed since the last one.
    void keepValues() noexcept
    {
        const auto changes = mirrorChanges.load (std::memory_order_acquire);
        if (keptAny && changes == keptChanges)
            return;
        keptAny = true;
        keptChanges = changes;

        for (size_t k = 0; k < sliderMirrors.size(); ++k)
            keptSliders[k].store (sliderMirrors[k].load (std::memory_order_relaxed), std::memory_order_relaxed);
        for (size_t k = 0; k < booleanMirrors.size(); ++k)
            keptBooleans[k].store (booleanMirrors[k].load (std::memory_order_relaxed), std::memory_order_relaxed);
        for (size_t k = 0; k < choiceMirrors.size(); ++k)
            keptChoices[k].store (choiceMirrors[k].load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    // Audio thread. While on, the getters answer this thread with the values kept last (keepValues),
    // whatever the parameters say meanwhile: for an owner that holds a whole new state back until its
    // output is silent, since the parameters take the new values before the state is handed over.
    // Other threads (one preparing for the new state) still read the parameters' own values.
    void answerWithKeptValues (bool shouldAnswerKept) noexcept
    {
        keptReader.store (std::this_thread::get_id(), std::memory_order_relaxed);
        this->answeringKept.store (shouldAnswerKept, std::memory_order_relaxed);
    }

    // Audio thread, at a block's start (a flag) and end (nullptr). The flag is one that another thread
    // raises before it starts changing the values (a restore or a preset load) and the audio thread
    // lowers at its next block: while it is up, the getters answer the audio thread with the kept
    // values, so a block that began before the change plays to its end on the values it began with.
    void answerKeptWhileRaised (const std::atomic<bool>* changeAnnounced) noexcept
    {
        this->changeStarted.store (changeAnnounced, std::memory_order_relaxed);
    }

    int getChoiceIndex (ChoicesEnum i) const override { return getParameter (i); }

    bool answersKeptValues() const noexcept override { return answersKept(); }

    // Copies the whole current state into the mirrors and has every smoother rest on it without a
    // ramp, every change flag raised, from the audio thread's next read on. For owners that have just
    // set the state as a whole (restore, preset load, construction); safe while blocks are processed.
    void forceUpdate()
    {
        for (size_t i = 0; i < sliderMirrors.size(); ++i)
            sliderMirrors[i].exchange (sliderValue (i));
        for (size_t i = 0; i < booleanMirrors.size(); ++i)
            booleanMirrors[i].exchange (booleanValue (i));
        for (size_t i = 0; i < choiceMirrors.size(); ++i)
        {
            auto* p = this->choiceParameters[i];
            choiceMirrors[i].exchange (p != nullptr ? p->getIndex() : 0);
        }
        countChange();

        // The smoothers are the audio thread's: it rests them on these values, and raises every change
        // flag, at its next read.
        this->handOverForcedValues ([this] (size_t i) { return sliderValue (i); },
                                    [this] (size_t i) { return booleanValue (i); });
    }

    // Any thread: a count that moves on at every change of a mirror, after the mirror's store.
    uint32_t getChangeCount() const noexcept { return mirrorChanges.load (std::memory_order_acquire); }

    // Any thread, before any notification: a counter this binding also moves on at every change of a
    // mirror, shared by bindings whose reader asks once whether any of them changed.
    void setSharedChangeCounter (std::atomic<uint32_t>* counter) noexcept { sharedChanges = counter; }

private:
    // After the mirror's store: a reader that sees the new count sees the new value.
    void countChange() noexcept
    {
        mirrorChanges.fetch_add (1, std::memory_order_acq_rel);
        if (sharedChanges != nullptr)
            sharedChanges->fetch_add (1, std::memory_order_acq_rel);
    }

    static int truncateToInt (float value) noexcept
    {
        if (! (value > (float) std::numeric_limits<int>::min() && value < (float) std::numeric_limits<int>::max()))
            return value > 0.0f ? std::numeric_limits<int>::max() : (value < 0.0f ? std::numeric_limits<int>::min() : 0);
        return (int) value;
    }

    float sliderValue (size_t i) const
    {
        auto* p = this->sliderParameters[i];
        return p != nullptr ? p->get() : 0.0f;
    }

    bool booleanValue (size_t i) const
    {
        auto* p = this->booleanParameters[i];
        return p != nullptr && static_cast<const juce::AudioProcessorParameter*> (p)->getValue() >= 0.5f;
    }

    std::vector<std::atomic<float>> sliderMirrors;
    std::vector<std::atomic<bool>> booleanMirrors;
    std::vector<std::atomic<int>> choiceMirrors;
    // Written by the audio thread: in memory a fork leaves alone.
    zod::dsp::fork_free::Vector<std::atomic<float>> keptSliders;
    zod::dsp::fork_free::Vector<std::atomic<bool>> keptBooleans;
    zod::dsp::fork_free::Vector<std::atomic<int>> keptChoices;
    std::atomic<uint32_t> mirrorChanges { 0 };
    std::atomic<uint32_t>* sharedChanges = nullptr;
    // The audio thread's: the count the kept copy was taken at.
    uint32_t keptChanges = 0;
    bool keptAny = false;
    std::atomic<std::thread::id> keptReader {};

    bool answersKept() const noexcept
    {
        return this->mayAnswerKeptValues() && keptReader.load (std::memory_order_relaxed) == std::this_thread::get_id();
    }

    JUCE_DECLARE_NON_COPYABLE (ProcessorParametersLite)
};

} // namespace zod::parameters
