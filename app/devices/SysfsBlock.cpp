#include "app/devices/SysfsBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb::devices {
namespace {

// A kernel name as the block class lists it: one path component.
bool plainName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
         name != QLatin1String("..");
}

// The resolved folder of the block device, inside the resolved root, or empty.
QString blockFolder(const QString& sysfsRoot, const QString& blockName, QString* root) {
  if (!plainName(blockName)) return {};
  *root = QFileInfo(sysfsRoot).canonicalFilePath();
  if (root->isEmpty()) return {};
  const QString folder =
      QFileInfo(*root + QLatin1String("/class/block/") + blockName).canonicalFilePath();
  if (!folder.startsWith(*root + u'/')) return {};
  return folder;
}

// A short attribute file; sysfs attributes are one line.
std::optional<QByteArray> readAttribute(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.read(64).trimmed();
}

std::optional<unsigned> number(const QString& path, int base, unsigned max) {
  auto text = readAttribute(path);
  if (!text) return std::nullopt;
  bool ok = false;
  const unsigned v = text->toUInt(&ok, base);
  if (!ok || v > max) return std::nullopt;
  return v;
}

}  // namespace

std::optional<UsbDeviceIdentity> usbDeviceOfBlock(const QString& sysfsRoot,
                                                  const QString& blockName) {
  QString root;
  QString folder = blockFolder(sysfsRoot, blockName, &root);
  if (folder.isEmpty()) return std::nullopt;
  // The device's folder sits below its controller, hub and interface folders; the first
  // folder up the path that carries the USB ids is the device.
  for (QDir dir(folder); dir.absolutePath().startsWith(root + u'/'); ) {
    const QString d = dir.absolutePath();
    if (QFileInfo(d + QLatin1String("/idVendor")).isFile() &&
        QFileInfo(d + QLatin1String("/idProduct")).isFile()) {
      auto vendor = number(d + QLatin1String("/idVendor"), 16, 0xffff);
      auto product = number(d + QLatin1String("/idProduct"), 16, 0xffff);
      if (!vendor || !product) return std::nullopt;
      UsbDeviceIdentity id;
      id.vendor = static_cast<uint16_t>(*vendor);
      id.product = static_cast<uint16_t>(*product);
      id.busNumber = number(d + QLatin1String("/busnum"), 10, 0xffff).value_or(0);
      id.deviceNumber = number(d + QLatin1String("/devnum"), 10, 0xffff).value_or(0);
      return id;
    }
    if (!dir.cdUp()) break;
  }
  return std::nullopt;
}

QString wholeDiskOfBlock(const QString& sysfsRoot, const QString& blockName) {
  QString root;
  const QString folder = blockFolder(sysfsRoot, blockName, &root);
  if (folder.isEmpty()) return {};
  // A partition's folder lies inside its disk's folder and has a "partition" attribute.
  if (!QFileInfo(folder + QLatin1String("/partition")).isFile()) return blockName;
  const QFileInfo parent(QFileInfo(folder).absolutePath());
  if (!parent.absoluteFilePath().startsWith(root + u'/')) return {};
  return parent.fileName();
}

}  // namespace qb::devices
