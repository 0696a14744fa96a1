// The volume watcher over UDisks2 on the system bus: the objects it manages (drives, block
// devices, their file systems) are followed through its object manager, a volume is reported
// once a file system of a USB drive is mounted, and unmount and eject are asked of UDisks2.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>

#include "app/devices/VolumeWatcher.h"

namespace qb::devices {

class UDisks2VolumeWatcher final : public QObject, public VolumeWatcher {
  Q_OBJECT
 public:
  // Starts following the service on `bus` (the system bus; tests give a bus of their own).
  explicit UDisks2VolumeWatcher(QDBusConnection bus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);
  ~UDisks2VolumeWatcher() override;

  void setListener(Listener* listener) override;
  void unmountWholeDisk(const QString& bsdName, Completion done) override;
  void ejectWholeDisk(const QString& bsdName, Completion done) override;

  // The service's objects have been listed once (or the listing failed).
  bool listed() const { return listed_; }

 private slots:
  void onInterfacesAdded(const QDBusMessage& message);
  void onInterfacesRemoved(const QDBusMessage& message);
  void onPropertiesChanged(const QDBusMessage& message);

 private:
  struct Block {
    QString device;  // kernel name, "sdb1"
    QString drive;   // object path of its drive, "/" for none
    QString label;
    bool filesystem = false;
    QString mountPoint;  // the first one; empty when not mounted
    bool reported = false;
    QVariantMap reportedDescription;
  };
  struct Drive {
    QString vendor;
    QString connectionBus;
  };

  // Asks the service for all its objects and takes the answer as the whole truth.
  void listObjects();
  void applyProperties(const QString& path, const QString& interface, const QVariantMap& props);
  // Tells the listener what changed for one block device.
  void refresh(const QString& path);
  void refreshAll();
  QVariantMap description(const Block& block) const;
  const Block* blockNamed(const QString& bsdName, QString* path) const;
  void finishLater(Completion done, DiskResult result);

  QDBusConnection bus_;
  Listener* listener_ = nullptr;
  bool listed_ = false;
  QMap<QString, Block> blocks_;
  QMap<QString, Drive> drives_;
};

}  // namespace qb::devices
