// The fused stage: the correction pass run on each row as the decoder makes it, band by band,
// with what needs the whole picture done once every row is in.

#include "codec/Corrections.h"

#include "codec/CorrectionKernels.h"
#include "codec/CorrectionPass.h"
#include "codec/PixelFormats.h"
#include "codec/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace qbhd {


namespace {
std::atomic<uint64_t> stageCount{0};
}

CorrectionStage::CorrectionStage(const Corrections& c, int width, int height,
                                 CorrectionScratch& scratch, uint32_t format, uint8_t* out,
                                 ptrdiff_t pitch)
    : c_(c), width_(width), height_(height), scratch_(scratch), format_(format), out_(out),
      pitch_(pitch), id_(++stageCount) {
  pp_ = ptrdiff_t(width) * 4;
  const size_t words = size_t(pp_) * size_t(height);
  colour_ = prepareColour(c, scratch);
  sharpen_ = sharpens(c, width, height);
  moving_ = moves(c);
  pointwise_ = c.geometry() && !moving_;
  rowFinal_ = !sharpen_ && !moving_;
  cut_ = c.split > 0 ? std::clamp(int(std::lround(c.split * width)), 0, width) : 0;
  const bool bgra = format == fourcc("BGRA") || format == fourcc("BGRa");
  direct_ = colour_ && rowFinal_ && !pointwise_ && !cut_ && bgra;
  bgra_ = bgra && vectorForm();
  if (c.geometry()) geometry_ = std::make_unique<CorrectionGeometry>(c, width, height, scratch.columns);
  // Behind a resample, only what it reads is coloured.
  if (moving_) spans_ = geometry_->readSpans();
  if (cut_) scratch.original.resize(size_t(cut_) * 4 * size_t(height));
  // The decoded picture is kept whole only for the steps that read neighbours, or for a caller
  // that takes the picture.
  if (!rowFinal_ || !format) scratch.picture.resize(words);
  // Sharpened in place when the picture is kept whole anyway; the resample, when there is one,
  // reads it and writes the rows out, or into the copy for a caller that takes the picture.
  inPlace_ = sharpen_ && (moving_ || !format);
  if (moving_ && !format) scratch.copy.resize(words);
  if (sharpen_) sharpened_.assign(size_t(height), 0);
  if (inPlace_) bands_.assign(size_t(height), Band{});
  decoded_ = scratch.picture.data();
  finished_ = moving_ && !format ? scratch.copy.data() : decoded_;
}

CorrectionStage::~CorrectionStage() = default;

void CorrectionStage::row(int y, const int32_t* r, const int32_t* g, const int32_t* b,
                          const int32_t* a) {
  // Colour alone into 8-bit BGRA: written there at once.
  if (direct_) {
    colourPixels(c_, *scratch_.colour, r, g, b, a, width_, nullptr, out_ + ptrdiff_t(y) * pitch_);
    return;
  }
  thread_local std::vector<uint16_t> line;
  // A row finished in the output format goes through one line; no whole picture is kept then.
  uint16_t* dst;
  if (rowFinal_ && format_) {
    line.resize(size_t(pp_));
    dst = line.data();
  } else {
    dst = decoded_ + ptrdiff_t(y) * pp_;
  }
  if (cut_) interleave(r, g, b, a, cut_, scratch_.original.data() + ptrdiff_t(y) * cut_ * 4);
  const auto [x0, x1] = span(y);
  if (x1 > x0) {
    if (colour_)
      colourPixels(c_, *scratch_.colour, r + x0, g + x0, b + x0, a + x0, x1 - x0, dst + x0 * 4);
    else
      interleave(r + x0, g + x0, b + x0, a + x0, x1 - x0, dst + x0 * 4);
  }
  if (rowFinal_) {
    finishRow(y, dst);
    return;
  }
  if (!sharpen_) return;
  if (inPlace_) return sharpenInPlace(band(y), y);
  // Rows are sharpened as soon as the rows either side are here, while they are in cache; the
  // first and last row of each band wait for the bands beside it.
  struct Run {
    uint64_t stage = 0;
    int first = 0, last = -2;
  };
  thread_local Run run;
  if (run.stage != id_ || y != run.last + 1) {
    run.stage = id_;
    run.first = y;
  }
  run.last = y;
  const int above = y - 1;
  if (above >= run.first && (above == 0 || above - 1 >= run.first)) sharpenRow(above);
  if (y == height_ - 1 && y - 1 >= run.first) sharpenRow(y);
}

