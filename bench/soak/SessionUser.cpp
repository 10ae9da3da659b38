/*
 * Drives a hosted plug-in's editor the way a user would, with pointer and keyboard, while the
 * audio runs, and writes what happens into a SessionRecord as counts, problems, traces and screen
 * pictures. run alternates closed rounds, which round-trip the state and sample memory, with
 * editor rounds that, on their own timers, load, save and check presets and states and fill the
 * gaps with random gestures. Most actions hold a Doing, so the blocks that run meanwhile are
 * tagged with the activity, and those that read the state also hold an AutomationPause, so
 * automation moves no parameter during the comparison. When a preset or state reads back with
 * other values, the differences are described, counted and kept through keepMismatch.
 */
#include "SessionUser.h"

#include <algorithm>

namespace soak
{

namespace
{
namespace landmarks = host_test::landmarks;
using host_test::LogicalArea;
using host_test::runHostFor;
using host_test::runHostUntil;

// The screen position handed to hosted.openEditor for every opening.
constexpr juce::Point<int> editorTopLeft { 40, 40 };
// forgetOldSavedPresets keeps this many of the newest "Soak " presets, plus the one it is told to
// keep.
constexpr int savedPresetsKept = 4;
// The number of saved states that roundTripState keeps, and that restoreEarlierState picks from.
constexpr int earlierStatesKept = 4;
// Names the presets this session saves; a loaded file whose name starts with it is counted as a
// saved preset rather than a shipped one.
constexpr const char* savedPresetPrefix = "Soak ";
// Where the pointer waits between actions: a bare spot of the main page, left of the bottom row.
constexpr juce::Point<int> restingSpot { 160, 700 };

// What the user is doing, for the blocks that run meanwhile; each step also shows progress.
class Doing
{
public:
    // Sets the activity and reports progress when it is built. On destruction it always sets
    // quiet, never the activity it replaced, so an inner Doing (dragInHexagon within
    // recordGesture) leaves the rest of the outer step marked quiet.
    Doing (SessionRecord& r, Activity a) : record (r)
    {
        record.setActivity (a);
        record.progress();
    }
    ~Doing()
    {
        record.setActivity (Activity::quiet);
        record.progress();
    }

private:
    SessionRecord& record;
};

// No parameter moves by automation while a check reads the state.
class AutomationPause
{
public:
    // Holds the automation off for its lifetime and resumes it on destruction; the resume is
    // unconditional, so an inner pause ending would resume automation inside an outer one.
    explicit AutomationPause (SessionAudio& a) : audio (a)
    {
        audio.pauseAutomation (true);
        // Writes already queued reach the plug-in with the next block.
        runHostFor (60);
    }
    ~AutomationPause() { audio.pauseAutomation (false); }

private:
    SessionAudio& audio;
};
} // namespace

// Polls currentPreset at most once every 100 ms, until it differs from before or the time runs
// out. lastLook starts a second in the past, so the first look happens at once. Returns the new
// preset, or an empty string when none appeared.
juce::String SessionUser::waitForPresetOtherThan (const juce::String& before, int milliseconds)
{
    juce::String current = before;
    auto lastLook = host_test::Clock::now() - std::chrono::seconds (1);
    runHostUntil (
        [&]
        {
            if (host_test::millisecondsSince (lastLook) < 100.0)
                return false;
            lastLook = host_test::Clock::now();
            current = currentPreset();
            return current != before;
        },
        milliseconds);
    return current != before ? current : juce::String();
}

// False when the NonAudioParameters child or the named property is missing.
bool SessionUser::pageOpen (const char* page)
{
    return (bool) currentTree().getChildWithName ("NonAudioParameters").getProperty (page, false);
}

// Lists at most six differences, separated by ";", then counts the rest: with 9 differences, six
// are joined and " and 3 more" is appended. The text goes both to the record as a problem and to
// stderr.
void SessionUser::describe (const std::string& what, const std::vector<std::string>& differences)
{
    std::string text = what + ":";
    for (size_t i = 0; i < differences.size() && i < 6; ++i)
        text += " " + differences[i] + (i + 1 < differences.size() ? ";" : "");
    if (differences.size() > 6)
        text += " and " + std::to_string (differences.size() - 6) + " more";
    record.problem (text);
    std::fprintf (stderr, "%s\n", text.c_str());
}

// Each name is taken at most once per session, and only with a pictures folder set and an editor
// open; a read that returns other than width × height pixels is dropped without a file.
void SessionUser::picture (const juce::String& name)
{
    if (options.picturesFolder == juce::File() || ! editorOpen() || picturesTaken.count (name) > 0)
        return;
    picturesTaken.insert (name);

    const auto bounds = hosted.editor->getScreenBounds();
    // The pixels are read from the editor's screen bounds, row by row.
    const auto pixels = pointer.read ({ bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
    if (pixels.size() != (size_t) bounds.getWidth() * (size_t) bounds.getHeight())
        return;

    juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) y * (size_t) bounds.getWidth() + (size_t) x])));

    options.picturesFolder.createDirectory();
    auto file = options.picturesFolder.getChildFile (name + ".png");
    // A JUCE FileOutputStream writes at the end of an existing file, so the old picture is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

