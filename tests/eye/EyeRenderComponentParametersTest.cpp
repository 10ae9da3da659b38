// How the eye component feeds the renderer: what a 20 Hz tick prepares, that only the newest
// prepared set reaches the render thread and only before a chain, and how component pixels become
// framebuffer pixels (the editor's scale, an editor wider than the eye).
#include "eye/EyeComponentFixture.h"

#include <cmath>
#include <limits>

using namespace Plugin;
using eye_test::EditorStandIn;
using eye_test::EyeComponentTest;

namespace
{
// Non-finite inputs that the preparation step must replace before a set reaches the render thread.
constexpr float eyeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float eyeInfinity = std::numeric_limits<float>::infinity();

// Prepares at 48 kHz with 64-sample blocks and runs one silent stereo block, so that the processor
// moves its animated values away from the defaults before their set is read.
void processOneBlock (PluginAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

// The first rectangle becomes rect1Position and rect1Size, the second rect2Position and rect2Size;
// blurSize is forced to 8 and the values are copied through.
TEST (EyeComponentParameters, ATickPreparesTheProcessorsSetWithBothRectanglesAndBlurSizeEight)
{
    EyeParameters fresh;
    fresh.values.at ("chroma_angle").value = 2.5f;
    fresh.values.at ("line_length").value = 3.0f;

    const auto prepared = EyeRenderComponent::prepareParameters (fresh, { 100.0f, 200.0f, 300.0f, 150.0f },
                                                                 { 5.5f, 6.0f, 70.0f, 0.0f });
    EXPECT_EQ (prepared.rect1Position, glm::vec2 (100.0f, 200.0f));
    EXPECT_EQ (prepared.rect1Size, glm::vec2 (300.0f, 150.0f));
    EXPECT_EQ (prepared.rect2Position, glm::vec2 (5.5f, 6.0f));
    EXPECT_EQ (prepared.rect2Size, glm::vec2 (70.0f, 0.0f));
    EXPECT_EQ (prepared.blurSize, 8.0f);
    EXPECT_EQ (prepared.values.at ("chroma_angle").value, 2.5f);
    EXPECT_EQ (prepared.values.at ("line_length").value, 3.0f);
    // The prepared set carries every parameter, not only the changed ones, so adding or removing a
    // parameter changes this count.
    EXPECT_EQ (prepared.values.size(), 44u);

    // Default-constructed rectangles become all-zero vectors.
    const auto none = EyeRenderComponent::prepareParameters (fresh, {}, {});
    for (const auto& v : { none.rect1Position, none.rect1Size, none.rect2Position, none.rect2Size })
        EXPECT_EQ (v, glm::vec2 (0.0f));
}

// Each non-finite value comes out as its key's default, and a finite value such as 3.5 passes
// unchanged.
TEST (EyeComponentParameters, NonFiniteAnimatedValuesTakeTheirDefaultAndRebuildNothing)
{
    const EyeParameters defaults;
    const struct
    {
        const char* key;
        float value;
        float expected;
    } cases[] = {
        { "chroma_angle", eyeNaN, defaults.values.at ("chroma_angle").value },
        { "ring_1_opacity", eyeInfinity, 0.25f },
        { "noise_color_intensity", -eyeInfinity, 0.35f },
        { "line_blur_intensity", 3.5f, 3.5f },
    };

    for (const auto& c : cases)
    {
        EyeParameters fresh;
        fresh.values.at (c.key).value = c.value;
        auto prepared = EyeRenderComponent::prepareParameters (fresh, {}, {});
        EXPECT_EQ (prepared.values.at (c.key).value, c.expected) << c.key;

        // Merged twice, as two ticks do: at most the first merge asks for a new eye.
        EyeParameters renderSide;
        renderSide.set (prepared);
        // For the three non-finite cases the prepared value equals the default, so the first merge
        // reports no change; only line_blur_intensity, set to 3.5, reports one.
        EXPECT_EQ (renderSide.changed, c.expected != defaults.values.at (c.key).value) << c.key;
        renderSide.set (prepared);
        EXPECT_FALSE (renderSide.changed) << c.key;
        EXPECT_TRUE (std::isfinite (renderSide.values.at (c.key).value)) << c.key;
    }

    // Unprepared, a NaN asks for a new eye on every merge.
    EyeParameters raw;
    // Without preparation the NaN reaches the render side, and changed is still true after merging
    // the same set again, so every tick would rebuild the eye.
    raw.values.at ("chroma_angle").value = eyeNaN;
    EyeParameters renderSide;
    renderSide.set (raw);
    renderSide.set (raw);
    EXPECT_TRUE (renderSide.changed);
}

TEST_F (EyeComponentTest, TheRenderThreadGetsTheProcessorsValuesAndPanelsBeforeItsChain)
{
    // The processor animates the eye while an editor shows it.
    const EditorPresence editor (*processor);
    // The set is read after the block and the bounds are set, so the animated values and both
    // panels are the ones the first tick should carry.
    processOneBlock (*processor);
    processor->modulationPanelBounds = { 10.0f, 20.0f, 30.0f, 40.0f };
    processor->overlayBounds = { 50.0f, 60.0f, 70.0f, 8.0f };
    const auto expected = processor->getBlobParameters();

    open (128, 128);
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));

