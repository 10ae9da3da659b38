// The main page's layout in the real editor: the fixed controls, the six spokes turned onto their
// angles with corners and panel buttons kept upright, the follower at the centre, the panels, and
// what moves when the page is another size.
#include "editor/EditorRig.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"

using editor_test::EditorRig;

namespace
{
using Rect = juce::Rectangle<int>;

// Maps the child's own bounds through its transform into the page's space, so a turned child
// reports the centre where it is drawn rather than the centre of its unturned bounds.
juce::Point<float> shownCentre (juce::Component& page, juce::Component& child)
{
    return page.getLocalArea (&child, child.getLocalBounds().toFloat()).getCentre();
}

// One control expected at the same place at any page size; the name only labels failures through
// SCOPED_TRACE.
struct FixedControl
{
    const char* name;
    juce::Component* control;
    Rect bounds;
};

// Builds the list fresh from the open editor's widgets, so it must run after openEditor; the
// design-size test and the resize test both check against this one list.
std::vector<FixedControl> fixedControls (EditorRig& rig)
{
    auto& hexagon = rig.inner().getHexagon();
    auto& gui = rig.inner().getGeneralGui();
    return {
        { "output meter", hexagon.outputMeter.get(), { 747, 721, 22, 63 } },
        { "input meter", hexagon.inputMeter.get(), { 753, 721, 2, 63 } },
        { "input gain", gui.sliderWidgets[general::inputGain], { 530, 716, 56, 75 } },
        { "output gain", gui.sliderWidgets[general::outputGain], { 602, 716, 56, 75 } },
        { "mix", gui.sliderWidgets[general::mix], { 674, 716, 56, 75 } },
        { "limiter", gui.buttonWidgets[general::limiter], { 771, 721, 15, 16 } },
        { "input through", gui.buttonWidgets[general::inputThrough], { 771, 743, 15, 16 } },
        { "global switch", gui.buttonWidgets[general::bypass], { 40, 34, 85, 34 } },
        { "attract", &hexagon.attractButton, { 241, 730, 20, 20 } },
        { "repel", &hexagon.repelButton, { 294, 730, 20, 20 } },
        { "off click", &hexagon.magnetOffClickButton, { 377, 730, 20, 20 } },
        { "on click", &hexagon.magnetOnClickButton, { 432, 730, 20, 20 } },
        { "effects page", gui.nonAudioToggles[general::audioPanel], { 728, 344, 40, 40 } },
        { "path page", gui.nonAudioToggles[general::hexPanel], { 728, 392, 40, 40 } },
        { "save panel", rig.inner().getPresetSaveWindow(), { 234, 282, 372, 260 } },
        { "clear panel", rig.inner().getPresetInitWindow(), { 234, 282, 372, 200 } },
    };
}
} // namespace

TEST (HexagonPageLayout, FixedControlsAtTheDesignSize)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    // Asserted first, because every coordinate below assumes the 800 x 800 design size.
    ASSERT_EQ (hexagon.getLocalBounds(), Rect (0, 0, 800, 800));

    for (const auto& c : fixedControls (rig))
    {
        SCOPED_TRACE (c.name);
        // Stops this iteration before a missing widget would be dereferenced.
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (c.control->getBounds(), c.bounds);
        EXPECT_TRUE (c.control->getTransform().isIdentity());
    }

    auto& gui = rig.inner().getGeneralGui();
    for (auto* knob : { gui.sliderWidgets[general::inputGain], gui.sliderWidgets[general::outputGain], gui.sliderWidgets[general::mix] })
        EXPECT_TRUE ((bool) knob->getProperties()["Large"]);

    EXPECT_EQ (hexagon.playButton.getBounds(), Rect (40, 712, 56, 56));
    EXPECT_EQ (gui.nonAudioToggles[general::mainPageConfig]->getBounds(), Rect (108, 712, 60, 56));
    EXPECT_EQ (rig.inner().getPresetWindow()->getBounds(), Rect (2, 82, 796, 688));
    const auto bar = rig.inner().getPresetCombo()->getBaseBounds();
    EXPECT_EQ (bar, juce::Rectangle<float> (190, 45, 440, 32));
    // At the design size the bar's laid-out bounds and its scaled bounds must agree.
    EXPECT_EQ (rig.inner().getPresetCombo()->getBounds(), rig.inner().getPresetCombo()->getScaledBounds());
    // A 560 px square centred in 800 gives (800 - 560) / 2 = 120 on both axes.
    EXPECT_EQ (hexagon.coordinates->bounds, Rect (120, 120, 560, 560));
}

