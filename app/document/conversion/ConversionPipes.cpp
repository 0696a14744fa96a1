// The queue's side of the conversion pipes: starting a job's pipe, its progress reported from
// the pipe's status thread, and the end of a job on the main thread, after which the next waiting
// jobs start. The same pipes optimise the camera media of a template being loaded.
#include "app/document/conversion/ConversionQueue.h"

#include "app/document/import/ImportPanelJob.h"
#include "app/document/conversion/ConversionQueueRules.h"
#include "app/document/MovieRoom.h"

#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "libs/metadata/AlertHook.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/runtime/videoFrame.h"
#include "libs/transcode/QBConversionPipe.h"
#include "platform/Allocator.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

using qb::transcode::QBConversionPipe;

std::int64_t span(const qb::ZQSConvertItem& job) { return std::max(0, job.outPoint() - job.inPoint()); }

QString fileNameOf(const std::string& path)
{
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

std::filesystem::path expandTilde(const std::string& path)
{
    if (path == "~" || path.rfind("~/", 0) == 0) return QDir::homePath().toStdString() + path.substr(1);
    return path;
}

void alert(const QString& message, const QString& informative)
{
    qb::showAlert((message + QStringLiteral("\n") + informative).toStdString());
}

}  // namespace

namespace qb::document {

// Relays the pipes' callbacks to the queue and holds the steps of a job's end. One per queue; it
// outlives every pipe it was given to (the queue stops and joins them first).
class ConversionQueue::PipeDelegate final : public qb::transcode::RenderPipeDelegate {
public:
    explicit PipeDelegate(ConversionQueue& owner) : owner_(owner) {}

    void renderPipeDidInputFrame(QBConversionPipe& pipe) override { owner_.renderPipeDidInputFrame(pipe); }
    void renderPipeDidInputEndStream(QBConversionPipe& pipe) override { owner_.renderPipeDidInputEndStream(pipe); }
    void renderPipeDidInputEndPipe(QBConversionPipe& pipe) override { owner_.renderPipeDidInputEndPipe(pipe); }

    // Runs `work` on the main thread unless the queue is gone by then.
    static void post(ConversionQueue& c, std::function<void(ConversionQueue&)> work)
    {
        c.pipeMainThread_->post([alive = std::weak_ptr<ConversionQueue*>(c.pipeAlive_), work = std::move(work)] {
            if (const auto self = alive.lock()) work(**self);
        });
    }

    // With several records for one pipe, the first or the last.
    static std::vector<std::unique_ptr<qb::ConverterStatus>>::iterator recordOf(ConversionQueue& c,
                                                                               const QBConversionPipe* pipe, bool last)
    {
        auto& records = c._converting;
        const auto same = [pipe](const auto& record) { return record->converter() == pipe; };
        if (!last) return std::find_if(records.begin(), records.end(), same);
        const auto it = std::find_if(records.rbegin(), records.rend(), same);
        return it == records.rend() ? records.end() : std::prev(it.base());
    }

    // Whether a conversion of `clip` runs.
    static bool converting(const ConversionQueue& c, const qb::ZQSImportItem* clip)
    {
        return clip && std::any_of(c._converting.begin(), c._converting.end(),
                                   [clip](const auto& record) { return record->source() == clip; });
    }

    static void frameReached(ConversionQueue& c, const QBConversionPipe* pipe, std::uint32_t framesDone,
                             const std::optional<qb::runtime::RgbaImage>& thumbnail)
    {
        const auto it = recordOf(c, pipe, true);
        if (it == c._converting.end()) return;
        qb::ConverterStatus& record = **it;
        record.setFramesComplete(framesDone);
        // Dragging the scrub slider stays smooth: the rows catch up with the next frame after it.
        if (c.importPanel_ && c.importPanel_->scrubSliderHeld()) return;
        if (!record.mainQueue()) {
            if (c.templateHooks_.frameEncoded) c.templateHooks_.frameEncoded();
            return;
        }
        if (thumbnail && thumbnail->width && thumbnail->height) record.setThumbnail(thumbnail);
        c.refreshConversion(record);
    }

