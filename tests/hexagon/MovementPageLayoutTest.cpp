// The Path & Cursor page at its nominal 484 x 776: where every control sits, the three separator
// lines it paints and nothing else, and the names and tooltips its controls carry.
#include "tests/hexagon/HexagonPageRig.h"

#include "widgets/CustomToolTipWindow.h"
#include "framework/zod_gui/Colours.h"
#include "tests/editor/EditorPictures.h"
#include "widgets/Fonts.h"

using hexagon_test::PageRig;

namespace
{
using Rect = juce::Rectangle<int>;

// One row of the layout table: a label shown by SCOPED_TRACE when that row fails, the control
// under test, and the rectangle it must occupy in the page's own coordinates.
struct Placed
{
    const char* what;
    juce::Component* control;
    Rect bounds;
};

// Builds the expected layout from the page's live members. Some rows share one rectangle, such as
// both Delete Path buttons at (327, 297) and both Time sliders at (147, 692), so each control of
// such a pair is expected at that same spot. Others overlap: Record's 48 x 48 square lies inside
// the Line/Circle area, and Cut lies inside the trim slider's area.
std::vector<Placed> placedControls (HexagonParametersPanel& page)
{
    auto& v = page.virodudiGui;
    auto& t = page.timelineGui;
    return {
        { "Cursor & Hexagon title", page.sectionLabels[0], { 38, 28, 421, 20 } },
        { "Path title", page.sectionLabels[1], { 38, 257, 421, 20 } },
        { "Timeline title", page.sectionLabels[2], { 38, 467, 421, 20 } },
        { "magnet mode group", &page.magnetModeButtons, { 38, 70, 156, 56 } },
        { "activation group", &page.magnetActivationButtons, { 38, 150, 156, 56 } },
        { "Range", v.sliderWidgets[virodudi::range], { 232, 70, 96, 60 } },
        { "Strength", v.sliderWidgets[virodudi::strength], { 232, 150, 96, 60 } },
        { "Hold", v.sliderWidgets[virodudi::hold], { 368, 70, 96, 60 } },
        { "Release", v.sliderWidgets[virodudi::release], { 368, 150, 96, 60 } },
        { "Draw/Record", t.buttonWidgets[timeline::draw], { 38, 297, 240, 60 } },
        { "Delete Path (drawn)", &page.deleteDrawnPathButton, { 327, 297, 132, 36 } },
        { "Delete Path (recording)", &page.deleteRecordedPathButton, { 327, 297, 132, 36 } },
        { "Line/Circle", t.nonAudioToggles[timeline::pathLineOrCircle], { 38, 371, 104, 60 } },
        { "draw tools", &page.drawToolButtons, { 199, 371, 260, 60 } },
        { "Record", t.buttonWidgets[timeline::armRecord], { 38, 377, 48, 48 } },
        { "trim", &page.trimSlider, { 112, 371, 347, 60 } },
        { "Cut", &page.cutRecordingButton, { 435, 409, 24, 24 } },
        { "Forward", &page.forwardButton, { 319, 467, 24, 24 } },
        { "Backwards", &page.backwardsButton, { 351, 467, 24, 24 } },
        { "Pendulum", &page.pendulumButton, { 383, 467, 24, 24 } },
        { "Loop", t.buttonWidgets[timeline::loop], { 435, 467, 24, 24 } },
        { "Play", t.buttonWidgets[timeline::play], { 38, 513, 48, 48 } },
        { "speed-curve editor", page.timelineEditor.get(), { 112, 503, 347, 68 } },
        { "Free/Fixed", t.buttonWidgets[timeline::freeDuration], { 38, 608, 136, 60 } },
        { "Recorded/Timeline", t.buttonWidgets[timeline::speed], { 182, 608, 176, 60 } },
        { "Retrigger", t.comboBoxWidgets[timeline::retrigger], { 366, 608, 93, 60 } },
        { "Sync", t.buttonWidgets[timeline::sync], { 38, 692, 94, 56 } },
        { "Time (ms)", t.sliderWidgets[timeline::lengthValue], { 147, 692, 94, 56 } },
        { "Time (tempo)", t.sliderWidgets[timeline::syncValue], { 147, 692, 94, 56 } },
        { "Multiplier", t.sliderWidgets[timeline::multiplier], { 256, 692, 94, 56 } },
        { "Offset", t.sliderWidgets[timeline::offset], { 365, 692, 94, 56 } },
    };
}
} // namespace

