// The modulation panels: their layout, the rows of a macro's assignments, the confirmation that
// removes them all, the follower's knobs, a drop that opens a panel, the panel-open buttons, and a
// page that goes while the mapping matrix stays.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MeterManager.h"

#include <utility>

using editor_test::EditorRig;
using Rect = juce::Rectangle<int>;
using Panel = VirodudiComponent::ModulationPanel;
using Item = Panel::ModulationList::ModulationItem;

namespace
{
// Each test opens a fresh editor, and the helpers take macros numbered from 1 where the page's
// panels and the matrix count from 0. For example, panel (3) is modulationPanels[2], and assign
// (12, 3) calls makeAssignation (2).
struct Panels : public ::testing::Test
{
    void SetUp() override { rig.openEditor(); }

    VirodudiComponent& page() { return rig.inner().getHexagon(); }
    zod::synth::MappingMatrixGui& matrix() { return rig.inner().getMappingMatrixGui(); }
    Panel& panel (int macro) { return page().modulationPanels[macro - 1]; }

    void assign (int destination, int macro) { matrix().assignGuis[destination]->makeAssignation (macro - 1); }
    // Reads the raw parameter directly, so it shows a change as soon as the processor holds it.
    // After assign (19, 4) it reads 4, and it reads 0 once the assignment is removed or cleared.
    float assignation (int destination)
    {
        return rig.processor->parameters.getRawParameterValue ("assignationAssign" + juce::String (destination))->load();
    }

    // The rows a panel's list shows, as destinations.
    std::vector<int> shownRows (Panel& p)
    {
        std::vector<int> rows;
        // Two rows beyond the model's count are probed as well, so an item component still sitting
        // there would show up and fail a comparison. Rows whose component is missing or is not an
        // Item are skipped.
        for (int r = 0; r < p.list.getModel()->getNumRows() + 2; ++r)
            if (auto* item = dynamic_cast<Item*> (p.list.getComponentForRowNumber (r)))
                rows.push_back (item->assignGui.getDestinationIndex());
        return rows;
    }

    // Lets the mapping matrix's 10 Hz poll see every change: three of its turns, counted by a timer
    // of the same period.
    static void poll() { test_support::pumpMessagesForTurns (100, 3); }

    // Waits for the poll to bring the list to these rows.
    bool rowsBecome (Panel& p, const std::vector<int>& rows)
    {
        // Gives up after 30 s and returns false rather than failing, so each caller picks ASSERT
        // or EXPECT.
        return test_support::pumpMessagesUntil ([&] { return shownRows (p) == rows; }, 30000);
    }

    EditorRig rig;
};
} // namespace

