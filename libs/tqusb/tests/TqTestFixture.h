// A connected accessory on the fake bus, with the status reports recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/tqusb/testing/FakeAccessoryBus.h"
#include "libs/tqusb/tqusb.h"

namespace tqusb::testing {

// Gives each test a fresh fake bus with one accessory, TQ0001, and a context that is initialised
// but not connected. Tests adjust the accessory, call connect() and then judge the outcome from
// two records: the status reports gathered by statusFn() and the frames in acc->received.
// TearDown() closes whichever context ctx holds at the end.
class TqFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = std::make_shared<FakeAccessoryBus>();
    acc = bus->add("TQ0001");
    ASSERT_EQ(tqusb_init_with(&ctx, statusFn(), bus), 0);
  }
  void TearDown() override { tqusb_exit(ctx); }

  tq_status_fn statusFn() {
    return [this](tq_status_code code, void* arg) {
      codes.push_back(code);
      if (code == ST_TQ_LOG) logs.push_back(static_cast<const char*>(arg));
      if (code == ST_TQ_PROGRESS) progress.push_back(tq_status_int(arg));
      // Here arg works in the other direction: the library asks whether its accessory is still
      // attached, and the answer is written back from the fake bus.
      if (code == ST_TQ_QUERY_CONNECTED)
        *static_cast<int*>(arg) = bus->attached(ctx->identifier) ? 1 : 0;
      return 0;
    };
  }

  void connect() { ASSERT_EQ(tqusb_connect_tq(ctx, "TQ0001"), 0); }

  bool logged(const std::string& text) const {
    for (const auto& l : logs)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<uint8_t> typesSent() const {
    std::vector<uint8_t> t;
    for (const auto& f : acc->received) t.push_back(f.type);
    return t;
  }

  int count(uint8_t type) const {
    int n = 0;
    for (const auto& f : acc->received) n += f.type == type;
    return n;
  }

  std::shared_ptr<FakeAccessoryBus> bus;
  std::shared_ptr<FakeAccessory> acc;
  tqusb_ctx* ctx = nullptr;
  std::vector<tq_status_code> codes;
  std::vector<std::string> logs;
  std::vector<long> progress;
};

}  // namespace tqusb::testing
