// The system's volumes as the camera card watcher needs them: volumes on USB drives as they
// are mounted and go away, and unmounting and ejecting the disk a volume is on. The
// application uses UDisks2VolumeWatcher; tests put a scripted watcher in its place.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

namespace qb::devices {

// Keys of a volume description.
inline const QString kVolumeBSDNameKey = QStringLiteral("DAMediaBSDName");  // "sdb1"
inline const QString kVolumeNameKey = QStringLiteral("DAVolumeName");       // label; may be empty
inline const QString kVolumePathKey = QStringLiteral("DAVolumePath");       // mount point
inline const QString kDeviceVendorKey = QStringLiteral("DADeviceVendor");   // drive's vendor

class VolumeWatcher {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // A volume on a USB drive was mounted (its description holds a mount point).
    virtual void volumeAppeared(const QVariantMap& description) = 0;
    // A volume reported before went away or was unmounted.
    virtual void volumeDisappeared(const QString& bsdName) = 0;
  };

  struct DiskResult {
    enum Status { Done, Busy, Refused };
    Status status = Done;
    QString message;  // the system's reason for a refusal
  };
  using Completion = std::function<void(const DiskResult&)>;

  virtual ~VolumeWatcher() = default;

  // Not owned; null stops the reports. Volumes already mounted are reported as appearing,
  // later, on the main thread like every report.
  virtual void setListener(Listener* listener) = 0;
  // Unmounts every mounted volume of the disk that `bsdName` is on. `done` runs once, on
  // the main thread, never inside this call.
  virtual void unmountWholeDisk(const QString& bsdName, Completion done) = 0;
  // Ejects the drive that `bsdName` is on; as unmountWholeDisk.
  virtual void ejectWholeDisk(const QString& bsdName, Completion done) = 0;
};

}  // namespace qb::devices
