// The delegate between the device singletons and the user: camera cards and the accessory
// into the device list, update questions and results, the remote's connecting panel, and
// camera firmware put straight onto a card.
#include <QDebug>
#include "app/shell/ShellLog.h"
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/devices/FirmwareCache.h"
#include "app/devices/Version.h"
#include "app/devices/VolumeWatcher.h"
#include "app/devices/windows/DeviceListWindowController.h"
#include "app/devices/windows/FirmwareDialogs.h"
#include "app/devices/windows/StatusWindows.h"
#include "app/shell/LaunchWindowController.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/document/ProjectWindowLayout.h"

namespace qb::shell {

namespace dev = qb::devices;
using ArbitrationMessage = dev::ArbitrationDelegate::Message;
using ControllerMessage = dev::ZorviDeviceControllerDelegate::Message;

namespace {

const QString kUpdatePrompt = QStringLiteral(
    "Updates are available for one or more of your Zorvi devices.\nWould you like to update now?");

// A description without this key gives an empty name. The name is the key into _cameras, so two
// such cards would share one record.
QString bsdNameOf(const QVariantMap& description) {
  return description.value(dev::kVolumeBSDNameKey).toString();
}

void showAlert(const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::Warning, QObject::tr("Zorvi Studio"), text, QMessageBox::Ok);
  box.setInformativeText(details);
  dev::runDeviceDialog(box);
}

// Code 0 counts as success and any other value as failure. The dialog is one shared instance, so
// type, space and outcome are set again before it runs; otherwise it could still hold what an
// earlier result left there.
void showResult(int deviceType, int code) {
  auto& done = dev::FWUpdateDoneController::sharedInstance();
  done.setDeviceType(deviceType);
  done.setSpaceNeeded(0);
  done.setUpdateSuccessful(code == 0);
  done.runModal();
}

}  // namespace

void Zorvi_Quorbeam_StudioAppDelegate::setCameraOptions(
    dev::ZorviCameraArbitration::Options options) {
  // The options reach the card watcher through its constructor in startDevices, so they have to be
  // set before that call.
  cameraOptions_ = std::move(options);
}

void Zorvi_Quorbeam_StudioAppDelegate::startDevices() {
  // _deviceList doubles as the mark that the devices were started: a second call returns here and
  // leaves the running controllers and their delegates as they are.
  if (_deviceList) return;
  // Made before the list, which writes through it, and told about its delegate last, so
  // accessories already attached are listed once everything is in place.
  if (environment_.usb)
    _tqController =
        std::make_unique<dev::ZorviUSBDeviceController>(environment_.usb, mainExecutor());

  dev::DeviceListWindowController::Services services;
  services.usb = _tqController.get();
  // The card watcher is made after the list, so the callback looks _theCamera up when it runs
  // instead of taking a copy now. Without volumes in the environment there is no watcher, and the
  // eject does nothing.
  services.eject = [this](const QString& bsdName, unsigned reference) {
    if (_theCamera) _theCamera->ejectVolume(bsdName, reference);
  };
  _deviceList = std::make_unique<dev::DeviceListWindowController>(std::move(services));
  _deviceList->deviceRequiresUpdate = [this](int deviceType) { deviceRequiresUpdate(deviceType); };

  if (environment_.volumes) {
    _theCamera =
        std::make_unique<dev::ZorviCameraArbitration>(*environment_.volumes, cameraOptions_);
    _theCamera->setManualMode(1);
    _theCamera->setDelegate(this);
  }
  if (_tqController) _tqController->setDelegate(this);

  // One download object serves one card after another. Both connections have this delegate as
  // their context, so they end with it, although the status window they drive lives on.
  cardDownload_ = std::make_unique<CardFirmwareDownload>(&networkAccess());
  connect(cardDownload_.get(), &CardFirmwareDownload::progress, this, [](double percent) {
    dev::FWStatusWindowController::sharedInstance().setProgress(percent);
  });
  connect(cardDownload_.get(), &CardFirmwareDownload::finished, this,
          [this](const CardFirmwareResult& result) {
            // Its button stays tied to this delegate, where it finds nothing left to cancel.
            dev::FWStatusWindowController::sharedInstance().showStatus(false);
            // Only the Failed status brings a message box; any other result just closes the status
            // window.
            if (result.status == CardFirmwareResult::Failed)
              showAlert(tr("The camera firmware could not be put on the card."), result.message);
          });
}

