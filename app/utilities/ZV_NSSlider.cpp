/*
 * Paints a slider whose bar and knob come from a separate cell object, and places the cell's two
 * side-board images beside it. Making a cell and installing it are separate steps: paintEvent uses
 * the cell only once installCell has set cellInstalled_, and keeps to the standard look until
 * then. The constructors that take a frame check it, place the widget, make and install the cell,
 * fill in images and spacings, and last add the side boards, which need the images.
 */
#include "ZV_NSSlider.h"

#include "app/utilities/ZV_NSSliderException.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>

#include <cmath>
#include <cstdio>

namespace qb {
namespace {

// Past this a frame cannot be a widget's geometry.
constexpr double kLargestCoordinate = 1 << 24;

bool representable(const QRectF& frame)
{
    // NaN and infinity fail isfinite; the bound of 16777216 keeps the rounding to whole
    // coordinates in placeAt within an int.
    for (const double v : {frame.x(), frame.y(), frame.width(), frame.height()})
        if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate) return false;
    return true;
}

[[noreturn]] void raiseInvalidFrame(const QRectF& frame)
{
    // The largest double prints with 309 digits before the point, so two of them with their six
    // decimals and the text still fit in 800 characters.
    char reason[800];
    std::snprintf(reason, sizeof reason, "Frames value must be > 0.0 found (width,height): [%f,%f]", frame.width(),
                  frame.height());
    throw ZV_NSSliderException(ZV_NSSlider_INVALID_FRAME_EXCEPTION, reason);
}

void checkPositiveFrame(const QRectF& frame)
{
    if (!representable(frame) || !(frame.width() > 0 && frame.height() > 0)) raiseInvalidFrame(frame);
}

}  // namespace

ZV_NSSlider::ZV_NSSlider(QWidget* parent) : ZV_NSSliderNotifications(parent) {}

ZV_NSSlider::ZV_NSSlider(const QRectF& frame, QWidget* contentView) : ZV_NSSliderNotifications(contentView)
{
    // Unlike the image constructors, this one lets a zero or negative size pass here; a frame
    // narrower than the default spacings then fails in the cell instead.
    if (!representable(frame)) raiseInvalidFrame(frame);
    placeAt(frame);
    createSliderCell(frame);
    setAllValuesAsDefaults();
    drawSideboards(frame, contentView);
}

ZV_NSSlider::ZV_NSSlider(const QRectF& frame, QWidget* contentView, const ZV_NSSliderImageArgument& imageLeftSideboard,
                         const ZV_NSSliderImageArgument& imageRightSideboard,
                         const ZV_NSSliderImageArgument& imageKnob, bool drawEndCaps, const QColor& startingColor,
                         const QColor& endingColor)
    : ZV_NSSliderNotifications(contentView)
{
    checkPositiveFrame(frame);
    placeAt(frame);
    createSliderCell(frame, startingColor, endingColor, drawEndCaps, contentView, kZV_NSSliderMiniBarThickness,
                     kZV_NSSliderMiniBarOffsetAboveOrLeft);
    installCell();
    // From here on a setter may throw. The side boards come last, so a failed construction leaves
    // no labels behind in contentView.
    sliderCell_->setKLeftSideBoardImage(imageLeftSideboard);
    sliderCell_->setKRightSideBoardImage(imageRightSideboard);
    sliderCell_->setKKnobImage(imageKnob);
    // Needs a frame at least 3 wide, or the cell throws.
    sliderCell_->setKLeftSideboardBorderSpacing(3.0f);
    sliderCell_->setKRightSideboardBorderSpacing(3.0f);
    drawSideboards(frame, contentView);
}

