// The import panel's controls around its preview: volume, scrubbing, in and out points,
// rotate/flip, the conversion destination, the advanced-settings sheet and the frame steps.
#include "app/document/import/ImportPanel.h"

#include "app/document/ControlText.h"
#include "app/document/TransportRules.h"
#include "app/document/Volumes.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/SourceBin.h"
#include "app/document/conversion/ConversionJobs.h"
#include "app/document/edit/ScrubFollowing.h"
#include "app/document/import/ImportPanelHost.h"
#include "app/document/import/AdvancedSettingsSheet.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "libs/common/ConversionParameterKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace qb::document {

namespace {

// Carries the panel's controls from a click to the preview, the import rows and the queue's jobs.
// connectControls wires the widgets from the constructor; the user's slider moves go to the host
// and the play button to the page, while scrubImportPreview, playPausePreview and stepPreviewFrame
// act on the preview itself. The in and out clicks set the slider's marks first, and setInPoint
// and setOutPoint then read them back. Rotate/flip and a new destination reach only jobs that are
// new or waiting. The destination chosen here is stored with its volume, which
// setUpConversionDestination checks when the window is set up.
ImportPanel::FolderPanelHook& folderPanelHook()
{
    // One hook serves all panels of the process. While it is empty, the real folder dialog is
    // shown.
    static ImportPanel::FolderPanelHook hook;
    return hook;
}

// A new or waiting job may still change; in any other state its rotation, points and destination
// are left alone by the callers that ask here.
bool notStarted(const qb::ZQSConvertItem& job)
{
    return job.status() == qb::jobstatus::kNew || job.status() == qb::jobstatus::kWaiting;
}

// A missing time code becomes an empty string.
QString tc(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

// The user's Movies folder: the place conversions go when the remembered one cannot be used.
QString moviesFolder()
{
    // Qt may answer with an empty path when it knows no such location, so the folder is then built
    // from the home directory.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return movies.isEmpty() ? QDir::homePath() + QStringLiteral("/Movies") : movies;
}

// The mount point of the volume that holds `folder` (or, for one not made yet, its nearest
// existing parent); empty when it cannot be read.
QString mountPointOf(const QString& folder)
{
    std::string error;
    // The error text is dropped: callers see only an empty mount point.
    const auto volume = qb::SystemVolumeProvider().volumeForFolder(folder.toStdString(), &error);
    return volume ? QString::fromStdString(volume->mountPoint) : QString();
}

// Only the user's own tilde is expanded: "~/Out" becomes the home path plus "/Out", with the slash
// kept by mid(1), while "~name/Out" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

// To be called once, as a second call would connect every handler twice. The panel is the context
// of each connection, so Qt drops them when it is destroyed.
void ImportPanel::connectControls()
{
    auto& ui = ui_;
    ui.volumeSlider->setMinimumWidth(80);
    connect(ui.volumeDown, &QPushButton::clicked, this, [this] { volumeDownClick(); });
    connect(ui.volumeUp, &QPushButton::clicked, this, [this] { volumeUpClick(); });
    connect(ui.volumeSlider, &QSlider::valueChanged, this, [this] { volumeChanged(); });
    connect(ui.rotateFlip, &QCheckBox::clicked, this, [this] { rotateFlipClick(); });
    connect(ui.browseDestination, &QPushButton::clicked, this, [this] { browseDestinationClick(); });
    connect(ui.advancedButton, &QPushButton::clicked, this, [this] { advancedSettingsClick(); });
    // textEdited comes only from typing; the setText in fillImportPanel does not raise it, so
    // filling the panel never counts as a rename.
    connect(ui.fileName, &QLineEdit::textEdited, this, [this](const QString& text) { conversion_.fileNameEdited(text); });
    // The preview's frame steps.
    connect(ui.previousFrame, &QPushButton::clicked, this, [this] { revPressed(); });
    connect(ui.nextFrame, &QPushButton::clicked, this, [this] { fwdPressed(); });
    // The scrub slider: the page shown follows the user's moves.
    connect(ui.timeline, &QAbstractSlider::actionTriggered, this, [this] { sliderUserMove_ = true; });
    connect(ui.timeline, &QSlider::valueChanged, this, [this] {
        // Qt sends actionTriggered before the value changes, so the flag is up when a key, wheel
        // or click move arrives here. It is read and cleared in one step, and tested first so that
        // it is cleared during a drag too. A value the program sets finds neither flag nor held
        // knob and is not passed on.
        if (std::exchange(sliderUserMove_, false) || ui_.timeline->isSliderDown()) host_.timeLineMoved(ui_.timeline);
    });
    connect(ui.timeline, &qb::ReelTimelineSlider::mouseDownAction, this, [this] { player_.timeLineStartedMoving(); });
    connect(ui.timeline, &qb::ReelTimelineSlider::mouseUpAction, this, [this] { player_.timeLineDoneMoving(); });
    connect(ui.inButton, &QPushButton::clicked, this, [this] { setInPointClick(); });
    connect(ui.outButton, &QPushButton::clicked, this, [this] { setOutPointClick(); });
    // The play button carries the playing state in its checked state; the host plays the page
    // shown. A click leaves the keys where they were; Tab still reaches it.
    ui.playPause->setCheckable(true);
    ui.playPause->setFocusPolicy(Qt::TabFocus);
    // Qt toggles a checkable button before it sends clicked, so the page finds the wanted state in
    // the button.
    connect(ui.playPause, &QPushButton::clicked, this, [this] { page_.playPausePressed(ui_.playPause); });
}

// Takes the stored folder if it exists or can be made, else falls back to Movies and stores that
// instead. It must run before a job is given its folder from _convertDestinationFolder.
void ImportPanel::setUpConversionDestination()
{
    QSettings settings;
    QString stored = settings.value(kLastConvertDestinationKey).toString();
    // With nothing stored, Movies becomes the remembered folder; its volume is not stored here, so
    // the volume test below does not apply to it.
    if (stored.isEmpty()) {
        stored = moviesFolder();
        settings.setValue(kLastConvertDestinationKey, stored);
    }
    const QString folder = expandTilde(stored);
    const QFileInfo info(folder);
    // A plain file at this path exists but is no folder, so nothing is made and the fallback is
    // taken.
    bool usable = info.isDir();
    // Missing because the volume it was chosen on is not mounted (a card taken out): made now, it
    // would lie on the volume under it, which the user never chose.
    const QString volume = settings.value(kLastConvertDestinationVolumeKey).toString();
    // Take "/Volumes/CARD/Out" remembered with the mount point "/Volumes/CARD". With the card out,
    // the nearest existing parent lies on another volume, the mount points differ and the folder
    // is not made. With the card in and only "Out" deleted, they match and it is made again. A
    // mount point that cannot be read counts as different.
    const bool volumeGone = !info.exists() && !volume.isEmpty() && mountPointOf(folder) != volume;
    if (!info.exists()) usable = !volumeGone && QDir().mkpath(folder);
    if (usable) {
        _convertDestinationFolder = folder;
    } else {
        qWarning() << "conversion destination" << folder << "cannot be used; the Movies folder is used instead";
        _convertDestinationFolder = moviesFolder();
        QDir().mkpath(_convertDestinationFolder);
        // The fallback replaces the remembered folder, so the old one is not taken up again when
        // its volume returns.
        settings.setValue(kLastConvertDestinationKey, _convertDestinationFolder);
        settings.setValue(kLastConvertDestinationVolumeKey, mountPointOf(_convertDestinationFolder));
    }
    QLabel* field = ui_.destinationPath;
    field->setToolTip(_convertDestinationFolder);
    // The label holds a shortened path; code that needs the folder must read
    // _convertDestinationFolder.
    field->setText(field->fontMetrics().elidedText(_convertDestinationFolder, Qt::ElideLeft,
                                                   std::max(field->width(), 200)));
}

void ImportPanel::setUpPictures()
{
    // A Qt check box draws both of its states itself: the two images stay empty unless it has one.
    _checkboxOn = std::make_unique<QIcon>();
    // The form's own pictures are copied here, so this must run while the controls still show
    // them. After setInButtonUsed has put an empty picture on a button, another run would keep
    // that one as the blue one.
    _checkboxOff = std::make_unique<QIcon>(ui_.rotateFlip->icon());
    _inBlue = std::make_unique<QIcon>(ui_.inButton->icon());
    // An empty icon, not a null pointer: setInButtonUsed switches a button's picture only when
    // both of its pair exist.
    _inGray = std::make_unique<QIcon>();
    _outBlue = std::make_unique<QIcon>(ui_.outButton->icon());
    _outGray = std::make_unique<QIcon>();
}

// Without a movie the slider may move but movieVolume_ keeps the value last applied, 1.0 at the
// start.
void ImportPanel::applyMovieVolume()
{
    // The preview movie plays no sound of its own; the volume is kept for it.
    if (ui_.movieView->movie()) movieVolume_ = sliderVolume(ui_.volumeSlider);
}

void ImportPanel::volumeDownClick()
{
    setSliderVolume(ui_.volumeSlider, volumeStepDown(sliderVolume(ui_.volumeSlider)));
    // Applied directly, so the result does not depend on the slider signalling its new value;
    // applying it twice gives the same volume.
    applyMovieVolume();
}

void ImportPanel::volumeUpClick()
{
    setSliderVolume(ui_.volumeSlider, volumeStepUp(sliderVolume(ui_.volumeSlider)));
    applyMovieVolume();
}

void ImportPanel::volumeChanged() { applyMovieVolume(); }

bool ImportPanel::scrubImportPreview()
{
    // Both are needed: without a job there is no rate for the time code, and without a movie no
    // frame to go to.
    if (!_currentSourceItem || !ui_.movieView->movie()) return false;
    qb::ReelTimelineSlider* slider = ui_.timeline;
    // The slider counts source frames, and its value goes to the view as a frame number, not as a
    // movie time.
    ui_.movieView->setCurrentFrame(slider->value());
    ui_.movieView->setFillColor(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 1));
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(12);
    showText(ui_.frameTime, sourceTimeCode(slider->value()), QColor::fromRgbF(1, 1, 1, 0.85f), font);
    return true;
}

// Changes the label only; the slider's marks and the stored points are set by the callers.
void ImportPanel::showInOutPoint(bool in, std::int32_t frame)
{
    const QString text = sourceTimeCode(frame);
    showText(in ? ui_.inPointText : ui_.outPointText, text, timeCodeColour(), fontOr(_inOutFont, 10));
}

void ImportPanel::updateSelectedJobThumbnail()
{
    // There must be a job in hand: setInPoint and setOutPoint return early without one.
    qb::ZQSConvertItem& job = *_currentSourceItem;
    if (!notStarted(job)) return;
    // The buttons follow the job even when no queue row is selected, as with a job just made from
    // an import row.
    setInButtonUsed(job.inPoint() > 0, job.outPoint() < job.clipLength());
    const std::vector<std::size_t> rows = conversion_.selectedJobRows();
    if (rows.size() != 1) return;
    // The cell is found by the selected row, not by the job, so this relies on the one selected
    // job being the job in hand, as applySelection makes it.
    qb::ZQSWorkQueueThumbnail* cell = conversion_.conversionCell(rows.front());
    if (!cell) return;
    const qb::ZQSImportItem* clip = job.sourceItem();
    cell->setMaxValue(job.outPoint() - job.inPoint());
    qb::Dictionary description;
    // Despite its name, this key is given the file name alone: "/Movies/clip.mov" gives
    // "clip.mov".
    description[qb::transcode::kDestinationFolder] =
        QFileInfo(QString::fromStdString(job.destinationPath())).fileName().toStdString();
    // The length is held at 0 before the cast to unsigned: an out point of 10 with an in point of
    // 20 would otherwise turn -10 into 4294967286 frames.
    description["destinationClipDuration"] = tc(job.frameToTC(std::uint32_t(std::max(0, job.outPoint() - job.inPoint()))))
                                                 .toStdString();
    description["clipFrameRate"] = job.frameRate();
    description["clipIs3D"] = clip != nullptr && clip->is3D();
    description[qb::transcode::kRDCResizedWidth] = job.width();
    description[qb::transcode::kRDCResizedHeight] = job.height();
    cell->setImageDescription(description);
    conversion_.showJobDetails(job);
}

void ImportPanel::setInPointClick()
{
    qb::ReelTimelineSlider* t = ui_.timeline;
    if (!(t->value() < t->maximum())) return;
    const bool importPage = page_.activePage() == Page::ImportAndConversion;
    // The out mark gives way first. With a maximum of 99, marks at 10 and 40 and the knob at 60,
    // it goes to 99 and the in mark then takes 60. Equal frames count as crossing, so in stays
    // below out.
    if (t->value() >= t->outValue()) {
        t->setOutValue(t->maximum());
        // setInPoint writes only in points, so the job's moved out point has to be stored here.
        if (importPage && _currentSourceItem) _currentSourceItem->setOutPoint(t->maximum());
    }
    t->setInValue(t->value());
    // In the edit room the slider's marks have still changed by now; only the job, the import row
    // and the labels are left alone.
    if (!importPage) {
        qWarning("Warning, shouldn't call %s to set in point from edit room!", "setInPointClick");
        return;
    }
    setInPoint();
}

void ImportPanel::setOutPointClick()
{
    qb::ReelTimelineSlider* t = ui_.timeline;
    if (!(t->value() > 0)) return;
    const bool importPage = page_.activePage() == Page::ImportAndConversion;
    // The mirror of the in point: with marks at 60 and 90 and the knob at 40, the in mark goes
    // back to 0 and the out mark then takes 40.
    if (t->inValue() >= t->value()) {
        t->setInValue(0);
        // setOutPoint writes only out points, so the in point put back to 0 is stored in the job
        // here.
        if (importPage && _currentSourceItem) _currentSourceItem->setInPoint(0);
    }
    t->setOutValue(t->value());
    if (!importPage) {
        qWarning("Warning, shouldn't call %s to set out point from edit room!", "setOutPointClick");
        return;
    }
    setOutPoint();
}

void ImportPanel::setInPoint()
{
    const qb::ReelTimelineSlider* t = ui_.timeline;
    if (!_currentSourceItem) return;
    // The label takes the knob's frame, which setInPointClick has just made the in mark.
    showInOutPoint(true, t->value());
    // The import row takes the point only when exactly one is selected, since one clip's frame
    // means nothing for several.
    const std::vector<std::size_t> sources = sourceBin_.selectedSourceRows();
    if (sources.size() == 1 && sources.front() < _sourceItems.size() && _sourceItems[sources.front()])
        _sourceItems[sources.front()]->setInPoint(std::int32_t(t->inValue()));
    // The import row takes the point whatever the job's state; the job takes it only before it has
    // started.
    if (notStarted(*_currentSourceItem)) {
        _currentSourceItem->setInPoint(std::int32_t(t->inValue()));
        updateSelectedJobThumbnail();
    }
}

void ImportPanel::setOutPoint()
{
    const qb::ReelTimelineSlider* t = ui_.timeline;
    if (!_currentSourceItem) return;
    // With the mark on frame 99 the job gets 99 and the import row 100.
    const auto out = std::int32_t(t->outValue());
    showInOutPoint(false, out);
    const std::vector<std::size_t> sources = sourceBin_.selectedSourceRows();
    // The import item counts its out point one past the last frame; the job names the last frame.
    if (sources.size() == 1 && sources.front() < _sourceItems.size() && _sourceItems[sources.front()])
        _sourceItems[sources.front()]->setOutPoint(out + 1);
    // The job's point must be stored before the thumbnail is refreshed, as the length shown is
    // read from the job.
    if (notStarted(*_currentSourceItem)) {
        _currentSourceItem->setOutPoint(out);
        updateSelectedJobThumbnail();
    }
}

void ImportPanel::rotateFlipClick()
{
    const bool on = ui_.rotateFlip->isChecked();
    // The preview turns at once, even when no job below may take the change.
    setFlipCurrentMovie(on);
    if (_checkboxOn && _checkboxOff) ui_.rotateFlip->setIcon(on ? *_checkboxOn : *_checkboxOff);
    // All selected import rows take the flip, unlike the in and out points, which need a single
    // row.
    for (std::size_t row : sourceBin_.selectedSourceRows())
        if (row < _sourceItems.size() && _sourceItems[row]) _sourceItems[row]->setFlip(on);
    const std::vector<std::size_t> jobs = conversion_.selectedJobRows();
    // With no queue row selected the change goes to the job in hand. With a selection it goes to
    // those jobs alone, and the job in hand takes it only as one of them.
    if (jobs.empty()) {
        if (_currentSourceItem && notStarted(*_currentSourceItem)) _currentSourceItem->setRotation(on);
        return;
    }
    for (std::size_t row : jobs) {
        // A row past the end of the list is passed over, and the remaining rows still take the
        // change.
        if (row >= conversion_.conversionList().size()) continue;
        const std::shared_ptr<qb::ZQSConvertItem>& job = conversion_.conversionList()[row];
        if (!job || !notStarted(*job)) continue;
        job->setRotation(on);
        // A job without a cell still keeps its rotation; only the thumbnail step is left out.
        if (qb::ZQSWorkQueueThumbnail* cell = conversion_.conversionCell(row)) cell->setMainThumbnailFlipped(on);
        if (job == _currentSourceItem) conversion_.showJobDetails(*job);
    }
}

QString ImportPanel::chosenFolder(const QUrl& chosen, const QUrl& directory)
{
    // toLocalFile is empty for a URL that is not a file, so such an answer falls through to the
    // directory. A chosen file "/Movies/a.mov" does too and gives "/Movies".
    const QString path = chosen.toLocalFile();
    // cleanPath drops a trailing slash, so that "/Movies/" and "/Movies" are the same folder to
    // the caller's comparison.
    if (!path.isEmpty() && QFileInfo(path).isDir()) return QDir::cleanPath(path);
    const QString folder = directory.toLocalFile();
    // An empty answer means that neither URL named a local folder, which browseDestinationClick
    // treats as no choice.
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

// Setting an empty hook brings the real dialog back.
void ImportPanel::setFolderPanelHook(FolderPanelHook hook) { folderPanelHook() = std::move(hook); }

void ImportPanel::browseDestinationClick()
{
    std::unique_ptr<qb::QBOpenSavePanel> panel = qb::QBOpenSavePanel::openPanel(window_);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setWindowTitle(tr("Save to Directory"));
    panel->setOKButtonTitle(tr("Save"));
    panel->setDirectoryUrl(QUrl::fromLocalFile(_convertDestinationFolder));

    std::optional<QUrl> chosen;
    QUrl directory;
    // The hook takes the place of exec and gets the panel fully set up; when it returns nothing,
    // that counts as a cancel.
    if (folderPanelHook()) {
        chosen = folderPanelHook()(panel.get(), &directory);
    } else if (panel->exec() == QDialog::Accepted && !panel->selectedUrls().isEmpty()) {
        chosen = panel->selectedUrls().front();
        directory = panel->directoryUrl();
    }
    if (!chosen) return;
    const QString folder = chosenFolder(*chosen, directory);
    // Choosing the current folder again changes nothing: no setting is written and no job is
    // touched.
    if (folder.isEmpty() || folder == _convertDestinationFolder) return;

    _convertDestinationFolder = folder;
    // Folder and mount point are stored together, because setUpConversionDestination compares one
    // with the other; a new folder with an old mount point could be taken for one whose volume is
    // gone.
    QSettings().setValue(kLastConvertDestinationKey, folder);
    QSettings().setValue(kLastConvertDestinationVolumeKey, mountPointOf(folder));
    QLabel* field = ui_.destinationPath;
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(12);
    showText(field, field->fontMetrics().elidedText(folder, Qt::ElideLeft, std::max(field->width(), 200)),
             QColor::fromRgbF(1, 1, 1, 0.23f), font);
    field->setToolTip(folder);

    // The job in hand takes the folder unless several import rows are selected, and the selected
    // queue jobs take it in any case.
    const std::string destination = folder.toStdString();
    // A job that has started keeps the movie it is writing.
    if (sourceBin_.selectedSourceRows().size() <= 1 && _currentSourceItem && notStarted(*_currentSourceItem))
        _currentSourceItem->setDestinationFolder(destination);
    for (std::size_t row : conversion_.selectedJobRows()) {
        if (row >= conversion_.conversionList().size()) continue;
        const std::shared_ptr<qb::ZQSConvertItem>& job = conversion_.conversionList()[row];
        if (job && notStarted(*job)) job->setDestinationFolder(destination);
    }
    // Told last, when the jobs already hold their new folder.
    conversion_.destinationFolderChanged();
}

bool ImportPanel::offersSixteenByNine(int sizeTag, int width, int height)
{
    // Only these size tags letterbox, so for 0, 2 or anything above 6 the answer is no whatever
    // the source's shape.
    const bool letterboxing = sizeTag == 1 || (sizeTag >= 3 && sizeTag <= 6);
    // A width of 0 must stop here, before the division below.
    if (!letterboxing || width <= 0) return false;
    const double ratio = double(height) / double(width);
    // The ratio is height over width, with a little room for rounding. 1920 by 1080 gives 0.5625,
    // falls inside and is not offered; 4096 by 2160 gives about 0.527 and is offered.
    return !(ratio > 0.5624 && ratio < 0.564);
}

QDialog* ImportPanel::advancedSettingsPanel()
{
    // The sheet is built on first use and belongs to the window. The QPointer turns null if it is
    // deleted, and the next call then builds and connects a new one.
    if (!_advancedSettingsPanel) {
        auto* sheet = new AdvancedSettingsSheet(window_);
        connect(sheet->imageResize, &QComboBox::currentIndexChanged, this, [this] { advancedScaleChange(); });
        connect(sheet->ok, &QPushButton::clicked, this, [this] { advancedSettingsDone(1); });
        connect(sheet->cancel, &QPushButton::clicked, this, [this] { advancedSettingsDone(0); });
        _advancedSettingsPanel = sheet;
    }
    return _advancedSettingsPanel;
}

void ImportPanel::advancedSettingsClick()
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    // Null both without a job and for a job without a clip; the tests below allow for either.
    const qb::ZQSImportItem* clip = _currentSourceItem ? _currentSourceItem->sourceItem() : nullptr;
    // A slowed rate is chosen per clip, never carried over to the next ones.
    if (sheet->applyToFuture->isChecked() && !(clip && clip->isJpegSequence()) &&
        sheet->frameRateChange->currentData(AdvancedSettingsSheet::kActionRole).toString() ==
            AdvancedSettingsSheet::kSlowRateAction)
        sheet->frameRateChange->setCurrentIndex(0);
    // With no job in hand the box stays visible, since the choices may then be meant for clips not
    // known yet; a job shows it only when its clip qualifies.
    sheet->removeFisheye->setVisible(!_currentSourceItem || (clip && clip->isZorvi()));
    // Hidden at each opening. Of these, the 16:9 box can come back through advancedScaleChange,
    // when the output size is changed and the source calls for it.
    for (QCheckBox* box : {sheet->force16_9, sheet->canon601Source, sheet->filter420To422, sheet->deInterlace,
                           sheet->preserveHorizontalFov})
        box->hide();
    sheet->setWindowModality(Qt::WindowModal);
    // show returns at once, and the answer arrives later through the OK and Cancel buttons in
    // advancedSettingsDone.
    sheet->show();
}

void ImportPanel::advancedScaleChange()
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    // An entry without data gives 0, which offersSixteenByNine answers with no.
    const int tag = sheet->imageResize->currentData().toInt();
    // Without a job there is no source shape to judge, so the box is not offered.
    const bool offer = _currentSourceItem &&
                       offersSixteenByNine(tag, _currentSourceItem->width(), _currentSourceItem->height());
    sheet->force16_9->setEnabled(offer);
    sheet->force16_9->setVisible(offer);
}

