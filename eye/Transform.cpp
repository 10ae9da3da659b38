/*
 * Builds the model, view and projection matrices with GLM: a transform's translation, rotations
 * and scale, and a camera's look-at view and perspective projection.
 */
#include "eye/Transform.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

namespace Plugin
{

glm::mat4 Transform::getModelMatrix() const
{
    // GLM multiplies on the right, so a vertex is scaled first, then rotated about Z, Y and X,
    // then translated.
    glm::mat4 m = glm::translate (glm::mat4 (1.0f), position);
    m = glm::rotate (m, rotation.x, glm::vec3 (1.0f, 0.0f, 0.0f));
    m = glm::rotate (m, rotation.y, glm::vec3 (0.0f, 1.0f, 0.0f));
    m = glm::rotate (m, rotation.z, glm::vec3 (0.0f, 0.0f, 1.0f));
    return glm::scale (m, scale);
}

OrbitCamera::OrbitCamera (const glm::vec3& position_, const glm::vec3& target_, float fieldOfView_, float nearPlane_,
                          float farPlane_, const glm::vec3& up_)
    : position (position_), target (target_), fieldOfView (fieldOfView_), nearPlane (nearPlane_), farPlane (farPlane_),
      up (up_)
{
}

glm::mat4 OrbitCamera::getProjection (long long width, long long height) const
{
    constexpr float radiansPerDegree = 0.017453292f;
    // The height must be nonzero: 1920 × 1080 gives an aspect of about 1.778.
    const float aspect = static_cast<float> (width) / static_cast<float> (height);
    return glm::perspectiveRH_NO (fieldOfView * radiansPerDegree, aspect, nearPlane, farPlane);
}

glm::mat4 OrbitCamera::getView() const
{
    return glm::lookAtRH (position, target, glm::vec3 (0.0f, 1.0f, 0.0f));
}

} // namespace Plugin
