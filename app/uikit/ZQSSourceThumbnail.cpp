/*
 * Fills the labels of one source-bin cell, whose view is built from the form in the constructor
 * and deleted in the destructor. The setters write straight to the form's labels, so a change
 * shows without a separate refresh step. Two overlays, the missing mark and the chosen frame, are
 * made only when first needed and then shown or hidden; their hidden flag is also the state that
 * missing() and chosen() report. Dimming goes through an opacity effect on each of the four form
 * labels.
 */
#include "app/uikit/ZQSSourceThumbnail.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "ui_sourcethumbnail.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

namespace qb {
namespace {

// The effect is made on the first call and reused afterwards. Setting a new one each time would
// make Qt delete the old one and install another for a mere change of number.
void setOpacity(QWidget* w, double opacity)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// A frame over the picture's edge that shows on any picture and on the bin's dark ground: white
// outside, black inside. The palette's highlight is a grey that the dark bin and a dark picture
// swallow, which left a chosen clip looking like the others.
class ChosenFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        constexpr int kRing = 2;
        QPainter painter(this);
        // QRect::bottom() and right() name the last pixel inside, hence the + 1: for a height of
        // 90, bottom() is 89 and the lower bar starts at 88, covering rows 88 and 89.
        const auto ring = [&](const QRect& r, const QColor& colour) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), kRing), colour);
            painter.fillRect(QRect(r.left(), r.bottom() - kRing + 1, r.width(), kRing), colour);
            painter.fillRect(QRect(r.left(), r.top(), kRing, r.height()), colour);
            painter.fillRect(QRect(r.right() - kRing + 1, r.top(), kRing, r.height()), colour);
        };
        ring(rect(), Qt::white);
        // Inset by the ring's own width, so the black ring touches the white one without covering
        // it.
        ring(rect().adjusted(kRing, kRing, -kRing, -kRing), Qt::black);
    }
};

}  // namespace

