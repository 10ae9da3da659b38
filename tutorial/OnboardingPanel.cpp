/*
 * Runs a step-by-step tutorial overlay: each of the 21 step records becomes a hidden
 * OnboardingStep child, and OnboardingPanel shows one at a time, moving between them through the
 * callbacks the steps' buttons fire. Each step sizes its card to fit its title and wrapped text
 * (fittedBox). The panel then places that card clear of the rectangles controlsOfStep reports for
 * the step (placeBox), and sets the step's component to the card grown by its shadow margins. A
 * step with an animation gets an RLottieComponent placed inside its card. On step changes the
 * shown card is written to the processor's overlayBounds, and the shown step index, or -1, goes to
 * onShownStepChanged only when it differs from the last value reported.
 */
#include "tutorial/OnboardingPanel.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "plugin/PluginProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace
{
// Reads exactly size bytes of an embedded resource as UTF-8 text; startLottie passes these strings
// to the lottie component.
juce::String animation (const char* data, int size)
{
    return juce::String::fromUTF8 (data, size);
}

// Box geometry, in a step's own coordinates (W x H its size).
constexpr float boxCorner = 6.0f;
// Opaque: nothing under a box (the bottom row's knobs, the eye) shows through its text.
constexpr float boxFillAlpha = 1.0f;
// Height of the one-line strip the title is drawn in, at the top of the content.
constexpr int titleHeight = 23;
constexpr int textBaselineOffset = 43;    // first text baseline below the content's top
constexpr int buttonRowHeight = 30;
constexpr int buttonInset = 3;            // buttons sit this far below the row's top
// Side of each arrow button, and also the height of the wide Close, Repeat, Cancel and Exit
// buttons.
constexpr int arrowSize = 24;
// Two wide buttons stand side by side against the content's right edge: the right one starts at
// right - 74, the other at right - 74 - 10 - 74 = right - 158.
constexpr int wideButtonWidth = 74;
constexpr int wideButtonGap = 10;
constexpr int crossSize = 12;
constexpr int crossFromRight = 44;        // the cross's x is W minus this
constexpr int crossTop = 24;
// Size of the "Step N" label, which is centred in the button row between the two arrows.
constexpr float labelWidth = 219.0f;
constexpr float labelHeight = 29.0f;
constexpr float fontHeight = 14.0f;
constexpr float textKerning = 0.02f;

// Where an animation goes inside its box: this much of the box stays clear above and below it.
constexpr int animationTopClearance = 43;
// With these values, a card 341 high leaves 341 - 43 - 70 = 228 rows for its animation.
constexpr int animationBottomClearance = 70;

// Inside the box: the content's inset, and the first text baseline below the box's top.
constexpr int contentInset = 20;
// 20 + 43 = 63 below the card's top.
constexpr int firstBaseline = contentInset + textBaselineOffset;
// Room kept between the text's last line and the animation or the button row below it.
constexpr int textClearance = 8;
// From a box's bottom up to its button row.
constexpr int buttonRowFromBottom = buttonRowHeight + contentInset;

// Card of the exit confirmation. resized puts it here as is, without placing it around any
// controls.
const juce::Rectangle<int> exitBox { 66, 509, 318, 178 };

// Built once on first use and kept for the program's lifetime, so callers may hold on to the
// returned reference.
const juce::Font& titleFont()
{
    static const juce::Font font = getInterBoldItalic().withPointHeight (fontHeight);
    return font;
}

const juce::Font& textFont()
{
    static const juce::Font font = getInterMedium().withPointHeight (fontHeight).withExtraKerningFactor (textKerning);
    return font;
}

// An empty std::function would throw std::bad_function_call if called, so a button whose handler
// was never assigned does nothing.
void callIfSet (const std::function<void()>& f)
{
    if (f)
        f();
}
} // namespace

// A step record holds id, title, text, optional animation text, and the card wanted for it as x,
// y, width, height in panel coordinates. Each id equals its index in ONBOARDING_STEPS, which
// namesASlider and the "Step N" label depend on.
const OnboardStepData STEP_1 { 0, "Macro Sliders",
                               "Kinora Vastel features 6 sliders that extend outwards from the centre.",
                               std::nullopt, { 66, 509, 318, 164 } };

