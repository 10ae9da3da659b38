/*
 * The preset bar: it draws the current preset's name, shrunk to fit, and a row of buttons that
 * show only while the pointer is over the bar. The constructor wires each button from one table of
 * names, tooltips, icon indices and click actions, then listens to the preset manager for name
 * changes and to a pointer watcher for hover. A shared refresh tick keeps the tooltip switch in
 * step with the stored preference, which the switch also writes. `resized` computes `textArea`;
 * `getNameFont` and `layOutName` both read it, so the name can be laid out only after a layout
 * pass.
 */
#include "presetui/PresetBar.h"

#include "presetui/PresetBrowser.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "presetui/PresetFonts.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "widgets/DrawableHolder.h"
#include "widgets/Fonts.h"

PresetCombo::PresetCombo (PresetManager& manager, FavoritesManager& f, Preferences& prefs, PresetWindow& b,
                          PresetSaveWindow& save, PresetInitWindow& init)
    : saveWindow (save),
      initWindow (init),
      browser (b),
      presetManager (manager),
      favourites (f),
      preferences (prefs)
{
    // The favourites manager is kept but not used in this file.
    juce::ignoreUnused (favourites);
    // A default only, so a value already stored is kept.
    preferences.setPropertyDefault (tooltipsEnabledKey, "true");
    // Registering reports the current preset at once.
    presetManager.addListener (this);
    font = getPresetBarFont();

    setInterceptsMouseClicks (true, true);
    setRepaintsOnMouseActivity (true);

    using Icon = DrawableHolder::DrawableNames;
    struct ButtonSetup
    {
        juce::ToggleButton& button;
        const char* name;
        const char* tooltip;
        int normal, hover, on, onHover;
        std::function<void()> action;
    };
    // An on or on-hover index of -1 means the button has no image for that state, so the property
    // is not set.
    const ButtonSetup setups[] = {
        { previousButton, "Previous Preset", "Click to load the previous preset.", Icon::arrowLeftDefault, Icon::arrowLeftHover, -1, -1,
          [this] { browser.incrementPreset (true); } },
        { nextButton, "Next Preset", "Click to load the next preset.", Icon::arrowRightDefault, Icon::arrowRightHover, -1, -1,
          [this] { browser.incrementPreset (false); } },
        { browserButton, "Preset Browser", "Click to open the preset browser.", Icon::searchDefault, Icon::searchHover, -1, -1,
          [this] { toggleBrowser(); } },
        { clearButton, "", "", Icon::initDefault, Icon::initHover, -1, -1,
          [this]
          {
              initWindow.setVisible (true);
              saveWindow.setVisible (false);
              initWindow.toFront (false);
          } },
        { saveButton, "Save Preset", "Saves the current settings as a new preset.", Icon::saveDefault, Icon::saveOn, -1, -1,
          [this]
          {
              saveWindow.setVisible (true);
              initWindow.setVisible (false);
              saveWindow.toFront (false);
          } },
        { tooltipButton, "Tooltip On/Off", "Click to turn the tooltip windows on or off.", Icon::infoDefault, Icon::infoHover,
          Icon::infoOn, Icon::infoHoverOn,
          [this] { preferences.setProperty (tooltipsEnabledKey, tooltipButton.getToggleState()); } },
    };
    for (const auto& s : setups)
    {
        s.button.setName (s.name);
        s.button.setTooltip (s.tooltip);
        auto& properties = s.button.getProperties();
        properties.set (sDrawableDefaultIdentifier, s.normal);
        properties.set (sDrawableHoverIdentifier, s.hover);
        if (s.on >= 0)
            properties.set (sDrawableOnIdentifier, s.on);
        if (s.onHover >= 0)
            properties.set (sDrawableOnHoverIdentifier, s.onHover);
        s.button.onClick = s.action;
        // Each button's click runs only its action; the tooltip switch is made a toggle after the
        // loop, which would otherwise undo it.
        s.button.setClickingTogglesState (false);
    }
    clearButton.getProperties().set (zod::gui::sPlacementIdentifier, clearIconPlacement);
    tooltipButton.setClickingTogglesState (true);

    for (auto* button : { &previousButton, &nextButton, &browserButton, &tooltipButton, &saveButton, &clearButton })
        addAndMakeVisible (button);

    // Called again explicitly, now that the buttons exist, so the first repaint shows the current
    // name.
    presetChanged (presetManager.getCurrentPreset());

    pointerPresence.onChange = [this] (bool inside) { setHoveredState (inside); };
    pointerPresence.watch (this);
    // Matches the buttons to where the pointer already is, instead of waiting for the next change.
    setHoveredState (pointerPresence.isInside());
    joinRefreshTick (this);
}

PresetCombo::~PresetCombo()
{
    // Leaves the tick and clears the callback before the members go, so neither can call into a
    // component that is being destroyed.
    leaveRefreshTick();
    pointerPresence.onChange = nullptr;
    presetManager.removeListener (this);
}

void PresetCombo::toggleBrowser()
{
    if (browser.isVisible())
    {
        browser.setVisible (false);
        return;
    }
    browser.setVisible (true);
    browser.toFront (true);
}

void PresetCombo::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        toggleBrowser();
}

