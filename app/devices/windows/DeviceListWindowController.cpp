/*
 * Runs the device window: a list of tiles for cameras, accessories and remotes, with buttons that
 * follow the selected tile. Descriptions arrive through addObject, replace placeholders or older
 * tiles, and lead to selectNeededDevice, which picks the tile to show first. List changes go
 * through setDevices; select moves the selection and leads to selectionChanged. An update starts
 * in updateClick and becomes a card copy for cameras or a USB write for accessories and remotes;
 * both hide the window and bring it back at the end. updateRunning_ marks the USB write and blocks
 * closing and showing the window meanwhile.
 */
#include "app/devices/windows/DeviceListWindowController.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/devices/ZorviDevice.h"
#include "app/devices/ZorviUSBDeviceController.h"
#include "app/devices/windows/FirmwareDialogs.h"
#include "app/devices/windows/HelpDrawer.h"
#include "app/devices/windows/StatusWindows.h"
#include "app/devices/VolumeWatcher.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {
namespace {

const QString kTesselName = QString::fromUtf8("Wi-Fi Tessel\u2122");
const QString kCameraName = QStringLiteral("HD VANT2");
constexpr int kRescanAfterEditMs = 4500;
// A rescan that finds no accessory tells nothing back: the window stops waiting after this.
constexpr int kRescanWaitMs = 3000;

QString downloadName(int deviceType) {
  switch (deviceType) {
    case kSecondGenerationCamera:
      return kCameraName;
    case kAccessory:
    case kRemote:
      return kTesselName;
    default:
      return QStringLiteral("Zorvi device");
  }
}

bool isCamera(const ZorviDevice& d) { return dynamic_cast<const ZorviCameraUSBDevice*>(&d); }
bool isRemote(const ZorviDevice& d) { return dynamic_cast<const ZorviRemoteControl*>(&d); }
// A device that passes both casts counts as a remote, so the two tests do not overlap.
bool isAccessory(const ZorviDevice& d) {
  return dynamic_cast<const ZorviDirectUSBDevice*>(&d) && !isRemote(d);
}

// Without a USB controller both functions stay empty. The lambdas hold a bare pointer, so the
// controller has to outlive the updates_ object they are given to.
DeviceFirmwareUpdates::UsbWrites usbWritesOf(const DeviceListWindowController::Services& s) {
  ZorviUSBDeviceController* usb = s.usb;
  if (!usb) return {};
  return {[usb](const QString& path, const QString& id) { return usb->loadFirmware(path, id); },
          [usb](const QString& main, const QString& bitmaps, const QString& id) {
            return usb->loadRCFirmware(main, bitmaps, id);
          }};
}

ZQSGradientButton* studioButton(const QString& title, QWidget* parent) {
  auto* b = new ZQSGradientButton(title, parent);
  b->setMinimumWidth(96);
  return b;
}

}  // namespace

