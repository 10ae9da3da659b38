#pragma once

#include "editor/RLottieComponent.h"
#include "editor/RLottieManager.h"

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

    void paint (juce::Graphics& g) override;
    void resized() override;
    void drawStep (juce::Graphics& g);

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

private:
    PluginAudioProcessor& processor;
    // Declared before anything that holds an animation, so every animation is released while the
    // player binding still exists.
    RLottieManager lottieManager;
    std::vector<std::unique_ptr<OnboardingStep>> steps;
    std::unique_ptr<OnboardingStep> exitStep;
    int currentStep = 0;
    std::unique_ptr<RLottieComponent> lottieComponent;

    void removeAnimation();
    void closeTutorial();
    void showExitConfirmation();
    void returnFromConfirmation();
    void writeBlur (juce::Rectangle<int> box);
    void clearBlur();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnboardingPanel)
};