void PresetCombo::setFollowsPointer (bool follows)
{
    // A null target stops the watching, so the buttons keep whatever visibility they last had.
    pointerPresence.watch (follows ? this : nullptr);
}

void PresetCombo::tick()
{
    // Counts refresh ticks and acts once every `hz / timerHz` of them, which is `timerHz` times a
    // second; if that ratio is 0, it acts on every tick.
    if (++ticks < zod::gui::RefreshTick::hz / timerHz)
        return;
    ticks = 0;
    followPreference();
}

void PresetCombo::followPreference()
{
    // A change made anywhere (this switch, another instance) reaches the switch; when it changes the
    // switch, the click action writes the same state back as a boolean.
    const bool enabled = static_cast<bool> (preferences.getProperty (tooltipsEnabledKey));
    // JUCE notifies only when the state actually changes, so an unchanged preference triggers no
    // write.
    tooltipButton.setToggleState (enabled, juce::sendNotification);
}

void PresetCombo::setHoveredState (bool isHovered)
{
    // The visibility is set on every call, but the bar repaints only when the flag changes,
    // because only the underline depends on it.
    for (auto* button : { &previousButton, &nextButton, &browserButton, &clearButton, &saveButton, &tooltipButton })
        button->setVisible (isHovered);

    if (hovered != isHovered)
    {
        hovered = isHovered;
        repaint();
    }
}

void PresetCombo::presetChanged (const PresetManager::Preset& preset)
{
    currentPreset = preset;
    repaint();
}

void PresetCombo::resized()
{
    // The browser's global click handler ignores a component with this name, so a click on the bar
    // is left to the bar's own toggle.
    setName (PresetWindow::barName);
    setTooltip ("Click to open the preset browser.");

    for (auto* button : { &previousButton, &nextButton, &browserButton, &clearButton, &saveButton, &tooltipButton })
        button->getProperties().set (zod::gui::sScaleFactorIdentifier, (double) getScaleFactor());

    // Clamps each slice to the width that is left, so a narrow bar gives zero-width buttons
    // instead of negative ones.
    const auto take = [] (juce::Rectangle<int>& area, int size, bool fromLeft)
    {
        size = juce::jmin (size, area.getWidth());
        return fromLeft ? area.removeFromLeft (size) : area.removeFromRight (size);
    };

    // Three buttons are taken from the left and three from the right; the text gets what remains.
    // For example, at a width of 200 the buttons take 72 on the left and 90 on the right, leaving
    // 38; after the 10 and 20 insets the name is 8 wide.
    auto area = getLocalBounds();
    previousButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    nextButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    browserButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    tooltipButton.setBounds (take (area, tooltipButtonWidth, false).translated (0, -tooltipButtonLift));
    saveButton.setBounds (take (area, saveButtonWidth, false).translated (0, -saveButtonLift));
    clearButton.setBounds (take (area, clearButtonWidth, false).reduced (clearButtonInset).translated (0, -clearButtonLift));

    // The insets are clamped like the buttons, so the text area never gets a negative width.
    const int left = juce::jmin (textLeftInset, area.getWidth());
    area.removeFromLeft (left);
    area.removeFromRight (juce::jmin (textRightInset, area.getWidth()));
    textArea = area.translated (0, textDrop);
}

juce::Font PresetCombo::getNameFont() const
{
    const auto name = currentPreset.getPresetName().toString();
    const auto available = (float) textArea.getWidth();
    auto nameFont = font;

    // Width grows with the size (the kerning is a share of it too), so the first guess is close; the loop
    // takes off what rounding in the glyph metrics leaves.
    if (const auto width = nameFont.getStringWidthFloat (name); width > available && width > 0.0f)
    {
        const auto fullSize = font.getHeightInPoints();
        auto size = juce::jmax (smallestNamePointHeight, fullSize * available / width);
        nameFont = font.withPointHeight (size);
        // Steps down a quarter point at a time until the name fits or the floor is reached.
        while (size > smallestNamePointHeight && nameFont.getStringWidthFloat (name) > available)
        {
            size = juce::jmax (smallestNamePointHeight, size - 0.25f);
            nameFont = font.withPointHeight (size);
        }
    }
    return nameFont;
}

juce::GlyphArrangement PresetCombo::layOutName() const
{
    const auto nameFont = getNameFont();
    const auto available = (float) textArea.getWidth();

    // A smaller name stays centred on the line of the full-size one.
    const auto drop = juce::jmax (0.0f, (font.getHeight() - nameFont.getHeight()) * 0.5f);
    juce::GlyphArrangement glyphs;
    // One line at a horizontal scale of 1.0, so a name that is still too wide is cut with an
    // ellipsis, never squeezed.
    glyphs.addFittedText (nameFont, currentPreset.getPresetName().toString(), (float) textArea.getX(),
                          (float) textArea.getY() + drop, available, juce::jmax (0.0f, (float) textArea.getHeight() - drop),
                          juce::Justification::centredTop, 1, 1.0f);
    return glyphs;
}

void PresetCombo::paint (juce::Graphics& g)
{
    g.setColour (colors::mainControl);
    layOutName().draw (g);

    // A one-pixel line along the bottom edge, drawn only while the pointer is over the bar.
    if (hovered)
    {
        g.setColour (colors::mainControl.withMultipliedAlpha (underlineAlpha));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}
