/*
 * Keeps one picture as a pixel pointer plus the size, colour space and bit depth that describe it.
 * A record starts invalid; setThin, setDeep or deepCopy makes it valid, and the accessors for
 * those fields refuse until then. Ownership follows from valid_ and thin_ together: the destructor
 * frees the buffer only of a valid record that is not thin. The datum count is bounded once, when
 * a record is set up, and byteLength derives later copy sizes from it and the depth.
 */
#include "libs/display/Image.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qb::display {

namespace {

bool isKnownDepth(BitDepth depth) {
  return depth == 8 || depth == 10 || depth == 12 || depth == 16;
}

// Gives null instead of throwing when memory runs out, so callers can return false. The bytes are
// uninitialised and must be released with delete[].
std::uint8_t* allocateBytes(std::uint64_t bytes) {
  return new (std::nothrow) std::uint8_t[bytes];
}

}  // namespace

// Counts colour channels only; datumCountFor adds the additional ones. A null pointer returns true
// before the code is looked at.
bool getNumberOfColorChannelsInColorSpace(ColorSpace colorSpace, std::uint32_t* channels) {
  if (channels == nullptr) return true;
  switch (static_cast<std::uint32_t>(colorSpace)) {
    case 1: case 9: *channels = 1; return true;
    case 2: case 3: case 4: case 5: case 6: case 7: *channels = 3; return true;
    case 8: *channels = 4; return true;
    case 10: *channels = 2; return true;
    default: *channels = 0; return false;
  }
}

Image::Image() = default;

Image::~Image() {
  if (valid_ && !thin_) delete[] pixels_;
}

// An unknown depth writes 0 as well as returning false, so byteLength of an empty record is 0.
bool Image::getDatumSizeForBitDepth(BitDepth bitDepth, std::uint32_t* size) {
  std::uint32_t s = 0;
  if (bitDepth == 8) s = 1;
  else if (bitDepth == 10 || bitDepth == 12 || bitDepth == 16) s = 2;
  if (size != nullptr) *size = s;
  return s != 0;
}

bool Image::bitDepthsShareDatumSize(BitDepth a, BitDepth b) {
  std::uint32_t sa = 0;
  std::uint32_t sb = 0;
  return getDatumSizeForBitDepth(a, &sa) && getDatumSizeForBitDepth(b, &sb) && sa == sb;
}

std::uint64_t Image::datumCountFor(std::uint32_t width, std::uint32_t height,
                                   ColorSpace colorSpace, std::uint32_t additionalChannels) {
  std::uint32_t colour = 0;
  if (!getNumberOfColorChannelsInColorSpace(colorSpace, &colour)) return 0;
  // 64-bit product: width × height × channels wraps 32 bits on large pictures.
  const std::uint64_t channels = std::uint64_t{colour} + additionalChannels;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (channels == 0 || pixels == 0) return 0;
  // Dividing the limit keeps the test itself from overflowing. With 3 channels it is 2147483648 /
  // 3 = 715827882 pixels, so 1920 × 1080 = 2073600 passes and gives 6220800 datums.
  if (pixels > kMaxDatumCount / channels) return 0;
  return pixels * channels;
}

std::uint64_t Image::byteLength() const {
  std::uint32_t size = 0;
  getDatumSizeForBitDepth(bitDepth_, &size);
  return datumCount_ * size;
}

// Drops the pointer without freeing it, so it must not run on a record that owns its pixels.
// valid_, thin_ and inverted_ keep their values.
void Image::clear() {
  pixels_ = nullptr;
  width_ = height_ = additionalChannels_ = 0;
  datumCount_ = 0;
  bitDepth_ = BitDepth{};
  colorSpace_ = ColorSpace{};
  number_ = 0;
  creationTime_[0] = creationTime_[1] = 0;
  bayerPhase_ = kNoBayerPhase;
}

bool Image::setThin(void* pixels, std::uint32_t width, std::uint32_t height,
                    ColorSpace colorSpace, BitDepth bitDepth,
                    std::uint32_t additionalChannels) {
  // An owned buffer would leak if its pointer were overwritten, so only an invalid or borrowing
  // record may be re-pointed.
  if (valid_ && !thin_) return false;
  clear();
  // A cleared record describes nothing, so it no longer claims to be valid.
  valid_ = false;
  // A failure from here on leaves the record empty, even if it described a borrowed picture
  // before.
  if (pixels == nullptr || colorSpace == 0 || width == 0 || height == 0 ||
      !isKnownDepth(bitDepth))
    return false;
  const std::uint64_t count = datumCountFor(width, height, colorSpace, additionalChannels);
  if (count == 0) return false;
  adopt(static_cast<std::uint8_t*>(pixels), true, width, height, colorSpace, bitDepth,
        additionalChannels, count);
  return true;
}