TEST_F (Panels, HeaderLineAndListAtTheirSizes)
{
    auto& p = panel (1);
    // An ASSERT here, because the child bounds below are in the panel's own coordinates and mean
    // nothing if the panel sits elsewhere. The list starts 10 px under the header line at y 50 and
    // holds 152 / 32 = 4.75 rows.
    ASSERT_EQ (p.getBounds(), Rect (206, 228, 384, 236));
    EXPECT_EQ (p.closeButton.getBounds(), Rect (360, 8, 16, 16));
    EXPECT_EQ (p.nameLabel.getBounds(), Rect (20, 25, 160, 15));
    EXPECT_EQ (p.minLabel.getBounds(), Rect (190, 25, 60, 15));
    EXPECT_EQ (p.maxLabel.getBounds(), Rect (260, 25, 60, 15));
    EXPECT_EQ (p.trashButton.getBounds(), Rect (330, 25, 16, 15));
    EXPECT_EQ (p.headerLine, juce::Line<float> (20.0f, 50.0f, 364.0f, 50.0f));
    EXPECT_EQ (p.list.getBounds(), Rect (20, 60, 352, 152));
    EXPECT_EQ (p.list.getRowHeight(), 32);
    EXPECT_EQ (p.list.getName(), "ModulatorList1");
    EXPECT_EQ (p.getComponentID(), "1");
    EXPECT_TRUE (p.isAlwaysOnTop());
    EXPECT_EQ (p.nameLabel.getText(), "Name");
    EXPECT_EQ (p.minLabel.getText(), "Min");
    EXPECT_EQ (p.maxLabel.getText(), "Max");

    auto& f = dynamic_cast<VirodudiComponent::FollowerModulationPanel&> (panel (7));
    // The follower panel is 104 px taller than a plain one (340 against 236). Its list grows from
    // 152 to 171, so the list ends at 60 + 171 = 231, exactly where the controls line is drawn.
    ASSERT_EQ (f.getBounds(), Rect (346, 428, 384, 340));
    EXPECT_EQ (f.closeButton.getBounds(), Rect (360, 8, 16, 16));
    EXPECT_EQ (f.controlsLine, juce::Line<float> (20.0f, 231.0f, 364.0f, 231.0f));
    EXPECT_EQ (f.headerLine, juce::Line<float> (20.0f, 50.0f, 364.0f, 50.0f));
    EXPECT_EQ (f.list.getBounds(), Rect (20, 60, 352, 171));
    ASSERT_EQ (f.followerGui.sliderWidgets.size(), 4);
    // The four knobs are 96 wide and step by 92, so neighbours overlap by 4 px. The last one ends
    // at 282 + 96 = 378, inside the 384-wide panel.
    const int xs[] = { 6, 98, 190, 282 };
    for (int i = 0; i < 4; ++i)
    {
        auto* knob = f.followerGui.sliderWidgets[i];
        EXPECT_EQ (knob->getBounds(), Rect (xs[i], 256, 96, 60)) << i;
        EXPECT_EQ (knob->getParentComponent(), &f);
        EXPECT_TRUE ((bool) knob->getProperties()[zod::gui::sDisplayNameIdentifier]);
        EXPECT_FALSE (knob->getTooltip().isEmpty());
    }
    EXPECT_EQ (f.followerGui.sliderWidgets[3]->getTooltip(), "Controls the threshold of the internal sidechain.");
}

TEST_F (Panels, TheTrashConfirmationIsLaidOutAndStaysCentredInThePage)
{
    // The confirmation belongs to the page, not to its panel, which is why it centres on the page
    // rather than on the panel.
    auto& window = panel (2).trashAlertWindow;
    EXPECT_EQ (window.getParentComponent(), &page());
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());
    ASSERT_EQ (window.getWidth(), 332);
    ASSERT_EQ (window.getHeight(), 200);
    // Everything is inset 40 px: the labels are 332 - 2 * 40 = 252 wide, Cancel's right edge is at
    // 292, and Clear sits 10 px to its left.
    EXPECT_EQ (window.titleLabel.getBounds(), Rect (40, 40, 252, 20));
    EXPECT_EQ (window.messageLabel.getBounds(), Rect (40, 76, 252, 36));
    EXPECT_EQ (window.clearButton.getBounds(), Rect (138, 132, 72, 28));
    EXPECT_EQ (window.cancelButton.getBounds(), Rect (220, 132, 72, 28));
    EXPECT_EQ (window.titleLabel.getText(), "Delete all mappings?");
    EXPECT_EQ (window.messageLabel.getText(), "Are you sure you want to remove all mapped parameters?");
    EXPECT_EQ (window.getBounds().getCentre(), juce::Point<int> (400, 400));

    // The centre follows every resize. An odd size rounds down on both sides: 801 × 799 gives
    // (400, 399).
    for (auto size : { juce::Point<int> (600, 500), juce::Point<int> (801, 799) })
    {
        page().setSize (size.x, size.y);
        EXPECT_EQ (window.getBounds().getCentre(), size / 2);
    }
}

