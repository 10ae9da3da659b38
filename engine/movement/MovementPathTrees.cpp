/*
 * Converts the movement engine's three kinds of path to and from ValueTrees, one child per point.
 * These are a recorded list of positions, a drawn path with control handles, and a timeline curve.
 * Writing stores each float as a double property. Reading goes through restored::readNumber and
 * readFlag, so malformed text becomes 0, false or a saturated value. takePathTrees moves the path
 * children out of a state tree. The VirodudiProcessor methods at the end serialize under each
 * path's lock, preferring a loaded path still pending, and pass restored data to the load
 * functions.
 */
#include "engine/movement/MovementPathTrees.h"

#include "engine/StateNumber.h"
#include "engine/movement/VirodudiProcessor.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace movement::trees
{
namespace
{
    // Text that is not a plain number reads as a missing property. Numbers beyond float become
    // infinite (and are then refused by the engine) rather than undefined.
    float readFloat (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        // Missing or non-number vars read 0. Text such as "1e39" parses to a double and becomes
        // +infinity here instead of overflowing a float cast.
        const auto d = restored::readNumber (tree.getProperty (id)).value_or (0.0);
        if (std::abs (d) > (double) std::numeric_limits<float>::max())
            return d > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return (float) d;
    }

    // Out-of-range and non-integral positions saturate, so a hostile value never overflows.
    int readInt (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        const auto& v = tree.getProperty (id);
        // An int var is taken directly; every other kind goes through the strict reader.
        if (v.isInt())
            return (int) v;

        const auto d = restored::readNumber (v).value_or (0.0);
        if (std::isnan (d))
            return 0;
        // For example, "1e12" clamps to the largest int, and 2.7 truncates toward zero to 2 on the
        // cast.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    bool readBool (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return restored::readFlag (tree.getProperty (id));
    }
} // namespace

juce::ValueTree recordingToTree (RecordedPositions positions, double sampleRate, bool beingRecorded)
{
    juce::ValueTree tree (recordingType);
    // A recording still being made is written as an empty tree with no sample rate, which
    // isRecordingInProgress recognises on restore.
    if (beingRecorded)
        return tree;

    // exactNumber keeps the sample rate exact even where a preset file stores it as text.
    tree.setProperty (sampleRateId, restored::exactNumber (sampleRate), nullptr);
    for (const auto& p : positions)
    {
        juce::ValueTree point (pointType);
        point.setProperty (xId, (double) p.x, nullptr);
        point.setProperty (yId, (double) p.y, nullptr);
        // The sample position stays an int property.
        point.setProperty (samplePositionId, p.samplePosition, nullptr);
        point.setProperty (distanceFromStartId, (double) p.distanceFromStart, nullptr);
        point.setProperty (mouseClickedId, p.mouseClicked, nullptr);
        tree.appendChild (point, nullptr);
    }
    return tree;
}

bool isRecordingInProgress (const juce::ValueTree& tree)
{
    // A finished recording with no points still carries a sample rate, so it is not taken for one
    // in progress.
    return ! tree.hasProperty (sampleRateId) && tree.getNumChildren() == 0;
}

juce::ValueTree drawnPathToTree (const DrawnPath* path)
{
    // A path without points counts as none, so that an empty tree reads back as one that writes empty again.
    juce::ValueTree tree (drawnPathType);
    if (path == nullptr || path->points.empty())
        return tree;

    // The path's text is written alongside the points, though drawnPathFromTree rebuilds from the
    // points alone.
    tree.setProperty (pathId, pathToText (path->path), nullptr);
    for (const auto& p : path->points)
    {
        juce::ValueTree point (pointType);
        point.setProperty (pointXId, (double) p.x, nullptr);
        point.setProperty (pointYId, (double) p.y, nullptr);
        point.setProperty (controlXId, (double) p.handleX, nullptr);
        point.setProperty (controlYId, (double) p.handleY, nullptr);
        point.setProperty (distanceFromStartId, (double) p.distanceFromStart, nullptr);
        point.setProperty (mouseClickedId, p.mouseClicked, nullptr);
        tree.appendChild (point, nullptr);
    }
    return tree;
}

juce::String pathToText (const juce::Path& path)
{
    // As Path::toString writes it: "a" for the even-odd rule, an element's letter wherever the kind
    // changes, each coordinate in fixed notation with three decimals (JUCE's stream formatting in the
    // classic locale is printf's) less its trailing zeros and then a trailing point, all spaced.
    // Room for the whole text at once, a letter and ten bytes a coordinate, instead of JUCE's 2 KB.
    size_t room = 2;
    for (juce::Path::Iterator element (path); element.next();)
        room += 10 * (size_t) (element.elementType == juce::Path::Iterator::cubicTo       ? 6
                               : element.elementType == juce::Path::Iterator::quadraticTo ? 4
                               : element.elementType == juce::Path::Iterator::closePath   ? 0
                                                                                          : 2) + 2;

    juce::MemoryOutputStream out (room);
    if (! path.isUsingNonZeroWinding())
        out.writeByte ('a');

    // Starting at 0 makes the first element always write its letter.
    char lastLetter = 0;
    const auto writeLetter = [&out, &lastLetter] (char letter)
    {
        // Consecutive elements of the same kind share one letter; for example, two lines after a
        // move write "m 0 0 l 1 1 2 2".
        if (letter == lastLetter)
            return;
        // A separator is written only once something precedes it, so the text never starts with a
        // space.
        if (out.getDataSize() != 0)
            out.writeByte (' ');
        out.writeByte (letter);
        lastLetter = letter;
    };

    const auto writeCoordinates = [&out] (std::initializer_list<float> values)
    {
        for (const auto value : values)
        {
            char text[64];
            auto length = std::snprintf (text, sizeof (text), "%.3f", (double) value);
            // A failed or truncated format writes no digits for that coordinate, only its
            // separating space.
            if (length <= 0 || (size_t) length >= sizeof (text))
                length = 0;
            // For example, 2.500 is written 2.5, 3.000 as 3 and -0.250 as -0.25.
            while (length > 0 && text[length - 1] == '0' && ! (length == 1 && text[0] == '0'))
                --length;
            if (length > 0 && text[length - 1] == '.')
                --length;

            if (out.getDataSize() != 0)
                out.writeByte (' ');
            out.write (text, (size_t) length);
        }
    };

    // This second pass writes the text, after the first pass sized the stream.
    for (juce::Path::Iterator element (path); element.next();)
    {
        switch (element.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                writeLetter ('m');
                writeCoordinates ({ element.x1, element.y1 });
                break;
            case juce::Path::Iterator::lineTo:
                writeLetter ('l');
                writeCoordinates ({ element.x1, element.y1 });
                break;
            case juce::Path::Iterator::quadraticTo:
                writeLetter ('q');
                writeCoordinates ({ element.x1, element.y1, element.x2, element.y2 });
                break;
            case juce::Path::Iterator::cubicTo:
                writeLetter ('c');
                writeCoordinates ({ element.x1, element.y1, element.x2, element.y2, element.x3, element.y3 });
                break;
            case juce::Path::Iterator::closePath:
                writeLetter ('z');
                break;
        }
    }

    return out.toUTF8();
}

juce::ValueTree timelineCurveToTree (const TimelineCurve* curve)
{
    juce::ValueTree tree (timelineType);
    // A null curve writes an empty tree, as does a curve with no points.
    if (curve == nullptr)
        return tree;

    for (const auto& p : *curve)
    {
        juce::ValueTree point (pointType);
        point.setProperty (pointXId, (double) p.x, nullptr);
        point.setProperty (pointYId, (double) p.y, nullptr);
        point.setProperty (distanceFromStartId, (double) p.distanceFromStart, nullptr);
        tree.appendChild (point, nullptr);
    }
    return tree;
}

juce::ValueTree takePathTrees (juce::ValueTree& tree)
{
    juce::ValueTree paths (tree.getType());
    // The index only advances when the child stays, since removing one shifts the next into slot
    // i. The moved children keep their order.
    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild (i);
        if (child.hasType (recordingType) || child.hasType (drawnPathType) || child.hasType (timelineType))
        {
            tree.removeChild (i, nullptr);
            paths.appendChild (child, nullptr);
        }
        else
        {
            ++i;
        }
    }
    return paths;
}

