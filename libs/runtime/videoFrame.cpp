/*
 * Holds one video frame: its geometry, timing and metadata, and a single byte vector with either
 * pixel rows or a codec sample. The size is set first, by the constructor or setWidth, because
 * bufferSizeFor derives the row pitch from the width when a format is chosen. The methods that
 * fill the frame then replace the data or append a second field, and the readers check their
 * ranges against what is really stored. Many failures go through fail, which keeps a message and
 * returns false. Large buffers can outlive their frame in a mutex-guarded pool shared by the whole
 * process, from which takeBuffer hands them out again.
 */
#include "libs/runtime/videoFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

#include "libs/common/FileUtil.h"
#include "libs/runtime/PixelPacking.h"

namespace qb::runtime {

namespace {
// No frame buffer is made larger than this, whatever a header claims.
constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{4} << 30;

// Rounds up to a multiple of 16, so 1918 becomes 1920 and 1920 stays. The width is widened first
// so that adding 15 cannot wrap near the 32-bit limit.
std::uint64_t roundUp16(std::uint32_t w) { return (std::uint64_t{w} + 15) & ~std::uint64_t{15}; }

std::uint32_t byteSwap32(std::uint32_t v) { return __builtin_bswap32(v); }
}  // namespace

namespace {

// Recycled frame buffers, newest last. A few cover the frames in flight between a decoder
// and the encoder after it; a buffer of a size nobody asks for ages out.
class BufferPool {
public:
    // Once this many are held, give drops the oldest to make room.
    static constexpr std::size_t kKept = 6;
    static constexpr std::size_t kSmallest = std::size_t{1} << 20;  // below this a fill is cheap

