/*
 * Builds the editor's whole icon set in the constructor and keeps it until destruction. The
 * constructor walks the source table in order. load reads each row through a ResourceReader, and
 * when a file is missing or unparsable it puts in an empty drawable and records the identifier. A
 * copy-scheme row then becomes four copies, each with the legacy control colour swapped for one
 * scheme colour; any other row becomes one entry with its own recolourings. A final palette pass
 * runs over every entry last. Entries are looked up by position, so row order and copy counts must
 * match DrawableNames.
 */
#include "widgets/DrawableHolder.h"
#include "BinaryData.h"
#include "framework/zod_gui/Colours.h"

namespace
{
// Has the ResourceReader signature so the default constructor can read the compiled-in BinaryData.
// The lookup goes by identifier string, so a renamed resource is reported through
// getUnreadableResources rather than failing the build.
const char* readEmbedded (const char* identifier, int& size)
{
    return BinaryData::getNamedResource (identifier, size);
}
} // namespace

// A row expands to one entry when copyScheme is 0, and to four entries (base, On, Hover, Faint, in
// enum order) when it is 1 to 3. That is why the index comments jump by four, as from
// mouseConstant at 18 to statePointer at 22. Several rows reuse one file with different
// recolourings: recdefault_svg yields recDefault with sidebarOrange turned to mainControl, and
// recDisabled with it turned to greyLinesButtons. A target of juce::Colour() is fully transparent,
// which is how the drawRecord rows hide their legacy grey.
const std::vector<DrawableHolder::Source>& DrawableHolder::getSources()
{
    // One row per loaded file, in index order; a copy-scheme row fills four consecutive indexes.
    static const std::vector<Source> sources {
        { "kinoralogo_svg", 0, {} }, // 0 kinoraLogo
        { "KinoraVastelOff_svg", 0, {} }, // 1 kinoraVastelOff
        { "KinoraVastelOn_svg", 0, {} }, // 2 kinoraVastelOn
        { "play_default_svg", 0, {} }, // 3 playDefault
        { "play_active_svg", 0, {} }, // 4 playActive
        { "play_hover_svg", 0, {} }, // 5 playHover
        { "play_active_hover_svg", 0, {} }, // 6 playActiveHover
        { "play_disabled_svg", 0, {} }, // 7 playDisabled
        { "playDefaultSidebar_svg", 0, {} }, // 8 playDefaultSidebar
        { "playActiveSidebar_svg", 0, {} }, // 9 playActiveSidebar
        { "playOnHoverSidebar_svg", 0, {} }, // 10 playOnHoverSidebar
        { "playActiveHoverSidebar_svg", 0, {} }, // 11 playActiveHoverSidebar
        { "playDisabledSidebar_svg", 0, {} }, // 12 playDisabledSidebar
        { "recdefault_svg", 0, { { colors::sidebarOrange, colors::mainControl } } }, // 13 recDefault
        { "recactive_svg", 0, {} }, // 14 recActive
        { "reconHover_svg", 0, {} }, // 15 recOnHover
        { "recactiveHover_svg", 0, {} }, // 16 recActiveHover
        { "recdefault_svg", 0, { { colors::sidebarOrange, colors::greyLinesButtons } } }, // 17 recDisabled
        { "mouseConstant_svg", 1, {} }, // 18 mouseConstant
        { "Statepointer_svg", 1, {} }, // 22 statePointer
        { "mouseClicked_svg", 2, {} }, // 26 mouseClickedWhite
        { "mouseClicked_svg", 1, {} }, // 30 mouseClicked
        { "mouseNotClicked_svg", 2, {} }, // 34 mouseNotClickedWhite
        { "mouseNotClicked_svg", 1, {} }, // 38 mouseNotClicked
        { "Stateattract_svg", 2, {} }, // 42 stateAttractWhite
        { "Stateattract_svg", 1, {} }, // 46 stateAttract
        { "Staterepel_svg", 2, {} }, // 50 stateRepelWhite
        { "Staterepel_svg", 1, {} }, // 54 stateRepel
        { "drawRecordOff_svg", 0, { { colors::greyLinesButtonsLegacy, juce::Colour() }, { colors::mainControlLegacy, colors::greyLinesButtons } } }, // 58 drawRecordOff
        { "drawRecordOn_svg", 0, { { colors::greyLinesButtonsLegacy, juce::Colour() }, { colors::mainControlLegacy, colors::greyLinesButtons } } }, // 59 drawRecordOn
        { "drawRecordOffHover_svg", 0, { { colors::greyLinesButtonsLegacy, juce::Colour() }, { colors::mainControlLegacy, colors::greyLinesButtons } } }, // 60 drawRecordOffHover
        { "drawRecordOnHover_svg", 0, { { colors::greyLinesButtonsLegacy, juce::Colour() }, { colors::mainControlLegacy, colors::greyLinesButtons } } }, // 61 drawRecordOnHover
        { "Statemove_svg", 1, {} }, // 62 stateMove
        { "StateaddPoint_svg", 1, {} }, // 66 stateAddPoint
        { "StateremovePoint_svg", 1, {} }, // 70 stateRemovePoint
        { "Statescale_svg", 1, {} }, // 74 stateScale
        { "loop_svg", 0, { { colors::sidebarOrange, colors::greyLinesButtons } } }, // 78 loop
        { "loop_svg", 0, {} }, // 79 loopOn
        { "forward_svg", 0, { { colors::sidebarOrange, colors::greyLinesButtons } } }, // 80 forward
        { "forward_svg", 0, {} }, // 81 forwardOn
        { "backwards_svg", 0, { { colors::greyLinesButtonsLegacy, colors::greyLinesButtons } } }, // 82 backwards
        { "backwards_svg", 0, { { colors::greyLinesButtonsLegacy, colors::sidebarBlue } } }, // 83 backwardsOn
        { "pendulum_svg", 0, { { colors::greyLinesButtonsLegacy, colors::greyLinesButtons } } }, // 84 pendulum
        { "pendulum_svg", 0, { { colors::greyLinesButtonsLegacy, colors::sidebarBlue } } }, // 85 pendulumOn
        { "Stateline_svg", 0, {} }, // 86 stateLine
        { "Stateline_svg", 0, { { colors::mainControlLegacy, colors::sidebarBlue } } }, // 87 stateLineOn
        { "Stateline_svg", 0, { { colors::mainControlLegacy, colors::transparentGreyLines } } }, // 88 stateLineDisabled
        { "Statecircle_svg", 0, {} }, // 89 stateCircle
        { "Statecircle_svg", 0, { { colors::mainControlLegacy, colors::sidebarBlue } } }, // 90 stateCircleOn
        { "Statecircle_svg", 0, { { colors::mainControlLegacy, colors::transparentGreyLines } } }, // 91 stateCircleDisabled
        { "scissors_svg", 3, {} }, // 92 scissors
        { "audioparametersslim_svg", 0, { { colors::mainControlLegacy.withAlpha (0.7f), juce::Colours::white.withAlpha (0.7f) } } }, // 96 audioParametersSlim
        { "audioparametersbold_svg", 0, { { colors::mainControlLegacy, colors::mainControl.withAlpha (0.85f) } } }, // 97 audioParametersBold
        { "audioparametersbold_svg", 0, { { colors::mainControlLegacy, colors::mainControl.withAlpha (0.8f) } } }, // 98 audioParametersBoldHover
        { "pathiconslim_svg", 0, { { colors::mainControlLegacy.withAlpha (0.5f), juce::Colours::white.withAlpha (0.7f) } } }, // 99 pathIconSlim
        { "pathiconbold_svg", 0, { { colors::mainControlLegacy, colors::mainControl.withAlpha (0.85f) } } }, // 100 pathIconBold
        { "pathiconbold_svg", 0, { { colors::mainControlLegacy, colors::mainControl.withAlpha (0.8f) } } }, // 101 pathIconBoldHover
        { "config_default_svg", 0, {} }, // 102 configDefault
        { "config_active_svg", 0, {} }, // 103 configActive
        { "config_hover_svg", 0, {} }, // 104 configHover
        { "config_active_hover_svg", 0, {} }, // 105 configActiveHover
        { "trash_svg", 0, {} }, // 106 trash
        { "trash_svg", 0, { { colors::mainControlLegacy, colors::sidebarBlue } } }, // 107 trashHover
        { "cross_svg", 0, {} }, // 108 cross
        { "cross_hover_svg", 0, {} }, // 109 crossHover
        { "shieldDefault_svg", 0, {} }, // 110 shieldDefault
        { "shieldOn_svg", 0, { { colors::mainControlLegacy.withAlpha (0.8f), colors::sidebarBlue.withAlpha (0.8f) } } }, // 111 shieldOn
        { "shieldOn_svg", 0, { { colors::mainControlLegacy.withAlpha (0.8f), colors::sidebarBlue.withAlpha (0.65f) } } }, // 112 shieldHover
        { "graphButton_svg", 0, {} }, // 113 graphButton
        { "graphButtonOn_svg", 0, {} }, // 114 graphButtonOn
        { "graphButtonHover_svg", 0, {} }, // 115 graphButtonHover
        { "graphButtonOnHover_svg", 0, { { colors::coldPurple, colors::coldPurple.withAlpha (0.35f) } } }, // 116 graphButtonOnHover
        { "postFxButton_svg", 0, {} }, // 117 postFxButton
        { "postFxButton_svg", 0, { { juce::Colours::black.withAlpha (0.3f), colors::sidebarBlue }, { colors::sidebarAccent, colors::sidebarBlue } } }, // 118 postFxButtonBlue
        { "postFxButton_svg", 0, { { juce::Colours::black.withAlpha (0.3f), colors::sidebarBlue.withAlpha (0.4f) }, { colors::sidebarAccent, colors::sidebarBlue.withAlpha (0.4f) } } }, // 119 postFxButtonBlueFaint
        { "postFxButton_svg", 0, { { juce::Colours::black.withAlpha (0.3f), colors::greyLinesButtons }, { colors::sidebarAccent, colors::greyLinesButtons } } }, // 120 postFxButtonGrey
        { "postFxButton_svg", 0, {} }, // 121 postFxButtonPlain
        { "crossovericon_svg", 0, {} }, // 122 crossoverIcon
        { "crossovericon_svg", 0, { { juce::Colours::white.withAlpha (0.85f), juce::Colours::white.withAlpha (0.3f) } } }, // 123 crossoverIconDisabled
        { "numberLabel_svg", 0, {} }, // 124 numberLabel
        { "info_default_svg", 0, {} }, // 125 infoDefault
        { "info_on_svg", 0, {} }, // 126 infoOn
        { "info_hover_svg", 0, {} }, // 127 infoHover
        { "info_hover_on_svg", 0, {} }, // 128 infoHoverOn
        { "arrowsUpdown_svg", 0, {} }, // 129 arrowsUpDown
        { "arrowUpDownBis_svg", 0, {} }, // 130 arrowUpDownBis
        { "arrow_left_default_svg", 0, {} }, // 131 arrowLeftDefault
        { "arrow_left_hover_svg", 0, {} }, // 132 arrowLeftHover
        { "arrow_right_default_svg", 0, {} }, // 133 arrowRightDefault
        { "arrow_right_hover_svg", 0, {} }, // 134 arrowRightHover
        { "search_default_svg", 0, {} }, // 135 searchDefault
        { "search_hover_svg", 0, {} }, // 136 searchHover
        { "init_default_svg", 0, { { juce::Colours::black, juce::Colours::white.withAlpha (0.65f) } } }, // 137 initDefault
        { "init_hover_svg", 0, { { juce::Colours::black.withAlpha (0.32f), juce::Colours::white.withAlpha (0.65f) } } }, // 138 initHover
        { "save_default_svg", 0, {} }, // 139 saveDefault
        { "save_on_svg", 0, {} }, // 140 saveOn
        { "through_default_svg", 0, {} }, // 141 throughDefault
        { "through_on_svg", 0, {} }, // 142 throughOn
        { "through_hover_svg", 0, {} }, // 143 throughHover
        { "through_on_hover_svg", 0, {} }, // 144 throughOnHover
        { "centerReactive_svg", 0, {} }, // 145 centerReactive
        { "centerOpen_svg", 0, {} }, // 146 centerOpen
        { "centerReactiveWaveform_svg", 0, { { colors::coldPurple, juce::Colour() } } }, // 147 centerReactiveWaveform
        { "centerReactiveWaveform_svg", 0, { { colors::coldPurple, juce::Colour() }, { juce::Colours::white.withAlpha (0.85f), colors::coldPurple } } }, // 148 centerReactiveWaveformPurple
        { "linkDefault_svg", 0, {} }, // 149 linkDefault
        { "linkDefault_svg", 0, { { juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.55f) } } }, // 150 linkHover
        { "linkActive_svg", 0, {} }, // 151 linkActive
        { "linkActive_svg", 0, { { colors::coldPurple.withAlpha (0.85f), colors::algaeGreen.withAlpha (0.85f) } } }, // 152 linkActiveGreen
    };
    return sources;
}

