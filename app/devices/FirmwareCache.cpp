/*
 * Maps a device type to file paths below a root and to a settings key, and tells whether those
 * files can stand in for a download. recordVersion() stores what cachedVersion() reads back and
 * isCurrent() compares. Nothing here writes the firmware itself, so a version should be recorded
 * only once its files are in place.
 */
#include "app/devices/FirmwareCache.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace qb::devices {

QString FirmwareCache::defaultRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QLatin1String("/com.zorvi.quorbeamStudio");
}

FirmwareCache::FirmwareCache(QString root) : root_(std::move(root)) {}

// Builds names without looking at the disk. Callers rely on the positions: the index selects the
// download address and the argument of the USB write.
QStringList FirmwareCache::files(int deviceType) const {
  switch (deviceType) {
    case kAccessory:
      return {root_ + QLatin1String("/WiFiTessel/TQ-firmware-app.bin")};
    case kRemote:
      return {root_ + QLatin1String("/WiFiRC/flashimage.bin"),
              root_ + QLatin1String("/WiFiRC/bitmaps.bin")};
    case kSecondGenerationCamera:
      return {root_ + QLatin1String("/Vant2/VX2-firmware.zip")};
    default:
      return {};
  }
}

QString FirmwareCache::versionKey(int deviceType) {
  switch (deviceType) {
    case kAccessory:
      return QStringLiteral("com.zorvi.cachedWiFiTesselFirmware");
    case kRemote:
      return QStringLiteral("com.zorvi.cachedWiFiRemoteFirmware");
    case kSecondGenerationCamera:
      return QStringLiteral("com.zorvi.cachedVant2Firmware");
    default:
      return {};
  }
}

Version FirmwareCache::cachedVersion(int deviceType) const {
  const QString key = versionKey(deviceType);
  if (key.isEmpty()) return {};
  return Version::initWithDictionary(QSettings().value(key).toMap());
}

void FirmwareCache::recordVersion(int deviceType, const Version& version) const {
  const QString key = versionKey(deviceType);
  if (key.isEmpty()) return;
  QSettings settings;
  settings.setValue(key, version.asDictionary());
  // Writes the value out now instead of at a later pass of the event loop.
  settings.sync();
}

bool FirmwareCache::isCurrent(int deviceType, const Version& latest) const {
  const QStringList paths = files(deviceType);
  // An unknown type stops here; otherwise the loop would find no missing file and call it current.
  if (paths.isEmpty() || cachedVersion(deviceType).compare(&latest) != 0) return false;
  for (const QString& path : paths) {
    // stat() follows links, so a link to a regular file counts as one.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      return false;
  }
  return true;
}

}  // namespace qb::devices