TEST_F (Panels, RowsListTheMacrosControlsInOrderFromTheNextPoll)
{
    // Macro 2's controls are assigned out of order (30, 4, 12) and must be listed sorted by
    // destination. Macro 1 is given none.
    for (auto [destination, macro] : { std::pair { 30, 2 }, { 4, 2 }, { 12, 2 }, { 7, 3 }, { 50, 7 } })
        assign (destination, macro);
    page().openAssignmentWindow (1);
    ASSERT_TRUE (rowsBecome (panel (2), { 4, 12, 30 }));
    // Panel 2 reaching its rows does not show that the closed panels were refreshed in the same
    // turn, so three more turns pass before they are read.
    poll();

    EXPECT_EQ (shownRows (panel (3)), (std::vector<int> { 7 }));
    EXPECT_EQ (shownRows (panel (7)), (std::vector<int> { 50 }));
    EXPECT_TRUE (shownRows (panel (1)).empty());

    // A row lays out the borrowed widgets: name, minimum, maximum, then the hidden delete button.
    auto* item = dynamic_cast<Item*> (panel (2).list.getComponentForRowNumber (0));
    ASSERT_NE (item, nullptr);
    auto& gui = item->assignGui;
    EXPECT_EQ (gui.nameLabel.getParentComponent(), item);
    // A row is 32 high. The widths 160, 60, 60 with 10 px gaps give the x positions 170, 170 + 60
    // + 10 = 240 and 240 + 60 + 10 = 310.
    EXPECT_EQ (gui.nameLabel.getBounds(), Rect (0, 0, 160, 32));
    EXPECT_EQ (gui.sliderWidgets[0]->getBounds(), Rect (170, 0, 60, 32));
    EXPECT_EQ (gui.sliderWidgets[1]->getBounds(), Rect (240, 0, 60, 32));
    EXPECT_EQ (gui.removeButton.getBounds(), Rect (310, 0, 16, 32));
    EXPECT_FALSE (gui.removeButton.isVisible());
    EXPECT_EQ (gui.removeButton.getName(), "Delete");
    // Only the name, sliders and delete button move into the row; the combo box stays with the
    // matrix.
    EXPECT_NE (gui.comboBoxWidgets[0]->getParentComponent(), item);
    EXPECT_TRUE ((bool) gui.sliderWidgets[0]->getProperties()[sModulationTextRotarySliderIdentifier]);
    EXPECT_EQ (gui.sliderWidgets[0]->getTooltip(), "This is the minimum value of the parameter.");
    EXPECT_EQ (gui.sliderWidgets[1]->getTooltip(), "This is the maximum value of the parameter.");
    EXPECT_EQ (item->textBoxManagers.size(), 2);

    // Moving a control to another macro moves its row.
    assign (12, 3);
    // Reassigning 12 to macro 3 takes its row out of panel 2 and puts it second in panel 3, after
    // 7. The matrix's own name label is re-parented into that new row.
    EXPECT_TRUE (rowsBecome (panel (2), { 4, 30 }));
    EXPECT_EQ (shownRows (panel (3)), (std::vector<int> { 7, 12 }));
    auto* moved = dynamic_cast<Item*> (panel (3).list.getComponentForRowNumber (1));
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (matrix().assignGuis[12]->nameLabel.getParentComponent(), moved);
}

TEST_F (Panels, ADeleteButtonRemovesItsRowsAssignment)
{
    assign (4, 2);
    assign (9, 2);
    page().openAssignmentWindow (1);
    ASSERT_TRUE (rowsBecome (panel (2), { 4, 9 }));

    // The button clicked is the matrix's own AssignGui, the same object the row shows. The
    // assignation falls to 0 only after messages are pumped, and the row leaves on a later poll.
    matrix().assignGuis[4]->removeButton.triggerClick();
    test_support::pumpMessagesUntil ([&] { return assignation (4) == 0.0f; }, 30000);
    EXPECT_EQ (assignation (4), 0.0f);
    EXPECT_TRUE (rowsBecome (panel (2), { 9 }));
}