ZV_NSSlider::ZV_NSSlider(const QRectF& frame, QWidget* contentView, const ZV_NSSliderImageArgument& imageLeftSideboard,
                         const ZV_NSSliderImageArgument& imageLeftEndCap,
                         const ZV_NSSliderImageArgument& imageSliderBackground,
                         const ZV_NSSliderImageArgument& imageRightEndCap,
                         const ZV_NSSliderImageArgument& imageRightSideboard,
                         const ZV_NSSliderImageArgument& imageKnob, float leftSideboardBorderSpacing,
                         float rightSideboardBorderSpacing)
    : ZV_NSSliderNotifications(contentView)
{
    checkPositiveFrame(frame);
    placeAt(frame);
    createSliderCell(frame);
    installCell();
    sliderCell_->setKLeftSideBoardImage(imageLeftSideboard);
    sliderCell_->setKLeftEndCapImage(imageLeftEndCap);
    sliderCell_->setKSliderBackgroundImage(imageSliderBackground);
    sliderCell_->setKRightEndCapImage(imageRightEndCap);
    sliderCell_->setKRightSideBoardImage(imageRightSideboard);
    sliderCell_->setKKnobImage(imageKnob);
    sliderCell_->setKLeftSideboardBorderSpacing(leftSideboardBorderSpacing);
    sliderCell_->setKRightSideboardBorderSpacing(rightSideboardBorderSpacing);
    drawSideboards(frame, contentView);
}

ZV_NSSlider::~ZV_NSSlider() = default;

void ZV_NSSlider::placeAt(const QRectF& frame)
{
    // A square frame counts as horizontal, as it does in the cell's gradient bar.
    setOrientation(frame.height() > frame.width() ? Qt::Vertical : Qt::Horizontal);
    setGeometry(frame.toRect());
}

void ZV_NSSlider::installCell()
{
    // update() only queues a repaint, so images set after this in the same call are in place
    // before the cell is first painted.
    cellInstalled_ = sliderCell_ != nullptr;
    update();
}

int ZV_NSSlider::controlSize() const
{
    // Mini is tested first and wins when both attributes are set.
    if (testAttribute(Qt::WA_MacMiniSize)) return 2;
    if (testAttribute(Qt::WA_MacSmallSize)) return 1;
    return 0;
}

std::pair<float, float> ZV_NSSlider::barGeometry(int controlSize, TickPosition tickPosition)
{
    // Ticks below, on both sides or absent all take the below-or-right offset.
    const bool above = tickPosition == TicksAbove;  // also TicksLeft
    switch (controlSize) {
    case 0:
        return {kZV_NSSliderRegularBarThickness,
                above ? kZV_NSSliderRegularBarOffsetAboveOrLeft : kZV_NSSliderRegularBarOffsetBelowOrRight};
    case 1:
        return {kZV_NSSliderSmallBarThickness,
                above ? kZV_NSSliderSmallBarOffsetAboveOrLeft : kZV_NSSliderSmallBarOffsetBelowOrRight};
    default:
        return {kZV_NSSliderMiniBarThickness,
                above ? kZV_NSSliderMiniBarOffsetAboveOrLeft : kZV_NSSliderMiniBarOffsetBelowOrRight};
    }
}

void ZV_NSSlider::initializeSliderCellWithStartingColor(const QColor& startingColor, const QColor& endingColor,
                                                        bool drawEndCaps)
{
    // A cell that was made but not installed does not stop this; it is replaced below.
    if (cellInstalled_) return;
    const auto [thickness, offset] = barGeometry(controlSize(), tickPosition());
    createSliderCell(QRectF(geometry()), startingColor, endingColor, drawEndCaps, window(), thickness, offset);
    if (!sliderCell_) return;
    sliderCell_->setBarThickness(thickness);
    sliderCell_->setLineOffset(offset);
    // The spacings throw on a widget narrower than they are. Installing comes after them, so the
    // slider then keeps its standard look and a later call can try again.
    sliderCell_->setKLeftSideboardBorderSpacing(kZV_NSSliderDefaultBorderSpacing);
    sliderCell_->setKRightSideboardBorderSpacing(kZV_NSSliderDefaultBorderSpacing);
    installCell();
}

void ZV_NSSlider::initializeSliderCellFromIbWithBarThickness(float, const QColor& startingColor,
                                                            const QColor& endingColor, bool drawEndCaps)
{
    initializeSliderCellWithStartingColor(startingColor, endingColor, drawEndCaps);
}

void ZV_NSSlider::createSliderCell(const QRectF& frame)
{
    sliderCell_ = std::make_unique<ZV_NSSliderCell>(frame);
}

