/*
 * Shared code for the save and clear panels, plus the question panel that can cover the save
 * panel. PresetPartsPanel writes the toggles' sum into one atomic member of a KinoraPresetManager,
 * chosen by the subclass: saveFlags for saving, loadFlags for clearing. It writes on each toggle
 * click, at construction, and on each show and hide. On a show or hide, visibilityChanged first
 * lets the subclass reset through aboutToReset, then turns both toggles on, then gives a showing
 * panel the keyboard. The save panel checks the name and looks for user files it would replace. It
 * asks through either an outside callback or its own question panel, then saves with the flags
 * captured at the click.
 */
#include "presetui/PresetSaveAndClearPanels.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

#include <utility>

// presetManager comes from a dynamic_cast, so it is null when the manager is not a
// KinoraPresetManager; every use checks it, and then no flags are written and Clear only hides the
// panel.
PresetPartsPanel::PresetPartsPanel (PresetManager& manager, const juce::String& titleText, const juce::String& actionText,
                                    FlagsMember flags)
    : presetManager (dynamic_cast<KinoraPresetManager*> (&manager)),
      library (manager),
      flagsWritten (flags)
{
    // The action and cancel buttons are ToggleButtons used as push buttons, so a click must not
    // latch them on.
    for (auto* button : { &actionButton, &cancelButton })
        button->setClickingTogglesState (false);
    for (auto* toggle : { &effectMappingToggle, &pathToggle })
    {
        toggle->setClickingTogglesState (true);
        toggle->getProperties().set (sPresetWindowToggleIdentifier, true);
    }
    actionButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    actionButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    cancelButton.getProperties().set (zod::gui::sBordersIdentifier, true);

    title.setFont (getH1Font());
    title.setJustificationType (juce::Justification::topLeft);
    title.setBorderSize ({});
    title.setColour (juce::Label::textColourId, colors::mainControl);

    for (auto* child : std::initializer_list<juce::Component*> { &title, &effectMappingToggle, &pathToggle, &actionButton, &cancelButton })
        addAndMakeVisible (child);

    actionButton.setButtonText (actionText);
    cancelButton.setButtonText ("Cancel");
    effectMappingToggle.setButtonText ("Effect Mapping");
    pathToggle.setButtonText ("Path & Cursor");
    title.setText (titleText, juce::dontSendNotification);

    actionButton.onClick = [this] { actionClicked(); };
    cancelButton.onClick = [this] { setVisible (false); };
    setWantsKeyboardFocus (true);
    // Each toggle click writes the flags at once, so the manager's flag follows the toggles while
    // the panel is open.
    for (auto* toggle : { &effectMappingToggle, &pathToggle })
        toggle->onClick = [this] { writeFlags(); };

    // Both toggles are still off: until the first show the flags read 0.
    writeFlags();
}

PresetPartsPanel::~PresetPartsPanel() = default;

KinoraPresetManager::PresetTypeFlags PresetPartsPanel::getChosenFlags() const
{
    // Both on gives 4 + 2 = 6, path only 2, effect mapping only 4, neither 0.
    return (effectMappingToggle.getToggleState() ? KinoraPresetManager::effectMapping : 0)
           + (pathToggle.getToggleState() ? KinoraPresetManager::pathAndCursor : 0);
}

void PresetPartsPanel::writeFlags()
{
    // flagsWritten names the member to store into, so one panel class serves both saveFlags and
    // loadFlags.
    if (presetManager != nullptr)
        (presetManager->*flagsWritten).store (getChosenFlags());
}

void PresetPartsPanel::visibilityChanged()
{
    // The subclass resets first, and on a hide the save panel destroys its name field before the
    // toggles change.
    aboutToReset();
    // sendNotification fires onClick, and so writeFlags, only when the state actually changes; a
    // toggle already on is covered by the call below.
    pathToggle.setToggleState (true, juce::sendNotification);
    effectMappingToggle.setToggleState (true, juce::sendNotification);
    // Once more, for a toggle that was on already.
    writeFlags();

    // visibilityChanged also runs on a hide, and on a show while a parent is still hidden; only an
    // on-screen panel takes focus.
    if (isShowing())
        takeKeyboard();
}

bool PresetPartsPanel::keyPressed (const juce::KeyPress& key)
{
    // The panel takes Escape and Return only while it has focus, which takeKeyboard gives it on
    // show.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        setVisible (false);
        return true;
    }
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        actionClicked();
        return true;
    }
    return false;
}

void PresetPartsPanel::paint (juce::Graphics& g)
{
    g.setColour (colors::whitePresets);
    // The margin around the rounded panel stays unpainted.
    g.fillRoundedRectangle (getLocalBounds().reduced (panelMargin).toFloat(), panelCornerSize);
}

