/*
 * Draws a closed combo box from three-part pictures, with the current item's icon and a shortened
 * title on top. One flag selects the normal or pressed set; mouse presses and the popup's opening
 * and closing change it, and painting reads it. The icon and title positions follow from the cap
 * pictures' widths, so new pictures move the contents too. The popup list itself is left to
 * QComboBox.
 */
#include "app/uikit/ZQSGradientPopupButton.h"

#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace qb {
namespace {

struct PopupPictures {
    QImage fill[2], left[2], right[2];  // [0] normal, [1] pressed
    // White as the labels beside it: a lighter grey read as greyed out next to them.
    QColor enabled = QColor(Qt::white);
    QColor disabled = QColor::fromRgbF(0.4f, 0.4f, 0.4f);
};

// Loaded once per process and kept.
const PopupPictures& pictures()
{
    static const PopupPictures p = [] {
        PopupPictures r;
        // The order fixes the index: N fills slot 0 and P slot 1, as painting expects.
        const char* states[] = {"N", "P"};
        for (int i = 0; i < 2; ++i) {
            r.fill[i] = QImage(QStringLiteral(":/uikit/DarkPopupFill%1.png").arg(states[i]));
            r.left[i] = QImage(QStringLiteral(":/uikit/DarkPopupLeft%1.png").arg(states[i]));
            r.right[i] = QImage(QStringLiteral(":/uikit/DarkPopupRight%1.png").arg(states[i]));
        }
        return r;
    }();
    return p;
}

}  // namespace

// The height comes from the fill picture, not from the rectangle, so a taller rectangle stays bare
// below. Only the middle is stretched, and only across.
void drawThreePartHorizontal(QPainter& painter, const QRectF& rect, const QImage& left, const QImage& fill,
                             const QImage& right)
{
    const qreal h = fill.isNull() ? rect.height() : fill.height();
    const qreal lw = left.width(), rw = right.width();
    if (!left.isNull()) painter.drawImage(QRectF(rect.x(), rect.y(), lw, h), left);
    if (!fill.isNull() && rect.width() - lw - rw > 0)
        painter.drawImage(QRectF(rect.x() + lw, rect.y(), rect.width() - lw - rw, h), fill);
    // QRectF::right() is x + width, so unlike with QRect no extra pixel is added.
    if (!right.isNull()) painter.drawImage(QRectF(rect.right() - rw, rect.y(), rw, h), right);
}

ZQSGradientPopupButton::ZQSGradientPopupButton(QWidget* parent) : QComboBox(parent)
{
    // Set on the widget so that the base class's size hint, the title and its shortening all
    // measure with the same font.
    setFont(studioFont(QStringLiteral("PFDinTextPro-Medium"), 11));
}

QColor ZQSGradientPopupButton::interiorColor() const
{
    return isEnabled() ? pictures().enabled : pictures().disabled;
}

// In a button 22 high the picture starts at (22 - 10) / 2 = 6.
QRect ZQSGradientPopupButton::imageRect() const
{
    // The item's picture, 10 x 10, just inside the left cap.
    return QRect(pictures().left[0].width() + 2, (height() - 10) / 2, 10, 10);
}

QRect ZQSGradientPopupButton::titleRect() const
{
    int x = pictures().left[0].width() + 2;
    // QRect::right() is the last column inside, so + 5 leaves four clear pixels. With a left cap
    // of 6, the icon covers 8 to 17 and the title starts at 22 instead of 8.
    if (!itemIcon(currentIndex()).isNull()) x = imageRect().right() + 5;
    const int right = width() - pictures().right[0].width() - 2;
    // In a very narrow button the caps can meet; the width then stops at 0 instead of going
    // negative.
    return QRect(x, 0, std::max(0, right - x), height());
}

QSize ZQSGradientPopupButton::sizeHint() const
{
    const QSize base = QComboBox::sizeHint();
    // The pictures are not stretched in height, so the hint takes theirs and only the width from
    // the base class.
    return QSize(base.width(), pictures().fill[0].isNull() ? base.height() : pictures().fill[0].height());
}

QSize ZQSGradientPopupButton::minimumSizeHint() const
{
    return QSize(QComboBox::minimumSizeHint().width(), sizeHint().height());
}

void ZQSGradientPopupButton::showPopup()
{
    pressed_ = true;
    update();
    QComboBox::showPopup();
}

void ZQSGradientPopupButton::hidePopup()
{
    // Clears the flag when the popup closes, which the mouse release leaves set while the list is
    // open.
    pressed_ = false;
    update();
    QComboBox::hidePopup();
}

void ZQSGradientPopupButton::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    update();
    QComboBox::mousePressEvent(event);
}

void ZQSGradientPopupButton::mouseReleaseEvent(QMouseEvent* event)
{
    QComboBox::mouseReleaseEvent(event);
    // Checked after the base class has handled the release: an open list keeps the pressed look,
    // and hidePopup ends it.
    if (!view() || !view()->isVisible()) pressed_ = false;
    update();
}

void ZQSGradientPopupButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& pics = pictures();
    const int set = pressed_ ? 1 : 0;
    drawThreePartHorizontal(p, rect(), pics.left[set], pics.fill[set], pics.right[set]);
    const QIcon icon = itemIcon(currentIndex());
    if (!icon.isNull()) icon.paint(&p, imageRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    p.setPen(interiorColor());
    p.setFont(font());
    const QRect title = titleRect();
    // Shortened to the title rectangle's width, so long text ends in an ellipsis before the right
    // cap.
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, title.width()));
    // The caps and fill are all our own drawing: the style's focus frame goes over them.
    if (hasFocus()) drawKeyboardFocusFrame(p, this, rect());
}

}  // namespace qb
