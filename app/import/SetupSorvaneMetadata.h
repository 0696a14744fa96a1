#pragma once
// The codec metadata that makes the intermediate codec show the flat picture of the cameras'
// Sorvane picture mode: decode and encode curves, the look and its CRC, the sharpening and, for
// the cameras that need one, a colour matrix. Written into one eye's metadata dictionary when a
// clip is read back from a project and when a conversion job builds its parameters.

#include <cstdint>

#include "libs/common/Value.h"

namespace qb {

// Replaces the set's entries in `metadata` (made a dictionary when it is none) and leaves every
// other entry. `matrixSelector` 1 or 2 also writes that camera's matrix; any other value leaves
// "COLM" and "BMTX" as they were.
void SetupSorvaneMetadata(qb::Value& metadata, std::int32_t matrixSelector);

}  // namespace qb