    // Returns a kept buffer of exactly this size, newest first, with its old bytes still in it, or
    // else a new zeroed one. The lock covers only the search, so other threads do not wait while a
    // large new buffer is filled.
    std::vector<std::uint8_t> take(std::uint64_t size) {
        {
            std::lock_guard l(mutex_);
            for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it)
                if (it->size() == size) {
                    std::vector<std::uint8_t> found = std::move(*it);
                    // A reverse iterator's base points one element past the one it refers to.
                    // Stepping on once before taking the base gives the matched element itself.
                    buffers_.erase(std::next(it).base());
                    return found;
                }
        }
        return std::vector<std::uint8_t>(size);
    }
    // Takes the buffer over only if it is large enough. A smaller one stays with the caller, which
    // frees it as usual.
    void give(std::vector<std::uint8_t>&& buffer) {
        if (buffer.size() < kSmallest) return;
        std::lock_guard l(mutex_);
        if (buffers_.size() == kKept) buffers_.erase(buffers_.begin());
        buffers_.push_back(std::move(buffer));
    }
    void clear() {
        // Declared before the lock, so it is destroyed after the lock is released. The buffers are
        // thus freed without holding up other threads.
        std::vector<std::vector<std::uint8_t>> gone;
        std::lock_guard l(mutex_);
        gone.swap(buffers_);
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> buffers_;
};

// Built on first use, and the language makes that initialization safe when several threads arrive
// together.
BufferPool& bufferPool() {
    static BufferPool pool;
    return pool;
}

}  // namespace

videoFrame::videoFrame() = default;

videoFrame::~videoFrame() {
    // Only a frame whose last addFieldNoCopy asked for recycling gives its buffer away. If its
    // data has been cleared since, the pool turns the buffer down as too small.
    if (recycle_) bufferPool().give(std::move(data_));
}

// The caller must check the size, because a request over the limit gives an empty vector. It must
// also write every byte it relies on, since a recycled buffer keeps its old contents.
std::vector<std::uint8_t> videoFrame::takeBuffer(std::uint64_t size) {
    if (size > kMaxFrameBytes) return {};
    return bufferPool().take(size);
}

// Frees only what lies in the pool now. A living frame marked for recycling still adds its buffer
// when it dies.
void videoFrame::releaseRecycledBuffers() { bufferPool().clear(); }

bool videoFrame::rowIsAllPixels(FourCC format, std::uint32_t width) {
    const std::uint64_t pitch = rowPitchFor(format, width);
    // kV210 stores groups of 48 pixels in 128 bytes and has no whole-byte pixel size. A row is
    // full when the groups come out even: 1920 is 40 groups, while 1280 leaves 32 pixels over.
    if (format == kV210) return width % 48 == 0;
    const std::uint32_t pixel = pixelPitchFor(format);
    // kQBHD has a pixel size of 1, so at a width of 1920 it would pass the pitch comparison. It
    // needs its own exclusion because its data is a sample, not rows.
    return pixel != 0 && format != kQBHD && pitch == std::uint64_t{pixel} * width;
}

// Takes over geometry, timing and metadata only. No format or data is set, so a fill method has to
// follow before there is an image.
videoFrame::videoFrame(const tVFInfo& info) {
    scale_ = info.timeScale;
    sampleSize_ = info.frameDuration;
    width_ = info.width;
    height_ = info.height;
    interlaceMode_ = info.interlaceMode;
    frameNumber_ = info.frameNumber;
    startFrameNumber_ = info.startFrameNumber;
    hSpacing_ = info.hSpacing;
    vSpacing_ = info.vSpacing;
    trackWidth_ = info.trackWidth;
    preSyncFrame_ = info.preSync != 0;
    displayTime_ = std::int64_t{frameNumber_} * std::int64_t{sampleSize_};  // 64-bit: never wraps
    if (const auto* d = info.metadata.dictionary()) addMetadata(*d);
}

// Makes the marker that ends a stream. It keeps the geometry and timing of the given info but
// drops the metadata and the pre-sync flag.
std::unique_ptr<videoFrame> videoFrame::endOfFile(const tVFInfo& info) {
    tVFInfo plain = info;
    plain.metadata = {};
    plain.preSync = 0;
    auto f = std::make_unique<videoFrame>(plain);
    f->frameNumber_ = 0xFFFFFFFF;
    f->eofFrame_ = true;
    f->completion_ = 0;
    // Frame number -1 times the duration: one frame before the start.
    f->displayTime_ = -std::int64_t{f->sampleSize_};
    return f;
}

// Returns false so that callers can record the reason and leave in one statement. A later success
// does not clear the message, so it means something only right after a failure.
bool videoFrame::fail(std::string why) {
    lastError_ = std::move(why);
    return false;
}

// Tests the size first, then the pitch against the bytes the caller needs per row, then the stored
// data against all rows. The product of two 32-bit values is taken in 64 bits, so it cannot wrap
// and let short data through.
bool videoFrame::checkGeometry(std::uint64_t rowBytes, const char* what) {
    const std::uint64_t need = std::uint64_t{rowPitch_} * height_;
    if (width_ == 0 || height_ == 0)
        return fail(std::string(what) + ": the frame has no size");
    if (rowPitch_ < rowBytes)
        return fail(std::string(what) + ": row pitch " + std::to_string(rowPitch_) + " is below the " +
                    std::to_string(rowBytes) + " bytes a row of " + fourCCText(frameFourCC_) + " needs");
    if (data_.size() < need)
        return fail(std::string(what) + ": " + std::to_string(data_.size()) + " bytes of data, " +
                    std::to_string(need) + " needed");
    return true;
}

void videoFrame::setAspectRatio(std::uint32_t h, std::uint32_t v, std::uint32_t track) {
    hSpacing_ = h;
    vSpacing_ = v;
    trackWidth_ = track;
}

// Zero means that the format has no pixel size listed here, as for kV210. rowIsAllPixels depends
// on that to answer false.
std::uint32_t videoFrame::pixelPitchFor(FourCC format) {
    switch (format) {
    case k2vuy: return 2;
    case kBGRA:
    case kYU64:
    case kDPX0: return 4;
    case kRG48: return 6;
    case kB64a: return 8;
    case kQBHD: return 1;
    default: return 0;
    }
}

// Gives the bytes from one row to the next, normally with the width padded to a multiple of 16.
// kRaw is packed without padding, and an unlisted format counts as one byte per pixel.
std::uint64_t videoFrame::rowPitchFor(FourCC format, std::uint32_t width) {
    const std::uint64_t w16 = roundUp16(width);
    switch (format) {
    case k2vuy:
    case kQuor: return 2 * w16;
    case kBGRA:
    case kYU64:
    case kV216:
    case kDPX0:
    case kR210: return 4 * w16;
    case kRG48: return 6 * w16;
    case kB64a: return 8 * w16;
    case kR4fl: return 16 * w16;
    case kRaw: return 3 * std::uint64_t{width};
    // Adding 47 rounds up to whole groups: 1280 pixels give 1327 / 48 = 27 groups, or 3456 bytes.
    case kV210: return 128 * ((std::uint64_t{width} + 47) / 48);
    default: return w16;
    }
}

// More than a query: it also makes this the frame's format and sets the row pitch, and other
// methods call it for that effect. The result may exceed the frame limit, so callers must compare
// before allocating.
std::uint64_t videoFrame::bufferSizeFor(FourCC format) {
    if (format == kV216) format = kYU64;
    const std::uint64_t pitch = rowPitchFor(format, width_);
    frameFourCC_ = format;
    // The stored pitch is capped at 32 bits, while the returned size uses the full value. An
    // oversized frame therefore still shows its true size to the limit checks.
    rowPitch_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(pitch, std::numeric_limits<std::uint32_t>::max()));
    if (format == kQBHD) return 0;
    return pitch * height_;
}

