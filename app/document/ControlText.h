#pragma once
// How both pages show times and volumes in their controls: a label's text in a colour and font,
// and a slider that holds a volume in thousandths, so that 0.05 steps are exact.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <memory>

namespace qb::document {

constexpr int kVolumeScale = 1000;

inline double sliderVolume(const QSlider* slider) { return double(slider->value()) / kVolumeScale; }
inline void setSliderVolume(QSlider* slider, double volume)
{
    slider->setValue(int(std::lround(volume * kVolumeScale)));
}

inline void showText(QLabel* field, const QString& text, const QColor& colour, const QFont& font)
{
    field->setText(text);
    field->setFont(font);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, colour);
    field->setPalette(palette);
}

// The window's font when made, else the same face at `points`.
inline QFont fontOr(const std::unique_ptr<QFont>& font, int points)
{
    if (font) return *font;
    QFont f(QStringLiteral("PFDinTextPro-Regular"));
    f.setPointSize(points);
    return f;
}

}  // namespace qb::document
