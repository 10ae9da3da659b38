/*
 * Builds the eye's default look as grouped, named sliders with ranges and named colours, then
 * flattens them into the values and colorValues maps for look-up by name. set takes the animated
 * values from another set along with its panel rectangles and blur size, recording in changed
 * whether any animated value moved.
 */
#include "engine/EyeParameters.h"

namespace Plugin
{

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    constexpr float fiveDegrees = 0.08726646f;

    // Degrees to radians the way the eye's authoring tool did it, rounding after each step.
    float degrees (float d)
    {
        // Rounding after the multiply, then after the divide: degrees (80) is 80 * pi rounded to
        // float, then divided by 180, about 1.3962634.
        const float scaled = d * pi;
        return scaled / 180.0f;
    }

    glm::vec3 rgb255 (float r, float g, float b)
    {
        // 255 maps to 1.0 and 19 to about 0.0745.
        return { r / 255.0f, g / 255.0f, b / 255.0f };
    }
} // namespace

const std::array<std::string, 14>& EyeParameters::animatedKeys()
{
    // Strings made once, so that looking them up in `set` allocates nothing.
    static const std::array<std::string, 14> keys {
        "ring_1_opacity",       "ring_2_opacity",     "rotation_variation", "chroma_angle",
        "chroma_intensity",     "wave_amplitude",     "wave_speed",         "gradient_position",
        "wave_shift_variation", "torus_outer_radius", "color_hue_shift",    "line_blur_intensity",
        "line_width_variation", "noise_color_intensity"
    };
    // This order differs from EyeAnimation's Key order. set's result does not depend on it.
    return keys;
}

