#pragma once

// Thin owners of OpenGL 4.1 core objects. Each resource owns exactly one object name, made in its
// constructor and deleted in its destructor; resources are neither copied nor moved. All of them
// are made, used and destroyed on the render thread while the same context is current, after
// loadOpenGL (eye/OpenGLLoader.h) succeeded there. OpenGL errors are not queried.
//
// This header includes no OpenGL header, so JUCE's OpenGL code can include it.

#include "eye/Transform.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Plugin
{

enum class RenderingResourceType : int
{
    Texture = 0,
    Shader = 1,
    Program = 2,
    Buffer = 3,
    VertexArray = 4,
    RenderBuffer = 5,
    FrameBuffer = 6,
    RenderTarget = 7
};

// Any other value of these enumerations is accepted and does what the classes below say for it
// (usually nothing).
enum class TextureType : int { Texture2D = 0 };
enum class TextureFormat : int { R = 0, RG = 1, RGB = 2, RGBA = 3 }; // channels − 1
enum class TextureDataType : int { Float = 1, UnsignedByte = 2 };
enum class TextureWrappingType : int { ClampToEdge = 0 };
enum class TextureFilteringType : int { Nearest = 0, Linear = 1 };
enum class ShaderType : int { Vertex = 0, Geometry = 1, Fragment = 2 };
enum class BufferType : int { Array = 0, ElementArray = 1 };
enum class BufferUsageMode : int { Static = 0 };
enum class RenderingPrimitiveType : int
{
    Triangles = 0,
    TriangleStrip = 1,
    LineStrip = 2,
    LinesAdjacency = 3,
    Lines = 4,
    Points = 5 // and every larger value
};

class RenderingResource
{
public:
    virtual ~RenderingResource() = default;

    RenderingResource (const RenderingResource&) = delete;
    RenderingResource& operator= (const RenderingResource&) = delete;

    // The OpenGL object name; 0 for a render target, which owns several objects instead.
    std::uint32_t getHandle() const noexcept { return handle; }
    RenderingResourceType getResourceType() const noexcept { return resourceType; }

protected:
    explicit RenderingResource (RenderingResourceType type) noexcept : resourceType (type) {}

    std::uint32_t handle = 0;
    RenderingResourceType resourceType;
};

// A texture. Only 2D textures get storage; storage is reallocated only when the size changes, and
// a new allocation starts as zeros.
class Texture : public RenderingResource
{
public:
    Texture (unsigned width, unsigned height, TextureType type, TextureFormat format, TextureDataType dataType,
             TextureWrappingType wrapping, TextureFilteringType filtering, bool mipmaps);
    ~Texture() override;

    // Makes `unit` the active texture unit and binds this texture there; both stay as set.
    void bindToTextureUnit (unsigned unit) const;
    void unbind() const;

    // Does nothing when the size is unchanged; otherwise allocates new storage, all zeros.
    void resize (unsigned width, unsigned height);
    // Fills the storage with zeros.
    void clear();

    void setTextureWrappingType (TextureWrappingType wrapping);
    void setTextureFilteringType (TextureFilteringType filtering);

    unsigned getWidth() const noexcept { return width; }
    unsigned getHeight() const noexcept { return height; }
    TextureType getType() const noexcept { return type; }
    TextureFormat getFormat() const noexcept { return format; }
    TextureDataType getDataType() const noexcept { return dataType; }

private:
    bool mipmaps;
    TextureType type;
    TextureFormat format;
    TextureDataType dataType;
    unsigned width = 0;
    unsigned height = 0;
    TextureWrappingType wrapping = TextureWrappingType::ClampToEdge;
    TextureFilteringType filtering = TextureFilteringType::Nearest;
};

// A compiled shader stage. A source that does not compile leaves an unusable shader: the failure
// and the compiler's log go to the log, and the log stays readable here. Nothing throws.
class Shader : public RenderingResource
{
public:
    Shader (const char* source, ShaderType type);
    ~Shader() override;

    bool isCompiled() const noexcept { return compiled; }
    const std::string& getInfoLog() const noexcept { return infoLog; }

private:
    bool compiled = false;
    std::string infoLog;
};

// A linked program. A failed link is handled as a failed compile is: logged, readable, never
// thrown; its uniform setters then return false.
class Program : public RenderingResource
{
public:
    // The shaders stay the caller's; they may be deleted once the program is made.
    Program (const Shader& vertex, const Shader& fragment);
    ~Program() override;

    void use() const;
    void unuse() const;

    // Sets a uniform of the program currently in use (call use() first). False, and nothing set,
    // when the program has no active uniform of that name (misspelt, or removed by the compiler).
    // Defined for int, float, glm::vec2, glm::vec3 and glm::mat4.
    template <typename T>
    bool set (const std::string& name, const T& value) const;

    bool isLinked() const noexcept { return linked; }
    const std::string& getInfoLog() const noexcept { return infoLog; }

private:
    int locationOf (const std::string& name) const;

    bool linked = false;
    std::string infoLog;
};

template <> bool Program::set<int> (const std::string&, const int&) const;
template <> bool Program::set<float> (const std::string&, const float&) const;
template <> bool Program::set<glm::vec2> (const std::string&, const glm::vec2&) const;
template <> bool Program::set<glm::vec3> (const std::string&, const glm::vec3&) const;
template <> bool Program::set<glm::mat4> (const std::string&, const glm::mat4&) const;

// A buffer whose storage only grows.
class Buffer : public RenderingResource
{
public:
    explicit Buffer (BufferType type);
    ~Buffer() override;

    // Writes `size` bytes at the start of the buffer, first growing the storage to `size` when it
    // is smaller. A smaller upload keeps the bytes after it.
    void upload (const unsigned char* data, unsigned size, BufferUsageMode usage);

    BufferType getBufferType() const noexcept { return bufferType; }
    unsigned getCapacity() const noexcept { return capacity; }

private:
    BufferType bufferType;
    unsigned capacity = 0;
};

// A vertex array with its own vertex buffer, in the one vertex format that every shader of the
// eye reads: position, normal, texture coordinate and tangent, 11 floats (44 bytes) a vertex.
class VertexArray : public RenderingResource
{
public:
    static constexpr unsigned floatsPerVertex = 11;
    static constexpr unsigned bytesPerVertex = floatsPerVertex * sizeof (float);

    struct Attribute
    {
        unsigned location;
        int components;
        unsigned byteOffset;
        bool normalised;
    };
    // aPosition, aNormal, aTexCoord, aTangent.
    static constexpr std::array<Attribute, 4> attributes { { { 0, 3, 0, false },
                                                             { 1, 3, 12, true },
                                                             { 2, 2, 24, true },
                                                             { 3, 3, 32, true } } };

    // Leaves its buffer bound to the array-buffer target.
    VertexArray();
    ~VertexArray() override;

    Buffer& getVertexBuffer() noexcept { return vertexBuffer; }
    const Buffer& getVertexBuffer() const noexcept { return vertexBuffer; }

private:
    Buffer vertexBuffer { BufferType::Array };
};

// Depth and stencil storage (24-bit depth, 8-bit stencil).
class RenderBuffer : public RenderingResource
{
public:
    RenderBuffer (unsigned width, unsigned height);
    ~RenderBuffer() override;

    unsigned getWidth() const noexcept { return width; }
    unsigned getHeight() const noexcept { return height; }

private:
    unsigned width;
    unsigned height;
};

class FrameBuffer : public RenderingResource
{
public:
    FrameBuffer();
    ~FrameBuffer() override;
};

// An off-screen image to draw into: an RGBA8 colour texture (clamped, linearly filtered) and a
// depth-stencil buffer on one frame buffer. Its size is fixed; a new size takes a new target.
class RenderTarget : public RenderingResource
{
public:
    RenderTarget (unsigned width, unsigned height);
    ~RenderTarget() override;

    void bind() const;
    // Binds the context's default framebuffer.
    void unbind() const;

    int getWidth() const noexcept;
    int getHeight() const noexcept;
    Texture& getColor() noexcept { return *color; }
    const Texture& getColor() const noexcept { return *color; }
    const FrameBuffer& getFrameBuffer() const noexcept { return *frameBuffer; }
    const RenderBuffer& getRenderBuffer() const noexcept { return *renderBuffer; }

private:
    std::unique_ptr<FrameBuffer> frameBuffer;
    std::unique_ptr<RenderBuffer> renderBuffer;
    std::unique_ptr<Texture> color;
};

// Makes the resources; the caller owns what they return.
namespace RenderingResourceFactory
{
    std::unique_ptr<Texture> createTextureResource (unsigned width, unsigned height, TextureType type,
                                                    TextureFormat format, TextureDataType dataType,
                                                    TextureWrappingType wrapping, TextureFilteringType filtering,
                                                    bool mipmaps);
    std::unique_ptr<Shader> createShaderResource (const char* source, ShaderType type);
    std::unique_ptr<Program> createProgramResource (const Shader& vertex, const Shader& fragment);
    std::unique_ptr<VertexArray> createVertexArrayResource();
    std::unique_ptr<RenderBuffer> createRenderBufferResource (unsigned width, unsigned height);
    std::unique_ptr<RenderTarget> createRenderTargetResource (unsigned width, unsigned height);
} // namespace RenderingResourceFactory

// Something drawn from a vertex array, placed by its transform. draw() sets no program, uniform
// or texture: the caller does.
class RenderingObject
{
public:
    explicit RenderingObject (std::unique_ptr<VertexArray> vertexArray);
    virtual ~RenderingObject();

    RenderingObject (const RenderingObject&) = delete;
    RenderingObject& operator= (const RenderingObject&) = delete;

    void setVertexCount (std::size_t count) noexcept { vertexCount = count; }
    std::size_t getVertexCount() const noexcept { return vertexCount; }
    void setPrimitiveType (RenderingPrimitiveType type) noexcept { primitiveType = type; }
    RenderingPrimitiveType getPrimitiveType() const noexcept { return primitiveType; }
    Transform& getTransform() noexcept { return transform; }
    const Transform& getTransform() const noexcept { return transform; }
    VertexArray* getVertexArray() const noexcept { return vertexArray.get(); }

    // Draws the first vertexCount vertices; does nothing without a vertex array.
    void draw() const;

private:
    std::unique_ptr<VertexArray> vertexArray;
    std::size_t vertexCount = 0;
    RenderingPrimitiveType primitiveType = RenderingPrimitiveType::Triangles;
    Transform transform;
};

// Two triangles covering clip space, texture coordinates (0, 0) at the lower left to (1, 1) at the
// upper right.
class Rectangle : public RenderingObject
{
public:
    static constexpr std::size_t vertexCount = 6;
    static const std::array<float, vertexCount * VertexArray::floatsPerVertex>& vertices();

    Rectangle();
};

namespace RenderingHelper
{
    // Blending with source alpha and one minus source alpha, for colour and alpha alike.
    void enableDefaultAlphaBlending();
    void disableAlphaBlending();
    // Clears the bound framebuffer's chosen buffers; the colour applies to the colour buffer.
    void clear (float r, float g, float b, float a, bool color, bool depth, bool stencil);
} // namespace RenderingHelper

} // namespace Plugin
