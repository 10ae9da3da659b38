// Moving through the tutorial: arrows with wrap-around, the last step's Repeat and Close, the
// exit confirmation, and the blur rectangle written for each state.
#include <gtest/gtest.h>

#include "tutorial/OnboardingTestSupport.h"

using onboarding_test::exitIndex;
using onboarding_test::Rig;

namespace
{
// One action per control the tests click, plus a direct incrementStep call.
enum class Action { next, previous, cross, cancel, exitConfirm, repeat, close, increment };

const char* nameOf (Action a)
{
    switch (a)
    {
        case Action::next: return "forward arrow";
        case Action::previous: return "backward arrow";
        case Action::cross: return "close cross";
        case Action::cancel: return "Cancel";
        case Action::exitConfirm: return "Exit";
        case Action::repeat: return "Repeat";
        case Action::close: return "Close";
        case Action::increment: return "incrementStep()";
    }
    // Reached only for a value outside the enum, since every enumerator returns inside the switch.
    return "";
}

// Looks up the current step before acting, so each call performs exactly one action. Cancel and
// Exit go to the confirmation step, not the current one.
void perform (Rig& rig, Action a)
{
    auto& step = rig.current();
    auto& exitStep = rig.panel->getExitStep();
    switch (a)
    {
        case Action::next: Rig::click (step.getNextButton()); break;
        case Action::previous: Rig::click (step.getPrevButton()); break;
        case Action::cross: Rig::click (step.getExitButton()); break;
        case Action::cancel: Rig::click (exitStep.getCancelButton()); break;
        case Action::exitConfirm: Rig::click (exitStep.getExitConfirmButton()); break;
        // Repeat and Close are placed only on the last step, so the cases use them only from step
        // 20.
        case Action::repeat: Rig::click (step.getRepeatButton()); break;
        case Action::close: Rig::click (step.getCloseButton()); break;
        case Action::increment: rig.panel->incrementStep(); break;
    }
}

// Builds a standalone step from the table record, so the expected blur comes from the step's own
// fitting without a panel.
juce::Rectangle<float> boxOf (int step)
{
    // The table's box, grown where its text needs the room.
    const auto& r = ONBOARDING_STEPS[static_cast<size_t> (step)];
    return OnboardingStep (r.id, r.title, r.text, r.animation, r.box).fittedBox().toFloat();
}

// The blur expected while the confirmation shows. It is the same whichever step the cross was
// clicked on.
const juce::Rectangle<float> exitBlur { 66.0f, 509.0f, 318.0f, 178.0f };
// A default, empty rectangle: the value the blur holds when nothing is blurred.
const juce::Rectangle<float> noBlur;
} // namespace

TEST (OnboardingStateMachine, TransitionsShowTheRightBoxAndBlurIt)
{
    struct Case
    {
        int from;                    // step shown before the actions
        std::vector<Action> actions;
        bool panelVisible;
        int shown;                   // step shown after them, exitIndex for the confirmation
        int current;                 // currentStep after them
        juce::Rectangle<float> blur;
    };
    // These cases cover wrap-around (backward from 0 gives 20, increment from 20 gives 0), Close
    // and Exit hiding the panel, and the cross keeping the current step while the confirmation
    // shows.
    const std::vector<Case> cases {
        { 0, { Action::next }, true, 1, 1, boxOf (1) },
        { 5, { Action::next }, true, 6, 6, boxOf (6) },
        { 5, { Action::previous }, true, 4, 4, boxOf (4) },
        { 0, { Action::previous }, true, 20, 20, boxOf (20) },
        { 19, { Action::next }, true, 20, 20, boxOf (20) },
        { 20, { Action::increment }, true, 0, 0, boxOf (0) },
        { 20, { Action::repeat }, true, 0, 0, boxOf (0) },
        { 20, { Action::close }, false, 20, 20, noBlur },
        { 7, { Action::cross }, true, exitIndex, 7, exitBlur },
        { 20, { Action::cross }, true, exitIndex, 20, exitBlur },
        { 7, { Action::cross, Action::cancel }, true, 7, 7, boxOf (7) },
        { 20, { Action::cross, Action::cancel }, true, 20, 20, boxOf (20) },
        { 0, { Action::cross, Action::cancel }, true, 0, 0, boxOf (0) },
        { 7, { Action::cross, Action::exitConfirm }, false, exitIndex, 7, noBlur },
        { 11, { Action::next, Action::next, Action::previous }, true, 12, 12, boxOf (12) },
    };

    for (const auto& c : cases)
    {
        juce::String trace ("from step " + juce::String (c.from) + ":");
        for (auto a : c.actions)
            trace << " " << nameOf (a);
        SCOPED_TRACE (trace);

        // A fresh rig for each case keeps state from one case out of the next.
        Rig rig;
        rig.goTo (c.from);
        for (auto a : c.actions)
            perform (rig, a);

        EXPECT_EQ (rig.panel->isVisible(), c.panelVisible);
        EXPECT_EQ (rig.shown(), c.shown);
        EXPECT_EQ (rig.panel->getCurrentStep(), c.current);
        EXPECT_EQ (rig.blur(), c.blur);
    }
}

