// The owners of OpenGL objects, checked against what OpenGL reports about the objects they made.
#include "eye/RenderingResources.h"
#include "eye/Shaders.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"

#include <functional>
#include <numeric>

using namespace Plugin;
namespace tgl = test_support::gl;

namespace
{
// Gives the tests below the GLTest setup under the suite name RenderingResources; the class adds
// nothing, so onRenderThread, called in every test body, comes from GLTest.
class RenderingResources : public test_support::GLTest
{
};

// Builds a 2D texture whose wrapping is always ClampToEdge. By default it is RGBA, unsigned byte,
// nearest filtering and without mipmaps, so a call with only a size gives the plainest texture;
// TextureFilteringAndWrapping relies on the fixed wrapping.
std::unique_ptr<Texture> makeTexture (unsigned width, unsigned height, TextureFormat format = TextureFormat::RGBA,
                                      TextureDataType dataType = TextureDataType::UnsignedByte,
                                      TextureFilteringType filtering = TextureFilteringType::Nearest,
                                      bool mipmaps = false)
{
    return RenderingResourceFactory::createTextureResource (width, height, TextureType::Texture2D, format, dataType,
                                                            TextureWrappingType::ClampToEdge, filtering, mipmaps);
}

// Reads the size OpenGL reports for the buffer's storage by binding it to GL_ARRAY_BUFFER,
// whatever type the buffer was made with. The -1 stays if the query writes nothing, so it can
// never pass for a real size. The target is reset to 0 afterwards.
GLint bufferSize (const Buffer& buffer)
{
    GLint size = -1;
    glBindBuffer (GL_ARRAY_BUFFER, buffer.getHandle());
    glGetBufferParameteriv (GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return size;
}

// Copies the first size bytes of the buffer's storage back into memory. The vector starts as
// zeros, so a size larger than the storage makes OpenGL refuse the read and the result stays all
// zero.
std::vector<std::uint8_t> bufferBytes (const Buffer& buffer, int size)
{
    std::vector<std::uint8_t> bytes (std::size_t (size), 0);
    glBindBuffer (GL_ARRAY_BUFFER, buffer.getHandle());
    glGetBufferSubData (GL_ARRAY_BUFFER, 0, size, bytes.data());
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return bytes;
}

// Counts pixels whose red byte is non-zero, stepping 4 bytes at a time, so the pixels must be RGBA
// with one byte per channel. A 16 × 16 readback is 1024 bytes, which gives 256 pixels checked.
int litPixels (const tgl::Pixels& pixels)
{
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] != 0 ? 1 : 0;
    return lit;
}
} // namespace

// Each kind of resource reports a numeric type tag: 0 texture, 1 shader, 2 program, 3 buffer, 4
// vertex array, 5 render buffer, 6 frame buffer, 7 render target. Parts owned by a bigger resource
// keep the tag of their own kind.
TEST_F (RenderingResources, EachKindCarriesItsTypeTagAndOneName)
{
    onRenderThread (
        []
        {
            const auto texture = makeTexture (4, 4);
            const auto vertex = RenderingResourceFactory::createShaderResource (Shaders::DefaultVertex, ShaderType::Vertex);
            const auto fragment
                = RenderingResourceFactory::createShaderResource (Shaders::DefaultFragment, ShaderType::Fragment);
            // The program is linked from the two shaders made just above, so both must outlive
            // this line.
            const auto program = RenderingResourceFactory::createProgramResource (*vertex, *fragment);
            const Buffer buffer (BufferType::Array);
            const auto vertexArray = RenderingResourceFactory::createVertexArrayResource();
            const auto renderBuffer = RenderingResourceFactory::createRenderBufferResource (4, 4);
            const FrameBuffer frameBuffer;
            const auto target = RenderingResourceFactory::createRenderTargetResource (4, 4);

            // The last two pairs are parts, not owners: a vertex array's vertex buffer reports the
            // buffer tag 3, and a render target's colour texture reports the texture tag 0.
            const std::pair<const RenderingResource*, int> cases[] = {
                { texture.get(), 0 },      { vertex.get(), 1 },       { program.get(), 2 },
                { &buffer, 3 },            { vertexArray.get(), 4 },  { renderBuffer.get(), 5 },
                { &frameBuffer, 6 },       { target.get(), 7 },       { &vertexArray->getVertexBuffer(), 3 },
                { &target->getColor(), 0 }
            };
            for (const auto& [resource, tag] : cases)
            {
                // The tag is compared as an int, so these numbers pin the order of the enum's
                // values.
                EXPECT_EQ (static_cast<int> (resource->getResourceType()), tag);
                // A render target owns several objects and has no name of its own.
                if (tag == 7)
                {
                    EXPECT_EQ (resource->getHandle(), 0u);
                }
                else
                {
                    // Every tag other than 7 must carry a non-zero OpenGL name; the tag is
                    // streamed so a failure shows which kind had none.
                    EXPECT_NE (resource->getHandle(), 0u) << "tag " << tag;
                }
            }
        });
}