TEST_F (Panels, RowsOfDisabledControlsFadeAtOnce)
{
    assign (4, 2);
    assign (9, 2);
    page().openAssignmentWindow (1);
    ASSERT_TRUE (rowsBecome (panel (2), { 4, 9 }));
    auto* first = dynamic_cast<Item*> (panel (2).list.getComponentForRowNumber (0));
    auto* second = dynamic_cast<Item*> (panel (2).list.getComponentForRowNumber (1));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getAlpha(), 1.0f);

    matrix().setParameterEnabled (9, false);
    // No messages are pumped between the switch and the checks, so the fade must happen inside
    // setParameterEnabled. Only row 9 fades, to 0.2.
    EXPECT_EQ (first->getAlpha(), 1.0f);
    EXPECT_NEAR (second->getAlpha(), 0.2f, 1.0e-6f);
    matrix().setParameterEnabled (9, true);
    EXPECT_EQ (second->getAlpha(), 1.0f);

    // A row made while the control is disabled starts faded.
    matrix().setParameterEnabled (4, false);
    assign (20, 2);
    ASSERT_TRUE (rowsBecome (panel (2), { 4, 9, 20 }));
    auto* again = dynamic_cast<Item*> (panel (2).list.getComponentForRowNumber (0));
    ASSERT_NE (again, nullptr);
    EXPECT_NEAR (again->getAlpha(), 0.2f, 1.0e-6f);
}

TEST_F (Panels, ClearRemovesEveryAssignmentOfTheMacroAndCancelOnlyCloses)
{
    for (auto [destination, macro] : { std::pair { 1, 4 }, { 19, 4 }, { 40, 4 }, { 2, 5 } })
        assign (destination, macro);
    auto& p = panel (4);
    auto& window = p.trashAlertWindow;
    page().openAssignmentWindow (3);

    p.trashButton.triggerClick();
    test_support::pumpMessagesUntil ([&] { return window.isVisible(); }, 30000);
    ASSERT_TRUE (window.isVisible());
    // The confirmation must be the page's last child so it draws over every panel.
    EXPECT_EQ (page().getIndexOfChildComponent (&window), page().getNumChildComponents() - 1);
    window.cancelButton.triggerClick();
    test_support::pumpMessagesUntil ([&] { return ! window.isVisible(); }, 30000);
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (p.isVisible());
    // Cancel only closes the confirmation: the panel stays open and 19 keeps macro 4.
    EXPECT_EQ (assignation (19), 4.0f);

    p.trashButton.triggerClick();
    test_support::pumpMessagesUntil ([&] { return window.isVisible(); }, 30000);
    window.clearButton.triggerClick();
    test_support::pumpMessagesUntil ([&] { return ! p.isVisible(); }, 30000);
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (p.isVisible());
    // Clear removes macro 4's assignments and closes its panel. Destination 2 on macro 5 is
    // untouched, and with no panel open the processor's panel bounds are emptied.
    for (int d : { 1, 19, 40 })
        EXPECT_EQ (assignation (d), 0.0f) << d;
    EXPECT_EQ (assignation (2), 5.0f);
    EXPECT_TRUE (rig.processor->modulationPanelBounds.isEmpty());
}