TEST (OnboardingStateMachine, TheLastStepOffersRepeatAndCloseInsteadOfArrows)
{
    Rig rig;
    // Decrementing from step 0 wraps to the last step.
    rig.panel->decrementStep();
    auto& last = rig.current();
    ASSERT_EQ (last.getTitle(), juce::String ("Tutorial Complete!"));
    EXPECT_TRUE (last.isLastStep());
    EXPECT_FALSE (last.getNextButton().isVisible());
    EXPECT_FALSE (last.getPrevButton().isVisible());
    EXPECT_TRUE (last.getRepeatButton().isVisible());
    EXPECT_TRUE (last.getCloseButton().isVisible());
    EXPECT_TRUE (last.getExitButton().isVisible());
    EXPECT_EQ (last.getRepeatButton().getButtonText(), juce::String ("Repeat"));
    EXPECT_EQ (last.getCloseButton().getButtonText(), juce::String ("Close"));

    auto& exitStep = rig.panel->getExitStep();
    EXPECT_EQ (exitStep.getTitle(), juce::String ("Exit Tutorial"));
    EXPECT_EQ (exitStep.getText(), juce::String ("Are you sure you want to exit?"));
    EXPECT_FALSE (exitStep.getExitButton().isVisible());
    EXPECT_FALSE (exitStep.getNextButton().isVisible());
    EXPECT_TRUE (exitStep.getExitConfirmButton().isVisible());
    EXPECT_TRUE (exitStep.getCancelButton().isVisible());
    EXPECT_EQ (exitStep.getExitConfirmButton().getButtonText(), juce::String ("Exit"));
    EXPECT_EQ (exitStep.getCancelButton().getButtonText(), juce::String ("Cancel"));

    // The look-and-feel draws the four from their properties; none toggles when clicked.
    struct Tag { juce::ToggleButton* button; bool action; };
    // The flag records which of the four carry the ActionButton property: Repeat and Exit.
    for (auto t : { Tag { &last.getCloseButton(), false }, Tag { &last.getRepeatButton(), true },
                    Tag { &exitStep.getCancelButton(), false }, Tag { &exitStep.getExitConfirmButton(), true } })
    {
        SCOPED_TRACE (t.button->getButtonText());
        EXPECT_TRUE (static_cast<bool> (t.button->getProperties()["Borders"]));
        // The property is read with a default of false, so a button without it counts as not an
        // action button.
        EXPECT_EQ (static_cast<bool> (t.button->getProperties().getWithDefault ("ActionButton", false)), t.action);
        EXPECT_FALSE (t.button->getClickingTogglesState());
    }
    // Table steps other than the last have their arrows and none of the four.
    auto& middle = rig.panel->getStep (9);
    EXPECT_TRUE (middle.getNextButton().isVisible());
    EXPECT_TRUE (middle.getPrevButton().isVisible());
    // On other steps these four buttons have no parent, so they are not part of those steps.
    for (auto* b : { &middle.getCloseButton(), &middle.getRepeatButton(), &middle.getCancelButton(),
                     &middle.getExitConfirmButton() })
        EXPECT_EQ (b->getParentComponent(), nullptr) << b->getButtonText();
}

TEST (OnboardingStateMachine, StepLabelsCountFromOneAndSkipTheLastAndExitSteps)
{
    Rig rig;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (rig.panel->getStep (i).getStepLabel(), "Step " + juce::String (i + 1));
    // The last step and the confirmation both carry an empty label.
    EXPECT_TRUE (rig.panel->getStep (20).getStepLabel().isEmpty());
    EXPECT_TRUE (rig.panel->getExitStep().getStepLabel().isEmpty());
}

// Opening the confirmation pauses the animation; Cancel resumes it from the same frame instead of
// restarting it.
TEST (OnboardingStateMachine, CancelResumesTheStoppedAnimationFromItsFrame)
{
    Rig rig;
    rig.goTo (3);
    auto* animation = rig.panel->getLottieComponent();
    ASSERT_NE (animation, nullptr);
    EXPECT_TRUE (animation->isPlaying());
    for (int i = 0; i < 7; ++i)
        animation->advance();
    // Seven advances reach frame 14, so each advance moves two frames.
    ASSERT_EQ (animation->getFrame(), 14);

    Rig::click (rig.current().getExitButton());
    // The panel keeps the same animation component while the confirmation shows, rather than
    // building a new one.
    EXPECT_EQ (rig.panel->getLottieComponent(), animation);
    EXPECT_FALSE (animation->isPlaying());
    EXPECT_FALSE (animation->isVisible());
    EXPECT_EQ (animation->getFrame(), 14);

    Rig::click (rig.panel->getExitStep().getCancelButton());
    EXPECT_EQ (rig.panel->getLottieComponent(), animation);
    EXPECT_TRUE (animation->isPlaying());
    EXPECT_TRUE (animation->isVisible());
    animation->advance();
    // Frame 16 is the next frame after 14, not 0, so playback resumed where it stopped.
    EXPECT_EQ (animation->getFrame(), 16);
    // With the confirmation gone, the blur returns to step 3's box.
    EXPECT_EQ (rig.blur(), boxOf (3));
}