TEST (HexagonPageLayout, SpokesTurnOntoTheirAnglesAndTheirTipsStayUpright)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    auto& assign = rig.inner().getMappingMatrixGui().assignButtons;
    // Six spokes but seven corners and panel buttons: index 6 is the centre one, checked after the
    // loop.
    ASSERT_EQ (hexagon.sliders.size(), 6);
    ASSERT_EQ (hexagon.corners.size(), 7);
    ASSERT_EQ (hexagon.panelOpenButtons.size(), 7);

    struct Spoke
    {
        juce::Point<float> corner, panelButton;
        Rect panelButtonFrame;
        juce::Point<int> panel;
    };
    // On-screen centres after turning; spokes 1 and 2 mirror about x 400, and so do 5 and 4 and
    // then 6 and 3.
    const Spoke spokes[] = {
        { { 258.3f, 155.6f }, { 232, 109 }, { 720, 384, 32, 32 }, { 206, 228 } },
        { { 540.8f, 155.1f }, { 568, 109 }, { 720, 384, 32, 32 }, { 206, 228 } },
        { { 682.5f, 399.5f }, { 696, 440 }, { 680, 424, 32, 32 }, { 346, 428 } },
        { { 541.7f, 644.4f }, { 568, 691 }, { 720, 384, 32, 32 }, { 206, 336 } },
        { { 259.2f, 644.9f }, { 232, 691 }, { 720, 384, 32, 32 }, { 206, 336 } },
        { { 117.5f, 400.5f }, { 104, 440 }, { 680, 344, 32, 32 }, { 70, 428 } },
    };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i + 1);
        const auto& s = spokes[i];
        // All six spokes share one frame pointing right; only their transforms differ, so the turn
        // is checked through shownCentre.
        EXPECT_EQ (assign[i]->getBounds(), Rect (640, 280, 80, 240));
        EXPECT_EQ (hexagon.sliders[i]->getBounds(), Rect (416, 180, 276, 440));
        EXPECT_EQ (hexagon.corners[i]->getBounds(), Rect (660, 377, 45, 45));
        EXPECT_EQ (hexagon.panelOpenButtons[i]->getBounds(), s.panelButtonFrame);

        // The turn leaves fractional positions, hence the 0.1 px tolerance instead of exact
        // equality.
        const auto corner = shownCentre (hexagon, *hexagon.corners[i]);
        EXPECT_NEAR (corner.x, s.corner.x, 0.1f);
        EXPECT_NEAR (corner.y, s.corner.y, 0.1f);
        const auto button = shownCentre (hexagon, *hexagon.panelOpenButtons[i]);
        EXPECT_NEAR (button.x, s.panelButton.x, 0.1f);
        EXPECT_NEAR (button.y, s.panelButton.y, 0.1f);

        // Upright: the corner's right edge still runs straight down on screen.
        const auto top = hexagon.getLocalPoint (hexagon.corners[i], juce::Point<float> (45.0f, 0.0f));
        const auto bottom = hexagon.getLocalPoint (hexagon.corners[i], juce::Point<float> (45.0f, 45.0f));
        // Same x for both ends and a 45 px drop means the corner's net transform relative to the
        // page has no rotation left.
        EXPECT_NEAR (top.x, bottom.x, 1.0e-3f);
        EXPECT_NEAR (bottom.y - top.y, 45.0f, 1.0e-3f);

        EXPECT_EQ (hexagon.modulationPanels[i].getBounds(), Rect (s.panel.x, s.panel.y, 384, 236));
    }

    // The centre pieces are centred at the page middle: 330 + 70 = 400, 378 + 22 ≈ 400, 384 + 16 =
    // 400.
    EXPECT_EQ (assign[6]->getBounds(), Rect (330, 330, 140, 140));
    EXPECT_EQ (hexagon.corners[6]->getBounds(), Rect (378, 378, 45, 45));
    EXPECT_EQ (hexagon.panelOpenButtons[6]->getBounds(), Rect (384, 384, 32, 32));
    // The seventh panel is taller than the spokes' 236 px panels.
    EXPECT_EQ (hexagon.modulationPanels[6].getBounds(), Rect (346, 428, 384, 340));
    for (auto* c : { (juce::Component*) assign[6], (juce::Component*) hexagon.corners[6], (juce::Component*) hexagon.panelOpenButtons[6] })
        EXPECT_TRUE (c->getTransform().isIdentity());
}

