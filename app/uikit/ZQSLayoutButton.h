#pragma once
// A large tile button: the gradient button with a second text. The title and a short
// description are drawn at fixed places of the tile (frames in the button's coordinates);
// without a description, or with a description frame of no area, the title sits where any
// gradient button puts it.

#include "app/uikit/ZQSGradientButton.h"

#include <QRectF>

namespace qb {

class ZQSLayoutButton : public ZQSGradientButton {
    Q_OBJECT
public:
    explicit ZQSLayoutButton(QWidget* parent = nullptr);
    explicit ZQSLayoutButton(const QString& title, QWidget* parent = nullptr);

    QRectF titleFrame() const { return titleFrame_; }
    QRectF descriptionFrame() const { return descriptionFrame_; }
    // Empty text: no description.
    const StyledText& descriptionText() const { return descriptionText_; }

    void setTitleFrame(const QRectF& frame) { titleFrame_ = frame; update(); }
    void setDescriptionFrame(const QRectF& frame) { descriptionFrame_ = frame; update(); }
    void setDescriptionText(const StyledText& text) { descriptionText_ = text; update(); }

protected:
    QRectF drawTitle(QPainter& painter, const StyledText& title, const QColor& fallbackColor,
                     const QRectF& frame) override;

private:
    QRectF titleFrame_;
    QRectF descriptionFrame_;
    StyledText descriptionText_;
};

}  // namespace qb
