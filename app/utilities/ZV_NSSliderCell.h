#pragma once
// The painter of a gradient slider: it draws the bar from three images (end caps and
// background), from a background image alone, or as a colour gradient with round end caps, and
// the knob from an image when it has one. It also holds the two side-board images the slider
// places beside itself. Geometry is in points, y growing downwards as in the widget.

#include "app/utilities/ZV_NSSliderConstants.h"

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace qb {

class ZV_NSSliderCell {
public:
    // A cell for images: default colours only, no gradient, the mini bar geometry.
    explicit ZV_NSSliderCell(const QRectF& frame);
    // A gradient cell. Invalid colours give magenta to green; a thickness ≤ 0 gives 3; an offset
    // ≤ 0 gives 11 for a frame taller than wide, else 1.
    ZV_NSSliderCell(const QRectF& frame, const QColor& startColor, const QColor& endColor, bool drawEndCaps,
                    float barThickness, float lineOffset);

    // The image setters raise ZV_NSSliderException when the image is empty or the default
    // cannot be read; the field keeps what was given.
    void setKLeftSideBoardImage(const ZV_NSSliderImageArgument& image);
    void setKLeftEndCapImage(const ZV_NSSliderImageArgument& image);
    void setKSliderBackgroundImage(const ZV_NSSliderImageArgument& image);
    void setKRightEndCapImage(const ZV_NSSliderImageArgument& image);
    void setKRightSideBoardImage(const ZV_NSSliderImageArgument& image);
    void setKKnobImage(const ZV_NSSliderImageArgument& image);
    // Spacings are refused (ZV_NSSliderException) beyond the cell size's width either way.
    void setKLeftSideboardBorderSpacing(float spacing);
    void setKRightSideboardBorderSpacing(float spacing);

    void setZorviDefaultGradientSliderColors();
    void setupDefaultImages() { setZorviDefaultGradientSliderColors(); }

    QSizeF leftSideboardImageSize() const { return QSizeF(kLeftSideBoardImage_.size()); }
    QSizeF rightSideboardImageSize() const { return QSizeF(kRightSideBoardImage_.size()); }
    const QImage& leftSideboardImage() const { return kLeftSideBoardImage_; }
    const QImage& rightSideboardImage() const { return kRightSideBoardImage_; }
    // The left board's width; and the widths of the left board, the end caps and the background
    // with both border spacings (an absent image counts 0).
    float leftSideboardImageOriginX() const;
    float rightSideboardImageOriginX() const;

    // Draws the knob image into the rectangle; false when there is none, so the style's knob
    // is drawn instead.
    bool drawKnob(QPainter& painter, const QRectF& knobRect) const;
    void drawBarInside(QPainter& painter, const QRectF& trackRect) const;

    const QImage& kKnobImage() const { return kKnobImage_; }
    const QImage& kLeftEndCapImage() const { return kLeftEndCapImage_; }
    const QImage& kRightEndCapImage() const { return kRightEndCapImage_; }
    const QImage& kSliderBackgroundImage() const { return kSliderBackgroundImage_; }
    const QImage& kLeftSideBoardImage() const { return kLeftSideBoardImage_; }
    const QImage& kRightSideBoardImage() const { return kRightSideBoardImage_; }
    float kLeftSideboardBorderSpacing() const { return kLeftSideboardBorderSpacing_; }
    float kRightSideboardBorderSpacing() const { return kRightSideboardBorderSpacing_; }

    float lineOffset() const { return lineOffset_; }
    void setLineOffset(float v) { lineOffset_ = v; }
    float barThickness() const { return barThickness_; }
    void setBarThickness(float v) { barThickness_ = v; }
    const QColor& ZORVI_DEFAULT_SLIDER_START_COLOR() const { return defaultStartColor_; }
    void setZORVI_DEFAULT_SLIDER_START_COLOR(const QColor& c) { defaultStartColor_ = c; }
    const QColor& ZORVI_DEFAULT_SLIDER_END_COLOR() const { return defaultEndColor_; }
    void setZORVI_DEFAULT_SLIDER_END_COLOR(const QColor& c) { defaultEndColor_ = c; }
    const QRectF& knobRect() const { return knobRect_; }
    void setKnobRect(const QRectF& r) { knobRect_ = r; }
    const QString& kBundelPathName() const { return kBundelPathName_; }
    void setKBundelPathName(const QString& s) { kBundelPathName_ = s; }
    const QString& kBundleResourcePathName() const { return kBundleResourcePathName_; }
    void setKBundleResourcePathName(const QString& s) { kBundleResourcePathName_ = s; }
    const QSizeF& theCellSize() const { return theCellSize_; }
    void setTheCellSize(const QSizeF& s) { theCellSize_ = s; }
    // Colour stops from start to end; absent for a cell made for images.
    const std::optional<QGradientStops>& theGradient() const { return theGradient_; }
    void setTheGradient(std::optional<QGradientStops> g) { theGradient_ = std::move(g); }
    const QColor& startColor() const { return startColor_; }
    void setStartColor(const QColor& c) { startColor_ = c; }
    const QColor& endColor() const { return endColor_; }
    void setEndColor(const QColor& c) { endColor_ = c; }
    bool drawEndCaps() const { return drawEndCaps_; }
    void setDrawEndCaps(bool v) { drawEndCaps_ = v; }

private:
    void setBundlePaths();
    void drawGradientBar(QPainter& painter, const QRectF& trackRect) const;

    float lineOffset_ = kZV_NSSliderMiniBarOffsetBelowOrRight;
    float barThickness_ = kZV_NSSliderMiniBarThickness;
    QColor defaultStartColor_;
    QColor defaultEndColor_;
    QImage kKnobImage_;
    QImage kLeftEndCapImage_;
    QImage kRightEndCapImage_;
    QImage kSliderBackgroundImage_;
    QImage kLeftSideBoardImage_;
    QImage kRightSideBoardImage_;
    QRectF knobRect_;
    float kLeftSideboardBorderSpacing_ = 0;
    float kRightSideboardBorderSpacing_ = 0;
    QString kBundelPathName_;
    QString kBundleResourcePathName_;
    QSizeF theCellSize_;
    std::optional<QGradientStops> theGradient_;
    QColor startColor_;
    QColor endColor_;
    bool drawEndCaps_ = true;
};

}  // namespace qb
