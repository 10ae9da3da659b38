#pragma once

#include "widgets/RLottieComponent.h"
#include "widgets/RLottieManager.h"

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PluginAudioProcessor;

// One explanation box of the tutorial.
struct OnboardStepData
{
    int id;
    juce::String title;
    juce::String text;
    std::optional<juce::String> animation; // the Lottie JSON text, when the step has one
    juce::Rectangle<int> box;              // in the inner editor component's coordinates
};

extern const OnboardStepData STEP_1;
extern const std::array<OnboardStepData, 21> ONBOARDING_STEPS;

// Forward or backward arrow of a step; its text is a name only, the picture is drawn.
class OnboardingArrowButton : public juce::TextButton
{
public:
    OnboardingArrowButton (juce::String text, bool isNext);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Image picture;
};

// One box: title, text, step label and its buttons, over a drop shadow. Its bounds include the
// shadow's margins around the box.
class OnboardingStep : public juce::Component
{
public:
    // The box's close cross.
    class ExitButton : public juce::Button
    {
    public:
        ExitButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void resized() override {}
    };

    // Margins of the step's bounds around its box (the shadow's room).
    static constexpr int sideMargin = 24;
    static constexpr int topMargin = 16;
    static constexpr int bottomMargin = 34;
    static constexpr int exitBottomMargin = 16;

    OnboardingStep (int id, juce::String title, juce::String text, std::optional<juce::String> animation,
                    juce::Rectangle<int> box);
    ~OnboardingStep() override;

    void setLast();
    void setExit();

    // The box grown, where needed, to hold the whole title on one line and the whole text above
    // the animation (or above the button row of a step without one).
    juce::Rectangle<int> fittedBox() const;
    // The box as it is shown: fitted and placed clear of the controls the step talks about. The
    // table's box until the panel places it.
    juce::Rectangle<int> getShownBox() const noexcept { return shownBox; }
    void setShownBox (juce::Rectangle<int> r) noexcept { shownBox = r; }
    // The step's bounds around a box: the box with the shadow's margins.
    juce::Rectangle<int> boundsFor (juce::Rectangle<int> shown) const;
    // Where the text's lines end, as offsets below the box's top and right of its left edge, for
    // a box of the given width; drawn with the font the step draws with.
    static juce::Rectangle<float> textExtent (const juce::String& text, int boxWidth);
    static float titleWidth (const juce::String& title);
    // The fonts the box draws its title and its text with.
    static const juce::Font& getTitleFont();
    static const juce::Font& getTextFont();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void drawStep (juce::Graphics& g);
    // The box and its shadow take clicks, except where the shadow lies over a control of the step.
    bool hitTest (int x, int y) override;
    // The step's controls in its own coordinates.
    void setControlsUnderMargin (std::vector<juce::Rectangle<int>> controls) { controlsUnderMargin = std::move (controls); }

    std::function<void()> onNext, onPrevious;
    std::function<void()> onClose, onExit, onCancel;
    std::function<void()> onRepeat;

    int getId() const noexcept { return id; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }
    const std::optional<juce::String>& getAnimation() const noexcept { return animation; }
    juce::Rectangle<int> getBox() const noexcept { return box; }
    bool isLastStep() const noexcept { return isLast; }
    bool isExitStep() const noexcept { return isExit; }
    // "Step n" under the box, or empty for the last step and the exit confirmation.
    juce::String getStepLabel() const;
    juce::Rectangle<float> getDrawnBox() const;

