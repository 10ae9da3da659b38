#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "engine/movement/MovementPaths.h"
#include "engine/movement/RetiredObjects.h"
#include "framework/WakeableWorker.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zod
{
class ZodPluginProcessor;
}

// A recording's positions are numbers: a child forked while one is held finds them zeroed (a still
// magnet), and a fork copies none of its room.
namespace zod::dsp::fork_free
{
template <>
struct HoldsNumbersOnly<TimestampedPosition> : std::true_type
{
};
} // namespace zod::dsp::fork_free

class VirodudiAxisProcessor;

//==============================================================================
// The movement engine: turns the magnet (mouse, drawn path or recorded gesture played along the timeline) into six
// channel values, one per hexagon axis. The processor calls update() in every block before the modulations are
// made; the engine steps on a fixed grid of movement::gridStep samples.
class VirodudiProcessor : public juce::Timer
{
public:
    // The movement engine runs on the audio thread at every block.
    ZOD_FORK_FREE_NEW

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Message thread: a recording or a drawn path was created or deleted.
        virtual void pathDeletedOrCreated() = 0;
    };

    struct Recording
    {
        std::vector<TimestampedPosition> positions;
        double sampleRate = -1.0;
    };

    struct EdgePointsInfo
    {
        juce::Point<float> startPoint, endPoint;
        int startIndex = -1, endIndex = -1;
    };

    enum Direction { forward = 0, backwards, pendulum };
    enum Retrigger { retriggerOff = 0, retriggerOn, retriggerSync };

    VirodudiProcessor (juce::AudioProcessorValueTreeState& state, movement::ChannelValueTarget* channelTarget);
    ~VirodudiProcessor() override;

    // Message thread. A listener already registered is not added twice.
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::ListenerList<Listener> listeners;

    // True while the hexagon's own sliders drive the six channels; written by the hexagon editor.
    std::atomic<bool> slidersActive { false };

    //==============================================================================
    // Audio thread, once per block of numSamples that starts offsetInBlock samples after the position the host
    // reported for it: the pending operations, then one step of gridStep samples for each grid point inside the
    // block, each setting the channels and reporting the point to the channel target.
    void update (int numSamples, int offsetInBlock = 0);
    // Preparing: also puts the next grid point at the next block's first sample.
    void setSampleRate (double newSampleRate);

    // Off the audio thread, when preparing: room for at least minutesOfRecording of continuous motion
    // at this rate, one entry per grid step (the block size is checked only). A full recording ends as if the
    // user had stopped it.
    void reserveRecordingRoom (double sampleRate, int maximumBlockSize);
    static constexpr double minutesOfRecording = 5.0;

    // Audio thread from update(); the message thread calls it when no block has run for a while, so that
    // requests and loads take effect while the transport is stopped.
    void processPendingOperations();

    // Audio thread, in the first block of an offline render (it waits for the main lock): the timeline,
    // the cursor, the magnet and the handles where a new engine starts, every setting read again at the
    // next update() as after a state load. The paths and the recording stay as they are.
    void startAfresh();

    //==============================================================================
    // Message thread.
    void forceUpdate();

    void setMousePosition (juce::Point<float> position);
    void setMouseState (bool pressed);
    // The magnet position and whether the magnet is on, as last computed on the audio thread.
    std::pair<juce::Point<float>, bool> getMagnetPosition() const;

    bool hasRecordedPath() const;
    bool hasDrawPath() const;
    // The same, counting a path that a load handed over and the audio thread has not yet taken: it
    // will play from the next block, so a load never reads as a path deleted.
    bool hasRecordedPathToPlay() const;
    bool hasDrawPathToPlay() const;

    // A copy of the recording; empty with sample rate -1 when the audio thread holds it (ask again later).
    Recording getRecording();
    bool recordingChanged();
    bool isRecording() const;
    EdgePointsInfo getRecordingEdgePointsInfo() const;

    void deleteDrawPath();
    void deleteRecordedPath();
    void consolidateRecordingRequest();

    // Hand paths restored from a state or preset to the audio thread, which takes them over in its next block.
    // Malformed data is refused (false) and changes nothing.
    bool loadRecording (std::vector<TimestampedPosition> positions, double recordingSampleRate);
    bool loadDrawnPath (std::unique_ptr<movement::DrawnPath> path);
    bool loadTimelinePath (std::unique_ptr<movement::TimelineCurve> curve);

    // The paths as value trees ("magnetPath", "magnetDrawnPath", "timelinePath"), for the plug-in state and
    // presets. Message thread; defined with the tree format in MovementPathTrees.cpp.
    juce::ValueTree serializeRecordedPath() const;
    juce::ValueTree serializeDrawnPath() const;
    juce::ValueTree serializeTimelinePath() const;
    bool setNewRecordedPath (const juce::ValueTree& tree);
    bool setNewDrawnPath (const juce::ValueTree& tree);
    bool setNewTimelinePath (const juce::ValueTree& tree);

    void setDrawingSurface (const std::shared_ptr<movement::DrawingSurfaceLink>& surface);
    void setTimelineSurface (const std::shared_ptr<movement::TimelineLink>& timeline);

    // 4 Hz while an editor follows the engine, 1 Hz otherwise: tells the listeners about created or
    // deleted paths, pushes loaded paths into the editor, sends the host any parameter writes still
    // waiting and frees the paths the audio thread has left here.
    void timerCallback() override;

    // Any thread but the audio thread: the engine's own parameter writes (the trims reset by arming,
    // "armRecord" switched off when a full recording ends) to the parameters and so to the host, now.
    // The host-write thread does it as soon as the audio thread asks; a state save does it first.
    void sendPendingHostParameters();

