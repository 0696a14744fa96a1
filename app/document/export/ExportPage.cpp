// The export page: the storyboard or one edit-bin clip rendered into a movie by the engine's
// exporter (with a progress sheet that can cancel it), the picture under the play head as a JPEG
// still, the project saved as an edit template, and the export step button's state.
#include "app/document/export/ExportPage.h"

#include "app/document/MovieRoom.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/ZQSProjectPackage.h"
#include "app/document/conversion/ConversionVolumes.h"
#include "app/document/export/BlockedWindowCloseRequests.h"
#include "app/document/export/ExportOptions.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/MetricsLogging.h"
#include "app/document/export/TemplateDescription.h"
#include "app/uikit/DialogFolders.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/TemplatePaths.h"

#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerExporter.h"
#include "facade/QBObjCMediaPlayerExporterEncoderFileWriter.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/common/FileUtil.h"
#include "libs/metadata/AlertHook.h"
#include "platform/executor/Executor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace qb::document {

namespace {

constexpr unsigned kAudioSampleRate = 48000;
constexpr int kBGRa = 0x42475261;
constexpr unsigned kCancelled = QBMediaPlayerExportResult::Cancelled;
// How long a close waits for a cancelled export to stop before it goes on regardless (the
// window's closing then ends and joins it).
constexpr int kCloseWaitMs = 10000;

ExportPanel& exportPanelHook()
{
    static ExportPanel panel;
    return panel;
}

ExportRoomQuestion& exportRoomQuestionHook()
{
    static ExportRoomQuestion question;
    return question;
}

QString folderOf(const std::string& path)
{
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
}

QString movieName(const std::string& path) { return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName(); }

// The window's Close keys (Ctrl+W on every desktop) pressed anywhere in `sheet`: `close` runs
// once the key has been handled.
class SheetCloseKeys final : public QObject {
public:
    SheetCloseKeys(QDialog& sheet, std::function<void()> close) : QObject(&sheet), sheet_(sheet), close_(std::move(close))
    {
        keys_ = QKeySequence::keyBindings(QKeySequence::Close);
        if (!keys_.contains(QKeySequence(Qt::CTRL | Qt::Key_W))) keys_.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SheetCloseKeys() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &sheet_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!keys_.contains(QKeySequence(key->keyCombination()))) return false;
        // Overridden: the key comes as a press, which closes.
        event->accept();
        if (event->type() == QEvent::KeyPress) QTimer::singleShot(0, &sheet_, close_);
        return true;
    }

private:
    QDialog& sheet_;
    std::function<void()> close_;
    QList<QKeySequence> keys_;
};

// The progress sheet: Escape and the frame's close button come to reject(), which asks as
// Cancel does rather than throwing the export away at once.
class ExportProgressSheet final : public QDialog {
public:
    ExportProgressSheet(QWidget& parent, std::function<void()> cancel) : QDialog(&parent), cancel_(std::move(cancel))
    {
    }
    void reject() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

}  // namespace

// The exporter keeps raw pointers to the writer and the playlist it was lent: both live here
// until the end is handled. The exporter is declared last so that it goes first, ending and
// joining a running export before the others.
struct ExportPage::ExportRun {
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> playList;
    std::unique_ptr<QBObjCMediaPlayerExporterEncoderFileWriter> writer;
    std::shared_ptr<ExportTarget> target;
    std::unique_ptr<QBObjCMediaPlayerExporter> exporter;
    std::string path;
    std::int64_t estimate = 0;  // bytes, as the options showed it
    bool replacing = false;     // a file of that name was there before
};

