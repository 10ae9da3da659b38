/*
 * Implements the speed curve editor: breakpoints are dragged through the Timeline's own
 * ComponentDragger, and a PointConstrainer keeps them in time order. Each edit runs sort and then
 * pathChanged, which rebuilds the pixel path and calls updateInternalPath to publish two copies of
 * the normalised curve under the spin lock. getPath and getPathForDraw only try-lock, and hand a
 * curve over once per change. loadPath turns a curve back into breakpoints and keeps each record,
 * so an unedited curve is handed back as it came. The engine's reports sit in atomics until tick
 * draws them through followEngine.
 */
#include "hexagon/Timeline.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

#include <cmath>
#include <utility>

namespace
{
// Fills the parts outside the trim range, over the curve and the breakpoints.
const juce::Colour trimShade = colors::white.withAlpha (0.8f);
const juce::Colour playheadColour { 0xff555555 };
constexpr float outlineCorner = 9.0f;
constexpr float curveThickness = 2.0f;
// Used by the nearest-point and point-along-path searches in mouseMove.
constexpr float pathTolerance = 0.01f;
const juce::String hintText { "Record or draw a path" };

juce::Font hintFont()
{
    return getInterMedium().withPointHeight (13.0f).withExtraKerningFactor (0.02f);
}

// An empty curve counts as finite; loadPath drops any curve that fails this check.
bool isFiniteCurve (const Timeline::Curve& curve)
{
    for (const auto& p : curve)
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.distanceFromStart)))
            return false;

    return true;
}
} // namespace

//==============================================================================
Timeline::PointComponent::PointComponent (Timeline& ownerToUse) : owner (ownerToUse)
{
    setSize (pointSize, pointSize);
}

void Timeline::PointComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colors::white);
    // The white square one pixel in, then the coloured fill one more pixel in, leaves a white
    // border; jmax keeps sizes non-negative for a tiny component.
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 1.0f);
    // A breakpoint that takes no edit is grey.
    if (! zod::gui::isEnabled (*this))
        g.setColour (colors::greyLinesButtons);
    else
        g.setColour (hovered ? colors::mainControl : colors::sidebarBlue);
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 1.0f);
}

void Timeline::PointComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Timeline::PointComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void Timeline::PointComponent::mouseDown (const juce::MouseEvent& e)
{
    // Decided once per press, so a press made while disabled never drags, even if enablement
    // changes during the gesture.
    dragging = zod::gui::isEnabled (*this);

    if (dragging)
        owner.startDraggingComponent (this, e);
}

void Timeline::PointComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Only a real move clears the loaded values: a drag that the constrainer holds in place leaves
    // the curve verbatim.
    const auto before = getBounds().getCentre();
    owner.dragComponent (this, e, &owner.constrainer);

    if (getBounds().getCentre() != before)
        owner.pointMoved (*this);

    // Runs on every drag event, even one that moved nothing, so the curve is republished each
    // time.
    owner.pathChanged();
}

void Timeline::PointComponent::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void Timeline::PointComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // May delete this breakpoint: nothing touches it afterwards.
    if (zod::gui::isEnabled (*this))
        owner.deletePoint (this);
}

//==============================================================================
Timeline::PointConstrainer::PointConstrainer (Timeline& ownerToUse) : owner (ownerToUse) {}

void Timeline::PointConstrainer::applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds)
{
    // The ID is the breakpoint's index, set by sort; constrainPosition needs it to find the
    // neighbours.
    const auto index = component.getComponentID().getIntValue();
    // Integer centre: bounds at x 20 and 10 wide give a centre x of 25.
    const auto centre = owner.constrainPosition (index, { bounds.getX() + bounds.getWidth() / 2,
                                                          bounds.getY() + bounds.getHeight() / 2 });
    // Keeps the proposed size and moves only the centre to the constrained one.
    component.setBounds (bounds.withCentre (centre));
}

//==============================================================================
Timeline::Timeline()
{
    // Until the destructor leaves the tick, tick is called regularly.
    joinRefreshTick (this);
}

Timeline::~Timeline()
{
    leaveRefreshTick();
}

