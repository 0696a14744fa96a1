// The camera card watcher on real folders: a small device tree of the kernel's layout, card
// folders made in a temporary folder, and a scripted volume watcher in place of the system's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <pugixml.hpp>

#include "app/devices/CameraCard.h"
#include "app/devices/FirmwareCatalogue.h"
#include "app/devices/SysfsBlock.h"
#include "app/devices/ZorviCameraArbitration.h"
#include "app/devices/ZorviDevice.h"
#include "app/devices/testing/FakeSysfs.h"

// Checks how a mounted volume becomes a recognised camera card, and what follows from that. The
// first tests call the block device lookup, the version record parser and the catalogue parser
// directly. The others use a fixture in which a test plays the system: it reports a volume through
// the watcher's listener, the arbitration object examines the USB ids and the card folder, and a
// delegate writes down the calls it gets as text. Disk operations stay queued until a test calls
// finishAll(), so a test chooses both their result and their moment.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qb::devices {
namespace {

using Message = ArbitrationDelegate::Message;
using DiskResult = VolumeWatcher::DiskResult;

TEST(SysfsBlockTest, UsbAncestorAndWholeDisk) {
  QTemporaryDir tmp, outside;
  FakeSysfs sys(tmp.path());
  sys.addUsbDisk("sdb", 0x4255, 0x2000, 7);
  sys.addUsbDisk("sdc", 0x1234, 0xabcd, 9);
  sys.addAtaDisk("sda");
  // These ids are the camera's own, so the lookup of sdz below can fail only because its link
  // leaves the tree.
  writeFile(outside.path() + "/usb/idVendor", "4255\n");
  writeFile(outside.path() + "/usb/idProduct", "2000\n");
  QDir().mkpath(outside.path() + "/usb/block/sdz");
  makeLink(outside.path() + "/usb/block/sdz", tmp.path() + "/class/block/sdz");

  auto camera = usbDeviceOfBlock(tmp.path(), "sdb1");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->vendor, 0x4255);
  EXPECT_EQ(camera->product, 0x2000);
  // The reference holds the bus number in the upper 16 bits and the device number in the lower:
  // bus 1, device 7 gives 0x10007. The arbitration tests expect this value as "10007".
  EXPECT_EQ(camera->reference(), (1u << 16) | 7u);
  EXPECT_EQ(usbDeviceOfBlock(tmp.path(), "sdb")->vendor, 0x4255);
  EXPECT_EQ(usbDeviceOfBlock(tmp.path(), "sdc1")->product, 0xabcd);

  EXPECT_FALSE(usbDeviceOfBlock(tmp.path(), "sda1"));    // not on USB
  EXPECT_FALSE(usbDeviceOfBlock(tmp.path(), "sdq1"));    // unknown
  EXPECT_FALSE(usbDeviceOfBlock(tmp.path(), "sdz"));     // leads out of the tree
  EXPECT_FALSE(usbDeviceOfBlock(tmp.path(), "../sdb1"));  // not a kernel name
  EXPECT_FALSE(usbDeviceOfBlock(tmp.path(), ".."));

  // A partition gives its disk, a disk gives itself, and an unknown name gives an empty string.
  EXPECT_EQ(wholeDiskOfBlock(tmp.path(), "sdb1"), "sdb");
  EXPECT_EQ(wholeDiskOfBlock(tmp.path(), "sdb"), "sdb");
  EXPECT_EQ(wholeDiskOfBlock(tmp.path(), "sda1"), "sda");
  EXPECT_EQ(wholeDiskOfBlock(tmp.path(), "nothing"), "");
}

