#include "app/document/import/ImportFlow.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/bins/SourceBin.h"
#include "app/document/import/ImportFileList.h"
#include "app/document/import/ImportGrouping.h"
#include "app/document/import/ImportRefusals.h"
#include "app/import/ImportValues.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/import/ZQSImportItem.h"
#include "app/import/ZVQSFolderParser.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/DialogFolders.h"
#include "app/uikit/ProgressDialogs.h"
#include "libs/metadata/AlertHook.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"
#include "platform/taskqueue/SerialQueue.h"
#include "platform/taskqueue/TaskPool.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using qb::transcode::kFileIsValidZorvi;
using qb::transcode::kSourceFilePath;

constexpr char kLastSourceImportPath[] = "com.Zorvi.NAVLastSourceImportPath";
constexpr char kLastEditImportURL[] = "LastEditImportURL";
// From this many clips on, a creation block shows the loading panel.
constexpr std::size_t kLoadingPanelClips = 3;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

std::string fileURLText(const QString& path) {
    return qb::ZV_FileStatus::fileURLOfPath(path.toStdString()).value_or(std::string());
}

std::optional<QList<QUrl>> asQtURLs(const std::optional<std::vector<std::string>>& fileURLs) {
    if (!fileURLs) return std::nullopt;
    QList<QUrl> out;
    for (const auto& u : *fileURLs)
        if (const auto path = qb::ZV_FileStatus::pathOfFileURL(u)) out << QUrl::fromLocalFile(fromStd(*path));
    return out;
}

// Local files in our own spelling of a file URL; other URLs as they are, to be dropped.
std::vector<std::string> chosenEntries(const QList<QUrl>& urls) {
    std::vector<std::string> entries;
    for (const QUrl& url : urls)
        entries.push_back(url.isLocalFile() ? fileURLText(url.toLocalFile()) : url.toString().toStdString());
    return entries;
}

QString foldedPath(const std::string& path) { return fromStd(path).toCaseFolded(); }

// The folder the panel ends in, as an open panel's folder is remembered.
void rememberFolder(const char* key, const QUrl& folder) {
    if (folder.isEmpty()) return;
    QSettings settings;
    const QUrl stored(settings.value(key).toString());
    if (stored.isEmpty() || stored != folder) {
        settings.setValue(key, folder.toString());
        settings.sync();
    }
}

// The open panel of the import page takes folders as well as files: a folder selected when
// Open is pressed is chosen, a double-clicked one is entered.
class ImportOpenPanel final : public qb::QBOpenSavePanel {
public:
    using QBOpenSavePanel::QBOpenSavePanel;
    bool foldersToo = false;

protected:
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (foldersToo && !chosen.isEmpty() &&
            std::all_of(chosen.begin(), chosen.end(), [](const QString& p) { return QFileInfo::exists(p); })) {
            QDialog::accept();
            return;
        }
        QBOpenSavePanel::accept();
    }
};

// Keys in case-insensitive order, as the creation block takes them.
std::vector<std::string> sortedKeys(const qb::Value& clips) {
    std::vector<std::string> keys;
    if (const auto* d = clips.dictionary())
        for (const auto& entry : *d) keys.push_back(entry.first);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return fromStd(a).compare(fromStd(b), Qt::CaseInsensitive) < 0;
    });
    return keys;
}

}  // namespace

