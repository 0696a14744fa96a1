// The lifting loops for AVX2 (built with -mavx2; run only where the processor has it).
#define QBHD_KERNEL_NAMESPACE avx2
#define QBHD_KERNEL_LANES 8
#include "codec/WaveletKernels.inc"

namespace qbhd {
const LiftKernels& avx2LiftKernels() { return avx2::kKernels; }
}  // namespace qbhd
