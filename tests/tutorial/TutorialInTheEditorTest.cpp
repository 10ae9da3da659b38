// The tutorial over the real editor, at scale 1 and 1.5, with no page of the advanced panel open
// or either page: every box lies inside the editor, leaves the controls its step talks about
// uncovered, holds its text and lies above every other child of the editor. The steps that name
// "Slider 1" number the corners; clicking through the steps changes nothing of the session.
#include "editor/EditorRig.h"
#include "hexagon/DrawingSurface.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "tests/engine/movement/MovementRig.h"
#include "tutorial/TutorialStepPanels.h"

#include <functional>
#include <vector>

using editor_test::EditorRig;

namespace
{
using TutorialEditor = VirodudiAudioProcessorEditorComponent;

// A control as the step names it; one that shows only under the mouse (the preset bar's buttons,
// a knob's drag handle) or only during a drag (the hexagon's centre) counts wherever it would show.
struct NamedControl
{
    // Null when the lookup finds nothing; coveredControls reports that as a failure and goes on
    // instead of dereferencing it.
    juce::Component* component;
    // When true, coveredControls judges whether the control is on screen by its parent, so a
    // control hidden until hover or drag still counts as covered.
    bool countsWhileHidden;
};

// Ties one tutorial step to a readable description of what it names, used in failure traces, and a
// lookup that collects those controls from a live editor.
struct StepControls
{
    int step;
    const char* named;
    // Called afresh for each check, so it sees the editor as it stands after a step's panel opens
    // or the box moves.
    std::function<std::vector<NamedControl> (TutorialEditor&)> find;
};

NamedControl hexagonCentre (TutorialEditor& e)
{
    // The seventh assign button stands for the hexagon's centre; it counts while hidden because it
    // shows only during a drag.
    return { e.getMappingMatrixGui().assignButtons[6], true };
}

NamedControl mainPlay (TutorialEditor& e) { return { &e.getHexagon().playButton, false }; }

// index is a general:: constant: general::audioPanel gives the Effects page icon,
// general::hexPanel the Path & Cursor one.
NamedControl pageIcon (TutorialEditor& e, int index) { return { e.getGeneralGui().nonAudioToggles[index], false }; }

PresetCombo& presetBar (TutorialEditor& e) { return *e.getPresetCombo(); }

// The three controls steps 12 and 19 name in a preset panel, shared by the clear window and the
// save window.
std::vector<NamedControl> partsPanel (PresetPartsPanel& panel)
{
    return { { &panel.getPathToggle(), false }, { &panel.getEffectMappingToggle(), false }, { &panel.getActionButton(), false } };
}

// Returns the Length knob followed by every drag handle whose target is that knob; with no such
// handle, only the knob comes back.
std::vector<NamedControl> lengthKnob (TutorialEditor& e)
{
    auto& page = e.getEffectsPage();
    auto* length = page.reverbGui.sliderWidgets[reverb::length];
    std::vector<NamedControl> found { { length, false } };
    // Handles count while hidden, since they show only under the mouse.
    for (auto* handle : page.dragSources)
        if (handle->getTarget() == length)
            found.push_back ({ handle, true });
    return found;
}

// One row per tutorial step, in ascending step order: the first test walks the steps forward by
// row.step and asserts exactly 21 rows.
const std::vector<StepControls>& tutorialControlTable()
{
    // Built once on the first call; each lambda takes the editor as its argument, so the table
    // keeps no editor pointers and serves every rig.
    static const std::vector<StepControls> table {
        { 0, "the hexagon's centre, where the six sliders start", [] (TutorialEditor& e) { return std::vector { hexagonCentre (e) }; } },
        { 1, "the hexagon's centre", [] (TutorialEditor& e) { return std::vector { hexagonCentre (e) }; } },
        { 2, "the hexagon's centre, where the magnet pulls the handles", [] (TutorialEditor& e) { return std::vector { hexagonCentre (e) }; } },
        { 3, "Start / Stop (the main Play) and the handles", [] (TutorialEditor& e) { return std::vector { mainPlay (e), hexagonCentre (e) }; } },
        { 4, "the hexagon's centre", [] (TutorialEditor& e) { return std::vector { hexagonCentre (e) }; } },
        { 5, "Start / Stop and the handles", [] (TutorialEditor& e) { return std::vector { mainPlay (e), hexagonCentre (e) }; } },
        { 6, "the Effects page icon", [] (TutorialEditor& e) { return std::vector { pageIcon (e, general::audioPanel) }; } },
        { 7, "the Effects page's parameters and the sliders",
          [] (TutorialEditor& e) { return std::vector<NamedControl> { { &e.getEffectsPage(), false }, hexagonCentre (e) }; } },
        { 8, "the Path & Cursor page icon", [] (TutorialEditor& e) { return std::vector { pageIcon (e, general::hexPanel) }; } },
        { 9, "the Path & Cursor page", [] (TutorialEditor& e) { return std::vector<NamedControl> { { &e.getPathCursorPage(), false } }; } },
        { 10, "the Path & Cursor page", [] (TutorialEditor& e) { return std::vector<NamedControl> { { &e.getPathCursorPage(), false } }; } },
        { 11, "the Path & Cursor page", [] (TutorialEditor& e) { return std::vector<NamedControl> { { &e.getPathCursorPage(), false } }; } },
        { 12, "the preset bar's clear icon, the clear panel's toggles and Clear",
          [] (TutorialEditor& e)
          {
              // Step 12 names the clear panel's toggles and Clear plus the bar's clear icon, which
              // counts while hidden because it shows only under the mouse.
              auto found = partsPanel (*e.getPresetInitWindow());
              found.push_back ({ &presetBar (e).getClearButton(), true });
              return found;
          } },
        { 13, "the Effects page icon, Length and its drag handle",
          [] (TutorialEditor& e)
          {
              // Length and its handles, then the Effects page icon the step's text also sends the
              // user to.
              auto found = lengthKnob (e);
              found.push_back (pageIcon (e, general::audioPanel));
              return found;
          } },
        { 14, "Length, its drag handle and the end of Slider 1",
          [] (TutorialEditor& e)
          {
              auto found = lengthKnob (e);
              // The first corner stands for the end of Slider 1.
              found.push_back ({ e.getHexagon().corners[0], false });
              return found;
          } },
        { 15, "Slider 1's modulation panel", [] (TutorialEditor& e) { return std::vector<NamedControl> { { &e.getHexagon().modulationPanels[0], false } }; } },
        { 16, "the Path & Cursor page icon and the Add tool",
          [] (TutorialEditor& e)
          {
              return std::vector { pageIcon (e, general::hexPanel),
                                   NamedControl { e.getPathCursorPage().timelineGui.nonAudioToggles[timeline::drawToolAdd], false } };
          } },
        { 17, "the hexagon's centre and the end of Slider 1",
          [] (TutorialEditor& e) { return std::vector { hexagonCentre (e), NamedControl { e.getHexagon().corners[0], false } }; } },
        { 18, "both Play buttons and the multiplier",
          [] (TutorialEditor& e)
          {
              auto& timelineGui = e.getPathCursorPage().timelineGui;
              // The timeline's own Play next to the main one, matching "either of the play
              // buttons", and the multiplier the text asks to adjust.
              return std::vector { mainPlay (e), NamedControl { timelineGui.buttonWidgets[timeline::play], false },
                                   NamedControl { timelineGui.sliderWidgets[timeline::multiplier], false } };
          } },
        { 19, "the preset bar's save icon, the save panel's toggles and Save",
          [] (TutorialEditor& e)
          {
              // Same shape as step 12, with the save window and the bar's save icon.
              auto found = partsPanel (*e.getPresetSaveWindow());
              found.push_back ({ &presetBar (e).getSaveButton(), true });
              return found;
          } },
        { 20, "the preset bar's tooltip switch",
          [] (TutorialEditor& e) { return std::vector<NamedControl> { { &presetBar (e).getTooltipButton(), true } }; } },
    };
    return table;
}

// Walks up the parent chain from c and returns true only if every component on the way is visible
// and the chain reaches the editor; a null c or one outside the editor gives false.
bool showsInEditor (const juce::Component* c, const juce::Component& editor)
{
    for (; c != nullptr && c != &editor; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    // After the loop c is the editor if the walk arrived there, otherwise null.
    return c == &editor;
}

juce::Rectangle<int> drawnBoxOf (OnboardingStep& step)
{
    // The drawn box is relative to the step, so adding the step's position moves it into the
    // step's parent's coordinates: a drawn box at (10, 10) in a step placed at (56, 499) gives
    // (66, 509).
    return (step.getDrawnBox() + step.getPosition().toFloat()).toNearestInt();
}

// Returns the editor-space bounds of each named control that is on screen and overlaps box, adding
// a name and bounds to names for each; an empty result means the box leaves them all uncovered.
std::vector<juce::Rectangle<int>> coveredControls (TutorialEditor& e, const StepControls& row, juce::Rectangle<int> box,
                                                   juce::StringArray& names)
{
    std::vector<juce::Rectangle<int>> covered;
    for (const auto& control : row.find (e))
    {
        if (control.component == nullptr)
        {
            ADD_FAILURE() << "a control of step " << row.step << " is missing";
            continue;
        }
        // A control that counts while hidden is judged by its parent's visibility instead of its
        // own.
        const auto* shown = control.countsWhileHidden ? control.component->getParentComponent() : control.component;
        if (! showsInEditor (shown, e))
            continue;
        // Puts the control's bounds in the editor's coordinates so they can be compared with the
        // box.
        const auto r = e.getLocalArea (control.component, control.component->getLocalBounds());
        // Rectangle::intersects needs an overlap of some area, so a box that only shares an edge
        // with a control does not cover it.
        if (r.intersects (box))
        {
            covered.push_back (r);
            names.add (control.component->getName() + " " + r.toString());
        }
    }
    return covered;
}

// Which page of the advanced panel the restored state opens; the trace prints it as 0, 1 or 2.
enum class TutorialPageOpen
{
    none,
    effects,
    pathCursor
};
} // namespace

// For two scales and three page states, walks all 21 steps with each step's panel shown and checks
// placement, text fit, the overlay bounds and stacking.
TEST (TutorialInTheEditor, BoxesClearTheirControlsHoldTheirTextAndLieOnTop)
{
    // Fails early if a step is added or dropped without a matching row.
    ASSERT_EQ (tutorialControlTable().size(), 21u);

    for (const double scale : { 1.0, 1.5 })
        for (const auto page : { TutorialPageOpen::none, TutorialPageOpen::effects, TutorialPageOpen::pathCursor })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", page " + juce::String ((int) page));
            EditorRig rig;
            // The scale and at most one open page go into the state before the editor opens, so
            // the editor is built with them.
            editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, scale, page == TutorialPageOpen::effects,
                                                                          page == TutorialPageOpen::pathCursor));
            auto& window = rig.openEditor();
            auto& editor = rig.inner();
            // The window scales while the inner editor keeps its own size: an 800 wide editor at
            // 1.5 needs a window about 1200 wide, within a pixel for rounding.
            ASSERT_NEAR (window.getWidth(), scale * editor.getWidth(), 1.0);
            const auto area = editor.getLocalBounds();

            auto& tutorial = editor.getOnboarding();
            tutorial.setVisible (true);
            // Starts from step 0 so the loop below only needs to move forward.
            tutorial.resetStep();

            for (const auto& row : tutorialControlTable())
            {
                SCOPED_TRACE ("step " + juce::String (row.step) + ": " + row.named);
                while (tutorial.getCurrentStep() != row.step)
                    tutorial.incrementStep();
                // Opens what the step talks about so its controls are on screen; the same call
                // with false closes it at the end of the row.
                editor_test::showTutorialStepPanel (editor, row.step, true);

                auto& step = tutorial.getStep (row.step);
                juce::StringArray covered;
                // The editor's timer places the box again once a panel opens.
                const bool clear = test_support::pumpMessagesUntil (
                    [&]
                    {
                        // Cleared on each poll so the failure message lists only the last
                        // attempt's overlaps.
                        covered.clear();
                        // The box is read again on every poll because it may still move; polling
                        // gives up after 3000 ms.
                        return coveredControls (editor, row, drawnBoxOf (step), covered).empty();
                    },
                    3000);
                const auto box = drawnBoxOf (step);
                EXPECT_TRUE (clear) << box.toString() << " covers " << covered.joinIntoString (", ");
                EXPECT_TRUE (area.contains (box)) << box.toString();
                // The processor's overlay must match the drawn box exactly.
                EXPECT_EQ (rig.processor->overlayBounds, box.toFloat());

                // The whole text, with the font the box draws it with: no line past the box's
                // content, none under the animation or the buttons' row.
                const auto& record = ONBOARDING_STEPS[(size_t) row.step];
                juce::GlyphArrangement lines;
                // The text starts 20 px in and 63 px down and is 40 px narrower than the box: a
                // 318 wide box leaves 278 px for the lines.
                lines.addJustifiedText (OnboardingStep::getTextFont(), record.text, (float) box.getX() + 20.0f,
                                        (float) box.getY() + 63.0f, (float) box.getWidth() - 40.0f,
                                        juce::Justification::topLeft, 0.0f);
                // With whitespace included the bounds cover whole lines, which gives the bottom;
                // without it only the glyphs, which gives the right edge of the ink.
                const auto text = lines.getBoundingBox (0, -1, true);
                const auto letters = lines.getBoundingBox (0, -1, false);
                auto* animation = tutorial.getLottieComponent();
                EXPECT_EQ (animation != nullptr, record.animation.has_value());
                // The text must end above the animation when there is one, otherwise 50 px above
                // the box's bottom: for a box at y 509 and 164 high that is 623.
                const float floor = animation != nullptr ? (float) animation->getY() : (float) box.getBottom() - 50.0f;
                EXPECT_LE (text.getBottom(), floor);
                EXPECT_LE (letters.getRight(), (float) box.getRight() - 20.0f);
                // The title, measured on one line, must fit the same width the text gets.
                EXPECT_LE (OnboardingStep::getTitleFont().getStringWidthFloat (record.title), (float) box.getWidth() - 40.0f);
                if (animation != nullptr)
                    EXPECT_TRUE (box.contains (animation->getBounds()));

                // On top of everything: the last child, and what the mouse finds anywhere in the box.
                EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), &tutorial);
                // Samples a grid every 29 px across and 23 px down, starting 2 px inside the box;
                // every point must land on the tutorial or something inside it.
                for (int y = box.getY() + 2; y < box.getBottom(); y += 23)
                    for (int x = box.getX() + 2; x < box.getRight(); x += 29)
                    {
                        auto* hit = editor.getComponentAt (x, y);
                        // An ASSERT, so the first uncovered point ends the test.
                        ASSERT_TRUE (hit == &tutorial || tutorial.isParentOf (hit))
                            << x << ", " << y << ": " << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
                    }

                editor_test::showTutorialStepPanel (editor, row.step, false);
            }
            rig.closeEditor();
        }
}

