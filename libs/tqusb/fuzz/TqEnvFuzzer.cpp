// Environment blocks and reply streams come from the device: neither may crash the host.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/tqusb/tqusb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + std::min<size_t>(size, TQ_ENV_SIZE));
  block.resize(TQ_ENV_SIZE, 0xFF);
  tq_env_entry* list = tq_env_parse(block.data(), static_cast<int>(block.size()));
  std::vector<uint8_t> out;
  tq_env_encode(list, &out, nullptr);
  tqusb_tqenv_free(list);
  return 0;
}