TEST(CardVersionRecordTest, ParsesAndScansTheFirmwareNumber) {
  // The comma before the closing brace is not strict JSON, yet the record must parse.
  auto r = parseCardVersionRecord(
      "{\n\"camera type\": \"VX2\",\n\"firmware version\": \"VX2.08.12.198\",\n}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cameraType, "VX2");
  EXPECT_EQ(r->firmwareVersion, "VX2.08.12.198");
  QString error;
  EXPECT_FALSE(parseCardVersionRecord("{\"camera type\": ", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(parseCardVersionRecord("[1, 2]"));
  // A value of the wrong type leaves just that field unset; the record itself still parses, which
  // is why the result can be dereferenced here.
  EXPECT_FALSE(parseCardVersionRecord("{\"firmware version\": 5}")->firmwareVersion);

  // The number is read from what follows the ten characters "VX2.08.12.": leading spaces are
  // skipped, a minus sign counts, and reading stops at the first other character, so "-7x" gives
  // -7. Zero stands for no number. It is the result for a text under 12 characters, a different
  // camera type, no digits, or a value too big for an int.
  struct Case { const char* text; int number; } cases[] = {
      {"VX2.08.12.198", 198}, {"VX2.08.12.-7x", -7}, {"VX2.08.12.  12", 12},
      {"VX2.08.12.19", 19},   {"VX2.08.12.9", 0},     // shorter than 12 characters
      {"VX3.08.12.198", 0},   {"VX2.08.12.abc", 0},
      {"VX2.08.12.99999999999", 0},  // does not fit
  };
  for (const auto& c : cases) EXPECT_EQ(cardFirmwareNumber("VX2", c.text), c.number) << c.text;
}

TEST(FirmwareCatalogueTest, LastUsableDescriptionOfEachKindWins) {
  // Each entry tests one rule. The second VX2 entry replaces the first, and its version is joined
  // across the nested element, "VX2.08.13." and "205". The later WiFiTessel entry has an
  // unreadable version, so 1.4.2 stays. An unknown type is passed over, and so is the last VX2
  // entry, because it stands outside CameraDescriptions.
  auto c = FirmwareCatalogue::parse(R"(<?xml version="1.0"?>
    <Catalogue><Devices><CameraDescriptions>
      <CameraDescription><CameraType>VX2</CameraType><FirmwareVersion>VX2.08.12.100</FirmwareVersion>
        <FirmwareURL>https://host/old.bin</FirmwareURL></CameraDescription>
      <CameraDescription><CameraType>VX2</CameraType><FirmwareVersion>VX2.08.13.<b>205</b></FirmwareVersion>
        <FirmwareURL>https://host/vx2.bin</FirmwareURL><Other>x</Other></CameraDescription>
      <CameraDescription><CameraType>WiFiTessel</CameraType><FirmwareVersion>1.4.2</FirmwareVersion>
        <FirmwareURL>https://host/tq.bin</FirmwareURL></CameraDescription>
      <CameraDescription><CameraType>WiFiTessel</CameraType><FirmwareVersion>bad</FirmwareVersion>
        <FirmwareURL>https://host/bad.bin</FirmwareURL></CameraDescription>
      <CameraDescription><CameraType>WiFiRemote</CameraType><FirmwareVersion>2.0.1</FirmwareVersion>
        <FirmwareURL>https://host/rc.bin</FirmwareURL><FirmwareURL2>https://host/rc2.bin</FirmwareURL2></CameraDescription>
      <CameraDescription><CameraType>Toaster</CameraType></CameraDescription>
    </CameraDescriptions></Devices>
    <CameraDescription><CameraType>VX2</CameraType><FirmwareVersion>VX2.09.00.999</FirmwareVersion></CameraDescription>
    </Catalogue>)");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->camera && c->tessel && c->remote);
  // The fourth part of a Version is the device type: 2 for the camera here, 3 for the WiFiTessel
  // below.
  EXPECT_EQ(c->camera->value("version").value<Version>(), Version(8, 13, 205, 2));
  EXPECT_EQ(c->camera->value("FirmwareURL").toString(), "https://host/vx2.bin");
  EXPECT_EQ(c->tessel->value("version").value<Version>(), Version(1, 4, 2, 3));
  EXPECT_EQ(c->tessel->value("FirmwareURL").toString(), "https://host/tq.bin");
  EXPECT_EQ(c->remote->value("FirmwareURL2").toString(), "https://host/rc2.bin");

  EXPECT_FALSE(FirmwareCatalogue::parse("<unclosed"));
  // Well-formed XML without descriptions is a success with three empty kinds, unlike broken XML,
  // which gives no catalogue at all.
  auto empty = FirmwareCatalogue::parse("<CameraDescriptions/>");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->camera || empty->tessel || empty->remote);
}

// Answers every unmount and eject later, when the test says so.
class ScriptedWatcher final : public VolumeWatcher {
 public:
  // Kept public, so that a test can report volumes by calling the listener as the system's watcher
  // would.
  void setListener(Listener* l) override { listener = l; }
  void unmountWholeDisk(const QString& bsd, Completion done) override {
    calls.push_back("unmount " + bsd);
    // The result is read when the closure runs, not when the unmount is asked for, so a test can
    // still set it up to finishAll(). The closure holds `this`, so it must run while the watcher
    // lives.
    pending.push_back([this, done] { done(unmountResult); });
  }
  void ejectWholeDisk(const QString& bsd, Completion done) override {
    calls.push_back("eject " + bsd);
    pending.push_back([this, done] { done(ejectResult); });
  }
  // Each closure is taken off the queue before it runs, because a completion may add another: a
  // successful unmount queues the eject, and the same loop then runs that too.
  void finishAll() {
    while (!pending.empty()) {
      auto f = std::move(pending.front());
      pending.pop_front();
      f();
    }
  }
  Listener* listener = nullptr;
  DiskResult unmountResult, ejectResult;
  QStringList calls;
  std::deque<std::function<void()>> pending;
};

// Turns each call into one line of text, so a test compares names, arguments and order in a single
// list.
struct RecordingDelegate : ArbitrationDelegate {
  bool handles(Message) const override { return true; }
  void cameraRequiresUpdate(const QVariantMap& d) override {
    calls << "requiresUpdate " + d.value(kVolumeBSDNameKey).toString();
  }
  void cameraUpToDate(const QVariantMap& d) override {
    calls << "upToDate " + d.value(kVolumeBSDNameKey).toString();
  }
  void addUSBDescription(const QVariantMap& d, unsigned device, bool ejectable,
                         const std::optional<Version>& v) override {
    // The line holds the volume, the device reference in hex, the ejectable flag as 0 or 1, and
    // the version with its device type, as in "add sdb1 10007 0 8.12.198/2". A missing version
    // reads "none".
    calls << QStringLiteral("add %1 %2 %3 %4")
                 .arg(d.value(kVolumeBSDNameKey).toString())
                 .arg(device, 0, 16)
                 .arg(ejectable)
                 .arg(v ? QStringLiteral("%1.%2.%3/%4")
                                  .arg(v->versionMajor())
                                  .arg(v->versionMinor())
                                  .arg(v->versionBug())
                                  .arg(v->deviceType())
                        : QStringLiteral("none"));
  }
  void ejectCompleted(const QString& bsd) override { calls << "ejected " + bsd; }
  void ejectFailed(const QString& bsd, const QString& why) override {
    calls << "ejectFailed " + bsd + " " + why;
  }
  void unmountFailed(const QString& bsd) override { calls << "unmountFailed " + bsd; }
  void usbDeviceAdded(int v, int p) override {
    calls << QStringLiteral("usb %1 %2").arg(v, 0, 16).arg(p, 0, 16);
  }
  void volumeRemoved(const QString& bsd) override { calls << "removed " + bsd; }
  QStringList calls;
};

const QByteArray kRecord198 =
    "{\n\"camera type\": \"VX2\",\n\"firmware version\": \"VX2.08.12.198\"\n}";

// Gives each test a device tree with one camera disk, one other USB disk and one ATA disk, and an
// arbitration object attached to the scripted watcher. No catalogue is loaded, so the version
// table is empty until a test calls setNewest().
class ArbitrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Device number 7 on bus 1 is what makes the expected reference 10007. The tree also gets sdb1
    // to sdb4, so one test can mount several cards.
    sys.addUsbDisk("sdb", 0x4255, 0x2000, 7);
    sys.addUsbDisk("sdc", 0x4255, 0x2001, 8);  // the accessory's older id, not a camera
    sys.addAtaDisk("sda");
    arbitration = std::make_unique<ZorviCameraArbitration>(
        watcher, ZorviCameraArbitration::Options{sysRoot.path(), std::chrono::milliseconds(1)});
    arbitration->setDelegate(&delegate);
  }
  // A card folder; `layout` entries ending in "/" are folders.
  QString card(const QStringList& layout, const QByteArray& record = {}) {
    // A new folder for each call keeps one card's files out of the next.
    const QString folder = cards.path() + QStringLiteral("/card%1").arg(++cardCount);
    QDir().mkpath(folder);
    // Files get their parent folders as needed. A path ending in "version.txt" receives the
    // record, and other files a single "x".
    for (const QString& e : layout) {
      if (e.endsWith('/'))
        QDir().mkpath(folder + "/" + e);
      else
        writeFile(folder + "/" + e, e.endsWith("version.txt") ? record : QByteArray("x"));
    }
    return folder;
  }
  // Builds the description a watcher would report. The default label and vendor are accepted as a
  // camera's; a test changes one of them to see its effect.
  QVariantMap volume(const QString& bsd, const QString& folder,
                     const QString& label = QStringLiteral("VX2 CARD")) {
    return {{kVolumeBSDNameKey, bsd}, {kVolumeNameKey, label}, {kVolumePathKey, folder},
            {kDeviceVendorKey, QStringLiteral("Zorvi")}};
  }
  // Loads a catalogue with a single VX2 entry, replacing the newest version and address known so
  // far. Both strings go into the XML unescaped, so they must not contain characters such as & or
  // <.
  void setNewest(const char* version, const char* url = "https://host/vx2/fw") {
    pugi::xml_document doc;
    const std::string xml = std::string("<r><CameraDescriptions><CameraDescription>"
                                        "<CameraType>VX2</CameraType><FirmwareVersion>") +
                            version + "</FirmwareVersion><FirmwareURL>" + url +
                            "</FirmwareURL></CameraDescription></CameraDescriptions></r>";
    // A failed ASSERT leaves only this helper; the calling test would run on.
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    arbitration->setversions(doc);
  }

  QTemporaryDir sysRoot, cards;
  FakeSysfs sys{sysRoot.path()};
  int cardCount = 0;
  ScriptedWatcher watcher;
  RecordingDelegate delegate;
  // Declared last and so destroyed first, while the watcher and delegate it refers to still exist.
  std::unique_ptr<ZorviCameraArbitration> arbitration;
};