    OnboardingArrowButton& getNextButton() noexcept { return nextButton; }
    OnboardingArrowButton& getPrevButton() noexcept { return prevButton; }
    ExitButton& getExitButton() noexcept { return exitButton; }
    juce::ToggleButton& getCloseButton() noexcept { return closeButton; }
    juce::ToggleButton& getExitConfirmButton() noexcept { return exitConfirmButton; }
    juce::ToggleButton& getCancelButton() noexcept { return cancelButton; }
    juce::ToggleButton& getRepeatButton() noexcept { return repeatButton; }

private:
    int id;
    juce::String text;
    juce::String title;
    std::optional<juce::String> animation;
    juce::Rectangle<int> box;
    juce::Rectangle<int> shownBox { box };
    std::vector<juce::Rectangle<int>> controlsUnderMargin;
    bool isLast = false;
    bool isExit = false;
    int margin = 20;
    OnboardingArrowButton nextButton { "Next", true };
    OnboardingArrowButton prevButton { "Prev", false };
    ExitButton exitButton;
    juce::ToggleButton closeButton;
    juce::ToggleButton exitConfirmButton;
    juce::ToggleButton cancelButton;
    juce::ToggleButton repeatButton;
    juce::Image shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnboardingStep)
};

// The tutorial: a transparent layer over the whole editor that shows one step at a time and
// marks the shown box in the processor for the visualiser's blur. It takes no clicks itself, so
// the editor outside the box stays usable.
class OnboardingPanel : public juce::Component
{
public:
    static constexpr int animationWidth = 276;
    static constexpr int animationHeight = 141;

    explicit OnboardingPanel (PluginAudioProcessor& processor);
    ~OnboardingPanel() override;

    void initializeSteps();
    void incrementStep();
    void decrementStep();
    void resetStep();
    void startLottie();

    void paint (juce::Graphics&) override {}
    void resized() override;

    int getCurrentStep() const noexcept { return currentStep; }
    int getNumSteps() const noexcept { return static_cast<int> (steps.size()); }
    OnboardingStep& getStep (int index) { return *steps[static_cast<size_t> (index)]; }
    OnboardingStep& getExitStep() { return *exitStep; }
    RLottieComponent* getLottieComponent() const noexcept { return lottieComponent.get(); }

    // Where an animation sits inside a step's box.
    static juce::Rectangle<int> animationBoundsFor (juce::Rectangle<int> box);

    // The position for a box nearest to where it is wanted (same size), inside `area`, that
    // overlaps none of `controls`; where no position clears them all, the one that covers the
    // least of them.
    static juce::Rectangle<int> placeBox (juce::Rectangle<int> wanted, juce::Rectangle<int> area,
                                          const std::vector<juce::Rectangle<int>>& controls);

    // The rectangles, in this panel's coordinates, of the controls a step talks about and must
    // leave uncovered. Unset, every box stays where the table puts it.
    std::function<std::vector<juce::Rectangle<int>> (int step)> controlsOfStep;
    // Places every box again (the controls may have moved, opened or closed); the editor calls it
    // on its timer.
    void updatePlacement();

    // The table step on screen, or -1 while the panel is hidden or asks whether to exit.
    int getShownStep() const noexcept;
    // Called whenever the step on screen changes.
    std::function<void (int step)> onShownStepChanged;

    // Whether a step names a slider by its number.
    static bool namesASlider (int step);

    void visibilityChanged() override;

private:
    PluginAudioProcessor& processor;
    // Declared before anything that holds an animation, so every animation is released while the
    // player binding still exists.
    RLottieManager lottieManager;
    std::vector<std::unique_ptr<OnboardingStep>> steps;
    std::unique_ptr<OnboardingStep> exitStep;
    int currentStep = 0;
    std::unique_ptr<RLottieComponent> lottieComponent;
    int reportedStep = -1;

    void removeAnimation();
    void closeTutorial();
    void showExitConfirmation();
    void returnFromConfirmation();
    void writeBlur (juce::Rectangle<int> box);
    void clearBlur();
    // Places the step's box clear of its controls. With `keepWhereClear`, a box that already lies
    // inside the panel and covers none of them stays where it is.
    void layOutStep (OnboardingStep& step, bool keepWhereClear = false);
    void reportShownStep();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnboardingPanel)
};
