#include "hexagon/Virodudi.h"

#include "plugin/PluginProcessor.h"
#include "engine/movement/VirodudiProcessor.h"
#include "framework/zod_gui/Colours.h"

#include <cmath>

namespace
{
// Rings: one per tenth of strength, the outermost brightest; inner ones fade by this much a ring
// below at most the cap. They lie 3 x range + 1 px apart.
constexpr float ringAlphaStep = 0.05f, innerRingAlphaCap = 0.45f, ringThickness = 1.0f;
// Recording: a faint wide stroke under a white one, corners rounded; square markers at both ends.
const juce::Colour recordingHalo = juce::Colours::white.withAlpha (0.2f);
constexpr float haloWidth = 4.0f, lineWidth = 2.0f, recordingCornerRadius = 5.0f;
constexpr float markerSize = 12.0f, markerOutlineSize = 11.0f, gestureMarkerCorner = 2.0f, markerOutlineWidth = 2.0f;
const juce::Colour markerFill = juce::Colour::fromString ("0xfffef0ec");
constexpr float coveredCellSize = 2.0f, sameStretchDistance = 8.0f;
constexpr int fillDestination = juce::RectanglePlacement::fillDestination;

std::unique_ptr<juce::Drawable> loadCursorImage (const char* data, int size)
{
    auto image = juce::Drawable::createFromImageData (data, (size_t) size);
    if (image != nullptr)
        image->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    return image;
}

// The inverse of a pixel scale whose product with it rounds to exactly 1 where one lies next to
// 1 / scale: an image drawn at that inverse then reaches the renderer as a translation alone, which
// it copies, instead of a transform it samples pixel by pixel.
float exactInverse (float scale) noexcept
{
    const float inverse = 1.0f / scale;
    for (const float candidate : { inverse, std::nextafter (inverse, 0.0f), std::nextafter (inverse, 2.0f * inverse) })
        if (candidate * scale == 1.0f)
            return candidate;
    return inverse;
}

bool differs (juce::Point<float> a, juce::Point<float> b) noexcept
{
    // NaN compares unequal, so a NaN position counts as a change.
    return ! (a.x == b.x) || ! (a.y == b.y);
}

bool differs (float a, float b) noexcept
{
    return ! (a == b) && ! (std::isnan (a) && std::isnan (b));
}

} // namespace

VirodudiComponent::MagnetSurface::MagnetSurface (std::shared_ptr<HexagonCoordinatesUtility>& coordinatesToUse,
                                                 juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state),
      coordinates (coordinatesToUse),
      virodudiParameters (getKinoraConfiguration (state)->virodudi, state, nullptr, {}, nullptr),
      attractImage (loadCursorImage (BinaryData::cursorAttract_svg, BinaryData::cursorAttract_svgSize)),
      repelImage (loadCursorImage (BinaryData::cursorRepel_svg, BinaryData::cursorRepel_svgSize)),
      constantImage (loadCursorImage (BinaryData::cursorMouse_svg, BinaryData::cursorMouse_svgSize)),
      offClickImage (loadCursorImage (BinaryData::cursorCross_svg, BinaryData::cursorCross_svgSize)),
      onClickImage (loadCursorImage (BinaryData::cursorTick_svg, BinaryData::cursorTick_svgSize))
{
    if (auto* processor = getKinoraAudioProcessor (state))
        virodudiProcessor = processor->virodudiProcessor.get();

    virodudiParameters.forceUpdate();
    lastStrength = virodudiParameters.getParameter (virodudi::strength);
    lastRange = virodudiParameters.getParameter (virodudi::range);
    joinRefreshTick (this);
}

VirodudiComponent::MagnetSurface::~MagnetSurface()
{
    pointerPresence.onChange = nullptr;
    stopTimer();

    // A button held while the editor closes must not stay pressed in the engine.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->setMouseState (false);
}