//==============================================================================
juce::Rectangle<int> Timeline::getInnerArea() const noexcept
{
    // Width 10 or less gives zero width, and buildCurve then publishes nothing.
    return { inset, inset, juce::jmax (getWidth() - 2 * inset, 0), juce::jmax (getHeight() - 2 * inset, 0) };
}

// x runs from 0 at the left to 1 at the right, and y is flipped so that the bottom is 0. With the
// inner area at 5, 5 and 100 x 100, centre (55, 30) gives x 0.5 and y 0.75. The distance is left
// at 0 for buildCurve to fill in. The caller must make sure the area is not empty.
Timeline::InternalPathPoint Timeline::toCurvePoint (juce::Point<int> centre) const noexcept
{
    const auto area = getInnerArea();
    return { (float) (centre.x - area.getX()) / (float) area.getWidth(),
             1.0f - (float) (centre.y - area.getY()) / (float) area.getHeight(), 0.0f };
}

juce::Point<int> Timeline::toCentre (float x, float y) const noexcept
{
    const auto area = getInnerArea();
    // Truncates: x 0.333 with width 100 at x 5 gives (int) 38.3 = 38.
    return { (int) ((float) area.getWidth() * x + (float) area.getX()),
             (int) ((float) area.getY() + (1.0f - y) * (float) area.getHeight()) };
}

juce::Point<int> Timeline::constrainPosition (int index, juce::Point<int> position) const
{
    const auto area = getInnerArea();
    const auto last = points.size() - 1;
    auto x = 0;

    // Index -1 (a component not in the array) is also pinned to the left edge.
    if (index <= 0)
        x = area.getX();
    else if (index >= last)
        x = area.getRight();
    else
    {
        // Neighbours exist here because 0 < index < last.
        x = juce::jlimit (area.getX(), area.getRight(), position.x);
        const auto previous = points[index - 1]->getBounds().getCentreX();
        const auto next = points[index + 1]->getBounds().getCentreX();
        // Equal x to a neighbour is allowed, so breakpoints may share a time but never cross.
        x = x < previous ? previous : juce::jmin (x, next);
    }

    auto y = juce::jlimit (area.getY(), area.getBottom(), position.y);
    // Matters only when the inner area is empty: for a component 3 px high, the area collapses to
    // y 5, and this clamp brings y back to 3.
    y = juce::jmin (juce::jmax (y, inset), getHeight());
    return { x, y };
}

void Timeline::setCentre (PointComponent& point, juce::Point<int> centre)
{
    // The size stays as it is; only the centre moves.
    point.setBounds (point.getBounds().withCentre (centre));
}

//==============================================================================
void Timeline::createPoint (int index, juce::Point<int> centre)
{
    // The OwnedArray owns the breakpoint once it is added below.
    auto* point = new PointComponent (*this);
    setCentre (*point, centre);

    // An index of -1 or past the end appends the breakpoint.
    if (index < 0 || index >= points.size())
        points.add (point);
    else
        points.insert (index, point);

    // A double-click near the top or bottom edge would otherwise leave the new breakpoint outside the inner area.
    setCentre (*point, constrainPosition (points.indexOf (point), centre));
    // The new breakpoint has no loaded values, so buildCurve maps it from its pixel.
    curveAsLoaded = false;

    sort();
    pathChanged();
}

void Timeline::deletePoint (PointComponent* point)
{
    const auto index = points.indexOf (point);

    // The first and last breakpoints are never deleted, so every curve keeps its two ends; a
    // pointer not in the array (index -1) is ignored.
    if (index <= 0 || index >= points.size() - 1)
        return;

    curveAsLoaded = false;
    // This deletes the component itself.
    points.remove (index);
    sort();
    pathChanged();
}

void Timeline::sort()
{
    // Keeps the array's order: it renumbers indices and IDs, re-pins the two ends, and makes each
    // breakpoint a child whose visibility follows enablement.
    const auto count = points.size();

    for (int i = 0; i < count; ++i)
    {
        auto* point = points[i];

        // Only the ends move: they stay on the left and right edges.
        if (i == 0 || i == count - 1)
            setCentre (*point, constrainPosition (i, point->getBounds().getCentre()));

        // A newly created breakpoint becomes a child here.
        addChildComponent (point);
        point->setVisible (isEnabled());
        point->index = i;
        point->setComponentID (juce::String (i));
    }
}

