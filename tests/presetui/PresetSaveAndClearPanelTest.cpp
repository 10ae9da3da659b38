// The save and clear panels: their layout, the flags their toggles write, the files a save writes,
// what a clear resets, and the names and failures a save refuses without losing anything.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBarRig.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

using namespace preset_bar_test;

namespace
{
// Answers the replace question as told and remembers what was asked.
struct ScriptedQuestion
{
    // Replaces the panel's replace question with one that answers within the same call. A save
    // that asks therefore finishes before pressButton returns.
    void install (PresetSaveWindow& panel)
    {
        panel.setReplaceQuestion ([this] (const juce::String& message, std::function<void (bool)> answer)
        {
            asked.add (message);
            answer (replace);
        });
    }

    // Defaulting to no means an unexpected question refuses and overwrites nothing. The recorded
    // messages let a test check whether any question was asked at all.
    bool replace = false;
    juce::StringArray asked;
};
} // namespace

TEST (PresetSaveAndClearPanels, LayoutTextsAndLooks)
{
    PanelsRig rig;
    auto& save = *rig.save;
    auto& clear = *rig.clear;
    // The name field lives only while the panel shows.
    EXPECT_EQ (save.getNameEditor(), nullptr);
    save.setVisible (true);
    ASSERT_NE (save.getNameEditor(), nullptr);

    // Holds a reference, so the table checks the live widgets themselves.
    struct Case
    {
        juce::Component& widget;
        juce::Rectangle<int> bounds;
    };
    // On the save panel everything spans 48 to 324: the two toggles split the 276-pixel width into
    // halves at 48 and 186. Cancel ends at 252 + 72 = 324, and Save sits 10 pixels to its left.
    // The clear panel has no name field, so its toggles and buttons sit 56 pixels higher (136 to
    // 80, 188 to 128).
    const Case cases[] = {
        { save.getTitle(), { 48, 40, 276, 20 } },
        { *save.getNameEditor(), { 48, 80, 276, 36 } },
        { save.getPathToggle(), { 48, 136, 138, 20 } },
        { save.getEffectMappingToggle(), { 186, 136, 138, 20 } },
        { save.getActionButton(), { 170, 188, 72, 24 } },
        { save.getCancelButton(), { 252, 188, 72, 24 } },
        { clear.getTitle(), { 48, 40, 276, 20 } },
        { clear.getPathToggle(), { 48, 80, 138, 20 } },
        { clear.getEffectMappingToggle(), { 186, 80, 138, 20 } },
        { clear.getActionButton(), { 170, 128, 72, 24 } },
        { clear.getCancelButton(), { 252, 128, 72, 24 } },
    };
    // The parent's size is printed so a failure shows which panel size the layout came from.
    for (const auto& c : cases)
        EXPECT_EQ (c.widget.getBounds(), c.bounds) << c.widget.getName() << " of " << c.widget.getParentComponent()->getWidth()
                                                   << " x " << c.widget.getParentComponent()->getHeight();

    EXPECT_EQ (save.getTitle().getText(), "Save Preset");
    EXPECT_EQ (clear.getTitle().getText(), "Clear Preset");
    EXPECT_EQ (save.getActionButton().getButtonText(), "Save");
    EXPECT_EQ (clear.getActionButton().getButtonText(), "Clear");
    EXPECT_EQ (save.getNameEditor()->getTextToShowWhenEmpty(), "Preset Name");
    EXPECT_EQ (save.getNameEditor()->findColour (juce::TextEditor::outlineColourId), colors::greyLinesButtons);

    // Both panels are cast to their shared base so the same checks run on each.
    for (PresetPartsPanel* panel : { (PresetPartsPanel*) &save, (PresetPartsPanel*) &clear })
    {
        EXPECT_EQ (panel->getCancelButton().getButtonText(), "Cancel");
        EXPECT_EQ (panel->getPathToggle().getButtonText(), "Path & Cursor");
        EXPECT_EQ (panel->getEffectMappingToggle().getButtonText(), "Effect Mapping");

        // A property that was never set reads as a void var, which converts to false.
        const auto has = [] (juce::Component& c, const juce::Identifier& key) { return (bool) c.getProperties()[key]; };
        EXPECT_TRUE (has (panel->getActionButton(), zod::gui::sBordersIdentifier));
        EXPECT_TRUE (has (panel->getActionButton(), zod::gui::sActionButtonIdentifier));
        EXPECT_TRUE (has (panel->getCancelButton(), zod::gui::sBordersIdentifier));
        EXPECT_FALSE (has (panel->getCancelButton(), zod::gui::sActionButtonIdentifier));
        EXPECT_TRUE (has (panel->getPathToggle(), sPresetWindowToggleIdentifier));
        EXPECT_TRUE (has (panel->getEffectMappingToggle(), sPresetWindowToggleIdentifier));

        // Only the two part toggles keep a state.
        EXPECT_FALSE (panel->getActionButton().getClickingTogglesState());
        EXPECT_FALSE (panel->getCancelButton().getClickingTogglesState());
        EXPECT_TRUE (panel->getPathToggle().getClickingTogglesState());
    }

    // The panel's fill leaves the 20-pixel margin clear.
    juce::Image image (juce::Image::ARGB, saveArea.getWidth(), saveArea.getHeight(), true);
    {
        // The Graphics lives in its own scope, so drawing is finished before the pixels are read.
        juce::Graphics g (image);
        save.paint (g);
    }
    // The row y = 130 falls between the name field (which ends at 116) and the toggles (which
    // start at 136). x = 10 lies in the margin and x = 30 just inside the fill.
    EXPECT_EQ (image.getPixelAt (10, 130).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 130), colors::whitePresets);
}

