#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "engine/EyeParameters.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <array>
#include <atomic>
#include <cstdint>

// The eye values that follow the delay and reverb settings: computed on the audio thread at the end
// of every processed block and handed to the message thread through a lock-free three-frame exchange.
class EyeAnimation
{
public:
    enum Key
    {
        rotationVariation = 0,
        chromaAngle,
        chromaIntensity,
        waveAmplitude,
        waveSpeed,
        gradientPosition,
        ring1Opacity,
        ring2Opacity,
        waveShiftVariation,
        torusOuterRadius,
        colorHueShift,
        lineBlurIntensity,
        lineWidthVariation,
        noiseColorIntensity,
        numKeys
    };

    // The eye parameter key of an animated value.
    static const char* keyName (Key key) noexcept;

    // One block's animated values; a key not produced in the block shows its default.
    struct Frame
    {
        std::array<float, numKeys> values {};
        std::array<bool, numKeys> produced {};
    };

    // Single producer, single consumer. The producer fills the frame it owns and swaps it into the
    // published slot; the consumer swaps its own frame for the published one only when that is new.
    // Neither side ever waits or touches the frame the other one holds.
    class Exchange
    {
    public:
        Frame& producerFrame() noexcept { return frames[producerIndex]; }
        void publish() noexcept;
        // The latest published frame, or the consumer's current one when nothing new was published.
        const Frame& consume() noexcept;

    private:
        static constexpr std::uint32_t indexMask = 3;
        static constexpr std::uint32_t newBit = 4;

        std::array<Frame, 3> frames {};
        std::atomic<std::uint32_t> published { 1 };
        std::uint32_t producerIndex = 0;
        std::uint32_t consumerIndex = 2;
    };

    // What the animation reads of one active delay, in the sliders' own units.
    struct DelayReading
    {
        float leftMs = 0.0f, rightMs = 0.0f;
        float pan = 0.0f;
        float feedbackLeft = 0.0f, feedbackRight = 0.0f;
        float modDepth = 0.0f, modRate = 0.0f;
        float tone = 0.0f;
        float wetGain = 0.0f;
    };

    // What the animation reads of the active reverb.
    struct ReverbReading
    {
        float size = 0.0f, length = 0.0f, character = 0.0f, distance = 0.0f, stereo = 0.0f, tone = 0.0f;
    };

    // The slider ranges the readings are mapped from.
    struct Ranges
    {
        juce::Range<float> delayTime, modDepth, modRate, delayTone;
        juce::Range<float> size, length, character, distance, stereo, reverbTone;
    };

    using DelayBinding = zod::parameters::ProcessorParametersLite<KinoraConfiguration::Delay>;
    using ReverbBinding = zod::parameters::ProcessorParametersLite<KinoraConfiguration::Reverb>;

    explicit EyeAnimation (const KinoraConfiguration& configuration);

    static Ranges rangesOf (const KinoraConfiguration& configuration);

    // The animated values for the given readings; a null reading is a device that is not active.
    static Frame computeFrame (const DelayReading* delayA,
                               const DelayReading* delayB,
                               const ReverbReading* reverb,
                               const Ranges& ranges) noexcept;

    // Audio thread: the first modulated sample of each slider the animation needs, for a block of n.
    static DelayReading readDelay (DelayBinding& binding, int numSamples, double hostBpm) noexcept;
    static ReverbReading readReverb (ReverbBinding& binding, int numSamples) noexcept;

    // Audio thread, once per processed block: computes and publishes a frame. A delay is active when its
    // own switch and the delay section switch are on; the reverb when the reverb section switch is on.
    void process (DelayBinding& delayA,
                  DelayBinding& delayB,
                  ReverbBinding& reverb,
                  bool delaySectionOn,
                  bool reverbSectionOn,
                  int numSamples,
                  double hostBpm) noexcept;

    // Message thread: the default eye parameters with the latest published animated values.
    Plugin::EyeParameters getParameters();
    // Message thread: the same values into a set that getParameters() made (or a default one), without
    // building a new set: each animated key takes its latest value or its default.
    void getParameters (Plugin::EyeParameters& parameters);

    // Writes the produced keys of a frame into a parameter set.
    static void applyFrame (const Frame& frame, Plugin::EyeParameters& parameters);

private:
    Ranges ranges;
    Exchange exchange;
};
