#pragma once
// The application's button: a gradient bezel with a light top-left edge, a dark bottom-right
// edge and an optional gutter border; pressed, checked and disabled states may have gradients
// of their own. A right click fires the button like a left click, without highlighting.

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QColor>
#include <QPainter>
#include <QPushButton>

namespace qb {

class ZQSGradientButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor startingButtonColor READ startingButtonColor WRITE setStartingButtonColor)
    Q_PROPERTY(QColor endingButtonColor READ endingButtonColor WRITE setEndingButtonColor)
    Q_PROPERTY(QColor alternateStartingButtonColor READ alternateStartingButtonColor WRITE setAlternateStartingColor)
    Q_PROPERTY(QColor alternateEndingButtonColor READ alternateEndingButtonColor WRITE setAlternateEndingColor)
    Q_PROPERTY(QColor startingDisabledColor READ startingDisabledColor WRITE setStartingDisabledColor)
    Q_PROPERTY(QColor endingDisabledColor READ endingDisabledColor WRITE setEndingDisabledColor)
    Q_PROPERTY(QColor disabledTextColor READ disabledTextColor WRITE setDisabledTextColor)
    Q_PROPERTY(QColor gutterColor READ gutterColor WRITE setGutterColor)
    Q_PROPERTY(float imageXOffset READ imageXOffset WRITE setImageXOffset)
    Q_PROPERTY(float gutterSize READ gutterSize WRITE setGutterSize)
public:
    explicit ZQSGradientButton(QWidget* parent = nullptr);
    explicit ZQSGradientButton(const QString& title, QWidget* parent = nullptr);

    // An invalid QColor stands for "not set".
    QColor startingButtonColor() const { return startingButtonColor_; }
    QColor endingButtonColor() const { return endingButtonColor_; }
    QColor alternateStartingButtonColor() const { return alternateStartingButtonColor_; }
    QColor alternateEndingButtonColor() const { return alternateEndingButtonColor_; }
    QColor startingDisabledColor() const { return startingDisabledColor_; }
    QColor endingDisabledColor() const { return endingDisabledColor_; }
    QColor disabledTextColor() const { return disabledTextColor_; }
    QColor gutterColor() const { return gutterColor_; }
    float imageXOffset() const { return imageXOffset_; }
    float gutterSize() const { return gutterSize_; }

    void setStartingButtonColor(const QColor& c) { startingButtonColor_ = c; update(); }
    void setEndingButtonColor(const QColor& c) { endingButtonColor_ = c; update(); }
    void SetStartingColor(const QColor& c) { setStartingButtonColor(c); }
    void SetEndingColor(const QColor& c) { setEndingButtonColor(c); }
    void setAlternateStartingColor(const QColor& c) { alternateStartingButtonColor_ = c; update(); }
    void setAlternateEndingColor(const QColor& c) { alternateEndingButtonColor_ = c; update(); }
    void setStartingDisabledColor(const QColor& c) { startingDisabledColor_ = c; update(); }
    void setEndingDisabledColor(const QColor& c) { endingDisabledColor_ = c; update(); }
    void setDisabledTextColor(const QColor& c) { disabledTextColor_ = c; update(); }
    void setGutterColor(const QColor& c) { gutterColor_ = c; update(); }
    void setImageXOffset(float v) { imageXOffset_ = v; update(); }
    void setGutterSize(float v) { gutterSize_ = v; update(); }

    // Where the icon is drawn: the bounds inset by half the gutter, moved right by the image
    // offset and down by half the gutter.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Draws the title, already coloured for the button's state, into `frame` (the bounds less
    // a small margin); answers where it drew. Buttons that place their texts themselves override it.
    virtual QRectF drawTitle(QPainter& painter, const StyledText& title, const QColor& fallbackColor,
                             const QRectF& frame);

private:
    QColor startingButtonColor_ = QColor::fromRgbF(0.466f, 0.466f, 0.47f);
    QColor endingButtonColor_ = QColor::fromRgbF(0.388f, 0.384f, 0.384f);
    QColor alternateStartingButtonColor_;
    QColor alternateEndingButtonColor_;
    QColor startingDisabledColor_;
    QColor endingDisabledColor_;
    QColor disabledTextColor_;
    QColor gutterColor_ = QColor(Qt::black);
    float imageXOffset_ = 0;
    float gutterSize_ = 0;
};

// Draws a styled text's runs into `rect` with the given alignment (one line, or wrapped).
void drawStyledText(QPainter& painter, const QRectF& rect, const StyledText& text, const QColor& fallbackColor,
                    const QFont& fallbackFont);

}  // namespace qb
