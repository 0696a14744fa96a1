// The lifting loops for SSE4.1 (built with -msse4.1; run only where the processor has it).
#define QBHD_KERNEL_NAMESPACE sse41
#define QBHD_KERNEL_LANES 4
#include "codec/WaveletKernels.inc"

namespace qbhd {
const LiftKernels& sse41LiftKernels() { return sse41::kKernels; }
}  // namespace qbhd