//==============================================================================
bool SessionUser::openEditor()
{
    // A failed opening returns false, so editorRound skips its round. An editor not drawn within
    // 30 s is a problem, but the opening still counts and returns true.
    const Doing doing (record, Activity::openingEditor);
    if (! hosted.openEditor (editorTopLeft))
    {
        record.count ("editor openings that failed");
        record.problem ("the plug-in gave no editor");
        return false;
    }
    record.setEditorOpen (true);
    record.count ("editor openings");
    trace ("editor opened");
    if (! hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle, 30000))
    {
        record.count ("editor openings not drawn within 30 s");
        record.problem ("an editor was not drawn within 30 s of opening");
    }
    runHostFor (300);
    picture ("editor-opened");
    return true;
}

void SessionUser::closeEditor()
{
    const Doing doing (record, Activity::closingEditor);
    // Releases any held button before the editor goes away, so no press outlives it.
    pointer.releaseLeft();
    hosted.closeEditor();
    record.setEditorOpen (false);
    record.count ("editor closings");
    trace ("editor closed");
    runHostFor (200);
}

//==============================================================================
void SessionUser::checkLoadedPreset (const juce::String& file, const char* counter, const char* mismatchCounter)
{
    // What the preset brings may start work that the message loop finishes (Play, paths).
    runHostFor (150);
    // The loaded file is read back and compared with the plug-in's current tree; a file that does
    // not read back is counted and left unchecked.
    const auto preset = readPresetFile (juce::File (file));
    if (! preset.isValid())
    {
        record.count ("loaded presets whose file could not be read back");
        return;
    }
    const auto state = currentTree();
    // A load starts Play when the preset has a timeline, and Play switches Record off; an armed Record
    // starts a fresh recording, which sets the trims to the whole and replaces the recorded path.
    juce::StringArray ignored { "timelineplay", "timelinearmRecord" }, ignoredPaths;
    // For an armed preset, the fresh recording's parameters and the recorded path are left out of
    // the comparison.
    if (armsRecord (preset))
    {
        ignored.addArray (freshRecordingParameters);
        ignoredPaths.add (recordedPath);
    }
    // Magnet mode parameters are ignored only with an editor open and the preset's magnet modes
    // unsettled.
    if (magnetModesUnsettled (preset) && editorOpen())
    {
        record.count ("loaded presets with other than one magnet mode on");
        ignored.addArray (magnetModeParameters);
    }
    // Parameter and path differences are pooled into one list, so a single mismatch count and
    // description cover both.
    auto differences = parameterDifferences (preset, state, ignored);
    for (auto& d : pathDifferences (preset, state, ignoredPaths))
        differences.push_back (d);

    record.count (counter);
    if (! differences.empty())
    {
        record.count (mismatchCounter);
        describe ("preset " + juce::File (file).getFileName().toStdString() + " loaded with other values than its file", differences);
        keepMismatch ("preset-load", preset, state);
    }
}

