/*
 * Holds a slider's images, colours and measures and draws the bar and the knob from them into a
 * painter supplied by the caller. The image setters share setImage, which clears, loads or takes
 * over an image and throws when one was wanted but is null; the spacing setters check against the
 * width the cell was made with. The look of the bar is decided at each drawing: drawBarInside uses
 * the cap and background images when they form a usable set and otherwise hands over to
 * drawGradientBar.
 */
#include "ZV_NSSliderCell.h"

#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_NSSliderException.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace qb {
namespace {

// What an image place is called for: its default resource and the reasons of its two faults.
struct ImagePlace {
    const char* defaultName;
    const char* sizeReason;
    const char* notFoundReason;
    bool sizeReasonNamesPath;  // the left images name the resource's path, not its name
};

// Text for an error reason only: a missing file reads as (null) instead of leaving a gap.
QString bundlePathFor(const char* name)
{
    const QString path = pathForImageResource(QString::fromUtf8(name));
    return path.isEmpty() ? QStringLiteral("(null)") : path;
}

std::string formatted(const char* reason, const QString& argument)
{
    return QString::fromUtf8(reason).replace(QLatin1String("%@"), argument).toStdString();
}

std::string numberReason(const char* side, float value, double bound)
{
    // A left spacing of 5 on a width of 3 reads: Left Sideboard Border Spacing: 5.000000 is not in
    // the range [-3.000000]..[+3.000000].
    char text[1000];
    std::snprintf(text, sizeof text, "%s Sideboard Border Spacing: %f is not in the range [-%f]..[+%f].", side,
                  static_cast<double>(value), bound, bound);
    return text;
}

QGradientStops stopsFrom(const QColor& start, const QColor& end)
{
    return {{0.0, start}, {1.0, end}};
}

}  // namespace

ZV_NSSliderCell::ZV_NSSliderCell(const QRectF& frame) : theCellSize_(frame.size())
{
    setBundlePaths();
    setZorviDefaultGradientSliderColors();
    // A new cell has no tick marks above it, so the offset is the one for below or right.
    barThickness_ = kZV_NSSliderMiniBarThickness;
    lineOffset_ = kZV_NSSliderMiniBarOffsetBelowOrRight;
}

ZV_NSSliderCell::ZV_NSSliderCell(const QRectF& frame, const QColor& startColor, const QColor& endColor,
                                 bool drawEndCaps, float barThickness, float lineOffset)
    : theCellSize_(frame.size()), drawEndCaps_(drawEndCaps)
{
    setZorviDefaultGradientSliderColors();
    // One invalid colour discards both, so a given colour is never paired with a default one.
    if (startColor.isValid() && endColor.isValid()) {
        startColor_ = startColor;
        endColor_ = endColor;
    } else {
        startColor_ = Qt::magenta;
        endColor_ = Qt::green;
    }
    // Zero, negative and NaN all fail the comparison and get the mini thickness.
    barThickness_ = barThickness > 0 ? barThickness : kZV_NSSliderMiniBarThickness;
    // An offset that is not above zero is chosen by shape: above-or-left for a frame taller than
    // wide, below-or-right otherwise, squares included.
    if (lineOffset > 0) lineOffset_ = lineOffset;
    else
        lineOffset_ = frame.height() > frame.width() ? kZV_NSSliderMiniBarOffsetAboveOrLeft
                                                     : kZV_NSSliderMiniBarOffsetBelowOrRight;
    theGradient_ = stopsFrom(startColor_, endColor_);
    setBundlePaths();
}

void ZV_NSSliderCell::setBundlePaths()
{
    // Copied once, while the cell is made. Default images do not use these copies; they ask for
    // the current bundle path each time, so a later setMainBundlePath still counts for them.
    kBundelPathName_ = mainBundlePath();
    kBundleResourcePathName_ = mainBundleResourcePath();
}

void ZV_NSSliderCell::setZorviDefaultGradientSliderColors()
{
    defaultStartColor_ = Qt::magenta;
    defaultEndColor_ = Qt::green;
}

