// The delegate between the device singletons and the user: a scripted volume watcher over a
// device tree of the test's own, the accessory controller on the scripted USB bus, the real
// device list, and camera firmware served by a loopback server straight onto a card folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QTemporaryDir>
#include <deque>
#include <random>

#include "app/devices/FirmwareCache.h"
#include "app/devices/FirmwareCatalogue.h"
#include "app/devices/ZorviDevice.h"
#include "app/devices/testing/FakeSysfs.h"
#include "app/devices/testing/TestHttpServer.h"
#include "app/devices/windows/DeviceListWindowController.h"
#include "app/devices/windows/FirmwareDialogs.h"
#include "app/devices/windows/StatusWindows.h"
#include "app/shell/CardFirmwareDownload.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "libs/common/testing/ZipMaker.h"
#include "libs/tqusb/testing/FakeAccessoryBus.h"

namespace qb::shell {
namespace {

namespace dev = qb::devices;

// A download that sends nothing for this long has stalled. The test's server answers on the
// main thread, and under ThreadSanitizer even a prompt answer can take seconds to get through.
#if defined(__SANITIZE_THREAD__)
constexpr int kStallTimeoutMs = 10000;
#else
constexpr int kStallTimeoutMs = 300;
#endif

using dev::test::HttpResponse;
using dev::test::TestHttpServer;

class ScriptedWatcher final : public dev::VolumeWatcher {
 public:
  void setListener(Listener* l) override { listener = l; }
  void unmountWholeDisk(const QString& bsd, Completion) override { calls << "unmount " + bsd; }
  void ejectWholeDisk(const QString& bsd, Completion) override { calls << "eject " + bsd; }
  Listener* listener = nullptr;
  QStringList calls;
};

const QByteArray kRecord198 =
    "{\n\"camera type\": \"VX2\",\n\"firmware version\": \"VX2.08.12.198\"\n}";

// An accessory environment: each entry its name's length, the name, its value's length, the
// value. "nocamera" keeps the controller from writing one; "name" makes it a real tile.
std::vector<uint8_t> accessoryEnvironment(bool withRemote) {
  std::vector<uint8_t> env;
  auto add = [&](const std::string& name, const std::vector<uint8_t>& value) {
    env.push_back(uint8_t(name.size()));
    env.insert(env.end(), name.begin(), name.end());
    env.push_back(uint8_t(value.size()));
    env.insert(env.end(), value.begin(), value.end());
  };
  add("nocamera", {'1'});
  add("name", {'C', 'a', 'm'});
  if (withRemote) add("RC", {0, 0, 1, 'x', 4, 'R', 'M', 'T', '1'});
  return env;
}

// Incompressible bytes, so an archive is as large as its contents.
std::string noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

class DeviceCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys.addUsbDisk("sdb", dev::ZorviCameraArbitration::kCameraVendor,
                   dev::ZorviCameraArbitration::kCameraProduct, 7);
    dev::setDeviceDialogRunner([this](QDialog& d) {
      QString text;
      if (auto* box = qobject_cast<QMessageBox*>(&d))
        text = box->text() + " | " + box->informativeText();
      else if (auto* done = qobject_cast<dev::FWUpdateDoneController*>(&d))
        text = QStringLiteral("type %1 %2")
                   .arg(done->deviceType())
                   .arg(done->updateSuccessful() ? "success" : "failure");
      dialogs << QString::fromLatin1(d.metaObject()->className()).section("::", -1) +
                     (text.isEmpty() ? QString() : ": " + text);
      return qobject_cast<dev::FWUpdateWindowController*>(&d) ? updateAnswer : dev::kOKTag;
    });
  }
  void TearDown() override {
    delegate.reset();
    dev::setDeviceDialogRunner({});
    dev::FWStatusWindowController::sharedInstance().showStatus(false);
  }