// Replaces the data with zeros for the given format. Nothing is returned, so a frame that is too
// large shows only as empty data and a stored message.
void videoFrame::setPixelFormat(FourCC format) {
    const std::uint64_t size = bufferSizeFor(format);
    data_.clear();
    if (size == 0) return;
    if (size > kMaxFrameBytes) {
        fail("frame too large");
        return;
    }
    data_.assign(size, 0);
}

// Starts from all zeros and paints only the bytes that are not zero in black. Formats without a
// case below stay zeroed, and the call still succeeds.
bool videoFrame::blackFrameof(FourCC format) {
    data_.clear();
    emptyFrame_ = true;
    const std::uint64_t size = bufferSizeFor(format);
    if (size == 0) return true;
    if (size > kMaxFrameBytes) return fail("frame too large");
    data_.assign(size, 0);
    // Paint the first row, then copy it into every other row.
    std::uint8_t* row = data_.data();
    const std::uint64_t pitch = rowPitch_;
    std::uint64_t painted = 0;
    switch (frameFourCC_) {  // "v216" has become "YU64"
    case k2vuy:
        // Capped at the pitch, so painting cannot run into the next row.
        painted = std::min<std::uint64_t>(std::max<std::uint64_t>(2 * std::uint64_t{width_}, 2), pitch);
        for (std::uint64_t i = 0; i < painted; i += 2) row[i] = 0x7F;
        break;
    case kBGRA:
        painted = std::min<std::uint64_t>(4 * std::uint64_t{width_}, pitch);
        for (std::uint64_t i = 3; i < painted; i += 4) row[i] = 0xFF;
        break;
    case kYU64:
        painted = std::min<std::uint64_t>(4 * std::uint64_t{width_}, pitch);
        // The step is one 4-byte pixel. Together the two bytes read as 0x7FFF0000 in a
        // little-endian word.
        for (std::uint64_t i = 2; i + 1 < painted; i += 4) row[i] = 0xFF, row[i + 1] = 0x7F;
        break;
    case kB64a:
        painted = std::min<std::uint64_t>(8 * std::uint64_t{width_}, pitch);
        for (std::uint64_t i = 0; i + 1 < painted; i += 8) row[i] = row[i + 1] = 0xFF;
        break;
    default: return true;
    }
    // Only the painted bytes are copied, because the padding behind them is zero already.
    for (std::uint64_t r = 1; r < height_; ++r) std::memcpy(row + r * pitch, row, painted);
    return true;
}

bool videoFrame::blackFrameof(FourCC format, std::uint32_t, std::uint32_t) {
    data_.clear();
    const std::uint64_t size = bufferSizeFor(format);
    if (size > kMaxFrameBytes) return fail("frame too large");
    data_.assign(size, 0);
    return true;
}

