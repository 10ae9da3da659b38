/*
 * Maps each enumeration of the header to its GL constant through small lookup functions, which
 * return 0 or a fixed default for values outside the enumeration. Each single-object resource
 * creates its GL object in its constructor and deletes it in its destructor. Texture setup and
 * buffer uploads bind the object only for the length of the call and unbind it afterwards. A
 * render target is built from a frame buffer, a depth-stencil render buffer and a colour texture
 * made through the factory. A rectangle is a rendering object whose vertex array receives one
 * fixed 6-vertex quad. Compile and link failures are read back through a trimmed info log and
 * written to the eye log.
 */
#include "eye/RenderingResources.h"

#include "eye/EyeLog.h"

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <vector>

namespace Plugin
{

namespace
{
    // Info logs longer than this are cut.
    constexpr GLsizei maxInfoLogBytes = 4096;

    // Only Texture2D has a target; every other value gives 0.
    GLenum textureTarget (TextureType type)
    {
        return type == TextureType::Texture2D ? GL_TEXTURE_2D : 0;
    }

    // Relies on TextureFormat's values being channels − 1: RGB (2) gives 3 channels, and any value
    // outside 0–3 gives 0, which makes internalFormatOf return 0 as well.
    int channelsOf (TextureFormat format)
    {
        const auto f = static_cast<int> (format);
        return f >= 0 && f <= 3 ? f + 1 : 0;
    }

    GLenum pixelFormatOf (TextureFormat format)
    {
        switch (format)
        {
            case TextureFormat::R: return GL_RED;
            case TextureFormat::RG: return GL_RG;
            case TextureFormat::RGB: return GL_RGB;
            case TextureFormat::RGBA: return GL_RGBA;
        }
        return 0;
    }

    // Picks 32-bit float or 8-bit normalised storage by channel count: RG with Float gives 2
    // channels and so GL_RG32F; an unknown format or data type gives 0.
    GLint internalFormatOf (TextureFormat format, TextureDataType dataType)
    {
        static constexpr GLint floats[] = { GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F };
        static constexpr GLint bytes[] = { GL_R8, GL_RG8, GL_RGB8, GL_RGBA8 };
        const int channels = channelsOf (format);
        if (channels == 0)
            return 0;
        if (dataType == TextureDataType::Float)
            return floats[channels - 1];
        if (dataType == TextureDataType::UnsignedByte)
            return bytes[channels - 1];
        return 0;
    }

    GLenum pixelTypeOf (TextureDataType dataType)
    {
        switch (dataType)
        {
            case TextureDataType::Float: return GL_FLOAT;
            case TextureDataType::UnsignedByte: return GL_UNSIGNED_BYTE;
        }
        return 0;
    }

    // Bytes in one channel, in step with pixelTypeOf: 4 for GL_FLOAT and 1 for GL_UNSIGNED_BYTE.
    std::size_t bytesPerChannelOf (TextureDataType dataType)
    {
        switch (dataType)
        {
            case TextureDataType::Float: return 4;
            case TextureDataType::UnsignedByte: return 1;
        }
        return 0;
    }

    // Zeros for clearing textures, grown when too small and never shrunk. One per thread, so that
    // contexts on different render threads never share it.
    const unsigned char* zeros (std::size_t bytes)
    {
        // The buffer is only grown with zero fill and is handed out as const, so every byte stays
        // zero; a returned pointer holds only until a larger request on the same thread
        // reallocates the buffer.
        thread_local std::vector<unsigned char> buffer;
        if (buffer.size() < bytes)
            buffer.resize (bytes, 0);
        return buffer.data();
    }

    GLenum shaderTypeOf (ShaderType type)
    {
        switch (type)
        {
            case ShaderType::Vertex: return GL_VERTEX_SHADER;
            case ShaderType::Geometry: return GL_GEOMETRY_SHADER;
            case ShaderType::Fragment: return GL_FRAGMENT_SHADER;
        }
        // Values outside the enumeration compile as a vertex shader.
        return GL_VERTEX_SHADER;
    }