void PresetPartsPanel::resized()
{
    // Each strip is clamped to the height that is left, so a small panel gives later strips less
    // or zero height instead of negative bounds; 30 pixels left and 36 asked gives 30 and leaves
    // nothing.
    const auto take = [] (juce::Rectangle<int>& area, int size, bool fromTop)
    {
        size = juce::jmin (size, area.getHeight());
        return fromTop ? area.removeFromTop (size) : area.removeFromBottom (size);
    };

    const auto panel = getLocalBounds().reduced (panelMargin);
    // The margin is not scaled, the insets are: at scale 1.5, sideInset 28 becomes 42.
    auto content = panel.reduced (scaled (sideInset), scaled (verticalInset));
    // The bottom trim is cut first so the button row taken later sits just above it.
    take (content, scaled (bottomTrim), false);

    title.setBounds (take (content, scaled (titleHeight), true));
    take (content, scaled (stripGap), true);

    layOutAboveToggles (content);

    // The path toggle gets the left half, rounded down: a 301-pixel row gives 150 to path and 151
    // to effect mapping.
    auto toggles = take (content, scaled (toggleRowHeight), true);
    pathToggle.setBounds (toggles.removeFromLeft (toggles.getWidth() / 2));
    effectMappingToggle.setBounds (toggles);

    // Buttons fill from the right: Cancel at the edge, then the gap, then the action button; each
    // is clamped to the width left.
    auto buttons = take (content, scaled (buttonRowHeight), false);
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (buttonWidth), buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (scaled (buttonGap), buttons.getWidth()));
    actionButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (buttonWidth), buttons.getWidth())));

    // Whatever lies between the toggle row and the button row goes to the subclass, the save
    // panel's message.
    layOutAboveButtons (content);
}

//==============================================================================
PresetQuestionPanel::PresetQuestionPanel (const juce::String& titleText, const juce::String& actionText)
{
    for (auto* button : { &actionButton, &cancelButton })
    {
        button->setClickingTogglesState (false);
        button->getProperties().set (zod::gui::sBordersIdentifier, true);
    }
    actionButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    actionButton.setButtonText (actionText);
    cancelButton.setButtonText ("Cancel");
    actionButton.onClick = [this] { answerWith (true); };
    cancelButton.onClick = [this] { answerWith (false); };

    title.setFont (getH1Font());
    title.setJustificationType (juce::Justification::topLeft);
    title.setBorderSize ({});
    title.setColour (juce::Label::textColourId, colors::mainControl);
    title.setText (titleText, juce::dontSendNotification);

    question.setFont (getLabelsFont());
    question.setJustificationType (juce::Justification::topLeft);
    question.setMinimumHorizontalScale (1.0f);
    question.setBorderSize ({});
    question.setColour (juce::Label::textColourId, colors::mainControl);

    for (auto* child : std::initializer_list<juce::Component*> { &title, &question, &actionButton, &cancelButton })
        addAndMakeVisible (child);
    setWantsKeyboardFocus (true);
    // The panel starts hidden; ask shows it.
    setVisible (false);
}

PresetQuestionPanel::~PresetQuestionPanel() = default;

void PresetQuestionPanel::ask (const juce::String& text, std::function<void (bool)> answer)
{
    // A question still open loses its callback here without it being called.
    pendingAnswer = std::move (answer);
    question.setText (text, juce::dontSendNotification);
    setVisible (true);
    // The panel is raised above its siblings without taking focus; focus is taken next, only if it
    // is on screen.
    toFront (false);
    if (isShowing())
        grabKeyboardFocus();
}

void PresetQuestionPanel::dismiss()
{
    // Dropping the callback means a later key or click has nothing to answer.
    pendingAnswer = nullptr;
    setVisible (false);
}

void PresetQuestionPanel::answerWith (bool action)
{
    // Once: the answer may hide and reset the panel that asked.
    auto answer = std::exchange (pendingAnswer, nullptr);
    // The panel hides before the answer runs, so an answer that asks again leaves the new question
    // shown.
    setVisible (false);
    if (answer != nullptr)
        answer (action);
}

bool PresetQuestionPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) || key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        // Return answers true (the action); Escape answers false.
        answerWith (key == juce::KeyPress (juce::KeyPress::returnKey));
        return true;
    }
    return false;
}

void PresetQuestionPanel::paint (juce::Graphics& g)
{
    g.setColour (colors::whitePresets);
    // The same margin and corner as the parts panel, so the question lines up with the panel it
    // covers.
    g.fillRoundedRectangle (getLocalBounds().reduced (PresetPartsPanel::panelMargin).toFloat(), PresetPartsPanel::panelCornerSize);
}

