// Textures of the timeline's icons, texts and thumbnails.
#include "engine/timeline/QBMediaPlayerOpenGLTexture.h"

#include "engine/foundation/QBMediaPlayerImage.h"

#include <epoxy/gl.h>

#include <cstring>

QBMediaPlayerOpenGLTexture::QBMediaPlayerOpenGLTexture()
{
    GLint size = 0;
    // Needs a current context; the limit read here is what LoadImage checks image sizes against.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize_ = size;
    pixelBufferObjectsSupported_ = epoxy_has_gl_extension("GL_ARB_pixel_buffer_object");
    ready_ = true;
}

// Deletes OpenGL names, so the context must be current unless Abandon was called first; then
// Destroy stops before touching OpenGL.
QBMediaPlayerOpenGLTexture::~QBMediaPlayerOpenGLTexture() { Destroy(); }

std::unique_ptr<QBMediaPlayerOpenGLTexture> QBMediaPlayerOpenGLTexture::Create(QBMediaPlayerImage* image)
{
    if (!image) return nullptr;
    auto texture = std::make_unique<QBMediaPlayerOpenGLTexture>();
    // On failure the unique_ptr destroys the texture, which also deletes a name already generated.
    if (texture->LoadImage(image, false) != 0) return nullptr;
    return texture;
}

unsigned QBMediaPlayerOpenGLTexture::LoadImage(QBMediaPlayerImage* image, bool mipMaps)
{
    if (!ready_) return 1;
    if (!image) return 2;
    unsigned w = 0, h = 0, pitch = 0;
    QBMediaPlayerImage::ColorSpace cs{};
    QBMediaPlayerImage::BitDepth bd{};
    // A nonzero status from any getter ends the chain, before any OpenGL state has changed.
    if (image->GetWidth(&w) || image->GetHeight(&h) || image->GetColorSpace(&cs) || image->GetBitDepth(&bd) ||
        image->GetPitch(&pitch))
        return 5;
    // 12-bit images are read like 16-bit ones, as four 16-bit channels; the depths differ only in
    // the internal format chosen below.
    const bool wide = bd == QBMediaPlayerEnums::BitDepth12 || bd == QBMediaPlayerEnums::BitDepth16;
    // Rejecting a zero height here also keeps h - 1 below from wrapping around.
    if (w == 0 || h == 0 || w > unsigned(maxTextureSize_) || h > unsigned(maxTextureSize_) ||
        cs != QBMediaPlayerEnums::ColorSpaceBGRA || !(wide || bd == QBMediaPlayerEnums::BitDepth8))
        return 2;
    void* pixels = nullptr;
    unsigned long long size = 0;
    if (const unsigned s = image->GetPixelsPtr(&pixels, &size)) return s;
    // The rows must be where the image says they are; never read past its buffer.
    const unsigned long long pixelBytes = wide ? 8 : 4;
    const unsigned long long rowBytes = pixelBytes * w;
    // The pitch must be a whole number of pixels because OpenGL takes the row length in pixels.
    // The last row may lack padding: 100 x 10 pixels of 8 bits with pitch 512 need 512 * 9 + 400 =
    // 5008 bytes, not 5120.
    if (!pixels || pitch < rowBytes || pitch % pixelBytes != 0 ||
        size < (unsigned long long)pitch * (h - 1) + rowBytes)
        return 2;
    // Copies the last row's padding only when the buffer really contains it.
    const unsigned long long bytes = (unsigned long long)pitch * h <= size ? (unsigned long long)pitch * h
                                                                          : (unsigned long long)pitch * (h - 1) + rowBytes;

    const GLenum type = wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    const GLint internal = bd == QBMediaPlayerEnums::BitDepth16   ? GL_RGBA16
                           : bd == QBMediaPlayerEnums::BitDepth12 ? GL_RGBA12
                                                                  : GL_RGBA8;
    // An image of the same shape keeps the texture and its buffer; any difference, mip maps
    // included, starts again with new names.
    const bool reuse = textureName_ != 0 && w == width_ && h == height_ && unsigned(cs) == colorSpace_ &&
                       unsigned(bd) == bitDepth_ && mipMapped_ == mipMaps;
    if (!reuse) {
        Destroy();
        ready_ = true;
        GLuint name = 0;
        glGenTextures(1, &name);
        if (!name) return 5;
        // Stored before the upload so that Destroy can find the name whatever happens next.
        textureName_ = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The mip-mapped filter samples the smaller levels, so it depends on glGenerateMipmap
        // running after the upload below.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipMaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        // If no buffer name results, the upload falls back to the direct path.
        if (!mipMaps && pixelBufferObjectsSupported_) {
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            pixelBufferName_ = buffer;
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, textureName_);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Lets OpenGL skip row padding: a pitch of 512 bytes at 4 bytes per pixel is a row length of
    // 128, even for a 100-pixel image.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / pixelBytes));

    if (!mipMaps && pixelBufferName_) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBufferName_);
        // Fresh storage for each upload lets the driver avoid waiting for a transfer still using
        // the old contents.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        if (mapped) {
            std::memcpy(mapped, pixels, bytes);
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            // With an unpack buffer bound, the final null is offset 0 into it, not a missing
            // image. A reused texture already has storage, so only its contents are replaced.
            if (reuse)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_BGRA, type, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(w), GLsizei(h), 0, GL_BGRA, type, nullptr);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        } else {
            // Unbinding must precede the upload, otherwise OpenGL would take the pixels pointer as
            // an offset into the buffer.
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(w), GLsizei(h), 0, GL_BGRA, type, pixels);
        }
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(w), GLsizei(h), 0, GL_BGRA, type, pixels);
        if (mipMaps) glGenerateMipmap(GL_TEXTURE_2D);
    }
    // Row length is context state, not texture state; left set, it would skew later uploads
    // elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Recorded only after the upload, since the next call compares against these values to decide
    // on reuse.
    width_ = w;
    height_ = h;
    colorSpace_ = unsigned(cs);
    bitDepth_ = unsigned(bd);
    mipMapped_ = mipMaps;
    return 0;
}

unsigned QBMediaPlayerOpenGLTexture::Bind()
{
    if (!ready_ || !textureName_) return 1;
    glBindTexture(GL_TEXTURE_2D, textureName_);
    // Leaves the unpack buffer bound as well; until Unbind, pointers passed to texture uploads are
    // offsets into it.
    if (pixelBufferName_) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBufferName_);
    return 0;
}

unsigned QBMediaPlayerOpenGLTexture::Unbind()
{
    if (!ready_) return 1;
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return 0;
}

unsigned QBMediaPlayerOpenGLTexture::Destroy()
{
    // After Abandon this returns 1, and the deletions below are skipped.
    if (const unsigned s = Unbind()) return s;
    if (textureName_) {
        GLuint name = textureName_;
        glDeleteTextures(1, &name);
    }
    if (pixelBufferName_) {
        GLuint name = pixelBufferName_;
        glDeleteBuffers(1, &name);
    }
    // Cleared names make a second call delete nothing.
    textureName_ = pixelBufferName_ = 0;
    width_ = height_ = colorSpace_ = bitDepth_ = 0;
    mipMapped_ = false;
    return 0;
}
