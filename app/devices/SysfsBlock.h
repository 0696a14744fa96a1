// What the kernel's device tree says about a block device: the USB device it hangs from and
// the whole disk a partition belongs to. The tree's root is a parameter so tests can build a
// small tree of their own.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace qb::devices {

struct UsbDeviceIdentity {
  uint16_t vendor = 0;
  uint16_t product = 0;
  unsigned busNumber = 0;
  unsigned deviceNumber = 0;
  // One number for the device while it stays plugged in: bus number and device number.
  unsigned reference() const { return (busNumber << 16) | (deviceNumber & 0xffff); }
};

// The nearest USB device (a folder with "idVendor" and "idProduct") above the block device
// `blockName` ("sdb1"), walking up from "class/block/<name>" of `sysfsRoot`. None when the
// block device is unknown, not on USB, or its path leads out of the tree.
std::optional<UsbDeviceIdentity> usbDeviceOfBlock(const QString& sysfsRoot,
                                                  const QString& blockName);

// The whole disk of a partition ("sdb" for "sdb1", "mmcblk0" for "mmcblk0p1"); a block
// device that is no partition is its own whole disk. Empty for an unknown name.
QString wholeDiskOfBlock(const QString& sysfsRoot, const QString& blockName);

}  // namespace qb::devices
