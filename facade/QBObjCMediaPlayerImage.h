#pragma once
// A picture handed to the application: 8-bit red, green, blue and one ignored byte per pixel,
// rows `pitch` bytes apart. It keeps the engine image it was made from, whose bytes it reorders
// in place, so no pixel is copied on the way.

#include <cstddef>
#include <cstdint>
#include <memory>

class QBMediaPlayerImage;

class QBObjCMediaPlayerImage {
public:
    // Takes the engine image (8-bit BGRA) over and reorders it; null when it holds no pixels
    // or cannot describe them.
    static std::unique_ptr<QBObjCMediaPlayerImage> CreateFromBGRA(std::unique_ptr<QBMediaPlayerImage> image);
    ~QBObjCMediaPlayerImage();

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    std::size_t pitch() const { return pitch_; }
    const std::uint8_t* pixels() const { return pixels_; }

    // Swaps the first and third byte of each of `width` four-byte pixels of every row. Rows are
    // walked by `pitch`, which may exceed 4 x width: the padding is left alone.
    static void SwapBGRAToRGBA(std::uint8_t* pixels, unsigned width, unsigned height, std::size_t pitch);

private:
    QBObjCMediaPlayerImage() = default;
    std::unique_ptr<QBMediaPlayerImage> image_;
    unsigned width_ = 0, height_ = 0;
    std::size_t pitch_ = 0;
    std::uint8_t* pixels_ = nullptr;
};
