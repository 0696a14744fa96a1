#pragma once
// The output stage's clip corrections (codec/FORMAT.md, "Corrections"): what a sample's tuples
// and the decoder's active metadata ask for, resolved for one eye at one frame, and the pass
// that applies them to a decoded picture of 16-bit R, G, B, A pixels.

#include "codec/BurnIn.h"
#include "libs/common/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qbhd {

// Switch bits of "PRCS".
enum : uint32_t {
  kPrcsCurves = 0x1,
  kPrcsPrimaries = 0x2,   // colour matrix, gain, lift, gamma
  kPrcsWhiteBalance = 0x4,
  kPrcsLook = 0x8,
  kPrcsTone = 0x20,       // exposure, contrast, saturation, highlight clip, sharpness
  kPrcsSplit = 0x100,
  kPrcs3D = 0x200,
  kPrcsBurnIn = 0x400,
  kPrcsFraming = 0x800,   // framing and vignette
  kPrcsFlips = 0x1000,
  kPrcsMask = 0x2000,
  kPrcsDefault = 0xF5D1,  // a sample or clip without "PRCS"
};

// A transfer curve named by a curve code; kind 0 is a code this decoder does not know.
struct Curve {
  int kind = 4;
  double p = 1;
  static Curve fromCode(int64_t code);
  bool known() const { return kind != 0; }
  bool operator==(const Curve&) const = default;
  double toLinear(double v) const;
  double fromLinear(double v) const;
};

// A look table: n³ RGB entries, red varying fastest.
struct LookTable {
  int n = 0;
  std::vector<float> rgb;
  // The entries as R, G, B and a pad, as the vector form reads them; made with a table read from
  // a file, so that every decoder sharing the table shares this too. Empty: made per decoder.
  std::vector<float> padded;
};

// `rgb` as R, G, B and a pad.
std::vector<float> padLook(const std::vector<float>& rgb);

struct Corrections {
  uint32_t prcs = kPrcsDefault;
  // Colour, in pipeline order; a step whose flag is false is left out.
  bool curves = false;
  Curve encode, decode, primaries;
  bool whiteBalance = false;
  double wb[3] = {1, 1, 1};
  bool matrix = false;
  double colm[12] = {};
  bool gains = false;
  double gain[3] = {1, 1, 1}, lift[3] = {}, gamma[3] = {1, 1, 1};
  bool tone = false;
  double exposure = 1, contrast = 1, saturation = 1, highlight = 1;
  std::shared_ptr<const LookTable> look;
  double sharpen = 0;
  // Geometry.
  bool framing = false;
  double offX = 0, offY = 0, zoom = 1, rotation = 0, hZoom = 1, dynZoom = 1;
  bool align = false;
  double alignH = 0, alignV = 0, alignZoom = 1, alignRot = 0, keystone = 0, tilt = 0;
  bool flipH = false, flipV = false;
  bool mask = false;
  double maskRect[4] = {0, 0, 1, 1};  // x0, y0, x1, y1 as fractions of the frame
  double edgeLeft = 0, edgeRight = 0;
  bool vignette = false;
  double vigStart = 1, vigEnd = 1.3, vigGain = 0;
  double split = 0;  // 0: no split
  std::optional<std::string> lookExport;
  // Burn-in, drawn last, after the split, by `BurnIn`.
  std::vector<Overlay> overlays;

  bool colour() const;
  bool geometry() const;
  bool any() const {
    return colour() || geometry() || split > 0 || lookExport.has_value() || !overlays.empty();
  }
};

// Look tables read from the looks folder, kept by CRC for the decoder's lifetime. A table is read
// once for the whole process while any decoder holds it: decoders opened one after another (a
// thumbnail each) or decoding at once use the one copy. Look files are never rewritten under
// their name, so the copy stays what the file holds.
class LookCache {
 public:
  // Null when the file is missing, corrupt or not a table.
  std::shared_ptr<const LookTable> get(uint32_t crc);

 private:
  std::mutex mutex_;
  std::vector<std::pair<uint32_t, std::shared_ptr<const LookTable>>> tables_;
};

// Merges the sample's tuples with the active ones (the clip's user data block as it was given,
// then the single values set since, which win) into one dictionary of tags.
qb::Dictionary correctionTags(const uint8_t* sampleTuples, size_t sampleSize,
                              const std::vector<uint8_t>& activeStream,
                              const std::vector<uint8_t>& activeValues);

// Resolves the tags for eye 0 (left or only) or 1 (right) of a stereo or mono sample: keyframes
// at the sample's frame, the eye's offsets, every value checked. A group whose values are out of
// range, of the wrong kind or not numbers is left out.
Corrections resolveCorrections(const qb::Dictionary& tags, int eye, bool stereo, LookCache& looks);

// Memory for whole pictures: large ones in huge pages where the system gives them, since a fresh
// picture's first touch otherwise faults in thousands of small pages.
void* allocatePicture(size_t bytes);
void freePicture(void* p, size_t bytes);

