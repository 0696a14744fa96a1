#pragma once
// The application's one delegate: starts and stops the program, owns what every project window
// shares (the audio output, the engine's shared state, the image-access answerer, the preset
// list and the installed templates), routes files opened from outside to documents, runs the
// version check and sits between the device singletons and the user. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/devices/ZorviCameraArbitration.h"
#include "app/devices/ZorviUSBDeviceController.h"
#include "app/shell/CardFirmwareDownload.h"

class QAction;
class QProgressBar;
class QNetworkAccessManager;
class QNetworkReply;
class QBObjCMediaPlayerAudiblizer;
class QBMediaPlayerUILayerEnabledImageAccessFulfillment;
class ZQSController;

namespace qb::platform {
class Executor;
}
namespace qb::devices {
class DeviceListWindowController;
class VolumeWatcher;
}  // namespace qb::devices
namespace tqusb {
class UsbTransport;
}

namespace qb::shell {

class DocumentController;

class Zorvi_Quorbeam_StudioAppDelegate : public QObject,
                                         public qb::devices::ArbitrationDelegate,
                                         public qb::devices::ZorviDeviceControllerDelegate {
  Q_OBJECT
 public:
  // ---- start-up, shared state and termination ----
  // What the program takes from the machine and tests replace: the USB transport and the
  // volume watcher of the device singletons (none: that singleton is not made), the network
  // (none: a manager of the delegate's own).
  struct Environment {
    std::shared_ptr<tqusb::UsbTransport> usb;
    std::unique_ptr<qb::devices::VolumeWatcher> volumes;
    QNetworkAccessManager* network = nullptr;
    // The shared audio output (none: OpenAL's default device through the engine).
    std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> audio;
  };

  explicit Zorvi_Quorbeam_StudioAppDelegate(Environment environment, QObject* parent = nullptr);
  ~Zorvi_Quorbeam_StudioAppDelegate() override;

  // The application's one delegate, once made; null before and after.
  static Zorvi_Quorbeam_StudioAppDelegate* instance();

  void applicationWillFinishLaunching();
  // Opens the paths the program was started with, or the last project, or an untitled one.
  // Once termination has begun (a quit while a launch alert was open), this step and the next
  // do nothing.
  void openStartupFiles(const QStringList& paths);
  void applicationDidFinishLaunching();
  // Leaves full screen; false while a firmware update runs (the quit is refused silently).
  bool applicationCanTerminate();
  void applicationWillTerminate();
  bool hasTerminated() const { return terminated_; }

  QBObjCMediaPlayerAudiblizer* getGlobalAudibilizer() const;
  // Documents refuse to load while this is false.
  bool canLoadDocument() const { return _welcomeDone; }
  DocumentController& documents() const { return *documents_; }
  qb::platform::Executor& mainExecutor() const;
  // A Linux program without a window cannot be reached: the last window closing ends it, through
  // the application's terminate path, when no other window of the program is shown.
  bool applicationShouldTerminateAfterLastWindowClosed() const;
  // Asks every document whether it may close before any closes: first whether conversions run
  // (no save question comes for a quit that cannot happen), then about unsaved changes. False,
  // with every window left open, when one refuses or the person cancels; else closes them all.
  bool closeAllDocuments();
  void activateCurrentApplication();

  // ---- documents, files opened from outside, launch choices, menus ----
  bool openFile(const QString& path);
  // In order; stops at the first path that does not open.
  bool openFiles(const QStringList& paths);
  // The last project, else a new untitled document.
  bool applicationOpenUntitledFile();
  // A launch-window choice: 2 edit room, 1 import page, 0 device list.
  void buttonPressed(int choice);
  bool validateMenuItem(QAction* item) const;
  void undo(QObject* sender);
  void redo(QObject* sender);
  void manageDevices(QObject* sender);
  void showLaunchWindow(QObject* sender);
  void refreshPresetDisplays();
  // Tests replace the unpacking of a compressed template opened from outside; empty:
  // upackAndCopyTemplate.
  void setTemplateUnpacker(std::function<bool(const QString& archivePath)> unpacker);

  // ---- version check and firmware catalogue ----
  bool applicationIsUpToDate() const { return _appUpToDate; }
  // Starts the version request when the software host is set; else the catalogue alone when
  // its address is known.
  void startVersionCheck();
  // Time-out of each request of the check (15 s); tests shorten it.
  void setVersionCheckTimeout(std::chrono::milliseconds timeout) { versionCheckTimeout_ = timeout; }
  // The network of the delegate: the environment's, else one of its own.
  QNetworkAccessManager& networkAccess();

 Q_SIGNALS:
  // The firmware catalogue, once it was handed to the device list and the camera watcher.
  void firmwareCatalogueReceived(const qb::devices::FirmwareCatalogue& catalogue);
  // The check is over: the version answer failed, or the catalogue was fetched, failed or
  // had no address.
  void versionCheckFinished();

 public:

  // ---- shipped templates and presets ----
  // Installs each shipped compressed template whose package is missing.
  void doTemplateInstall();
  // Unpacks one compressed template into the templates folder; false, with an alert, when it
  // is refused or cannot be written.
  bool upackAndCopyTemplate(const QString& archivePath);
  // Merges the shipped presets into the user's list.
  void mergeShippedPresets();
  // Installs one shipped compressed template (a file or a resource path) unless its package
  // is already there; true when it is installed afterwards. A failure alerts.
  bool templateInstallDefaultTemplate(const QString& archivePath);

  // ---- device and firmware callbacks ----
  qb::devices::DeviceListWindowController* deviceList() const { return _deviceList.get(); }
  qb::devices::ZorviCameraArbitration* cameraArbitration() const { return _theCamera.get(); }
  qb::devices::ZorviUSBDeviceController* usbController() const { return _tqController.get(); }

  // Makes the device list, the camera card watcher (manual mode) and the accessory USB
  // controller, in that order, each with this delegate; a singleton whose source the
  // environment lacks is not made.
  void startDevices();

  // ArbitrationDelegate
  bool handles(qb::devices::ArbitrationDelegate::Message message) const override;
  // ZorviDeviceControllerDelegate
  bool handles(qb::devices::ZorviDeviceControllerDelegate::Message message) const override;

  // Where the camera card watcher reads the device tree; tests point it at their own.
  void setCameraOptions(qb::devices::ZorviCameraArbitration::Options options);

  void addUSBDescription(const QVariantMap& description, unsigned device, bool supportsEject,
                         const std::optional<qb::devices::Version>& version) override;
  // Asks, then puts the camera's firmware onto its card.
  void cameraRequiresUpdate(const QVariantMap& description) override;
  void cameraUpToDate(const QVariantMap& description) override;
  void ejectCompleted(const QString& bsdName) override;
  void ejectFailed(const QString& bsdName, const QString& reason) override;
  void unmountFailed(const QString& bsdName) override;
  void usbDeviceAdded(int vendor, int product) override;
  void volumeRemoved(const QString& bsdName) override;

  void addDirectUSBDescription(const QVariantMap& description) override;
  void clearDirectDescriptions() override;
  void setUpdateProgress(unsigned percent) override;
  void setAppRebooting() override;
  void setRCConnecting(bool connecting) override;
  void setRCBootload() override;
  void tesselFirmwareUpdateDone(int result) override;
  void RCFirmwareUpdateDone(int result) override;

  // The device list's question: offers to show it, unless it is on screen.
  void deviceRequiresUpdate(int deviceType);
  // The card download's status window: any button cancels.
  void statusOKCancel(int tag);
  CardFirmwareDownload* cardDownload() const { return cardDownload_.get(); }
  QWidget* connectingPanel() const { return _connectingRCPanel.get(); }

 private:
  // ---- start-up, shared state and termination ----
  Environment environment_;
  std::unique_ptr<DocumentController> documents_;
  std::shared_ptr<QBObjCMediaPlayerAudiblizer> _globalAudibilizer;
  std::unique_ptr<QBMediaPlayerUILayerEnabledImageAccessFulfillment> UILayerEnabledIMageAccessFulfillment;
  bool _welcomeDone = true;
  bool staticsAcquired_ = false;
  bool terminated_ = false;
  // A quit asked for again while its questions are open is the same quit.
  bool closingAll_ = false;
  std::unique_ptr<qb::platform::Executor> mainExecutor_;

  // ---- documents, files opened from outside, launch choices, menus ----
  ZQSController* openLastProjectOrUntitled();
  std::function<bool(const QString&)> templateUnpacker_;

  // ---- version check and firmware catalogue ----
  bool _appUpToDate = true;
  QNetworkReply* _versionRequest = nullptr;
  QNetworkReply* catalogueRequest_ = nullptr;
  QNetworkAccessManager* ownNetwork_ = nullptr;
  std::chrono::milliseconds versionCheckTimeout_{15000};
  bool versionCheckStarted_ = false;
  bool catalogueRequested_ = false;
  // Fetches a small XML answer; `done` gets the body, or nothing after any failure.
  QNetworkReply* getXml(const QUrl& url, std::function<void(std::optional<QByteArray>)> done);
  void versionAnswered(const QByteArray& body);
  void requestFirmwareCatalogue();
  void catalogueAnswered(const QByteArray& body);

  // ---- shipped templates and presets ----

  // ---- device and firmware callbacks ----
  // The device list, shown whole on its screen.
  void showDeviceList();
  std::unique_ptr<qb::devices::DeviceListWindowController> _deviceList;
  std::unique_ptr<qb::devices::ZorviCameraArbitration> _theCamera;
  std::unique_ptr<qb::devices::ZorviUSBDeviceController> _tqController;
  QVariantMap _cameras;
  QString _cameraUpdating;
  qb::devices::ZorviCameraArbitration::Options cameraOptions_;
  std::unique_ptr<CardFirmwareDownload> cardDownload_;
  QString _firmwareRequest;
  std::unique_ptr<QWidget> _connectingRCPanel;
  QProgressBar* _connectingSpin = nullptr;
};

}  // namespace qb::shell
