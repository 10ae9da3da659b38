// The main page at run time: its refresh tick, the pointer over the magnet, the bypass display,
// the `r` key and the watch for the mouse leaving the window.
#include "hexagon/Virodudi.h"

#include "engine/KinoraProcessor.h"
#include "hexagon/DrawingSurface.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Timeline.h"
#include "plugin/PluginProcessor.h"
#include "presets/Preferences.h"

#include <algorithm>
#include <array>
#include <set>

namespace
{
// The eye blurs behind the main tooltip box, inset by this much on every side.
constexpr float overlayInset = 35.0f;
// A control this close to the pointer keeps the normal pointer, so the magnet never hides under it.
constexpr int pointerMargin = 12;
} // namespace

//==============================================================================
void VirodudiComponent::tick()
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

    // What the page shows follows only while its window is on the screen.
    if (zod::gui::RefreshTick::windowShows (*this))
    {
        if (pointerOverPage.isInside())
            updateCursor (true);

        if (processor != nullptr && processor->kinoraProcessor != nullptr)
            for (auto* spoke : sliders)
                spoke->displaySlider.showValue (processor->kinoraProcessor->getChannelValue (spoke->getIndex()));

        std::array<bool, numSpokes> activeMacros {};
        for (int d = 0; d < mappingMatrix.assignGuis.size(); ++d)
            if (const int macro = mappingMatrix.getAssignationIndex (d) - 1; macro >= 0 && macro < numSpokes)
                activeMacros[(size_t) macro] = true;
        for (auto* spoke : sliders)
            spoke->setActive (activeMacros[(size_t) spoke->getIndex()]);

        // The limiter and input through show while switched on, hovered or not: the hover group
        // itself looks only while the pointer is over the page.
        if (! hoverGroup.isTimerRunning() && hoverGroup.onHoverChanged)
            hoverGroup.onHoverChanged (hoverGroup.hovered);
    }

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

void VirodudiComponent::updateCursor (bool overPage)
{
    // Where the pointer's last event on the page left it: the display is not asked.
    const auto mouse = overPage ? pointerOverPage.getLastPosition().toInt() : juce::Point<int>();
    const auto hit = [this, mouse, overPage] (juce::Component* c)
    {
        if (c == nullptr)
            return false;
        if (zod::gui::PointerPresence::isUnderPointer (*c))
            return true;
        return overPage && c->isVisible()
               && getLocalArea (c->getParentComponent(), c->getBounds()).expanded (pointerMargin).contains (mouse);
    };

    bool normal = std::any_of (generalControls.getChildren().begin(), generalControls.getChildren().end(), hit);

    if (! normal)
        if (auto* parent = getParentComponent())
            for (auto* sibling : parent->getChildren())
                if (sibling != this && zod::gui::PointerPresence::isUnderPointer (*sibling))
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

bool VirodudiComponent::needsFullRate() const
{
    // Longer than any block period a host uses, and short enough that the resting tick notices
    // before the engine's work is due, 301 ms after the last block.
    constexpr std::int64_t audioPausedAfterMilliseconds = 100;
    static_assert (audioPausedAfterMilliseconds + 1000 / zod::gui::RefreshTick::restingHz <= 301);
    return processor != nullptr && processor->millisecondsSinceLastBlock() >= audioPausedAfterMilliseconds;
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
    // The first look starts the count.
    startTimer (intervalMilliseconds);
    pointerPresence.onChange = [this] (bool) { timerCallback(); };
    joinRefreshTick (nullptr);
}

VirodudiComponent::CleanModeUtility::~CleanModeUtility()
{
    pointerPresence.onChange = nullptr;
    stopTimer();
    leaveRefreshTick();
}

void VirodudiComponent::CleanModeUtility::watchWindow (juce::Component* window)
{
    pointerPresence.watch (window);
}

void VirodudiComponent::CleanModeUtility::setClock (MillisecondClock clockToUse) noexcept
{
    // Times of the old clock mean nothing on the new one: the count starts again.
    clock = clockToUse != nullptr ? clockToUse : &zod::steadyMilliseconds;
    lastChange = 0;
    mouseOutside = false;
    changePending = false;
}

void VirodudiComponent::CleanModeUtility::tick()
{
    // A host hides and shows its window without a word to the plug-in: only the window itself tells.
    const auto* top = owner.getTopLevelComponent();
    const bool onScreen = top != nullptr && top->isOnDesktop() && zod::gui::RefreshTick::windowShows (owner);
    if (onScreen == windowOnScreen)
        return;

    windowOnScreen = onScreen;
    if (onScreen)
        startAfresh();
}

void VirodudiComponent::CleanModeUtility::startAfresh()
{
    lastChange = clock();
    mouseOutside = ! pointerPresence.isInside();
    changePending = mouseOutside;
    owner.mouseAwayTimedOut = false;
    owner.setInCleanMode();

    if (changePending)
        startTimer (intervalMilliseconds);
    else
        stopTimer();
}

void VirodudiComponent::CleanModeUtility::timerCallback()
{
    // Off the screen nothing is counted; the window's coming back starts afresh (tick).
    if (! zod::gui::RefreshTick::windowShows (owner))
    {
        stopTimer();
        return;
    }

    // Told by the window's own mouse events. Component::isMouseOver compares the pointer's screen
    // position with where JUCE last saw the window, which for a window inside a host's window is
    // stale once the host's window has moved: after that it never found the pointer inside.
    const bool over = pointerPresence.isInside();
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

    // Nothing to count: the window's mouse events wake this again.
    if (! changePending)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (intervalMilliseconds);
}
