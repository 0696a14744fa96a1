#pragma once
// The gradient slider control: a slider that paints its bar and knob with its own cell (images,
// or a colour gradient with round end caps) and can place two side-board images beside itself
// in its content view. Until it has its own cell it paints as a standard slider.
//
// Frames are in the content view's coordinates. The image constructors raise
// ZV_NSSliderException for a frame that is not positive (or not finite), and let the cell's
// image and spacing faults through.

#include "app/utilities/ZV_NSSliderCell.h"
#include "app/utilities/ZV_NSSliderNotifications.h"

#include <QColor>
#include <QRectF>

#include <memory>
#include <utility>

namespace qb {

class ZV_NSSlider : public ZV_NSSliderNotifications {
    Q_OBJECT
public:
    // A slider with the standard look, as laid out in a form; give it a gradient with
    // initializeSliderCellWithStartingColor.
    explicit ZV_NSSlider(QWidget* parent = nullptr);
    // All six default images and border spacings of 1.
    ZV_NSSlider(const QRectF& frame, QWidget* contentView);
    // A gradient bar of the mini size with the given side boards and knob, spacings of 3.
    ZV_NSSlider(const QRectF& frame, QWidget* contentView, const ZV_NSSliderImageArgument& imageLeftSideboard,
                const ZV_NSSliderImageArgument& imageRightSideboard, const ZV_NSSliderImageArgument& imageKnob,
                bool drawEndCaps, const QColor& startingColor, const QColor& endingColor);
    // A bar of three images (or a background alone) with side boards and knob.
    ZV_NSSlider(const QRectF& frame, QWidget* contentView, const ZV_NSSliderImageArgument& imageLeftSideboard,
                const ZV_NSSliderImageArgument& imageLeftEndCap, const ZV_NSSliderImageArgument& imageSliderBackground,
                const ZV_NSSliderImageArgument& imageRightEndCap, const ZV_NSSliderImageArgument& imageRightSideboard,
                const ZV_NSSliderImageArgument& imageKnob, float leftSideboardBorderSpacing,
                float rightSideboardBorderSpacing);
    ~ZV_NSSlider() override;

    // Gives a standard slider its gradient cell once; bar thickness and offset follow the
    // control size and the tick position (barGeometry). Later calls change nothing.
    void initializeSliderCellWithStartingColor(const QColor& startingColor, const QColor& endingColor,
                                               bool drawEndCaps);
    // The same; the thickness comes from the same table, the argument is not used.
    void initializeSliderCellFromIbWithBarThickness(float barThickness, const QColor& startingColor,
                                                    const QColor& endingColor, bool drawEndCaps);

    void createSliderCell(const QRectF& frame);
    void createSliderCell(const QRectF& frame, const QColor& startingColor, const QColor& endingColor,
                          bool drawEndCaps, QWidget* contentView, float barThickness, float lineOffset);
    // Installs the made cell, asks for the six default images and spacings of 1.
    void setAllValuesAsDefaults();
    // Adds the side-board images as labels to the content view, beside the frame.
    void drawSideboards(const QRectF& frame, QWidget* contentView);

    QSizeF leftSideboardImageSize() const;
    QSizeF rightSideboardImageSize() const;
    QImage leftSideboardImage() const;
    QImage rightSideboardImage() const;

    // The made cell (null until one is made) and whether it paints the slider.
    ZV_NSSliderCell* sliderCell() const { return sliderCell_.get(); }
    void setSliderCell(std::unique_ptr<ZV_NSSliderCell> cell);
    bool hasOwnCell() const { return cellInstalled_; }
    const QRectF& knobRect() const { return knobRect_; }
    void setKnobRect(const QRectF& r) { knobRect_ = r; }

    // 0 regular, 1 small (Qt::WA_MacSmallSize), 2 mini (Qt::WA_MacMiniSize).
    int controlSize() const;
    // Bar thickness and line offset for a control size and tick position.
    static std::pair<float, float> barGeometry(int controlSize, TickPosition tickPosition);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeAt(const QRectF& frame);
    void installCell();

    std::unique_ptr<ZV_NSSliderCell> sliderCell_;
    bool cellInstalled_ = false;
    QRectF knobRect_;
};

}  // namespace qb
