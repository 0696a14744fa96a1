// The device models behind the device list's tiles: the accessory, its paired remote and a
// camera seen as a card volume. Each holds what its tile shows and what the user may do, and
// compares its firmware with the catalogue's newest version.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "app/devices/Version.h"

Q_DECLARE_METATYPE(qb::devices::Version)

namespace qb::devices {

class ZorviUSBDeviceController;

// How writing an accessory's settings ended, with the alert the user is shown (none when
// the accessory came back with them).
struct EnvironmentPushResult {
  enum Outcome {
    Complete,         // written, and the accessory came back after its restart
    UnplugToConfirm,  // written; it did not come back by itself
    Failed,           // not written: the link or the write failed
    Refused,          // not sent: a name or network setting the accessory cannot keep
  };
  Outcome outcome = Complete;
  int code = 0;  // the environment write's code, -1 when the link did not open
  QString message, informativeText;
};

// The tile's field font and colour; the view turns them into its own font and colour.
struct FieldFont {
  QString family;
  double pointSize = 0;
  bool operator==(const FieldFont&) const = default;
};
struct FieldColor {
  double white = 1.0;  // calibrated white
  double alpha = 1.0;
  bool operator==(const FieldColor&) const = default;
};

class ZorviDevice {
 public:
  ZorviDevice() = default;
  virtual ~ZorviDevice() = default;

  // Name, SSID and pass phrase, one a line.
  QString description() const;
  // Always a plain ZorviDevice with the texts, network settings, type and modes copied.
  std::unique_ptr<ZorviDevice> copy() const;
  virtual bool isDefault() const { return true; }
  virtual QString helpPath() const { return helpPath_; }

  QString deviceName, deviceID, deviceConnection, firmwareVersion, deviceDescription,
      deviceSerialNumber, deviceSSID;
  QString deviceImage;  // name of the picture resource
  int deviceNetworkEncryption = 0;
  int deviceNetworkMode = 0;
  int deviceType = 0;
  FieldFont standardFieldFont{QStringLiteral("PFDinTextPro-Regular"), 12};
  FieldColor standardFontColor;
  bool showInfoView = true;

  const QString& devicePassPhrase() const { return devicePassPhrase_; }
  virtual void setDevicePassPhrase(const QString& p) { devicePassPhrase_ = p; }
  const QString& placeHolderHelp() const { return placeHolderHelp_; }
  bool deviceHasName() const { return deviceHasName_; }
  bool deviceHasSerialNumber() const { return deviceHasSerialNumber_; }
  bool deviceIsRemote() const { return deviceIsRemote_; }
  bool isEditable() const { return isEditable_; }
  bool isUpdatable() const { return isUpdatable_; }
  bool defaultPassword() const { return defaultPassword_; }
  bool deviceHasMedia() const { return deviceHasMedia_; }
  bool placeHolder() const { return placeHolder_; }

 protected:
  QString devicePassPhrase_;
  QString placeHolderHelp_;
  QString helpPath_ = QStringLiteral("GettingStarted.html");
  bool deviceHasName_ = false, deviceHasSerialNumber_ = false, deviceIsRemote_ = false,
       isEditable_ = false, isUpdatable_ = true, defaultPassword_ = false,
       deviceHasMedia_ = false, placeHolder_ = false;
};

// The wireless accessory.
class ZorviDirectUSBDevice : public ZorviDevice {
 public:
  static inline const QString kFactoryPassPhrase = QStringLiteral("tindleraw");

  // All three of identifier, name and version given: an attached accessory; else a
  // placeholder tile.
  ZorviDirectUSBDevice(const QString& identifier, const QString& name, const QString& serial,
                       std::optional<Version> version);

  void setDevicePassPhrase(const QString& p) override;
  bool isDefault() const override;
  QString helpPath() const override;
  // The catalogue entry; its "version" is the newest firmware.
  virtual void setLatestFirmwareURL(const QVariantMap& entry);
  const QVariantMap& latestFirmwareURL() const { return latestFirmwareURL_; }
  const std::optional<Version>& deviceVersion() const { return deviceVersion_; }
  const std::optional<Version>& currentVersion() const { return currentVersion_; }

  // The factory network name: "ZORVI-TQ-" and the identifier's last six characters.
  static QString factorySSID(const QString& identifier);
  // The "WP" environment value: 0, P, pass phrase, S, network name. None when either text is
  // not ASCII or longer than one length byte can say.
  static std::optional<QByteArray> encodeWP(const QString& passPhrase, const QString& ssid);
  // Cut after the last letter or digit (unchanged when there is none).
  static QString trimSerial(const QString& serial);

  // Writes name, pass phrase and network name into the accessory through the controller
  // (which restarts it); `done` runs on the main thread. Settings that do not fit the
  // accessory's one-byte lengths or are not ASCII are refused before anything is sent.
  void pushEnvironment(ZorviUSBDeviceController& controller,
                       std::function<void(const EnvironmentPushResult&)> done) const;

 protected:
  ZorviDirectUSBDevice() = default;
  void compareWithCatalogue(const QVariantMap& entry);
  std::optional<Version> deviceVersion_, currentVersion_;
  QVariantMap latestFirmwareURL_;
};

// The remote paired with an accessory; it follows its accessory's state.
class ZorviRemoteControl : public ZorviDirectUSBDevice {
 public:
  ZorviRemoteControl(const QString& identifier, const QString& name, const QString& serial,
                     std::optional<Version> version);

  void setLatestFirmwareURL(const QVariantMap& entry) override;
  // Not owned: the device list keeps both.
  void setParentTessel(const ZorviDirectUSBDevice* parent);
  const ZorviDirectUSBDevice* parentTessel() const { return parentTessel_; }
  bool pairedAndConnected = false;

 private:
  bool parentNeedsUpdate() const { return parentTessel_ && parentTessel_->isUpdatable(); }
  const ZorviDirectUSBDevice* parentTessel_ = nullptr;
};

// A camera seen as a card volume.
class ZorviCameraUSBDevice : public ZorviDevice {
 public:
  // All three of identifier (the volume path), serial number and version given: an attached
  // camera; else a placeholder tile.
  ZorviCameraUSBDevice(const QString& identifier, const QString& serial,
                       std::optional<Version> version);

  void setLatestFirmwareURL(const QVariantMap& entry);
  const QVariantMap& latestFirmwareURL() const { return latestFirmwareURL_; }
  const std::optional<Version>& deviceVersion() const { return deviceVersion_; }
  const std::optional<Version>& currentVersion() const { return currentVersion_; }
  QString bsdNameKey;
  int usbReference = 0;

 private:
  std::optional<Version> deviceVersion_, currentVersion_;
  QVariantMap latestFirmwareURL_;
};

}  // namespace qb::devices
