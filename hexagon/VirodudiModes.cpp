// The main page's modes: the magnet, the sliders of select mode, the drawing surface and clean mode,
// and the movement page's toggles that switch them.
#include "hexagon/Virodudi.h"

#include "plugin/PluginProcessor.h"
#include "hexagon/DrawingSurface.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Timeline.h"

//==============================================================================
void VirodudiComponent::updateMode()
{
    // Drawing takes input only in draw mode with a tool other than the magnet, and the sliders
    // only in select mode while drawing does not, so the two are never both true. For example,
    // drawMode true with magnetToolSelected true gives drawingActive false, and slidersActive then
    // follows selectMode alone.
    drawingActive = drawMode && ! magnetToolSelected;
    slidersActive = selectMode && ! drawingActive;

    // During construction the editor is not built yet; it makes its backgrounds once it is.
    if (shell != nullptr && getParentComponent() != nullptr)
        shell->pageModeChanged();

    // The engine is handed the same slider flag the spokes get.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->slidersActive.exchange (slidersActive);

    // Each spoke keeps its own copy because its mouse handlers ignore events while the flag is
    // false. Its idle slider stays hidden until a press inside its hit zone shows it again.
    for (auto* spoke : sliders)
    {
        spoke->slidersActive = slidersActive;
        spoke->getIdleSlider().setVisible (false);
    }

    updateSliderOverlay();

    // The drawing surface is raised before the magnet surface settles its own layering, so the
    // magnet's toFront, when it happens, wins.
    updateDrawingSurfaceVisibility();
    setMagnetSurfaceVisibility();

    for (auto* spoke : sliders)
        spoke->shouldDisplayTrack (true);
}

void VirodudiComponent::updateDrawingSurfaceVisibility()
{
    if (drawingSurface == nullptr)
        return;

    // The surface can show without taking clicks: it takes them only while drawing is active, and
    // otherwise presses reach the layers beneath.
    drawingSurface->setVisible (drawMode && pathsDisplayed && ! cleanMode);
    drawingSurface->setInterceptsMouseClicks (drawingActive, drawingActive);
    drawingSurface->toFront (false);
}

void VirodudiComponent::selectDrawingTool (int tool)
{
    if (drawingSurface != nullptr)
        drawingSurface->selectTool (tool);
}

void VirodudiComponent::setCircleMode()
{
    if (drawingSurface == nullptr)
        return;

    // The path line-or-circle toggle picks the shape; without that toggle the surface keeps its
    // current mode.
    if (auto* lineOrCircle = timelineGui.nonAudioToggles[timeline::pathLineOrCircle])
        drawingSurface->setCircleMode (lineOrCircle->getToggleState());
}

void VirodudiComponent::setMagnetSurfaceVisibility()
{
    // With the flags from updateMode, exactly one of the three layers takes presses: the drawing
    // surface, the sliders or the magnet.
    const bool magnet = ! slidersActive && ! drawingActive;
    magnetSurface.magnetActive = magnet;
    // Visibility depends only on clean mode; outside it the magnet surface still shows while
    // another layer takes the clicks.
    magnetSurface.setVisible (! cleanMode);
    magnetSurface.setInterceptsMouseClicks (magnet, magnet);

    // The surface is raised when another layer has the mouse or during playback; otherwise its
    // place among its siblings is left as it was.
    if (! magnet || playing)
        magnetSurface.toFront (false);

    // With paths shown, the recorded path is drawn only outside draw mode, and arming is dropped
    // in draw or select mode. With paths hidden, nothing is drawn and arming is always dropped.
    if (pathsDisplayed)
    {
        magnetSurface.showRecordedPath = ! drawMode;
        magnetSurface.repaint();
        if (drawMode || slidersActive)
            setArmRecord (false);
    }
    else
    {
        magnetSurface.showRecordedPath = false;
        magnetSurface.repaint();
        setArmRecord (false);
    }
}

void VirodudiComponent::setArmRecord (bool on)
{
    // Sending the notification runs the arm button's own click handling, as a user's press would.
    if (auto* arm = timelineGui.buttonWidgets[timeline::armRecord])
        arm->setToggleState (on, juce::sendNotification);
}

void VirodudiComponent::setInCleanMode()
{
    // Clean mode needs both the mouse-away timeout and a closed extended panel, so opening the
    // panel leaves clean mode at once.
    cleanMode = mouseAwayTimedOut && ! extendedPanelVisible;

    auto& toggles = generalGui.nonAudioToggles;
    auto& sliders = generalGui.sliderWidgets;
    // The casts give the initializer list one element type, Component*, across toggles and
    // sliders; missing controls are skipped.
    for (auto* control : { (juce::Component*) toggles[general::mainPageConfig], (juce::Component*) toggles[general::audioPanel],
                           (juce::Component*) toggles[general::hexPanel], (juce::Component*) sliders[general::inputGain],
                           (juce::Component*) sliders[general::outputGain] })
        if (control != nullptr)
            control->setVisible (! cleanMode);

    // Both surfaces read cleanMode, so they are refreshed after it changes.
    updateDrawingSurfaceVisibility();
    setMagnetSurfaceVisibility();
}

void VirodudiComponent::setMagnetCursor()
{
    // The pointer stays normal during play, outside the surface or while bypassed; otherwise it is
    // hidden over the magnet surface.
    const bool normal = magnetSurface.playing || ! magnetSurface.cursorInside || magnetSurface.bypassed;
    magnetSurface.setMouseCursor (normal ? juce::MouseCursor::NormalCursor : juce::MouseCursor::NoCursor);
    magnetSurface.updateMouseCursor();
}

