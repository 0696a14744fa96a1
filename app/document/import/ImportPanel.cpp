// The import panel: filled from a job, written back into a job or its clip, the preview opened
// with the moved-file question; the panel's part of a new selection in the import lists.
#include "app/document/import/ImportPanel.h"

#include "app/document/BinTableModel.h"
#include "app/document/ControlText.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/SourceBin.h"
#include "app/document/conversion/ConversionJobs.h"
#include "app/document/import/ImportPanelHost.h"
#include "app/document/import/AdvancedSettingsSheet.h"
#include "app/document/ImportSettings.h"
#include "app/import/ImportChooser.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>

namespace qb::document {

// Moves a job's settings into the panel's controls and back out again. A new selection enters
// through applySelection, which lets go of the old movie and job, sets the controls and hands the
// job it names to fillImportPanel. That opens the preview and sets the slider through
// setMovieForConversion, then shows flip, destination and advanced settings.
// setAdvancedSettingsFor goes the other way, from the sheet into a job and its queue cell or clip.
// The shared state is _currentSourceItem, which must be set before anything that shows a time code
// or follows the slider.
ImportPanel::ImportPanel(Widgets widgets, QWidget& window, ProjectPageHost& page, ImportPanelHost& host,
                         ConversionJobs& conversion, SourceBin& sourceBin, ScrubFollowing& player, Shared shared,
                         QObject* parent)
    : QObject(parent),
      ui_(widgets),
      window_(&window),
      page_(page),
      host_(host),
      conversion_(conversion),
      sourceBin_(sourceBin),
      player_(player),
      _sourceItems(shared.sourceItems),
      _frameTimeFont(shared.frameTimeFont),
      _inOutFont(shared.inOutFont),
      playPictures_(shared.playPictures)
{
    // Runs in the constructor's body, when ui_ and the references the handlers use are in place;
    // the widgets must already exist, as they are used at once.
    connectControls();
}

// Defined here and not in the header because the unique_ptr members need the full QIcon type to
// delete it, and the header only declares that class.
ImportPanel::~ImportPanel() = default;

// ---- Texts

QString ImportPanel::sourceTimeCode(std::int64_t frame) const
{
    if (!_currentSourceItem) return {};
    const qb::ZQSImportItem* clip = _currentSourceItem->sourceItem();
    // Slider frames are the clip's own, whatever rate the job converts to.
    const double rate = clip ? clip->frameRate() : _currentSourceItem->frameRate();
    // A negative frame counts as 0.
    return QString::fromStdString(qb::ImportSettings::timeCodeText(std::max<std::int64_t>(0, frame), rate));
}

// ---- Relinking

std::optional<std::string> ImportPanel::relinkMissingSource(const std::string& stored)
{
    const std::string path = qb::ImportSettings::relinkPath(stored);
    qb::FileChoice choice;
    choice.message = "Find " + path;
    choice.prompt = "Relink";
    // The extension comes with its dot, so "clip.mov" gives ".mov" and the filter "mov". A path
    // with no extension, or with only a dot, sets no filter.
    if (const std::string ext = std::filesystem::path(path).extension().string(); ext.size() > 1)
        choice.extensions = {ext.substr(1)};
    return qb::chooseFile(choice);
}

// ---- Filling the panel

void ImportPanel::setMovieForConversion(qb::ZQSConvertItem& job)
{
    auto& ui = ui_;
    // A checked play button would go on showing the movie being replaced as running.
    if (ui.playPause->isChecked()) showPlaying(false);
    qb::ZQSImportItem* clip = job.sourceItem();
    std::shared_ptr<qb::MovieFrameSource> movie;
    if (clip) {
        // Opening the preview may relink the clip, so its path is read before and after to notice
        // a move.
        const std::optional<std::string> before = clip->rightPathAtIndex(0);
        movie = clip->shownPreviewMovie(&ImportPanel::relinkMissingSource);
        // The import row the job came from follows the file too, so that it is asked once.
        const std::optional<std::string> after = clip->rightPathAtIndex(0);
        // Rows are matched by the old path, so every import row of that same file follows, not
        // only the first.
        if (before && after && before != after)
            for (const auto& item : _sourceItems)
                if (item && item->rightPathAtIndex(0) == before) item->setRightPath(*after, 0);
    }
    // The view must have the new movie before its duration and time scale are read below.
    setCurrentMovie(movie);

    qb::QBMovieView* view = ui.movieView;
    _movieDuration = movie ? view->durationValue() : 0;
    _movieFrameTime = 0;
    _lastPlayTime.reset();
    // Without a movie, a clip or a usable frame count this stays 0, and a seek made with it goes
    // to time 0.
    if (movie && clip)
        _movieFrameTime = qb::ImportSettings::frameTime(_movieDuration, view->timeScale(), clip->frameCount()).value_or(0);

    qb::ReelTimelineSlider* slider = ui.timeline;
    {
        // The marks pass through 0 and the full range on their way to the job's points, and
        // listeners should not hear of those steps.
        const QSignalBlocker quiet(slider);
        // Frames count from 0: a clip of 100 frames runs from 0 to 99. An empty clip gives 0, not
        // -1.
        slider->setMaximum(std::max(0, job.clipLength() - 1));
        // The marks are opened to the whole clip first, so that neither of the job's points is set
        // against a mark left from the previous clip.
        slider->setInValue(0);
        slider->setOutValue(slider->maximum());
        slider->setInValue(job.inPoint());
        slider->setOutValue(job.outPoint());
    }
    // A frame time of 1001 and an in point of 48 seek to 48048. The cast comes before the
    // multiplication because the product can pass 32 bits in a long clip.
    if (movie) view->setTimeValue(std::int64_t(_movieFrameTime) * job.inPoint());
    setInButtonUsed(job.inPoint() > 0, job.outPoint() < job.clipLength());

    const double rate = clip ? clip->frameRate() : job.frameRate();
    // sourceTimeCode reads _currentSourceItem, which need not be this job, so the text is made
    // from the job passed in.
    const auto timeText = [rate](std::int64_t frame) {
        return QString::fromStdString(qb::ImportSettings::timeCodeText(std::max<std::int64_t>(0, frame), rate));
    };
    const QFont font = _inOutFont ? *_inOutFont : QFont(QStringLiteral("PFDinTextPro-Regular"), 10);
    showAttributedString(ui.inPointText, attributedStringFrom(timeText(job.inPoint()), timeCodeColour(), font, Qt::AlignLeft));
    showAttributedString(ui.outPointText, attributedStringFrom(timeText(job.outPoint()), timeCodeColour(), font, Qt::AlignLeft));

    // The box is only cleared here; fillImportPanel sets it from the job after this method
    // returns.
    ui.rotateFlip->setChecked(false);
    if (_checkboxOff) ui.rotateFlip->setIcon(*_checkboxOff);
}

// A null job leaves the panel as it was. Otherwise the job becomes current first, since
// sourceTimeCode and scrubImportPreview read it, and the flip comes after the movie because
// setMovieForConversion unchecks the box.
void ImportPanel::fillImportPanel(const std::shared_ptr<qb::ZQSConvertItem>& job, bool uniqueFile)
{
    if (!job) return;
    auto& ui = ui_;
    _currentSourceItem = job;
    setMovieForConversion(*job);

    const bool flipped = job->flipThumbnail();
    ui.rotateFlip->setChecked(flipped);
    if (_checkboxOn && _checkboxOff) ui.rotateFlip->setIcon(flipped ? *_checkboxOn : *_checkboxOff);
    setFlipCurrentMovie(flipped);
    ui.rotateFlip->setEnabled(job->status() != qb::jobstatus::kConverting);
    {
        // The knob goes to the in point in silence; the host is told of it once, further down.
        const QSignalBlocker quiet(ui.timeline);
        ui.timeline->setValue(int(ui.timeline->inValue()));
    }

    // Only the file name of the free path goes to the job. This comes before the path is read
    // back, so the fields show the final name.
    if (uniqueFile) job->setDestination(std::filesystem::path(conversion_.freeDestination(*job)).filename().string());

    // Only the last suffix is cut: "a.b.mov" shows as "a.b".
    const QFileInfo destination(QString::fromStdString(job->destinationPath()));
    ui.fileName->setText(destination.completeBaseName());
    showAttributedString(ui.destinationPath,
                         attributedStringFrom(destination.path(), QColor::fromRgbF(1, 1, 1, 0.23f),
                                              QFont(QStringLiteral("PFDinTextPro-Regular"), 12), Qt::AlignLeft,
                                              Qt::ElideLeft));
    // The knob moved with its signals blocked, so the host is told by hand.
    host_.timeLineMoved(this);

    // The cast holds because advancedSettingsPanel makes no other kind of dialog; the first call
    // builds the sheet, still hidden.
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    if (const qb::ZQSImportItem* clip = job->sourceItem())
        sheet->setSourceTitles(clip->width(), clip->height(), clip->frameRate());
    // With "apply to future" checked, the sheet keeps its own choices instead of taking the job's.
    if (!sheet->applyToFuture->isChecked()) sheet->showSettings(qb::ImportSettings::fromJob(*job));
}

// ---- Writing the panel back

void ImportPanel::setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    const qb::ImportSettings settings = sheet->settings();
    settings.applyTo(job);
    if (cell) {
        // The cell counts the marked length: points 20 and 80 give 60.
        cell->setMaxValue(job.outPoint() - job.inPoint());
        cell->setImageDescription(*qb::ImportSettings::cellDescription(job, settings).dictionary());
    } else if (qb::ZQSImportItem* clip = job.sourceItem()) {
        const qb::Value saved = settings.advancedSettings();
        // The job holds a copy of its clip: the import row keeps the choices for later jobs.
        const std::optional<std::string> path = clip->rightPathAtIndex(0);
        // Every row of the same file takes the choices; a clip without a path reaches no row but
        // still keeps them itself.
        for (const auto& item : _sourceItems)
            if (item && path && item->rightPathAtIndex(0) == path) item->setAdvancedSettings(saved);
        clip->setAdvancedSettings(saved);
    }
    if (_currentSourceItem.get() == &job) conversion_.showJobDetails(job);
}

