// The import page's settings panel: filled from a job, written back into a job or its clip, the
// preview opened with the moved-file question; the frame-rate and styled texts.
#include "app/document/ZQSController.h"

#include "app/document/AdvancedSettingsSheet.h"
#include "app/document/ImportSettings.h"
#include "app/document/JobDetails.h"
#include "app/import/ImportChooser.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "libs/transcode/ConversionParameterKeys.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include <filesystem>

// ---- Texts

QString ZQSController::stringRate(double rate) { return QString::fromStdString(qb::ImportSettings::stringRate(rate)); }

ZQSController::AttributedString ZQSController::attributedStringFrom(const QString& text, const QColor& color,
                                                                   const QFont& font, Qt::Alignment alignment,
                                                                   Qt::TextElideMode lineBreak)
{
    return {text, color, font, alignment, lineBreak};
}

void ZQSController::showAttributedString(QLabel* field, const AttributedString& text)
{
    field->setFont(text.font);
    // setAlignment replaces the vertical flag as well as the horizontal one, so centring is added
    // back to callers' plain AlignLeft.
    field->setAlignment(text.alignment | Qt::AlignVCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, text.color);
    field->setPalette(palette);
    // A label without a width yet shows the full text, as eliding to zero would leave nothing
    // readable. The cut is made for the present width and is not redone here when the label is
    // resized.
    const QString shown = field->width() > 0 && text.lineBreak != Qt::ElideNone
                              ? QFontMetrics(text.font).elidedText(text.text, text.lineBreak, field->width())
                              : text.text;
    // What is cut off stays readable in the tool tip.
    field->setToolTip(shown == text.text ? QString() : text.text);
    field->setText(shown);
}

QString ZQSController::sourceTimeCode(std::int64_t frame) const
{
    // With no current job the text is empty rather than a zero time code.
    if (!_currentSourceItem) return {};
    const qb::ZQSImportItem* clip = _currentSourceItem->sourceItem();
    // Slider frames are the clip's own, whatever rate the job converts to.
    const double rate = clip ? clip->frameRate() : _currentSourceItem->frameRate();
    return QString::fromStdString(qb::ImportSettings::timeCodeText(std::max<std::int64_t>(0, frame), rate));
}

// ---- Relinking

std::optional<std::string> ZQSController::relinkMissingSource(const std::string& stored)
{
    const std::string path = qb::ImportSettings::relinkPath(stored);
    qb::FileChoice choice;
    choice.message = "Find " + path;
    choice.prompt = "Relink";
    // The extension comes with its dot, so "clip.mov" gives ".mov" and the filter "mov". A path
    // with no extension, or with just a trailing dot, sets no filter.
    if (const std::string ext = std::filesystem::path(path).extension().string(); ext.size() > 1)
        choice.extensions = {ext.substr(1)};
    return qb::chooseFile(choice);
}

// ---- Filling the panel