// Each owner, when destroyed, must delete the OpenGL object it created. The name is taken before
// destruction and then asked about with the glIs* query matching its kind.
TEST_F (RenderingResources, DestructorsDeleteTheirObjects)
{
    onRenderThread (
        []
        {
            struct Case
            {
                const char* kind;
                std::function<std::unique_ptr<RenderingResource>()> make;
                // The glIs* query matching the kind; it answers true only while the name still
                // denotes an object of that kind.
                GLboolean (*exists) (GLuint);
            };
            const Case cases[] = {
                { "texture", [] { return makeTexture (2, 2); }, glIsTexture },
                { "shader",
                  [] { return RenderingResourceFactory::createShaderResource (Shaders::DefaultVertex, ShaderType::Vertex); },
                  glIsShader },
                { "vertex array", [] { return RenderingResourceFactory::createVertexArrayResource(); }, glIsVertexArray },
                { "render buffer", [] { return RenderingResourceFactory::createRenderBufferResource (2, 2); },
                  glIsRenderbuffer },
            };
            for (const auto& c : cases)
            {
                auto resource = c.make();
                // Taken before the reset, because once the owner is gone there is no object left
                // to ask for its handle.
                const GLuint name = resource->getHandle();
                EXPECT_TRUE (c.exists (name)) << c.kind;
                resource.reset();
                // After the reset the same name must no longer denote an object, so the destructor
                // really deleted it.
                EXPECT_FALSE (c.exists (name)) << c.kind;
            }

            // A vertex array takes its buffer with it; a render target its three objects.
            auto vertexArray = RenderingResourceFactory::createVertexArrayResource();
            // The buffer belongs to the vertex array, so its name is read through the owner before
            // the owner is destroyed.
            const GLuint buffer = vertexArray->getVertexBuffer().getHandle();
            EXPECT_TRUE (glIsBuffer (buffer));
            vertexArray.reset();
            EXPECT_FALSE (glIsBuffer (buffer));

            auto target = RenderingResourceFactory::createRenderTargetResource (2, 2);
            // All three names are captured while the target is alive; the target's handle itself
            // is 0, so only these names show what it deletes.
            const GLuint frameBuffer = target->getFrameBuffer().getHandle();
            const GLuint renderBuffer = target->getRenderBuffer().getHandle();
            const GLuint color = target->getColor().getHandle();
            EXPECT_TRUE (glIsFramebuffer (frameBuffer));
            target.reset();
            // The frame buffer, the render buffer and the colour texture must all be gone once the
            // target is destroyed.
            EXPECT_FALSE (glIsFramebuffer (frameBuffer));
            EXPECT_FALSE (glIsRenderbuffer (renderBuffer));
            EXPECT_FALSE (glIsTexture (color));
        });
}