TEST_F (Panels, ADropOnAMacroAssignsFirstThenOpensOnlyItsPanelInFront)
{
    page().openAssignmentWindow (0);
    juce::Component source;
    // The dragged component's ID names the destination one above its index: "5" assigns
    // destination 4. The button's index is one below the macro, so assignButtons[2] gives macro 3.
    source.setComponentID ("5");
    source.getProperties().set (zod::gui::sModulatedIdentifier, true);

    // The panels hear the drop first; by then the control is assigned.
    struct Watch : juce::ComponentListener
    {
        explicit Watch (Panels& t) : test (t) {}
        void componentVisibilityChanged (juce::Component& c) override
        {
            if (c.isVisible())
                seen = test.assignation (4);
        }
        Panels& test;
        float seen = -1.0f;
    } watch (*this);
    panel (3).addComponentListener (&watch);
    matrix().assignButtons[2]->itemDropped ({ {}, &source, {} });
    panel (3).removeComponentListener (&watch);

    EXPECT_EQ (watch.seen, 3.0f);
    EXPECT_EQ (assignation (4), 3.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (page().modulationPanels.isVisible (i), i == 2) << i;
    EXPECT_EQ (page().getIndexOfChildComponent (&panel (3)), page().getNumChildComponents() - 1);
    // The open panel's bounds are handed to the processor as floats; here they are panel 3's
    // plain-size box.
    EXPECT_EQ (rig.processor->modulationPanelBounds, juce::Rectangle<float> (346.0f, 428.0f, 384.0f, 236.0f));
    EXPECT_TRUE (page().panelOpenButtons[2]->getToggleState());
    EXPECT_FALSE (page().panelOpenButtons[0]->getToggleState());

    // The list is still empty straight after the drop; its row arrives only with the matrix poll.
    EXPECT_TRUE (shownRows (panel (3)).empty());
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return shownRows (panel (3)) == std::vector<int> { 4 }; }, 30000));
}

TEST_F (Panels, TheThresholdKnobShowsTheFollowerLevel)
{
    auto& f = dynamic_cast<VirodudiComponent::FollowerModulationPanel&> (panel (7));
    auto& threshold = *f.followerGui.sliderWidgets[sidechain::threshold];
    ASSERT_NE (f.thresholdMeter, nullptr);
    EXPECT_TRUE ((bool) threshold.getProperties()[RotaryKnobMeterManager::sMeterIdentifier]);
    // The level reaches the knob only through a property the meter manager updates asynchronously,
    // so the test waits for it.
    rig.processor->followerMeter.value.store (0.625f);
    EXPECT_TRUE (test_support::pumpMessagesUntil (
        [&] { return std::abs ((double) threshold.getProperties()[RotaryKnobMeterManager::sMeterValueIdentifier] - 0.625) < 1.0e-6; },
        30000));
}

TEST_F (Panels, PanelButtonsOpenCloseAndFollowTheirPanel)
{
    auto& buttons = page().panelOpenButtons;
    auto& panels = page().modulationPanels;
    int clicks = 0;
    // Replacing onClick does not stop the panel from opening, so the panel follows the button's
    // state and not its onClick.
    buttons[1]->onClick = [&] { ++clicks; };

    buttons[1]->triggerClick();
    test_support::pumpMessagesUntil ([&] { return panels.isVisible (1); }, 30000);
    EXPECT_TRUE (panels.isVisible (1));
    buttons[1]->triggerClick();
    test_support::pumpMessagesUntil ([&] { return ! panels.isVisible (1); }, 30000);
    EXPECT_FALSE (panels.isVisible (1));
    EXPECT_EQ (clicks, 2);

    // Closed by another panel opening: the button is switched off with notification, and its
    // next state change leaves the panel closed.
    buttons[1]->triggerClick();
    test_support::pumpMessagesUntil ([&] { return panels.isVisible (1); }, 30000);
    clicks = 0;
    page().openAssignmentWindow (4);
    EXPECT_FALSE (panels.isVisible (1));
    EXPECT_FALSE (buttons[1]->getToggleState());
    // Opening panel 5 switches button 2 off with notification, which is the single click counted.
    // Hover and normal state changes afterwards must not reopen it.
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (buttons[4]->getToggleState());
    buttons[1]->setState (juce::Button::buttonOver);
    buttons[1]->setState (juce::Button::buttonNormal);
    EXPECT_FALSE (panels.isVisible (1));
    EXPECT_TRUE (panels.isVisible (4));

    // Hiding a button hides its panel.
    buttons[4]->setVisible (false);
    // Hiding button 5 closes panel 5, the only open panel, so none remain visible.
    EXPECT_FALSE (panels.anyVisible());
}