  void start(std::shared_ptr<tqusb::UsbTransport> usb = nullptr) {
    Zorvi_Quorbeam_StudioAppDelegate::Environment env;
    auto volumes = std::make_unique<ScriptedWatcher>();
    watcher = volumes.get();
    env.volumes = std::move(volumes);
    env.usb = std::move(usb);
    env.network = &network;
    delegate = std::make_unique<Zorvi_Quorbeam_StudioAppDelegate>(std::move(env));
    delegate->setCameraOptions({sysRoot.path(), std::chrono::milliseconds(1)});
    delegate->startDevices();
  }
  static dev::FirmwareCatalogue catalogue(const QString& descriptions) {
    auto c = dev::FirmwareCatalogue::parse(
        ("<c><CameraDescriptions>" + descriptions + "</CameraDescriptions></c>").toUtf8());
    EXPECT_TRUE(c);
    return c.value_or(dev::FirmwareCatalogue{});
  }
  static QString entry(const char* type, const char* version, const QString& url) {
    return QStringLiteral(
               "<CameraDescription><CameraType>%1</CameraType><FirmwareVersion>%2"
               "</FirmwareVersion><FirmwareURL>%3</FirmwareURL></CameraDescription>")
        .arg(type, version, url);
  }
  // A card folder in a camera's layout; entries ending in "/" are folders.
  QString card(const QStringList& layout = {"MISC/", "DCIM/", "MISC/version.txt"}) {
    const QString folder = cards.filePath(QStringLiteral("card%1").arg(++cardCount));
    QDir().mkpath(folder);
    for (const QString& e : layout) {
      if (e.endsWith('/'))
        QDir().mkpath(folder + "/" + e);
      else
        dev::writeFile(folder + "/" + e, e.endsWith("version.txt") ? kRecord198 : "x");
    }
    return folder;
  }
  void mount(const QString& folder, const QString& label = QStringLiteral("VX2 CARD")) {
    watcher->listener->volumeAppeared({{dev::kVolumeBSDNameKey, "sdb1"},
                                       {dev::kVolumeNameKey, label},
                                       {dev::kVolumePathKey, folder},
                                       {dev::kDeviceVendorKey, QStringLiteral("Zorvi")}});
  }
  // Every file and folder under `folder`, with the files' bytes.
  static QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo info = it.nextFileInfo();
      QFile f(info.filePath());
      all[QDir(folder).relativeFilePath(info.filePath())] =
          info.isDir() ? QByteArray("/") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return all;
  }
  // Runs the event loop until the card download ends.
  std::optional<CardFirmwareResult> waitForCard() {
    std::optional<CardFirmwareResult> result;
    QObject::connect(delegate->cardDownload(), &CardFirmwareDownload::finished,
                     delegate->cardDownload(), [&](const CardFirmwareResult& r) { result = r; });
    // Only a guard against a hang: every case ends long before.
    const QDeadlineTimer guard(120000);
    while (!result && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return result;
  }
  template <class Done>
  void pumpUntil(Done done) {
    const QDeadlineTimer guard(120000);
    while (!done() && !guard.hasExpired()) {
      if (auto* c = delegate->usbController()) c->waitForDeviceThread();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!done())
      for (const auto& d : delegate->deviceList()->arrangedObjects())
        ADD_FAILURE() << "listed: type " << d->deviceType << " " << d->deviceID.toStdString() << " "
                      << d->deviceName.toStdString() << (d->placeHolder() ? " (none)" : "");
    ASSERT_TRUE(done());
  }
  std::vector<std::shared_ptr<dev::ZorviDevice>> real(int type) const {
    std::vector<std::shared_ptr<dev::ZorviDevice>> found;
    for (const auto& d : delegate->deviceList()->arrangedObjects())
      if (d->deviceType == type && !d->placeHolder()) found.push_back(d);
    return found;
  }

  QTemporaryDir sysRoot, cards;
  dev::FakeSysfs sys{sysRoot.path()};
  int cardCount = 0;
  TestHttpServer server;
  QNetworkAccessManager network;
  ScriptedWatcher* watcher = nullptr;
  std::unique_ptr<Zorvi_Quorbeam_StudioAppDelegate> delegate;
  QStringList dialogs;
  int updateAnswer = dev::kOKTag;
};

