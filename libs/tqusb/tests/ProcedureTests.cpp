// Firmware writes, restarts and the remote's procedures against the scripted accessory.
#include <unistd.h>

#include <numeric>

#include "libs/tqusb/tests/TqTestFixture.h"

namespace tqusb::testing {
namespace {

// Runs the firmware, restart, remote and console procedures from start to end against a fake
// accessory that loses its link and returns as it restarts. image() gives repeatable bytes, the
// procedure is called with them, and the tests compare what reached the flash or the remote, which
// frames were sent and in what order. Time passes on the bus's own clock, so a test calls
// advance() when it needs the accessory back after a procedure has returned. Faults are set on the
// fake before the call: refused chunks, ignored commands, scripts that swallow frames, or
// unplugging.
std::vector<uint8_t> image(int n) {
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + 1);
  return v;
}

class FirmwareTest : public TqFixture {};

// Chunks carry 480 image bytes, so 481 bytes need two, the second with one byte and 479 zeros.
// Progress is cut to whole percent: 480 of 481 gives 99, then 100.
TEST_F(FirmwareTest, InLoaderWritesAtOnceAndPadsTheLastChunk) {
  acc->runMode = 1;
  connect();
  const auto img = image(481);
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 481), 0);
  EXPECT_EQ(typesSent(), (std::vector<uint8_t>{TQ_RUN_MODE, TQ_FW_CHUNK, TQ_FW_CHUNK, TQ_EXEC}));
  for (const auto& f : acc->received)
    if (f.type == TQ_FW_CHUNK) {
      // The 480 image bytes come with 4 more in each chunk's payload, and the last chunk is sent
      // at full size too.
      EXPECT_EQ(f.payload.size(), 484u);
    }
  auto written = acc->flashImage();
  ASSERT_EQ(written.size(), 960u);
  EXPECT_TRUE(std::equal(img.begin(), img.end(), written.begin()));
  EXPECT_TRUE(std::all_of(written.begin() + 481, written.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(progress, (std::vector<long>{99, 100}));
  EXPECT_EQ(ctx->link.conn, nullptr);  // every write ends with the link closed
}

TEST_F(FirmwareTest, FromTheApplicationEntersTheLoaderFirst) {
  connect();
  const auto img = image(960);
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 960), 0);
  EXPECT_EQ(count(TQ_ENTER_LOADER), 1);
  EXPECT_EQ(count(TQ_FW_CHUNK), 2);
  EXPECT_EQ(acc->flashImage(), img);
  // The write returns with the link closed, before the accessory has come back, so the clock has
  // to move on before its mode can be checked.
  bus->advance(100000);
  EXPECT_EQ(acc->runMode, 0);  // told to start its application at the end
  EXPECT_EQ(acc->reenumerations, 2);
}

TEST_F(FirmwareTest, NeverReachingTheLoaderGivesUpAfterFiveRounds) {
  acc->ignoreEnterLoader = true;
  connect();
  const auto img = image(100);
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 100), -5);
  EXPECT_EQ(count(TQ_ENTER_LOADER), 5);
  EXPECT_EQ(count(TQ_FW_CHUNK), 0);
  // Even after giving up, the accessory is told to start its application, so that it is not left
  // waiting in a loader.
  EXPECT_EQ(acc->received.back().type, TQ_EXEC);
  EXPECT_EQ(codes.back(), ST_TQ_DISCONNECT);
}

TEST_F(FirmwareTest, ChunkRefusals) {
  acc->runMode = 1;
  connect();
  const auto img = image(200);
  acc->refuseChunks = 3;  // taken at the fourth send
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 200), 0);
  // 200 bytes fit in one chunk, so these four frames are the same chunk: three refusals and the
  // send that was taken.
  EXPECT_EQ(count(TQ_FW_CHUNK), 4);

  bus->advance(100000);  // back on the bus after the exec
  acc->runMode = 1;
  // Lets the count below cover only the second write.
  acc->received.clear();
  connect();
  acc->refuseChunks = 1000;  // refused for ever: bounded
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 200), -5);
  EXPECT_EQ(count(TQ_FW_CHUNK), TQ_MAX_CHUNK_RETRIES + 1);
  ASSERT_FALSE(acc->received.empty());
  EXPECT_EQ(acc->received.back().type, TQ_EXEC);
}

TEST_F(FirmwareTest, FailuresAnswerMinusFive) {
  const auto img = image(1000);
  // No link open: told to start its application (which cannot go out), -5.
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 1000), -5);
  EXPECT_TRUE(acc->received.empty());
  // Vanishing mid-write.
  acc->runMode = 1;
  connect();
  // Set after connect(). The 1000 bytes need three chunks, so the accessory goes while some are
  // still owed.
  acc->vanishAfterFrames = 2;
  EXPECT_EQ(tqusb_write_fw(ctx, img.data(), 1000), -5);
  EXPECT_EQ(ctx->link.conn, nullptr);
}

