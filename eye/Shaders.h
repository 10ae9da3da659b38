#pragma once

// GLSL 410 sources of the eye's programs. Every vertex shader reads the vertex format of
// Plugin::VertexArray (aPosition, aNormal, aTexCoord, aTangent at locations 0 to 3) and passes one
// interface block, VertexData (Out in the vertex stage, In in the fragment stage); every fragment
// shader writes FragColor. Uniform names are the interface with the renderer.
namespace Plugin::Shaders
{

// An iris line, bent by a travelling wave that grows from its inner end outward, and its colour
// gradient along its length.
extern const char* const IrisLineVertex;
extern const char* const IrisLineFragment;

// The full-screen quad: passes the texture coordinate on.
extern const char* const DefaultVertex;

// A copy of uTexture.
extern const char* const DefaultFragment;
// Chromatic aberration growing with the square of the distance from the centre, then a hue,
// saturation and value adjustment.
extern const char* const ChromaFragment;
// One direction of a nine-texel Gaussian blur from five linear samples, inside a rectangle of
// window pixels only; a copy outside it.
extern const char* const BlurFragment;
// A disc blur: 16 directions, uQuality rings of samples out to uSize pixels.
extern const char* const Blur2Fragment;
// Grain from a fixed hash of the texture coordinate, tinting the sharp image with the blurred one.
extern const char* const NoiseFragment;
// Fills the centre with uColorInner and the outside with uColorOuter, fading to the image at the
// two radii.
extern const char* const TorusFragment;

} // namespace Plugin::Shaders
