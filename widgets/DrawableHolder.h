#pragma once

// The editor's icon set: every image a widget can show, built once from the embedded SVG files and
// recoloured so that one file yields the states of a button. Widgets store indexes into it in their
// component properties; the look-and-feel looks them up when it paints.

#include <JuceHeader.h>
#include <functional>
#include <vector>

class DrawableHolder
{
public:
    /** Indexes of the icons. The order is stored in widget properties, so never reorder it. */
    enum DrawableNames
    {
        kinoraLogo = 0, kinoraVastelOff, kinoraVastelOn, playDefault,
        playActive, playHover, playActiveHover, playDisabled,
        playDefaultSidebar, playActiveSidebar, playOnHoverSidebar, playActiveHoverSidebar,
        playDisabledSidebar, recDefault, recActive, recOnHover,
        recActiveHover, recDisabled, mouseConstant, mouseConstantOn,
        mouseConstantHover, mouseConstantFaint, statePointer, statePointerOn,
        statePointerHover, statePointerFaint, mouseClickedWhite, mouseClickedWhiteOn,
        mouseClickedWhiteHover, mouseClickedWhiteFaint, mouseClicked, mouseClickedOn,
        mouseClickedHover, mouseClickedFaint, mouseNotClickedWhite, mouseNotClickedWhiteOn,
        mouseNotClickedWhiteHover, mouseNotClickedWhiteFaint, mouseNotClicked, mouseNotClickedOn,
        mouseNotClickedHover, mouseNotClickedFaint, stateAttractWhite, stateAttractWhiteOn,
        stateAttractWhiteHover, stateAttractWhiteFaint, stateAttract, stateAttractOn,
        stateAttractHover, stateAttractFaint, stateRepelWhite, stateRepelWhiteOn,
        stateRepelWhiteHover, stateRepelWhiteFaint, stateRepel, stateRepelOn,
        stateRepelHover, stateRepelFaint, drawRecordOff, drawRecordOn,
        drawRecordOffHover, drawRecordOnHover, stateMove, stateMoveOn,
        stateMoveHover, stateMoveFaint, stateAddPoint, stateAddPointOn,
        stateAddPointHover, stateAddPointFaint, stateRemovePoint, stateRemovePointOn,
        stateRemovePointHover, stateRemovePointFaint, stateScale, stateScaleOn,
        stateScaleHover, stateScaleFaint, loop, loopOn,
        forward, forwardOn, backwards, backwardsOn,
        pendulum, pendulumOn, stateLine, stateLineOn,
        stateLineDisabled, stateCircle, stateCircleOn, stateCircleDisabled,
        scissors, scissorsOn, scissorsHover, scissorsFaint,
        audioParametersSlim, audioParametersBold, audioParametersBoldHover, pathIconSlim,
        pathIconBold, pathIconBoldHover, configDefault, configActive,
        configHover, configActiveHover, trash, trashHover,
        cross, crossHover, shieldDefault, shieldOn,
        shieldHover, graphButton, graphButtonOn, graphButtonHover,
        graphButtonOnHover, postFxButton, postFxButtonBlue, postFxButtonBlueFaint,
        postFxButtonGrey, postFxButtonPlain, crossoverIcon, crossoverIconDisabled,
        numberLabel, infoDefault, infoOn, infoHover,
        infoHoverOn, arrowsUpDown, arrowUpDownBis, arrowLeftDefault,
        arrowLeftHover, arrowRightDefault, arrowRightHover, searchDefault,
        searchHover, initDefault, initHover, saveDefault,
        saveOn, throughDefault, throughOn, throughHover,
        throughOnHover, centerReactive, centerOpen, centerReactiveWaveform,
        centerReactiveWaveformPurple, linkDefault, linkHover, linkActive,
        linkActiveGreen
    };

    static constexpr int numDrawables = linkActiveGreen + 1;

    /** An embedded resource by its binary-data identifier; a null pointer when there is none. */
    using ResourceReader = std::function<const char* (const char* identifier, int& size)>;

    /** Builds the set from the program's embedded resources. */
    DrawableHolder();

    /** Builds the set from another reader (tests feed it broken or missing files). */
    explicit DrawableHolder (const ResourceReader& reader);

    ~DrawableHolder();

    /** The icon at an index; null for -1 or any index outside the set. */
    juce::Drawable* getDrawable (int index) const noexcept;

    int size() const noexcept { return drawables.size(); }

    /** Identifiers of resources that were missing or did not parse. Their entries hold empty
        drawables, so a lookup never yields null for a valid index. */
    const juce::StringArray& getUnreadableResources() const noexcept { return unreadable; }

    //==============================================================================
    // How the set is built, in table order. Exposed so tests can replay it on fresh copies.

    struct Recolouring
    {
        juce::Colour from, to;
    };

    struct Source
    {
        const char* resource;   // binary-data identifier
        int copyScheme;         // 0: one entry with `recolourings`; 1 to 3: four recoloured copies
        std::vector<Recolouring> recolourings;
    };

    static const std::vector<Source>& getSources();

    /** The colour that copy 0..3 of a copy scheme puts in place of the legacy control colour. */
    static juce::Colour getCopySchemeColour (int scheme, int copy);

    /** Replacements applied to every entry once all are built, in this order. */
    static const std::vector<Recolouring>& getFinalPass();

    juce::OwnedArray<juce::Drawable> drawables;

private:
    std::unique_ptr<juce::Drawable> load (const ResourceReader& reader, const char* identifier);

    juce::StringArray unreadable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableHolder)
};
