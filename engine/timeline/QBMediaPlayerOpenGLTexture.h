#pragma once
// One OpenGL texture holding an engine image (BGRA with one alpha channel, 8, 12 or 16 bits),
// uploaded through a pixel-unpack buffer where the context has them. Every call, the constructor
// included, needs the texture's context current on the calling thread.

#include <memory>

class QBMediaPlayerImage;

class QBMediaPlayerOpenGLTexture {
public:
    QBMediaPlayerOpenGLTexture();
    ~QBMediaPlayerOpenGLTexture();
    QBMediaPlayerOpenGLTexture(const QBMediaPlayerOpenGLTexture&) = delete;
    QBMediaPlayerOpenGLTexture& operator=(const QBMediaPlayerOpenGLTexture&) = delete;

    // A texture holding the image without mip maps; null for a null image or a failed upload.
    static std::unique_ptr<QBMediaPlayerOpenGLTexture> Create(QBMediaPlayerImage* image);

    // Uploads the image and leaves the texture bound: 0; 1 not ready; 2 an image the texture
    // cannot hold (too large, not BGRA, another depth, a pixel buffer smaller than its size
    // says); 5 the image could not be read or no texture made.
    unsigned LoadImage(QBMediaPlayerImage* image, bool mipMaps);
    unsigned Bind();
    unsigned Unbind();
    unsigned Destroy();
    // Forgets the names without touching OpenGL: for when the context is already gone.
    void Abandon()
    {
        textureName_ = pixelBufferName_ = 0;
        ready_ = false;
    }

    unsigned TextureName() const { return textureName_; }
    unsigned PixelBufferName() const { return pixelBufferName_; }
    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }
    int MaxTextureSize() const { return maxTextureSize_; }
    // For tests: pretend the context offers a smaller limit.
    void SetMaxTextureSizeForTesting(int size) { maxTextureSize_ = size; }

private:
    unsigned textureName_ = 0;
    unsigned width_ = 0, height_ = 0;
    unsigned colorSpace_ = 0, bitDepth_ = 0;
    bool mipMapped_ = false;
    unsigned pixelBufferName_ = 0;
    bool pixelBufferObjectsSupported_ = false;
    int maxTextureSize_ = 0;
    bool ready_ = false;
};
