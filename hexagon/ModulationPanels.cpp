/*
 * Builds the macro modulation panels of the hexagon page. Each panel lists the mapping-matrix
 * assignments whose assignation index equals its macro, borrowing each assignment's widgets into a
 * list row. It has a header, a close button, and a trash button that opens a confirmation for
 * clearing every mapping of that macro. The last panel also lays out the sidechain follower knobs
 * in a strip below its list. ModulationPanels owns all panels and listens to their visibility so
 * that at most one stays open. It reports the open panel's bounds to the processor and tells the
 * owner when panels open or close; any assignment change re-lays out every panel and rebuilds each
 * list.
 */
#include "hexagon/Virodudi.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "plugin/PluginProcessor.h"
#include "widgets/DrawableHolder.h"

#include <algorithm>
#include <cmath>

namespace
{
using Panel = VirodudiComponent::ModulationPanel;
using Icon = DrawableHolder::DrawableNames;

// Translucent whites drawn over the dark panel fill; the row hover fill and the header and
// controls lines share the same 10% alpha.
const juce::Colour headingColour = juce::Colours::white.withAlpha (0.7f);
const juce::Colour rowNameColour = juce::Colours::white.withAlpha (0.9f);
const juce::Colour lineColour = juce::Colours::white.withAlpha (0.1f);
const juce::Colour hoverFill = juce::Colours::white.withAlpha (0.1f);
// The panel fill is translucent, so whatever paintBeneath draws first shows through it.
const juce::Colour panelFill = colors::greyBackground.withAlpha (0.73f);
const juce::Colour alertTitleColour = juce::Colour::fromString ("0xffb6b7ba");

constexpr float panelCorner = 6.0f, alertCorner = 4.0f;
constexpr int closeInset = 8, closeSize = 16, closeMargin = 16;
constexpr int panelMargin = 20, bottomShortening = 4;
constexpr int headerLabelInset = 5, headerLineGap = 5, listGap = 10, listExtraWidth = 8;
// Header columns run name, min, max, trash from left to right, with columnGap between each pair.
constexpr int labelWidth = 160, valueWidth = 60, trashWidth = 16, columnGap = 10;
// The follower's knob strip below the list.
constexpr int controlsHeight = 85, panelKnobHeight = 60, knobIndent = 16, panelKnobWidth = 36, knobStep = 56, knobOverhang = 30;
// The confirmation's content sits 40 px in from each side; the box itself 20.
constexpr int alertContentInset = 40, alertBoxInset = 20, alertTitleHeight = 20, alertTitleGap = 16,
              alertMessageHeight = 36, alertButtonGap = 20, alertButtonHeight = 28, alertButtonWidth = 72,
              alertButtonSpacing = 10;
// Point height and extra kerning for the confirmation title, applied on top of the bold font.
constexpr float alertTitleKerning = 0.03f, alertTitlePoints = 16.0f;

// Indexed in the follower widget's knob order; a knob past the last entry gets no tooltip, and
// entries past the last knob are ignored.
const char* const followerTooltips[] = { "Controls the gain of the incoming signal.", "Controls the attack of the internal sidechain.",
                                         "Controls the release of the internal sidechain.",
                                         "Controls the threshold of the internal sidechain." };

// Stores both icon choices as ints under the default and hover drawable property keys, for
// whatever paints the component to read back.
void setIcons (juce::Component& c, Icon normal, Icon hover)
{
    c.getProperties().set (sDrawableDefaultIdentifier, (int) normal);
    c.getProperties().set (sDrawableHoverIdentifier, (int) hover);
}

// Takes `amount`, at most what is left, from the left of the area.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    // Never yields a negative width: with 30 px left and amount 60, it takes the 30 px and leaves
    // an empty area, so later slots shrink to zero instead of overflowing.
    return area.removeFromLeft (juce::jmin (amount, area.getWidth()));
}

// Returns null for a null matrix or an out-of-range destination, so a row index resolved from
// stale rows cannot read past assignGuis.
zod::synth::MappingMatrixGui::AssignGui* assignGuiOf (zod::synth::MappingMatrixGui* matrix, int destination)
{
    if (matrix == nullptr || destination < 0 || destination >= matrix->assignGuis.size())
        return nullptr;
    return matrix->assignGuis.getUnchecked (destination);
}