void ImportPanel::advancedSettingsDone(int tag)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    // Cancel only hides the sheet: its controls keep what was changed in them until settings are
    // shown in it again.
    if (tag == 1) {
        const std::vector<std::size_t> jobs = conversion_.selectedJobRows();
        if (jobs.empty()) {
            // With no queue row selected, the job in hand takes the settings and no later group is
            // owed them; with no job either, they wait for the next group.
            if (_currentSourceItem) {
                setAdvancedSettingsFor(*_currentSourceItem, nullptr);
                _applyToNextGroup = false;
            } else {
                _applyToNextGroup = true;
            }
        }
        for (std::size_t row : jobs) {
            if (row >= conversion_.conversionList().size()) continue;
            const std::shared_ptr<qb::ZQSConvertItem>& job = conversion_.conversionList()[row];
            if (!job || !notStarted(*job)) continue;
            // A job whose row has no cell passes null here, and its settings are then kept in its
            // clip and import rows too.
            setAdvancedSettingsFor(*job, conversion_.conversionCell(row));
        }
    }
    // Hidden, not deleted, so that the choices can still be read from its controls later.
    sheet->hide();
}

// ---- The preview's transport

void ImportPanel::setPlayControlEnable(bool enabled)
{
    auto& ui = ui_;
    ui.rotateFlip->setEnabled(enabled);
    ui.timeline->setEnabled(enabled);
    ui.playPause->setEnabled(enabled);
    ui.previousFrame->setEnabled(enabled);
    ui.nextFrame->setEnabled(enabled);
    // Enabling does not simply turn the in and out buttons on: the knob at either end of the
    // slider still rules one of them out.
    if (enabled) {
        setInOutPointEnable();
    } else {
        ui.inButton->setEnabled(false);
        ui.outButton->setEnabled(false);
    }
}

