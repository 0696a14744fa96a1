#pragma once
// The application's one delegate: starts and stops the program, owns what every project window
// shares (the audio output, the engine's shared state, the image-access answerer, the preset
// list and the installed templates), routes files opened from outside to documents, runs the
// version check and sits between the device singletons and the user. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "app/devices/ZorviCameraArbitration.h"
#include "app/devices/ZorviUSBDeviceController.h"

class QAction;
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
  void openStartupFiles(const QStringList& paths);
  void applicationDidFinishLaunching();
  // Leaves full screen; false while a firmware update runs (the quit is refused silently).
  bool applicationCanTerminate();
  void applicationWillTerminate();

  QBObjCMediaPlayerAudiblizer* getGlobalAudibilizer() const;
  // Documents refuse to load while this is false.
  bool canLoadDocument() const { return _welcomeDone; }
  DocumentController& documents() const { return *documents_; }
  qb::platform::Executor& mainExecutor() const;
  // A Linux program without a window cannot be reached: the last window closing ends it, through
  // the application's terminate path, when no other window of the program is shown.
  bool applicationShouldTerminateAfterLastWindowClosed() const;
  // Closes every document through its own close; false, with the documents left open from the
  // first that refused on, when one does.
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

  // ---- version check and firmware catalogue ----
  bool applicationIsUpToDate() const { return _appUpToDate; }
  // Starts the version request when the software host is set; else the catalogue alone when
  // its address is known.
  void startVersionCheck();

  // ---- shipped templates and presets ----
  // Installs each shipped compressed template whose package is missing.
  void doTemplateInstall();
  // Unpacks one compressed template into the templates folder; false, with an alert, when it
  // is refused or cannot be written.
  bool upackAndCopyTemplate(const QString& archivePath);
  // Merges the shipped presets into the user's list.
  void mergeShippedPresets();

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

 private:
  // ---- start-up, shared state and termination ----
  Environment environment_;
  std::unique_ptr<DocumentController> documents_;
  std::shared_ptr<QBObjCMediaPlayerAudiblizer> _globalAudibilizer;
  std::unique_ptr<QBMediaPlayerUILayerEnabledImageAccessFulfillment> UILayerEnabledIMageAccessFulfillment;
  bool _welcomeDone = true;
  bool staticsAcquired_ = false;
  std::unique_ptr<qb::platform::Executor> mainExecutor_;

  // ---- documents, files opened from outside, launch choices, menus ----

  // ---- version check and firmware catalogue ----
  bool _appUpToDate = true;
  QNetworkReply* _versionRequest = nullptr;

  // ---- shipped templates and presets ----

  // ---- device and firmware callbacks ----
  std::unique_ptr<qb::devices::DeviceListWindowController> _deviceList;
  std::unique_ptr<qb::devices::ZorviCameraArbitration> _theCamera;
  std::unique_ptr<qb::devices::ZorviUSBDeviceController> _tqController;
  QVariantMap _cameras;
  QString _cameraUpdating;
};

}  // namespace qb::shell
