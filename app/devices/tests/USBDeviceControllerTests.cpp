// The accessory controller on the scripted bus: listing on arrival, the firmware write and
// its state, environment calls queued behind a write. The test thread plays the main thread
// and pumps the main executor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/devices/ZorviDevice.h"
#include "app/devices/ZorviUSBDeviceController.h"
#include "libs/tqusb/LibusbTransport.h"
#include "libs/tqusb/testing/FakeAccessoryBus.h"
#include "platform/executor/ManualExecutor.h"

namespace qb::devices {
namespace {

using tqusb::FakeAccessory;
using tqusb::FakeAccessoryBus;
using Message = ZorviDeviceControllerDelegate::Message;

// Hands hot-plug events to the controller only while open, so a test can set up an
// accessory completely before the controller hears of it; while held, the device thread
// stops at its next look at the bus.
class GatedBus final : public tqusb::UsbTransport {
 public:
  explicit GatedBus(std::shared_ptr<FakeAccessoryBus> bus) : bus_(std::move(bus)) {}
  void hold() {
    std::lock_guard g(holdMu_);
    held_ = true;
  }
  void release() {
    {
      // The lock is dropped before notify_all, so a woken device thread can take holdMu_ at once.
      // held_ still has to change under the lock, or a thread between testing the predicate and
      // falling asleep could miss the wake-up.
      std::lock_guard g(holdMu_);
      held_ = false;
    }
    holdCv_.notify_all();
  }
  // Registration in addHotplug goes through whether the gate is open or not; what open() lets pass
  // is the event pump in handleEvents. Until then the fake bus is not asked to handle events.
  void open() {
    std::lock_guard g(mu_);
    open_ = true;
  }
  void close() {
    std::lock_guard g(mu_);
    open_ = false;
  }
  int deviceList(std::vector<std::shared_ptr<tqusb::UsbDevice>>* out) override {
    {
      std::unique_lock g(holdMu_);
      holdCv_.wait(g, [this] { return !held_; });
    }
    return bus_->deviceList(out);
  }
  int addHotplug(uint16_t v, uint16_t p, tqusb::UsbHotplugFn fn) override {
    return bus_->addHotplug(v, p, std::move(fn));
  }
  void removeHotplug(int id) override { bus_->removeHotplug(id); }
  int handleEvents(int timeoutMs) override {
    // mu_ stays locked while the bus handles its events, so open() and close() wait for a round
    // under way, and a hot-plug callback run from here must not call either of them. While closed
    // the call returns 0 at once and does not sleep for timeoutMs.
    std::lock_guard g(mu_);
    return open_ ? bus_->handleEvents(timeoutMs) : 0;
  }

 private:
  std::shared_ptr<FakeAccessoryBus> bus_;
  std::mutex mu_;
  bool open_ = false;
  std::mutex holdMu_;
  std::condition_variable holdCv_;
  bool held_ = false;
};

struct RecordingDelegate : ZorviDeviceControllerDelegate {
  // With handled set to false just AddDirectUSBDescription is refused; the other messages are
  // still taken, so a test can withhold listings and nothing else.
  bool handles(Message m) const override { return handled || m != Message::AddDirectUSBDescription; }
  void addDirectUSBDescription(const QVariantMap& d) override {
    descriptions.push_back(d);
    calls.push_back("add");
  }
  void clearDirectDescriptions() override { calls.push_back("clear"); }
  void setUpdateProgress(unsigned p) override { progress.push_back(p); }
  void setAppRebooting() override { calls.push_back("rebooting"); }
  void tesselFirmwareUpdateDone(int rc) override {
    calls.push_back("done " + std::to_string(rc));
  }
  void RCFirmwareUpdateDone(int rc) override { calls.push_back("rc done " + std::to_string(rc)); }
  bool handled = true;
  std::vector<QVariantMap> descriptions;
  std::vector<std::string> calls;
  std::vector<unsigned> progress;
};

// Encodes one environment entry: a length byte, the name, a length byte, the value.
// entry("nocamera", {'1'}) gives 8, the eight letters, 1 and '1', 11 bytes in total. Sizes are cut
// to one byte, so name and value must both stay within 255 bytes.
std::vector<uint8_t> entry(const std::string& name, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> e = {uint8_t(name.size())};
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(uint8_t(value.size()));
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The controller writes this key itself when an accessory lacks it. Accessories from addAccessory
// carry it from the start, so a count of TQ_WRITE_ENV frames begins at zero.
const std::vector<uint8_t> kNoCamera = entry("nocamera", {'1'});

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = std::make_shared<FakeAccessoryBus>();
    gate = std::make_shared<GatedBus>(bus);
  }
  void TearDown() override {
    // The order matters. A test that stops at a failed assertion may leave the gate held, and a
    // device thread waiting in deviceList must be let go before the controller is destroyed. The
    // executor is drained last, so tasks still queued run while the delegate and the fixture
    // exist.
    gate->release();
    controller.reset();
    main.runUntilIdle();
  }