EyeParameters::EyeParameters()
{
    // Each slider is written as {value, min, max, step} in SliderValue's field order. Angles use
    // radians with five-degree steps.
    groups = {
        { "line geometry",
          { { "ring_line_amount", { 26.0f, 0.0f, 100.0f, 1.0f } },
            { "ring_rotation", { 2.0943952f, 0.0f, pi, fiveDegrees } },
            { "ring_1_opacity", { 0.25f, 0.0f, 1.0f, 0.01f } },
            { "ring_2_opacity", { 0.5f, 0.0f, 1.0f, 0.01f } },
            { "ring_3_opacity", { 1.0f, 0.0f, 1.0f, 0.01f } },
            { "line_rect_amount", { 100.0f, 0.0f, 100.0f, 1.0f } },
            { "line_length", { 4.7f, 0.0f, 5.0f, 0.1f } },
            { "line_width", { 0.018f, 0.0f, 0.1f, 0.001f } },
            { "center_offset", { 0.61f, 0.0f, 1.0f, 0.01f } },
            { "z_back", { -2.0f, -50.0f, 0.0f, 1.0f } } } },
        { "line wave",
          { { "wave_amplitude", { 0.0f, 0.0f, 0.1f, 0.005f } },
            { "wave_periodicity", { 2.6f, 0.0f, 20.0f, 0.1f } },
            { "wave_speed", { 0.0f, 0.0f, 2.5f, 0.01f } },
            { "wave_damping", { 0.0f, 0.0f, 25.0f, 1.0f } } } },
        { "line gradient",
          { { "gradient_position", { 0.45f, 0.0f, 1.0f, 0.05f } },
            { "gradient_intensity", { 0.6f, 0.0f, 1.0f, 0.05f } } } },
        { "chromatic aberration",
          { { "chroma_angle", { degrees (80.0f), 0.0f, twoPi, fiveDegrees } },
            { "chroma_intensity", { 0.65f, 0.0f, 5.0f, 0.05f } },
            { "chroma_red_amount", { 0.075f, -0.1f, 0.1f, 0.005f } },
            { "chroma_green_amount", { 0.06f, -0.1f, 0.1f, 0.005f } },
            { "chroma_blue_amount", { 0.044999994f, -0.1f, 0.1f, 0.005f } } } },
        { "line hsv color adjustment",
          { { "color_hue_shift", { 0.9f, 0.0f, 1.0f, 0.005f } },
            { "color_saturation", { 0.65f, 0.0f, 1.0f, 0.01f } },
            { "color_value", { 1.0f, 0.0f, 1.0f, 0.01f } } } },
        { "blurry noise",
          { { "blur_intensity", { 1.0f, 1.0f, 15.0f, 1.0f } },
            { "noise_blend_intensity", { 0.25f, 0.05f, 3.0f, 0.05f } },
            { "noise_color_intensity", { 0.35f, 0.05f, 3.0f, 0.05f } } } },
        { "line blur",
          { { "line_blur_intensity", { 6.0f, 0.0f, 25.0f, 1.0f } },
            { "line_blur_quality", { 9.0f, 0.0f, 10.0f, 1.0f } } } },
        { "final blur",
          { { "final_blur_intensity", { 0.0f, 0.0f, 25.0f, 1.0f } },
            { "final_blur_quality", { 6.0f, 0.0f, 10.0f, 1.0f } } } },
        { "torus overlay",
          { { "torus_inner_radius", { 0.32f, 0.0f, 1.0f, 0.01f } },
            { "torus_outer_radius", { 0.32f, 0.0f, 1.0f, 0.01f } },
            { "torus_inner_edge_falloff", { 0.6f, 0.0f, 1.0f, 0.01f } },
            { "torus_outer_edge_falloff", { 0.45f, 0.0f, 1.0f, 0.01f } } } },
        { "random variations",
          { { "random_seed", { 0.0f, 0.0f, 50.0f, 1.0f } },
            { "line_length_variation", { 0.44f, 0.0f, 1.0f, 0.01f } },
            { "line_width_variation", { 0.045f, 0.0f, 0.1f, 0.005f } },
            { "center_offset_variation", { 0.15f, 0.0f, 1.0f, 0.05f } },
            { "rotation_variation", { 0.28f, 0.0f, 2.5f, 0.01f } },
            { "wave_shift_variation", { degrees (105.0f), 0.0f, pi, fiveDegrees } },
            { "wave_amplitude_variation", { 0.074999996f, 0.0f, 0.1f, 0.005f } },
            { "wave_periodicity_variation", { 0.2f, 0.0f, 1.0f, 0.05f } },
            { "wave_speed_variation", { 0.85f, 0.0f, 1.5f, 0.05f } } } },
    };

    colorList = {
        { "background", rgb255 (19.0f, 19.0f, 21.0f) },
        { "torus_inner", rgb255 (7.0f, 7.0f, 7.0f) },
        { "torus_outer", { 0.063f, 0.063f, 0.071f } },
        { "line_base_inner", rgb255 (129.0f, 68.0f, 205.0f) },
        { "line_base_outer", rgb255 (243.0f, 172.0f, 152.0f) },
    };

    for (const auto& group : groups)
        for (const auto& entry : group.second)
            values.insert (entry);

    for (const auto& colour : colorList)
        colorValues.insert (colour);
}

void EyeParameters::set (EyeParameters& other)
{
    bool anyDiffers = false;

    for (const auto& key : animatedKeys())
    {
        // operator[] inserts a default SliderValue for a key missing from either set, which is why
        // other is taken by non-const reference.
        auto& mine = values[key];
        const auto theirs = other.values[key].value;

        // Exact float comparison: any change in value, however small, counts.
        if (mine.value == theirs)
            continue;

        mine.value = theirs;
        anyDiffers = true;
    }

    // The rectangles and blur size are copied unconditionally and do not affect changed.
    rect1Position = other.rect1Position;
    rect1Size = other.rect1Size;
    rect2Position = other.rect2Position;
    rect2Size = other.rect2Size;
    blurSize = other.blurSize;
    // Overwritten on every call, so a set with no differing value clears a flag that an earlier
    // call raised.
    changed = anyDiffers;
}

} // namespace Plugin