// The page's side of one movie export's notices. They come on the exporter's threads and
// are carried to the main thread; the end is also kept here, under the lock, for whoever waits
// for it, so an end that comes before the wait begins is not missed.
class ExportPage::ExportTarget final : public std::enable_shared_from_this<ExportPage::ExportTarget>,
                                       public GlobalCallerCallTarget,
                                       public GlobalCallerNormalizedExportProgressDelegate,
                                       public GlobalCallerExportFinishedDelegate {
public:
    ExportTarget(ExportPage* page, qb::platform::Executor* mainThread) : page_(page), mainThread_(mainThread) {}
    void normalizedExportProgressUpdated(double progress) override
    {
        post([progress](ExportPage& d) { d.normalizedExportProgressUpdatedFulfillment(progress); });
    }
    void exportFinishedNotification(unsigned result) override
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        endedChanged_.notify_all();
        // The exporter is not idle yet when this comes: nothing is started from here.
        post([result](ExportPage& d) { d.exportFinishedNotificationFulfillment(result); });
    }
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
    }
    // Nothing more reaches the page.
    void detach()
    {
        std::lock_guard lock(mutex_);
        page_ = nullptr;
    }

private:
    void post(std::function<void(ExportPage&)> work)
    {
        mainThread_->post([self = shared_from_this(), work = std::move(work)] {
            ExportPage* d = nullptr;
            {
                std::lock_guard lock(self->mutex_);
                d = self->page_;
            }
            // A notice of an export that is no longer the page's (closed) is dropped.
            if (d && d->exportRun_ && d->exportRun_->target.get() == self.get()) work(*d);
        });
    }

    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    ExportPage* page_;
    qb::platform::Executor* mainThread_;

};

void ExportPage::endMovieExport()
{
    if (!exportRun_) return;
    exportRun_->target->detach();
    exportRun_.reset();
}

void ExportPage::setExportPanel(ExportPanel panel) { exportPanelHook() = std::move(panel); }
void ExportPage::setExportRoomQuestion(ExportRoomQuestion question) { exportRoomQuestionHook() = std::move(question); }

std::string ExportPage::runExportPanel(const ExportPanelRequest& request)
{
    if (exportPanelHook()) return exportPanelHook()(request);
    QFileDialog panel(&shared_.window, request.title, request.startFolder);
    panel.setOption(QFileDialog::DontUseNativeDialog);  // the options view goes inside it
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.fileType.toUpper(), request.fileType));
    panel.setDefaultSuffix(request.fileType);
    panel.setLabelText(QFileDialog::FileName, request.nameLabel);
    panel.setLabelText(QFileDialog::Accept, request.prompt);
    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    if (request.accessory && grid) grid->addWidget(request.accessory, grid->rowCount(), 0, 1, grid->columnCount());
    // Room for a list of files above the options, on the smallest screens too.
    if (const QScreen* screen = shared_.window.screen()) {
        const QSize room = screen->availableGeometry().size() * 0.85;
        panel.resize(std::min(std::max(panel.sizeHint().width(), 760), room.width()),
                     std::min(std::max(panel.sizeHint().height(), 640), room.height()));
    }
    const bool ok = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    if (request.accessory && grid) {
        // The options view is the page's and outlives the panel.
        grid->removeWidget(request.accessory);
        request.accessory->setParent(nullptr);
    }
    if (!ok) return {};
    return QFile::encodeName(panel.selectedFiles().front()).toStdString();
}

QString ExportPage::lastExportFolder(const char* key) const
{
    return qb::dialogStartFolder(QSettings().value(QLatin1String(key)).toString());
}

void ExportPage::rememberExportFolder(const char* key, const std::string& path)
{
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
    const QString url = QUrl::fromLocalFile(folder).toString();
    QSettings settings;
    if (settings.value(QLatin1String(key)).toString() == url) return;
    settings.setValue(QLatin1String(key), url);
    settings.sync();
}

ExportPage::ExportPage(Widgets widgets, Shared shared, ProjectPageHost& host, TemplateDescription& templates,
                       const ConversionVolumes& volumes, const EditBin& editBin)
    : widgets_(widgets),
      shared_(shared),
      host_(host),
      templates_(templates),
      volumes_(volumes),
      editBin_(editBin),
      usageReport_(std::make_unique<MetricsLogging>())
{
    connect(widgets_.movie, &QPushButton::clicked, this, [this] { exportMovie(widgets_.movie); });
    connect(widgets_.still, &QPushButton::clicked, this, [this] { exportStillImage(widgets_.still); });
    connect(widgets_.templateButton, &QPushButton::clicked, this, [this] { exportTemplate(widgets_.templateButton); });
    connect(widgets_.templateDescription, &QPushButton::clicked, this,
            [this] { templates_.editTemplateDescription(widgets_.templateDescription); });
}