// Changes the description of the frame, not its data: nothing is resized or moved. If a format is
// set, the pitch is worked out again for the new width.
void videoFrame::setWidth(std::uint32_t width, std::uint32_t height, bool interlace) {
    width_ = width;
    if (frameFourCC_ != 0) {
        std::uint64_t pitch;
        // These formats get a pitch without padding, unlike in rowPitchFor: 1918 pixels of k2vuy
        // give 3836 here, not 3840. The new pitch is thus never larger than the padded one for the
        // same width.
        switch (frameFourCC_) {
        case k2vuy: pitch = 2 * std::uint64_t{width}; break;
        case kBGRA:
        case kYU64: pitch = 4 * std::uint64_t{width}; break;
        case kRG48: pitch = 6 * std::uint64_t{width}; break;
        case kB64a: pitch = 8 * std::uint64_t{width}; break;
        // Every other format keeps the pitch of its own layout, never one beyond its data.
        default: pitch = rowPitchFor(frameFourCC_, width); break;
        }
        rowPitch_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(pitch, std::numeric_limits<std::uint32_t>::max()));
    }
    height_ = height;
    interlaceMode_ = interlace ? 1 : 0;
    // A single field's size becomes the frame's.
    if ((width == 1920 && height == 540) || (width == 1280 && height == 360) || (width == 720 && height <= 288)) {
        // Overrides the caller's interlace flag. For example, 720x240 becomes an interlaced
        // 720x480.
        height_ = 2 * height;
        interlaceMode_ = 1;
    }
}

// Turns a rate into an integer scale and duration, from the most general rule to the most
// specific, each overriding the one before. The fields are written only at the end, so a refused
// rate leaves the old timing in place.
bool videoFrame::setTimeScale(double rate) {
    // Written as a negation so that NaN is refused as well. The upper limit keeps 1000 times the
    // rate within 32 bits for the conversion below.
    if (!(rate > 0) || !std::isfinite(rate) || rate * 1000 > std::numeric_limits<std::uint32_t>::max())
        return fail("frame rate must be positive and finite");
    std::uint32_t scale = static_cast<std::uint32_t>(1000 * rate);
    std::uint32_t duration = 1000;
    // A scale of 600 serves rates that divide it evenly: 12 gives exactly 50, while 48 gives 12.5
    // and keeps 48000/1000.
    const double perSixHundred = 600.0 / rate;
    const float whole = std::round(static_cast<float>(perSixHundred));
    if (whole >= 1 && perSixHundred == static_cast<double>(whole)) {
        scale = 600;
        duration = static_cast<std::uint32_t>(whole);
    }
    struct Range {
        double low, high;
        std::uint32_t scale, duration;
    };
    // Narrow windows catch decimal spellings such as 29.97 and map them to the exact fraction,
    // here 30000/1001. The entries with equal bounds turn 600/24 into the simpler 25/1.
    static constexpr Range kRanges[] = {
        {23.975, 23.98, 24000, 1001}, {29.96, 29.98, 30000, 1001}, {59.94, 59.98, 60000, 1001},
        {60, 60, 60, 1},              {50, 50, 50, 1},             {30, 30, 30, 1},
        {25, 25, 25, 1},
    };
    for (const Range& r : kRanges) {
        if (rate >= r.low && rate <= r.high) {
            scale = r.scale;
            duration = r.duration;
        }
    }
    // Kept apart from the table because its lower bound is excluded. A rate of exactly 23.98 must
    // stay with 24000/1001.
    if (rate > 23.98 && rate <= 24.01) scale = 24, duration = 1;
    scale_ = scale;
    sampleSize_ = duration;
    return true;
}

// Rounds to the nearest whole number of frames per second, so 30000/1001 gives 30. A zero duration
// gives 0 instead of a division by zero.
std::uint32_t videoFrame::timeBaseFromRate() const {
    if (sampleSize_ == 0) return 0;
    return static_cast<std::uint32_t>(std::lround(static_cast<float>(scale_) / static_cast<float>(sampleSize_)));
}

// Where the value goes depends on what is there. Empty metadata gets a new clipMetadata
// dictionary, metadata with a GUID at its top level gets TIMB beside it, and anything else has it
// merged into clipMetadata.
void videoFrame::setTimeBase(std::uint32_t base) {
    auto* meta = metaData_.dictionary();
    if (!meta || meta->empty()) {
        metaData_ = qb::Dictionary{{"clipMetadata", qb::Dictionary{{"TIMB", base}}}};
        return;
    }
    if (meta->count("GUID")) {
        (*meta)["TIMB"] = base;
        return;
    }
    qb::Dictionary clip;
    // The old entries are copied first, so that setting the time base keeps values such as CAMR. A
    // clipMetadata that is not a dictionary is replaced.
    if (const auto* old = metaData_.find("clipMetadata"); old && old->dictionary()) clip = *old->dictionary();
    clip["TIMB"] = base;
    (*meta)["clipMetadata"] = std::move(clip);
}

