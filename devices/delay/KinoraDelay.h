#pragma once

#include <JuceHeader.h>

#include "devices/delay/DelayDucker.h"
#include "devices/delay/DelaySection.h"
#include "devices/delay/LagrangeDelayLine.h"
#include "devices/FilterCascade.h"
#include "devices/delay/RingMemory.h"
#include "devices/delay/RingMemoryPlan.h"
#include "devices/delay/TapeDelay.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_dsp/Lfo.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <algorithm>
#include <array>
#include <atomic>

// One stereo delay device (delay A is instance 0, delay B instance 1): free or tempo-synced times,
// a plain delay that crossfades at time changes, a tape-style delay that bends in pitch, ping-pong
// and reversed playback locked to the host position, followed by pan, tone, cuts, ducking, dry/wet
// and output gain. Processes mono or stereo blocks in place.
//
// Its lines and tapes hold what the times in use can reach (the knobs, their modulation ranges, the
// tempo that counts, ping-pong's sums, the offset and the tape modulation), with room to spare. When a
// reachable time outgrows them, a background thread maps longer ones, the history moves over a piece
// per block and the device changes over at a block boundary. Until then a crossfading time keeps the
// one it had and a gliding one holds where the memory ends; history the old memory could not keep is
// silence, faded in where the kept history begins. An offline render takes the memory a block needs
// before that block, so what it renders does not depend on how fast it runs. The reverse heads exist
// only while reverse is on.
class KinoraDelay : public juce::Timer
{
public:
    // Values for the delay graph, rewritten once per processed block. Times are the times that play, as
    // fractions of one 4/4 bar at the host tempo (at 120 bpm without one). The graph clears `changed` when
    // it takes a change.
    struct DisplayValues
    {
        std::atomic<float> shownLeftTime { 0.0f };
        std::atomic<float> shownRightTime { 0.0f };
        std::atomic<float> targetLeftTime { 0.0f };
        std::atomic<float> targetRightTime { 0.0f };
        std::atomic<float> leftFeedback { 0.0f };
        std::atomic<float> rightFeedback { 0.0f };
        std::atomic<float> pan { 0.0f };
        std::atomic<float> wetLevel { 0.0f };
        std::atomic<float> dryLevel { 0.0f };
        std::atomic<float> duckLevel { 1.0f };
        std::atomic<bool> changed { false };
        std::atomic<bool> pingPong { false };
        std::atomic<bool> on { true };
    };

    // The Delay section binding; the device is the one reader of its switches' change flags.
    class Parameters : public zod::parameters::ProcessorParametersLite<DelaySection>
    {
    public:
        using ProcessorParametersLite::ProcessorParametersLite;

        // True once after each change (or forceUpdate) of the switch.
        bool consumeChanged (delay::Booleans i) noexcept;
        // The highest value a slider's smoother holds or is handed to rest on before its next ramp,
        // read without taking any change.
        float getHighestSmoothedValue (delay::Sliders i) const noexcept;
        // The lowest, likewise.
        float getLowestSmoothedValue (delay::Sliders i) const noexcept;

    private:
        float smoothedBound (delay::Sliders i, bool highest) const noexcept;
    };