// Each format and data type pair must give its sized internal format, keep the requested size, and
// start out holding zeros.
TEST_F (RenderingResources, TextureFormatsAndDataTypesGiveTheirInternalFormat)
{
    onRenderThread (
        []
        {
            // An unpack alignment of 8 makes OpenGL read padded rows from the zeros that clear a
            // new texture; odd widths and one-channel formats need the most padding.
            glPixelStorei (GL_UNPACK_ALIGNMENT, 8);

            // internalFormat is what OpenGL must report; pixelFormat and channels describe how the
            // texture is read back and how many bytes that gives.
            struct Case
            {
                TextureFormat format;
                TextureDataType dataType;
                GLint internalFormat;
                GLenum pixelFormat;
                int channels;
            };
            const Case cases[] = {
                { TextureFormat::R, TextureDataType::UnsignedByte, GL_R8, GL_RED, 1 },
                { TextureFormat::RG, TextureDataType::UnsignedByte, GL_RG8, GL_RG, 2 },
                { TextureFormat::RGB, TextureDataType::UnsignedByte, GL_RGB8, GL_RGB, 3 },
                { TextureFormat::RGBA, TextureDataType::UnsignedByte, GL_RGBA8, GL_RGBA, 4 },
                { TextureFormat::R, TextureDataType::Float, GL_R32F, GL_RED, 1 },
                { TextureFormat::RG, TextureDataType::Float, GL_RG32F, GL_RG, 2 },
                { TextureFormat::RGB, TextureDataType::Float, GL_RGB32F, GL_RGB, 3 },
                { TextureFormat::RGBA, TextureDataType::Float, GL_RGBA32F, GL_RGBA, 4 },
            };
            for (const auto& c : cases)
            {
                // A 3 × 5 texture: the odd width is what makes padded rows differ from tightly
                // packed ones under the alignment of 8.
                const auto texture = makeTexture (3, 5, c.format, c.dataType);
                EXPECT_EQ (tgl::textureLevelParameter (*texture, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
                EXPECT_EQ (tgl::textureLevelParameter (*texture, GL_TEXTURE_WIDTH), 3);
                EXPECT_EQ (tgl::textureLevelParameter (*texture, GL_TEXTURE_HEIGHT), 5);

                // A new texture holds zeros.
                const bool isFloat = c.dataType == TextureDataType::Float;
                // 3 × 5 = 15 pixels, times the channels, times 4 bytes for a float or 1 for a
                // byte. For RGB float that is 15 × 3 × 4 = 180 bytes; for R byte it is 15.
                const std::size_t bytes = 15u * std::size_t (c.channels) * (isFloat ? 4 : 1);
                const auto data = tgl::readTexture (*texture, c.pixelFormat, isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, bytes);
                // Every byte read back must be zero, so the count of zeros equals the byte count.
                EXPECT_EQ (std::count (data.begin(), data.end(), 0), std::ptrdiff_t (bytes)) << c.internalFormat;
            }
            // Puts the unpack alignment back to OpenGL's default of 4 before the remaining steps
            // on this context.
            glPixelStorei (GL_UNPACK_ALIGNMENT, 4);

            // Neither float nor unsigned byte: no storage at all.
            const auto unknown = makeTexture (3, 5, TextureFormat::RGBA, static_cast<TextureDataType> (0));
            // With a data type that is neither Float nor UnsignedByte the texture gets no image,
            // so level 0 reports width 0.
            EXPECT_EQ (tgl::textureLevelParameter (*unknown, GL_TEXTURE_WIDTH), 0);
            // Clears any error flag raised by that unknown type, so it does not surface in a later
            // check on this context.
            glGetError();
        });
}

// Filtering and wrapping set at creation must show up in the texture's parameters, and binding
// must select the requested texture unit.
TEST_F (RenderingResources, TextureFilteringAndWrapping)
{
    onRenderThread (
        []
        {
            struct Case
            {
                TextureFilteringType filtering;
                bool mipmaps;
                GLint minFilter, magFilter;
            };
            // Mipmaps change only the minifying filter: Nearest becomes NEAREST_MIPMAP_NEAREST and
            // Linear becomes LINEAR_MIPMAP_LINEAR. The magnifying filter keeps the plain value in
            // both cases.
            const Case cases[] = {
                { TextureFilteringType::Nearest, false, GL_NEAREST, GL_NEAREST },
                { TextureFilteringType::Linear, false, GL_LINEAR, GL_LINEAR },
                { TextureFilteringType::Nearest, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST },
                { TextureFilteringType::Linear, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR },
            };
            for (const auto& c : cases)
            {
                const auto texture = makeTexture (2, 2, TextureFormat::RGBA, TextureDataType::UnsignedByte, c.filtering, c.mipmaps);
                GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
                // glGetTexParameteriv reads the texture bound to GL_TEXTURE_2D on the active unit,
                // so the texture is bound first.
                texture->bindToTextureUnit (0);
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
                glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
                texture->unbind();
                EXPECT_EQ (minFilter, c.minFilter);
                EXPECT_EQ (magFilter, c.magFilter);
                EXPECT_EQ (wrapS, GL_CLAMP_TO_EDGE);
                EXPECT_EQ (wrapT, GL_CLAMP_TO_EDGE);
            }

            // Binding leaves the chosen unit active and the texture bound there; unbinding clears it.
            const auto texture = makeTexture (2, 2);
            // Unit 3 rather than 0, so the check below can tell that the unit number was actually
            // applied.
            texture->bindToTextureUnit (3);
            GLint active = 0, bound = 0;
            glGetIntegerv (GL_ACTIVE_TEXTURE, &active);
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
            // The active unit is reported as the enum GL_TEXTURE3, not as the number 3.
            EXPECT_EQ (active, GL_TEXTURE3);
            EXPECT_EQ (GLuint (bound), texture->getHandle());
            texture->unbind();
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ (bound, 0);
            // Makes unit 0 active again, since the binding above left unit 3 active for whatever
            // runs next on this context.
            glActiveTexture (GL_TEXTURE0);
        });
}

// resize at the current size keeps the contents; a new size reallocates, and the new storage holds
// zeros.
TEST_F (RenderingResources, ResizeKeepsContentsAtTheSameSizeAndClearsANewSize)
{
    onRenderThread (
        []
        {
            auto texture = makeTexture (4, 4);
            // 4 × 4 RGBA bytes = 64 values, filled with 1 to 64, so no byte is zero and a cleared
            // texture cannot pass for the pattern.
            std::vector<std::uint8_t> pattern (4 * 4 * 4);
            std::iota (pattern.begin(), pattern.end(), std::uint8_t (1));
            texture->bindToTextureUnit (0);
            // Rows are read tightly packed, so the 64 bytes map one to one onto the 16 pixels.
            glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
            texture->unbind();

            // Same width and height: the texture must still hold the pattern afterwards.
            texture->resize (4, 4);
            EXPECT_EQ (tgl::readTexture (*texture, GL_RGBA, GL_UNSIGNED_BYTE, pattern.size()), pattern);

            texture->resize (2, 3);
            EXPECT_EQ (texture->getWidth(), 2u);
            EXPECT_EQ (texture->getHeight(), 3u);
            EXPECT_EQ (tgl::textureLevelParameter (*texture, GL_TEXTURE_WIDTH), 2);
            EXPECT_EQ (tgl::textureLevelParameter (*texture, GL_TEXTURE_HEIGHT), 3);
            // 2 × 3 × 4 = 24 bytes, and all of them must be zero after the reallocation.
            EXPECT_EQ (tgl::readTexture (*texture, GL_RGBA, GL_UNSIGNED_BYTE, 2 * 3 * 4), std::vector<std::uint8_t> (24, 0));

            // Written again and cleared explicitly.
            texture->bindToTextureUnit (0);
            // Writes the first 24 values of the pattern, 1 to 24, so clear has non-zero data to
            // remove.
            glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
            texture->unbind();
            texture->clear();
            EXPECT_EQ (tgl::readTexture (*texture, GL_RGBA, GL_UNSIGNED_BYTE, 2 * 3 * 4), std::vector<std::uint8_t> (24, 0));

            // A texture made at 0 × 0 already has that size: it never gets storage.
            const auto empty = makeTexture (0, 0);
            // The size is recorded as 0 even though OpenGL reports no image at level 0.
            EXPECT_EQ (empty->getWidth(), 0u);
            EXPECT_EQ (tgl::textureLevelParameter (*empty, GL_TEXTURE_WIDTH), 0);
            EXPECT_EQ (tgl::textureLevelParameter (*empty, GL_TEXTURE_HEIGHT), 0);
        });
}

// A buffer's storage grows to the largest upload and never shrinks; a smaller upload overwrites
// only the front.
TEST_F (RenderingResources, BufferStorageOnlyGrowsAndSmallerUploadsKeepTheTail)
{
    onRenderThread (
        []
        {
            Buffer buffer (BufferType::Array);
            // No storage exists until the first upload.
            EXPECT_EQ (buffer.getCapacity(), 0u);

            std::vector<std::uint8_t> first (16);
            std::iota (first.begin(), first.end(), std::uint8_t (1));
            // 16 bytes holding 1 to 16 set both the capacity and OpenGL's storage size to 16.
            buffer.upload (first.data(), 16, BufferUsageMode::Static);
            EXPECT_EQ (buffer.getCapacity(), 16u);
            EXPECT_EQ (bufferSize (buffer), 16);
            EXPECT_EQ (bufferBytes (buffer, 16), first);

            const std::vector<std::uint8_t> second { 100, 101, 102, 103, 104, 105, 106, 107 };
            // 8 bytes into 16 of storage: the capacity stays 16, bytes 0 to 7 become 100 to 107,
            // and bytes 8 to 15 keep 9 to 16.
            buffer.upload (second.data(), 8, BufferUsageMode::Static);
            EXPECT_EQ (buffer.getCapacity(), 16u);
            EXPECT_EQ (bufferSize (buffer), 16);
            auto expected = first;
            // Builds that expectation: the old 16 bytes with the first 8 replaced.
            std::copy (second.begin(), second.end(), expected.begin());
            EXPECT_EQ (bufferBytes (buffer, 16), expected);

            std::vector<std::uint8_t> third (40);
            std::iota (third.begin(), third.end(), std::uint8_t (50));
            // 40 is above 16, so the storage grows to exactly 40, not to a rounded or doubled
            // size, and holds only the new data.
            buffer.upload (third.data(), 40, BufferUsageMode::Static);
            EXPECT_EQ (buffer.getCapacity(), 40u);
            EXPECT_EQ (bufferSize (buffer), 40);
            EXPECT_EQ (bufferBytes (buffer, 40), third);

            // Every upload leaves the target unbound.
            GLint bound = -1;
            // The helpers above also reset this target to 0, so this shows that the target is 0
            // after the last upload and read.
            glGetIntegerv (GL_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ (bound, 0);
        });
}

// A vertex array declares four float attributes inside one 11-float vertex, all read from its own
// buffer.
TEST_F (RenderingResources, VertexArrayDeclaresTheElevenFloatFormat)
{
    onRenderThread (
        []
        {
            const auto vertexArray = RenderingResourceFactory::createVertexArrayResource();
            const GLuint buffer = vertexArray->getVertexBuffer().getHandle();

            GLint bound = 0;
            glGetIntegerv (GL_ARRAY_BUFFER_BINDING, &bound);
            // The vertex array's constructor leaves its buffer bound to GL_ARRAY_BUFFER.
            EXPECT_EQ (GLuint (bound), buffer) << "the constructor leaves its buffer bound";
            glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &bound);
            // The constructor leaves the vertex array itself unbound.
            EXPECT_NE (GLuint (bound), vertexArray->getHandle()) << "and the vertex array unbound";

            struct Expected
            {
                GLuint location;
                GLint components;
                std::uintptr_t offset;
                GLint normalised;
            };
            // Offsets follow from packed floats of 4 bytes: 3 floats at 0, 3 at 12, 2 at 24 and 3
            // at 32, which adds up to 11 floats and the 44-byte stride. Only location 0 is
            // declared not normalised.
            const Expected attributes[] = { { 0, 3, 0, GL_FALSE }, { 1, 3, 12, GL_TRUE }, { 2, 2, 24, GL_TRUE }, { 3, 3, 32, GL_TRUE } };

            GLint previous = 0;
            // Attribute state belongs to the bound vertex array, so this one is bound for the
            // queries and the previous binding is restored at the end.
            glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &previous);
            glBindVertexArray (vertexArray->getHandle());
            for (const auto& a : attributes)
            {
                GLint enabled = 0, size = 0, stride = 0, type = 0, normalised = -1, source = 0;
                void* pointer = nullptr;
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
                glGetVertexAttribiv (a.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
                // For an attribute sourced from a buffer the pointer holds the byte offset into
                // that buffer, so it is compared as an integer.
                glGetVertexAttribPointerv (a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);

                EXPECT_EQ (enabled, GL_TRUE) << "location " << a.location;
                EXPECT_EQ (size, a.components) << "location " << a.location;
                EXPECT_EQ (stride, 44) << "location " << a.location;
                EXPECT_EQ (type, GL_FLOAT) << "location " << a.location;
                EXPECT_EQ (normalised, a.normalised) << "location " << a.location;
                EXPECT_EQ (GLuint (source), buffer) << "location " << a.location;
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (pointer), a.offset) << "location " << a.location;
            }
            glBindVertexArray (GLuint (previous));
        });
}

// A render target is an RGBA8 colour texture plus a combined 24-bit depth and 8-bit stencil render
// buffer, attached to a frame buffer that is complete.
TEST_F (RenderingResources, RenderTargetIsRgba8WithDepthAndStencilAndComplete)
{
    onRenderThread (
        []
        {
            const auto target = RenderingResourceFactory::createRenderTargetResource (64, 64);
            EXPECT_EQ (target->getWidth(), 64);
            EXPECT_EQ (target->getHeight(), 64);
            EXPECT_EQ (tgl::textureLevelParameter (target->getColor(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

            GLint binding = -1;
            glGetIntegerv (GL_FRAMEBUFFER_BINDING, &binding);
            // The constructor leaves the frame buffer unbound.
            EXPECT_EQ (binding, 0) << "the constructor leaves the frame buffer unbound";

            target->bind();
            glGetIntegerv (GL_FRAMEBUFFER_BINDING, &binding);
            EXPECT_EQ (GLuint (binding), target->getFrameBuffer().getHandle());
            // The target must be complete while bound.
            EXPECT_EQ (glCheckFramebufferStatus (GL_FRAMEBUFFER), GLenum (GL_FRAMEBUFFER_COMPLETE));

            // The query reads the frame buffer bound to GL_FRAMEBUFFER, so the target must stay
            // bound until unbind below.
            const auto attachment = [] (GLenum point, GLenum name)
            {
                GLint value = -1;
                glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, point, name, &value);
                return value;
            };
            EXPECT_EQ (attachment (GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
            EXPECT_EQ (GLuint (attachment (GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)),
                       target->getColor().getHandle());
            // The depth and stencil points report the same render buffer name, so one combined
            // object serves both.
            for (const GLenum point : { GLenum (GL_DEPTH_ATTACHMENT), GLenum (GL_STENCIL_ATTACHMENT) })
            {
                EXPECT_EQ (attachment (point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
                EXPECT_EQ (GLuint (attachment (point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)),
                           target->getRenderBuffer().getHandle());
            }
            // Bits per channel: 24 depth and 8 stencil from the render buffer, and 8 red and 8
            // alpha from the colour texture.
            EXPECT_EQ (attachment (GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE), 24);
            EXPECT_EQ (attachment (GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE), 8);
            EXPECT_EQ (attachment (GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE), 8);
            EXPECT_EQ (attachment (GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE), 8);

            target->unbind();
            glGetIntegerv (GL_FRAMEBUFFER_BINDING, &binding);
            EXPECT_EQ (binding, 0);

            GLint format = 0;
            // The render buffer is bound only for this query and unbound right after.
            glBindRenderbuffer (GL_RENDERBUFFER, target->getRenderBuffer().getHandle());
            glGetRenderbufferParameteriv (GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
            glBindRenderbuffer (GL_RENDERBUFFER, 0);
            EXPECT_EQ (format, GL_DEPTH24_STENCIL8);

            // 0 × 0 cannot be completed; nothing reports it.
            const auto empty = RenderingResourceFactory::createRenderTargetResource (0, 0);
            empty->bind();
            // A 0 × 0 target binds without complaint but is never complete.
            EXPECT_NE (glCheckFramebufferStatus (GL_FRAMEBUFFER), GLenum (GL_FRAMEBUFFER_COMPLETE));
            empty->unbind();
        });
}

// The screen rectangle's six vertices cover the whole viewport, with texture coordinate (0, 0) at
// the lower left and (1, 1) at the upper right.
TEST_F (RenderingResources, ScreenRectangleRunsFromLowerLeftToUpperRight)
{
    onRenderThread (
        []
        {
            // 2 × 2 corners (rows from the bottom): red, green / blue, white.
            const tgl::Pixels corners { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
            // The upload order puts red and green in the bottom row, matching the comment above.
            const auto source = tgl::makeTexture (2, 2, corners);
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::DefaultFragment);
            const Rectangle rectangle;
            EXPECT_EQ (rectangle.getVertexCount(), 6u);
            EXPECT_EQ (rectangle.getPrimitiveType(), RenderingPrimitiveType::Triangles);
            // 6 vertices × 11 floats × 4 bytes = 264 bytes of vertex storage.
            EXPECT_EQ (rectangle.getVertexArray()->getVertexBuffer().getCapacity(), 264u);

            const auto target = RenderingResourceFactory::createRenderTargetResource (64, 64);
            // runPass takes a callback that runs before drawing; here it binds the source texture
            // to unit 0 and points uTexture at that unit.
            tgl::runPass (*program, rectangle, *target,
                          [&]
                          {
                              source->bindToTextureUnit (0);
                              program->set ("uTexture", 0);
                          });
            const auto pixels = tgl::readPixels (*target);
            using P = std::vector<int>;
            // Readback rows start at the bottom, so (0, 0) is the lower-left pixel and must be
            // red, and (63, 63) is the upper right and must be white.
            EXPECT_EQ (tgl::pixelAt (pixels, 64, 0, 0), (P { 255, 0, 0, 255 }));
            EXPECT_EQ (tgl::pixelAt (pixels, 64, 63, 0), (P { 0, 255, 0, 255 }));
            EXPECT_EQ (tgl::pixelAt (pixels, 64, 0, 63), (P { 0, 0, 255, 255 }));
            EXPECT_EQ (tgl::pixelAt (pixels, 64, 63, 63), (P { 255, 255, 255, 255 }));
            // The whole viewport is covered.
            int transparent = 0;
            // Starting at index 3 and stepping by 4 reads only alpha. Every corner colour has
            // alpha 255, so a zero alpha marks a pixel the rectangle missed.
            for (size_t i = 3; i < pixels.size(); i += 4)
                transparent += pixels[i] == 0 ? 1 : 0;
            EXPECT_EQ (transparent, 0);
        });
}

// A rendering object without a vertex array draws nothing and raises no OpenGL error.
TEST_F (RenderingResources, DrawingWithoutAVertexArrayDoesNothing)
{
    onRenderThread (
        []
        {
            const auto target = RenderingResourceFactory::createRenderTargetResource (8, 8);
            target->bind();
            glViewport (0, 0, 8, 8);
            // Clear colour 0.2, 0.4, 0.6, 0.8 becomes the bytes 0.2 × 255 = 51, 102, 153 and 204,
            // which every pixel must still hold afterwards.
            RenderingHelper::clear (0.2f, 0.4f, 0.6f, 0.8f, true, true, true);
            // Drops any earlier error, so the check after draw sees only what draw raised.
            glGetError();

            RenderingObject empty (nullptr);
            empty.setVertexCount (6);
            // A vertex count of 6 is set, but with no vertex array the draw issues nothing.
            empty.draw();
            EXPECT_EQ (glGetError(), GLenum (GL_NO_ERROR));
            target->unbind();

            // Every one of the 64 pixels must still hold the clear colour.
            const auto pixels = tgl::readPixels (*target);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ (tgl::pixelAt (pixels, 8, x, y), (std::vector<int> { 51, 102, 153, 204 }));
        });
}

// One vertex is drawn under several primitive type values. Types 0 and 4 light nothing, while 5,
// 6, 7 and the out-of-range 100 each light exactly the one pixel.
TEST_F (RenderingResources, PrimitiveTypesAboveFiveDrawPoints)
{
    onRenderThread (
        []
        {
            const tgl::Pixels white { 255, 255, 255, 255 };
            const auto texture = tgl::makeTexture (1, 1, white);
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::DefaultFragment);
            const auto target = RenderingResourceFactory::createRenderTargetResource (16, 16);

            // One vertex, on the centre of pixel (8, 8).
            auto vertexArray = RenderingResourceFactory::createVertexArrayResource();
            // Position (0.0625, 0.0625, 0), three zeros for location 1, texture coordinate (0.5,
            // 0.5) at float 6 (byte 24), and the last three floats zero. With identity matrices,
            // (0.0625 + 1) / 2 × 16 = 8.5 on each axis, the centre of pixel 8.
            const float vertex[11] = { 0.0625f, 0.0625f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f };
            // sizeof vertex is 44 bytes, exactly one vertex at the declared stride.
            vertexArray->getVertexBuffer().upload (reinterpret_cast<const unsigned char*> (vertex), sizeof vertex,
                                                   BufferUsageMode::Static);
            // The object takes ownership of the vertex array, so it is not used through
            // vertexArray after this line.
            RenderingObject object (std::move (vertexArray));
            object.setVertexCount (1);

            struct Case
            {
                int type;
                int lit;
            };
            for (const auto& c : { Case { 0, 0 }, Case { 4, 0 }, Case { 5, 1 }, Case { 6, 1 }, Case { 7, 1 }, Case { 100, 1 } })
            {
                object.setPrimitiveType (static_cast<RenderingPrimitiveType> (c.type));
                target->bind();
                glViewport (0, 0, 16, 16);
                // Clearing to zero before each case means only pixels drawn in this case have a
                // non-zero red byte.
                RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
                program->use();
                program->set ("uViewProjection", glm::mat4 (1.0f));
                program->set ("uModel", glm::mat4 (1.0f));
                texture->bindToTextureUnit (0);
                program->set ("uTexture", 0);
                object.draw();
                program->unuse();
                target->unbind();

                const auto pixels = tgl::readPixels (*target);
                EXPECT_EQ (litPixels (pixels), c.lit) << "primitive type " << c.type;
                if (c.lit == 1)
                {
                    // The white texture sampled at (0.5, 0.5) gives full red at the lit pixel.
                    EXPECT_EQ (tgl::pixelAt (pixels, 16, 8, 8)[0], 255) << "primitive type " << c.type;
                }

                GLint vertexArrayBinding = -1;
                glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &vertexArrayBinding);
                // draw must leave the vertex array binding at 0 after each case.
                EXPECT_EQ (vertexArrayBinding, 0) << "drawing leaves no vertex array bound";
            }
        });
}

// set writes int, float, vec2, vec3 and mat4 uniforms and returns false for names with no active
// uniform, without raising an OpenGL error.
TEST_F (RenderingResources, ProgramSetFindsOnlyActiveUniforms)
{
    onRenderThread (
        []
        {
            // uUnused is declared but never read in main, so linking drops it and it has no
            // location.
            const char* fragment = R"(#version 410 core
uniform int uInt;
uniform float uFloat;
uniform vec2 uVec2;
uniform vec3 uVec3;
uniform mat4 uMat4;
uniform float uUnused;
in VertexData { vec2 TexCoord; } In;
out vec4 FragColor;
void main() { FragColor = vec4 (float (uInt) + uFloat + uVec2.x + uVec3.y + uMat4[1][2], In.TexCoord, 1.0); }
)";
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, fragment);
            // Stops here if linking failed, since every later step needs a linked program; the
            // info log is printed.
            ASSERT_TRUE (program->isLinked()) << program->getInfoLog();
            program->use();
            const GLuint h = program->getHandle();

            // A found uniform returns true, and the value is read back through OpenGL to confirm
            // it.
            EXPECT_TRUE (program->set ("uInt", 7));
            GLint i = 0;
            glGetUniformiv (h, glGetUniformLocation (h, "uInt"), &i);
            EXPECT_EQ (i, 7);

            EXPECT_TRUE (program->set ("uFloat", 0.25f));
            // 16 floats is room for the largest readback, the mat4.
            GLfloat f[16] = {};
            glGetUniformfv (h, glGetUniformLocation (h, "uFloat"), f);
            EXPECT_EQ (f[0], 0.25f);

            EXPECT_TRUE (program->set ("uVec2", glm::vec2 (1.5f, -2.0f)));
            glGetUniformfv (h, glGetUniformLocation (h, "uVec2"), f);
            EXPECT_EQ (f[0], 1.5f);
            EXPECT_EQ (f[1], -2.0f);

            EXPECT_TRUE (program->set ("uVec3", glm::vec3 (3.0f, 4.0f, 5.0f)));
            glGetUniformfv (h, glGetUniformLocation (h, "uVec3"), f);
            EXPECT_EQ (f[0], 3.0f);
            EXPECT_EQ (f[2], 5.0f);

            glm::mat4 m;
            // m[c][r] = c × 4 + r, so reading the matrix in column-major order gives 0 to 15 in
            // sequence.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    m[c][r] = float (c * 4 + r);
            EXPECT_TRUE (program->set ("uMat4", m));
            glGetUniformfv (h, glGetUniformLocation (h, "uMat4"), f);
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ (f[k], float (k)) << "column-major, not transposed";

            // Clears the error flag so the check at the end covers only the three failing set
            // calls.
            glGetError();
            EXPECT_FALSE (program->set ("uUnused", 1.0f)) << "removed by the compiler";
            EXPECT_FALSE (program->set ("uMissing", 1.0f));
            // uint differs from uInt only in case, and it is not found.
            EXPECT_FALSE (program->set ("uint", 1));
            EXPECT_EQ (glGetError(), GLenum (GL_NO_ERROR));

            GLint current = 0;
            glGetIntegerv (GL_CURRENT_PROGRAM, &current);
            // The set calls leave this program current; unuse resets the current program to 0.
            EXPECT_EQ (GLuint (current), h);
            program->unuse();
            glGetIntegerv (GL_CURRENT_PROGRAM, &current);
            EXPECT_EQ (current, 0);
        });
}

TEST_F (RenderingResources, BlendingHelpersSetSourceAlphaOverAndClear)
{
    onRenderThread (
        []
        {
            // Source-alpha-over: GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA for both the colour and
            // alpha factors, with blending enabled.
            RenderingHelper::enableDefaultAlphaBlending();
            GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0;
            glGetIntegerv (GL_BLEND_SRC_RGB, &srcRgb);
            glGetIntegerv (GL_BLEND_DST_RGB, &dstRgb);
            glGetIntegerv (GL_BLEND_SRC_ALPHA, &srcAlpha);
            glGetIntegerv (GL_BLEND_DST_ALPHA, &dstAlpha);
            EXPECT_TRUE (glIsEnabled (GL_BLEND));
            EXPECT_EQ (srcRgb, GL_SRC_ALPHA);
            EXPECT_EQ (dstRgb, GL_ONE_MINUS_SRC_ALPHA);
            EXPECT_EQ (srcAlpha, GL_SRC_ALPHA);
            EXPECT_EQ (dstAlpha, GL_ONE_MINUS_SRC_ALPHA);
            RenderingHelper::disableAlphaBlending();
            EXPECT_FALSE (glIsEnabled (GL_BLEND));

            // Only the chosen buffers are cleared.
            const auto target = RenderingResourceFactory::createRenderTargetResource (4, 4);
            target->bind();
            glViewport (0, 0, 4, 4);
            // The first call clears every buffer to red. The second passes false as its first flag
            // and wants green, yet the pixel stays red, so that first flag is the one that selects
            // the colour buffer.
            RenderingHelper::clear (1.0f, 0.0f, 0.0f, 1.0f, true, true, true);
            RenderingHelper::clear (0.0f, 1.0f, 0.0f, 1.0f, false, true, true);
            target->unbind();
            // Pixel (2, 2) of the 4 × 4 target still holds red from the first clear.
            EXPECT_EQ (tgl::pixelAt (tgl::readPixels (*target), 4, 2, 2), (std::vector<int> { 255, 0, 0, 255 }));
        });
}