// The widgets of a destination's assignment, in their order: name, minimum, maximum, delete, source.
struct AssignWidgets
{
    juce::Label* name = nullptr;
    juce::Slider* min = nullptr;
    juce::Slider* max = nullptr;
    juce::Button* remove = nullptr;
    juce::ComboBox* source = nullptr;
};

// Name and remove always point into the gui; min and max are set only when at least two sliders
// exist, and source only when a combo box exists, so callers must null-check those three.
AssignWidgets widgetsOf (zod::synth::MappingMatrixGui::AssignGui& gui)
{
    AssignWidgets w;
    w.name = &gui.nameLabel;
    w.remove = &gui.removeButton;
    if (gui.sliderWidgets.size() >= 2)
    {
        w.min = gui.sliderWidgets[0];
        w.max = gui.sliderWidgets[1];
    }
    if (! gui.comboBoxWidgets.isEmpty())
        w.source = gui.comboBoxWidgets[0];
    return w;
}
} // namespace

//==============================================================================
Panel::ModulationList::ModulationItem::ModulationItem (zod::synth::MappingMatrixGui::AssignGui& gui) : assignGui (gui)
{
    // The row borrows the assignment's widgets: it restyles them, makes them its own children and
    // listens to their mouse events, but never owns them.
    const auto w = widgetsOf (assignGui);

    w.remove->setName ("Delete");
    setIcons (*w.remove, Icon::trash, Icon::trashHover);
    if (w.min != nullptr && w.max != nullptr)
    {
        w.min->setTooltip ("This is the minimum value of the parameter.");
        w.max->setTooltip ("This is the maximum value of the parameter.");
    }
    w.name->setName ("Parameter Name");
    w.name->setTooltip ("These are the parameters assigned to this macro.");
    w.name->setFont (getLabelsFont());
    w.name->setColour (juce::Label::textColourId, rowNameColour);

    // The row hears the pointer over its widgets too, so the delete button shows over any of them.
    int n = 0;
    // Listens deeply on each non-null widget so the row hears the pointer over any of them;
    // hoverSources keeps exactly those widgets so the destructor can detach from the same set.
    for (auto* c : std::initializer_list<juce::Component*> { w.remove, w.name, w.min, w.max })
        if (c != nullptr)
        {
            c->addMouseListener (this, true);
            hoverSources[n++] = c;
        }

    // One text box manager per existing slider, owned by the row and cleared in the destructor
    // before the widgets are released.
    for (auto* slider : { w.min, w.max })
        if (slider != nullptr)
            textBoxManagers.add (new TextBoxManagerTextRotary (*slider));

    // Every widget of the assignment is added, including the source combo box, which is taken out
    // again just below.
    for (auto* widget : assignGui.widgets)
        addAndMakeVisible (widget);
    // Hidden until the pointer enters the row or one of its widgets.
    w.remove->setVisible (false);
    // Removing the source after the loop keeps it off the row while the other widgets stay
    // children.
    if (w.source != nullptr)
        removeChildComponent (w.source);

    // A row starts dimmed when its destination is disabled; parameterEnabled refreshes this later.
    updateAlpha();
}

Panel::ModulationList::ModulationItem::~ModulationItem()
{
    // The widgets outlive the row, so the listener must come off each of them or they would call
    // into a deleted row.
    for (auto* c : hoverSources)
        if (c != nullptr)
            c->removeMouseListener (this);
    textBoxManagers.clear();

    // The widgets belong to the mapping matrix; a row of another list may hold them by now.
    for (auto* widget : assignGui.widgets)
        if (widget->getParentComponent() == this)
            removeChildComponent (widget);
}

void Panel::ModulationList::ModulationItem::updateAlpha()
{
    // Fully opaque for an enabled destination, otherwise disabledAlpha applies to the row and all
    // its borrowed widgets.
    setAlpha (assignGui.destinationEnabled ? 1.0f : disabledAlpha);
}

void Panel::ModulationList::ModulationItem::mouseEnter (const juce::MouseEvent&)
{
    // Entering any child also arrives here through the deep listeners, so the delete button shows
    // whichever widget is under the pointer.
    assignGui.removeButton.setVisible (true);
    repaint();
}

void Panel::ModulationList::ModulationItem::mouseExit (const juce::MouseEvent&)
{
    assignGui.removeButton.setVisible (false);
    repaint();
}

void Panel::ModulationList::ModulationItem::paint (juce::Graphics& g)
{
    // isMouseOver(true) counts children, so the hover fill stays while the pointer is over a
    // borrowed widget.
    if (isMouseOver (true))
    {
        g.setColour (hoverFill);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), hoverCorner);
    }
}