  std::shared_ptr<FakeAccessory> addAccessory(const std::string& serial) {
    auto a = bus->add(serial);
    a->setEnvironment(kNoCamera);
    return a;
  }
  // The delegate is set while the gate is still closed, so the first arrival already finds it. An
  // accessory may be prepared until settle() opens the gate.
  void start(ZorviUSBDeviceController::Options o = {std::chrono::milliseconds(0), 0}) {
    controller = std::make_unique<ZorviUSBDeviceController>(gate, main, o);
    controller->setDelegate(&delegate);
  }
  // Lets the device thread see the bus and run everything due, and the main thread its
  // share, until neither has work left.
  void settle() {
    gate->open();
    for (int round = 0; round < 100; ++round) {
      // The device thread goes first because its work queues calls on the main executor. If main
      // then has nothing to run, it cannot have given the device thread anything new, so both are
      // idle. An arrival whose listing runs in the first round ends in the second. Work that keeps
      // passing back and forth stops at 100 rounds with a failure instead of hanging the test.
      controller->waitForDeviceThread();
      if (main.runUntilIdle() == 0) return;
    }
    ADD_FAILURE() << "the controller never settled";
  }
  // The accessory re-enumerates at the end of a write; let it come back.
  void afterWrite() {
    settle();
    bus->advance(1000000);
    settle();
  }
  // Searches from the end for a call that starts with "done "; rfind with position 0 is a prefix
  // test, so "rc done 0" does not match. The result is an empty string when no accessory write has
  // been reported.
  std::string lastDone() const {
    for (auto it = delegate.calls.rbegin(); it != delegate.calls.rend(); ++it)
      if (it->rfind("done ", 0) == 0) return *it;
    return {};
  }
  // Counts over the accessory's whole record, so a test with several steps has to compare with an
  // earlier count. It takes no lock: call it when settle() has left the device thread idle.
  int frames(const FakeAccessory& a, uint8_t type) const {
    return static_cast<int>(std::count_if(a.received.begin(), a.received.end(),
                                          [&](const auto& f) { return f.type == type; }));
  }
  // The size is also the file name: a second call with the same size rewrites the same file with
  // the same content. The fill byte 0x5A lets a test recognise the image that was written.
  QString writeFile(qint64 size) {
    const QString path = dir.filePath(QString::number(size));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, '\x5A'));
    return path;
  }

  std::shared_ptr<FakeAccessoryBus> bus;
  std::shared_ptr<GatedBus> gate;
  qb::platform::ManualExecutor main;
  RecordingDelegate delegate;
  std::unique_ptr<ZorviUSBDeviceController> controller;
  QTemporaryDir dir;
};