void Timeline::pointMoved (PointComponent& point)
{
    // From now on this breakpoint's curve values come from its pixel centre.
    point.loaded.reset();
    curveAsLoaded = false;
}

void Timeline::pathChanged()
{
    // The pixel polyline in array order: paint strokes it and mouseMove hit-tests it.
    path.clear();

    for (int i = 0; i < points.size(); ++i)
    {
        const auto centre = points[i]->getBounds().getCentre().toFloat();

        if (i == 0)
            path.startNewSubPath (centre);
        else
            path.lineTo (centre);
    }

    updateInternalPath();
    repaint();
}

std::unique_ptr<Timeline::Curve> Timeline::buildCurve() const
{
    // No range to map from: publishing would mean dividing by zero.
    if (getInnerArea().isEmpty() || points.isEmpty())
        return {};

    auto curve = std::make_unique<Curve>();
    curve->reserve ((size_t) points.size());
    const auto last = points.size() - 1;
    // True only after a load with no edit since; any x that has to be pinned below clears it.
    auto verbatim = curveAsLoaded;

    for (int i = 0; i < points.size(); ++i)
    {
        const auto* point = points[i];
        // A loaded record keeps its exact x, y and distance; any other breakpoint is mapped from
        // its pixel with distance 0.
        auto p = point->loaded.value_or (toCurvePoint (point->getBounds().getCentre()));
        // A loaded breakpoint keeps its exact x, which its pixel shows rounded down: one moved or
        // added onto that pixel would map left of it. The curve never runs backwards.
        const auto pinned = i == 0 ? 0.0f : (i == last ? 1.0f : juce::jmax (p.x, curve->back().x));

        if (p.x != pinned)
        {
            p.x = pinned;
            verbatim = false;
        }

        curve->push_back (p);
    }

    // Distance is the area under the speed curve, summed by trapezoids. For (0, 1), (0.5, 0.5),
    // (1, 0.5): 0, then 0.5 * 0.75 = 0.375, then 0.375 + 0.5 * 0.5 = 0.625. A verbatim curve keeps
    // the distances it was loaded with.
    if (! verbatim)
    {
        auto& c = *curve;
        c[0].distanceFromStart = 0.0f;

        for (size_t i = 1; i < c.size(); ++i)
            c[i].distanceFromStart = c[i - 1].distanceFromStart + (c[i].x - c[i - 1].x) * (c[i - 1].y + c[i].y) / 2.0f;
    }

    return curve;
}

void Timeline::updateInternalPath()
{
    // Built and copied before the lock; what the new curves replace is freed after it.
    auto fresh = buildCurve();

    // With no area or no breakpoints nothing is published, and readers keep what they last took.
    if (fresh == nullptr)
        return;

    // Two separate copies, because each reader takes ownership of the one it receives.
    auto copy = std::make_unique<Curve> (*fresh);
    std::unique_ptr<Curve> replacedEnginePath, replacedDrawPath;

    {
        const juce::SpinLock::ScopedLockType scope (lock);
        // An unread earlier curve is replaced, so readers only ever get the newest; each curve and
        // its flag change together under the lock.
        replacedEnginePath = std::exchange (enginePath, std::move (fresh));
        replacedDrawPath = std::exchange (drawPath, std::move (copy));
        enginePathChanged = true;
        drawPathChanged = true;
    }
}

std::unique_ptr<Timeline::Curve> Timeline::takePublished (std::unique_ptr<Curve>& published, std::atomic<bool>& changed)
{
    const juce::SpinLock::ScopedTryLockType scope (lock);

    // When the lock is busy, the flag stays set, so the next call still gets the curve.
    if (! scope.isLocked())
        return {};

    // Clearing the flag and moving the curve out means a second call returns null until the next
    // publish.
    if (changed.exchange (false) && published != nullptr)
        return std::move (published);

    return {};
}

std::unique_ptr<Timeline::Curve> Timeline::getPath()
{
    return takePublished (enginePath, enginePathChanged);
}

