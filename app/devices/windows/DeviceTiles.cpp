/*
 * Paints the device list's tiles by drawing one hidden widget over and over, not by keeping a
 * widget per device. The model holds the devices in display order; for each row the delegate asks
 * it for the device, fills the shared tile's labels from it, applies the selected or plain look,
 * fits the tile to the cell and renders it through the view's painter. Because the tile is reused,
 * whatever one device sets stays until the next one overwrites it, so filling and styling must
 * both come before every render.
 */
#include "app/devices/windows/DeviceTiles.h"

#include "app/uikit/KeyboardFocus.h"

#include <QGridLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/devices/ZorviDevice.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {

// ---- DeviceView ----

DeviceView::DeviceView(QWidget* parent) : ZQSGradientWindow(parent) {
  setTopBannerHeight(32);
  setBannerStartingColor(QColor::fromRgbF(0.15f, 0.15f, 0.15f));
  setBannerEndingColor(QColor::fromRgbF(0.27f, 0.27f, 0.27f));
  setBannerGradientType(1);
  setSelected(false);
}

// Start and end get the same colour in either state, so the body below the banner is one flat
// colour.
void DeviceView::setSelected(bool selected) {
  selected_ = selected;
  setStartingColor(selected ? highlightColor : altRowColor);
  setEndingColor(selected ? highlightColor : altRowColor);
  setGradientAngle(selected ? 90 : 0);
  update();
}

// Top, left and right edges, each 2 pixels thick; the bottom has none. For a 200 by 100 tile at
// the origin they are (0,0,200,2), (0,0,2,100) and (198,0,2,100). The strips overlap in the upper
// corners, which doesn't show because they are filled with opaque black.
std::array<QRect, 3> DeviceView::frameStrips(const QRect& b) {
  return {QRect(b.x(), b.y(), b.width(), 2), QRect(b.x(), b.y(), 2, b.height()),
          QRect(b.x() + b.width() - 2, b.y(), 2, b.height())};
}

void DeviceView::paintEvent(QPaintEvent* event) {
  // The base paints first so the frame lands on top of the banner and body, and its painting is
  // over before a second painter opens on this widget.
  ZQSGradientWindow::paintEvent(event);
  QPainter p(this);
  // Drawn in the tile's own coordinates, so every tile gets its frame wherever it sits.
  for (const QRect& strip : frameStrips(rect())) p.fillRect(strip, Qt::black);
}

// ---- SelectableCollectionViewItem ----

