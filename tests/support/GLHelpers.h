#pragma once

// Small OpenGL helpers for tests that check the eye's objects and shaders. Includes glad, so a file
// that includes this header must not include JuceHeader.h (use the GL-free support headers).

#include "eye/RenderingResources.h"

#include <glad/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace test_support::gl
{

using Pixels = std::vector<std::uint8_t>; // RGBA, rows from the bottom, as OpenGL reads them

// The RGBA8 pixels of the bound read framebuffer.
inline Pixels readPixels (int width, int height)
{
    Pixels pixels (std::size_t (width) * std::size_t (height) * 4, 0);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline Pixels readPixels (const Plugin::RenderTarget& target)
{
    target.bind();
    auto pixels = readPixels (target.getWidth(), target.getHeight());
    target.unbind();
    return pixels;
}

// One RGBA pixel at (x, y), y from the bottom.
inline std::vector<int> pixelAt (const Pixels& pixels, int width, int x, int y)
{
    const auto* p = pixels.data() + (std::size_t (y) * std::size_t (width) + std::size_t (x)) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Level 0 of a 2D texture, read back in the given format and type.
inline std::vector<std::uint8_t> readTexture (const Plugin::Texture& texture, GLenum format, GLenum type,
                                              std::size_t bytes)
{
    std::vector<std::uint8_t> data (bytes, 0xAB);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    texture.bindToTextureUnit (0);
    glGetTexImage (GL_TEXTURE_2D, 0, format, type, data.data());
    texture.unbind();
    return data;
}

inline GLint textureLevelParameter (const Plugin::Texture& texture, GLenum name)
{
    GLint value = -1;
    texture.bindToTextureUnit (0);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, name, &value);
    texture.unbind();
    return value;
}

// An RGBA8 texture holding `pixels` (rows from the bottom).
inline std::unique_ptr<Plugin::Texture> makeTexture (int width, int height, const Pixels& pixels,
                                                     Plugin::TextureFilteringType filtering
                                                     = Plugin::TextureFilteringType::Nearest)
{
    auto texture = Plugin::RenderingResourceFactory::createTextureResource (
        unsigned (width), unsigned (height), Plugin::TextureType::Texture2D, Plugin::TextureFormat::RGBA,
        Plugin::TextureDataType::UnsignedByte, Plugin::TextureWrappingType::ClampToEdge, filtering, false);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    texture->bindToTextureUnit (0);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    texture->unbind();
    return texture;
}

// Copies `pixels` into the colour texture of a render target of the same size.
inline void fill (Plugin::RenderTarget& target, const Pixels& pixels)
{
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    target.getColor().bindToTextureUnit (0);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, target.getWidth(), target.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
    target.getColor().unbind();
}

// A program from two sources; the shaders are deleted once it is linked, as the renderer does.
inline std::unique_ptr<Plugin::Program> makeProgram (const char* vertexSource, const char* fragmentSource)
{
    const auto vertex = Plugin::RenderingResourceFactory::createShaderResource (vertexSource, Plugin::ShaderType::Vertex);
    const auto fragment
        = Plugin::RenderingResourceFactory::createShaderResource (fragmentSource, Plugin::ShaderType::Fragment);
    return Plugin::RenderingResourceFactory::createProgramResource (*vertex, *fragment);
}

// Draws the screen rectangle with `program` into `out` as the eye's full-screen passes do: the
// target cleared to transparent black, identity matrices, then `uniforms` (textures and values)
// set with the program in use.
inline void runPass (const Plugin::Program& program, const Plugin::Rectangle& rectangle,
                     const Plugin::RenderTarget& out, const std::function<void()>& uniforms)
{
    out.bind();
    glViewport (0, 0, out.getWidth(), out.getHeight());
    Plugin::RenderingHelper::disableAlphaBlending();
    Plugin::RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
    program.use();
    program.set ("uViewProjection", glm::mat4 (1.0f));
    program.set ("uModel", glm::mat4 (1.0f));
    uniforms();
    rectangle.draw();
    program.unuse();
    out.unbind();
}

} // namespace test_support::gl