// Macros 3 and 6 have their panel-open button where their own panel opens (3's beside the close
// cross). An open panel shows nothing of a button under it; closed, the button is drawn again.
TEST_F (Panels, APanelOpenButtonUnderAnOpenPanelDoesNotShowThroughIt)
{
    rig.processor->parameters.getParameter ("hexselect")->setValueNotifyingHost (1.0f); // buttons shown
    test_support::pumpMessagesUntil ([&] { return page().sliderOverlay.isVisible(); }, 2000);
    ASSERT_TRUE (page().sliderOverlay.isVisible());

    for (const int macro : { 3, 6 })
    {
        SCOPED_TRACE (macro);
        auto& button = *page().panelOpenButtons[macro - 1];
        // The button's bounds are in the overlay's coordinates and are converted to the page's, so
        // the pixel can be read from the page's painting.
        const auto centre = page().getLocalArea (&page().sliderOverlay, button.getBoundsInParent()).getCentre();
        const auto pixelAtButton = [&]
        { return editor_test::paintComponent (page(), juce::Colour (0xff14161c)).getPixelAt (centre.x, centre.y); };
        // The overlay is made transparent for one painting and restored, giving the pixel as it
        // would look with no buttons drawn.
        const auto withoutButtons = [&]
        {
            page().sliderOverlay.setAlpha (0.0f);
            const auto pixel = pixelAtButton();
            page().sliderOverlay.setAlpha (1.0f);
            return pixel;
        };

        ASSERT_NE (pixelAtButton(), withoutButtons()) << "the closed panel's button is not drawn";
        page().openAssignmentWindow (macro - 1);
        ASSERT_TRUE (panel (macro).getBounds().contains (centre));
        EXPECT_EQ (pixelAtButton(), withoutButtons()) << "the button shows through its open panel";
        EXPECT_TRUE (button.getToggleState());

        // A second call for the same macro closes its panel again, as the message on the next
        // check assumes.
        page().openAssignmentWindow (macro - 1);
        EXPECT_NE (pixelAtButton(), withoutButtons()) << "the button stays hidden after its panel closed";
    }
}

TEST_F (Panels, AnEmptyPanelShowsItsHeaderLineAndAnEmptyList)
{
    page().openAssignmentWindow (0);
    poll();
    auto& p = panel (1);
    EXPECT_EQ (p.list.getModel()->getNumRows(), 0);
    // The panel's own drawing, without the eye's painting beneath it (there is some only where the
    // eye paints without OpenGL, as on the test display's software renderer).
    const auto beneath = std::exchange (p.paintBeneath, nullptr);
    const auto image = editor_test::paintComponent (p);
    p.paintBeneath = beneath;
    // The box, 0xba475063 with corners of 6, and its line in white at alpha 0.1.
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (10, 120), juce::Colour (0xba475063), 3))
        << image.getPixelAt (10, 120).toDisplayString (true);
    // Rounded corners leave the panel's top-left pixel fully transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    const auto line = image.getPixelAt (100, 50), below = image.getPixelAt (100, 55);
    // Row y 50 is the header line, so it must be brighter than y 55, just below it, by more than 3
    // red levels.
    EXPECT_GT ((int) line.getRed(), (int) below.getRed() + 3) << line.toDisplayString (true) << " " << below.toDisplayString (true);
    editor_test::writePng (image, "modulation-panel-empty");
}