std::pair<int, int> CorrectionStage::span(int y) const {
  return spans_.empty() ? std::pair{0, width_} : spans_[size_t(y)];
}

CorrectionStage::Band& CorrectionStage::band(int y) {
  // A band starts where a thread's rows stop following on from the ones it had.
  struct Current {
    uint64_t stage = 0;
    Band* band = nullptr;
  };
  thread_local Current current;
  if (current.stage == id_ && current.band->last == y - 1) {
    current.band->last = y;
    return *current.band;
  }
  Band& b = bands_[size_t(bandCount_++)];
  b = Band{y, y, -1, nullptr};
  {
    std::lock_guard lock(bandRowsMutex_);
    const size_t i = size_t(&b - bands_.data());
    auto& pool = scratch_.bandRows;
    if (pool.size() <= i) pool.resize(i + 1);
    if (pool[i].size() < size_t(pp_) * 5) pool[i].resize(size_t(pp_) * 5);
    b.rows = pool[i].data();
  }
  current = {id_, &b};
  return b;
}

void CorrectionStage::sharpenInPlace(Band& b, int y) {
  // Row y - 1 is sharpened into a slot once its neighbours are here; the row before it, held in
  // the other slot, goes into the picture only now, since row y - 1 read its original.
  thread_local std::vector<float> column;
  column.resize(size_t(width_) * 4);
  auto rowAt = [&](int i) { return decoded_ + ptrdiff_t(i) * pp_; };
  auto slot = [&](int i) { return b.rows + ptrdiff_t(i & 1) * pp_; };
  const float amount = float(c_.sharpen);
  const int s = y - 1;
  if (s >= b.first && (s == 0 || s - 1 >= b.first)) {
    // Only the columns a resample reads, which were all that was coloured; the pixels at the
    // ends of that span, sharpened as if at the picture's edges, are not read.
    auto [x0, x1] = span(s);
    if (x1 - x0 < 3 && x1 > x0) x0 = 0, x1 = width_;
    if (x1 > x0) {
      const ptrdiff_t o = ptrdiff_t(x0) * 4;
      qbhd::sharpenRow(rowAt(std::max(s - 1, 0)) + o, rowAt(s) + o, rowAt(y) + o, x1 - x0, amount,
                       column.data(), slot(s) + o);
    }
    if (b.pending >= 0) commit(b, b.pending);
    b.pending = s;
  }
  // The bottom row: nothing comes after it.
  if (y == height_ - 1 && y - 1 >= b.first) {
    qbhd::sharpenRow(rowAt(y - 1), rowAt(y), rowAt(y), width_, amount, column.data(), slot(y));
    if (b.pending >= 0) commit(b, b.pending);
    b.pending = y;
    commit(b, y);
    b.pending = -1;
  }
}

void CorrectionStage::commit(Band& b, int y) {
  uint16_t* row = decoded_ + ptrdiff_t(y) * pp_;
  // The band's first row is sharpened in `finish`, from this row's original.
  if (y == b.first + 1 && b.first > 0) std::memcpy(b.rows + 2 * pp_, row, size_t(pp_) * 2);
  // The columns that were sharpened; the rest are not read.
  const auto [x0, x1] = span(y);
  if (x1 - x0 >= 3)
    std::memcpy(row + ptrdiff_t(x0) * 4, b.rows + ptrdiff_t(y & 1) * pp_ + ptrdiff_t(x0) * 4,
                size_t(x1 - x0) * 8);
  else if (x1 > x0)
    std::memcpy(row, b.rows + ptrdiff_t(y & 1) * pp_, size_t(pp_) * 2);
  sharpened_[size_t(y)] = 1;
  if (!moving_) finishRow(y, row);
}