SelectableCollectionViewItem::SelectableCollectionViewItem()
    : view_(std::make_unique<DeviceView>()) {
  DeviceView* v = view_.get();
  v->setAttribute(Qt::WA_DontShowOnScreen);
  v->resize(kTileSize);
  // Labels belong to their Qt parent, so destroying the view frees them all.
  auto label = [v](QWidget* parent) {
    auto* l = new QLabel(parent ? parent : v);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
  };
  deviceDescription = label(v);
  deviceDescription->setFixedHeight(32);
  placeHolderHelpText = label(v);
  placeHolderHelpText->setAlignment(Qt::AlignCenter);
  placeHolderHelpText->setWordWrap(true);

  // Holds all the detail rows, so a placeholder tile can hide them in one call.
  details_ = new QWidget(v);
  deviceName = label(details_);
  statusLabel = label(details_);
  deviceStatus = label(details_);
  serNoLabel = label(details_);
  parentLabel = label(details_);
  deviceSerialNo = label(details_);
  versionLabel = label(details_);
  deviceVersion = label(details_);
  SSIDLabel = label(details_);
  deviceSSID = label(details_);
  statusLabel->setText(QObject::tr("Status:"));
  serNoLabel->setText(QObject::tr("Serial No:"));
  parentLabel->setText(QObject::tr("Tessel SSID:"));
  versionLabel->setText(QObject::tr("Firmware:"));
  SSIDLabel->setText(QObject::tr("SSID:"));

  auto* grid = new QGridLayout(details_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  grid->addWidget(deviceName, 0, 0, 1, 2);
  grid->addWidget(statusLabel, 1, 0);
  grid->addWidget(deviceStatus, 1, 1);
  grid->addWidget(serNoLabel, 2, 0);
  // Shares its cell with the serial number caption; `represent` shows at most one of the two.
  grid->addWidget(parentLabel, 2, 0);
  grid->addWidget(deviceSerialNo, 2, 1);
  grid->addWidget(versionLabel, 3, 0);
  grid->addWidget(deviceVersion, 3, 1);
  grid->addWidget(SSIDLabel, 4, 0);
  grid->addWidget(deviceSSID, 4, 1);
  grid->setColumnStretch(1, 1);
  // An empty last row takes the spare height and keeps the filled rows together at the top.
  grid->setRowStretch(5, 1);

  auto* layout = new QVBoxLayout(v);
  layout->setContentsMargins(10, 0, 10, 8);
  layout->addWidget(deviceDescription);
  layout->addWidget(placeHolderHelpText, 1);
  layout->addWidget(details_, 1);
}

// Sets the visibility of every optional row on each call, since the labels still carry the
// previous device's state. A placeholder leaves old detail text in place, but hidden.
void SelectableCollectionViewItem::represent(const ZorviDevice& device) {
  deviceDescription->setText(device.deviceDescription);
  const bool placeholder = device.placeHolder();
  placeHolderHelpText->setVisible(placeholder);
  details_->setVisible(!placeholder);
  placeHolderHelpText->setText(device.placeHolderHelp());
  if (!placeholder) {
    deviceName->setText(device.deviceName);
    deviceName->setVisible(device.deviceHasName() && !device.deviceName.isEmpty());
    deviceStatus->setText(device.deviceConnection);
    deviceVersion->setText(device.firmwareVersion);
    // A remote names the accessory it is paired with in place of a serial number.
    const bool remote = device.deviceIsRemote();
    deviceSerialNo->setText(device.deviceSerialNumber);
    serNoLabel->setVisible(!remote && device.deviceHasSerialNumber());
    parentLabel->setVisible(remote);
    deviceSerialNo->setVisible(remote || device.deviceHasSerialNumber());
    const bool hasNetwork = device.deviceType == kAccessory;
    deviceSSID->setText(device.deviceSSID);
    SSIDLabel->setVisible(hasNetwork);
    deviceSSID->setVisible(hasNetwork);
  }
  // Showing or hiding a child only posts a layout request; this applies it now, before the tile is
  // rendered.
  view_->layout()->activate();
}

void SelectableCollectionViewItem::setSelected(bool selected) {
  view_->setSelected(selected);
  if (deviceDescription)
    ZVQSTextFieldUtilities::setTextFieldColor(
        deviceDescription, QColor::fromRgbF(0.9f, 0.9f, 0.9f), Qt::AlignCenter,
        studioFont(QStringLiteral("PFDinTextPro-Bold"), 18));
  for (QLabel* field : {deviceName, deviceSSID, deviceStatus, deviceVersion, deviceSerialNo,
                        serNoLabel, parentLabel, SSIDLabel, statusLabel, versionLabel})
    ZVQSTextFieldUtilities::setField(field, 12);
  ZVQSTextFieldUtilities::setField(placeHolderHelpText, 14, true);
  // Set again after the styling call, so the help text ends up centred whatever that call does to
  // the alignment.
  placeHolderHelpText->setAlignment(Qt::AlignCenter);
  view_->update();
}

// ---- DeviceListModel ----

int DeviceListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent answers 0.
  return parent.isValid() ? 0 : static_cast<int>(devices_.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  const auto d = device(index.row());
  if (!d || !index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return d->deviceDescription;
  if (role == Qt::ToolTipRole) return d->placeHolder() ? d->placeHolderHelp() : d->firmwareVersion;
  return {};
}

// Null for a row outside the list, including the -1 of an invalid index. The shared pointer keeps
// the device alive for the caller even if the list is replaced meanwhile.
std::shared_ptr<ZorviDevice> DeviceListModel::device(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return devices_[static_cast<size_t>(row)];
}

void DeviceListModel::setDevices(Devices devices) {
  // Real devices come before placeholders, then lower types first; equal ones keep their given
  // order. Placeholder 3, camera A (2), remote (4), camera B (2) becomes A, B, remote,
  // placeholder. Entries must not be null, as the comparison dereferences them.
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    if (a->placeHolder() != b->placeHolder()) return !a->placeHolder();
    return a->deviceType < b->deviceType;
  });
  // A reset invalidates indexes and clears a view's selection, so a caller wanting to keep the
  // selected device must find its new row and select it again.
  beginResetModel();
  devices_ = std::move(devices);
  endResetModel();
}

// ---- DeviceTileDelegate ----

DeviceTileDelegate::DeviceTileDelegate(const DeviceListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize DeviceTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return SelectableCollectionViewItem::kTileSize;
}

void DeviceTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const auto device = model_.device(index.row());
  if (!device) return;
  item_.represent(*device);
  item_.setSelected(option.state & QStyle::State_Selected);
  item_.view()->resize(option.rect.size());
  // A hidden widget gets no immediate resize event, so the layout is run by hand to place the
  // labels for the cell's size and the fonts just set.
  item_.view()->layout()->activate();
  item_.view()->render(painter, option.rect.topLeft());
  // The tile the arrow keys are on, while the list has the keys from the keyboard.
  if (option.state & QStyle::State_HasFocus) drawKeyboardFocusFrame(*painter, option.widget, option.rect);
}

}  // namespace qb::devices