TEST_F(FirmwareTest, EmptyImageSendsNoChunk) {
  acc->runMode = 1;
  connect();
  // A null image is accepted when its length is 0; the accessory is not sent a chunk for it.
  EXPECT_EQ(tqusb_write_fw(ctx, nullptr, 0), 0);
  EXPECT_EQ(count(TQ_FW_CHUNK), 0);
}

TEST_F(FirmwareTest, RebootReopensAfterBothRestarts) {
  connect();
  EXPECT_EQ(tqusb_reboot(ctx), 0);
  EXPECT_EQ(typesSent(), (std::vector<uint8_t>{TQ_ENTER_LOADER, TQ_EXEC}));
  EXPECT_NE(ctx->link.conn, nullptr);
  // One that does not come back after entering its loader.
  acc->script = [this](const FakeFrame& f, FakeAccessory& a) {
    if (f.type == TQ_ENTER_LOADER) bus->unplug(a);
    return f.type == TQ_ENTER_LOADER;
  };
  EXPECT_EQ(tqusb_reboot(ctx), 5);
}

class RemoteTest : public TqFixture {
 protected:
  // Attaches the remote before connecting, so that it is there from the first request. rc() stays
  // valid only while acc->remote is not replaced.
  void SetUp() override {
    TqFixture::SetUp();
    acc->remote = std::make_unique<FakeRemote>();
    connect();
  }
  FakeRemote& rc() { return *acc->remote; }
};

TEST_F(RemoteTest, MainImageOf480BytesIsOnePieceAndTheEndFrame) {
  const auto img = image(480);
  EXPECT_EQ(tqusb_write_rcfw(ctx, img.data(), 480, nullptr, 0, 20000000), 0);
  EXPECT_EQ(rc().mainImage, img);
  EXPECT_TRUE(rc().mainEnded);
  // One frame with the 480 bytes and one that marks the end.
  EXPECT_EQ(count(TQ_RC_MAIN_CHUNK), 2);
  EXPECT_EQ(count(TQ_RC_IMAGE_CHECK), 1);
  EXPECT_EQ(rc().runMode, 0);
}

TEST_F(RemoteTest, UiImageOnlyIsNotRestartedBetweenImages) {
  const auto ui = image(1000);
  EXPECT_EQ(tqusb_write_rcfw(ctx, nullptr, 0, ui.data(), 1000, 20000000), 0);
  // A single image needs one stay in the remote's loader: one entry and one start of the
  // application. With both images each count is 2.
  EXPECT_EQ(rc().uiImage, ui);
  EXPECT_EQ(rc().loaderEntries, 1);
  EXPECT_EQ(rc().execs, 1);
}

TEST_F(RemoteTest, BothImagesRestartTheRemoteBetween) {
  const auto main = image(500), ui = image(20);
  EXPECT_EQ(tqusb_write_rcfw(ctx, main.data(), 500, ui.data(), 20, 20000000), 0);
  EXPECT_EQ(rc().mainImage, main);
  EXPECT_EQ(rc().uiImage, ui);
  EXPECT_EQ(rc().loaderEntries, 2);
  EXPECT_EQ(rc().execs, 2);
}

// The UI image succeeds although the check would fail, so a result of 0 there does not mean the
// remote verified it.
TEST_F(RemoteTest, FailedImageCheckFailsOnlyTheMainImage) {
  rc().imageCheckOk = false;
  const auto img = image(10);
  EXPECT_EQ(tqusb_write_rcfw(ctx, nullptr, 0, img.data(), 10, 20000000), 0);
  EXPECT_EQ(tqusb_write_rcfw(ctx, img.data(), 10, nullptr, 0, 20000000), 5);
  EXPECT_TRUE(logged("writercfw failed for main image"));
}

TEST_F(RemoteTest, UnacknowledgedFramesAreBounded) {
  // Claims each main image frame without answering, so the sender sees silence instead of a
  // refusal and must still stop at the retry limit.
  acc->script = [](const FakeFrame& f, FakeAccessory&) { return f.type == TQ_RC_MAIN_CHUNK; };
  const auto img = image(10);
  EXPECT_EQ(tqusb_write_rcfw(ctx, img.data(), 10, nullptr, 0, 20000000), 5);
  EXPECT_EQ(count(TQ_RC_MAIN_CHUNK), TQ_MAX_CHUNK_RETRIES + 1);
}