ExportPage::~ExportPage() { endMovieExport(); }

// ---- Movie export

void ExportPage::exportMovie(QObject*)
{
    if (exportRun_) return;  // one export at a time
    if (!singleSelectedEditBinClip() && shared_.playList && shared_.playList->isTemplateLocked() &&
        !shared_.playList->allRequirementsSatisfiedForExportability()) {
        unsigned count = 0;
        shared_.playList->getNumberOfEntriesMarkedAsReplacementRequired(&count);
        qb::showAlert(QStringLiteral("%1 entries need replacing\nAll entries requiring replacement must be replaced "
                                     "before the movie can be exported")
                          .arg(count)
                          .toStdString());
        if (shared_.engine.timeline) shared_.engine.timeline->giveFirstReplacementRequiredEntryFocus();
        return;
    }
    configureExportOptions(true);
    host_.uncheckExportStep();
    const std::string path = runExportPanel({QStringLiteral("Export"), QStringLiteral("Export As:"),
                                             QStringLiteral("Export"), QStringLiteral("mov"),
                                             lastExportFolder(kLastExportPathKey), exportOptionsView()});
    if (path.empty()) return;
    exportMovieTo(path);
}

void ExportPage::exportMovieTo(const std::string& path)
{
    // The usage report goes out as the export is confirmed; it never holds the export up.
    const QVariantMap& reference = templates_.templateReference();
    usageReport_->logExportWithTemplate(reference.isEmpty()
                                                  ? QStringLiteral("NLE")
                                                  : reference.value(QStringLiteral("TemplateName")).toString());
    const ExportChoice choice = exportChoice();
    {
        QSettings settings;
        ExportOptions::store(settings, choice);
    }
    showExportSummary();  // the next export opens with these
    rememberExportFolder(kLastExportPathKey, path);

    const QString name = movieName(path);
    const auto refuse = [&](const QString& why) {
        qb::showAlert(QStringLiteral("The movie \"%1\" cannot be exported: %2").arg(name, why).toStdString());
    };
    const ExportSource source = exportSource();
    const auto clip = singleSelectedEditBinClip();
    const QSize size = ExportOptions::outputSize(choice.size, source);
    const auto [rate, scale] = ExportOptions::rateAndScale(choice.rateTag, source);
    if (!clip && !shared_.playList) return refuse(QStringLiteral("there is no storyboard."));
    if (size.isEmpty() || source.frames == 0 || rate == 0 || scale == 0)
        return refuse(QStringLiteral("it has no picture size, no frames or no frame rate."));
    // Said before it starts: an export the volume has no room for stops when the disk is full.
    const std::int64_t estimate = ExportOptions::estimatedBytes(source, choice);
    if (const auto room = qb::checkRoomForExport(movieSpaceFacts(path, estimate)))
        if (!askToExportWithoutRoom(room->message, room->informative)) return;

    auto run = std::make_shared<ExportRun>();
    run->path = path;
    run->estimate = estimate;
    std::error_code ec;
    run->replacing = std::filesystem::exists(path, ec);
    run->exporter = std::make_unique<QBObjCMediaPlayerExporter>();
    run->playList = clip ? QBObjCMediaPlayerPlayListStoryboard::CreateWithAEPL(
                               clip.get(), unsigned(size.width()), unsigned(size.height()), rate, scale,
                               kAudioSampleRate, 1.0)
                         : QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(
                               shared_.playList.get(), unsigned(size.width()), unsigned(size.height()), rate, scale,
                               kAudioSampleRate, 1.0);
    if (!run->playList) return refuse(QStringLiteral("no copy of it could be made at the chosen size and rate."));
    if (choice.codec == ExportOptions::kH264)
        run->writer = QBObjCMediaPlayerExporterEncoderFileWriter::CreateH264MOV(
            rate, scale, ExportOptions::h264Bitrate(choice.quality), 16, 2, 1, 1);
    else
        run->writer = QBObjCMediaPlayerExporterEncoderFileWriter::CreateQBHDIntermediateMOV(
            kBGRa, 0, 0, ExportOptions::intermediateQuality(choice.quality), 16, 2, 1, 1);
    if (!run->writer) return refuse(QStringLiteral("its encoder could not be made."));
    run->writer->setRenderRequirements(ExportOptions::renderRequirements(choice.mode3D, choice.codec));
    // The writer keeps its previous name for a path that is not UTF-8: read it back, or the
    // movie would land somewhere else.
    std::string taken;
    if (run->writer->setFileName(path.c_str()) != 0 || run->writer->getFileName(&taken) != 0 || taken != path)
        return refuse(QStringLiteral("its file name is not valid text."));

    run->target = std::make_shared<ExportTarget>(this, host_.mainThread());
    QBObjCMediaPlayerExporter& exporter = *run->exporter;
    if (exporter.setEncoderFileWriter(run->writer.get()) != 0 || exporter.setPlayList(run->playList.get()) != 0 ||
        exporter.addNormalizedExportProgressNotificationRequest(run->target) != 0 ||
        exporter.addExportFinishedNotificationRequest(run->target) != 0)
        return refuse(QStringLiteral("the exporter did not take it."));
    exportPlayList_ = run->playList;
    // Held before the start: the first notices may come before export_() returns.
    exportRun_ = run;
    if (const int status = exporter.export_(); status != 0) {
        exportRun_.reset();
        return refuse(QStringLiteral("the export did not start (error %1).").arg(status));
    }

    QDialog* sheet = exportProgressSheet();
    _exportFile->setText(QStringLiteral("Exporting %1").arg(name));
    _exportProgress->setValue(0);
    sheet->open();
}