void VirodudiComponent::MagnetSurface::pollPointerOver (juce::Component& area)
{
    const auto wake = [this]
    {
        restingPolls = 0;
        if (! isTimerRunning())
            startTimerHz (timerHz);
    };
    pointerPresence.onChange = [this, wake] (bool inside)
    {
        if (inside)
            wake();
        else
            stopTimer();
    };
    pointerPresence.onActivity = wake;
    pointerPresence.watch (&area);
    if (pointerPresence.isInside())
        wake();
}

void VirodudiComponent::MagnetSurface::handOver (juce::Point<float> position, bool buttonDown)
{
    // Before the first layout the box is empty and there is nothing to convert against.
    if (virodudiProcessor == nullptr || ! coordinates->scalePositionToNormOld (position))
        return;

    virodudiProcessor->setMouseState (buttonDown);
    virodudiProcessor->setMousePosition (position);
}

void VirodudiComponent::MagnetSurface::setMousePosition()
{
    if (! magnetActive || inputSuspended)
        return;

    const auto pointer = getMouseXYRelative();
    if (isTypingPlace != nullptr && isTypingPlace (pointer))
        return;

    if (resumeAwayFrom.has_value())
    {
        if (pointer == *resumeAwayFrom)
            return;
        resumeAwayFrom.reset();
    }

    // The buttons as the display has them now, like the position: a press whose event is still
    // queued behind the pointer query reaches the engine on this tick, not at the next motion.
    handOver (pointer.toFloat(), juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown());
}

void VirodudiComponent::MagnetSurface::setMousePosition (const juce::MouseEvent& e)
{
    // Events may come from other components this surface listens to.
    const auto event = e.getEventRelativeTo (this);
    if (magnetActive && ! inputSuspended && ! resumeAwayFrom.has_value()
        && ! (isTypingPlace != nullptr && isTypingPlace (event.getPosition())))
        handOver (event.position, juce::Component::isMouseButtonDownAnywhere());
}

void VirodudiComponent::MagnetSurface::mouseMove (const juce::MouseEvent& e)
{
    if (resumeAwayFrom.has_value() && e.getEventRelativeTo (this).getPosition() != *resumeAwayFrom)
        resumeAwayFrom.reset();
    setMousePosition (e);
}

void VirodudiComponent::MagnetSurface::mouseDown (const juce::MouseEvent& e)
{
    // A press is the user's own gesture, wherever the pointer rests.
    if (! inputSuspended)
        resumeAwayFrom.reset();
    setMousePosition (e);
}

void VirodudiComponent::MagnetSurface::suspendMouseInput (bool suspend)
{
    if (suspend == inputSuspended)
        return;

    inputSuspended = suspend;
    if (suspend)
        resumeAwayFrom.reset();
    else
        resumeAwayFrom = getMouseXYRelative();
}

juce::Point<float> VirodudiComponent::MagnetSurface::toPixels (juce::Point<float> n) const noexcept
{
    const auto& box = coordinates->bounds;
    const float mx = (float) (box.getX() + box.getWidth() / 2), my = (float) (box.getY() + box.getHeight() / 2);
    return { mx + (float) box.getWidth() * 0.5f * n.x, my + (float) box.getHeight() * 0.5f * n.y };
}

juce::Rectangle<int> VirodudiComponent::MagnetSurface::getMagnetArea (juce::Point<float> centre) const
{
    return getMagnetArea (centre, virodudiParameters.getParameter (virodudi::range));
}

juce::Rectangle<int> VirodudiComponent::MagnetSurface::getMagnetArea (juce::Point<float> centre, float range) const
{
    const float radius = juce::jmax ((float) getWidth() * range * ringRangeFactor, magnetImageSize * 0.5f) + 2.0f;
    return juce::Rectangle<float> (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius).getSmallestIntegerContainer();
}

