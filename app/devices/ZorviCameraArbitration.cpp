/*
 * Recognises camera cards among the mounted USB volumes, tells a delegate how their firmware
 * stands, and cleans, unmounts and ejects them on request. Each volume reported is kept in
 * volumes_ and passed to searchForVant2, which records a camera in mountedUpdateURLs_ and compares
 * its number with cameraVersions_. That table is filled by setversions, so a card with a known
 * number that is seen earlier gets no verdict, though its download address can be asked for
 * afterwards. Ejecting runs as a chain of completions that check self_, since they may arrive
 * after this object is gone.
 */
#include "app/devices/ZorviCameraArbitration.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <pugixml.hpp>

#include "app/devices/CameraCard.h"
#include "app/devices/SysfsBlock.h"
#include "app/devices/ZorviDevice.h"  // Version as a QVariant

namespace qb::devices {

using Message = ArbitrationDelegate::Message;

ZorviCameraArbitration::ZorviCameraArbitration(VolumeWatcher& watcher, Options options)
    : watcher_(watcher), options_(std::move(options)) {
  watcher_.setListener(this);
}

// Clearing the shared pointer first turns completions that are still pending into no-ops; then the
// reports stop.
ZorviCameraArbitration::~ZorviCameraArbitration() {
  *self_ = nullptr;
  watcher_.setListener(nullptr);
}

void ZorviCameraArbitration::setDelegate(ArbitrationDelegate* delegate) {
  delegate_ = delegate;
  // A pair that the new delegate does not take, or a null delegate, leaves foundDevice_ in place
  // for a later one. The pair is copied out and cleared before the call, so a delegate that calls
  // back into setDelegate does not get it twice.
  if (foundDevice_ && wants(Message::UsbDeviceAdded)) {
    const auto [vendor, product] = *foundDevice_;
    foundDevice_.reset();
    delegate_->usbDeviceAdded(vendor, product);
  }
}

// Only the latest pair is kept while nobody takes it; an earlier one is overwritten.
void ZorviCameraArbitration::usbDeviceAdded(int vendor, int product) {
  if (wants(Message::UsbDeviceAdded))
    delegate_->usbDeviceAdded(vendor, product);
  else
    foundDevice_ = std::make_pair(vendor, product);
}

void ZorviCameraArbitration::setversions(const pugi::xml_node& catalogueDocument) {
  setversions(FirmwareCatalogue::read(catalogueDocument));
}

// A catalogue without a camera entry leaves the earlier firmware in place. New data serves the
// download look-ups at once, but cards already recognised are not compared again.
void ZorviCameraArbitration::setversions(const FirmwareCatalogue& catalogue) {
  if (!catalogue.camera) return;
  CameraFirmware firmware;
  // The card's firmware number is the last of the version's three numbers.
  const Version newest = catalogue.camera->value(QStringLiteral("version")).value<Version>();
  // A newest version of 1.2.55 is stored as 55, the number that searchForVant2 compares with the
  // card's.
  firmware.version = newest.versionBug();
  const QUrl url(catalogue.camera->value(QStringLiteral("FirmwareURL")).toString().trimmed());
  if (url.isValid() && (url.scheme() == QLatin1String("http") ||
                        url.scheme() == QLatin1String("https")))
    firmware.url = url;
  else
    qWarning() << "Camera firmware address is not http(s):" << url.toString();
  cameraVersions_[kCameraModelCode] = firmware;
}

QUrl ZorviCameraArbitration::downloadURLfor(const QString& bsdName) const {
  // Two steps: the BSD name gives the model code, and the code gives the firmware. Either may be
  // missing, and an empty address is then the answer.
  auto model = mountedUpdateURLs_.find(bsdName);
  if (model == mountedUpdateURLs_.end()) return {};
  auto entry = cameraVersions_.find(model->second);
  return entry == cameraVersions_.end() ? QUrl() : entry->second.url;
}

QUrl ZorviCameraArbitration::compressedDownloadURLfor(const QString& bsdName) const {
  QUrl url = downloadURLfor(bsdName);
  // An address that names no file (no path, or a folder) has nothing to add an extension to.
  if (url.isEmpty() || url.path().isEmpty() || url.path().endsWith(QLatin1Char('/'))) return {};
  // Only the path changes, so a query stays behind it: "/fw/cam.bin?x=1" becomes
  // "/fw/cam.bin.zip?x=1".
  url.setPath(url.path() + QLatin1String(".zip"));
  return url;
}

void ZorviCameraArbitration::volumeAppeared(const QVariantMap& description) {
  // Volumes that are not cameras are kept as well, because ejectVolume looks up the mount point
  // here.
  volumes_[description.value(kVolumeBSDNameKey).toString()] = description;
  searchForVant2(description);
}

void ZorviCameraArbitration::volumeDisappeared(const QString& bsdName) {
  volumes_.erase(bsdName);
  // Sent before the entry is erased, so the delegate can still ask for the card's download address
  // while it handles the message. It goes out for volumes that are not cameras too.
  if (wants(Message::VolumeRemoved)) delegate_->volumeRemoved(bsdName);
  mountedUpdateURLs_.erase(bsdName);
}

bool ZorviCameraArbitration::searchForVant2(const QVariantMap& description) {
  const QString bsdName = description.value(kVolumeBSDNameKey).toString();
  // The USB ids and the drive's vendor text must both match before anything on the volume is read.
  const auto usb = usbDeviceOfBlock(options_.sysfsRoot, bsdName);
  if (!usb || usb->vendor != kCameraVendor || usb->product != kCameraProduct ||
      description.value(kDeviceVendorKey).toString() != QLatin1String("Zorvi"))
    return false;
  if (mountedUpdateURLs_.count(bsdName)) return false;

  // The card is read where it is mounted; its label is only a name (it may hold "/").
  const QString folder = description.value(kVolumePathKey).toString();
  if (folder.isEmpty()) {
    qWarning() << "Camera volume" << bsdName << "is not mounted";
    return false;
  }
  // A volume just mounted may not be listable yet.
  for (int retry = 0; retry < 4; ++retry) {
    // Four tries with three waits: with the default delay the calling thread is held for up to 3
    // seconds. After the last failed try the card is examined all the same, and that result
    // decides.
    QDir dir(folder);
    if (dir.exists() && dir.isReadable()) break;
    qWarning() << "Error reading camera" << folder;
    if (retry < 3) QThread::msleep(static_cast<unsigned long>(options_.listRetryDelay.count()));
  }

  const CardExamination card = examineCard(folder);
  if (!card.error.isEmpty()) qWarning() << "Error" << card.error;
  if (!card.camera) return false;

  // Every camera card is remembered and reported, also one whose firmware predates the
  // version record: its update goes through the same report.
  mountedUpdateURLs_[bsdName] = kCameraModelCode;
  // A card without a label is not announced here, but it stays recorded and its firmware is still
  // judged.
  if (!description.value(kVolumeNameKey).toString().isEmpty() &&
      wants(Message::AddUSBDescription))
    delegate_->addUSBDescription(description, usb->reference(), false, card.version);

  // No usable number was read, so there is nothing to compare. Such a card is reported as up to
  // date and is left out of mountedCameras_.
  if (card.firmwareNumber <= 0) {
    if (wants(Message::CameraUpToDate)) delegate_->cameraUpToDate(description);
    return true;
  }
  mountedCameras_[bsdName] = MountedCamera{description, card.firmwareNumber, usb->vendor,
                                           usb->product};
  auto newest = cameraVersions_.find(kCameraModelCode);
  if (newest == cameraVersions_.end()) return true;
  // With 55 as the newest, a card at 54 needs the update, while 55 and 56 count as current.
  if (card.firmwareNumber < newest->second.version) {
    if (wants(Message::CameraRequiresUpdate)) delegate_->cameraRequiresUpdate(description);
  } else if (wants(Message::CameraUpToDate)) {
    delegate_->cameraUpToDate(description);
  }
  return true;
}

void ZorviCameraArbitration::removeHiddenFiles(const QString& folder) {
  // The checks and deletions below go through this descriptor, so they stay in the folder opened
  // here even if the path comes to mean another one. O_NOFOLLOW refuses a folder path that is
  // itself a link.
  const int dirFd = ::open(QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    qWarning() << "Cannot open card folder" << folder << qt_error_string(errno);
    return;
  }
  DIR* dir = ::fdopendir(dirFd);
  // On success the stream owns the descriptor and closedir closes it; only on this failure must it
  // be closed by hand.
  if (!dir) {
    ::close(dirFd);
    return;
  }
  // Only regular files of the folder itself: a link is not followed, a folder is kept.
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] != '.' || !strcmp(name, ".") || !strcmp(name, "..")) continue;
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dirFd, name, 0);  // what cannot go stays; the eject goes on
  }
  ::closedir(dir);
}