// Slots are taken left to right: name, gap, min, gap, max, gap, delete. The min and max areas are
// taken even when the sliders are missing, so the delete button keeps its column.
void Panel::ModulationList::ModulationItem::resized()
{
    const auto w = widgetsOf (assignGui);
    auto area = getLocalBounds();
    w.name->setBounds (takeLeft (area, nameWidth));
    takeLeft (area, gap);
    auto minArea = takeLeft (area, valueWidth);
    takeLeft (area, gap);
    auto maxArea = takeLeft (area, valueWidth);
    takeLeft (area, gap);
    w.remove->setBounds (takeLeft (area, deleteWidth));
    if (w.min != nullptr && w.max != nullptr)
    {
        w.min->setBounds (minArea);
        w.max->setBounds (maxArea);
    }
}

//==============================================================================
Panel::ModulationList::ModulationList (juce::AudioProcessorValueTreeState& tree, zod::synth::MappingMatrixGui* matrix, int macro)
    : valueTreeState (tree), mappingMatrix (matrix), index (macro)
{
}

void Panel::ModulationList::update()
{
    // rows holds positions in assignGuis, not gui pointers; it is rebuilt from scratch, so an
    // empty or null matrix leaves it empty.
    rows.clear();
    if (mappingMatrix == nullptr)
        return;

    for (int d = 0; d < mappingMatrix->assignGuis.size(); ++d)
        if (mappingMatrix->assignGuis.getUnchecked (d)->getAssignationIndex() == index)
            rows.push_back (d);
}

int Panel::ModulationList::getNumRows()
{
    // Rebuilding on every count query keeps the row count in step with the latest assignations
    // without any change callback.
    update();
    return (int) rows.size();
}

juce::Component* Panel::ModulationList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // Rows are never reused: the old one hands its borrowed widgets back first.
    delete existing;

    // An out-of-range row gets no component, and the existing one has already been deleted.
    if (row < 0 || row >= (int) rows.size())
        return nullptr;

    // The row number picks a destination from rows; assignGuiOf guards against a destination that
    // has since gone.
    auto* gui = assignGuiOf (mappingMatrix, rows[(size_t) row]);
    return gui != nullptr ? new ModulationItem (*gui) : nullptr;
}

//==============================================================================
Panel::TrashAlertWindow::TrashAlertWindow()
{
    titleLabel.setFont (getNexaBold().withPointHeight (alertTitlePoints).withExtraKerningFactor (alertTitleKerning));
    titleLabel.setColour (juce::Label::textColourId, alertTitleColour);
    titleLabel.setText ("Delete all mappings?", juce::dontSendNotification);

    messageLabel.setFont (getLabelsFont());
    messageLabel.setColour (juce::Label::textColourId, colors::mainControl);
    messageLabel.setText ("Are you sure you want to remove all mapped parameters?", juce::dontSendNotification);

    clearButton.setButtonText ("Clear");
    // Both buttons act once per click rather than toggling.
    clearButton.setClickingTogglesState (false);
    clearButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    clearButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    clearButton.setColour (juce::ToggleButton::textColourId, colors::sidebarBlue);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setClickingTogglesState (false);
    cancelButton.getProperties().set (zod::gui::sBordersIdentifier, true);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &messageLabel, &clearButton, &cancelButton })
        addAndMakeVisible (c);

    // The window is larger than the white box: paint leaves alertBoxInset uncovered on every side.
    setSize (width, height);
    setAlwaysOnTop (true);
    // Starts hidden; only the panel's trash button shows it.
    setVisible (false);
}

Panel::TrashAlertWindow::~TrashAlertWindow() = default;

void Panel::TrashAlertWindow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    g.setColour (colors::white);
    // Box inset 20 px on each side, clamped so a window smaller than 40 px paints an empty
    // rectangle rather than a negative one.
    g.fillRoundedRectangle (juce::Rectangle<int> (b.getX() + alertBoxInset, b.getY() + alertBoxInset,
                                                  juce::jmax (b.getWidth() - 2 * alertBoxInset, 0),
                                                  juce::jmax (b.getHeight() - 2 * alertBoxInset, 0))
                                .toFloat(),
                            alertCorner);
}

