#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

// One recorded sample of a magnet gesture.
struct TimestampedPosition
{
    float x = 0.0f;
    float y = 0.0f;
    int samplePosition = 0;      // samples since the recording started
    float distanceFromStart = 0; // length of the gesture's polyline up to this sample
    bool mouseClicked = false;
};

// Path data exchanged between the movement engine and the hexagon editor. Everything here is in normalised
// hexagon coordinates: the centre is (0, 0) and the hexagon's area spans -1..1 on both axes.
namespace movement
{
//==============================================================================
// A drawn path: the curve plus its editable points. The drawing surface exposes it as its InternalPath.
struct DrawnPath
{
    struct Point
    {
        float x = 0.0f, y = 0.0f;             // anchor
        float handleX = 0.0f, handleY = 0.0f; // the curve passes through the handle half-way between anchors
        float distanceFromStart = 0.0f;       // curve length from the start to the anchor
        bool mouseClicked = false;            // the segment ending here counts as mouse pressed
    };

    juce::Path path;
    std::vector<Point> points;

    // Coordinates beyond this are not a drawing but garbage; flattening them could take forever.
    static constexpr float maximumCoordinate = 100.0f;

    // Every anchor and handle finite and within maximumCoordinate: a path that can be built and played.
    bool hasDrawableCoordinates() const noexcept;

    // Rebuilds the curve and every point's distance from the points: the first point starts the curve, each
    // further one adds a quadratic segment whose control point 2H - (A(i-1) + A(i)) / 2 makes the curve pass
    // through the handle H. Also prepares the path for playback.
    void rebuildFromPoints();

    // Flattens the curve for the audio thread (juce::Path's own length and point lookups allocate on every
    // call). Whoever builds a path should call this; the engine does it on take-over when nobody did.
    void prepareForPlayback();
    bool isPreparedForPlayback() const noexcept { return prepared; }

    // Lookups on the prepared curve, with the tolerance 0.001 of juce::Path's own.
    float getLength() const noexcept { return length; }
    juce::Point<float> getPointAlongPath (float distance) const noexcept;
    // The mouse flag of the first point whose distance reaches the given one; false past the last.
    bool isClickedAt (float distance) const noexcept;

    // Empties points and curve without releasing their storage.
    void clear() noexcept;

private:
    struct Segment
    {
        juce::Point<float> start, end;
        float startDistance = 0.0f;
    };

    std::vector<Segment> segments;
    float length = 0.0f;
    bool prepared = false;
};

//==============================================================================
// One point of the timeline's speed curve. The timeline editor exposes it as its InternalPathPoint.
struct TimelinePoint
{
    float x = 0.0f;                 // time fraction 0..1
    float y = 0.0f;                 // speed 0..1
    float distanceFromStart = 0.0f; // area under the curve from x = 0 to the point
};

using TimelineCurve = std::vector<TimelinePoint>;

// The flat curve: (0, 0.5, 0) and (1, 0.5, 0.5).
TimelineCurve makeDefaultTimelineCurve();

// Makes a curve from outside safe to play: false when a number is not finite (the curve must be dropped);
// otherwise clamps x and y to 0..1, orders the points by x and replaces a curve whose last distance is not
// above 0 by the default one, telling so through replacedByDefault. The replacement reuses the curve's storage,
// so a curve of two points or more is made safe without allocating.
bool sanitiseTimelineCurve (TimelineCurve& curve, bool* replacedByDefault = nullptr);

// Time fraction -> distance fraction through the speed curve (a null or empty curve maps t to itself). The
// result lies in 0..1.
float getTimelineDistance (const TimelineCurve* curve, float t) noexcept;

//==============================================================================
// A recording's positions read where they lie: a std::vector, or the engine's own room.
class RecordedPositions
{
public:
    RecordedPositions() noexcept = default;
    template <typename Container>
    RecordedPositions (const Container& positions) noexcept : first (positions.data()), count (positions.size())
    {
    }

    const TimestampedPosition* begin() const noexcept { return first; }
    const TimestampedPosition* end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const TimestampedPosition& operator[] (size_t i) const noexcept { return first[i]; }

private:
    const TimestampedPosition* first = nullptr;
    size_t count = 0;
};

// False when a recording from outside must be dropped: a number is not finite or sample positions decrease.
bool isPlayableRecording (RecordedPositions recording) noexcept;

struct RecordedPoint
{
    juce::Point<float> position;
    bool clicked = false;
};

// Interpolated position and mouse flag at a sample position, searching from startIndex to endIndex. Indices are
// clamped to the recording; an empty recording gives (0, 0).
RecordedPoint getRecordedPointAtSamplePosition (RecordedPositions recording,
                                                int startIndex, int endIndex, double samplePosition) noexcept;

// Interpolated position and mouse flag at a fraction u of the gesture's length between the sample at startIndex
// and the one after endIndex.
RecordedPoint getRecordedPointAtDistance (RecordedPositions recording,
                                          int startIndex, int endIndex, float u) noexcept;

//==============================================================================
// What the engine needs of the editor's drawing surface.
class DrawingSurfaceLink
{
public:
    virtual ~DrawingSurfaceLink() = default;

    // Non-blocking: the latest edited path when it changed since the last call, else null.
    virtual std::unique_ptr<DrawnPath> getPath() = 0;
    // Replaces the editable points by those of the path; false while the surface cannot take it yet.
    virtual bool loadPath (const DrawnPath& path) = 0;
};

// What the engine needs of the timeline editor.
class TimelineLink
{
public:
    virtual ~TimelineLink() = default;

    // Non-blocking: the latest edited curve when it changed since the last call, else null.
    virtual std::unique_ptr<TimelineCurve> getPath() = 0;
    // Replaces the editor's curve; false while the editor cannot take it yet.
    virtual bool loadPath (const TimelineCurve& curve) = 0;

    // Called on the audio thread: implementations only store atomics.
    virtual void setStartAndEndPoints (float start, float end) = 0;
    virtual void setPlayheadPosition (float position) = 0;
    virtual void setDraw (bool playsDrawnPath) = 0;

    // Written by the engine, read by the editor's painting.
    std::atomic<bool> playing { false };
};

//==============================================================================
// The engine's time step: it moves once every gridStep samples, counted from where processing was
// prepared or a render started afresh, whatever the host's block sizes.
constexpr int gridStep = 128;

// Receiver of the six channel values the engine computes (the modulation source).
class ChannelValueTarget
{
public:
    virtual ~ChannelValueTarget() = default;
    virtual void setChannelValue (int channel, float value) = 0;
    // Audio thread: the engine stepped at sample `offset` of the chunk about to be generated; the values
    // set so far are the channels' values at that grid point.
    virtual void gridPointReached (int offset) { juce::ignoreUnused (offset); }
};
} // namespace movement