RecordingData recordingFromTree (const juce::ValueTree& tree)
{
    RecordingData data;
    // A missing or unreadable sample rate reads as 0.
    data.sampleRate = restored::readNumber (tree.getProperty (sampleRateId)).value_or (0.0);

    data.positions.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
        data.positions.push_back ({ readFloat (child, xId), readFloat (child, yId), readInt (child, samplePositionId),
                                    readFloat (child, distanceFromStartId), readBool (child, mouseClickedId) });
    return data;
}

std::unique_ptr<DrawnPath> drawnPathFromTree (const juce::ValueTree& tree)
{
    auto path = std::make_unique<DrawnPath>();
    path->points.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
    {
        DrawnPath::Point p;
        p.x = readFloat (child, pointXId);
        p.y = readFloat (child, pointYId);
        p.handleX = readFloat (child, controlXId);
        p.handleY = readFloat (child, controlYId);
        p.mouseClicked = readBool (child, mouseClickedId);
        path->points.push_back (p);
    }

    // With no points, or none with drawable coordinates, the path is returned unbuilt.
    if (path->hasDrawableCoordinates())
        path->rebuildFromPoints();
    return path;
}

TimelineCurve timelineCurveFromTree (const juce::ValueTree& tree)
{
    TimelineCurve curve;
    curve.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
        curve.push_back ({ readFloat (child, pointXId), readFloat (child, pointYId), readFloat (child, distanceFromStartId) });
    return curve;
}
} // namespace movement::trees

