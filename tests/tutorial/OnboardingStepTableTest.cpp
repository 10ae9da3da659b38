// The tutorial's step table: titles, texts kept word for word, boxes, animations and labels.
#include <gtest/gtest.h>

#include "widgets/LottieTestSupport.h"
#include "tutorial/OnboardingPanel.h"

namespace
{
struct Row
{
    const char* title;
    const char* text;
    int animation; // 1-based resource number, 0 for none
    juce::Rectangle<int> box;
};

// Texts as the users have always read them, with the product's name and "onto" mended.
const Row expectedRows[21] = {
    { "Macro Sliders", "Kinora Vastel features 6 sliders that extend outwards from the centre.", 0, { 66, 509, 318, 164 } },
    { "Macro Sliders (cont.)", "Effect parameters are mapped to and controlled by each slider.", 0, { 66, 509, 318, 164 } },
    { "The Magnet", "The magnet moves around a path and attracts the handle of each slider.", 0, { 66, 509, 318, 164 } },
    { "Start / Stop", "Click this button to stop the magnet from moving around the path and attach it to your mouse cursor instead.", 1, { 66, 332, 318, 341 } },
    { "Your Turn!", "Move your mouse with the magnet attached, attracting each of the sliders.", 0, { 66, 509, 318, 164 } },
    { "Start / Stop (cont.)", "Click the Start / Stop button again to attach the magnet back onto the path and let it continue its journey.", 2, { 66, 332, 318, 325 } },
    { "The ADV Panel - Audio", "Click this icon to open the ADV panel and reveal the effects parameters.", 3, { 380, 225, 318, 325 } },
    { "Parameters", "Hover over assigned parameters to see which slider they are mapped to.", 4, { 241, 250, 318, 325 } },
    { "The ADV Panel - Kinora", "Click this icon to switch pages and reveal the kinora parameters.", 5, { 380, 225, 318, 325 } },
    { "Cursor & Hexagon", "These settings control the behaviour of the magnet and macro sliders.", 0, { 440, 100, 318, 164 } },
    { "Path", "You can design a path with points or by recording your mouse movements.", 0, { 440, 320, 318, 164 } },
    { "Timeline", "These settings control the timing of the magnet's movement around the path.", 0, { 440, 460, 318, 164 } },
    { "Clear Settings", "Click this icon by the top preset bar. Select both 'Path & Cursor' and 'Effect Settings', then click clear.", 6, { 66, 400, 318, 325 } },
    { "Your Turn! - Open the Audio Page", "Navigate to the Audio page of the ADV panel and hover over Length.", 7, { 380, 225, 318, 325 } },
    { "Your Turn! - Assigning Parameters", "Whilst hovering over the Length parameter, click the drag icon and drag and drop it onto the end of Slider 1.", 8, { 380, 440, 318, 325 } },
    { "Your Turn! - Setting Min & Max Values", "By dragging or by typing a value, set the Min and Max values of the slider. Then close the window.", 9, { 380, 440, 318, 325 } },
    { "Your Turn! - Open the Kinora Page", "Navigate to the Kinora page of the ADV panel and go to the Path section and click the 'Add' tool.", 10, { 380, 225, 318, 325 } },
    { "Your Turn! - Draw a Path", "Add the first point in the centre, add the next point at the end of Slider 1 and add a final point back at the start.", 11, { 380, 460, 318, 325 } },
    { "Your Turn! - Playing the Path", "Click either of the play buttons to start the playback. Try adjusting the value of the multiplier to change the duration.", 12, { 66, 332, 318, 325 } },
    { "Your Turn! - Save a Preset", "Click the Save icon in the preset bar. 'Path & Cursor' and 'Effect Mapping' will be selected already. Click 'Save'.", 13, { 20, 460, 318, 325 } },
    { "Tutorial Complete!", "You can choose to close the tutorial or start again from the beginning. You can turn tooltips on/off from the preset bar.", 14, { 66, 332, 318, 325 } },
};
} // namespace

TEST (OnboardingStepTable, HoldsTheTwentyOneStepsInOrderWordForWord)
{
    ASSERT_EQ (ONBOARDING_STEPS.size(), 21u);
    for (int i = 0; i < 21; ++i)
    {
        const auto& step = ONBOARDING_STEPS[static_cast<size_t> (i)];
        const auto& row = expectedRows[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (step.id, i);
        EXPECT_EQ (step.title, juce::String (row.title));
        EXPECT_EQ (step.text, juce::String (row.text));
        EXPECT_EQ (step.box, row.box);
        if (row.animation == 0)
            EXPECT_FALSE (step.animation.has_value());
        else
        {
            ASSERT_TRUE (step.animation.has_value());
            EXPECT_EQ (*step.animation, lottie_test::text (lottie_test::resources()[static_cast<size_t> (row.animation - 1)]));
        }
    }
}

TEST (OnboardingStepTable, TheFirstStepIsAlsoTheNamedConstant)
{
    EXPECT_EQ (STEP_1.id, 0);
    EXPECT_EQ (STEP_1.title, juce::String ("Macro Sliders"));
    EXPECT_EQ (STEP_1.box, juce::Rectangle<int> (66, 509, 318, 164));
    EXPECT_EQ (ONBOARDING_STEPS.front().text, STEP_1.text);
}
