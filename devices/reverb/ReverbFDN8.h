#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "devices/reverb/Detune.h"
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

    void updateDelayTimes() noexcept;
    void reset() noexcept;

    double getLengthMs() const noexcept { return lengthMs; }
    double getRoomScale() const noexcept { return roomScale; }
    double getHoldGain() const noexcept { return holdGain; }
    bool isHolding() const noexcept { return hold; }
    bool needsUpdate() const noexcept { return updateFlag; }
    double getSmoothedRoomScale() const noexcept { return roomSmoother.getCurrentValue(); }
    double getLeftGain (int k) const noexcept { return leftGains[pair (k)]; }
    double getRightGain (int k) const noexcept { return rightGains[pair (k)]; }
    double getLeftDelayMs (int k) const noexcept { return leftLines[pair (k)].delayMs; }
    double getRightDelayMs (int k) const noexcept { return rightLines[pair (k)].delayMs; }
    const Detune<2>& getDetune (int k) const noexcept { return detunes[pair (k)]; }

private:
    // A bad pair number asserts in debug builds and reads pair 0 otherwise.
    static size_t pair (int k) noexcept { return RivedAre::ReverbAlgo::isValidChannel (k, numPairs) ? (size_t) k : 0; }

    struct Line
    {
        std::vector<float> ring;
        int length = 0;
        int write = 0;
        int read = 0;
        double sampleRate = 48000.0;
        double delayMs = 0.0;
        double fraction = 0.0;

        void setDelay (double ms) noexcept;
        float read_ (float input, bool nearest) const noexcept;
        void write_ (float value) noexcept;
    };

    template <typename T>
    void run (T& left, T& right) noexcept;

    std::array<Line, numPairs> leftLines;
    std::array<Line, numPairs> rightLines;
    std::array<OnePoleFilter, 2 * numPairs> highDamping; // low-passes: left lines, then right lines
    std::array<OnePoleFilter, 2 * numPairs> lowDamping;  // high-passes, same order
    RivedAre::Smoothing::SmootherGeneric<double> roomSmoother { 100.0, 1.0 };
    bool updateFlag = true;
    std::array<Detune<2>, numPairs> detunes;
    std::array<double, numPairs> leftGains {};
    std::array<double, numPairs> rightGains {};
    double lengthMs = 1000.0;
    double roomScale = 1.0;
    bool hold = false;
    double holdGain = (double) 1.015f;
};
} // namespace Tarsk
