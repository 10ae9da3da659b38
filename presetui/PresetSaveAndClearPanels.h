#pragma once

// The save and clear panels: which parts of the state a save keeps or a clear resets.

#include <JuceHeader.h>

#include "presets/KinoraPresetManager.h"
#include "presets/PresetManager.h"
#include "widgets/Scalable.h"

#include <atomic>
#include <functional>

/** What the save and clear panels share: a title, the two toggles that choose the parts of the
    state the action covers, the action button and "Cancel". The toggles' sum (effect mapping 4,
    path and cursor 2) goes into one of the preset manager's flags on every click of a toggle, at
    construction (both off: 0) and on every show and hide (both on again: 6). A shown panel takes
    the keyboard, so that Escape closes it as "Cancel" does and Return acts as the action button. */
class PresetPartsPanel : public juce::Component,
                         public Scalable
{
public:
    // Layout in the panel's unscaled pixels; the inner sizes follow the scale factor.
    static constexpr int panelMargin = 20;
    static constexpr float panelCornerSize = 4.0f;
    static constexpr int sideInset = 28, verticalInset = 20, bottomTrim = 8;
    static constexpr int titleHeight = 20, stripGap = 20, toggleRowHeight = 20;
    static constexpr int buttonRowHeight = 24, buttonWidth = 72, buttonGap = 10;

    ~PresetPartsPanel() override;

    /** Effect Mapping × 4 + Path & Cursor × 2. */
    KinoraPresetManager::PresetTypeFlags getChosenFlags() const;

    juce::Label& getTitle() noexcept { return title; }
    juce::ToggleButton& getEffectMappingToggle() noexcept { return effectMappingToggle; }
    juce::ToggleButton& getPathToggle() noexcept { return pathToggle; }
    juce::ToggleButton& getActionButton() noexcept { return actionButton; }
    juce::ToggleButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    // Escape hides the panel, as "Cancel" does; Return clicks the action button.
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    using FlagsMember = std::atomic<KinoraPresetManager::PresetTypeFlags> KinoraPresetManager::*;

    PresetPartsPanel (PresetManager& presetManager, const juce::String& titleText, const juce::String& actionText,
                      FlagsMember flagsWritten);

    /** Runs on every show and hide before the toggles are switched back on. */
    virtual void aboutToReset() {}
    /** Gives a shown panel the keyboard: the panel itself, or the field to type into. */
    virtual void takeKeyboard() { grabKeyboardFocus(); }
    /** Takes the strips between the title and the toggle row (the save panel's name editor). */
    virtual void layOutAboveToggles (juce::Rectangle<int>&) {}
    /** Takes what is left between the toggle row and the button row. */
    virtual void layOutAboveButtons (juce::Rectangle<int>) {}
    virtual void actionClicked() = 0;

    /** A size of the layout at the current scale factor, truncated. */
    int scaled (int size) const noexcept { return (int) ((float) size * getScaleFactor()); }

    void writeFlags();

    KinoraPresetManager* presetManager = nullptr;
    PresetManager& library;

private:
    FlagsMember flagsWritten;
    juce::Label title;
    juce::ToggleButton effectMappingToggle, pathToggle, actionButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPartsPanel)
};

//==============================================================================
/** A question over a preset panel, in the panels' look: a title, the question, the action button
    and "Cancel". It covers the panel that asks, takes the keyboard while shown (Return answers
    with the action, Escape as "Cancel" does) and hides once answered. */
class PresetQuestionPanel : public juce::Component,
                            public Scalable
{
public:
    PresetQuestionPanel (const juce::String& titleText, const juce::String& actionText);
    ~PresetQuestionPanel() override;

    /** Shows the question; the answer (true: the action) comes once, when a button or key gives
        it. A question asked again replaces one still open, which then gets no answer. */
    void ask (const juce::String& question, std::function<void (bool)> answer);
    /** Hides it without an answer. */
    void dismiss();

    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getQuestion() noexcept { return question; }
    juce::ToggleButton& getActionButton() noexcept { return actionButton; }
    juce::ToggleButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void answerWith (bool action);
    int scaled (int size) const noexcept { return (int) ((float) size * getScaleFactor()); }

    juce::Label title, question;
    juce::ToggleButton actionButton, cancelButton;
    std::function<void (bool)> pendingAnswer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuestionPanel)
};

//==============================================================================
/** Saves the current settings as a user preset under the typed name, keeping the parts the toggles
    choose. Every show fills in the current preset's name, selected, and puts the keyboard in the
    name field, where Return saves. A save that would replace a user preset of that name (of any
    type) asks first; a refused or failed save keeps the panel open and says why; a save that
    worked hides it. */
class PresetSaveWindow : public PresetPartsPanel
{
public:
    static constexpr int nameEditorHeight = 36;
    static constexpr float placeholderAlpha = 0.3f;

    /** Asks whether to replace existing presets, with the text to show; calls back with the answer
        (true: replace). The answer may come later, or never. */
    using ReplaceQuestion = std::function<void (const juce::String& message, std::function<void (bool)> answer)>;

    explicit PresetSaveWindow (PresetManager& presetManager);
    ~PresetSaveWindow() override;

    /** The preset manager's save with the typed name, when there is one; true when it was saved. */
    bool savePreset() const;

    /** The user presets that a save under this name would replace, any type. */
    juce::Array<juce::File> findPresetsReplacedBy (const juce::String& typedName) const;

    /** Null (the default): the panel's own question, "Replace" or "Cancel", over the panel. */
    void setReplaceQuestion (ReplaceQuestion question);

    /** The question asked before replacing presets (hidden until then). */
    PresetQuestionPanel& getReplaceQuestionPanel() noexcept { return replaceQuestion; }

    /** The name field: it exists only while the panel is visible, null otherwise. A live field keeps
        JUCE's caret timers and a desktop-wide pointer poll running, so a closed panel holds none. */
    juce::TextEditor* getNameEditor() noexcept { return nameEditor.get(); }
    /** Why the last save was refused or failed; empty otherwise. */
    juce::String getMessage() const { return messageLabel.getText(); }

    void resized() override;

private:
    void aboutToReset() override;
    void takeKeyboard() override;
    void layOutAboveToggles (juce::Rectangle<int>&) override;
    void layOutAboveButtons (juce::Rectangle<int>) override;
    void actionClicked() override;

    void createNameEditor();
    void saveAs (const juce::String& typedName, KinoraPresetManager::PresetTypeFlags flags);
    void showMessage (const juce::String& text);

    ReplaceQuestion askToReplace;
    juce::Label messageLabel;
    std::unique_ptr<juce::TextEditor> nameEditor;
    juce::Rectangle<int> nameEditorArea;
    PresetQuestionPanel replaceQuestion { "Replace Preset", "Replace" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSaveWindow)
};

//==============================================================================
/** Clears the settings back to the initial preset: the parts the toggles choose. */
class PresetInitWindow : public PresetPartsPanel
{
public:
    explicit PresetInitWindow (PresetManager& presetManager);

private:
    void actionClicked() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInitWindow)
};
