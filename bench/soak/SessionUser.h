#pragma once

// The session's user: opens and closes the editor and drives it with the display's real pointer and
// keyboard, loads and saves presets, saves and restores the state, and checks what comes back. It
// runs on the host's message thread, which it keeps running while it waits.

#include "RealKeyboard.h"
#include "Session.h"
#include "SessionAudio.h"
#include "SessionRecord.h"
#include "StateFiles.h"
#include "host/HostedEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace soak
{

class SessionUser
{
public:
    SessionUser (const SessionOptions& o, host_test::HostedEditor& h, SessionAudio& a, SessionRecord& r)
        : options (o), hosted (h), audio (a), record (r), random ((juce::int64) o.seed)
    {
    }

    void run();

private:
    double now() const { return record.secondsSinceStart(); }
    juce::Point<int> centreOf (const host_test::LogicalArea& area) const { return host_test::centreOnScreen (hosted.origin(), area); }
    juce::Point<int> editorPoint (int x, int y) const { return hosted.origin() + juce::Point<int> (x, y); }
    bool editorOpen() const { return hosted.editor != nullptr; }

    void moveTo (juce::Point<int> p) { pointer.moveTo (p.x, p.y); }
    void click (juce::Point<int> p, int restBefore = 120)
    {
        moveTo (p);
        host_test::runHostFor (restBefore);
        pointer.pressLeft();
        host_test::runHostFor (30);
        pointer.releaseLeft();
    }
    // A click that an open panel or menu takes to close itself is made again once.
    bool clickUntil (const std::function<void()>& clickIt, const std::function<bool()>& answered, int milliseconds)
    {
        clickIt();
        if (host_test::runHostUntil (answered, juce::jmin (milliseconds, 1500)))
            return true;
        clickIt();
        return host_test::runHostUntil (answered, milliseconds);
    }
    void clickOnBar (const host_test::LogicalArea& button)
    {
        // The bar's buttons show once its timer has seen the pointer over it.
        moveTo (centreOf (host_test::landmarks::presetBar));
        host_test::runHostFor (250);
        click (centreOf (button));
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock state;
        hosted.plugin->getStateInformation (state);
        return state;
    }
    void restoreState (const juce::MemoryBlock& state)
    {
        audio.noteLoad();
        hosted.plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    juce::ValueTree currentTree() { return productState (saveState()); }
    juce::String currentPreset() { return currentPresetFile (currentTree()); }
    // Waits for another current preset than `before`, looking every 100 ms; empty when none came.
    juce::String waitForPresetOtherThan (const juce::String& before, int milliseconds);
    bool pageOpen (const char* page);
    float hostValue (const char* id)
    {
        auto* p = hosted.parameter (id);
        return p != nullptr ? p->getValue() : -1.0f;
    }
    std::vector<float> allHostValues()
    {
        std::vector<float> values;
        for (auto* p : hosted.plugin->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    void describe (const std::string& what, const std::vector<std::string>& differences);
    // Keeps the two trees of a mismatch beside the pictures, for a closer look.
    void keepMismatch (const juce::String& what, const juce::ValueTree& expected, const juce::ValueTree& actual)
    {
        if (options.picturesFolder == juce::File() || ++mismatchesKept > 10)
            return;
        const auto folder = options.picturesFolder.getSiblingFile ("mismatches");
        folder.createDirectory();
        const auto stem = juce::String (mismatchesKept) + "-" + juce::String ((int) now()) + "s-" + what;
        folder.getChildFile (stem + "-expected.xml").replaceWithText (expected.toXmlString());
        folder.getChildFile (stem + "-actual.xml").replaceWithText (actual.toXmlString());
    }
    // One line in the session's log: what the user did and what came of it, for a crash's context.
    void trace (const juce::String& text) const
    {
        std::fprintf (stderr, "%8.1f s  %s\n", record.secondsSinceStart(), text.toRawUTF8());
    }
    void picture (const juce::String& name);

    bool openEditor();
    void closeEditor();
    void editorRound (double until);
    void closedRound (double until);
    void sampleMemory();
    void sampleMemoryAtStartingSettings();

    void loadNeighbourPreset();
    void loadFromBrowser (const juce::File& wanted);
    void checkLoadedPreset (const juce::String& file, const char* counter, const char* mismatchCounter);
    void savePreset();
    void forgetOldSavedPresets (const juce::File& keep);
    void roundTripState();
    void restoreEarlierState();
    void dragInHexagon (double seconds);
    void dragKnob();
    bool showPage (const char* page);
    void switchPage();
    void clickPlay();
    void recordGesture();

    const SessionOptions& options;
    host_test::HostedEditor& hosted;
    SessionAudio& audio;
    SessionRecord& record;
    juce::Random random;
    host_test::RealPointer pointer;
    RealKeyboard keyboard;
    std::deque<juce::MemoryBlock> earlierStates;
    juce::MemoryBlock startingState;
    double lastStartingSettingsSample = -1.0e9;
    std::set<juce::String> picturesTaken;
    int savedPresetNumber = 0;
    int mismatchesKept = 0;
};

} // namespace soak