void PresetQuestionPanel::resized()
{
    using Panel = PresetPartsPanel;
    const auto take = [] (juce::Rectangle<int>& area, int size, bool fromTop)
    {
        size = juce::jmin (size, area.getHeight());
        return fromTop ? area.removeFromTop (size) : area.removeFromBottom (size);
    };

    // The same insets as the parts panel put the title and buttons where the panel beneath has its
    // own.
    auto content = getLocalBounds().reduced (Panel::panelMargin).reduced (scaled (Panel::sideInset), scaled (Panel::verticalInset));
    take (content, scaled (Panel::bottomTrim), false);
    title.setBounds (take (content, scaled (Panel::titleHeight), true));
    take (content, scaled (Panel::stripGap), true);

    // The buttons where the panel beneath has its own.
    auto buttons = take (content, scaled (Panel::buttonRowHeight), false);
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (Panel::buttonWidth), buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (scaled (Panel::buttonGap), buttons.getWidth()));
    actionButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (Panel::buttonWidth), buttons.getWidth())));

    // A gap above the buttons; the rest of the content is the question's text.
    take (content, scaled (Panel::stripGap), false);
    question.setBounds (content);
}

//==============================================================================
PresetSaveWindow::PresetSaveWindow (PresetManager& manager)
    : PresetPartsPanel (manager, "Save Preset", "Save", &KinoraPresetManager::saveFlags)
{
    addAndMakeVisible (messageLabel);
    messageLabel.setFont (getLabelsFont());
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setBorderSize ({});
    // Refusal and failure messages use the warning colour.
    messageLabel.setColour (juce::Label::textColourId, colors::sidebarOrange);
    // Over everything the panel holds, its name field included.
    addChildComponent (replaceQuestion);
}

void PresetSaveWindow::resized()
{
    PresetPartsPanel::resized();
    // The question covers the whole window, margin included, not just the inner panel.
    replaceQuestion.setBounds (getLocalBounds());
}

void PresetSaveWindow::takeKeyboard()
{
    // Without a field, which happens while the panel is hidden, the panel itself takes the
    // keyboard.
    if (nameEditor == nullptr)
    {
        grabKeyboardFocus();
        return;
    }
    // Typing replaces the name shown.
    nameEditor->grabKeyboardFocus();
    nameEditor->selectAll();
}

void PresetSaveWindow::createNameEditor()
{
    // The field is created only while the panel is visible; aboutToReset destroys it on hide.
    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setFont (getLabelsFont());
    nameEditor->setJustification (juce::Justification::centredLeft);
    nameEditor->setTextToShowWhenEmpty ("Preset Name", colors::mainControl.withAlpha (placeholderAlpha));
    nameEditor->setColour (juce::TextEditor::outlineColourId, colors::greyLinesButtons);
    nameEditor->setBounds (nameEditorArea);
    // A message about the last name goes once the name changes.
    nameEditor->onTextChange = [this] { showMessage ({}); };
    // The field keeps Return and Escape to itself: there they save and close too. Either may
    // close the panel, which deletes the field, so they act once the field's own handler has
    // returned.
    nameEditor->onReturnKey = [this]
    {
        // SafePointer makes a deleted window a no-op; the isVisible check keeps a Return queued
        // after the panel closed from saving.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetSaveWindow> (this)]
        {
            if (safe != nullptr && safe->isVisible())
                safe->actionClicked();
        });
    };
    nameEditor->onEscapeKey = [this]
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetSaveWindow> (this)]
        {
            if (safe != nullptr)
                safe->setVisible (false);
        });
    };
    // Bounds were set from nameEditorArea above, so a field made after the last resized still sits
    // in its strip.
    addAndMakeVisible (*nameEditor);
}

PresetSaveWindow::~PresetSaveWindow() = default;

void PresetSaveWindow::setReplaceQuestion (ReplaceQuestion question)
{
    askToReplace = std::move (question);
}

bool PresetSaveWindow::savePreset() const
{
    const auto name = nameEditor != nullptr ? nameEditor->getText() : juce::String();
    // An empty name returns false without calling the library.
    return name.isNotEmpty() && library.savePreset (name);
}