// Steps to the next or previous preset at random, then checks that the load gave the file's
// values.
void SessionUser::loadNeighbourPreset()
{
    const Doing doing (record, Activity::presetLoad);
    const AutomationPause pause (audio);
    const auto before = currentPreset();
    const bool next = random.nextBool();

    // audio.noteLoad is called before the clicks.
    audio.noteLoad();
    juce::String loaded;
    // Each click waits up to 200 ms for a new preset, and the clicks repeat for up to 5 s; a miss
    // leaves loaded empty.
    clickUntil ([&] { clickOnBar (next ? landmarks::nextPresetButton : landmarks::previousPresetButton); },
                [&] { return (loaded = waitForPresetOtherThan (before, 200)).isNotEmpty(); }, 5000);
    if (loaded.isEmpty())
    {
        record.count ("preset arrow clicks that loaded nothing");
        return;
    }
    record.count ("presets loaded with the arrows");
    trace ("loaded " + juce::File (loaded).getFileName() + (next ? " with the next arrow" : " with the previous arrow"));
    // The counters depend on whether the loaded file is one of this session's saves.
    const bool ownPreset = juce::File (loaded).getFileName().startsWith (savedPresetPrefix);
    checkLoadedPreset (loaded, ownPreset ? "saved presets loaded again" : "shipped presets loaded",
                       ownPreset ? "saved presets loaded with other values" : "shipped presets loaded with other values");
    picture ("preset-loaded");
}

// Loads a preset by clicking its row in the browser's "All" category. With an empty wanted it
// picks a random row; otherwise it clicks the row of wanted and checks that exactly that file
// loaded.
void SessionUser::loadFromBrowser (const juce::File& wanted)
{
    const Doing doing (record, Activity::presetBrowser);
    const AutomationPause pause (audio);

    // The rows of "All": every preset once, in the order of their names.
    juce::StringArray names;
    // Files sharing a name give a single row, as the list is taken to show them.
    for (const auto& f : presetFiles())
        names.addIfNotAlreadyThere (f.getFileNameWithoutExtension());
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    if (names.isEmpty())
        return;

    // An empty wanted picks in [0, names.size()); a wanted name missing from the list gives -1,
    // and the function returns.
    const auto row = wanted == juce::File() ? random.nextInt (names.size()) : names.indexOf (wanted.getFileNameWithoutExtension());
    if (row < 0)
        return;
    const auto visibleRows = landmarks::browserPresetList.height / landmarks::browserPresetRowHeight;
    // The list is never scrolled, so a row below the visible ones is counted and skipped.
    if (row >= visibleRows)
    {
        record.count ("browser rows out of sight");
        return;
    }

    const auto before = currentPreset();
    clickOnBar (landmarks::presetBrowserButton);
    runHostFor (400);
    click (centreOf (landmarks::browserAllCategory));
    runHostFor (300);
    picture ("preset-browser");

    audio.noteLoad();
    const auto list = landmarks::browserPresetList;
    // Clicks 60 px into the list, at the vertical centre of the row: row 2 lands at list.y + 2.5
    // row heights.
    click (editorPoint (list.x + 60, list.y + row * landmarks::browserPresetRowHeight + landmarks::browserPresetRowHeight / 2));
    // before was read ahead of the browser clicks, so a load is noticed only as a change of
    // preset.
    const auto loaded = waitForPresetOtherThan (before, 5000);

    // The browser button again closes it.
    clickOnBar (landmarks::presetBrowserButton);
    runHostFor (200);
    moveTo (editorPoint (restingSpot.x, restingSpot.y));

    if (loaded.isEmpty())
    {
        // The row may hold the preset that was current already.
        record.count ("browser clicks that loaded nothing");
        return;
    }
    record.count ("presets loaded from the browser");
    trace ("loaded " + juce::File (loaded).getFileName() + " from the browser");

    const bool ownPreset = juce::File (loaded).getFileName().startsWith (savedPresetPrefix);
    // When a save is being read back, another file loading means the browser missed it, and
    // nothing is compared.
    if (wanted != juce::File())
    {
        if (juce::File (loaded) != wanted)
        {
            record.count ("saved presets the browser did not reach");
            return;
        }
        checkLoadedPreset (loaded, "saved presets read back", "saved presets read back with other values");
        return;
    }
    checkLoadedPreset (loaded, ownPreset ? "saved presets loaded again" : "shipped presets loaded",
                       ownPreset ? "saved presets loaded with other values" : "shipped presets loaded with other values");
}

