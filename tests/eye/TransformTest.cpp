// The model matrix of a rendering object and the camera's projection and view.
#include <gtest/gtest.h>

#include "eye/Transform.h"

#include <glm/glm.hpp>

#include <cmath>

using Plugin::OrbitCamera;
using Plugin::Transform;

namespace
{
// Rotates p by a radians about X, right-handed. For example, a = π/2 takes (0, 1, 0) to (0, 0, 1).
glm::vec3 aboutX (glm::vec3 p, float a)
{
    return { p.x, std::cos (a) * p.y - std::sin (a) * p.z, std::sin (a) * p.y + std::cos (a) * p.z };
}

// Rotates about Y. For example, a = π/2 takes (1, 0, 0) to (0, 0, −1).
glm::vec3 aboutY (glm::vec3 p, float a)
{
    return { std::cos (a) * p.x + std::sin (a) * p.z, p.y, -std::sin (a) * p.x + std::cos (a) * p.z };
}

glm::vec3 aboutZ (glm::vec3 p, float a)
{
    return { std::cos (a) * p.x - std::sin (a) * p.y, std::sin (a) * p.x + std::cos (a) * p.y, p.z };
}

// Compares all four components, each within 1e-5.
void expectNear (glm::vec4 actual, glm::vec4 expected, const char* what)
{
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (actual[k], expected[k], 1e-5f) << what << ", component " << k;
}
} // namespace

TEST (Transform, DefaultIsTheIdentity)
{
    const Transform t;
    const glm::mat4 m = t.getModelMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ (m[c][r], c == r ? 1.0f : 0.0f);
}

TEST (Transform, ScalesThenTurnsAboutZYXThenTranslates)
{
    Transform t;
    t.position = { 1.0f, 2.0f, 3.0f };
    // getRotation hands back a reference, and the three angles are in radians. The expected value
    // below turns the point about Z first, then Y, then X.
    t.getRotation() = { 0.3f, -0.7f, 1.1f };
    t.scale = { 2.0f, 3.0f, 4.0f };

    for (const glm::vec3 p : { glm::vec3 (0.5f, -1.0f, 2.0f), glm::vec3 (1.0f, 0.0f, 0.0f), glm::vec3 (0.0f, 0.0f, -1.0f) })
    {
        // T · Rx · Ry · Rz · S applied to p.
        const glm::vec3 expected = t.position + aboutX (aboutY (aboutZ (t.scale * p, 1.1f), -0.7f), 0.3f);
        expectNear (t.getModelMatrix() * glm::vec4 (p, 1.0f), glm::vec4 (expected, 1.0f), "point");
    }
}

TEST (OrbitCamera, ProjectionIsRightHandedWithClipDepthMinusOneToOne)
{
    const OrbitCamera camera ({ 0.0f, 0.0f, 2.0f }, { 0.0f, 0.0f, 0.0f }, 90.0f, 0.001f, 1000.0f, { 0.0f, 1.0f, 0.0f });
    // The aspect ratio is 200/100 = 2, so with tan 45° = 1, [0][0] is 1/(2·1) = 0.5 and [1][1] is
    // 1.
    const glm::mat4 m = camera.getProjection (200, 100);

    const float f = 1000.0f, n = 0.001f;
    // 0.017453292 is π/180, which turns the 90° field of view into radians.
    const float t = std::tan (90.0f * 0.017453292f / 2.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float expected = 0.0f;
            if (c == 0 && r == 0)
                expected = 1.0f / (2.0f * t);
            else if (c == 1 && r == 1)
                expected = 1.0f / t;
            else if (c == 2 && r == 2)
                expected = -(f + n) / (f - n);
            else if (c == 2 && r == 3)
                expected = -1.0f;
            else if (c == 3 && r == 2)
                expected = -2.0f * f * n / (f - n);
            // glm indexes column first, so m[c][r] is column c, row r. Column 2 row 3 is −1, which
            // puts −z into w.
            EXPECT_NEAR (m[c][r], expected, 1e-6f) << "[" << c << "][" << r << "]";
        }

    // The near and far planes land on −1 and 1.
    const glm::vec4 nearPoint = m * glm::vec4 (0.0f, 0.0f, -n, 1.0f);
    const glm::vec4 farPoint = m * glm::vec4 (0.0f, 0.0f, -f, 1.0f);
    // A far/near ratio of 10⁶ costs float precision, hence the looser tolerance.
    EXPECT_NEAR (nearPoint.z / nearPoint.w, -1.0f, 1e-4f);
    EXPECT_NEAR (farPoint.z / farPoint.w, 1.0f, 1e-4f);
}

TEST (OrbitCamera, ViewKeepsUpAtPlusYWhateverUpHolds)
{
    for (const glm::vec3 up : { glm::vec3 (0.0f, 1.0f, 0.0f), glm::vec3 (1.0f, 0.0f, 0.0f), glm::vec3 (0.0f, 0.0f, 0.0f),
                                glm::vec3 (0.0f, -1.0f, 0.0f) })
    {
        // The camera starts at the target and is then moved to (0, 0, 2) through the reference
        // getPosition returns. The ups tried include the X axis, the zero vector and −Y.
        OrbitCamera camera ({ 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, 90.0f, 0.001f, 1000.0f, up);
        camera.getPosition() = { 0.0f, 0.0f, 2.0f };
        const glm::mat4 view = camera.getView();

        // Directions have w = 0, so only the view's rotation acts on them.
        expectNear (view * glm::vec4 (0.0f, 1.0f, 0.0f, 0.0f), { 0.0f, 1.0f, 0.0f, 0.0f }, "up");
        expectNear (view * glm::vec4 (1.0f, 0.0f, 0.0f, 0.0f), { 1.0f, 0.0f, 0.0f, 0.0f }, "right");
        // The target lies 2 units ahead, on −Z, in view space.
        expectNear (view * glm::vec4 (0.0f, 0.0f, 0.0f, 1.0f), { 0.0f, 0.0f, -2.0f, 1.0f }, "target");
    }
}