// Leaves new elements uninitialised: the stage writes every value of its pictures before it
// reads one, and zeroing a picture that size on one thread cost more than a frame's colour.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  T* allocate(size_t n) { return static_cast<T*>(allocatePicture(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { freePicture(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Buffers and colour steps kept from one picture to the next.
struct CorrectionScratch {
  CorrectionScratch();
  ~CorrectionScratch();
  struct Colour;
  std::shared_ptr<Colour> colour;
  std::vector<uint16_t, UninitialisedAllocator<uint16_t>> picture, copy, original;
  std::vector<float> columns;
  // Rows of each band that sharpens in place (CorrectionStage), kept from one picture to the next.
  std::vector<std::vector<uint16_t>> bandRows;
  // A look made without its padded form, padded here.
  std::vector<float> lookPadded;
  std::shared_ptr<const LookTable> lookFor;
};

class CorrectionGeometry;

// The correction stage fused with the decode, one picture of `width` x `height` pixels. Each row
// the decoder makes is coloured at once, while it is in cache; when no later step reads its
// neighbours it is finished and written in the output format there and then, so that a picture
// with colour steps alone, masks or a vignette takes no pass of its own. Sharpening runs on each
// row as soon as the rows beside it are decoded; what waits for the whole picture (the rows at
// band edges, the resample) runs in `finish`. A picture kept whole is sharpened in place, a row
// held back until the row after it is sharpened, so that the resample reads the one picture the
// decode wrote rather than a second one. Rows are written as
// `format` at `out`, `pitch` apart; with `format` 0 the finished picture is kept instead
// (`picture`, width * 4 values a row) for a caller that draws over it or mixes it.
class CorrectionStage {
 public:
  CorrectionStage(const Corrections& c, int width, int height, CorrectionScratch& scratch,
                  uint32_t format, uint8_t* out, ptrdiff_t pitch);
  ~CorrectionStage();
  CorrectionStage(const CorrectionStage&) = delete;
  CorrectionStage& operator=(const CorrectionStage&) = delete;

  // Row y as decoded, 16-bit values (0 to 65535) in separate R, G, B and A rows. Any thread;
  // the rows of one band in order, on one thread.
  void row(int y, const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a);
  // Once every row is in.
  void finish(unsigned threads);
  const uint16_t* picture() const { return finished_; }

 private:
  // A band of rows one thread decoded in order, sharpened in place: `pending` is sharpened into
  // a slot of `rows` and not yet in the picture, which keeps its original for the row after it.
  // `rows` holds two slots, the original of the row after `first` and the edge rows sharpened
  // in `finish`.
  struct Band {
    int first = 0, last = -1, pending = -1;
    uint16_t* rows = nullptr;
  };
  Band& band(int y);
  std::pair<int, int> span(int y) const;
  void sharpenInPlace(Band& b, int y);
  void commit(Band& b, int y);
  void finishInPlace(unsigned threads);
  void sharpenRow(int y);
  void finishRow(int y, uint16_t* row);

  const Corrections& c_;
  int width_, height_;
  CorrectionScratch& scratch_;
  uint32_t format_;
  uint8_t* out_;
  ptrdiff_t pitch_, pp_ = 0;
  uint64_t id_;
  bool colour_ = false, sharpen_ = false, moving_ = false, pointwise_ = false, rowFinal_ = false;
  bool direct_ = false;  // colour alone, written as 8-bit BGRA straight from the colour pass
  bool bgra_ = false;  // finished rows written as 8-bit BGRA by the vector form
  bool inPlace_ = false;  // sharpened in the decoded picture
  std::vector<Band> bands_;
  std::atomic<int> bandCount_{0};
  std::mutex bandRowsMutex_;
  int cut_ = 0;
  std::unique_ptr<CorrectionGeometry> geometry_;
  std::vector<uint8_t> sharpened_;  // by row
  // Columns [first, second) of each decoded row that a resample reads; the rest are not coloured.
  // Empty: all.
  std::vector<std::pair<int, int>> spans_;
  uint16_t* decoded_ = nullptr;
  uint16_t* finished_ = nullptr;
};

// The same steps one after the other, each over the whole picture in place (R, G, B, A; 16 bits
// each, native order): the plain form the fused stage is checked against. `rowsDone` is called
// with each band of rows once they are final.
void applyCorrections(const Corrections& c, uint16_t* pixels, ptrdiff_t pitch, int width,
                      int height, unsigned threads, CorrectionScratch& scratch,
                      const std::function<void(int, int)>& rowsDone = {});

// The per-pixel colour steps alone: prepareColour once per picture (false: no colour step), then
// colourRows on any threads.
bool prepareColour(const Corrections& c, CorrectionScratch& scratch);
void colourRows(const Corrections& c, uint16_t* pixels, ptrdiff_t pitch, int width, int y0,
                int y1, const CorrectionScratch& scratch);

// The colour steps as a look table of n³ entries (red fastest), for the look export.
std::vector<float> colourTable(const Corrections& c, int n);

}  // namespace qbhd
