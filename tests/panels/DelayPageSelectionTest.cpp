// The selectors "1" and "2" show delay A's or delay B's page; the choice is kept in the state.

#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;

TEST (DelayPageSelection, StoredChoiceOpensAndClicksSwitch)
{
    // The rig here starts with delay B selected, as the first four checks show; a default rig
    // starts on delay A instead.
    PageRig rig ({}, true);
    auto& page = rig.page();
    // This general-panel toggle serves as selector "2", while selector "1" is the page's
    // delayOneButton. The checks below show the two behaving as a pair: lighting one clears the
    // other.
    auto& two = *rig.general().nonAudioToggles[general::delaySelection];
    // Reads the stored choice back as a bool: false means delay A and true means delay B.
    const auto stored = [&rig] { return (bool) editor_test::nonAudioValues (*rig.rig.processor)["generaldelaySelection"]; };

    EXPECT_TRUE (page.delayTwoPage.isVisible());
    EXPECT_FALSE (page.delayOnePage.isVisible());
    EXPECT_TRUE (two.getToggleState());
    EXPECT_FALSE (page.delayOneButton.getToggleState());

    PageRig::click (page.delayOneButton);
    EXPECT_TRUE (page.delayOnePage.isVisible());
    EXPECT_FALSE (page.delayTwoPage.isVisible());
    EXPECT_TRUE (page.delayOneButton.getToggleState());
    EXPECT_FALSE (two.getToggleState());
    EXPECT_FALSE (stored());

    PageRig::click (two);
    EXPECT_TRUE (page.delayTwoPage.isVisible());
    EXPECT_FALSE (page.delayOneButton.getToggleState());
    EXPECT_TRUE (stored());

    // A restored state that selects delay A lights "1" again.
    editor_test::nonAudioValues (*rig.rig.processor).setProperty ("generaldelaySelection", false, nullptr);
    // The property change reaches the page through the message loop, so messages must run before
    // the page can reflect it.
    test_support::pumpMessages (100);
    EXPECT_TRUE (page.delayOnePage.isVisible());
    EXPECT_TRUE (page.delayOneButton.getToggleState());
}

TEST (DelayPageSelection, DefaultShowsDelayA)
{
    PageRig rig;
    EXPECT_TRUE (rig.page().delayOnePage.isVisible());
    EXPECT_FALSE (rig.page().delayTwoPage.isVisible());
    EXPECT_TRUE (rig.page().delayOneButton.getToggleState());
}
