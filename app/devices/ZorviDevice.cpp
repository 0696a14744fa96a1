/*
 * Turns what is known of a Tessel, a Wi-Fi remote or a camera, and of its firmware entry in the
 * catalogue, into the texts, flags and help pages that describe its state. Each of the USB device
 * constructors makes either a real device or a placeholder that asks the user to connect one.
 * setLatestFirmwareURL then stores the catalogue entry and, where the device's version is known,
 * settles the version text, isUpdatable_ and the help page. A remote also depends on its parent
 * Tessel, whose own update comes first. Separately, pushEnvironment writes a Tessel's name and
 * network settings to the hardware through the controller's callbacks.
 */
#include "app/devices/ZorviDevice.h"

#include "app/devices/ZorviUSBDeviceController.h"

namespace qb::devices {
namespace {

const QString kTessel = QString::fromUtf8("Wi-Fi Tessel\u2122");
const QString kUpdateTesselFirst = QString::fromUtf8("Update Tessel\u2122 first");

// None when the entry has no version or holds something that does not convert to one. The callers
// then pass null to compare, which counts as 0.0.0, so a device at 1.2.3 shows as up to date.
std::optional<Version> entryVersion(const QVariantMap& entry) {
  auto it = entry.find(QStringLiteral("version"));
  if (it == entry.end() || !it->canConvert<Version>()) return std::nullopt;
  return it->value<Version>();
}

}  // namespace

// ---- ZorviDevice ----

QString ZorviDevice::description() const {
  // The three values go in with a single arg call, so a name that happens to contain "%2" is shown
  // as it is and not filled in again.
  return QStringLiteral("Name: %1\nSSID: %2\nPass: %3")
      .arg(deviceName, deviceSSID, devicePassPhrase_);
}

// Makes a plain ZorviDevice whatever the source's own class is. Only the fields assigned below are
// carried over; others, such as the help page and the catalogue entry, are not, and a new field
// has to be added here by hand.
std::unique_ptr<ZorviDevice> ZorviDevice::copy() const {
  auto d = std::make_unique<ZorviDevice>();
  d->deviceName = deviceName;
  d->deviceID = deviceID;
  d->deviceConnection = deviceConnection;
  d->firmwareVersion = firmwareVersion;
  d->deviceDescription = deviceDescription;
  d->deviceSerialNumber = deviceSerialNumber;
  d->deviceSSID = deviceSSID;
  d->setDevicePassPhrase(devicePassPhrase_);
  d->showInfoView = showInfoView;
  d->deviceType = deviceType;
  d->deviceNetworkEncryption = deviceNetworkEncryption;
  d->deviceNetworkMode = deviceNetworkMode;
  return d;
}

// ---- ZorviDirectUSBDevice ----

ZorviDirectUSBDevice::ZorviDirectUSBDevice(const QString& identifier, const QString& name,
                                           const QString& serial, std::optional<Version> version) {
  deviceType = kAccessory;
  deviceDescription = kTessel;
  // An empty name is accepted, since a Tessel may not have been named yet and isDefault relies on
  // that; a null name, an empty identifier or a missing version makes a placeholder.
  if (!identifier.isEmpty() && !name.isNull() && version) {
    deviceID = identifier;
    deviceName = name;
    deviceSerialNumber = trimSerial(serial);
    deviceConnection = QStringLiteral("CONNECTED");
    deviceImage = QStringLiteral("wifi");
    helpPath_ = QStringLiteral("TQConfigure.html");
    // isUpdatable_ starts as true and holds until compareWithCatalogue decides it from the
    // catalogue entry.
    deviceHasSerialNumber_ = deviceHasName_ = isUpdatable_ = isEditable_ = true;
    deviceVersion_ = version;
    firmwareVersion = version->standardVersionString();
  } else {
    deviceImage = QStringLiteral("DeviceBadge_Tessel");
    helpPath_ = QStringLiteral("TQNotConnected.html");
    isUpdatable_ = isEditable_ = false;
    placeHolder_ = true;
    placeHolderHelp_ = QStringLiteral("Please connect your %1\nvia USB.").arg(kTessel);
  }
}

// Cuts what follows the last letter or digit, such as padding, and keeps marks inside: "A-12--"
// becomes "A-12". A serial with no letter or digit at all is returned unchanged.
QString ZorviDirectUSBDevice::trimSerial(const QString& serial) {
  for (qsizetype i = serial.size(); i > 0; --i)
    if (serial[i - 1].isLetterOrNumber()) return serial.left(i);
  return serial;
}

QString ZorviDirectUSBDevice::factorySSID(const QString& identifier) {
  // The identifier "00a1b2c3" gives "ZORVI-TQ-A1B2C3"; one shorter than six characters is used
  // whole.
  return QStringLiteral("ZORVI-TQ-") + identifier.right(6).toUpper();
}

void ZorviDirectUSBDevice::setDevicePassPhrase(const QString& p) {
  // Null means no value and keeps the old pass phrase; an empty text is a value and replaces it.
  // defaultPassword_ is updated along with the phrase because helpPath depends on it.
  if (p.isNull()) return;
  devicePassPhrase_ = p;
  defaultPassword_ = p == kFactoryPassPhrase;
}

// True only while name, pass phrase and network name are all untouched; the network name is
// checked against the one derived from this device's identifier.
bool ZorviDirectUSBDevice::isDefault() const {
  return deviceName.isEmpty() && devicePassPhrase_ == kFactoryPassPhrase &&
         deviceSSID == factorySSID(deviceID);
}

QString ZorviDirectUSBDevice::helpPath() const {
  // A device still on the factory pass phrase is sent to the configuration page, but only when it
  // is not marked updatable; otherwise the stored page, such as the one for an update, is shown.
  if (defaultPassword_ && !isUpdatable_) return QStringLiteral("TQConfigure.html");
  return helpPath_;
}

// Lays out a zero byte, then the pass phrase and the network name, each after its own length byte.
// "abc" and "net" give 00 03 a b c 03 n e t, nine bytes. None when either text cannot be encoded
// that way.
std::optional<QByteArray> ZorviDirectUSBDevice::encodeWP(const QString& passPhrase,
                                                         const QString& ssid) {
  auto ascii = [](const QString& s) -> std::optional<QByteArray> {
    // With ASCII only, each character is one byte, so the length byte counts both alike; 255 is
    // the most that it can hold.
    for (QChar c : s)
      if (c.unicode() > 0x7F) return std::nullopt;
    QByteArray b = s.toLatin1();
    if (b.size() > 255) return std::nullopt;
    return b;
  };
  auto p = ascii(passPhrase), s = ascii(ssid);
  if (!p || !s) return std::nullopt;
  QByteArray wp;
  wp.append(char(0));
  wp.append(char(p->size()));
  wp.append(*p);
  wp.append(char(s->size()));
  wp.append(*s);
  return wp;
}

// Reads the device's settings, changes the name and "WP" in that list and writes the same list
// back, so the other entries go along with it. Each path that is reached reports through `done`
// once. For texts that cannot be encoded this happens inside this call, before the device is
// opened.
void ZorviDirectUSBDevice::pushEnvironment(
    ZorviUSBDeviceController& controller,
    std::function<void(const EnvironmentPushResult&)> done) const {
  auto fail = [](EnvironmentPushResult::Outcome outcome, int code, QString text) {
    EnvironmentPushResult r;
    r.outcome = outcome;
    r.code = code;
    r.message = QStringLiteral("The Wi-Fi Tessel settings were not saved");
    r.informativeText = std::move(text);
    return r;
  };
  const std::optional<QByteArray> wp = encodeWP(devicePassPhrase_, deviceSSID);
  // The name gets the same limits as the two texts in encodeWP, so that one message covers all
  // three.
  bool nameAscii = deviceName.size() <= 255;
  for (QChar c : deviceName) nameAscii = nameAscii && c.unicode() <= 0x7F;
  if (!wp || !nameAscii) {
    done(fail(EnvironmentPushResult::Refused, 3,
              QStringLiteral("Names, pass phrases and network names must be plain ASCII "
                             "of at most 255 characters.")));
    return;
  }
  // The callbacks work on copies and do not touch this object, so it may change or go away
  // meanwhile. The controller is held by plain pointer and must live until the callbacks have run.
  const QString name = deviceName, identifier = deviceID;
  ZorviUSBDeviceController* c = &controller;
  controller.usbDeviceOpenEnvironment(
      identifier, [c, name, identifier, wp = *wp, done, fail](EnvironmentList env) {
        if (!env) {
          done(fail(EnvironmentPushResult::Failed, -1,
                    QStringLiteral("The settings of the Wi-Fi Tessel could not be read.")));
          return;
        }
        // If the name is refused, "WP" is not tried. Either refusal ends here, before the write,
        // so the device keeps its settings.
        const int set = ZorviUSBDeviceController::setEnvironmentString(env, name, "name");
        if (set != 0 || ZorviUSBDeviceController::setEnvironmentData(env, wp, "WP") != 0) {
          done(fail(EnvironmentPushResult::Refused, 3,
                    QStringLiteral("The settings do not fit in the Wi-Fi Tessel.")));
          return;
        }
        // 0 is complete and 1 asks the user to unplug and reconnect; other codes are failures,
        // with the code shown in the text.
        c->usbDeviceWriteEnvironment(env, identifier, [done, fail](int rc) {
          EnvironmentPushResult r;
          if (rc == 0) {
            r.outcome = EnvironmentPushResult::Complete;
          } else if (rc == 1) {
            r.outcome = EnvironmentPushResult::UnplugToConfirm;
            r.code = rc;
            r.message = QStringLiteral("Unplug your Tessel now");
            r.informativeText =
                QStringLiteral("Configuration complete. Unplug your Tessel and reconnect to confirm");
          } else {
            r = fail(EnvironmentPushResult::Failed, rc,
                     QStringLiteral("Writing to the Wi-Fi Tessel failed (error %1).").arg(rc));
          }
          done(r);
        });
      });
}

// Stores the entry and derives the version text, isUpdatable_ and the help page from it. With
// 1.2.3 running and 1.3.0 in the catalogue the text is "1.2.3 - Update available"; an equal or
// older catalogue version gives "1.2.3 - Up to date". ZorviRemoteControl uses this too.
void ZorviDirectUSBDevice::compareWithCatalogue(const QVariantMap& entry) {
  latestFirmwareURL_ = entry;
  currentVersion_ = entryVersion(entry);
  // A placeholder has no version to compare: it counts as up to date.
  const int order = deviceVersion_ ? deviceVersion_->compare(currentVersion_ ? &*currentVersion_
                                                                             : nullptr)
                                   : 0;
  const QString running = deviceVersion_ ? deviceVersion_->standardVersionString() : QString();
  if (order < 0) {
    firmwareVersion = QStringLiteral("%1 - Update available").arg(running);
    isUpdatable_ = true;
    helpPath_ = QStringLiteral("TQNeedsUpdate.html");
  } else {
    // A placeholder keeps the text it had, because it has no version to show.
    firmwareVersion =
        deviceVersion_ ? QStringLiteral("%1 - Up to date").arg(running) : firmwareVersion;
    isUpdatable_ = false;
    helpPath_ = placeHolder_ ? QStringLiteral("TQNotConnected.html")
                             : QStringLiteral("TQUpdated.html");
  }
}

void ZorviDirectUSBDevice::setLatestFirmwareURL(const QVariantMap& entry) {
  compareWithCatalogue(entry);
}

// ---- ZorviRemoteControl ----

ZorviRemoteControl::ZorviRemoteControl(const QString& identifier, const QString& name,
                                       const QString& serial, std::optional<Version> version) {
  deviceType = kRemote;
  deviceDescription = QStringLiteral("Wi-Fi Remote");
  deviceIsRemote_ = true;
  // A placeholder only when all three are absent. A remote that has an identifier or a name but no
  // version is a paired one that is not connected, handled below.
  if (identifier.isEmpty() && name.isEmpty() && !version) {
    deviceImage = QStringLiteral("DeviceBadge_Remote");
    helpPath_ = QStringLiteral("RCNoRemote.html");
    isUpdatable_ = false;
    placeHolder_ = true;
    placeHolderHelp_ =
        QStringLiteral("Please connect your %1 via USB\nand power on your Wi-Fi Remote.")
            .arg(kTessel);
    return;
  }
  deviceID = identifier;
  deviceName = name;
  deviceSerialNumber = serial;
  deviceImage = QStringLiteral("Remote");
  deviceVersion_ = version;
  deviceHasName_ = false;
  // For a remote the name also serves as its network name.
  deviceSSID = name;
  if (!version) {
    deviceConnection = QStringLiteral("Paired, Not Connected");
    isUpdatable_ = false;
    firmwareVersion = QStringLiteral("UNAVAILABLE RECONNECT DEVICE");
    helpPath_ = QStringLiteral("RCNotConnected.html");
  } else {
    firmwareVersion = QStringLiteral("%1 - Up to date").arg(version->standardVersionString());
    // Provisional, like the text above: no catalogue entry has been compared yet. setParentTessel
    // and setLatestFirmwareURL settle both.
    isUpdatable_ = true;
    deviceConnection = QStringLiteral("Paired, Connected");
    helpPath_ = QStringLiteral("RCUpdated.html");
    pairedAndConnected = true;
  }
}

// Works out the remote's state again from the parent, its own version and the stored catalogue
// version, in that order of weight. The result is a snapshot: a later change in the parent shows
// only after another call here or to setLatestFirmwareURL.
void ZorviRemoteControl::setParentTessel(const ZorviDirectUSBDevice* parent) {
  parentTessel_ = parent;
  pairedAndConnected = false;
  // A parent that needs an update blocks the remote's own, even when the catalogue has a newer
  // version for the remote.
  if (parentNeedsUpdate()) {
    firmwareVersion = QString::fromUtf8("Update Tessel\u2122 First");
    deviceConnection = kUpdateTesselFirst;
    isUpdatable_ = false;
    helpPath_ = QStringLiteral("RCTQNeedsUpdateFirst.html");
  } else if (deviceVersion_) {
    pairedAndConnected = true;
    const QString running = deviceVersion_->standardVersionString();
    // While no catalogue version is stored, the comparison is with 0.0.0, so a remote at 1.2.3
    // reads as up to date.
    if (deviceVersion_->compare(currentVersion_ ? &*currentVersion_ : nullptr) < 0) {
      firmwareVersion = QStringLiteral("%1 - Update available").arg(running);
      isUpdatable_ = true;
      helpPath_ = QStringLiteral("RCNeedsUpdate.html");
    } else {
      firmwareVersion = QStringLiteral("%1 - Up to date").arg(running);
      isUpdatable_ = false;
      helpPath_ = QStringLiteral("RCUpdated.html");
    }
  } else {
    firmwareVersion = QStringLiteral("Unavailable, Power on device");
    deviceConnection = QStringLiteral("Paired, Not Connected");
    helpPath_ = QStringLiteral("RCNotConnected.html");
  }
}

void ZorviRemoteControl::setLatestFirmwareURL(const QVariantMap& entry) {
  if (deviceVersion_) {
    // Settles the version text and isUpdatable_. The help page it picks is a Tessel's, so the
    // branches below choose the remote's own page once the parent is known.
    compareWithCatalogue(entry);
    pairedAndConnected = false;
    if (!parentTessel_) return;
    if (parentNeedsUpdate()) {
      firmwareVersion = QString::fromUtf8("%1 Update Tessel\u2122 First")
                            .arg(deviceVersion_->standardVersionString());
      deviceConnection = kUpdateTesselFirst;
      // Overrides the result of the comparison, so that no update is offered for the remote before
      // the parent has had its own.
      isUpdatable_ = false;
      helpPath_ = QStringLiteral("RCTQNeedsUpdateFirst.html");
    } else {
      deviceConnection = QStringLiteral("Paired, Connected");
      pairedAndConnected = true;
      // isUpdatable_ still holds the outcome of compareWithCatalogue here.
      helpPath_ = isUpdatable_ ? QStringLiteral("RCNeedsUpdate.html")
                               : QStringLiteral("RCUpdated.html");
    }
    return;
  }
  // The entry is stored although there is no version to compare, so that it is there for a later
  // look-up; nothing is offered for update meanwhile.
  latestFirmwareURL_ = entry;
  currentVersion_ = entryVersion(entry);
  isUpdatable_ = false;
  if (!parentTessel_) {
    pairedAndConnected = false;
    helpPath_ = QStringLiteral("RCNoRemote.html");
  } else if (parentNeedsUpdate()) {
    firmwareVersion = deviceConnection = kUpdateTesselFirst;
    helpPath_ = QStringLiteral("RCTQNeedsUpdateFirst.html");
  } else {
    firmwareVersion = QStringLiteral("Unavailable, Power on device");
    deviceConnection = QStringLiteral("Paired, Not Connected");
    helpPath_ = QStringLiteral("RCNotConnected.html");
  }
}

// ---- ZorviCameraUSBDevice ----

ZorviCameraUSBDevice::ZorviCameraUSBDevice(const QString& identifier, const QString& serial,
                                           std::optional<Version> version) {
  deviceHasName_ = true;
  isEditable_ = isUpdatable_ = false;
  // All three are needed for a real camera. The serial may be empty but not null, and a version of
  // 0.0.0 is accepted, with its own help page below.
  if (identifier.isEmpty() || serial.isNull() || !version) {
    deviceDescription = QStringLiteral("HD VANT2");
    helpPath_ = QStringLiteral("VX2NotConnected.html");
    placeHolder_ = true;
    placeHolderHelp_ = QStringLiteral("Please connect your HD VANT2\nvia USB.");
    deviceImage = QStringLiteral("DeviceBadge_Vant2");
    return;
  }
  // The generation comes from the version, where initWithCameraVersion derives it from the model
  // text.
  deviceType = version->deviceType();
  deviceID = identifier;
  if (deviceType == kSecondGenerationCamera) {
    deviceDescription = deviceName = QStringLiteral("HD VANT2");
    deviceImage = QStringLiteral("Vant2Cam");
  } else if (deviceType == kFirstGenerationCamera) {
    deviceDescription = deviceName = QStringLiteral("HD VANT1");
  } else {
    deviceDescription = QStringLiteral("Zorvi Vant");
    deviceName = QString();
  }
  deviceConnection = QStringLiteral("CONNECTED");
  deviceSerialNumber = serial;
  deviceVersion_ = version;
  // A version of 0.0.0 leads to the page about reconnecting, since there is no number to judge.
  helpPath_ = version->nonZero() ? QStringLiteral("VX2Updated.html")
                                 : QStringLiteral("VX2Reconnect.html");
  firmwareVersion = version->standardVersionString();
  deviceHasMedia_ = true;
}

void ZorviCameraUSBDevice::setLatestFirmwareURL(const QVariantMap& entry) {
  latestFirmwareURL_ = entry;
  currentVersion_ = entryVersion(entry);
  // The entry and its version are stored before this return, so a placeholder still carries them.
  if (!deviceVersion_) return;  // a placeholder has nothing to compare
  const Version& v = *deviceVersion_;
  // A camera at 0.0.0 is older than any real release, yet its true version is unknown, so it is
  // not offered an update.
  if (v.compare(currentVersion_ ? &*currentVersion_ : nullptr) < 0 && v.nonZero()) {
    firmwareVersion = QStringLiteral("%1 - Update available").arg(v.standardVersionString());
    isUpdatable_ = true;
    helpPath_ = QStringLiteral("VX2NeedsUpdate.html");
    return;
  }
  // Older at this point can only mean 0.0.0, because the branch above has taken the other older
  // versions. The user is asked to cycle the power instead.
  if (v.compare(currentVersion_ ? &*currentVersion_ : nullptr) < 0)
    firmwareVersion = QStringLiteral("UNAVAILABLE: Disconnect and cycle power");
  else
    firmwareVersion = QStringLiteral("%1 - Up to date").arg(v.standardVersionString());
  isUpdatable_ = false;
  helpPath_ = v.nonZero() ? QStringLiteral("VX2Updated.html")
                          : QStringLiteral("VX2Reconnect.html");
}

}  // namespace qb::devices