std::unique_ptr<Timeline::Curve> Timeline::getPathForDraw()
{
    return takePublished (drawPath, drawPathChanged);
}

bool Timeline::loadPath (const Curve& curve)
{
    if (curve.size() < 2 || ! isFiniteCurve (curve))
        return true;

    // Checked before anything is cleared, so a timeline without room keeps its current
    // breakpoints.
    if (getInnerArea().isEmpty())
        return false;

    {
        // A reader is taking a curve at this very moment: the engine asks again on its next tick.
        const juce::SpinLock::ScopedTryLockType scope (lock);

        if (! scope.isLocked())
            return false;
    }

    // The lock was only probed; the new curve is published by pathChanged below. Clearing deletes
    // the old breakpoint components.
    points.clear();

    for (const auto& record : curve)
    {
        auto* point = points.add (new PointComponent (*this));
        // The pixel is truncated, but loaded keeps the exact record for buildCurve.
        setCentre (*point, toCentre (record.x, record.y));
        point->loaded = record;
    }

    // A loaded curve whose ends are not at 0 and 1, or whose x runs backwards, is still pinned by
    // buildCurve, and its distances are then recomputed.
    curveAsLoaded = true;
    sort();
    pathChanged();
    return true;
}

//==============================================================================
void Timeline::setStartAndEndPoints (float start, float end)
{
    // The engine reports the range on every block: only a change is drawn.
    const bool startMoved = trimStart.exchange (start) != start;
    // Both exchanges always run, so each value is stored even when the other one already changed.
    const bool endMoved = trimEnd.exchange (end) != end;

    // A drawn path has no trim range to show.
    if ((startMoved || endMoved) && ! drawMode.load())
        needsRepaint = true;
}

void Timeline::setPlayheadPosition (float position)
{
    // Set only on a change; followEngine also compares the position with the one it last drew.
    if (playheadPosition.exchange (position) != position)
        playheadMoved = true;
}

void Timeline::setDraw (bool playsDrawnPath)
{
    if (drawMode.exchange (playsDrawnPath) != playsDrawnPath)
        needsRepaint = true;
}

juce::Rectangle<int> Timeline::getPlayheadArea (float position) const
{
    // The line is a pixel wide at a fractional x, smoothed over its neighbours.
    const auto x = (float) juce::jmax (getWidth(), 0) * position;
    // Width 200 at position 0.2515 gives x 50.3, so the strip covers x 48 to 52.
    return { (int) std::floor (x) - 2, 0, 5, getHeight() };
}

void Timeline::tick()
{
    // A hidden page draws what it has to once it is shown again.
    if (zod::gui::RefreshTick::shows (*this))
        followEngine();

    // Enablement reaches each breakpoint as a property that its own isEnabled check reads; a
    // breakpoint repaints only when the property is missing or differs.
    const auto enabled = zod::gui::isEnabled (*this);

    for (auto* point : points)
    {
        auto& properties = point->getProperties();

        if (! properties.contains (zod::gui::sEnabledIdentifier) || zod::gui::isEnabled (*point) != enabled)
        {
            properties.set (zod::gui::sEnabledIdentifier, enabled);
            point->repaint();
        }
    }
}

void Timeline::followEngine()
{
    const auto position = playheadPosition.load();
    const bool showsPlayhead = isEnabled() && playing.load();
    // The flag is cleared even when the position equals the one drawn.
    const bool moved = playheadMoved.exchange (false) && position != shownPlayhead;

    // A full repaint covers everything, so the strip repaints are skipped then.
    if (needsRepaint.exchange (false))
    {
        ++timerRepaints;
        repaint();
    }
    else if (showsPlayhead != playheadShown || (showsPlayhead && moved))
    {
        ++timerRepaints;
        // The old strip is erased and the new one drawn; either side is skipped when the playhead
        // was or is hidden.
        if (playheadShown)
            repaint (getPlayheadArea (shownPlayhead));
        if (showsPlayhead)
            repaint (getPlayheadArea (position));
    }

    // Recorded on every tick, whichever repaint ran.
    shownPlayhead = position;
    playheadShown = showsPlayhead;
}