// Sorts the session's saved presets from oldest to newest by modification time and deletes all but
// the newest four: with six files, the two oldest go. keep is never deleted, so if it is among the
// oldest, five files remain.
void SessionUser::forgetOldSavedPresets (const juce::File& keep)
{
    auto files = presetFolder().getChildFile ("User").findChildFiles (juce::File::findFiles, false, juce::String (savedPresetPrefix) + "*");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getLastModificationTime() < b.getLastModificationTime(); });
    for (int i = 0; i + savedPresetsKept < files.size(); ++i)
        if (files[i] != keep)
            files[i].deleteFile();
}

// Saves the current state as a new preset through the save panel, checks the file against the
// state it saved, then reads it back through the browser.
void SessionUser::savePreset()
{
    const Doing doing (record, Activity::presetSave);
    juce::File saved;
    {
        const AutomationPause pause (audio);
        // The name is built from the seed's last three digits and a three-digit counter: seed
        // 12345 and the seventh save give "Soak 345 007".
        const auto name = juce::String (savedPresetPrefix) + juce::String (options.seed % 1000) + " " + juce::String (++savedPresetNumber).paddedLeft ('0', 3);
        saved = presetFolder().getChildFile ("User").getChildFile (name + ".kva");
        // Deleting any earlier file of that name means a file existing later was written by this
        // save.
        saved.deleteFile();

        clickOnBar (landmarks::savePresetButton);
        runHostFor (300);
        click (centreOf (landmarks::savePanelName));
        runHostFor (200);
        keyboard.selectAll();
        keyboard.type (name.toStdString());
        runHostFor (200);
        picture ("save-panel");

        // The state is captured before Save is clicked, as the reference for the written file.
        const auto state = currentTree();
        click (centreOf (landmarks::savePanelSave));
        record.count ("preset saves asked for");
        // Waits up to 5 s for a non-empty file; without one, the panel is cancelled so the editor
        // is not left with it open.
        if (! runHostUntil ([&saved] { return saved.existsAsFile() && saved.getSize() > 0; }, 5000))
        {
            record.count ("preset saves that wrote no file");
            record.problem ("no file after saving the preset \"" + name.toStdString() + "\"");
            click (centreOf (landmarks::savePanelCancel));
            runHostFor (200);
            return;
        }
        record.count ("presets saved");
        trace ("saved " + saved.getFileName());
        runHostFor (200);

        const auto file = readPresetFile (saved);
        auto differences = parameterDifferences (file, state, {});
        for (auto& d : pathDifferences (file, state))
            differences.push_back (d);
        if (! file.isValid())
            differences.push_back ("the file does not read back as a preset");
        // A preset file must not carry the editor's page values.
        if (file.getChildWithName ("NonAudioParameters").isValid())
            differences.push_back ("the file holds the editor's page values");
        if (! differences.empty())
        {
            record.count ("saved preset files unlike the state they saved");
            describe ("the saved preset " + saved.getFileName().toStdString() + " differs from the state it saved", differences);
            keepMismatch ("preset-save", state, file);
        }
    }

    // A while later the library lists it; then another preset is loaded and the saved one read
    // back through the browser.
    runHostFor (1500);
    // The new file is passed as keep, so it survives the pruning it has to be read back after.
    forgetOldSavedPresets (saved);
    // A load from the browser is noticed only as a change of preset, so if the saved file is
    // current, another is loaded first.
    if (currentPreset() == saved.getFullPathName())
        loadNeighbourPreset();
    loadFromBrowser (saved);
}

//==============================================================================
void SessionUser::roundTripState()
{
    // Saves the state, restores it and saves it again, expecting the same bytes, then checks that
    // 300 ms of running leaves the state unchanged.
    const Doing doing (record, Activity::stateRoundTrip);
    const AutomationPause pause (audio);
    const auto first = saveState();
    restoreState (first);
    const auto second = saveState();
    record.count ("states saved, restored and saved again");
    trace (first == second ? "state saved, restored and saved again: identical" : "state saved, restored and saved again: different");
    if (first != second)
    {
        record.count ("states not byte-identical after save, restore, save");
        // Reports the first difference both in the whole state and in the plug-in's own part of
        // it.
        record.problem ("save, restore, save: " + firstDifference (first, second) + "; in the plug-in's own state: "
                        + firstDifference (productStateBytes (first), productStateBytes (second)));
        keepMismatch ("state-round-trip", productState (first), productState (second));
    }

    // Whatever the restore set going settles with the message loop and the audio running.
    runHostFor (300);
    const auto settled = saveState();
    // A change after the restore passes only when the state arms Record and just the fresh
    // recording's parameters moved.
    if (settled != first && armsRecord (productState (first))
        && parameterDifferences (productState (first), productState (settled), freshRecordingParameters).empty())
    {
        record.count ("states whose armed Record started a fresh recording after their restore");
    }
    else if (settled != first)
    {
        record.count ("states that changed in the 300 ms after their restore");
        record.problem ("300 ms after a restore: " + firstDifference (productStateBytes (first), productStateBytes (settled)));
        keepMismatch ("state-settled", productState (first), productState (settled));
    }

    // The state saved first joins a queue trimmed to the newest four, oldest out first.
    earlierStates.push_back (first);
    while ((int) earlierStates.size() > earlierStatesKept)
        earlierStates.pop_front();
}

