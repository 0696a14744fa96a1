/*
 * Draws a push button entirely by itself, from gutter to focus frame, and lets a right click
 * trigger it. Painting first settles the gradient for the current state, then layers gutter, edge
 * lines, gradient body, icon, title and focus marks, each over the last. The title passes through
 * a virtual method, so a subclass can place its text without repeating the rest. The text drawing
 * is a free function that needs no button.
 */
#include "app/uikit/ZQSGradientButton.h"

#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/StudioApplication.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <QTextLayout>

namespace qb {

ZQSGradientButton::ZQSGradientButton(QWidget* parent) : QPushButton(parent) {}

ZQSGradientButton::ZQSGradientButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

// With a gutter of 4 and no offset, a 100 x 30 button gives an inset of 2,2 96 x 26, which then
// moves down by 2 to 2,4.
QRectF ZQSGradientButton::imageRect() const
{
    const qreal half = gutterSize_ / 2.0;
    return QRectF(rect()).adjusted(half, half, -half, -half).translated(imageXOffset_, half);
}

// Lines are laid out from 0 downwards first, because the total height is needed to centre them.
// Text 14 high in a rectangle 30 high starts 8 down; taller text starts above the rectangle and is
// clipped at both ends.
void drawStyledText(QPainter& painter, const QRectF& rect, const StyledText& text, const QColor& fallbackColor,
                    const QFont& fallbackFont)
{
    QTextLayout layout(text.text, fallbackFont, painter.device());
    layout.setFormats(QList<QTextLayout::FormatRange>(text.runs.begin(), text.runs.end()));
    QTextOption option(text.alignment);
    // Any mode but word wrap turns wrapping off, and the clip below cuts what is too wide.
    option.setWrapMode(text.lineBreak == LineBreak::WordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    painter.save();
    // The pen colours only the text whose runs set no foreground of their own.
    painter.setPen(fallbackColor);
    painter.setClipRect(rect);
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - height) / 2));
    painter.restore();
}

void ZQSGradientButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF f = rect();
    const qreal g = gutterSize_;
    // A checked button looks the same as one held down.
    const bool pressed = isDown() || isChecked();

    QColor start = startingButtonColor_, end = endingButtonColor_;
    // Disabled colours win over pressed ones. A pair counts only when both its colours are valid;
    // otherwise the next choice applies, down to the normal gradient.
    if (!isEnabled() && startingDisabledColor_.isValid() && endingDisabledColor_.isValid()) {
        start = startingDisabledColor_;
        end = endingDisabledColor_;
    } else if (pressed && alternateStartingButtonColor_.isValid() && alternateEndingButtonColor_.isValid()) {
        start = alternateStartingButtonColor_;
        end = alternateEndingButtonColor_;
    }
    const QColor key = start;

    if (g > 0) {
        // The right and bottom strips go by width and height alone: cells draw at the origin.
        p.fillRect(QRectF(f.x(), f.y(), f.width(), g), gutterColor_);
        p.fillRect(QRectF(f.x(), f.y(), g, f.height()), gutterColor_);
        p.fillRect(QRectF(f.width() - g, f.y(), g, f.height()), gutterColor_);
        p.fillRect(QRectF(f.x(), f.height() - g, f.width(), g), gutterColor_);
    }
    const QRectF inset = f.adjusted(g, g, -g, -g);
    // A quarter of the way from the state's start colour to white: a channel of 0.466 becomes
    // 0.466 + 0.534 * 0.25, about 0.6.
    const QColor light = QColor::fromRgbF(key.redF() + (1 - key.redF()) * 0.25f, key.greenF() + (1 - key.greenF()) * 0.25f,
                                          key.blueF() + (1 - key.blueF()) * 0.25f);
    p.fillRect(QRectF(inset.x(), inset.y(), inset.width(), 1), light);
    p.fillRect(QRectF(inset.x(), inset.y(), 1, inset.height()), light);
    // Half the normal ending colour, whatever the state: 0.388 becomes 0.194.
    const QColor dark = endingButtonColor_.isValid()
                            ? QColor::fromRgbF(endingButtonColor_.redF() / 2, endingButtonColor_.greenF() / 2,
                                               endingButtonColor_.blueF() / 2)
                            : QColor(Qt::black);
    // The inset begins at the gutter, so its width - 1 + g is its last column. For a width of 100
    // and a gutter of 2 that is 96 - 1 + 2 = 97.
    p.fillRect(QRectF(inset.width() - 1 + g, inset.y(), 1, inset.height()), dark);
    p.fillRect(QRectF(inset.x(), inset.height() - 1 + g, inset.width(), 1), dark);

    // One more pixel in on each side keeps the gradient off the edge lines. A button too small for
    // any body skips it.
    const QRectF body = f.adjusted(g + 1, g + 1, -(g + 1), -(g + 1));
    if (body.isValid() && start.isValid() && end.isValid()) {
        QLinearGradient gradient(body.topLeft(), body.bottomLeft());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        p.fillRect(body, gradient);
    }

    if (!icon().isNull()) {
        const QRectF r = imageRect();
        // An icon size larger than the image rectangle is cut down to it; a smaller one is centred
        // unchanged.
        const QSize size = iconSize().boundedTo(r.size().toSize());
        const QRect target(QPoint(int(r.center().x() - size.width() / 2.0), int(r.center().y() - size.height() / 2.0)),
                           size);
        icon().paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

    StyledText title = styledText(this);
    const StyledText alternate = styledAlternateTitle(this);
    // Without an alternate title the normal one stays while pressed.
    if (pressed && !alternate.text.isEmpty()) title = alternate;
    title.alignment = Qt::AlignHCenter;
    title.lineBreak = LineBreak::TruncateTail;
    QColor fallback = palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        if (disabledTextColor_.isValid()) {
            // The first character's format with the disabled colour, over the whole title.
            QTextCharFormat first = title.formatAt(0);
            first.setForeground(disabledTextColor_);
            title.runs = {{0, int(title.text.size()), first}};
        } else {
            fallback = palette().color(QPalette::Disabled, QPalette::ButtonText);
            // Runs with their own foreground would ignore the fallback pen, so each is recoloured.
            for (auto& r : title.runs) r.format.setForeground(fallback);
        }
    }
    drawTitle(p, title, fallback, f.adjusted(2, 0, -2, 0));
    // The bezel is all our own drawing: the style's focus frame goes over it.
    if (hasFocus()) {
        drawKeyboardFocusFrame(p, this, inset.toRect());
        // On a bezel of the focus colour's own blue the frame would vanish: a light line inside it.
        const QColor focus = StudioColors::focus;
        const auto near = [&focus](const QColor& c) {
            // Hue runs from 0 to 1, so 0.08 is about 29 degrees. The saturation test keeps out
            // greys, which have no real hue.
            return c.isValid() && std::abs(c.hueF() - focus.hueF()) < 0.08 && c.saturationF() > 0.5;
        };
        // Qt sets this attribute on the window when focus moves by keyboard, so a mouse click
        // alone does not bring up the white line.
        if (window()->testAttribute(Qt::WA_KeyboardFocusChange) && (near(start) || near(end))) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            // The half pixel puts the one-pixel pen on pixel centres.
            p.drawRect(QRectF(inset).adjusted(2.5, 2.5, -2.5, -2.5));
        }
    }
}

QRectF ZQSGradientButton::drawTitle(QPainter& painter, const StyledText& title, const QColor& fallbackColor,
                                    const QRectF& frame)
{
    drawStyledText(painter, frame, title, fallbackColor, font());
    return frame;
}

// The right button fires on press, not on release. The base class never sees it, so the button
// does not go down and a checkable one keeps its state, which is what clicked reports.
void ZQSGradientButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (isEnabled()) emit clicked(isChecked());
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

}  // namespace qb