//==============================================================================
void Timeline::enablementChanged()
{
    // A disabled timeline hides its breakpoints, and paint draws nothing.
    for (auto* point : points)
        point->setVisible (isEnabled());

    repaint();
}

void Timeline::mouseMove (const juce::MouseEvent& e)
{
    // No hover while a button is held, as during a drag.
    if (e.mods.isAnyMouseButtonDown())
        return;

    hoverNearPath = false;

    if (! path.isEmpty())
    {
        juce::Point<float> nearest;
        // The distance along the path to the nearest point; the point at that distance is the
        // hover marker.
        const auto distance = path.getNearestPoint (e.position, nearest, {}, pathTolerance);

        if (nearest.getDistanceFrom (e.position) < hoverDistance)
        {
            hoverPoint = path.getPointAlongPath (distance, {}, pathTolerance);
            hoverNearPath = true;
        }
    }

    repaint();
}

void Timeline::mouseExit (const juce::MouseEvent&)
{
    hoverNearPath = false;
    repaint();
}

void Timeline::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! zod::gui::isEnabled (*this))
        return;

    // The new breakpoint goes before the first one at or right of the mouse.
    const auto mouse = e.getPosition();
    // Centres at x 5, 50 and 95 with the mouse at x 60 give index 2, between the second and the
    // third.
    auto index = 0;

    for (auto* point : points)
        if (point->getBounds().getCentreX() < mouse.x)
            ++index;

    createPoint (index, mouse);
}

void Timeline::paint (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    g.setColour (colors::mainControl);
    g.strokePath (path, juce::PathStrokeType (curveThickness));

    if (hoverNearPath)
    {
        g.setColour (colors::white);
        // An 8 px white square with a 6 px coloured square inside marks the hover point.
        g.fillRoundedRectangle (hoverPoint.x - 4.0f, hoverPoint.y - 4.0f, 8.0f, 8.0f, 1.0f);
        g.setColour (colors::mainControl);
        g.fillRoundedRectangle (hoverPoint.x - 3.0f, hoverPoint.y - 3.0f, 6.0f, 6.0f, 1.0f);
    }
}

void Timeline::paintOverChildren (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto enabled = isEnabled();

    // Half a pixel in, so that the 1 px outline covers whole pixels.
    const auto outline = bounds.toFloat().reduced (0.5f);

    // What lies outside the recording's trim range is greyed out, within the rounded outline. The
    // engine reports -1 until it knows the range: nothing is greyed out then.
    const auto start = trimStart.load(), end = trimEnd.load();
    const bool knownTrim = start >= 0.0f && start <= end && end <= 1.0f;

    if (enabled && ! drawMode.load() && knownTrim)
    {
        const auto w = bounds.getWidth();
        // Width 400, start 0.25 and end 0.75 shade x 0 to 100 and x 300 to 400.
        const auto x1 = juce::jlimit (0, w, (int) ((float) w * start));
        const auto x2 = juce::jlimit (0, w, (int) ((float) w * end));

        // Restores the clip afterwards, so the outline and the playhead are not clipped to the
        // rounded shape.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path inside;
        inside.addRoundedRectangle (outline, outlineCorner);
        g.reduceClipRegion (inside);
        g.setColour (trimShade);
        g.fillRect (bounds.withWidth (x1));
        g.fillRect (bounds.withLeft (x2));
    }

    g.setColour (colors::greyLinesButtons);
    g.drawRoundedRectangle (outline, outlineCorner, 1.0f);

    if (enabled && playing.load())
    {
        // The same x as getPlayheadArea, drawn as a 1 px line kept 2 px from the top and the
        // bottom.
        const auto x = (float) bounds.getX() + (float) juce::jmax (bounds.getWidth(), 0) * playheadPosition.load();
        const auto top = (float) bounds.getY() + 2.0f;
        g.setColour (playheadColour);
        g.drawLine (x, top, x, top + (float) juce::jmax (bounds.getHeight() - 4, 0), 1.0f);
    }

    // A disabled timeline shows only the outline and the hint text.
    if (! enabled)
    {
        g.setColour (colors::mainControl.withAlpha (0.45f));
        g.setFont (hintFont());
        g.drawText (hintText, bounds, juce::Justification::centred, false);
    }
}