TEST (HexagonPageLayout, AnotherSizeMovesOnlyTheBoxTheBottomRowAndThePresetUi)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    // Resizing the page alone, not the editor, triggers its own layout.
    hexagon.setBounds (0, 0, 600, 800);

    // A 420 px square centred in 600 x 800 gives (600 - 420) / 2 = 90 and (800 - 420) / 2 = 190.
    EXPECT_EQ (hexagon.coordinates->bounds, Rect (90, 190, 420, 420));
    // None of these follow the new width; they keep their design-size bounds.
    for (const auto& c : fixedControls (rig))
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.control->getBounds(), c.bounds);
    }
    // The preset window keeps a 2 px margin each side: 600 - 4 = 596, as 800 - 4 = 796.
    EXPECT_EQ (rig.inner().getPresetWindow()->getBounds(), Rect (2, 82, 596, 688));
    // The bar loses exactly the 200 px the page lost: 440 becomes 240.
    EXPECT_EQ (rig.inner().getPresetCombo()->getBaseBounds(), juce::Rectangle<float> (190, 45, 240, 32));
    EXPECT_EQ (hexagon.generalControls.getBounds(), Rect (0, 0, 600, 800));
    EXPECT_EQ (hexagon.sliderOverlay.getBounds(), Rect (0, 0, 600, 800));
    EXPECT_EQ (hexagon.magnetSurface.getBounds(), Rect (0, 0, 600, 800));

    // Spoke 3 points right from the new centre (300, 400): half 210, gap 21, height 100 + 200.
    EXPECT_EQ (hexagon.sliders[2]->getBounds(), Rect (300 + 21 - 12, 190 + 60, 210 - 21 + 24, 300));
    const auto corner = shownCentre (hexagon, *hexagon.corners[2]);
    // Its corner sits 19.5 px short of the tip, truncated: x 490, centre 512.5.
    EXPECT_NEAR (corner.x, 512.5f, 0.1f);
    // A looser y tolerance covers the truncation of the corner's position.
    EXPECT_NEAR (corner.y, 400.0f, 1.0f);
    // The centre corner follows the page centre, now (300, 400).
    EXPECT_EQ (hexagon.corners[6]->getBounds().getCentre(), juce::Point<int> (300, 400));
}

TEST (HexagonPageLayout, ConstructionNamesAndFlags)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    auto& virodudiGui = rig.inner().getPathCursorPage().virodudiGui;

    for (int i = 0; i < 7; ++i)
    {
        // Component IDs are the 1-based index as a string.
        EXPECT_EQ (hexagon.corners[i]->getComponentID(), juce::String (i + 1));
        EXPECT_EQ (hexagon.panelOpenButtons[i]->getComponentID(), juce::String (i + 1));
        // Panel buttons live in the slider overlay, not directly in the page.
        EXPECT_EQ (hexagon.panelOpenButtons[i]->getParentComponent(), &hexagon.sliderOverlay);
        // The mapping page's assign buttons stay hidden while the main page shows.
        EXPECT_FALSE (rig.inner().getMappingMatrixGui().assignButtons[i]->isVisible());
    }
    // The centre corner is the follower and the first spoke's corner is not.
    EXPECT_TRUE (hexagon.corners[6]->isFollower);
    EXPECT_FALSE (hexagon.corners[0]->isFollower);

    EXPECT_EQ (hexagon.tooltipWindow.getComponentID(), juce::String ("MAINPANELTOOLTIP"));

    for (int i = 0; i < 6; ++i)
    {
        // The idle sliders belong to the movement page's widgets but are reparented into each
        // spoke.
        auto* idle = virodudiGui.sliderWidgets[virodudi::idleValue0 + i];
        EXPECT_TRUE ((bool) idle->getProperties()["HexagonSlider"]);
        EXPECT_EQ (idle->getParentComponent(), hexagon.sliders[i]);
        EXPECT_EQ (idle->findColour (juce::Slider::backgroundColourId), juce::Colour (0xccf0f0f0));
        EXPECT_EQ (hexagon.sliders[i]->displaySlider.findColour (juce::Slider::backgroundColourId), juce::Colour (0xff2c2e37));
        EXPECT_EQ (hexagon.sliders[i]->getChannelSlider().findColour (juce::Slider::backgroundColourId), juce::Colour (0xff2c2e37));
    }

    // The attract toggle drives the magnet surface's flag.
    auto* attract = virodudiGui.buttonWidgets[virodudi::attract];
    // Both directions, so a flag that only ever turns on would fail.
    for (bool on : { true, false })
    {
        // Synchronous notification so the listener has updated the surface before the check.
        attract->setToggleState (on, juce::sendNotificationSync);
        EXPECT_EQ (hexagon.magnetSurface.attract, on);
    }
}
