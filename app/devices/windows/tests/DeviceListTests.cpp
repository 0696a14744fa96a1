// The device list offscreen: descriptions as the application hands them over, the tile order
// and selection, the accessory's settings dialog, the help panel against a loopback server,
// and a firmware write on the scripted accessory bus.
#include "app/devices/windows/DeviceListWindowController.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "app/devices/VolumeWatcher.h"
#include "app/devices/ZorviDevice.h"
#include "app/devices/ZorviUSBDeviceController.h"
#include "app/devices/testing/TestHttpServer.h"
#include "app/devices/windows/FirmwareDialogs.h"
#include "app/devices/windows/HelpDrawer.h"
#include "app/devices/windows/StatusWindows.h"
#include "app/devices/windows/tests/ScriptedRunner.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "libs/common/testing/ZipMaker.h"
#include "libs/tqusb/testing/FakeAccessoryBus.h"
#include "libs/tqusb/tqusb.h"
#include "platform/executor/ManualExecutor.h"

namespace qb::devices {
namespace {

using test::ScriptedRunner;

// The disk map sits two levels deep under "description", and the mount path ends in the BSD name,
// so "sdb1" yields the device ID "/media/user/sdb1". The reference 7 is what the eject callback is
// expected to hand back.
QVariantMap camera(const QString& bsd, const Version& version) {
  QVariantMap disk{{kVolumePathKey, QStringLiteral("/media/user/") + bsd},
                   {kVolumeBSDNameKey, bsd},
                   {kVolumeNameKey, QStringLiteral("VANT2")}};
  return {{QStringLiteral("deviceType"), kSecondGenerationCamera},
          {QStringLiteral("description"), QVariantMap{{QStringLiteral("description"), disk}}},
          {QStringLiteral("reference"), 7},
          {QStringLiteral("version"), QVariant::fromValue(version)}};
}

// The texts are built from the serial: "W1" gives the ID "id-W1" and the network "net-W1", which
// the edit tests compare against. The remote's version key is present only when a remote is
// reported.
QVariantMap accessory(const QString& serial, const Version& version, bool remote = false,
                      const QString& remoteID = {}, const QString& pass = "secret99") {
  QVariantMap d{{QStringLiteral("tesselID"), QStringLiteral("id-") + serial},
                {QStringLiteral("tesselName"), QStringLiteral("Tessel")},
                {QStringLiteral("tesselSerial"), serial},
                {QStringLiteral("tesselVersion"), QVariant::fromValue(version)},
                {QStringLiteral("tesselSSID"), QStringLiteral("net-") + serial},
                {QStringLiteral("tesselPassPhrase"), pass},
                {QStringLiteral("tesselConnection"), 1},
                {QStringLiteral("tesselRemote"), remote},
                {QStringLiteral("tesselRemoteID"), remoteID}};
  if (remote) d[QStringLiteral("tesselRemoteVersion")] = 0x49;
  return d;
}

FirmwareCatalogue catalogue(const Version& camera, const Version& tessel, const Version& remote) {
  auto entry = [](const Version& v) {
    return QVariantMap{{QStringLiteral("version"), QVariant::fromValue(v)},
                       {QStringLiteral("FirmwareURL"), QStringLiteral("http://127.0.0.1:9/f.bin")},
                       {QStringLiteral("FirmwareURL2"), QStringLiteral("http://127.0.0.1:9/b.bin")}};
  };
  // FirmwareCatalogue is filled by position: accessory, remote, camera. That differs from the
  // order of this function's parameters.
  return {entry(tessel), entry(remote), entry(camera)};
}

// Kind and placeholder flag of each tile, in order: "2", "3p".
std::vector<std::string> tiles(const DeviceListWindowController& list) {
  std::vector<std::string> out;
  for (const auto& d : list.arrangedObjects())
    out.push_back(std::to_string(d->deviceType) + (d->placeHolder() ? "p" : ""));
  return out;
}

// Gives each test its own empty cache directory and a runner that notes, by class name, which
// device dialogs were run.
class DeviceListTest : public ::testing::Test {
 protected:
  // The panel's state lives in QSettings and outlasts a test; left over from
  // HelpPanelStateIsRemembered, it would start the next list with the panel shut.
  void SetUp() override { QSettings().remove(kHelpDrawerClosedKey); }
  DeviceListWindowController::Services services() {
    DeviceListWindowController::Services s;
    s.cache = FirmwareCache(cacheDir.path());
    return s;
  }
  QTemporaryDir cacheDir;
  ScriptedRunner runner{kCancelTag};
};

TEST_F(DeviceListTest, TilesFollowTheDescriptions) {
  DeviceListWindowController list(services());
  // Placeholders of the three kinds; the camera placeholder has no device type yet.
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"0p", "3p", "4p"}));

  list.addObject(camera("sdb1", Version(1, 2, 130, 2)));
  list.addObject(camera("sdb1", Version(1, 2, 130, 2)));  // the same card reported again
  // The real camera takes the place of its placeholder at the front, and the repeated report adds
  // no second tile.
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"2", "3p", "4p"}));
  EXPECT_EQ(list.arrangedObjects()[0]->deviceID, "/media/user/sdb1");

  // The same accessory twice, with its remote: one tile each.
  list.addObject(accessory("W1", Version(1, 0, 0, 3), true, "RMT"));
  list.addObject(accessory("W1", Version(1, 0, 0, 3), true, "RMT"));
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"2", "3", "4"}));
  const auto* remote = dynamic_cast<const ZorviRemoteControl*>(list.arrangedObjects()[2].get());
  ASSERT_TRUE(remote);
  // Compares addresses: the remote must point at the very accessory object in the list, not at a
  // copy left from the first of the two reports.
  EXPECT_EQ(remote->parentTessel(), list.arrangedObjects()[1].get());

  // Reported without a remote: neither a remote nor its placeholder.
  list.addObject(accessory("W1", Version(1, 0, 0, 3), false, ""));
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"2", "3"}));

  // Two cards: removing one keeps the other; removing the last brings the placeholder.
  list.addObject(camera("sdc1", Version(1, 2, 170, 2)));
  list.removeCamera("sdb1");
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(list.arrangedObjects()[0]->deviceID, "/media/user/sdc1");
  // Both lower placeholders return here, unlike after a report without a remote: "4p" stands for
  // an unknown remote, so it appears only while no accessory is known.
  list.clearObjects();  // the accessory went away: the camera stays
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"2", "3p", "4p"}));
  list.removeCamera("sdc1");
  EXPECT_EQ(tiles(list), (std::vector<std::string>{"0p", "3p", "4p"}));
}