void ExportPage::normalizedExportProgressUpdatedFulfillment(double progress)
{
    if (_exportProgress) _exportProgress->setValue(int(progress * 100));
}

void ExportPage::exportFinishedNotificationFulfillment(unsigned result)
{
    const std::shared_ptr<ExportRun> run = std::move(exportRun_);
    // An export that ended while the person was asked whether to cancel it needs no answer.
    if (cancelQuestion_) cancelQuestion_->reject();
    closeExportSheet();
    if (!run) return;
    const QString name = movieName(run->path);
    // The exporter joins its thread as it goes, which is past the notice by now; the writer
    // and the playlist go after it.
    run->exporter.reset();
    run->writer.reset();
    const QString kept = run->replacing ? QStringLiteral(" The earlier %1 was left as it was.").arg(name) : QString();
    if (result == 0) {
        tellExportEnd(QStringLiteral("%1 was exported.").arg(name),
                      QStringLiteral("The movie is in the folder \"%1\".").arg(folderOf(run->path)));
    } else if (result == kCancelled) {
        tellExportEnd(QStringLiteral("The export of %1 was cancelled.").arg(name),
                      QStringLiteral("No movie was written.") + kept);
    } else if (result == QBMediaPlayerExportResult::DiskFull) {
        // The room the volume has now, with the unfinished movie gone.
        const qb::QueueAlert full =
            qb::diskFullAlert(movieSpaceFacts(run->path, run->estimate), QStringLiteral("export again"));
        qb::showAlert((full.message + QStringLiteral("\n") + full.informative + QStringLiteral(" No movie was kept.") +
                       kept)
                          .toStdString());
    } else {
        qb::showAlert(QStringLiteral("The movie \"%1\" could not be exported.\nWriting it to the folder \"%2\" failed "
                                     "(error %3). No movie was kept.%4")
                          .arg(name, folderOf(run->path))
                          .arg(result)
                          .arg(kept)
                          .toStdString());
    }
}

qb::JobSpaceFacts ExportPage::movieSpaceFacts(const std::string& path, std::int64_t estimate) const
{
    qb::JobSpaceFacts facts;
    facts.estimatedSize = estimate;
    facts.fileName = movieName(path);
    facts.folder = folderOf(path);
    facts.volume = volumes_.volumeForFolder(QFile::encodeName(facts.folder).toStdString());
    return facts;
}

