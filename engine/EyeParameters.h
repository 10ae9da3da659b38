#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Plugin
{

// One float parameter of the eye with its editing range; only `value` ever changes after construction.
struct SliderValue
{
    float value = 0.5f;
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.0f;
};

// The complete look of the eye: named float parameters, named colours, the two panel rectangles
// behind which the eye is blurred, and the flag that asks for new geometry. A plain value type:
// each owner guards its own instance.
struct EyeParameters
{
    using Entry = std::pair<std::string, SliderValue>;
    using Group = std::pair<std::string, std::vector<Entry>>;

    // The keys the audio engine animates, in the order `set` visits them.
    static const std::array<std::string, 14>& animatedKeys();

    EyeParameters();

    // Takes over the animated values that differ (NaN counts as different), the rectangles and the
    // blur size; `changed` then says whether any animated value was taken over.
    void set (EyeParameters& other);

    std::vector<Group> groups;
    std::vector<std::pair<std::string, glm::vec3>> colorList;
    glm::vec2 rect1Position { 0.0f, 0.0f };
    glm::vec2 rect2Position { 0.0f, 0.0f };
    glm::vec2 rect1Size { 0.0f, 0.0f };
    glm::vec2 rect2Size { 0.0f, 0.0f };
    float blurSize = 6.0f;
    std::map<std::string, SliderValue> values;
    std::map<std::string, glm::vec3> colorValues;
    bool changed = false;
};

} // namespace Plugin
