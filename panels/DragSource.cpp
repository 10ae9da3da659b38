#include "panels/DragSource.h"

#include "BinaryData.h"
#include "engine/Config.h"
#include "framework/zod_gui/ComponentProperties.h"

namespace
{
// Both delays, then the reverb.
constexpr int numDestinations = 2 * delay::numSliders + reverb::numSliders;

std::unique_ptr<juce::Drawable> loadImage (const void* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::Rectangle<float> sizeOf (const std::unique_ptr<juce::Drawable>& drawable)
{
    return drawable != nullptr ? juce::Rectangle<float> (drawable->getDrawableBounds().getWidth(),
                                                         drawable->getDrawableBounds().getHeight())
                               : juce::Rectangle<float>();
}
} // namespace

//==============================================================================
DragSourceManager::DragSourceManager (AssignmentFlowShell& f)
    : flow (f),
      dashedRectangle (loadImage (BinaryData::dashedRectangle_png, BinaryData::dashedRectangle_pngSize)),
      smallDashedBox (loadImage (BinaryData::smallDashedBox_png, BinaryData::smallDashedBox_pngSize))
{
    largeHighlight = sizeOf (dashedRectangle).withPosition (hiddenPosition);
    smallHighlight = sizeOf (smallDashedBox).withPosition (hiddenPosition);
}

void DragSourceManager::showHighlight (juce::Point<float> centre, bool small)
{
    auto& highlight = small ? smallHighlight : largeHighlight;
    highlight.setPosition (centre - juce::Point<float> (highlight.getWidth(), highlight.getHeight()) * 0.5f);
    useSmallHighlight = small;
    flow.dragSourceHighlightChanged();
}

void DragSourceManager::hideHighlights()
{
    largeHighlight.setPosition (hiddenPosition);
    smallHighlight.setPosition (hiddenPosition);
    flow.dragSourceHighlightChanged();
}

void DragSourceManager::paintHighlight (juce::Graphics& g) const
{
    const auto& highlight = useSmallHighlight ? smallHighlight : largeHighlight;
    const auto& image = useSmallHighlight ? smallDashedBox : dashedRectangle;
    if (image != nullptr && highlight.getPosition() != hiddenPosition)
        image->drawWithin (g, highlight, juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
DragSource::DragSource (AssignmentFlowShell* f, int index, juce::Component* t,
                        DragSourceManager& m, bool frequency)
    : target (t), isFrequencyHandle (frequency), flow (f), manager (m)
{
    // The handle hears the mouse enter and leave its knob too, and sees it hidden.
    if (target != nullptr)
    {
        target->addMouseListener (this, true);
        if (! frequency)
            target->addComponentListener (this);
    }

    setComponentID (juce::String (index));
    getProperties().set (zod::gui::sModulatedIdentifier, true);
    icon = juce::Drawable::createFromImageData (BinaryData::draganddropsource_svg, (size_t) BinaryData::draganddropsource_svgSize);
    show (isMouseOverHandleOrTarget());
}

DragSource::~DragSource()
{
    stopTimer();
    if (target != nullptr)
    {
        target->removeMouseListener (this);
        target->removeComponentListener (this);
    }
}

bool DragSource::isMouseOverHandleOrTarget() const
{
    return isMouseOverOrDragging (true) || (target != nullptr && target->isMouseOverOrDragging (true));
}

int DragSource::destination() const
{
    return KnobMouseManager::destinationOf (*this);
}

void DragSource::show (bool on)
{
    if (isFrequencyHandle)
    {
        getProperties().set (zod::gui::sShouldBeDisplayedIdentifier, on);
        return;
    }

    // Controls that share a cell (a delay's free and synced times) have coinciding handles, and
    // the later one lies on top: the handle of a hidden knob would take the press meant for the
    // shown knob's handle and drag the hidden control.
    if (target == nullptr || ! target->isVisible())
    {
        stopTimer();
        setVisible (false);
        return;
    }

    if (on)
    {
        stopTimer();
        setVisible (true);
    }
    else if (isVisible())
    {
        startTimer (hideDelayMilliseconds);
    }
}

void DragSource::componentVisibilityChanged (juce::Component& component)
{
    if (&component == target)
        show (isMouseOverHandleOrTarget());
}

void DragSource::timerCallback()
{
    // One tick is all it takes: a timer left running would fire for as long as the page lives.
    stopTimer();
    setVisible (false);
}

void DragSource::mouseEnter (const juce::MouseEvent& e)
{
    show (isMouseOverHandleOrTarget());

    if (e.eventComponent != this)
        return;

    if (const int d = destination(); d >= 0 && flow != nullptr)
        flow->setHoverFlow (AssignmentFlowShell::DragSourceHovered, d, true);

    // The frame goes round the knob, or round a frequency handle itself, in page coordinates.
    auto* anchor = isFrequencyHandle || target == nullptr ? static_cast<juce::Component*> (this) : target;
    const auto b = anchor->getBounds();
    auto centre = juce::Point<int> (b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2).toFloat();
    if (auto* parent = anchor->getParentComponent())
        centre += parent->getPosition().toFloat();
    manager.showHighlight (centre, isFrequencyHandle);
}

void DragSource::mouseExit (const juce::MouseEvent& e)
{
    show (isMouseOverHandleOrTarget());

    if (e.eventComponent != this)
        return;

    if (const int d = destination(); d >= 0 && flow != nullptr)
        flow->setHoverFlow (AssignmentFlowShell::DragSourceHovered, d, false);
    manager.hideHighlights();
}

void DragSource::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that begins on the knob turns the knob and drags nothing.
    if (e.eventComponent != this || e.originalComponent != this || flow == nullptr || target == nullptr)
        return;

    if (const int d = destination(); d >= 0)
        flow->startDraggingFlow (target->getName(), d, this);
}

void DragSource::visibilityChanged()
{
    // A label gives way to its handle while the handle shows.
    if (isFrequencyHandle && target != nullptr)
        target->getProperties().set (zod::gui::sShouldBeDisplayedIdentifier, ! isVisible());
}

void DragSource::paint (juce::Graphics& g)
{
    if (icon != nullptr)
        icon->drawWithin (g, getLocalBounds().toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize, 1.0f);
}

//==============================================================================
int KnobMouseManager::destinationOf (const juce::Component& control)
{
    const auto id = control.getComponentID();
    if (id.isEmpty() || id.length() > 9 || ! id.containsOnly ("0123456789"))
        return -1;
    const int destination = id.getIntValue() - 1;
    return destination >= 0 && destination < numDestinations ? destination : -1;
}

void KnobMouseManager::mouseEnter (const juce::MouseEvent& e)
{
    if (const int d = destinationOf (*e.eventComponent); d >= 0)
        flow.setHoverFlow (AssignmentFlowShell::KnobHovered, d, true);
}

void KnobMouseManager::mouseExit (const juce::MouseEvent& e)
{
    if (const int d = destinationOf (*e.eventComponent); d >= 0)
        flow.setHoverFlow (AssignmentFlowShell::KnobHovered, d, false);
}

void KnobMouseManager::mouseDown (const juce::MouseEvent& e)
{
    // Any button: every press on an assigned knob also opens or closes its source's panel.
    if (const int d = destinationOf (*e.eventComponent); d >= 0)
        flow.parameterRightClicked (d);
}