    static void endListJob(ConversionQueue& c, std::uint32_t row, const qb::ConversionEndVerdict& verdict,
                           const std::optional<std::string>& createdPath)
    {
        if (row >= c._conversionList.size()) return;
        qb::ZQSConvertItem& job = *c._conversionList[row];
        qb::ZQSWorkQueueThumbnail* cell = c.conversionCell(row);
        switch (verdict.end) {
        case qb::ConversionEnd::Converted: {
            if (createdPath) job.setActualPath(*createdPath);
            c.setConversionStatus(row, qb::jobstatus::kConverted);
            // A movie the edit bin cannot take stays converted in the list.
            emit c.movieConverted(QString::fromStdString(verdict.moviePath));
            break;
        }
        case qb::ConversionEnd::Stopped:
            // A stop that came as the writer finished: the job waits again, so its movie goes.
            if (createdPath) {
                std::error_code ec;
                std::filesystem::remove(*createdPath, ec);
            }
            [[fallthrough]];
        case qb::ConversionEnd::DiskFull:
            c.setConversionStatus(row, qb::jobstatus::kWaiting);
            if (cell) cell->setDoubleValue(0);
            break;
        case qb::ConversionEnd::Failed:
            // Offline rather than waiting, or the refill would start it again at once; the
            // user's next click on Convert retries it.
            c.setOffline(row, QString::fromStdString(verdict.why));
            if (cell) cell->setDoubleValue(0);
            break;
        }
        if (cell) cell->setThumbnail(QImage());
        if (verdict.end == qb::ConversionEnd::DiskFull) {
            const qb::QueueAlert full = qb::diskFullAlert(c.spaceFactsFor(job), QStringLiteral("click Convert again"));
            alert(full.message, full.informative);
        } else if (verdict.end == qb::ConversionEnd::Failed) {
            // A failure is often a card taken out: the source bin shows which clips went with it.
            emit c.sourcesMayBeGone();
            QString why = QString::fromStdString(verdict.why);
            if (!why.isEmpty()) why[0] = why[0].toUpper();
            const qb::ZQSImportItem* clip = job.sourceItem();
            const QString name = fileNameOf(clip ? clip->rightPathAtIndex(0).value_or(std::string()) : std::string());
            alert(QStringLiteral("“%1” could not be converted.").arg(name.isEmpty() ? fileNameOf(job.destinationPath()) : name),
                  QStringLiteral("%1.\nNo movie was kept: %2 is marked OFFLINE in the list. To try again, select it "
                                 "there and click Convert.")
                      .arg(why, fileNameOf(job.destinationPath())));
        }
    }

    static void endTemplateJob(ConversionQueue& c, const qb::ConversionEndVerdict& verdict)
    {
        if (c._templateConversionQueue.empty()) return;
        const std::shared_ptr<qb::ZQSConvertItem> job = c._templateConversionQueue.front();
        switch (verdict.end) {
        case qb::ConversionEnd::Converted: {
            // The optimised movie replaces its camera file, which goes only now that it is there.
            if (const qb::ZQSImportItem* clip = job->sourceItem())
                if (const auto source = clip->rightPathAtIndex(0)) {
                    std::error_code ec;
                    std::filesystem::remove(*source, ec);
                }
            c._templateConversionQueue.erase(c._templateConversionQueue.begin());
            if (c._templateConversionQueue.empty()) finishTemplateQueue(c, TemplateMediaEnd::Converted, QString());
            break;
        }
        case qb::ConversionEnd::DiskFull:
            finishTemplateQueue(c, TemplateMediaEnd::DiskFull,
                                QStringLiteral("The disk is full: %1 could not be written.")
                                    .arg(fileNameOf(job->destinationPath())));
            break;
        case qb::ConversionEnd::Stopped:
        case qb::ConversionEnd::Failed:
            finishTemplateQueue(c, TemplateMediaEnd::Failed,
                                QStringLiteral("%1: %2").arg(fileNameOf(job->destinationPath()),
                                                             QString::fromStdString(verdict.end == qb::ConversionEnd::Stopped
                                                                                        ? std::string("stopped")
                                                                                        : verdict.why)));
            break;
        }
    }

