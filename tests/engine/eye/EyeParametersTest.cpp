// The eye's default look and the merge that takes over only the animated values.
#include <gtest/gtest.h>

#include "engine/EyeParameters.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <set>

using Plugin::EyeParameters;
using Plugin::SliderValue;

namespace
{
// Compares all four fields with exact equality rather than a tolerance, so a value that is off by
// one float fails; the key is streamed into each message to name the failing entry.
void expectExactly (const SliderValue& actual, const SliderValue& expected, const std::string& key)
{
    EXPECT_EQ (actual.value, expected.value) << key;
    EXPECT_EQ (actual.min, expected.min) << key;
    EXPECT_EQ (actual.max, expected.max) << key;
    EXPECT_EQ (actual.step, expected.step) << key;
}
} // namespace

TEST (EyeParameters, DefaultSliderValueIsHalfOfTheUnitRange)
{
    const SliderValue v;
    // The brace list follows the order value, min, max, step, the same order expectExactly checks.
    expectExactly (v, { 0.5f, 0.0f, 1.0f, 0.0f }, "default");
}

TEST (EyeParameters, DefaultSetHoldsEveryKeyOnceWithEmptyRectangles)
{
    const EyeParameters p;

    EXPECT_EQ (p.values.size(), 44u);
    EXPECT_EQ (p.colorValues.size(), 5u);
    EXPECT_EQ (p.groups.size(), 10u);

    // The groups hold the entries the eye is authored in, so their entry counts must add up to the
    // size of the values map: 10+4+2+5+3+3+2+2+4+9 = 44.
    size_t entries = 0;
    for (const auto& group : p.groups)
        entries += group.second.size();
    EXPECT_EQ (entries, 44u);

    // All four rectangle vectors start at the origin, and a fresh set is not marked changed.
    for (const auto& v : { p.rect1Position, p.rect2Position, p.rect1Size, p.rect2Size })
    {
        EXPECT_EQ (v.x, 0.0f);
        EXPECT_EQ (v.y, 0.0f);
    }
    EXPECT_EQ (p.blurSize, 6.0f);
    EXPECT_FALSE (p.changed);

    const std::vector<std::string> groupTitles { "line geometry", "line wave", "line gradient", "chromatic aberration",
                                                 "line hsv color adjustment", "blurry noise", "line blur", "final blur",
                                                 "torus overlay", "random variations" };
    const std::vector<size_t> groupSizes { 10, 4, 2, 5, 3, 3, 2, 2, 4, 9 };
    // Titles and sizes are matched by index, so the order of the groups is itself checked, not
    // just their contents.
    for (size_t g = 0; g < p.groups.size(); ++g)
    {
        EXPECT_EQ (p.groups[g].first, groupTitles[g]);
        EXPECT_EQ (p.groups[g].second.size(), groupSizes[g]) << groupTitles[g];
    }

    // Every animated key exists, so the merge never inserts into a complete set.
    for (const auto& key : EyeParameters::animatedKeys())
        EXPECT_EQ (p.values.count (key), 1u) << key;
}

TEST (EyeParameters, DefaultValuesAreTheExactSinglePrecisionNumbers)
{
    const EyeParameters p;

    struct Row { const char* key; SliderValue expected; };
    // Every row is checked exactly, so each literal must be the same single-precision value the
    // defaults produce, e.g. 0.044999994f for chroma_blue_amount rather than 0.045f.
    const Row rows[] = {
        { "ring_line_amount", { 26.0f, 0.0f, 100.0f, 1.0f } },
        { "ring_rotation", { 2.0943952f, 0.0f, 3.1415927f, 0.08726646f } },
        { "ring_1_opacity", { 0.25f, 0.0f, 1.0f, 0.01f } },
        { "ring_2_opacity", { 0.5f, 0.0f, 1.0f, 0.01f } },
        { "z_back", { -2.0f, -50.0f, 0.0f, 1.0f } },
        { "wave_amplitude", { 0.0f, 0.0f, 0.1f, 0.005f } },
        { "wave_speed", { 0.0f, 0.0f, 2.5f, 0.01f } },
        { "gradient_position", { 0.45f, 0.0f, 1.0f, 0.05f } },
        { "chroma_angle", { 1.3962635f, 0.0f, 6.2831855f, 0.08726646f } },
        { "chroma_intensity", { 0.65f, 0.0f, 5.0f, 0.05f } },
        { "chroma_red_amount", { 0.075f, -0.1f, 0.1f, 0.005f } },
        { "chroma_blue_amount", { 0.044999994f, -0.1f, 0.1f, 0.005f } },
        { "color_hue_shift", { 0.9f, 0.0f, 1.0f, 0.005f } },
        { "blur_intensity", { 1.0f, 1.0f, 15.0f, 1.0f } },
        { "noise_color_intensity", { 0.35f, 0.05f, 3.0f, 0.05f } },
        { "line_blur_intensity", { 6.0f, 0.0f, 25.0f, 1.0f } },
        { "final_blur_quality", { 6.0f, 0.0f, 10.0f, 1.0f } },
        { "torus_outer_radius", { 0.32f, 0.0f, 1.0f, 0.01f } },
        { "line_width_variation", { 0.045f, 0.0f, 0.1f, 0.005f } },
        { "rotation_variation", { 0.28f, 0.0f, 2.5f, 0.01f } },
        { "wave_shift_variation", { 1.8325958f, 0.0f, 3.1415927f, 0.08726646f } },
        { "wave_amplitude_variation", { 0.074999996f, 0.0f, 0.1f, 0.005f } },
        { "wave_speed_variation", { 0.85f, 0.0f, 1.5f, 0.05f } },
    };

    for (const auto& row : rows)
    {
        ASSERT_EQ (p.values.count (row.key), 1u) << row.key;
        expectExactly (p.values.at (row.key), row.expected, row.key);
    }

    // The tricky ones, against their bit patterns: not the nearest floats to the simple decimals.
    EXPECT_NE (p.values.at ("chroma_blue_amount").value, 0.045f);
    EXPECT_NE (p.values.at ("wave_amplitude_variation").value, 0.075f);
    // std::nextafter towards 10 gives the float one step above the rounded conversion, so these
    // two defaults sit one ulp above the nearest float to the computed angle.
    EXPECT_EQ (p.values.at ("chroma_angle").value, std::nextafter ((float) (80.0 * M_PI / 180.0), 10.0f));
    EXPECT_EQ (p.values.at ("wave_shift_variation").value, std::nextafter ((float) (105.0 * M_PI / 180.0), 10.0f));

    // The authoring order lives in the groups, the first key of each group first.
    EXPECT_EQ (p.groups.front().second.front().first, "ring_line_amount");
    // Groups keep insertion order while the values map is looked up by key, so order can only be
    // checked through the groups.
    EXPECT_EQ (p.groups.back().second.back().first, "wave_speed_variation");
}

