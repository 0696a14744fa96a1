// The replies the reply target does not drive: the boot version, the run mode, the
// environment read in 32-byte pieces and parsed, and the acknowledgements of environment and
// firmware writes. Each request is answered as the input says: the accessory's own answer, a
// frame of the request's sequence number and type around input bytes, a frame of another
// sequence number or type, or raw input bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/tqusb/testing/FakeAccessoryBus.h"
#include "libs/tqusb/tqusb.h"

namespace {

struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, size - std::min(at, size));
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Script in{data + 1, size - 1};
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto acc = bus->add("FUZZ");
  acc->maxPacket = 8 + data[0] % 120;
  acc->reenumerateUs = 0;
  acc->script = [&in](const tqusb::FakeFrame& f, tqusb::FakeAccessory& a) {
    const uint8_t op = in.byte();
    switch (op & 3) {
      case 0: return false;  // the accessory's own answer
      case 1: a.queueFrame(f.seq, f.type, in.bytes(op >> 2)); return true;
      case 2: a.queueFrame(uint8_t(f.seq + (op >> 4)), uint8_t(f.type ^ (op >> 2)), in.bytes(in.byte() % 40)); return true;
      default: a.queueReply(in.bytes(op >> 2)); return true;
    }
  };
  tqusb_ctx* ctx = nullptr;
  if (tqusb_init_with(&ctx, {}, bus) != 0) return 0;
  if (tqusb_connect_tq(ctx, "FUZZ") == 0) {
    tq_get_bootver(&ctx->link, 0);
    int mode = 0;
    tq_getrunmode(&ctx->link, &mode, 0);
    const std::vector<uint8_t> block = tq_getenv(&ctx->link);
    if (block.size() == TQ_ENV_SIZE) {
      tq_env_entry* list = tq_env_parse(block.data(), static_cast<int>(block.size()));
      std::vector<uint8_t> encoded;
      if (tq_env_encode(list, &encoded, nullptr) == 0 && !encoded.empty())
        tq_writeenv(&ctx->link, encoded.data(), static_cast<int>(encoded.size()));
      tqusb_tqenv_free(list);
    }
    const uint8_t image[TQ_FW_CHUNK_SIZE + 16] = {1, 2, 3};
    tq_writefw(&ctx->link, 0x10000, image, sizeof image);
  }
  tqusb_exit(ctx);
  return 0;
}