// usbWritesOf reads the member services_, not the parameter, which has been moved from by then;
// services_ therefore has to be initialised before updates_.
DeviceListWindowController::DeviceListWindowController(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      updates_(new DeviceFirmwareUpdates(services_.cache, usbWritesOf(services_), this)) {
  useStudioBackground(this);
  setWindowTitle(tr("Devices"));
  resize(980, 560);
  // A window of its own without the menus: it closes by the key every window closes by.
  auto* close = new QAction(tr("Close"), this);
  close->setObjectName(QStringLiteral("closeDevices"));
  // Ctrl+W on every desktop, whatever else the desktop closes windows with.
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
  if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W))) keys.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
  close->setShortcuts(keys);
  close->setShortcutContext(Qt::WindowShortcut);
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);

  collectionView_ = new ZVQSDarkCollectionView(this);
  collectionView_->setModel(&model_);
  collectionView_->setItemDelegate(new DeviceTileDelegate(model_, collectionView_));
  collectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
  collectionView_->setMinimumWidth(SelectableCollectionViewItem::kTileSize.width() + 40);
  // Connected after setModel, because a view gets a new selection model with its model; a
  // connection made earlier would listen to the old one.
  connect(collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selectionChanged(); });

  infoButton_ = studioButton(tr("Help"), this);
  refresh_ = studioButton(tr("Refresh"), this);
  editDevice_ = studioButton(tr("Edit"), this);
  update_ = studioButton(tr("Update"), this);
  connect(infoButton_, &QPushButton::clicked, this,
          [this] { setHelpDrawerOpen(!isHelpDrawerOpen()); });
  connect(refresh_, &QPushButton::clicked, this, [this] { refreshClick(); });
  connect(editDevice_, &QPushButton::clicked, this, [this] { editDeviceClick(); });
  connect(update_, &QPushButton::clicked, this, [this] { updateClick(); });

  auto* listSide = new QWidget(this);
  auto* listLayout = new QVBoxLayout(listSide);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(collectionView_, 1);
  // While a rescan runs: a moving bar and a word, beside the greyed Refresh.
  rescanStatus_ = new QLabel(tr("Looking for devices\u2026"), this);
  rescanStatus_->setObjectName(QStringLiteral("rescanStatus"));
  rescanProgress_ = new QProgressBar(this);
  rescanProgress_->setRange(0, 0);
  rescanProgress_->setTextVisible(false);
  rescanProgress_->setMaximumWidth(120);
  rescanStatus_->hide();
  rescanProgress_->hide();
  rescanTimer_.setSingleShot(true);
  rescanTimer_.setInterval(kRescanWaitMs);
  connect(&rescanTimer_, &QTimer::timeout, this, [this] { rescanEnded(); });
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 4, 8, 8);
  buttons->addWidget(infoButton_);
  buttons->addStretch();
  buttons->addWidget(rescanStatus_);
  buttons->addWidget(rescanProgress_);
  buttons->addWidget(refresh_);
  buttons->addWidget(editDevice_);
  buttons->addWidget(update_);
  listLayout->addLayout(buttons);

  helpDrawer_ = new HelpDrawer(this);
  helpPanes_ = new QSplitter(Qt::Horizontal, this);
  helpPanes_->setHandleWidth(1);
  // The drawer cannot be dragged shut; the user opens and closes it through setHelpDrawerOpen,
  // which also saves the choice.
  helpPanes_->setChildrenCollapsible(false);
  helpPanes_->addWidget(listSide);
  helpPanes_->addWidget(helpDrawer_);
  helpPanes_->setStretchFactor(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(helpPanes_);

  // Firmware downloads: the status window with Cancel, its bar per file.
  connect(updates_, &DeviceFirmwareUpdates::downloadStarted, this, [this](int deviceType) {
    auto& status = FWStatusWindowController::sharedInstance();
    status.setDeviceName(downloadName(deviceType));
    status.setDelegate([this](int) { updates_->downloader().cancel(); });
    status.showStatus(true);
    // The tiles stay locked while the update goes on. The paths that end it unlock them again: the
    // updateFailed handler below, cardUpdateFinished, and setUpdateRunning(false) after a USB
    // write.
    setTilesSelectable(false);
  });
  FirmwareDownloader& downloader = updates_->downloader();
  connect(&downloader, &FirmwareDownloader::fileStarted, this,
          [](int, int) { FWStatusWindowController::sharedInstance().setProgress(0); });
  connect(&downloader, &FirmwareDownloader::progress, this,
          [](double percent) { FWStatusWindowController::sharedInstance().setProgress(percent); });
  connect(&downloader, &FirmwareDownloader::finished, this,
          [] { FWStatusWindowController::sharedInstance().showStatus(false); });
  connect(updates_, &DeviceFirmwareUpdates::updateFailed, this,
          [this](const QString& message, bool cancelled) {
            FWStatusWindowController::sharedInstance().showStatus(false);
            if (!cancelled && !message.isEmpty())
              alert(tr("The firmware update did not start."), message);
            setTilesSelectable(true);
            selectNeededDevice();
          });
  connect(updates_, &DeviceFirmwareUpdates::cameraFirmwareReady, this,
          [this](const QString& archive) { copyFirmwareToCamera(archive); });
  connect(updates_, &DeviceFirmwareUpdates::usbWriteStarted, this,
          [this](int) { usbWriteStarted(); });
  connect(&cardUpdate_, &CameraCardUpdate::progress, this, [](double percent) {
    FWUpdateStatusWindowController::sharedInstance().setProgress(percent);
  });
  connect(&cardUpdate_, &CameraCardUpdate::finished, this,
          [this](const CameraCardUpdateResult& r) { cardUpdateFinished(r); });

  // Has to come last: it ends in selectionChanged, which uses the buttons and the help drawer
  // created above.
  fillListWithDummies();
}

DeviceListWindowController::~DeviceListWindowController() {
  // The shared download window must not call back into a list that is gone.
  FWStatusWindowController::sharedInstance().setDelegate({});
}

// ---- the list ----

