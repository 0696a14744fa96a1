// Reading the clip's movie: the play-head frame, compressed video samples in turn, frame and
// time conversions, and audio in half-second blocks within the valid range.

#include "ZV_QBMetadataStateParser.h"

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

// ReadNextFrame reads from the same currentVideoFrame_, so the next sample read after this call is
// `frame` itself.
void Parser::moveToFrame(std::uint32_t frame)
{
    lastFrame_ = frame;
    currentVideoFrame_ = frame;
    refreshKeyframeValues();
}

std::uint32_t Parser::frameWidth() const { return parent_ ? parent_->frameWidth() : 0; }
std::uint32_t Parser::frameHeight() const { return parent_ ? parent_->frameHeight() : 0; }

// The position advances only after a successful read, so a failed call can be repeated for the
// same frame. Indexes above 0x7FFFFFFF are refused because the reader takes a signed 32-bit index.
bool Parser::ReadNextFrame()
{
    if (!movie_ || currentVideoFrame_ > 0x7FFFFFFF) return false;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (QTVReadVideoSampleAtIndex(movie_.get(), std::int32_t(currentVideoFrame_), &data, &size) != 0) return false;
    frameBuffer_.assign(data, data + size);
    // The reader hands over a malloc'd block; frameBuffer_ has its own copy by now.
    std::free(data);
    ++currentVideoFrame_;
    return true;
}

std::int64_t Parser::timeForFrame(std::uint32_t frame, std::uint32_t scale) const
{
    // A movie without timing has no times.
    if (scale_ == 0 || duration_ == 0) return 0;
    // One frame lasts duration_ / scale_ seconds. With scale_ 24000 and duration_ 1001, frame 24
    // is at 1.001 s, which at scale 600 is 600.6 and rounds to 601.
    const double t = double(scale) * (double(frame) * double(duration_) / double(scale_));
    return std::int64_t(std::round(t));
}

std::uint32_t Parser::frameNumberAt(std::int64_t time, std::uint32_t scale) const
{
    if (scale == 0 || scale_ == 0 || duration_ == 0) return 0;
    // Rounding to whole scale_ units first keeps a floating-point error from dropping an exact
    // frame start into the frame before. With 24000 and 1001, time 2002 at scale 24000 gives n =
    // 2002 and frame 2.
    const double n = std::round(double(time) / double(scale) * double(scale_));
    const double f = std::trunc(n / double(duration_));
    // Times before the first frame answer 0, and the next line caps huge ones, since converting an
    // out-of-range double to an integer is undefined.
    if (!(f > 0)) return 0;
    return f >= 4294967295.0 ? 0xFFFFFFFF : std::uint32_t(f);
}

// Decodes the current frame once with `value` set as active metadata under "LKEX". True means that
// the decode call reported success.
bool Parser::WriteLookFile(const std::string& value)
{
    // ReadNextFrame moves the play-head on, so the position is kept here and put back on success
    // and failure alike.
    const std::uint32_t position = currentVideoFrame_;
    bool decoded = false;
    QBHD_Decoder* decoder = nullptr;
    QBHD_Metadata* md = nullptr;
    if (ReadNextFrame() && QBHD_OpenDecoder(&decoder, nullptr) == 0 && decoder) {
        int w = 0, h = 0;
        QBHD_PixelFormat format = 0;
        // Resolution 1 is the codec's full size, the frame size this export wants.
        if (QBHD_PrepareToDecode(decoder, int(frameWidth()), int(frameHeight()), 0x42475241, 1, 0,
                                 frameBuffer_.data(), frameBuffer_.size(), &w, &h, &format) == 0 &&
            w > 0 && h > 0 && QBHD_OpenMetadata(&md) == 0 && md) {
            MetadataDictionary look;
            look.addObject(Value(value), "LKEX");
            const auto stream = look.metaDataData();
            if (stream && QBHD_SetActiveMetadata(decoder, md, 0, QBHD_METADATA_STREAM, stream->data(),
                                                 stream->size()) == 0) {
                // The pixels are not wanted: the decoder exports the look while the tag is active.
                std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
                // `stream` is still in scope here, so the bytes given to the codec outlive the
                // decode. Rows are w * 4 bytes, matching the size of `pixels`.
                decoded = QBHD_DecodeSample(decoder, frameBuffer_.data(), frameBuffer_.size(), pixels.data(), w * 4) == 0;
            }
        }
    }
    // Failed steps fall through to here instead of returning early, so whatever was opened is
    // closed.
    if (md) QBHD_CloseMetadata(md);
    if (decoder) QBHD_CloseDecoder(decoder);
    currentVideoFrame_ = position;
    return decoded;
}

