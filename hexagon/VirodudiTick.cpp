// The main page at run time: its 30 Hz tick, the pointer over the magnet, the bypass display, the
// `r` key and the watch for the mouse leaving the window.
#include "hexagon/Virodudi.h"

#include "engine/KinoraProcessor.h"
#include "hexagon/DrawingSurface.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Timeline.h"
#include "plugin/PluginProcessor.h"
#include "presets/Preferences.h"

#include <algorithm>
#include <set>

namespace
{
// The eye blurs behind the main tooltip box, inset by this much on every side.
constexpr float overlayInset = 35.0f;
// A control this close to the pointer keeps the normal pointer, so the magnet never hides under it.
constexpr int pointerMargin = 12;
} // namespace

//==============================================================================
void VirodudiComponent::timerCallback()
{
    bool enabled = false;
    if (processor != nullptr)
        if (auto* preferences = processor->getPreferences())
            enabled = static_cast<bool> (preferences->getProperty ("TooltipsEnabled"));
    tooltipWindow.setEnabled (enabled);

    // Pending engine operations (a loaded path among them) are applied here while no audio flows: before
    // Play is judged, so that a preset loaded meanwhile keeps its Play.
    setPluginBypassed();

    // Both Play buttons change their enablement together.
    const bool playable = canPressPlay();
    const bool wasPlayable = playButton.isEnabled();
    playButton.setEnabled (playable);
    if (shell != nullptr)
        shell->getPathCursorPage().canPressPlay (playable);
    if (! playable)
        playButton.setToggleState (false, juce::sendNotification);

    updateCursor();

    if (processor != nullptr && processor->kinoraProcessor != nullptr)
        for (auto* spoke : sliders)
            spoke->displaySlider.setValue (processor->kinoraProcessor->getChannelValue (spoke->getIndex()), juce::sendNotificationAsync);

    std::set<int> activeMacros;
    for (int d = 0; d < mappingMatrix.assignGuis.size(); ++d)
        activeMacros.insert (mappingMatrix.getAssignationIndex (d) - 1);
    for (auto* spoke : sliders)
        spoke->setActive (activeMacros.count (spoke->getIndex()) > 0);

    if (timeline != nullptr && drawingSurface != nullptr)
        drawingSurface->setNewTimelinePath (timeline->getPathForDraw());

    if (playable != wasPlayable)
        repaint();
}

void VirodudiComponent::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &tooltipWindow || processor == nullptr)
        return;

    if (tooltipWindow.isVisible())
    {
        const auto b = tooltipWindow.getBounds().toFloat();
        processor->overlayBounds = { b.getX() + overlayInset, b.getY() + overlayInset, juce::jmax (0.0f, b.getWidth() - 2.0f * overlayInset),
                                     juce::jmax (0.0f, b.getHeight() - 2.0f * overlayInset) };
    }
    else
    {
        processor->overlayBounds = {};
    }
}

bool VirodudiComponent::keyPressed (const juce::KeyPress& key)
{
    juce::Component::keyPressed (key);

    if (key != juce::KeyPress ('r'))
        return false;

    auto* record = timelineGui.buttonWidgets[timeline::draw];
    auto* arm = timelineGui.buttonWidgets[timeline::armRecord];
    if (record != nullptr && arm != nullptr && record->getToggleState() && arm->isEnabled())
        arm->setToggleState (! arm->getToggleState(), juce::sendNotification);
    return true;
}

void VirodudiComponent::updateCursor()
{
    const auto mouse = getMouseXYRelative();
    const auto hit = [this, mouse] (juce::Component* c)
    {
        if (c == nullptr)
            return false;
        if (c->isMouseOverOrDragging (true))
            return true;
        return c->isVisible() && getLocalArea (c->getParentComponent(), c->getBounds()).expanded (pointerMargin).contains (mouse);
    };

    bool normal = std::any_of (generalControls.getChildren().begin(), generalControls.getChildren().end(), hit);

    if (! normal)
        if (auto* parent = getParentComponent())
            for (auto* sibling : parent->getChildren())
                if (sibling != this && sibling->isMouseOverOrDragging (true))
                {
                    normal = true;
                    break;
                }

    if (! normal)
        normal = hit (presetWidgets.browser) || hit (presetWidgets.bar) || hit (presetWidgets.saveWindow) || hit (presetWidgets.initWindow);

    for (int i = 0; ! normal && i < ModulationPanels::numPanels; ++i)
        normal = hit (&modulationPanels[i]);

    if (normal && magnetSurface.cursorInside)
    {
        magnetSurface.cursorInside = false;
        magnetSurface.setMouseCursor (juce::MouseCursor::NormalCursor);
        magnetSurface.updateMouseCursor();
        magnetSurface.repaint();
    }
    else if (! normal && ! magnetSurface.cursorInside)
    {
        magnetSurface.cursorInside = true;
        setMagnetCursor();
        magnetSurface.repaint();
    }
}

void VirodudiComponent::setPluginBypassed()
{
    // Asked on every tick, whatever the switch says: with no block for 301 ms this is where the
    // engine applies the edits, deletions and loads waiting for it, also while the switch is off.
    bool bypassed = processor != nullptr && processor->processBypassed();
    if (auto* globalSwitch = generalGui.buttonWidgets[general::bypass])
        bypassed = bypassed || ! globalSwitch->getToggleState();

    if (bypassed == bypassShown)
        return;

    bypassShown = bypassed;
    magnetSurface.bypassed = bypassed;
    setMagnetCursor();
    magnetSurface.repaint();
    updateMode();
    repaint();
}

VirodudiComponent::CleanModeUtility::CleanModeUtility (VirodudiComponent& o) : owner (o)
{
    startTimer (intervalMilliseconds);
}

void VirodudiComponent::CleanModeUtility::setClock (MillisecondClock clockToUse) noexcept
{
    // Times of the old clock mean nothing on the new one: the count starts again.
    clock = clockToUse != nullptr ? clockToUse : &zod::steadyMilliseconds;
    lastChange = 0;
    mouseOutside = false;
    changePending = false;
}

void VirodudiComponent::CleanModeUtility::timerCallback()
{
    auto* top = owner.getTopLevelComponent();
    const bool over = top != nullptr && top->isMouseOver (true);
    const auto now = clock();

    if (mouseOutside == over)
    {
        lastChange = now;
        changePending = true;
        mouseOutside = ! over;
    }

    if (changePending && (now - lastChange > awayMilliseconds || ! mouseOutside))
    {
        changePending = false;
        owner.mouseAwayTimedOut = mouseOutside && ! owner.extendedPanelVisible;
        owner.setInCleanMode();
    }
}
