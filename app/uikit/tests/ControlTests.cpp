// The painted controls checked by their pixels, and the dark scroller's and table's geometry.
#include "app/uikit/ZQSDarkScroller.h"
#include "app/uikit/ZQSDarkTableView.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientPopupButton.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZQSProgressIndicator.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace qb {
namespace {

::testing::AssertionResult near(QRgb actual, const QColor& expected, int tolerance = 2)
{
    // Built from a QRgb, the colour drops its alpha, so only red, green and blue are compared.
    const QColor a(actual);
    // Each channel is held to the tolerance on its own: with 2, a grey of 100 accepts 98 to 102 in
    // every channel.
    if (std::abs(a.red() - expected.red()) <= tolerance && std::abs(a.green() - expected.green()) <= tolerance &&
        std::abs(a.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << a.name().toStdString() << " expected "
                                         << expected.name().toStdString();
}

// The fixed format lets whole pictures be compared with == and matches the one partialPicture
// paints into.
QImage fullPicture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Only `region` is painted, as a partial redraw does; the rest stays magenta.
QImage partialPicture(QWidget& w, const QRect& region)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // render() places the region's top left corner at the given offset. Passing that same corner
    // keeps widget coordinates, so pixel (x, y) here is the pixel (x, y) of a full picture;
    // without it the region would land at (0, 0).
    w.render(&image, region.topLeft(), QRegion(region));
    return image;
}

// Equal up to the rasteriser's rounding of gradient steps (one level per channel).
void expectSameInside(const QImage& full, const QImage& partial, const QRect& region)
{
    // bottom() and right() are the last row and column inside the rectangle, hence <=. The ASSERT
    // leaves only this helper at the first mismatch, so one bad region reports one pixel and the
    // caller carries on.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ASSERT_TRUE(near(partial.pixel(x, y), QColor(full.pixel(x, y)), 1)) << x << "," << y;
}

// Start and end differ fully in two channels, so a gradient running the wrong way cannot pass for
// the right one.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255);

TEST(GradientWindow, PartialRedrawsPaintWhatAFullRedrawPaints)
{
    // Two types, six angles and three regions make 36 comparisons. They hold only if the gradient
    // is laid out on the window's bounds; one laid out on the redrawn rectangle would start anew
    // in every region.
    for (int type : {0, 1})
        for (float angle : {0.f, 60.f, 90.f, 180.f, 270.f, 300.f}) {
            // A new window for each pair, so no setting carries over from the one before.
            ZQSGradientWindow w;
            w.resize(200, 120);
            w.setStartingColor(kRed);
            w.setEndingColor(kBlue);
            w.setGradientType(type);
            w.setGradientAngle(angle);
            w.setTopBannerHeight(30);
            w.setBannerGradientAngle(90);
            const QImage full = fullPicture(w);
            // With the banner 30 high, the first region (rows 10 to 49) and the last (rows 25 to
            // 34, full width) cross its lower edge, while the second lies wholly below it.
            for (QRect r : {QRect(20, 10, 50, 40), QRect(130, 70, 60, 45), QRect(0, 25, 200, 10)})
                expectSameInside(full, partialPicture(w, r), r);
        }
}

TEST(GradientWindow, AnglesAroundNinetyAndTwoSeventyPutTheStartAtTheBottom)
{
    ZQSGradientWindow w;
    w.resize(100, 100);
    w.setStartingColor(kRed);
    w.setEndingColor(kBlue);
    w.setGradientAngle(-90);
    const QImage minus90 = fullPicture(w);
    // Angles are brought into 0 to 360 when stored: -90 + 360 = 270.
    EXPECT_FLOAT_EQ(w.gradientAngle(), 270.f);
    // From red to blue over 100 pixels is about 2.6 levels a pixel, so even the outermost row is
    // not quite the pure colour; hence the wider tolerance.
    EXPECT_TRUE(near(minus90.pixel(50, 99), kRed, 6));
    EXPECT_TRUE(near(minus90.pixel(50, 0), kBlue, 6));
    w.setGradientAngle(90);
    // 90 and 270 must give the same picture to the pixel, not merely a similar one.
    EXPECT_EQ(fullPicture(w), minus90);
    // -720 - 170 = -890, and three full turns added give 190, so more than one turn has to be
    // taken off.
    w.setGradientAngle(-720 - 170);  // 190: around 180, the start at the left like 0
    const QImage around180 = fullPicture(w);
    EXPECT_FLOAT_EQ(w.gradientAngle(), 190.f);
    EXPECT_TRUE(near(around180.pixel(0, 50), kRed, 6));
    w.setGradientAngle(10);
    EXPECT_EQ(fullPicture(w), around180);

    // Three stops: start, end, start.
    w.setGradientType(1);
    const QImage three = fullPicture(w);
    EXPECT_TRUE(near(three.pixel(0, 50), kRed, 6));
    // With three stops each half has only 50 pixels, about 5 levels a pixel, so the middle is
    // given more room than the edges.
    EXPECT_TRUE(near(three.pixel(50, 50), kBlue, 8));
    EXPECT_TRUE(near(three.pixel(99, 50), kRed, 6));
}

TEST(GradientWindow, BannerRows)
{
    ZQSGradientWindow w;
    w.resize(100, 300);
    // Window and banner each get equal start and end colours, so a pixel tells which of the two
    // was painted there whatever the gradient's direction.
    w.setStartingColor(Qt::black);
    w.setEndingColor(Qt::black);
    w.setTopBannerHeight(40);
    w.setBannerStartingColor(Qt::green);
    w.setBannerEndingColor(Qt::green);
    const QImage full = fullPicture(w);
    EXPECT_TRUE(near(full.pixel(50, 0), Qt::green));
    // A height of 40 covers rows 0 to 39; row 40 already belongs to the window.
    EXPECT_TRUE(near(full.pixel(50, 39), Qt::green));
    EXPECT_TRUE(near(full.pixel(50, 40), Qt::black));
    // Redrawing only below the banner paints no banner.
    const QImage below = partialPicture(w, QRect(0, 100, 100, 50));
    // Magenta is the untouched ground of the partial picture, so row 20 shows that nothing was
    // drawn above the region of rows 100 to 149.
    EXPECT_TRUE(near(below.pixel(50, 20), Qt::magenta));
    EXPECT_TRUE(near(below.pixel(50, 120), Qt::black));
}

// One combination of button state and colours set, with the colour it must lead to.
struct ButtonCase {
    // Printed on failure, since the line number is the same for all the cases.
    const char* name;
    bool enabled, down;
    bool alternate;     // both alternate colours set
    int disabledColors; // how many disabled colours are set
    QColor expected;    // middle of the bezel
};

TEST(GradientButton, StatesChooseTheirGradient)
{
    const QColor normal(100, 100, 100), alternate(0, 93, 172), disabled(28, 28, 28);
    // Each special gradient needs both of its colours. A disabled button with only one disabled
    // colour falls through to the next choice: the alternate gradient if it is pressed and has
    // one, else the normal one.
    const ButtonCase cases[] = {
        {"normal", true, false, true, 2, normal},
        {"pressed with alternate", true, true, true, 0, alternate},
        {"pressed without alternate", true, true, false, 0, normal},
        {"disabled with both colours", false, false, true, 2, disabled},
        {"disabled with one colour", false, false, false, 1, normal},
        {"disabled and pressed, one colour", false, true, true, 1, alternate},
    };
    for (const auto& c : cases) {
        ZQSGradientButton b("Create");
        b.resize(80, 24);
        // Start and end are the same, so the gradient chosen is one flat colour and a single pixel
        // identifies it.
        b.SetStartingColor(normal);
        b.SetEndingColor(normal);
        if (c.alternate) {
            b.setAlternateStartingColor(alternate);
            b.setAlternateEndingColor(alternate);
        }
        if (c.disabledColors >= 1) b.setStartingDisabledColor(disabled);
        if (c.disabledColors >= 2) b.setEndingDisabledColor(disabled);
        b.setEnabled(c.enabled);
        b.setDown(c.down);
        const QImage img = fullPicture(b);
        // Half way down the 24 rows and a few pixels in from the left, clear of the edge lines.
        EXPECT_TRUE(near(img.pixel(4, 12), c.expected)) << c.name;
    }
}

TEST(GradientButton, DefaultsGutterEdgesAndImageFrame)
{
    ZQSGradientButton b;
    b.resize(60, 20);
    QImage img = fullPicture(b);
    // Rows 1 and 18 are the first and last inside the edge lines. The default gradient falls by
    // about 20 levels over the 20 rows, one a row, so both are near the end colours but not equal
    // to them.
    EXPECT_TRUE(near(img.pixel(30, 1), QColor::fromRgbF(0.466f, 0.466f, 0.47f), 3));
    EXPECT_TRUE(near(img.pixel(30, 18), QColor::fromRgbF(0.388f, 0.384f, 0.384f), 3));
    // Light edge: 25% toward white from the starting colour; dark edge: half the ending colour.
    EXPECT_TRUE(near(img.pixel(30, 0), QColor::fromRgbF(0.5995f, 0.5995f, 0.6025f)));
    // 0.466 + 0.25 * (1 - 0.466) = 0.5995 for the light edge in row 0; 0.388 / 2 = 0.194 for the
    // dark one in column 59.
    EXPECT_TRUE(near(img.pixel(59, 10), QColor::fromRgbF(0.194f, 0.192f, 0.192f)));

    // The gutter takes two pixels on every side. The points below touch a corner, the second
    // column from the left and from the right, and the last row.
    b.setGutterSize(2);
    b.setGutterColor(Qt::yellow);
    img = fullPicture(b);
    for (QPoint p : {QPoint(0, 0), QPoint(1, 10), QPoint(58, 10), QPoint(30, 19)})
        EXPECT_TRUE(near(img.pixel(p), Qt::yellow)) << p.x() << "," << p.y();
    // Row 2 is the first one past the gutter, so the gutter is no thicker than asked.
    EXPECT_FALSE(near(img.pixel(30, 2), Qt::yellow));
    EXPECT_EQ(b.imageRect(), QRectF(1, 2, 58, 18));
    // The offset moves the image frame only, 1 + 5 = 6, and leaves its size alone.
    b.setImageXOffset(5);
    EXPECT_EQ(b.imageRect(), QRectF(6, 2, 58, 18));
}

TEST(GradientButton, RightClickFiresWithoutPressing)
{
    ZQSGradientButton b("Go");
    b.resize(60, 20);
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    // A press and a release of the right button must count as exactly one click, and the button
    // must not be left looking pressed.
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b.isDown());
}

TEST(ProgressIndicator, BarCoversTheFilledFractionOfTheBounds)
{
    ZQSProgressIndicator bar;
    bar.resize(100, 10);
    // 50 steps over 100 pixels: each step of the value fills two pixels.
    bar.setRange(0, 50);
    const QColor background = QColor::fromRgbF(0.31f, 0.31f, 0.31f);
    const QColor orange = QColor::fromRgbF(0.95f, 0.156f, 0.0f);

    bar.setValue(0);
    QImage img = fullPicture(bar);
    // For a pixel that must not match, a wide tolerance makes the check stricter: nothing even
    // near orange may be there.
    EXPECT_FALSE(near(img.pixel(2, 5), orange, 30));
    bar.setValue(50);
    img = fullPicture(bar);
    // At the far end of a full bar the colour is slightly darker than the orange expected in the
    // middle.
    EXPECT_TRUE(near(img.pixel(98, 5), QColor::fromRgbF(0.9f, 0.148f, 0.0f), 6));
    // 25 of 50 fills up to column 50. The samples lie five pixels to either side, and the partial
    // redraw of columns 40 to 69 takes in that boundary too.
    bar.setValue(25);
    img = fullPicture(bar);
    EXPECT_TRUE(near(img.pixel(45, 5), orange, 15));
    EXPECT_TRUE(near(img.pixel(55, 5), background, 15));
    // A partial redraw is laid out on the bounds too.
    expectSameInside(img, partialPicture(bar, QRect(40, 0, 30, 10)), QRect(40, 0, 30, 10));

    bar.setRange(7, 7);  // empty range: no bar, no division by zero
    // With minimum equal to maximum there is nothing to divide by, so the fraction is defined as
    // 0.
    EXPECT_EQ(bar.filledFraction(), 0.0);
    img = fullPicture(bar);
    EXPECT_FALSE(near(img.pixel(2, 5), orange, 30));
}

TEST(GradientPopupButton, PaintsItsPicturesAndTitleColour)
{
    ZQSGradientPopupButton popup;
    popup.addItems({"Low", "High"});
    // The height comes from the control's own hint, which the next check pins at 20, so row 1 is
    // always sampled at the intended size.
    popup.resize(120, popup.sizeHint().height());
    EXPECT_EQ(popup.sizeHint().height(), 20);
    const QImage img = fullPicture(popup);
    EXPECT_TRUE(near(img.pixel(60, 1), QColor(73, 73, 73), 4));
    EXPECT_EQ(popup.interiorColor(), QColor(Qt::white)) << "enabled, it reads as its neighbours do, not greyed";
    // Disabling alone changes the title colour; no colour is set by the test.
    popup.setEnabled(false);
    EXPECT_EQ(popup.interiorColor(), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
}

TEST(DarkScroller, PartRectangles)
{
    const int minKnob = ZQSDarkScroller::minKnobHeight();
    // 23 in all, the shortest a knob may become however small its proportion.
    EXPECT_EQ(minKnob, 6 + 1 + 6 + 10);
    EXPECT_EQ(ZQSDarkScroller::scrollerWidth(), 15);
    // On a track of 200, the knob is proportion * 200 long but at least 23, and starts at value *
    // (200 - length). Third case: 2 is raised to 23, and 0.5 * 177 = 88.5 rounds to 89. Fourth: 20
    // is raised to 23, and 0.25 * 177 = 44.25 rounds to 44, so the part below starts at 67.
    const struct {
        double value, proportion;
        QRect knob, pageUp, pageDown;
    } cases[] = {
        {0.0, 0.5, QRect(0, 0, 15, 100), QRect(0, 0, 15, 0), QRect(0, 100, 15, 100)},
        {1.0, 0.5, QRect(0, 100, 15, 100), QRect(0, 0, 15, 100), QRect(0, 200, 15, 0)},
        {0.5, 0.01, QRect(0, 89, 15, minKnob), QRect(0, 0, 15, 89), QRect(0, 89 + minKnob, 15, 200 - minKnob - 89)},
        {0.25, 0.1, QRect(0, 44, 15, 23), QRect(0, 0, 15, 44), QRect(0, 67, 15, 133)},
    };
    for (const auto& c : cases) {
        DarkScrollerGeometry g{QRect(0, 0, 15, 200), c.value, c.proportion, minKnob};
        EXPECT_EQ(g.knob(), c.knob);
        EXPECT_EQ(g.pageUp(), c.pageUp);
        EXPECT_EQ(g.pageDown(), c.pageDown);
        // The slot is the whole track and the arrows take nothing, so the knob and the two page
        // parts together fill all 200 pixels.
        EXPECT_EQ(g.slot(), QRect(0, 0, 15, 200));
        EXPECT_TRUE(g.arrows().isEmpty());
    }
}

TEST(DarkScroller, VerticalBarsOnlyAndNotInTheOverlayStyle)
{
    // A widget does not own the style set on it, so the style is declared first and outlives the
    // scroll bar.
    ZQSDarkScroller dark;
    QScrollBar vertical(Qt::Vertical);
    vertical.setStyle(&dark);
    vertical.resize(15, 200);
    vertical.setRange(0, 100);
    // A page of 100 beside a range of 100 gives 100 / (100 + 100) = 0.5, so the knob is half of
    // the 200 pixels; at the top value it starts at 100.
    vertical.setPageStep(100);
    vertical.setValue(100);
    QStyleOptionSlider o;
    // initFrom fills in the general fields such as the rectangle and palette; the slider's own
    // fields have to be set by hand to match the widget.
    o.initFrom(&vertical);
    o.orientation = Qt::Vertical;
    o.minimum = 0, o.maximum = 100, o.pageStep = 100, o.sliderPosition = 100;
    EXPECT_EQ(dark.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &vertical),
              QRect(0, 100, 15, 100));
    EXPECT_TRUE(dark.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarAddLine, &vertical).isEmpty());
    EXPECT_EQ(dark.styleHint(QStyle::SH_ScrollBar_Transient, &o, &vertical, nullptr), 0);
    // The knob covers rows 100 to 199, so row 150 is the middle of the knob and row 50 the middle
    // of the bare slot.
    const QImage img = fullPicture(vertical);
    EXPECT_TRUE(near(img.pixel(7, 150), QColor(110, 110, 110)));  // knob fill
    EXPECT_TRUE(near(img.pixel(7, 50), QColor(22, 22, 22)));      // slot fill