void DeviceListWindowController::setDevices(Devices devices) {
  // The device is held before the model is reset and looked up afterwards by pointer, not by
  // index, as the model may arrange the list differently. A tile replaced by a new object for the
  // same device is not found, so the selection is cleared. With nothing selected beforehand the
  // method stops after the model change.
  const auto keep = selectedDevice_.lock();
  model_.setDevices(std::move(devices));
  if (!keep) return;
  const auto& arranged = model_.devices();
  const auto it = std::find(arranged.begin(), arranged.end(), keep);
  // A reset drops the selection silently; the buttons follow what is selected now.
  select(it == arranged.end() ? -1 : static_cast<int>(it - arranged.begin()));
}

// Takes one description, camera or accessory, and builds the new list in a local copy that
// setDevices puts in place in one step. The deviceRequiresUpdate callbacks come after that, so
// they see the new list. The rescan is ended first, even for a card description that is dropped
// further down.
void DeviceListWindowController::addObject(const QVariantMap& description) {
  rescanEnded();
  Devices devices = model_.devices();
  const QVariant type = description.value(QStringLiteral("deviceType"));
  if (type.isValid() && type.toInt() == kSecondGenerationCamera) {
    const QVariantMap disk = description.value(QStringLiteral("description"))
                                 .toMap()
                                 .value(QStringLiteral("description"))
                                 .toMap();
    const QVariant pathValue = disk.value(kVolumePathKey);
    // The volume path comes as a URL or as plain text: a file URL gives its local path, while the
    // text /media/card has no scheme, is not a local-file URL and is taken as it stands.
    const QString path =
        pathValue.canConvert<QUrl>() && pathValue.toUrl().isLocalFile()
            ? pathValue.toUrl().toLocalFile()
            : pathValue.toString();
    // Without a mount point there is no card to update or to tell apart.
    if (path.isEmpty()) return;
    const QVariant v = description.value(QStringLiteral("version"));
    const Version version =
        v.canConvert<Version>() ? v.value<Version>() : Version(0, 0, 0, kSecondGenerationCamera);
    auto camera = std::make_shared<ZorviCameraUSBDevice>(path, QStringLiteral(""), version);
    bool updatable = false;
    if (auto entry = updates_->entry(kSecondGenerationCamera)) {
      camera->setLatestFirmwareURL(*entry);
      updatable = camera->isUpdatable();
    }
    camera->bsdNameKey = disk.value(kVolumeBSDNameKey).toString();
    const QVariant reference = description.value(QStringLiteral("reference"));
    if (reference.isValid()) camera->usbReference = reference.toInt();
    // Placeholder cameras go, and so does this card seen before: one tile per card.
    std::erase_if(devices, [&](const auto& d) {
      return isCamera(*d) && (d->placeHolder() || d->deviceID == path);
    });
    devices.push_back(camera);
    setDevices(std::move(devices));
    if (updatable && deviceRequiresUpdate) deviceRequiresUpdate(version.deviceType());
    selectNeededDevice();
    return;
  }

  const QVariant tv = description.value(QStringLiteral("tesselVersion"));
  std::optional<Version> version;
  if (tv.canConvert<Version>()) version = tv.value<Version>();
  const QString serial = description.value(QStringLiteral("tesselSerial")).toString();
  auto tessel = std::make_shared<ZorviDirectUSBDevice>(
      description.value(QStringLiteral("tesselID")).toString(),
      description.value(QStringLiteral("tesselName")).toString(), serial, version);
  tessel->deviceSSID = description.value(QStringLiteral("tesselSSID")).toString();
  tessel->setDevicePassPhrase(description.value(QStringLiteral("tesselPassPhrase")).toString());
  tessel->deviceNetworkMode = description.value(QStringLiteral("tesselConnection")).toInt();
  bool tesselUpdatable = false;
  const auto tesselEntry = updates_->entry(kAccessory);
  if (tesselEntry) {
    tessel->setLatestFirmwareURL(*tesselEntry);
    tesselUpdatable = tessel->isUpdatable();
  }
  // The accessory seen again (a restart during a listing reports it twice) replaces its tile,
  // and its remote's.
  std::vector<const ZorviDevice*> replaced;
  // Matched by serial number or by a non-empty ID. The matches are collected before anything is
  // erased, because a remote is removed through its parentTessel and the parent may already be
  // gone when the remote's turn comes. From here on the pointers are compared and not followed.
  for (const auto& d : devices)
    if (isAccessory(*d) && !d->placeHolder() &&
        (d->deviceSerialNumber == tessel->deviceSerialNumber ||
         (!tessel->deviceID.isEmpty() && d->deviceID == tessel->deviceID)))
      replaced.push_back(d.get());
  // Accessory and remote placeholders both go, even when this accessory brings no remote. Real
  // accessories that did not match stay, with their remotes; cameras are not touched.
  std::erase_if(devices, [&](const auto& d) {
    if (!isAccessory(*d) && !isRemote(*d)) return false;
    if (d->placeHolder()) return true;
    if (std::find(replaced.begin(), replaced.end(), d.get()) != replaced.end()) return true;
    if (auto* remote = dynamic_cast<const ZorviRemoteControl*>(d.get()))
      return std::find(replaced.begin(), replaced.end(), remote->parentTessel()) != replaced.end();
    return false;
  });
  devices.push_back(tessel);

  bool remoteUpdatable = false;
  const QString remoteID = description.value(QStringLiteral("tesselRemoteID")).toString();
  std::shared_ptr<ZorviRemoteControl> remote;
  const auto remoteEntry = updates_->entry(kRemote);
  if (description.value(QStringLiteral("tesselRemote")).toBool()) {
    std::optional<Version> rv;
    // The remote's version is one byte like the accessory's: 0x49 is 01 001 001, version 1.1.1. A
    // missing value leaves the version unset, which is different from 0.0.0.
    const QVariant rvv = description.value(QStringLiteral("tesselRemoteVersion"));
    if (rvv.isValid() && !rvv.isNull())
      rv = Version::initWithTQVersion(static_cast<uint8_t>(rvv.toInt()));
    remote = std::make_shared<ZorviRemoteControl>(QString(), remoteID, tessel->deviceSSID, rv);
    if (remoteEntry) {
      remote->setLatestFirmwareURL(*remoteEntry);
      remoteUpdatable = remote->isUpdatable();
    }
  } else if (!remoteID.isEmpty()) {
    // Known by its ID but not connected: the tile is made without a version, and remoteUpdatable
    // stays false, so no update is announced for it.
    remote = std::make_shared<ZorviRemoteControl>(QString(), remoteID, tessel->deviceSSID,
                                                  std::nullopt);
    if (remoteEntry) remote->setLatestFirmwareURL(*remoteEntry);
  }
  if (remote) {
    // A plain pointer: the list keeps the accessory alive, and the removal step above takes a
    // remote out together with its accessory.
    remote->setParentTessel(tessel.get());
    devices.push_back(remote);
  }
  setDevices(std::move(devices));
  if (deviceRequiresUpdate) {
    if (tesselUpdatable) deviceRequiresUpdate(kAccessory);
    if (remoteUpdatable) deviceRequiresUpdate(kRemote);
  }
  selectNeededDevice();
}

