#include "app/document/import/ImportFlow.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/import/ImportFileList.h"
#include "app/document/import/ImportRefusals.h"
#include "app/import/ImportValues.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/import/ZQSImportItem.h"
#include "app/import/ZVQSFolderParser.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/DialogFolders.h"
#include "libs/metadata/AlertHook.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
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
#include <filesystem>
#include <future>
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

// The card parsers' answer for one entry of the work list.
struct Parse {
    int code = qb::parse::kNothing;
    qb::Value left, right;
};

// Every clip of the parse becomes a pair (both eyes) or a mono clip (one eye); with
// `limitToJPG` only still sequences count.
void splitClips(const Parse& parse, bool limitToJPG, qb::Dictionary& pairs, qb::Dictionary& mono) {
    const auto usable = [limitToJPG](const qb::Value& clip) {
        if (!limitToJPG) return true;
        const auto path = qb::importvalues::firstPath(clip, kSourceFilePath);
        return path && qb::importvalues::lowerExtension(*path) == ".jpg";
    };
    const qb::Dictionary empty;
    const qb::Dictionary& right = parse.right.dictionary() ? *parse.right.dictionary() : empty;
    const qb::Dictionary& left = parse.left.dictionary() ? *parse.left.dictionary() : empty;
    for (const auto& [key, clip] : right) {
        if (!usable(clip)) continue;
        const auto other = left.find(key);
        if (other != left.end() && usable(other->second))
            pairs[key] = qb::Dictionary{{"right", clip}, {"left", other->second}};
        else
            mono[key] = clip;
    }
    for (const auto& [key, clip] : left)
        if (!right.count(key) && usable(clip)) mono[key] = clip;
}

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

ImportFlow::ImportFlow(Widgets widgets, QWidget& window, ProjectPageHost& host, Shared shared)
    : ui_(widgets), window_(window), host_(host), shared_(shared) {}

ImportFlow::~ImportFlow() = default;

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
    std::string message = qb::importflow::refusalMessage(report->refused);
    const std::string apart = qb::importflow::keptApartMessage(report->keptApart);
    if (!apart.empty()) message += (message.empty() ? "" : "\n\n") + apart;
    report->refused.clear();
    report->keptApart.clear();
    if (!message.empty()) qb::showAlert(message);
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
    parseAndLoadFile(choice->folder.toString(), createFlattenedURLs(choice->urls), false, choice->urls);
}

void ImportFlow::openClipMatcher() {
    qb::ZQSClipMatcher matcher(nullptr, &window_);
    std::unique_ptr<qb::ZQSImportItem> item = matcher.processMatch();
    if (!item) return;
    emit clipMade(std::shared_ptr<qb::ZQSImportItem>(std::move(item)));
    host_.sourceBinFilled();
}

void ImportFlow::importIntoEditRoom(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (const QString path = url.toLocalFile(); !path.isEmpty()) emit editBinFileChosen(path);
}

std::optional<QList<QUrl>> ImportFlow::createFlattenedURLs(const QList<QUrl>& urls) {
    std::vector<std::string> entries;
    for (const QUrl& url : urls)
        // Local files in our own spelling of a file URL; other URLs as they are, to be dropped.
        entries.push_back(url.isLocalFile() ? fileURLText(url.toLocalFile()) : url.toString().toStdString());
    return asQtURLs(qb::importflow::createFlattenedURLs(entries, qb::importflow::EntryForm::URLs));
}

std::optional<QList<QUrl>> ImportFlow::createFlattenedURLs(const QStringList& paths) {
    std::vector<std::string> entries;
    for (const QString& path : paths) entries.push_back(path.toStdString());
    return asQtURLs(qb::importflow::createFlattenedURLs(entries, qb::importflow::EntryForm::Paths));
}