// Rows are schemes 1 to 3 and columns are copies 0 to 3 in enum order. For mouseClicked (scheme
// 1), copy 0 gets greyLinesButtons, copies 1 and 2 get sidebarBlue and copy 3 gets
// transparentGreyLines. For mouseClickedWhite (scheme 2), copies 0 to 2 get white at alpha 0.4,
// 0.85 and 0.65 instead.
juce::Colour DrawableHolder::getCopySchemeColour (int scheme, int copy)
{
    static const juce::Colour colours[3][4] {
        { colors::greyLinesButtons, colors::sidebarBlue, colors::sidebarBlue, colors::transparentGreyLines },
        { juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.85f),
          juce::Colours::white.withAlpha (0.65f), colors::transparentGreyLines },
        { colors::greyLinesButtons, colors::sidebarBlue, colors::sidebarBlue.withAlpha (0.4f), colors::transparentGreyLines },
    };
    jassert (scheme >= 1 && scheme <= 3 && copy >= 0 && copy < 4);
    // The assertion fires only in debug builds. In release an out-of-range argument is clamped, so
    // scheme 0 reads row 0 and copy 5 reads column 3 instead of indexing past the array.
    return colours[juce::jlimit (1, 3, scheme) - 1][juce::jlimit (0, 3, copy)];
}

