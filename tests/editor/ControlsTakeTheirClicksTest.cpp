// The plug-in's own editor in every mode of the hexagon page, at two scales: under the centre of
// every visible, enabled control that takes clicks, the editor finds that control (or a part of
// it), so a click there reaches it. Surfaces the page brings forward for a mode (magnet, sliders,
// drawing) must never lie over the preset bar or the bottom row. Only a panel that the user opened
// over the page, or the tutorial's box, may cover a control, and the table names it for each mode.
#include "tests/hexagon/PageModes.h"

#include "hexagon/DrawingSurface.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace click_targets_test
{
using hexagon_test::PageRig;

bool isControl (juce::Component& c)
{
    return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr
           || dynamic_cast<juce::ComboBox*> (&c) != nullptr || dynamic_cast<juce::TextEditor*> (&c) != nullptr
           || dynamic_cast<PresetCombo*> (&c) != nullptr || dynamic_cast<juce::DragAndDropTarget*> (&c) != nullptr;
}

juce::String describe (const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    juce::String text;
    for (auto* p = c; p != nullptr && text.length() < 200; p = p->getParentComponent())
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (typeid (*p).name(), nullptr, nullptr, &status);
        juce::String part (status == 0 && demangled != nullptr ? demangled : typeid (*p).name());
        std::free (demangled);
        if (p->getName().isNotEmpty())
            part << " \"" << p->getName() << "\"";
        if (p->getComponentID().isNotEmpty())
            part << " #" << p->getComponentID();
        text << (text.isEmpty() ? "" : " < ") << part;
    }
    return text;
}

bool isWithin (const juce::Component* inner, const juce::Component* outer)
{
    return inner != nullptr && outer != nullptr && (inner == outer || outer->isParentOf (inner));
}

// Visible all the way up to the top level, and every level lets clicks through to it.
bool canTakeClicks (juce::Component& c, juce::Component& top)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    if (! self || ! c.isEnabled())
        return false;
    for (auto* p = &c; p != &top; p = p->getParentComponent())
    {
        if (p == nullptr || ! p->isVisible())
            return false;
        if (p != &c)
        {
            // A level that takes clicks itself passes them on to its children whatever it says of them.
            p->getInterceptsMouseClicks (self, children);
            if (! self && ! children)
                return false;
        }
    }
    return true;
}

// The point lies inside every ancestor, so nothing clips it away (a row scrolled out of its list).
bool isUnclipped (juce::Component& c, juce::Component& top, juce::Point<int> inTop)
{
    for (auto* p = c.getParentComponent(); p != nullptr && p != &top; p = p->getParentComponent())
        if (! p->getLocalBounds().contains (p->getLocalPoint (&top, inTop)))
            return false;
    return true;
}

void collectControls (juce::Component& c, juce::Component& top, std::vector<juce::Component*>& out)
{
    if (! c.isVisible())
        return;
    // A control without area is never on screen (widgets that another control stands for).
    if (isControl (c) && ! c.getLocalBounds().isEmpty() && canTakeClicks (c, top))
        out.push_back (&c);
    for (auto* child : c.getChildren())
        collectControls (*child, top, out);
}

enum class Surface
{
    magnet,
    sliders,
    drawing,
    // Which surface follows the mouse while a control is dragged is not this test's business.
    unchecked
};

struct Mode
{
    const char* name;
    std::function<void (PageRig&)> apply;
    Surface surface;
    // Panels the user opened over the page in this mode: they may cover what lies beneath them.
    std::function<std::vector<juce::Component*> (PageRig&)> covers = [] (PageRig&) { return std::vector<juce::Component*> {}; };
};

using page_modes::drawWith;
using page_modes::magnet;
using page_modes::openPage;
using page_modes::showTutorialAt;

std::vector<juce::Component*> theTutorial (PageRig& rig) { return { &rig.inner().getOnboarding() }; }