void Panel::TrashAlertWindow::resized()
{
    const auto b = getLocalBounds();
    // Content sits 40 px in, leaving 20 px of padding inside the white box; the sizes clamp at
    // zero as in paint.
    auto area = juce::Rectangle<int> (b.getX() + alertContentInset, b.getY() + alertContentInset,
                                      juce::jmax (b.getWidth() - 2 * alertContentInset, 0),
                                      juce::jmax (b.getHeight() - 2 * alertContentInset, 0));
    // Like takeLeft, takes at most what is left from the top, so a short window squeezes the lower
    // rows to zero.
    const auto takeTop = [&area] (int amount) { return area.removeFromTop (juce::jmin (amount, area.getHeight())); };

    titleLabel.setBounds (takeTop (alertTitleHeight));
    takeTop (alertTitleGap);
    messageLabel.setBounds (takeTop (alertMessageHeight));
    takeTop (alertButtonGap);
    auto row = takeTop (alertButtonHeight);
    // Buttons hug the right edge: cancel is rightmost at 72 px, then a 10 px gap, then clear at 72
    // px to its left.
    cancelButton.setBounds (row.removeFromRight (juce::jmin (alertButtonWidth, row.getWidth())));
    row.removeFromRight (juce::jmin (alertButtonSpacing, row.getWidth()));
    clearButton.setBounds (row.removeFromRight (juce::jmin (alertButtonWidth, row.getWidth())));
}

void Panel::TrashAlertWindow::parentSizeChanged()
{
    // Centres the window in its parent; the panel also calls this right after attaching it so it
    // starts centred.
    if (auto* parent = getParentComponent())
        setCentrePosition (parent->getWidth() / 2, parent->getHeight() / 2);
}

//==============================================================================
Panel::ModulationPanel (juce::AudioProcessorValueTreeState& valueTreeState, int macro, zod::synth::MappingMatrixGui* matrix)
    : model (std::make_unique<ModulationList> (valueTreeState, matrix, macro)),
      list ("ModulatorList" + juce::String (macro), model.get()),
      index (macro),
      mappingMatrix (matrix)
{
    // A null matrix is tolerated in release builds: every use below checks it.
    jassert (mappingMatrix != nullptr);
    // The component ID carries the macro number; componentVisibilityChanged parses it back to
    // report which panel opened.
    setComponentID (juce::String (index));
    list.setRowHeight (rowHeight);

    if (mappingMatrix != nullptr)
    {
        // Assign buttons are stored from macro 1 at position 0; a macro beyond them gets no button
        // listener. The contains checks avoid registering twice.
        if (index >= 1 && index <= mappingMatrix->assignButtons.size())
        {
            auto* button = mappingMatrix->assignButtons.getUnchecked (index - 1);
            if (! button->listeners.contains (this))
                button->addListener (this);
        }
        if (! mappingMatrix->listeners.contains (this))
            mappingMatrix->addListener (this);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &closeButton, &trashButton, &list, &nameLabel, &minLabel, &maxLabel })
        addAndMakeVisible (c);

    // Closing only hides the panel; ModulationPanels hears the visibility change and does the
    // rest.
    closeButton.onClick = [this] { setVisible (false); };
    trashButton.onClick = [this]
    {
        // The confirmation lives in the panel's parent, attached in parentHierarchyChanged, so it
        // is brought to the front there.
        trashAlertWindow.setVisible (true);
        trashAlertWindow.toFront (true);
    };
    trashAlertWindow.cancelButton.onClick = [this] { trashAlertWindow.setVisible (false); };
    // Clearing hides both the confirmation and the panel once the mappings are removed.
    trashAlertWindow.clearButton.onClick = [this] { clearAll(); };

    const std::pair<juce::Label*, const char*> headings[] = { { &nameLabel, "Name" }, { &minLabel, "Min" }, { &maxLabel, "Max" } };
    for (const auto& [label, text] : headings)
    {
        label->setFont (getLabelsFont());
        label->setColour (juce::Label::textColourId, headingColour);
        // The name heading is left-aligned over its column; the min and max headings are centred
        // over the value columns.
        label->setJustificationType (label == &nameLabel ? juce::Justification::centredLeft : juce::Justification::centred);
        label->setText (text, juce::sendNotification);
    }

    closeButton.setClickingTogglesState (false);
    setIcons (closeButton, Icon::cross, Icon::crossHover);
    trashButton.setClickingTogglesState (false);
    setIcons (trashButton, Icon::trash, Icon::trashHover);

    setAlwaysOnTop (true);
    // The fill is translucent, but the page beneath stays hidden: only the eye, blurred behind an
    // open panel, shows through it. JUCE paints nothing of the page's unturned layers, nor of the
    // page's ancestors, under an opaque component; the panel paints what the page lies on itself.
    setOpaque (true);
}

