// Building and destroying the panel on an animated step releases every player animation.
#include <gtest/gtest.h>

#include "tutorial/OnboardingTestSupport.h"

// Twenty panels are built and destroyed, cycling through animated steps 3, 8 and 15, and the
// manager's live count is checked at each stage.
TEST (OnboardingLifetime, DestroyingThePanelOnAnAnimatedStepReleasesItsAnimation)
{
    auto processor = onboarding_test::makeProcessor();
    // The baseline is taken after the processor exists, so animations that outlive the loop do not
    // affect the counts.
    const int before = RLottieManager::getNumLiveAnimations();
    for (int i = 0; i < 20; ++i)
    {
        auto panel = std::make_unique<OnboardingPanel> (*processor);
        panel->setBounds (0, 0, 800, 800);
        panel->setVisible (true);
        panel->resetStep();
        const int animatedSteps[] = { 3, 8, 15 };
        const int animatedStep = animatedSteps[i % 3];
        // Advancing with incrementStep from step 0 reaches the target step.
        while (panel->getCurrentStep() != animatedStep)
            panel->incrementStep();
        ASSERT_NE (panel->getLottieComponent(), nullptr);
        // Some frames rendered and cached.
        panel->getLottieComponent()->createComponentSnapshot ({ 0, 0, 276, 141 });
        EXPECT_EQ (RLottieManager::getNumLiveAnimations(), before + 1);
        panel.reset();
        // The loop index is streamed so that a failure names the round.
        EXPECT_EQ (RLottieManager::getNumLiveAnimations(), before) << i;
    }
}

TEST (OnboardingLifetime, ChangingStepsReleasesTheAnimationOfTheStepLeft)
{
    onboarding_test::Rig rig;
    // The baseline is taken at step 0, which has no animation.
    const int before = RLottieManager::getNumLiveAnimations();
    rig.goTo (3);
    EXPECT_EQ (RLottieManager::getNumLiveAnimations(), before + 1);
    rig.panel->incrementStep(); // step 4 has none
    EXPECT_EQ (RLottieManager::getNumLiveAnimations(), before);
    rig.panel->incrementStep(); // step 5 has one
    rig.panel->incrementStep(); // and step 6
    EXPECT_EQ (RLottieManager::getNumLiveAnimations(), before + 1);
}
