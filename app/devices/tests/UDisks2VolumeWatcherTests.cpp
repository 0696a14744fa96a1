// The disk-service watcher against a stand-in service on the test's own session bus, alone
// and under the camera card watcher with a device tree and card folders of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "app/devices/UDisks2VolumeWatcher.h"
#include "app/devices/ZorviCameraArbitration.h"
#include "app/devices/testing/FakeSysfs.h"
#include "app/devices/tests/FakeUDisks2.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qb::devices {
namespace {

// Runs the event loop until `done` holds; generous, as the bus is a separate process.
bool waitFor(const std::function<bool()>& done, int seconds = 20) {
  QDeadlineTimer deadline(seconds * 1000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Runs the event loop a little, for checking that something did not happen.
void pump() {
  QDeadlineTimer deadline(300);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Recorder : VolumeWatcher::Listener {
  void volumeAppeared(const QVariantMap& d) override {
    events << QStringLiteral("appeared %1 [%2] %3 %4")
                  .arg(d.value(kVolumeBSDNameKey).toString(), d.value(kVolumeNameKey).toString(),
                       d.value(kVolumePathKey).toString(), d.value(kDeviceVendorKey).toString());
  }
  void volumeDisappeared(const QString& bsd) override { events << "disappeared " + bsd; }
  QStringList events;
};

class UDisks2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  }
  FakeUDisks2 service;
};

TEST_F(UDisks2Test, ReportsMountedVolumesOfUsbDrivesAsTheyComeAndGo) {
  service.addDrive("Cam", "Zorvi   ", "usb");
  service.addDrive("Disk", "ATA", "");
  service.addBlock("sdb1", "Cam", "VX2/CARD", "/media/u/VX2 CARD");
  service.addBlock("sda1", "Disk", "root", "/");
  service.addBlock("sdb2", "Cam", "SPARE", "");

  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  Recorder r;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return watcher.listed() && !r.events.isEmpty(); }));
  pump();
  EXPECT_EQ(r.events, QStringList{"appeared sdb1 [VX2/CARD] /media/u/VX2 CARD Zorvi"});

  r.events.clear();
  service.setMountPoint("sdb2", "/media/u/SPARE");
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 1; }));
  EXPECT_EQ(r.events.last(), "appeared sdb2 [SPARE] /media/u/SPARE Zorvi");

  service.setMountPoint("sdb2", "");  // unmounted elsewhere: the card cannot be read
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 2; }));
  EXPECT_EQ(r.events.last(), "disappeared sdb2");

  service.addDrive("Stick", "Other", "usb");
  service.addBlock("sdc1", "Stick", "", "/media/u/stick");
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 3; }));
  EXPECT_EQ(r.events.last(), "appeared sdc1 [] /media/u/stick Other");

  service.removeBlock("sdb1");
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 4; }));
  EXPECT_EQ(r.events.last(), "disappeared sdb1");

  // A new listener hears of what is mounted now.
  Recorder second;
  watcher.setListener(&second);
  ASSERT_TRUE(waitFor([&] { return !second.events.isEmpty(); }));
  EXPECT_EQ(second.events, QStringList{"appeared sdc1 [] /media/u/stick Other"});
  EXPECT_EQ(r.events.size(), 4);
}

// Changes of an unexpected shape are read as nothing rather than walked as if they had the
// expected one; the watcher goes on and hears the next well-formed change.
TEST_F(UDisks2Test, ChangesOfAnotherShapeAreIgnored) {
  qDBusRegisterMetaType<QMap<QString, QString>>();
  qDBusRegisterMetaType<QList<QStringList>>();
  service.addDrive("Cam", "Zorvi", "usb");
  service.addBlock("sdb1", "Cam", "CARD", "");
  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  Recorder r;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return watcher.listed(); }));

  const QString filesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
  // Mount points as lists of texts, not byte strings.
  service.sendPropertiesChanged(
      "sdb1", filesystem,
      QVariant::fromValue(QVariantMap{{"MountPoints", QVariant::fromValue(QList<QStringList>{
                                                          {"/media/a", "/media/b"}})}}));
  // The changed properties as texts, not variants.
  service.sendPropertiesChanged(
      "sdb1", filesystem,
      QVariant::fromValue(QMap<QString, QString>{{"MountPoints", "/media/c"}}));
  service.setMountPoint("sdb1", "/media/u/CARD");
  ASSERT_TRUE(waitFor([&] { return !r.events.isEmpty(); }));
  EXPECT_EQ(r.events, QStringList{"appeared sdb1 [CARD] /media/u/CARD Zorvi"});
}