// Restores one of the kept states at random and checks what is saved back. A difference is
// forgiven when it lies only in editor-held values or in a fresh recording that armed Record
// started.
void SessionUser::restoreEarlierState()
{
    // Returns before any Doing or pause when no state has been kept yet.
    if (earlierStates.empty())
        return;
    const Doing doing (record, Activity::oldStateRestore);
    const AutomationPause pause (audio);
    const auto& earlier = earlierStates[(size_t) random.nextInt ((int) earlierStates.size())];
    restoreState (earlier);
    runHostFor (300);
    const auto after = saveState();
    record.count ("earlier states restored");
    trace (after == earlier ? "earlier state restored: saved back identical" : "earlier state restored: saved back different");
    if (after == earlier)
        return;

    // An open editor keeps its own scale, and its drawing tool is the magnet while the Path & Cursor
    // page is closed: those values of a state saved in other circumstances do not come back.
    const auto wanted = productState (earlier), got = productState (after);
    auto differences = parameterDifferences (wanted, got, {});
    for (auto& d : pathDifferences (wanted, got))
        differences.push_back (d);
    // With the bytes different but no parameter or path difference, only editor-held values
    // (scale, drawing tool) differ.
    if (differences.empty())
    {
        record.count ("earlier states restored with the open editor's scale or drawing tool");
        return;
    }
    if (armsRecord (wanted) && parameterDifferences (wanted, got, freshRecordingParameters).empty()
        && pathDifferences (wanted, got, { recordedPath }).empty())
    {
        record.count ("states whose armed Record started a fresh recording after their restore");
        return;
    }
    record.count ("earlier states restored with other values");
    // Editor value differences go into the description only, not into the checks above.
    for (auto& d : editorValueDifferences (wanted, got))
        differences.push_back (d);
    describe ("an earlier state restored and saved again", differences);
    keepMismatch ("earlier-state", wanted, got);
}

//==============================================================================
void SessionUser::dragInHexagon (double seconds)
{
    // Presses inside the hexagon and drags around its centre, about 60 moves a second: a 2.5 s
    // drag makes 150 moves, 16 ms apart, and never fewer than 10.
    const Doing doing (record, Activity::hexagonDrag);
    const auto box = landmarks::hexagonBox;
    const juce::Point<float> centre ((float) (box.x + box.width / 2), (float) (box.y + box.height / 2));
    // Inside the hexagon (whose inner circle has a radius of about 0.43 of the box), clear of the
    // follower's buttons at the centre.
    const auto inner = 0.12f * (float) box.width, outer = 0.36f * (float) box.width;
    auto angle = random.nextFloat() * juce::MathConstants<float>::twoPi;
    auto radius = inner + random.nextFloat() * (outer - inner);
    // Each move turns 0.02 to 0.07 radians, clockwise or anticlockwise for the whole drag.
    const auto spin = (random.nextBool() ? 1.0f : -1.0f) * (0.02f + 0.05f * random.nextFloat());

    const auto at = [&]
    {
        const auto p = centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * radius;
        return editorPoint (juce::roundToInt (p.x), juce::roundToInt (p.y));
    };
    moveTo (at());
    runHostFor (120);
    pointer.pressLeft();
    const auto steps = juce::jmax (10, (int) (seconds * 60.0));
    for (int i = 0; i < steps; ++i)
    {
        angle += spin;
        // The radius wanders by up to 4 px either way per move and is clamped to the ring.
        radius = juce::jlimit (inner, outer, radius + (random.nextFloat() - 0.5f) * 8.0f);
        moveTo (at());
        runHostFor (16);
    }
    pointer.releaseLeft();
    runHostFor (100);
    record.count ("hexagon drags");
    trace ("dragged in the hexagon for " + juce::String (steps) + " moves");
}