namespace {

// The field is overwritten before it is checked: after a throw the old image is gone and the place
// is empty.
void setImage(QImage& field, const ZV_NSSliderImageArgument& image, const ImagePlace& place)
{
    switch (image.kind()) {
    case ZV_NSSliderImageArgument::Kind::None:
        field = QImage();
        return;
    case ZV_NSSliderImageArgument::Kind::Default: {
        const QString path = pathForImageResource(QString::fromUtf8(place.defaultName));
        // A file that exists but cannot be read as an image gives a null image too, and so the
        // same fault as a missing file.
        field = path.isEmpty() ? QImage() : QImage(path);
        if (field.isNull())
            throw ZV_NSSliderException(Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION,
                                       formatted(place.notFoundReason, QString::fromUtf8(place.defaultName)));
        return;
    }
    case ZV_NSSliderImageArgument::Kind::Image:
        // A null image from the caller is a fault, not a way to clear the place; Kind::None does
        // that. The reason names the default resource of the place, since the given image carries
        // no name.
        field = image.image();
        // A Qt image with a side of zero is a null image.
        if (field.isNull())
            throw ZV_NSSliderException(Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION,
                                       formatted(place.sizeReason, place.sizeReasonNamesPath
                                                                       ? bundlePathFor(place.defaultName)
                                                                       : QString::fromUtf8(place.defaultName)));
        return;
    }
}

}  // namespace

void ZV_NSSliderCell::setKLeftSideBoardImage(const ZV_NSSliderImageArgument& image)
{
    setImage(kLeftSideBoardImage_, image,
             {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_SIDE_BOARD_FILE, "Left Sideboard Image %@ had a size of zero.",
              "Left Sideboard Image %@ was not found.", true});
}

void ZV_NSSliderCell::setKLeftEndCapImage(const ZV_NSSliderImageArgument& image)
{
    setImage(kLeftEndCapImage_, image,
             {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_END_CAP_FILE,
              "Left Endcap Image %@ was not found or had a size of zero.", "Left Endcap Image %@ was not found.", true});
}

void ZV_NSSliderCell::setKSliderBackgroundImage(const ZV_NSSliderImageArgument& image)
{
    const char* reason = "Slider Background Image %@ was not found or had a size of zero.";
    setImage(kSliderBackgroundImage_, image,
             {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_SLIDER_BACKGROUND_IMAGE_FILE, reason, reason, false});
}

void ZV_NSSliderCell::setKRightEndCapImage(const ZV_NSSliderImageArgument& image)
{
    const char* reason = "Right endcap Image %@ was not found or had a size of zero.";
    setImage(kRightEndCapImage_, image, {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_END_CAP_FILE, reason, reason, false});
}

void ZV_NSSliderCell::setKRightSideBoardImage(const ZV_NSSliderImageArgument& image)
{
    const char* reason = "Right Sideboard Image %@ was not found or had a size of zero.";
    setImage(kRightSideBoardImage_, image,
             {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_SIDE_BOARD_FILE, reason, reason, false});
}

void ZV_NSSliderCell::setKKnobImage(const ZV_NSSliderImageArgument& image)
{
    const char* reason = "knob Image %@ was not found or had a size of zero.";
    setImage(kKnobImage_, image, {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_KNOB_IMAGE_FILE, reason, reason, false});
}

void ZV_NSSliderCell::setKLeftSideboardBorderSpacing(float spacing)
{
    const double width = theCellSize_.width();
    // As a negated comparison this also throws for a NaN spacing. The limit itself is allowed, for
    // a width of 3 both 3 and -3, and a refused value leaves the old spacing in place.
    if (!(width >= std::fabs(static_cast<double>(spacing))))
        throw ZV_NSSliderException(Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION, numberReason("Left", spacing, width));
    kLeftSideboardBorderSpacing_ = spacing;
}

void ZV_NSSliderCell::setKRightSideboardBorderSpacing(float spacing)
{
    const double width = theCellSize_.width();
    if (!(width >= std::fabs(static_cast<double>(spacing))))
        throw ZV_NSSliderException(Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION, numberReason("Right", spacing, width));
    kRightSideboardBorderSpacing_ = spacing;
}

float ZV_NSSliderCell::leftSideboardImageOriginX() const
{
    // The width of the left board, 0 without one. ZV_NSSlider::drawSideboards subtracts it from
    // the frame's left edge to find where the board starts.
    return static_cast<float>(kLeftSideBoardImage_.width());
}

float ZV_NSSliderCell::rightSideboardImageOriginX() const
{
    // Lays the parts end to end: widths of 16, 5, 100 and 5 with spacings of 3 and 3 give 132.
    return static_cast<float>(kLeftSideBoardImage_.width() + kLeftEndCapImage_.width() +
                              kSliderBackgroundImage_.width() + kRightEndCapImage_.width()) +
           kLeftSideboardBorderSpacing_ + kRightSideboardBorderSpacing_;
}

