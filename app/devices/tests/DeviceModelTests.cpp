/*
 * Checks how accessory, remote and camera objects turn a version, a catalogue entry and, for a
 * remote, its parent accessory into texts, a help page and the answer whether an update is
 * possible. The tests build devices directly, then call setLatestFirmwareURL or setParentTessel,
 * which work the public fields out again, and read the results. A device without a version or a
 * catalogue entry has states of its own, so many checks run both before and after such a call. The
 * fourth number of a Version is the device type: 3 for the accessory, 4 for the remote, 1 and 2
 * for the cameras.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/devices/ZorviDevice.h"

// GoogleTest finds this by the namespace of its argument. QString lives in the global one, so the
// function has to stay outside qb::devices to make failures print readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qb::devices {
namespace {

// An entry with nothing but a version, which is enough for the comparison; it carries no download
// address.
QVariantMap entry(const Version& v) { return {{QStringLiteral("version"), QVariant::fromValue(v)}}; }

const QString kTessel = QString::fromUtf8("Wi-Fi Tessel\u2122");

TEST(AccessoryModel, AttachedAndPlaceholder) {
  ZorviDirectUSBDevice tq("TQ0000ab12cd", "", "SN123 .,", Version(1, 2, 3, 3));
  EXPECT_EQ(tq.deviceSerialNumber, "SN123");
  EXPECT_EQ(tq.deviceConnection, "CONNECTED");
  EXPECT_EQ(tq.firmwareVersion, "1.2.3");
  EXPECT_EQ(tq.deviceDescription, kTessel);
  // The name passed in is empty, yet deviceHasName holds, so it does not depend on the current
  // name. Before any catalogue is applied an attached accessory counts as updatable.
  EXPECT_TRUE(tq.isEditable() && tq.isUpdatable() && tq.deviceHasName());
  EXPECT_FALSE(tq.placeHolder());

  // Without an identifier and a version the object is a placeholder that asks for a device. Even
  // the offer of 9.9.9 below must not make it updatable.
  ZorviDirectUSBDevice none({}, {}, {}, std::nullopt);
  EXPECT_TRUE(none.placeHolder());
  EXPECT_FALSE(none.isUpdatable());
  EXPECT_EQ(none.helpPath(), "TQNotConnected.html");
  EXPECT_EQ(none.placeHolderHelp(), "Please connect your " + kTessel + "\nvia USB.");
  none.setLatestFirmwareURL(entry(Version(9, 9, 9, 3)));
  EXPECT_FALSE(none.isUpdatable());
  EXPECT_EQ(none.helpPath(), "TQNotConnected.html");
}

TEST(AccessoryModel, SerialTrim) {
  // Only trailing characters other than letters and digits are cut: the inner hyphen of "AB-12-"
  // stays. If nothing would be left, as with "...", the text is returned unchanged.
  for (auto [in, out] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ABC123  ", "ABC123"}, {"AB-12-", "AB-12"}, {"...", "..."}, {"", ""}})
    EXPECT_EQ(ZorviDirectUSBDevice::trimSerial(in), out) << in;
}

TEST(AccessoryModel, AgainstTheCatalogue) {
  ZorviDirectUSBDevice tq("TQ1", "n", "S", Version(1, 2, 3, 3));
  tq.setLatestFirmwareURL(entry(Version(1, 3, 0, 3)));
  EXPECT_EQ(tq.firmwareVersion, "1.2.3 - Update available");
  EXPECT_TRUE(tq.isUpdatable());
  EXPECT_EQ(tq.helpPath(), "TQNeedsUpdate.html");
  // The text is built anew from the bare version on each call, so "Up to date" replaces the
  // earlier remark instead of being added to it.
  tq.setLatestFirmwareURL(entry(Version(1, 2, 3, 3)));
  EXPECT_EQ(tq.firmwareVersion, "1.2.3 - Up to date");
  EXPECT_FALSE(tq.isUpdatable());
  EXPECT_EQ(tq.helpPath(), "TQUpdated.html");
  tq.setLatestFirmwareURL({});  // an entry without a version counts as 0.0.0
  EXPECT_FALSE(tq.isUpdatable());
}

TEST(AccessoryModel, FactorySettings) {
  ZorviDirectUSBDevice tq("tq00001a2b3c", "", "S", Version(1, 0, 0, 3));
  // The factory network name is the prefix and the last six characters of the identifier in
  // capitals: tq00001a2b3c gives 1A2B3C.
  tq.deviceSSID = "ZORVI-TQ-1A2B3C";
  tq.setDevicePassPhrase("tindleraw");
  EXPECT_TRUE(tq.defaultPassword());
  EXPECT_TRUE(tq.isDefault());
  EXPECT_EQ(tq.helpPath(), "TQConfigure.html");
  tq.setLatestFirmwareURL(entry(Version(2, 0, 0, 3)));
  EXPECT_EQ(tq.helpPath(), "TQNeedsUpdate.html");  // an update comes first

  // Each copy changes one thing, the name, the network name or the passphrase, and each change
  // alone is enough to end the factory state.
  ZorviDirectUSBDevice renamed = tq;
  renamed.deviceName = "cam";
  EXPECT_FALSE(renamed.isDefault());
  ZorviDirectUSBDevice other = tq;
  other.deviceSSID = "home";
  EXPECT_FALSE(other.isDefault());
  ZorviDirectUSBDevice secret = tq;
  secret.setDevicePassPhrase("secret");
  EXPECT_FALSE(secret.isDefault());
  EXPECT_FALSE(secret.defaultPassword());
  secret.setDevicePassPhrase(QString());  // none is ignored
  EXPECT_EQ(secret.devicePassPhrase(), "secret");
  // An identifier shorter than six characters is used whole.
  EXPECT_EQ(ZorviDirectUSBDevice::factorySSID("ab"), "ZORVI-TQ-AB");
}

TEST(AccessoryModel, NetworkSettingsValue) {
  auto wp = ZorviDirectUSBDevice::encodeWP("pass", "net");
  ASSERT_TRUE(wp);
  // A zero byte, then each text after a byte with its length: 1 + 1 + 4 + 1 + 3 = 10. The size is
  // given explicitly because the literal starts with a zero, where a plain C string would end.
  EXPECT_EQ(*wp, QByteArray("\0\4pass\3net", 10));
  // Each length has to fit in one byte, so 255 characters is the limit for both texts. Text
  // outside ASCII is refused as well.
  EXPECT_FALSE(ZorviDirectUSBDevice::encodeWP(QString(256, 'p'), "n"));
  EXPECT_FALSE(ZorviDirectUSBDevice::encodeWP("p", QString(256, 'n')));
  EXPECT_FALSE(ZorviDirectUSBDevice::encodeWP(QString::fromUtf8("caf\u00e9"), "n"));
  // The longest passphrase with an empty network name: 1 + 1 + 255 + 1 + 0 = 258.
  EXPECT_EQ(ZorviDirectUSBDevice::encodeWP(QString(255, 'p'), "")->size(), 258);
}

TEST(AccessoryModel, CopyIsAPlainDevice) {
  ZorviDirectUSBDevice tq("TQ1", "name", "S", Version(1, 0, 0, 3));
  tq.deviceSSID = "net";
  tq.setDevicePassPhrase("tindleraw");
  tq.deviceNetworkMode = 2;
  auto c = tq.copy();
  // typeid looks at the object behind the pointer, so this proves that the copy is the base class
  // and not an accessory.
  EXPECT_EQ(typeid(*c), typeid(ZorviDevice));
  EXPECT_EQ(c->deviceName, "name");
  EXPECT_EQ(c->deviceID, "TQ1");
  EXPECT_EQ(c->deviceSSID, "net");
  EXPECT_EQ(c->devicePassPhrase(), "tindleraw");
  EXPECT_EQ(c->deviceNetworkMode, 2);
  EXPECT_EQ(c->deviceType, kAccessory);
  EXPECT_TRUE(c->deviceImage.isEmpty());
  // The data fields are carried over, but the help page and the answers below come from the base
  // class, and the image is left empty.
  EXPECT_EQ(c->helpPath(), "GettingStarted.html");
  EXPECT_TRUE(c->isUpdatable());
  EXPECT_FALSE(c->isEditable());
  EXPECT_EQ(c->description(), "Name: name\nSSID: net\nPass: tindleraw");
}

struct RemoteCase {
  const char* name;
  bool hasVersion;
  int parent;  // 0 none, 1 needs update, 2 up to date
  QString firmware, connection, help;
  bool updatable, paired;
};

TEST(RemoteModel, FollowsItsAccessoryOnCatalogue) {
  // Written with a small "first", unlike the firmware text of a remote that has a version, which
  // ends in "First".
  const QString upd = QString::fromUtf8("Update Tessel\u2122 first");
  const RemoteCase cases[] = {
      // Without a parent only the accessory's comparison applies, help page included.
      {"version, no parent", true, 0, "1.0.0 - Update available", "Paired, Connected",
       "TQNeedsUpdate.html", true, false},
      {"version, parent needs update", true, 1,
       QString::fromUtf8("1.0.0 Update Tessel\u2122 First"), upd, "RCTQNeedsUpdateFirst.html",
       false, false},
      {"version, parent fine", true, 2, "1.0.0 - Update available", "Paired, Connected",
       "RCNeedsUpdate.html", true, true},
      {"no version, no parent", false, 0, "UNAVAILABLE RECONNECT DEVICE", "Paired, Not Connected",
       "RCNoRemote.html", false, false},
      {"no version, parent needs update", false, 1, upd, upd, "RCTQNeedsUpdateFirst.html", false,
       false},
      {"no version, parent fine", false, 2, "Unavailable, Power on device",
       "Paired, Not Connected", "RCNotConnected.html", false, false},
  };
  // One accessory is behind its catalogue entry and one is level with it. Both live outside the
  // loop because the remote keeps only a pointer to its parent.
  ZorviDirectUSBDevice needs("TQ1", "n", "S", Version(1, 0, 0, 3));
  needs.setLatestFirmwareURL(entry(Version(2, 0, 0, 3)));
  ZorviDirectUSBDevice fine("TQ2", "n", "S", Version(2, 0, 0, 3));
  fine.setLatestFirmwareURL(entry(Version(2, 0, 0, 3)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZorviRemoteControl rc("RC1", "remote", "S",
                          c.hasVersion ? std::optional(Version(1, 0, 0, 4)) : std::nullopt);
    if (c.parent) rc.setParentTessel(c.parent == 1 ? &needs : &fine);
    // The offer of 1.5.0 is newer than 1.0.0, so wherever a remote with a version is not
    // updatable, its parent is the reason.
    rc.setLatestFirmwareURL(entry(Version(1, 5, 0, 4)));
    EXPECT_EQ(rc.firmwareVersion, c.firmware);
    EXPECT_EQ(rc.deviceConnection, c.connection);
    EXPECT_EQ(rc.helpPath(), c.help);
    EXPECT_EQ(rc.isUpdatable(), c.updatable);
    // Paired needs both a version and a parent that is up to date; the connection text alone does
    // not tell, since it also reads "Paired, Connected" without a parent.
    EXPECT_EQ(rc.pairedAndConnected, c.paired);
  }
}

TEST(RemoteModel, ParentTessel) {
  ZorviDirectUSBDevice needs("TQ1", "n", "S", Version(1, 0, 0, 3));
  needs.setLatestFirmwareURL(entry(Version(2, 0, 0, 3)));
  ZorviDirectUSBDevice fine("TQ2", "n", "S", Version(2, 0, 0, 3));
  fine.setLatestFirmwareURL(entry(Version(2, 0, 0, 3)));

  ZorviRemoteControl rc("RC1", "remote", "S", Version(1, 0, 0, 4));
  // A remote takes its name as its network name, and deviceHasName is false even though a name was
  // given.
  EXPECT_EQ(rc.deviceSSID, "remote");
  EXPECT_FALSE(rc.deviceHasName());
  rc.setParentTessel(&needs);
  EXPECT_EQ(rc.helpPath(), "RCTQNeedsUpdateFirst.html");
  EXPECT_FALSE(rc.isUpdatable());
  // Here the catalogue entry comes before the parent, the reverse of the table above. Setting the
  // parent has to refresh the texts as well.
  rc.setLatestFirmwareURL(entry(Version(1, 0, 0, 4)));
  rc.setParentTessel(&fine);
  EXPECT_EQ(rc.firmwareVersion, "1.0.0 - Up to date");
  EXPECT_TRUE(rc.pairedAndConnected);
  EXPECT_EQ(rc.helpPath(), "RCUpdated.html");

  // No catalogue entry is set for this remote, so the text comes from the parent alone.
  ZorviRemoteControl off("RC2", "remote", "S", std::nullopt);
  off.setParentTessel(&fine);
  EXPECT_EQ(off.firmwareVersion, "Unavailable, Power on device");
  EXPECT_FALSE(off.pairedAndConnected);

  ZorviRemoteControl none({}, {}, {}, std::nullopt);
  EXPECT_TRUE(none.placeHolder());
  EXPECT_EQ(none.helpPath(), "RCNoRemote.html");
}

TEST(CameraModel, TypesAndCatalogue) {
  ZorviCameraUSBDevice v2("/media/card", "SN", Version(8, 12, 198, 2));
  EXPECT_EQ(v2.deviceName, "HD VANT2");
  EXPECT_EQ(v2.deviceImage, "Vant2Cam");
  EXPECT_EQ(v2.helpPath(), "VX2Updated.html");
  EXPECT_TRUE(v2.deviceHasMedia());
  // Unlike an accessory, a camera is not updatable until the catalogue offers a newer version.
  EXPECT_FALSE(v2.isUpdatable());
  v2.setLatestFirmwareURL(entry(Version(8, 13, 0, 2)));
  EXPECT_EQ(v2.firmwareVersion, "8.12.198 - Update available");
  EXPECT_TRUE(v2.isUpdatable());
  EXPECT_EQ(v2.helpPath(), "VX2NeedsUpdate.html");
  v2.setLatestFirmwareURL(entry(Version(8, 12, 198, 2)));
  EXPECT_EQ(v2.firmwareVersion, "8.12.198 - Up to date");
  EXPECT_EQ(v2.helpPath(), "VX2Updated.html");

  // Version 0.0.0 stands for one that could not be read. Although 8.13.0 is higher, no update is
  // offered, and the text asks for a reconnect, worded differently once a catalogue entry is set.
  ZorviCameraUSBDevice zero("/media/card", "SN", Version(0, 0, 0, 2));
  EXPECT_EQ(zero.firmwareVersion, "Unknown disconnect camera and cycle power");
  EXPECT_EQ(zero.helpPath(), "VX2Reconnect.html");
  zero.setLatestFirmwareURL(entry(Version(8, 13, 0, 2)));
  EXPECT_EQ(zero.firmwareVersion, "UNAVAILABLE: Disconnect and cycle power");
  EXPECT_FALSE(zero.isUpdatable());

  EXPECT_EQ(ZorviCameraUSBDevice("/m", "S", Version(1, 0, 0, 1)).deviceName, "HD VANT1");
  // A type that is not known gets the general description and no name.
  ZorviCameraUSBDevice other("/m", "S", Version(1, 0, 0, 7));
  EXPECT_EQ(other.deviceDescription, "Zorvi Vant");
  EXPECT_TRUE(other.deviceName.isEmpty());

  ZorviCameraUSBDevice none({}, {}, std::nullopt);
  EXPECT_TRUE(none.placeHolder());
  EXPECT_FALSE(none.deviceHasMedia());
  EXPECT_EQ(none.helpPath(), "VX2NotConnected.html");
  EXPECT_EQ(none.placeHolderHelp(), "Please connect your HD VANT2\nvia USB.");
  // As with the accessory, an offer does not make a placeholder updatable.
  none.setLatestFirmwareURL(entry(Version(8, 13, 0, 2)));
  EXPECT_FALSE(none.isUpdatable());
}

}  // namespace
}  // namespace qb::devices