juce::Rectangle<int> VirodudiComponent::MagnetSurface::getCursorArea (juce::Point<float> centre)
{
    const float half = cursorSize * 0.5f + 2.0f;
    return juce::Rectangle<float> (centre.x - half, centre.y - half, 2.0f * half, 2.0f * half).getSmallestIntegerContainer();
}

void VirodudiComponent::MagnetSurface::timerCallback()
{
    if (! pointerPresence.isInside())
    {
        stopTimer();
        return;
    }

    setMousePosition();
    followMagnet();

    // A pointer at rest with no button held has nothing new to hand over: its next move wakes this.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        restingPolls = 0;
    else if (++restingPolls >= restingPollsBeforeStop)
        stopTimer();
}

void VirodudiComponent::MagnetSurface::tick()
{
    followMagnet();
    followRecording();
}

void VirodudiComponent::MagnetSurface::followRecording()
{
    // A hidden gesture is rebuilt by the paint that shows it.
    if (! showRecordedPath || virodudiProcessor == nullptr || ! isShowing())
        return;
    // Once begun, a recording grows where the magnet is, which repaints itself.
    if (wasRecording && virodudiProcessor->isRecording())
        return;

    refreshRecordedPath();
}

void VirodudiComponent::MagnetSurface::followMagnet()
{
    if (virodudiProcessor == nullptr)
        return;

    const auto [position, on] = virodudiProcessor->getMagnetPosition();
    const float strength = virodudiParameters.getParameter (virodudi::strength);
    const float range = virodudiParameters.getParameter (virodudi::range);
    // The rings follow the field's strength and range as they follow the magnet.
    const bool fieldChanged = on && lastMagnetOn && (differs (strength, lastStrength) || differs (range, lastRange));
    if (differs (position, lastMagnetPosition) || on != lastMagnetOn || fieldChanged)
    {
        ++timerRepaints;
        const auto before = toPixels (lastMagnetPosition), after = toPixels (position);
        if (isFinite (before) && isFinite (after))
        {
            // The rings and the magnet's image are drawn only while it is on; the cursor always.
            repaint (lastMagnetOn ? getMagnetArea (before, lastRange) : getCursorArea (before));
            repaint (on ? getMagnetArea (after, range) : getCursorArea (after));
        }
        else
        {
            repaint();
        }
    }

    lastMagnetPosition = position;
    lastMagnetOn = on;
    lastStrength = strength;
    lastRange = range;
}

void VirodudiComponent::MagnetSurface::paint (juce::Graphics& g)
{
    const float range = virodudiParameters.getParameter (virodudi::range);
    std::pair<juce::Point<float>, bool> magnet;
    if (virodudiProcessor != nullptr)
        magnet = virodudiProcessor->getMagnetPosition();
    const auto centre = toPixels (magnet.first);
    const bool on = magnet.second;

    if (showRecordedPath)
        drawRecordedPath (g);

    if (bypassed || ! (magnetActive || playing))
        return;

    if (! (cursorInside || playing))
        return;

    auto* image = activationMode == 2 ? offClickImage.get() : activationMode == 1 ? onClickImage.get() : constantImage.get();
    auto* magnetImage = attract ? attractImage.get() : repelImage.get();
    const float radius = (float) getWidth() * (range * ringRangeFactor);
    if (on && drawMagnetPicture (g, centre, radius, image, magnetImage))
        return;

    if (image != nullptr)
        image->drawWithin (g, { centre.x - cursorSize * 0.5f, centre.y - cursorSize * 0.5f, cursorSize, cursorSize },
                            fillDestination, 1.0f);

    if (! on)
        return;

    drawRings (g, centre, radius, virodudiParameters.getParameter (virodudi::strength), range, colors::mainControl);
    if (magnetImage != nullptr)
        magnetImage->drawWithin (g, { centre.x - magnetImageSize * 0.5f, centre.y - magnetImageSize * 0.5f, magnetImageSize, magnetImageSize },
                                 fillDestination, 1.0f);
}

