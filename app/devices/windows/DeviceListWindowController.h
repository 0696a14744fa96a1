// The device manager window: a tile for every connected camera, the wireless accessory and
// its remote (placeholders for the kinds not connected), a help panel for the selected
// device, and the Update, Edit and Refresh buttons. The application feeds it the camera and
// accessory descriptions; it runs the firmware updates and shows their windows.
#pragma once

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/devices/CameraCardUpdate.h"
#include "app/devices/DeviceFirmwareUpdates.h"
#include "app/devices/FirmwareCache.h"
#include "app/devices/windows/DeviceTiles.h"

class QLabel;
class QProgressBar;
class QSplitter;

namespace qb {
class ZQSGradientButton;
class ZVQSDarkCollectionView;
}  // namespace qb

namespace qb::devices {

class HelpDrawer;
class ZorviUSBDeviceController;

inline const QString kHelpDrawerClosedKey = QStringLiteral("com.zorvi.HelpDrawerClosed");

class DeviceListWindowController : public QWidget {
  Q_OBJECT
 public:
  using Devices = DeviceListModel::Devices;
  struct Services {
    // The accessory link: firmware writes, settings writes and rescans. May be null.
    ZorviUSBDeviceController* usb = nullptr;
    FirmwareCache cache;
    // Ejects a camera's card once it is marked for the update (BSD name, USB reference).
    std::function<void(const QString&, unsigned)> eject;
  };

  explicit DeviceListWindowController(Services services, QWidget* parent = nullptr);
  ~DeviceListWindowController() override;

  // Told each kind that needs an update (2 camera, 3 accessory, 4 remote); may be empty.
  std::function<void(int deviceType)> deviceRequiresUpdate;

  // ---- the list ----
  // A camera description ("deviceType" 2) or an accessory description ("tessel…" keys).
  void addObject(const QVariantMap& description);
  void removeCamera(const QString& bsdName);
  // Drops everything but the real cameras (the accessory went away).
  void clearObjects();
  void fillListWithDummies();
  int deviceCount() const { return static_cast<int>(model_.devices().size()); }
  const Devices& arrangedObjects() const { return model_.devices(); }
  void selectNeededDevice();
  // The single selected device; none when it went away.
  std::shared_ptr<ZorviDevice> selectedDevice() const { return selectedDevice_.lock(); }
  int selectedIndex() const;
  void select(int index);  // -1: none

  // ---- the window ----
  void showWindow();
  // Not a modal window: answers 0.
  int runModal();
  void refreshClick();
  void rescanDevices();
  // Whether a rescan is running: Refresh greyed, its status shown.
  bool rescanRunning() const;
  void editDeviceClick();
  // Keeps what `endEdit` puts back on cancel: the selected device's settings and index.
  void beginEdit();
  // 1 writes the edited settings into the accessory; anything else puts back the kept ones.
  void endEdit(int tag);
  void setTilesSelectable(bool selectable);
  bool tilesSelectable() const { return tilesSelectable_; }
  bool isHelpDrawerOpen() const;
  // Opened or closed by the user: remembered across runs.
  void setHelpDrawerOpen(bool open);

  // ---- firmware ----
  void setversions(const FirmwareCatalogue& catalogue);
  void updateClick();
  bool updateRunning() const { return updateRunning_; }
  void setUpdateRunning(bool running);
  // From the accessory link through the application: write progress, and the write's end.
  void setUpdateProgress(unsigned percent);
  void UpdateProgress(int percent);
  void tesselFirmwareUpdateDone(int code);
  void RCFirmwareUpdateDone(int code);
  DeviceFirmwareUpdates& firmware() { return *updates_; }
  CameraCardUpdate& cardUpdate() { return cardUpdate_; }

  // Widgets, for the application and tests.
  ZVQSDarkCollectionView* collectionView() const { return collectionView_; }
  ZQSGradientButton* updateButton() const { return update_; }
  ZQSGradientButton* editButton() const { return editDevice_; }
  ZQSGradientButton* refreshButton() const { return refresh_; }
  HelpDrawer* helpDrawer() const { return helpDrawer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void selectionChanged();
  void setDevices(Devices devices);
  void loadHelp(const QUrl& address);
  void showButtons(bool updateOn, bool editOn);
  void styleButtons();
  void copyFirmwareToCamera(const QString& archive);
  void cardUpdateFinished(const CameraCardUpdateResult& result);
  void usbWriteStarted();
  void usbWriteEnded();
  void pushEnvironment(const std::shared_ptr<ZorviDevice>& device);
  void alert(const QString& message, const QString& details);
  void restoreSnapshot();
  void rescanEnded();

  Services services_;
  DeviceListModel model_;
  DeviceFirmwareUpdates* updates_;
  CameraCardUpdate cardUpdate_;
  ZVQSDarkCollectionView* collectionView_;
  ZQSGradientButton *update_, *editDevice_, *refresh_, *infoButton_;
  QSplitter* helpPanes_;
  HelpDrawer* helpDrawer_;
  QLabel* rescanStatus_;
  QProgressBar* rescanProgress_;
  QTimer rescanTimer_;

  std::weak_ptr<ZorviDevice> selectedDevice_;
  std::weak_ptr<ZorviDevice> updatingDevice_;
  std::weak_ptr<ZorviDevice> editedDevice_;
  std::unique_ptr<ZorviDevice> savedDevice_;  // taken when an edit begins
  int selectedDeviceIndex_ = -1;
  int previousCameraVersion_ = 0;
  QSet<QString> editableDevicesChecked_;
  bool updateRunning_ = false;
  bool tilesSelectable_ = true;
};

}  // namespace qb::devices