// The order checked is: an updatable camera, an updatable accessory, an updatable remote, and with
// nothing to update the camera before the accessory. The descriptions come in differing orders, so
// a choice made by arrival alone would fail.
TEST_F(DeviceListTest, SelectionPriority) {
  // As the remote's latest version, "old" keeps the remote from counting as updatable, so those
  // cases turn on the camera and the accessory alone.
  const Version old(1, 0, 0, 0), latest(2, 0, 0, 0);
  struct Case {
    const char* name;
    std::vector<QVariantMap> descriptions;
    Version cameraLatest, tesselLatest, remoteLatest;
    int expectedType;  // 0: nothing selected
  };
  const std::vector<Case> cases = {
      {"up-to-date camera, updatable accessory",
       {camera("sdb1", Version(2, 0, 0, 2)), accessory("W1", Version(1, 0, 0, 3))},
       latest, latest, old, kAccessory},
      {"updatable camera before an updatable accessory",
       {accessory("W1", Version(1, 0, 0, 3)), camera("sdb1", Version(1, 0, 0, 2))},
       latest, latest, old, kSecondGenerationCamera},
      {"nothing to update: the camera",
       {accessory("W1", Version(2, 0, 0, 3)), camera("sdb1", Version(2, 0, 0, 2))},
       latest, latest, old, kSecondGenerationCamera},
      {"nothing to update, no camera: the accessory",
       {accessory("W1", Version(2, 0, 0, 3), true, "RMT")}, latest, latest, old, kAccessory},
      {"an updatable remote of an up-to-date accessory",
       {accessory("W1", Version(2, 0, 0, 3), true, "RMT")}, latest, latest,
       Version(99, 0, 0, 4), kRemote},
      {"placeholders only", {}, latest, latest, old, 0},
  };
  for (const Case& c : cases) {
    // A new list for each case, so no tile or selection carries over from the one before.
    DeviceListWindowController list(services());
    list.setversions(catalogue(c.cameraLatest, c.tesselLatest, c.remoteLatest));
    for (const auto& d : c.descriptions) list.addObject(d);
    // Given a second time now that all tiles exist, so the selection checked below is one made
    // with the whole list in view.
    list.setversions(catalogue(c.cameraLatest, c.tesselLatest, c.remoteLatest));
    const auto selected = list.selectedDevice();
    EXPECT_EQ(selected ? selected->deviceType : 0, c.expectedType) << c.name;
  }
}

