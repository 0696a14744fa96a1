// The lane decoder for processors with AVX2, BMI2, LZCNT and MOVBE (built with them; run only
// where avx2LanesSupported()).
#define QBHD_KERNEL_NAMESPACE avx2
#include "codec/BandLanes.inc"

namespace qbhd {
const LaneDecoders& avx2LaneDecoders() { return avx2::kLaneDecoders; }
}  // namespace qbhd
