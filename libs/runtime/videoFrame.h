#pragma once
// One picture travelling through a conversion pipe: its pixel bytes, their format and row
// pitch, geometry, timing, field state, progress and metadata. A frame is owned by one process
// at a time (the one that last read the message carrying it) and needs no lock.
//
// Sizes are 64-bit and geometry is checked: an operation whose frame does not hold the data
// its format, width, height and pitch call for refuses (false) and says why in lastError();
// nothing is ever read or written past the data.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/FourCC.h"

namespace qb::runtime {

class InverseLookupTable;

struct tVFInfo {
    std::uint32_t frameNumber = 0;
    std::uint32_t startFrameNumber = 0;
    std::uint32_t timeScale = 600;
    std::uint32_t frameDuration = 25;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint8_t interlaceMode = 0;
    std::uint8_t preSync = 0;
    std::uint32_t hSpacing = 1;
    std::uint32_t vSpacing = 1;
    std::uint32_t trackWidth = 1280;
    std::uint32_t secondFieldOffset = 0;
    qb::Value metadata;  // a dictionary, or null
};

// A small RGBA picture (thumbnails).
struct RgbaImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B, A, rows top-down, tightly packed
};

class videoFrame {
public:
    videoFrame();
    explicit videoFrame(const tVFInfo& info);
    // A frame whose data was handed in for recycling gives its buffer back when it dies.
    ~videoFrame();
    videoFrame(const videoFrame&) = default;
    videoFrame(videoFrame&&) = default;
    videoFrame& operator=(const videoFrame&) = default;
    videoFrame& operator=(videoFrame&&) = default;
    // An end-of-file marker frame.
    static std::unique_ptr<videoFrame> endOfFile(const tVFInfo& info);