// The toggle sequence shows the weights: both on gives 6, and effect mapping off leaves 2, so path
// and cursor is worth 2 and effect mapping 4. Path off too gives 0, and effect mapping on again
// gives 4.
TEST (PresetSaveAndClearPanels, FlagsAreZeroBeforeTheFirstShowAndSixAfterEveryHide)
{
    PanelsRig rig;
    EXPECT_EQ (rig.manager->saveFlags.load(), 0);
    EXPECT_EQ (rig.manager->loadFlags.load(), 0);

    for (PresetPartsPanel* panel : { (PresetPartsPanel*) rig.save.get(), (PresetPartsPanel*) rig.clear.get() })
    {
        // The save panel writes saveFlags and the clear panel writes loadFlags.
        auto& flags = panel == rig.save.get() ? rig.manager->saveFlags : rig.manager->loadFlags;
        panel->setVisible (true);
        EXPECT_TRUE (panel->getPathToggle().getToggleState());
        EXPECT_TRUE (panel->getEffectMappingToggle().getToggleState());
        EXPECT_EQ (flags.load(), 6);

        // Every toggle click writes the sum at once.
        pressButton (panel->getEffectMappingToggle());
        EXPECT_EQ (flags.load(), 2);
        pressButton (panel->getPathToggle());
        EXPECT_EQ (flags.load(), 0);
        pressButton (panel->getEffectMappingToggle());
        EXPECT_EQ (flags.load(), 4);

        // Hiding restores both toggles and the flags to 6, and destroys the save panel's name
        // field. On the clear panel's turn, save stays hidden from the turn before, so its field
        // is still absent.
        pressButton (panel->getCancelButton());
        EXPECT_FALSE (panel->isVisible());
        EXPECT_EQ (rig.save->getNameEditor(), nullptr);
        EXPECT_EQ (flags.load(), 6);
        EXPECT_TRUE (panel->getPathToggle().getToggleState());
        EXPECT_TRUE (panel->getEffectMappingToggle().getToggleState());
    }
}

