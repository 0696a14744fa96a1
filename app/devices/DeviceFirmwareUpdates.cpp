/*
 * Decides which devices need new firmware and carries one update from the button press to the
 * point where the card or USB write takes over. Catalogue entries are stored per kind and copied
 * into the devices by applyCatalogue(); update() later reads the entry back from the device, not
 * from the catalogue. A cache hit calls install() directly, a download reaches it through the
 * downloader's finished signal. updating_ links the two halves, remembering the device without
 * keeping it alive.
 */
#include "app/devices/DeviceFirmwareUpdates.h"

namespace qb::devices {

DeviceFirmwareUpdates::DeviceFirmwareUpdates(FirmwareCache cache, UsbWrites usb, QObject* parent)
    : QObject(parent), downloader_(std::move(cache)), usb_(std::move(usb)) {
  connect(&downloader_, &FirmwareDownloader::finished, this,
          [this](FirmwareDownloader::Outcome outcome, const QString& message,
                 const QStringList& files) {
            const auto device = updating_.lock();
            // The outcome is checked before the device, so a cancelled or failed download is
            // reported as such even when the device is gone as well.
            if (outcome != FirmwareDownloader::Outcome::Done) {
              emit updateFailed(message, outcome == FirmwareDownloader::Outcome::Cancelled);
              return;
            }
            if (!device) {
              emit updateFailed(tr("The device was disconnected during the download."), false);
              return;
            }
            // The shared pointer held here keeps the device alive while install() locks updating_
            // again.
            install(device->deviceType, files);
          });
}

void DeviceFirmwareUpdates::setCatalogue(const FirmwareCatalogue& catalogue) {
  if (catalogue.tessel) tessel_ = catalogue.tessel;
  if (catalogue.remote) remote_ = catalogue.remote;
  if (catalogue.camera) camera_ = catalogue.camera;
}

std::optional<QVariantMap> DeviceFirmwareUpdates::entry(int deviceType) const {
  switch (deviceType) {
    case kAccessory:
      return tessel_;
    case kRemote:
      return remote_;
    case kSecondGenerationCamera:
      return camera_;
    default:
      return std::nullopt;
  }
}

QList<int> DeviceFirmwareUpdates::applyCatalogue(const Devices& devices) const {
  bool needs[5] = {};
  for (const auto& device : devices) {
    // A device whose kind has no entry is handed an empty map rather than being skipped.
    const QVariantMap e = entry(device->deviceType).value_or(QVariantMap());
    if (auto* camera = dynamic_cast<ZorviCameraUSBDevice*>(device.get())) {
      if (device->deviceType != kSecondGenerationCamera) continue;
      camera->setLatestFirmwareURL(e);
    } else if (auto* usb = dynamic_cast<ZorviDirectUSBDevice*>(device.get())) {
      usb->setLatestFirmwareURL(e);
    } else {
      continue;
    }
    // The range check keeps the index inside needs, which has slots 0 to 4.
    if (device->isUpdatable() && device->deviceType >= 2 && device->deviceType <= 4)
      needs[device->deviceType] = true;
  }
  QList<int> kinds;
  for (int kind : {kAccessory, kRemote, kSecondGenerationCamera})
    if (needs[kind]) kinds << kind;
  return kinds;
}

DeviceFirmwareUpdates::ButtonState DeviceFirmwareUpdates::updateButton(ZorviDevice& selected,
                                                                       const Devices& arranged) {
  auto* remote = dynamic_cast<ZorviRemoteControl*>(&selected);
  // Anything but a remote depends on its own state alone: the button is hidden when there is
  // nothing to update.
  if (!remote) return {selected.isUpdatable(), selected.isUpdatable()};
  bool parentUpToDate = false;
  for (const auto& device : arranged) {
    auto* tessel = dynamic_cast<ZorviDirectUSBDevice*>(device.get());
    if (!tessel || device->deviceType != kAccessory ||
        device->deviceSSID != remote->deviceSerialNumber)
      continue;
    // The link is set even when the accessory still needs an update itself; only the offer waits
    // for that.
    remote->setParentTessel(tessel);
    if (!tessel->isUpdatable()) {
      parentUpToDate = true;
      break;
    }
  }
  // With no matching accessory in the list parentUpToDate stays false, so the button is hidden
  // even for a remote that is updatable.
  const bool offered = parentUpToDate && remote->isUpdatable();
  return {offered, offered};
}

DeviceFirmwareUpdates::Start DeviceFirmwareUpdates::update(
    const std::shared_ptr<ZorviDevice>& device) {
  // Checked before updating_ is assigned, so a press during a download cannot swap the device its
  // files are meant for.
  if (downloader_.isRunning()) return Start::Busy;
  if (!device) return Start::Refused;
  // A device of neither class leaves this map empty, and fetch() then refuses it for lack of a
  // version.
  QVariantMap latest;
  if (auto* camera = dynamic_cast<ZorviCameraUSBDevice*>(device.get()))
    latest = camera->latestFirmwareURL();
  else if (auto* usb = dynamic_cast<ZorviDirectUSBDevice*>(device.get()))
    latest = usb->latestFirmwareURL();
  // Set before fetch() because a cache hit runs install() at once, and that reads the device's id
  // from here.
  updating_ = device;
  switch (downloader_.fetch(device->deviceType, latest)) {
    case FirmwareDownloader::Start::CacheHit:
      // install() emits its signal before this returns, so FromCache says only that no download
      // was needed, not that the write began.
      install(device->deviceType, downloader_.cache().files(device->deviceType));
      return Start::FromCache;
    case FirmwareDownloader::Start::Downloading:
      emit downloadStarted(device->deviceType);
      return Start::Downloading;
    case FirmwareDownloader::Start::Busy:
      return Start::Busy;
    case FirmwareDownloader::Start::Refused:
      break;
  }
  emit updateFailed(downloader_.lastError(), false);
  return Start::Refused;
}

void DeviceFirmwareUpdates::install(int deviceType, const QStringList& files) {
  const auto device = updating_.lock();
  const QString id = device ? device->deviceID : QString();
  switch (deviceType) {
    case kSecondGenerationCamera:
      emit cameraFirmwareReady(files.value(0));
      return;
    case kAccessory:
      // The function is tested first because calling an empty std::function throws.
      if (usb_.loadFirmware && usb_.loadFirmware(files.value(0), id)) {
        emit usbWriteStarted(deviceType);
        return;
      }
      break;
    case kRemote:
      // The order follows FirmwareCache::files(): flash image at 0, bitmaps at 1.
      if (usb_.loadRCFirmware && usb_.loadRCFirmware(files.value(0), files.value(1), id)) {
        emit usbWriteStarted(deviceType);
        return;
      }
      break;
  }
  // Reached when a USB write is absent or returns false, and for a type outside the three cases.
  emit updateFailed(tr("The firmware update could not be started."), false);
}

}  // namespace qb::devices