void ZorviCameraArbitration::ejectVolume(const QString& bsdName, unsigned deviceRef) {
  (void)deviceRef;  // the card's USB reference; nothing on this system needs it to eject
  auto volume = volumes_.find(bsdName);
  const QString folder =
      volume == volumes_.end() ? QString() : volume->second.value(kVolumePathKey).toString();
  // This has to come before the unmount, while the files can still be reached through the mount
  // point.
  if (!folder.isEmpty())
    removeHiddenFiles(folder);
  else
    qWarning() << "Ejecting" << bsdName << "which is not mounted";

  // Worked out once, before the unmount, so that each later message names the same disk; when no
  // whole disk is found, the volume's own name stands in.
  QString disk = wholeDiskOfBlock(options_.sysfsRoot, bsdName);
  if (disk.isEmpty()) disk = bsdName;
  std::weak_ptr<ZorviCameraArbitration*> weak = self_;
  // The completion holds a weak reference instead of `this`. If the object has gone by then, no
  // message is sent and the eject is not started.
  watcher_.unmountWholeDisk(bsdName, [weak, bsdName, disk](const VolumeWatcher::DiskResult& r) {
    auto self = weak.lock();
    if (!self || !*self) return;
    ZorviCameraArbitration& me = **self;
    if (r.status != VolumeWatcher::DiskResult::Done) {
      qWarning().noquote() << "Unmount of" << disk
                           << (r.status == VolumeWatcher::DiskResult::Busy ? "refused (busy):"
                                                                           : "refused:")
                           << r.message;
      // Busy and refused differ only in the log; the delegate gets one message for both, and the
      // chain ends without an eject.
      if (me.wants(Message::UnmountFailed)) me.delegate_->unmountFailed(disk);
      return;
    }
    // Started only from a successful unmount. The inner completion repeats the lifetime check,
    // because the object may go away between the two steps.
    me.watcher_.ejectWholeDisk(bsdName, [weak, disk](const VolumeWatcher::DiskResult& e) {
      auto self = weak.lock();
      if (!self || !*self) return;
      ZorviCameraArbitration& me = **self;
      if (e.status != VolumeWatcher::DiskResult::Done) {
        qWarning().noquote() << "Eject of" << disk << "refused:" << e.message;
        if (me.wants(Message::EjectFailed)) me.delegate_->ejectFailed(disk, e.message);
        return;
      }
      if (me.wants(Message::EjectCompleted)) me.delegate_->ejectCompleted(disk);
    });
  });
}

}  // namespace qb::devices