const Mode modes[] = {
    { "magnet", magnet, Surface::magnet },
    { "select", [] (PageRig& rig) { rig.setSelect (true); }, Surface::sliders },
    { "write with the magnet",
      [] (PageRig& rig)
      {
          magnet (rig);
          rig.virodudiButton (virodudi::write).setToggleState (true, juce::sendNotification);
      },
      Surface::magnet },
    { "select and write",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          rig.virodudiButton (virodudi::write).setToggleState (true, juce::sendNotification);
      },
      Surface::sliders },
    { "draw with the magnet tool", [] (PageRig& rig) { magnet (rig); drawWith (rig, timeline::drawToolMagnet); }, Surface::magnet },
    { "draw with the select tool", [] (PageRig& rig) { drawWith (rig, timeline::drawToolSelect); }, Surface::drawing },
    { "draw with the add tool", [] (PageRig& rig) { drawWith (rig, timeline::drawToolAdd); }, Surface::drawing },
    { "draw with the delete tool", [] (PageRig& rig) { drawWith (rig, timeline::drawToolDelete); }, Surface::drawing },
    { "draw with the resize tool", [] (PageRig& rig) { drawWith (rig, timeline::drawToolCircle); }, Surface::drawing },
    { "draw with a tool in select mode",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          drawWith (rig, timeline::drawToolAdd);
      },
      Surface::drawing },
    { "record armed", page_modes::recordArmed, Surface::magnet },
    { "Path & Cursor page in select mode",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          openPage (rig, general::hexPanel);
          rig.chooseRecord (true);
      },
      Surface::sliders },
    { "Effects page", [] (PageRig& rig) { magnet (rig); openPage (rig, general::audioPanel); }, Surface::magnet },
    { "Effects page in select mode",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          openPage (rig, general::audioPanel);
      },
      Surface::sliders },
    // A modulation panel lies over the hexagon and, for the follower, over the gain knobs: the
    // user opened it there and closes it with its own button.
    { "a macro's modulation panel",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          rig.page().openAssignmentWindow (0);
      },
      Surface::sliders, [] (PageRig& rig) { return std::vector<juce::Component*> { &rig.page().modulationPanels[0] }; } },
    { "the follower's modulation panel",
      [] (PageRig& rig)
      {
          rig.setSelect (true);
          rig.page().openAssignmentWindow (6);
      },
      Surface::sliders, [] (PageRig& rig) { return std::vector<juce::Component*> { &rig.page().modulationPanels[6] }; } },
    // The seven drop targets show over the hexagon while a control of the Effects page is dragged.
    { "an assignment drag",
      [] (PageRig& rig)
      {
          magnet (rig);
          openPage (rig, general::audioPanel);
          rig.page().setAssignFlowState (VirodudiComponent::Dragging, 0);
      },
      Surface::unchecked },
    // The tutorial's box lies over whatever is beneath it; the panel itself takes no clicks.
    { "tutorial", [] (PageRig& rig) { magnet (rig); showTutorialAt (rig, 0); }, Surface::magnet, theTutorial },
    { "tutorial on the clear step", [] (PageRig& rig) { magnet (rig); showTutorialAt (rig, 12); }, Surface::magnet, theTutorial },
    { "tutorial on the save step", [] (PageRig& rig) { magnet (rig); showTutorialAt (rig, 19); }, Surface::magnet, theTutorial },
    { "tutorial over drawing",
      [] (PageRig& rig)
      {
          drawWith (rig, timeline::drawToolAdd);
          showTutorialAt (rig, 17);
      },
      Surface::drawing, theTutorial },
};

// What the preset bar may have opened over the page, in every mode. Each covers what lies beneath
// it until it is closed: the browser nearly the whole page below the bar (the hexagon, the page
// toggles, the gain and mix knobs), the save and clear panels the middle of the hexagon.
enum class PresetPanel
{
    none,
    browser,
    save,
    clear
};

const char* nameOf (PresetPanel p)
{
    switch (p)
    {
        case PresetPanel::browser: return "browser";
        case PresetPanel::save: return "save panel";
        case PresetPanel::clear: return "clear panel";
        default: return "no preset panel";
    }
}

juce::Component* openPresetPanel (PageRig& rig, PresetPanel panel)
{
    auto& bar = *rig.inner().getPresetCombo();
    switch (panel)
    {
        case PresetPanel::browser: bar.getBrowserButton().triggerClick(); break;
        case PresetPanel::save: bar.getSaveButton().triggerClick(); break;
        case PresetPanel::clear: bar.getClearButton().triggerClick(); break;
        default: return nullptr;
    }
    test_support::pumpMessages (50);
    if (panel == PresetPanel::browser)
        return rig.inner().getPresetWindow();
    return panel == PresetPanel::save ? (juce::Component*) rig.inner().getPresetSaveWindow() : rig.inner().getPresetInitWindow();
}

// Points on the hexagon, between the spokes and away from the corners: the mode's surface takes them.
const juce::Point<int> hexagonPoints[] = { { 330, 280 }, { 470, 280 }, { 330, 520 }, { 470, 520 }, { 560, 400 }, { 240, 400 } };