//==============================================================================
// The movement engine's side: what a save sees, and restored trees into the pending slots. A path loaded
// but not yet taken over by the audio thread is the one a save must write, or a save right after a
// restore would lose it.
juce::ValueTree VirodudiProcessor::serializeRecordedPath() const
{
    // The lock is held for the whole read, so the points, rate and flags are taken together.
    const ScopedEngineLock recordingScope (recordingLock);

    // While recording runs, a save writes the in-progress marker, not the partial points.
    if (recordingActive.load())
        return movement::trees::recordingToTree ({}, 0.0, true);

    // A recording restored from one saved while recording goes back as it came, as long as nothing
    // was recorded into it.
    if (loadedRecordingPending.load())
        return movement::trees::recordingToTree (pendingRecording, pendingRecordingSampleRate,
                                                 pendingRecordingInProgress && pendingRecording.empty());

    return movement::trees::recordingToTree (recording, recordingSampleRate, recordingInProgress && recording.empty());
}

juce::ValueTree VirodudiProcessor::serializeDrawnPath() const
{
    const ScopedEngineLock pathScope (drawnPathLock);

    // A pending flag with no pending path falls back to the current path.
    if (loadedDrawnPathPending.load() && pendingDrawnPath != nullptr)
        return movement::trees::drawnPathToTree (pendingDrawnPath.get());

    return movement::trees::drawnPathToTree (drawnPath.get());
}

juce::ValueTree VirodudiProcessor::serializeTimelinePath() const
{
    const ScopedEngineLock pathScope (timelinePathLock);

    if (loadedTimelinePathPending.load() && pendingTimelinePath != nullptr)
        return movement::trees::timelineCurveToTree (pendingTimelinePath.get());

    return movement::trees::timelineCurveToTree (timelinePath.get());
}

bool VirodudiProcessor::setNewRecordedPath (const juce::ValueTree& tree)
{
    auto data = movement::trees::recordingFromTree (tree);
    // An empty tree without a sample rate restores as a recording in progress.
    return loadRecording (std::move (data.positions), data.sampleRate, movement::trees::isRecordingInProgress (tree));
}

bool VirodudiProcessor::setNewDrawnPath (const juce::ValueTree& tree)
{
    return loadDrawnPath (movement::trees::drawnPathFromTree (tree));
}

bool VirodudiProcessor::setNewTimelinePath (const juce::ValueTree& tree)
{
    // The parsed curve is moved into a heap object for loadTimelinePath.
    return loadTimelinePath (std::make_unique<movement::TimelineCurve> (movement::trees::timelineCurveFromTree (tree)));
}
