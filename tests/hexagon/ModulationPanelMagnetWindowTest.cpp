// An open modulation panel over the hexagon is a place to type, not to play: with the display's
// real pointer and keyboard, moving across the panel to its Min and Max boxes, double-clicking one
// and typing into it leave the magnet where it was and every channel still; back on the hexagon the
// magnet follows the pointer again. So does the preset save panel, opened from the preset bar.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <array>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
struct MagnetAndChannels
{
    juce::Point<float> magnet;
    bool magnetOn = false;
    std::array<float, 6> channels {};

    bool operator== (const MagnetAndChannels& o) const { return magnet == o.magnet && magnetOn == o.magnetOn && channels == o.channels; }
};

std::ostream& operator<< (std::ostream& os, const MagnetAndChannels& s)
{
    os << "magnet " << s.magnet.toString() << (s.magnetOn ? " on" : " off") << ", channels";
    for (auto c : s.channels)
        os << " " << c;
    return os;
}

// How the magnet takes the pointer: always (every move would pull it), or only while a button is
// held (the presses of a double-click would switch it on).
struct MagnetActivation
{
    const char* name;
    const char* parameter;
};

void PrintTo (const MagnetActivation& a, std::ostream* os) { *os << a.name; }

MagnetAndChannels magnetAndChannelsOf (hexagon_test::PageRig& rig)
{
    MagnetAndChannels s;
    const auto [position, on] = rig.engine().getMagnetPosition();
    s.magnet = position;
    s.magnetOn = on;
    for (int c = 0; c < 6; ++c)
        s.channels[(size_t) c] = rig.processor->kinoraProcessor->getChannelValue (c);
    return s;
}

void runPageBlocks (hexagon_test::PageRig& rig, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        rig.processBlock();
    test_support::pumpMessages (10);
}

// Lets the magnet come to rest, and every channel with it; the state it rests in.
MagnetAndChannels settleMagnetAndChannels (hexagon_test::PageRig& rig)
{
    auto before = magnetAndChannelsOf (rig);
    for (int i = 0; i < 100; ++i)
    {
        runPageBlocks (rig, 8);
        const auto now = magnetAndChannelsOf (rig);
        if (now == before)
            break;
        before = now;
    }
    return before;
}

// The editor on the display's top left with the magnet taking the pointer as the activation says.
bool showWithMagnetActivation (hexagon_test::PageRig& rig, const char* activation)
{
    rig.closeEditor();
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, false, false));
    for (auto* id : { "hexconstantMagnet", "hexclickOnMagnet", "hexclickOffMagnet" })
        rig.set (id, juce::String (id) == activation ? 1.0f : 0.0f);
    rig.set ("hexhold", 0.0f);
    rig.set ("hexrelease", 10.0f);
    rig.open();

    auto& editor = *rig.editor;
    rig.inner().getOnboarding().setVisible (false);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    return test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; });
}

juce::Label* panelBoxLabel (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

class ModulationPanelMagnetWindow : public ::testing::TestWithParam<MagnetActivation>
{
};
} // namespace

