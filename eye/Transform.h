#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Plugin
{

// Where a rendering object sits: translation, rotation about X, Y and Z (radians) and scale.
struct Transform
{
    glm::vec3 position { 0.0f, 0.0f, 0.0f };
    glm::vec3 rotation { 0.0f, 0.0f, 0.0f };
    glm::vec3 scale { 1.0f, 1.0f, 1.0f };

    // translation × X rotation × Y rotation × Z rotation × scale.
    glm::mat4 getModelMatrix() const;

    glm::vec3& getRotation() noexcept { return rotation; }
};

// A perspective camera looking from `position` at `target`. The up direction is always +Y;
// `up` is kept only as given.
class OrbitCamera
{
public:
    OrbitCamera (const glm::vec3& position, const glm::vec3& target, float fieldOfView, float nearPlane,
                 float farPlane, const glm::vec3& up);

    // Right-handed perspective with clip depth −1..1; `fieldOfView` is vertical, in degrees.
    glm::mat4 getProjection (long long width, long long height) const;
    glm::mat4 getView() const;

    glm::vec3& getPosition() noexcept { return position; }

private:
    glm::vec3 position;
    glm::vec3 target;
    float fieldOfView;
    float nearPlane;
    float farPlane;
    [[maybe_unused]] glm::vec3 up;
};

} // namespace Plugin
