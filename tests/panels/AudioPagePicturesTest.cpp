// Pictures of the Effects page for a person to look at: the page alone at 484 x 776 in each of its
// main states, and the whole editor with the page open.

#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;

namespace
{
// The page over the advanced panel's colour, as the editor shows it.
juce::Image pictureOf (AudioParametersPanel& page)
{
    auto image = editor_test::blankImage (page.getWidth(), page.getHeight(), juce::Colour (0xff2c2e37));
    juce::Graphics g (image);
    page.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (AudioPagePictures, PageInItsMainStates)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> values;
        bool delayTwo;
    };
    const Case cases[] = {
        { "audio-page-default", {}, false },
        { "audio-page-delay-two-free-unlinked",
          { { "delaysync1", 0.0f }, { "delaylinkTime1", 0.0f }, { "delaylinkFeedback1", 0.0f }, { "delaylinkDryWet1", 1.0f } },
          true },
        { "audio-page-sections-off", { { "generaldelayBypass", 0.0f }, { "generalreverbBypass", 0.0f } }, false },
    };

    for (const auto& c : cases)
    {
        PageRig rig (c.values, c.delayTwo);
        auto& page = rig.page();
        // Rules that run only on a change.
        if (std::string (c.name) == "audio-page-sections-off")
        {
            rig.set ("generalreverbBypass", 1.0f);
            rig.set ("generalreverbBypass", 0.0f);
        }
        ASSERT_EQ (page.getBounds().getWidth(), 484);
        ASSERT_EQ (page.getBounds().getHeight(), 776);
        EXPECT_TRUE (editor_test::writePng (pictureOf (page), c.name).existsAsFile()) << c.name;
    }
}

TEST (AudioPagePictures, EditorWithTheEffectsPage)
{
    PageRig rig;
    auto& inner = rig.rig.inner();
    ASSERT_EQ (inner.getWidth(), 1297);
    auto image = editor_test::paintComponent (inner, juce::Colours::black);
    EXPECT_TRUE (editor_test::writePng (image, "audio-page-in-editor").existsAsFile());
}