TEST_F(ControllerTest, ArrivalListsTheAccessoryWithItsSettings) {
  auto a = addAccessory("TQ0001");
  a->setSerialNumber("SN000000000042");
  a->remote = std::make_unique<tqusb::FakeRemote>();
  // "WP": 0, P = 3, "pas", S = 4, "home"; "MODE" byte 1 is signed.
  a->setEnvironment(cat({kNoCamera, entry("name", {'C', 'a', 'm'}),
                         entry("WP", {0, 3, 'p', 'a', 's', 4, 'h', 'o', 'm', 'e'}),
                         entry("MODE", {0, 0xFE}),
                         entry("RC", {0, 0, 1, 'x', 4, 'R', 'M', 'T', '1'})}));
  start();
  settle();

  ASSERT_EQ(delegate.descriptions.size(), 1u);
  const QVariantMap& d = delegate.descriptions[0];
  EXPECT_EQ(d["tesselName"].toString(), "Cam");
  EXPECT_EQ(d["tesselID"].toString(), "TQ0001");
  EXPECT_EQ(d["tesselSerial"].toString(), "WSN000000000042");
  EXPECT_EQ(d["tesselSSID"].toString(), "home");
  EXPECT_EQ(d["tesselPassPhrase"].toString(), "pas");
  EXPECT_EQ(d["tesselConnection"].toInt(), -2);
  EXPECT_TRUE(d["tesselRemote"].toBool());
  EXPECT_EQ(d["tesselRemoteVersion"].toInt(), 0x49);
  // RC holds two bytes, then a text of length 1 and one of length 4; the second text is the
  // remote's ID, RMT1.
  EXPECT_EQ(d["tesselRemoteID"].toString(), "RMT1");
  // 0x52 is 01 010 010 in binary, version 1.2.2.
  EXPECT_EQ(d["tesselVersion"].value<Version>(), Version::initWithTQVersion(0x52));
  EXPECT_EQ(frames(*a, TQ_WRITE_ENV), 0);  // "nocamera" present: left alone
}

TEST_F(ControllerTest, ShortWPAndUnreadableIdentityGiveEmptyFields) {
  auto a = addAccessory("TQ0001");
  // WP announces a pass phrase of 9 bytes but holds one, so neither the pass phrase nor the
  // network name is taken. MODE has no byte 1, which gives connection 0 and not 7.
  a->setEnvironment(cat({kNoCamera, entry("WP", {0, 9, 'p'}), entry("MODE", {7})}));
  start();
  settle();
  ASSERT_EQ(delegate.descriptions.size(), 1u);
  const QVariantMap& d = delegate.descriptions[0];
  EXPECT_EQ(d["tesselPassPhrase"].toString(), "");
  EXPECT_EQ(d["tesselSSID"].toString(), "");
  EXPECT_EQ(d["tesselConnection"].toInt(), 0);
  EXPECT_EQ(d["tesselSerial"].toString(), "");
  EXPECT_FALSE(d["tesselRemote"].toBool());  // no remote: the accessory answers "not linked"
  EXPECT_EQ(d["tesselRemoteVersion"].toInt(), 0);
  EXPECT_EQ(frames(*a, TQ_RC_CONNECT), 0);  // and no wait for one
}

TEST_F(ControllerTest, DelegateSetLateListsAtOnceAndOnlyWhenItTakesDescriptions) {
  addAccessory("TQ0001");
  delegate.handled = false;
  start();
  settle();
  EXPECT_TRUE(delegate.descriptions.empty());

  RecordingDelegate late;
  // The accessory arrived while the first delegate refused descriptions. The new one must get the
  // listing without another arrival.
  controller->setDelegate(&late);
  settle();
  EXPECT_EQ(late.descriptions.size(), 1u);
}

TEST_F(ControllerTest, MissingNoCameraIsWrittenOnce) {
  // Added on the bus directly, since addAccessory would supply the key this test needs to be
  // absent.
  auto a = bus->add("TQ0001");
  a->setEnvironment(entry("name", {'A'}));
  start();
  settle();
  controller->rescanDevices();
  settle();

  EXPECT_EQ(frames(*a, TQ_WRITE_ENV), 1);
  tq_env_entry* env = tq_env_parse(a->envMemory.data(), static_cast<int>(a->envMemory.size()));
  const auto* v = GetValue(env, "nocamera");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, std::vector<uint8_t>{'1'});
  EXPECT_NE(GetValue(env, "name"), nullptr);  // the other keys stay
  tqusb_tqenv_free(env);
  EXPECT_FALSE(delegate.descriptions.empty());
}