// Opens a page by its toggle unless it is already open, and returns whether it ended up open.
bool SessionUser::showPage (const char* page)
{
    if (pageOpen (page))
        return true;
    const Doing doing (record, Activity::pageSwitch);
    // Only "generalaudioPanel" picks the effects toggle; any other name clicks the Path & Cursor
    // toggle.
    const bool effects = juce::String (page) == "generalaudioPanel";
    auto lastLook = host_test::Clock::now();
    const bool shown = clickUntil ([&] { click (centreOf (effects ? landmarks::effectsPageToggle : landmarks::pathCursorPageToggle)); },
                                   [&]
                                   {
                                       // Open means the editor has widened and the page's property
                                       // is set; the property is read at most every 100 ms after
                                       // the first click.
                                       if (hosted.editor->getWidth() != landmarks::wideEditorWidth || host_test::millisecondsSince (lastLook) < 100.0)
                                           return false;
                                       lastLook = host_test::Clock::now();
                                       return pageOpen (page);
                                   },
                                   5000);
    record.count ("page switches");
    if (! shown)
    {
        record.count ("page switches not answered");
        trace (juce::String ("the ") + page + " toggle was not answered: width " + juce::String (hosted.editor->getWidth()));
        picture ("page-switch-not-answered");
    }
    else
        trace (juce::String ("opened ") + page);
    runHostFor (300);
    picture (effects ? "effects-page" : "path-cursor-page");
    return shown;
}

void SessionUser::switchPage()
{
    // Two thirds of the time a page is opened, one third of the time the open one is closed.
    const auto choice = random.nextInt (3);
    if (choice < 2)
    {
        showPage (choice == 0 ? "generalaudioPanel" : "generalhexPanel");
        return;
    }

    // Closes the page that is open, with its own toggle.
    const Doing doing (record, Activity::pageSwitch);
    const auto tree = currentTree().getChildWithName ("NonAudioParameters");
    const LogicalArea* toggle = nullptr;
    if ((bool) tree.getProperty ("generalaudioPanel", false))
        toggle = &landmarks::effectsPageToggle;
    else if ((bool) tree.getProperty ("generalhexPanel", false))
        toggle = &landmarks::pathCursorPageToggle;
    // With no page open there is nothing to close, and no switch is counted.
    if (toggle == nullptr)
        return;
    record.count ("page switches");
    // Closing is confirmed by the editor's narrow width alone.
    if (! clickUntil ([&] { click (centreOf (*toggle)); }, [this] { return hosted.editor->getWidth() == landmarks::narrowEditorWidth; }, 5000))
        record.count ("page switches not answered");
    else
        trace ("closed the page");
    runHostFor (200);
}

// Drags a random knob of the effects page's four columns and five rows straight up or down, then
// counts whether any host value moved.
void SessionUser::dragKnob()
{
    // Gives up when the effects page cannot be opened.
    if (! showPage ("generalaudioPanel"))
        return;
    const Doing doing (record, Activity::knobDrag);
    const AutomationPause pause (audio);

    const auto column = landmarks::effectsKnobColumns[random.nextInt (4)];
    const auto row = landmarks::effectsKnobRows[random.nextInt (5)];
    const auto knob = editorPoint (column + landmarks::effectsKnobWidth / 2, row + landmarks::effectsKnobHeight / 2);
    const auto before = allHostValues();

    moveTo (knob);
    runHostFor (250);
    pointer.pressLeft();
    runHostFor (80);
    // 30 to 149 px, in 4 px moves 15 ms apart: a distance of 30 makes 8 moves, 32 px in all.
    const auto distance = 30 + random.nextInt (120);
    const auto direction = random.nextBool() ? 1 : -1;
    for (int moved = 0; moved < distance; moved += 4)
    {
        pointer.moveBy (0, 4 * direction);
        runHostFor (15);
    }
    pointer.releaseLeft();
    runHostFor (200);
    record.count ("knob drags");
    const bool moved = allHostValues() != before;
    if (moved)
        record.count ("knob drags that moved a parameter");
    trace ("dragged the knob at " + juce::String (column) + ", " + juce::String (row) + " by " + juce::String (direction * distance)
           + (moved ? "" : ": no parameter moved"));
    moveTo (editorPoint (restingSpot.x, restingSpot.y));
}

