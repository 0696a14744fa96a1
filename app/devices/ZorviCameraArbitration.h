// The camera card watcher. It hears of every volume mounted from a USB drive, recognises a
// card in a camera (the camera's USB ids above the volume's block device, a camera's folder
// layout on the volume), reads the camera's firmware version from the card and tells its
// delegate about the camera and whether its firmware is current. It tells the delegate when
// a card goes away, and ejects a card on request after removing hidden files from its top
// folder. Main thread only: the volume watcher reports there, and the card is read there.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/devices/FirmwareCatalogue.h"
#include "app/devices/Version.h"
#include "app/devices/VolumeWatcher.h"

namespace pugi {
class xml_node;
}

namespace qb::devices {

// What the watcher tells the application. Every method has an empty default; a message is
// sent only when `handles` answers true for it.
class ArbitrationDelegate {
 public:
  enum class Message { CameraRequiresUpdate, CameraUpToDate, AddUSBDescription, EjectCompleted,
                       EjectFailed, UnmountFailed, UsbDeviceAdded, VolumeRemoved };
  virtual ~ArbitrationDelegate() = default;
  virtual bool handles(Message) const { return false; }

  // The camera's firmware number is below the catalogue's newest.
  virtual void cameraRequiresUpdate(const QVariantMap& /*description*/) {}
  // The camera's firmware is unknown or not below the newest.
  virtual void cameraUpToDate(const QVariantMap& /*description*/) {}
  // A camera card with a volume name was recognised; `device` is the camera's USB reference.
  virtual void addUSBDescription(const QVariantMap& /*description*/, unsigned /*device*/,
                                 bool /*supportsEject*/, const std::optional<Version>&) {}
  // The disk (whole-disk name) was unmounted and ejected.
  virtual void ejectCompleted(const QString& /*bsdName*/) {}
  // The disk was unmounted, but the system refused to eject it.
  virtual void ejectFailed(const QString& /*bsdName*/, const QString& /*reason*/) {}
  // The system refused to unmount the disk (busy, or for another reason); nothing was ejected.
  virtual void unmountFailed(const QString& /*bsdName*/) {}
  virtual void usbDeviceAdded(int /*vendor*/, int /*product*/) {}
  virtual void volumeRemoved(const QString& /*bsdName*/) {}
};

class ZorviCameraArbitration : private VolumeWatcher::Listener {
 public:
  static constexpr uint16_t kCameraVendor = 0x4255;
  static constexpr uint16_t kCameraProduct = 0x2000;

  struct Options {
    QString sysfsRoot = QStringLiteral("/sys");
    // Between listings of a volume that cannot be listed yet (three more tries).
    std::chrono::milliseconds listRetryDelay{1000};
  };
  struct MountedCamera {
    QVariantMap description;
    int version = 0;  // the firmware number read from the card
    int vendor = kCameraVendor;
    int product = kCameraProduct;
  };
  struct CameraFirmware {
    int version = 0;  // the newest firmware number
    QUrl url;         // empty when the catalogue gave no usable address
  };

  // Listens to `watcher` (not owned, must outlive this) from now on.
  ZorviCameraArbitration(VolumeWatcher& watcher, Options options);
  explicit ZorviCameraArbitration(VolumeWatcher& watcher)
      : ZorviCameraArbitration(watcher, Options{}) {}
  ~ZorviCameraArbitration() override;
  ZorviCameraArbitration(const ZorviCameraArbitration&) = delete;
  ZorviCameraArbitration& operator=(const ZorviCameraArbitration&) = delete;

  // Not owned. A vendor/product pair kept by usbDeviceAdded goes to a delegate that takes it.
  void setDelegate(ArbitrationDelegate* delegate);
  ArbitrationDelegate* delegate() const { return delegate_; }

  // Takes the camera's newest firmware from the catalogue's "VX2" entry.
  void setversions(const pugi::xml_node& catalogueDocument);
  void setversions(const FirmwareCatalogue& catalogue);

  // Recognises and reports a camera card; false when the volume is not one, or was
  // recognised before.
  bool searchForVant2(const QVariantMap& description);
  // Removes the hidden files of the card's top folder, unmounts its disk and ejects it; the
  // outcome reaches the delegate later.
  void ejectVolume(const QString& bsdName, unsigned deviceRef);

  // The newest camera firmware for a recognised card; empty otherwise.
  QUrl downloadURLfor(const QString& bsdName) const;
  QUrl compressedDownloadURLfor(const QString& bsdName) const;

  void usbDeviceAdded(int vendor, int product);
  char manualMode() const { return manualMode_; }
  void setManualMode(char mode) { manualMode_ = mode; }

  const std::map<QString, CameraFirmware>& cameraVersions() const { return cameraVersions_; }
  const std::map<QString, QString>& mountedUpdateURLs() const { return mountedUpdateURLs_; }
  const std::map<QString, MountedCamera>& mountedCameras() const { return mountedCameras_; }

 private:
  void volumeAppeared(const QVariantMap& description) override;
  void volumeDisappeared(const QString& bsdName) override;
  bool wants(ArbitrationDelegate::Message m) const { return delegate_ && delegate_->handles(m); }
  // Deletes the regular files whose names begin with "." in `folder` itself.
  static void removeHiddenFiles(const QString& folder);

  VolumeWatcher& watcher_;
  Options options_;
  ArbitrationDelegate* delegate_ = nullptr;
  char manualMode_ = 0;
  std::optional<std::pair<int, int>> foundDevice_;
  std::map<QString, CameraFirmware> cameraVersions_;
  std::map<QString, QString> mountedUpdateURLs_;  // BSD name → model code
  std::map<QString, MountedCamera> mountedCameras_;
  std::map<QString, QVariantMap> volumes_;  // every mounted USB volume, by BSD name
  // Completions of unmounts and ejects still running check this before touching the watcher.
  std::shared_ptr<ZorviCameraArbitration*> self_ =
      std::make_shared<ZorviCameraArbitration*>(this);
};

}  // namespace qb::devices