bool Zorvi_Quorbeam_StudioAppDelegate::handles(ArbitrationMessage message) const {
  // There is no default label, so a compiler that checks switches over enums can point out a
  // message added later. Until it is listed here, such a message is answered with false.
  switch (message) {
    case ArbitrationMessage::CameraRequiresUpdate:
    case ArbitrationMessage::CameraUpToDate:
    case ArbitrationMessage::AddUSBDescription:
    case ArbitrationMessage::EjectCompleted:
    case ArbitrationMessage::EjectFailed:
    case ArbitrationMessage::UnmountFailed:
    case ArbitrationMessage::UsbDeviceAdded:
    case ArbitrationMessage::VolumeRemoved:
      return true;
  }
  return false;
}

bool Zorvi_Quorbeam_StudioAppDelegate::handles(ControllerMessage message) const {
  switch (message) {
    case ControllerMessage::AddDirectUSBDescription:
    case ControllerMessage::ClearDirectDescriptions:
    case ControllerMessage::SetUpdateProgress:
    case ControllerMessage::SetAppRebooting:
      return true;
  }
  return false;
}

// ---- camera cards ----

void Zorvi_Quorbeam_StudioAppDelegate::addUSBDescription(
    const QVariantMap& description, unsigned device, bool supportsEject,
    const std::optional<dev::Version>& version) {
  // The record wraps the volume's own description together with what an eject needs.
  // cameraRequiresUpdate and volumeRemoved find it by BSD name, and a second description under the
  // same name replaces the first.
  const QVariantMap record{{QStringLiteral("description"), description},
                           {QStringLiteral("reference"), device},
                           {QStringLiteral("ejectable"), supportsEject}};
  _cameras.insert(bsdNameOf(description), record);
  // A card whose version is unknown is still listed: the entry carries a Version object either
  // way.
  const dev::Version shown = version ? *version : dev::Version::initWithCameraVersion(QString());
  // The nesting has two levels: the entry's "description" is the record, and the record's own
  // "description" is the volume map. Code that wants the volume path from a list entry has to go
  // through both.
  if (_deviceList)
    _deviceList->addObject({{QStringLiteral("description"), record},
                            {QStringLiteral("version"), QVariant::fromValue(shown)},
                            {QStringLiteral("reference"), device},
                            {QStringLiteral("deviceType"), dev::kSecondGenerationCamera}});
}