// A listener that lets go while hearing of a volume going away hears nothing more, not even
// the same volume coming back under its new name in that same change.
TEST_F(UDisks2Test, AListenerThatLetsGoInItsCallbackHearsNoMore) {
  service.addDrive("Cam", "Zorvi", "usb");
  service.addBlock("sdb1", "Cam", "OLD", "/media/u/OLD");
  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  struct LettingGo : Recorder {
    UDisks2VolumeWatcher* watcher = nullptr;
    void volumeDisappeared(const QString& bsd) override {
      Recorder::volumeDisappeared(bsd);
      watcher->setListener(nullptr);
    }
  } r;
  r.watcher = &watcher;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return !r.events.isEmpty(); }));

  service.sendPropertiesChanged("sdb1", QStringLiteral("org.freedesktop.UDisks2.Block"),
                                QVariant::fromValue(QVariantMap{{"IdLabel", "NEW"}}));
  ASSERT_TRUE(waitFor([&] { return r.events.size() >= 2; }));
  pump();
  EXPECT_EQ(r.events, (QStringList{"appeared sdb1 [OLD] /media/u/OLD Zorvi", "disappeared sdb1"}));
}

// A listener may run an event loop while it hears of a volume going (a dialog, say); the
// volume's block device may go away meanwhile, and the name it was told must stay good.
TEST_F(UDisks2Test, TheNameToldStaysGoodWhileTheListenerRunsAnEventLoop) {
  service.addDrive("Cam", "Zorvi", "usb");
  service.addBlock("sdb1", "Cam", "CARD", "/media/u/CARD");
  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  struct Waiting : Recorder {
    FakeUDisks2* service = nullptr;
    void volumeDisappeared(const QString& bsd) override {
      if (events.size() == 1) {
        // The card is pulled while the dialog is up; another volume shows when it was heard.
        service->removeBlock("sdb1");
        service->addBlock("sdb9", "Cam", "OTHER", "/media/u/OTHER");
        waitFor([&] { return events.size() == 2; });
      }
      events << "disappeared " + bsd;
    }
  } r;
  r.service = &service;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return !r.events.isEmpty(); }));

  service.setMountPoint("sdb1", "");
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 3; }));
  EXPECT_EQ(r.events, (QStringList{"appeared sdb1 [CARD] /media/u/CARD Zorvi",
                                   "appeared sdb9 [OTHER] /media/u/OTHER Zorvi", "disappeared sdb1"}));
}

// The service restarts while a card is pulled and another is mounted: what it lists when it
// is back replaces what the watcher knew.
TEST(UDisks2RestartTest, TheListingAfterARestartIsTheWholeTruth) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  std::optional<FakeUDisks2> service(std::in_place);
  service->addDrive("Cam", "Zorvi", "usb");
  service->addBlock("sdb1", "Cam", "KEPT", "/media/u/KEPT");
  service->addBlock("sdb2", "Cam", "PULLED", "/media/u/PULLED");
  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  Recorder r;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 2; }));

  r.events.clear();
  service.reset();
  pump();
  service.emplace();
  service->addDrive("Cam", "Zorvi", "usb");
  service->addBlock("sdb1", "Cam", "KEPT", "/media/u/KEPT");
  service->addBlock("sdb3", "Cam", "NEW", "/media/u/NEW");
  ASSERT_TRUE(waitFor([&] { return r.events.size() == 2; }));
  pump();
  // The new card may be announced before the listing comes back.
  r.events.sort();
  EXPECT_EQ(r.events, (QStringList{"appeared sdb3 [NEW] /media/u/NEW Zorvi", "disappeared sdb2"}));
}

TEST(UDisks2WithoutServiceTest, ListsNothing) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  UDisks2VolumeWatcher watcher(QDBusConnection::sessionBus());
  Recorder r;
  watcher.setListener(&r);
  ASSERT_TRUE(waitFor([&] { return watcher.listed(); }));
  pump();
  EXPECT_TRUE(r.events.isEmpty());
}