namespace qb::document {

ImportFlow::~ImportFlow() {
    // A grouping under way stops at its next file; the queues then wait for it.
    closing_->store(true);
}

// What the grouping worker hands the main thread, in order; taken by `deliverGrouped`.
struct ImportFlow::Inbox {
    std::mutex lock;
    std::deque<std::function<void(ImportFlow&)>> items;
};

// How far a grouping has read, written by the worker, shown now and then by the main thread.
struct ImportFlow::ReadProgress {
    std::atomic<std::size_t> read{0};
    std::atomic<bool> shown{true};  // no update waits to be shown
    std::mutex lock;
    std::string file;
};

ImportFlow::ImportFlow(Widgets widgets, QWidget& window, ProjectPageHost& host, SourceBin& sourceBin, Shared shared)
    : ui_(widgets), window_(window), host_(host), sourceBin_(sourceBin), shared_(shared), inbox_(std::make_shared<Inbox>()) {}

// The files one import left out, with why; filled on the main thread.
struct ImportFlow::Report {
    std::vector<qb::importflow::Refusal> refused;
    // Eyes of stereo pairs that came in as 2D clips, not being the camera's files.
    std::vector<std::string> keptApart;
};

void ImportFlow::noteRefusal(const std::shared_ptr<Report>& report, const std::string& path, std::string reason) {
    if (report) report->refused.push_back({path, std::move(reason)});
}

void ImportFlow::tellRefusals(const std::shared_ptr<Report>& report) {
    if (!report) return;
    qb::importflow::RefusalText message = qb::importflow::refusalMessage(report->refused);
    const std::string apart = qb::importflow::keptApartMessage(report->keptApart);
    if (!apart.empty()) message.text += (message.text.empty() ? "" : "\n\n") + apart;
    report->refused.clear();
    report->keptApart.clear();
    if (!message.text.empty()) qb::showAlert(message.text, message.details);
}

// One clip of a creation block, decided on the main thread.
struct ImportFlow::Job {
    qb::Value right, left;  // left null for a mono clip
    QString name;           // shown in the loading panel
    QString pendingKey;     // folded first path; empty when the clip is not to be made
    std::string refusal;    // why the clip is not made, when the user is to hear of it
    std::string path;       // its first file
};

qb::platform::Executor& ImportFlow::mainThread() {
    if (mainThread_) return *mainThread_;
    if (!qtExecutor_) qtExecutor_ = std::make_unique<qb::platform::QtMainThreadExecutor>();
    return *qtExecutor_;
}

qb::platform::SerialQueue& ImportFlow::queue() {
    if (!queue_) queue_ = std::make_unique<qb::platform::SerialQueue>(qb::platform::TaskPool::shared());
    return *queue_;
}

qb::platform::SerialQueue& ImportFlow::groupingQueue() {
    if (!groupingQueue_) groupingQueue_ = std::make_unique<qb::platform::SerialQueue>(qb::platform::TaskPool::shared());
    return *groupingQueue_;
}

void ImportFlow::setUpActions() {
    connect(ui_.importFile, &QPushButton::clicked, this, [this] { importClick(ui_.importFile); });
    connect(ui_.importConvertedFile, &QPushButton::clicked, this, [this] { importClick(ui_.importConvertedFile); });
    // The pairing window opens on a right click of the import button.
    ui_.importFile->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.importFile, &QWidget::customContextMenuRequested, this, [this] {
        if (host_.activePage() == Page::ImportAndConversion) openClipMatcher();
    });
}

std::optional<ImportFlow::PanelChoice> ImportFlow::runPanel(const PanelRequest& request) {
    if (panelRunner_) return panelRunner_(request);
    ImportOpenPanel panel(&window_);
    panel.foldersToo = request.foldersToo;
    panel.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const QString& type : request.fileTypes) patterns << "*." + type.toLower() << "*." + type.toUpper();
    if (!patterns.isEmpty()) panel.setNameFilter(tr("Media") + " (" + patterns.join(' ') + ")");
    panel.setDirectory(qb::dialogStartFolder(request.startFolder.toString()));
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    PanelChoice choice;
    for (const QString& path : panel.selectedFiles()) choice.urls << QUrl::fromLocalFile(path);
    choice.folder = QUrl::fromLocalFile(panel.directory().absolutePath());
    return choice;
}

void ImportFlow::importEditRoomFiles() {
    PanelRequest request;
    request.fileTypes = {"mov", "m4a", "caf", "wav", "aiff", "mp3"};
    request.startFolder = QUrl(QSettings().value(kLastEditImportURL).toString());
    const auto choice = runPanel(request);
    if (!choice) return;
    rememberFolder(kLastEditImportURL, choice->folder);
    importIntoEditRoom(choice->urls);
}

