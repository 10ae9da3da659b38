#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/SVF.h"

#include <array>
#include <vector>
#include <cstdint>

// A devices' tone stage: four zod::dsp::SVF filters in series, in an order the owner chooses, from a
// tilt (a low and a high shelf at one pivot, steered by -1 ... 1), a high cut (low-pass) and a low cut
// (high-pass). The filters hold the settings and compute the coefficients; their coefficients are
// recomputed every 16 samples, and only when a setting has changed, as the same setting gives the same
// coefficients. The samples run through the same arithmetic as zod::dsp::SVF::processSample, so the
// output is theirs.
class FilterCascade
{
public:
    enum class Stage
    {
        tiltLow,  // low shelf, -maxTilt x tilt dB
        tiltHigh, // high shelf, +maxTilt x tilt dB
        highCut,  // low-pass at the high cut frequency
        lowCut    // high-pass at the low cut frequency
    };

    // `order` names each stage once, first to last.
    FilterCascade (std::array<Stage, 4> order, float maxTiltDb, float pivotHz);

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Silences every stage's memory; the settings stay. Allocates nothing.
    void resetState() noexcept;

    // In place; right may be null (mono), which leaves the second channel's state as it is.
    // Per sample: tilt amount, low cut and high cut frequencies.
    void process (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                  const float* highCutHz) noexcept;

    // As process on a stereo block, then `shelf` (a high shelf) over the result, its gain and cut-off
    // taken at every updateInterval-th sample, as zod::dsp::SVF::processStereo would run it over each
    // interval. The shelf steps in the cascade's loop: their recursions do not wait for each other.
    // Only on the wide path with a stereo high shelf; elsewhere returns false and touches nothing.
    // `envelopes`, where given, step along as in processAlongside.
    bool processThenShelf (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                           const float* highCutHz, zod::dsp::SVF<float>& shelf, const float* shelfGainDb,
                           const float* shelfHz, zod::dsp::Ballistics<float>::InstantAttackPair* envelopes = nullptr) noexcept;

    // As process on a stereo block, with `envelopes` stepped along, sample i in the cascade's step i:
    // recursions that do not wait for each other. Only on the wide path; elsewhere returns false and
    // touches nothing.
    bool processAlongside (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                           const float* highCutHz, zod::dsp::Ballistics<float>::InstantAttackPair& envelopes) noexcept;

    // One stereo block of a cascade for processPair: samples in place, per-sample settings as for
    // process, and gain envelopes (or null) to step along as in processAlongside.
    struct StereoRun
    {
        float* left;
        float* right;
        const float* tilt;
        const float* lowCutHz;
        const float* highCutHz;
        zod::dsp::Ballistics<float>::InstantAttackPair* envelopes;
    };

    // Two cascades over blocks of one length, each as processAlongside (or process, without envelopes)
    // would run it, in one loop: the recursions of the two do not wait for each other. Only where both
    // take the wide path with stereo blocks; elsewhere returns false and touches nothing.
    static bool processPair (FilterCascade& first, const StereoRun& a, FilterCascade& second, const StereoRun& b,
                             int numSamples) noexcept;

    // A stage's filter, which holds its settings (for a response view, or settings before the first block).
    zod::dsp::SVF<float>& getFilter (Stage stage) noexcept { return stageOf (stage).filter; }
    const zod::dsp::SVF<float>& getFilter (Stage stage) const noexcept { return stages[(size_t) positionOf[(size_t) stage]].filter; }

    static constexpr int updateInterval = 16;

    // Stereo blocks run both channels in one pass of eight lanes where the processor has AVX (the
    // same lane-wise arithmetic, so the same output). On by default where available; switching it
    // off forces the four-lane path. Returns whether the wide path is in use.
    bool setWidePath (bool allowed) noexcept;
    bool usesWidePath() const noexcept { return wide; }

private:
    struct StageFilter
    {
        zod::dsp::SVF<float> filter;
        Stage kind = Stage::tiltLow;
        // Coefficients of the last update, shared by both channels.
        float g = 0, gk = 0, h = 0, m0 = 0, m1 = 0, m2 = 0;
        // Integrator states per channel.
        std::array<float, 2> z1 {}, z2 {};
        std::uint32_t setting = 0;
        bool current = false;

        // Stores the setting (a gain for the shelves, a cut-off for the cuts) and refreshes the
        // coefficients when it differs from the one they were computed for; true when it did.
        bool follow (float value) noexcept;
    };

    StageFilter& stageOf (Stage stage) noexcept { return stages[(size_t) positionOf[(size_t) stage]]; }

    // Stage k (in series order) takes its setting at a sample.
    bool followSettings (int k, int sample, const float* tilt, const float* lowCutHz, const float* highCutHz) noexcept;

    // The coefficients of the four stages (lanes 0 to 3, in series order) at one update.
    struct CoefficientLanes
    {
        alignas (16) float g[4];
        alignas (16) float gk[4];
        alignas (16) float h[4];
        alignas (16) float m0[4];
        alignas (16) float m1[4];
        alignas (16) float m2[4];
        // Whether any stage's coefficients differ from the update before.
        bool changed;

        // Stage k's coefficients from another update.
        void takeStage (const CoefficientLanes& from, int k) noexcept
        {
            g[k] = from.g[k];
            gk[k] = from.gk[k];
            h[k] = from.h[k];
            m0[k] = from.m0[k];
            m1[k] = from.m1[k];
            m2[k] = from.m2[k];
        }
    };

    // Which output each lane takes: all bits set in the lanes of the shelves, the low-pass or the high-pass.
    struct OutputLanes
    {
        alignas (16) std::int32_t shelf[4];
        alignas (16) std::int32_t lowPass[4];
        alignas (16) std::int32_t highPass[4];
    };

    // The coefficients of each update of the block into track; returns the number of updates.
    int followBlock (int numSamples, const float* tilt, const float* lowCutHz, const float* highCutHz) noexcept;

    // Both channels of a stereo block of each of `count` cascades, eight lanes wide (AVX only), after
    // followBlock on each; with a shelf (one cascade only), its shelfTrack holds the shelf's coefficients
    // per update; the envelopes of the cascades whose bit is set in envelopeMask step along.
    template <int count, bool withShelf, unsigned envelopeMask>
   #if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __attribute__ ((target ("avx")))
   #endif
    static void processWide (FilterCascade* const* cascades, float* const* lefts, float* const* rights, int numSamples,
                             int numUpdates, zod::dsp::SVF<float>* shelf,
                             zod::dsp::Ballistics<float>::InstantAttackPair* const* envelopes) noexcept;

    float maxTilt;
    bool wide = false;
    std::array<StageFilter, 4> stages;
    std::array<int, 4> positionOf {}; // by Stage
    OutputLanes outputs {};
    // One entry per update of a block, sized in prepare.
    zod::dsp::fork_free::Vector<CoefficientLanes> track;
    // A following shelf's coefficients per update, each in four lanes (`changed` unused).
    zod::dsp::fork_free::Vector<CoefficientLanes> shelfTrack;
};
