// Finding accessories, opening the link, and the process-wide sequence number.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "libs/tqusb/LibusbTransport.h"
#include "libs/tqusb/tests/TqTestFixture.h"

namespace tqusb::testing {
namespace {

// Covers how accessories are found, chosen and opened, and how requests are numbered across links
// and threads. Most tests go through the fixture's context and fake bus, changing the accessory's
// properties before a listing or connect and then checking results, logged text and status codes.
// The sequence number and the switch for legacy ids belong to the process, not to a context, so
// they carry over from one test to the next. The last tests stand apart: one uses the real libusb,
// one runs two contexts in parallel, and one checks readfile() on a temporary file.
class LinkTest : public TqFixture {};

// Writes the value length as a single byte, so values must stay below 128 bytes; a larger one
// would be read as the two-byte form.
std::vector<uint8_t> entry(const std::string& name, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> e = {uint8_t(name.size())};
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(uint8_t(value.size()));
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

TEST_F(LinkTest, ListingQueriesEachAccessory) {
  acc->appVersion = 0x52;
  acc->setSerialNumber("SN000000000042");
  auto env = entry("name", std::vector<uint8_t>(40, 'N'));
  // RC: two unread bytes, A = 2 and two bytes, B = 4 and the remote's identifier.
  auto rcEntry = entry("RC", {0, 0, 2, 'x', 'y', 4, 'R', 'M', 'T', '1'});
  env.insert(env.end(), rcEntry.begin(), rcEntry.end());
  acc->setEnvironment(env);
  acc->remote = std::make_unique<FakeRemote>();
  auto second = bus->add("TQ0002");
  second->hasInEndpoint = false;  // abandoned: no data endpoint
  bus->addOther(0x1234, 0x0001, 0xFF);

  tq_list_t* list = nullptr;
  ASSERT_EQ(tqusb_list_tq(ctx, &list), 0);
  ASSERT_NE(list, nullptr);
  // Neither the accessory without its data endpoint nor the device with foreign ids gets a node,
  // and neither makes the listing fail.
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(list->identifier, "TQ0001");
  EXPECT_EQ(list->appVersion, 0x52);
  EXPECT_EQ(list->serial, "SN000000000042");
  // The stored name has 40 characters; the listing keeps the first 31.
  EXPECT_EQ(list->name, std::string(31, 'N'));
  EXPECT_EQ(list->rcName, "RMT1");
  EXPECT_EQ(list->rcConnected, 1);
  EXPECT_TRUE(logged("abandon cause: CDC data EPIN not found"));
  tqusb_tqlist_free(list);
}

// A remote that is present but not linked must give 0, the same as no remote at all.
TEST_F(LinkTest, OnlyALinkedRemoteCountsAsConnected) {
  struct Case { bool hasRemote, linked; int connected; } cases[] = {
      {true, true, 1}, {true, false, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    acc->remote.reset();
    if (c.hasRemote) {
      acc->remote = std::make_unique<FakeRemote>();
      acc->remote->linked = c.linked;
    }
    tq_list_t* list = nullptr;
    ASSERT_EQ(tqusb_list_tq(ctx, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rcConnected, c.connected) << c.hasRemote << c.linked;
    tqusb_tqlist_free(list);
  }
}

TEST_F(LinkTest, MalformedRemoteEntryLeavesTheNameEmpty) {
  // The length 200 points far beyond the four-byte value. Parsing must stop there and leave rcName
  // unset instead of reading past the entry. No "name" entry exists either, so name is unset as
  // well.
  acc->setEnvironment(entry("RC", {0, 0, 200, 'x'}));
  tq_list_t* list = nullptr;
  ASSERT_EQ(tqusb_list_tq(ctx, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->rcName.has_value());
  EXPECT_FALSE(list->name.has_value());
  tqusb_tqlist_free(list);
}

TEST_F(LinkTest, ConnectChoosesByIdentifier) {
  auto second = bus->add("TQ0002");
  // These refusals share the result 1, so the logged text is what tells the causes apart.
  EXPECT_EQ(tqusb_connect_tq(ctx, nullptr), 1);
  EXPECT_TRUE(logged("more than one TQ found"));
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0009"), 1);
  EXPECT_TRUE(logged("requested TQ not found"));
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0002"), 0);
  EXPECT_STREQ(ctx->identifier, "TQ0002");
  // Already open: no bus work.
  const auto codesBefore = codes.size();
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0002"), 0);
  // With a link open, a null identifier accepts it as it is. The two accessories on the bus are
  // ambiguous only while nothing is open.
  EXPECT_EQ(tqusb_connect_tq(ctx, nullptr), 0);
  EXPECT_EQ(codes.size(), codesBefore);
  // Another one: the open link is closed first.
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0001"), 0);
  // codesBefore is the index of the first report made by this call, so the disconnect has to come
  // directly before the new connect.
  EXPECT_EQ(codes[codesBefore], ST_TQ_DISCONNECT);
  EXPECT_EQ(codes[codesBefore + 1], ST_TQ_CONNECT);
  EXPECT_EQ(tqusb_disconnect_tq(ctx), 0);
  EXPECT_EQ(tqusb_disconnect_tq(ctx), 3);
}

TEST_F(LinkTest, ConnectFailures) {
  // Empties the bus, so that the first connect finds nothing and the later one can match only
  // TQ0003.
  bus->unplug(*acc);
  EXPECT_EQ(tqusb_connect_tq(ctx, nullptr), 1);
  EXPECT_TRUE(logged("no TQ found"));
  auto other = bus->add("TQ0003");
  other->openFails = true;
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0003"), 1);
  EXPECT_TRUE(logged("device matched but open failed"));
  EXPECT_EQ(tqusb_connect_tq(nullptr, nullptr), 3);
  EXPECT_EQ(tqusb_list_tq(ctx, nullptr), 3);
  EXPECT_EQ(tqusb_init_with(nullptr, {}, bus), 4);
}

// tqusb_legacy() takes no context and changes the whole process. The first connect here is refused
// only if nothing in the process has called it before.
TEST_F(LinkTest, LegacyIdsOnlyAfterTqusbLegacy) {
  acc->vendor = TQ_LEGACY_USB_VID;
  acc->product = TQ_LEGACY_USB_PID;
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0001"), 1);
  EXPECT_EQ(tqusb_legacy(), 0);
  EXPECT_EQ(tqusb_connect_tq(ctx, "TQ0001"), 0);
}

TEST_F(LinkTest, SequenceNumberSurvivesContextsAndLinks) {
  connect();
  int version = 0;
  // The result 5 is the four header bytes and one byte of version.
  ASSERT_EQ(tq_get_appver(&ctx->link, &version, 0), 5);
  const uint8_t after = tqusb_seqno();
  // The cast makes the sum wrap like the number itself, from 255 to 0.
  EXPECT_EQ(uint8_t(acc->received.back().seq + 1), after);
  // ctx is replaced right after this, so the old context has to be closed here; TearDown() closes
  // only the one that is current at the end.
  tqusb_exit(ctx);  // closes the link it still holds
  ASSERT_EQ(tqusb_init_with(&ctx, statusFn(), bus), 0);
  connect();
  ASSERT_EQ(tq_get_appver(&ctx->link, &version, 0), 5);
  EXPECT_EQ(acc->received.back().seq, after);
}

TEST_F(LinkTest, HotplugReportsReenumeration) {
  std::vector<bool> events;
  int id = bus->addHotplug(TQ_USB_VID, TQ_USB_PID,
                           [&](const UsbDescriptor&, bool arrived) { events.push_back(arrived); });
  ASSERT_GT(id, 0);
  connect();
  EXPECT_EQ(tqusb_reboot(ctx), 0);
  bus->handleEvents(0);
  // The first arrival is the accessory that was already attached when the callback was added. The
  // reboot then gives two pairs of leaving and arriving, one for entering the loader and one for
  // starting the application.
  EXPECT_EQ(events, (std::vector<bool>{true, false, true, false, true}));
  // The callback refers to the local events vector, so it must be gone before the test returns.
  bus->removeHotplug(id);
}

// Runs against the machine's real USB bus and expects no accessory. It is skipped where libusb or
// the bus is not available, since that depends on the host.
TEST(LibusbTransportSmoke, ListsTheBus) {
  int err = 0;
  auto usb = LibusbTransport::create(&err);
  if (!usb) GTEST_SKIP() << "libusb did not start here: " << err;
  std::vector<std::shared_ptr<UsbDevice>> devices;
  if (usb->deviceList(&devices) != kUsbOk) GTEST_SKIP() << "no USB bus here";
  for (const auto& d : devices) {
    UsbDescriptor desc;
    EXPECT_EQ(d->descriptor(&desc), kUsbOk);
  }
  tqusb_ctx* ctx = nullptr;
  ASSERT_EQ(tqusb_init(&ctx, {}), 0);
  tq_list_t* list = nullptr;
  EXPECT_EQ(tqusb_list_tq(ctx, &list), 0);
  tqusb_tqlist_free(list);
  tqusb_exit(ctx);
}

}  // namespace
}  // namespace tqusb::testing

namespace tqusb::testing {
namespace {

// Two threads with their own contexts and accessories: the process-wide sequence number is
// shared, so every request of both must carry a different number and every reply match.
TEST(LinkThreads, ExchangesFromTwoThreadsDoNotInterleave) {
  auto bus = std::make_shared<FakeAccessoryBus>();
  auto a = bus->add("A");
  auto b = bus->add("B");
  // Each thread has its own context and failure counter, so the counters need no lock and are read
  // only after both joins. An ASSERT here leaves just the lambda, not the test.
  auto run = [&](const char* id, int* failures) {
    tqusb_ctx* ctx = nullptr;
    ASSERT_EQ(tqusb_init_with(&ctx, {}, bus), 0);
    ASSERT_EQ(tqusb_connect_tq(ctx, id), 0);
    // Two threads at 100 requests stay below the 256 possible numbers. Above 128 each, repeats
    // would be normal and the final check would no longer hold.
    for (int i = 0; i < 100; ++i) {
      int version = 0;
      if (tq_get_appver(&ctx->link, &version, 0) != 5) ++*failures;
    }
    tqusb_exit(ctx);
  };
  int failA = 0, failB = 0;
  std::thread ta(run, "A", &failA), tb(run, "B", &failB);
  ta.join();
  tb.join();
  EXPECT_EQ(failA + failB, 0);
  std::vector<int> seen(256, 0);
  for (const auto* acc : {a.get(), b.get()})
    for (const auto& f : acc->received) ++seen[f.seq];
  // 200 requests over 256 numbers: none used twice.
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 1);
}

}  // namespace
}  // namespace tqusb::testing

namespace tqusb::testing {
namespace {

TEST(ReadFile, BoundedAndTerminated) {
  // mkstemp() needs a writable, NUL-terminated string that ends in XXXXXX and overwrites those
  // characters, hence the copy into pathBuf.
  std::string name = (std::filesystem::temp_directory_path() / "tqusb_readfile_XXXXXX").string();
  std::vector<char> pathBuf(name.begin(), name.end());
  pathBuf.push_back(0);
  char* path = pathBuf.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abcdef", 6), 6);
  close(fd);
  std::vector<char> out;
  ASSERT_TRUE(readfile(path, O_RDONLY, 6, &out));
  EXPECT_EQ(std::string(out.data()), "abcdef");  // NUL after the bytes
  // The limit is inclusive: six bytes pass with 6 and fail with 5. The failure also clears what
  // the earlier read left in out.
  EXPECT_FALSE(readfile(path, O_RDONLY, 5, &out));  // larger than the caller allows
  EXPECT_TRUE(out.empty());
  // The limit is generous, so that the file type and not the size is the reason for the refusal.
  EXPECT_FALSE(readfile("/", O_RDONLY, 1 << 20, &out));  // not a regular file
  unlink(path);
}

}  // namespace
}  // namespace tqusb::testing