void SessionUser::clickPlay()
{
    const Doing doing (record, Activity::playClick);
    const AutomationPause pause (audio);
    // A value below 0.5 before the click counts as Play off, so a change means it started.
    const auto before = hostValue ("timelineplay");
    click (centreOf (landmarks::mainPlayButton));
    record.count ("Play clicks");
    // No change within 2 s is counted as nothing to play.
    if (runHostUntil ([&] { return hostValue ("timelineplay") != before; }, 2000))
    {
        record.count (before < 0.5f ? "Play clicks that started Play" : "Play clicks that stopped Play");
        trace (before < 0.5f ? "Play started" : "Play stopped");
    }
    else
    {
        record.count ("Play clicks with nothing to play");
        trace ("Play did not change");
    }
    runHostFor (150);
}

// Arms Record on the Path & Cursor page, drags a gesture in the hexagon, disarms it, and half the
// time clicks that page's Play.
void SessionUser::recordGesture()
{
    if (! showPage ("generalhexPanel"))
        return;
    const Doing doing (record, Activity::recording);
    const AutomationPause pause (audio);

    // The switch is on for recording, off for drawing.
    const auto armed = [this] { return hostValue ("timelinearmRecord") >= 0.5f; };
    // A draw value of 0.5 or more stands for recording mode.
    if (hostValue ("timelinedraw") < 0.5f)
    {
        click (centreOf (landmarks::pathPageModeSwitch));
        const bool switched = runHostUntil ([this] { return hostValue ("timelinedraw") >= 0.5f; }, 2000);
        trace (switched ? "switched to recording" : "the switch to recording was not answered");
        runHostFor (200);
        picture ("record-mode");
    }
    // Record is disabled while the cursor is in Select mode (the hexagon's sliders take the pointer
    // then), which automation can leave on: a user picks Attract first.
    if (! armed() && hostValue ("hexselect") >= 0.5f)
    {
        click (centreOf (landmarks::pathPageAttract));
        const bool left = runHostUntil ([this] { return hostValue ("hexselect") < 0.5f; }, 2000);
        trace (left ? "left Select for Attract" : "the click on Attract was not answered");
        runHostFor (100);
    }
    // When the Record click gets no answer within 2 s, the state is traced and pictured, and no
    // gesture is dragged.
    if (! armed())
    {
        click (centreOf (landmarks::pathPageRecord));
        record.count ("Record clicks");
        if (! runHostUntil (armed, 2000))
        {
            trace ("Record did not arm (draw " + juce::String (hostValue ("timelinedraw")) + ", play "
                   + juce::String (hostValue ("timelineplay")) + ", select " + juce::String (hostValue ("hexselect")) + ")");
            picture ("record-not-armed");
            record.count ("Record clicks not answered");
            return;
        }
    }
    trace ("Record armed");
    picture ("recording");
    // Drags for 2 to 4 s while Record is armed.
    dragInHexagon (2.0 + 2.0 * random.nextDouble());

    // The second click on Record ends the recording.
    click (centreOf (landmarks::pathPageRecord));
    record.count ("Record clicks");
    if (runHostUntil ([&] { return ! armed(); }, 2000))
    {
        record.count ("gestures recorded");
        trace ("gesture recorded");
    }
    else
        record.count ("Record clicks not answered");
    runHostFor (200);

    if (random.nextBool())
    {
        const auto before = hostValue ("timelineplay");
        click (centreOf (landmarks::pathPagePlay));
        record.count ("Play clicks");
        if (! runHostUntil ([&] { return hostValue ("timelineplay") != before; }, 2000))
            record.count ("Play clicks with nothing to play");
    }
}