void ImportFlow::importClick(QObject* sender) {
    if (host_.activePage() == Page::EditRoom)
        importEditRoomFiles();
    else
        importPageClick(sender);
}

void ImportFlow::importPageClick(QObject* sender) {
    if (sender && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier ||
                   QGuiApplication::mouseButtons() & Qt::RightButton)) {
        openClipMatcher();
        return;
    }
    PanelRequest request;
    request.foldersToo = true;
    request.fileTypes = shared_.allowableTypes;
    request.startFolder = QUrl(QSettings().value(kLastSourceImportPath).toString());
    const auto choice = runPanel(request);
    if (!choice) return;
    rememberFolder(kLastSourceImportPath, choice->folder);
    importChosen(
        choice->folder.toString(),
        [entries = chosenEntries(choice->urls)](const qb::importflow::WalkWatch& watch) {
            return qb::importflow::createFlattenedURLs(entries, qb::importflow::EntryForm::URLs, watch);
        },
        false, choice->urls);
}

void ImportFlow::openClipMatcher() {
    qb::ZQSClipMatcher matcher(nullptr, &window_);
    std::unique_ptr<qb::ZQSImportItem> item = matcher.processMatch();
    if (!item) return;
    emit clipMade(std::shared_ptr<qb::ZQSImportItem>(std::move(item)));
    sourceBin_.showSourceRowsAdded();
}

void ImportFlow::importIntoEditRoom(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (const QString path = url.toLocalFile(); !path.isEmpty()) emit editBinFileChosen(path);
}

std::optional<QList<QUrl>> ImportFlow::createFlattenedURLs(const QList<QUrl>& urls) {
    return asQtURLs(qb::importflow::createFlattenedURLs(chosenEntries(urls), qb::importflow::EntryForm::URLs));
}

std::optional<QList<QUrl>> ImportFlow::createFlattenedURLs(const QStringList& paths) {
    std::vector<std::string> entries;
    for (const QString& path : paths) entries.push_back(path.toStdString());
    return asQtURLs(qb::importflow::createFlattenedURLs(entries, qb::importflow::EntryForm::Paths));
}

void ImportFlow::importDroppedFiles(const QString& folderURL, DropWalk walk, const QList<QUrl>& dropped) {
    importChosen(
        folderURL,
        [walk = std::move(walk)](const qb::importflow::WalkWatch& watch) -> std::optional<std::vector<std::string>> {
            const auto files = walk(watch);
            if (!files || files->empty()) return std::nullopt;
            return qb::importflow::createFlattenedURLs(*files, qb::importflow::EntryForm::Paths, watch);
        },
        false, dropped);
}

void ImportFlow::parseAndLoadFile(const QString& folderURL, const std::optional<QList<QUrl>>& urls, bool limitToJPG,
                                  const QList<QUrl>& chosen) {
    std::optional<std::vector<std::string>> given;
    if (urls) {
        given.emplace();
        for (const QUrl& u : *urls) given->push_back(u.isLocalFile() ? fileURLText(u.toLocalFile()) : std::string());
    }
    importChosen(
        folderURL, [given = std::move(given)](const qb::importflow::WalkWatch&) { return given; }, limitToJPG, chosen);
}