    GLenum bufferTargetOf (BufferType type)
    {
        switch (type)
        {
            case BufferType::Array: return GL_ARRAY_BUFFER;
            case BufferType::ElementArray: return GL_ELEMENT_ARRAY_BUFFER;
        }
        return 0;
    }

    // Every usage mode maps to GL_STATIC_DRAW; Static is the only mode BufferUsageMode has.
    GLenum usageOf (BufferUsageMode)
    {
        return GL_STATIC_DRAW;
    }

    GLenum primitiveModeOf (RenderingPrimitiveType type)
    {
        switch (type)
        {
            case RenderingPrimitiveType::Triangles: return GL_TRIANGLES;
            case RenderingPrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
            case RenderingPrimitiveType::LineStrip: return GL_LINE_STRIP;
            case RenderingPrimitiveType::LinesAdjacency: return GL_LINES_ADJACENCY;
            case RenderingPrimitiveType::Lines: return GL_LINES;
            case RenderingPrimitiveType::Points: return GL_POINTS;
        }
        // Values past the last case draw points, as the header states.
        return GL_POINTS;
    }

    // written does not count the terminating null; the clamp keeps a negative or oversized count
    // from reading outside the 4096-byte buffer.
    std::string trimmedLog (std::vector<char>& text, GLsizei written)
    {
        return std::string (text.data(), static_cast<std::size_t> (std::clamp (written, 0, maxInfoLogBytes)));
    }
} // namespace

//==============================================================================
Texture::Texture (unsigned width_, unsigned height_, TextureType type_, TextureFormat format_,
                  TextureDataType dataType_, TextureWrappingType wrapping_, TextureFilteringType filtering_,
                  bool mipmaps_)
    : RenderingResource (RenderingResourceType::Texture), mipmaps (mipmaps_), type (type_), format (format_),
      dataType (dataType_)
{
    // mipmaps is set in the initialiser list before this body, so setTextureFilteringType can
    // already choose mipmap filters. width and height are still 0 here, so resize allocates for
    // any nonzero size, while a 0 × 0 texture gets no storage at all.
    glGenTextures (1, &handle);
    setTextureWrappingType (wrapping_);
    setTextureFilteringType (filtering_);
    resize (width_, height_);
}

Texture::~Texture()
{
    glDeleteTextures (1, &handle);
}

void Texture::bindToTextureUnit (unsigned unit) const
{
    // unit 3 selects GL_TEXTURE3; the active unit stays changed for every later bind on the
    // context.
    glActiveTexture (GL_TEXTURE0 + unit);
    glBindTexture (textureTarget (type), handle);
}

void Texture::unbind() const
{
    // Unbinds from whichever unit is active at the time, which need not be the unit
    // bindToTextureUnit chose.
    glBindTexture (textureTarget (type), 0);
}

void Texture::resize (unsigned newWidth, unsigned newHeight)
{
    // A repeated size keeps the current contents; only a changed size reallocates and zeros.
    if (newWidth == width && newHeight == height)
        return;

    width = newWidth;
    height = newHeight;
    // Allocating the new storage and filling it with zeros is one upload.
    clear();
}

void Texture::clear()
{
    // clear also reallocates, because glTexImage2D replaces the level-0 storage at the current
    // width and height.
    glBindTexture (textureTarget (type), handle);

    if (type == TextureType::Texture2D)
    {
        // Rows are padded to 8 bytes, the largest unpack alignment a context may have set, so the
        // upload never reads past the zeros whatever the alignment.
        const std::size_t rowBytes = std::size_t (width) * std::size_t (channelsOf (format)) * bytesPerChannelOf (dataType);
        // Example: width 3, RGB, UnsignedByte gives rowBytes 9, padded to 16; with height 2 the
        // buffer holds 32 bytes, while an unpack alignment of 8 reads at most 16 + 9 = 25.
        const std::size_t paddedRowBytes = (rowBytes + 7) / 8 * 8;
        const std::size_t bytes = paddedRowBytes * height;

        // When width or height is 0, bytes is 0 and null is passed, so storage is defined without
        // any upload.
        glTexImage2D (GL_TEXTURE_2D, 0, internalFormatOf (format, dataType), static_cast<GLsizei> (width),
                      static_cast<GLsizei> (height), 0, pixelFormatOf (format), pixelTypeOf (dataType),
                      bytes > 0 ? zeros (bytes) : nullptr);
    }

    glBindTexture (textureTarget (type), 0);
}

void Texture::setTextureWrappingType (TextureWrappingType newWrapping)
{
    wrapping = newWrapping;
    glBindTexture (textureTarget (type), handle);

    // Only ClampToEdge is handled, on both S and T; any other value changes no parameter but is
    // still stored.
    if (type == TextureType::Texture2D && wrapping == TextureWrappingType::ClampToEdge)
    {
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    glBindTexture (textureTarget (type), 0);
}

void Texture::setTextureFilteringType (TextureFilteringType newFiltering)
{
    filtering = newFiltering;
    glBindTexture (textureTarget (type), handle);

    if (type == TextureType::Texture2D)
    {
        // With mipmaps the minifying filter also samples between mipmap levels, while
        // magnification never uses them; filtering values other than these two leave both
        // parameters unchanged.
        if (filtering == TextureFilteringType::Nearest)
        {
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        else if (filtering == TextureFilteringType::Linear)
        {
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }

    glBindTexture (textureTarget (type), 0);
}

//==============================================================================
Shader::Shader (const char* source, ShaderType type) : RenderingResource (RenderingResourceType::Shader)
{
    // The source must be null-terminated, because a null length array is passed to glShaderSource.
    handle = glCreateShader (shaderTypeOf (type));
    glShaderSource (handle, 1, &source, nullptr);
    glCompileShader (handle);

    GLint status = GL_FALSE;
    glGetShaderiv (handle, GL_COMPILE_STATUS, &status);
    // The handle is kept even when compilation fails, so the destructor still deletes it.
    compiled = status == GL_TRUE;

    if (! compiled)
    {
        // The log is read only on failure, into a fixed 4096-byte buffer; GL cuts a longer log at
        // that size.
        std::vector<char> text (maxInfoLogBytes, '\0');
        GLsizei written = 0;
        glGetShaderInfoLog (handle, maxInfoLogBytes, &written, text.data());
        infoLog = trimmedLog (text, written);
        writeToEyeLog ("Eye shader did not compile: " + infoLog);
    }
}

Shader::~Shader()
{
    glDeleteShader (handle);
}

//==============================================================================
Program::Program (const Shader& vertex, const Shader& fragment) : RenderingResource (RenderingResourceType::Program)
{
    // Exactly one vertex and one fragment stage are attached; a shader that did not compile makes
    // the link fail, and that failure is logged below.
    handle = glCreateProgram();
    glAttachShader (handle, vertex.getHandle());
    glAttachShader (handle, fragment.getHandle());
    glLinkProgram (handle);

    GLint status = GL_FALSE;
    glGetProgramiv (handle, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;

    if (! linked)
    {
        std::vector<char> text (maxInfoLogBytes, '\0');
        GLsizei written = 0;
        glGetProgramInfoLog (handle, maxInfoLogBytes, &written, text.data());
        infoLog = trimmedLog (text, written);
        writeToEyeLog ("Eye shader program did not link: " + infoLog);
    }
}

Program::~Program()
{
    glDeleteProgram (handle);
}

void Program::use() const
{
    glUseProgram (handle);
}

void Program::unuse() const
{
    // Program 0 leaves no program in use.
    glUseProgram (0);
}

int Program::locationOf (const std::string& name) const
{
    // Gives −1 for a name that is not an active uniform, and also when the program did not link;
    // the setters turn −1 into false.
    return glGetUniformLocation (handle, name.c_str());
}

template <>
bool Program::set<int> (const std::string& name, const int& value) const
{
    // Every setter looks up the location by name on each call and writes into the program
    // currently in use, which is why use() must come first; the other specialisations follow the
    // same pattern.
    const int location = locationOf (name);
    if (location < 0)
        return false;
    glUniform1i (location, value);
    return true;
}

template <>
bool Program::set<float> (const std::string& name, const float& value) const
{
    const int location = locationOf (name);
    if (location < 0)
        return false;
    glUniform1f (location, value);
    return true;
}

template <>
bool Program::set<glm::vec2> (const std::string& name, const glm::vec2& value) const
{
    const int location = locationOf (name);
    if (location < 0)
        return false;
    // value_ptr passes the vector's contiguous floats; a count of 1 sets a single uniform, not an
    // array.
    glUniform2fv (location, 1, glm::value_ptr (value));
    return true;
}

template <>
bool Program::set<glm::vec3> (const std::string& name, const glm::vec3& value) const
{
    const int location = locationOf (name);
    if (location < 0)
        return false;
    glUniform3fv (location, 1, glm::value_ptr (value));
    return true;
}

template <>
bool Program::set<glm::mat4> (const std::string& name, const glm::mat4& value) const
{
    const int location = locationOf (name);
    if (location < 0)
        return false;
    // GL_FALSE because glm already stores matrices column by column, as GL reads them.
    glUniformMatrix4fv (location, 1, GL_FALSE, glm::value_ptr (value));
    return true;
}

//==============================================================================
Buffer::Buffer (BufferType type) : RenderingResource (RenderingResourceType::Buffer), bufferType (type)
{
    // The name has no storage yet; the first upload allocates it.
    glGenBuffers (1, &handle);
}

Buffer::~Buffer()
{
    glDeleteBuffers (1, &handle);
}

void Buffer::upload (const unsigned char* data, unsigned size, BufferUsageMode usage)
{
    const GLenum target = bufferTargetOf (bufferType);

    // Grows to exactly size, with no headroom: uploads of 100 and then 264 bytes allocate twice,
    // while 264 and then 100 allocate once and keep bytes 100 to 263.
    if (capacity < size)
    {
        glBindBuffer (target, handle);
        // Null data allocates without copying, so both paths fill the buffer through the same
        // sub-data call below.
        glBufferData (target, static_cast<GLsizeiptr> (size), nullptr, usageOf (usage));
        glBindBuffer (target, 0);
        capacity = size;
    }

    glBindBuffer (target, handle);
    glBufferSubData (target, 0, static_cast<GLsizeiptr> (size), data);
    glBindBuffer (target, 0);
}

//==============================================================================
VertexArray::VertexArray() : RenderingResource (RenderingResourceType::VertexArray)
{
    // vertexBuffer, a member, is constructed before this body runs, so it already has a name but
    // no storage; the attribute pointers refer to it by name, so later uploads that reallocate its
    // storage need no new setup.
    glGenVertexArrays (1, &handle);
    glBindVertexArray (handle);
    // Must be bound before glVertexAttribPointer, which records the buffer bound to
    // GL_ARRAY_BUFFER; that binding is not part of the vertex array's state, so it stays bound
    // after the array is unbound.
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer.getHandle());

    for (const auto& a : attributes)
    {
        // Offsets follow the 44-byte layout: position 3 floats at 0, normal at 12, texture
        // coordinate 2 floats at 24, tangent at 32; each offset is passed as a pointer-sized
        // integer, the form GL takes for buffer offsets.
        glVertexAttribPointer (a.location, a.components, GL_FLOAT, a.normalised ? GL_TRUE : GL_FALSE,
                               static_cast<GLsizei> (bytesPerVertex),
                               reinterpret_cast<const void*> (static_cast<std::uintptr_t> (a.byteOffset)));
        glEnableVertexAttribArray (a.location);
    }

    glBindVertexArray (0);
}

VertexArray::~VertexArray()
{
    glDeleteVertexArrays (1, &handle);
}

//==============================================================================
RenderBuffer::RenderBuffer (unsigned width_, unsigned height_)
    : RenderingResource (RenderingResourceType::RenderBuffer), width (width_), height (height_)
{
    glGenRenderbuffers (1, &handle);
    glBindRenderbuffer (GL_RENDERBUFFER, handle);
    // Fixed at construction; the combined depth-stencil format matches the single depth-stencil
    // attachment point that RenderTarget uses.
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei> (width),
                           static_cast<GLsizei> (height));
    glBindRenderbuffer (GL_RENDERBUFFER, 0);
}

RenderBuffer::~RenderBuffer()
{
    glDeleteRenderbuffers (1, &handle);
}

FrameBuffer::FrameBuffer() : RenderingResource (RenderingResourceType::FrameBuffer)
{
    glGenFramebuffers (1, &handle);
}

FrameBuffer::~FrameBuffer()
{
    glDeleteFramebuffers (1, &handle);
}

//==============================================================================
RenderTarget::RenderTarget (unsigned width, unsigned height)
    : RenderingResource (RenderingResourceType::RenderTarget),
      frameBuffer (std::make_unique<FrameBuffer>()),
      renderBuffer (RenderingResourceFactory::createRenderBufferResource (width, height)),
      color (RenderingResourceFactory::createTextureResource (width, height, TextureType::Texture2D,
                                                              TextureFormat::RGBA, TextureDataType::UnsignedByte,
                                                              TextureWrappingType::ClampToEdge,
                                                              TextureFilteringType::Linear, false))
{
    // The colour texture is made without mipmaps, so its minifying filter is plain GL_LINEAR and
    // its single level can be sampled after rendering; both attachments receive the same width and
    // height.
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer->getHandle());
    // Attaches level 0, which the texture constructor has already allocated as zeros for any
    // nonzero size.
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->getHandle(), 0);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderBuffer->getHandle());
    // A target that cannot be completed (0 × 0) is not reported; drawing into it draws nothing.
    glCheckFramebufferStatus (GL_FRAMEBUFFER);
    // Leaves the default framebuffer bound, not whichever framebuffer was bound before.
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget()
{
    // The attachments go first and the frame buffer last, the same order in which the members
    // would be destroyed anyway.
    color.reset();
    renderBuffer.reset();
    frameBuffer.reset();
}

void RenderTarget::bind() const
{
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer->getHandle());
}