void VirodudiComponent::setupMagnetSurface()
{
    addAndMakeVisible (magnetSurface);
    magnetSurface.pollPointerOver (*this);

    if (auto* play = timelineGui.buttonWidgets[timeline::play])
    {
        previousPlayClick = play->onClick;
        play->onClick = [this, play]
        {
            // Play and Record exclude each other.
            if (play->getToggleState())
                setArmRecord (false);

            playing = play->getToggleState();
            magnetSurface.playing = playing;
            setMagnetCursor();
            setMagnetSurfaceVisibility();
        };
        // Running the handler once brings playing, the cursor and the magnet surface in step with
        // the button's stored state before any click.
        play->onClick();
    }

    // Each activation button maps to a mode number from 0 to 2 that the magnet surface stores.
    const std::pair<virodudi::Booleans, int> activation[] = { { virodudi::constantMagnet, 0 },
                                                              { virodudi::clickOnMagnet, 1 },
                                                              { virodudi::clickOffMagnet, 2 } };
    for (const auto& [index, mode] : activation)
    {
        auto* button = virodudiGui.buttonWidgets[index];
        if (button == nullptr)
            continue;

        // The binding is copied into the lambda by name, since structured bindings cannot be
        // captured directly before C++20.
        button->onClick = [this, button, mode = mode]
        {
            // A click that leaves the button off changes nothing; only the button turned on sets
            // the mode.
            if (button->getToggleState())
            {
                magnetSurface.activationMode = mode;
                magnetSurface.repaint();
            }
        };
        // The image matches the stored mode from the start.
        if (button->getToggleState())
            magnetSurface.activationMode = mode;
    }
}

void VirodudiComponent::setupDrawingSurface()
{
    // From here on the engine shares the surface and may outlive this page with it.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->setDrawingSurface (drawingSurface);

    if (auto* draw = timelineGui.buttonWidgets[timeline::draw])
    {
        previousDrawClick = draw->onClick;
        draw->onClick = [this, draw]
        {
            // The earlier handler runs first, so whatever it does happens before the toggle state
            // is read below.
            if (previousDrawClick)
                previousDrawClick();

            // Draw mode is the toggle's off state. This matches canPressPlay, where a draw
            // parameter below 0.5 means drawing.
            drawMode = ! draw->getToggleState();
            if (timeline != nullptr)
                timeline->setDraw (drawMode);
            // The movement page's rule decides the timeline's enablement, at once rather than on
            // the editor's next tick, so the two never disagree.
            if (shell != nullptr)
                shell->getPathCursorPage().canPressPlay (canPressPlay());
            updateMode();
            repaint();
        };
        // Running the handler once at setup derives drawMode and the page's mode from the stored
        // toggle.
        draw->onClick();
    }

    // The callbacks hold a SafePointer, which becomes null once the page is deleted, so a late
    // callback returns without touching the page.
    const juce::Component::SafePointer<VirodudiComponent> safeThis (this);
    auto& managers = timelineGui.nonAudioBooleanManagers;

    // Tool numbers 0 to 4 go to the drawing surface; 0 is the magnet, which sets
    // magnetToolSelected.
    const std::pair<timeline::BoolValues, int> tools[] = { { timeline::drawToolMagnet, 0 }, { timeline::drawToolSelect, 1 },
                                                           { timeline::drawToolAdd, 2 }, { timeline::drawToolDelete, 3 },
                                                           { timeline::drawToolCircle, 4 } };
    for (const auto& [index, tool] : tools)
    {
        auto* manager = managers[index];
        if (manager == nullptr)
            continue;

        manager->setNewCallback ([safeThis, index = index, tool = tool] (bool on)
        {
            auto* page = safeThis.getComponent();
            if (page == nullptr)
                return;

            // The line-or-circle choice is enabled only while the Add tool is on. This runs for
            // both on and off, before the early return.
            if (index == timeline::drawToolAdd)
                if (auto* lineOrCircle = page->timelineGui.nonAudioToggles[timeline::pathLineOrCircle])
                    lineOrCircle->setEnabled (on);

            // Switching a tool off changes no mode; the tool switched on makes the change in its
            // own callback.
            if (! on)
                return;

            page->selectDrawingTool (tool);
            page->magnetToolSelected = tool == 0;
            page->updateMode();
        });
    }

    if (auto* manager = managers[timeline::pathLineOrCircle])
        manager->setNewCallback ([safeThis] (bool)
        {
            if (auto* page = safeThis.getComponent())
                page->setCircleMode();
        });
}

void VirodudiComponent::displayPaths (bool shouldDisplay)
{
    pathsDisplayed = shouldDisplay;

    // With the movement page closed the magnet is the drawing tool. The toggle's value reports
    // back later; the page switches now.
    if (! shouldDisplay)
    {
        if (auto* magnetTool = timelineGui.nonAudioToggles[timeline::drawToolMagnet])
            magnetTool->setToggleState (true, juce::sendNotification);
        // The tool is selected directly here rather than waiting for the toggle's callback.
        selectDrawingTool (0);
        magnetToolSelected = true;
    }

    updateMode();
}

void VirodudiComponent::setExtendedPanelVisible (bool isVisible)
{
    extendedPanelVisible = isVisible;
    setInCleanMode();
}

bool VirodudiComponent::canPressPlay() const
{
    // Without a processor or engine, Play is always allowed.
    if (processor == nullptr || processor->virodudiProcessor == nullptr)
        return true;

    // Play goes off only when the path is really gone: a load's path still on its way to the audio
    // thread counts, and the mode is the one the load brought, whether or not the toggle has caught up.
    const bool drawn = drawParameter != nullptr ? drawParameter->getValue() < 0.5f : drawMode;
    auto& engine = *processor->virodudiProcessor;
    return drawn ? engine.hasDrawPathToPlay() : engine.hasRecordedPathToPlay();
}