double cellOpacity(const QWidget* part)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(part->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

ZQSSourceThumbnail::ZQSSourceThumbnail()
    : ui_(std::make_unique<Ui::SourceThumbnailForm>()),
      view_(new ZQSViewWithMenu),
      videoIcon_(QStringLiteral(":/uikit/videoICON.png")),
      photoIcon_(QStringLiteral(":/uikit/timelapseICON.png")),
      audioIcon_(QStringLiteral(":/uikit/mini_audio_icon.png"))
{
    // The view has no parent yet, and every label belongs to it. The type label stays hidden until
    // setImageDescription has text for it.
    ui_->setupUi(view_);
    ui_->clipType->hide();
}

// The pointer is guarded: if a parent widget has already destroyed the view, it is null here and
// the delete does nothing.
ZQSSourceThumbnail::~ZQSSourceThumbnail() { delete view_.data(); }

QLabel* ZQSSourceThumbnail::thumbnailLabel() const { return ui_->clipThumbail; }
QLabel* ZQSSourceThumbnail::typeLabel() const { return ui_->clipType; }
QLabel* ZQSSourceThumbnail::timeLabel() const { return ui_->clipTime; }
QLabel* ZQSSourceThumbnail::badgeLabel() const { return ui_->sourceIcon; }

void ZQSSourceThumbnail::setImageDescription(const QString& description)
{
    ui_->clipThumbail->hide();
    ui_->clipThumbail->setToolTip(description);
    // Plain text in the label's own font and colour (white, from the form): a label of rich text
    // keeps a text document of its own, tens of kilobytes for each cell of a project's clips.
    const QFont light = studioFont(QStringLiteral("PFDinTextPro-Light"), 12);
    ui_->clipType->setFont(light);
    ui_->clipTime->setFont(light);
    // The first two characters are the type and the rest is the time: "2D00:10" gives " 2D" on the
    // left and "00:10  " on the right.
    setStyledText(ui_->clipType, StyledText{QStringLiteral(" %1").arg(description.left(2)), {}, Qt::AlignLeft});
    setStyledText(ui_->clipTime, StyledText{QStringLiteral("%1  ").arg(description.mid(2)), {}, Qt::AlignRight});
    ui_->clipType->show();
    ui_->clipThumbail->show();
}

void ZQSSourceThumbnail::setThumbnail(const QImage& image)
{
    ui_->clipThumbail->setPixmap(QPixmap::fromImage(image));
    // Puts the clip's own tooltip back, since setImageDescription overwrites it with the raw type
    // and time text.
    if (!clipDescription_.isEmpty()) ui_->clipThumbail->setToolTip(clipDescription_);
}

void ZQSSourceThumbnail::setClipDescription(const QString& text)
{
    clipDescription_ = text;
    ui_->clipThumbail->setToolTip(text);
}

void ZQSSourceThumbnail::setVideoAsset(bool yes)
{
    if (yes) ui_->sourceIcon->setPixmap(QPixmap::fromImage(videoIcon_));
}

void ZQSSourceThumbnail::setPhotoAsset(bool yes)
{
    if (yes) ui_->sourceIcon->setPixmap(QPixmap::fromImage(photoIcon_));
}

void ZQSSourceThumbnail::setAudioAsset(bool yes)
{
    if (yes) ui_->sourceIcon->setPixmap(QPixmap::fromImage(audioIcon_));
}

void ZQSSourceThumbnail::setMissing(bool missing, const QString& why)
{
    // A clip that was never missing gets no label at all, which keeps ordinary cells light.
    if (!missing && !missingLabel_) return;
    if (!missingLabel_) {
        missingLabel_ = new QLabel(QStringLiteral("MISSING"), view_);
        missingLabel_->setObjectName(QStringLiteral("missingMark"));
        missingLabel_->setAlignment(Qt::AlignCenter);
        missingLabel_->setStyleSheet(QStringLiteral("color: white; background: rgba(170, 20, 20, 200);"));
        missingLabel_->setFont(studioFont(QStringLiteral("PFDinTextPro-Medium"), 12));
        missingLabel_->setGeometry(0, 32, 160, 22);
    }
    missingLabel_->setToolTip(why);
    missingLabel_->setVisible(missing);
    // Siblings made later lie on top, so the mark is raised each time it is shown.
    if (missing) missingLabel_->raise();
}

void ZQSSourceThumbnail::setChosen(bool chosen)
{
    if (!chosen && !chosenFrame_) return;
    if (!chosenFrame_) {
        chosenFrame_ = new ChosenFrame(view_);
        chosenFrame_->setObjectName(QStringLiteral("chosenFrame"));
        // The frame covers the whole picture; without this attribute it would take the clicks
        // meant for the cell below.
        chosenFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
        chosenFrame_->setGeometry(ui_->clipThumbail->geometry());
    }
    chosenFrame_->setVisible(chosen);
    if (chosen) chosenFrame_->raise();
}

// Asks isHidden() and not isVisible(), which would also be false while the surrounding window or
// list is not on screen.
bool ZQSSourceThumbnail::chosen() const { return chosenFrame_ && !chosenFrame_->isHidden(); }

bool ZQSSourceThumbnail::missing() const { return missingLabel_ && !missingLabel_->isHidden(); }

void ZQSSourceThumbnail::setSelected(bool selected)
{
    if (selected) ui_->sourceIcon->show();
    const double opacity = selected ? 1.0 : 0.4;
    // The missing mark and the chosen frame are left out, so both stay at full strength on a
    // dimmed cell.
    for (QWidget* w : {static_cast<QWidget*>(ui_->clipThumbail), static_cast<QWidget*>(ui_->clipType),
                       static_cast<QWidget*>(ui_->clipTime), static_cast<QWidget*>(ui_->sourceIcon)})
        setOpacity(w, opacity);
}

}  // namespace qb