TEST_F(DeviceListTest, CatalogueButtonsAndDelegate) {
  DeviceListWindowController list(services());
  std::vector<int> told;
  // Set before the catalogue and the card arrive. The single entry expected below also shows that
  // the catalogue alone, with only placeholders listed, reports nothing.
  list.deviceRequiresUpdate = [&](int type) { told.push_back(type); };
  list.setversions(catalogue(Version(1, 2, 140, 2), Version(1, 0, 0, 3), Version(0, 0, 0, 4)));
  list.addObject(camera("sdb1", Version(1, 2, 130, 2)));
  EXPECT_EQ(told, std::vector<int>{kSecondGenerationCamera});
  ASSERT_EQ(list.selectedDevice()->deviceType, kSecondGenerationCamera);
  EXPECT_TRUE(list.updateButton()->isEnabled());
  EXPECT_FALSE(list.editButton()->isEnabled());

  // A remote whose accessory must be updated first offers no update.
  list.addObject(accessory("W1", Version(0, 9, 0, 3), true, "RMT"));
  // The camera's latest version drops to the card's own 1.2.130, while the accessory at 0.9.0 is
  // behind 1.0.0 and the remote is behind 99.0.0. The remote thus has newer firmware but must wait
  // for its accessory.
  list.setversions(catalogue(Version(1, 2, 130, 2), Version(1, 0, 0, 3), Version(99, 0, 0, 4)));
  // Tiles run camera, accessory, remote, so index 2 is the remote.
  list.select(2);
  ASSERT_EQ(list.selectedDevice()->deviceType, kRemote);
  EXPECT_FALSE(list.updateButton()->isEnabled());
  // The list was never shown, so isVisible() would be false for any button; isHidden() tells
  // whether this one was hidden on purpose.
  EXPECT_TRUE(list.updateButton()->isHidden());
}

TEST_F(DeviceListTest, FactoryAccessoryAsksForItsSettingsOncePerRun) {
  DeviceListWindowController list(services());
  // Only an accessory with nothing to update asks.
  list.setversions(catalogue(Version(), Version(1, 0, 0, 3), Version()));
  // The accessory's 1.0.0 equals the catalogue's, so there is nothing to update. The empty remote
  // ID is passed only to reach the pass phrase argument.
  list.addObject(accessory("W1", Version(1, 0, 0, 3), false, "", ZorviDirectUSBDevice::kFactoryPassPhrase));
  EXPECT_EQ(runner.count("qb::devices::ConfiguretesselWindowController"), 1);
  list.showWindow();  // steps through every tile
  // Clearing the selection first makes the next line a real change of selection, which would bring
  // the dialog up again if the first asking were not remembered.
  list.select(-1);
  list.select(0);
  EXPECT_EQ(runner.count("qb::devices::ConfiguretesselWindowController"), 1);
  EXPECT_TRUE(list.editButton()->isEnabled());
}

TEST_F(DeviceListTest, CancelledEditPutsBackOnlyWhatWasKept) {
  DeviceListWindowController list(services());
  list.addObject(accessory("W1", Version(1, 0, 0, 3)));
  // The shared pointer keeps the accessory alive in the test even after the list drops it.
  const auto tessel = list.selectedDevice();
  ASSERT_TRUE(tessel);
  // Cancel with nothing kept: the settings stay (nothing copied from an empty record).
  list.endEdit(kCancelTag);
  EXPECT_EQ(tessel->deviceSSID, "net-W1");
  EXPECT_EQ(tessel->devicePassPhrase(), "secret99");
  EXPECT_EQ(tessel->deviceName, "Tessel");

  // Keeps a copy of the current settings; the test then changes the live object directly, and
  // Cancel has to write the copy back into it.
  list.beginEdit();
  tessel->deviceSSID = "edited";
  tessel->setDevicePassPhrase("changed!");
  list.endEdit(kCancelTag);
  EXPECT_EQ(tessel->deviceSSID, "net-W1");
  EXPECT_EQ(tessel->devicePassPhrase(), "secret99");
  // Restoring works in place: the same object stays selected rather than being replaced by a new
  // one.
  EXPECT_EQ(list.selectedDevice(), tessel);

  // The device gone while it was edited: nothing to restore, nothing touched.
  list.beginEdit();
  list.clearObjects();
  EXPECT_EQ(list.selectedDevice(), nullptr);
  list.endEdit(kCancelTag);
  list.updateClick();  // no selection: nothing starts
  EXPECT_FALSE(list.firmware().isBusy());
}

