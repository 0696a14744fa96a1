// A small device tree in the kernel's layout, and the file helpers the card tests share.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace qb::devices {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline void makeLink(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// A device tree as the kernel lays it out: block devices under the USB device that holds
// them, reached through "class/block".
class FakeSysfs {
 public:
  explicit FakeSysfs(const QString& root) : root_(root) {}
  // Disk `disk` with partition `disk`1 on a USB device with these ids.
  void addUsbDisk(const QString& disk, uint16_t vendor, uint16_t product, int devnum = 7) {
    const QString usb = root_ + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(devnum);
    writeFile(usb + "/idVendor", QByteArray::number(vendor, 16).rightJustified(4, '0') + "\n");
    writeFile(usb + "/idProduct", QByteArray::number(product, 16).rightJustified(4, '0') + "\n");
    writeFile(usb + "/busnum", "1\n");
    writeFile(usb + "/devnum", QByteArray::number(devnum) + "\n");
    addDisk(usb + QStringLiteral("/1-%1:1.0/host6/target6:0:0/6:0:0:0").arg(devnum), disk,
            {disk + "1", disk + "2", disk + "3", disk + "4"});
  }
  void addAtaDisk(const QString& disk) {
    addDisk(root_ + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", disk,
            {disk + "1"});
  }
  void addDisk(const QString& device, const QString& disk, const QStringList& partitions) {
    const QString d = device + "/block/" + disk;
    writeFile(d + "/dev", "8:16\n");
    makeLink(d, root_ + "/class/block/" + disk);
    for (const QString& p : partitions) {
      writeFile(d + "/" + p + "/partition", "1\n");
      makeLink(d + "/" + p, root_ + "/class/block/" + p);
    }
  }

 private:
  QString root_;
};

}  // namespace qb::devices