void DeviceListWindowController::removeCamera(const QString& bsdName) {
  Devices devices = model_.devices();
  // Counts the cameras that stay, a placeholder included. With one card in the list and that card
  // removed the count is 0 and a placeholder takes its place; with two cards it is 1 and none is
  // added.
  int others = 0;
  std::erase_if(devices, [&](const auto& d) {
    if (!isCamera(*d)) return false;
    auto* camera = static_cast<const ZorviCameraUSBDevice*>(d.get());
    if (!camera->placeHolder() && camera->bsdNameKey == bsdName) return true;
    ++others;
    return false;
  });
  if (others == 0)
    devices.push_back(std::make_shared<ZorviCameraUSBDevice>(QString(), QString(), std::nullopt));
  setDevices(std::move(devices));
}

void DeviceListWindowController::clearObjects() {
  Devices devices = model_.devices();
  // Keeps real cameras and drops the rest. fillListWithDummies then adds a placeholder of each
  // kind, and if a real camera is left, the camera placeholder is taken out again. The result is
  // the real cameras, or one camera placeholder, plus an accessory and a remote placeholder, with
  // nothing selected.
  std::erase_if(devices, [](const auto& d) { return !(isCamera(*d) && !d->placeHolder()); });
  const bool realCamera = !devices.empty();
  setDevices(std::move(devices));
  fillListWithDummies();
  if (realCamera) {
    Devices all = model_.devices();
    std::erase_if(all, [](const auto& d) { return isCamera(*d) && d->placeHolder(); });
    setDevices(std::move(all));
  }
}

