#pragma once
// Free-standing Lanczos kernels over caller-managed buffers: row kernels driven by a row
// scale table (ComputeRowScaleFactors) and column kernels driven by one COL_SCALE_FACTORS
// record per output row. Sums are integer; every division by 256 is an arithmetic shift.

#include <cstdint>

#include "libs/display/LanczosFilter.h"

namespace qb::display {

// Vertical taps of one output row; a count of 0 copies the source row of the same index.
struct COL_SCALE_FACTORS {
  int count = 0;
  lanczosmix* taps = nullptr;  // 16-byte aligned, released with std::free
};

// The taps of ComputeColumnScaleFactors copied into a new aligned array stored in *taps;
// null and 0 when there are none or the allocation fails.
int ComputeColumnScaleFactors(int outputRow, int sourceHeight, int destinationHeight, int mode,
                              lanczosmix** taps, int window);

using ScaleRowCallback = void (*)(std::uint8_t* row, int width, int selector);

// ---- row kernels (table from ComputeRowScaleFactors) ------------------------------------
void ScaleYU64RowLuma(const std::int32_t* table, const std::uint16_t* source, std::uint16_t* destination);
// Table over chroma pairs (source pairs to destination pairs).
void ScaleYU64RowChroma(const std::int32_t* table, const std::uint16_t* source, std::uint16_t* destination);
void ScaleRGB32Row(const std::int32_t* table, const std::uint8_t* source, std::uint16_t* destination);
void ScaleR408Row(const std::int32_t* table, const std::uint8_t* source, std::uint16_t* destination);
void ScaleRG48Row(const std::int32_t* table, const std::uint16_t* source, std::uint16_t* destination);
void ScaleDPX0Row(const std::int32_t* table, const std::uint32_t* source, std::uint32_t* destination);
// Outputs 0, 1, 2 from words 1, 2, 3 and output 3 from word 0 (ARGB to RGBA order).
void ScaleB64ARow(const std::int32_t* table, const std::uint16_t* source, std::uint16_t* destination,
                  int bigEndian);
void ScaleYUVRowLuma(const std::int32_t* table, const std::uint8_t* source, std::uint8_t* destination);
// Table over chroma pairs.
void ScaleYUVRowChroma(const std::int32_t* table, const std::uint8_t* source, std::uint8_t* destination);

// ---- column values: per-channel sums of weight × scratch[index × stride + channel] >> 8 ----
void ScaleYUV64ColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out);
void ScaleRGBColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out);
void ScaleRG48ColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out);
void ScaleB64AColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out);
void ScaleYUVColumnValues(const std::uint8_t* p, int stride, const lanczosmix* taps, int count, int* out);
// Three channels of big-endian DPX words, widened to 16 bits.
void ScaleDPX0ColumnValues(const std::uint32_t* p, int stride, const lanczosmix* taps, int count, int* out);

// ---- column kernels: `scratch` points at the output row's own scratch row ---------------
// Scratch rows of width × 2 words (pixel pairs Y0, Cr, Y1, Cb); nothing for widths below 2.
void ScaleYU64Column(int row, int width, const std::uint16_t* scratch, std::uint16_t* destination,
                     const COL_SCALE_FACTORS* factors);
// Per pixel pair eight floats 1, Y0, Cr, Cb, 1, Y1, Cr, Cb, divided by 65280.
void ScaleYU64ToR4FLColumn(int row, int width, const std::uint16_t* scratch, float* destination,
                           const COL_SCALE_FACTORS* factors);
// Per pixel the words 65535, R, G, B (BT.601 video range), byte-swapped when swap is set.
void ScaleYU64ToBGRA64Column(int row, int width, const std::uint16_t* scratch,
                             std::uint16_t* destination, const COL_SCALE_FACTORS* factors, int swap);
// Scratch of 4 × u16 a pixel (8 fraction bits) to four bytes: keepOrder keeps channels
// 0..3, otherwise 255, channel 2, 1, 0. Then callback(row, width, selector) by type.
void ScaleRGB32Column(int row, int width, const std::uint16_t* scratch, std::uint8_t* destination,
                      const COL_SCALE_FACTORS* factors, int keepOrder, ScaleRowCallback callback,
                      int type);
void ScaleB64AToBGRAColumn(int row, int width, const std::uint16_t* scratch,
                           std::uint8_t* destination, const COL_SCALE_FACTORS* factors, int keepOrder,
                           ScaleRowCallback callback, int type);
// Big-endian words in the order channel 3, 0, 1, 2.
void ScaleB64AColumn(int row, int width, const std::uint16_t* scratch, std::uint16_t* destination,
                     const COL_SCALE_FACTORS* factors);
// Four floats a pixel: channel 3, then BT.709 Y, Cb, Cr of channels 0..2 divided by `divisor`.
void ScaleB64AToR4FLColumn(int row, int width, const std::uint16_t* scratch, float* destination,
                           const COL_SCALE_FACTORS* factors, float divisor);
// Four bytes: channels 3, 2, 1, 0; channel 2 limited to 219.
void ScaleR408Column(int row, int width, const std::uint16_t* scratch, std::uint8_t* destination,
                     const COL_SCALE_FACTORS* factors);
void ScaleYUVColumn(int row, int width, const std::uint8_t* scratch, std::uint8_t* destination,
                    const COL_SCALE_FACTORS* factors);
void ScaleRG48Column(int row, int width, const std::uint16_t* scratch, std::uint16_t* destination,
                     const COL_SCALE_FACTORS* factors, int swap);
void ScaleDPX0Column(int row, int width, const std::uint32_t* scratch, std::uint32_t* destination,
                     const COL_SCALE_FACTORS* factors);

}  // namespace qb::display
