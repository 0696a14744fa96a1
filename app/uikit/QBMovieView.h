#pragma once
// The import page's movie view: paints the frames of a movie source on a fill colour, steps
// through them, and hands clicks and the document's keys to its delegate.

#include "app/uikit/ViewerDelegate.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;
class QTimer;

#include <cstdint>
#include <memory>

namespace qb {

// A movie as the view reads it; the import page's preview movie implements it.
class MovieFrameSource {
public:
    virtual ~MovieFrameSource() = default;
    virtual std::int64_t frameCount() const = 0;
    // Frames per second; the view steps one frame at 1 / rate.
    virtual double frameRate() const = 0;
    // The frame shown at `seconds` from the start; a null image when there is none.
    virtual QImage frameAtTime(double seconds) = 0;
};

class QBMovieView : public QWidget {
    Q_OBJECT
public:
    explicit QBMovieView(QWidget* parent = nullptr);

    void setMovie(std::shared_ptr<MovieFrameSource> movie);
    std::shared_ptr<MovieFrameSource> movie() const { return movie_; }
    void setFillColor(const QColor& color);
    QColor fillColor() const { return fillColor_; }
    // Upside down: the picture turned half round (both axes mirrored).
    void setFlipped(bool flipped);
    bool flipped() const { return flipped_; }

    // The frame shown, kept within the movie.
    std::int64_t currentFrame() const { return frame_; }
    void setCurrentFrame(std::int64_t frame);
    void stepForward() { setCurrentFrame(frame_ + 1); }
    void stepBackward() { setCurrentFrame(frame_ - 1); }

    // Playing: `rate` times the movie's own speed, forwards from the frame shown; 0 pauses, and
    // so does the last frame. The space key toggles 0 and 1, as a movie controller's button does.
    void setRate(double rate);
    double rate() const { return rate_; }
    // The movie's clock: a scale of its rate times 1001 units a second (whole units a frame for
    // the usual and the 1000/1001 rates), its length and the time of the frame shown. 0 without a
    // movie.
    std::int32_t timeScale() const;
    std::int64_t durationValue() const;
    std::int64_t currentTimeValue() const;
    // Shows the frame at that time (cut to the frame it falls in).
    void setTimeValue(std::int64_t value);

    // Not owned.
    void setDelegate(ViewerDelegate* delegate) { delegate_ = delegate; }
    ViewerDelegate* delegate() const { return delegate_; }
    QPoint windowToView(const QPoint& windowPoint) const { return mapFrom(window(), windowPoint); }

signals:
    void frameChanged(std::int64_t frame);
    // The rate changed (play, pause, the end reached).
    void rateChanged(double rate);
    // Each step of playing, and once when it stops.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The current frame, letterboxed.
    void paintFrame(QPainter& p);

    std::shared_ptr<MovieFrameSource> movie_;
    QColor fillColor_ = Qt::black;
    bool flipped_ = false;
    std::int64_t frame_ = 0;
    ViewerDelegate* delegate_ = nullptr;
    double rate_ = 0;
    QTimer* playTimer_ = nullptr;
    void playStep();
};

}  // namespace qb
