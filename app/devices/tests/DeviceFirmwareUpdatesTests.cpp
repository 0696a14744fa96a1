// The catalogue reaching the devices and updates started from the cache or a download.
#include "app/devices/DeviceFirmwareUpdates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/devices/testing/TestHttpServer.h"

namespace qb::devices {
namespace {

using test::TestHttpServer;

// The descriptions are inserted as they are, without escaping, so callers pass finished XML.
QString catalogue(const QString& descriptions) {
  return "<Catalogue><CameraDescriptions>" + descriptions + "</CameraDescriptions></Catalogue>";
}
// The second address gets an element only when it is given. All four values are filled in by one
// arg call, so a percent sign in an address is not taken for a placeholder.
QString description(const char* type, const char* version, const QString& url,
                    const QString& url2 = {}) {
  return QStringLiteral("<CameraDescription><CameraType>%1</CameraType><FirmwareVersion>%2"
                        "</FirmwareVersion><FirmwareURL>%3</FirmwareURL>%4</CameraDescription>")
      .arg(type, version, url,
           url2.isEmpty() ? QString() : "<FirmwareURL2>" + url2 + "</FirmwareURL2>");
}

// Signals are noted in events and writes to a device in usbCalls, so a test can tell what was
// announced from what was really written.
struct DeviceFirmwareUpdatesTest : ::testing::Test {
  QTemporaryDir tmp;
  TestHttpServer server;
  QStringList usbCalls;
  std::unique_ptr<DeviceFirmwareUpdates> updates;
  QStringList events;