// Checks every control's bounds after one layout at the nominal size, then checks the three
// section titles and two controls kept off the page.
TEST (MovementPageLayout, EveryControlAtItsPlace)
{
    PageRig rig;
    auto& page = rig.movementPage();
    // Every rectangle in the table assumes exactly this 484 x 776 size. The layout comes from
    // setBounds, so any other size would move the controls and fail the comparisons.
    page.setBounds (0, 0, 484, 776);

    for (const auto& c : placedControls (page))
    {
        SCOPED_TRACE (c.what);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer. A missing
        // control ends the test instead of crashing it.
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (c.control->getBounds(), c.bounds);
    }

    // Each of the three titles must use Nexa Bold at 16 points and be a direct child of the page,
    // not of some inner container.
    for (auto* title : page.sectionLabels)
    {
        EXPECT_EQ (title->getFont().getTypefaceName(), getNexaBold().getTypefaceName());
        EXPECT_FLOAT_EQ (title->getFont().getHeightInPoints(), 16.0f);
        EXPECT_EQ (title->getParentComponent(), &page);
    }

    // Taken off the page, still attached to their parameters.
    auto* write = page.virodudiGui.buttonWidgets[virodudi::write];
    // The direction combo box must have no parent at all. The write button is only required not to
    // sit on the page, so it may still belong to another component.
    auto* direction = page.timelineGui.comboBoxWidgets[timeline::direction];
    EXPECT_NE (write->getParentComponent(), &page);
    EXPECT_EQ (direction->getParentComponent(), nullptr);
    // Setting the "hexwrite" parameter through the rig must still flip the write toggle. This
    // shows the button stays attached to its parameter although it is not on the page.
    rig.set ("hexwrite", 1.0f);
    EXPECT_TRUE (write->getToggleState());
}

TEST (MovementPageLayout, PaintsTheThreeSeparatorsAndNothingElse)
{
    PageRig rig;
    auto& page = rig.movementPage();
    page.setBounds (0, 0, 484, 776);

    // The image starts fully transparent, so any pixel with nonzero alpha was painted by the page.
    juce::Image image (juce::Image::ARGB, 484, 776, true);
    {
        // The Graphics lives in its own scope, so it is destroyed before any pixel is read back.
        juce::Graphics g (image);
        // paint is called directly instead of painting the component tree, so only the page's own
        // drawing reaches the image, not its children's.
        page.paint (g);
    }

    const auto lit = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha() != 0; };
    // The two horizontal separators sit at rows 231 and 437. The checks bound each one to columns
    // 26 through 457 and one pixel high. The first pixel must be exactly white at alpha 0x26.
    for (int y : { 231, 437 })
    {
        SCOPED_TRACE (y);
        EXPECT_EQ (image.getPixelAt (26, y), juce::Colour (0x26ffffff));
        EXPECT_TRUE (lit (457, y));
        EXPECT_FALSE (lit (25, y));
        EXPECT_FALSE (lit (459, y));
        EXPECT_FALSE (lit (200, y - 1));
        EXPECT_FALSE (lit (200, y + 1));
    }
    // The vertical separator is column 347 from row 62 through row 217. The row and column checks
    // on each side pin it to a single pixel wide.
    EXPECT_EQ (image.getPixelAt (347, 62), juce::Colour (0x26ffffff));
    EXPECT_TRUE (lit (347, 217));
    EXPECT_FALSE (lit (347, 61));
    EXPECT_FALSE (lit (347, 219));
    EXPECT_FALSE (lit (346, 100));
    EXPECT_FALSE (lit (348, 100));

    // A full scan counts every lit pixel, so anything painted beyond the separators fails the
    // test. Two rows of 457 - 26 + 1 = 432 pixels and one column of 217 - 62 + 1 = 156 pixels give
    // 1020.
    int litPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            litPixels += lit (x, y) ? 1 : 0;
    EXPECT_EQ (litPixels, 2 * 432 + 156);
}