TEST_F(DeviceCallbacksTest, CameraCardsReachTheListAndLeaveIt) {
  start();
  const auto& list = *delegate->deviceList();
  // An older camera without a version record is listed as 0.0.0.
  mount(card({"MISC/", "DCIM/", "DCIM/100ZORVI/"}));
  auto cameras = real(dev::kSecondGenerationCamera);
  ASSERT_EQ(cameras.size(), 1u);
  auto* camera = static_cast<dev::ZorviCameraUSBDevice*>(cameras[0].get());
  EXPECT_EQ(camera->bsdNameKey, "sdb1");
  EXPECT_EQ(camera->usbReference, 0x10007);
  EXPECT_EQ(camera->deviceVersion(), dev::Version(0, 0, 0, dev::kSecondGenerationCamera));

  // Another card under the same BSD name takes its place.
  watcher->listener->volumeDisappeared("sdb1");
  EXPECT_TRUE(real(dev::kSecondGenerationCamera).empty());
  const QString second = card();
  mount(second);
  cameras = real(dev::kSecondGenerationCamera);
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0]->deviceID, second);
  EXPECT_EQ(
      static_cast<dev::ZorviCameraUSBDevice*>(cameras[0].get())->deviceVersion()->versionBug(),
      198);
  EXPECT_EQ(list.deviceCount(), 3);  // with the accessory and remote placeholders

  watcher->listener->volumeDisappeared("sdb1");
  EXPECT_TRUE(real(dev::kSecondGenerationCamera).empty());
  EXPECT_EQ(list.deviceCount(), 3);  // the camera placeholder is back
  EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(DeviceCallbacksTest, AccessoryAndRemoteReachTheListAndGoWhenUnplugged) {
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto accessory = bus->add("TQ0001");
  accessory->setEnvironment(accessoryEnvironment(true));
  accessory->remote = std::make_unique<tqusb::FakeRemote>();
  start(bus);
  pumpUntil([&] { return !real(dev::kAccessory).empty() && !real(dev::kRemote).empty(); });
  EXPECT_EQ(real(dev::kAccessory)[0]->deviceID, "TQ0001");

  bus->unplug(*accessory);
  pumpUntil([&] { return real(dev::kAccessory).empty(); });
  EXPECT_TRUE(real(dev::kRemote).empty());
  EXPECT_EQ(delegate->deviceList()->deviceCount(), 3);
  ASSERT_NE(delegate->connectingPanel(), nullptr);
  EXPECT_FALSE(delegate->connectingPanel()->isVisible());
}

// An accessory write started from the list: its progress reaches the status window, the quit
// is refused until the write's end reaches the list through the delegate, and the result
// dialog and a rescan follow.
TEST_F(DeviceCallbacksTest, AccessoryWriteShowsProgressAndHoldsTheQuitUntilItEnds) {
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto accessory = bus->add("TQ0001");
  accessory->setEnvironment(accessoryEnvironment(false));
  start(bus);
  // The newest firmware is already in the cache.
  const dev::FirmwareCache cache;
  dev::writeFile(cache.files(dev::kAccessory)[0], QByteArray(961, '\x5A'));
  const auto c = catalogue(entry("WiFiTessel", "9.9.9", server.url("/tq.bin")));
  ASSERT_TRUE(c.tessel);
  cache.recordVersion(dev::kAccessory, c.tessel->value("version").value<dev::Version>());
  updateAnswer = dev::kCancelTag;  // the offer made when the accessory needs an update
  delegate->deviceList()->setversions(c);
  pumpUntil([&] { return !real(dev::kAccessory).empty(); });
  auto& list = *delegate->deviceList();
  for (int i = 0; i < list.deviceCount(); ++i)
    if (list.arrangedObjects()[i] == real(dev::kAccessory)[0]) list.select(i);
  dialogs.clear();

  list.updateClick();
  EXPECT_TRUE(list.updateRunning());
  const int before = bus->arrivals();
  pumpUntil([&] { return !list.updateRunning(); });
  const QProgressBar* bar = dev::FWUpdateStatusWindowController::sharedInstance().progressBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(accessory->flashImage().size(), 3u * TQ_FW_CHUNK_SIZE);
  EXPECT_EQ(dialogs, QStringList{"FWUpdateDoneController: type 3 success"});
  bus->advance(1000000);  // the accessory comes back from its restart
  pumpUntil([&] { return bus->arrivals() > before && !real(dev::kAccessory).empty(); });
}

TEST_F(DeviceCallbacksTest, WriteResultsShowTheirDeviceAndOutcome) {
  start();
  struct Case {
    bool remote;
    int code;
    const char* shown;
  } cases[] = {{false, 0, "type 3 success"},
               {false, 5, "type 3 failure"},
               {true, 0, "type 4 success"},
               {true, 3, "type 4 failure"}};
  for (const Case& c : cases) {
    dialogs.clear();
    c.remote ? delegate->RCFirmwareUpdateDone(c.code) : delegate->tesselFirmwareUpdateDone(c.code);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("FWUpdateDoneController: ") + c.shown});
    EXPECT_FALSE(delegate->deviceList()->updateRunning());
  }
}

TEST_F(DeviceCallbacksTest, UpdateOfferAsksOnlyWhileTheListIsHidden) {
  start();
  updateAnswer = dev::kCancelTag;
  delegate->deviceRequiresUpdate(dev::kAccessory);
  EXPECT_EQ(dialogs, QStringList{"FWUpdateWindowController"});
  EXPECT_FALSE(delegate->deviceList()->isVisible());

  updateAnswer = dev::kOKTag;
  delegate->deviceRequiresUpdate(dev::kRemote);
  EXPECT_TRUE(delegate->deviceList()->isVisible());
  delegate->deviceRequiresUpdate(dev::kAccessory);
  EXPECT_EQ(dialogs.size(), 2);
}