TEST (PresetSaveAndClearPanels, SaveWritesTheTypeTheTogglesChoose)
{
    struct Case
    {
        bool pathAndCursor, effectMapping;
        const char* extension;
    };
    // Both parts give .kva, path alone .kvp and effect mapping alone .kve. With neither chosen the
    // save still writes .kva.
    const Case cases[] = {
        { true, true, ".kva" }, { true, false, ".kvp" }, { false, true, ".kve" }, { false, false, ".kva" },
    };

    PanelsRig rig;
    auto& save = *rig.save;
    // A named current preset is saved first so that the first show can be checked to fill the name
    // field with it.
    ASSERT_TRUE (rig.manager->savePreset (juce::String ("Where We Are")));
    const auto current = rig.manager->getCurrentPreset().getPresetName().toString();
    ASSERT_EQ (current, "Where We Are");

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pathAndCursor ? "path " : "") + (c.effectMapping ? "effects" : ""));
        save.setVisible (true);
        // Only the first show is checked, because every later one follows a save that made "Mine
        // n" current.
        if (n == 0)
            EXPECT_EQ (save.getNameEditor()->getText(), current);

        // A new name for each case, so the single file matching name.* can only come from that
        // case.
        const auto name = "Mine " + juce::String (++n);
        save.getNameEditor()->setText (name, true);
        // Both toggles start on at each show, so a press turns that part off.
        if (! c.pathAndCursor)
            pressButton (save.getPathToggle());
        if (! c.effectMapping)
            pressButton (save.getEffectMappingToggle());
        pressButton (save.getActionButton());

        EXPECT_FALSE (save.isVisible());
        EXPECT_TRUE (save.getMessage().isEmpty());
        EXPECT_TRUE (rig.userFolder().getChildFile (name + c.extension).existsAsFile());
        EXPECT_EQ (rig.userFolder().findChildFiles (juce::File::findFiles, false, name + ".*").size(), 1);
        EXPECT_EQ (rig.manager->getCurrentPreset().getPresetName().toString(), name);
        EXPECT_EQ (rig.manager->saveFlags.load(), 6);
    }
}

TEST (PresetSaveAndClearPanels, ClearWithOnlyPathAndCursorKeepsTheEffectSettings)
{
    using kinora_preset_test::Part;
    using kinora_preset_test::partOf;

    PanelsRig rig;
    // Every parameter is moved away first, so a clear has something to reset in both parts.
    rig.moveEverything (4);
    const auto before = rig.snapshot();

    auto& clear = *rig.clear;
    clear.setVisible (true);
    pressButton (clear.getEffectMappingToggle());
    // Loading with flags of 2 takes only the path-and-cursor part.
    ASSERT_EQ (rig.manager->loadFlags.load(), 2);
    pressButton (clear.getActionButton());

    EXPECT_FALSE (clear.isVisible());
    EXPECT_EQ (rig.manager->loadFlags.load(), 6);

    // Only some path parameter has to change, since a parameter already at its cleared value would
    // otherwise fail the test.
    int pathChanged = 0;
    for (const auto& [id, value] : rig.snapshot())
    {
        if (partOf (id) == Part::effectMapping)
            EXPECT_FLOAT_EQ (value, before.at (id)) << id;
        else if (partOf (id) == Part::pathAndCursor && value != before.at (id))
            ++pathChanged;
    }
    EXPECT_GT (pathChanged, 0);
}