bool Image::setDeep(const void* pixels, std::uint32_t width, std::uint32_t height,
                    ColorSpace colorSpace, BitDepth bitDepth,
                    std::uint32_t additionalChannels) {
  // Unlike setThin, this refuses a thin record too, and a failed call changes nothing.
  if (valid_ || colorSpace == 0 || width == 0 || height == 0 || !isKnownDepth(bitDepth))
    return false;
  const std::uint64_t count = datumCountFor(width, height, colorSpace, additionalChannels);
  if (count == 0) return false;
  std::uint32_t datumSize = 0;
  getDatumSizeForBitDepth(bitDepth, &datumSize);
  const std::uint64_t bytes = count * datumSize;
  std::uint8_t* buffer = allocateBytes(bytes);
  if (buffer == nullptr) return false;
  // A null source gives a zero-filled picture. Otherwise the source must hold all these bytes,
  // packed without row padding.
  if (pixels != nullptr) std::memcpy(buffer, pixels, bytes);
  else std::memset(buffer, 0, bytes);
  adopt(buffer, false, width, height, colorSpace, bitDepth, additionalChannels, count);
  return true;
}

void Image::adopt(std::uint8_t* pixels, bool thin, std::uint32_t width, std::uint32_t height,
                  ColorSpace colorSpace, BitDepth bitDepth, std::uint32_t additionalChannels,
                  std::uint64_t datumCount) {
  pixels_ = pixels;
  thin_ = thin;
  width_ = width;
  height_ = height;
  colorSpace_ = colorSpace;
  additionalChannels_ = additionalChannels;
  bitDepth_ = bitDepth;
  datumCount_ = datumCount;
  valid_ = true;
}

bool Image::fill(const void* pixels, std::uint32_t width, std::uint32_t height,
                 ColorSpace colorSpace, BitDepth bitDepth, std::uint32_t additionalChannels) {
  if (!valid_ || pixels == nullptr) return false;
  if (width != width_ || height != height_ || colorSpace != colorSpace_ ||
      additionalChannels != additionalChannels_)
    return false;
  // The depth may change only within one datum size, so the byte length still holds: 10 to 12
  // passes, 8 to 10 does not.
  if (!isKnownDepth(bitDepth) || !bitDepthsShareDatumSize(bitDepth, bitDepth_)) return false;
  // memmove allows a source that overlaps this buffer, such as a pointer obtained from
  // getPixelsPtr.
  std::memmove(pixels_, pixels, byteLength());
  bitDepth_ = bitDepth;
  return true;
}

// Resets an invalid record and leaves it invalid, so a setter must still follow. Refusing a valid
// one keeps its buffer from being lost.
bool Image::init() {
  if (valid_) return false;
  width_ = height_ = additionalChannels_ = 0;
  datumCount_ = 0;
  colorSpace_ = ColorSpace{};
  bitDepth_ = BitDepth{};
  return true;
}

bool Image::getWidth(std::uint32_t* width) {
  if (!valid_ || width == nullptr) return false;
  *width = width_;
  return true;
}

bool Image::getHeight(std::uint32_t* height) {
  if (!valid_ || height == nullptr) return false;
  *height = height_;
  return true;
}

bool Image::getColorSpace(ColorSpace* colorSpace) {
  if (!valid_ || colorSpace == nullptr) return false;
  *colorSpace = colorSpace_;
  return true;
}

bool Image::getNumAC(std::uint32_t* additionalChannels) {
  if (!valid_ || additionalChannels == nullptr) return false;
  *additionalChannels = additionalChannels_;
  return true;
}

// Relabels the datums without touching their values: going from 10 to 16 does not rescale them,
// whereas maximize does.
bool Image::setBitDepth(BitDepth bitDepth) {
  if (!valid_ || !isKnownDepth(bitDepth) || !bitDepthsShareDatumSize(bitDepth, bitDepth_))
    return false;
  bitDepth_ = bitDepth;
  return true;
}

bool Image::getBitDepth(BitDepth* bitDepth) {
  if (!valid_ || bitDepth == nullptr) return false;
  *bitDepth = bitDepth_;
  return true;
}