// ---- In and out buttons

void ImportPanel::setInButtonUsed(bool inUsed, bool outUsed)
{
    if (_inBlue && _inGray) ui_.inButton->setIcon(inUsed ? *_inGray : *_inBlue);
    if (_outBlue && _outGray) ui_.outButton->setIcon(outUsed ? *_outGray : *_outBlue);
    setInOutPointEnable();
}

void ImportPanel::setInOutPointEnable()
{
    // At frame 0 there is no room for an out point and at the last frame none for an in point, the
    // same limits the click handlers keep. With a maximum of 0 both buttons are off.
    const qb::ReelTimelineSlider* t = ui_.timeline;
    ui_.outButton->setEnabled(t->value() != 0);
    ui_.inButton->setEnabled(t->value() != t->maximum());
}


// ---- A new selection in the import lists

void ImportPanel::applySelection(const ImportSelectionEffect& effect)
{
    auto& ui = ui_;
    // The movie leaves the view before the job is let go, because the clip inside that job may be
    // what keeps the movie alive.
    setCurrentMovie(nullptr);
    _currentSourceItem.reset();
    // An unset choice in the effect leaves its control as it is.
    if (effect.advancedButton) ui.advancedButton->setEnabled(*effect.advancedButton);
    setPlayControlEnable(effect.playControl);
    if (effect.fileName) ui.fileName->setEnabled(*effect.fileName);
    if (effect.rotateFlip) ui.rotateFlip->setEnabled(*effect.rotateFlip);

    if (effect.newJobFromSourceRow) {
        // The row must be a valid index into the source clips; an empty entry there leaves no job
        // in hand.
        const std::size_t row = *effect.newJobFromSourceRow;
        if (_sourceItems[row]) {
            auto job = std::make_shared<qb::ZQSConvertItem>(*_sourceItems[row]);
            // The folder comes first, because fillImportPanel then looks for a file name that is
            // free in it.
            job->setDestinationFolder(_convertDestinationFolder.toStdString());
            _currentSourceItem = job;
            fillImportPanel(job, true);
            // The knob has moved to the in point since setMovieForConversion did this, with
            // signals blocked, and the buttons' enabling depends on where it stands.
            setInButtonUsed(job->inPoint() > 0, job->outPoint() < job->clipLength());
        }
    }
    if (effect.jobRow) {
        const std::size_t row = *effect.jobRow;
        _currentSourceItem = conversion_.conversionList()[row];
        // With several jobs selected, the job named is in hand but its preview and settings are
        // not loaded.
        if (effect.singleJob && _currentSourceItem) {
            fillImportPanel(_currentSourceItem);
            // An OFFLINE job stays so while it is only looked at: Convert with it selected tries
            // it again, so that a failed clip is never run again unasked.
            qb::ZQSConvertItem& job = *_currentSourceItem;
            conversion_.showJobDetails(job);
            setInButtonUsed(job.inPoint() > 0, job.outPoint() < job.clipLength());
        }
    }
    if (effect.showDestinationFolder) {
        QLabel* field = ui.destinationPath;
        // The width is taken as at least 200, so that a label still narrow does not cut the path
        // to nothing.
        const QString shown =
            field->fontMetrics().elidedText(_convertDestinationFolder, Qt::ElideLeft, std::max(field->width(), 200));
        qb::setStyledText(field, qb::ZVQSTextFieldUtilities::attributedStringFrom(
                                     shown, QColor::fromRgbF(1, 1, 1, 0.23f),
                                     qb::studioFont(QStringLiteral("PFDinTextPro-Regular"), 12), Qt::AlignLeft));
        field->setToolTip(_convertDestinationFolder);
    }
}

}  // namespace qb::document