TEST_F(ControllerTest, VersionZeroIsRestartedOnceThenListed) {
  auto a = addAccessory("TQ0001");
  // The fake still reports 0 after the restart, so a controller that did not remember having tried
  // would restart it again on the next listing. The rescan below checks for that.
  a->appVersion = 0;
  start();
  afterWrite();  // the restart ends with the accessory re-enumerating

  EXPECT_EQ(frames(*a, TQ_ENTER_LOADER), 1);
  ASSERT_FALSE(delegate.descriptions.empty());
  EXPECT_EQ(delegate.descriptions.back()["tesselVersion"].value<Version>(),
            Version::initWithTQVersion(0));
  controller->rescanDevices();
  settle();
  EXPECT_EQ(frames(*a, TQ_ENTER_LOADER), 1);
}

TEST_F(ControllerTest, RemovalClearsTheDescriptions) {
  auto a = addAccessory("TQ0001");
  start();
  settle();
  bus->unplug(*a);
  settle();
  EXPECT_EQ(delegate.calls.back(), "clear");
  EXPECT_EQ(controller->deviceConnected(), 0);
}

TEST_F(ControllerTest, FirmwareFilesAreCheckedBeforeAnythingStarts) {
  addAccessory("TQ0001");
  start();
  settle();
  struct Case {
    QString path;
    bool accepted;
  };
  // The accepted file comes last: once a write is pending, later files would be refused for that
  // reason and the size limit would go untested. Sizes 0 and kMaxFirmwareSize + 1 lie just outside
  // the range, kMaxFirmwareSize is its upper end.
  const Case cases[] = {{dir.filePath("missing"), false},
                        {writeFile(0), false},
                        {writeFile(ZorviUSBDeviceController::kMaxFirmwareSize + 1), false},
                        {writeFile(ZorviUSBDeviceController::kMaxFirmwareSize), true}};
  gate->hold();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(controller->loadFirmware(c.path, "TQ0001"), c.accepted);
  }
  // One write at a time.
  EXPECT_FALSE(controller->loadFirmware(writeFile(100), "TQ0001"));
  gate->release();
  afterWrite();
  EXPECT_EQ(lastDone(), "done 0");
  EXPECT_EQ(controller->connectionState(), 0);
}

TEST_F(ControllerTest, FirmwareWriteRunsOnceAndArrivalsDuringItOnlyCount) {
  auto a = addAccessory("TQ0001");
  start();
  settle();
  delegate.calls.clear();
  delegate.descriptions.clear();

  gate->hold();
  ASSERT_TRUE(controller->loadFirmware(writeFile(961), "TQ0001"));
  EXPECT_FALSE(controller->loadFirmware(writeFile(961), "TQ0001"));
  gate->release();
  settle();

  // Loader entry re-enumerates the accessory during the write: no listing, no second write.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"clear", "rebooting", "done 0", "clear"}));
  afterWrite();  // back after the exec: listed again
  EXPECT_EQ(frames(*a, TQ_FW_CHUNK), 3);
  EXPECT_EQ(frames(*a, TQ_ENTER_LOADER), 1);
  // 961 bytes go out as 3 chunks, and the flash image is 3 whole chunks long, so the last, partly
  // filled chunk is padded up to TQ_FW_CHUNK_SIZE.
  EXPECT_EQ(a->flashImage().size(), 3u * TQ_FW_CHUNK_SIZE);
  EXPECT_EQ(delegate.calls.back(), "add");
  EXPECT_FALSE(delegate.progress.empty());
  EXPECT_EQ(delegate.progress.back(), 100u);
  EXPECT_EQ(controller->connectionState(), 0);
  EXPECT_TRUE(controller->loadFirmware(writeFile(10), "TQ0001"));
  afterWrite();
  EXPECT_EQ(lastDone(), "done 0");
}