void VirodudiComponent::MagnetSurface::drawRings (juce::Graphics& g, juce::Point<float> centre, float radius, float strength,
                                                  float range, juce::Colour colour)
{
    const int rings = (int) std::ceil (juce::jmax (10.0f * strength, 1.0f));
    const float step = -2.0f * (3.0f * range + 1.0f);
    float diameter = 2.0f * radius;
    float alpha = 0.75f * strength + 0.25f;

    for (int i = 0; i < rings; ++i)
    {
        // Small ranges shrink the inner rings to nothing.
        if (diameter > 0.0f)
        {
            g.setColour (colour.withAlpha (alpha));
            g.drawEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter, ringThickness);
        }
        diameter += step;
        alpha = juce::jmin (innerRingAlphaCap, alpha - ringAlphaStep);
    }
}

bool VirodudiComponent::MagnetSurface::drawMagnetPicture (juce::Graphics& g, juce::Point<float> centre, float radius,
                                                           juce::Drawable* cursorImage, juce::Drawable* magnetImage)
{
    const float strength = virodudiParameters.getParameter (virodudi::strength);
    const float range = virodudiParameters.getParameter (virodudi::range);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A scale or size nothing sensible fits: drawn directly.
    const float reach = juce::jmax (radius + ringThickness, magnetImageSize * 0.5f) * scale + 2.0f;
    if (! (radius >= 0.0f) || ! (scale > 0.0f) || ! (reach < 8192.0f) || ! isFinite (centre))
        return false;

    auto& picture = magnetPicture;
    if (! picture.image.isValid() || radius != picture.radius || strength != picture.strength || range != picture.range
        || scale != picture.scale || cursorImage != picture.cursor || magnetImage != picture.magnet)
    {
        const int size = 2 * (int) std::ceil (reach);
        const float half = (float) (size / 2) / scale;

        // The rings all share one colour: each laid over the others in alpha alone covers what each
        // laid over the page does, so one mask filled in that colour paints them.
        juce::Image mask (juce::Image::SingleChannel, size, size, true);
        if (radius > 0.0f)
        {
            juce::Graphics rings (mask);
            rings.addTransform (juce::AffineTransform::scale (scale));
            drawRings (rings, { half, half }, radius, strength, range, juce::Colours::white);
        }

        // The cursor's image, the rings and the magnet's image, in the order a paint lays them.
        picture.image = juce::Image (juce::Image::ARGB, size, size, true);
        juce::Graphics layers (picture.image);
        {
            const juce::Graphics::ScopedSaveState state (layers);
            layers.addTransform (juce::AffineTransform::scale (scale));
            if (cursorImage != nullptr)
                cursorImage->drawWithin (layers, { half - cursorSize * 0.5f, half - cursorSize * 0.5f, cursorSize, cursorSize },
                                         fillDestination, 1.0f);
        }
        layers.setColour (colors::mainControl.withAlpha (1.0f));
        layers.drawImageAt (mask, 0, 0, true);
        layers.addTransform (juce::AffineTransform::scale (scale));
        if (magnetImage != nullptr)
            magnetImage->drawWithin (layers, { half - magnetImageSize * 0.5f, half - magnetImageSize * 0.5f, magnetImageSize, magnetImageSize },
                                     fillDestination, 1.0f);

        picture.radius = radius;
        picture.strength = strength;
        picture.range = range;
        picture.scale = scale;
        picture.cursor = cursorImage;
        picture.magnet = magnetImage;
        ++picture.builds;
    }

    // Pixel for pixel: placed on the nearest whole pixel rather than resampled.
    const float half = (float) (picture.image.getWidth() / 2);
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture.image,
                            juce::AffineTransform::translation (-half, -half).scaled (exactInverse (scale)).translated (centre));
    return true;
}

