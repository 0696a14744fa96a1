#pragma once
// The frame record of the display library: one picture, owned (deep) or borrowed (thin).

#include <cstdint>

namespace qb::display {

// Colour-space codes are the engine's; this record only knows their channel counts.
enum ColorSpace : std::uint32_t {};
// Significant bits per datum: 8 (one byte) or 10, 12, 16 (one 16-bit word, low bits used).
enum BitDepth : std::uint32_t {};
// 0..3 for a Bayer phase, -1 for none; stored, not interpreted.
enum BayerPhase : std::int32_t {};

constexpr BayerPhase kNoBayerPhase = static_cast<BayerPhase>(-1);

bool getNumberOfColorChannelsInColorSpace(ColorSpace colorSpace, std::uint32_t* channels);

class Image {
 public:
  Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  virtual ~Image();

  virtual bool setThin(void* pixels, std::uint32_t width, std::uint32_t height,
                       ColorSpace colorSpace, BitDepth bitDepth,
                       std::uint32_t additionalChannels);
  virtual bool setDeep(const void* pixels, std::uint32_t width, std::uint32_t height,
                       ColorSpace colorSpace, BitDepth bitDepth,
                       std::uint32_t additionalChannels);
  virtual bool fill(const void* pixels, std::uint32_t width, std::uint32_t height,
                    ColorSpace colorSpace, BitDepth bitDepth, std::uint32_t additionalChannels);

  virtual bool getWidth(std::uint32_t* width);
  virtual bool getHeight(std::uint32_t* height);
  virtual bool getColorSpace(ColorSpace* colorSpace);
  virtual bool getNumAC(std::uint32_t* additionalChannels);
  virtual bool setBitDepth(BitDepth bitDepth);
  virtual bool getBitDepth(BitDepth* bitDepth);

  // Rectangle copies into a new buffer that the caller frees with freePixelsBuf.
  virtual bool getPixels(void** out, double top, double left, double bottom, double right,
                         unsigned long* datumCount = nullptr);
  virtual bool getPixels(void** out, std::uint32_t firstRow, std::uint32_t firstColumn,
                         std::uint32_t lastRow, std::uint32_t lastColumn,
                         unsigned long* datumCount = nullptr);
  virtual bool getPixelsPtr(void** out, unsigned long* datumCount = nullptr);
  virtual bool getPixelsBuf(void** out, unsigned long* datumCount = nullptr);
  virtual bool freePixelsBuf(void** buffer);

  virtual bool deepCopy(Image* source);
  virtual bool blackDeepCopy(Image* source);

  virtual bool convertDatumLengthToByteLength(unsigned long datumLength,
                                              unsigned long* byteLength);
  virtual bool maximize();

  virtual bool setNumber(std::uint32_t number);
  virtual bool getNumber(std::uint32_t* number);
  virtual bool setBayerPhase(BayerPhase phase);
  virtual bool getBayerPhase(BayerPhase* phase);
  virtual bool setCreationTime(std::uint32_t high, std::uint32_t low);
  virtual bool getCreationTime(std::uint32_t* high, std::uint32_t* low);

  virtual bool getPixelsBufByteLen(unsigned long* byteLength);
  virtual bool getTotalObjectByteLen(unsigned long* byteLength);

  virtual int getType();
  virtual bool isValid();
  virtual bool isCompatible(Image* other);
  virtual bool setInverted(bool inverted);
  virtual bool isInverted();

  bool init();

  static bool getDatumSizeForBitDepth(BitDepth bitDepth, std::uint32_t* size);
  static bool bitDepthsShareDatumSize(BitDepth a, BitDepth b);

  // Largest datum count a record takes: byte sizes must stay addressable and the GL
  // upload sizes must fit their 32-bit arguments.
  static constexpr std::uint64_t kMaxDatumCount = std::uint64_t{1} << 31;

 private:
  void clear();
  // Datum count of a picture, or 0 when the channel lookup fails or the count is too large.
  static std::uint64_t datumCountFor(std::uint32_t width, std::uint32_t height,
                                     ColorSpace colorSpace, std::uint32_t additionalChannels);
  std::uint64_t byteLength() const;
  // Makes the record describe `pixels`, which it owns unless `thin`.
  void adopt(std::uint8_t* pixels, bool thin, std::uint32_t width, std::uint32_t height,
             ColorSpace colorSpace, BitDepth bitDepth, std::uint32_t additionalChannels,
             std::uint64_t datumCount);

  std::uint8_t* pixels_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t additionalChannels_ = 0;
  std::uint64_t datumCount_ = 0;
  BitDepth bitDepth_{};
  ColorSpace colorSpace_{};
  BayerPhase bayerPhase_ = kNoBayerPhase;
  std::uint32_t number_ = 0;
  std::uint32_t creationTime_[2] = {0, 0};
  bool valid_ = false;
  bool thin_ = false;
  bool inverted_ = true;
};

}  // namespace qb::display