    // --- plain fields
    void setFrameNumber(std::uint32_t n) { frameNumber_ = n; }
    std::uint32_t getFrameNumber() const { return frameNumber_; }
    void setStartFrame(std::uint32_t n) { startFrameNumber_ = n; }
    std::uint32_t startFrameNumber() const { return startFrameNumber_; }
    void setDisplayTime(std::int64_t t) { displayTime_ = t; }
    std::int64_t displayTime() const { return displayTime_; }
    void setPreSync(bool b) { preSyncFrame_ = b; }
    bool preSync() const { return preSyncFrame_; }
    void setEOF() { eofFrame_ = true; }
    bool eofFrame() const { return eofFrame_; }
    void setAlpha(bool b) { validAlpha_ = b; }
    bool hasAlpha() const { return validAlpha_; }
    bool isEmpty() const { return emptyFrame_; }
    void setCompletion(std::uint32_t c) { completion_ = c; }
    std::uint32_t completed() const { return completion_; }
    void setSecondFieldOffset(std::uint32_t o) { secondFieldOffset_ = o; }
    std::uint32_t secondFieldOffset() const { return secondFieldOffset_; }
    void useSecondField(bool b) { secondField_ = b; }
    std::uint32_t rowSize() const { return rowPitch_; }
    FourCC getFrameFormat() const { return frameFourCC_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint8_t interlaceMode() const { return interlaceMode_; }
    std::uint32_t timeScale() const { return scale_; }
    std::uint32_t frameDuration() const { return sampleSize_; }
    std::uint32_t hSpacing() const { return hSpacing_; }
    std::uint32_t vSpacing() const { return vSpacing_; }
    std::uint32_t trackWidth() const { return trackWidth_; }
    const std::vector<std::uint8_t>& imageDescription() const { return imageDescription_; }
    std::uint32_t mediaFlags() const { return mediaSampleFlags_; }
    std::int64_t mediaOffset() const { return sampleOffset_; }
    bool MVCSecondStream() const { return mvcSecondStream_; }
    void setMVCSecondStream(bool b) { mvcSecondStream_ = b; }
    void setAspectRatio(std::uint32_t h, std::uint32_t v, std::uint32_t track);
    bool isPixelFormat(FourCC f) const { return frameFourCC_ == f; }
    bool isPixelFormat(FourCC f, std::uint32_t w, std::uint32_t h) const {
        return frameFourCC_ == f && width_ == w && height_ == h;
    }
    std::vector<std::uint8_t>& imageData() { return data_; }
    const std::vector<std::uint8_t>& imageData() const { return data_; }
    const std::string& lastError() const { return lastError_; }

    // --- formats and buffers
    // Bytes per pixel of a format (0 for formats without a whole number).
    static std::uint32_t pixelPitchFor(FourCC format);
    // Row pitch for a format at a width (the table of formats).
    static std::uint64_t rowPitchFor(FourCC format, std::uint32_t width);
    // Row pitch × height (0 for "QBHD"); also sets the frame's format and row pitch.
    std::uint64_t bufferSizeFor(FourCC format);
    void setPixelFormat(FourCC format);
    // Black of a format at the frame's size; the frame is marked empty (generated).
    bool blackFrameof(FourCC format);
    // Zero-filled data of the format at the frame's current size (the extra arguments are
    // not consulted).
    bool blackFrameof(FourCC format, std::uint32_t width, std::uint32_t height);

    // --- geometry and timing
    // A single field's size (1920×540, 1280×360, 720×288 or less) becomes the frame's size,
    // interlaced. The row pitch follows the format.
    void setWidth(std::uint32_t width, std::uint32_t height, bool interlace);
    // Frames per second to time scale and duration; false (nothing changed) for rates that
    // are not positive and finite.
    bool setTimeScale(double rate);
    // Whole frames per second (0 when the duration is 0).
    std::uint32_t timeBaseFromRate() const;
    void setTimeBase(std::uint32_t base);

    // --- metadata (a dictionary, or null)
    const qb::Value& metadata() const { return metaData_; }
    void addMetadata(const qb::Dictionary& entries);
    void addQBHDMetadata(const qb::Dictionary& entries);
    // Fields 1 to 12 from the frame; the metadata copied when asked and present.
    void getInfo(tVFInfo& info, bool withMetadata = true) const;

    // --- adding pixel data
    // A negative pitch means the rows arrive bottom-up. Adding to a frame that has data
    // appends a second field followed by its 4-byte offset. Returns false when an interlaced
    // frame still awaits its second field (or, with lastError set, on bad input).
    bool addField(std::span<const std::uint8_t> data, FourCC format, std::int32_t rowPitch,
                  bool interlaceSource = false);
    // Pitch from the table; with fixPitch the pitch becomes length / height when they differ.
    bool addFieldFixPitch(std::span<const std::uint8_t> data, FourCC format, bool fixPitch);
    // "DPX0" words are byte-reversed unless swapBytes; other formats as addFieldFixPitch.
    bool addFieldSwapBytes(std::span<const std::uint8_t> data, FourCC format, bool swapBytes);
    // Adopts the data. With `recycle`, the buffer goes back to takeBuffer when the frame dies.
    bool addFieldNoCopy(std::vector<std::uint8_t>&& data, FourCC format, bool recycle = false);
    // A buffer of `size` bytes for a stage that writes every one of them: a recycled frame
    // buffer of that size when one is free (its bytes are stale), else a new zeroed one. Large
    // frames cost a zero-fill and fresh pages otherwise, a frame at a time.
    static std::vector<std::uint8_t> takeBuffer(std::uint64_t size);
    // Frees the recycled buffers kept for frames to come: for when no conversion runs.
    static void releaseRecycledBuffers();
    // True when `rowPitchFor(format, width)` holds just the pixels of a row, no padding: a
    // decoder writing every pixel then writes every byte.
    static bool rowIsAllPixels(FourCC format, std::uint32_t width);
    bool addFieldFromFile(std::FILE* file, FourCC format, std::uint32_t rowPitch, std::uint64_t size);

    // --- reading pixel data
    // Data length (less the first field when the second is in use).
    std::uint64_t dataSize() const;
    std::uint8_t* getImage() { return data_.empty() ? nullptr : data_.data(); }
    const std::uint8_t* getImage() const { return data_.empty() ? nullptr : data_.data(); }
    // Copies; false (nothing copied) when the range is not inside the data.
    bool getImageBytes(void* dst, std::uint64_t length) const;
    bool getImageBytes(void* dst, std::uint64_t offset, std::uint64_t length) const;
    bool getImageRow(void* dst, std::uint32_t row) const;

    // --- sample identity and files
    void setImageDescription(std::span<const std::uint8_t> description, std::uint32_t flags, std::int64_t offset);
    // Writes the clip identifier into the codec sample's "GUID" tuple; false when the sample
    // has none that holds 16 bytes.
    bool setGUID(std::span<const std::uint8_t, 16> guid);
    // The data bytes, written atomically (symbolic links resolved).
    bool writeToFile(const std::filesystem::path& path);
    // One eighth of a "BGRA" frame, as RGBA; nothing for other formats.
    std::optional<RgbaImage> thumbnail() const;
    std::optional<RgbaImage> thumbnail(std::uint32_t width, std::uint32_t height, bool rotate) const;

    // --- conversions and packing
    // Targets: 0 (to YU64), 1 (is RGB?), 3 (to a Bayer mosaic) or a format code.
    bool convertTo(std::uint32_t target);
    FourCC convertedFormatTo(std::uint32_t target) const;
    using Curve = std::span<const std::uint16_t, 4096>;
    bool convertTo(std::uint32_t target, Curve red, Curve green, Curve blue);
    bool applyCurve(Curve curve);
    bool applyVisionResearchMatrix();
    // Planar 10-bit assembly: channel 0 Y, 1 Cb, 2 Cr; column in pixel pairs.
    bool putImageBytes(std::span<const std::uint16_t> samples, int channel, std::uint32_t row,
                       std::uint32_t column);
    bool convertPlanarToYU64();
    bool putPlanarRGB16(std::span<const std::uint8_t> bytes, bool unpack);

    // --- de-interlacing, 4:2:0 repair and blending
    // The receiver becomes the de-interlaced picture of `source` at the receiver's size.
    bool deinterlace(const videoFrame& source);
    bool fix420Interlace();
    bool filter420To422();
    bool LinearBlendWithFrame(const videoFrame& frame);
    bool LinearAverageFrames(const InverseLookupTable* table);

private:
    bool fail(std::string why);
    // The data holds `height` rows of `rowBytes` at the frame's pitch.
    bool checkGeometry(std::uint64_t rowBytes, const char* what);
    bool addSecondField(std::span<const std::uint8_t> data);
    bool convertRGBToYU64();
    bool convertRGBToBayer();
    bool convertRawToBGRA();
    bool convertYU64ToBGRA();
    bool convertDPXToBGRA();
    bool convertRGBToDPX();
    bool convertDPXToRGB();
    bool convertV210ToYU64();
    bool convertRGBToV210();
    bool convertYU64ToV210();
    bool blendAdd(const videoFrame& frame);

    std::uint32_t frameNumber_ = 0;
    std::uint32_t startFrameNumber_ = 0;
    FourCC frameFourCC_ = 0;
    std::uint32_t scale_ = 600;
    std::uint32_t sampleSize_ = 25;
    std::uint32_t width_ = 1280;
    std::uint32_t height_ = 720;
    std::uint32_t rowPitch_ = 0;
    std::uint32_t hSpacing_ = 1;
    std::uint32_t vSpacing_ = 1;
    std::uint32_t trackWidth_ = 1280;
    std::int64_t displayTime_ = 0;
    std::uint8_t interlaceMode_ = 0;
    bool secondField_ = false;
    bool eofFrame_ = false;
    bool validAlpha_ = false;
    bool preSyncFrame_ = false;
    bool emptyFrame_ = false;
    std::uint32_t secondFieldOffset_ = 0;
    std::uint32_t completion_ = 0;
    qb::Value metaData_;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> planar_;  // 16-bit samples: Y plane, then Cb, then Cr
    std::vector<std::uint32_t> blend32_;  // 8-bit formats
    std::vector<std::uint64_t> blend64_;  // 16-bit formats
    std::uint32_t blendCount_ = 0;
    std::uint32_t blendStride_ = 0;
    std::vector<std::uint8_t> imageDescription_;
    std::uint32_t mediaSampleFlags_ = 0;
    std::int64_t sampleOffset_ = 0;
    bool mvcSecondStream_ = false;
    bool recycle_ = false;
    std::string lastError_;
};

}  // namespace qb::runtime
