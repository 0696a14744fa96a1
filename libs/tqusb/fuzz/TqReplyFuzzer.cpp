// Replies come from the device: whatever bytes it sends, the reader must answer a code and
// stay inside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/tqusb/testing/FakeAccessoryBus.h"
#include "libs/tqusb/tqusb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto acc = bus->add("FUZZ");
  acc->maxPacket = 8 + data[0] % 120;
  const std::vector<uint8_t> reply(data + 1, data + size);
  acc->script = [&reply](const tqusb::FakeFrame&, tqusb::FakeAccessory& a) {
    a.queueReply(reply);
    return true;
  };
  tqusb_ctx* ctx = nullptr;
  if (tqusb_init_with(&ctx, {}, bus) != 0) return 0;
  if (tqusb_connect_tq(ctx, "FUZZ") == 0) {
    int version = 0;
    tq_get_appver(&ctx->link, &version, data[0] & 1);
    std::vector<uint8_t> id;
    tq_addrs(&ctx->link, &id);
    uint8_t out[64];
    int outLength = 0;
    tq_shell_cmd(&ctx->link, "x", 1, out, sizeof out, &outLength);
    tq_get_rcconn_status(&ctx->link);
  }
  tqusb_exit(ctx);
  return 0;
}
