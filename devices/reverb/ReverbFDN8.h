#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/ParabolicSine.h"
#include "devices/reverb/MixableEffectBase.h"
#include "devices/reverb/OnePoleFilter.h"
#include "devices/reverb/SmootherGeneric.h"

#include <array>
#include <vector>

namespace Tarsk
{
class ReverbApiFDN
{
public:
    virtual void processSample (double& left, double& right) = 0;
    virtual void setLength (double percent) = 0;
    virtual void setRoomSize (double percent) = 0;
    virtual void setDampHi (double hz) = 0;
    virtual void setDampLo (double hz) = 0;
    virtual void setDetuneDepth (double ms) = 0;
    virtual void setDetuneSpeed (double hz) = 0;
    virtual void initialize (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void processBuffer (juce::AudioBuffer<float>& buffer) = 0;
    virtual ~ReverbApiFDN() = default;
};

// Sixteen recirculating lines, eight per input side, detuned in pairs, damped and mixed back
// through two 8 x 8 Hadamard matrices that cross the sides.
class ReverbFDN8 : public ReverbApiFDN, public MixableEffectBase
{
public:
    static constexpr int numPairs = 8;
    static constexpr std::array<double, numPairs> leftBaseMs { 29.7, 37.1, 41.1, 43.7, 49.1, 53.3, 61.1, 67.7 };
    static constexpr std::array<double, numPairs> rightBaseMs { 31.7, 33.9, 39.1, 47.7, 51.9, 51.1, 57.1, 69.3 };

    // While holding, every line loses 60 dB only over this time: the held tail sustains, and
    // new input cannot build up without bound. The held loop also leaves out the damping, stops
    // the detune sweep and reads whole samples, so nothing else drains it.
    static constexpr double heldDecayMs = 3600000.0;

    ReverbFDN8();

    // Host-facing controls in percent, as the generic reverb interface has them.
    void setLength (double percent) override;
    void setRoomSize (double percent) override;
    void setDampHi (double hz) override;
    void setDampLo (double hz) override;
    void setDetuneDepth (double ms) override;
    void setDetuneSpeed (double hz) override;

    void initialize (const juce::dsp::ProcessSpec& spec) override;
    void processBuffer (juce::AudioBuffer<float>& buffer) override;
    void processSample (double& left, double& right) override;
    void processSample (float& left, float& right) noexcept;
    using MixableEffectBase::processSample;

    // Direct settings as the reverb device writes them every few samples; the new values take
    // effect once requestUpdate() has been called.
    void setLengthMs (double ms) noexcept;
    void setRoomScale (double scale) noexcept;
    void setHoldGain (double gain) noexcept;
    void setHold (bool shouldHold) noexcept;
    void requestUpdate() noexcept { updateFlag = true; }
    // The lines hold a second, or less where no room scale beyond this one will be set (0: no such
    // bound); takes effect at the next prepare. A larger scale then reads at most the line's length.
    void setLongestRoomScale (double scale) noexcept { longestRoomScale = std::isfinite (scale) ? std::max (0.0, scale) : 0.0; }
    // The detune rings hold 100 ms, or four times this sweep depth (0: no such bound);
    // from the next prepare on. A deeper sweep then reads at the rings' length.
    void setLongestDetuneDepth (double ms) noexcept { longestDetuneMs = std::isfinite (ms) ? std::max (0.0, ms) : 0.0; }

    // The room smoother's step and the delays and gains that follow from it. While the room glides, the
    // smoother takes the steps of the next glideInterval samples (fewer where process() ends sooner) at
    // once, and the exponentials of the gains are taken there only. Over those samples the room scale
    // follows the smoother's own curve, every line's delay with it, and the gains move with the scale
    // along straight lines between their values at both ends. Settled, new values hold at once.
    void updateDelayTimes() noexcept;
    void reset() noexcept;
    static constexpr int glideInterval = 16;

    double getLengthMs() const noexcept { return lengthMs; }
    double getRoomScale() const noexcept { return roomScale; }
    double getHoldGain() const noexcept { return holdGain; }
    bool isHolding() const noexcept { return hold; }
    bool needsUpdate() const noexcept { return updateFlag; }
    // The room scale the lines' delays follow now.
    double getSmoothedRoomScale() const noexcept { return roomInEffect; }
    bool isGliding() const noexcept { return glideStep < glideSteps; }
    double getLeftGain (int k) const noexcept { return gains[pair (k)][0]; }
    double getRightGain (int k) const noexcept { return gains[pair (k)][1]; }
    double getLeftDelayMs (int k) const noexcept { return lineDelayMs[pair (k)][0]; }
    double getRightDelayMs (int k) const noexcept { return lineDelayMs[pair (k)][1]; }
    double getDetuneDepth (int k) const noexcept { return detuneDepthMs[pair (k)]; }
    // Frames each detune ring holds.
    int getDetuneRingFrames() const noexcept { return detuneLength / 2; }

