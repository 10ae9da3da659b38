#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include "devices/FilterCascade.h"
#include "devices/SimpleDryWet.h"
#include "devices/reverb/EarlyReflections.h"
#include "devices/reverb/HallVerb.h"
#include "devices/reverb/ReverbFDN8.h"
#include "devices/reverb/ReverbSection.h"
#include "devices/reverb/ThiranDelay.h"
#include "framework/zod_dsp/Compressor.h"
#include "framework/zod_dsp/Lfo.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/SVF.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <array>
#include <atomic>
#include <complex>
#include <vector>

// The reverb device: an input fade, a modulated pre-delay, early reflections and two late tails
// (a feedback delay network and an all-pass hall) blended by "character", then stereo width, the
// tail/reflections blend of "distance", output filters, ducking keyed by the device input, dry/wet
// and an output gain. Processes one- or two-channel blocks in place.
class KinoraReverb
{
public:
    // What the reverb graph shows, rewritten by the audio thread once per block and read by the
    // graph on its own timer.
    struct GraphValues
    {
        std::atomic<float> preDelay { 0.0f }; // ms
        std::atomic<float> size { 0.0f };     // 0 ... 1
        std::atomic<float> wet { 0.0f };      // linear gain
        std::atomic<float> length { 0.0f };   // ms
        std::array<std::atomic<float>, 4> lfo { { 0.0f, 0.0f, 0.0f, 0.0f } }; // 0 ... 1
    };

    static constexpr int numGraphLfos = 4;
    // Filter settings and the network's controls follow their parameters once every this many samples.
    static constexpr int controlInterval = 16;
    // Level at which "Dry" and "Wet" switch their path off.
    static constexpr float offDb = -48.0f;

    explicit KinoraReverb (juce::AudioProcessorValueTreeState& tree);
    ~KinoraReverb();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context);
    // Silences both tails; pre-delayed and early-reflection material drains on its own.
    void reset();
    // Silences everything that holds sound: the tails, the pre-delayed and reflected input and the
    // output filters' memory. Allocates nothing.
    void silence();
    // Audio thread, as an offline render starts: prepared again for the spec, with every tail, line,
    // filter, fade and modulation where a reverb made and prepared afresh starts. The parameters'
    // smoothers are the owner's to hand values to.
    void startAfresh (const juce::dsp::ProcessSpec& spec);
    void forceUpdate();
    // Target of the fade on the signal entering the reverb.
    void setInputThrough (bool on) noexcept;

    // Message thread: the summed response of the output filters in decibels at `count` s-plane
    // points. Reads only the filters' atomic settings, so it never waits for the audio thread.
    void getFilterMagnitudes (float* magnitudes, std::complex<float>* points, int count);

    const GraphValues& getGraphValues() const noexcept { return graphValues; }
    // Audio thread. The graph's values and LFOs run only while a graph may show them; off, the values
    // keep what they last were.
    void setGraphShown (bool shown) noexcept { graphShown = shown; }

    // Audio thread or tests: the tails as this device drives them.
    const Tarsk::HallVerb<2, 4, 2>& getHall() const noexcept { return hall; }
    const Tarsk::ReverbFDN8& getNetwork() const noexcept { return network; }
    double getSampleRate() const noexcept { return sampleRate; }

    zod::parameters::ProcessorParametersLite<ReverbSection> parameters;
    GraphValues graphValues;

private:
    using Block = juce::dsp::AudioBlock<float>;
    // A chunk's modulated settings, channel 0 of each.
    struct Controls
    {
        Block length, size, distance, loFreq, hiFreq, preDelayMs, tone, character, stereo, shelfGain, shelfFreq, duck, outputGain;
    };
    // A chunk's three paths: the network's input, then the tails' sum (also the hall's), and the early
    // reflections.
    struct Paths
    {
        Block network, tail, early;
        bool earlyFed = false; // the pre-delay fed the reflections' input filter itself
    };

    // At most the prepared block size.
    void processChunk (Block block, int startSample) noexcept;
    // The input, made safe in place, through the fade into the paths, pre-delayed; a held reverb's
    // tails take no more.
    void feedPaths (Block input, Paths& paths, const float* fadeGains, const float* preDelayMs, bool hold) noexcept;
    // The reflections, the network and the hall.
    void runTails (Paths& paths, Controls& controls) noexcept;
    // The tails blended by character and stereo, then against the reflections by distance, into the tail path.
    void blendTails (Paths& paths, Controls& controls) noexcept;
    // The output filters and the ducking keyed by the input.
    void duckAndFilter (Block input, Block tail, Controls& controls) noexcept;
    // Dry and wet into the block; the first wet gain.
    float mixDryAndWet (Block input, Block tail, Block outputGain) noexcept;
    void showGraph (size_t numSamples, float wetGain) noexcept;
    // Returns whether the delayed frames also went into the early reflections' input.
    bool applyPreDelay (juce::dsp::AudioBlock<float> path, const float* delayMs) noexcept;
    void runNetwork (juce::dsp::AudioBlock<float> path, const float* tailSize, const float* lengthMs) noexcept;
    void applyShelf (juce::dsp::AudioBlock<float> tail, const float* gainDb, const float* frequency) noexcept;
    bool lengthIsAtTop() const noexcept;
    // The tails' fixed settings, as made.
    void setUpTails();

    double sampleRate = 44100.0;
    zod::dsp::LinearSmoothedBuffer<float> inputFade;
    // Gain on what enters the two tails: 0 while they hold, so a held tail takes no new input.
    zod::dsp::LinearSmoothedBuffer<float> freezeFade;
    ThiranDelay preDelay;
    // The high cut, the low cut, then the tilt of 12 dB at most around 635 Hz.
    FilterCascade outputFilters { { FilterCascade::Stage::highCut, FilterCascade::Stage::lowCut, FilterCascade::Stage::tiltLow,
                                    FilterCascade::Stage::tiltHigh },
                                  12.0f, 635.0f };
    zod::dsp::Ducker ducker;
    SimpleDryWet<float> duckMix;
    SimpleDryWet<float> distanceMix;
    zod::dsp::SVF<float> shelf;
    Tarsk::HallVerb<2, 4, 2> hall;
    Tarsk::ReverbFDN8 network;
    EarlyReflections early;
    zod::dsp::fork_free::AudioBuffer<float> earlyBuffer;
    zod::dsp::fork_free::AudioBuffer<float> networkBuffer;
    zod::dsp::fork_free::AudioBuffer<float> tailBuffer;
    zod::dsp::fork_free::AudioBuffer<float> earlySizeBuffer;
    std::vector<float> magnitudeScratch; // message thread only
    juce::OwnedArray<zod::dsp::LfoWrapper<float>> graphLfos;

    bool graphShown = true;
    double networkSize = -1.0;      // tail size the network's room scale was last figured for
    double networkRoomScale = 1.0;

    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KinoraReverb)
};