Panel::~ModulationPanel()
{
    // Mirrors the constructor's range check so only a listener that was added is removed.
    if (mappingMatrix != nullptr)
    {
        if (index >= 1 && index <= mappingMatrix->assignButtons.size())
            mappingMatrix->assignButtons.getUnchecked (index - 1)->removeListener (this);
        mappingMatrix->removeListener (this);
    }
}

void Panel::clearAll()
{
    // Gives assignation -1 to every gui mapped to this macro, leaving guis of other macros
    // untouched.
    if (mappingMatrix != nullptr)
        for (auto* gui : mappingMatrix->assignGuis)
            if (gui->getAssignationIndex() == index)
                gui->makeAssignation (-1);

    trashAlertWindow.setVisible (false);
    setVisible (false);
}

void Panel::visibilityChanged()
{
    // Lays out again on every show or hide.
    resized();
}

void Panel::parentHierarchyChanged()
{
    // The confirmation is a sibling in the panel's parent, not a child; it is added once per new
    // parent, and a null or unchanged parent leaves it where it is.
    auto* parent = getParentComponent();
    if (parent == nullptr || parent == trashWindowParent)
        return;

    trashWindowParent = parent;
    parent->addChildComponent (trashAlertWindow);
    trashAlertWindow.parentSizeChanged();
    // Puts the panel directly behind the confirmation so the confirmation is drawn over it.
    toBehind (&trashAlertWindow);
}

void Panel::paintBox (juce::Graphics& g)
{
    // The saved state keeps any clipping or transform set by the beneath painter from leaking into
    // the panel fill.
    if (paintBeneath != nullptr)
    {
        const juce::Graphics::ScopedSaveState state (g);
        paintBeneath (g);
    }
    g.setColour (panelFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), panelCorner);
    g.setColour (lineColour);
    // headerLine is computed in resize, so the line appears only after a layout.
    g.drawLine (headerLine, 1.0f);
}

void Panel::paint (juce::Graphics& g)
{
    paintBox (g);
}

namespace
{
// With a 300 px wide panel, spanX is 284, w is 16 and x is 284 - 16 + 8 = 276, so the 16 px button
// ends 8 px from the right edge and sits 8 px from the top.
void placeCloseButton (juce::Component& button, juce::Rectangle<int> b)
{
    const int spanX = juce::jmax (b.getWidth() - closeMargin, 0), spanY = juce::jmax (b.getHeight() - closeMargin, 0);
    const int w = juce::jmin (spanX, closeSize);
    button.setBounds (b.getX() + spanX - w + closeInset, b.getY() + closeInset, w, juce::jmin (spanY, closeSize));
}

// A 20 px margin on each side plus 4 px less at the bottom: a height of 200 gives 156, and any
// height under 44 gives 0 rather than a negative value.
juce::Rectangle<int> contentArea (juce::Rectangle<int> b)
{
    return { b.getX() + panelMargin, b.getY() + panelMargin, juce::jmax (b.getWidth() - 2 * panelMargin, 0),
             juce::jmax (b.getHeight() - 2 * panelMargin, bottomShortening) - bottomShortening };
}
} // namespace

void Panel::resized()
{
    placeCloseButton (closeButton, getLocalBounds());
    auto area = contentArea (getLocalBounds());
    resize (area);
}

void Panel::resize (juce::Rectangle<int>& area)
{
    // The header takes at most headerHeight; labels sit 5 px below its top and are 10 px shorter
    // than it, clamped at zero.
    const int hh = juce::jmin (area.getHeight(), headerHeight);
    const int labelY = area.getY() + headerLabelInset, labelHeight = juce::jmax (hh - 2 * headerLabelInset, 0);

    auto header = area.withHeight (hh);
    area.removeFromTop (hh);
    area.removeFromTop (juce::jmin (area.getHeight(), headerLineGap));
    // The header line is drawn 5 px below the header, across the full content width.
    headerLine = { (float) area.getX(), (float) area.getY(), (float) area.getRight(), (float) area.getY() };

    // Each call takes the next column from the header and places the component in it at the shared
    // label row.
    const auto place = [&] (juce::Component& c, int width)
    {
        const auto column = takeLeft (header, width);
        c.setBounds (column.getX(), labelY, column.getWidth(), labelHeight);
    };
    place (nameLabel, labelWidth);
    takeLeft (header, columnGap);
    place (minLabel, valueWidth);
    takeLeft (header, columnGap);
    place (maxLabel, valueWidth);
    takeLeft (header, columnGap);
    place (trashButton, trashWidth);

    area.removeFromTop (juce::jmin (area.getHeight(), listGap));
    // The list is 8 px wider than the content, so it extends into the right margin.
    list.setBounds (area.getX(), area.getY(), area.getWidth() + listExtraWidth, area.getHeight());
}