// Hands out the record's own buffer, so the caller must not free it and an owning record's
// destructor ends its life. The count is in datums, not bytes.
bool Image::getPixelsPtr(void** out, unsigned long* datumCount) {
  if (!valid_ || out == nullptr) return false;
  *out = pixels_;
  if (datumCount != nullptr) *datumCount = datumCount_;
  return true;
}

bool Image::getPixelsBuf(void** out, unsigned long* datumCount) {
  // *out must be null on entry, which keeps the call from overwriting a buffer the caller still
  // holds.
  if (!valid_ || out == nullptr || *out != nullptr) return false;
  const std::uint64_t bytes = byteLength();
  std::uint8_t* buffer = allocateBytes(bytes);
  if (buffer == nullptr) return false;
  std::memcpy(buffer, pixels_, bytes);
  *out = buffer;
  if (datumCount != nullptr) *datumCount = datumCount_;
  return true;
}

bool Image::getPixels(void** out, std::uint32_t firstRow, std::uint32_t firstColumn,
                      std::uint32_t lastRow, std::uint32_t lastColumn,
                      unsigned long* datumCount) {
  if (!valid_ || out == nullptr || *out != nullptr) return false;
  // The last indexes are inclusive, so they must stay below the size. A rectangle of a single row
  // or column is refused.
  if (lastRow >= height_ || lastColumn >= width_ || firstRow >= lastRow ||
      firstColumn >= lastColumn)
    return false;
  if (firstRow == 0 && firstColumn == 0 && lastRow == height_ - 1 && lastColumn == width_ - 1)
    return getPixelsBuf(out, datumCount);
  std::uint32_t datumSize = 0;
  getDatumSizeForBitDepth(bitDepth_, &datumSize);
  // Recovers colour plus additional channels from the stored count. A valid record has no zero
  // size, so the division is defined and exact.
  const std::uint64_t channels = datumCount_ / (std::uint64_t{width_} * height_);
  const std::uint64_t pixelBytes = channels * datumSize;
  // Both ends count, so rows 2 to 5 make 4 rows. Columns 1 to 3 with 3 one-byte channels make a
  // run of 9 bytes.
  const std::uint64_t rows = lastRow - firstRow + 1;
  const std::uint64_t runBytes = std::uint64_t{lastColumn - firstColumn + 1} * pixelBytes;
  std::uint8_t* buffer = allocateBytes(rows * runBytes);
  if (buffer == nullptr) return false;
  const std::uint64_t rowBytes = width_ * pixelBytes;
  for (std::uint64_t r = 0; r < rows; ++r)
    std::memcpy(buffer + r * runBytes,
                pixels_ + (firstRow + r) * rowBytes + firstColumn * pixelBytes, runBytes);
  *out = buffer;
  if (datumCount != nullptr) *datumCount = rows * runBytes / datumSize;
  return true;
}

bool Image::getPixels(void** out, double top, double left, double bottom, double right,
                      unsigned long* datumCount) {
  auto inUnit = [](double v) { return v >= 0.0 && v <= 1.0; };
  if (!inUnit(top) || !inUnit(left) || !inUnit(bottom) || !inUnit(right) || top >= bottom ||
      left >= right)
    return false;
  // Fail on an invalid record before its zero sizes feed the arithmetic below.
  if (!valid_) return false;
  // Adding 0.5 rounds to nearest. Last edges scale by size minus one because they are inclusive:
  // at height 100, 0.25 to 0.5 gives rows 25 to 50. A top that rounds up to the height is refused
  // by the overload.
  const auto firstRow = static_cast<std::uint32_t>(height_ * top + 0.5);
  const auto firstColumn = static_cast<std::uint32_t>(width_ * left + 0.5);
  const auto lastRow = static_cast<std::uint32_t>((height_ - 1) * bottom + 0.5);
  const auto lastColumn = static_cast<std::uint32_t>((width_ - 1) * right + 0.5);
  return getPixels(out, firstRow, firstColumn, lastRow, lastColumn, datumCount);
}

bool Image::freePixelsBuf(void** buffer) {
  // The record must hold a known depth, so an empty one refuses and the buffer stays with the
  // caller.
  if (buffer == nullptr || *buffer == nullptr || !isKnownDepth(bitDepth_)) return false;
  delete[] static_cast<std::uint8_t*>(*buffer);
  *buffer = nullptr;
  return true;
}

