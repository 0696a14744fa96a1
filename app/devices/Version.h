// A firmware version with its device type: parsed from a camera's version text, from the
// firmware catalogue's three-part text and from the accessory's one-byte version.
#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

namespace qb::devices {

// Device types shared by the models and the catalogue.
enum DeviceType : int {
  kFirstGenerationCamera = 1,
  kSecondGenerationCamera = 2,
  kAccessory = 3,
  kRemote = 4,
};

class Version {
 public:
  Version() = default;
  Version(int major, int minor, int bug, int deviceType)
      : versionMajor_(major), versionMinor_(minor), versionBug_(bug), deviceType_(deviceType) {}

  static Version initWithCameraVersion(const QString& text);
  // None when one of the three numbers is missing or out of range.
  static std::optional<Version> initWithTQXMLVersion(const QString& text);
  static Version initWithTQVersion(uint8_t versionByte);
  static Version initWithDictionary(const QVariantMap& dictionary);

  // 1 newer, -1 older, 0 equal; device types are not compared; none counts as 0.0.0.
  int compare(const Version* other) const;
  QString standardVersionString() const;
  QVariantMap asDictionary() const;
  bool nonZero() const { return versionMajor_ || versionMinor_ || versionBug_; }
  QString description() const;

  int versionMajor() const { return versionMajor_; }
  int versionMinor() const { return versionMinor_; }
  int versionBug() const { return versionBug_; }
  int deviceType() const { return deviceType_; }
  void setVersionMajor(int v) { versionMajor_ = v; }
  void setVersionMinor(int v) { versionMinor_ = v; }
  void setVersionBug(int v) { versionBug_ = v; }
  void setDeviceType(int v) { deviceType_ = v; }

  bool operator==(const Version&) const = default;

 private:
  int versionMajor_ = 0;
  int versionMinor_ = 0;
  int versionBug_ = 0;
  int deviceType_ = 0;
};

}  // namespace qb::devices