    KinoraDelay (juce::AudioProcessorValueTreeState& tree, int index);
    ~KinoraDelay() override;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Clears the delayed signal (tapes and lines) in constant time.
    void reset();
    // reset(), and the tone stage's memory too. Allocates nothing.
    void silence();
    // Audio thread, as an offline render starts: what the device plays from (the delayed signal, the
    // glides, the grains, the reverse heads, the modulation's phase, the ducking, the tone stage, the
    // input ramp) as a device made and prepared afresh holds it. The memory stays as it is; the
    // parameters' smoothers are the owner's to hand values to.
    void startAfresh();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);
    // process() of two devices on blocks that do not depend on each other, first then second: the same
    // output. Where each block is one stereo chunk, the two tone stages run in one loop.
    static void processPair (KinoraDelay& first, juce::dsp::AudioBlock<float> firstBlock, KinoraDelay& second,
                             juce::dsp::AudioBlock<float> secondBlock);
    // True once "individualBypass" is off and its fade has ended.
    bool isBypassed();
    // Target of the ramp on the signal entering the delay lines.
    void setInputThrough (bool on) noexcept;

    DisplayValues& getDisplayValues() noexcept { return displayValues; }
    // Audio thread. The display values (and the ducking meter behind one of them) are computed only
    // while a graph may show them; off, they keep what they last were.
    void setDisplayShown (bool shown) noexcept
    {
        displayShown = shown;
        ducker.setGainMeterActive (shown);
    }

    // The longest delay in samples that the lines and tapes can grow to at the prepared rate: what the
    // longest times need, up to 1,920,000 samples (10 s at 192 kHz).
    int getLongestDelayInSamples() const noexcept { return maximumLineDelay; }
    // The longest reverse chunk at the prepared rate.
    int getLongestChunkInSamples() const noexcept { return longestChunk; }

    // What the memory holds now, in samples: the longest delay every line and tape reads without being
    // held short, and the longest reverse chunk (0 while there are no reverse heads).
    int getDelayCapacity() const noexcept;
    // The longest delay line A, line B, tape A and tape B each hold now (audio thread, or while no block runs).
    std::array<int, 4> getRingCapacities() const noexcept;
    // What a ring the mode does not read holds (line B without ping-pong crossing the channels, the
    // tapes without re-pitch, tape B without both): it is cleared before it is read again.
    static constexpr int idleCapacity = 64;
    int getChunkCapacity() const noexcept;
    // True while longer memory is asked for, mapped or being moved into, or old memory waits to be freed.
    bool isMemoryChanging() const noexcept;
    // True while the worker has not yet served an ask: memory is on its way for a later block.
    bool isWaitingForMemory() const noexcept;
    // Audio thread. Kept, the memory the lines and tapes grew into stays until the next prepare instead
    // of going back once the times in use have needed less for a while: a reference to compare with.
    void setKeepsGrownMemory (bool kept) noexcept { keepsGrownMemory = kept; }
    // The thread that restored a state or loaded a preset, once the new values are in place: maps the
    // memory those settings reach beyond what the device holds, for the audio thread to take at its
    // next block, before it plays them.
    void reserveMemoryForSettings();

    // Message thread, every 100 ms while an editor shows: keeps the graph's on flag current while no
    // block runs.
    void timerCallback() override;
    // Message thread: runs the timer above while an editor shows, from now on, and none otherwise.
    void followEditorShown (bool shown);

    Parameters parameters;

private:
    zod::ZodPluginProcessor* processor = nullptr;

public:
    const int index;