bool ZV_NSSliderCell::drawKnob(QPainter& painter, const QRectF& knobRect) const
{
    if (kKnobImage_.isNull()) return false;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Stretches the image to fill knobRect; its proportions are not kept.
    painter.drawImage(knobRect, kKnobImage_);
    return true;
}

void ZV_NSSliderCell::drawBarInside(QPainter& painter, const QRectF& trackRect) const
{
    const double x = trackRect.x(), y = trackRect.y(), w = trackRect.width(), h = trackRect.height();
    const double backgroundHeight = kSliderBackgroundImage_.isNull() ? 0 : kSliderBackgroundImage_.height();
    // Centres the background's height in the track: 10 in 21 leaves 11, and half of that, 5.5,
    // rounds to 6. An image taller than the track gets a negative offset and sticks out on both
    // sides.
    const QRectF band(x, y + std::round((h - backgroundHeight) * 0.5), w, backgroundHeight);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const bool leftCap = !kLeftEndCapImage_.isNull(), rightCap = !kRightEndCapImage_.isNull();
    if (leftCap && rightCap && !kSliderBackgroundImage_.isNull()) {
        // Three parts, left to right: the caps keep their widths, the background fills between.
        const double leftWidth = std::min<double>(kLeftEndCapImage_.width(), w);
        // The left cap is served first: on a track 20 wide, two caps of 12 get 12 and 8 and the
        // background gets nothing, so the widths never add up to more than the track.
        const double rightWidth = std::min<double>(kRightEndCapImage_.width(), w - leftWidth);
        painter.drawImage(QRectF(band.x(), band.y(), leftWidth, band.height()), kLeftEndCapImage_);
        painter.drawImage(QRectF(band.x() + leftWidth, band.y(), w - leftWidth - rightWidth, band.height()),
                          kSliderBackgroundImage_);
        painter.drawImage(QRectF(band.right() - rightWidth, band.y(), rightWidth, band.height()), kRightEndCapImage_);
    } else if (!kSliderBackgroundImage_.isNull() && !leftCap && !rightCap) {
        painter.drawImage(band, kSliderBackgroundImage_);
    } else {
        // Also reached when only one cap is set, or caps without a background: an incomplete set
        // is left out entirely.
        drawGradientBar(painter, trackRect);
    }
    painter.restore();
}

void ZV_NSSliderCell::drawGradientBar(QPainter& painter, const QRectF& trackRect) const
{
    const double x = trackRect.x(), y = trackRect.y(), w = trackRect.width(), h = trackRect.height();
    const double t = barThickness_, l = lineOffset_, half = t * 0.5;
    const double e = y < 0 ? 0 : y;
    const bool vertical = h > w;
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);

    if (drawEndCaps_ && startColor_.isValid() && endColor_.isValid()) {
        const QRectF startOval = vertical ? QRectF(x + l, e + h - w, t, t) : QRectF(x + half - h * 0.5, e + l, t, t);
        const QRectF endOval = vertical ? QRectF(x + l, 0, t, t) : QRectF(x + w - half, e + l, t, t);
        painter.setBrush(startColor_);
        painter.drawEllipse(startOval);
        painter.setBrush(endColor_);
        painter.drawEllipse(endOval);
    }
    // Without stops there is no bar, though the caps above may already be drawn.
    if (!theGradient_) return;

    QRectF bar;
    QLinearGradient gradient;
    if (vertical) {
        // A fixed length; the widget clips what lies beyond it. The start colour is at the bottom.
        bar = QRectF(x + l, drawEndCaps_ ? e + half : e, t, 300);
        gradient = QLinearGradient(bar.bottomLeft(), bar.topLeft());
    } else {
        if (drawEndCaps_) {
            // An odd height adds 1 to the caps. With a width of 200, a height of 21 and a
            // thickness of 4, caps is 5 and the bar is 200 - 2.5 - 2 = 195.5 long, starting 2 in.
            const double caps = t + (std::fmod(std::trunc(h), 2.0) != 0 ? 1 : 0);
            bar = QRectF(x + half, e + l, w - caps * 0.5 - half, t);
        } else {
            bar = QRectF(x, e + l, w, t);
        }
        // The colours are spread over the bar itself, not the track, so both ends show their pure
        // colour whatever the caps take away.
        gradient = QLinearGradient(bar.topLeft(), bar.topRight());
    }
    gradient.setStops(*theGradient_);
    painter.fillRect(bar, gradient);
}

}  // namespace qb