TEST_F(ArbitrationTest, CardLayoutsWithAnEmptyVersionTable) {
  // The filler alone is as long as the limit, so the whole record is just over it. It is valid
  // JSON with the right camera type, which leaves size as the reason to refuse it.
  const QByteArray big = "{\"camera type\": \"VX2\", \"pad\": \"" +
                         QByteArray(kMaxVersionRecordSize, 'a') + "\"}";
  // With no versions known, a card whose number was found gets no verdict, while one without a
  // number is reported up to date. Without a record the number is 38 if DCIM holds a media folder:
  // "100ZORVI" and "101G3D_L" count, "100OTHER" and the four-digit "1000ZORVI" do not. An old
  // record on its own, a bad record or a file in place of MISC prevents that fallback. A readable
  // record of another camera type is the one case where the volume is not recognised.
  struct Case {
    const char* name;
    QStringList layout;
    QByteArray record;
    bool recognised;
    int number;  // in the mounted-camera table; 0: not there
    QStringList calls;
  } cases[] = {
      {"no record, media folder", {"MISC/", "DCIM/", "DCIM/100ZORVI/"}, {}, true, 38,
       {"add sdb1 10007 0 none"}},
      {"no record, 3D folder", {"MISC/", "DCIM/", "DCIM/notes/", "DCIM/101G3D_L/"}, {}, true, 38,
       {"add sdb1 10007 0 none"}},
      {"no record, no media folder", {"MISC/", "DCIM/", "DCIM/100OTHER/", "DCIM/1000ZORVI/"}, {},
       true, 0, {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"record", {"MISC/", "DCIM/", "MISC/version.txt"}, kRecord198, true, 198,
       {"add sdb1 10007 0 8.12.198/2"}},
      {"record with a trailing comma", {"MISC/", "DCIM/", "MISC/version.txt"},
       "{\n\"camera type\": \"VX2\",\n\"firmware version\": \"VX2.08.12.198\",\n}", true, 198,
       {"add sdb1 10007 0 8.12.198/2"}},
      {"other camera type", {"MISC/", "DCIM/", "MISC/version.txt"},
       "{\"camera type\": \"VX1\", \"firmware version\": \"VX1.08.12.198\"}", false, 0, {}},
      {"short firmware version", {"MISC/", "DCIM/", "MISC/version.txt"},
       "{\"camera type\": \"VX2\", \"firmware version\": \"VX2.1\"}", true, 0,
       {"add sdb1 10007 0 0.0.0/2", "upToDate sdb1"}},
      {"overflowing number", {"MISC/", "DCIM/", "MISC/version.txt"},
       "{\"camera type\": \"VX2\", \"firmware version\": \"VX2.08.12.99999999999\"}", true, 0,
       {"add sdb1 10007 0 8.12.0/2", "upToDate sdb1"}},
      {"bad record", {"MISC/", "DCIM/", "MISC/version.txt"}, "{\"camera type\": \"VX2\"", true,
       0, {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"huge record", {"MISC/", "DCIM/", "MISC/version.txt"}, big, true, 0,
       {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"only the old record", {"MISC/", "DCIM/", "DCIM/100ZORVI/", "MISC/verlast.txt"}, {}, true,
       0, {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"no DCIM", {"MISC/"}, {}, true, 0, {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"DCIM is a file", {"MISC/", "DCIM"}, {}, true, 0, {"add sdb1 10007 0 none", "upToDate sdb1"}},
      {"MISC is a file", {"MISC", "DCIM/", "DCIM/100ZORVI/"}, {}, true, 0,
       {"add sdb1 10007 0 none", "upToDate sdb1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.calls.clear();
    watcher.listener->volumeAppeared(volume("sdb1", card(c.layout, c.record)));
    EXPECT_EQ(delegate.calls, c.calls);
    // This table has an entry for each recognised volume, even one without a number, so it shows
    // recognition separately from the version checked below.
    EXPECT_EQ(arbitration->mountedUpdateURLs().count("sdb1"), c.recognised ? 1u : 0u);
    auto cam = arbitration->mountedCameras().find("sdb1");
    EXPECT_EQ(cam == arbitration->mountedCameras().end() ? 0 : cam->second.version, c.number);
    // The "removed" line this adds to the delegate's list is cleared at the start of the next
    // round.
    watcher.listener->volumeDisappeared("sdb1");
    arbitration.reset();  // a fresh watcher for the next card
    // Mounted cameras are kept after their volume goes, so reusing the object would carry a number
    // over to the next case, which mounts sdb1 again. The old object is reset first, so that two
    // are not attached to the watcher at once.
    arbitration = std::make_unique<ZorviCameraArbitration>(
        watcher, ZorviCameraArbitration::Options{sysRoot.path(), std::chrono::milliseconds(1)});
    arbitration->setDelegate(&delegate);
  }
}

TEST_F(ArbitrationTest, BothRecordsLoseTheOldOneAndLinksAreNotRecords) {
  const QString both = card({"MISC/", "DCIM/", "MISC/version.txt", "MISC/verlast.txt"}, kRecord198);
  // With both records on the card, examining it deletes verlast.txt and reads version.txt.
  watcher.listener->volumeAppeared(volume("sdb1", both));
  EXPECT_FALSE(QFileInfo::exists(both + "/MISC/verlast.txt"));
  EXPECT_TRUE(QFileInfo::exists(both + "/MISC/version.txt"));
  EXPECT_EQ(arbitration->mountedCameras().at("sdb1").version, 198);

  // A record that is a link (here to a file outside the card) is not read.
  QTemporaryDir outside;
  // The target is a valid record, so following the link would show up as version 198.
  writeFile(outside.path() + "/version.txt", kRecord198);
  const QString linked = card({"MISC/", "DCIM/", "DCIM/100ZORVI/"});
  makeLink(outside.path() + "/version.txt", linked + "/MISC/version.txt");
  writeFile(outside.path() + "/verlast.txt", "keep");
  makeLink(outside.path() + "/verlast.txt", linked + "/MISC/verlast.txt");
  delegate.calls.clear();
  watcher.listener->volumeAppeared(volume("sdb2", linked));
  // "none" shows that the linked record was not read. No "upToDate" follows, because the media
  // folder still gives the card a number.
  EXPECT_EQ(delegate.calls, QStringList{"add sdb2 10007 0 none"});
  // The old record is a link as well, and its target must survive the examination.
  EXPECT_TRUE(QFileInfo::exists(outside.path() + "/verlast.txt"));
}

TEST_F(ArbitrationTest, OnlyTheCameraIsRecognisedAndOnlyOnce) {
  const QString folder = card({"MISC/", "DCIM/", "MISC/version.txt"}, kRecord198);
  // sdc has the camera's vendor id but another product id, so the vendor alone is not enough.
  EXPECT_FALSE(arbitration->searchForVant2(volume("sdc1", folder)));  // other USB product
  EXPECT_FALSE(arbitration->searchForVant2(volume("sda1", folder)));  // not on USB
  // Here the USB ids match and the vendor text does not; both are needed.
  QVariantMap otherVendor = volume("sdb1", folder);
  otherVendor[kDeviceVendorKey] = "Other";
  EXPECT_FALSE(arbitration->searchForVant2(otherVendor));
  EXPECT_TRUE(delegate.calls.isEmpty());

  EXPECT_TRUE(arbitration->searchForVant2(volume("sdb1", folder)));
  // While sdb1 is mounted a second search returns false and adds no call. Once it has disappeared,
  // the same volume is accepted again, as the last search below shows.
  EXPECT_FALSE(arbitration->searchForVant2(volume("sdb1", folder)));
  EXPECT_EQ(delegate.calls.size(), 1);
  watcher.listener->volumeDisappeared("sdb1");
  EXPECT_EQ(delegate.calls.last(), "removed sdb1");
  EXPECT_EQ(arbitration->mountedCameras().count("sdb1"), 1u);  // kept after it went
  EXPECT_TRUE(arbitration->searchForVant2(volume("sdb1", folder)));

  // A volume without a name is recognised but not added to the device list.
  delegate.calls.clear();
  // A card with just a MISC folder yields no number, hence the verdict, though the "add" line is
  // missing.
  watcher.listener->volumeAppeared(volume("sdb2", card({"MISC/"}), QString()));
  EXPECT_EQ(delegate.calls, QStringList{"upToDate sdb2"});
}

TEST_F(ArbitrationTest, TheCatalogueDecidesAboutUpdates) {
  EXPECT_TRUE(arbitration->downloadURLfor("sdb1").isEmpty());
  setNewest("VX2.08.13.200");
  ASSERT_EQ(arbitration->cameraVersions().at("VX2").version, 200);

  // The comparison with 200 uses that last number. 198 needs an update, and so does the card
  // without a record, which counts as 38. An equal 200 or a higher 201 is up to date.
  struct Case { const char* bsd; QByteArray record; QStringList layout; const char* call; } cases[] = {
      {"sdb1", kRecord198, {"MISC/", "DCIM/", "MISC/version.txt"}, "requiresUpdate sdb1"},
      {"sdb2", {}, {"MISC/", "DCIM/", "DCIM/100ZORVI/"}, "requiresUpdate sdb2"},
      {"sdb3", "{\"camera type\":\"VX2\",\"firmware version\":\"VX2.08.13.200\"}",
       {"MISC/", "DCIM/", "MISC/version.txt"}, "upToDate sdb3"},
      {"sdb4", "{\"camera type\":\"VX2\",\"firmware version\":\"VX2.08.14.201\"}",
       {"MISC/", "DCIM/", "MISC/version.txt"}, "upToDate sdb4"},
  };
  for (const auto& c : cases) {
    watcher.listener->volumeAppeared(volume(c.bsd, card(c.layout, c.record)));
    // Just the last call is compared, since an "add" line comes before each verdict.
    EXPECT_EQ(delegate.calls.last(), c.call);
  }
  EXPECT_EQ(arbitration->downloadURLfor("sdb1"), QUrl("https://host/vx2/fw"));
  // The compressed address is the plain one with ".zip" added to the file name.
  EXPECT_EQ(arbitration->compressedDownloadURLfor("sdb1"), QUrl("https://host/vx2/fw.zip"));
  EXPECT_TRUE(arbitration->downloadURLfor("sdb9").isEmpty());

  // Only web addresses are handed out for a download.
  setNewest("VX2.08.13.201", "file:///etc/passwd");
  // The version is taken over even though its address will not be handed out. The volume sdb1 was
  // mounted earlier, so its address follows the newest catalogue and is not fixed at mounting.
  EXPECT_EQ(arbitration->cameraVersions().at("VX2").version, 201);
  EXPECT_TRUE(arbitration->downloadURLfor("sdb1").isEmpty());

  // An address without a file name has no compressed sibling.
  for (const char* folder : {"https://host", "https://host/vx2/"}) {
    // Neither address has a name after the last slash to which ".zip" could be added, yet the
    // plain address is still given out.
    setNewest("VX2.08.13.202", folder);
    EXPECT_FALSE(arbitration->downloadURLfor("sdb1").isEmpty()) << folder;
    EXPECT_TRUE(arbitration->compressedDownloadURLfor("sdb1").isEmpty()) << folder;
  }
}

TEST_F(ArbitrationTest, AVolumeNotYetListableIsTriedAgainThenExamined) {
  // The folder never comes to exist, but the volume is still added and gets its verdict. No event
  // loop runs here, so both calls must have come before volumeAppeared() returns.
  watcher.listener->volumeAppeared(volume("sdb1", cards.path() + "/pulled"));
  EXPECT_EQ(delegate.calls, (QStringList{"add sdb1 10007 0 none", "upToDate sdb1"}));
}

TEST_F(ArbitrationTest, KeptUsbPairGoesToTheNextDelegateThatTakesIt) {
  arbitration->setDelegate(nullptr);
  arbitration->usbDeviceAdded(0x4255, 0x2001);
  arbitration->setDelegate(&delegate);
  arbitration->usbDeviceAdded(1, 2);
  // The pair reported while no delegate was set is delivered once, ahead of the newer one.
  EXPECT_EQ(delegate.calls, (QStringList{"usb 4255 2001", "usb 1 2"}));
}

// Starts each test with sdb1 mounted from a card that has hidden files at several levels, plus
// links to hidden things elsewhere, so that a clean-up reaching too far leaves a trace.
class EjectTest : public ArbitrationTest {
 protected:
  void SetUp() override {
    ArbitrationTest::SetUp();
    // The label names a path elsewhere; only the mount point is the card.
    folder = card({"MISC/", "DCIM/", "DCIM/100ZORVI/", "DCIM/.hidden", ".Trashes/",
                   ".Trashes/.inside", "._photo", ".fseventsd_log", "visible.txt"});
    // Reachable from the card through the two links below; it must still be there after an eject.
    writeFile(outside.path() + "/.secret", "keep");
    makeLink(outside.path() + "/.secret", folder + "/.link");
    makeLink(outside.path(), folder + "/.linkedfolder");
    writeFile(cards.path() + "/.beside", "keep");
    // This label, used as a path, could lead to the folder that holds .beside; the check on that
    // file would reveal it.
    watcher.listener->volumeAppeared(volume("sdb1", folder, "../" + QFileInfo(cards.path()).fileName()));
    // Drops the calls from mounting, so the tests see just those of the eject.
    delegate.calls.clear();
  }
  QStringList entries(const QString& path) {
    // Hidden and System are needed to list dot files and broken links. Sorting by name respects
    // case, so ".Trashes" comes before ".link".
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot, QDir::Name);
  }
  QTemporaryDir outside;
  QString folder;
};

TEST_F(EjectTest, RemovesOnlyTopLevelHiddenFilesThenUnmountsAndEjects) {
  arbitration->ejectVolume("sdb1", 0x10007);
  // "._photo" and ".fseventsd_log" are gone. The hidden folder and both links stay although their
  // names begin with a dot, because just plain files are removed.
  EXPECT_EQ(entries(folder),
            (QStringList{".Trashes", ".link", ".linkedfolder", "DCIM", "MISC", "visible.txt"}));
  EXPECT_EQ(entries(folder + "/.Trashes"), QStringList{".inside"});
  EXPECT_TRUE(QFileInfo::exists(folder + "/DCIM/.hidden"));
  EXPECT_EQ(entries(outside.path()), QStringList{".secret"});
  EXPECT_TRUE(QFileInfo::exists(cards.path() + "/.beside"));

  EXPECT_TRUE(delegate.calls.isEmpty());  // the outcome comes later
  // The clean-up was done inside ejectVolume(); the unmount and then the eject run here.
  watcher.finishAll();
  // The watcher is given the volume name sdb1, while the delegate hears the disk name sdb.
  EXPECT_EQ(watcher.calls, (QStringList{"unmount sdb1", "eject sdb1"}));
  EXPECT_EQ(delegate.calls, QStringList{"ejected sdb"});
}

TEST_F(EjectTest, RefusalsReachTheDelegate) {
  // A failed unmount ends the sequence before the eject, and its reason is not passed on. A failed
  // eject does pass its reason to the delegate. The same volume serves all three rounds, so a
  // refusal must leave it open to another attempt.
  struct Case {
    DiskResult unmount, eject;
    QStringList watcherCalls, delegateCalls;
  } cases[] = {
      {{DiskResult::Busy, "target is busy"}, {}, {"unmount sdb1"}, {"unmountFailed sdb"}},
      {{DiskResult::Refused, "not authorized"}, {}, {"unmount sdb1"}, {"unmountFailed sdb"}},
      {{}, {DiskResult::Refused, "cannot eject"}, {"unmount sdb1", "eject sdb1"},
       {"ejectFailed sdb cannot eject"}},
  };
  for (const auto& c : cases) {
    watcher.calls.clear();
    delegate.calls.clear();
    watcher.unmountResult = c.unmount;
    watcher.ejectResult = c.eject;
    arbitration->ejectVolume("sdb1", 0x10007);
    watcher.finishAll();
    EXPECT_EQ(watcher.calls, c.watcherCalls);
    EXPECT_EQ(delegate.calls, c.delegateCalls);
  }
}

TEST_F(EjectTest, APulledCardStillAsksAndAnswersLateCompletionsSafely) {
  // With the folder gone there is nothing to clean, but the unmount must still be asked for. Links
  // are removed without following them, so the outside folder is untouched.
  QDir(folder).removeRecursively();
  watcher.unmountResult = {DiskResult::Refused, "no such device"};
  arbitration->ejectVolume("sdb1", 0x10007);
  watcher.finishAll();
  EXPECT_EQ(delegate.calls, QStringList{"unmountFailed sdb"});

  // A completion after the watcher is gone is dropped.
  arbitration->ejectVolume("sdb1", 0x10007);
  // The arbitration object goes while its unmount is still queued in the scripted watcher, which
  // lives on.
  arbitration.reset();
  watcher.finishAll();
  // The result is still a refusal, so a completion that was not dropped would have added a second
  // "unmountFailed" line.
  EXPECT_EQ(delegate.calls.size(), 1);
}

}  // namespace
}  // namespace qb::devices
