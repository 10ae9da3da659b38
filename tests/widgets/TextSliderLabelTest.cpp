#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/framework/gui/GuiTestSupport.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/TextSliderLabel.h"

// The text box of a text rotary ends its own life: when an edit ends the slider is switched back to
// no text box, which deletes the label. The switch waits for the message loop, after the label has
// committed or discarded the edit. Run under a sanitizer build to see a use after free.
namespace
{
struct EditedTextRotary
{
    EditedTextRotary()
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.25, juce::dontSendNotification);
        slider.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
        slider.setSize (80, 40);
        // As the text rotary's double-click does: an editable box below, opened at once.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
        slider.showTextBox();
        label = findLabel();
        if (label != nullptr)
            if (auto* editor = label->getCurrentTextEditor())
                editor->setText ("0.75", false);
    }

    ~EditedTextRotary() { slider.setLookAndFeel (nullptr); }

    TextSliderLabel* findLabel()
    {
        for (auto* child : slider.getChildren())
            if (auto* l = dynamic_cast<TextSliderLabel*> (child))
                return l;
        return nullptr;
    }

    CreativeLookAndFeel lnf { &editor_test::icons() };
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    TextSliderLabel* label = nullptr;
};
} // namespace

TEST (TextSliderLabel, EndingAnEditHidesTheTextBoxAfterCommitOrDiscard)
{
    struct Case
    {
        const char* name;
        void (TextSliderLabel::*end) (juce::TextEditor&);
        double valueAfter;
    };
    const Case cases[] = {
        { "Return commits", &TextSliderLabel::textEditorReturnKeyPressed, 0.75 },
        { "Escape discards", &TextSliderLabel::textEditorEscapeKeyPressed, 0.25 },
        { "focus loss commits", &TextSliderLabel::textEditorFocusLost, 0.75 },
    };
    for (const auto& c : cases)
    {
        EditedTextRotary rig;
        ASSERT_NE (rig.label, nullptr) << c.name;
        auto* editor = rig.label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << c.name;

        juce::Component::SafePointer<juce::Label> label (rig.label);
        (rig.label->*c.end) (*editor);

        // The edit is settled at once; the label is still alive inside its own callback.
        EXPECT_DOUBLE_EQ (rig.slider.getValue(), c.valueAfter) << c.name;
        EXPECT_NE (label.getComponent(), nullptr) << c.name;
        EXPECT_EQ (rig.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << c.name;

        // The message loop then removes the box, and with it the label.
        EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return rig.slider.getTextBoxPosition() == juce::Slider::NoTextBox; }, 30000)) << c.name;
        EXPECT_EQ (label.getComponent(), nullptr) << c.name;
        EXPECT_EQ (rig.findLabel(), nullptr) << c.name;
    }
}

// The same through the editor's own handling: the key or the focus loss reaches the label as a
// message, and the label's callback deletes the editor that is dispatching it.
TEST (TextSliderLabel, KeysAndFocusLossThroughTheEditor)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::TextEditor&)> end;
        double valueAfter;
    };
    const Case cases[] = {
        { "Return", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, 0.75 },
        { "Escape", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, 0.25 },
        { "focus loss", [] (juce::TextEditor& e) { e.focusLost (juce::Component::focusChangedDirectly); }, 0.75 },
    };
    for (const auto& c : cases)
    {
        EditedTextRotary rig;
        ASSERT_NE (rig.label, nullptr) << c.name;
        auto* editor = rig.label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << c.name;

        juce::Component::SafePointer<juce::Label> label (rig.label);
        c.end (*editor);

        EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return rig.slider.getTextBoxPosition() == juce::Slider::NoTextBox; }, 30000)) << c.name;
        EXPECT_DOUBLE_EQ (rig.slider.getValue(), c.valueAfter) << c.name;
        EXPECT_EQ (label.getComponent(), nullptr) << c.name;
        EXPECT_EQ (rig.findLabel(), nullptr) << c.name;

        // The rotary draws its value itself again, and a second edit works the same way.
        rig.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
        rig.slider.showTextBox();
        auto* again = rig.findLabel();
        ASSERT_NE (again, nullptr) << c.name;
        ASSERT_NE (again->getCurrentTextEditor(), nullptr) << c.name;
        again->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return rig.slider.getTextBoxPosition() == juce::Slider::NoTextBox; }, 30000)) << c.name;
    }
}

TEST (TextSliderLabel, SliderGoneBeforeTheSwitchIsHarmless)
{
    auto rig = std::make_unique<EditedTextRotary>();
    ASSERT_NE (rig->label, nullptr);
    rig->label->textEditorReturnKeyPressed (*rig->label->getCurrentTextEditor());
    rig.reset();
    gui_test::runMessages (50);
    SUCCEED();
}