TEST (EyeParameters, DefaultColoursInOrder)
{
    const EyeParameters p;

    struct Row { const char* key; float r, g, b; };
    const Row rows[] = {
        { "background", 19.0f / 255.0f, 19.0f / 255.0f, 21.0f / 255.0f },
        { "torus_inner", 7.0f / 255.0f, 7.0f / 255.0f, 7.0f / 255.0f },
        { "torus_outer", 0.063f, 0.063f, 0.071f },
        { "line_base_inner", 129.0f / 255.0f, 68.0f / 255.0f, 205.0f / 255.0f },
        { "line_base_outer", 243.0f / 255.0f, 172.0f / 255.0f, 152.0f / 255.0f },
    };

    // colorList carries the order of the colours and colorValues the lookup by name; both must
    // agree on each of the five entries.
    ASSERT_EQ (p.colorList.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (p.colorList[i].first, rows[i].key);
        const auto& c = p.colorValues.at (rows[i].key);
        EXPECT_EQ (c.r, rows[i].r) << rows[i].key;
        EXPECT_EQ (c.g, rows[i].g) << rows[i].key;
        EXPECT_EQ (c.b, rows[i].b) << rows[i].key;
    }
}

TEST (EyeParameters, CopiesAreIndependent)
{
    EyeParameters a;
    EyeParameters b = a;
    // line_length is 4.7 by default; writing through the copy must leave the original untouched,
    // which shows the copy holds its own maps and rectangles.
    b.values["line_length"].value = 1.0f;
    b.rect1Size = { 3.0f, 4.0f };
    EXPECT_EQ (a.values.at ("line_length").value, 4.7f);
    EXPECT_EQ (a.rect1Size.x, 0.0f);

    EyeParameters moved = std::move (b);
    EXPECT_EQ (moved.values.at ("line_length").value, 1.0f);
    // A moved-to set still has all 44 keys, including the one the copy changed.
    EXPECT_EQ (moved.values.size(), 44u);
}

TEST (EyeParametersSet, IdenticalSetChangesNothingButStillTakesRectanglesAndBlur)
{
    EyeParameters mine, other;
    mine.changed = true;
    other.rect1Position = { 1.0f, 2.0f };
    other.rect1Size = { 3.0f, 4.0f };
    other.rect2Position = { 5.0f, 6.0f };
    other.rect2Size = { 7.0f, 8.0f };
    other.blurSize = 8.0f;

    // The other set holds the default values for every key, so no animated value differs and
    // changed is reset to false even though it started true.
    mine.set (other);

    EXPECT_FALSE (mine.changed);
    // Rectangles and blur size are taken over whether or not any value changed.
    EXPECT_EQ (mine.rect1Position, other.rect1Position);
    EXPECT_EQ (mine.rect1Size, other.rect1Size);
    EXPECT_EQ (mine.rect2Position, other.rect2Position);
    EXPECT_EQ (mine.rect2Size, other.rect2Size);
    EXPECT_EQ (mine.blurSize, 8.0f);
    for (const auto& [key, v] : EyeParameters().values)
        EXPECT_EQ (mine.values.at (key).value, v.value) << key;
}