// Merges at the top level, and a new value replaces an old one with the same key. Metadata that is
// not a dictionary is replaced as a whole.
void videoFrame::addMetadata(const qb::Dictionary& entries) {
    auto* meta = metaData_.dictionary();
    if (!meta) {
        metaData_ = entries;
        return;
    }
    for (const auto& [k, v] : entries) (*meta)[k] = v;
}

// Merges one level down, inside clipMetadata, with new values winning. Other top-level entries are
// left alone.
void videoFrame::addQBHDMetadata(const qb::Dictionary& entries) {
    auto* meta = metaData_.dictionary();
    if (!meta) {
        metaData_ = qb::Dictionary{{"clipMetadata", entries}};
        return;
    }
    auto it = meta->find("clipMetadata");
    if (it != meta->end() && it->second.dictionary()) {
        for (const auto& [k, v] : entries) (*it->second.dictionary())[k] = v;
    } else {
        (*meta)["clipMetadata"] = entries;
    }
}

void videoFrame::getInfo(tVFInfo& info, bool withMetadata) const {
    info.frameNumber = frameNumber_;
    info.startFrameNumber = startFrameNumber_;
    info.timeScale = scale_;
    info.frameDuration = sampleSize_;
    info.width = width_;
    info.height = height_;
    info.interlaceMode = interlaceMode_;
    info.preSync = preSyncFrame_ ? 1 : 0;
    info.hSpacing = hSpacing_;
    info.vSpacing = vSpacing_;
    info.trackWidth = trackWidth_;
    info.secondFieldOffset = secondFieldOffset_;
    // Writes a null value when metadata is not wanted, so the caller's struct cannot keep entries
    // from an earlier frame.
    info.metadata = withMetadata && metaData_.dictionary() ? metaData_ : qb::Value();
}

bool videoFrame::addSecondField(std::span<const std::uint8_t> data) {
    // The first field's size becomes a 32-bit offset, so it must fit. The 4 extra bytes are the
    // trailer added below.
    if (data_.size() > std::numeric_limits<std::uint32_t>::max() || data_.size() + data.size() + 4 > kMaxFrameBytes)
        return fail("second field too large");
    secondFieldOffset_ = static_cast<std::uint32_t>(data_.size());
    data_.insert(data_.end(), data.begin(), data.end());
    if (!data_.empty()) {
        // The offset is also stored as the last four bytes, in the machine's byte order. Two
        // fields of 8 bytes therefore give 20 bytes that end with the value 8.
        std::uint8_t offset[4];
        std::memcpy(offset, &secondFieldOffset_, 4);
        data_.insert(data_.end(), offset, offset + 4);
    }
    return true;
}

bool videoFrame::addField(std::span<const std::uint8_t> data, FourCC format, std::int32_t rowPitch,
                          bool interlaceSource) {
    // Widened before taking the absolute value, because the most negative 32-bit number has no
    // positive counterpart in 32 bits.
    const std::uint64_t pitch = static_cast<std::uint64_t>(std::abs(std::int64_t{rowPitch}));
    if (data.size() > kMaxFrameBytes) return fail("field too large");
    rowPitch_ = static_cast<std::uint32_t>(pitch);
    frameFourCC_ = format;
    emptyFrame_ = false;
    // Data already present means that this is the second field, which is appended as it comes.
    if (!data_.empty()) return addSecondField(data);
    const std::uint64_t full = pitch * height_;
    // Only capacity is reserved here. A short kDPX0 field gets room for the full frame, but its
    // size stays that of the data.
    data_.reserve(format == kDPX0 && data.size() < full && full <= kMaxFrameBytes ? full : data.size());
    data_.assign(data.begin(), data.end());
    if (rowPitch < 0 && pitch > 0) {
        // Rows arrived bottom-up: exchange first with last and so on.
        const std::uint64_t rows = data_.size() / pitch;
        std::vector<std::uint8_t> tmp(pitch);
        for (std::uint64_t a = 0, b = rows ? rows - 1 : 0; a < b; ++a, --b) {
            std::memcpy(tmp.data(), &data_[a * pitch], pitch);
            std::memcpy(&data_[a * pitch], &data_[b * pitch], pitch);
            std::memcpy(&data_[b * pitch], tmp.data(), pitch);
        }
    }
    // True means the frame is complete. False after a first interlaced field means that the second
    // is still to come, though a failure also returns false.
    return interlaceSource || interlaceMode_ == 0;
}

