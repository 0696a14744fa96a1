#pragma once
// How both pages show times and volumes in their controls: a label's text in a colour and font
// (with its alignment and where a long text is cut), and a slider that holds a volume in
// thousandths, so that 0.05 steps are exact.

#include "app/uikit/FittingText.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <memory>

namespace qb::document {

// The play button's pictures, made by the window set-up (null before it).
struct PlayPictures {
    const std::unique_ptr<QIcon>& play;
    const std::unique_ptr<QIcon>& pause;
};

// A play button shows what a click does next: Play while stopped, Pause while playing; its state,
// on while playing, is what the next click toggles from. Each page shows its own button so.
inline void showPlaying(QPushButton* button, bool playing, const PlayPictures& pictures)
{
    if (const std::unique_ptr<QIcon>& image = playing ? pictures.pause : pictures.play) button->setIcon(*image);
    button->setText(playing ? QObject::tr("Pause") : QObject::tr("Play"));
    button->setToolTip(playing ? QObject::tr("Pause (Space)") : QObject::tr("Play (Space)"));
    button->setCheckable(true);
    button->setChecked(playing);
}

constexpr int kVolumeScale = 1000;

inline double sliderVolume(const QSlider* slider) { return double(slider->value()) / kVolumeScale; }
inline void setSliderVolume(QSlider* slider, double volume)
{
    slider->setValue(int(std::lround(volume * kVolumeScale)));
}

// One 0.05 step of a volume in 0..1, landing on the end when within a step of it.
constexpr double kVolumeStep = 0.05;
inline double volumeStepDown(double volume)
{
    if (!(volume > 0)) return volume;
    return volume < kVolumeStep ? 0.0 : volume - kVolumeStep;
}
inline double volumeStepUp(double volume)
{
    if (!(volume < 1)) return volume;
    return volume > 1 - kVolumeStep ? 1.0 : volume + kVolumeStep;
}

// The colour every time code is shown in (the play head's, the trim points', the In and Out
// boxes'): bright on the pages' dark ground.
inline QColor timeCodeColour() { return QColor::fromRgbF(1, 1, 1, 0.85f); }

inline void showText(QLabel* field, const QString& text, const QColor& colour, const QFont& font)
{
    field->setText(text);
    field->setFont(font);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, colour);
    field->setPalette(palette);
}

// Text as a label shows it: colour, font, alignment and where a long text is cut.
struct AttributedString {
    QString text;
    QColor color;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::TextElideMode lineBreak = Qt::ElideRight;
};

inline AttributedString attributedStringFrom(const QString& text, const QColor& color, const QFont& font,
                                             Qt::Alignment alignment, Qt::TextElideMode lineBreak = Qt::ElideRight)
{
    return {text, color, font, alignment, lineBreak};
}

inline void showAttributedString(QLabel* field, const AttributedString& text)
{
    field->setFont(text.font);
    field->setAlignment(text.alignment | Qt::AlignVCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, text.color);
    field->setPalette(palette);
    if (text.lineBreak == Qt::ElideRight) {
        // Cut at the end to the room the label has when it draws, however late it is laid out,
        // the whole text in its tool tip.
        field->setToolTip(QString());
        qb::fitLabelText(field);
        field->setText(text.text);
        return;
    }
    // Cut elsewhere (a path at its start) to the width it has now; a field not laid out yet (its
    // window still hidden) has no width to cut to.
    const QString shown = field->isVisible() && field->width() > 0 && text.lineBreak != Qt::ElideNone
                              ? QFontMetrics(text.font).elidedText(text.text, text.lineBreak, field->width())
                              : text.text;
    // What is cut off stays readable in the tool tip.
    field->setToolTip(shown == text.text ? QString() : text.text);
    field->setText(shown);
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