void ImportFlow::importChosen(const QString& folderURL, ChoiceWalk walk, bool limitToJPG, const QList<QUrl>& chosen) {
    const auto report = std::make_shared<Report>();
    const QString folderPath = QUrl(folderURL).toLocalFile();
    const std::string folderText = folderPath.isEmpty() ? std::string() : fileURLText(folderPath);

    // Everything that reads the disk runs on the worker, the walk of the chosen folder too: a card
    // of many files holds the window no more than its parse does. What the worker finds comes
    // back here through the inbox.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    qb::platform::Executor* main = &mainThread();
    const QPointer<ImportFlow> self(this);
    const auto inbox = inbox_;
    const auto closing = closing_;
    groupingQueue().post([self, main, inbox, closing, cancel, report, limitToJPG, walk = std::move(walk), chosen,
                          folderPath, folderText] {
        const auto send = [&](std::function<void(ImportFlow&)> item) {
            {
                std::lock_guard lock(inbox->lock);
                inbox->items.push_back(std::move(item));
            }
            main->post([self] {
                if (self) self->deliverGrouped();
            });
        };
        const auto stopped = [&] { return cancel->load() || closing->load(); };
        const auto finish = [&](std::vector<qb::importflow::Refusal> refused) {
            send([report, refused = std::move(refused), cancel](ImportFlow& flow) {
                flow.finishGrouping(report, refused, cancel);
            });
        };

        // Of what the user chose, the files that are no movie or photo at all.
        std::vector<qb::importflow::Refusal> notMedia;
        for (const QUrl& url : chosen) {
            const QFileInfo file(url.toLocalFile());
            const QString ext = file.suffix().toLower();
            if (url.isLocalFile() && file.isFile() && ext != "mp4" && ext != "mov" && ext != "jpg")
                notMedia.push_back({file.absoluteFilePath().toStdString(),
                                    "the import page takes camera movies (MP4, MOV) and photos (JPG)"});
        }
        if (!notMedia.empty())
            send([report, notMedia = std::move(notMedia)](ImportFlow& flow) {
                for (const auto& r : notMedia) flow.noteRefusal(report, r.path, r.reason);
            });

        // The walk, how long it is not known: the sheet once it has met many entries.
        const auto walked = std::make_shared<ReadProgress>();
        bool looking = false;
        const qb::importflow::WalkWatch watch = [&] {
            if (stopped()) return false;
            const std::size_t met = walked->read.fetch_add(1) + 1;
            if (!looking && met >= qb::kProgressSheetURLs) {
                looking = true;
                send([cancel, walked](ImportFlow& flow) { flow.showLooking(cancel, walked); });
            } else if (looking && walked->shown.exchange(false)) {
                send([walked](ImportFlow& flow) { flow.advanceLooking(walked); });
            }
            return true;
        };
        std::optional<std::vector<std::string>> listed = walk(watch);
        if (stopped()) return finish({});
        std::vector<std::string> work;
        if (!listed || listed->empty() || (listed->size() == 1 && !folderText.empty() && listed->front() == folderText)) {
            // Nothing to import from the list: the folder's own entries instead.
            if (folderPath.isEmpty()) return finish({});
            std::error_code ec;
            fs::directory_iterator listing(folderPath.toStdString(), ec);
            if (ec) {
                const QString text = tr("The folder “%1” could not be read: %2").arg(folderPath, fromStd(ec.message()));
                send([text, report, cancel](ImportFlow& flow) {
                    qWarning("%s", qPrintable(text));
                    qb::showAlert(text.toStdString());
                    flow.finishGrouping(report, {}, cancel);
                });
                return;
            }
            QFileInfoList entries = QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
            std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
                return QString::localeAwareCompare(a.absoluteFilePath(), b.absoluteFilePath()) < 0;
            });
            // Nothing from outside the folder: a link that leads out of it is not the folder's.
            const QString inside = QFileInfo(folderPath).canonicalFilePath() + '/';
            for (const QFileInfo& e : entries) {
                if (!watch()) return finish({});
                if (!e.isSymLink() || e.canonicalFilePath().startsWith(inside))
                    work.push_back(fileURLText(e.absoluteFilePath()));
            }
        } else {
            work = std::move(*listed);
        }

        // The parse, each file once, counted.
        const std::size_t total = work.size();
        const auto progress = std::make_shared<ReadProgress>();
        if (total >= qb::kProgressSheetURLs)
            send([cancel, progress, total](ImportFlow& flow) { flow.showReading(cancel, progress, total); });
        qb::importflow::GroupingWatch grouping;
        grouping.cancelled = stopped;
        grouping.reading = [&](const std::string& path) {
            progress->read.fetch_add(1);
            {
                std::lock_guard lock(progress->lock);
                progress->file = path;
            }
            // At most one update waits for the main thread at a time.
            if (total >= qb::kProgressSheetURLs && progress->shown.exchange(false))
                send([progress](ImportFlow& flow) { flow.advanceReading(progress); });
        };
        grouping.found = [&](qb::importflow::GroupedClips clips) {
            send([clips = std::move(clips), report](ImportFlow& flow) {
                flow.createImportItemsFromStereo(clips.pairs, clips.mono, clips.right, report);
            });
        };
        finish(qb::importflow::groupWorkList(std::move(work), limitToJPG, grouping).refused);
    });
}