// replaceColour finds colours by equality, and alpha takes part in that, which is why the legacy
// control colour needs one line for each alpha the artwork uses. This pass runs after the per-row
// recolourings, so a colour a row has already replaced is no longer there to match. For example,
// where recdefault_svg holds sidebarOrange, recDefault keeps the mainControl its row gave it
// instead of turning sidebarBlue.
const std::vector<DrawableHolder::Recolouring>& DrawableHolder::getFinalPass()
{
    // The artwork is drawn in an older palette; these bring every entry to the current one.
    static const std::vector<Recolouring> pass {
        { colors::mainControlLegacy, colors::mainControl },
        { colors::mainControlLegacy.withAlpha (0.25f), colors::mainControl.withAlpha (0.25f) },
        { colors::mainControlLegacy.withAlpha (0.3f), colors::mainControl.withAlpha (0.3f) },
        { colors::mainControlLegacy.withAlpha (0.4f), colors::mainControl.withAlpha (0.4f) },
        { colors::sidebarOrange, colors::sidebarBlue },
        { colors::sidebarOrange.withAlpha (0.4f), juce::Colours::white.withAlpha (0.55f) },
        { colors::greyLinesButtonsLegacy, colors::mainControl },
        { colors::sidebarAccent, colors::mainControl },
        { juce::Colours::black.withAlpha (0.3f), colors::mainControl },
    };
    return pass;
}

