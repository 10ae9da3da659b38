/*
 * A round drop target tied to the mapping matrix's assign button. Drag enter, exit and drop set
 * its state and call optional owner hooks. Enter and exit bring it to the front; a drop sends it
 * to the back and sets it idle. Paint picks a faint dot, one of two images or a ringed disc with a
 * label from the state and the follower flag, after clipping out opaque siblings drawn over it.
 */
#include "hexagon/Virodudi.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"

namespace
{
const juce::Colour faintWhite = juce::Colours::white.withAlpha (0.3f);
// Fills the box, whatever the image's own proportions.
const juce::RectanglePlacement fillDestination (juce::RectanglePlacement::fillDestination);

// JUCE leaves the area of an opaque sibling above a child out of the child's painting only for an
// unturned child. A corner is placed by a transform, so it leaves such areas (an open panel) out
// itself.
void leaveOutOpaqueSiblingsAbove (juce::Component& c, juce::Graphics& g)
{
    auto* parent = c.getParentComponent();
    if (parent == nullptr)
        return;

    // Undoes the transform first and then the position offset, reversing how JUCE maps local
    // points to the parent, so sibling bounds in parent space land in the corner's own space.
    const auto toLocal = c.getTransform().inverted().translated ((float) -c.getX(), (float) -c.getY());
    juce::Path covered;
    const auto& siblings = parent->getChildren();
    // Only children after this one in the parent's list paint above it.
    for (int i = parent->getIndexOfChildComponent (&c) + 1; i < siblings.size(); ++i)
    {
        const auto* sibling = siblings.getUnchecked (i);
        // A transformed sibling's bounds would not match what it covers, so it is not cut out.
        if (sibling->isOpaque() && sibling->isVisible() && ! sibling->isTransformed())
        {
            juce::Path area;
            area.addRectangle (sibling->getBounds().toFloat());
            covered.addPath (area, toLocal);
        }
    }
    // With nothing covered, the clip is left as it is.
    if (covered.isEmpty())
        return;

    // Even-odd: the corner's box with the covered areas cut out.
    juce::Path shown;
    // Under even-odd winding, each covered rectangle inside the box becomes a hole in the clip.
    shown.addRectangle (c.getLocalBounds().toFloat());
    shown.addPath (covered);
    shown.setUsingNonZeroWinding (false);
    g.reduceClipRegion (shown);
}
} // namespace

VirodudiComponent::VirodudiCorner::VirodudiCorner (zod::synth::MappingMatrixGui::AssignButton* b) : button (b)
{
    // Clicks pass through to what lies below; the corner only acts as a drop target.
    setInterceptsMouseClicks (false, false);

    // The contains check keeps the corner from being registered twice on the same button.
    if (button != nullptr && ! button->listeners.contains (this))
        button->addListener (this);

    reactiveImage = juce::Drawable::createFromImageData (BinaryData::centerReactive_svg, BinaryData::centerReactive_svgSize);
    openImage = juce::Drawable::createFromImageData (BinaryData::centerOpen_svg, BinaryData::centerOpen_svgSize);
}

VirodudiComponent::VirodudiCorner::~VirodudiCorner()
{
    if (button != nullptr)
        button->removeListener (this);
}

void VirodudiComponent::VirodudiCorner::itemDragEnter (const juce::DragAndDropTarget::SourceDetails&)
{
    // Raises the corner without taking focus, so it paints above its siblings while a drag is
    // near.
    toFront (false);
    state = DragOver;
    repaint();
    if (onDragEnter)
        onDragEnter();
}

void VirodudiComponent::VirodudiCorner::itemDragExit (const juce::DragAndDropTarget::SourceDetails&)
{
    toFront (false);
    state = Dragging;
    repaint();
    if (onDragExit)
        onDragExit();
}

void VirodudiComponent::VirodudiCorner::itemDropped (const juce::DragAndDropTarget::SourceDetails&)
{
    // The button has made the assignment; the corner goes idle whether or not it was entered.
    toBack();
    state = None;
    repaint();
}

void VirodudiComponent::VirodudiCorner::paint (juce::Graphics& g)
{
    leaveOutOpaqueSiblingsAbove (*this, g);

    const auto b = getLocalBounds().toFloat();
    // Shrinks the box by inset on every side and clamps at zero: a 20-wide box with inset 3 gives
    // 14, and with inset 12 gives 0.
    const juce::Rectangle<float> r (b.getX() + inset, b.getY() + inset, juce::jmax (b.getWidth() - 2.0f * inset, 0.0f),
                                    juce::jmax (b.getHeight() - 2.0f * inset, 0.0f));

    const auto drawDot = [&]
    {
        // The follower's centre stays empty when idle.
        if (getComponentID().getIntValue() == 7)
            return;
        g.setColour (faintWhite);
        g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (r.getCentre()));
    };

    // A follower returns after its dot or image; only DragSourceHovered falls through to the disc
    // below.
    if (isFollower)
    {
        switch (state)
        {
            case None:
                drawDot();
                return;
            case Assigned:
            case DragOver:
                if (openImage != nullptr)
                    openImage->drawWithin (g, r, fillDestination, 1.0f);
                return;
            case KnobHovered:
            case Dragging:
                if (reactiveImage != nullptr)
                    reactiveImage->drawWithin (g, r, fillDestination, 1.0f);
                return;
            case DragSourceHovered:
            default:
                break;
        }
    }
    else if (state == None && ! (numberShown && getComponentID().getIntValue() != 7))
    {
        // Reached when idle with no number shown, or with the number shown and ID 7, where drawDot
        // itself draws nothing.
        drawDot();
        return;
    }

    // Idle with a number shown gives a white disc, a faint ring and the label in mainControl
    // colour.
    const bool labelOnly = state == None;
    g.setColour (state == DragOver ? colors::sidebarBlue : colors::white);
    g.fillEllipse (r);

    g.setColour (state == Assigned || labelOnly ? faintWhite : colors::sidebarBlue);
    juce::Path ring;
    ring.addEllipse (r);
    if (state == Dragging)
    {
        const float dashes[] = { dashLength, dashLength };
        juce::Path dashed;
        // Equal dash and gap lengths give an even dashed ring while something is being dragged.
        juce::PathStrokeType (dashedThickness).createDashedStroke (dashed, ring, dashes, 2, {}, 4.0f);
        g.strokePath (dashed, juce::PathStrokeType (dashedThickness));
    }
    else
    {
        g.strokePath (ring, juce::PathStrokeType (outlineThickness));
    }

    if (state == DragOver)
    {
        g.setColour (colors::white);
        g.drawEllipse (r, dragOverRing);
    }

    if (labelOnly)
        g.setColour (colors::mainControl);
    g.setFont (getAlmoni().withPointHeight (fontHeight));
    // The text box sits one pixel above the circle and is rounded to whole pixels.
    const juce::Rectangle<int> textArea (juce::roundToInt (r.getX()), juce::roundToInt (r.getY() - 1.0f),
                                         juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
    // DragSourceHovered shows "+"; every other state shows the component ID on one line.
    g.drawFittedText (state == DragSourceHovered ? juce::String ("+") : getComponentID(), textArea,
                      juce::Justification::centred, 1, 0.0f);
}
