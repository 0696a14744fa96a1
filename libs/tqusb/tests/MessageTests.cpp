// The message layer against scripted replies: sequence numbers, reply lengths, deferred polls.
#include <functional>

#include "libs/tqusb/tests/TqTestFixture.h"

namespace tqusb::testing {
namespace {

using Script = std::function<bool(const FakeFrame&, FakeAccessory&)>;

// One exchange with a scripted accessory. The script sees each request first: it returns true when
// it has dealt with it, or false to let the fake accessory give its normal answer as well. A null
// script means normal answers throughout.
struct RxCase {
  const char* name;
  Script script;
  int expect;       // result of tq_get_appver
  int seqAdvance;   // how far the sequence number moved
};

// Writes the length field as given, high byte first, without checking it against the payload, so
// that broken headers can be built. A correct length counts the sequence and type bytes too: 2 for
// an empty payload, 3 for one byte.
std::vector<uint8_t> frame(uint16_t len, uint8_t seq, uint8_t type, std::vector<uint8_t> p) {
  std::vector<uint8_t> f = {uint8_t(len >> 8), uint8_t(len), seq, type};
  f.insert(f.end(), p.begin(), p.end());
  return f;
}

class RxTest : public TqFixture {};

// A request moves the sequence number by one only when it succeeds. After a failure the number
// stays, so the next request uses it again.
TEST_F(RxTest, DirectRepliesByTable) {
  const RxCase cases[] = {
      {"plain", nullptr, 5, 1},
      {"one mismatch then the reply",
       [](const FakeFrame& f, FakeAccessory& a) {
         // Returning false queues the real reply behind this mismatched one, which the reader has
         // to skip.
         a.queueFrame(uint8_t(f.seq + 7), f.type, {0x11});
         return false;
       },
       5, 1},
      {"endless mismatches",
       [](const FakeFrame& f, FakeAccessory& a) {
         // More mismatches than the reader accepts: it must give up instead of reading until the
         // queue is empty.
         for (int i = 0; i < 40; ++i) a.queueFrame(uint8_t(f.seq + 1), f.type, {0x11});
         return true;
       },
       -1, 0},
      {"long reply read to its end",
       [](const FakeFrame& f, FakeAccessory& a) {
         // Only the first payload byte is the version. The result stays 5 although 1500 bytes
         // arrive, and the rest must not land in the caller's buffer.
         std::vector<uint8_t> p(1500, 0x22);
         p[0] = 0x52;
         a.queueFrame(f.seq, f.type, p);
         return true;
       },
       5, 1},
      {"short reply",
       [](const FakeFrame& f, FakeAccessory& a) {
         a.queueFrame(f.seq, f.type, {});
         return true;
       },
       -1, 0},
      {"length field 0",
       [](const FakeFrame& f, FakeAccessory& a) {
         // Sent raw, since the length must be wrong. Anything below 2 cannot even cover the
         // sequence and type bytes.
         a.queueReply(frame(0, f.seq, f.type, {0x52}));
         return true;
       },
       -1, 0},
      {"length field 1",
       [](const FakeFrame& f, FakeAccessory& a) {
         a.queueReply(frame(1, f.seq, f.type, {0x52}));
         return true;
       },
       -1, 0},
      {"no reply", [](const FakeFrame&, FakeAccessory&) { return true; }, -1, 0},
  };
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    acc->script = c.script;
    const uint8_t before = tqusb_seqno();
    int version = -1;
    EXPECT_EQ(tq_get_appver(&ctx->link, &version, 0), c.expect);
    // The cast keeps the difference right when the number wraps from 255 to 0.
    EXPECT_EQ(uint8_t(tqusb_seqno() - before), c.seqAdvance);
    if (c.expect > 0) {
      EXPECT_EQ(version, 0x52);
    }
    // Whatever came before, a fresh link answers the next request in step.
    acc->script = nullptr;
    ASSERT_EQ(tqusb_disconnect_tq(ctx), 0);
    connect();
    EXPECT_EQ(tq_get_appver(&ctx->link, &version, 0), 5) << "next exchange out of step";
  }
}

TEST_F(RxTest, LongReplyLeavesTheStreamInStep) {
  connect();
  acc->script = [](const FakeFrame& f, FakeAccessory& a) {
    if (f.type != TQ_APP_VERSION) return false;
    // Here the link stays open, so the surplus 699 bytes have to be consumed, or the run mode
    // request would read them as its reply.
    a.queueFrame(f.seq, f.type, std::vector<uint8_t>(700, 0x52));
    return true;
  };
  int version = 0;
  EXPECT_EQ(tq_get_appver(&ctx->link, &version, 0), 5);
  int mode = -1;
  acc->runMode = 1;
  EXPECT_EQ(tq_getrunmode(&ctx->link, &mode, 0), 5);
  EXPECT_EQ(mode, 1);
}

TEST_F(RxTest, PacketSizedReadsAndEmptyPackets) {
  acc->maxPacket = 8;
  acc->zeroLengthPackets = true;
  acc->setSerialNumber("ABCDEFGHIJKLMN");
  connect();
  std::vector<uint8_t> id;
  // 36 bytes are the header and 32 of payload, spread over five packets of at most 8 bytes. The
  // serial number fills the last 14, from offset 18. An empty packet in between must not end the
  // read.
  EXPECT_EQ(tq_addrs(&ctx->link, &id), 36);
  EXPECT_EQ(std::string(id.begin() + 18, id.end()), "ABCDEFGHIJKLMN");
}

TEST_F(RxTest, DeferredPolls) {
  acc->remote = std::make_unique<FakeRemote>();
  connect();
  // The 5th poll may bring the answer; a 5th "not ready" fails and keeps the sequence.
  acc->pollsBeforeReady = 4;
  EXPECT_EQ(tq_get_rcconn_status(&ctx->link), 1);
  acc->pollsBeforeReady = 5;
  const uint8_t before = tqusb_seqno();
  EXPECT_LT(tq_get_rcconn_status(&ctx->link), 0);
  EXPECT_EQ(tqusb_seqno(), before);
  // Polls carry the current sequence number.
  EXPECT_EQ(acc->received.back().type, TQ_POLL);
  EXPECT_EQ(acc->received.back().seq, before);
}

TEST_F(RxTest, ImageCheckPollsFiftyTimes) {
  acc->remote = std::make_unique<FakeRemote>();
  connect();
  for (int notReady : {49, 50}) {
    acc->pollsBeforeReady = notReady;
    // Builds the request by hand to drive _tq_rx() directly. It has to carry the current sequence
    // number, or the reply would count as a mismatch.
    uint8_t f[4] = {0, 2, tqusb_seqno(), TQ_RC_IMAGE_CHECK};
    ASSERT_EQ(full_write(f, &ctx->link, 4), 4);
    uint8_t r[5] = {};
    EXPECT_EQ(_tq_rx(r, &ctx->link, 5, 5), notReady == 49 ? 5 : -1) << notReady;
    if (notReady == 49) {
      EXPECT_EQ(r[4], 1);
    }
    // Starts the next round on a clean link.
    ASSERT_EQ(tqusb_disconnect_tq(ctx), 0);
    connect();
  }
}

TEST_F(RxTest, RemoteRunModeIsStatusMinusOne) {
  acc->remote = std::make_unique<FakeRemote>();
  acc->remote->runMode = 1;
  connect();
  int mode = -1;
  EXPECT_EQ(tq_getrunmode(&ctx->link, &mode, 1), 5);
  EXPECT_EQ(mode, 1);
  // The last argument of 1 addresses the remote, which adds TQ_TO_REMOTE to the request type.
  EXPECT_EQ(acc->received.front().type, TQ_RUN_MODE | TQ_TO_REMOTE);
}

TEST_F(RxTest, DeviceVanishesMidTransfer) {
  connect();
  acc->vanishAfterFrames = 3;  // during the environment's 32 memory reads
  // A block that was read only in part is thrown away, not returned.
  EXPECT_TRUE(tq_getenv(&ctx->link).empty());
  int version = 0;
  EXPECT_LT(tq_get_appver(&ctx->link, &version, 0), 0);
  EXPECT_TRUE(logged("libusb error -4"));
}

TEST_F(RxTest, BadArgumentsAreRefused) {
  connect();
  uint8_t buf[8];
  EXPECT_EQ(_tq_rx(nullptr, &ctx->link, 4, 4), -1);
  EXPECT_EQ(_tq_rx(buf, nullptr, 4, 4), -1);
  EXPECT_EQ(_tq_rx(buf, &ctx->link, 6, 5), -1);
  EXPECT_EQ(tq_getrunmode(&ctx->link, nullptr, 0), -1);
  EXPECT_EQ(tq_writeenv(&ctx->link, buf, 0), -1);
  EXPECT_EQ(tq_writeenv(&ctx->link, nullptr, 4), -1);
  uint8_t out[4];
  int outLen = 0;
  std::string big(257, 'x');
  EXPECT_EQ(tq_shell_cmd(&ctx->link, big.c_str(), 257, out, 4, &outLen), -22);
  // All the refusals come before anything is written to the link.
  EXPECT_TRUE(acc->received.empty());
}

TEST_F(RxTest, ShellOutputIsBoundedByTheCallersBuffer) {
  acc->shellOutput = std::string(200, 'o');
  connect();
  uint8_t out[16];
  int outLen = -1;
  EXPECT_EQ(tq_shell_cmd(&ctx->link, "ls", 2, out, sizeof out, &outLen), 0);
  // outLen reports the bytes stored, not the 200 the accessory produced.
  EXPECT_EQ(outLen, 16);
  EXPECT_EQ(acc->received.back().payload, (std::vector<uint8_t>{'l', 's'}));
}

}  // namespace
}  // namespace tqusb::testing
