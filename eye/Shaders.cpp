/*
 * Holds the GLSL source of each eye program as a raw string literal, each starting with its own
 * #version line so it can be compiled as it stands. Two families share the VertexData block:
 * IrisLineVertex feeds only IrisLineFragment through a float Distance, and DefaultVertex feeds
 * every full-screen fragment shader through a vec2 TexCoord. A vertex shader and a fragment shader
 * can link only if their block members match, so a new fragment shader must take the members of
 * the vertex shader it is paired with.
 */
#include "eye/Shaders.h"

namespace Plugin::Shaders
{

// Distance maps the line's x range onto 0..1 and needs a nonzero uLength: with uXOffset 0.2 and
// uLength 0.8, a vertex at x 0.6 gets 0.5, and a damping exponent of 2 scales its wave to 0.25 of
// uWaveAmplitude. Only y is displaced, so the line keeps its x extent. For a positive uWaveSpeed
// the phase term moves the crests towards larger x as uTime grows.
const char* const IrisLineVertex = R"(#version 410
layout (location = 0) in vec3 aPosition;
layout (location = 1) in vec3 aNormal;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec3 aTangent;

uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform float uTime;
uniform float uWaveShift;
uniform float uWaveAmplitude;
uniform float uWavePeriodicity;
uniform float uWaveSpeed;
uniform float uWaveDamping;
uniform float uXOffset;
uniform float uLength;

out VertexData
{
    float Distance;
} Out;

void main()
{
    float x = aPosition.x;

    // 0 at the inner end of the line, 1 at the outer end.
    Out.Distance = (x - uXOffset) / uLength;

    // pow (0, 0) is undefined in GLSL, and NaN where pow is exp2 (y * log2 (x)): that would remove
    // the first segment of every line. An exponent of 0 means no damping at all.
    float damping = uWaveDamping == 0.0 ? 1.0 : pow (Out.Distance, uWaveDamping);

    float displacement = uWaveAmplitude * sin (uWavePeriodicity * (x - uTime * uWaveSpeed - uWaveShift)) * damping;
    gl_Position = uViewProjection * uModel * vec4 (x, aPosition.y + displacement, aPosition.z, 1.0);
}
)";

const char* const IrisLineFragment = R"(#version 410
uniform vec3 uInnerColor;
uniform vec3 uOuterColor;
uniform float uOpacity;
uniform float uGradientPosition;
uniform float uGradientIntensity;

in VertexData
{
    float Distance;
} In;

out vec4 FragColor;

// smoothstep is undefined in GLSL when its edges are equal; it becomes a step there.
float transition (float edge0, float edge1, float x)
{
    return edge0 < edge1 ? smoothstep (edge0, edge1, x) : step (edge0, x);
}

void main()
{
    float halfWidth = 0.5 * uGradientIntensity;
    float t = transition (uGradientPosition - halfWidth, uGradientPosition + halfWidth, In.Distance);
    FragColor = vec4 (mix (uInnerColor, uOuterColor, t), uOpacity);
}
)";

// aNormal and aTangent are declared only so the attribute locations match the shared vertex
// format. The quad still passes through both matrices, so the renderer must set them for it as
// well.
const char* const DefaultVertex = R"(#version 410
layout (location = 0) in vec3 aPosition;
layout (location = 1) in vec3 aNormal;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec3 aTangent;

uniform mat4 uViewProjection;
uniform mat4 uModel;

out VertexData
{
    vec2 TexCoord;
} Out;

void main()
{
    Out.TexCoord = aTexCoord;
    gl_Position = uViewProjection * uModel * vec4 (aPosition, 1.0);
}
)";

// The texel's alpha passes through unchanged.
const char* const DefaultFragment = R"(#version 410 core
uniform sampler2D uTexture;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

void main()
{
    FragColor = texture (uTexture, In.TexCoord);
}
)";