    // From here on the answer must be the base style's own: first because the bar is horizontal,
    // then because the style was made as an overlay.
    o.orientation = Qt::Horizontal;
    o.rect = QRect(0, 0, 200, 15);
    EXPECT_EQ(dark.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, nullptr),
              dark.baseStyle()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, nullptr));
    ZQSDarkScroller overlay(true);
    o.orientation = Qt::Vertical;
    o.rect = QRect(0, 0, 15, 200);
    // The overlay form asks for bars that fade away, where the plain dark one above answered 0.
    EXPECT_EQ(overlay.styleHint(QStyle::SH_ScrollBar_Transient, &o, nullptr, nullptr), 1);
    EXPECT_EQ(overlay.subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, nullptr),
              overlay.baseStyle()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, nullptr));
}

TEST(DarkTableView, DarkRowsSelectionAndContextMenu)
{
    // Declared before the table, which uses the model without owning it.
    QStandardItemModel model(4, 2);
    ZQSDarkTableView table;
    table.setModel(&model);
    table.setAlternatingRowColors(true);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.resize(200, 200);
    // With both headers hidden, row r starts at r * h in the viewport, which the samples below
    // rely on.
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    table.selectRow(2);
    table.show();
    const QImage img = table.viewport()->grab().toImage();
    // All rows have the same height here, so that of row 0 serves for the others.
    const int h = table.rowHeight(0);
    EXPECT_TRUE(near(img.pixel(10, h / 2), QColor(20, 20, 20)));          // row 0: white 0.078
    EXPECT_TRUE(near(img.pixel(10, h + h / 2), QColor(10, 10, 10)));      // row 1: white 0.039
    EXPECT_TRUE(near(img.pixel(10, 2 * h + h / 2), QColor(72, 71, 70)));  // selected row 2
    // Two rows from the bottom is past the last of the four rows, as long as 4 * h stays below the
    // viewport's height. The empty area takes the darker of the two row colours.
    EXPECT_TRUE(near(img.pixel(10, img.height() - 2), QColor(10, 10, 10)));  // below the rows

    QMenu own, provided;
    table.setMenu(&own);
    // Two pixels into row 3. Asking for the menu also selects the row under the pointer, in
    // addition to row 2.
    EXPECT_EQ(table.menuForEvent(QPoint(10, 3 * h + 2)), &own);
    EXPECT_TRUE(table.selectionModel()->isRowSelected(3, {}));
    EXPECT_TRUE(table.selectionModel()->isRowSelected(2, {}));  // added, not replaced

    // Neither a row nor the -1 that stands for no row, so an unchanged value would show that the
    // provider was not asked.
    int askedRow = -2;
    // Refusing the selection does not withhold the menu: row 0 stays unselected, yet its menu is
    // returned.
    table.setShouldSelectRow([](int) { return false; });
    table.setMenuProvider([&](int, int row) {
        askedRow = row;
        return &provided;
    });
    // The provider takes precedence over the menu set earlier with setMenu.
    EXPECT_EQ(table.menuForEvent(QPoint(10, h / 2)), &provided);
    EXPECT_EQ(askedRow, 0);
    EXPECT_FALSE(table.selectionModel()->isRowSelected(0, {}));
    // Below the last row, given that four rows end above y = 190; the provider is still asked,
    // with -1 for the row.
    table.menuForEvent(QPoint(10, 190));
    EXPECT_EQ(askedRow, -1);
}

}  // namespace
}  // namespace qb
