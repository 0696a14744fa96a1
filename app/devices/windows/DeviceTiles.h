// The device list's tiles: each device is drawn as a dark panel with its name in a banner
// along the top and its details below; the selected tile turns a lighter warm grey.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QStyledItemDelegate>
#include <array>
#include <memory>
#include <vector>

#include "app/uikit/ZQSGradientWindow.h"

namespace qb::devices {

class ZorviDevice;

class DeviceView : public qb::ZQSGradientWindow {
  Q_OBJECT
 public:
  static inline const QColor altRowColor = QColor::fromRgbF(0.078f, 0.078f, 0.078f);
  static inline const QColor highlightColor = QColor::fromRgbF(0.282f, 0.278f, 0.274f);

  explicit DeviceView(QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // The black frame: top, left and right strips, 2 wide; no bottom strip.
  static std::array<QRect, 3> frameStrips(const QRect& bounds);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};

// One tile: the view and its fields, filled from a device and restyled on selection.
class SelectableCollectionViewItem {
 public:
  static constexpr QSize kTileSize{300, 168};
  SelectableCollectionViewItem();

  void represent(const ZorviDevice& device);
  void setSelected(bool selected);
  bool isSelected() const { return view_->selected(); }
  DeviceView* view() const { return view_.get(); }

  QLabel *deviceDescription = nullptr, *statusLabel = nullptr, *deviceStatus = nullptr,
         *deviceName = nullptr, *serNoLabel = nullptr, *parentLabel = nullptr,
         *deviceSerialNo = nullptr, *versionLabel = nullptr, *deviceVersion = nullptr,
         *SSIDLabel = nullptr, *deviceSSID = nullptr, *placeHolderHelpText = nullptr;

 private:
  std::unique_ptr<DeviceView> view_;
  QWidget* details_ = nullptr;
};

// The arranged devices: real ones before placeholders, each group by device type.
class DeviceListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using Devices = std::vector<std::shared_ptr<ZorviDevice>>;
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const Devices& devices() const { return devices_; }
  std::shared_ptr<ZorviDevice> device(int row) const;
  // Sorted stably into the tile order.
  void setDevices(Devices devices);

 private:
  Devices devices_;
};

// Paints each tile by rendering one shared item filled for that device.
class DeviceTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  DeviceTileDelegate(const DeviceListModel& model, QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  const DeviceListModel& model_;
  mutable SelectableCollectionViewItem item_;
};

}  // namespace qb::devices