VirodudiComponent::MagnetSurface::RecordedPathShape
VirodudiComponent::MagnetSurface::buildRecordedPath (const std::vector<juce::Point<float>>& points, juce::Point<float> trimStart,
                                                     juce::Point<float> trimEnd, int startIndex, int endIndex, bool recording,
                                                     juce::Rectangle<float> area)
{
    RecordedPathShape shape { {}, trimStart, trimEnd, startIndex, endIndex };
    const int count = (int) points.size();
    if (count == 0)
    {
        shape.start = shape.end = noPoint;
        return shape;
    }

    // A trim computed for another recording (or none yet, -1) shows the whole gesture.
    if (recording || startIndex < 0 || endIndex < 0 || startIndex >= count - 1 || endIndex >= count)
    {
        shape.startIndex = 0;
        shape.endIndex = count - 1;
        shape.start = points.front();
        shape.end = count >= 2 ? points.back() : noPoint;
    }

    const auto inside = [&area] (juce::Point<float> p)
    {
        return p.x >= area.getX() && p.x < area.getRight() && p.y >= area.getY() && p.y < area.getBottom();
    };

    // Ground the line has covered, in cells of a couple of pixels: a gesture that goes over it
    // again adds nothing, so hundreds of laps cost what one does.
    const int columns = juce::jmax (1, (int) std::ceil (area.getWidth() / coveredCellSize));
    const int rows = juce::jmax (1, (int) std::ceil (area.getHeight() / coveredCellSize));
    // Each cell keeps the distance along the gesture at which the line first reached it; a cell
    // reached only a moment ago is still the same stretch of line, not ground covered before.
    std::vector<float> firstReached ((size_t) columns * (size_t) rows, -1.0f);
    float travelled = 0.0f;
    const auto reachesNewGround = [&] (juce::Point<float> p)
    {
        const int cx = juce::jlimit (0, columns - 1, (int) ((p.x - area.getX()) / coveredCellSize));
        const int cy = juce::jlimit (0, rows - 1, (int) ((p.y - area.getY()) / coveredCellSize));
        auto& reached = firstReached[(size_t) cy * (size_t) columns + (size_t) cx];
        if (reached < 0.0f)
            reached = travelled;
        return travelled - reached < sameStretchDistance;
    };

    juce::Path path;
    path.preallocateSpace (3 * juce::jmin (count, 4096) + 6);
    bool drawing = false, havePrevious = false;
    juce::Point<float> previous;
    const auto add = [&] (juce::Point<float> p, bool always)
    {
        if (! inside (p))
            return;
        if (! havePrevious)
        {
            reachesNewGround (p);
            path.startNewSubPath (p);
            drawing = havePrevious = true;
            previous = p;
            return;
        }
        const auto step = p - previous;
        if (! always && std::abs (step.x) < 1.0f && std::abs (step.y) < 1.0f)
            return;

        // Walk the segment a cell at a time: it counts when it reaches new ground anywhere.
        const float length = std::hypot (step.x, step.y);
        const int steps = juce::jmax (1, (int) std::ceil (length / coveredCellSize));
        bool fresh = false;
        for (int i = 1; i <= steps; ++i)
        {
            travelled += length / (float) steps;
            fresh = reachesNewGround (previous + step * ((float) i / (float) steps)) || fresh;
        }

        if (fresh || always)
        {
            if (! drawing)
                path.startNewSubPath (previous);
            path.lineTo (p);
            drawing = true;
        }
        else
        {
            drawing = false;
        }
        previous = p;
    };

    add (shape.start, true);
    for (int i = shape.startIndex + 1; i <= shape.endIndex; ++i)
        add (points[(size_t) i], false);
    add (shape.end, true);

    shape.path = path.createPathWithRoundedCorners (recordingCornerRadius);
    return shape;
}