void ImportFlow::parseAndLoadFile(const QString& folderURL, const std::optional<QList<QUrl>>& urls, bool limitToJPG,
                                  const QList<QUrl>& chosen) {
    const auto report = std::make_shared<Report>();
    // Told once every clip of this import is in: the creation blocks run in order on the
    // import queue, and this is posted after the last of them.
    struct TellAtEnd {
        ImportFlow* self;
        std::shared_ptr<Report> report;
        ~TellAtEnd() {
            self->report_.reset();
            if (report->refused.empty() && report->keptApart.empty()) return;
            qb::platform::Executor* main = &self->mainThread();
            self->queue().post([main, flow = QPointer<ImportFlow>(self), report = report] {
                main->post([flow, report] {
                    if (flow) flow->tellRefusals(report);
                });
            });
        }
    } tellAtEnd{this, report};
    report_ = report;
    for (const QUrl& url : chosen) {
        const QFileInfo file(url.toLocalFile());
        const QString ext = file.suffix().toLower();
        if (url.isLocalFile() && file.isFile() && ext != "mp4" && ext != "mov" && ext != "jpg")
            noteRefusal(report, file.absoluteFilePath().toStdString(),
                              "the import page takes camera movies (MP4, MOV) and photos (JPG)");
    }

    const QUrl folder(folderURL);
    std::vector<std::string> work;
    if (!urls || urls->isEmpty() || (urls->size() == 1 && urls->front() == folder)) {
        // Nothing to import from the list: the folder's own entries instead.
        const QString path = folder.toLocalFile();
        if (path.isEmpty()) return;
        std::error_code ec;
        fs::directory_iterator listing(path.toStdString(), ec);
        if (ec) {
            const QString text = tr("The folder “%1” could not be read: %2").arg(path, fromStd(ec.message()));
            qWarning("%s", qPrintable(text));
            qb::showAlert(text.toStdString());
            return;
        }
        QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return QString::localeAwareCompare(a.absoluteFilePath(), b.absoluteFilePath()) < 0;
        });
        for (const QFileInfo& e : entries) work.push_back(fileURLText(e.absoluteFilePath()));
    } else {
        for (const QUrl& u : *urls) work.push_back(u.isLocalFile() ? fileURLText(u.toLocalFile()) : std::string());
    }

    // Files a parse took up; those in no clip of any parse were left out.
    std::vector<std::string> takenUp;
    std::set<std::string> inClips;
    qb::ZorviMP4Parser movies;
    qb::ZorviVantJPGParser stills;
    movies.setTakenUpFiles(&takenUp);
    stills.setTakenUpFiles(&takenUp);
    const qb::sources::MovieSource movieSource;
    const qb::sources::StillSequenceSource stillSource;
    const qb::sources::QBMediaSource noReels;
    // Passes over the work list: a list parse takes the entries it grouped, which leave the
    // list before the next pass; a pass that takes nothing ends the import.
    while (!work.empty()) {
        qb::HandledIndexes consumed;
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (consumed && !consumed->empty()) break;
            const auto path = qb::ZV_FileStatus::pathOfFileURL(work[i]);
            std::error_code ec;
            if (!path || !fs::exists(*path, ec)) continue;
            // Fresh dictionaries for every parse: a parse that makes only single clips leaves the
            // left dictionary alone, and an earlier parse's left eyes would pair with its keys.
            Parse parse;
            if (fs::is_regular_file(*path, ec)) {
                const std::string ext = qb::importvalues::lowerExtension(*path);
                if (ext == ".mov") {
                    parse.code = movies.processURLs(work, &parse.left, &parse.right, movieSource.reelNameForPath(*path),
                                                    &noReels, &consumed);
                } else if (ext == ".mp4") {
                    parse.code = movies.processURLs(work, &parse.left, &parse.right, std::nullopt, &movieSource,
                                                    &consumed);
                } else if (ext == ".jpg") {
                    parse.code = stills.processURLs(work, &parse.left, &parse.right, std::nullopt, nullptr, &consumed);
                    if (parse.code != qb::parse::kNothing) {
                        if (!consumed) consumed.emplace();
                        consumed->insert(i);
                    }
                } else {
                    continue;
                }
            } else if (fs::is_directory(*path, ec)) {
                if (const auto tree = movieSource.checkDirectory(*path))
                    parse.code = movies.processTreeAtPath(*tree, &parse.left, &parse.right);
                else if (const auto run = stillSource.checkDirectory(*path))
                    parse.code = stills.processTreeAtPath(*run, &parse.left, &parse.right);
                else
                    continue;
            } else {
                continue;
            }
            if (parse.code == qb::parse::kNothing) continue;
            for (const qb::Value* clips : {&parse.right, &parse.left})
                if (const qb::Dictionary* d = clips->dictionary())
                    for (const auto& [key, clip] : *d)
                        if (const qb::Value* paths = clip.find(kSourceFilePath); paths && paths->array())
                            for (const qb::Value& p : *paths->array())
                                if (const std::string* text = p.text()) inClips.insert(*text);
            qb::Dictionary pairs, mono;
            splitClips(parse, limitToJPG, pairs, mono);
            createImportItemsFromStereo(qb::Value(std::move(pairs)), qb::Value(std::move(mono)), parse.right);
        }
        if (!consumed || consumed->empty()) break;
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < work.size(); ++i)
            if (!consumed->count(i)) rest.push_back(std::move(work[i]));
        work = std::move(rest);
    }
    std::set<std::string> told;
    for (const std::string& file : takenUp)
        if (!inClips.count(file) && told.insert(file).second)
            noteRefusal(report, file, qb::importflow::refusalReason(file));
    host_.sourceBinFilled();
}

void ImportFlow::createImportItemsFromStereo(const qb::Value& pairs, const qb::Value& mono, const qb::Value& rightClips) {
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
        if (path && !camera) noteRefusal(report_, *path, "a stereo pair is made only of the camera's own files");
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
    // Both eyes of a rig's pair, neither the camera's: the user hears why they are 2D clips.
    std::vector<std::string> eyes[2];
    for (const Job& job : jobs) {
        const qb::Value* valid = job.right.find(kFileIsValidZorvi);
        if (!job.left.isNull() || job.pendingKey.isEmpty() || (valid && qb::importvalues::integer(*valid) == 1)) continue;
        const QString name = QFileInfo(fromStd(job.path)).fileName();
        if (name.startsWith("3D_L", Qt::CaseInsensitive)) eyes[0].push_back(job.path);
        if (name.startsWith("3D_R", Qt::CaseInsensitive)) eyes[1].push_back(job.path);
    }
    if (report_ && !eyes[0].empty() && !eyes[1].empty())
        for (const auto& eye : eyes) report_->keptApart.insert(report_->keptApart.end(), eye.begin(), eye.end());
    if (jobs.empty()) return;

    qb::platform::Executor* main = &mainThread();
    QPointer<ImportFlow> self(this);
    std::binary_semaphore& limitSemaphore = limitSemaphore_;
    queue().post([self, main, jobs = std::move(jobs), &limitSemaphore, report = report_] {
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
    host_.sourceBinFilled();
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
