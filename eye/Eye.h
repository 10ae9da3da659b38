#pragma once

// The eye's geometry: three rings of thin radial strips (iris lines) around the centre, with
// per-line random variation from a generator seeded by "random_seed". The same parameter values
// always give the same eye. This header includes no OpenGL header.

#include "engine/EyeParameters.h"
#include "eye/RenderingResources.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Plugin
{

// The small fast 64-bit generator JSF64 (rotations 7, 13, 37).
class RNG
{
public:
    explicit RNG (unsigned long long seed) noexcept;

    std::uint64_t next() noexcept;
    // min + (max − min) × u, with u in [0, 1) in steps of 2^−23 from the low 32 bits of next().
    float uniform (float min, float max) noexcept;

private:
    std::uint64_t a, b, c, d;
};

// Everything that makes one iris line, before any OpenGL object exists.
struct IrisLineLayout
{
    unsigned segments = 0;
    float length = 0.0f;
    float width = 0.0f;
    glm::vec2 offset { 0.0f, 0.0f }; // inner end, lower edge
    float depth = 0.0f;              // z of the inner end; the outer end is at 0
    float waveShift = 0.0f;
    float waveAmplitude = 0.0f;
    float wavePeriodicity = 0.0f;
    float waveSpeed = 0.0f;
    float opacity = 0.0f;
    float rotation = 0.0f; // about z, radians
};

// One line: a strip of `segments` quads along +x from offset.x to offset.x + length, offset.y to
// offset.y + width high, sloping in z from `depth` at the inner end to 0 at the outer end. Its
// wave is computed in the vertex shader from the values kept here.
class IrisLine : public RenderingObject
{
public:
    static constexpr unsigned verticesPerSegment = 6;

    IrisLine (unsigned segments, float length, float width, const glm::vec2& offset, float depth, float waveShift,
              float waveAmplitude, float wavePeriodicity, float waveSpeed, float opacity);

    // The vertex data in the format of Plugin::VertexArray, two triangles a segment; only the
    // position is set.
    static std::vector<float> buildVertices (unsigned segments, float length, float width, const glm::vec2& offset,
                                             float depth);

    float getWaveShift() const noexcept { return waveShift; }
    float getWaveAmplitude() const noexcept { return waveAmplitude; }
    float getWavePeriodicity() const noexcept { return wavePeriodicity; }
    float getWaveSpeed() const noexcept { return waveSpeed; }
    float getOpacity() const noexcept { return opacity; }
    float getLength() const noexcept { return length; }
    float getXOffset() const noexcept { return xOffset; }

private:
    float waveShift;
    float waveAmplitude;
    float wavePeriodicity;
    float waveSpeed;
    float opacity;
    float length;
    float xOffset;
};

// The lines of one eye, built once from the parameters and never changed: new parameters make a
// new eye. Made and destroyed on the render thread.
class Eye
{
public:
    // Throws std::out_of_range when a key it reads is missing from the parameters.
    explicit Eye (const EyeParameters& parameters);

    // The lines an eye of these parameters has, ring 1's first; no OpenGL involved.
    static std::vector<IrisLineLayout> layout (const EyeParameters& parameters);

    // A count or seed parameter as a whole number: rounded half away from zero, within 0..100
    // (NaN gives 0).
    static unsigned toCount (float value) noexcept;

    const std::vector<std::unique_ptr<IrisLine>>& getLines() const noexcept { return lines; }

private:
    std::vector<std::unique_ptr<IrisLine>> lines;
};

} // namespace Plugin
