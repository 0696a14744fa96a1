// Feeds arbitrary bytes to the sample walk and to every decoder call that reads a sample.

#include "codec/QBHDCodec.h"
#include "libs/common/SampleWalk.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The walk takes a signed 32-bit length, so a larger size is cut to 0x7FFFFFFF instead of
  // turning negative.
  const int32_t n = size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(size);
  uint16_t value;
  (void)GetTuplet(data, n, 0x5D, &value);
  (void)GetTupletAddr(data, n, 0x0006, &value);
  uint32_t chunkSize, tag, tupleSize;
  uint8_t type;
  const unsigned char* p = MetaDataFindFirst(data, n, &chunkSize, &tag, &tupleSize, &type);
  const unsigned char* chunk = p;
  // A null p ends the walk; the cap of 256 steps bounds the time spent on an input packed with
  // tiny tuples.
  for (int i = 0; p && i < 256; ++i) {
    volatile uint8_t first = tupleSize ? p[0] : 0;  // a found payload lies inside the sample
    (void)first;
    p = MetaDataFindNext(data, n, &chunk, p, &tag, &tupleSize, &type);
  }
  for (const char* t : {"GUID", "UFRM", "TIMC"}) {
    uint32_t tv;
    std::memcpy(&tv, t, 4);
    // Touching the payload's last byte lets a sanitizer catch a size that runs past the input;
    // with size 0 that index would fall before the payload.
    if (const unsigned char* hit = MetaDataFindInSample(data, n, tv, &tupleSize, &type))
      if (tupleSize) (void)*(volatile const unsigned char*)(hit + tupleSize - 1);
  }

  QBHD_SampleHeader header;
  if (QBHD_ParseSampleHeader(data, size, &header) != 0) return 0;
  QBHD_Decoder* dec = nullptr;
  if (QBHD_OpenDecoder(&dec, nullptr) != 0) return 0;
  const uint32_t formats[] = {0x59553634 /* YU64 */, 0x42475241 /* BGRA */, 0x76323130 /* v210 */};
  // Taken from the input's length and kept within 1 to 4: 10 bytes give 3.
  const int resolution = int(size % 4) + 1;
  for (uint32_t f : formats) {
    int w = 0, h = 0;
    if (QBHD_PrepareToDecode(dec, 0, 0, f, resolution, 0, data, size, &w, &h, nullptr) != 0)
      continue;
    // The dimensions follow from the input, so pictures above 4194304 pixels (2048 x 2048) are
    // skipped before their buffer is allocated.
    if (size_t(w) * size_t(h) > (size_t(1) << 22)) continue;
    const int pitch = w * 8 + 16;
    std::vector<uint8_t> out(size_t(pitch) * size_t(h));
    (void)QBHD_DecodeSample(dec, data, size, out.data(), pitch);
  }
  // An eighth of each side, rounded up, at 4 bytes a pixel: 1921 x 1080 needs 241 x 135.
  std::vector<uint8_t> thumb(size_t((header.width + 7) / 8) * ((header.height + 7) / 8) * 4);
  int tw, th;
  size_t written;
  (void)QBHD_GetThumbnail(dec, data, size, thumb.data(), thumb.size(), 0, &tw, &th, &written);
  QBHD_CloseDecoder(dec);
  QBHD_Metadata* md = nullptr;
  if (QBHD_OpenMetadata(&md) == 0) {
    if (QBHD_InitSampleMetadata(md, 0, data, size) == 0) {
      const void* v;
      (void)QBHD_FindMetadata(md, 0x44495547, nullptr, &v, nullptr);
    }
    QBHD_CloseMetadata(md);
  }
  return 0;
}