// Adds the three placeholders without looking for ones already there; the caller has to have
// removed them.
void DeviceListWindowController::fillListWithDummies() {
  Devices devices = model_.devices();
  devices.push_back(std::make_shared<ZorviCameraUSBDevice>(QString(), QString(), std::nullopt));
  devices.push_back(
      std::make_shared<ZorviDirectUSBDevice>(QString(), QString(), QString(), std::nullopt));
  devices.push_back(
      std::make_shared<ZorviRemoteControl>(QString(), QString(), QString(), std::nullopt));
  setDevices(std::move(devices));
  select(-1);
}

int DeviceListWindowController::selectedIndex() const {
  const QModelIndexList rows = collectionView_->selectionModel()->selectedIndexes();
  return rows.size() == 1 ? rows.first().row() : -1;
}

// An index out of range, -1 included, clears the selection. When nothing was selected,
// clearSelection would send no signal, so selectionChanged is called directly; either way the
// buttons and the help page are brought up to date. For a valid index the signal comes only if the
// selection changes, so selecting the current tile again runs nothing.
void DeviceListWindowController::select(int index) {
  QItemSelectionModel* selection = collectionView_->selectionModel();
  if (index < 0 || index >= deviceCount()) {
    // Nothing chosen: the arrow keys start from the first tile.
    selection->setCurrentIndex(model_.index(0), QItemSelectionModel::NoUpdate);
    if (selection->hasSelection())
      selection->clearSelection();  // told through selectionChanged
    else
      selectionChanged();
    return;
  }
  // The arrow keys go on from the selected tile.
  selection->setCurrentIndex(model_.index(index), QItemSelectionModel::ClearAndSelect);
}

// Goes through the rules in order and takes the first tile that meets one: an updatable camera,
// accessory or remote, then a camera, then a real accessory. With a camera that is up to date and
// an accessory that is updatable, the second rule picks the accessory. The current selection is
// not kept, and selecting an accessory can open its settings dialog through selectionChanged.
void DeviceListWindowController::selectNeededDevice() {
  const auto& arranged = model_.devices();
  auto find = [&](auto&& rule) -> int {
    for (size_t i = 0; i < arranged.size(); ++i)
      if (rule(*arranged[i])) return static_cast<int>(i);
    return -1;
  };
  int found = -1;
  for (auto rule : std::initializer_list<std::function<bool(const ZorviDevice&)>>{
           [](const ZorviDevice& d) {
             return d.deviceType == kSecondGenerationCamera && d.isUpdatable();
           },
           [](const ZorviDevice& d) { return d.deviceType == kAccessory && d.isUpdatable(); },
           [](const ZorviDevice& d) { return d.deviceType == kRemote && d.isUpdatable(); },
           [](const ZorviDevice& d) { return d.deviceType == kSecondGenerationCamera; },
           [](const ZorviDevice& d) { return d.deviceType == kAccessory && !d.placeHolder(); }}) {
    found = find(rule);
    if (found >= 0) break;
  }
  // Through no selection, so the selection rules run even when the index stays.
  select(-1);
  select(found);
}

void DeviceListWindowController::selectionChanged() {
  const int index = selectedIndex();
  const auto device = model_.device(index);
  if (!device) {
    selectedDevice_.reset();
    if (!updateRunning_) loadHelp(HelpDrawer::helpPageAddress(QStringLiteral("GettingStarted.html")));
    showButtons(false, false);
    return;
  }
  selectedDevice_ = device;
  if (!updateRunning_) loadHelp(HelpDrawer::helpPageAddress(device->helpPath()));
  auto* remote = dynamic_cast<ZorviRemoteControl*>(device.get());
  // For a remote the Update button depends on the connection, not on whether newer firmware is
  // known; for other devices it depends on isUpdatable.
  showButtons(remote ? remote->pairedAndConnected : device->isUpdatable(), device->isEditable());
  if (!device->isUpdatable() && device->isEditable() && device->defaultPassword() &&
      !device->deviceID.isEmpty() && !editableDevicesChecked_.contains(device->deviceID)) {
    // An accessory on its factory settings asks for its settings by itself, once a run.
    editableDevicesChecked_.insert(device->deviceID);
    // The ID is noted before this call, because the selection can change while the dialog is open
    // and would otherwise ask a second time. A device with an update waiting is not asked until it
    // is up to date.
    editDeviceClick();
  }
}

void DeviceListWindowController::loadHelp(const QUrl& address) {
  // A page already shown is not loaded again, so moving between tiles with the same help page does
  // not start it over.
  if (address == helpDrawer_->currentAddress() && !address.isEmpty()) return;
  helpDrawer_->load(address);
}

void DeviceListWindowController::showButtons(bool updateOn, bool editOn) {
  update_->setEnabled(updateOn);
  update_->setVisible(updateOn);
  editDevice_->setEnabled(editOn);
  editDevice_->setVisible(editOn);
}

