// A stand-in for the disk service on a test's own session bus: drives and block devices
// published through an object manager, mount points that change, and unmount and eject calls
// that succeed or answer the error the test sets.
#pragma once

#include "app/devices/UDisks2Names.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

namespace qb::devices {

class FakeUDisks2 final : public QDBusVirtualObject {
 public:
  // Publishes the service on a connection of its own to the session bus.
  FakeUDisks2();
  ~FakeUDisks2() override;

  static QString drivePath(const QString& drive);
  static QString blockPath(const QString& device);

  void addDrive(const QString& drive, const QString& vendor, const QString& connectionBus);
  // A block device ("sdb1") of `drive` with a file system, mounted when `mountPoint` is set.
  void addBlock(const QString& device, const QString& drive, const QString& label,
                const QString& mountPoint);
  void setMountPoint(const QString& device, const QString& mountPoint);
  void removeBlock(const QString& device);
  // Announces a property change of the block device as given, whatever its shape.
  void sendPropertiesChanged(const QString& device, const QString& interface,
                             const QVariant& changed);

  // D-Bus error names the next calls answer with; empty for success.
  QString unmountError, ejectError;
  QStringList calls;  // "Unmount sdb1", "Eject <drive>"

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  using InterfaceMap = udisks2::InterfaceMap;
  void added(const QString& path, const InterfaceMap& interfaces);
  void removed(const QString& path, const QStringList& interfaces);

  QDBusConnection bus_;
  QMap<QString, InterfaceMap> objects_;
};

}  // namespace qb::devices
