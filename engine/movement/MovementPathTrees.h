#pragma once

#include <JuceHeader.h>

#include "engine/movement/MovementPaths.h"

#include <memory>
#include <vector>

// The three movement paths as value trees, as the plug-in state and preset files carry them. Numbers are
// written as juce::var doubles or integers and flags as booleans; a missing property reads as 0 or false,
// and every child is read as a point whatever its type.
namespace movement::trees
{
inline const juce::Identifier recordingType { "magnetPath" };
inline const juce::Identifier drawnPathType { "magnetDrawnPath" };
inline const juce::Identifier timelineType { "timelinePath" };
inline const juce::Identifier pointType { "point" };

inline const juce::Identifier sampleRateId { "sampleRate" };
inline const juce::Identifier xId { "x" };
inline const juce::Identifier yId { "y" };
inline const juce::Identifier samplePositionId { "samplePosition" };
inline const juce::Identifier distanceFromStartId { "distanceFromStart" };
inline const juce::Identifier mouseClickedId { "mouseClicked" };
inline const juce::Identifier pathId { "path" };
inline const juce::Identifier pointXId { "pointx" };
inline const juce::Identifier pointYId { "pointy" };
inline const juce::Identifier controlXId { "controlx" };
inline const juce::Identifier controlYId { "controly" };

// A recording in progress is written empty: no sample rate and no points.
juce::ValueTree recordingToTree (RecordedPositions positions, double sampleRate, bool beingRecorded);
// True for that empty tree: no sample rate, no points.
bool isRecordingInProgress (const juce::ValueTree& tree);
// Null, or a path without points, writes an empty tree.
juce::ValueTree drawnPathToTree (const DrawnPath* path);
// The text juce::Path::toString gives the path, written into one buffer: JUCE's makes a string or
// more for every coordinate.
juce::String pathToText (const juce::Path& path);
juce::ValueTree timelineCurveToTree (const TimelineCurve* curve);

struct RecordingData
{
    std::vector<TimestampedPosition> positions;
    double sampleRate = 0.0;
};

RecordingData recordingFromTree (const juce::ValueTree& tree);

// Moves every path child of a state or preset tree, in order, into a new tree of the same type.
juce::ValueTree takePathTrees (juce::ValueTree& tree);
// The points only: the stored curve text and distances are not read; the curve and distances are rebuilt
// from the points (unless a point lies beyond the drawing, which the engine refuses anyway).
std::unique_ptr<DrawnPath> drawnPathFromTree (const juce::ValueTree& tree);
TimelineCurve timelineCurveFromTree (const juce::ValueTree& tree);
} // namespace movement::trees