// Checks each control's name and exact tooltip, the button texts that differ from the names, and
// the two texts of each two-choice switch.
TEST (MovementPageLayout, NamesAndTooltipsOfEveryControl)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& v = page.virodudiGui;
    auto& t = page.timelineGui;

    struct Case
    {
        juce::Component* control;
        const char* name;
        const char* tooltip;
    };
    // Duplicate names are expected. Both Delete Path buttons share a name and a tooltip, and the
    // sync and length sliders are both named "Time" with the same tooltip.
    const Case cases[] = {
        { page.sectionLabels[0], "Cursor & Hexagon", "This section controls the behaviour of the cursor and macro sliders." },
        { page.sectionLabels[1], "Path", "This sections allows you to create a path for the cursor to follow." },
        { page.sectionLabels[2], "Timeline", "This sections allows you to edit the duration of the path and the speed of the cursor." },
        { v.buttonWidgets[virodudi::select], "Select", "Sets the cursor to select mode and turns off the magnet." },
        { v.buttonWidgets[virodudi::attract], "Attract", "Changes the cursor into a magnet that attracts the macro sliders." },
        { &page.repelButton, "Repel", "Changes the cursor into a magnet that repels the macro slider handles." },
        { v.buttonWidgets[virodudi::constantMagnet], "Constant", "Sets the magnet to be active constantly." },
        { v.buttonWidgets[virodudi::clickOffMagnet], "Click Off", "Sets the magnet to be inactive when your mouse is clicked." },
        { v.buttonWidgets[virodudi::clickOnMagnet], "Click On", "Sets the magnet to be active when your mouse is clicked." },
        { v.sliderWidgets[virodudi::range], "Range", "Controls the size of the magnetic field." },
        { v.sliderWidgets[virodudi::strength], "Strength", "Controls the strength of the magnetic field." },
        { v.sliderWidgets[virodudi::hold], "Hold", "Sets the amount of time the macro sliders stay in place before returning to their start position." },
        { v.sliderWidgets[virodudi::release], "Release", "Sets the amount of time the macro sliders take to return to the start position." },
        { t.buttonWidgets[timeline::draw], "Draw/Record modes", "Create a path by recording cursor movements or by plotting individual points." },
        { &page.deleteDrawnPathButton, "Delete Path", "Deletes the current path." },
        { &page.deleteRecordedPathButton, "Delete Path", "Deletes the current path." },
        { t.nonAudioToggles[timeline::pathLineOrCircle], "Shape", "Draw a circular path or add individual points with lines between them." },
        { t.nonAudioToggles[timeline::drawToolMagnet], "Magnet", "Exits Draw Mode and changes the cursor back into a magnet." },
        { t.nonAudioToggles[timeline::drawToolSelect], "Move", "Select and move points of the path and curve the lines of the path." },
        { t.nonAudioToggles[timeline::drawToolAdd], "Add", "Add points to the path." },
        { t.nonAudioToggles[timeline::drawToolDelete], "Delete", "Remove points from the path." },
        { t.nonAudioToggles[timeline::drawToolCircle], "Resize", "Scales the size of the path." },
        { t.buttonWidgets[timeline::armRecord], "Record",
          "Starts recording the position and speed of the cursor.\r\nPress [R] to start/stop recording." },
        { &page.trimSlider, "Trim Recording", "Sets the part of the recording that is played." },
        { &page.cutRecordingButton, "Cut Recording", "Discards the recording outside of the trimmed section." },
        { &page.forwardButton, "Forward", "Sets the cursor to move forwards along the path." },
        { &page.backwardsButton, "Backwards", "Sets the cursor to move backwards along the path." },
        { &page.pendulumButton, "Pendulum", "Sets the cursor to move forwards then backwards along the path." },
        { t.buttonWidgets[timeline::loop], "Loop", "Sets the path to loop continuously when playing." },
        { t.buttonWidgets[timeline::play], "Play", "Start/Stop playback of the path." },
        { t.buttonWidgets[timeline::freeDuration], "Duration",
          "Sets the duration of the timeline to the Time and Multiplier or to the length of the recording." },
        { t.buttonWidgets[timeline::speed], "Cursor Speed",
          "Set the speed of the of the cursor movement to either follow the timeline or the recorded path." },
        { t.comboBoxWidgets[timeline::retrigger], "Retrigger", "Set how the path is retriggered." },
        { t.buttonWidgets[timeline::sync], "Sync", "Set the Timeline to display in beats/bars or ms." },
        { t.sliderWidgets[timeline::syncValue], "Time", "Choose the duration of the Path and Timeline." },
        { t.sliderWidgets[timeline::lengthValue], "Time", "Choose the duration of the Path and Timeline." },
        { t.sliderWidgets[timeline::multiplier], "Multiplier", "Multiplies the Time by a chosen amount." },
        { t.sliderWidgets[timeline::offset], "Offset", "Shifts the start position of the path a certain % into the Timeline." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (c.control->getName(), juce::String (c.name));
        // The tooltip is read through SettableTooltipClient, so each listed control must be one.
        // The ASSERT stops that row before a null pointer is dereferenced.
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (c.control);
        ASSERT_NE (client, nullptr);
        // The comparison is exact, including spelling, spacing and the CRLF in Record's tooltip.
        EXPECT_EQ (client->getTooltip(), juce::String (c.tooltip));
    }

    // Button texts where they differ from the names; the tooltip box heads Record's two lines with its name.
    EXPECT_EQ (t.buttonWidgets[timeline::draw]->getButtonText(), "Draw");
    EXPECT_EQ (t.nonAudioToggles[timeline::drawToolSelect]->getButtonText(), "Move"); // the tools' title line
    EXPECT_EQ (t.buttonWidgets[timeline::armRecord]->getButtonText(), "Rec.");
    EXPECT_EQ (page.deleteDrawnPathButton.getButtonText(), "DELETE PATH");
    EXPECT_EQ (page.deleteRecordedPathButton.getButtonText(), "DELETE PATH");
    auto& record = *t.buttonWidgets[timeline::armRecord];
    // decorateTip puts the control's name and a CRLF in front of the tooltip. For Record that
    // gives "Record", then both tooltip lines.
    EXPECT_EQ (CustomToolTipWindow::decorateTip (record, record.getTooltip()),
               "Record\r\nStarts recording the position and speed of the cursor.\r\nPress [R] to start/stop recording.");

    // Two-choice switches carry both texts.
    const struct
    {
        juce::Button* button;
        // on is the text for the toggled-on state and off for toggled-off. Line/Circle, for
        // example, reads "Circle" when on.
        const char *on, *off;
    } dual[] = { { t.nonAudioToggles[timeline::pathLineOrCircle], "Circle", "Line" },
                 { t.buttonWidgets[timeline::freeDuration], "Free", "Fixed" },
                 { t.buttonWidgets[timeline::speed], "Recorded", "Timeline" } };
    for (const auto& d : dual)
    {
        // The "DualToggle" property marks a button as a two-choice switch. Each of the three must
        // carry it, along with both texts read through the zod::gui helpers.
        EXPECT_TRUE ((bool) d.button->getProperties()["DualToggle"]);
        EXPECT_EQ (zod::gui::getButtonTextOn (d.button), d.on);
        EXPECT_EQ (zod::gui::getButtonTextOff (d.button), d.off);
    }
}

// Pictures of the page in both modes on the advanced panel's backdrop, for a person to look at.
TEST (MovementPageLayout, PicturesOfThePageInDrawAndRecord)
{
    // Writes two PNGs for a person to look at. The only check is that each file exists, and no
    // pixels are compared.
    PageRig rig;
    auto& page = rig.movementPage();
    page.setBounds (0, 0, 484, 776);
    // The page is sized and allowed to press play before anything is painted, so the pictures show
    // the laid-out page with play enabled.
    page.canPressPlay (true);
    // The page shown, with the Add tool chosen.
    rig.page().displayPaths (true);
    // Paths are shown and the Add tool is chosen once, so both pictures share that state and
    // differ only in the draw or record mode.
    rig.chooseTool (timeline::drawToolAdd);

    for (bool record : { false, true })
    {
        // The first pass paints draw mode and the second record mode. Each picture is painted with
        // colors::white passed as its colour and named after its mode.
        rig.chooseRecord (record);
        const auto image = editor_test::paintComponent (page, colors::white);
        EXPECT_TRUE (editor_test::writePng (image, record ? "movement-page-record" : "movement-page-draw").existsAsFile());
    }
}