bool videoFrame::addFieldFixPitch(std::span<const std::uint8_t> data, FourCC format, bool fixPitch) {
    if (data.size() > kMaxFrameBytes) return fail("field too large");
    bufferSizeFor(format);
    emptyFrame_ = false;
    if (!data_.empty()) return addSecondField(data);
    // Trusts the data over the format's padded pitch. For 1918x1080 k2vuy without padding,
    // 4,142,880 / 1080 gives 3836 in place of 3840.
    if (height_ != 0 && fixPitch && data.size() / height_ != rowPitch_)
        rowPitch_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(data.size() / height_, std::numeric_limits<std::uint32_t>::max()));
    data_.assign(data.begin(), data.end());
    return true;
}

// Only kDPX0 is handled here, and it replaces the old data instead of adding a second field. Its
// words are reversed when the flag is false and kept when it is true.
bool videoFrame::addFieldSwapBytes(std::span<const std::uint8_t> data, FourCC format, bool swapBytes) {
    if (format != kDPX0) return addFieldFixPitch(data, format, true);
    if (data.size() > kMaxFrameBytes) return fail("field too large");
    const std::uint64_t full = bufferSizeFor(kDPX0);
    emptyFrame_ = false;
    data_.clear();
    data_.reserve(std::max<std::uint64_t>(std::min(full, kMaxFrameBytes), data.size()));
    data_.assign(data.begin(), data.end());
    if (!swapBytes) {
        // Only whole words that the data holds are reversed.
        const std::uint64_t rowWords = width_, pitch = rowPitch_;
        for (std::uint64_t r = 0; r < height_; ++r) {
            const std::uint64_t start = r * pitch;
            // Must come before the subtraction below, which would wrap if the row started beyond
            // short data.
            if (start >= data_.size()) break;
            const std::uint64_t words = std::min(rowWords, (data_.size() - start) / 4);
            for (std::uint64_t i = 0; i < words; ++i) {
                std::uint32_t w;
                std::memcpy(&w, &data_[start + 4 * i], 4);
                w = byteSwap32(w);
                std::memcpy(&data_[start + 4 * i], &w, 4);
            }
        }
    }
    return true;
}

// Takes ownership of the vector and drops the data held before. The size is not compared with the
// geometry, and the recycle choice replaces any earlier one.
bool videoFrame::addFieldNoCopy(std::vector<std::uint8_t>&& data, FourCC format, bool recycle) {
    bufferSizeFor(format);
    emptyFrame_ = false;
    recycle_ = recycle;
    data_ = std::move(data);
    return true;
}

bool videoFrame::addFieldFromFile(std::FILE* file, FourCC format, std::uint32_t rowPitch, std::uint64_t size) {
    if (!file) return fail("no file");
    if (size > kMaxFrameBytes) return fail("frame too large");
    // Read into a local buffer first, so a file that ends early leaves the frame's format, pitch
    // and data as they were.
    std::vector<std::uint8_t> bytes(size);
    if (size && std::fread(bytes.data(), 1, size, file) != size) return fail("the file ended before the frame");
    rowPitch_ = rowPitch;
    frameFourCC_ = format;
    data_ = std::move(bytes);
    return true;
}

std::uint64_t videoFrame::dataSize() const {
    if (!secondField_) return data_.size();
    // Includes the 4-byte offset trailer: 20 bytes with the second field at 8 give 12. The
    // comparison keeps the subtraction from wrapping when the data is shorter than the offset.
    return secondFieldOffset_ <= data_.size() ? data_.size() - secondFieldOffset_ : 0;
}

// Copies from the start of all data, whichever field is selected. The overload with an offset
// follows the selected field.
bool videoFrame::getImageBytes(void* dst, std::uint64_t length) const {
    if (length > data_.size()) return false;
    if (length) std::memcpy(dst, data_.data(), length);
    return true;
}