void ImportFlow::deliverGrouped() {
    for (;;) {
        std::function<void(ImportFlow&)> next;
        {
            std::lock_guard lock(inbox_->lock);
            if (inbox_->items.empty()) return;
            next = std::move(inbox_->items.front());
            inbox_->items.pop_front();
        }
        next(*this);
    }
}

void ImportFlow::showLooking(const std::shared_ptr<std::atomic<bool>>& cancel,
                             const std::shared_ptr<ReadProgress>& progress) {
    if (cancel->load()) return;
    delete readingSheet_.data();
    // No bar: how many files there are is not known until the walk ends.
    auto* sheet = new qb::ZVFilesReadSheetDisplay(0, 0, &window_);
    sheet->setObjectName("_filesReadSheet");
    connect(sheet->cancelButton(), &QPushButton::clicked, sheet, [cancel] { cancel->store(true); });
    readingSheet_ = sheet;
    readingCancel_ = cancel;
    readingProgress_ = progress;
    readingTotal_ = 0;
    sheet->setFileProgress(0, tr("Looking at the card…"));
    sheet->show();
}

void ImportFlow::advanceLooking(const std::shared_ptr<ReadProgress>& progress) {
    progress->shown.store(true);
    if (!readingSheet_ || readingProgress_ != progress) return;
    readingSheet_->setFileProgress(0, tr("Looking at the card… %n files so far", nullptr, int(progress->read.load())));
}

void ImportFlow::showReading(const std::shared_ptr<std::atomic<bool>>& cancel,
                             const std::shared_ptr<ReadProgress>& progress, std::size_t total) {
    if (cancel->load()) return;
    // The sheet of this import's walk goes on counting, where its Cancel is.
    if (!readingSheet_ || readingCancel_ != cancel) {
        delete readingSheet_.data();
        auto* sheet = new qb::ZVFilesReadSheetDisplay(0, double(total), &window_);
        sheet->setObjectName("_filesReadSheet");
        connect(sheet->cancelButton(), &QPushButton::clicked, sheet, [cancel] { cancel->store(true); });
        readingSheet_ = sheet;
        readingCancel_ = cancel;
    } else {
        readingSheet_->setRange(0, double(total));
    }
    readingProgress_ = progress;
    readingTotal_ = total;
    readingSheet_->setFileProgress(0, tr("Looking at %n files…", nullptr, int(total)));
    readingSheet_->show();
}

void ImportFlow::advanceReading(const std::shared_ptr<ReadProgress>& progress) {
    progress->shown.store(true);
    if (!readingSheet_ || readingProgress_ != progress) return;
    std::string file;
    {
        std::lock_guard lock(progress->lock);
        file = progress->file;
    }
    const std::size_t read = std::min(progress->read.load(), readingTotal_);
    readingSheet_->setFileProgress(double(read), tr("%1 of %2: %3")
                                                     .arg(read)
                                                     .arg(readingTotal_)
                                                     .arg(QFileInfo(fromStd(file)).fileName()));
}