void RenderTarget::unbind() const
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}

int RenderTarget::getWidth() const noexcept
{
    // Both sizes come from the colour texture; the render buffer was made with the same values.
    return static_cast<int> (color->getWidth());
}

int RenderTarget::getHeight() const noexcept
{
    return static_cast<int> (color->getHeight());
}

//==============================================================================
namespace RenderingResourceFactory
{
    std::unique_ptr<Texture> createTextureResource (unsigned width, unsigned height, TextureType type,
                                                    TextureFormat format, TextureDataType dataType,
                                                    TextureWrappingType wrapping, TextureFilteringType filtering,
                                                    bool mipmaps)
    {
        // Each factory only forwards to a constructor, so the GL work happens during this call, on
        // the context current on the calling thread.
        return std::make_unique<Texture> (width, height, type, format, dataType, wrapping, filtering, mipmaps);
    }

    std::unique_ptr<Shader> createShaderResource (const char* source, ShaderType type)
    {
        return std::make_unique<Shader> (source, type);
    }

    std::unique_ptr<Program> createProgramResource (const Shader& vertex, const Shader& fragment)
    {
        return std::make_unique<Program> (vertex, fragment);
    }

    std::unique_ptr<VertexArray> createVertexArrayResource()
    {
        return std::make_unique<VertexArray>();
    }

