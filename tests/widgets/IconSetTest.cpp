/*
 * Tests the icon set that DrawableHolder builds from a table of embedded SVG sources. Each source
 * row either lists recolourings or has a nonzero copyScheme that expands it into four differently
 * coloured entries. Most tests share one holder and compare its entries with images reloaded fresh
 * from BinaryData, by rendering both or by probing colours with replaceColour on a copy. One test
 * builds its own holder with a resource loader that fails on purpose. The file also checks that
 * the browser and cursor SVGs use only elements the parser reads, and it writes a contact sheet
 * PNG for a person to inspect.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/DrawableHolder.h"
#include "BinaryData.h"
#include "framework/zod_gui/Colours.h"
#include "presetui/FavoriteButton.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetImages.h"
#include "tests/editor/EditorPictures.h"
#include <climits>

namespace
{
// Reparses a resource on every call, so a test never sees an image that the holder has already
// recoloured. It returns nullptr both when the name is unknown to BinaryData and when
// createFromImageData cannot parse the bytes.
std::unique_ptr<juce::Drawable> loadFresh (const char* resource)
{
    // Filled in by getNamedResource, and used only when data is non-null.
    int size = 0;
    const char* data = BinaryData::getNamedResource (resource, size);
    if (data == nullptr)
        return nullptr;
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Mirrors how the holder expands a row: a nonzero copyScheme yields its four copies and any other
// row yields one entry. The sum over all rows must reach numDrawables, which is 153.
int entriesOf (const DrawableHolder::Source& source) { return source.copyScheme != 0 ? 4 : 1; }

// A function-local static that is built once on first use and then reused by every test that calls
// this. Parsing therefore happens once, and the const reference stops any test from changing
// entries that later tests read.
const DrawableHolder& sharedHolder()
{
    static const DrawableHolder holder;
    return holder;
}

// replaceColour reports whether the exact ARGB value occurs anywhere in the drawable. Running it
// on a copy leaves the holder's entry untouched, so one entry can be probed for several colours in
// turn.
bool carries (const juce::Drawable& entry, juce::Colour colour)
{
    auto copy = entry.createCopy();
    return copy->replaceColour (colour, juce::Colours::red);
}

// Draws the drawable centred in a square blank image, which gives two drawables a pixel-level
// comparison because Drawable has no equality.
juce::Image render (const juce::Drawable& d, int size)
{
    auto image = editor_test::blankImage (size, size);
    juce::Graphics g (image);
    d.drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}
} // namespace

// The indexes are stored in widget properties, so the enumeration is an interface.
static_assert (DrawableHolder::kinoraLogo == 0);
// These are spot checks spread through the enumeration. Inserting or removing a name before any of
// them shifts its value and breaks the build.
static_assert (DrawableHolder::recDisabled == 17);
static_assert (DrawableHolder::mouseConstantFaint == 21);
static_assert (DrawableHolder::mouseClicked == 30 && DrawableHolder::mouseClickedOn == 31);
static_assert (DrawableHolder::mouseNotClicked == 38 && DrawableHolder::mouseNotClickedOn == 39);
static_assert (DrawableHolder::drawRecordOff == 58 && DrawableHolder::drawRecordOnHover == 61);
static_assert (DrawableHolder::loop == 78 && DrawableHolder::pendulumOn == 85);
static_assert (DrawableHolder::scissors == 92 && DrawableHolder::audioParametersSlim == 96);
static_assert (DrawableHolder::shieldHover == 112 && DrawableHolder::postFxButtonPlain == 121);
static_assert (DrawableHolder::numberLabel == 124);
static_assert (DrawableHolder::arrowsUpDown == 129 && DrawableHolder::arrowUpDownBis == 130);
static_assert (DrawableHolder::initDefault == 137 && DrawableHolder::throughOnHover == 144);
static_assert (DrawableHolder::centerReactiveWaveform == 147 && DrawableHolder::centerReactiveWaveformPurple == 148);
// numDrawables is one past the last index (152), so it is both the entry count and the first index
// out of range.
static_assert (DrawableHolder::linkActiveGreen == 152 && DrawableHolder::numDrawables == 153);

// Checks each row in two ways: a direct parse here, and the holder's own list of resources it
// could not read.
TEST (IconSet, EveryEmbeddedImageParses)
{
    for (const auto& source : DrawableHolder::getSources())
        EXPECT_NE (loadFresh (source.resource), nullptr) << source.resource << " is missing or does not parse";
    EXPECT_TRUE (sharedHolder().getUnreadableResources().isEmpty())
        << sharedHolder().getUnreadableResources().joinIntoString (", ");
}

TEST (IconSet, HoldsOneEntryPerIndexInTableOrder)
{
    // Counting from the table rather than from the holder checks that the enumeration and the
    // table agree on how many entries each row makes.
    int expected = 0;
    for (const auto& source : DrawableHolder::getSources())
        expected += entriesOf (source);
    EXPECT_EQ (expected, DrawableHolder::numDrawables);

    const auto& holder = sharedHolder();
    ASSERT_EQ (holder.size(), DrawableHolder::numDrawables);
    for (int i = 0; i < holder.size(); ++i)
        EXPECT_NE (holder.getDrawable (i), nullptr) << "entry " << i;

    // Index order: the number label and the sidebar play entries sit where widgets expect them.
    auto number = loadFresh ("numberLabel_svg");
    ASSERT_NE (number, nullptr);
    // Rendering both at 40 px and comparing the pixels proves that numberLabel really holds the
    // numberLabel_svg file, not merely some image.
    EXPECT_TRUE (editor_test::sameImages (render (*holder.getDrawable (DrawableHolder::numberLabel), 40), render (*number, 40)));
    auto sidebarPlay = loadFresh ("playActiveSidebar_svg");
    EXPECT_TRUE (editor_test::sameImages (render (*holder.getDrawable (DrawableHolder::playActiveSidebar), 40),
                                          render (*sidebarPlay, 40)));
}

// Covers negative, one past the end, far past the end and both int extremes, so the lookup has to
// bound the index on both sides without overflowing.
TEST (IconSet, LookupOutsideTheSetGivesNothing)
{
    for (int index : { -1, DrawableHolder::numDrawables, 1000, INT_MIN, INT_MAX })
        EXPECT_EQ (sharedHolder().getDrawable (index), nullptr) << index;
}

// Recolouring matches exact ARGB values: a colour that is off by one alpha step silently keeps
// the wrong state colour. Replaying each row on a fresh load proves each file uses the source colour.
TEST (IconSet, EveryRecolouringFindsItsSourceColour)
{
    // Copy-scheme rows try each copy colour on a separate copy, because replaceColour changes the
    // image. Plain rows apply their recolourings one after another to the same image, as the
    // holder does, so a later row may start from a colour an earlier row produced.
    for (const auto& source : DrawableHolder::getSources())
    {
        auto image = loadFresh (source.resource);
        ASSERT_NE (image, nullptr) << source.resource;

        // Every copy scheme starts from mainControlLegacy, so the fresh file must contain exactly
        // that colour.
        if (source.copyScheme != 0)
        {
            for (int copy = 0; copy < 4; ++copy)
                EXPECT_TRUE (image->createCopy()->replaceColour (colors::mainControlLegacy,
                                                                 DrawableHolder::getCopySchemeColour (source.copyScheme, copy)))
                    << source.resource << " copy " << copy;
            // Copy-scheme rows skip the recolouring list.
            continue;
        }

        for (size_t i = 0; i < source.recolourings.size(); ++i)
        {
            const auto& r = source.recolourings[i];
            // Fails when a `from` colour is absent, which also happens if an earlier recolouring
            // in the same row has already replaced it.
            EXPECT_TRUE (image->replaceColour (r.from, r.to))
                << source.resource << " recolouring " << i << ": no " << r.from.toDisplayString (true);
        }
    }
}

// After construction no entry may still contain mainControlLegacy. Every copy scheme and every
// recolouring chain must therefore replace all of that colour in its file.
TEST (IconSet, NoEntryKeepsTheOldControlColour)
{
    const auto& holder = sharedHolder();
    for (int i = 0; i < holder.size(); ++i)
        EXPECT_FALSE (carries (*holder.getDrawable (i), colors::mainControlLegacy)) << "entry " << i;
}

TEST (IconSet, CopySchemesGiveFourStates)
{
    const auto& holder = sharedHolder();
    struct Case
    {
        int index;
        juce::Colour colour;
    };
    // Samples the expanded copies: each index must contain the colour its copy was given.
    const Case cases[] = {
        { DrawableHolder::mouseConstant, juce::Colour (0x8cffffff) },
        { DrawableHolder::mouseConstantOn, juce::Colour (0xffa4a7e5) },
        { DrawableHolder::mouseConstantHover, juce::Colour (0xffa4a7e5) },
        { DrawableHolder::mouseConstantFaint, juce::Colour (0x33ffffff) },
        { DrawableHolder::mouseClickedWhite, juce::Colour (0x66ffffff) },
        { DrawableHolder::mouseClickedWhiteOn, juce::Colour (0xd9ffffff) },
        { DrawableHolder::mouseClickedWhiteHover, juce::Colour (0xa6ffffff) },
        { DrawableHolder::scissorsHover, juce::Colour (0x66a4a7e5) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (carries (*holder.getDrawable (c.index), c.colour)) << "entry " << c.index;

    // The faint copy carries nothing of the brighter states.
    EXPECT_FALSE (carries (*holder.getDrawable (DrawableHolder::mouseConstantFaint), juce::Colour (0x8cffffff)));
    EXPECT_FALSE (carries (*holder.getDrawable (DrawableHolder::mouseConstantFaint), juce::Colour (0xffa4a7e5)));
}

// Each case names a colour the entry must still carry and one that its recolourings must have
// removed completely.
TEST (IconSet, StateRecolouringsReachTheEntries)
{
    const auto& holder = sharedHolder();
    // The same literal as the on and hover copies in CopySchemesGiveFourStates.
    const juce::Colour blue (0xffa4a7e5);
    struct Case
    {
        int index;
        juce::Colour present;
        juce::Colour absent;
    };
    const Case cases[] = {
        // Old accent: grey by default, blue when on (through the final pass).
        { DrawableHolder::loop, colors::greyLinesButtons, colors::sidebarOrange },
        { DrawableHolder::loopOn, blue, colors::sidebarOrange },
        { DrawableHolder::recDefault, colors::mainControl, colors::sidebarOrange },
        { DrawableHolder::recDisabled, colors::greyLinesButtons, colors::sidebarOrange },
        { DrawableHolder::backwards, colors::greyLinesButtons, colors::greyLinesButtonsLegacy },
        { DrawableHolder::pendulumOn, blue, colors::greyLinesButtonsLegacy },
        { DrawableHolder::stateLine, colors::mainControl, colors::mainControlLegacy },
        { DrawableHolder::stateCircleDisabled, colors::transparentGreyLines, colors::mainControl },
        { DrawableHolder::audioParametersSlim, juce::Colours::white.withAlpha (0.7f), colors::mainControlLegacy.withAlpha (0.7f) },
        { DrawableHolder::pathIconBoldHover, juce::Colours::white.withAlpha (0.8f), colors::mainControl },
        { DrawableHolder::trashHover, blue, colors::mainControl },
        { DrawableHolder::shieldHover, blue.withAlpha (0.65f), colors::mainControlLegacy.withAlpha (0.8f) },
        { DrawableHolder::graphButtonOnHover, blue.withAlpha (0.35f), blue },
        { DrawableHolder::postFxButton, colors::mainControl, colors::sidebarAccent },
        { DrawableHolder::postFxButtonBlueFaint, blue.withAlpha (0.4f), colors::sidebarAccent },
        { DrawableHolder::crossoverIconDisabled, juce::Colours::white.withAlpha (0.3f), juce::Colour (0xd9ffffff) },
        { DrawableHolder::initDefault, juce::Colour (0xa6ffffff), juce::Colours::black },
        { DrawableHolder::initHover, juce::Colour (0xa6ffffff), juce::Colours::black.withAlpha (0.32f) },
        { DrawableHolder::drawRecordOn, colors::greyLinesButtons, colors::greyLinesButtonsLegacy },
        { DrawableHolder::linkHover, colors::greyLinesButtons, juce::Colours::white.withAlpha (0.3f) },
        { DrawableHolder::linkActiveGreen, colors::algaeGreen.withAlpha (0.85f), blue.withAlpha (0.85f) },
    };
    // carries works on copies, so the present and absent probes do not affect each other.
    for (const auto& c : cases)
    {
        EXPECT_TRUE (carries (*holder.getDrawable (c.index), c.present)) << "entry " << c.index;
        EXPECT_FALSE (carries (*holder.getDrawable (c.index), c.absent)) << "entry " << c.index;
    }
}

// The follower mark: its ring vanishes in both entries, and only the waveform turns purple.
TEST (IconSet, FollowerMarksDifferOnlyInTheWaveform)
{
    // Both are rendered at 52 px so the two images can be compared pixel by pixel.
    const auto normal = render (*sharedHolder().getDrawable (DrawableHolder::centerReactiveWaveform), 52);
    const auto purple = render (*sharedHolder().getDrawable (DrawableHolder::centerReactiveWaveformPurple), 52);

    int differing = 0;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 52; ++x)
        {
            const auto a = normal.getPixelAt (x, y), b = purple.getPixelAt (x, y);
            // Only differing pixels are examined.
            if (a == b)
                continue;
            ++differing;
            // Any difference must fall where the normal mark already has ink. The purple entry
            // therefore adds nothing in places where the normal one is transparent.
            ASSERT_GT (a.getAlpha(), 0) << "only where the white waveform is: " << x << ", " << y;
            // Only fairly opaque pixels are checked for hue, because edge pixels blended with a
            // transparent background carry too little colour to judge.
            if (b.getAlpha() > 100)
                EXPECT_GT ((int) b.getBlue(), (int) b.getRed() + 30) << "purple in the hovered mark at " << x << ", " << y;
        }
    // Requiring more than 20 differing pixels keeps the test from passing on two identical images.
    EXPECT_GT (differing, 20);
    EXPECT_FALSE (carries (*sharedHolder().getDrawable (DrawableHolder::centerReactiveWaveformPurple), juce::Colour (0xd9ffffff)));
}

// A file that is missing or does not parse leaves an empty image in its place, never a null entry
// that a recolouring or a paint would dereference; the holder names it.
TEST (IconSet, UnreadableFilesLeaveEmptyEntries)
{
    // A path that breaks off in the middle of its data, so the file is truncated SVG.
    const char garbage[] = "<svg><path d=\"M0 0 L";
    // The injected loader breaks three resources in three different ways and hands every other
    // name to BinaryData, which lets the other entries still load normally.
    DrawableHolder holder ([&garbage] (const char* identifier, int& size) -> const char*
    {
        if (juce::String (identifier) == "trash_svg")
        {
            // Subtracting one leaves the terminating zero out of the reported size.
            size = (int) sizeof (garbage) - 1;
            return garbage;
        }
        // Returns null with size left unset, as an unknown name would.
        if (juce::String (identifier) == "mouseClicked_svg")
            return nullptr;
        if (juce::String (identifier) == "cross_svg")
        {
            // Five bytes that are not SVG at all.
            size = 5;
            return "12345";
        }
        return BinaryData::getNamedResource (identifier, size);
    });

    // The holder still has its full size after failures, so indexes keep their meaning.
    ASSERT_EQ (holder.size(), DrawableHolder::numDrawables);
    for (int i = 0; i < holder.size(); ++i)
        ASSERT_NE (holder.getDrawable (i), nullptr) << "entry " << i;

    auto unreadable = holder.getUnreadableResources();
    // Sorted before joining so the expected string does not depend on the order in which the
    // holder reports failures.
    unreadable.sort (false);
    EXPECT_EQ (unreadable.joinIntoString (","), "cross_svg,mouseClicked_svg,trash_svg");

    // The placeholders paint nothing and survive drawing.
    for (int index : { (int) DrawableHolder::trash, (int) DrawableHolder::mouseClickedOn, (int) DrawableHolder::cross })
        EXPECT_TRUE (editor_test::inkBounds (render (*holder.getDrawable (index), 24)).isEmpty()) << index;
    // crossHover must still paint. A failure therefore empties only the entries tied to the failed
    // resource and leaves its neighbours alone.
    EXPECT_FALSE (editor_test::inkBounds (render (*holder.getDrawable (DrawableHolder::crossHover), 24)).isEmpty());
}

namespace
{
// The preset browser's own images, which it loads and recolours itself.
const char* const browserResources[] = {
    "favourite_off_svg", "favourite_off_hover_svg", "favourite_on_svg", "favourite_on_hover_svg",
    "checkmark_svg", "pathpreseticon_svg", "fxpresetsicon_svg", "preset_category_selected_svg",
    "btn_filter_favourites_svg", "btn_filter_path_svg", "btn_filter_fx_svg",
};

// The magnet surface's cursor images: 24 x 24 activation marks and 41 x 41 magnets, recoloured
// from the old accent to blue at load.
const struct
{
    // The resource name as known to BinaryData.
    const char* resource;
    // The side of the square viewBox in pixels, and the size at which the image is checked and
    // drawn.
    int size;
} cursorImages[] = { { "cursorMouse_svg", 24 }, { "cursorTick_svg", 24 }, { "cursorCross_svg", 24 },
                     { "cursorAttract_svg", 41 }, { "cursorRepel_svg", 41 } };
} // namespace

TEST (IconSet, CursorImagesHaveTheirSizeAndRecolourCompletely)
{
    for (const auto& c : cursorImages)
    {
        SCOPED_TRACE (c.resource);
        auto image = loadFresh (c.resource);
        ASSERT_NE (image, nullptr);
        // The drawn shapes may not reach past the declared size.
        EXPECT_EQ (image->getDrawableBounds().getSmallestIntegerContainer().getWidth() <= c.size, true);
        int size = 0;
        const char* data = BinaryData::getNamedResource (c.resource, size);
        auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr);
        // The viewBox must be exactly square at the stated size, written as the file's own
        // attribute string.
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (c.size) + " " + juce::String (c.size));

        // The first replace must find the old accent. The second then finds none, which proves the
        // first one caught every use of it.
        EXPECT_TRUE (image->replaceColour (colors::sidebarOrange, colors::sidebarBlue));
        EXPECT_FALSE (image->replaceColour (colors::sidebarOrange, juce::Colours::red));
        EXPECT_TRUE (carries (*image, colors::sidebarBlue));
        // Everything else is white at 0.75.
        auto rest = image->createCopy();
        rest->replaceColour (colors::sidebarBlue, juce::Colours::transparentBlack);
        rest->replaceColour (colors::mainControl, juce::Colours::transparentBlack);
        EXPECT_TRUE (editor_test::inkBounds (render (*rest, c.size)).isEmpty());
    }
}

// The framework's parser skips what it does not know without a word, so the files keep to the subset it reads.
TEST (IconSet, FilesUseOnlyTheElementsTheParserReads)
{
    // Shapes are checked only as direct children of the root, so a group element such as g fails
    // the test even when its contents are plain shapes.
    const juce::StringArray shapes { "path", "rect", "circle", "ellipse", "line", "polyline", "polygon" };
    std::vector<const char*> resources;
    // Collects the names from all three tables so that every SVG loaded anywhere goes through the
    // same checks.
    for (const auto& source : DrawableHolder::getSources())
        resources.push_back (source.resource);
    resources.insert (resources.end(), std::begin (browserResources), std::end (browserResources));
    for (const auto& c : cursorImages)
        resources.push_back (c.resource);

    for (auto* resource : resources)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (resource, size);
        // A null here means the name is absent from BinaryData, which the parse check would
        // otherwise report less clearly.
        ASSERT_NE (data, nullptr) << resource;
        auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr) << resource;
        EXPECT_TRUE (xml->hasTagName ("svg")) << resource;
        EXPECT_TRUE (xml->hasAttribute ("viewBox")) << resource;
        for (auto* shape : xml->getChildIterator())
        {
            EXPECT_TRUE (shapes.contains (shape->getTagName())) << resource << ": " << shape->getTagName();
            // opacity and class attributes count as failures because, per the comment above, the
            // parser passes over what it does not read.
            EXPECT_FALSE (shape->hasAttribute ("opacity")) << resource;
            EXPECT_FALSE (shape->hasAttribute ("class")) << resource;
        }
    }
}

// All entries on both editor backgrounds, index under each, for a person to look at; below them the
// preset browser's images in the states it makes of them, on its panel colour, at twice their size.
TEST (IconSet, ContactSheet)
{
    const auto& holder = sharedHolder();
    constexpr int columns = 16, cell = 56, icon = 36, label = 14;
    // Ceiling division: (153 + 15) / 16 = 10 rows. Each background band is then 10 × (56 + 14) =
    // 700 px high.
    const int rows = (holder.size() + columns - 1) / columns;
    const int half = rows * (cell + label);

    // Browser images: the small ones in a row of cells, the filter toggles four states a row.
    std::vector<std::unique_ptr<juce::Drawable>> small;
    // Heart states come from the button's own factory, so the sheet shows what the browser really
    // draws.
    auto heart = FavoriteButton::makeImages();
    for (auto* image : { &heart.normal, &heart.over, &heart.normalOn, &heart.overOn })
        small.push_back (std::move (*image));
    small.push_back (recolouredCopy (*loadPresetImage ("checkmark_svg"), colors::sidebarOrange, colors::sidebarBlue));
    small.push_back (recolouredCopy (*loadPresetImage ("preset_category_selected_svg"), colors::sidebarOrange, colors::sidebarBlue));
    // Each icon is shown plain, hovered and active. Hover and active are recoloured from the plain
    // copy, which already uses mainControl.
    for (auto* resource : { "pathpreseticon_svg", "fxpresetsicon_svg" })
    {
        auto plain = recolouredCopy (*loadPresetImage (resource), colors::mainControlLegacy, colors::mainControl);
        auto hover = recolouredCopy (*plain, colors::mainControl, colors::sidebarAccent);
        auto active = recolouredCopy (*plain, colors::mainControl, colors::sidebarBlue);
        small.push_back (std::move (plain));
        small.push_back (std::move (hover));
        small.push_back (std::move (active));
    }
    const ToggleImages filters[] = { PresetWindow::makeFilterImages ("btn_filter_favourites_svg"),
                                     PresetWindow::makeFilterImages ("btn_filter_path_svg"),
                                     PresetWindow::makeFilterImages ("btn_filter_fx_svg") };
    // A cell holds a filter image at twice its 168 × 28 size plus padding: 352 × 68 px.
    constexpr int filterCellWidth = 2 * 168 + 16, filterCellHeight = 2 * 28 + 12;
    // The browser area starts below both bands, at y 1400. Its height is one icon row with label
    // (70), three filter rows (204) and 8 px of padding, 282 in all.
    const int browserTop = half * 2, browserHeight = cell + label + 3 * filterCellHeight + 8;
    // Below: the magnet surface's cursor images at their own size and at twice it, then the drawing
    // surface's cursor images at their own size on both backgrounds.
    const int cursorTop = browserTop + browserHeight, cursorHeight = 2 * 41 + 24;
    const int penTop = cursorTop + cursorHeight, penStripHeight = cell;

    // Width is the larger of 16 × 56 = 896 and 4 × 352 = 1408, so the row of four filter states
    // fits.
    auto sheet = editor_test::blankImage (juce::jmax (columns * cell, 4 * filterCellWidth), penTop + penStripHeight);
    juce::Graphics g (sheet);

    const juce::Colour backgrounds[] = { juce::Colour (0xff2c2e37), juce::Colour (0xff101012) };
    for (int b = 0; b < 2; ++b)
    {
        g.setColour (backgrounds[b]);
        g.fillRect (0, b * half, sheet.getWidth(), half);
        for (int i = 0; i < holder.size(); ++i)
        {
            // For example, entry 20 sits in column 4 and row 1, at x 224 and y 70 below the top of
            // its band.
            const int x = (i % columns) * cell, y = b * half + (i / columns) * (cell + label);
            // The 36 px icon box is centred in its 56 px cell, which leaves 10 px on each side.
            const juce::Rectangle<float> box ((float) x + (cell - icon) / 2.0f, (float) y + (cell - icon) / 2.0f, (float) icon, (float) icon);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            // A faint outline of the box shows where each icon sits within its allotted space.
            g.drawRect (box);
            holder.getDrawable (i)->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.setFont (11.0f);
            g.drawText (juce::String (i), x, y + cell, cell, label, juce::Justification::centredTop);
        }
    }

    g.setColour (colors::whitePresets);
    g.fillRect (0, browserTop, sheet.getWidth(), browserHeight);
    for (int i = 0; i < (int) small.size(); ++i)
    {
        const juce::Rectangle<float> box ((float) i * cell + (cell - 32) / 2.0f, (float) browserTop + (cell - 32) / 2.0f, 32.0f, 32.0f);
        small[i]->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
    }
    const char* const states[] = { "normal", "over", "on", "on, over" };
    for (int f = 0; f < 3; ++f)
    {
        // The order matches the state labels above: normal, over, on, then on and over.
        const juce::Drawable* images[] = { filters[f].normal.get(), filters[f].over.get(), filters[f].normalOn.get(), filters[f].overOn.get() };
        for (int s = 0; s < 4; ++s)
        {
            const int x = s * filterCellWidth + 8, y = browserTop + cell + label + f * filterCellHeight;
            // Stretched to the exact doubled size rather than fitted, so any mismatch in the
            // images' proportions shows up.
            images[s]->drawWithin (g, { (float) x, (float) y, 2.0f * 168, 2.0f * 28 }, juce::RectanglePlacement::stretchToFit, 1.0f);
            // Labels are drawn only above the first filter row, since the columns are the same for
            // all three.
            if (f == 0)
            {
                g.setColour (juce::Colours::white.withAlpha (0.6f));
                g.setFont (11.0f);
                g.drawText (states[s], x, y - label, 2 * 168, label, juce::Justification::centredLeft);
            }
        }
    }

    g.setColour (juce::Colour (0xff2c2e37));
    g.fillRect (0, cursorTop, sheet.getWidth(), cursorHeight);
    for (int i = 0; i < (int) std::size (cursorImages); ++i)
    {
        // Recoloured here as at load, which makes the sheet show the colours users see.
        auto image = loadFresh (cursorImages[i].resource);
        image->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
        // Cursors are 164 px apart, which leaves room for the double-size copy drawn 48 px to the
        // right of each one.
        const float size = (float) cursorImages[i].size, x = (float) (i * 4 * 41 + 12), y = (float) cursorTop + 12.0f;
        image->drawWithin (g, { x, y, size, size }, juce::RectanglePlacement::fillDestination, 1.0f);
        image->drawWithin (g, { x + 48.0f, y, 2.0f * size, 2.0f * size }, juce::RectanglePlacement::fillDestination, 1.0f);
    }

    // The pen cursors are PNG bitmaps, loaded through the image cache instead of parsed as
    // drawables.
    const juce::Image cursors[] = { juce::ImageCache::getFromMemory (BinaryData::penTool_png, BinaryData::penTool_pngSize),
                                    juce::ImageCache::getFromMemory (BinaryData::addPenTool_png, BinaryData::addPenTool_pngSize) };
    g.setColour (backgrounds[0]);
    g.fillRect (0, penTop, sheet.getWidth(), penStripHeight);
    for (int b = 0; b < 2; ++b)
    {
        g.setColour (backgrounds[b]);
        // Each background gets two cells, and both pen images are drawn on each, so both stay
        // visible against light and dark.
        g.fillRect (b * 2 * cell, penTop, 2 * cell, penStripHeight);
        for (int i = 0; i < 2; ++i)
            g.drawImageAt (cursors[i], (b * 2 + i) * cell + 4, penTop + 4);
    }

    // The only check is that the file was written. The picture itself is left for a person to
    // judge.
    const auto file = editor_test::writePng (sheet, "icon-contact-sheet");
    EXPECT_TRUE (file.existsAsFile());
}