// Delegating to the reader constructor means the default build and a test build go through the
// same code path.
DrawableHolder::DrawableHolder() : DrawableHolder (readEmbedded) {}

DrawableHolder::DrawableHolder (const ResourceReader& reader)
{
    // Reserves space for numDrawables entries, the exact count the table is expected to produce.
    drawables.ensureStorageAllocated (numDrawables);

    for (const auto& source : getSources())
    {
        // This is never null, not even for a missing file, so the copying and recolouring below
        // need no null check.
        auto image = load (reader, source.resource);

        if (source.copyScheme != 0)
        {
            // Every copy starts from the same parsed file and changes only mainControlLegacy. The
            // parsed original itself is dropped when its unique_ptr goes out of scope at the end
            // of the row.
            for (int copy = 0; copy < 4; ++copy)
            {
                // createCopy gives an independent drawable, so recolouring one copy leaves its
                // siblings and the source unchanged.
                auto entry = image->createCopy();
                entry->replaceColour (colors::mainControlLegacy, getCopySchemeColour (source.copyScheme, copy));
                // release hands ownership to the OwnedArray, which deletes the entry when it is
                // removed.
                drawables.add (entry.release());
            }
            // Skips the single-entry path, so a copy-scheme row's recolourings list is not
            // applied.
            continue;
        }

        // Pairs apply in the listed order, so a later pair can act on a colour that an earlier
        // pair produced.
        for (const auto& r : source.recolourings)
            image->replaceColour (r.from, r.to);
        drawables.add (image.release());
    }

    // Runs only after every row has been added, so copies get the same mapping as single entries.
    // Copy-scheme entries no longer contain mainControlLegacy, so the pass's first line finds
    // nothing in them.
    for (auto* entry : drawables)
        for (const auto& r : getFinalPass())
            entry->replaceColour (r.from, r.to);

    // Catches, in debug, a table that has drifted from the DrawableNames enum, which would shift
    // every index after the drift.
    jassert (drawables.size() == numDrawables);
}