void CorrectionStage::finishInPlace(unsigned threads) {
  // The rows at band edges, from the originals: every row not yet in the picture still has its
  // own there, and the one after a band's first row was kept. All are worked out before any is
  // written, since the edge rows of two bands read each other.
  const size_t count = size_t(bandCount_.load());
  auto rowAt = [&](int i) { return decoded_ + ptrdiff_t(i) * pp_; };
  const float amount = float(c_.sharpen);
  ThreadPool::shared().parallelFor(count, threads, [&](size_t i) {
    thread_local std::vector<float> column;
    column.resize(size_t(width_) * 4);
    const Band& b = bands_[i];
    const int f = b.first, l = b.last;
    if (!sharpened_[size_t(f)]) {
      const int below = std::min(f + 1, height_ - 1);
      const uint16_t* down =
          below <= l && below != f && sharpened_[size_t(below)] ? b.rows + 2 * pp_ : rowAt(below);
      qbhd::sharpenRow(rowAt(std::max(f - 1, 0)), rowAt(f), down, width_, amount, column.data(),
                       b.rows + 3 * pp_);
    }
    if (l != f && !sharpened_[size_t(l)])
      qbhd::sharpenRow(rowAt(l - 1), rowAt(l), rowAt(std::min(l + 1, height_ - 1)), width_, amount,
                       column.data(), b.rows + 4 * pp_);
  });
  ThreadPool::shared().parallelFor(count, threads, [&](size_t i) {
    Band& b = bands_[i];
    auto put = [&](int y, const uint16_t* from) {
      std::memcpy(rowAt(y), from, size_t(pp_) * 2);
      if (!moving_) finishRow(y, rowAt(y));
    };
    if (b.pending >= 0) put(b.pending, b.rows + ptrdiff_t(b.pending & 1) * pp_);
    if (!sharpened_[size_t(b.first)]) put(b.first, b.rows + 3 * pp_);
    if (b.last != b.first && !sharpened_[size_t(b.last)]) put(b.last, b.rows + 4 * pp_);
  });
}

void CorrectionStage::sharpenRow(int y) {
  thread_local std::vector<float> column;
  thread_local std::vector<uint16_t> line;
  column.resize(size_t(width_) * 4);
  const uint16_t* src = decoded_;
  // Not kept whole: finished and written at once.
  line.resize(size_t(pp_));
  uint16_t* out = line.data();
  qbhd::sharpenRow(src + ptrdiff_t(std::max(y - 1, 0)) * pp_, src + ptrdiff_t(y) * pp_,
                   src + ptrdiff_t(std::min(y + 1, height_ - 1)) * pp_, width_, float(c_.sharpen),
                   column.data(), out);
  sharpened_[size_t(y)] = 1;
  finishRow(y, out);
}

void CorrectionStage::finishRow(int y, uint16_t* row) {
  if (pointwise_) geometry_->row(y, row, 0, row);
  // Left of the split the picture as decoded, for comparison while playing.
  if (cut_)
    std::memcpy(row, scratch_.original.data() + ptrdiff_t(y) * cut_ * 4, size_t(cut_) * 8);
  if (bgra_) {
    bgraRowAvx2(row, width_, out_ + ptrdiff_t(y) * pitch_);
  } else if (format_) {
    thread_local RowScratch pack;
    writeRgba64Rows(format_, row, pp_ * 2, width_, 1, out_ + ptrdiff_t(y) * pitch_, pitch_, pack);
  } else if (row != finished_ + ptrdiff_t(y) * pp_) {
    std::memcpy(finished_ + ptrdiff_t(y) * pp_, row, size_t(pp_) * 2);
  }
}

void CorrectionStage::finish(unsigned threads) {
  if (inPlace_)
    finishInPlace(threads);
  else if (sharpen_)
    forBands(height_, threads, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y)
        if (!sharpened_[size_t(y)]) sharpenRow(y);
    });
  if (!moving_) return;
  const uint16_t* src = decoded_;
  forBands(height_, threads, [&](int y0, int y1) {
    thread_local std::vector<uint16_t> line;
    line.resize(size_t(pp_));
    for (int y = y0; y < y1; ++y) {
      uint16_t* out = format_ ? line.data() : finished_ + ptrdiff_t(y) * pp_;
      geometry_->row(y, src, pp_, out);
      finishRow(y, out);
    }
  });
}

}  // namespace qbhd
