// The per-user firmware cache: the newest firmware of each kind of device, kept under the
// user's cache folder, with the version each file holds recorded in the settings. A kind's
// cache is current when its recorded version equals the catalogue's and its files exist.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/devices/Version.h"

namespace qb::devices {

class FirmwareCache {
 public:
  // $XDG_CACHE_HOME/com.zorvi.quorbeamStudio
  static QString defaultRoot();
  explicit FirmwareCache(QString root = defaultRoot());

  const QString& root() const { return root_; }
  // The cached files of a kind: one for the accessory and the camera, two for the remote
  // (flash image, then bitmaps); none for another kind.
  QStringList files(int deviceType) const;
  // The settings key holding a kind's recorded version; empty for another kind.
  static QString versionKey(int deviceType);

  // 0.0.0 when nothing is recorded.
  Version cachedVersion(int deviceType) const;
  void recordVersion(int deviceType, const Version& version) const;
  // The recorded version equals `latest` and every file of the kind is a regular file.
  bool isCurrent(int deviceType, const Version& latest) const;

 private:
  QString root_;
};

}  // namespace qb::devices