void ZQSController::setMovieForConversion(qb::ZQSConvertItem& job)
{
    auto& ui = *ui_;
    // Playback is switched off before the movie is exchanged, so the button does not stay in its
    // playing state for the new job.
    if (ui._playPause->isChecked()) {
        ui._playPause->setChecked(false);
        showPlayButton(ui._playPause, false);
    }
    qb::ZQSImportItem* clip = job.sourceItem();
    std::shared_ptr<qb::MovieFrameSource> movie;
    if (clip) {
        // The path is read before and after the preview opens, because shownPreviewMovie may call
        // relinkMissingSource; a difference between the two means the clip was moved to another
        // file.
        const std::optional<std::string> before = clip->rightPathAtIndex(0);
        movie = clip->shownPreviewMovie(&ZQSController::relinkMissingSource);
        // The import row the job came from follows the file too, so that it is asked once.
        const std::optional<std::string> after = clip->rightPathAtIndex(0);
        // Each import row whose first file had the old path gets the new one, duplicates included.
        // If either path is absent, no row is touched.
        if (before && after && before != after)
            for (const auto& item : _sourceItems)
                if (item && item->rightPathAtIndex(0) == before) item->setRightPath(*after, 0);
    }
    setCurrentMovie(movie);

    qb::QBMovieView* view = ui._movieView;
    _movieDuration = movie ? view->durationValue() : 0;
    // The frame time stays 0 without a movie or a clip, or when frameTime gives no value; the seek
    // further down then goes to time 0.
    _movieFrameTime = 0;
    _lastPlayTime.reset();
    if (movie && clip)
        _movieFrameTime = qb::ImportSettings::frameTime(_movieDuration, view->timeScale(), clip->frameCount()).value_or(0);

    qb::ReelTimelineSlider* slider = ui._timeline;
    {
        // The slider's signals are held back while its range and points change, so that no handler
        // runs on a half-updated state.
        const QSignalBlocker quiet(slider);
        // Frames count from 0, so a clip of 100 frames has 99 as its last position. An empty clip
        // gives 0 instead of -1.
        slider->setMaximum(std::max(0, job.clipLength() - 1));
        // The points are opened to the whole clip before the job's own are set. Going straight
        // from a job at 10 to 20 to one at 50 to 80 would put the in point at 50 while the out
        // point was still 20.
        slider->setInValue(0);
        slider->setOutValue(slider->maximum());
        slider->setInValue(job.inPoint());
        slider->setOutValue(job.outPoint());
    }
    // The in point is a frame number and the view wants movie time: with a frame time of 25, frame
    // 48 becomes 1200. The cast makes the multiplication 64-bit, so long clips do not overflow an
    // int.
    if (movie) view->setTimeValue(std::int64_t(_movieFrameTime) * job.inPoint());
    setInButtonUsed(job.inPoint() > 0, job.outPoint() < job.clipLength());

    // The rate is taken from the job passed in, not from _currentSourceItem as in sourceTimeCode,
    // so the texts fit this job even if it is not the current one.
    const double rate = clip ? clip->frameRate() : job.frameRate();
    const auto timeText = [rate](std::int64_t frame) {
        return QString::fromStdString(qb::ImportSettings::timeCodeText(std::max<std::int64_t>(0, frame), rate));
    };
    const QFont font = _inOutFont ? *_inOutFont : QFont(QStringLiteral("PFDinTextPro-Regular"), 10);
    const QColor grey = QColor::fromRgbF(0.35f, 0.35f, 0.35f, 1);
    showAttributedString(ui._inPointTC, attributedStringFrom(timeText(job.inPoint()), grey, font, Qt::AlignLeft));
    showAttributedString(ui._outPointTC, attributedStringFrom(timeText(job.outPoint()), grey, font, Qt::AlignLeft));

    ui._rotateFlip->setChecked(false);
    if (_checkboxOff) ui._rotateFlip->setIcon(*_checkboxOff);
}