// Any drop shows and raises this panel; ModulationPanels then hides whichever panel was open.
void Panel::itemDropped (const juce::DragAndDropTarget::SourceDetails&)
{
    setVisible (true);
    toFront (true);
}

// Only rows that currently have components are refreshed, since getComponentForRowNumber returns
// null for the rest; getNumRows rebuilds rows on each loop test.
void Panel::parameterEnabled (int, bool)
{
    for (int row = 0; row < model->getNumRows(); ++row)
        if (auto* item = dynamic_cast<ModulationList::ModulationItem*> (list.getComponentForRowNumber (row)))
            item->updateAlpha();
    list.repaint();
}

//==============================================================================
VirodudiComponent::FollowerModulationPanel::FollowerModulationPanel (juce::AudioProcessorValueTreeState& valueTreeState, int macro,
                                                                     zod::synth::MappingMatrixGui* matrix)
    : ModulationPanel (valueTreeState, macro, matrix),
      followerGui (getKinoraConfiguration (valueTreeState)->sidechain, valueTreeState, this, {})
{
    auto& knobs = followerGui.sliderWidgets;
    // The meter needs both a processor and a threshold knob; without either, the knob shows no
    // meter.
    if (auto* processor = getKinoraAudioProcessor (valueTreeState); processor != nullptr && knobs.size() > sidechain::threshold)
        thresholdMeter = std::make_unique<RotaryKnobMeterManager> (processor->followerMeter, juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                   *knobs[sidechain::threshold]);

    // Tooltips go to as many knobs as both the knob list and the tooltip table cover.
    for (int i = 0; i < juce::jmin (knobs.size(), (int) std::size (followerTooltips)); ++i)
        knobs[i]->setTooltip (followerTooltips[i]);
}

VirodudiComponent::FollowerModulationPanel::~FollowerModulationPanel()
{
    // The meter writes into the threshold knob, which goes with the widget set.
    thresholdMeter.reset();
}

void VirodudiComponent::FollowerModulationPanel::paint (juce::Graphics& g)
{
    // The base box first, then the line that separates the list from the knob strip.
    paintBox (g);
    g.setColour (lineColour);
    g.drawLine (controlsLine, 1.0f);
}

void VirodudiComponent::FollowerModulationPanel::resized()
{
    const auto b = getLocalBounds();
    placeCloseButton (closeButton, b);

    const auto area = contentArea (b);
    const int w = area.getWidth(), h = area.getHeight();
    // The strip takes the bottom 85 px of the content, or all of it when the content is shorter;
    // the line sits on its top edge.
    const int strip = juce::jmin (h, controlsHeight);
    const int top = area.getY() + h - strip;
    controlsLine = { (float) area.getX(), (float) top, (float) (area.getX() + w), (float) top };

    // With 300 px of width, x starts 16 px in with 284 px available. The first three knobs each
    // take k = 36 and advance 92, leaving 8 px; the fourth gets k = 8 and advance 8. Each knob's
    // bounds extend 30 px past its slot on both sides.
    int x = area.getX() + juce::jmin (w, knobIndent);
    int available = w - juce::jmin (w, knobIndent);
    // Knobs are 60 px high, placed at the bottom of the strip.
    const int knobY = top + strip - juce::jmin (h, panelKnobHeight), height = juce::jmin (h, panelKnobHeight);
    for (auto* knob : followerGui.sliderWidgets)
    {
        knob->getProperties().set (zod::gui::sDisplayNameIdentifier, true);
        const int k = juce::jmin (available, panelKnobWidth);
        knob->setBounds (x - knobOverhang, knobY, k + 2 * knobOverhang, height);
        const int advance = k + juce::jmin (available - k, knobStep);
        x += advance;
        available -= advance;
    }

    // The list and header get only the content above the strip.
    auto above = area.withHeight (h - strip);
    resize (above);
}