// ---- the window ----

void DeviceListWindowController::styleButtons() {
  const QColor start = QColor::fromRgbF(0.196f, 0.698f, 0.898f);
  const QColor end = QColor::fromRgbF(0.05f, 0.482f, 0.737f);
  for (ZQSGradientButton* b : {infoButton_, update_, editDevice_, refresh_}) {
    b->setStartingButtonColor(start);
    b->setEndingButtonColor(end);
    b->setGutterSize(2);
  }
  refresh_->setAlternateStartingColor(QColor::fromRgbF(0.098f, 0.349f, 0.449f));
  refresh_->setAlternateEndingColor(QColor::fromRgbF(0.025f, 0.241f, 0.368f));
  // Greyed while a rescan runs: the darker blue of its pressed state with a light title reads
  // as waiting, where the palette's grey title on the bright blue could hardly be read.
  for (ZQSGradientButton* b : {infoButton_, update_, editDevice_, refresh_}) {
    b->setStartingDisabledColor(QColor::fromRgbF(0.098f, 0.349f, 0.449f));
    b->setEndingDisabledColor(QColor::fromRgbF(0.025f, 0.241f, 0.368f));
    b->setDisabledTextColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
  }
  for (ZQSGradientButton* b : {infoButton_, update_, editDevice_, refresh_})
    ZVQSTextFieldUtilities::setButtonTextColor(b, Qt::white, Qt::white,
                                               studioFont(QStringLiteral("PFDinTextPro-Medium"), 13),
                                               false);
}

void DeviceListWindowController::showWindow() {
  if (updateRunning_) return;
  show();
  raise();
  activateWindow();
  styleButtons();
  // Each tile once, so every accessory's factory-settings check runs.
  select(-1);
  for (int i = 0; i < deviceCount(); ++i) select(i);
  select(-1);
  selectNeededDevice();
  setTilesSelectable(true);
  // The setting holds closed, not open: before it has been stored it reads as false, and the
  // drawer opens.
  setHelpDrawerOpen(!QSettings().value(kHelpDrawerClosedKey).toBool());
  // The keys start on the tiles, as the mouse would.
  if (!focusWidget()) collectionView_->setFocus(Qt::ActiveWindowFocusReason);
}

