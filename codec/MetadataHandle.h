#pragma once
// What a QBHD_Metadata handle holds, shared by the decoder and encoder libraries.

#include "codec/MetadataBlock.h"
#include "codec/QBHDCodec.h"

#include <new>
#include <vector>

struct QBHD_Metadata {
  qbhd::MetadataBlock block;
  std::vector<uint8_t> stream;  // the sample's tuple stream as read
};

namespace qbhd {

// Runs an entry point's body, turning an allocation failure into a status.
template <typename Body>
QBHD_Error guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return QBHD_ERR_OUT_OF_MEMORY;
  } catch (...) {
    return QBHD_ERR_INVALID_ARGUMENT;
  }
}

}  // namespace qbhd