//==============================================================================
VirodudiComponent::ModulationPanels::ModulationPanels (juce::AudioProcessorValueTreeState& valueTreeState,
                                                      zod::synth::MappingMatrixGui& matrix, VirodudiComponent& o)
    : mappingMatrix (matrix), processor (getKinoraAudioProcessor (valueTreeState)), owner (o)
{
    // Macros 1 to numPanels - 1 get plain panels, and the last gets the follower panel with macro
    // numPanels, so a panel's position in panels is its macro minus one.
    for (int macro = 1; macro < numPanels; ++macro)
        panels.add (new ModulationPanel (valueTreeState, macro, &mappingMatrix));
    panels.add (new FollowerModulationPanel (valueTreeState, numPanels, &mappingMatrix));

    for (auto* panel : panels)
    {
        panel->setVisible (false);
        // The visibility listener lets this keep one panel open at a time and report opens and
        // closes.
        panel->addComponentListener (this);
    }

    for (auto* gui : mappingMatrix.assignGuis)
    {
        // An assignation change can move a gui from one macro's list to another, so every panel is
        // laid out again and every list rebuilds its rows.
        gui->onAssignationChanged = [this] (int)
        {
            for (auto* panel : panels)
                panel->resized();
            for (auto* panel : panels)
                panel->list.updateContent();
        };

        // Only the first two sliders, min and max, are marked as modulation text rotaries and get
        // no drag or hover popup.
        for (int i = 0; i < juce::jmin (2, gui->sliderWidgets.size()); ++i)
        {
            auto* slider = gui->sliderWidgets[i];
            slider->getProperties().set (sModulationTextRotarySliderIdentifier, true);
            slider->setPopupDisplayEnabled (false, false, nullptr, 2000);
        }
    }
}

VirodudiComponent::ModulationPanels::~ModulationPanels()
{
    // The mapping matrix outlives the page: none of its callbacks may point here any more.
    for (auto* gui : mappingMatrix.assignGuis)
        gui->onAssignationChanged = nullptr;

    // The page's corners are gone by now: closing panels must not reach them.
    for (auto* panel : panels)
        panel->removeComponentListener (this);

    // Clears the reported bounds so the processor keeps none from a page that is gone.
    if (processor != nullptr)
        processor->modulationPanelBounds = {};

    // Deletes the panels from last to first.
    while (! panels.isEmpty())
        panels.removeLast();
}

void VirodudiComponent::ModulationPanels::setAllVisible (bool visible)
{
    for (auto* panel : panels)
        panel->setVisible (visible);
}

bool VirodudiComponent::ModulationPanels::isVisible (int index) const
{
    // Out-of-range positions count as not visible instead of failing.
    return index >= 0 && index < panels.size() && panels.getUnchecked (index)->isVisible();
}

bool VirodudiComponent::ModulationPanels::anyVisible() const
{
    return std::any_of (panels.begin(), panels.end(), [] (const auto* p) { return p->isVisible(); });
}

bool VirodudiComponent::ModulationPanels::cover (juce::Point<int> point) const
{
    // The panels and their confirmations are children of the hexagon component.
    return std::any_of (panels.begin(), panels.end(), [point] (const auto* p)
    {
        // Bounds are in the shared parent's coordinates; a visible confirmation counts even while
        // its panel is hidden.
        return (p->isVisible() && p->getBounds().contains (point))
               || (p->trashAlertWindow.isVisible() && p->trashAlertWindow.getBounds().contains (point));
    });
}

void VirodudiComponent::ModulationPanels::componentVisibilityChanged (juce::Component& component)
{
    // Any panel hiding clears the reported bounds and tells the owner, including panels hidden by
    // the loop below when another opens.
    if (! component.isVisible())
    {
        if (processor != nullptr)
            processor->modulationPanelBounds = {};
        owner.modulationPanelClosed();
        return;
    }

    // Only one panel stays open: the one open before closes first.
    for (auto* panel : panels)
        panel->setVisible (panel == &component);

    if (processor != nullptr)
        processor->modulationPanelBounds = component.getBounds().toFloat();
    // The ID set in the panel constructor gives the macro number, 1 to numPanels.
    owner.modulationPanelOpened (component.getComponentID().getIntValue());
}