// r is measured in units of the height, with x stretched by the aspect ratio so equal distances
// form circles. Every pixel shifts in the single direction (sin uAngle, cos uAngle), by r squared
// times uIntensity: with aspect 1, a corner lies at r ≈ 0.707, so r² = 0.5 and an intensity of
// 0.02 shifts it by 0.01 times each channel's amount. A pixel whose three samples are all
// transparent skips the colour work. The epsilon in rgbToHsv keeps grey (d = 0) and black from
// dividing by zero. Hue wraps through fract, so 0.9 shifted by 0.2 gives 0.1. Saturation and value
// are scaled without clamping.
const char* const ChromaFragment = R"(#version 410 core
uniform sampler2D uTexture;
uniform float uAspectRatio;
uniform float uAngle;
uniform float uIntensity;
uniform float uRedAmount;
uniform float uGreenAmount;
uniform float uBlueAmount;
uniform float uHueShift;
uniform float uSaturation;
uniform float uValue;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

vec3 rgbToHsv (vec3 c)
{
    const float epsilon = 1.0e-7;
    vec4 p = c.b < c.g ? vec4 (c.g, c.b, 0.0, -1.0 / 3.0) : vec4 (c.b, c.g, -1.0, 2.0 / 3.0);
    vec4 q = p.x < c.r ? vec4 (c.r, p.y, p.z, p.x) : vec4 (p.x, p.y, p.w, c.r);
    float d = q.x - min (q.w, q.y);
    return vec3 (abs (q.z + (q.w - q.y) / (6.0 * d + epsilon)), d / (q.x + epsilon), q.x);
}