private:
    using VirodudiParametersBase = zod::parameters::ProcessorParametersLite<KinoraConfiguration::Virodudi>;
    using TimelineParametersBase = zod::parameters::ProcessorParametersLite<KinoraConfiguration::Timeline>;

    // The engine is the one consumer of its sets' change flags.
    template <typename Base>
    class Parameters : public Base
    {
    public:
        Parameters (const zod::parameters::ProcessorDescriptor& descriptor, juce::AudioProcessorValueTreeState& tree)
            : Base (descriptor, tree, nullptr, {}, nullptr)
        {
        }

        bool consumeChanged (typename Base::SliderEnum i) { return take (this->sliderFlags, (int) i); }
        bool consumeChanged (typename Base::BooleansEnum i) { return take (this->booleanFlags, (int) i); }
        bool consumeChanged (typename Base::ChoicesEnum i) { return take (this->choiceFlags, (int) i); }

    private:
        bool take (typename Base::Flags& flags, int i)
        {
            return i >= 0 && (size_t) i < flags.size() && this->takeForcedValues() && Base::takeFlag (flags[(size_t) i]);
        }
    };

    // Editor objects the audio thread may call during one block; null when the editor lock was busy.
    struct EditorLinks
    {
        movement::DrawingSurfaceLink* surface = nullptr;
        movement::TimelineLink* timeline = nullptr;
    };

    // Paths handed between the editor, loads and the audio thread; VirodudiPathOperations.cpp.
    void processPendingOperationsLocked (const EditorLinks& editors);
    void updateDrawnPath (const EditorLinks& editors);
    void updateTimelinePathFromEditor (const EditorLinks& editors);
    void takeOverLoadedPaths();
    void releaseRetiredObjects();
    void publishDrawnPathState();

    // The magnet and the six handles it pulls; VirodudiMagnet.cpp.
    void updateVirodudiParameters();
    void setIsMagnetOn (bool clicked);
    void setMagnet (juce::Point<float> position);

    // One grid step: the magnet, the axes and the channels; offsetInBlock places it for the host's position.
    void step (int offset, int offsetInBlock, const EditorLinks& editors);

    // Playback along the timeline; VirodudiTimeline.cpp.
    void updateTimelineParameters (const EditorLinks& editors);
    void updateMagnetPosition (int numSamples, const EditorLinks& editors);
    void wrapPosition (float length);
    void syncChanged();
    void trimmed (const EditorLinks& editors);
    bool isTrimResetOutstanding() const noexcept;
    void requestTrimReset();
    void computeLoopLengthInSamples (bool& failed);
    void computeLoopLengthAndRate();
    void computeStartAndEndSamples();
    double getOffsetSamples() const;
    float getMultiplierFactor() const;
    float getSyncFactor() const;
    // The host's tempo, or 120 bpm where the host reports none: a synced path plays in a standalone too.
    double getTempo() const;

    // Recording the gesture; VirodudiRecording.cpp.
    void applyPendingRecordingClear();
    void consolidateRecordingIfNeeded();
    void deleteRecordingIfRequested();
    void record (bool on);
    void recordMousePosition();
    void endFullRecording();
    void publishRecordingState();
    bool loadRecording (std::vector<TimestampedPosition> positions, double recordingSampleRate, bool inProgress);

    //==============================================================================
    // Recording, written on the audio thread (or under the main lock), copied by the editor under recordingLock.
    // Its room lies in fork-free memory, resident from the reserve on: appending faults on no fresh page.
    using RecordingRoom = zod::dsp::fork_free::Vector<TimestampedPosition>;
    RecordingRoom recording;
    double recordingSampleRate = -1.0;
    RecordingRoom pendingRecording;
    double pendingRecordingSampleRate = -1.0;
    // Restored from a state saved while recording: saved that way again until replaced or cleared.
    bool recordingInProgress = false, pendingRecordingInProgress = false;

    std::atomic<bool> drawnPathToEditor { false };
    std::atomic<bool> loadedDrawnPathPending { false };
    std::atomic<bool> timelinePathToEditor { false };
    std::atomic<bool> loadedTimelinePathPending { false };
    std::atomic<bool> recordingChangedFlag { true };
    std::atomic<bool> loadedRecordingPending { false };
    std::atomic<bool> deleteDrawnPathRequest { false };
    std::atomic<bool> deleteRecordedPathRequest { false };
    std::atomic<bool> consolidateRequest { false };
    // The recording a take-over replaced waits in the pending slot until the message thread frees it.
    std::atomic<bool> retiredRecordingWaiting { false };

    // In real time the audio thread only try-locks these: an atomic exchange to enter and a store to leave, so
    // neither side can block it or make a system call. Other threads wait on them by spinning, then yielding;
    // so does the audio thread in an offline block, where no step may be skipped because a lock was busy.
    juce::SpinLock mainLock, recordingLock, drawnPathLock, timelinePathLock, drawingSurfaceLock;
    using ScopedEngineLock = juce::SpinLock::ScopedLockType;
    using ScopedEngineTryLock = juce::SpinLock::ScopedTryLockType;

    // The audio path's locks: tried in real time, waited for offline.
    class ScopedBlockLock
    {
    public:
        ScopedBlockLock (juce::SpinLock& lockToTake, bool wait) noexcept;
        ~ScopedBlockLock() noexcept;
        bool isLocked() const noexcept { return locked; }

    private:
        juce::SpinLock& lock;
        bool locked = false;
        JUCE_DECLARE_NON_COPYABLE (ScopedBlockLock)
    };

    // Whether the host renders offline (isNonRealtime). Written under the main lock; there an offline block
    // waits for the path locks, takes no edit from an editor and reads the pointer and the sliders' mode as
    // they were when the render went offline, so that the output depends on what the host hands over only.
    bool offlineBlock = false;
    bool hostIsOffline() const noexcept;
    void enterBlock (bool offline) noexcept;
    juce::Point<float> pointerPosition() const noexcept { return offlineBlock ? offlinePointer : mousePosition.load(); }
    bool pointerPressed() const noexcept { return offlineBlock ? offlinePointerPressed : mouseState.load(); }
    bool slidersHeld() const noexcept { return offlineBlock ? offlineSlidersActive : slidersActive.load(); }
    juce::Point<float> offlinePointer;
    bool offlinePointerPressed = false, offlineSlidersActive = false;

    // The timer's rates. An editor may hand over a path every block; the 4 Hz timer empties these.
    static constexpr int editorHz = 4, idleHz = 1;
    // Message thread: the timer at the editor's rate while a panel listens or a surface was just handed
    // over, at the idle rate otherwise.
    void followEditorRate (bool editorArrived = false);
    static constexpr size_t retiredCapacity = 64;
    movement::RetiredObjects<movement::DrawnPath, retiredCapacity> retiredDrawnPaths;
    movement::RetiredObjects<movement::TimelineCurve, retiredCapacity> retiredTimelinePaths;

    // Host parameter writes leave the audio thread: telling the host takes its listener locks. The
    // host-write thread (hostWrites, last below) makes them as soon as they are asked for.
    // Resets asked for and resets sent: the engine reads the trims as 0 and 1 while the two differ.
    std::atomic<uint32_t> trimResetsRequested { 0 }, trimResetsSent { 0 };
    // The same for switching "armRecord" off when a recording has filled its room.
    std::atomic<uint32_t> recordStopsRequested { 0 }, recordStopsSent { 0 };
    juce::RangedAudioParameter* armRecordParameter = nullptr;
    // Entries a recording vector is given room for; one more is kept spare for the cut's end point.
    std::atomic<size_t> recordingRoom { 0 };
    // Room for a recording before the first prepare says how much the rate and block size need:
    // a few thousand blocks, not the minutes of motion prepare makes room for.
    static constexpr size_t initialRecordingRoom = 1 << 12;
    // The engine applies its own trim reset in the block where it would have heard back from the host.
    bool trimResetToEngine = false;
    std::pair<float, float> trimsAtReset;

    std::atomic<bool> mouseState { false };
    std::atomic<juce::Point<float>> mousePosition { juce::Point<float>() };
    std::atomic<juce::Point<float>> magnetPosition { juce::Point<float>() };

    juce::AudioProcessorValueTreeState& state;
    zod::ZodPluginProcessor* host = nullptr;
    movement::ChannelValueTarget* channels = nullptr;

    double sampleRate = -1.0;

    // Audio thread: samples from the next block's start to its first grid point.
    int samplesToGridPoint = 0;
    // The running step's distance from the start of the block the host's position was reported for.
    int stepOffsetInBlock = 0;
    // The host started its transport in a block since the last step.
    bool transportStartPending = false;

    Parameters<VirodudiParametersBase> virodudiParameters;
    Parameters<TimelineParametersBase> timelineParameters;
    juce::RangedAudioParameter* trimStartParameter = nullptr;
    juce::RangedAudioParameter* trimEndParameter = nullptr;

    juce::OwnedArray<VirodudiAxisProcessor> axes;

    std::shared_ptr<movement::DrawingSurfaceLink> drawingSurface;
    std::unique_ptr<movement::DrawnPath> drawnPath, pendingDrawnPath;
    std::shared_ptr<movement::TimelineLink> timelineSurface;
    std::unique_ptr<movement::TimelineCurve> timelinePath, pendingTimelinePath;

    //==============================================================================
    // Playback state.
    juce::Point<float> startPoint;
    bool startClicked = false;
    juce::Point<float> endPoint;
    bool endClicked = false;
    bool pendulumReturning = false;
    int recordCounter = 0;
    std::atomic<bool> playing { false };
    std::atomic<bool> recordingActive { false };
    std::atomic<bool> magnetOn { false };
    bool resyncRequest = false;
    bool timelineShaped = false;
    bool drawnMode = false;
    bool freeDuration = false;
    bool sync = false;
    bool loop = false;
    float position = 0.0f;
    int startIndex = -1, endIndex = -1;
    int startSample = -1, endSample = -1;
    float rate = -1.0f;
    float syncFactor = -1.0f;
    std::atomic<float> trimStart { -1.0f }, trimEnd { -1.0f };
    float length = 0.0f;
    int loopLength = 0;
    int direction = forward;
    int retrigger = retriggerOff;
    double loopTempo = 0.0;       // the tempo the synced loop length was computed with
    double loopSampleRate = -1.0; // the sample rate the loop length was computed with
    bool pendingRecordingClear = false;

    // Published for the message thread.
    std::atomic<int> recordingSize { 0 };
    std::atomic<int> drawnPointCount { 0 };
    // The size of a loaded recording or drawn path waiting for the audio thread, written under that
    // path's lock; the take-over publishes the new size first and clears this after.
    std::atomic<int> waitingRecordingSize { 0 };
    std::atomic<int> waitingDrawnPointCount { 0 };
    std::atomic<juce::Point<float>> publishedStartPoint { juce::Point<float>() };
    std::atomic<juce::Point<float>> publishedEndPoint { juce::Point<float>() };
    std::atomic<int> publishedStartIndex { -1 }, publishedEndIndex { -1 };

    bool lastHadRecording = false, lastHadDrawnPath = false;

    // One sender at a time: the host-write thread, the timer, a state save.
    std::mutex hostWriteLock;
    // Last: it stops, and so makes no more writes, before anything it writes goes.
    zod::WakeableWorker hostWrites { "Host writes", [this] { sendPendingHostParameters(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiProcessor)
};