void Parser::setClipMode(std::int32_t mode)
{
    // Mode 3 can be neither entered nor left through this setter; such calls are ignored.
    if (clipMode_ != 3 && mode != 3) clipMode_ = mode;
}

std::uint32_t Parser::audioFormatID() const
{
    switch (audioFormat_) {
    case 0x666C3332:  // 'fl32'
    case 0x696E3332:  // 'in32'
    case 0x736F7774:  // 'sowt'
    case 0x74776F73:  // 'twos'
        return 0x6C70636D;  // 'lpcm'
    default: return audioFormat_;
    }
}

void Parser::audioSetStartDelay(std::int32_t delay, std::int32_t length)
{
    if (scale_ == 0 || duration_ == 0) {
        // An empty range makes ReadNextAudioBuffer answer with empty blocks.
        audioFirstValid_ = audioLastValid_ = 0;
        return;
    }
    const std::int64_t rate = std::llround(std::clamp(audioRate_, 0.0, 1e9));
    // Frames become audio sample positions. Multiplying before dividing keeps the precision: 24
    // frames at 48000 Hz with duration_ 1001 and scale_ 24000 give 48048, while 1001 / 24000 taken
    // first would be 0 in integers.
    audioFirstValid_ = std::int64_t{delay} * rate * duration_ / scale_;
    audioLastValid_ = (std::int64_t{length} - delay) * rate * duration_ / scale_;
}

// Each track keeps its own position, moved on by the number of samples really read. True with an
// empty buffer means the end of the range; false means a bad track, no movie or a failed read.
bool Parser::ReadNextAudioBuffer(std::uint32_t track)
{
    if (track >= audioTrackCount_ || track >= currentAudioTime_.size() || !movie_) return false;
    std::int64_t& position = currentAudioTime_[track];
    if (position < audioFirstValid_) position = audioFirstValid_;
    samplesRead_ = 0;
    // Past the end of the valid range the block is empty.
    const std::int64_t half = std::int64_t(std::clamp(audioRate_ * 0.5, 0.0, 1e9));
    // The last block is shortened to what is left: at 48000 Hz, with 432 samples before
    // audioLastValid_, count is 432 instead of 24000. A position past the end gives a negative
    // rest, clamped to 0.
    const std::int64_t count = std::clamp<std::int64_t>(std::min(half, audioLastValid_ - position), 0, 0x7FFFFFFF);
    if (count == 0) {
        audioBuffer_.clear();
        return true;
    }
    std::uint8_t* data = nullptr;
    std::uint32_t read = 0;
    if (QTVReadAudioFramesAtIndex(movie_.get(), std::int32_t(track), position, std::uint32_t(count), &read, &data) != 0)
        return false;
    samplesRead_ = read;
    // Bit depths are rounded up to whole bytes: 24 bits take (24 + 7) / 8 = 3, so 24000 stereo
    // samples fill 144000 bytes.
    const std::size_t bytes = std::size_t(audioChannels_) * read * ((audioBitDepth_ + 7) / 8);
    audioBuffer_.assign(data, data ? data + bytes : data);
    std::free(data);
    position += read;
    return true;
}

}  // namespace qb::corrections