//==============================================================================
void SessionUser::editorRound (double until)
{
    // Runs the editor's timers until the given time and closes the editor. The first preset load
    // comes after 2 s, a state check after 10 to 20 s and a save after 20 to 60 s; later loads
    // come every 3 to 6 s, checks every 15 to 30 s and saves every 60 to 120 s.
    if (! openEditor())
        return;
    moveTo (editorPoint (restingSpot.x, restingSpot.y));

    auto nextPreset = now() + 2.0;
    auto nextState = now() + 10.0 + 10.0 * random.nextDouble();
    auto nextSave = now() + 20.0 + 40.0 * random.nextDouble();
    while (now() < until)
    {
        // When several are due, a preset load goes first, then a save, then a state check; only
        // with none due is a random gesture made.
        if (now() >= nextPreset)
        {
            // One load in four is made through the browser.
            if (random.nextInt (4) == 0)
                loadFromBrowser ({});
            else
                loadNeighbourPreset();
            nextPreset = now() + 3.0 + 3.0 * random.nextDouble();
        }
        else if (now() >= nextSave)
        {
            savePreset();
            nextSave = now() + 60.0 + 60.0 * random.nextDouble();
        }
        else if (now() >= nextState)
        {
            if (random.nextInt (3) == 0)
                restoreEarlierState();
            else
                roundTripState();
            nextState = now() + 15.0 + 15.0 * random.nextDouble();
        }
        else
        {
            // Hexagon drags 30 %, knob drags 25 %, and page switches, Play clicks and recordings
            // 15 % each.
            const auto pick = random.nextInt (100);
            if (pick < 30)
                dragInHexagon (1.0 + 2.0 * random.nextDouble());
            else if (pick < 55)
                dragKnob();
            else if (pick < 70)
                switchPage();
            else if (pick < 85)
                clickPlay();
            else
                recordGesture();
            moveTo (editorPoint (restingSpot.x, restingSpot.y));
        }
        // Waits 200 to 899 ms between actions.
        runHostFor (200 + random.nextInt (700));
    }
    closeEditor();
}

void SessionUser::sampleMemory()
{
    // Five readings with 200 ms of running before each.
    record.sampleMemoryWithEditorClosed (5, [] { runHostFor (200); });
}

// The session's first state back, the automation held, and the delays given time to hand back what
// longer times had them take (they do after about 4 s of needing at most half of it): memory sized by
// the settings in use then reads the same at every such sample, and what is left to grow is the rest.
void SessionUser::sampleMemoryAtStartingSettings()
{
    // Returns when the starting state was never saved. The state in use is saved first and
    // restored after the sample, so the session continues from where it was.
    if (startingState.isEmpty())
        return;
    const Doing doing (record, Activity::oldStateRestore);
    const AutomationPause pause (audio);
    const auto resume = saveState();
    restoreState (startingState);
    // 6 s covers the delays' hand-back after about 4 s.
    runHostFor (6000);
    record.sampleMemoryWithEditorClosed (5, [] { runHostFor (200); }, true);
    restoreState (resume);
    runHostFor (300);
    lastStartingSettingsSample = now();
    trace ("memory read at the session's starting settings");
}

// Samples memory at the starting settings at most once every 290 s, then only lets the host run,
// with progress, until the round ends.
void SessionUser::closedRound (double until)
{
    roundTripState();
    if (random.nextBool())
        restoreEarlierState();
    runHostFor (1000);
    sampleMemory();
    if (now() - lastStartingSettingsSample >= 290.0)
        sampleMemoryAtStartingSettings();
    while (now() < until)
    {
        record.progress();
        runHostFor (500);
    }
}

void SessionUser::run()
{
    // Missing XTEST is a problem but not the end: the rounds still run, opening the editor without
    // driving it.
    if (! pointer.isUsable() || ! keyboard.isUsable())
        record.problem ("the display has no XTEST extension: the editor is opened but not driven");

    // Saved before the first round, as the reference for the starting-settings samples.
    startingState = saveState();
    const auto end = options.seconds;
    while (now() < end)
    {
        closedRound (juce::jmin (end, now() + options.editorClosedSeconds));
        // An editor round is started only with more than 10 s left, and it ends at least 2 s
        // before the end.
        if (now() + 10.0 < end)
            editorRound (juce::jmin (end - 2.0, now() + options.editorOpenSeconds));
    }
    // The last figures of memory, with the editor closed as at the start of every round.
    sampleMemory();
    // The last starting-settings sample is taken whatever time has passed since the one before.
    sampleMemoryAtStartingSettings();
}

} // namespace soak