TEST (OnboardingStateMachine, AnimatedStepsPlayTheirOwnAnimationAndOthersNone)
{
    Rig rig;
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE (i);
        // Confirms that each incrementStep moves exactly one step.
        ASSERT_EQ (rig.panel->getCurrentStep(), i);
        const auto& record = ONBOARDING_STEPS[static_cast<size_t> (i)];
        auto* animation = rig.panel->getLottieComponent();
        if (record.animation.has_value())
        {
            ASSERT_NE (animation, nullptr);
            EXPECT_TRUE (animation->isPlaying());
            EXPECT_EQ (animation->getFrame(), 0);
            EXPECT_EQ (animation->getParentComponent(), rig.panel.get());
            // Above every step.
            EXPECT_EQ (rig.panel->getIndexOfChildComponent (animation), rig.panel->getNumChildComponents() - 1);
        }
        else
            EXPECT_EQ (animation, nullptr);
        rig.panel->incrementStep();
    }
}

// The confirmation's Exit hides the panel, stops the animation and clears the blur.
TEST (OnboardingStateMachine, CloseStopsTheAnimationAndTheNextStartBeginsAgain)
{
    Rig rig;
    rig.goTo (6);
    auto* animation = rig.panel->getLottieComponent();
    ASSERT_NE (animation, nullptr);
    Rig::click (rig.current().getExitButton());
    Rig::click (rig.panel->getExitStep().getExitConfirmButton());
    EXPECT_FALSE (rig.panel->isVisible());
    EXPECT_FALSE (animation->isPlaying());
    EXPECT_EQ (rig.blur(), noBlur);

    // The editor starts it again: reset while hidden, then shown and laid out.
    rig.panel->resetStep();
    // Step 0 has no animation, so after the reset the panel holds none.
    EXPECT_EQ (rig.panel->getLottieComponent(), nullptr);
    EXPECT_EQ (rig.shown(), 0);
    EXPECT_EQ (rig.blur(), noBlur) << "nothing is blurred while the panel is hidden";
    rig.panel->setVisible (true);
    EXPECT_EQ (rig.blur(), noBlur);
    rig.panel->resized();
    // Only laying out the shown panel writes step 0's box as the blur.
    EXPECT_EQ (rig.blur(), boxOf (0));
}

// By contrast with the hidden case, resetting a panel that is showing writes the first box at
// once.
TEST (OnboardingStateMachine, ResetWhileShownWritesTheFirstBoxAtOnce)
{
    Rig rig;
    rig.goTo (14);
    rig.panel->resetStep();
    EXPECT_EQ (rig.shown(), 0);
    EXPECT_EQ (rig.blur(), boxOf (0));
}

TEST (OnboardingStateMachine, ABuiltPanelIsHiddenAndBlursNothing)
{
    // Passing false leaves the panel hidden after it is built.
    Rig rig (800, 800, false);
    EXPECT_FALSE (rig.panel->isVisible());
    EXPECT_EQ (rig.panel->getCurrentStep(), 0);
    EXPECT_EQ (rig.shown(), 0);
    EXPECT_EQ (rig.blur(), noBlur);
    EXPECT_EQ (rig.panel->getLottieComponent(), nullptr);
    bool self = true, children = false;
    rig.panel->getInterceptsMouseClicks (self, children);
    // The panel itself takes no clicks but its children do, so clicks outside any step's bounds
    // reach the editor below.
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST (OnboardingStateMachine, AnEmptyCallbackMakesAClickDoNothing)
{
    // A step built on its own, with no animation and no callbacks set.
    OnboardingStep step (4, "Title", "Text", std::nullopt, { 66, 509, 318, 164 });
    step.setBounds (42, 493, 366, 214);
    // These clicks, made while no callback is set, must do nothing.
    Rig::click (step.getNextButton());
    Rig::click (step.getPrevButton());
    Rig::click (step.getExitButton());
    int nexts = 0;
    step.onNext = [&] { ++nexts; };
    Rig::click (step.getNextButton());
    // Setting onNext makes a click on the forward arrow call it exactly once.
    EXPECT_EQ (nexts, 1);
}