    // Runs n frames in place; `left` and `right` may be the same channel, which keeps the right output.
    void process (float* left, float* right, int n) noexcept;

    // Whether process() may run two pairs per register on a processor with AVX (the default where
    // there is one). Both kernels give the same bits; turning it off forces the two-lane code.
    void setWideKernelAllowed (bool allowed) noexcept;
    bool usesWideKernel() const noexcept { return wideKernel; }

private:
    // A bad pair number asserts in debug builds and reads pair 0 otherwise.
    static size_t pair (int k) noexcept { return RivedAre::ReverbAlgo::isValidChannel (k, numPairs) ? (size_t) k : 0; }

    // `fresh`: some ring slots predate the last reset, and reads of them give 0. `steady`: the
    // rings exist and every line is at least one sample long (fitsSteadyState()).
    template <bool held, bool fresh, bool steady = false>
    void run (float inL, float inR, double& outL, double& outR) noexcept;
    template <bool held>
    void runFrame (float inL, float inR, double& outL, double& outR) noexcept;
    // Frames in the steady state two pairs at a time; returns after n frames, or earlier once an
    // update leaves that state or, while `fresh`, once the rings have filled.
    template <bool held, bool fresh>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx")))
#endif
    int runWide (float* left, float* right, int n) noexcept;
    bool fitsSteadyState() const noexcept;
    // Once a sample, between the line reads and the writes.
    void stepUpdates() noexcept
    {
        if (glideStep < glideSteps)
            stepGlide();
        else if (updateFlag)
            updateDelayTimes();
    }
    void stepGlide() noexcept;
    void setLineDelay (size_t k, size_t side, double ms) noexcept;
    // Every line's delay for a room scale; with AVX four lines at a time, to the same bits.
    void setLineDelays (double scale) noexcept;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx")))
#endif
    void setLineDelaysWide (double scale) noexcept;
    // One sample of a glide with AVX: the gains along their lines for the scale moved since the span
    // began, and every line's delay for the scale. While no line's whole delay changes (nearly every
    // sample: a glide moves the delays by a fraction of a sample at a time), only the fractions are new;
    // otherwise it does all of setLineDelaysWide. The same double operations, so the same bits.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx")))
#endif
    void stepGlideWide (double scale, double moved) noexcept;
    // Its body.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx"), always_inline))
#endif
    void glideAlongWide (double scale, double moved) noexcept;
    // A step of the glide span before its last, as stepGlide takes it, for the wide kernel's frames:
    // one call from there, out of their loop's registers.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx"), noinline))
#endif
    void glideOnWide() noexcept;
    // A step of the glide span before its last: the scale it reaches.
    double nextGlideScale() noexcept
    {
        ++glideStep;
        glideDecay *= glideDecayPerStep;
        roomInEffect = glideTarget + glideDistance * glideDecay;
        return roomInEffect;
    }
    // Every line's feedback gain for a room scale and the current length and hold settings.
    void figureGains (double scale, double (&out)[numPairs][2]) const noexcept;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __attribute__ ((target ("avx")))
#endif
    void figureGainsWide (double scale, double decayMs, double (&out)[numPairs][2]) const noexcept;
    void syncDampingLanes() noexcept;
    // The same for the detune rings, from the sweep depths, at the first process() after they change.
    void extendDetuneMirror() noexcept;

    // Every array indexed [pair][side] holds the left line of a pair in lane 0 and the right in lane 1.