// Asks the user, starts the download onto the card and then opens the progress window. The outcome
// arrives later through the finished signal connected in startDevices.
void Zorvi_Quorbeam_StudioAppDelegate::cameraRequiresUpdate(const QVariantMap& description) {
  const QString bsdName = bsdNameOf(description);
  // The card must have been announced through addUSBDescription first, because its path and eject
  // reference are taken from the record kept there.
  if (!_cameras.contains(bsdName) || !_theCamera || !cardDownload_) return;
  // A second card's message is dropped here, not queued.
  if (cardDownload_->isRunning()) return;  // one card at a time
  if (dev::FWUpdateWindowController::sharedInstance().runModal() != dev::kOKTag) return;
  // The question may have waited while the card went away.
  if (!_cameras.contains(bsdName)) return;

  // Set before the start, so that volumeRemoved can tell whether the card that went away is the
  // one being written. The name stays after the download has ended, which is why volumeRemoved
  // also asks isRunning.
  _cameraUpdating = bsdName;
  const QVariantMap record = _cameras.value(bsdName).toMap();
  const QVariantMap volume = record.value(QStringLiteral("description")).toMap();
  const unsigned reference = record.value(QStringLiteral("reference")).toUInt();
  QString error;
  // The callback ejects the card through the watcher. It holds its own copies of the name and the
  // reference, because the record may have left _cameras by the time it runs.
  const bool started = cardDownload_->start(
      _theCamera->downloadURLfor(bsdName), _theCamera->compressedDownloadURLfor(bsdName),
      volume.value(dev::kVolumePathKey).toString(), volume.value(dev::kVolumeNameKey).toString(),
      [this, bsdName, reference] {
        if (_theCamera) _theCamera->ejectVolume(bsdName, reference);
      },
      &error);
  // A refused start ends here, before the status window is shown, so no progress window is left
  // without a download behind it.
  if (!started) {
    showAlert(tr("The camera firmware could not be put on the card."), error);
    return;
  }
  _firmwareRequest = cardDownload_->destination();
  auto& status = dev::FWStatusWindowController::sharedInstance();
  status.setDeviceName(tr("Zorvi camera"));
  // The window outlives the delegate.
  status.setDelegate([self = QPointer(this)](int tag) {
    if (self) self->statusOKCancel(tag);
  });
  // The window is shared between updates, so the bar is put back to zero before it is shown.
  status.setProgress(0);
  status.showStatus(true);
}

// The tag is ignored: whichever button was pressed, the window closes and the download is
// cancelled.
void Zorvi_Quorbeam_StudioAppDelegate::statusOKCancel(int) {
  dev::FWStatusWindowController::sharedInstance().showStatus(false);
  if (cardDownload_) cardDownload_->cancel();
}

void Zorvi_Quorbeam_StudioAppDelegate::cameraUpToDate(const QVariantMap&) {
  qCDebug(lcShell, "Camera uptodate");
}

void Zorvi_Quorbeam_StudioAppDelegate::ejectCompleted(const QString&) { qCDebug(lcShell, "Completed update"); }

void Zorvi_Quorbeam_StudioAppDelegate::ejectFailed(const QString& bsdName, const QString& reason) {
  qWarning() << "The card" << bsdName << "was not ejected:" << reason;
}

void Zorvi_Quorbeam_StudioAppDelegate::unmountFailed(const QString& bsdName) {
  qWarning() << "The card" << bsdName << "could not be unmounted";
}

// Answered so that the card watcher hands the ids on instead of keeping them.
void Zorvi_Quorbeam_StudioAppDelegate::usbDeviceAdded(int, int) {}

void Zorvi_Quorbeam_StudioAppDelegate::volumeRemoved(const QString& bsdName) {
  // A card pulled while its firmware comes: nothing more is written to where it was.
  if (bsdName == _cameraUpdating && cardDownload_ && cardDownload_->isRunning())
    cardDownload_->cancel();
  // Taking the record out is also what stops cameraRequiresUpdate after its question: it looks the
  // name up again once the modal dialog has returned.
  _cameras.remove(bsdName);
  if (_deviceList) _deviceList->removeCamera(bsdName);
}

void Zorvi_Quorbeam_StudioAppDelegate::deviceRequiresUpdate(int) {
  // With the list already on screen no question is asked. The device type plays no part in the
  // decision.
  if (!_deviceList || _deviceList->isVisible()) return;
  const QPixmap picture(QStringLiteral(":/shell/Vant.png"));
  // A picture that cannot be loaded is passed as no picture at all, so the question still appears.
  const int answer = dev::FWUpdateWindowController::sharedInstance().runModalFor(
      picture.isNull() ? std::nullopt : std::optional<QPixmap>(picture), kUpdatePrompt);
  if (answer != dev::kOKTag) return;
  auto& launch = LaunchWindowController::sharedInstance();
  // With the launch window open, its device choice is taken for the user: buttonPressed(0) opens a
  // project if there is none and shows the device list, and then the launch window closes. Without
  // it the list is shown directly.
  if (launch.isVisible()) {
    buttonPressed(0);
    launch.close();
  } else {
    showDeviceList();
  }
}