void DeviceListWindowController::closeEvent(QCloseEvent* event) {
  // A firmware write must not lose its window.
  if (updateRunning_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// isHidden rather than isVisible: a drawer in a hidden window is not visible, though it has not
// been closed.
bool DeviceListWindowController::isHelpDrawerOpen() const { return !helpDrawer_->isHidden(); }

// The user's choice is stored here. setUpdateRunning hides the drawer for a while by calling
// setVisible on it directly, so this setting is not overwritten.
void DeviceListWindowController::setHelpDrawerOpen(bool open) {
  helpDrawer_->setVisible(open);
  QSettings().setValue(kHelpDrawerClosedKey, !open);
  if (open)
    helpDrawer_->resume();
  else
    helpDrawer_->stopLoading();
}

// NoSelection stops clicks and keys; select() works on the selection model and still takes effect
// while the tiles are locked.
void DeviceListWindowController::setTilesSelectable(bool selectable) {
  tilesSelectable_ = selectable;
  collectionView_->setSelectionMode(selectable ? QAbstractItemView::SingleSelection
                                               : QAbstractItemView::NoSelection);
}

void DeviceListWindowController::refreshClick() {
  refresh_->setChecked(false);
  rescanDevices();
}

void DeviceListWindowController::rescanDevices() {
  // Until the next description arrives, or the wait for one ends.
  refresh_->setEnabled(false);
  rescanStatus_->show();
  rescanProgress_->show();
  // Starting a running timer sets it back, so a second rescan waits the full 3000 ms. Without a
  // USB controller the timer alone ends the display, unless a description arrives first.
  rescanTimer_.start();
  if (services_.usb) services_.usb->rescanDevices();
}

void DeviceListWindowController::rescanEnded() {
  rescanTimer_.stop();
  rescanStatus_->hide();
  rescanProgress_->hide();
  refresh_->setEnabled(true);
}

bool DeviceListWindowController::rescanRunning() const { return rescanTimer_.isActive(); }

void DeviceListWindowController::beginEdit() {
  const auto device = selectedDevice_.lock();
  // Kept as a separate reference from the selection, since the result of a write comes back later,
  // when another tile may be selected.
  editedDevice_ = device;
  savedDevice_ = device ? device->copy() : nullptr;
  selectedDeviceIndex_ = selectedIndex();
}

void DeviceListWindowController::restoreSnapshot() {
  const auto device = editedDevice_.lock();
  if (!device || !savedDevice_) return;  // nothing kept: nothing to put back
  device->deviceName = savedDevice_->deviceName;
  device->deviceSSID = savedDevice_->deviceSSID;
  device->setDevicePassPhrase(savedDevice_->devicePassPhrase());
  device->deviceNetworkEncryption = savedDevice_->deviceNetworkEncryption;
}

void DeviceListWindowController::endEdit(int tag) {
  setTilesSelectable(true);
  const auto device = selectedDevice_.lock();
  if (device) device->showInfoView = true;
  if (tag == kOKTag) {
    if (device) pushEnvironment(device);
  } else {
    restoreSnapshot();
  }
  collectionView_->viewport()->update();
  if (savedDevice_) select(selectedDeviceIndex_);
  savedDevice_.reset();
  update_->setVisible(true);
  editDevice_->setVisible(true);
}

void DeviceListWindowController::editDeviceClick() {
  const auto device = model_.device(selectedIndex());
  if (!device || !isAccessory(*device) || device->placeHolder()) return;
  // The snapshot is taken before the dialog gets the device, so it holds the old values. device is
  // a shared pointer and keeps the object alive if its tile is removed while the dialog is open.
  beginEdit();
  ConfiguretesselWindowController dialog(*device, this);
  if (dialog.runModal() != kOKTag) return;
  pushEnvironment(device);
}

// Starts the write; the rest happens in the callback. The window that shows the write is closed
// first, then the old values are put back if the write failed or was refused, and a rescan follows
// 4500 ms later. With UnplugToConfirm the new values stay. Without a USB controller the old values
// come back at once.
void DeviceListWindowController::pushEnvironment(const std::shared_ptr<ZorviDevice>& device) {
  auto* tessel = dynamic_cast<ZorviDirectUSBDevice*>(device.get());
  if (!tessel) return;
  if (!services_.usb) {
    restoreSnapshot();
    alert(tr("The Wi-Fi Tessel settings were not saved"),
          tr("The Wi-Fi Tessel is not connected."));
    return;
  }
  auto& window = TQEnvironmentWriteController::sharedInstance();
  window.show();
  window.setDoingWrite(true);
  window.repaint();
  QPointer<DeviceListWindowController> self(this);
  tessel->pushEnvironment(*services_.usb, [self](const EnvironmentPushResult& result) {
    auto& window = TQEnvironmentWriteController::sharedInstance();
    window.setDoingWrite(false);
    window.close();
    // The shared window is closed before this check, so it goes away even if the list has been
    // destroyed during the write.
    if (!self) return;
    // Settings the accessory did not take are not shown as if it had.
    if (result.outcome == EnvironmentPushResult::Failed ||
        result.outcome == EnvironmentPushResult::Refused)
      self->restoreSnapshot();
    self->collectionView_->viewport()->update();
    if (!result.message.isEmpty()) self->alert(result.message, result.informativeText);
    QTimer::singleShot(kRescanAfterEditMs, self, [self] {
      if (self) self->rescanDevices();
    });
  });
}

void DeviceListWindowController::alert(const QString& message, const QString& details) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
  box.setInformativeText(details);
  runDeviceDialog(box);
}

// ---- firmware ----

void DeviceListWindowController::setversions(const FirmwareCatalogue& catalogue) {
  // Set before applyCatalogue, and also used by addObject for devices that arrive later. The
  // selection is chosen again at the end, since new entries can change which devices are
  // updatable.
  updates_->setCatalogue(catalogue);
  const QList<int> kinds = updates_->applyCatalogue(model_.devices());
  if (const auto selected = selectedDevice_.lock()) {
    const auto state = DeviceFirmwareUpdates::updateButton(*selected, model_.devices());
    update_->setEnabled(state.enabled);
    update_->setVisible(state.visible);
  }
  if (deviceRequiresUpdate)
    for (int kind : kinds) deviceRequiresUpdate(kind);
  collectionView_->viewport()->update();
  selectNeededDevice();
}

void DeviceListWindowController::updateClick() {
  const auto device = model_.device(selectedIndex());
  // A download, a card copy and a USB write exclude one another, so one update runs at a time.
  // updatingDevice_ remembers the target, because the selection may be different when the archive
  // is ready.
  if (!device || updates_->isBusy() || cardUpdate_.isRunning() || updateRunning_) return;
  updatingDevice_ = device;
  updates_->update(device);
}

void DeviceListWindowController::copyFirmwareToCamera(const QString& archive) {
  const auto device = updatingDevice_.lock();
  auto* camera = dynamic_cast<ZorviCameraUSBDevice*>(device.get());
  // updatingDevice_ does not keep the device alive, so a camera removed during the download comes
  // out as null here.
  if (!camera) {
    alert(tr("The firmware update did not start."), tr("The camera was disconnected."));
    setTilesSelectable(true);
    return;
  }
  auto& status = FWUpdateStatusWindowController::sharedInstance();
  status.setDeviceName(kCameraName);
  // Kept now: the card's eject may take the camera's tile before the instructions are shown.
  previousCameraVersion_ = camera->deviceVersion() ? camera->deviceVersion()->versionBug() : 0;
  const QString bsd = camera->bsdNameKey;
  const unsigned reference = static_cast<unsigned>(camera->usbReference);
  auto eject = services_.eject;
  // The eject gets copies of the name and the reference, not the camera, which may be gone when it
  // runs. The window is hidden after start has succeeded and comes back in cardUpdateFinished.
  if (!cardUpdate_.start(archive, camera->deviceID, [eject, bsd, reference] {
        if (eject) eject(bsd, reference);
      }))
    return;
  hide();
  status.showStatus(true);
}

void DeviceListWindowController::cardUpdateFinished(const CameraCardUpdateResult& result) {
  FWUpdateStatusWindowController::sharedInstance().showStatus(false);
  // Done leads to the manual steps, a cancelled copy to no dialog, other results to the failure
  // dialog. spaceNeeded is passed on when the card was full; otherwise 0 is set, so a figure from
  // an earlier failure does not stay.
  if (result.status == CameraCardUpdateResult::Done) {
    auto& manual = FWManualUpdateController::sharedInstance();
    manual.setPreviousVersion(previousCameraVersion_);
    manual.runModal();
  } else if (result.status != CameraCardUpdateResult::Cancelled) {
    // An archive that could not be read is reported too: the user pressed Update.
    auto& done = FWUpdateDoneController::sharedInstance();
    done.setSpaceNeeded(result.cardFull ? result.spaceNeeded : 0);
    done.setDeviceType(kSecondGenerationCamera);
    done.setUpdateSuccessful(false);
    done.runModal();
  }
  setTilesSelectable(true);
  show();
  raise();
}

void DeviceListWindowController::usbWriteStarted() {
  auto& status = FWUpdateStatusWindowController::sharedInstance();
  status.setDeviceName(kTesselName);
  status.showStatus(true);
  // Set before the window is hidden: from here closeEvent refuses to close and showWindow refuses
  // to show.
  setUpdateRunning(true);
  hide();
}

// The result code is not passed in, so the list comes back after a failed write in the same way as
// after a good one.
void DeviceListWindowController::usbWriteEnded() {
  FWUpdateStatusWindowController::sharedInstance().showStatus(false);
  setUpdateRunning(false);
  show();
  raise();
}

void DeviceListWindowController::tesselFirmwareUpdateDone(int) { usbWriteEnded(); }
void DeviceListWindowController::RCFirmwareUpdateDone(int) { usbWriteEnded(); }

int DeviceListWindowController::runModal() {
  qWarning("Warning-empty %s", "-[DeviceListWindowController runModal]");
  return 0;
}

void DeviceListWindowController::setUpdateRunning(bool running) {
  updateRunning_ = running;
  if (running) {
    helpDrawer_->load(HelpDrawer::supportPageAddress());
    // Hidden directly, not through setHelpDrawerOpen, so the stored choice survives and can be
    // read back at the end.
    helpDrawer_->setVisible(false);
    return;
  }
  setTilesSelectable(true);
  helpDrawer_->load(HelpDrawer::helpPageAddress(QStringLiteral("GettingStarted.html")));
  // Back as the user left it before the write.
  helpDrawer_->setVisible(!QSettings().value(kHelpDrawerClosedKey).toBool());
}

void DeviceListWindowController::setUpdateProgress(unsigned percent) {
  FWUpdateStatusWindowController::sharedInstance().setProgress(percent);
}

void DeviceListWindowController::UpdateProgress(int percent) {
  // A negative value unlocks the tiles; other values are ignored here, as the bar moves through
  // setUpdateProgress.
  if (percent < 0) setTilesSelectable(true);
}

}  // namespace qb::devices