// Shows a job in the panel; a null job leaves the panel as it was. setMovieForConversion has to
// come before the flip is applied, because it puts in the new movie and clears the flip box.
void ZQSController::fillImportPanel(const std::shared_ptr<qb::ZQSConvertItem>& job, bool uniqueFile)
{
    if (!job) return;
    auto& ui = *ui_;
    _currentSourceItem = job;
    setMovieForConversion(*job);

    const bool flipped = job->flipThumbnail();
    ui._rotateFlip->setChecked(flipped);
    if (_checkboxOn && _checkboxOff) ui._rotateFlip->setIcon(flipped ? *_checkboxOn : *_checkboxOff);
    setFlipCurrentMovie(flipped);
    ui._rotateFlip->setEnabled(job->status() != qb::jobstatus::kConverting);
    {
        // The playhead goes to the in point silently; timeLineMoved is called by hand further
        // down, once the destination texts are filled in.
        const QSignalBlocker quiet(ui._timeline);
        ui._timeline->setValue(int(ui._timeline->inValue()));
    }

    if (uniqueFile) {
        std::vector<std::string> taken;
        // The job itself is left out, or its own destination would count as taken by another.
        for (const auto& queued : _conversionList)
            if (queued && queued != job) taken.push_back(queued->destinationPath());
        const qb::ZQSImportItem* clip = job->sourceItem();
        const std::string first = clip ? clip->rightPathAtIndex(0).value_or(std::string()) : std::string();
        // The name is based on the clip's first file, so "/a/clip01.mov" gives "clip01". Without
        // such a path the job's present destination supplies the stem.
        const std::string stem = std::filesystem::path(first.empty() ? job->destinationPath() : first).stem().string();
        const std::string unique =
            qb::ImportSettings::uniqueDestination(job->destinationPath(), stem, taken, [](const std::string& path) {
                // The error_code form returns false on a failure instead of throwing, so a path
                // that can't be examined counts as not existing.
                std::error_code ec;
                return std::filesystem::exists(path, ec);
            });
        job->setDestination(std::filesystem::path(unique).filename().string());
    }

    const QFileInfo destination(QString::fromStdString(job->destinationPath()));
    ui._fileName->setText(destination.completeBaseName());
    showAttributedString(ui._destinationPath,
                         attributedStringFrom(destination.path(), QColor::fromRgbF(1, 1, 1, 0.23f),
                                              QFont(QStringLiteral("PFDinTextPro-Regular"), 12), Qt::AlignLeft,
                                              Qt::ElideLeft));
    timeLineMoved(this);

    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    if (const qb::ZQSImportItem* clip = job->sourceItem())
        sheet->setSourceTitles(clip->width(), clip->height(), clip->frameRate());
    // While the sheet is set to apply to future jobs, its present choices stay and are not
    // overwritten by this job's.
    if (!sheet->applyToFuture->isChecked()) sheet->showSettings(qb::ImportSettings::fromJob(*job));
}

// ---- Writing the panel back

void ZQSController::setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    const qb::ImportSettings settings = sheet->settings();
    // The skip count is kept at 1 or more, and keeps its earlier value when frame skipping is off.
    if (settings.skipFrames) _frameSkipCount = std::max(1, settings.skipCount);
    settings.applyTo(job);
    // A job with a queue cell shows its new length and description there. A job without one has
    // its choices stored on its clip and on the import rows with the same first file.
    if (cell) {
        cell->setMaxValue(job.outPoint() - job.inPoint());
        cell->setImageDescription(*qb::ImportSettings::cellDescription(job, settings).dictionary());
    } else if (qb::ZQSImportItem* clip = job.sourceItem()) {
        const qb::Value saved = settings.advancedSettings();
        // The job holds a copy of its clip: the import row keeps the choices for later jobs.
        const std::optional<std::string> path = clip->rightPathAtIndex(0);
        for (const auto& item : _sourceItems)
            if (item && path && item->rightPathAtIndex(0) == path) item->setAdvancedSettings(saved);
        clip->setAdvancedSettings(saved);
    }
    // The details display is refreshed only if this very job is the one in the panel; the test
    // compares addresses, not contents.
    if (_currentSourceItem.get() == &job && _hudDisplay) _hudDisplay->setConvertItem(qb::document::jobDetails(job));
}

// ---- In and out buttons

void ZQSController::setInButtonUsed(bool inUsed, bool outUsed)
{
    // A point in use shows the gray icon and an unused one the blue. The icon changes only when
    // both pictures are loaded, but the enabling below runs regardless.
    if (_inBlue && _inGray) ui_->_setInPoint->setIcon(inUsed ? *_inGray : *_inBlue);
    if (_outBlue && _outGray) ui_->_setOutPoint->setIcon(outUsed ? *_outGray : *_outBlue);
    setInOutPointEnable();
}

void ZQSController::setInOutPointEnable()
{
    const qb::ReelTimelineSlider* t = ui_->_timeline;
    // An out point can't be set on the first frame, nor an in point on the last. With a single
    // frame, value and maximum are both 0 and both buttons are disabled.
    ui_->_setOutPoint->setEnabled(t->value() != 0);
    ui_->_setInPoint->setEnabled(t->value() != t->maximum());
}