juce::Array<juce::File> PresetSaveWindow::findPresetsReplacedBy (const juce::String& typedName) const
{
    juce::Array<juce::File> found;
    // Lookups use the sanitised name; one that sanitises to nothing matches no files.
    const auto name = PresetManager::sanitisePresetName (typedName);
    if (name.isEmpty())
        return found;

    const auto userFolder = library.getPresetFolder().getChildFile (PresetManager::UserCat.toString());
    // One name can exist under each of the three types, so up to three files come back.
    for (auto* extension : { ".kva", ".kve", ".kvp" })
    {
        const auto file = userFolder.getChildFile (name + extension);
        // A name that resolves outside the user folder itself, for example into a subfolder, is
        // not counted.
        if (file.getParentDirectory() == userFolder && file.existsAsFile())
            found.add (file);
    }
    return found;
}

void PresetSaveWindow::actionClicked()
{
    const auto typed = nameEditor != nullptr ? nameEditor->getText() : juce::String();
    // Validity is checked on the sanitised name, but the message quotes the trimmed text: typing "
    // " gives "Type a name for the preset."
    if (PresetManager::sanitisePresetName (typed).isEmpty())
    {
        showMessage (typed.trim().isEmpty() ? juce::String ("Type a name for the preset.")
                                            : "\"" + typed.trim() + "\" cannot be a preset name.");
        return;
    }

    // The flags are captured now, because the panel may be reset before a replace answer arrives.
    const auto flags = getChosenFlags();
    const auto replaced = findPresetsReplacedBy (typed);
    if (replaced.isEmpty())
    {
        saveAs (typed, flags);
        return;
    }

    juce::StringArray names;
    for (const auto& file : replaced)
        names.add (file.getFileName());
    // For example: "User" already holds Lead.kva, Lead.kvp. Replace it with the current settings?
    const auto message = "\"User\" already holds " + names.joinIntoString (", ") + ". Replace it with the current settings?";

    // The name and flags are captured by value; SafePointer makes an answer after the window is
    // deleted do nothing.
    auto answer = [safe = juce::Component::SafePointer<PresetSaveWindow> (this), typed, flags] (bool replace)
    {
        if (safe != nullptr && replace)
            safe->saveAs (typed, flags);
    };
    // An outside question takes over when one was set, and its answer may come later or never.
    if (askToReplace != nullptr)
    {
        askToReplace (message, std::move (answer));
        return;
    }

    replaceQuestion.ask (message, [safe = juce::Component::SafePointer<PresetSaveWindow> (this), answer] (bool replace)
    {
        answer (replace);
        // Not replaced: the name is there to change.
        if (safe != nullptr && ! replace && safe->isShowing())
            safe->takeKeyboard();
    });
}

void PresetSaveWindow::saveAs (const juce::String& typedName, KinoraPresetManager::PresetTypeFlags flags)
{
    // What the toggles said when Save was clicked, even if the panel was reset since.
    if (presetManager != nullptr)
        presetManager->saveFlags = flags;

    if (library.savePreset (typedName))
    {
        // Hiding runs visibilityChanged, which destroys the name field and turns both toggles back
        // on.
        setVisible (false);
        return;
    }

    // After a failed save, the manager's flag goes back to what the toggles show now.
    writeFlags();
    showMessage ("Could not save \"" + PresetManager::sanitisePresetName (typedName) + "\".");
}

void PresetSaveWindow::showMessage (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
}

void PresetSaveWindow::aboutToReset()
{
    // A question left open belongs to the name as it was: a new show starts without it.
    replaceQuestion.dismiss();
    showMessage ({});
    // A hidden panel holds no field, so no caret timer or pointer poll runs.
    if (! isVisible())
    {
        nameEditor.reset();
        return;
    }

    if (nameEditor == nullptr)
        createNameEditor();
    // The field shows the current preset's name; takeKeyboard then selects it, and the change
    // notification clears any message.
    nameEditor->setText (library.getCurrentPreset().getPresetName().toString(), true);
}

void PresetSaveWindow::layOutAboveToggles (juce::Rectangle<int>& content)
{
    // The strip is remembered so a field created after this layout gets the same bounds.
    nameEditorArea = content.removeFromTop (juce::jmin (scaled (nameEditorHeight), content.getHeight()));
    if (nameEditor != nullptr)
        nameEditor->setBounds (nameEditorArea);
    content.removeFromTop (juce::jmin (scaled (stripGap), content.getHeight()));
}

void PresetSaveWindow::layOutAboveButtons (juce::Rectangle<int> area)
{
    messageLabel.setBounds (area);
}

//==============================================================================
PresetInitWindow::PresetInitWindow (PresetManager& manager)
    : PresetPartsPanel (manager, "Clear Preset", "Clear", &KinoraPresetManager::loadFlags)
{
}

void PresetInitWindow::actionClicked()
{
    // The reset runs first, then the panel hides, whether or not there is a manager.
    if (presetManager != nullptr)
        presetManager->initState();
    setVisible (false);
}
