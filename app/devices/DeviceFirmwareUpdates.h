// The device list's firmware work without its windows: the catalogue's entries handed to the
// devices, the Update button's state for the selected device, and an update started from
// the firmware cache or after a download. The window shows the status and result dialogs
// from the signals.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/devices/FirmwareCatalogue.h"
#include "app/devices/FirmwareDownloader.h"
#include "app/devices/ZorviDevice.h"

namespace qb::devices {

class DeviceFirmwareUpdates : public QObject {
  Q_OBJECT
 public:
  using Devices = std::vector<std::shared_ptr<ZorviDevice>>;
  // The USB writes; the application passes the accessory controller's, tests their own.
  struct UsbWrites {
    std::function<bool(const QString& path, const QString& id)> loadFirmware;
    std::function<bool(const QString& main, const QString& bitmaps, const QString& id)>
        loadRCFirmware;
  };
  struct ButtonState {
    bool enabled = false;
    bool visible = false;
    bool operator==(const ButtonState&) const = default;
  };
  enum class Start { FromCache, Downloading, Busy, Refused };

  DeviceFirmwareUpdates(FirmwareCache cache, UsbWrites usb, QObject* parent = nullptr);

  // Replaces the entries of the kinds the catalogue names; the others stay.
  void setCatalogue(const FirmwareCatalogue& catalogue);
  std::optional<QVariantMap> entry(int deviceType) const;
  // Hands each device its kind's entry; the kinds then needing an update, in the order
  // accessory, remote, camera.
  QList<int> applyCatalogue(const Devices& devices) const;
  // A remote is offered an update only once its accessory (the one whose network name is
  // the remote's serial number) is up to date; it becomes that accessory's remote.
  static ButtonState updateButton(ZorviDevice& selected, const Devices& arranged);

  // Starts the update of `device`; a press while one is running is ignored.
  Start update(const std::shared_ptr<ZorviDevice>& device);
  bool isBusy() const { return downloader_.isRunning(); }
  FirmwareDownloader& downloader() { return downloader_; }

 signals:
  void downloadStarted(int deviceType);
  // The camera's archive is in the cache: the card update follows.
  void cameraFirmwareReady(const QString& archive);
  void usbWriteStarted(int deviceType);
  // Nothing was started or the download failed: the tiles become selectable again.
  void updateFailed(const QString& message, bool cancelled);

 private:
  void install(int deviceType, const QStringList& files);

  FirmwareDownloader downloader_;
  UsbWrites usb_;
  std::optional<QVariantMap> tessel_, remote_, camera_;
  std::weak_ptr<ZorviDevice> updating_;
};

}  // namespace qb::devices