    std::unique_ptr<RenderBuffer> createRenderBufferResource (unsigned width, unsigned height)
    {
        return std::make_unique<RenderBuffer> (width, height);
    }

    std::unique_ptr<RenderTarget> createRenderTargetResource (unsigned width, unsigned height)
    {
        return std::make_unique<RenderTarget> (width, height);
    }
} // namespace RenderingResourceFactory

//==============================================================================
RenderingObject::RenderingObject (std::unique_ptr<VertexArray> vertexArray_) : vertexArray (std::move (vertexArray_))
{
}

RenderingObject::~RenderingObject() = default;

void RenderingObject::draw() const
{
    // A Rectangle always has a vertex array; a RenderingObject constructed with null draws
    // nothing.
    if (vertexArray == nullptr)
        return;

    glBindVertexArray (vertexArray->getHandle());
    // Set again on every draw, so a hint changed elsewhere on the context does not carry into this
    // draw.
    glHint (GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST);
    // Always starts at vertex 0: with Triangles and a count of 6, two triangles are drawn.
    glDrawArrays (primitiveModeOf (primitiveType), 0, static_cast<GLsizei> (vertexCount));
    glBindVertexArray (0);
}

//==============================================================================
const std::array<float, Rectangle::vertexCount * VertexArray::floatsPerVertex>& Rectangle::vertices()
{
    // x, y, z, normal, u, v, tangent.
    static const std::array<float, vertexCount * VertexArray::floatsPerVertex> quad {
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        1.0f,  -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        1.0f,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f,
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        1.0f,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f,
        -1.0f, 1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
    };
    // Each row is one 11-float vertex: position in columns 0–2, a zero normal, u and v in columns
    // 6 and 7, and a zero tangent; rows 0–2 and 3–5 are two triangles sharing the diagonal from
    // (−1, −1) to (1, 1). The static is built on the first call and shared by every Rectangle.
    return quad;
}

