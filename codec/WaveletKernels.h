#pragma once
// The inner loops of the inverse lifting, in a scalar, an SSE4.1 and an AVX2 form. The vector
// forms live in their own sources, built with those instruction sets, and run only when the
// processor has them (Wavelet.cpp chooses).

#include <cstdint>

namespace qbhd {

struct LiftKernels {
  // dst = dequantise(src, q), q >= 1.
  void (*dequant)(const int32_t* src, int32_t* dst, int n, int q);
  // Even column samples: out = s' - ((dl + dr + 2) >> 2), s' = s dequantised by q (0: as is).
  void (*even)(const int32_t* s, int q, const int32_t* dl, const int32_t* dr, int32_t* out, int n);
  // Odd column samples: out = d + ((ea + eb) >> 1).
  void (*odd)(const int32_t* d, const int32_t* ea, const int32_t* eb, int32_t* out, int n);
  // One row of n >= 2 samples, low half then high half, lifted and interleaved into out.
  void (*row)(const int32_t* x, int n, int32_t* out);
  // An odd row's columns and the next even row's in one pass, away from the edges: dn = the
  // next detail row dequantised by qd (>= 1), en = s' - ((dc + dn + 2) >> 2) with s' = s
  // dequantised by qs (0: as is), and col = dc + ((ec + en) >> 1).
  void (*column)(const int32_t* detail, int qd, const int32_t* s, int qs, const int32_t* dc,
                 const int32_t* ec, int32_t* dn, int32_t* en, int32_t* col, int n);
};

const LiftKernels& scalarLiftKernels();
const LiftKernels& sse41LiftKernels();
const LiftKernels& avx2LiftKernels();

}  // namespace qbhd