TEST (TutorialInTheEditor, StepsNamingSliderOneNumberTheCorners)
{
    EditorRig rig;
    rig.openEditor();
    auto& editor = rig.inner();
    auto& tutorial = editor.getOnboarding();
    auto& corners = editor.getHexagon().corners;
    ASSERT_TRUE (tutorial.isVisible()) << "first opening";

    // How many of the first six corners show their number: 6 on a step naming Slider 1, 0
    // otherwise.
    const auto numbered = [&]
    {
        int count = 0;
        for (int i = 0; i < 6; ++i)
            count += corners[i]->numberShown ? 1 : 0;
        return count;
    };
    // Renders one corner alone onto a transparent image its size, so what it draws can be counted.
    const auto cornerPicture = [&] (int i)
    {
        auto& corner = *corners[i];
        juce::Image image (juce::Image::ARGB, corner.getWidth(), corner.getHeight(), true);
        juce::Graphics g (image);
        corner.paintEntireComponent (g, false);
        return image;
    };
    // Counts every pixel with any alpha at all.
    const auto inkedPixels = [] (const juce::Image& image)
    {
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return inked;
    };
    // Measured at first opening, on step 0, whose text does not name Slider 1, so this is the
    // plain dot.
    const int idleDot = inkedPixels (cornerPicture (0));

    for (int step = 0; step < 21; ++step)
    {
        SCOPED_TRACE (step);
        // Only steps 14 and 17 have "Slider 1" in their text, so only they must number the
        // corners.
        const bool namesSlider = ONBOARDING_STEPS[(size_t) step].text.contains ("Slider 1");
        EXPECT_EQ (numbered(), namesSlider ? 6 : 0);
        if (namesSlider)
        {
            // A disc with the number where the idle dot was; the follower's centre stays empty.
            EXPECT_GT (inkedPixels (cornerPicture (0)), 10 * idleDot);
            EXPECT_FALSE (corners[6]->numberShown);
            // The exit confirmation is not a step: the numbers go, and come back on "Cancel".
            OnboardingStep::ExitButton& cross = tutorial.getStep (step).getExitButton();
            // Opens the exit confirmation, which must take the numbers away while it shows.
            cross.triggerClick();
            test_support::pumpMessages (50);
            EXPECT_EQ (numbered(), 0);
            tutorial.getExitStep().getCancelButton().triggerClick();
            test_support::pumpMessages (50);
            EXPECT_EQ (numbered(), 6);
        }
        // Cancel leaves the tutorial on the same step, so this still moves to the next one.
        tutorial.incrementStep();
    }

    // Closed on a numbering step, the corners go back to their dots.
    while (tutorial.getCurrentStep() != 14)
        tutorial.incrementStep();
    // Step 14 names Slider 1, so the numbers are up before closing.
    ASSERT_EQ (numbered(), 6);
    tutorial.getStep (14).getExitButton().triggerClick();
    test_support::pumpMessages (50);
    // Confirming the exit hides the tutorial, which must also take the numbers away.
    tutorial.getExitStep().getExitConfirmButton().triggerClick();
    test_support::pumpMessages (50);
    EXPECT_FALSE (tutorial.isVisible());
    EXPECT_EQ (numbered(), 0);
    // The corner must draw exactly as many pixels as the dot did at first opening.
    EXPECT_EQ (inkedPixels (cornerPicture (0)), idleDot);
}