juce::Rectangle<int> VirodudiComponent::MagnetSurface::getRecordedPathArea() const
{
    if (shown.path.isEmpty())
        return {};

    auto area = shown.path.getBounds().expanded (haloWidth);
    for (auto p : { shown.start, shown.end })
        if (p != noPoint && isFinite (p))
            area = area.getUnion (juce::Rectangle<float> (markerSize, markerSize).withCentre (p).expanded (markerOutlineWidth));
    return area.getSmallestIntegerContainer();
}

bool VirodudiComponent::MagnetSurface::refreshRecordedPath()
{
    if (virodudiProcessor == nullptr)
        return false;

    const bool rec = virodudiProcessor->isRecording();
    bool updated = false;
    // The flag is taken before the copy: a change after it is reported again.
    const bool changed = virodudiProcessor->recordingChanged();
    if (! recordingLoaded || rec || changed)
    {
        auto copy = virodudiProcessor->getRecording();
        // While recording a copy is taken every paint; it only counts when the gesture grew.
        const bool same = rec && recordingLoaded && copy.positions.size() == recording.size()
                          && copy.sampleRate == recordingSampleRate
                          && (recording.empty()
                              || (copy.positions.back().x == recording.back().x && copy.positions.back().y == recording.back().y));
        if (! same)
        {
            recording.resize (copy.positions.size());
            for (size_t i = 0; i < recording.size(); ++i)
                recording[i] = { copy.positions[i].x, copy.positions[i].y };
            recordingSampleRate = copy.sampleRate;
            updated = true;
        }
        recordingLoaded = true;
    }

    const auto edge = virodudiProcessor->getRecordingEdgePointsInfo();
    const bool boxMoved = coordinates->bounds != lastBoxForRecording;
    if (updated || boxMoved || rec != wasRecording || edge.startIndex != lastStartIndex || edge.endIndex != lastEndIndex
        || differs (edge.startPoint, lastTrimStart) || differs (edge.endPoint, lastTrimEnd) || shownArea != getLocalBounds())
    {
        lastStartIndex = edge.startIndex;
        lastEndIndex = edge.endIndex;
        lastTrimStart = edge.startPoint;
        lastTrimEnd = edge.endPoint;
        lastBoxForRecording = coordinates->bounds;
        const bool growing = wasRecording && rec;
        wasRecording = rec;
        shownArea = getLocalBounds();
        const auto before = getRecordedPathArea();

        pixels.resize (recording.size());
        for (size_t i = 0; i < recording.size(); ++i)
            pixels[i] = toPixels (recording[i]);
        shown = buildRecordedPath (pixels, toPixels (edge.startPoint), toPixels (edge.endPoint), edge.startIndex, edge.endIndex,
                                   rec, shownArea.toFloat());
        ++pathRebuilds;

        // Whatever paint saw the change first (one around the magnet, or a picture of the page),
        // the screen shows the gesture's old and new places anew. A recording under way grows
        // where the magnet is, which repaints itself.
        if (! growing)
        {
            repaint (before);
            repaint (getRecordedPathArea());
        }
        return true;
    }
    return false;
}

void VirodudiComponent::MagnetSurface::drawRecordedPath (juce::Graphics& g)
{
    refreshRecordedPath();
    if (shown.path.isEmpty())
        return;

    g.setColour (recordingHalo);
    g.strokePath (shown.path, juce::PathStrokeType (haloWidth));
    g.setColour (juce::Colours::white);
    g.strokePath (shown.path, juce::PathStrokeType (lineWidth));

    for (auto p : { shown.start, shown.end })
    {
        g.setColour (markerFill);
        g.fillRoundedRectangle (p.x - markerSize * 0.5f, p.y - markerSize * 0.5f, markerSize, markerSize, gestureMarkerCorner);
        g.setColour (colors::sidebarBlue);
        g.drawRoundedRectangle (p.x - markerOutlineSize * 0.5f, p.y - markerOutlineSize * 0.5f, markerOutlineSize, markerOutlineSize,
                                gestureMarkerCorner, markerOutlineWidth);
    }
}
