// The import panel's preview movie: swapping it, turning it upside down, following its play and
// ticks with the play button and the time display.
#include "app/document/import/ImportPanel.h"

#include "app/document/ControlText.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/SourceBin.h"
#include "app/document/conversion/ConversionJobs.h"
#include "app/document/import/ImportPanelHost.h"
#include "app/document/ImportSettings.h"
#include "app/import/ZQSConvertItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"

#include <QCheckBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace qb::document {

// A null movie only lets go of the one shown. A different movie replaces it, and the same movie
// again skips the teardown.
void ImportPanel::setCurrentMovie(std::shared_ptr<qb::MovieFrameSource> movie)
{
    qb::QBMovieView* view = ui_.movieView;
    if (view->movie() && view->movie() != movie) {
        // The handlers go before the rate is set to 0, so stopping the old movie does not reach
        // the play button through movieRateChanged.
        for (const QMetaObject::Connection& c : movieFilter_) disconnect(c);
        movieFilter_.clear();
        view->setRate(0);
        view->setMovie(nullptr);
    }
    if (!movie) return;
    // The check box is read here because setFlipCurrentMovie ignores a change made while no movie
    // is loaded.
    view->setFlipped(ui_.rotateFlip->isChecked());
    // The same movie again keeps its place; the filter is put back once.
    for (const QMetaObject::Connection& c : movieFilter_) disconnect(c);
    movieFilter_ = {connect(view, &qb::QBMovieView::rateChanged, this, [this](double rate) { movieRateChanged(rate); }),
                    connect(view, &qb::QBMovieView::tick, this, [this] { setTimeDisplay(); })};
    if (view->movie() != movie) view->setMovie(std::move(movie));
}

std::shared_ptr<qb::MovieFrameSource> ImportPanel::currentMovie() const { return ui_.movieView->movie(); }

void ImportPanel::setFlipCurrentMovie(bool flipped)
{
    if (ui_.movieView->movie()) ui_.movieView->setFlipped(flipped);
}

// Only a rate of exactly 0 shows Play; a movie running backwards has a negative rate and shows
// Pause.
void ImportPanel::movieRateChanged(double rate) { host_.setPlayButton(rate == 0); }

void ImportPanel::setTimeDisplay()
{
    qb::QBMovieView* view = ui_.movieView;
    if (!view->movie()) return;
    const std::int64_t now = view->currentTimeValue();
    // A tick at the time already shown ends here, leaving slider, text and mark buttons alone.
    if (_lastPlayTime == now) return;
    _lastPlayTime = now;
    qb::ReelTimelineSlider* slider = ui_.timeline;
    // With no positive frame time there is nothing to divide by, and the slider stays where it is.
    if (_movieFrameTime > 0) {
        // Blocked, so that following the movie is not taken for a scrub, which would move the
        // movie in turn.
        const QSignalBlocker quiet(slider);
        // Rounded down to the frame that has begun: time 2500 at 1001 a frame gives 2.49, so frame
        // 2.
        slider->setValue(int(std::floor(double(now) / double(_movieFrameTime))));
    }
    if (_currentSourceItem) {
        const QString text = sourceTimeCode(slider->value());
        QFont font = _frameTimeFont ? *_frameTimeFont : QFont(QStringLiteral("PFDinTextPro-Regular"), 12);
        showAttributedString(ui_.frameTime,
                             attributedStringFrom(text, QColor::fromRgbF(1, 1, 1, 0.85f), font, Qt::AlignLeft));
    }
    setInOutPointEnable();
}

int ImportPanel::playHead() const { return ui_.timeline->value(); }
std::int32_t ImportPanel::inMark() const { return std::int32_t(ui_.timeline->inValue()); }
std::int32_t ImportPanel::outMark() const { return std::int32_t(ui_.timeline->outValue()); }
// Signals stay on here, unlike in moveTimelineTo, so the slider's listeners hear of the change.
void ImportPanel::showFrame(int frame) { ui_.timeline->setValue(frame); }
void ImportPanel::showFileName(const QString& name) { ui_.fileName->setText(name); }
bool ImportPanel::scrubSliderHeld() const { return ui_.timeline->isTracking(); }

// An empty slider range gives 0 rather than a division by zero; frame 50 of 200 gives 0.25.
double ImportPanel::scrubPosition() const
{
    const double maximum = ui_.timeline->maximum();
    return maximum > 0 ? ui_.timeline->value() / maximum : 0.0;
}

void ImportPanel::moveTimelineTo(int frame)
{
    {
        // The inner block ends the blocker before the host is called, so the host hears of the
        // move once, with no sender, and the slider's signals work again by then.
        const QSignalBlocker quiet(ui_.timeline);
        ui_.timeline->setValue(frame);
    }
    host_.timeLineMoved(nullptr);
}

}  // namespace qb::document