TEST_F(ControllerTest, LinkFailureOfAWriteReturnsToIdle) {
  auto a = addAccessory("TQ0001");
  start();
  settle();
  delegate.calls.clear();

  // loadFirmware checks the file and whether a write is pending, not the ID, so it accepts NOSUCH.
  // The failure shows up later and comes back as a done call with a code other than 0.
  ASSERT_TRUE(controller->loadFirmware(writeFile(100), "NOSUCH"));
  settle();
  EXPECT_NE(lastDone(), "");
  EXPECT_NE(lastDone(), "done 0");
  EXPECT_EQ(controller->connectionState(), 0);

  // A later listing reads the environment over an open link; it writes no firmware.
  controller->rescanDevices();
  settle();
  EXPECT_EQ(frames(*a, TQ_FW_CHUNK), 0);
  EXPECT_EQ(frames(*a, TQ_ENTER_LOADER), 0);
  EXPECT_TRUE(controller->loadFirmware(writeFile(100), "TQ0001"));
  afterWrite();
  EXPECT_EQ(lastDone(), "done 0");
}

TEST_F(ControllerTest, EnvironmentCallsWaitBehindAWrite) {
  auto a = addAccessory("TQ0001");
  start();
  settle();
  delegate.calls.clear();

  gate->hold();  // the write cannot start before the environment call is queued
  ASSERT_TRUE(controller->loadFirmware(writeFile(500), "TQ0001"));
  controller->usbDeviceOpenEnvironment("TQ0001",
                                       [&](EnvironmentList) { delegate.calls.push_back("env"); });
  gate->release();
  settle();
  const auto at = [&](const char* what) {
    // Gives the index of the call, or calls.size() when it is missing. A missing "env" could pass
    // the first comparison, which is why the second one checks that it is in the list.
    return std::find(delegate.calls.begin(), delegate.calls.end(), what) - delegate.calls.begin();
  };
  EXPECT_LT(at("done 0"), at("env"));
  EXPECT_LT(at("env"), static_cast<long>(delegate.calls.size()));
  // The environment frames came after the write's last one.
  const auto exec = std::find_if(a->received.begin(), a->received.end(),
                                 [](const auto& f) { return f.type == TQ_EXEC; });
  EXPECT_EQ(std::count_if(exec, a->received.end(),
                          [](const auto& f) { return f.type == TQ_FW_CHUNK; }),
            0);
}

TEST_F(ControllerTest, EnvironmentRoundTrip) {
  auto a = addAccessory("TQ0001");
  start();
  settle();

  EnvironmentList env;
  controller->usbDeviceOpenEnvironment("TQ0001", [&](EnvironmentList l) { env = l; });
  settle();
  ASSERT_TRUE(env);
  EXPECT_EQ(ZorviUSBDeviceController::setEnvironmentString(env, "Kitchen", "name"), 0);
  // A character outside ASCII is refused with 3 and the earlier value stays: the read-back below
  // still finds Kitchen.
  EXPECT_EQ(ZorviUSBDeviceController::setEnvironmentString(env, QString::fromUtf8("K\u00fc"),
                                                          "name"),
            3);
  // The length is given because the data starts with a zero byte; taken as a plain C string it
  // would be empty.
  EXPECT_EQ(ZorviUSBDeviceController::setEnvironmentData(env, QByteArray("\x00\x01", 2), "MODE"),
            0);
  std::vector<int> codes;
  controller->usbDeviceWriteEnvironment(env, "TQ0001", [&](int rc) { codes.push_back(rc); });
  controller->usbDeviceWriteEnvironment(env, "NOSUCH", [&](int rc) { codes.push_back(rc); });
  settle();
  EXPECT_EQ(codes, (std::vector<int>{0, -1}));

  EnvironmentList back;
  controller->usbDeviceOpenEnvironment("TQ0001", [&](EnvironmentList l) { back = l; });
  settle();
  EXPECT_EQ(ZorviUSBDeviceController::environmentString(back, "name"), "Kitchen");
  EXPECT_EQ(ZorviUSBDeviceController::environmentString(back, "nocamera"), "1");
  EXPECT_EQ(ZorviUSBDeviceController::environmentString(nullptr, "name"), "");
}