bool Image::deepCopy(Image* source) {
  if (valid_ || source == nullptr || !source->isValid()) return false;
  void* copy = nullptr;
  if (!source->getPixelsBuf(&copy)) return false;
  // Takes over the new buffer, so the copy owns its pixels even when the source is thin. Number,
  // creation time, Bayer phase and inversion are not carried over.
  pixels_ = static_cast<std::uint8_t*>(copy);
  colorSpace_ = source->colorSpace_;
  width_ = source->width_;
  height_ = source->height_;
  bitDepth_ = source->bitDepth_;
  additionalChannels_ = source->additionalChannels_;
  datumCount_ = source->datumCount_;
  thin_ = false;
  valid_ = true;
  return true;
}

bool Image::blackDeepCopy(Image* source) {
  if (!deepCopy(source)) return false;
  std::memset(pixels_, 0, byteLength());
  return true;
}

bool Image::convertDatumLengthToByteLength(unsigned long datumLength,
                                           unsigned long* byteLength) {
  if (!valid_ || byteLength == nullptr) return false;
  *byteLength = bitDepth_ == 8 ? datumLength : datumLength * 2;
  return true;
}

bool Image::maximize() {
  if (!valid_) return false;
  if (bitDepth_ == 8 || bitDepth_ == 16) return true;
  std::uint32_t colour = 0;
  if (!getNumberOfColorChannelsInColorSpace(colorSpace_, &colour)) return false;
  // Moves the top significant bit to bit 15: 1023 << 6 is 65472 and 4095 << 4 is 65520. The shift
  // works in place, so borrowed pixels change for their owner too. Depth then becomes 16, which
  // makes a second call do nothing.
  const unsigned shift = bitDepth_ == 10 ? 6 : 4;
  auto* data = reinterpret_cast<std::uint16_t*>(pixels_);
  for (std::uint64_t i = 0; i < datumCount_; ++i)
    data[i] = static_cast<std::uint16_t>(data[i] << shift);
  bitDepth_ = static_cast<BitDepth>(16);
  return true;
}

bool Image::setNumber(std::uint32_t number) {
  if (!valid_) return false;
  number_ = number;
  return true;
}

bool Image::getNumber(std::uint32_t* number) {
  // A null output still succeeds, so the result then tells only whether the record is valid. The
  // Bayer phase, creation time and byte length getters do the same.
  if (!valid_) return false;
  if (number != nullptr) *number = number_;
  return true;
}

bool Image::setBayerPhase(BayerPhase phase) {
  if (!valid_ || phase < -1 || phase > 3) return false;
  bayerPhase_ = phase;
  return true;
}

bool Image::getBayerPhase(BayerPhase* phase) {
  if (!valid_) return false;
  if (phase != nullptr) *phase = bayerPhase_;
  return true;
}

bool Image::setCreationTime(std::uint32_t high, std::uint32_t low) {
  if (!valid_) return false;
  creationTime_[0] = high;
  creationTime_[1] = low;
  return true;
}

bool Image::getCreationTime(std::uint32_t* high, std::uint32_t* low) {
  if (!valid_) return false;
  if (high != nullptr) *high = creationTime_[0];
  if (low != nullptr) *low = creationTime_[1];
  return true;
}

bool Image::getPixelsBufByteLen(unsigned long* byteLength) {
  if (!valid_) return false;
  if (byteLength != nullptr) *byteLength = this->byteLength();
  return true;
}

bool Image::getTotalObjectByteLen(unsigned long* byteLength) {
  if (!valid_) return false;
  if (byteLength != nullptr) *byteLength = this->byteLength() + sizeof(Image);
  return true;
}

int Image::getType() { return 1; }
bool Image::isValid() { return valid_; }

// Compares shape and format, not pixel values or ownership. Two invalid records do not count as
// compatible.
bool Image::isCompatible(Image* other) {
  return other != nullptr && valid_ && other->valid_ && width_ == other->width_ &&
         height_ == other->height_ && additionalChannels_ == other->additionalChannels_ &&
         datumCount_ == other->datumCount_ && bitDepth_ == other->bitDepth_ &&
         colorSpace_ == other->colorSpace_;
}

// Just a stored flag: it needs no valid record, survives clear() and leaves the pixels alone.
bool Image::setInverted(bool inverted) {
  inverted_ = inverted;
  return true;
}

bool Image::isInverted() { return inverted_; }

}  // namespace qb::display