    // Ends the template queue: its sheet closes first, then the user hears why when it failed.
    static void finishTemplateQueue(ConversionQueue& c, TemplateMediaEnd end, const QString& why)
    {
        c._templateConversionQueue.clear();
        const TemplateMediaHooks hooks = std::exchange(c.templateHooks_, {});
        if (hooks.ended) hooks.ended(end, why);
        if (end != TemplateMediaEnd::Converted)
            alert(QStringLiteral("The template's media could not be optimised."), why);
    }

    static bool headRunning(ConversionQueue& c)
    {
        if (c._templateConversionQueue.empty()) return false;
        return converting(c, c._templateConversionQueue.front()->sourceItem());
    }

    // Starts the head of the template queue when the limits admit it and its pipe is idle.
    // False when it was admitted but did not start (the queue has then ended).
    static bool startTemplateHead(ConversionQueue& c, qb::ConversionAdmission& admission)
    {
        if (c._templateConversionQueue.empty()) return true;
        qb::ZQSConvertItem& job = *c._templateConversionQueue.front();
        if (headRunning(c)) return true;
        if (!admission.admits(job.width(), job.height())) return true;
        std::string error;
        std::unique_ptr<QBConversionPipe> pipe = c.convertPipeFrom(job, nullptr, &error);
        if (!pipe) {
            finishTemplateQueue(c, TemplateMediaEnd::Failed,
                                QStringLiteral("%1: %2").arg(fileNameOf(job.destinationPath()), QString::fromStdString(error)));
            return false;
        }
        c._converting.push_back(std::make_unique<qb::ConverterStatus>(std::move(pipe), job.sourceItem(), span(job), 0, false));
        admission.started(job.width(), job.height());
        return true;
    }

    static qb::ConversionAdmission listAdmission(const ConversionQueue& c)
    {
        qb::ConversionAdmission admission(c._maxConversions, c._maxConversionPixels);
        for (const auto& job : c._conversionList)
            if (job->status() == qb::jobstatus::kConverting) admission.countRunning(job->width(), job->height());
        return admission;
    }