    // The sixteen lines share one length and one write position. Each line's ring is stored once,
    // line (k, side) at (2 k + side) x lineSpan(), with one slot more that repeats slot 0: the two
    // samples a read blends are then always side by side. A read reaches back past slot 0 while the
    // write position is at most its whole delay, and then wraps by lineLength: lineReadAt holds the
    // offsets with that wrap for the write positions up to lineWrapsChange, where some line's wrap
    // starts or ends (wrapLineReads()).
    zod::dsp::fork_free::Vector<float> lineRing;
    int lineLength = 0;
    int lineWrite = 0;
    int lineWrapsChange = 0;
    size_t lineSpan() const noexcept { return (size_t) lineLength + 1; }
    // Sets lineReadAt and lineWrapsChange for lineWrite and the whole delays; wherever either changes.
    void wrapLineReads() noexcept;
    // One frame's step of the write position.
    void advanceLineWrite() noexcept
    {
        if (++lineWrite >= lineLength)
            lineWrite = 0;
        if (lineWrite == lineWrapsChange)
            wrapLineReads();
    }
    double longestRoomScale = 0.0;
    double lineSampleRate = 48000.0;
    alignas (16) double lineDelayMs[numPairs][2] {};
    alignas (16) double lineFraction[numPairs][2] {};
    alignas (16) double lineOneMinusFraction[numPairs][2] {};
    alignas (16) int lineWhole[numPairs][2] {};
    alignas (32) double lineWholeDouble[numPairs][2] {}; // lineWhole as doubles
    // From lineWrite to the older of the two samples read, before the wrap, and with it.
    alignas (16) std::ptrdiff_t lineReadOffset[numPairs][2] {};
    alignas (16) std::ptrdiff_t lineReadAt[numPairs][2] {};
    alignas (16) std::ptrdiff_t lineReadStart[numPairs][2] {}; // the offset of a delay of 0 whole samples
    bool lineUnderOneSample[numPairs] {}; // a whole delay of 0 on either side: the newer sample is the input

    // Per pair, a short delay swept by one sine LFO for both sides: eight rings of left/right frames
    // that share one length and one write position, each stored twice in a row like the lines.
    zod::dsp::fork_free::Vector<float> detuneRing;
    double longestDetuneMs = 0.0;
    int detuneLength = 0;
    int detuneWrite = 0;
    // Each detune ring is stored twice in a row, so a read never wraps; the first copy is written from
    // here on only, which the deepest sweep's reach sets (in floats of a copy).
    int detuneMirrorFrom = 0;
    bool detuneDepthChanged = true; // the mirror follows at the next process()
    float detuneSamplesPerMs = 48.0f;
    double detuneSampleRate = 48000.0;
    std::array<double, numPairs> detuneDepthMs {};
    alignas (16) float detuneDepthF[numPairs] {};
    alignas (16) float detunePhase[numPairs] {};
    alignas (16) float detuneOffset[numPairs] {};
    alignas (16) float detuneIncrement[numPairs] {};
    float detuneSpeed = 1.0f;

    // reset() leaves the rings as they are and counts what has been written since: a read older
    // than that count gives 0, exactly as after clearing the rings.
    int lineFilled = 0;   // line samples written since the reset, up to lineLength
    int detuneFilled = 0; // detune frames written since the reset before the current one, up to detuneLength / 2
    bool ringsFresh = false;
    bool wideKernel = false;

    // The damping filters keep their settings here; their coefficients and state run in lanes.
    std::array<OnePoleFilter, 2 * numPairs> highDamping; // low-passes: left lines, then right lines
    std::array<OnePoleFilter, 2 * numPairs> lowDamping;  // high-passes, same order
    struct alignas (16) DampingLanes
    {
        double b0[numPairs][2], b1[numPairs][2], a1[numPairs][2];
        double x1[numPairs][2], y1[numPairs][2];
    };
    // low.x1 stays 0: the high-passes' input of the frame before is high.y1.
    DampingLanes high {}, low {};

    RivedAre::Smoothing::SmootherGeneric<double> roomSmoother { 100.0, 1.0 };
    bool updateFlag = true;

    // Samples left in the current process() call, this one included: a glide span never runs past it,
    // so a caller that sets the room every few samples starts every span with its own setting.
    int callLeft = 1;
    // The room smoother's coefficient over m steps at index m, and its decay over one step.
    double glideCoefficients[glideInterval + 1] {};
    double glideDecayPerStep = 0.0;
    // A glide span: glideStep of glideSteps samples taken on the way from glideFrom to glideTo, the scale
    // at glideTarget + glideDistance x glideDecay; gains glideFromGains + glideGainSlopes x (scale - glideFrom).
    int glideStep = 0, glideSteps = 0;
    double glideFrom = 1.0, glideTo = 1.0, glideTarget = 1.0, glideDistance = 0.0, glideDecay = 1.0;
    double roomInEffect = 1.0;
    alignas (16) double glideFromGains[numPairs][2] {};
    alignas (16) double glideGainSlopes[numPairs][2] {};
    alignas (16) double glideToGains[numPairs][2] {};
    alignas (16) double gains[numPairs][2] {};
    double lengthMs = 1000.0;
    double roomScale = 1.0;
    bool hold = false;
    double holdGain = (double) 1.015f;

    // What the gains and line delays were last figured from; unchanged inputs skip the pow calls.
    bool gainsKnown = false;
    double gainsScale = 0.0, gainsLengthMs = 0.0, gainsHoldGain = 0.0;
    bool gainsHeld = false;
    bool delaysKnown = false;
    double delaysScale = 0.0;
};
} // namespace Tarsk