// One mode at a scale, with each preset panel open in turn or none.
void checkMode (const Mode& mode, double scale)
{
    PageRig rig;
    // The tutorial seen, as after a first start: the modes that show it show it themselves. (An
    // editor that never reached the screen leaves it for the next one.)
    rig.processor->getPreferences()->setProperty ("tutorial_shown", true);
    page_modes::reopenAtScale (rig, scale);
    auto& editor = *rig.editor;
    auto& page = rig.page();
    // Shown as a host shows it; hit testing needs no window.
    editor.setVisible (true);
    if (rig.inner().getPresetCombo() == nullptr || editor.getHeight() != juce::roundToInt (800.0 * scale))
    {
        ADD_FAILURE() << "no preset bar, or the editor is not at its scale";
        return;
    }

    // The limiter and input-through toggles show while on, whether hovered or not.
    for (int b : { general::limiter, general::inputThrough })
        rig.inner().getGeneralGui().buttonWidgets[b]->setToggleState (true, juce::sendNotification);

    mode.apply (rig);
    test_support::pumpMessages (100);

    juce::Component* opened = nullptr;
    for (auto presetPanel : { PresetPanel::none, PresetPanel::browser, PresetPanel::save, PresetPanel::clear })
    {
        SCOPED_TRACE (nameOf (presetPanel));
        if (opened != nullptr)
            opened->setVisible (false);
        auto covers = mode.covers (rig);
        opened = openPresetPanel (rig, presetPanel);
        if (opened != nullptr)
        {
            EXPECT_TRUE (opened->isVisible());
            covers.push_back (opened);
        }
        // The bar shows its buttons while the pointer is over it.
        rig.inner().getPresetCombo()->setHoveredState (true);

        const auto excused = [&] (juce::Component* control, juce::Component* hit)
        {
            for (auto* cover : covers)
                if (isWithin (hit, cover) && ! isWithin (control, cover))
                    return true;
            return false;
        };

        std::vector<juce::Component*> controls;
        collectControls (editor, editor, controls);
        for (auto* control : controls)
        {
            const auto centre = editor.getLocalPoint (control, control->getLocalBounds().getCentre());
            if (! editor.getLocalBounds().contains (centre) || ! isUnclipped (*control, editor, centre))
                continue;

            auto* hit = editor.getComponentAt (centre);
            if (isWithin (hit, control) || excused (control, hit))
                continue;
            ADD_FAILURE() << describe (control) << " " << editor.getLocalArea (control, control->getLocalBounds()).toString()
                          << " is under " << describe (hit);
        }

        // The preset bar with its buttons, the bottom row and an open page are always among them.
        auto& bar = *rig.inner().getPresetCombo();
        auto& general = rig.inner().getGeneralGui();
        std::vector<juce::Component*> expected { &bar, &bar.getPreviousButton(), &bar.getNextButton(), &bar.getBrowserButton(),
                                                 &bar.getClearButton(), &bar.getSaveButton(), &bar.getTooltipButton(),
                                                 &page.playButton, general.buttonWidgets[general::bypass],
                                                 general.nonAudioToggles[general::audioPanel], general.nonAudioToggles[general::hexPanel],
                                                 general.sliderWidgets[general::mix] };
        if (rig.inner().getEffectsPage().isVisible())
            expected.push_back (general.buttonWidgets[general::reverbBypass]);
        if (page.getAssignFlowState() == VirodudiComponent::Dragging)
            for (auto* target : rig.inner().getMappingMatrixGui().assignButtons)
                expected.push_back (target);
        if (rig.movementPage().isVisible())
            expected.push_back (&rig.timelineButton (timeline::draw));
        // Play is disabled while its mode has no path to play.
        for (auto* c : expected)
            if (c->isEnabled())
                EXPECT_TRUE (std::find (controls.begin(), controls.end(), c) != controls.end()) << describe (c) << " was not checked";

        // The mode's own surface takes the clicks on the hexagon wherever nothing was opened over it.
        juce::Component* surface = mode.surface == Surface::magnet    ? (juce::Component*) &page.magnetSurface
                                   : mode.surface == Surface::sliders ? &page.sliderOverlay
                                   : mode.surface == Surface::drawing ? page.drawingSurface.get()
                                                                      : nullptr;
        for (auto point : hexagonPoints)
        {
            if (surface == nullptr)
                break;
            auto* hit = editor.getComponentAt (editor.getLocalPoint (&page, point));
            if (isWithin (hit, surface) || excused (surface, hit))
                continue;
            ADD_FAILURE() << "the hexagon at " << point.toString() << " is under " << describe (hit);
        }
    }
}

struct Case
{
    int mode;
    double scale;
};

std::ostream& operator<< (std::ostream& out, const Case& c) { return out << modes[c.mode].name << " at " << c.scale; }

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    auto name = juce::String (modes[info.param.mode].name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ &")
                    .replace ("&", "and");
    name = name.replace (" ", "_") + "_at_" + juce::String (juce::roundToInt (info.param.scale * 100.0)) + "_percent";
    return name.toStdString();
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (double scale : { 1.0, 1.5 })
        for (int m = 0; m < (int) std::size (modes); ++m)
            cases.push_back ({ m, scale });
    return cases;
}

class EditorClickTargets : public ::testing::TestWithParam<Case>
{
};
} // namespace click_targets_test

using click_targets_test::EditorClickTargets;

TEST_P (EditorClickTargets, EveryVisibleControlTakesTheClickAtItsCentre)
{
    const auto& mode = click_targets_test::modes[GetParam().mode];
    click_targets_test::checkMode (mode, GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P (Modes, EditorClickTargets, ::testing::ValuesIn (click_targets_test::allCases()),
                          click_targets_test::caseName);