bool videoFrame::getImageBytes(void* dst, std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t start = offset + (secondField_ ? secondFieldOffset_ : 0);
    // The first test catches a sum that wrapped. Comparing the length with what remains, instead
    // of adding it to the start, avoids a second overflow.
    if (start < offset || start > data_.size() || length > data_.size() - start) return false;
    if (length) std::memcpy(dst, data_.data() + start, length);
    return true;
}

// The destination must have room for a full row pitch, padding included. Rows are counted from the
// start of the data, and a row that is only partly present is refused.
bool videoFrame::getImageRow(void* dst, std::uint32_t row) const {
    const std::uint64_t start = std::uint64_t{row} * rowPitch_;
    if (start > data_.size() || rowPitch_ > data_.size() - start) return false;
    std::memcpy(dst, data_.data() + start, rowPitch_);
    return true;
}

void videoFrame::setImageDescription(std::span<const std::uint8_t> description, std::uint32_t flags,
                                     std::int64_t offset) {
    imageDescription_.assign(description.begin(), description.end());
    mediaSampleFlags_ = flags;
    sampleOffset_ = offset;
}

// Overwrites the GUID inside the stored sample, so its length does not change. Asking for 16 bytes
// refuses a shorter chunk, which the copy would overrun.
bool videoFrame::setGUID(std::span<const std::uint8_t, 16> guid) {
    std::uint64_t offset = 0;
    if (!findSampleChunk(data_, fourCC("GUID"), 16, offset)) return fail("the sample has no GUID chunk");
    std::memcpy(&data_[offset], guid.data(), 16);
    return true;
}

bool videoFrame::writeToFile(const std::filesystem::path& path) {
    // Follow symbolic links (a bounded number of hops) so that the link stays a link and its
    // target is replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    // The loop ends at the first path that is not a link, including one that does not exist yet. A
    // dangling link thus leads to its target being created.
    for (int hops = 0; std::filesystem::is_symlink(target, ec); ++hops) {
        if (hops == 40) return fail("too many symbolic links");
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) return false;
        // A relative link is resolved from the directory that holds the link, not from the working
        // directory.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return qb::writeFileAtomically(target, data_, ec) || fail("cannot write " + target.string() + ": " + ec.message());
}

std::optional<RgbaImage> videoFrame::thumbnail() const {
    if (frameFourCC_ != kBGRA) return std::nullopt;
    const std::uint64_t need = std::uint64_t{rowPitch_} * height_;
    // These checks make the unchecked indexing below valid: every row holds its full width and
    // every row is present.
    if (rowPitch_ < 4 * std::uint64_t{width_} || data_.size() < need) return std::nullopt;
    RgbaImage img;
    // Rounds down, so up to seven columns and rows at the edges are left out. 1920x1080 gives
    // 240x135, and a side below 8 gives an empty image.
    img.width = width_ / 8;
    img.height = height_ / 8;
    img.pixels.resize(std::uint64_t{img.width} * img.height * 4);
    // Each thumbnail pixel is the mean of its 8 × 8 block.
    for (std::uint32_t ty = 0; ty < img.height; ++ty) {
        for (std::uint32_t tx = 0; tx < img.width; ++tx) {
            std::uint32_t sum[3] = {0, 0, 0};
            for (std::uint32_t y = 0; y < 8; ++y) {
                const std::uint8_t* p = &data_[(std::uint64_t{ty} * 8 + y) * rowPitch_ + std::uint64_t{tx} * 32];
                // Reads blue, green, red and sums them as red, green, blue. A block adds up to at
                // most 64 * 255 = 16320, well within 32 bits.
                for (std::uint32_t x = 0; x < 8; ++x, p += 4) sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
            }
            std::uint8_t* o = &img.pixels[(std::uint64_t{ty} * img.width + tx) * 4];
            // Adding half the divisor rounds to the nearest value: a sum of 100 gives 132 / 64 =
            // 2, where plain division would give 1.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + 32) / 64);
            // The result is always opaque, because the source's fourth byte is not read.
            o[3] = 255;
        }
    }
    return img;
}

std::optional<RgbaImage> videoFrame::thumbnail(std::uint32_t, std::uint32_t, bool) const { return std::nullopt; }

}  // namespace qb::runtime