void ImportFlow::finishGrouping(const std::shared_ptr<Report>& report,
                                const std::vector<qb::importflow::Refusal>& refused,
                                const std::shared_ptr<std::atomic<bool>>& cancel) {
    // The sheet stays, hidden, until the next long import: what it read can still be asked.
    if (readingSheet_ && cancel && readingCancel_ == cancel) readingSheet_->hide();
    // Cancelled, the import says nothing of what it left out: the user stopped it.
    if (cancel && cancel->load()) report->refused.clear();
    report->refused.insert(report->refused.end(), refused.begin(), refused.end());
    // Told once every clip of this import is in: the creation blocks run in order on the
    // import queue, and this is posted after the last of them.
    if (!report->refused.empty() || !report->keptApart.empty()) {
        qb::platform::Executor* main = &mainThread();
        queue().post([main, flow = QPointer<ImportFlow>(this), report] {
            main->post([flow, report] {
                if (flow) flow->tellRefusals(report);
            });
        });
    }
    sourceBin_.showSourceRowsAdded();
}

void ImportFlow::createImportItemsFromStereo(const qb::Value& pairs, const qb::Value& mono, const qb::Value& rightClips,
                                             const std::shared_ptr<Report>& report) {
    // Decided here, on the main thread, against the import list and the clips still on their
    // way to it; the block itself reads nothing of the document.
    std::set<QString> known;
    for (const auto& item : shared_.sourceItems)
        if (const auto path = item ? item->rightPathAtIndex(0) : std::nullopt) known.insert(foldedPath(*path));
    std::vector<Job> jobs;
    const auto plan = [&](const qb::Value& right, const qb::Value& left, bool checkValid) {
        Job job;
        job.right = right;
        job.left = left;
        const auto path = qb::importvalues::firstPath(right, kSourceFilePath);
        if (path) job.name = QFileInfo(fromStd(*path)).fileName();
        const QString key = path ? foldedPath(*path) : QString();
        const qb::Value* valid = right.find(kFileIsValidZorvi);
        const bool camera = !checkValid || (valid && qb::importvalues::integer(*valid) == 1);
        const bool wanted = path && !known.count(key) && !pending_.count(key) && camera;
        if (wanted) {
            job.pendingKey = key;
            pending_.insert(key);
        }
        if (path) job.path = *path;
        if (path && !camera) noteRefusal(report, *path, "a stereo pair is made only of the camera's own files");
        jobs.push_back(std::move(job));
    };
    for (const auto& key : sortedKeys(pairs)) {
        const qb::Value& pair = *pairs.find(key);
        const qb::Value* right = rightClips.find(key);
        const qb::Value* left = pair.find("left");
        plan(right ? *right : (pair.find("right") ? *pair.find("right") : qb::Value()), left ? *left : qb::Value(),
             true);
    }
    for (const auto& key : sortedKeys(mono)) plan(*mono.find(key), qb::Value(), false);
    // Listed in the card's order, as its files are numbered: the parse numbers the clips by their
    // files' times, which a card copied file by file, or a camera's clock, leaves in no order.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return qb::importflow::importSortKey(a.path) < qb::importflow::importSortKey(b.path);
    });
    // Both eyes of a rig's pair, neither the camera's: the user hears why they are 2D clips.
    std::vector<std::string> eyes[2];
    for (const Job& job : jobs) {
        const qb::Value* valid = job.right.find(kFileIsValidZorvi);
        if (!job.left.isNull() || job.pendingKey.isEmpty() || (valid && qb::importvalues::integer(*valid) == 1)) continue;
        const QString name = QFileInfo(fromStd(job.path)).fileName();
        if (name.startsWith("3D_L", Qt::CaseInsensitive)) eyes[0].push_back(job.path);
        if (name.startsWith("3D_R", Qt::CaseInsensitive)) eyes[1].push_back(job.path);
    }
    if (report && !eyes[0].empty() && !eyes[1].empty())
        for (const auto& eye : eyes) report->keptApart.insert(report->keptApart.end(), eye.begin(), eye.end());
    if (jobs.empty()) return;

    qb::platform::Executor* main = &mainThread();
    QPointer<ImportFlow> self(this);
    std::binary_semaphore& limitSemaphore = limitSemaphore_;
    queue().post([self, main, jobs = std::move(jobs), &limitSemaphore, report] {
        limitSemaphore.acquire();
        const bool panel = jobs.size() >= kLoadingPanelClips;
        if (panel) main->post([self, n = int(jobs.size())] {
            if (self) self->showClipLoading(n);
        });
        for (const Job& job : jobs) {
            if (panel) main->post([self, name = job.name] {
                if (self) self->advanceClipLoading(name);
            });
            if (job.pendingKey.isEmpty()) continue;
            // Built here, never on the main thread: the item may wait for it.
            std::shared_ptr<qb::ZQSImportItem> item = qb::ZQSImportItem::fromDescriptions(job.right, job.left);
            main->post([self, item, key = job.pendingKey, report, path = job.path] {
                if (!self) return;
                self->pending_.erase(key);
                if (item)
                    emit self->clipMade(item);
                else
                    self->noteRefusal(report, path, "its clip could not be read");
            });
        }
        main->post([self, panel] {
            if (self) self->finishImportBlock(panel);
        });
        limitSemaphore.release();
    });
}

