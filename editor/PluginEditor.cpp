#include "editor/PluginEditor.h"

#include "editor/ScreenFit.h"
#include "editor/WindowOnScreen.h"
#include "framework/MessageThreadAccess.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

const juce::Identifier VirodudiAudioProcessorEditor::SCALE_ID { "scale_fac_id" };

//==============================================================================
EditorResizeCorner::EditorResizeCorner (juce::Component* componentToResize, EditorBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent (componentToResize, boundsConstrainer),
      constrainer (boundsConstrainer)
{
}

void EditorResizeCorner::mouseDown (const juce::MouseEvent& event)
{
    if (constrainer != nullptr)
        constrainer->setFollowingPointer (true);
    juce::ResizableCornerComponent::mouseDown (event);
}

void EditorResizeCorner::mouseUp (const juce::MouseEvent& event)
{
    juce::ResizableCornerComponent::mouseUp (event);
    if (constrainer != nullptr)
        constrainer->setFollowingPointer (false);
}

void EditorResizeCorner::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (event);
}

//==============================================================================
int EditorBoundsConstrainer::widthForHeight (int logicalWidth, int height) noexcept
{
    return static_cast<int> ((static_cast<juce::int64> (logicalWidth) * height)
                             / VirodudiAudioProcessorEditor::logicalHeight);
}

void EditorBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                           const juce::Rectangle<int>& limits, bool isStretchingTop,
                                           bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    if (followingPointer)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    // The tallest height whose width still fits, within the height limits.
    int height = juce::jmin (bounds.getHeight(), getMaximumHeight());
    while (height > getMinimumHeight() && widthForHeight (logicalWidth, height) > bounds.getWidth())
        --height;
    height = juce::jmax (height, getMinimumHeight());

    bounds.setSize (widthForHeight (logicalWidth, height), height);
}