TEST_F(ControllerTest, DelegateCallsQueuedAfterDestructionAreDropped) {
  addAccessory("TQ0001");
  start();
  // settle() is not used here because it would run the main executor; the listing has to be still
  // queued when the controller goes.
  gate->open();
  controller->waitForDeviceThread();
  controller.reset();
  main.runUntilIdle();  // the queued description finds no controller
  EXPECT_TRUE(delegate.descriptions.empty());
}

TEST_F(ControllerTest, RemoteFirmwareWrite) {
  auto a = addAccessory("TQ0001");
  a->remote = std::make_unique<tqusb::FakeRemote>();
  start();
  settle();
  delegate.calls.clear();

  // Both files are checked before anything starts.
  EXPECT_FALSE(controller->loadRCFirmware(writeFile(500), dir.filePath("missing"), "TQ0001"));
  EXPECT_FALSE(controller->loadRCFirmware(
      writeFile(ZorviUSBDeviceController::kMaxFirmwareSize + 1), writeFile(20), "TQ0001"));
  gate->hold();
  ASSERT_TRUE(controller->loadRCFirmware(writeFile(500), writeFile(20), "TQ0001"));
  // Remote and accessory firmware share the one-write rule: with a remote write pending, an
  // accessory write is refused too.
  EXPECT_FALSE(controller->loadFirmware(writeFile(500), "TQ0001"));
  gate->release();
  afterWrite();

  // Unlike the accessory's flash image, the remote's images are compared at their exact sizes, 500
  // and 20 bytes, without padding.
  EXPECT_EQ(a->remote->mainImage, std::vector<uint8_t>(500, 0x5A));
  EXPECT_EQ(a->remote->uiImage, std::vector<uint8_t>(20, 0x5A));
  EXPECT_EQ(delegate.calls.front(), "clear");
  EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), "rc done 0"),
            delegate.calls.end());
  EXPECT_EQ(controller->connectionState(), 0);
}

TEST_F(ControllerTest, RemoteWriteFailuresReturnToIdle) {
  auto a = addAccessory("TQ0001");
  a->remote = std::make_unique<tqusb::FakeRemote>();
  start();
  settle();

  // Not linked: the write never starts.
  a->remote->linked = false;
  delegate.calls.clear();
  ASSERT_TRUE(controller->loadRCFirmware(writeFile(500), writeFile(20), "TQ0001"));
  afterWrite();
  EXPECT_EQ(delegate.calls.back(), "rc done 6");
  EXPECT_TRUE(a->remote->mainImage.empty());
  EXPECT_EQ(controller->connectionState(), 0);

  // A write that fails is tried once more, then reported.
  a->remote->linked = true;
  // The image check fails on both tries, so the loader is entered twice before the failure is
  // reported.
  a->remote->imageCheckOk = false;
  delegate.calls.clear();
  ASSERT_TRUE(controller->loadRCFirmware(writeFile(500), writeFile(20), "TQ0001"));
  afterWrite();
  EXPECT_EQ(a->remote->loaderEntries, 2) << frames(*a, TQ_RC_IMAGE_CHECK);
  ASSERT_FALSE(delegate.calls.empty());
  const std::string last = delegate.calls.back();
  EXPECT_EQ(last.rfind("rc done ", 0), 0u);
  EXPECT_NE(last, "rc done 0");
  EXPECT_EQ(controller->connectionState(), 0);
}

