// Feeds arbitrary bytes as the active tuple stream (a clip's user data, as the engine passes
// it) to the decode of small valid samples, mono and stereo, at every size.

#include "codec/QBHDCodec.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> sample(bool stereo) {
  constexpr int w = 48, h = 32;
  std::vector<uint8_t> pixels(size_t(w) * h * 4 * (stereo ? 2 : 1));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 97);
  QBHD_Encoder* enc = nullptr;
  std::vector<uint8_t> out;
  const void* data = nullptr;
  size_t size = 0;
  if (QBHD_OpenEncoder(&enc, nullptr) == 0 &&
      QBHD_PrepareToEncode(enc, w, h, 0x42475241, QBHD_ENCODED_RGB444,
                           stereo ? QBHD_FLAG_STEREO : 0, 4) == 0 &&
      QBHD_EncodeSample(enc, pixels.data(), w * 4) == 0 &&
      QBHD_GetSampleData(enc, &data, &size) == 0)
    out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  if (enc) QBHD_CloseEncoder(enc);
  return out;
}

}  // namespace

// Look files are read and written in the data folder: keep them in a folder of the run's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "qbhd-correction-fuzz.XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    const auto sub = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(sub);
    ::setenv(name, sub.c_str(), 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> samples[2] = {sample(false), sample(true)};
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::vector<uint8_t>& s = samples[mode & 1];
  QBHD_Decoder* dec = nullptr;
  if (s.empty() || QBHD_OpenDecoder(&dec, nullptr) != 0) return 0;
  if (QBHD_SetActiveMetadata(dec, nullptr, 0, QBHD_METADATA_STREAM, data + 1, size - 1) == 0) {
    // A stereo sample shown as either eye, or as a mix of both.
    if (mode & 1) {
      const int32_t active = 1 + (mode >> 1) % 3, mix = (mode >> 3) % 23;
      QBHD_SetActiveMetadata(dec, nullptr, 0x54434143 /* CACT */, 9, &active, 4);
      QBHD_SetActiveMetadata(dec, nullptr, 0x58494D43 /* CMIX */, 9, &mix, 4);
    }
    const uint32_t format = (mode & 0x40) ? 0x76323130 /* v210 */ : 0x42475241 /* BGRA */;
    int w = 0, h = 0;
    if (QBHD_PrepareToDecode(dec, 0, 0, format, 1 + (mode >> 4) % 4, 0, s.data(), s.size(), &w,
                             &h, nullptr) == 0) {
      const int pitch = w * 8 + 16;
      std::vector<uint8_t> out(size_t(pitch) * size_t(h));
      (void)QBHD_DecodeSample(dec, s.data(), s.size(), out.data(), pitch);
    }
  }
  QBHD_CloseDecoder(dec);
  return 0;
}