void ZV_NSSlider::createSliderCell(const QRectF& frame, const QColor& startingColor, const QColor& endingColor,
                                   bool drawEndCaps, QWidget*, float barThickness, float lineOffset)
{
    sliderCell_ = std::make_unique<ZV_NSSliderCell>(frame, startingColor, endingColor, drawEndCaps, barThickness,
                                                    lineOffset);
}

void ZV_NSSlider::setAllValuesAsDefaults()
{
    // Without a made cell this only leaves the slider in its standard look.
    installCell();
    if (!sliderCell_) return;
    sliderCell_->setKLeftSideBoardImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKLeftEndCapImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKSliderBackgroundImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKRightEndCapImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKRightSideBoardImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKKnobImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE);
    sliderCell_->setKLeftSideboardBorderSpacing(kZV_NSSliderDefaultBorderSpacing);
    sliderCell_->setKRightSideboardBorderSpacing(kZV_NSSliderDefaultBorderSpacing);
}

void ZV_NSSlider::drawSideboards(const QRectF& frame, QWidget* contentView)
{
    if (!sliderCell_ || !contentView) return;
    // The content view owns the labels, so they outlive the slider if it is deleted first, and
    // each call adds new ones at the place worked out then.
    auto addBoard = [contentView](const QImage& image, double x, double y) {
        auto* board = new QLabel(contentView);
        board->setPixmap(QPixmap::fromImage(image));
        board->setGeometry(QRectF(x, y, image.width(), image.height()).toRect());
        board->show();
    };
    // With the frame at x 100 and 200 wide, a left board 16 wide starts at 100 - 16 - 2 = 82; a
    // right board with a spacing of 3 starts at 303, whatever its width.
    if (!sliderCell_->leftSideboardImage().isNull())
        addBoard(sliderCell_->leftSideboardImage(), frame.x() - sliderCell_->leftSideboardImageOriginX() - 2,
                 frame.y());
    // Just right of the slider's own frame, so that it moves with the slider and never covers
    // its bar, whatever the bar is drawn from.
    if (!sliderCell_->rightSideboardImage().isNull())
        addBoard(sliderCell_->rightSideboardImage(),
                 frame.x() + frame.width() + sliderCell_->kRightSideboardBorderSpacing(), frame.y());
}

QSizeF ZV_NSSlider::leftSideboardImageSize() const
{
    return sliderCell_ ? sliderCell_->leftSideboardImageSize() : QSizeF();
}

QSizeF ZV_NSSlider::rightSideboardImageSize() const
{
    return sliderCell_ ? sliderCell_->rightSideboardImageSize() : QSizeF();
}

QImage ZV_NSSlider::leftSideboardImage() const
{
    return sliderCell_ ? sliderCell_->leftSideboardImage() : QImage();
}

QImage ZV_NSSlider::rightSideboardImage() const
{
    return sliderCell_ ? sliderCell_->rightSideboardImage() : QImage();
}

void ZV_NSSlider::setSliderCell(std::unique_ptr<ZV_NSSliderCell> cell)
{
    // Takes over the new cell and deletes the old one. The new cell is not installed by this: it
    // paints the slider only if one was installed before.
    sliderCell_ = std::move(cell);
    if (!sliderCell_) cellInstalled_ = false;
    update();
}

void ZV_NSSlider::paintEvent(QPaintEvent* event)
{
    if (!cellInstalled_ || !sliderCell_) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Painted from back to front: bar, tick marks, knob, focus frame, so the knob stays on top of
    // the ticks.
    sliderCell_->drawBarInside(painter, QRectF(rect()));
    if (tickPosition() != NoTicks) {
        option.subControls = QStyle::SC_SliderTickmarks;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
    // Taken from the style on every paint with the own cell, so a rectangle given to setKnobRect
    // lasts only until the next one. Using the style's handle keeps the picture where QSlider
    // tests for a press.
    knobRect_ = QRectF(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this));
    sliderCell_->setKnobRect(knobRect_);
    // False means the cell has no knob image, and the style's handle is drawn in its place.
    if (!sliderCell_->drawKnob(painter, knobRect_)) {
        option.subControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
    // The cell draws no focus of its own: the style's frame shows that the arrows move this one.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace qb