    static void updateButtons(ConversionQueue& c, bool endedTemplateJob)
    {
        auto& ui = c.ui_;
        ui.clearList->setEnabled(c._converting.size() < c._conversionList.size());
        ui.queue->viewport()->update();
        if (!c._converting.empty()) return;
        const auto show = [](QPushButton* button, bool on) {
            button->setVisible(on);
            button->setEnabled(on);
        };
        // Jobs left waiting (a full disk) or offline (a failure) need Convert to start again.
        const bool jobsLeft = std::any_of(c._conversionList.begin(), c._conversionList.end(), [](const auto& job) {
            return job->status() == qb::jobstatus::kWaiting || job->status() == qb::jobstatus::kMissingFiles;
        });
        if (c._conversionStopped) {
            show(ui.next, false);
            show(ui.convert, true);
            c._conversionStopped = false;
        } else if (endedTemplateJob || jobsLeft) {
            show(ui.convert, true);
        } else {
            show(ui.convert, false);
            show(ui.next, true);
        }
    }

private:
    ConversionQueue& owner_;
};

qb::platform::Executor& ConversionQueue::pipeMainThread()
{
    if (!pipeMainThread_) {
        pipeQtExecutor_ = std::make_unique<qb::platform::QtMainThreadExecutor>();
        pipeMainThread_ = pipeQtExecutor_.get();
    }
    return *pipeMainThread_;
}

void ConversionQueue::setPipeMainThreadExecutor(qb::platform::Executor* executor) { pipeMainThread_ = executor; }

// ---- Starting

std::unique_ptr<QBConversionPipe> ConversionQueue::convertPipeFrom(qb::ZQSConvertItem& job, const qb::Value* parameters,
                                                                  std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<QBConversionPipe> {
        if (error) *error = why;
        return nullptr;
    };
    qb::ZQSImportItem* clip = job.sourceItem();
    if (!clip || !clip->pluginClass()) return fail("the clip has no conversion plug-in");
    if (PipeDelegate::converting(*this, clip))
        return fail("the clip's conversion is still running");

    // A destination folder that cannot be made gives the movie to the Movies folder, same name.
    namespace fs = std::filesystem;
    const fs::path folder = expandTilde(job.destinationPath()).parent_path();
    std::error_code ec;
    bool folderUsable = folder.empty() || fs::is_directory(folder, ec);
    if (!folderUsable && !fs::exists(folder, ec)) folderUsable = fs::create_directories(folder, ec);
    if (!folderUsable) {
        const std::string movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
        fs::create_directories(movies, ec);
        job.setDestinationFolder(movies);
    }
    qb::Value jobParameters = parameters ? *parameters : job.jobParameters();
    if (parameters && !folderUsable)
        if (qb::Dictionary* d = jobParameters.dictionary())
            (*d)[qb::transcode::kDestinationFolder] = job.destinationPath();

    // A pipe runs once: each conversion of the clip, a restart after a stop included, gets a new one.
    std::unique_ptr<QBConversionPipe> pipe = clip->newConversionPipe();
    if (!pipe) return fail("the clip's conversion plug-in made no pipe");
    if (!pipeDelegate_) pipeDelegate_ = std::make_shared<PipeDelegate>(*this);
    pipeMainThread();
    pipe->setDelegate(pipeDelegate_.get());
    if (!pipe->startRender(12, jobParameters)) {
        pipe->setDelegate(nullptr);
        const std::string why = pipe->conversionError();
        return fail(why.empty() ? "the conversion plug-in did not start" : why);
    }
    return pipe;
}

bool ConversionQueue::startTemplateConversions(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                             TemplateMediaHooks hooks)
{
    if (jobs.empty() || !_templateConversionQueue.empty()) return false;
    if (std::any_of(jobs.begin(), jobs.end(), [](const auto& job) { return !job; })) return false;
    _templateConversionQueue = std::move(jobs);
    templateHooks_ = std::move(hooks);
    qb::ConversionAdmission admission = PipeDelegate::listAdmission(*this);
    PipeDelegate::startTemplateHead(*this, admission);
    return true;
}

// ---- The pipe's status thread

void ConversionQueue::renderPipeDidInputFrame(qb::transcode::QBConversionPipe& pipe)
{
    // The picture is decoded here, off the main thread; the pipe serialises its decoder.
    PipeDelegate::post(*this, [pipe = &pipe, frames = pipe.framesDone(), thumbnail = pipe.lastEncodedThumbnail()](
                                  ConversionQueue& c) { PipeDelegate::frameReached(c, pipe, frames, thumbnail); });
}

// The input is all in: let the pipe flush and finish its movie.
void ConversionQueue::renderPipeDidInputEndStream(qb::transcode::QBConversionPipe& pipe) { pipe.stopRender(); }

void ConversionQueue::renderPipeDidInputEndPipe(qb::transcode::QBConversionPipe& pipe)
{
    PipeDelegate::post(*this, [pipe = &pipe](ConversionQueue& c) { c.cleanupPipe(pipe); });
}

// ---- The main thread

void ConversionQueue::refreshConversion(const qb::ConverterStatus& status)
{
    qb::ZQSWorkQueueThumbnail* cell = conversionCell(status.tableIndex());
    if (!cell) return;
    cell->setDoubleValue(double(status.framesDone()));
    const auto picture = status.thumbnail();
    if (!picture || !picture->width || !picture->height ||
        picture->pixels.size() < std::size_t(picture->width) * picture->height * 4)
        return;
    cell->setThumbnail(QImage(picture->pixels.data(), int(picture->width), int(picture->height),
                              int(picture->width) * 4, QImage::Format_RGBA8888)
                           .copy());
}

void ConversionQueue::cleanupPipe(qb::transcode::QBConversionPipe* pipe)
{
    const auto it = PipeDelegate::recordOf(*this, pipe, false);
    bool diskFull = false;
    bool endedTemplateJob = true;
    if (it != _converting.end()) {
        const std::unique_ptr<qb::ConverterStatus> record = std::move(*it);
        _converting.erase(it);
        endedTemplateJob = !record->mainQueue();
        // Joined first, so that the movie is closed and no callback of this pipe is under way.
        pipe->cleanup();
        pipe->setDelegate(nullptr);
        const qb::ZQSConvertItem* job = endedTemplateJob
                                            ? (_templateConversionQueue.empty() ? nullptr : _templateConversionQueue.front().get())
                                            : (record->tableIndex() < _conversionList.size() ? _conversionList[record->tableIndex()].get() : nullptr);
        qb::ConversionEndFacts facts;
        facts.stoppedByUser = record->terminated();
        facts.result = pipe->conversionResult();
        facts.createdPath = pipe->createdPath();
        facts.error = pipe->conversionError();
        if (job) facts.destinationPath = job->destinationPath();
        const qb::ConversionEndVerdict verdict = qb::judgeConversionEnd(facts);
        diskFull = verdict.end == qb::ConversionEnd::DiskFull;
        // Like a stop: the jobs still running finish, and none starts into the full disk
        // until the user has made room and clicks Convert.
        if (diskFull && !endedTemplateJob) _conversionStopped = true;
        if (endedTemplateJob)
            PipeDelegate::endTemplateJob(*this, verdict);
        else
            PipeDelegate::endListJob(*this, record->tableIndex(), verdict, facts.createdPath);
    }

    // A full disk starts nothing more, list or template: the user makes room first. A stop
    // holds only the list: template jobs cannot be stopped, and their sheet waits for them.
    if (!diskFull) {
        qb::ConversionAdmission admission = PipeDelegate::listAdmission(*this);
        PipeDelegate::startTemplateHead(*this, admission);
        if (!endedTemplateJob && !_conversionStopped) startWaitingConversions();
    } else if (!_templateConversionQueue.empty() && !PipeDelegate::headRunning(*this)) {
        // Template jobs still to come would wait for ever behind their sheet.
        PipeDelegate::finishTemplateQueue(*this, TemplateMediaEnd::DiskFull,
                                          QStringLiteral("The disk is full: the template's media were not optimised."));
    }
    PipeDelegate::updateButtons(*this, endedTemplateJob);
    // A clip selected in the source bin may just have been converted.
    refreshSelectionNote();
    // Nothing converts any more: the frame buffers kept for frames to come go, and the pages the
    // allocator kept of what the conversions freed (hundreds of megabytes after a card). The
    // ended pipe went with its record, and the last started pipe releases the same as it goes;
    // the queue does not rely on that.
    if (_converting.empty()) {
        qb::runtime::videoFrame::releaseRecycledBuffers();
        qb::platform::releaseFreeMemory();
    }
}

ConversionQueue::~ConversionQueue()
{
    // Stopped conversions leave no movie; each pipe is joined before its clip and job go.
    for (const auto& record : _converting)
        if (QBConversionPipe* pipe = record->converter()) {
            pipe->setDelegate(nullptr);
            pipe->stopRender();
        }
    for (const auto& record : _converting)
        if (QBConversionPipe* pipe = record->converter()) pipe->cleanup();
}

}  // namespace qb::document