    const auto applied = record.appliedSets();
    ASSERT_FALSE (applied.empty());
    // The newest applied set is compared: modulationPanelBounds arrives as rect1 and overlayBounds
    // as rect2.
    const auto& p = applied.back();
    EXPECT_EQ (p.rect1Position, glm::vec2 (10.0f, 20.0f));
    EXPECT_EQ (p.rect1Size, glm::vec2 (30.0f, 40.0f));
    EXPECT_EQ (p.rect2Position, glm::vec2 (50.0f, 60.0f));
    EXPECT_EQ (p.rect2Size, glm::vec2 (70.0f, 8.0f));
    EXPECT_EQ (p.blurSize, 8.0f);
    for (const auto& key : EyeParameters::animatedKeys())
        EXPECT_EQ (p.values.at (key).value, expected.values.at (key).value) << key;

    // The block animated values away from the defaults: the renderer started from the defaults
    // and rebuilt its eye from the new values.
    EXPECT_NE (expected.values.at ("rotation_variation").value, 0.28f);
    // 0.28 is the render side's starting value for rotation_variation, read from the set the
    // renderer was created from.
    EXPECT_EQ (record.createdFrom.values.at ("rotation_variation").value, 0.28f);
}

TEST_F (EyeComponentTest, OnlyTheNewestTickIsAppliedAndAFrameWithoutATickAppliesNothing)
{
    // With the timer stopped, the only ticks are the three timerCallback calls below.
    open (128, 128, [] (EditorStandIn& e) { e.eye.stopTimer(); });
    ASSERT_TRUE (waitForRenderer());

    // Before the first tick the renderer works from the defaults.
    EXPECT_EQ (record.createdFrom.rect1Position, glm::vec2 (0.0f));
    EXPECT_EQ (record.createdFrom.rect2Size, glm::vec2 (0.0f));
    // The defaults carry blurSize 6, which differs from the 8 every tick prepares.
    EXPECT_EQ (record.createdFrom.blurSize, 6.0f);
    EXPECT_TRUE (record.appliedSets().empty());

    for (float x : { 11.0f, 22.0f, 33.0f })
    {
        processor->modulationPanelBounds = { x, 5.0f, 20.0f, 20.0f };
        // Three ticks before any chain: each replaces the pending set, so only the one with x = 33
        // should be applied.
        editor->eye.timerCallback();
    }

    ASSERT_TRUE (waitForChains (1));
    // Five more chains without a tick must add no applied set, so exactly one set is expected.
    ASSERT_TRUE (waitForChains (5));
    const auto applied = record.appliedSets();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0].rect1Position, glm::vec2 (33.0f, 5.0f));
}