void ImportFlow::waitForImportBlocks() {
    if (groupingQueue_) {
        std::promise<void> grouped;
        groupingQueue_->post([&grouped] { grouped.set_value(); });
        grouped.get_future().wait();
    }
    // What the groupings found, into the creation blocks now rather than when the loop comes.
    deliverGrouped();
    if (!queue_) return;
    std::promise<void> done;
    queue_->post([&done] { done.set_value(); });
    done.get_future().wait();
}

void ImportFlow::showClipLoading(int count) {
    if (!clipLoadProgressPanel_) {
        auto* panel = new QDialog(&window_);
        panel->setObjectName("_clipLoadProgressPanel");
        auto* title = new QLabel(panel);
        title->setObjectName("_clipLoadingTitle");
        auto* name = new QLabel(panel);
        name->setObjectName("_clipLoading");
        auto* bar = new QProgressBar(panel);
        bar->setObjectName("_clipLoadingProgress");
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(title);
        layout->addWidget(name);
        layout->addWidget(bar);
        clipLoadProgressPanel_ = panel;
        clipLoadingTitle_ = title;
        clipLoading_ = name;
        clipLoadingProgress_ = bar;
    }
    auto* bar = qobject_cast<QProgressBar*>(clipLoadingProgress_.data());
    bar->setRange(0, count);
    bar->setValue(0);
    qobject_cast<QLabel*>(clipLoading_.data())->clear();
    clipLoadProgressPanel_->setWindowTitle(tr("Loading Clips"));
    qobject_cast<QLabel*>(clipLoadingTitle_.data())->setText(tr("Loading:"));
    clipLoadProgressPanel_->show();
}

void ImportFlow::advanceClipLoading(const QString& name) {
    if (!clipLoadProgressPanel_) return;
    auto* bar = qobject_cast<QProgressBar*>(clipLoadingProgress_.data());
    bar->setValue(bar->value() + 1);
    qobject_cast<QLabel*>(clipLoading_.data())->setText(name);
}

void ImportFlow::finishImportBlock(bool panelShown) {
    if (panelShown && clipLoadProgressPanel_) clipLoadProgressPanel_->hide();
    sourceBin_.showSourceRowsAdded();
}

QString ImportFlow::checkAVCHDDirectory(const QString& folder) {
    const auto index = qb::importflow::avchdIndexFile(folder.toStdString());
    return index ? fromStd(*index) : QString();
}

QString ImportFlow::checkCanonMXFDirectory(const QString& folder) {
    const auto clips = qb::importflow::canonClipsFolder(folder.toStdString());
    return clips ? fromStd(*clips) : QString();
}

void ImportFlow::showEditRoomImport(bool shown) { ui_.importConvertedFile->setVisible(shown); }
QWidget* ImportFlow::editRoomImportButton() const { return ui_.importConvertedFile; }

}  // namespace qb::document