// Runs one card update with a good archive and one with a broken one. Both must end with the
// status window hidden and the list usable again; only the good one may leave a command file on
// the card and eject it.
TEST_F(DeviceListTest, CardUpdateFromTheCache) {
  struct Case {
    const char* what;
    bool validArchive;
  };
  for (const Case& c : {Case{"a whole archive", true}, Case{"not an archive", false}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir cardDir;
    const QString card = cardDir.filePath("VANT2");
    QDir().mkpath(card + "/MISC");
    std::vector<std::pair<QString, unsigned>> ejected;
    // The eject callback needs the list, but the list is built from the services that hold the
    // callback. The pointer breaks that circle and is set right after the list exists, before any
    // update can eject.
    DeviceListWindowController* ejecting = nullptr;
    auto s = services();
    s.eject = [&](const QString& bsd, unsigned reference) {
      ejected.emplace_back(bsd, reference);
      // Removes the tile from inside the callback, so the list has to cope with losing the card
      // while its own update is still finishing.
      ejecting->removeCamera(bsd);  // the card's volume goes away
    };
    DeviceListWindowController list(s);
    ejecting = &list;
    list.setversions(catalogue(Version(1, 2, 140, 2), Version(1, 0, 0, 3), Version(0, 0, 0, 4)));
    QVariantMap description = camera("sdb1", Version(1, 2, 130, 2));
    QVariantMap disk{{kVolumePathKey, card}, {kVolumeBSDNameKey, QStringLiteral("sdb1")}};
    // camera() points at a path under /media; replacing the inner disk map makes the update write
    // into the temporary card directory instead.
    description[QStringLiteral("description")] = QVariantMap{{QStringLiteral("description"), disk}};
    list.addObject(description);
    list.showWindow();

    const FirmwareCache cache(cacheDir.path());
    const QString archive = cache.files(kSecondGenerationCamera).value(0);
    QDir().mkpath(QFileInfo(archive).path());
    if (c.validArchive) {
      ASSERT_FALSE(qb::test::makeZip(archive.toStdString(), {{"VX2.bin", "firmware bytes"}}).empty());
    } else {
      // Opening for writing cuts the file to nothing first, so the good archive left by the first
      // pass in the shared cache directory is gone.
      QFile f(archive);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("not a zip");
    }
    // Recording the catalogue's own version makes the cache count as current, so the update starts
    // from the file. The broken file is recorded the same way, so it is found out only when the
    // update uses it.
    cache.recordVersion(kSecondGenerationCamera, Version(1, 2, 140, 2));
    // Forgets dialogs run during the setup, so the lists compared below hold only those of the
    // update.
    runner.shown.clear();
    list.updateClick();
    // Attached after the click, which works because the signal comes later from the event loop;
    // emitted inside updateClick() it would be missed.
    QSignalSpy finished(&list.cardUpdate(), &CameraCardUpdate::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(FWUpdateStatusWindowController::sharedInstance().isVisible());
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(list.tilesSelectable());
    if (c.validArchive) {
      EXPECT_EQ(runner.shown, std::vector<QString>{"qb::devices::FWManualUpdateController"});
      // Firmware 1.2.130: the instructions for 124 to 169.
      EXPECT_EQ(FWManualUpdateController::sharedInstance().previousVersion(), 130);
      EXPECT_TRUE(QFile::exists(card + "/update.cmd"));
      // The 7 is the reference from camera(), which must come through the update unchanged
      // together with the BSD name.
      EXPECT_EQ(ejected, (std::vector<std::pair<QString, unsigned>>{{"sdb1", 7u}}));
    } else {
      EXPECT_EQ(runner.shown, std::vector<QString>{"qb::devices::FWUpdateDoneController"});
      EXPECT_FALSE(QFile::exists(card + "/update.cmd"));
      EXPECT_TRUE(ejected.empty());
    }
  }
}

// Follows a download up to its first file, cancels it from the status window and checks that
// nothing after that point takes place: no second request, no dialog and no version recorded in
// the cache.
TEST_F(DeviceListTest, DownloadShowsItsWindowAndCancelStopsTheChain) {
  test::TestHttpServer server;
  server.route("/main.bin", {200, QByteArray(4000, 'm'), -1, true});  // stalls halfway
  server.route("/bitmaps.bin", {200, QByteArray(4000, 'b')});
  DeviceListWindowController list(services());
  // The last number carries the device kind, as in the other versions here: 2 for a camera, 3 for
  // an accessory, 4 for a remote.
  const Version latestRemote(99, 0, 0, kRemote);
  FirmwareCatalogue c = catalogue(Version(), Version(1, 0, 0, 3), latestRemote);
  (*c.remote)[QStringLiteral("FirmwareURL")] = server.url("/main.bin");
  (*c.remote)[QStringLiteral("FirmwareURL2")] = server.url("/bitmaps.bin");
  list.setversions(c);
  // The accessory is already at the catalogue's 1.0.0, so it does not hold the remote back, and
  // the remote becomes the selected tile.
  list.addObject(accessory("W1", Version(1, 0, 0, 3), true, "RMT"));
  list.showWindow();
  ASSERT_EQ(list.selectedDevice()->deviceType, kRemote);

  list.updateClick();
  auto& status = FWStatusWindowController::sharedInstance();
  EXPECT_TRUE(status.isVisible());
  EXPECT_EQ(status.messageText(), QString::fromUtf8("Downloading firmware to your computer.\n"
                                                    "Do not disconnect your Wi-Fi Tessel\u2122."));
  EXPECT_FALSE(list.tilesSelectable());
  list.updateClick();  // a second press while it runs is ignored
  // Turns the event loop until the server has seen the first request, so the cancel strikes a
  // transfer under way. The 400 rounds only keep a failed start from hanging the test.
  for (int i = 0; i < 400 && server.requests().isEmpty(); ++i)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_FALSE(server.requests().isEmpty());
  // The click runs from the button through handleOKUpdate to the delegate. No events are processed
  // before the next checks, so the list must recover within the click itself.
  QTest::mouseClick(status.cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(status.isVisible());
  EXPECT_TRUE(list.tilesSelectable());
  EXPECT_FALSE(list.firmware().isBusy());
  // Leaves time for a second request to show up if the cancel had stopped only the first file; the
  // server must still know of "/main.bin" alone.
  QTest::qWait(100);
  EXPECT_EQ(server.requests(), QList<QByteArray>{"/main.bin"});
  EXPECT_TRUE(runner.shown.empty());  // a cancel is not an error
  EXPECT_FALSE(FirmwareCache(cacheDir.path()).cachedVersion(kRemote).nonZero());
}

// ---- help panel ----

TEST_F(DeviceListTest, HelpPanelFetchesOnlyWholeWebPages) {
  test::TestHttpServer server;
  server.route("/Firmware/MacHelp/TQUpdated.html", {200, "<p>Your Tessel is up to date.</p>"});
  // A redirect from the web to a local file, which must end as a failed load.
  server.route("/Firmware/MacHelp/GettingStarted.html",
               {302, {}, -1, false, "file:///etc/passwd"});
  // One byte over the limit, the smallest page that has to be turned down.
  server.route("/Firmware/MacHelp/VX2Updated.html",
               {200, QByteArray(HelpDrawer::kMaxPageSize + 1, 'x')});
  QSettings().setValue(kSoftwareHostKey, server.url(""));
  DeviceListWindowController list(services());
  HelpDrawer* help = list.helpDrawer();
  QSignalSpy loaded(help, &HelpDrawer::loadFinished);

  struct Case {
    QString page;
    bool ok;
    const char* shows;
  };
  for (const Case& c : {Case{"TQUpdated.html", true, "Your Tessel is up to date."},
                        Case{"GettingStarted.html", false, "could not be loaded"},
                        Case{"VX2Updated.html", false, "could not be loaded"},
                        Case{"../../secret", false, "no help site"}}) {
    // Drops the previous page's signal, so first() below reads this page's result.
    loaded.clear();
    help->load(HelpDrawer::helpPageAddress(c.page));
    // The count is looked at first because a refused address may report inside load(), and wait()
    // sees only signals that come after it starts.
    ASSERT_TRUE(loaded.count() || loaded.wait(10000)) << c.page.toStdString();
    EXPECT_EQ(loaded.first().first().toBool(), c.ok) << c.page.toStdString();
    EXPECT_TRUE(help->browser()->toPlainText().contains(c.shows)) << c.page.toStdString();
  }
  QSettings().remove(kSoftwareHostKey);
  // Without a host nothing is asked of the network.
  const auto before = server.requests().size();
  help->load(HelpDrawer::helpPageAddress("TQUpdated.html"));
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DeviceListTest, HelpPanelNeverFollowsHttpsDownToHttp) {
  const auto tls = test::TestTls::make();
  if (!tls) GTEST_SKIP() << "the openssl tool could not make a certificate";
  test::TrustedTls trust(tls->certificate);
  // Two servers: one without TLS and one that uses the certificate made above, which therefore has
  // to outlive it.
  test::TestHttpServer plain, secure(&*tls);
  plain.route("/Firmware/MacHelp/TQUpdated.html", {200, "<p>plain page</p>"});
  secure.route("/Firmware/MacHelp/TQUpdated.html",
               {302, {}, -1, false, plain.url("/Firmware/MacHelp/TQUpdated.html").toUtf8()});
  // Served directly over HTTPS, this page shows that the certificate is accepted, so the other
  // page's failure comes from its redirect.
  secure.route("/Firmware/MacHelp/RCUpdated.html", {200, "<p>secure page</p>"});
  QSettings().setValue(kSoftwareHostKey, secure.url(""));
  HelpDrawer help;
  QSignalSpy loaded(&help, &HelpDrawer::loadFinished);
  for (const auto& [page, ok] : std::vector<std::pair<QString, bool>>{{"TQUpdated.html", false},
                                                                      {"RCUpdated.html", true}}) {
    loaded.clear();
    help.load(HelpDrawer::helpPageAddress(page));
    ASSERT_TRUE(loaded.count() || loaded.wait(10000)) << page.toStdString();
    EXPECT_EQ(loaded.first().first().toBool(), ok) << page.toStdString();
  }
  EXPECT_TRUE(help.browser()->toPlainText().contains("secure page"));
  // No request at all may arrive here: the redirect is refused before it is followed, not after
  // the page has been fetched.
  EXPECT_TRUE(plain.requests().isEmpty());
  QSettings().remove(kSoftwareHostKey);
}

TEST_F(DeviceListTest, HelpPanelStateIsRemembered) {
  DeviceListWindowController list(services());
  list.showWindow();
  EXPECT_TRUE(list.isHelpDrawerOpen());
  list.setHelpDrawerOpen(false);
  EXPECT_TRUE(QSettings().value(kHelpDrawerClosedKey).toBool());
  // The second list learns the state from QSettings alone, and the setting is written as soon as
  // the panel is shut, without the first list being closed.
  DeviceListWindowController again(services());
  again.showWindow();
  EXPECT_FALSE(again.isHelpDrawerOpen());
}

TEST_F(DeviceListTest, CtrlWClosesTheWindow) {
  DeviceListWindowController list(services());
  list.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  // Through the window, as the desktop delivers it: shortcuts are looked up there.
  QTest::keyClick(list.windowHandle(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(list.isVisible());
}

// Refresh tells that it is looking, stays readable while greyed, and comes back when nothing
// answers (no accessory plugged in: no description ever arrives) as when a device does.
TEST_F(DeviceListTest, RefreshShowsTheRescanAndComesBackWithOrWithoutAnAnswer) {
  DeviceListWindowController list(services());
  list.showWindow();
  auto* status = list.findChild<QLabel*>(QStringLiteral("rescanStatus"));
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->isVisible());
  QTest::mouseClick(list.refreshButton(), Qt::LeftButton);
  EXPECT_TRUE(list.rescanRunning());
  EXPECT_FALSE(list.refreshButton()->isEnabled());
  EXPECT_TRUE(status->isVisible()) << "a rescan says it is running";
  // The greyed title is light on the darker blue.
  EXPECT_GT(list.refreshButton()->disabledTextColor().lightnessF(), 0.7);
  EXPECT_LT(list.refreshButton()->startingDisabledColor().lightnessF(), 0.35);
  // No description is ever sent here, so the button can come back only if the rescan ends by
  // itself within the ten seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.refreshButton()->isEnabled(); }, 10000)) << "nothing answered";
  EXPECT_FALSE(status->isVisible());

  QTest::mouseClick(list.refreshButton(), Qt::LeftButton);
  // A description ends the rescan directly; no events are processed between this call and the
  // checks.
  list.addObject(accessory("W1", Version(1, 0, 0, 3)));
  EXPECT_TRUE(list.refreshButton()->isEnabled());
  EXPECT_FALSE(list.rescanRunning());
}

// Every control is reached by Tab in reading order, each showing it has the keys, and the arrow
// keys select tiles as clicks do.
TEST_F(DeviceListTest, TabWalksTheWindowAndTheArrowsSelectTiles) {
  DeviceListWindowController list(services());
  list.addObject(camera("sdb1", Version(1, 2, 130, 2)));
  list.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  EXPECT_EQ(QApplication::focusWidget(), list.collectionView()) << "the keys start on the tiles";
  QTest::keyClick(list.collectionView(), Qt::Key_Right);
  // Index 1 is the accessory's placeholder, since only a camera was added, so the arrows reach
  // placeholders too.
  EXPECT_EQ(list.selectedIndex(), 1) << "Right selects the next tile";
  QTest::keyClick(list.collectionView(), Qt::Key_Left);
  EXPECT_EQ(list.selectedIndex(), 0);
  // The tile with the keys is framed.
  const QImage before = list.collectionView()->viewport()->grab().toImage();
  std::vector<QWidget*> walked;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked.push_back(QApplication::focusWidget());
  }
  // findChild without a name returns the first push button it meets, so this counts on Help being
  // that one. Adding another button ahead of it would change what is compared.
  const std::vector<QWidget*> expected{list.findChild<QPushButton*>(), list.refreshButton(),
                                       list.helpDrawer()->findChild<QTextBrowser*>(), list.collectionView()};
  EXPECT_EQ(walked[0], expected[0]) << "Help";
  EXPECT_EQ(walked[1], list.refreshButton());
  EXPECT_EQ(walked[2], expected[2]) << "the help page is next, then the tiles again";
  EXPECT_EQ(walked[3], list.collectionView());
  // The tile at index 0 is selected in both pictures, so the difference has to come from the
  // focus, which left the tiles and returned by Tab in between.
  const QImage framed = list.collectionView()->viewport()->grab().toImage();
  EXPECT_NE(before, framed) << "the current tile shows the focus once the keyboard moved it";
}

// ---- a firmware write on the scripted bus ----

// Hands what the accessory link reports to the list, as the application does, and notes
// the status window's bar at each progress report.
struct ForwardingDelegate : ZorviDeviceControllerDelegate {
  DeviceListWindowController* list = nullptr;
  std::vector<int> bars;
  std::vector<int> done;
  bool handles(Message) const override { return true; }
  void addDirectUSBDescription(const QVariantMap& d) override { list->addObject(d); }
  void clearDirectDescriptions() override { list->clearObjects(); }
  void setUpdateProgress(unsigned percent) override {
    // The list goes first because it moves the bar; read the other way round, each note would hold
    // the previous value.
    list->setUpdateProgress(percent);
    bars.push_back(FWUpdateStatusWindowController::sharedInstance().progressBar()->value());
  }
  void tesselFirmwareUpdateDone(int code) override {
    done.push_back(code);
    list->tesselFirmwareUpdateDone(code);
  }
};

TEST_F(DeviceListTest, AccessoryWriteShowsFeedsAndHidesTheStatusWindow) {
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto accessory = bus->add("TQ0001");
  // Each string is preceded by its length, names and values in turn: 8 and "nocamera", 1 and "1",
  // 4 and "name", 3 and "Cam".
  const std::vector<uint8_t> env = {8, 'n', 'o', 'c', 'a', 'm', 'e', 'r', 'a', 1, '1',
                                    4, 'n', 'a', 'm', 'e', 3, 'C', 'a', 'm'};
  accessory->setEnvironment(env);
  // Work handed to this executor runs only when the test calls runUntilIdle(), which keeps the
  // main-thread side in step with the checks.
  qb::platform::ManualExecutor main;
  ZorviUSBDeviceController controller(bus, main, {std::chrono::milliseconds(0), 0});
  auto s = services();
  s.usb = &controller;
  DeviceListWindowController list(s);
  ForwardingDelegate delegate;
  delegate.list = &list;
  // The device thread and the main executor can give each other work, so both are drained in turn
  // until a round finds nothing to run. The 200 rounds turn an endless exchange into a test
  // failure.
  auto settle = [&] {
    for (int round = 0; round < 200; ++round) {
      controller.waitForDeviceThread();
      if (main.runUntilIdle() == 0) return;
    }
    ADD_FAILURE() << "the controller never settled";
  };
  controller.setDelegate(&delegate);
  settle();
  ASSERT_EQ(tiles(list), (std::vector<std::string>{"3", "0p"}));

  // The newest accessory firmware is in the cache already.
  const Version latest(99, 0, 0, kAccessory);
  const FirmwareCache cache(cacheDir.path());
  const QString image = cache.files(kAccessory).value(0);
  QDir().mkpath(QFileInfo(image).path());
  QFile f(image);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Not a whole number of chunks: the image check at the end expects three full chunks, so the
  // last one is filled up.
  f.write(QByteArray(961, '\x5A'));
  // Closed before the update so that all bytes are on disk when the cached file is read.
  f.close();
  cache.recordVersion(kAccessory, latest);
  list.setversions(catalogue(Version(), latest, Version()));
  list.showWindow();
  ASSERT_EQ(list.selectedDevice()->deviceType, kAccessory);

  list.updateClick();
  auto& status = FWUpdateStatusWindowController::sharedInstance();
  EXPECT_TRUE(status.isVisible());
  EXPECT_EQ(status.messageText(),
            QString::fromUtf8("Firmware update in progress.\nDo not disconnect your Wi-Fi Tessel\u2122."));
  EXPECT_TRUE(list.updateRunning());
  EXPECT_FALSE(list.isVisible());
  EXPECT_FALSE(list.close());  // refused while writing
  list.showWindow();           // and not shown again either
  EXPECT_FALSE(list.isVisible());

  // The first settle() runs the steps already queued, advance() moves the fake bus on, and the
  // second settle() delivers what that sets free.
  settle();
  bus->advance(1000000);
  settle();
  EXPECT_EQ(delegate.done, std::vector<int>{0});
  ASSERT_FALSE(delegate.bars.empty());
  EXPECT_EQ(delegate.bars.back(), 1000);  // 100 % on the bar
  EXPECT_FALSE(status.isVisible());
  EXPECT_FALSE(list.updateRunning());
  EXPECT_TRUE(list.isVisible());
  EXPECT_EQ(accessory->flashImage().size(), 3u * TQ_FW_CHUNK_SIZE);
  // The delegate and the list are declared after the controller and so are destroyed before it;
  // taking the delegate away keeps the controller from holding a dangling pointer.
  controller.setDelegate(nullptr);
}

TEST_F(DeviceListTest, EditedSettingsAreWrittenOrPutBack) {
  auto bus = std::make_shared<tqusb::FakeAccessoryBus>();
  auto fake = bus->add("TQ0001");
  fake->setEnvironment({8, 'n', 'o', 'c', 'a', 'm', 'e', 'r', 'a', 1, '1'});
  qb::platform::ManualExecutor main;
  ZorviUSBDeviceController controller(bus, main, {std::chrono::milliseconds(0), 0});
  auto s = services();
  s.usb = &controller;
  DeviceListWindowController list(s);
  auto settle = [&] {
    for (int round = 0; round < 200; ++round) {
      controller.waitForDeviceThread();
      if (main.runUntilIdle() == 0) return;
    }
    ADD_FAILURE() << "the controller never settled";
  };
  settle();
  std::vector<QString> shown;
  // Stands in for the user: it fills in the settings dialog and presses OK through handleOKUpdate,
  // so result() holds that answer. Any other dialog is only noted and returns the result it
  // already has.
  setDeviceDialogRunner([&](QDialog& d) {
    shown.push_back(QString::fromLatin1(d.metaObject()->className()));
    if (auto* edit = qobject_cast<ConfiguretesselWindowController*>(&d)) {
      edit->nameField()->setText("home");
      edit->passPhraseField()->setText("secret12");
      edit->handleOKUpdate(kOKTag);
    }
    return d.result();
  });

  struct Case {
    const char* id;
    bool written;
  };
  for (const Case& c : {Case{"TQ0001", true}, Case{"NOSUCH", false}}) {
    SCOPED_TRACE(c.id);
    shown.clear();
    QVariantMap d = accessory("W1", Version(1, 0, 0, 3));
    // The ID decides where the write goes: "TQ0001" is on the fake bus, "NOSUCH" is not, so the
    // second pass has to fail.
    d[QStringLiteral("tesselID")] = QString::fromLatin1(c.id);
    list.addObject(d);
    const auto tessel = list.selectedDevice();
    ASSERT_TRUE(tessel && tessel->deviceType == kAccessory);
    // Runs the dialog through the runner and starts the write before returning, so the busy window
    // is up before anything has been settled.
    list.editDeviceClick();
    auto& writing = TQEnvironmentWriteController::sharedInstance();
    EXPECT_TRUE(writing.isVisible());
    EXPECT_TRUE(writing.doingWrite());
    settle();
    EXPECT_FALSE(writing.isVisible());
    EXPECT_FALSE(writing.doingWrite());
    if (c.written) {
      EXPECT_EQ(tessel->deviceSSID, "home");
      const auto& env = fake->envMemory;
      // The same length-first layout as the rest: 2 and "WP", then a value of 15 bytes. That is a
      // zero byte, 8 and the eight letters of "secret12", then 4 and "home": 1 + 1 + 8 + 1 + 4.
      const std::vector<uint8_t> wp = {2, 'W', 'P', 15, 0, 8, 's', 'e', 'c', 'r', 'e', 't',
                                       '1', '2', 4, 'h', 'o', 'm', 'e'};
      // Looks for the entry anywhere in the memory, so its place among the other settings does not
      // matter.
      EXPECT_NE(std::search(env.begin(), env.end(), wp.begin(), wp.end()), env.end());
      EXPECT_EQ(shown, std::vector<QString>{"qb::devices::ConfiguretesselWindowController"});
    } else {
      // Not taken by the accessory: the tile keeps showing what the accessory holds.
      EXPECT_EQ(tessel->deviceSSID, "net-W1");
      EXPECT_EQ(tessel->devicePassPhrase(), "secret99");
      EXPECT_EQ(shown, (std::vector<QString>{"qb::devices::ConfiguretesselWindowController",
                                             "QMessageBox"}));
    }
    // Moves the bus far ahead and drains both sides, so work left by this pass does not run into
    // the next one.
    bus->advance(2000000000);
    settle();
  }
}

}  // namespace
}  // namespace qb::devices