TEST (PresetSaveAndClearPanels, NamesThatWouldLeaveTheUserFolderChangeNothingOutsideIt)
{
    PanelsRig rig;
    const auto outsideFolder = rig.home.root.getChildFile ("outside");
    ASSERT_TRUE (outsideFolder.createDirectory());
    const auto outsideFile = outsideFolder.getChildFile ("victim.kva");
    ASSERT_TRUE (outsideFile.replaceWithText ("keep me"));
    // A preset beside "User" that "../x" names.
    const auto beside = rig.presetFolder().getChildFile ("x.kva");
    ASSERT_TRUE (beside.replaceWithText ("keep me too"));
    ASSERT_TRUE (rig.userFolder().createDirectory());

    // The trailing slash makes only files inside "User" match, not a sibling whose name starts
    // with "User".
    const auto userPrefix = rig.userFolder().getRelativePathFrom (rig.home.root) + "/";
    const auto filesOutsideUser = [&]
    {
        juce::StringArray files;
        for (const auto& f : filesBelow (rig.home.root))
            if (! f.startsWith (userPrefix))
                files.add (f);
        return files;
    };

    struct Case
    {
        juce::String typed;
        const char* savedAs; // null: refused
    };
    // A relative name is saved in "User" with its separators and dots dropped ("../x" as x.kva,
    // "a/b" as ab.kva). Blank, ".." and "/" are refused and write nothing.
    const Case cases[] = {
        { "../x", "x.kva" },
        { "a/b", "ab.kva" },
        { "/" + outsideFolder.getRelativePathFrom (juce::File ("/")) + "/victim", nullptr },
        { "  ", nullptr },
        { "..", nullptr },
        { "/", nullptr },
    };

    auto& save = *rig.save;
    ScriptedQuestion question;
    question.install (save);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // An absolute path loses its separators and lands in "User" under what is left.
        const bool absolute = c.typed.length() > 1 && c.typed.startsWith ("/");
        // The file name for an absolute path depends on where the scratch home lies, so it is
        // worked out with the manager's own sanitiser.
        const juce::String savedAs = absolute ? PresetManager::sanitisePresetName (c.typed) + ".kva" : juce::String (c.savedAs);

        // The expected listing is the current "User" contents plus the one new file, sorted for
        // comparison with filesBelow.
        auto expectedUser = filesBelow (rig.userFolder());
        if (savedAs.isNotEmpty())
            expectedUser.add (savedAs);
        expectedUser.sort (false);
        const auto outsideBefore = filesOutsideUser();

        save.setVisible (true);
        save.getNameEditor()->setText (c.typed, true);
        pressButton (save.getActionButton());

        EXPECT_EQ (filesOutsideUser(), outsideBefore);
        EXPECT_EQ (filesBelow (rig.userFolder()), expectedUser);
        EXPECT_EQ (outsideFile.loadFileAsString(), "keep me");
        EXPECT_EQ (beside.loadFileAsString(), "keep me too");

        // A refused name keeps the panel open and says so; a saved one closes it.
        EXPECT_EQ (save.isVisible(), savedAs.isEmpty());
        EXPECT_EQ (save.getMessage().isNotEmpty(), savedAs.isEmpty());
        // Hidden after each case, so the next show starts with a fresh name field and both toggles
        // on.
        save.setVisible (false);
    }
    // None of these names matched a file already in "User", so no question was asked.
    EXPECT_TRUE (question.asked.isEmpty());
}