TEST (TutorialInTheEditor, LeavesTheSessionAsItWasThroughEveryStepAndRepeat)
{
    struct PathCase
    {
        const char* what;
        std::function<void (EditorRig&)> give;
    };
    // Two ways a path reaches the engine, one through a load and one drawn by the user, each
    // checked in a fresh rig.
    const PathCase cases[] = {
        { "a preset's path, handed to the engine as a load hands it",
          [] (EditorRig& rig)
          { ASSERT_TRUE (rig.processor->virodudiProcessor->loadDrawnPath (movement_test::straightPath (-0.5f, 0.0f, 0.5f, 0.0f))); } },
        { "the user's own path, drawn on the hexagon",
          [] (EditorRig& rig)
          {
              auto& surface = *rig.inner().getHexagon().drawingSurface;
              for (const auto p : { juce::Point<float> (400.0f, 400.0f), { 560.0f, 300.0f }, { 420.0f, 560.0f } })
                  surface.appendPoint (p);
              // The three appended points form the user's path on the drawing surface.
              surface.pathChanged (true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        rig.openEditor();
        auto& engine = *rig.processor->virodudiProcessor;
        auto& surface = *rig.inner().getHexagon().drawingSurface;
        auto& tutorial = rig.inner().getOnboarding();

        // What the editor's ticks do while no audio flows: the engine carries out what waits for it
        // (a deletion among them) and hands its path to the hexagon.
        const auto settle = [&]
        {
            // Runs the processor's bypassed path, which is where the engine's waiting work is
            // carried out while no audio flows.
            rig.processor->processBypassed();
            engine.timerCallback();
        };
        // Snapshot of the saved state as a ValueTree; an empty tree when the saved block cannot be
        // read back as XML.
        const auto session = [&]
        {
            juce::MemoryBlock block;
            rig.processor->getStateInformation (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        };

        c.give (rig);
        // Twice: the hexagon hands a path it was given back as it draws it.
        settle();
        settle();
        ASSERT_TRUE (engine.hasDrawPath());
        // The point count after settling is the reference every step is checked against.
        const auto points = surface.getPoints().size();
        ASSERT_GT (points, 0);
        const auto before = session();
        // Makes sure the saved state holds the drawn path, so the final comparison covers it.
        ASSERT_TRUE (before.getChildWithName ("magnetDrawnPath").getNumChildren() > 0);

        tutorial.setVisible (true);
        tutorial.resetStep();
        // Two runs: Repeat on the last step sends the tutorial back to step 0, which the ASSERT_EQ
        // at the start of run two expects.
        for (int run = 0; run < 2; ++run)
        {
            for (int i = 0; i < tutorial.getNumSteps(); ++i)
            {
                SCOPED_TRACE ("run " + juce::String (run + 1) + ", step " + juce::String (i));
                ASSERT_EQ (tutorial.getCurrentStep(), i);
                // Settles before checking so whatever the previous step left for the engine has
                // run.
                settle();
                EXPECT_TRUE (engine.hasDrawPath());
                EXPECT_EQ (surface.getPoints().size(), points);

                // The arrow's click, or Repeat on the last step, arrives through the message loop.
                auto& step = tutorial.getStep (i);
                if (step.isLastStep())
                    step.getRepeatButton().triggerClick();
                else
                    step.getNextButton().triggerClick();
                // Waits up to 30 seconds for the click, delivered through the message loop, to
                // change the step.
                ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return tutorial.getCurrentStep() != i; }, 30000));
            }
        }

        settle();
        // isEquivalentTo compares properties and children all the way down.
        EXPECT_TRUE (session().isEquivalentTo (before)) << "the parameters, the pages and the three paths are as they were";
        rig.closeEditor();
    }
}

TEST (TutorialInTheEditor, ABoxHidesTheBottomBarKnobsUnderIt)
{
    EditorRig rig;
    rig.openEditor();
    auto& editor = rig.inner();
    auto& tutorial = editor.getOnboarding();
    // "Parameters" moves down, clear of the hexagon's centre, over the input gain knob.
    while (tutorial.getCurrentStep() != 7)
        tutorial.incrementStep();
    auto& step = tutorial.getStep (7);
    // The bottom bar's input gain knob, which step 7's box is placed over.
    auto* knob = editor.getGeneralGui().sliderWidgets[general::inputGain];
    ASSERT_NE (knob, nullptr);
    const auto box = drawnBoxOf (step);
    // Inside the box, away from its rounded corners and outline.
    const auto under = box.reduced (8).getIntersection (editor.getLocalArea (knob, knob->getLocalBounds()));
    ASSERT_FALSE (under.isEmpty()) << box.toString();

    // The step's animation holds still for the two pictures.
    if (auto* animation = tutorial.getLottieComponent())
        animation->stop();
    // A snapshot of just the overlap, children included, at scale 1.
    const auto picture = [&] { return editor.createComponentSnapshot (under, true, 1.0f); };
    const auto withKnob = picture();
    // The only change between the two pictures is the knob itself.
    knob->setVisible (false);
    const auto withoutKnob = picture();
    knob->setVisible (true);

    // The knob's bright arc would show as tens of levels; the renderer's rounding moves a level or two.
    int differing = 0;
    for (int y = 0; y < withKnob.getHeight(); ++y)
        for (int x = 0; x < withKnob.getWidth(); ++x)
            differing += editor_test::near (withKnob.getPixelAt (x, y), withoutKnob.getPixelAt (x, y), 3) ? 0 : 1;
    EXPECT_EQ (differing, 0) << under.toString();
}