// Ids run from 0 to 20, and initializeSteps turns id 20 into the final card. Cards with an
// animation are given 325 to 341 rows against 164 for the others; fittedBox can still grow any of
// them.
const std::array<OnboardStepData, 21> ONBOARDING_STEPS { {
    STEP_1,
    OnboardStepData { 1, "Macro Sliders (cont.)",
                      "Effect parameters are mapped to and controlled by each slider.",
                      std::nullopt, { 66, 509, 318, 164 } },
    OnboardStepData { 2, "The Magnet",
                      "The magnet moves around a path and attracts the handle of each slider.",
                      std::nullopt, { 66, 509, 318, 164 } },
    OnboardStepData { 3, "Start / Stop",
                      "Click this button to stop the magnet from moving around the path and attach it to your mouse cursor instead.",
                      animation (BinaryData::_01_json, BinaryData::_01_jsonSize), { 66, 332, 318, 341 } },
    OnboardStepData { 4, "Your Turn!",
                      "Move your mouse with the magnet attached, attracting each of the sliders.",
                      std::nullopt, { 66, 509, 318, 164 } },
    OnboardStepData { 5, "Start / Stop (cont.)",
                      "Click the Start / Stop button again to attach the magnet back onto the path and let it continue its journey.",
                      animation (BinaryData::_02_json, BinaryData::_02_jsonSize), { 66, 332, 318, 325 } },
    OnboardStepData { 6, "The ADV Panel - Audio",
                      "Click this icon to open the ADV panel and reveal the effects parameters.",
                      animation (BinaryData::_03_json, BinaryData::_03_jsonSize), { 380, 225, 318, 325 } },
    OnboardStepData { 7, "Parameters",
                      "Hover over assigned parameters to see which slider they are mapped to.",
                      animation (BinaryData::_04_json, BinaryData::_04_jsonSize), { 241, 250, 318, 325 } },
    OnboardStepData { 8, "The ADV Panel - Kinora",
                      "Click this icon to switch pages and reveal the kinora parameters.",
                      animation (BinaryData::_05_json, BinaryData::_05_jsonSize), { 380, 225, 318, 325 } },
    OnboardStepData { 9, "Cursor & Hexagon",
                      "These settings control the behaviour of the magnet and macro sliders.",
                      std::nullopt, { 440, 100, 318, 164 } },
    OnboardStepData { 10, "Path",
                      "You can design a path with points or by recording your mouse movements.",
                      std::nullopt, { 440, 320, 318, 164 } },
    OnboardStepData { 11, "Timeline",
                      "These settings control the timing of the magnet's movement around the path.",
                      std::nullopt, { 440, 460, 318, 164 } },
    OnboardStepData { 12, "Clear Settings",
                      "Click this icon by the top preset bar. Select both 'Path & Cursor' and 'Effect Settings', then click clear.",
                      animation (BinaryData::_06_json, BinaryData::_06_jsonSize), { 66, 400, 318, 325 } },
    OnboardStepData { 13, "Your Turn! - Open the Audio Page",
                      "Navigate to the Audio page of the ADV panel and hover over Length.",
                      animation (BinaryData::_07_json, BinaryData::_07_jsonSize), { 380, 225, 318, 325 } },
    OnboardStepData { 14, "Your Turn! - Assigning Parameters",
                      "Whilst hovering over the Length parameter, click the drag icon and drag and drop it onto the end of Slider 1.",
                      animation (BinaryData::_08_json, BinaryData::_08_jsonSize), { 380, 440, 318, 325 } },
    OnboardStepData { 15, "Your Turn! - Setting Min & Max Values",
                      "By dragging or by typing a value, set the Min and Max values of the slider. Then close the window.",
                      animation (BinaryData::_09_json, BinaryData::_09_jsonSize), { 380, 440, 318, 325 } },
    OnboardStepData { 16, "Your Turn! - Open the Kinora Page",
                      "Navigate to the Kinora page of the ADV panel and go to the Path section and click the 'Add' tool.",
                      animation (BinaryData::_10_json, BinaryData::_10_jsonSize), { 380, 225, 318, 325 } },
    OnboardStepData { 17, "Your Turn! - Draw a Path",
                      "Add the first point in the centre, add the next point at the end of Slider 1 and add a final point back at the start.",
                      animation (BinaryData::_11_json, BinaryData::_11_jsonSize), { 380, 460, 318, 325 } },
    OnboardStepData { 18, "Your Turn! - Playing the Path",
                      "Click either of the play buttons to start the playback. Try adjusting the value of the multiplier to change the duration.",
                      animation (BinaryData::_12_json, BinaryData::_12_jsonSize), { 66, 332, 318, 325 } },
    OnboardStepData { 19, "Your Turn! - Save a Preset",
                      "Click the Save icon in the preset bar. 'Path & Cursor' and 'Effect Mapping' will be selected already. Click 'Save'.",
                      animation (BinaryData::_13_json, BinaryData::_13_jsonSize), { 20, 460, 318, 325 } },
    OnboardStepData { 20, "Tutorial Complete!",
                      "You can choose to close the tutorial or start again from the beginning. You can turn tooltips on/off from the preset bar.",
                      animation (BinaryData::_14_json, BinaryData::_14_jsonSize), { 66, 332, 318, 325 } },
} };