private:
    using Block = juce::dsp::AudioBlock<float>;

    // 5 ms gain ramp of one reverse head.
    struct HeadRamp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int countdown = 0;

        float advance() noexcept;
        void silence() noexcept;
        void rampTo (float newTarget, int steps) noexcept;
    };

    // Crossfade mode: the time a channel reads at, changed only at grain boundaries, and only to a time
    // the lines hold.
    struct Grain
    {
        float newTime = 0.0f;
        float oldTime = 0.0f;
        int counter = 0;
    };
    // At a grain boundary: the new grains' times, or the old ones where the lines cannot reach them yet.
    [[gnu::noinline]] void beginGrains (float left, float right, bool crossed, bool stereo, float factor) noexcept;

    // What the per-sample loop of the delay stage reads.
    struct DelayLoop
    {
        const float* in0;
        const float* in1;
        float* wet0;
        float* wet1;
        const float* leftTime;
        const float* rightTime;
        const float* leftFeedback;
        const float* rightFeedback;
        const float* gain;
        const float* mod;
        Block reverseTimes;
        juce::int64 hostPosition;
        double barTempo; // turns the shown times into bars
        float factor;
        int numSamples;
        int numChannels;
        bool linkTime;
        bool pingPong;
    };

    void processChunk (Block block, juce::int64 hostPosition, double tempo, bool playing);

    // A chunk between its delay stage and its tone stage.
    struct ChunkInProgress
    {
        Block block, wet;
        Block tone, lowFrequency, highFrequency;
        const float* amount = nullptr; // ducking amounts per sample
        int numChannels = 0;
        bool linkDryWet = false;
    };
    // The block's own chunks: the channels in use, or an empty block where there is nothing to process.
    Block chunkableBlock (Block block) const noexcept;
    // processChunk up to its tone stage; false when the device rests switched off (nothing more to run).
    bool beginChunk (Block block, juce::int64 hostPosition, double tempo, bool playing, ChunkInProgress& chunk);
    void runToneStage (ChunkInProgress& chunk);
    // After the tone stage: ducking, dry and wet gains.
    void finishChunk (const ChunkInProgress& chunk);

    // How far back the lines must reach, in samples, for the settings in use and the times of a block.
    struct Reach
    {
        int ring = 0;  // a tape or line read
        int chunk = 0; // a reverse chunk; 0 with reverse off
        // The rings the mode reads besides line A: line B and tape B with ping-pong crossing the
        // channels, the tapes with re-pitch. The others hold idleCapacity.
        bool lineB = true, tapeA = true, tapeB = true;
    };
    // The rings a mode reads, for a Reach.
    static Reach withRingsFor (Reach reach, bool repitch, bool crossed) noexcept;

    // The audio thread's, or prepare's with the ramps the first blocks will play.
    Reach reachOfSettings (double tempo, bool withRamps) const noexcept;
    // What reachOfSettings counts from the settings alone, before the modulation's reach is added.
    struct SettingsReach
    {
        int line = 0, chunk = 0;
        bool pingPong = false, repitch = false, crossed = false;
    };
    SettingsReach settingsReachOf (double tempo, bool withRamps) const noexcept;
    Reach reachWith (const SettingsReach& settings, int modulation) const noexcept;
    // settingsReachOf (tempo, false), kept while the section's values, the modulation assignments and
    // the tempo stay as they were when it was counted.
    SettingsReach keptSettingsReach (double tempo) noexcept;
    // The highest and lowest values a slider takes: its own, the ends of its modulation range while a
    // source drives it, and with ramps the values its smoother glides between.
    double highestValueOf (delay::Sliders slider, bool withRamps) const noexcept;
    double lowestValueOf (delay::Sliders slider, bool withRamps) const noexcept;
    double boundOf (delay::Sliders slider, bool withRamps, bool highest) const noexcept;
    // The most the tape modulation adds to a read's time, in samples, for the depths the settings and
    // their ramps reach: none at a depth of 0.
    int modulationReach() const noexcept;
    // Memory for a reach: with room to spare, within the limits of the prepared rate.
    int ringCapacityFor (int reach) const noexcept;
    int chunkCapacityFor (int reach) const noexcept;
    int lineACapacityFor (int ringReach, int chunkReach) const noexcept;
    // History copied into longer memory per processed sample, per line or tape channel and per head
    // half: a 5 s line at 48 kHz moves over in about 40 ms.
    static constexpr int copySlotsPerSample = 128;
    // Once per block: the reach of the settings and of the block's times (in samples), then updateMemory.
    // Kept out of line, so the per-sample loops around its call keep their registers.
    [[gnu::noinline]] void trackMemory (const float* left, const float* right, int n, bool stereo, bool reverse, double tempo) noexcept;
    // Block boundary, audio thread: moves growing memory on, takes mapped memory, asks for more where
    // the reach outgrows what is there, and hands back what is no longer used. Offline, the worker's
    // part is done here too, and the history moves at once: the block gets the memory it reaches.
    void updateMemory (Reach reach, bool reverse, int numSamples, bool offline) noexcept;
    // Its steps, in this order. Rings marked `held` stay where they are for the block.
    // Shrinks the reach outgrew are called off; a ring whose memory cannot be handed back yet is held.
    std::array<bool, 4> callOffOutgrownShrinks (const std::array<int, 4>& wanted) noexcept;
    // Takes mapped memory, moves history over, changes over.
    void stepRings (int budget, const std::array<bool, 4>& held) noexcept;
    // Shrinks whose ring moved, or whose memory the worker could not map, are over.
    void endSettledShrinks (const std::array<bool, 4>& held) noexcept;
    // More memory where the reach outgrows what a ring holds or moves into; less where a shrink is due.
    // True when something was asked for.
    bool askForMoreMemory (Reach reach, const std::array<int, 4>& wanted, const std::array<bool, 4>& held) noexcept;
    bool askForLessMemory() noexcept;
    // The reverse heads: there while reverse is on, as long as its chunks.
    void updateHeads (Reach reach, bool reverse, int budget, bool offline) noexcept;
    // Whatever was given up goes to the worker, as far as its hand-back slots take it; offline it is
    // freed here.
    void handBackMemory (bool offline) noexcept;
    // What the worker would do for every request, done now on this thread (offline only).
    void serveRequestsNow() noexcept;
    // What the lines and tapes hold now, for the thread that maps memory ahead of a restore.
    void publishCapacities() noexcept;
    // Takes mapped head memory and moves the heads into it, up to `budget` slots per block.
    void growHeads (int budget) noexcept;
    void retireHeads() noexcept;
    // Keeps a head write in the memory the heads are moving to.
    void mirrorHeadWrite (int channel, int head, int half, int t0, int t1) noexcept;
    void processDelay (Block input, Block wet, Block leftTime, Block rightTime, Block leftFeedback,
                       Block rightFeedback, Block reverseTimes, juce::int64 hostPosition, double barTempo, bool playing);
    template <bool repitch, bool crossed, bool stereo, bool reverse>
    void runDelayLoop (const DelayLoop& loop) noexcept;
    template <bool crossed, bool stereo>
    void runTapeLoop (const DelayLoop& loop) noexcept;
    template <bool crossed, bool stereo, bool twin, bool holding>
    void runTapeSegments (const DelayLoop& loop) noexcept;
    template <bool crossed, bool twin, bool holding>
    static void smoothTimes (float left, float right, float modulation, double oneMinusM, double m, double hold, double& state0,
                             double& state1, double& dL, double& dR) noexcept;
    // The largest smoothed time (or, for ping-pong, the sum of both) a tape read may glide to this block:
    // while longer tapes are on their way, the glide holds where these end rather than read at a time
    // they cannot reach. Unbounded otherwise.
    double tapeHoldFor (bool crossed, double factor) const noexcept;
    // Smoothed times x and y, stepped from s0 and s1, never rise past `hold`: ping-pong's sum stops
    // where it was, single times at the hold (or where they were, if above it already).
    template <bool crossed>
    static void holdGlide (double& x, double& y, double s0, double s1, double hold) noexcept
    {
        if constexpr (crossed)
        {
            if (x + y > hold && x + y > s0 + s1)
            {
                x = s0;
                y = s1;
            }
        }
        else
        {
            x = std::min (x, std::max (hold, s0));
            y = std::min (y, std::max (hold, s1));
        }
    }
    void advanceLfoPhase (const float* rate, int numSamples) noexcept;
    void processReverseHeads (Block reverseTimes, int channel, int i, bool pingPong, bool linkTime, juce::int64 hostPosition);
    void captureChunk (int channel, int head, int i, int chunkLength, int readIndex, int oldRemaining, bool oldBoundary,
                       int newStart, int slotsDue);
    // Moves every pending copy of a channel on by `count` slots.
    void advanceCaptures (int channel, int count) noexcept;
    void copyCaptured (int channel, int head, int count, int backCount = 0) noexcept;
    void copyPrevious (int channel, int head, int count, int backCount = 0) noexcept;
    void finishOpenTail (int channel, int head) noexcept;
    void finishCaptures() noexcept;
    void clearHeads() noexcept;
    void processPan (int numSamples, Block wet, Block scratch);
    // Levels at or below this many dB are silent; the ducking threshold at full amount.
    static constexpr float offDecibels = -48.0f;
    // 10^(dB / 20) per sample in place, 0 at or below the floor: exactly, unless a modulation source
    // moves the slider's level, which takes the block conversion of LevelBlocks.h. Whether one does is
    // asked only of a level that moves within the block.
    void decibelsToGains (float* values, int numSamples, float floorDb, delay::Sliders slider) noexcept;
    float crossfadedPop (LagrangeDelayLine& line, int channel, float newTime, float oldTime, float q) noexcept;

    DisplayValues displayValues;
    bool displayShown = true;

    // Tape B records ping-pong's mono input on both channels alike: they keep one array of samples.
    TapeDelay tapeA, tapeB { true };
    LagrangeDelayLine lineA, lineB;
    zod::dsp::fork_free::AudioBuffer<float> wetBuffer, panBuffer;
    zod::dsp::LfoWrapper<float> lfo;

    // 3 Hz one-pole smoothing of the re-pitch times.
    double smootherSampleRate = 44100.0;
    double smootherInverseSampleRate = 1.0 / 44100.0;
    // Kept in double: in single precision the rounding of each step stalls the glide short of its
    // target by a good fraction of a sample at second-long delays, so echoes would drift.
    double smootherOneMinusM = 0.0;
    double smootherM = 0.0;
    std::array<double, 2> smootherState {};
    // Set by silence(): the next block's first times are where the glide rests.
    bool glideRestsOnNextTimes = false;

    DelayDucker ducker;
    zod::dsp::LinearSmoothedBuffer<float> inputThrough;

    // Reverse playback: two heads per channel, half a chunk apart, each playing a captured chunk of
    // line A backwards. A head buffer has two halves of the longest chunk; the head plays the one in
    // headHalves. Only its first `headFilled` samples hold audio; the rest reads as silence, so
    // clearing a head is constant time.
    std::array<std::array<HeadRamp, 2>, 2> headRamps {};
    std::array<Grain, 2> grains {};
    float grainLength = 4096.0f;
    float inverseGrainLength = 1.0f / 4096.0f;
    // Every head's two halves, `headStride` samples each, one after the other; null while reverse is off.
    std::unique_ptr<RingMemory> headMemory;
    int headStride = 0;
    std::array<std::array<int, 2>, 2> headFilled {};
    std::array<std::array<int, 2>, 2> headHalves {};
    int headRampSteps = 0;
    int fadeLength = 0;
    std::array<std::array<int, 2>, 2> storedChunkLength { { { { 100, 100 } }, { { 100, 100 } } } };

    // A chunk still being copied into its head buffer, in the order the head reads it, a few slots
    // per sample, each block's share at its start. Each slot takes the line A sample it held at the
    // capture: line A holds twice the longest chunk, so that sample stays in place until the copy
    // reaches it (checked at the capture).
    struct PendingCapture
    {
        int length = 0; // 0: nothing pending
        int copied = 0; // slots done, counted from firstSlot on
        // Slots from this order on are done too: where the oldest slots, read last, would be
        // overwritten before a copy in read order reached them, a second copy takes them from the
        // last order down, one slot per sample.
        int backFrom = 0;
        bool fromBothEnds = false;
        // As the previous capture: its tail is not all copied yet, and reads the chunk before it in
        // the half the pending copy writes, behind those reads. The value the pending copy's first
        // write replaced there is kept here.
        bool tailOpen = false;
        int savedIndex = -1;
        float savedValue = 0.0f;
        int firstSlot = 0;
        int kept = 0; // slots below this add onto the faded tail of the previous chunk
        int tailStart = 0; // slot of the previous chunk under slot 0
        int tailFilled = 0; // the previous chunk's headFilled
        float inverseLength = 0.0f;
        int fadeStart = 0;
        int fade = 0;
        int lineIndex = 0; // line A slot of head slot 0
        int age = 0; // its age at the capture
        int written = 0; // line A slots younger than this held audio at the capture
    };
    std::array<std::array<PendingCapture, 2>, 2> pendingCaptures {};
    // When a time change cuts a chunk short, the next chunk goes to the other half and its tail reads
    // the old one in place. The old chunk's own copy, if unfinished, goes on here; its tail, if not
    // all copied, stays open only where the next chunk's writes stay behind its reads.
    std::array<std::array<PendingCapture, 2>, 2> previousCaptures {};
    float* headHalf (int channel, int head, int half) noexcept;
    const float* headHalf (int channel, int head, int half) const noexcept;
    // What the pending capture of a head writes to slot t.
    float capturedSlot (int channel, int head, int t) const noexcept;
    zod::dsp::fork_free::AudioBuffer<float> reverseTimeBuffer;

    // Limits at the prepared rate: the longest delay a line or a tape is read at, and the longest
    // reverse chunk.
    int maximumLineDelay = 0;
    int longestChunk = 0;

    // Memory for the lines, the tapes and the heads, mapped by the worker when they must grow.
    RingMemoryRequest lineARequest { LagrangeDelayLine::slotBytes };
    RingMemoryRequest lineBRequest { LagrangeDelayLine::slotBytes };
    // In bytes: a tape's slots take TapeDelay::bytesPerSlot() each.
    RingMemoryRequest tapeARequest { 1 };
    RingMemoryRequest tapeBRequest { 1 };
    RingMemoryRequest headRequest { sizeof (float) };

    // Line A, line B, tape A and tape B as the memory steps see them, in the order of `plans`: each
    // with the request that maps its memory.
    class Ring
    {
    public:
        Ring (LagrangeDelayLine& lineToUse, RingMemoryRequest& requestToUse) noexcept : line (&lineToUse), request (requestToUse) {}
        Ring (TapeDelay& tapeToUse, RingMemoryRequest& requestToUse) noexcept : tape (&tapeToUse), request (requestToUse) {}

        // Calls f with the line or the tape.
        template <typename Function>
        decltype (auto) visit (Function&& f) const
        {
            return line != nullptr ? f (*line) : f (*tape);
        }

        // The longest delay it holds now, and the one it holds or is moving into.
        int capacity() const noexcept;
        int growthCapacity() const noexcept;
        int getNumChannels() const noexcept;
        bool isGrowing() const noexcept;
        // The slots a request asks for to hold `capacity`, and the bytes of a slot.
        size_t slotsFor (int capacity) const noexcept;
        size_t slotBytes() const noexcept;

    private:
        LagrangeDelayLine* line = nullptr;
        TapeDelay* tape = nullptr;

    public:
        RingMemoryRequest& request;
    };
    const std::array<Ring, 4> rings { { { lineA, lineARequest }, { lineB, lineBRequest }, { tapeA, tapeARequest }, { tapeB, tapeBRequest } } };
    // Per ring, what it must reach back for `reach` (line A also holds two reverse chunks) and the
    // longest delay growth gives it for that.
    static std::array<int, 4> ringReaches (Reach reach) noexcept;
    std::array<int, 4> ringCapacitiesFor (Reach reach) const noexcept;
    // Memory given up, on its way to the worker: it stays here while every hand-back slot is taken.
    // Memory is taken or given up only while there is room here, so none is ever freed in a block.
    std::array<std::unique_ptr<RingMemory>, 8> toFree;
    bool hasRoomToFree() const noexcept;
    void giveUp (std::unique_ptr<RingMemory> memory) noexcept;
    // The heads moving into longer memory: copied up to `headCopied` slots of the old layout, and
    // every write since mirrored.
    std::unique_ptr<RingMemory> headGrowth;
    int headGrowthStride = 0;
    int headCopied = 0;
    // Set while memory is asked for, on its way, being moved into or handed back: blocks then look at it.
    bool memoryMoving = false;

    // Line A, line B, tape A, tape B: a line or tape whose reach has needed at most half of what it holds
    // for `shrinkAfter` samples moves into memory for the most it needed meanwhile, through the same
    // steps as growth.
    std::array<RingMemoryPlan, 4> plans {};
    int shrinkAfter = 0;
    bool keepsGrownMemory = false;
    // The re-pitch and ping-pong switches as the loops last played them. A switch to a mode whose
    // line or tapes are still on their way (a few blocks at most, live) waits for them: meanwhile the
    // last mode plays on, and the clears the switch brings wait with it.
    bool playedRepitch = true, playedPingPong = false, playedCrossed = false;
    bool pendingPingPongClear = false, pendingRepitchClear = false;
    // The reach the last block's memory step held the rings to.
    int lastRingReach = 0;
    // modulationReach() as the last block's memory saw it: what the tape holds leave room for.
    int heldModulation = 0;
    // keptSettingsReach's result and what it was counted for.
    struct KeptSettingsReach
    {
        SettingsReach reach;
        double tempo = 0.0;
        uint32_t sectionChanges = 0, assignmentChanges = 0;
        bool valid = false;
    } keptReach;
    // True where every ring a mode reads holds the last block's reach.
    bool ringsHoldReachFor (bool repitch, bool crossed, int numChannels) const noexcept;
    // True where the mode last played reads ring r (of `rings`).
    bool playedModeReads (size_t ring) const noexcept;
    // Line A, line B, tape A, tape B and the heads: the longest delay (the chunk for the heads) each
    // holds or is moving into, as the audio thread last left them.
    std::array<std::atomic<int>, 5> publishedCapacities {};
    // Line A's reverse captures still read slots of every age below this.
    bool capturesFitLineA (int size) const noexcept;

    // Tilt of 12 dB at most around 635 Hz, then high and low cut.
    FilterCascade filters { { FilterCascade::Stage::tiltLow, FilterCascade::Stage::tiltHigh, FilterCascade::Stage::highCut,
                              FilterCascade::Stage::lowCut },
                            12.0f, 635.0f };
    double sampleRate = 44100.0;

    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KinoraDelay)
};