  void SetUp() override {
    // The names and the settings path are set before the updater is created, so user settings in
    // the native format go to the temporary folder instead of the real account.
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorbeamStudio"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("config"));
    DeviceFirmwareUpdates::UsbWrites usb;
    // Stands in for the USB write and reports success. Only the file name is recorded, because the
    // folder differs from run to run.
    usb.loadFirmware = [this](const QString& path, const QString& id) {
      usbCalls << "tessel " + QFileInfo(path).fileName() + " " + id;
      return true;
    };
    usb.loadRCFirmware = [this](const QString& a, const QString& b, const QString& id) {
      usbCalls << "remote " + QFileInfo(a).fileName() + " " + QFileInfo(b).fileName() + " " + id;
      return true;
    };
    updates = std::make_unique<DeviceFirmwareUpdates>(FirmwareCache(tmp.filePath("cache")), usb);
    QObject::connect(updates.get(), &DeviceFirmwareUpdates::updateFailed,
                     [this](const QString&, bool cancelled) {
                       // A cancelled update and a failed one arrive by the same signal and are
                       // told apart by this flag alone.
                       events << (cancelled ? "cancelled" : "failed");
                     });
    QObject::connect(updates.get(), &DeviceFirmwareUpdates::usbWriteStarted,
                     [this](int type) { events << QString("usb %1").arg(type); });
    QObject::connect(updates.get(), &DeviceFirmwareUpdates::downloadStarted,
                     [this](int type) { events << QString("download %1").arg(type); });
  }
  // Counts everything recorded since events was last cleared, including what was announced before
  // the wait began, so "download 3" followed by "usb 3" makes two.
  void waitFor(qsizetype n) {
    while (events.size() < n) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  void apply(const QString& xml) {
    auto c = FirmwareCatalogue::parse(xml.toUtf8());
    // A catalogue that cannot be parsed is recorded as a failure and never reaches the updater,
    // which keeps the entries it had.
    ASSERT_TRUE(c);
    updates->setCatalogue(*c);
  }
};

TEST_F(DeviceFirmwareUpdatesTest, CatalogueEntriesReachTheDevices) {
  apply(catalogue(description("WiFiTessel", "1.2.3", server.url("/tq.bin")) +
                  description("WiFiRemote", "2.0.0", server.url("/rc1.bin"), server.url("/b1")) +
                  description("WiFiRemote", "2.0.5", server.url("/rc2.bin"), server.url("/b2"))));
  // A later catalogue with a two-number accessory version keeps the earlier entry.
  apply(catalogue(description("WiFiTessel", "1.3", server.url("/newer.bin"))));
  // The entry with 1.2.3 survives because "1.3" has only two numbers. The remote keeps its entry
  // although the second catalogue does not mention it, and of its two descriptions the one with
  // 2.0.5 counts.
  EXPECT_EQ(updates->entry(kAccessory)->value("FirmwareURL").toString(), server.url("/tq.bin"));
  EXPECT_EQ(updates->entry(kRemote)->value("FirmwareURL").toString(), server.url("/rc2.bin"));
  EXPECT_FALSE(updates->entry(kSecondGenerationCamera));

  // The accessory has 1.2.0 and is offered 1.2.3, so it is behind; the remote below already has
  // the offered 2.0.5.
  auto tessel = std::make_shared<ZorviDirectUSBDevice>("usb-1", "TQ", "SN1",
                                                       Version(1, 2, 0, kAccessory));
  auto remote = std::make_shared<ZorviRemoteControl>("usb-2", "RC", "SN2",
                                                     Version(2, 0, 5, kRemote));
  auto oldCamera = std::make_shared<ZorviCameraUSBDevice>("/media/card", "C1",
                                                          Version(1, 0, 0, kFirstGenerationCamera));
  oldCamera->deviceType = kFirstGenerationCamera;
  const DeviceFirmwareUpdates::Devices devices{tessel, remote, oldCamera};
  // The returned list names the device types that have an update waiting, here only the accessory.
  // The camera has no entry in the catalogue, so its address stays empty.
  EXPECT_EQ(updates->applyCatalogue(devices), QList<int>{kAccessory});
  EXPECT_TRUE(tessel->isUpdatable());
  EXPECT_FALSE(remote->isUpdatable());
  EXPECT_TRUE(oldCamera->latestFirmwareURL().isEmpty());
}

// The remote waits for its accessory: the accessory whose network name is its serial number.
TEST_F(DeviceFirmwareUpdatesTest, RemoteIsOfferedAnUpdateOnlyAfterItsAccessory) {
  auto tessel = std::make_shared<ZorviDirectUSBDevice>("usb-1", "TQ", "SN1",
                                                       Version(1, 2, 0, kAccessory));
  tessel->deviceSSID = "RCSERIAL";
  auto other = std::make_shared<ZorviDirectUSBDevice>("usb-3", "TQ2", "SN3",
                                                      Version(1, 3, 0, kAccessory));
  other->deviceSSID = "ELSE";
  auto remote = std::make_shared<ZorviRemoteControl>("usb-2", "RC", "RCSERIAL",
                                                     Version(2, 0, 0, kRemote));
  // The unrelated accessory comes first, so simply taking the first accessory in the list would
  // pick the wrong parent.
  const DeviceFirmwareUpdates::Devices devices{other, tessel, remote};
  // A catalogue entry reduced to its version, which is all the comparison needs.
  const auto entry = [](int a, int b, int c, int t) {
    return QVariantMap{{"version", QVariant::fromValue(Version(a, b, c, t))}};
  };
  remote->setLatestFirmwareURL(entry(2, 1, 0, kRemote));
  other->setLatestFirmwareURL(entry(1, 3, 0, kAccessory));

  // The accessory has 1.2.0 and is offered 1.3.0. The remote could go from 2.0.0 to 2.1.0, but its
  // button stays off until the accessory is current.
  tessel->setLatestFirmwareURL(entry(1, 3, 0, kAccessory));  // accessory behind
  EXPECT_EQ(DeviceFirmwareUpdates::updateButton(*remote, devices),
            (DeviceFirmwareUpdates::ButtonState{false, false}));
  // Nothing here calls setParentTessel; updateButton itself finds the accessory by its network
  // name and links it to the remote.
  EXPECT_EQ(remote->parentTessel(), tessel.get());

  // Offered and installed version are now both 1.2.0, so the accessory no longer holds the remote
  // back. The remote's entry is then set again, so that its state is worked out afresh.
  tessel->setLatestFirmwareURL(entry(1, 2, 0, kAccessory));  // accessory current
  remote->setLatestFirmwareURL(entry(2, 1, 0, kRemote));
  EXPECT_EQ(DeviceFirmwareUpdates::updateButton(*remote, devices),
            (DeviceFirmwareUpdates::ButtonState{true, true}));
  EXPECT_EQ(DeviceFirmwareUpdates::updateButton(*other, devices),
            (DeviceFirmwareUpdates::ButtonState{false, false}));
}

TEST_F(DeviceFirmwareUpdatesTest, UpdatesFromCacheAfterDownloadAndRefusals) {
  server.route("/tq.bin", {200, QByteArray(5000, 't')});
  apply(catalogue(description("WiFiTessel", "1.3.0", server.url("/tq.bin"))));
  auto tessel = std::make_shared<ZorviDirectUSBDevice>("usb-1", "TQ", "SN1",
                                                       Version(1, 2, 0, kAccessory));
  updates->applyCatalogue({tessel});

  // Not cached yet: downloaded, then written; a second press meanwhile is ignored.
  EXPECT_EQ(updates->update(tessel), DeviceFirmwareUpdates::Start::Downloading);
  // The refused press announces nothing, which is why exactly two events are expected below.
  EXPECT_EQ(updates->update(tessel), DeviceFirmwareUpdates::Start::Busy);
  waitFor(2);
  EXPECT_EQ(events, (QStringList{"download 3", "usb 3"}));
  // The file handed to the USB write carries the cache's own name, not the tq.bin of the address.
  EXPECT_EQ(usbCalls, QStringList{"tessel TQ-firmware-app.bin usb-1"});

  // Cached now: no request.
  events.clear();
  // With the file in the cache the write is announced before update() returns, so no waiting is
  // needed, and the request count stays at one.
  EXPECT_EQ(updates->update(tessel), DeviceFirmwareUpdates::Start::FromCache);
  EXPECT_EQ(events, QStringList{"usb 3"});
  EXPECT_EQ(server.requests().size(), 1);

  // A device unplugged during its download: nothing is written.
  apply(catalogue(description("WiFiTessel", "1.4.0", server.url("/tq.bin"))));
  // The address is the same, but the version is now 1.4.0, so the file cached for 1.3.0 does not
  // count and a new download starts.
  updates->applyCatalogue({tessel});
  events.clear();
  usbCalls.clear();
  EXPECT_EQ(updates->update(tessel), DeviceFirmwareUpdates::Start::Downloading);
  // Drops the test's reference while the download is running. The updater must not keep the device
  // alive for the write; it reports a failure instead.
  tessel.reset();
  waitFor(2);
  EXPECT_EQ(events, (QStringList{"download 3", "failed"}));
  EXPECT_TRUE(usbCalls.isEmpty());

  // A "file:" address is never fetched.
  apply(catalogue(description("WiFiTessel", "1.5.0", "file:///etc/passwd")));
  // A new object is needed because the earlier one was released above.
  auto again = std::make_shared<ZorviDirectUSBDevice>("usb-1", "TQ", "SN1",
                                                      Version(1, 2, 0, kAccessory));
  updates->applyCatalogue({again});
  events.clear();
  EXPECT_EQ(updates->update(again), DeviceFirmwareUpdates::Start::Refused);
  EXPECT_EQ(events, QStringList{"failed"});
  // Both requests belong to the two downloads of tq.bin; the refused address added none.
  EXPECT_EQ(server.requests().size(), 2);
}

}  // namespace
}  // namespace qb::devices
