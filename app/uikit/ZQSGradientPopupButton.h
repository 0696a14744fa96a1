#pragma once
// The dark pop-up button: a bezel of three pictures (left cap, stretched fill, right cap; a
// pressed set while the list is open or the mouse is down) with its title in white, or
// darker grey when disabled, in "PFDinTextPro-Medium" 11. Always the small size.

#include <QComboBox>
#include <QImage>
#include <QPainter>

namespace qb {

class ZQSGradientPopupButton : public QComboBox {
    Q_OBJECT
public:
    explicit ZQSGradientPopupButton(QWidget* parent = nullptr);

    QColor interiorColor() const;
    QRect titleRect() const;
    QRect imageRect() const;
    bool isPressed() const { return pressed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// Left cap, fill stretched over what remains, right cap, across `rect` at the fill's height.
void drawThreePartHorizontal(QPainter& painter, const QRectF& rect, const QImage& left, const QImage& fill,
                             const QImage& right);

}  // namespace qb
