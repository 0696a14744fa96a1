#pragma once
// The text styles of the panels' buttons and labels.

#include "expandablePanel.h"

#include <QColor>
#include <QString>

#include <initializer_list>

class QLabel;

namespace qb::panels {

struct ButtonStyle {
    QColor color;
    QColor alternate;
    const char* font;
    int size;
};

ButtonStyle resetStyle();
ButtonStyle resetMediumStyle();
ButtonStyle toggleStyle(int size);
ButtonStyle keyframeStyle();
ButtonStyle smallStyle();
ButtonStyle allStyle();

void applyStyle(const ButtonStyle& style, std::initializer_list<QAbstractButton*> buttons);
// Labels: white 0.75, "PFDinTextPro-Regular" 11.
void applyLabelStyle(std::initializer_list<QLabel*> labels);
void setLabelColor(QLabel* label, const QColor& color);


}  // namespace qb::panels