DrawableHolder::~DrawableHolder()
{
    // Deletes the entries from last to first; OwnedArray::remove deletes the object it removes by
    // default.
    for (int i = drawables.size(); --i >= 0;)
        drawables.remove (i);
}

juce::Drawable* DrawableHolder::getDrawable (int index) const noexcept
{
    // isPositiveAndBelow rejects negatives and indexes at or past the size in one test, so -1
    // returns null instead of reading out of range.
    return juce::isPositiveAndBelow (index, drawables.size()) ? drawables.getUnchecked (index) : nullptr;
}

// Returns the parsed drawable, or an empty DrawableComposite in four cases: no reader, no data, a
// size that is zero or negative, or data JUCE cannot parse as an image. In each of those cases the
// identifier is recorded in unreadable.
std::unique_ptr<juce::Drawable> DrawableHolder::load (const ResourceReader& reader, const char* identifier)
{
    int size = 0;
    // A null reader is treated as no data. Calling an empty std::function would throw
    // std::bad_function_call.
    const char* data = reader != nullptr ? reader (identifier, size) : nullptr;

    std::unique_ptr<juce::Drawable> image;
    if (data != nullptr && size > 0)
        image = juce::Drawable::createFromImageData (data, (size_t) size);

    if (image == nullptr)
    {
        // An empty image keeps every index valid and non-null; the failure is reported, not hidden.
        unreadable.addIfNotAlreadyThere (identifier);
        // An empty composite draws nothing but still accepts createCopy and replaceColour like any
        // drawable, so the build loop needs no special case for it.
        image = std::make_unique<juce::DrawableComposite>();
    }
    return image;
}