// ---- the accessory and its remote ----

void Zorvi_Quorbeam_StudioAppDelegate::addDirectUSBDescription(const QVariantMap& description) {
  if (_deviceList) _deviceList->addObject(description);
}

void Zorvi_Quorbeam_StudioAppDelegate::clearDirectDescriptions() {
  // The list is emptied, and passing true below stops the connecting bar and hides its panel.
  if (_deviceList) _deviceList->clearObjects();
  setRCConnecting(true);
}

void Zorvi_Quorbeam_StudioAppDelegate::setUpdateProgress(unsigned percent) {
  // The same percentage goes to two places: the device list, as an int, and the shared update
  // status window.
  if (_deviceList) _deviceList->UpdateProgress(static_cast<int>(percent));
  dev::FWUpdateStatusWindowController::sharedInstance().setProgress(percent);
}

void Zorvi_Quorbeam_StudioAppDelegate::setAppRebooting() { qCDebug(lcShell, "App Rebooting"); }

void Zorvi_Quorbeam_StudioAppDelegate::setRCBootload() { qCDebug(lcShell, "RCBootload"); }

void Zorvi_Quorbeam_StudioAppDelegate::setRCConnecting(bool connecting) {
  // The panel is built on the first call and kept for later ones. It has no parent widget, so the
  // unique_ptr is its owner; the label and the bar belong to the panel, and _connectingSpin is a
  // plain pointer that is valid as long as the panel is.
  if (!_connectingRCPanel) {
    _connectingRCPanel = std::make_unique<QWidget>(nullptr, Qt::Tool);
    _connectingRCPanel->setWindowTitle(tr("Remote"));
    auto* layout = new QVBoxLayout(_connectingRCPanel.get());
    layout->addWidget(new QLabel(tr("Connecting to the remote…"), _connectingRCPanel.get()));
    _connectingSpin = new QProgressBar(_connectingRCPanel.get());
    _connectingSpin->setRange(0, 1);
    _connectingSpin->setTextVisible(false);
    layout->addWidget(_connectingSpin);
  }
  // The panel appears only on a call with false while it is hidden. A call with true, or a call of
  // either kind while it is visible, stops the bar and hides it, so two calls with false in a row
  // show the panel and then hide it.
  if (connecting || _connectingRCPanel->isVisible()) {
    _connectingSpin->setRange(0, 1);  // stopped
    _connectingRCPanel->hide();
    return;
  }
  _connectingRCPanel->show();
  _connectingRCPanel->raise();
  _connectingRCPanel->activateWindow();
  _connectingSpin->setRange(0, 0);  // busy
}

void Zorvi_Quorbeam_StudioAppDelegate::tesselFirmwareUpdateDone(int result) {
  qCDebug(lcShell, "tesselFirmwareUpdateDone result=%d", result);
  // The list's write state ends first: it is what the quit question asks.
  if (_deviceList) _deviceList->tesselFirmwareUpdateDone(result);
  // Runs modally, so the refresh below waits until the user has closed the result.
  showResult(dev::kAccessory, result);
  if (_deviceList) _deviceList->refreshClick();
}

void Zorvi_Quorbeam_StudioAppDelegate::RCFirmwareUpdateDone(int result) {
  // The same order as for the accessory: the list first, then the modal result. The last step
  // differs: the USB controller looks for its devices again, and the list's own refresh is not
  // used.
  if (_deviceList) _deviceList->RCFirmwareUpdateDone(result);
  showResult(dev::kRemote, result);
  if (_tqController) _tqController->rescanDevices();
}

void Zorvi_Quorbeam_StudioAppDelegate::showDeviceList() {
  // The list is made in startDevices; a call before that does nothing.
  if (!_deviceList) return;
  _deviceList->showWindow();
  qb::document::keepWholeOnScreen(_deviceList.get());
}

}  // namespace qb::shell