bool ExportPage::askToExportWithoutRoom(const QString& message, const QString& informative)
{
    if (exportRoomQuestionHook()) return exportRoomQuestionHook()(message, informative);
    QMessageBox box(&shared_.window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Export"));
    box.setText(message);
    box.setInformativeText(informative);
    QPushButton* go = box.addButton(QStringLiteral("Export Anyway"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == go;
}

void ExportPage::tellExportEnd(const QString& message, const QString& informative)
{
    if (exportEndNotice_) exportEndNotice_->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Export"), message, QMessageBox::Ok,
                                &shared_.window);
    box->setInformativeText(informative);
    box->setWindowModality(Qt::WindowModal);
    exportEndNotice_ = box;
    box->open();
}

QMessageBox* ExportPage::exportEndNotice()
{
    return exportEndNotice_ && exportEndNotice_->isVisible() ? exportEndNotice_.data() : nullptr;
}

bool ExportPage::waitForExportEnd(int milliseconds)
{
    if (!exportRun_) return true;
    return exportRun_->target->waitForEnd(std::chrono::milliseconds(milliseconds));
}

bool ExportPage::cancelExportToClose()
{
    if (!exportRun_) return true;
    const QString name = movieName(exportRun_->path);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Export"),
                    QStringLiteral("The window cannot close while %1 is being exported.").arg(name), QMessageBox::NoButton,
                    &shared_.window);
    box.setInformativeText(QStringLiteral("The export must end or be cancelled first. Cancel it to close the window "
                                          "now: no movie is kept."));
    QPushButton* cancel = box.addButton(QLatin1String(kCancelExportText), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QLatin1String(kKeepExportingText), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    closeQuestion_ = &box;
    box.exec();
    closeQuestion_ = nullptr;
    if (box.clickedButton() != cancel) return false;
    // The export may have ended while the question was up.
    if (!exportRun_) return true;
    exportRun_->exporter->cancelExport();
    // Waited for here (bounded) and taken down at once, so that the sheet is gone before the
    // window's own questions; its end notice, still on its way, then finds no export and is
    // dropped. An export that will not stop is ended with the window.
    if (waitForExportEnd(kCloseWaitMs)) {
        const std::shared_ptr<ExportRun> run = std::move(exportRun_);
        closeExportSheet();
        run->exporter.reset();
        run->writer.reset();
    }
    return true;
}

QMessageBox* ExportPage::closeQuestion() { return closeQuestion_; }

void ExportPage::exportFileCancel(QObject*)
{
    if (!exportRun_) return closeExportSheet();
    // A long export is not thrown away by one stray press: the person is asked first.
    const QString name = movieName(exportRun_->path);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Export"),
                    QStringLiteral("Cancel the export of %1?").arg(name), QMessageBox::NoButton,
                    _exportFilePanel ? static_cast<QWidget*>(_exportFilePanel.data()) : &shared_.window);
    box.setInformativeText(QStringLiteral("What is written so far is thrown away: no movie is kept."));
    QPushButton* cancel = box.addButton(QLatin1String(kCancelExportText), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QLatin1String(kKeepExportingText), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.setWindowModality(Qt::WindowModal);
    closeQuestion_ = &box;
    cancelQuestion_ = &box;
    box.exec();
    closeQuestion_ = nullptr;
    // The export may have ended while the question was up; the end notice follows a cancel and
    // closes the sheet.
    if (box.clickedButton() == cancel && exportRun_) exportRun_->exporter->cancelExport();
}

QDialog* ExportPage::exportProgressSheet()
{
    if (_exportFilePanel) return _exportFilePanel;
    // The project window's own: other project windows, and their Window menus, stay usable while
    // this one exports.
    auto* sheet = new ExportProgressSheet(shared_.window, [this] { exportFileCancel(nullptr); });
    sheet->setWindowTitle(QStringLiteral("Export"));
    sheet->setWindowModality(Qt::WindowModal);
    _exportFile = new QLabel(sheet);
    // A long movie name is cut, whole in the tool tip; the title shows whole in the title bar.
    qb::fitLabelText(_exportFile);
    qb::fitWindowTitle(sheet);
    _exportProgress = new QProgressBar(sheet);
    _exportProgress->setRange(0, 100);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    // Not the default button: Return does nothing here, so a key meant for another window
    // cannot end the export.
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { exportFileCancel(nullptr); });
    // The sheet holds the keyboard and the window behind it takes no close from the window
    // system while it is up: the window's Close key is heard here, and the window asked to close,
    // which says why it cannot yet.
    // Taken before any shortcut: the window's own File > Close, behind the sheet, would make the
    // key ambiguous, and then nothing at all would take it.
    new SheetCloseKeys(*sheet, [window = &shared_.window] { window->close(); });
    // So is the close button of the window's frame, which the window system sends to the window.
    closeRequests_ = std::make_unique<BlockedWindowCloseRequests>(
        shared_.window, [sheet = QPointer<QDialog>(sheet)] { return sheet && sheet->isVisible(); },
        [window = &shared_.window] { window->close(); });
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(_exportFile);
    layout->addWidget(_exportProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    _exportFilePanel = sheet;
    return sheet;
}

void ExportPage::closeExportSheet()
{
    if (_exportProgress) _exportProgress->setValue(0);
    if (_exportFilePanel && _exportFilePanel->isVisible()) {
        const QSignalBlocker quiet(_exportFilePanel);
        _exportFilePanel->done(QDialog::Accepted);
    }
}

// ---- Still export

QComboBox* ExportPage::jpegExportSize()
{
    if (_jpegExportSize) return _jpegExportSize;
    _jpegExportOptionsview = std::make_shared<QWidget>();
    auto* layout = new QHBoxLayout(_jpegExportOptionsview.get());
    layout->addWidget(new QLabel(QStringLiteral("Size:"), _jpegExportOptionsview.get()));
    _jpegExportSize = new QComboBox(_jpegExportOptionsview.get());
    _jpegExportSize->addItem(QStringLiteral("480 lines"), 1);
    _jpegExportSize->addItem(QStringLiteral("720 lines"), 2);
    _jpegExportSize->addItem(QStringLiteral("1080 lines"), 3);
    _jpegExportSize->addItem(QStringLiteral("Full size"), 4);
    layout->addWidget(_jpegExportSize);
    return _jpegExportSize;
}

void ExportPage::exportStillImage(QObject*)
{
    qb::document::selectTag(jpegExportSize(), 1);
    const std::string path = runExportPanel({QStringLiteral("Export"), QStringLiteral("Export As:"),
                                             QStringLiteral("Export"), QStringLiteral("jpg"),
                                             lastExportFolder(kLastExportPathKey), _jpegExportOptionsview.get()});
    if (path.empty()) return;
    exportStillTo(path, qb::document::selectedTag(_jpegExportSize));
}

void ExportPage::exportStillTo(const std::string& path, int sizeTag)
{
    const QString name = movieName(path);
    const auto refuse = [&](const QString& why) {
        qb::showAlert(QStringLiteral("The picture \"%1\" cannot be exported: %2").arg(name, why).toStdString());
    };
    const ExportSource source = exportSource();
    const auto still = ExportOptions::stillSize(sizeTag, source.width, source.height);
    if (!still || source.playRate == 0 || source.playScale == 0)
        return refuse(QStringLiteral("it has no picture size or no frame rate."));

    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> copy;
    std::unique_ptr<QBObjCMediaPlayerImage> image;
    if (shared_.monitorState == MonitorState::Storyboard) {
        unsigned frame = 0;
        if (!shared_.playList || shared_.playList->getFrameIndexPlayHeadLocation(&frame) != 0) return;
        copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(shared_.playList.get(), still->width,
                                                                        still->height, source.playRate,
                                                                        source.playScale, kAudioSampleRate, 1.0);
        if (copy) image = QBObjCMediaPlayer::GetFrameFromPlayList(copy.get(), frame, 3, 8, 8);
    } else if (shared_.monitorState == MonitorState::EditedItem || shared_.monitorState == MonitorState::EditBinClip) {
        double location = 0;
        if (!shared_.currentEditItem || shared_.currentEditItem->getNormalizedPlayHeadLocation(&location) != 0) return;
        copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithAEPL(shared_.currentEditItem.get(), still->width,
                                                                  still->height, source.playRate, source.playScale,
                                                                  kAudioSampleRate, 1.0);
        if (copy) image = QBObjCMediaPlayer::GetSubframeFromPlayList(copy.get(), location, 3, 8, 8);
    } else {
        return;
    }
    // A running movie export keeps the copy it was lent.
    if (!exportRun_) exportPlayList_ = copy;
    if (!image) return refuse(QStringLiteral("no picture could be rendered at the play head."));
    const auto jpeg = qb::document::encodeJpeg(image->pixels(), image->width(), image->height(), image->pitch(),
                                               int(still->factor * 100 + 0.5));
    if (!jpeg) return refuse(QStringLiteral("the picture could not be compressed."));
    std::error_code ec;
    if (!qb::writeFileAtomically(path, *jpeg, ec))
        return refuse(QString::fromStdString(ec.message()) + QStringLiteral("."));
    rememberExportFolder(kLastExportPathKey, path);
    tellExportEnd(QStringLiteral("%1 was exported.").arg(name),
                  QStringLiteral("The picture is in the folder \"%1\".").arg(folderOf(path)));
}

// ---- Template export

void ExportPage::exportTemplate(QObject*)
{
    // First in the installed templates' folder, where the template browser finds what is saved.
    QString start = qb::rememberedFolder(QSettings().value(QLatin1String(kLastTemplateExportPathKey)).toString());
    if (start.isEmpty() && QDir().mkpath(qb::templatesPath())) start = qb::templatesPath();
    if (start.isEmpty()) start = lastExportFolder(kLastTemplateExportPathKey);
    const std::string path = runExportPanel({QStringLiteral("Export Template"), QStringLiteral("Export Template As:"),
                                             QStringLiteral("Export"), QStringLiteral("zvt"), start, nullptr});
    if (path.empty()) return;
    rememberExportFolder(kLastTemplateExportPathKey, path);
    // A template is listed by the name in its description: without one it is asked for here.
    const qb::TemplateInfoWindowController* info = templates_.templateInfoWindow();
    if (!(info && info->nameIsSet()) && !templates_.askTemplateDescription(path)) return;
    // Saved to, not saved as: the project keeps its own file and edited state.
    QString error;
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!host_.writeTemplatePackage(url, &error))
        return qb::showAlert(QStringLiteral("The template \"%1\" could not be saved: %2").arg(movieName(path), error)
                                 .toStdString());
    tellExportEnd(QStringLiteral("%1 was exported.").arg(movieName(path)),
                  QStringLiteral("The template is in the folder \"%1\".").arg(folderOf(path)));
}

// ---- Export step button

bool ExportPage::okToExportMovie()
{
    if (host_.activePage() != Page::EditRoom) return false;
    if (shared_.monitorState == MonitorState::EditBinClip) return singleSelectedEditBinClip() != nullptr;
    unsigned frames = 0;
    return shared_.playList && shared_.playList->getTotalNumPlayableFrames(&frames) == 0 && frames != 0;
}

bool ExportPage::okToExportStillFrame()
{
    if (host_.activePage() != Page::EditRoom) return false;
    if (shared_.monitorState != MonitorState::EditBinClip) {
        unsigned frames = 0;
        return shared_.playList && shared_.playList->getTotalNumPlayableFrames(&frames) == 0 && frames != 0;
    }
    const auto& item = shared_.currentEditItem;
    return item && item->representsSourceBinAsset() && singleSelectedEditBinClip() &&
           dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(item.get());
}

void ExportPage::showExportButtonIfAppropriate()
{
    host_.setExportStepEnabled(okToExportMovie() || okToExportStillFrame());
}

}  // namespace qb::document