TEST (EyeParametersSet, EachAnimatedKeyAloneIsTakenWithoutItsRange)
{
    for (const auto& key : EyeParameters::animatedKeys())
    {
        EyeParameters mine, other;
        // Value, min, max and step all differ from the defaults here, so the check below can tell
        // which fields crossed over.
        other.values[key] = { 0.123f, -9.0f, 9.0f, 3.0f };

        mine.set (other);

        EXPECT_TRUE (mine.changed) << key;
        const auto reference = EyeParameters().values.at (key);
        // Only the value crosses; min, max and step stay those this set already had.
        expectExactly (mine.values.at (key), { 0.123f, reference.min, reference.max, reference.step }, key);

        // Each pass uses fresh sets, so any key other than the one being tested that moved would
        // be leaking from the merge.
        for (const auto& [otherKey, v] : EyeParameters().values)
            if (otherKey != key)
                EXPECT_EQ (mine.values.at (otherKey).value, v.value) << key << " leaked into " << otherKey;
    }
}

TEST (EyeParametersSet, KeysThatAreNotAnimatedAndColoursNeverPass)
{
    EyeParameters mine, other;
    // line_length and ring_3_opacity are not animated keys, and colours are never merged, so none
    // of these three edits may reach mine.
    other.values["line_length"].value = 1.0f;
    other.values["ring_3_opacity"].value = 0.0f;
    other.colorValues["background"] = { 1.0f, 1.0f, 1.0f };

    mine.set (other);

    // Nothing animated differed, so changed stays false despite the edits in the other set.
    EXPECT_FALSE (mine.changed);
    EXPECT_EQ (mine.values.at ("line_length").value, 4.7f);
    EXPECT_EQ (mine.values.at ("ring_3_opacity").value, 1.0f);
    EXPECT_EQ (mine.colorValues.at ("background").r, 19.0f / 255.0f);
}

TEST (EyeParametersSet, ChangedIsAssignedNotAccumulated)
{
    EyeParameters mine, other;
    other.values["wave_speed"].value = 1.5f;

    // The first call takes 1.5 and reports a change; the second finds the same value already there
    // and reports none, so changed reflects only the latest call.
    mine.set (other);
    EXPECT_TRUE (mine.changed);
    mine.set (other);
    EXPECT_FALSE (mine.changed);
    EXPECT_EQ (mine.values.at ("wave_speed").value, 1.5f);
}

TEST (EyeParametersSet, NaNOnEitherSideCountsAsADifferenceEveryTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EyeParameters mine, other;
    // NaN compares unequal to everything, itself included, so each merge sees a difference and
    // copies the NaN again.
    other.values["chroma_angle"].value = nan;
    for (int call = 0; call < 2; ++call)
    {
        mine.set (other);
        EXPECT_TRUE (mine.changed) << call;
        EXPECT_TRUE (std::isnan (mine.values.at ("chroma_angle").value));
    }

    // NaN on this side only: the other set's number replaces it.
    EyeParameters clean;
    // A NaN on this side also differs from the other set's number, which replaces it.
    mine.set (clean);
    EXPECT_TRUE (mine.changed);
    EXPECT_EQ (mine.values.at ("chroma_angle").value, 1.3962635f);
}

TEST (EyeParametersSet, MissingKeysAreInsertedWithTheDefaultRecord)
{
    EyeParameters mine, other;
    // Each side loses a different animated key, so the merge must insert into both maps before
    // comparing.
    mine.values.erase ("ring_1_opacity");
    other.values.erase ("torus_outer_radius");

    mine.set (other);

    // Inserted here with the default 0.5, then compared with the other set's 0.25: taken over.
    ASSERT_EQ (mine.values.count ("ring_1_opacity"), 1u);
    // The inserted record is the default SliderValue with step 0; only the value 0.25 is taken
    // over, so the step stays 0 rather than the 0.01 of a complete set.
    expectExactly (mine.values.at ("ring_1_opacity"), { 0.25f, 0.0f, 1.0f, 0.0f }, "ring_1_opacity");
    // Inserted there with 0.5, which differs from the 0.32 here.
    ASSERT_EQ (other.values.count ("torus_outer_radius"), 1u);
    // The other set gains torus_outer_radius with the default 0.5, which then replaces mine's 0.32
    // and sets changed.
    expectExactly (other.values.at ("torus_outer_radius"), { 0.5f, 0.0f, 1.0f, 0.0f }, "torus_outer_radius");
    EXPECT_EQ (mine.values.at ("torus_outer_radius").value, 0.5f);
    EXPECT_TRUE (mine.changed);
}

TEST (EyeParametersSet, CompleteSetsMergeWithoutAllocating)
{
    EyeParameters mine, other;
    for (const auto& key : EyeParameters::animatedKeys())
        other.values[key].value = 0.7f;
    // This first merge is left outside the counter; per the comment, it builds the key strings,
    // after which later merges reuse them.
    mine.set (other); // the key strings are built once, outside the count

    other.values["gradient_position"].value = 0.1f;
    ScopedAllocationCounter counter;
    // With every key already present on both sides, a merge that changes one value must not
    // allocate at all.
    mine.set (other);
    EXPECT_EQ (counter.getAllocations(), 0u);
    EXPECT_TRUE (mine.changed);
}