Rectangle::Rectangle() : RenderingObject (RenderingResourceFactory::createVertexArrayResource())
{
    const auto& quad = vertices();
    // 6 vertices × 11 floats × 4 bytes = 264 bytes, in one upload into a fresh buffer, so its
    // capacity becomes 264.
    getVertexArray()->getVertexBuffer().upload (reinterpret_cast<const unsigned char*> (quad.data()),
                                                static_cast<unsigned> (sizeof (float) * quad.size()),
                                                BufferUsageMode::Static);
    // The count must match the uploaded vertices, because draw() reads exactly this many.
    setVertexCount (vertexCount);
    setPrimitiveType (RenderingPrimitiveType::Triangles);
}

//==============================================================================
namespace RenderingHelper
{
    void enableDefaultAlphaBlending()
    {
        glEnable (GL_BLEND);
        // Result = source × source alpha + destination × (1 − source alpha): a source alpha of
        // 0.25 keeps 75 % of what was drawn before. Blending stays enabled until
        // disableAlphaBlending is called.
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    void disableAlphaBlending()
    {
        glDisable (GL_BLEND);
    }

    void clear (float r, float g, float b, float a, bool color, bool depth, bool stencil)
    {
        // The clear colour is set even when color is false, and it stays in effect for later
        // clears on this context.
        glClearColor (r, g, b, a);
        GLbitfield mask = 0;
        if (color)
            mask |= GL_COLOR_BUFFER_BIT;
        if (depth)
            mask |= GL_DEPTH_BUFFER_BIT;
        if (stencil)
            mask |= GL_STENCIL_BUFFER_BIT;
        // With all three flags false the mask is 0 and nothing is cleared.
        glClear (mask);
    }
} // namespace RenderingHelper

} // namespace Plugin
