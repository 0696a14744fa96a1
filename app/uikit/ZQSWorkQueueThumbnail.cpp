/*
 * Drives one row of the work queue: a dictionary supplies its texts, and separate calls supply its
 * picture, status and progress. An event filter on the view lays the texts out again whenever the
 * row changes width. The first picture is kept as the main one and comes back when a null picture
 * is handed in; later ones only replace what is shown. The frame multiplier read from the
 * dictionary scales later progress values, so the description has to be set before progress is
 * reported.
 */
#include "app/uikit/ZQSWorkQueueThumbnail.h"

#include "app/uikit/ZQSProgressIndicator.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "ui_workqueuethumbnail.h"

#include <QEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <climits>

namespace qb {
namespace {

// Gives null for an absent key, which the readers below accept, so lookups can be nested without a
// check. The pointer leads into the dictionary and must not outlive it.
const Value* member(const Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

QString textOf(const Value* v)
{
    if (!v) return QString();
    if (const auto* s = v->text()) return QString::fromStdString(*s);
    // Numbers take QString's default form of six significant digits: 12.5 gives "12.5".
    if (auto d = v->toDouble()) return QString::number(*d);
    return QString();
}

long long intOf(const Value* v)
{
    if (!v) return 0;
    // Text has to be a whole number: "12" gives 12, while "12.5" does not parse and gives 0.
    if (const auto* s = v->text()) return QString::fromStdString(*s).toLongLong();
    return v->toInt64().value_or(0);
}

double doubleOf(const Value* v)
{
    if (!v) return 0;
    if (const auto* s = v->text()) return QString::fromStdString(*s).toDouble();
    return v->toDouble().value_or(0);
}

bool truthOf(const Value* v)
{
    if (!v) return false;
    if (const auto* b = v->boolean()) return *b;
    // A value without a boolean goes by its number, so 2 is true and text that does not parse is
    // false.
    return intOf(v) != 0;
}

// Where the texts right of the picture start, and the least room they take.
constexpr int kTextsLeft = 168, kGap = 4, kStatusWidth = 84, kDescriptionWidth = 100;

}  // namespace

ZQSWorkQueueThumbnail::ZQSWorkQueueThumbnail()
    : ui_(std::make_unique<Ui::WorkQueueThumbnailForm>()), view_(new ZQSViewWithMenu)
{
    ui_->setupUi(view_);
    ui_->clipConvertingStatus->hide();
    ui_->clipStatusReason->hide();
    view_->installEventFilter(this);
    // The picture and a short column of texts beside it; wider rows give the texts the room.
    view_->setMinimumWidth(kTextsLeft + kDescriptionWidth + kGap);
}

bool ZQSWorkQueueThumbnail::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the view's last events come while it is being destroyed.
    if (event->type() == QEvent::Resize && watched == view_) layOutTexts();
    return QObject::eventFilter(watched, event);
}

void ZQSWorkQueueThumbnail::layOutTexts()
{
    // The queue may be narrower than the form: the texts take the room the row has, the status
    // word beside the size and rate while both fit, else under them.
    constexpr int kLeft = kTextsLeft;
    const int right = view_->width() - kGap;
    // The floor of 20 keeps the width positive if the view is ever laid out narrower than its
    // minimum.
    const int room = std::max(right - kLeft, 20);
    // Tall enough for what hangs below the baseline: the underscore of "ZORV0001_1" shows.
    ui_->clipFileName->setGeometry(kLeft, 1, room, 21);
    // The bar shares its place with the reason label. setStatus keeps them apart: it hides the bar
    // for Offline and clears the reason for every other status.
    ui_->clipConvertingStatus->setGeometry(kLeft, 62, room, 8);
    // The limit is 100 + 4 + 84 = 188, reached at a row width of 360. The description then ends at
    // 268 and the status starts at 356 - 84 = 272, leaving the gap of 4 between them.
    if (room >= kDescriptionWidth + kGap + kStatusWidth) {
        ui_->clipDescription->setGeometry(kLeft, 24, room - kStatusWidth - kGap, 30);
        ui_->clipStatusDescription->setGeometry(right - kStatusWidth, 24, kStatusWidth, 14);
        ui_->clipStatusReason->setGeometry(kLeft, 56, room, 32);
    } else {
        ui_->clipDescription->setGeometry(kLeft, 22, room, 26);
        ui_->clipStatusDescription->setGeometry(kLeft, 47, room, 14);
        ui_->clipStatusReason->setGeometry(kLeft, 62, room, 28);
    }
}

// The view goes first, while ui_ and the filter's own members still exist, because its last events
// still pass through eventFilter.
ZQSWorkQueueThumbnail::~ZQSWorkQueueThumbnail() { delete view_.data(); }

QLabel* ZQSWorkQueueThumbnail::typeLabel() const { return ui_->clipType; }
QLabel* ZQSWorkQueueThumbnail::timeLabel() const { return ui_->clipTime; }
QLabel* ZQSWorkQueueThumbnail::fileNameLabel() const { return ui_->clipFileName; }
QLabel* ZQSWorkQueueThumbnail::descriptionLabel() const { return ui_->clipDescription; }
QLabel* ZQSWorkQueueThumbnail::statusLabel() const { return ui_->clipStatusDescription; }
QLabel* ZQSWorkQueueThumbnail::statusReasonLabel() const { return ui_->clipStatusReason; }
ZQSProgressIndicator* ZQSWorkQueueThumbnail::progressBar() const { return ui_->clipConvertingStatus; }

// Absent keys do not stop the row from filling: the size then reads "0 x 0", the rate "0.00 fps",
// and the texts stay empty.
void ZQSWorkQueueThumbnail::setImageDescription(const Dictionary& d)
{
    const QFont regular = studioFont(QStringLiteral("PFDinTextPro-Regular"), 12);
    ui_->clipType->setText(truthOf(member(d, "clipIs3D")) ? QStringLiteral(" 3D") : QStringLiteral(" 2D"));
    ui_->clipTime->setText(QStringLiteral("%1 ").arg(textOf(member(d, "destinationClipDuration"))));
    ZVQSTextFieldUtilities::setTextFieldColor(ui_->clipType, QColor(Qt::white), Qt::AlignLeft, regular);
    ZVQSTextFieldUtilities::setTextFieldColor(ui_->clipTime, QColor(Qt::white), Qt::AlignRight, regular);

    const QString file = textOf(member(d, "inputDestinationFolder"));
    const QFileInfo info(file);
    // Only the last suffix is dropped, so "a.b.mov" shows as "a.b"; a name without a suffix is
    // shown whole.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    ui_->clipFileName->setText(base);
    ZVQSTextFieldUtilities::setTextFieldColor(ui_->clipFileName, QColor(Qt::white), regular);
    ui_->clipFileName->setToolTip(base);
    ui_->clipFileName->setEnabled(false);
    ui_->clipFileName->setTextInteractionFlags(Qt::NoTextInteraction);

    const QString size = QStringLiteral("%1 x %2")
                             .arg(int(intOf(member(d, "imageResizeWidth"))))
                             .arg(int(intOf(member(d, "imageResizeHeight"))));
    ui_->clipDescription->setText(
        QStringLiteral("%1\n").arg(size) +
        QString::asprintf("%2.2f fps", double(float(doubleOf(member(d, "clipFrameRate"))))));
    ZVQSTextFieldUtilities::setTextFieldColor(ui_->clipDescription, QColor(255, 255, 255, 125),
                                              studioFont(QStringLiteral("PFDinTextPro-Medium"), 9), true);
    ui_->clipDescription->setTextInteractionFlags(Qt::NoTextInteraction);
    // Without the key the earlier multiplier stays in force.
    if (const Value* m = member(d, "frameMultiplier")) frameMultiplier_ = int(intOf(m));
}

void ZQSWorkQueueThumbnail::setThumbnail(const QImage& image)
{
    // Pictures made on status threads are applied here, in the order they were handed over.
    if (QThread::currentThread() != thread()) {
        // The method is found by its name at run time, so renaming applyThumbnail would still
        // compile but lose these pictures. The call waits for the event loop of this object's
        // thread.
        QMetaObject::invokeMethod(this, "applyThumbnail", Qt::QueuedConnection, Q_ARG(QImage, image));
        return;
    }
    applyThumbnail(image);
}

// Keeps the picture as it was given and turns only the copy that is drawn, so repeated flips never
// add up. Only 180 turns anything; another rotation is remembered but drawn upright.
void ZQSWorkQueueThumbnail::show(const QImage& image, int rotation)
{
    shown_ = image;
    rotation_ = rotation;
    const QImage picture = rotation == 180 ? image.transformed(QTransform().rotate(180)) : image;
    ui_->clipThumbail->setPixmap(QPixmap::fromImage(picture));
}

void ZQSWorkQueueThumbnail::applyThumbnail(const QImage& image)
{
    ui_->clipThumbail->show();
    if (!image.isNull()) {
        // The flip is for the main picture alone. With it on, the first picture A is drawn turned,
        // a second one B upright, and a null picture brings A back turned. This test must run
        // before mainThumbnail_ is filled below, or A would be drawn upright.
        show(image, flipMain_ && mainThumbnail_.isNull() ? 180 : 0);
    } else {
        show(mainThumbnail_, flipMain_ ? 180 : 0);
    }
    if (mainThumbnail_.isNull()) {
        mainThumbnail_ = image;
        return;
    }
    // Images are shared values: the earlier frame is simply let go, never emptied, so a
    // picture given twice stays whole.
    tempThumbnail_ = image;
}

void ZQSWorkQueueThumbnail::setStatus(int status)
{
    static const char* const kWords[] = {"WAITING", "CONVERTING", "COMPLETED", "OFFLINE"};
    ZQSProgressIndicator* bar = ui_->clipConvertingStatus;
    switch (status) {
    case Waiting: bar->show(); break;
    case Converting:
        bar->show();
        // A new conversion starts from an empty bar; Waiting shows the bar with the value it had.
        bar->setValue(bar->minimum());
        break;
    case Completed:
    case Offline: bar->hide(); break;
    default: break;
    }
    // The word is picked by number, so kWords must follow the order of the status values. An
    // unknown status gives an empty word and leaves the bar as it was.
    ui_->clipStatusDescription->setText(status >= 0 && status <= 3 ? QString::fromLatin1(kWords[status]) : QString());
    ZVQSTextFieldUtilities::setTextFieldColor(ui_->clipStatusDescription, QColor(255, 255, 255, 125),
                                              studioFont(QStringLiteral("PFDinTextPro-Medium"), 9));
    ui_->clipStatusDescription->setTextInteractionFlags(Qt::NoTextInteraction);
    // Clears any earlier reason, so a reason set before a status other than Offline is lost.
    if (status != Offline) setStatusReason(QString());
}

void ZQSWorkQueueThumbnail::setStatusReason(const QString& reason)
{
    QLabel* label = ui_->clipStatusReason;
    // Two lines show; the whole reason is in the tooltip, of the row as well.
    label->setText(reason);
    label->setToolTip(reason);
    view_->setToolTip(reason);
    ZVQSTextFieldUtilities::setTextFieldColor(label, QColor(255, 190, 120), studioFont(QStringLiteral("PFDinTextPro-Medium"), 9),
                                              true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // An empty reason hides the label and has also cleared both tooltips above.
    label->setVisible(!reason.isEmpty());
}

void ZQSWorkQueueThumbnail::setDoubleValue(double value)
{
    // Clamped before the cast, since converting a double outside int's range is undefined. With a
    // multiplier of 2, a value of 120 sets the bar to 240.
    ui_->clipConvertingStatus->setValue(int(std::clamp(value * frameMultiplier_, double(INT_MIN), double(INT_MAX))));
}

void ZQSWorkQueueThumbnail::setMaxValue(double value)
{
    // Not scaled by the multiplier, so the maximum has to be given in already multiplied units.
    ui_->clipConvertingStatus->setMaximum(int(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

void ZQSWorkQueueThumbnail::setMainThumbnailFlipped(bool flipped)
{
    flipMain_ = flipped;
    // While a later picture is showing, only the flag changes; the main one is drawn with it when
    // it next comes back.
    if (tempThumbnail_.isNull() && !mainThumbnail_.isNull()) show(mainThumbnail_, flipped ? 180 : 0);
}

}  // namespace qb
