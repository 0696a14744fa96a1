/*
 * Supplies the panels' button styles and fonts and applies them to controls. A style is a plain
 * value of two colours, a face name and a size; applyStyle turns the name and size into a font
 * through panelFont and hands the result to ZVQSTextFieldUtilities. The three functions that touch
 * controls skip null pointers, so callers can pass the results of outlet lookups unchecked.
 */
#include "PanelStyles.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>

namespace qb::panels {

ButtonStyle resetStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 11}; }
ButtonStyle resetMediumStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Medium", 11}; }
ButtonStyle toggleStyle(int size) { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.49), "PFDinTextPro-Medium", size}; }
ButtonStyle keyframeStyle() { return {calibratedWhite(0, 0.75), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 10}; }
ButtonStyle smallStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 10}; }
ButtonStyle allStyle() { return {calibratedWhite(1, 0.8), calibratedWhite(1, 0.8), "PFDinTextPro-Regular", 10}; }

QFont panelFont(const QString& postScriptName, int size)
{
    // Kept in points (styled text is written in points), as many as make `size` pixels here.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 72.0;
    // A point is 1/72 inch, so at 96 dots an inch a size of 11 becomes 11 * 72 / 96 = 8.25 points,
    // which covers 11 pixels again. With no screen, or a density of zero, 72 is assumed and the
    // size passes through unchanged.
    return studioFont(postScriptName, qreal(size) * 72.0 / dpi);
}

void applyStyle(const ButtonStyle& s, std::initializer_list<QAbstractButton*> buttons)
{
    for (auto* b : buttons) {
        if (b)
            ZVQSTextFieldUtilities::setButtonTextColor(b, s.color, s.alternate,
                                                       panelFont(QString::fromLatin1(s.font), s.size));
    }
}

void applyLabelStyle(std::initializer_list<QLabel*> labels)
{
    for (auto* l : labels) {
        if (l)
            ZVQSTextFieldUtilities::setTextFieldColor(l, calibratedWhite(1, 0.75),
                                                      panelFont(QStringLiteral("PFDinTextPro-Regular"), 11));
    }
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // Only a colour is handed over; nullopt stands in place of a font.
    if (label) ZVQSTextFieldUtilities::setTextFieldColor(label, color, std::nullopt);
}

}  // namespace qb::panels
