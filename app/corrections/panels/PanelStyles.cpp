#include "PanelStyles.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractButton>
#include <QLabel>

namespace qb::panels {

ButtonStyle resetStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 11}; }
ButtonStyle resetMediumStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Medium", 11}; }
ButtonStyle toggleStyle(int size) { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.49), "PFDinTextPro-Medium", size}; }
ButtonStyle keyframeStyle() { return {calibratedWhite(0, 0.75), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 10}; }
ButtonStyle smallStyle() { return {calibratedWhite(1, 0.49), calibratedWhite(1, 0.75), "PFDinTextPro-Regular", 10}; }
ButtonStyle allStyle() { return {calibratedWhite(1, 0.8), calibratedWhite(1, 0.8), "PFDinTextPro-Regular", 10}; }

void applyStyle(const ButtonStyle& s, std::initializer_list<QAbstractButton*> buttons)
{
    for (auto* b : buttons) {
        if (b)
            ZVQSTextFieldUtilities::setButtonTextColor(b, s.color, s.alternate,
                                                       studioFont(QString::fromLatin1(s.font), s.size));
    }
}

void applyLabelStyle(std::initializer_list<QLabel*> labels)
{
    for (auto* l : labels) {
        if (l)
            ZVQSTextFieldUtilities::setTextFieldColor(l, calibratedWhite(1, 0.75),
                                                      studioFont(QStringLiteral("PFDinTextPro-Regular"), 11));
    }
}

void setLabelColor(QLabel* label, const QColor& color)
{
    if (label) ZVQSTextFieldUtilities::setTextFieldColor(label, color, std::nullopt);
}

}  // namespace qb::panels
