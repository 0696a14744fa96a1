#pragma once
// The text styles of the panels' buttons and labels.

#include "expandablePanel.h"

#include <QColor>
#include <QFont>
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

// The panels' face at `size`: the forms are laid out for sizes in points of 1/72 inch on a
// screen of 72 dots an inch, so the size is taken in pixels, whatever the screen's density; in
// points the text would outgrow the forms' fixed boxes (labels and values cut).
QFont panelFont(const QString& postScriptName, int size);

void applyStyle(const ButtonStyle& style, std::initializer_list<QAbstractButton*> buttons);
// Labels: white 0.75, "PFDinTextPro-Regular" 11.
void applyLabelStyle(std::initializer_list<QLabel*> labels);
void setLabelColor(QLabel* label, const QColor& color);


}  // namespace qb::panels