// ---- camera firmware onto the card ----

class CardFirmwareTest : public DeviceCallbacksTest {
 protected:
  void SetUp() override {
    DeviceCallbacksTest::SetUp();
    archive = cards.filePath("fw.zip");
    zipBytes = QByteArray::fromStdString(test::makeZip(
        archive.toStdString(), {{"VX2FW.bin", noise(300000, 1)}, {"boot.bin", "b"}}, ZIP_CM_STORE));
    ASSERT_FALSE(zipBytes.isEmpty());
    start();
    // The watcher's catalogue only: the list's own offer is another test's.
    delegate->cameraArbitration()->setversions(
        catalogue(entry("VX2", "VX2.08.13.200", server.url("/vx2/fw"))));
    delegate->cardDownload()->setTimeout(kStallTimeoutMs);
  }
  // The card after a good update: the archive, its entries, the mark, the old record kept.
  QMap<QString, QByteArray> marked() const {
    return {{"DCIM", "/"},
            {"MISC", "/"},
            {"MISC/verlast.txt", kRecord198},
            {"fw.zip", zipBytes},
            {"VX2FW.bin", QByteArray::fromStdString(noise(300000, 1))},
            {"boot.bin", "b"},
            {"update.cmd", ""}};
  }
  const QMap<QString, QByteArray> untouched{
      {"DCIM", "/"}, {"MISC", "/"}, {"MISC/version.txt", kRecord198}};

  QString archive;
  QByteArray zipBytes;
};

// The archive is unpacked onto the card; the plain firmware, when it is the one that came
// whole, is put there as it is. Either way the card is marked and ejected.
TEST_F(CardFirmwareTest, WholeFileIsMarkedAndEjectedWhicheverDownloadBringsIt) {
  const HttpResponse missing{404, "no"};
  const HttpResponse whole{200, zipBytes};
  const QByteArray plainBytes = QByteArray::fromStdString(noise(200000, 5));
  const HttpResponse plainWhole{200, plainBytes};
  enum Outcome { Unpacked, Plain, NotMarked };
  struct Case {
    const char* name;
    HttpResponse compressed, plain;
    Outcome outcome;
  } cases[] = {
      {"the archive fails, the plain file takes over", missing, plainWhole, Plain},
      {"the plain file wins, the stalled archive is stopped", {200, zipBytes, -1, true}, plainWhole, Plain},
      {"the archive wins, the stalled plain file is stopped", whole, {200, plainBytes, -1, true}, Unpacked},
      {"no length given", {200, zipBytes, -1, false, {}, true}, missing, Unpacked},
      {"both fail", missing, {500, "err"}, NotMarked},
      {"the archive is cut short", {200, zipBytes, zipBytes.size() + 10}, missing, NotMarked},
      {"the archive stalls", {200, zipBytes, -1, true}, missing, NotMarked},
      {"the archive is no archive", {200, "<html>error</html>"}, missing, NotMarked},
  };
  QMap<QString, QByteArray> plainOnCard = untouched;
  plainOnCard.remove("MISC/version.txt");
  plainOnCard["MISC/verlast.txt"] = kRecord198;
  plainOnCard["fw.zip"] = plainBytes;
  plainOnCard["update.cmd"] = "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.clear();
    watcher->calls.clear();
    server.route("/vx2/fw.zip", c.compressed);
    server.route("/vx2/fw", c.plain);
    const QString folder = card();
    mount(folder);  // asks, then fetches
    ASSERT_EQ(dialogs.value(0), "FWUpdateWindowController");
    EXPECT_TRUE(dev::FWStatusWindowController::sharedInstance().isVisible());
    const auto result = waitForCard();
    ASSERT_TRUE(result);
    const bool isMarked = c.outcome != NotMarked;
    EXPECT_EQ(result->status == CardFirmwareResult::Done, isMarked) << result->message.toStdString();
    EXPECT_EQ(contents(folder), c.outcome == Unpacked ? marked() : c.outcome == Plain ? plainOnCard : untouched);
    EXPECT_EQ(watcher->calls, isMarked ? QStringList{"unmount sdb1"} : QStringList{});
    EXPECT_EQ(dialogs.size(), isMarked ? 1 : 2);
    if (!isMarked) {
      EXPECT_TRUE(dialogs.value(1).startsWith("QMessageBox: ")) << dialogs.value(1).toStdString();
    }
    EXPECT_FALSE(dev::FWStatusWindowController::sharedInstance().isVisible());
    EXPECT_EQ(delegate->cardDownload()->destination(), folder + "/fw.zip");
    watcher->listener->volumeDisappeared("sdb1");
  }
}