vec3 hsvToRgb (vec3 c)
{
    vec3 k = clamp (abs (mod (6.0 * c.x + vec3 (0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return c.z * mix (vec3 (1.0), k, c.y);
}

void main()
{
    vec2 uv = In.TexCoord;
    float r = distance (vec2 (0.5 * uAspectRatio, 0.5), vec2 (uv.x * uAspectRatio, uv.y));
    vec2 offset = vec2 (sin (uAngle), cos (uAngle)) * (r * r) * uIntensity;

    vec4 red = texture (uTexture, uv + offset * uRedAmount);
    vec4 green = texture (uTexture, uv + offset * uGreenAmount);
    vec4 blue = texture (uTexture, uv + offset * uBlueAmount);

    float opacity = clamp (red.a + green.a + blue.a, 0.0, 1.0);
    if (opacity == 0.0)
    {
        FragColor = vec4 (0.0);
        return;
    }

    vec3 hsv = rgbToHsv (vec3 (red.r, green.g, blue.b));
    hsv = vec3 (fract (hsv.x + uHueShift), hsv.y * uSaturation, hsv.z * uValue);
    FragColor = vec4 (hsvToRgb (hsv), opacity);
}
)";

// The weights add up to 1 (0.2270 + 2 × 0.3162 + 2 × 0.0703), so flat areas keep their brightness.
// uOffset1 and uOffset2 are in texture units along the blur axis. gl_FragCoord holds pixel
// centres: an origin of (10, 10) and a size of (4, 4) blur the centres 10.5 to 13.5, which are
// pixels 10 to 13.
const char* const BlurFragment = R"(#version 410 core
uniform sampler2D uTexture;
uniform vec2 uBlurOrigin;
uniform vec2 uBlurSize;
uniform vec2 uOffset1;
uniform vec2 uOffset2;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

void main()
{
    vec2 uv = In.TexCoord;
    vec4 centre = texture (uTexture, uv);
    vec4 blurred = 0.2270270270 * centre
                 + 0.3162162162 * (texture (uTexture, uv + uOffset1) + texture (uTexture, uv - uOffset1))
                 + 0.0702702703 * (texture (uTexture, uv + uOffset2) + texture (uTexture, uv - uOffset2));

    // Half-open in window pixels: a rectangle of width or height 0 holds no pixel.
    vec2 p = gl_FragCoord.xy;
    bool inside = all (greaterThanEqual (p, uBlurOrigin)) && all (lessThan (p, uBlurOrigin + uBlurSize));
    FragColor = inside ? blurred : centre;
}
)";

// uSize is in pixels and uResolution turns it into texture units. With uQuality 4 the ring step is
// 0.25, so rings lie at 0.25, 0.5, 0.75 and 1.0. The 1.001 bound keeps the last ring even when the
// float sum falls just short. That gives 64 samples plus the centre, matching the divisor 4 × 16 +
// 1 for a whole uQuality. A quality of 0 leaves only the centre, which is divided by 1.
const char* const Blur2Fragment = R"(#version 410 core
uniform sampler2D uTexture;
uniform vec2 uResolution;
uniform float uSize;
uniform float uQuality;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

void main()
{
    const float fullTurn = 6.28318530718;
    const float directions = 16.0;

    vec2 uv = In.TexCoord;
    vec2 radius = uSize / uResolution;
    vec4 colour = texture (uTexture, uv);

    // A quality of 0 (or below) takes no ring: the first ring would lie beyond the disc.
    float ringStep = uQuality > 0.0 ? 1.0 / uQuality : 2.0;

    for (float d = 0.0; d < fullTurn; d += fullTurn / directions)
        for (float i = ringStep; i <= 1.001; i += ringStep)
            colour += texture (uTexture, uv + vec2 (cos (d), sin (d)) * radius * i);

    FragColor = colour / (uQuality * directions + 1.0);
}
)";

// rand lies in [0, 1), so the grain only adds the blurred colour, scaled by uColorIntensity. The
// alpha sums the sharp alpha and the blurred alpha times uBlendIntensity. Neither sum is clamped
// here.
const char* const NoiseFragment = R"(#version 410 core
uniform sampler2D uTexture;
uniform sampler2D uTexture2;
uniform float uBlendIntensity;
uniform float uColorIntensity;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

// A hash of the texture coordinate: the grain stays put on the screen.
float rand (vec2 p)
{
    return fract (sin (dot (p, vec2 (12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 uv = In.TexCoord;
    vec4 sharp = texture (uTexture, uv);
    vec4 blurred = texture (uTexture2, uv);
    FragColor = vec4 (sharp.rgb + blurred.rgb * rand (uv) * uColorIntensity, sharp.a + blurred.a * uBlendIntensity);
}
)";

// Inside the inner radius the blend depends on r / uInnerRadius. With radius 0.2 and falloff 0.5,
// the ratio at r 0.05 is 0.25, giving full uColorInner; at r 0.15 it is 0.75, an even mix.
// Outside, uOuterRadius / r falls below 1, so a falloff of 0.5 reaches full uColorOuter from twice
// the outer radius. Between the two radii the image is unchanged. An inner radius of 0 never
// passes r < 0, so the division is never reached.
const char* const TorusFragment = R"(#version 410 core
uniform sampler2D uTexture;
uniform vec3 uColorInner;
uniform vec3 uColorOuter;
uniform float uInnerRadius;
uniform float uOuterRadius;
uniform float uInnerEdgeFalloff;
uniform float uOuterEdgeFalloff;
uniform float uAspectRatio;

in VertexData
{
    vec2 TexCoord;
} In;

out vec4 FragColor;

// smoothstep is undefined in GLSL when its edges are equal (a falloff of 0); it becomes a step there.
float transition (float edge0, float edge1, float x)
{
    return edge0 < edge1 ? smoothstep (edge0, edge1, x) : step (edge0, x);
}

void main()
{
    vec2 uv = In.TexCoord;
    vec4 colour = texture (uTexture, uv);
    float r = distance (vec2 (0.5 * uAspectRatio, 0.5), vec2 (uv.x * uAspectRatio, uv.y));

    if (r < uInnerRadius)
    {
        float a = 1.0 - transition (1.0 - uInnerEdgeFalloff, 1.0, r / uInnerRadius);
        colour = mix (colour, vec4 (uColorInner, 1.0), a);
    }

    if (r > uOuterRadius)
    {
        float a = 1.0 - transition (1.0 - uOuterEdgeFalloff, 1.0, uOuterRadius / r);
        colour = mix (colour, vec4 (uColorOuter, 1.0), a);
    }

    FragColor = colour;
}
)";

} // namespace Plugin::Shaders