//==============================================================================
OnboardingArrowButton::OnboardingArrowButton (juce::String text, bool isNext)
    : juce::TextButton (text),
      picture (isNext ? juce::ImageCache::getFromMemory (BinaryData::btnsidebarfx_reverse_png,
                                                         BinaryData::btnsidebarfx_reverse_pngSize)
                      : juce::ImageCache::getFromMemory (BinaryData::btnsidebarfx_png, BinaryData::btnsidebarfx_pngSize))
{
}

// Stretches the arrow image over the whole button; the constructor picked the reversed image for a
// next arrow. While hovered or pressed the image is drawn at 0.8 opacity.
void OnboardingArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (highlighted || down)
        g.setOpacity (0.8f);
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
OnboardingStep::ExitButton::ExitButton() : juce::Button ("Exit Button") {}

// Draws an X along the two diagonals of the bounds reduced by 1, so the 2-pixel stroke stays
// inside the button. It is half transparent normally and opaque while hovered.
void OnboardingStep::ExitButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    juce::Path cross;
    cross.addLineSegment ({ r.getBottomLeft(), r.getTopRight() }, 0.0f);
    cross.addLineSegment ({ r.getTopLeft(), r.getBottomRight() }, 0.0f);
    g.setColour (Stylesheet::BG_FILL.withAlpha (highlighted ? 1.0f : 0.5f));
    g.strokePath (cross, juce::PathStrokeType (2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}

//==============================================================================
OnboardingStep::OnboardingStep (int stepId, juce::String stepTitle, juce::String stepText,
                                std::optional<juce::String> stepAnimation, juce::Rectangle<int> stepBox)
    : id (stepId),
      text (std::move (stepText)),
      title (std::move (stepTitle)),
      animation (std::move (stepAnimation)),
      box (stepBox)
{
    // A step with an animation gets the big shadow image and any other step the small one. paint
    // stretches it over the whole component, margins included.
    shadow = animation.has_value()
                 ? juce::ImageCache::getFromMemory (BinaryData::onboarding_big_shadow_png,
                                                    BinaryData::onboarding_big_shadow_pngSize)
                 : juce::ImageCache::getFromMemory (BinaryData::onboarding_small_shadow_png,
                                                    BinaryData::onboarding_small_shadow_pngSize);

    addAndMakeVisible (nextButton);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (exitButton);
    // Each button forwards through callIfSet, so clicks do nothing until the panel assigns onNext
    // and the others.
    nextButton.onClick = [this] { callIfSet (onNext); };
    prevButton.onClick = [this] { callIfSet (onPrevious); };
    exitButton.onClick = [this] { callIfSet (onExit); };
}

OnboardingStep::~OnboardingStep() = default;

// Turns the step into the final card: the arrows hide and bordered Close and Repeat buttons
// appear, with Repeat marked as the action button. resized runs at once because the earlier layout
// placed only the arrows.
void OnboardingStep::setLast()
{
    isLast = true;
    nextButton.setVisible (false);
    prevButton.setVisible (false);

    addAndMakeVisible (closeButton);
    closeButton.setClickingTogglesState (false);
    closeButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    closeButton.setButtonText ("Close");
    closeButton.onClick = [this] { callIfSet (onClose); };

    addAndMakeVisible (repeatButton);
    repeatButton.setClickingTogglesState (false);
    repeatButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    repeatButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    repeatButton.setButtonText ("Repeat");
    repeatButton.onClick = [this] { callIfSet (onRepeat); };

    resized();
}

// Turns the step into the exit confirmation: the arrows and the cross hide, and Cancel (onCancel)
// and Exit take their place. Exit fires onClose, the same handler as the final card's Close.
void OnboardingStep::setExit()
{
    isExit = true;
    nextButton.setVisible (false);
    prevButton.setVisible (false);
    exitButton.setVisible (false);

    addAndMakeVisible (cancelButton);
    cancelButton.setClickingTogglesState (false);
    cancelButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    cancelButton.setButtonText ("Cancel");
    cancelButton.onClick = [this] { callIfSet (onCancel); };

    addAndMakeVisible (exitConfirmButton);
    exitConfirmButton.setClickingTogglesState (false);
    exitConfirmButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    exitConfirmButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    exitConfirmButton.setButtonText ("Exit");
    exitConfirmButton.onClick = [this] { callIfSet (onClose); };

    resized();
}

juce::String OnboardingStep::getStepLabel() const
{
    // The label is one-based: id 0 gives "Step 1" and id 19 gives "Step 20". The final and exit
    // cards get an empty string.
    return isLast || isExit ? juce::String() : "Step " + juce::String (id + 1);
}

// The white card is the component less its shadow margins. Each size is clamped at 0 when the
// component is smaller than its margins.
juce::Rectangle<float> OnboardingStep::getDrawnBox() const
{
    return { static_cast<float> (sideMargin), static_cast<float> (topMargin),
             static_cast<float> (juce::jmax (0, getWidth() - 2 * sideMargin)),
             static_cast<float> (juce::jmax (0, getHeight() - topMargin - bottomMargin)) };
}

// Measures the text wrapped at the content inset and first baseline inside a card boxWidth wide,
// in the card's coordinates. Empty text has no glyphs and yields an empty rectangle, whose bottom
// is 0. fittedBox uses the bottom of the result to size the card.
juce::Rectangle<float> OnboardingStep::textExtent (const juce::String& stepText, int boxWidth)
{
    // The arrangement drawMultiLineText makes in drawStep, in the box's coordinates.
    juce::GlyphArrangement lines;
    lines.addJustifiedText (textFont(), stepText, (float) contentInset, (float) firstBaseline,
                            (float) juce::jmax (0, boxWidth - 2 * contentInset), juce::Justification::topLeft, 0.0f);
    return lines.getNumGlyphs() > 0 ? lines.getBoundingBox (0, -1, true) : juce::Rectangle<float>();
}

const juce::Font& OnboardingStep::getTitleFont()
{
    return titleFont();
}

const juce::Font& OnboardingStep::getTextFont()
{
    return textFont();
}

// Width of the title on a single unwrapped line in the title font.
float OnboardingStep::titleWidth (const juce::String& stepTitle)
{
    return titleFont().getStringWidthFloat (stepTitle);
}

// Grows the wanted card until title and text fit, and never shrinks it.
juce::Rectangle<int> OnboardingStep::fittedBox() const
{
    auto fitted = box;

    // The title is drawn on one line, cut with an ellipsis when too long.
    const int titleRoom = juce::roundToInt (std::ceil (titleWidth (title))) + 2 * contentInset;
    // Example: a title 300.4 wide rounds up to 301, plus 2 × 20 = 341, so a 318-wide card widens
    // to 341. The width is settled first because the text's wrapping, and so textBottom, depends
    // on it.
    fitted.setWidth (juce::jmax (fitted.getWidth(), titleRoom));

    // Below the text: the animation, which hides whatever it covers, or the button row.
    const auto textBottom = (int) std::ceil (textExtent (text, fitted.getWidth()).getBottom());
    // Example without an animation: below is 30 + 20 = 50. Text ending at y 110 needs 110 + 8 + 50
    // = 168 rows, so a 164-high card grows to 168.
    const int below = animation.has_value() ? OnboardingPanel::animationHeight + animationBottomClearance : buttonRowFromBottom;
    fitted.setHeight (juce::jmax (fitted.getHeight(), textBottom + textClearance + below));
    return fitted;
}

// A click inside the card always hits the step. A click in the shadow margin also hits, and so
// stops there, unless it lies in one of controlsUnderMargin; then the step reports no hit and the
// click goes through to the control. Both the point and the rectangles are in the step's own
// coordinates.
bool OnboardingStep::hitTest (int x, int y)
{
    if (getDrawnBox().contains ((float) x, (float) y))
        return true;
    return std::none_of (controlsUnderMargin.begin(), controlsUnderMargin.end(), [x, y] (const auto& c) { return c.contains (x, y); });
}

// Reverses getDrawnBox: grows the shown card by the shadow margins. The exit card uses
// exitBottomMargin below it instead of bottomMargin.
juce::Rectangle<int> OnboardingStep::boundsFor (juce::Rectangle<int> shown) const
{
    return { shown.getX() - sideMargin, shown.getY() - topMargin, shown.getWidth() + 2 * sideMargin,
             shown.getHeight() + topMargin + (isExit ? exitBottomMargin : bottomMargin) };
}

// The drawing order matters: the shadow goes first over the whole component, then the opaque card
// over it, then the card's 1-pixel outline, then the title and text on top.
void OnboardingStep::paint (juce::Graphics& g)
{
    g.drawImage (shadow, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto drawn = getDrawnBox();
    g.setColour (colors::white.withAlpha (boxFillAlpha));
    g.fillRoundedRectangle (drawn, boxCorner);
    g.setColour (colors::white);
    g.drawRoundedRectangle (drawn, boxCorner, 1.0f);

    drawStep (g);
}

void OnboardingStep::drawStep (juce::Graphics& g)
{
    const int contentX = sideMargin + margin;
    const int contentY = topMargin + margin;
    const int contentWidth = juce::jmax (0, getWidth() - 2 * (sideMargin + margin));
    // Top of the button row. The step label sits 0.5 below it, and resized puts the buttons 3
    // below it.
    const int buttonRowTop = getHeight() - bottomMargin - margin - buttonRowHeight;

    g.setColour (colors::mainControl);

    g.setFont (titleFont());
    // Passing true cuts a title that is too long with an ellipsis. fittedBox has already widened
    // the card to the title's measured width.
    g.drawText (title, juce::Rectangle<int> (contentX, contentY, contentWidth, titleHeight), juce::Justification::left, true);

    // The final and exit cards have no step label.
    if (! isLast && ! isExit)
    {
        const auto centreX = static_cast<float> (contentX) + static_cast<float> (contentWidth) * 0.5f;
        const juce::Rectangle<float> label (centreX - labelWidth * 0.5f, static_cast<float> (buttonRowTop) + 0.5f,
                                            labelWidth, labelHeight);
        g.drawText (getStepLabel(), label, juce::Justification::centred, true);
    }

    g.setFont (textFont());
    // Wraps the text to contentWidth, starting at the first baseline below the content top.
    // textExtent repeats this arrangement to measure it.
    g.drawMultiLineText (text, contentX, contentY + textBaselineOffset, contentWidth, juce::Justification::topLeft, 0.0f);
}

// Positions the buttons from the current size, so it must run again after setLast or setExit
// changes which buttons exist.
void OnboardingStep::resized()
{
    const int w = getWidth();
    const int contentX = sideMargin + margin;
    const int contentWidth = juce::jmax (0, w - 2 * (sideMargin + margin));
    const int buttonY = getHeight() - bottomMargin - margin - buttonRowHeight + buttonInset;
    const int right = contentX + contentWidth;

    // The cross is placed 44 in from the component's right edge and 24 down, both measured from
    // the component's edges, margins included.
    exitButton.setBounds (w - crossFromRight, crossTop, crossSize, crossSize);

    // The final card right-aligns Close with Repeat 10 to its left, and the exit card does the
    // same with Cancel and Exit. Every other card puts Next at the content's right edge and
    // Previous at its left edge.
    if (isLast)
    {
        closeButton.setBounds (right - wideButtonWidth, buttonY, wideButtonWidth, arrowSize);
        repeatButton.setBounds (right - wideButtonWidth - wideButtonGap - wideButtonWidth, buttonY, wideButtonWidth, arrowSize);
    }
    else if (isExit)
    {
        cancelButton.setBounds (right - wideButtonWidth, buttonY, wideButtonWidth, arrowSize);
        exitConfirmButton.setBounds (right - wideButtonWidth - wideButtonGap - wideButtonWidth, buttonY, wideButtonWidth,
                                     arrowSize);
    }
    else
    {
        nextButton.setBounds (right - arrowSize, buttonY, arrowSize, arrowSize);
        prevButton.setBounds (contentX, buttonY, arrowSize, arrowSize);
    }
}

//==============================================================================
OnboardingPanel::OnboardingPanel (PluginAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // The panel takes no clicks itself, only its children do, so a click outside every visible
    // step reaches the components under the panel.
    setInterceptsMouseClicks (false, true);

    // The steps are built before exitStep exists, so the resized call inside initializeSteps skips
    // the exit card.
    initializeSteps();

    exitStep = std::make_unique<OnboardingStep> (0, "Exit Tutorial", "Are you sure you want to exit?", std::nullopt, exitBox);
    exitStep->onClose = [this] { closeTutorial(); };
    exitStep->onCancel = [this] { returnFromConfirmation(); };
    exitStep->setExit();
    // The exit card starts hidden; showExitConfirmation shows it.
    addChildComponent (*exitStep);
}

OnboardingPanel::~OnboardingPanel()
{
    // Stops and removes any running animation before the members are destroyed.
    removeAnimation();
}

void OnboardingPanel::initializeSteps()
{
    for (const auto& record : ONBOARDING_STEPS)
    {
        auto step = std::make_unique<OnboardingStep> (record.id, record.title, record.text, record.animation, record.box);
        // Only id 20 becomes the final card, whose Close and Repeat replace the arrows.
        if (record.id == 20)
            step->setLast();
        // Each step starts at its fitted size at its wanted position. While the panel still has no
        // size, layOutStep keeps this fitted card.
        step->setShownBox (step->fittedBox());
        addChildComponent (*step);
        steps.push_back (std::move (step));
    }

    currentStep = 0;
    // Only the first step is shown; the others stay hidden children until the buttons reach them.
    steps.front()->setVisible (true);
    resized();

    for (auto& step : steps)
    {
        step->onNext = [this] { incrementStep(); };
        step->onPrevious = [this] { decrementStep(); };
        step->onClose = [this] { closeTutorial(); };
        step->onRepeat = [this] { resetStep(); };
        step->onExit = [this] { showExitConfirmation(); };
    }
}

// Does nothing when no animation exists. Otherwise it hides, stops, detaches and deletes the
// animation, so the next startLottie begins from nothing.
void OnboardingPanel::removeAnimation()
{
    if (lottieComponent == nullptr)
        return;

    lottieComponent->setVisible (false);
    lottieComponent->stop();
    removeChildComponent (lottieComponent.get());
    lottieComponent.reset();
}

void OnboardingPanel::incrementStep()
{
    removeAnimation();
    auto& leaving = getStep (currentStep);
    leaving.setVisible (false);

    // With 21 steps, step 19 goes to 20 and step 20 wraps to 0.
    currentStep = currentStep < getNumSteps() - 1 ? currentStep + 1 : 0;

    auto& shown = getStep (currentStep);
    // The new step is placed before it is shown and before startLottie, which reads its shown card
    // to position the animation. The overlay bounds and the report then follow the new card.
    layOutStep (shown);
    shown.setVisible (true);
    startLottie();
    shown.repaint();
    writeBlur (shown.getShownBox());
    reportShownStep();
}

void OnboardingPanel::decrementStep()
{
    removeAnimation();
    getStep (currentStep).setVisible (false);

    // Step 0 wraps to the last index, 20.
    currentStep = currentStep < 1 ? getNumSteps() - 1 : currentStep - 1;

    auto& shown = getStep (currentStep);
    layOutStep (shown);
    shown.setVisible (true);
    startLottie();
    shown.repaint();
    writeBlur (shown.getShownBox());
    reportShownStep();
}

// Returns to step 0 from any card, the exit confirmation included, dropping the overlay bounds
// before the new ones are written.
void OnboardingPanel::resetStep()
{
    clearBlur();
    exitStep->setVisible (false);
    removeAnimation();
    getStep (currentStep).setVisible (false);

    // Forgetting the last report makes reportShownStep send 0 while the panel is visible, even if
    // 0 was the value already reported. While the panel is hidden the shown step is -1, and
    // nothing is sent.
    reportedStep = -1;

    currentStep = 0;
    auto& first = getStep (0);
    layOutStep (first);
    first.setVisible (true);
    startLottie();
    first.repaint();

    // While the panel is hidden the overlay bounds stay cleared.
    if (isVisible())
        writeBlur (first.getShownBox());
    reportShownStep();
}

// Centres the animation across the card and fits it between the clearances above and below.
juce::Rectangle<int> OnboardingPanel::animationBoundsFor (juce::Rectangle<int> box)
{
    const int x = box.getX() + (box.getWidth() - animationWidth) / 2;
    const auto room = box.withTrimmedTop (animationTopClearance).withTrimmedBottom (animationBottomClearance);
    // Example with card {66, 332, 318, 341}: the room runs from y 375 to 603, 228 high. An
    // animation up to 228 high ends at y 603, 70 above the card's bottom. A taller one is centred
    // on the room and spills past it on both sides.
    const int y = room.getHeight() >= animationHeight ? room.getBottom() - animationHeight
                                                      : room.getY() + (room.getHeight() - animationHeight) / 2;
    return { x, y, animationWidth, animationHeight };
}

void OnboardingPanel::startLottie()
{
    const auto& step = getStep (currentStep);
    if (! step.getAnimation().has_value())
        return;

    // Makes a fresh component each time. The callers run removeAnimation first so the previous one
    // is already gone.
    lottieComponent = std::make_unique<RLottieComponent> (&lottieManager);
    addAndMakeVisible (*lottieComponent);
    lottieComponent->loadAnimation (*step.getAnimation(), true);
    lottieComponent->setBounds (animationBoundsFor (step.getShownBox()));
    lottieComponent->play();
}

// Hides the panel and pauses the animation without removing it. The report sends -1 because the
// panel is now hidden.
void OnboardingPanel::closeTutorial()
{
    clearBlur();
    setVisible (false);
    if (lottieComponent != nullptr)
    {
        lottieComponent->stop();
        lottieComponent->setVisible (false);
    }
    reportShownStep();
}

// Hides the current step and pauses its animation, then shows the exit card. resized places the
// exit card at its fixed box before the overlay bounds are set to it. getShownStep returns -1
// while this card is visible.
void OnboardingPanel::showExitConfirmation()
{
    getStep (currentStep).setVisible (false);
    if (lottieComponent != nullptr)
    {
        lottieComponent->stop();
        lottieComponent->setVisible (false);
    }
    exitStep->setVisible (true);
    exitStep->repaint();
    resized();
    writeBlur (exitStep->getShownBox());
    reportShownStep();
}

// Cancel path: shows the panel, replays the paused animation, hides the exit card, and re-places
// the current step before showing it again.
void OnboardingPanel::returnFromConfirmation()
{
    setVisible (true);
    if (lottieComponent != nullptr)
    {
        lottieComponent->setVisible (true);
        lottieComponent->play();
    }
    exitStep->setVisible (false);
    if (! steps.empty())
    {
        auto& step = getStep (currentStep);
        layOutStep (step);
        step.setVisible (true);
        writeBlur (step.getShownBox());
    }
    reportShownStep();
}

// Finds a spot in area for a card the size of wanted, nearest to wanted's position. Example:
// wanted {66, 509, 318, 164}, area {0, 0, 800, 700}, one control {100, 600, 50, 50}. Candidate
// (66, 436) ends at y 600, where the control starts, so it touches without overlapping, at squared
// distance 73² = 5329. (150, 509) also clears it, at 84² = 7056. (66, 436) wins.
juce::Rectangle<int> OnboardingPanel::placeBox (juce::Rectangle<int> wanted, juce::Rectangle<int> area,
                                                const std::vector<juce::Rectangle<int>>& controls)
{
    const int w = wanted.getWidth(), h = wanted.getHeight();
    const int minX = area.getX(), maxX = juce::jmax (area.getX(), area.getRight() - w);
    const int minY = area.getY(), maxY = juce::jmax (area.getY(), area.getBottom() - h);
    const auto inArea = [&] (juce::Point<int> p) { return juce::Point<int> (juce::jlimit (minX, maxX, p.x), juce::jlimit (minY, maxY, p.y)); };

    const auto distance = [&] (juce::Point<int> p)
    {
        const auto d = p - wanted.getPosition();
        return (double) d.x * d.x + (double) d.y * d.y;
    };
    const auto covered = [&] (juce::Rectangle<int> r)
    {
        juce::int64 sum = 0;
        for (const auto& c : controls)
        {
            const auto overlap = r.getIntersection (c);
            sum += (juce::int64) overlap.getWidth() * overlap.getHeight();
        }
        return sum;
    };

    // Each coordinate of the nearest clear position, and of the position covering the least, is
    // where it was wanted, or against an edge of the area or of a control.
    std::vector<int> xs { wanted.getX(), minX, maxX }, ys { wanted.getY(), minY, maxY };
    for (const auto& c : controls)
    {
        // These are the positions that put the card flush left of the control (x = c.x - w) or
        // flush right of it (x = c.right), and likewise above or below it.
        xs.insert (xs.end(), { c.getX() - w, c.getRight() });
        ys.insert (ys.end(), { c.getY() - h, c.getBottom() });
    }

    std::optional<juce::Point<int>> nearest;
    for (const int x : xs)
        for (const int y : ys)
        {
            const juce::Point<int> p (x, y);
            // Skips a candidate that clamping would move, which means it lies outside area, and
            // one no nearer than the best clear spot so far. Distances are squared and computed in
            // double.
            if (p != inArea (p) || (nearest.has_value() && distance (p) >= distance (*nearest)))
                continue;
            const auto r = wanted.withPosition (p);
            if (std::none_of (controls.begin(), controls.end(), [&r] (const auto& c) { return r.intersects (c); }))
                nearest = p;
        }
    if (nearest.has_value())
        return wanted.withPosition (*nearest);

    // Nothing clears them all: cover as little of them as can be, as near as can be. The covered
    // area changes its slope only where an edge of the box meets an edge of a control.
    for (const auto& c : controls)
    {
        // Adds the positions where the card's edges line up with a control's edges from inside it.
        xs.insert (xs.end(), { c.getX(), c.getRight() - w });
        ys.insert (ys.end(), { c.getY(), c.getBottom() - h });
    }
    // Starts from wanted clamped into area and clamps every candidate too. Less covered area wins,
    // and on equal cover the nearer position wins.
    auto best = wanted.withPosition (inArea (wanted.getPosition()));
    for (const int x : xs)
        for (const int y : ys)
        {
            const auto r = wanted.withPosition (inArea ({ x, y }));
            const auto a = covered (r), b = covered (best);
            if (a < b || (a == b && distance (r.getPosition()) < distance (best.getPosition())))
                best = r;
        }
    return best;
}

// Chooses where the step's card is shown and sizes the step's component around it.
void OnboardingPanel::layOutStep (OnboardingStep& step, bool keepWhereClear)
{
    const auto fitted = step.fittedBox();
    // Control rectangles are in the panel's coordinates. There are none when controlsOfStep is
    // unset.
    const auto controls = controlsOfStep != nullptr ? controlsOfStep (step.getId()) : std::vector<juce::Rectangle<int>> {};
    const auto area = getLocalBounds();
    const auto current = step.getShownBox();

    // A box on screen is where the user's pointer goes for its arrows: it stays put for as long as
    // it covers none of its controls, also once a panel that pushed it aside has closed again.
    const bool stays = keepWhereClear && ! area.isEmpty() && current.getWidth() == fitted.getWidth()
                       && current.getHeight() == fitted.getHeight() && area.contains (current)
                       && std::none_of (controls.begin(), controls.end(), [&current] (const auto& c) { return current.intersects (c); });
    // An empty panel, as before its first layout, takes the fitted card as is.
    const auto shown = stays ? current : area.isEmpty() ? fitted : placeBox (fitted, area, controls);

    step.setShownBox (shown);
    step.setBounds (step.boundsFor (shown));

    // Where the shadow's margin lies over one of them, a click goes through to the control.
    std::vector<juce::Rectangle<int>> local;
    // Moves the rectangles into the step's coordinates for hitTest.
    for (const auto& c : controls)
        local.push_back (c - step.getPosition());
    step.setControlsUnderMargin (std::move (local));
}

// Re-places the current step; while it is visible it may stay where it is. The animation and
// overlay bounds are rewritten only when the card actually moved.
void OnboardingPanel::updatePlacement()
{
    if (steps.empty())
        return;

    auto& step = getStep (currentStep);
    const auto before = step.getShownBox();
    layOutStep (step, step.isVisible());
    if (step.getShownBox() == before)
        return;

    if (lottieComponent != nullptr)
        lottieComponent->setBounds (animationBoundsFor (step.getShownBox()));
    if (isVisible() && step.isVisible())
        writeBlur (step.getShownBox());
}

void OnboardingPanel::resized()
{
    for (auto& step : steps)
    {
        // Hidden steps, and every step while the panel is hidden, are placed afresh. Only a shown
        // step on a shown panel may keep its place.
        layOutStep (*step, step->isVisible() && isVisible());
        if (step->isVisible())
        {
            // For the visible step, the overlay bounds follow the current step's card while the
            // panel is shown and are cleared while it is hidden.
            if (isVisible())
                writeBlur (getStep (currentStep).getShownBox());
            else
                clearBlur();
        }
    }

    if (lottieComponent != nullptr && ! steps.empty())
        lottieComponent->setBounds (animationBoundsFor (getStep (currentStep).getShownBox()));

    if (exitStep != nullptr)
    {
        // The exit card always sits at its fixed box.
        exitStep->setShownBox (exitStep->getBox());
        exitStep->setBounds (exitStep->boundsFor (exitStep->getBox()));
    }
}

// Returns -1 when the panel is hidden, when there are no steps, when the exit confirmation is up,
// or when the current step is hidden.
int OnboardingPanel::getShownStep() const noexcept
{
    if (! isVisible() || steps.empty() || (exitStep != nullptr && exitStep->isVisible()))
        return -1;
    return steps[(size_t) currentStep]->isVisible() ? currentStep : -1;
}

// True for an in-range index whose text contains "Slider " with a capital S. Index 14 ("...end of
// Slider 1.") qualifies. Index 0 ("6 sliders") does not.
bool OnboardingPanel::namesASlider (int step)
{
    return juce::isPositiveAndBelow (step, (int) ONBOARDING_STEPS.size())
           && ONBOARDING_STEPS[(size_t) step].text.contains ("Slider ");
}

void OnboardingPanel::visibilityChanged()
{
    reportShownStep();
}

// Sends to onShownStepChanged only when the shown step differs from reportedStep, and records it
// either way; an unset handler just skips the call.
void OnboardingPanel::reportShownStep()
{
    const int shown = getShownStep();
    if (shown == reportedStep)
        return;

    reportedStep = shown;
    if (onShownStepChanged)
        onShownStepChanged (shown);
}

// Stores the card, in panel coordinates, as the processor's overlayBounds. clearBlur stores an
// empty rectangle there.
void OnboardingPanel::writeBlur (juce::Rectangle<int> box)
{
    processor.overlayBounds = box.toFloat();
}

void OnboardingPanel::clearBlur()
{
    processor.overlayBounds = {};
}