TEST_F(CardFirmwareTest, CancelOrAPulledCardStopsBothAndLeavesNothing) {
  server.route("/vx2/fw.zip", {200, zipBytes, -1, true});
  server.route("/vx2/fw", {200, zipBytes, -1, true});
  delegate->cardDownload()->setTimeout(60000);
  for (bool pulled : {false, true}) {
    SCOPED_TRACE(pulled ? "card pulled" : "cancelled");
    dialogs.clear();
    const QString folder = card();
    const qsizetype asked = server.requests().size();
    mount(folder);
    // Both downloads are under way, each with half a file on the card.
    const QDeadlineTimer guard(120000);
    while (server.requests().size() < asked + 2 && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(server.requests().size(), asked + 2);
    std::optional<CardFirmwareResult> result;
    QObject::connect(delegate->cardDownload(), &CardFirmwareDownload::finished,
                     delegate->cardDownload(), [&](const CardFirmwareResult& r) { result = r; });
    if (pulled)
      watcher->listener->volumeDisappeared("sdb1");
    else
      dev::FWStatusWindowController::sharedInstance().handleOKUpdate(dev::kCancelTag);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CardFirmwareResult::Cancelled);
    EXPECT_FALSE(delegate->cardDownload()->isRunning());
    EXPECT_EQ(contents(folder), untouched);
    EXPECT_FALSE(dev::FWStatusWindowController::sharedInstance().isVisible());
    EXPECT_EQ(dialogs, QStringList{"FWUpdateWindowController"});
    EXPECT_TRUE(watcher->calls.isEmpty());
    if (!pulled) watcher->listener->volumeDisappeared("sdb1");
  }
}

TEST_F(CardFirmwareTest, NamesThatLeaveTheCardAreRefused) {
  const QString folder = card();
  const QUrl plain(server.url("/vx2/fw"));
  const QUrl compressed(server.url("/vx2/fw.zip"));
  struct Case {
    QString mountPoint, volume;
    QUrl plain, compressed;
    QString expected;  // empty: refused
  } cases[] = {
      {folder, "VX2 CARD", plain, compressed, folder + "/fw.zip"},
      {folder, "..", plain, compressed, {}},
      {folder, "../x", plain, compressed, {}},
      {folder, "a/b", plain, compressed, {}},
      {folder, "", plain, compressed, {}},
      {folder,
       "VX2 CARD",
       QUrl(server.url("/vx2/..%2F..%2Fx")),
       QUrl(server.url("/vx2/..%2F..%2Fx.zip")),
       {}},
      {folder, "VX2 CARD", QUrl(server.url("/vx2/")), QUrl(), {}},
      {folder + "/missing", "VX2 CARD", plain, compressed, {}},
      {"relative/card", "VX2 CARD", plain, compressed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.mountPoint + " " + c.volume + " " + c.compressed.toString()).toStdString());
    QString error;
    EXPECT_EQ(
        CardFirmwareDownload::destinationFor(c.mountPoint, c.volume, c.plain, c.compressed, &error),
        c.expected);
    EXPECT_EQ(error.isEmpty(), !c.expected.isEmpty());
  }

  // Through the delegate: an alert, nothing asked of the server, nothing written.
  mount(folder, "../escape");
  EXPECT_EQ(dialogs.size(), 2);
  EXPECT_TRUE(dialogs.value(1).startsWith("QMessageBox: ")) << dialogs.value(1).toStdString();
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(contents(folder), untouched);
}

// A card that fills up: the process's file size limit stands in for it while the download
// runs, so the writes on the card fail as on a full one.
TEST_F(CardFirmwareTest, FullCardIsReportedAndNothingIsMarked) {
  server.route("/vx2/fw.zip", {404, "no"});
  server.route("/vx2/fw", {200, zipBytes});
  const QString folder = card();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  mount(folder);
  const auto result = waitForCard();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, CardFirmwareResult::Failed);
  EXPECT_TRUE(result->cardFull);
  EXPECT_TRUE(result->message.contains("not enough room")) << result->message.toStdString();
  EXPECT_EQ(contents(folder), untouched);
  EXPECT_TRUE(watcher->calls.isEmpty());
}

}  // namespace
}  // namespace qb::shell