TEST_F (Panels, PictureOfAPanelWithRowsTheFollowerAndTheConfirmation)
{
    for (auto [destination, macro] : { std::pair { 0, 3 }, { 19, 3 }, { 44, 3 }, { 36, 7 } })
        assign (destination, macro);
    matrix().setParameterEnabled (19, false);
    poll();

    // Three 384-wide shots with 10 px margins sit at x 10, 404 and 798. The width 384 * 3 + 40
    // ends 10 px after the last shot, and the height of 360 fits the 340-high follower panel with
    // margins.
    auto sheet = editor_test::blankImage (384 * 3 + 40, 360, juce::Colour (0xff14161c));
    juce::Graphics g (sheet);
    page().openAssignmentWindow (2);
    poll();
    // Row 1 is destination 19, which was disabled, so the picture shows a faded row with its
    // delete button.
    if (auto* item = dynamic_cast<Item*> (panel (3).list.getComponentForRowNumber (1)))
        item->assignGui.removeButton.setVisible (true);
    g.drawImageAt (panel (3).createComponentSnapshot (panel (3).getLocalBounds(), true, 1.0f), 10, 10);
    page().openAssignmentWindow (6);
    poll();
    g.drawImageAt (panel (7).createComponentSnapshot (panel (7).getLocalBounds(), true, 1.0f), 404, 10);
    auto& window = panel (7).trashAlertWindow;
    window.setVisible (true);
    g.drawImageAt (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), 798, 10);
    EXPECT_TRUE (editor_test::writePng (sheet, "modulation-panels").existsAsFile());
}

TEST_F (Panels, APageThatGoesLeavesNothingOnTheMappingMatrix)
{
    auto& movement = rig.inner().getPathCursorPage();
    auto& buttons = matrix().assignButtons;
    std::vector<int> buttonListeners;
    // Listener counts are taken before a second page is built on the same matrix, so the test can
    // show that the page gives back all it added.
    for (auto* b : buttons)
        buttonListeners.push_back (b->listeners.size());
    const int matrixListeners = matrix().listeners.size();

    {
        VirodudiComponent second (rig.processor->parameters, nullptr, movement.virodudiGui, movement.timelineGui,
                                  rig.inner().getGeneralGui(), movement.timelineEditor.get(), matrix());
        second.setSize (800, 800);
        EXPECT_GT (buttons[0]->listeners.size(), buttonListeners[0]);
        second.openAssignmentWindow (2);
        EXPECT_FALSE (rig.processor->modulationPanelBounds.isEmpty());
    }
    EXPECT_TRUE (rig.processor->modulationPanelBounds.isEmpty());
    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ (buttons[i]->listeners.size(), buttonListeners[(size_t) i]) << i;
    EXPECT_EQ (matrix().listeners.size(), matrixListeners);
    for (auto* gui : matrix().assignGuis)
        EXPECT_FALSE (gui->onAssignationChanged);

    // A later assignment change and a drop reach nothing of it.
    juce::Component source;
    source.setComponentID ("8");
    source.getProperties().set (zod::gui::sModulatedIdentifier, true);
    // After the page is gone, an assignment, a poll and a drop must still work on the matrix
    // alone. Source "8" dropped on button 1 assigns destination 7 to macro 2.
    assign (3, 2);
    poll();
    buttons[1]->itemDragEnter ({ {}, &source, {} });
    buttons[1]->itemDropped ({ {}, &source, {} });
    EXPECT_EQ (assignation (7), 2.0f);
    poll();
}

TEST_F (Panels, ClosingTheEditorClearsTheBlurRectangle)
{
    page().openAssignmentWindow (6);
    EXPECT_EQ (rig.processor->modulationPanelBounds, juce::Rectangle<float> (346.0f, 428.0f, 384.0f, 340.0f));
    rig.closeEditor();
    EXPECT_TRUE (rig.processor->modulationPanelBounds.isEmpty());
    // An empty rectangle can sit anywhere, so the position is checked as well: it must be reset to
    // the origin, not only given zero size.
    EXPECT_EQ (rig.processor->modulationPanelBounds.getPosition(), juce::Point<float>());
}