TEST_F (EyeComponentTest, AtEditorScaleTwoPanelsAndTheRenderSizeDouble)
{
    processor->modulationPanelBounds = { 100.0f, 200.0f, 300.0f, 150.0f };

    // A 64 × 64 editor scaled by 2 fills the 128 × 128 window.
    open (
        128, 128, [] (EditorStandIn& e) { e.setTransform (juce::AffineTransform::scale (2.0f)); },
        { 0, 0, 64, 64 });
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));
    // Let the chain after the measured scale run.
    ASSERT_TRUE (waitForChains (2));

    const auto applied = record.appliedSets();
    ASSERT_FALSE (applied.empty());
    // Component pixels are doubled into framebuffer pixels: (100, 200, 300, 150) becomes (200,
    // 400, 600, 300).
    EXPECT_EQ (applied.back().rect1Position, glm::vec2 (200.0f, 400.0f));
    EXPECT_EQ (applied.back().rect1Size, glm::vec2 (600.0f, 300.0f));

    const std::lock_guard<std::mutex> lock (record.mutex);
    // The chain runs at the window's 128 × 128 pixels, not at the 64 × 64 editor size.
    EXPECT_EQ (record.chainSizes.back(), juce::Point<int> (128, 128));
    EXPECT_EQ (record.presentViewport, juce::Rectangle<int> (0, 0, 128, 128));
}

TEST_F (EyeComponentTest, WithTheAdvancedPanelOpenTheEyeCoversOnlyItsOwnEightHundredPixels)
{
    // The editor is 1297 wide; the eye component keeps the left 800.
    open (1297, 800,
          [] (EditorStandIn& e)
          {
              // Only the left 800 × 800 belongs to the eye; the remaining 497 columns must not
              // widen the chain or the viewport.
              e.eyeArea = juce::Rectangle<int> (0, 0, 800, 800);
              e.eye.setSoftwarePixelLimit (0);
          });
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (1));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([this] {
        const std::lock_guard<std::mutex> lock (record.mutex);
        return record.presents > 0;
    }));

    const std::lock_guard<std::mutex> lock (record.mutex);
    // Both the chain size and the present viewport follow the eye area rather than the 1297-wide
    // editor.
    EXPECT_EQ (record.chainSizes.back(), juce::Point<int> (800, 800));
    EXPECT_EQ (record.presentViewport, juce::Rectangle<int> (0, 0, 800, 800));
}

TEST_F (EyeComponentTest, ASoftwareRendererRendersAtMostItsPixelLimitAndScalesTheImageUp)
{
    std::string rendererName;
    // Records the GL_RENDERER string during the eye pass, where the render thread's context is
    // current.
    record.onPass = [&rendererName] (EyeRenderer&, const EyeRenderer::PassRecord& r)
    {
        if (r.pass == EyeRenderer::Pass::eye)
            rendererName = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    };
    // The limit is 3072 pixels against the window's 256 × 192 = 49152, which is 16 times as many;
    // a 64 × 48 chain keeps the 4:3 shape within the limit.
    open (256, 192, [] (EditorStandIn& e) { e.eye.setSoftwarePixelLimit (64 * 48); });
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (2));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([this] {
        const std::lock_guard<std::mutex> lock (record.mutex);
        return record.presents > 0;
    }));

    const std::lock_guard<std::mutex> lock (record.mutex);
    // Whatever size the chain ran at, the image is presented over the whole window, scaling a
    // reduced chain up.
    EXPECT_EQ (record.presentViewport, juce::Rectangle<int> (0, 0, 256, 192));
    // llvmpipe is Mesa's software rasteriser, which gets the reduced chain; any other renderer
    // must render at full size.
    if (juce::String (rendererName).containsIgnoreCase ("llvmpipe"))
        EXPECT_EQ (record.chainSizes.back(), juce::Point<int> (64, 48));
    else
        EXPECT_EQ (record.chainSizes.back(), juce::Point<int> (256, 192)) << rendererName;
}
