// The magnet surface hands the mouse to the movement engine: what arrives after one block in each
// interaction mode, before the first layout, and when the page goes away.
#include "tests/hexagon/HexagonPageRig.h"

using hexagon_test::mouseEventAt;
using hexagon_test::PageRig;

namespace
{
void expectNear (juce::Point<float> actual, juce::Point<float> expected)
{
    EXPECT_NEAR (actual.x, expected.x, 1.0e-5f);
    EXPECT_NEAR (actual.y, expected.y, 1.0e-5f);
}

// Puts the engine's magnet somewhere known, through the engine itself.
void parkMagnet (PageRig& rig, juce::Point<float> p)
{
    rig.engine().setMousePosition (p);
    rig.processBlock();
    ASSERT_EQ (rig.engine().getMagnetPosition().first, p);
}
} // namespace

TEST (MagnetHandOver, MovesPressesAndReleasesReachTheEngineInMagnetMode)
{
    PageRig rig;
    auto& surface = rig.surface();
    ASSERT_TRUE (rig.page().isMagnetActive());
    ASSERT_TRUE (surface.magnetActive);
    ASSERT_EQ (rig.page().coordinates->bounds, juce::Rectangle<int> (120, 120, 560, 560));

    struct Case
    {
        const char* name;
        juce::Point<float> pixel, expected;
    };
    // Beyond the hexagon box, and beyond the surface, the values pass ±1 and still go over.
    const Case cases[] = {
        { "right of the centre", { 540.0f, 400.0f }, { 0.5f, 0.0f } },
        { "box corner", { 120.0f, 680.0f }, { -1.0f, 1.0f } },
        { "left of the box", { 50.0f, 400.0f }, { -1.25f, 0.0f } },
        { "outside the surface", { 900.0f, -60.0f }, { 500.0f / 280.0f, -460.0f / 280.0f } },
    };
    using Handler = void (VirodudiComponent::MagnetSurface::*) (const juce::MouseEvent&);
    const std::pair<const char*, Handler> events[] = { { "move", &VirodudiComponent::MagnetSurface::mouseMove },
                                                       { "down", &VirodudiComponent::MagnetSurface::mouseDown },
                                                       { "up", &VirodudiComponent::MagnetSurface::mouseUp } };

    for (const auto& [eventName, handler] : events)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (eventName) + " " + c.name);
            parkMagnet (rig, { 0.1f, 0.1f });
            (surface.*handler) (mouseEventAt (surface, c.pixel));
            rig.processBlock();
            expectNear (rig.engine().getMagnetPosition().first, c.expected);
        }
}

// The engine gets the button state with the position: a stale "pressed" is replaced.
TEST (MagnetHandOver, TheButtonStateGoesOverWithThePosition)
{
    PageRig rig;
    auto& surface = rig.surface();
    const struct
    {
        const char* toggle;
        bool onWhenPressed, onWhenReleased;
    } cases[] = { { "hexconstantMagnet", true, true }, { "hexclickOnMagnet", true, false }, { "hexclickOffMagnet", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.toggle);
        for (auto* id : { "hexconstantMagnet", "hexclickOnMagnet", "hexclickOffMagnet" })
            rig.set (id, juce::String (id) == c.toggle ? 1.0f : 0.0f);
        rig.engine().setMouseState (true);
        surface.mouseDown (mouseEventAt (surface, { 540.0f, 400.0f }));
        // The real pointer's buttons, as the surface read them (up unless another test holds one).
        const bool pressed = juce::Component::isMouseButtonDownAnywhere();
        rig.processBlock();
        EXPECT_EQ (rig.engine().getMagnetPosition().second, pressed ? c.onWhenPressed : c.onWhenReleased);
    }
}

TEST (MagnetHandOver, NothingGoesOverWhileTheSlidersOrTheDrawingSurfaceTakeTheMouse)
{
    PageRig rig;
    auto& surface = rig.surface();
    const juce::Point<float> parked { -0.3f, 0.6f };

    // Select mode: the sliders take the mouse.
    rig.setSelect (true);
    ASSERT_TRUE (rig.page().areSlidersActive());
    parkMagnet (rig, parked);
    surface.mouseMove (mouseEventAt (surface, { 540.0f, 400.0f }));
    surface.mouseDown (mouseEventAt (surface, { 540.0f, 400.0f }));
    rig.processBlock();
    EXPECT_EQ (rig.engine().getMagnetPosition().first, parked);

    // Draw chosen with a drawing tool: the drawing surface takes it.
    rig.setSelect (false);
    rig.chooseRecord (false);
    rig.chooseTool (timeline::drawToolAdd);
    ASSERT_TRUE (rig.page().isDrawingActive());
    parkMagnet (rig, parked);
    surface.mouseMove (mouseEventAt (surface, { 540.0f, 400.0f }));
    rig.processBlock();
    EXPECT_EQ (rig.engine().getMagnetPosition().first, parked);

    // The magnet tool gives it back to the magnet.
    rig.chooseTool (timeline::drawToolMagnet);
    surface.mouseMove (mouseEventAt (surface, { 540.0f, 400.0f }));
    rig.processBlock();
    expectNear (rig.engine().getMagnetPosition().first, { 0.5f, 0.0f });
}

// Before the first layout the box is empty: converting would divide by zero, so nothing goes over.
TEST (MagnetHandOver, NothingGoesOverBeforeTheFirstLayout)
{
    PageRig rig;
    auto coordinates = std::make_shared<HexagonCoordinatesUtility>();
    VirodudiComponent::MagnetSurface surface (coordinates, rig.processor->parameters);
    surface.magnetActive = true;
    surface.setBounds (0, 0, 800, 800);

    parkMagnet (rig, { 0.25f, -0.75f });
    surface.mouseMove (mouseEventAt (surface, { 10.0f, 10.0f }));
    surface.mouseDown (mouseEventAt (surface, { 10.0f, 10.0f }));
    rig.processBlock();
    const auto [position, on] = rig.engine().getMagnetPosition();
    EXPECT_TRUE (std::isfinite (position.x) && std::isfinite (position.y));
    EXPECT_EQ (position, juce::Point<float> (0.25f, -0.75f));
}

// A button held while the editor closes is released in the engine, and the engine drives the
// channels again.
TEST (MagnetHandOver, ClosingTheEditorReleasesTheButtonAndTheSliders)
{
    PageRig rig;
    rig.set ("hexconstantMagnet", 0.0f);
    rig.set ("hexclickOnMagnet", 1.0f);
    rig.setSelect (true);
    ASSERT_TRUE (rig.engine().slidersActive.load());

    rig.engine().setMousePosition ({ 0.2f, 0.2f });
    rig.engine().setMouseState (true);
    rig.processBlock();
    ASSERT_TRUE (rig.engine().getMagnetPosition().second);

    rig.closeEditor();
    rig.processBlock();
    EXPECT_FALSE (rig.engine().getMagnetPosition().second);
    EXPECT_FALSE (rig.engine().slidersActive.load());
}