TEST (PresetSaveAndClearPanels, ReplacingAUserPresetOfAnyTypeAsksFirst)
{
    PanelsRig rig;
    auto& save = *rig.save;
    ScriptedQuestion question;
    question.install (save);

    // A path-and-cursor preset of the name; the save would be of both parts.
    const auto old = rig.userFolder().getChildFile ("Same.kvp");
    ASSERT_TRUE (old.getParentDirectory().createDirectory());
    ASSERT_TRUE (old.replaceWithText ("old preset"));
    const auto current = rig.manager->getCurrentPreset();

    save.setVisible (true);
    save.getNameEditor()->setText ("Same", true);
    question.replace = false;
    pressButton (save.getActionButton());

    // The question names the existing file. Refusing keeps the panel open, writes nothing and
    // leaves the current preset alone.
    ASSERT_EQ (question.asked.size(), 1);
    EXPECT_TRUE (question.asked[0].contains ("Same.kvp")) << question.asked[0];
    EXPECT_TRUE (save.isVisible());
    EXPECT_EQ (old.loadFileAsString(), "old preset");
    EXPECT_FALSE (rig.userFolder().getChildFile ("Same.kva").exists());
    EXPECT_EQ (rig.manager->getCurrentPreset(), current);

    // OK replaces it: one name holds one type.
    question.replace = true;
    pressButton (save.getActionButton());
    // Pressing again asks again, because a refusal is not remembered.
    EXPECT_EQ (question.asked.size(), 2);
    EXPECT_FALSE (save.isVisible());
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (rig.userFolder().getChildFile ("Same.kva").existsAsFile());
    EXPECT_EQ (rig.manager->getCurrentPreset().getPresetName().toString(), "Same");

    // A new name asks nothing.
    save.setVisible (true);
    save.getNameEditor()->setText ("Fresh", true);
    pressButton (save.getActionButton());
    EXPECT_EQ (question.asked.size(), 2);
    EXPECT_TRUE (rig.userFolder().getChildFile ("Fresh.kva").existsAsFile());
}

TEST (PresetSaveAndClearPanels, AnAnswerAfterTheToggleResetSavesWhatWasChosen)
{
    PanelsRig rig;
    auto& save = *rig.save;
    std::function<void (bool)> pending;
    // The answer is stored and not called, so the panel can be hidden and shown before the save
    // goes on.
    save.setReplaceQuestion ([&] (const juce::String&, std::function<void (bool)> answer) { pending = std::move (answer); });

    ASSERT_TRUE (rig.userFolder().createDirectory());
    ASSERT_TRUE (rig.userFolder().getChildFile ("Late.kva").replaceWithText ("old"));

    save.setVisible (true);
    save.getNameEditor()->setText ("Late", true);
    // With effect mapping off, the save is of path and cursor only, which is .kvp.
    pressButton (save.getEffectMappingToggle());
    pressButton (save.getActionButton());
    // A stored answer shows that the existing Late.kva raised the question.
    ASSERT_NE (pending, nullptr);

    // The panel is closed and opened again before the answer comes: the toggles are both on again.
    save.setVisible (false);
    save.setVisible (true);
    pending (true);

    // The type chosen at the press is written even though the toggles were reset since. Replacing
    // also removes the .kva.
    EXPECT_TRUE (rig.userFolder().getChildFile ("Late.kvp").existsAsFile());
    EXPECT_FALSE (rig.userFolder().getChildFile ("Late.kva").exists());
    EXPECT_EQ (rig.manager->saveFlags.load(), 6);
}

TEST (PresetSaveAndClearPanels, AFailedSaveKeepsThePanelOpenAndClaimsNothing)
{
    PanelsRig rig;
    auto& save = *rig.save;
    ScriptedQuestion question;
    question.install (save);

    // "User" cannot be a folder: the write fails.
    rig.userFolder().deleteRecursively();
    // A plain file in the place of the "User" folder makes the write fail.
    ASSERT_TRUE (rig.userFolder().replaceWithText ("not a folder"));
    const auto current = rig.manager->getCurrentPreset();

    save.setVisible (true);
    save.getNameEditor()->setText ("Nowhere", true);
    pressButton (save.getActionButton());

    EXPECT_TRUE (save.isVisible());
    EXPECT_TRUE (save.getMessage().contains ("Nowhere")) << save.getMessage();
    EXPECT_EQ (rig.manager->getCurrentPreset(), current);
    EXPECT_EQ (rig.userFolder().loadFileAsString(), "not a folder");
    // No question is asked, since no existing preset of that name could be found.
    EXPECT_TRUE (question.asked.isEmpty());

    // Typing clears the message.
    save.getNameEditor()->setText ("Elsewhere", true);
    // Messages are pumped so that a clear delivered through the message queue is counted too.
    test_support::pumpMessages (50);
    EXPECT_TRUE (save.getMessage().isEmpty());
}
