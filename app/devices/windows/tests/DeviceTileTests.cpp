// The tiles' pixels: the ground by selection, the frame on three sides, and each tile drawn
// at its own place in the list.
#include "app/devices/windows/DeviceTiles.h"

#include <QImage>
#include <gtest/gtest.h>

#include "app/devices/ZorviDevice.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {
namespace {

// Each colour channel may be off by up to 2, so rounding between float colours and 8-bit pixels
// does not fail a test. Alpha is not compared.
bool near(QRgb pixel, const QColor& expected) {
  return std::abs(qRed(pixel) - expected.red()) <= 2 &&
         std::abs(qGreen(pixel) - expected.green()) <= 2 &&
         std::abs(qBlue(pixel) - expected.blue()) <= 2;
}

TEST(DeviceTiles, GroundBySelectionFrameOnThreeSidesAndTitleStyle) {
  SelectableCollectionViewItem item;
  ZorviDirectUSBDevice placeholder(QString(), QString(), QString(), std::nullopt);
  item.represent(placeholder);
  // The same item is drawn unselected and then selected, so the second pass also shows that a
  // later setSelected reaches the drawing.
  for (bool selected : {false, true}) {
    item.setSelected(selected);
    const QImage image = item.view()->grab().toImage();
    const int w = image.width(), h = image.height();
    const QColor ground = selected ? DeviceView::highlightColor : DeviceView::altRowColor;
    // Below the banner, beside the centred help text.
    EXPECT_TRUE(near(image.pixel(8, h - 8), ground)) << selected;
    EXPECT_TRUE(near(image.pixel(w - 8, h - 8), ground)) << selected;
    // Two pixels deep on the left, right and top. The mask drops the alpha byte, so 0 means black
    // whatever the opacity.
    for (const QPoint& p : {QPoint(0, h / 2), QPoint(1, h / 2), QPoint(w - 1, h / 2),
                            QPoint(w - 2, h / 2), QPoint(w / 2, 0), QPoint(w / 2, 1)})
      EXPECT_EQ(image.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
    EXPECT_TRUE(near(image.pixel(w / 2, h - 1), ground)) << "no bottom strip";
    EXPECT_FALSE(near(image.pixel(w / 4, 16), ground)) << "banner";

    const StyledText title = styledText(item.deviceDescription);
    // The device was given no name, so this title has to come from its type.
    EXPECT_EQ(title.text, QString::fromUtf8("Wi-Fi Tessel\u2122"));
    EXPECT_EQ(title.alignment & Qt::AlignHCenter, Qt::AlignHCenter);
    const QTextCharFormat format = title.formatAt(0);
    EXPECT_TRUE(near(format.foreground().color().rgb(), QColor::fromRgbF(0.9f, 0.9f, 0.9f)));
    EXPECT_EQ(format.font().pointSizeF(), 18);
    EXPECT_EQ(format.font().weight(), QFont::Bold);
  }
}

TEST(DeviceTiles, EachTileDrawnAtItsPlaceInTheList) {
  DeviceListModel model;
  // Handed over as remote, Tessel, camera and expected back as Tessel, camera, remote. Only the
  // Tessel has an id and a version, which makes it the real device.
  model.setDevices(
      {std::make_shared<ZorviRemoteControl>(QString(), QString(), QString(), std::nullopt),
       std::make_shared<ZorviDirectUSBDevice>("id", "Tessel", "W1", Version(1, 0, 0, 3)),
       std::make_shared<ZorviCameraUSBDevice>(QString(), QString(), std::nullopt)});
  // Real devices first, then placeholders by type.
  ASSERT_EQ(model.device(0)->deviceType, kAccessory);
  EXPECT_FALSE(model.device(0)->placeHolder());
  EXPECT_EQ(model.device(1)->deviceType, 0);
  EXPECT_EQ(model.device(2)->deviceType, kRemote);

  ZVQSDarkCollectionView view;
  view.setModel(&model);
  // setItemDelegate does not take ownership, so the view is passed as parent to delete the
  // delegate. The model is declared before the view and therefore outlives both.
  view.setItemDelegate(new DeviceTileDelegate(model, &view));
  view.resize(700, 420);
  // Only the middle row is selected, so a highlight drawn for the wrong row shows up in the loop
  // below.
  view.selectionModel()->select(model.index(1), QItemSelectionModel::Select);
  view.show();
  const QImage image = view.viewport()->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    // visualRect answers in viewport coordinates, which is why the viewport is grabbed and not the
    // whole view.
    const QRect r = view.visualRect(model.index(row));
    ASSERT_GT(r.left(), 0) << row;
    const QColor ground = row == 1 ? DeviceView::highlightColor : DeviceView::altRowColor;
    EXPECT_EQ(image.pixel(r.left(), r.center().y()) & 0xFFFFFF, 0u) << row;
    // QRect::right() is left + width - 1, the last column inside the tile, so this samples the
    // frame and not the gap beside it.
    EXPECT_EQ(image.pixel(r.right(), r.center().y()) & 0xFFFFFF, 0u) << row;
    EXPECT_EQ(image.pixel(r.center().x(), r.top()) & 0xFFFFFF, 0u) << row;
    EXPECT_TRUE(near(image.pixel(r.left() + 6, r.bottom() - 4), ground)) << row;
    // Three pixels outside the left edge the tile's ground must not appear, so no tile paints
    // beyond its rectangle.
    EXPECT_FALSE(near(image.pixel(r.left() - 3, r.center().y()), ground)) << row;
  }
}

}  // namespace
}  // namespace qb::devices
