/*
 * A widget holds a frame number into a movie source and paints that frame. Stepping, seeking by
 * time and playing all go through setCurrentFrame, which keeps the number within the movie,
 * repaints and signals the change. Playing is a timer that moves one frame per tick, and it ends
 * when a step no longer changes the frame. Keys go first to the delegate, if there is one, and
 * then to the view's own transport keys.
 */
#include "app/uikit/QBMovieView.h"
#include "app/uikit/KeyboardFocus.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qb {

// The letters are compared as typed text, so Shift+I, which gives "I", does not match. Escape, Up
// and Down match with any modifiers.
bool isViewerDelegateKey(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape || event.key() == Qt::Key_Up || event.key() == Qt::Key_Down) return true;
    const QString text = event.text();
    return text == QLatin1String("i") || text == QLatin1String("o") || text == QLatin1String("a");
}

QBMovieView::QBMovieView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void QBMovieView::setMovie(std::shared_ptr<MovieFrameSource> movie)
{
    // Stopped while the old movie is still in place, so its timer interval is not carried over to
    // the new one. The frame is then reset directly, without frameChanged.
    setRate(0);
    movie_ = std::move(movie);
    frame_ = 0;
    update();
}

void QBMovieView::setFillColor(const QColor& color)
{
    fillColor_ = color;
    update();
}

void QBMovieView::setCurrentFrame(std::int64_t frame)
{
    // At least 0 even for an empty movie, as clamp needs its bounds in order. With 100 frames, 250
    // becomes 99.
    const std::int64_t last = movie_ ? std::max<std::int64_t>(0, movie_->frameCount() - 1) : 0;
    frame = std::clamp<std::int64_t>(frame, 0, last);
    // playStep relies on this: an unchanged frame is how it knows the end was reached.
    if (frame == frame_) return;
    frame_ = frame;
    update();
    emit frameChanged(frame_);
}

void QBMovieView::setFlipped(bool flipped)
{
    if (flipped_ == flipped) return;
    flipped_ = flipped;
    update();
}

std::int32_t QBMovieView::timeScale() const
{
    const double rate = movie_ ? movie_->frameRate() : 0;
    if (!std::isfinite(rate) || rate <= 0 || rate > 1e6) return 0;
    // 25 frames a second give 25025 units, and 30000/1001 gives 30000; both make 1001 units a
    // frame. The limit of 1e6 above keeps the product within 32 bits.
    return std::int32_t(std::max(1L, std::lround(rate * 1001)));
}

std::int64_t QBMovieView::durationValue() const
{
    const std::int32_t scale = timeScale();
    // A scale of 0 also covers having no movie, so movie_ is not read below. 250 frames at 25 a
    // second last 250250 units.
    if (scale == 0) return 0;
    return std::llround(double(std::max<std::int64_t>(0, movie_->frameCount())) * scale / movie_->frameRate());
}

std::int64_t QBMovieView::currentTimeValue() const
{
    const std::int32_t scale = timeScale();
    return scale == 0 ? 0 : std::llround(double(frame_) * scale / movie_->frameRate());
}

// At 25 frames a second, 2001 units are 1.999 frames and show frame 1; 2002 show frame 2.
void QBMovieView::setTimeValue(std::int64_t value)
{
    const std::int32_t scale = timeScale();
    if (scale == 0) return;
    // The frame the time falls in; a hair over the frame's start counts as that frame.
    setCurrentFrame(std::int64_t(std::floor(double(value) * movie_->frameRate() / scale + 1e-6)));
}

void QBMovieView::setRate(double rate)
{
    if (!std::isfinite(rate) || !movie_ || movie_->frameRate() <= 0) rate = 0;
    if (rate == rate_) return;
    rate_ = rate;
    if (rate_ == 0) {
        if (playTimer_) playTimer_->stop();
    } else {
        if (!playTimer_) {
            playTimer_ = new QTimer(this);
            connect(playTimer_, &QTimer::timeout, this, [this] { playStep(); });
        }
        // 25 frames a second at rate -2 gives 20 ms. Late ticks skip no frames, so playing slows
        // down instead. At least 1 ms, because a zero timer fires whenever the event loop is idle.
        playTimer_->start(std::max(1, int(std::lround(1000.0 / (movie_->frameRate() * std::fabs(rate_))))));
    }
    emit rateChanged(rate_);
    if (rate_ == 0) emit tick();
}

void QBMovieView::playStep()
{
    const std::int64_t before = frame_;
    setCurrentFrame(frame_ + (rate_ > 0 ? 1 : -1));
    emit tick();
    // On frame 99 of 100, the step to 100 is cut back to 99 and playing stops, so the last frame
    // stays for a full interval first.
    if (frame_ == before) setRate(0);
}

void QBMovieView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fillColor_);
    paintFrame(p);
    // Over the picture: the arrows and Space step and play it while it has the keys.
    if (hasFocus()) drawKeyboardFocusFrame(p, this, rect());
}

void QBMovieView::paintFrame(QPainter& p)
{
    if (!movie_ || movie_->frameCount() <= 0) return;
    const double rate = movie_->frameRate();
    QImage image = movie_->frameAtTime(rate > 0 ? double(frame_) / rate : 0.0);
    if (image.isNull()) return;
    if (flipped_) image = image.mirrored(true, true);
    // Letterboxed: the whole frame, aspect kept, centred.
    const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
    // A 1920x1080 frame in an 800x600 view is drawn 800x450, 75 pixels down.
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

void QBMovieView::mousePressEvent(QMouseEvent* event)
{
    // Without a delegate a click does nothing at all.
    if (delegate_) delegate_->mouseSingleClick(event);
    event->accept();
}

void QBMovieView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void QBMovieView::keyPressEvent(QKeyEvent* event)
{
    if (delegate_ && isViewerDelegateKey(*event)) {
        delegate_->keyDown(event);
        return;
    }
    switch (event->key()) {
    // Pauses at whatever rate is running, but resumes at 1, not at the earlier rate.
    case Qt::Key_Space: setRate(rate_ == 0 ? 1 : 0); break;
    case Qt::Key_Right: stepForward(); break;
    case Qt::Key_Left: stepBackward(); break;
    default: QWidget::keyPressEvent(event); break;
    }
}

void QBMovieView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace qb