TEST_P (ModulationPanelMagnetWindow, ThePointerOnAnOpenPanelLeavesTheMagnetAndChannelsStill)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    hexagon_test::PageRig rig;
    ASSERT_TRUE (showWithMagnetActivation (rig, GetParam().parameter));
    auto& inner = rig.inner();

    // Reverb length on macro 1, its panel open over the hexagon.
    constexpr int destination = 36;
    auto& gui = *inner.getMappingMatrixGui().assignGuis[destination];
    gui.makeAssignation (0);
    auto& hexagon = inner.getHexagon();
    hexagon.openAssignmentWindow (0);
    auto& panel = hexagon.modulationPanels[0];
    auto& minimum = *gui.sliderWidgets[0];
    auto& maximum = *gui.sliderWidgets[1];
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return minimum.isShowing() && maximum.isShowing(); }, 5000));

    const auto snapshot = [&] { return magnetAndChannelsOf (rig); };
    const auto run = [&] (int blocks) { runPageBlocks (rig, blocks); };

    // On the hexagon, clear of the panel: the magnet takes the pointer there.
    const auto hexagonPoint = [&] (juce::Point<int> offset)
    { return hexagon.localPointToGlobal (juce::Point<int> (400, 560) + offset); };
    ASSERT_FALSE (panel.getScreenBounds().contains (hexagonPoint ({})));
    movePointerTo (hexagonPoint ({}));
    xdotool ({ "click", "1" });
    const auto magnetAtPointer = [&] { return snapshot().magnet.y > 0.1f && std::abs (snapshot().magnet.x) < 0.05f; };
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { run (1); return magnetAtPointer(); }, 5000)) << snapshot();

    // Settled: the magnet rests and every channel with it.
    const auto before = settleMagnetAndChannels (rig);

    // Onto the panel and across it to the Min and Max boxes, then a double-click into the Min box
    // and a value typed there. Every sample equals the state before.
    bool stayedStill = true;
    const auto into = [&] (juce::Component& c) { return c.getScreenBounds().getCentre(); };
    auto from = hexagonPoint ({});
    for (const auto to : { panel.getScreenBounds().getCentre(), into (maximum), into (minimum) })
    {
        for (int step = 1; step <= 8; ++step)
        {
            const auto p = from + (to - from) * step / 8;
            if (! panel.getScreenBounds().contains (p))
                continue; // the way in lies over the hexagon, where the magnet may follow
            movePointerTo (p);
            run (2);
            stayedStill = stayedStill && snapshot() == before;
        }
        from = to;
    }
    EXPECT_TRUE (stayedStill) << "moving over the panel moved the magnet or a channel: " << snapshot() << " against " << before;

    xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        run (1);
        stayedStill = stayedStill && snapshot() == before;
        auto* label = panelBoxLabel (minimum);
        return label != nullptr && label->getCurrentTextEditor() != nullptr && label->getCurrentTextEditor()->hasKeyboardFocus (false);
    }, 5000)) << "the double-click opened no text field";
    xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
    xdotool ({ "type", "--delay", "40", "2 s" });
    xdotool ({ "key", "Return" });
    const auto range = getKinoraConfiguration (rig.processor->parameters)->modulationsConfiguration->destinationRanges[(size_t) destination];
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        run (1);
        stayedStill = stayedStill && snapshot() == before;
        return std::abs (range.convertFrom0to1 ((float) minimum.getValue()) - 2000.0f) < 5.0f;
    }, 5000)) << "the minimum is " << range.convertFrom0to1 ((float) minimum.getValue()) << " ms";
    run (8);
    stayedStill = stayedStill && snapshot() == before;
    EXPECT_TRUE (stayedStill) << "typing into the panel moved the magnet or a channel: " << snapshot() << " against " << before;

    const auto shot = editor_test::readScreen (panel.getScreenBounds().expanded (40));
    if (shot.isValid())
        editor_test::writePng (shot.toImage(), juce::String ("modulation-panel-typed-magnet-still-") + GetParam().name);

    // Back on the hexagon, right of where it was: the magnet takes the pointer again.
    movePointerTo (hexagonPoint ({ 60, 0 }));
    xdotool ({ "click", "1" });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { run (1); return snapshot().magnet.x > 0.1f; }, 5000)) << snapshot();

    rig.closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Activations, ModulationPanelMagnetWindow,
                          ::testing::Values (MagnetActivation { "Constant", "hexconstantMagnet" },
                                             MagnetActivation { "OnWhileClicked", "hexclickOnMagnet" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Opened with a click on the bar's save icon; the pointer then goes from the hexagon across the
// panel to its name field, clicks it and types a name.
TEST (SavePanelMagnetWindow, ThePointerOnTheOpenSavePanelLeavesTheMagnetAndChannelsStill)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    hexagon_test::PageRig rig;
    ASSERT_TRUE (showWithMagnetActivation (rig, "hexconstantMagnet"));
    auto* bar = rig.inner().getPresetCombo();
    auto* save = rig.inner().getPresetSaveWindow();
    ASSERT_TRUE (bar != nullptr && save != nullptr);
    // The bar shows its icons once the pointer moves over it, which it may rest on already.
    auto& saveIcon = bar->getSaveButton();
    const auto icon = saveIcon.getScreenBounds().getCentre();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        movePointerTo (icon.translated (3, 3));
        movePointerTo (icon);
        return test_support::pumpMessagesUntil ([&] { return saveIcon.isMouseOver (true); }, 1000);
    }, 10000));
    xdotool ({ "click", "1" });
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return save->isShowing() && save->getNameEditor() != nullptr; }, 5000));

    // On the hexagon below the panel: the magnet takes the pointer there.
    auto& hexagon = rig.page();
    const auto below = hexagon.localPointToGlobal (juce::Point<int> (400, 620));
    ASSERT_FALSE (save->getScreenBounds().contains (below));
    movePointerTo (below);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { runPageBlocks (rig, 1); return magnetAndChannelsOf (rig).magnet.y > 0.5f; }, 5000))
        << magnetAndChannelsOf (rig);
    const auto before = settleMagnetAndChannels (rig);

    bool stayedStill = true;
    const auto field = save->getNameEditor()->getScreenBounds().getCentre();
    for (int step = 1; step <= 10; ++step)
    {
        const auto p = below + (field - below) * step / 10;
        if (! save->getScreenBounds().contains (p))
            continue; // the way in lies over the hexagon, where the magnet may follow
        movePointerTo (p);
        runPageBlocks (rig, 2);
        stayedStill = stayedStill && magnetAndChannelsOf (rig) == before;
    }
    xdotool ({ "click", "1" });
    xdotool ({ "type", "--delay", "40", "Still" });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        runPageBlocks (rig, 1);
        stayedStill = stayedStill && magnetAndChannelsOf (rig) == before;
        return save->getNameEditor()->getText().endsWith ("Still");
    }, 5000)) << save->getNameEditor()->getText();
    runPageBlocks (rig, 8);
    stayedStill = stayedStill && magnetAndChannelsOf (rig) == before;
    EXPECT_TRUE (stayedStill) << "the pointer on the save panel moved the magnet or a channel: " << magnetAndChannelsOf (rig)
                              << " against " << before;

    // Back on the hexagon, right of where it was: the magnet takes the pointer again.
    movePointerTo (hexagon.localPointToGlobal (juce::Point<int> (460, 620)));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { runPageBlocks (rig, 1); return magnetAndChannelsOf (rig).magnet.x > 0.1f; }, 5000))
        << magnetAndChannelsOf (rig);
    rig.closeEditor();
}