//==============================================================================
VirodudiAudioProcessorEditor::VirodudiAudioProcessorEditor (PluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      corner (this, &boundsConstrainer),
      innerComponent (p, *this)
{
    // The refresh tick leaves the displays alone while the window is off the screen, a host's
    // hidden window included.
    zod::gui::RefreshTick::setWindowCheck (&isWindowOnScreen);
    addAndMakeVisible (innerComponent);
    setConstrainer (&boundsConstrainer);
    setResizable (true, false);
    recalcSize();
    addAndMakeVisible (corner);
    processor.parameters.state.addListener (this);
}

VirodudiAudioProcessorEditor::~VirodudiAudioProcessorEditor()
{
    processor.parameters.state.removeListener (this);
    cancelPendingUpdate();
}

float VirodudiAudioProcessorEditor::readScale (const juce::var& stored)
{
    double value = 1.0;

    if (stored.isString())
    {
        // A restored state holds its properties as text: only a whole number text counts.
        const auto text = stored.toString();
        auto start = text.getCharPointer();
        auto end = start;
        const auto parsed = juce::CharacterFunctions::readDoubleValue (end);
        end.incrementToEndOfWhitespace();
        if (end != start && end.isEmpty() && text.containsAnyOf ("0123456789"))
            value = parsed;
    }
    else if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
    {
        value = static_cast<double> (stored);
    }

    if (! std::isfinite (value))
        value = 1.0;

    return juce::jlimit (smallestScale, largestScale, static_cast<float> (value));
}

int VirodudiAudioProcessorEditor::getLogicalWidth() const noexcept
{
    return innerComponent.extendedPanelVisible ? logicalWidthWide : logicalWidthNarrow;
}

float VirodudiAudioProcessorEditor::getLargestFittingScale()
{
    auto* top = getTopLevelComponent();
    if (top == nullptr || ! top->isOnDesktop())
        return largestScale;

    const auto area = screen_fit::userAreaOf (top->getScreenBounds());
    if (area.isEmpty())
        return largestScale;

    // What the window adds around the editor: a window of our own (the standalone's) its title bar,
    // borders and anything above the editor in it; the window manager its frame.
    juce::BorderSize<int> frame;
    if (top != this)
    {
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
            frame = window->getContentComponentBorder();
        if (auto* parent = getParentComponent(); parent != nullptr && parent != top)
            frame.setTop (frame.getTop() + juce::jmax (0, getY()));
    }
    if (auto* peer = top->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = frame.addedTo (*native);

    // The editor's own pixels per pixel of its window: more than one where a host scales its content.
    const auto windowScale = juce::Component::getApproximateScaleFactorForComponent (top);
    const auto ownScale = windowScale > 0.0f ? juce::Component::getApproximateScaleFactorForComponent (this) / windowScale : 1.0f;
    const auto onScreen = std::isfinite (ownScale) && ownScale > 0.0f ? ownScale : 1.0f;

    const auto width = (float) (area.getWidth() - frame.getLeftAndRight()) / onScreen;
    const auto height = (float) (area.getHeight() - frame.getTopAndBottom()) / onScreen;
    const auto fitting = juce::jmin (width / (float) getLogicalWidth(), height / (float) logicalHeight);
    return juce::jlimit (smallestScale, largestScale, fitting);
}

int VirodudiAudioProcessorEditor::tallestHeight (float largestFitting) noexcept
{
    return juce::jlimit (smallestHeight, largestHeight, (int) (largestFitting * (float) logicalHeight));
}

int VirodudiAudioProcessorEditor::shownHeight (float chosen, float largestFitting) noexcept
{
    return juce::jmin (tallestHeight (largestFitting), juce::roundToInt (chosen * (float) logicalHeight));
}

void VirodudiAudioProcessorEditor::recalcSize()
{
    const float largest = getLargestFittingScale();
    const float chosen = readScale (processor.parameters.state.getProperty (SCALE_ID, 1.0));
    const int logicalWidth = getLogicalWidth();

    const int tallest = tallestHeight (largest);
    boundsConstrainer.setLogicalWidth (logicalWidth);
    boundsConstrainer.setFixedAspectRatio ((double) logicalWidth / (double) logicalHeight);
    boundsConstrainer.setSizeLimits (EditorBoundsConstrainer::widthForHeight (logicalWidth, smallestHeight), smallestHeight,
                                     EditorBoundsConstrainer::widthForHeight (logicalWidth, tallest), tallest);

    const auto widthBefore = getWidth(), heightBefore = getHeight();
    const int height = shownHeight (chosen, largest);
    setSize (EditorBoundsConstrainer::widthForHeight (logicalWidth, height), height);

    // Only a size of our own making, or a window just shown, moves the window: a position that the
    // user or the window manager chose is not fought over.
    if (getWidth() != widthBefore || getHeight() != heightBefore || windowPlacementPending)
        keepWindowInUserArea();
}

bool VirodudiAudioProcessorEditor::isInsideAHost() const noexcept
{
    return processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
           && processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
}

juce::Component* VirodudiAudioProcessorEditor::getOwnWindow()
{
    // Inside a plug-in host the top-level component is the wrapper that the host's window holds:
    // where it sits is the host's business. Only the standalone's window (or one around an editor
    // made without a wrapper) is ours.
    if (isInsideAHost())
        return nullptr;

    auto* top = getTopLevelComponent();
    if (top == this || ! top->isOnDesktop())
        return nullptr;
    return dynamic_cast<juce::ResizableWindow*> (top);
}

void VirodudiAudioProcessorEditor::keepWindowInUserArea()
{
    auto* window = getOwnWindow();
    if (window == nullptr || ! window->isVisible())
        return;

    // Screen bounds against the user area, both in logical pixels.
    const auto bounds = window->getScreenBounds();
    auto area = screen_fit::userAreaOf (bounds);
    if (auto* peer = window->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            area = native->subtractedFrom (area);

    windowPlacementPending = false;
    if (area.isEmpty() || area.contains (bounds))
        return;

    const auto moved = bounds.constrainedWithin (area);
    if (moved != bounds)
        window->setTopLeftPosition (window->getPosition() + (moved.getPosition() - bounds.getPosition()));
}

void VirodudiAudioProcessorEditor::ScreenWatcher::componentMovedOrResized (bool wasMoved, bool)
{
    if (wasMoved)
        editor.triggerAsyncUpdate();
}

void VirodudiAudioProcessorEditor::ScreenWatcher::componentPeerChanged()
{
    editor.windowPlacementPending = true;
    editor.triggerAsyncUpdate();
}

void VirodudiAudioProcessorEditor::ScreenWatcher::componentVisibilityChanged()
{
    editor.windowPlacementPending = true;
    editor.triggerAsyncUpdate();
}

void VirodudiAudioProcessorEditor::resized()
{
    innerComponent.setBounds (0, 0, getLogicalWidth(), logicalHeight);

    const float cornerSize = (float) getHeight() * cornerFraction;
    corner.setBounds ((int) ((float) getWidth() - cornerSize), (int) ((float) getHeight() - cornerSize),
                      (int) cornerSize, (int) cornerSize);

    // An area of another shape (a host that sets its window's size without asking) holds the
    // largest editor of the editor's shape that fits in it.
    int height = getHeight();
    const int logicalWidth = getLogicalWidth();
    if (EditorBoundsConstrainer::widthForHeight (logicalWidth, height) > getWidth())
    {
        height = (int) ((juce::int64) juce::jmax (0, getWidth()) * logicalHeight / logicalWidth);
        while (EditorBoundsConstrainer::widthForHeight (logicalWidth, height + 1) <= getWidth())
            ++height;
    }

    const double scale = juce::jlimit ((double) smallestScale, (double) largestScale,
                                       (double) height / (double) logicalHeight);
    // The stored scale is the one the user chose; fitting the screen limits only what is shown. A
    // height that the chosen scale gives on this screen keeps it; any other comes from the corner or
    // the host and is the new choice. A changed value comes back through the listener, which
    // resizes at once.
    auto& state = processor.parameters.state;
    const auto stored = state.getProperty (SCALE_ID);
    const float chosen = readScale (stored);
    if (height != shownHeight (chosen, getLargestFittingScale()))
        state.setProperty (SCALE_ID, scale, nullptr);
    else if (! stored.isDouble() || (float) (double) stored != chosen)
        state.setProperty (SCALE_ID, (double) chosen, nullptr); // absent, text or out of range: kept as it reads

    innerComponent.setTransform (juce::AffineTransform::scale ((float) scale));
    recalcSize();

    // Drawn one pixel per pixel over the whole editor, the inner component paints every pixel of it
    // opaque: what lies under it (a host's wrapper, the standalone window) is then left unpainted.
    // Scaled, its images' edges are resampled into part-covered pixels that the window's own
    // background shows through.
    const auto covered = innerComponent.getLocalBounds().toFloat().transformedBy (innerComponent.getTransform());
    setOpaque (scale == 1.0 && covered.contains (getLocalBounds().toFloat()));

    if (isInsideAHost())
    {
        const juce::Component::SafePointer<VirodudiAudioProcessorEditor> safeThis (this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* editor = safeThis.getComponent())
                editor->tellHostTheSizeTaken();
        });
    }
}

void VirodudiAudioProcessorEditor::tellHostTheSizeTaken()
{
    auto* wrapper = getParentComponent();
    if (wrapper == nullptr)
        return;

    const auto area = wrapper->getLocalBounds();
    const auto taken = getBoundsInParent();
    // Told once per area: a window manager that keeps the host's window at its own size (a maximised
    // one) hands the same area back after the host has asked for the editor's size, and again after
    // each such request.
    if ((taken.getWidth() >= area.getWidth() && taken.getHeight() >= area.getHeight()) || area == hostAreaTold)
        return;
    hostAreaTold = area;

    // A host that sizes its window without asking which sizes the editor takes (Ardour does not ask)
    // hands over an area of another shape. JUCE's wrapper sets the editor's bounds while it does not
    // listen to the editor's own changes, so the size taken would never reach the host: told now, the
    // wrapper asks the host for a window of the editor's size.
    wrapper->childBoundsChanged (this);
}

void VirodudiAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == SCALE_ID)
        scaleChanged();
}

void VirodudiAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&)
{
    scaleChanged();
}

void VirodudiAudioProcessorEditor::scaleChanged()
{
    // A host may restore the state on any thread; the size changes only where the interface may.
    if (zod::mayChangeTheInterfaceNow())
        recalcSize();
    else
        triggerAsyncUpdate();
}

void VirodudiAudioProcessorEditor::handleAsyncUpdate()
{
    recalcSize();
}

//==============================================================================
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new VirodudiAudioProcessorEditor (*this);
}