struct CardDelegate : ArbitrationDelegate {
  bool handles(Message) const override { return true; }
  void addUSBDescription(const QVariantMap& d, unsigned, bool,
                         const std::optional<Version>& v) override {
    calls << "add " + d.value(kVolumeBSDNameKey).toString() + " " +
                 (v ? QString::number(v->versionBug()) : QStringLiteral("none"));
  }
  void ejectCompleted(const QString& bsd) override { calls << "ejected " + bsd; }
  void ejectFailed(const QString& bsd, const QString&) override { calls << "ejectFailed " + bsd; }
  void unmountFailed(const QString& bsd) override { calls << "unmountFailed " + bsd; }
  void volumeRemoved(const QString& bsd) override { calls << "removed " + bsd; }
  QStringList calls;
};

class CardOverUDisks2Test : public UDisks2Test {
 protected:
  void SetUp() override {
    UDisks2Test::SetUp();
    FakeSysfs(sysRoot.path()).addUsbDisk("sdb", 0x4255, 0x2000, 7);
    card = cards.path() + "/VX2 CARD";
    writeFile(card + "/MISC/version.txt",
              "{\"camera type\": \"VX2\", \"firmware version\": \"VX2.08.12.198\"}");
    QDir().mkpath(card + "/DCIM/100ZORVI");
    QDir().mkpath(cards.path() + "/spare");
    writeFile(card + "/.hidden", "x");
    service.addDrive("Cam", "Zorvi", "usb");
    service.addBlock("sdb1", "Cam", "VX2 CARD", card);
    service.addBlock("sdb2", "Cam", "SPARE", cards.path() + "/spare");
    watcher = std::make_unique<UDisks2VolumeWatcher>(QDBusConnection::sessionBus());
    arbitration = std::make_unique<ZorviCameraArbitration>(
        *watcher, ZorviCameraArbitration::Options{sysRoot.path(), std::chrono::milliseconds(1)});
    arbitration->setDelegate(&delegate);
    ASSERT_TRUE(waitFor([&] { return delegate.calls.contains("add sdb1 198"); }));
    delegate.calls.clear();
  }
  void TearDown() override {
    arbitration.reset();
    watcher.reset();
  }

  QTemporaryDir sysRoot, cards;
  QString card;
  std::unique_ptr<UDisks2VolumeWatcher> watcher;
  CardDelegate delegate;
  std::unique_ptr<ZorviCameraArbitration> arbitration;
};

TEST_F(CardOverUDisks2Test, EjectUnmountsEveryVolumeOfTheDiskThenEjectsTheDrive) {
  arbitration->ejectVolume("sdb1", 0x10007);
  EXPECT_FALSE(QFileInfo::exists(card + "/.hidden"));
  ASSERT_TRUE(waitFor([&] { return delegate.calls.contains("ejected sdb"); }));
  EXPECT_EQ(service.calls, (QStringList{"Unmount sdb1", "Unmount sdb2", "Eject Cam"}));
  EXPECT_TRUE(delegate.calls.contains("removed sdb1"));
  EXPECT_TRUE(arbitration->downloadURLfor("sdb1").isEmpty());
  EXPECT_EQ(arbitration->mountedUpdateURLs().count("sdb1"), 0u);
}

TEST_F(CardOverUDisks2Test, RefusalsFromTheServiceReachTheDelegate) {
  struct Case {
    const char* unmountError;
    const char* ejectError;
    const char* call;
  } cases[] = {
      {"org.freedesktop.UDisks2.Error.DeviceBusy", "", "unmountFailed sdb"},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "", "unmountFailed sdb"},
  };
  for (const auto& c : cases) {
    service.unmountError = c.unmountError;
    service.ejectError = c.ejectError;
    delegate.calls.clear();
    service.calls.clear();
    arbitration->ejectVolume("sdb1", 0x10007);
    ASSERT_TRUE(waitFor([&] { return !delegate.calls.isEmpty(); }));
    EXPECT_EQ(delegate.calls, QStringList{c.call});
    EXPECT_FALSE(service.calls.contains("Eject Cam"));
  }

  // Unmounted, but the drive refuses to go.
  service.unmountError.clear();
  service.ejectError = "org.freedesktop.UDisks2.Error.Failed";
  delegate.calls.clear();
  arbitration->ejectVolume("sdb1", 0x10007);
  ASSERT_TRUE(waitFor([&] { return delegate.calls.contains("ejectFailed sdb"); }));
  EXPECT_FALSE(delegate.calls.contains("ejected sdb"));
}

}  // namespace
}  // namespace qb::devices