TEST_F(ControllerTest, PushEnvironmentWritesNameAndNetwork) {
  auto a = addAccessory("TQ0001");
  start();
  settle();

  struct Case {
    const char* what;
    QString name, passPhrase, ssid;
    bool comesBack;
    EnvironmentPushResult::Outcome outcome;
    int code;
  };
  // WP stores the pass phrase behind a one-byte length, so 256 characters is the first length that
  // cannot be written. The refused cases send no environment write; the case without a return has
  // written its settings but cannot confirm them.
  const Case cases[] = {
      {"written", "Kitchen", "secret12", "home", true, EnvironmentPushResult::Complete, 0},
      {"not back after the restart", "Kitchen", "secret12", "home", false,
       EnvironmentPushResult::UnplugToConfirm, 1},
      {"pass phrase too long", "Kitchen", QString(256, 'p'), "home", true,
       EnvironmentPushResult::Refused, 3},
      {"network name not ASCII", "Kitchen", "secret12", QString::fromUtf8("h\u00f6me"), true,
       EnvironmentPushResult::Refused, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int writesBefore = frames(*a, TQ_WRITE_ENV);
    a->script = [back = c.comesBack](const tqusb::FakeFrame& f, FakeAccessory& acc) {
      if (f.type == TQ_EXEC && !back) acc.reenumerateUs = 1000000000;  // gone for good
      return false;
    };
    ZorviDirectUSBDevice device("TQ0001", c.name, "S", Version::initWithTQVersion(0x52));
    device.setDevicePassPhrase(c.passPhrase);
    device.deviceSSID = c.ssid;
    std::vector<EnvironmentPushResult> results;
    device.pushEnvironment(*controller, [&](const EnvironmentPushResult& r) { results.push_back(r); });
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, c.outcome);
    EXPECT_EQ(results[0].code, c.code);
    EXPECT_EQ(results[0].message.isEmpty(), c.outcome == EnvironmentPushResult::Complete);
    if (c.outcome == EnvironmentPushResult::UnplugToConfirm) {
      EXPECT_EQ(results[0].message, "Unplug your Tessel now");
    }
    if (c.outcome == EnvironmentPushResult::Refused) {
      EXPECT_EQ(frames(*a, TQ_WRITE_ENV), writesBefore);  // nothing sent
      continue;
    }
    tq_env_entry* env = tq_env_parse(a->envMemory.data(), static_cast<int>(a->envMemory.size()));
    const auto* wp = GetValue(env, "WP");
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(*wp, (std::vector<uint8_t>{0, 8, 's', 'e', 'c', 'r', 'e', 't', '1', '2', 4, 'h',
                                         'o', 'm', 'e'}));
    EXPECT_NE(GetValue(env, "nocamera"), nullptr);
    tqusb_tqenv_free(env);
    // Gets the accessory ready for the next case. The step of 2000000000 is longer than the
    // 1000000000 the script may have set, so an accessory that stayed away is back before the next
    // push.
    a->script = nullptr;
    a->reenumerateUs = 50000;
    bus->advance(2000000000);
    settle();
  }
}

TEST_F(ControllerTest, PushEnvironmentToAMissingAccessoryFails) {
  // Nothing is on the bus: the push has to answer through the callback, once and with a message,
  // instead of leaving the caller waiting.
  start();
  ZorviDirectUSBDevice device("NOSUCH", "Kitchen", "S", Version::initWithTQVersion(0x52));
  std::vector<EnvironmentPushResult> results;
  device.pushEnvironment(*controller, [&](const EnvironmentPushResult& r) { results.push_back(r); });
  settle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, EnvironmentPushResult::Failed);
  EXPECT_FALSE(results[0].message.isEmpty());
}

// The real bus: the controller starts, watches, reports what is attached and stops.
TEST(ControllerOnLibusb, StartsAndStops) {
  int err = 0;
  auto usb = tqusb::LibusbTransport::create(&err);
  if (!usb) GTEST_SKIP() << "libusb did not start here: " << err;
  qb::platform::ManualExecutor main;
  RecordingDelegate delegate;
  {
    // The inner scope ends the controller before the delegate and the executor. The last
    // runUntilIdle then runs whatever was still queued for it.
    ZorviUSBDeviceController controller(usb, main, {std::chrono::milliseconds(0), 10});
    controller.setDelegate(&delegate);
    controller.waitForDeviceThread();
    main.runUntilIdle();
    EXPECT_EQ(controller.connectionState(), 0);
  }
  main.runUntilIdle();
}

}  // namespace
}  // namespace qb::devices