TEST_F(RemoteTest, LoaderThatNeverAnswersTimesOut) {
  acc->script = [](const FakeFrame& f, FakeAccessory&) {
    return f.type == (TQ_ENTER_LOADER | TQ_TO_REMOTE);
  };
  const int64_t start = bus->now();
  // Time-outs are in microseconds. The 100000 given here is 100 ms, yet the log shows 2000 ms, so
  // the wait for the loader does not go below two seconds.
  EXPECT_EQ(tqusb_write_rcfw(ctx, nullptr, 0, nullptr, 0, 100000), 6);
  EXPECT_TRUE(logged("bootrun timeout (2000 ms)"));
  EXPECT_LT(bus->now() - start, 10000000);
}

TEST_F(RemoteTest, ConnectStartsTheApplicationOnce) {
  rc().runMode = 1;
  rc().ignoreExec = true;  // still in its loader at the next link
  int version = -1;
  EXPECT_EQ(tqusb_connect_rc(ctx, &version, 20000000), 0);
  // The remote ignores the command and is still in its loader, but it is not told a second time.
  // The connect then succeeds with version 0.
  EXPECT_EQ(rc().execs, 1);
  EXPECT_EQ(version, 0);

  rc().ignoreExec = false;
  rc().runMode = 1;
  EXPECT_EQ(tqusb_connect_rc(ctx, &version, 20000000), 0);
  EXPECT_EQ(version, 0x49);
}

TEST_F(RemoteTest, ConnectTimesOutWhenNeverLinked) {
  rc().linked = false;
  int version = -1;
  EXPECT_EQ(tqusb_connect_rc(ctx, &version, 2000000), 6);
  EXPECT_TRUE(logged("RC wifi connect timeout (2000 ms)"));
  // The wait checks the state again and again, but the connect request itself goes out once.
  EXPECT_EQ(count(TQ_RC_CONNECT), 1);
}

TEST_F(RemoteTest, ClearPairs) {
  EXPECT_EQ(tqusb_clear_pairs(ctx, 0), 0);
  EXPECT_EQ(rc().pairClears, 1);
  EXPECT_EQ(rc().runMode, 0);
}

}  // namespace
}  // namespace tqusb::testing

namespace tqusb::testing {
namespace {

// With no time-out, an accessory that leaves the bus must still end the wait.
TEST_F(RemoteTest, NoTimeOutStillEndsWhenTheAccessoryIsGone) {
  bus->unplug(*acc);
  EXPECT_EQ(tqusb_clear_pairs(ctx, 0), 5);
  EXPECT_EQ(tqusb_write_rcfw(ctx, nullptr, 0, nullptr, 0, 0), 5);
  int version = -1;
  // Connecting the remote answers 6 for a lost accessory, where the two calls above answer 5.
  EXPECT_EQ(tqusb_connect_rc(ctx, &version, 0), 6);
}

}  // namespace
}  // namespace tqusb::testing

namespace tqusb::testing {
namespace {

class ConsoleTest : public TqFixture {
 protected:
  // All input is written before the console starts reading, so it has to fit in the pipe's buffer.
  // Closing the write end is what gives the console its end of input; without it the read would
  // wait for ever.
  int run(const std::string& typed) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], typed.data(), typed.size()), ssize_t(typed.size()));
    close(fds[1]);
    const int rc = tqusb_cli(ctx, fds[0]);
    close(fds[0]);
    return rc;
  }
  // Keeps only shell frames, so other traffic on the link does not disturb the comparison.
  std::vector<std::string> commands() const {
    std::vector<std::string> c;
    for (const auto& f : acc->received)
      if (f.type == TQ_SHELL) c.emplace_back(f.payload.begin(), f.payload.end());
    return c;
  }
};

TEST_F(ConsoleTest, SendsTypedBytesUntilTheInputEnds) {
  acc->shellOutput = "ok\n";
  connect();
  EXPECT_EQ(run("ls\n"), 0);
  ASSERT_FALSE(commands().empty());
  EXPECT_EQ(commands().front(), "ls\n");
}

// The "ab" typed before Ctrl-C is dropped along with it. The length 3 is given explicitly to build
// the string from all three bytes.
TEST_F(ConsoleTest, CtrlCEndsWithoutSending) {
  connect();
  EXPECT_EQ(run(std::string("ab\x03", 3)), 0);
  EXPECT_TRUE(commands().empty());
}

TEST_F(ConsoleTest, GivesUpOnAnAccessoryThatIsGone) {
  connect();
  bus->unplug(*acc);
  // A lost accessory ends the console normally, with 0, and leaves the link closed.
  EXPECT_EQ(run("ls\n"), 0);
  EXPECT_EQ(ctx->link.conn, nullptr);
}

}  // namespace
}  // namespace tqusb::testing