void ImportPanel::revPressed()
{
    // The page is asked first because these buttons step the import preview only; in the edit room
    // a press just leaves a warning.
    const Page page = page_.activePage();
    if (page == Page::ImportAndConversion)
        ui_.movieView->stepBackward();
    else if (page == Page::EditRoom)
        qWarning("DeadCode warning: Should NOT be calling %s in edit window!", "revPressed");
}

void ImportPanel::fwdPressed()
{
    const Page page = page_.activePage();
    if (page == Page::ImportAndConversion)
        ui_.movieView->stepForward();
    else if (page == Page::EditRoom)
        qWarning("DeadCode warning: Should NOT be calling %s in edit window!", "fwdPressed");
}

void ImportPanel::incrementPreviewPlayerSpeed()
{
    qb::QBMovieView* view = ui_.movieView;
    if (!view->movie()) return;
    const double before = view->rate();
    view->setRate(nextPreviewRate(before, true));
    // The page is told only when the preview goes between stopped and running; a change from one
    // running speed to another leaves the play button right. The rate is read back from the view,
    // so the button follows what the view took.
    if ((before == 0) != (view->rate() == 0)) page_.updatePlayPauseButtonState(view->rate() != 0);
}

void ImportPanel::decrementPreviewPlayerSpeed()
{
    qb::QBMovieView* view = ui_.movieView;
    if (!view->movie()) return;
    const double before = view->rate();
    view->setRate(nextPreviewRate(before, false));
    // Slowing down can reach 0, which counts as a stop, and going on from 0 counts as running
    // again, so the same test serves here.
    if ((before == 0) != (view->rate() == 0)) page_.updatePlayPauseButtonState(view->rate() != 0);
}

void ImportPanel::stopPreview()
{
    showPlaying(false);
    // Only the rate goes to 0: the movie stays in the view.
    ui_.movieView->setRate(0);
}

// The free function must be named in full, as the plain name would find this method instead.
void ImportPanel::showPlaying(bool playing) { qb::document::showPlaying(ui_.playPause, playing, playPictures_); }

// Play starts at normal speed, whatever rate was set before, and the play button is not touched
// here.
void ImportPanel::playPausePreview(bool play) { ui_.movieView->setRate(play ? 1.0 : 0.0); }

// Steps without asking which page is shown, unlike revPressed and fwdPressed, so the caller must
// have settled that.
void ImportPanel::stepPreviewFrame(bool forward)
{
    if (forward)
        ui_.movieView->stepForward();
    else
        ui_.movieView->stepBackward();
}

}  // namespace qb::document
