#pragma once
// An H.264 compression session over libx264, shared by the exporter and the conversion
// pipeline. Pictures go in in display order with their display times; encoded frames come out
// in decode order, each sample its NAL units with 4-byte big-endian lengths (the frame-packing
// SEI first for side-by-side stereo), its display and decode times and whether it is a key
// frame. The parameter sets are given once, as the 'avcC' of the track's sample description.
//
// 4:2:0 needs an even width and height: an odd size is padded by repeating the last column or
// row, and the coded (even) size is the one the movie must store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct x264_t;

namespace qb::movie {

struct H264SessionSettings {
    std::uint32_t width = 0;  // of the pictures handed in
    std::uint32_t height = 0;
    std::uint32_t timeScale = 0;      // units a second of every time below
    std::uint32_t frameDuration = 0;  // in time-scale units
    std::uint32_t keyFrameInterval = 30;  // at most this many frames from one key frame to the next
    bool frameReordering = true;          // B-frames
    // Average data rate in bytes a second, as callers state it; 0 for constant quality.
    std::uint64_t averageBytesPerSecond = 0;
    bool framePackingSEI = false;
};

enum class H264PixelFormat {
    YUV422,  // "2vuy": Cb Y0 Cr Y1 per pixel pair, (width + 1) / 2 pairs a row
    I420,    // planar Y, then Cb and Cr of (width + 1) / 2 × (height + 1) / 2, tightly packed
    BGRA,    // converted with the studio-range BT.709 matrix below, to what "2vuy" of it gives
};

struct H264Picture {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;          // bytes at data
    std::uint32_t rowBytes = 0;    // of the packed formats and of I420's luma plane
    H264PixelFormat format = H264PixelFormat::YUV422;
};

struct H264EncodedFrame {
    std::vector<std::uint8_t> data;
    std::int64_t displayTime = 0;
    std::int64_t decodeTime = 0;
    bool keyFrame = false;
    // Display time less decode time: the sample's composition offset.
    std::int64_t displayOffset() const { return displayTime - decodeTime; }
};

class H264Session {
public:
    // Null, with the reason in *error, for settings libx264 cannot take (a zero size, time
    // scale or duration, a zero key-frame interval).
    static std::unique_ptr<H264Session> Create(const H264SessionSettings& settings, std::string* error);
    ~H264Session();
    H264Session(const H264Session&) = delete;
    H264Session& operator=(const H264Session&) = delete;

    // Encodes one picture of the session's size shown at displayTime (increasing from picture
    // to picture); frames the encoder finishes are appended to `out`. False, with lastError(),
    // when the picture is too small for its size or format or the encoder fails.
    bool Encode(const H264Picture& picture, std::int64_t displayTime, std::vector<H264EncodedFrame>& out);
    // Drains the frames the encoder still holds (B-frames and look-ahead) into `out`.
    bool CompleteFrames(std::vector<H264EncodedFrame>& out);

    std::uint32_t codedWidth() const { return codedWidth_; }
    std::uint32_t codedHeight() const { return codedHeight_; }
    // The libx264 rate target in kbit/s (0 for constant quality).
    std::uint32_t bitRateKbps() const { return bitRateKbps_; }
    // AVCDecoderConfigurationRecord: 4-byte lengths, the one SPS and PPS.
    const std::vector<std::uint8_t>& avcC() const { return avcC_; }
    // The 'avc1' sample description of the track (as stored in 'stsd', with its size), with
    // 'colr' (BT.709) and 'gama' (2.2) extensions when asked.
    std::vector<std::uint8_t> SampleDescription(bool colourTags) const;
    const std::string& lastError() const { return lastError_; }

private:
    H264Session() = default;
    bool fillPicture(const H264Picture& picture);
    bool take(int nalCount, const void* nals, const void* picture, std::vector<H264EncodedFrame>& out);

    H264SessionSettings settings_;
    x264_t* encoder_ = nullptr;
    std::uint32_t codedWidth_ = 0, codedHeight_ = 0;
    std::uint32_t bitRateKbps_ = 0;
    std::vector<std::uint8_t> avcC_;
    std::vector<std::uint8_t> luma_, cb_, cr_;  // the picture handed to the encoder
    std::vector<std::uint8_t> prefix_;          // the frame-packing message, when on
    std::string lastError_;
};

// The studio-range BT.709 conversion of 8-bit B, G, R, A pixels to "2vuy", in place: pair i of
// a row becomes the four bytes Cb, Y0, Cr, Y1 at i × 4 of the same row. An odd last pixel is
// converted as a pair with itself.
void ConvertBGRAToYUV422(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t rowBytes);

// The same conversion straight to the 4:2:0 planes a session encodes: each plane tightly packed
// at the coded (even) size, luma `(width + 1) & ~1` wide, Cb and Cr half that by half the coded
// height; the pad column and row repeat the last pixel. Every byte is the one of the "2vuy"
// conversion, each two rows' chroma averaged (rounding up). Rows are shared out on the
// process's task pool.
void ConvertBGRAToI420(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t rowBytes,
                       std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr);

}  // namespace qb::movie
