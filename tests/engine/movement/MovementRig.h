/*
 * Wraps VirodudiProcessor in a test harness. HostProcessor supplies the parameter set and the play
 * head, ChannelReceiver captures the six values the engine sends, and FakeSurface and FakeTimeline
 * stand in for the editor. The fakes hand over an offered edit once through getPath and record
 * what the engine loads back. Tests drive the engine with Rig::set, which converts values through
 * each parameter's 0-to-1 range, and with Rig::run, which stores the play-head information,
 * updates the engine for one block and then moves the transport on. The destructor releases the
 * engine before the host and receiver it was given.
 */
#pragma once

// A movement engine on the product's real parameter catalogue, with a host play head, a channel receiver and
// stand-ins for the editor's drawing surface and timeline.
#include <JuceHeader.h>

#include "engine/Config.h"
#include "engine/movement/VirodudiProcessor.h"
#include "framework/ZodPluginProcessor.h"
#include "support/TestPlayHead.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace movement_test
{
// Each HostProcessor gets a fresh configuration, handed over through the unique_ptr.
inline std::unique_ptr<KinoraConfiguration> makeConfiguration()
{
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulators;
    modulators.add (new zod::parameters::ProcessorDescriptor());
    std::vector<int> counts { 7 };
    auto modulations = std::make_unique<zod::synth::ModulationsConfiguration> (
        modulators, counts, 1, std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0,
        zod::synth::SampleAndHoldDescriptor());
    return std::make_unique<KinoraConfiguration> ("KinoraVastel", std::move (modulations));
}

class HostProcessor : public zod::ZodPluginProcessor
{
public:
    // The host's parameters are the set Rig passes to the engine.
    HostProcessor() : zod::ZodPluginProcessor ("KinoraVastel", makeConfiguration()) {}
    // prepare does nothing and createEditor returns null, so the host provides only parameters and
    // the play head.
    void prepare (juce::dsp::ProcessSpec const&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

struct ChannelReceiver : public movement::ChannelValueTarget
{
    // Channels outside 0 to 5 are dropped, so a stray index cannot write past the array.
    void setChannelValue (int channel, float value) override
    {
        if (channel >= 0 && channel < 6)
            values[(size_t) channel] = value;
    }

    // There is no range check here, so callers must pass 0 to 5.
    float get (int channel) const { return values[(size_t) channel].load(); }

    // Value-initialised to zero, so a channel that was never sent reads 0.
    std::array<std::atomic<float>, 6> values {};
};

struct FakeSurface : public movement::DrawingSurfaceLink
{
    // Moving edited out leaves it null, so each offered path is taken at most once.
    std::unique_ptr<movement::DrawnPath> getPath() override { return std::move (edited); }

    // Counts every call, refused or not. On success it keeps a copy of the points.
    bool loadPath (const movement::DrawnPath& path) override
    {
        ++loadCalls;
        if (refuseLoads)
            return false;
        loaded = path.points;
        return true;
    }

    std::unique_ptr<movement::DrawnPath> edited;
    std::vector<movement::DrawnPath::Point> loaded;
    bool refuseLoads = false;
    int loadCalls = 0;
};

struct FakeTimeline : public movement::TimelineLink
{
    // Takes the offered curve at most once, as FakeSurface does.
    std::unique_ptr<movement::TimelineCurve> getPath() override { return std::move (edited); }

    bool loadPath (const movement::TimelineCurve& curve) override
    {
        ++loadCalls;
        if (refuseLoads)
            return false;
        loaded = curve;
        return true;
    }

    void setStartAndEndPoints (float s, float e) override { start = s; end = e; }
    void setPlayheadPosition (float p) override { playhead = p; ++playheadCalls; }
    void setDraw (bool d) override { draw = d; }

    std::unique_ptr<movement::TimelineCurve> edited;
    movement::TimelineCurve loaded;
    bool refuseLoads = false;
    int loadCalls = 0;
    // These start values stay until the engine calls the matching setter.
    std::atomic<float> start { -2.0f }, end { -2.0f }, playhead { -1.0f };
    std::atomic<int> playheadCalls { 0 };
    std::atomic<bool> draw { false };
};

// A straight drawn path from (x0, y0) to (x1, y1), its handle half-way.
inline std::unique_ptr<movement::DrawnPath> straightPath (float x0, float y0, float x1, float y1, bool clicked = true)
{
    // The first handle sits on its own anchor and the second on the midpoint. Distances start at 0
    // and are filled in by rebuildFromPoints.
    auto path = std::make_unique<movement::DrawnPath>();
    path->points = { { x0, y0, x0, y0, 0.0f, clicked }, { x1, y1, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f, clicked } };
    path->rebuildFromPoints();
    return path;
}

struct Rig
{
    // The defaults are 48 kHz and 480-sample blocks, which is 10 ms each.
    explicit Rig (double rate = 48000.0, int block = 480) : sampleRate (rate), blockSize (block)
    {
        // The play head is attached before the engine exists, so the engine's first reads already
        // see it.
        host.setPlayHead (&playHead);
        // The engine keeps a pointer to channels, so channels must outlive it.
        engine = std::make_unique<VirodudiProcessor> (host.parameters, &channels);
        engine->setSampleRate (sampleRate);
        engine->forceUpdate();
    }

    // The engine is reset explicitly before host and channels, which it refers to.
    ~Rig() { engine.reset(); }

    void set (const juce::String& id, float value)
    {
        auto* parameter = host.parameters.getParameter (id);
        jassert (parameter != nullptr);
        // value is in the parameter's own units; for example, timelinelengthValue 700 is converted
        // to its normalised position. The jassert only fires in debug builds.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id) { return host.parameters.getRawParameterValue (id)->load(); }

    // One processed block: the host's transport is read first and moves on afterwards, as in the processor.
    void run (int numBlocks = 1, int numSamples = -1)
    {
        // A negative numSamples means blockSize, and 0 gives an empty block.
        const auto n = numSamples < 0 ? blockSize : numSamples;

        for (int i = 0; i < numBlocks; ++i)
        {
            host.storePlayheadInformation (n);
            engine->update (n);

            if (playHead.info.getIsPlaying())
            {
                playHead.advance (n);
                const auto bpm = playHead.info.getBpm().orFallback (0.0);
                // ppq advances by n / sampleRate × bpm / 60; 480 samples at 48 kHz and 120 bpm add
                // 0.02 quarter notes. A tempo that is not positive leaves ppq unchanged.
                if (bpm > 0.0)
                    playHead.setPpqPosition (playHead.info.getPpqPosition().orFallback (0.0) + n / sampleRate * bpm / 60.0);
            }
        }
    }

    float channel (int i) const { return channels.get (i); }
    juce::Point<float> magnet() const { return engine->getMagnetPosition().first; }
    bool magnetOn() const { return engine->getMagnetPosition().second; }

    // The host transport at a tempo, playing from a position in quarter notes.
    void startTransport (double bpm, double ppq)
    {
        playHead.setBpm (bpm).setPlaying (true).setPpqPosition (ppq);
        // Time in samples is derived from ppq: ppq 4 at 120 bpm and 48 kHz gives 4 × 0.5 × 48000 =
        // 96000.
        playHead.setTimeInSamples ((juce::int64) std::llround (ppq * 60.0 / bpm * sampleRate));
    }

    void jumpTo (double ppq)
    {
        // If the play head has no tempo, 120 bpm is assumed.
        const auto bpm = playHead.info.getBpm().orFallback (120.0);
        playHead.setPpqPosition (ppq);
        playHead.setTimeInSamples ((juce::int64) std::llround (ppq * 60.0 / bpm * sampleRate));
    }

    double sampleRate;
    int blockSize;
    HostProcessor host;
    TestPlayHead playHead;
    ChannelReceiver channels;
    std::unique_ptr<VirodudiProcessor> engine;
};
} // namespace movement_test
