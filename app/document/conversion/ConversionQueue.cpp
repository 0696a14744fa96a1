// The conversion queue of the import page: jobs entering the list, the checks on their
// destination volumes, the limits on conversions running side by side, and the row commands
// start, stop, delete, reveal, clip info and renaming, and the list's Delete (stop a running job,
// remove the others).
#include "app/document/conversion/ConversionQueue.h"

#include "app/document/ListKeyFilter.h"
#include "app/document/JobDetails.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/SourceBin.h"
#include "app/document/conversion/ConversionHost.h"
#include "app/document/import/ImportPanelJob.h"
#include "app/document/RevealInFileManager.h"
#include "app/document/TableCells.h"
#include "app/document/TableSelection.h"
#include "app/document/conversion/ConversionQueueRules.h"
#include "app/document/MovieRoom.h"
#include "app/document/Volumes.h"
#include "app/document/ImportSettings.h"

#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ProgressDialogs.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSViewWithMenu.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "libs/metadata/AlertHook.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBConversionPipe.h"
#include "platform/ProcessorInfo.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

namespace {

// QSettings key that addToConvertClick reads on each click. With no stored value it reads as
// false, so added jobs wait for Convert.
constexpr char kAutoStartConversions[] = "com.zorvi.autoStartConversions";

QString fileNameOf(const std::string& path) { return QString::fromStdString(std::filesystem::path(path).filename().string()); }

// Gives a null QImage when there is no picture, when a side is zero, or when the buffer holds
// fewer than four bytes per pixel, so QImage never reads past its end. A picture of 160 by 90
// needs 57600 bytes. The product is taken in size_t, so large sides do not overflow 32 bits.
QImage toImage(const std::optional<qb::runtime::RgbaImage>& picture) {
    if (!picture || picture->width == 0 || picture->height == 0 ||
        picture->pixels.size() < std::size_t(picture->width) * picture->height * 4)
        return {};
    // This QImage constructor only wraps the caller's pixels, which often belong to a temporary.
    // The copy owns its own, so the image may outlive the picture.
    return QImage(picture->pixels.data(), int(picture->width), int(picture->height), int(picture->width) * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

// Length of the job in source frames, never negative: marks of in 100 and out 40 give 0.
// cellDescription casts the result to unsigned, where a negative length would turn into a huge
// one.
std::int32_t span(const qb::ZQSConvertItem& job) { return std::max(0, job.outPoint() - job.inPoint()); }

// What a queue cell shows of its job. The settings panel's renaming shows the whole span and the
// width as set; the queue shows the span in output frames and the width the encoder uses.
qb::Dictionary cellDescription(const qb::ZQSConvertItem& job, bool asQueued) {
    using namespace qb::transcode;
    const std::uint64_t multiplier = job.frameMultiplier();
    // Whole output frames only, as the division drops the rest: a span of 101 with a multiplier of
    // 2 shows 50 frames.
    const std::uint32_t frames = std::uint32_t(span(job)) / std::uint32_t(asQueued ? multiplier : 1);
    qb::Dictionary d;
    d[kDestinationFolder] = fileNameOf(job.destinationPath()).toStdString();
    d["destinationClipDuration"] = job.frameToTC(frames).value_or(std::string());
    d["clipFrameRate"] = job.frameRate();
    d["clipIs3D"] = job.sourceItem() && job.sourceItem()->is3D();
    d[kRDCResizedHeight] = job.height();
    // For the queue the width is rounded down to a multiple of 16, so 1928 shows as 1920 while
    // 1920 stays as it is.
    d[kRDCResizedWidth] = asQueued ? job.width() / 16 * 16 : job.width();
    if (asQueued) d["frameMultiplier"] = std::int64_t(multiplier);
    return d;
}

}  // namespace

namespace qb::document {

namespace {

// Holds the replacement for the Clear question. It is a function-local static, so every queue in
// the process shares it, and it is empty until setClearQuestion fills it. askToClearWaitingJobs
// shows its own message box while it is empty.
ConversionQueue::ClearQuestion& clearQuestion()
{
    static ConversionQueue::ClearQuestion question;
    return question;
}

// Convert pressed by keys greys itself while the list runs, and a grey button loses the keys to
// the next one, Clear, where the next Return would empty the list. They wait on the list instead
// and go back to Convert when it can be pressed again, unless the user took them elsewhere.
class KeysStayWithConvert : public QObject {
public:
    // The button is the filter's parent and deletes it, so the raw pointer to the button stays
    // good as long as the filter lives. The list may go earlier, hence its QPointer, which is
    // tested before each use.
    KeysStayWithConvert(QPushButton* convert, QWidget* list) : QObject(convert), convert_(convert), list_(list)
    {
        convert->installEventFilter(this);
    }

    // Follows one round trip of the keyboard focus. Losing focus while disabled sets waiting_ and
    // moves the focus to the list; becoming enabled again brings it back; getting the focus by any
    // other way ends the wait. It returns false throughout, so the button still handles all its
    // events itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != convert_) return false;
        if (event->type() == QEvent::FocusOut && !convert_->isEnabled()) {
            // Greyed while it held the keys: Qt is handing them on; take them back after it.
            waiting_ = true;
            // The call is queued because Qt is still in the middle of the focus change here, and a
            // focus set now would be overridden. By the time it runs the button may have the focus
            // back, so waiting_ is tested again. Passing this as the context drops the call if the
            // filter has been deleted.
            QMetaObject::invokeMethod(this, [this] {
                if (waiting_ && list_ && QApplication::focusWidget() != list_) list_->setFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusIn) {
            waiting_ = false;
        } else if (event->type() == QEvent::EnabledChange && convert_->isEnabled() && waiting_) {
            // The wait ends here whether or not the focus goes back. It goes back only if the list
            // still has it; if another widget has it, the user moved on and is left there.
            waiting_ = false;
            if (list_ && list_->hasFocus()) convert_->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

private:
    QPushButton* convert_;
    QPointer<QWidget> list_;
    bool waiting_ = false;
};

}  // namespace

// Sets up the list widget, the button connections and the row menu. The import panel is not among
// the arguments, yet adding by click, removing and renaming rows use importPanel_ without a test,
// so it has to be set before any of them runs.
ConversionQueue::ConversionQueue(Widgets widgets, QWidget& window, ProjectPageHost& page, ConversionHost& host,
                                 SourceBin& sourceBin, Shared shared, QObject* parent)
    : QObject(parent),
      ui_(widgets),
      window_(&window),
      page_(page),
      host_(host),
      sourceBin_(sourceBin),
      _sourceItems(shared.sourceItems)
{
    // These reserve capacity only and limit nothing; the limits on running conversions are the two
    // _max values set further down.
    _conversionList.reserve(128);
    _conversionThumbnails.reserve(128);
    _converting.reserve(2);
    _templateConversionQueue.reserve(3);
    // One menu serves all rows. Its parent is the window, which deletes it, so the cells must not
    // own it.
    _conversionTableMenu = new QMenu(&window);
    _conversionTableMenu->setObjectName("_conversionTableMenu");
    auto& ui = ui_;
    // Both limits go into each ConversionAdmission the queue makes, which is asked with a job's
    // width and height whether it may start beside those already running.
    _maxConversionPixels = 5'000'000;
    // Conversions fill real cores; a core's second hyper-thread adds little to them.
    _maxConversions = maxConversionsForProcessorCount(qb::platform::physicalProcessorCount());

    ui.queue->setColumnCount(1);
    ui.queue->horizontalHeader()->setStretchLastSection(true);
    ui.queue->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The row cells draw light text for a dark list.
    QPalette palette = ui.queue->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    ui.queue->setPalette(palette);
    // Null installs the system's volumes. It is needed here because volumeForFolder uses
    // volumeProvider_ without testing it.
    setVolumeProvider(nullptr);
    updateQueueStatus();

    connect(ui.addToConvert, &QPushButton::clicked, this, [this] { addToConvertClick(); });
    // True stands for a click by the user, which also retries the selected offline jobs. The
    // automatic start after adding passes false and leaves them alone.
    connect(ui.convert, &QPushButton::clicked, this, [this] { doConversionClick(true); });
    new KeysStayWithConvert(ui.convert, ui.queue);
    connect(ui.clipDetails, &QPushButton::clicked, this, [this] { clipInfoClick(); });
    connect(ui.removeOrStop, &QPushButton::clicked, this, [this] { removeOrStopSelectedJobs(); });
    connect(ui.clearList, &QPushButton::clicked, this, [this] { clearJobs(); });
    // The keys go to the host's deleteSelection rather than straight to this list's removal, so
    // the host decides what is deleted.
    ui.queue->installEventFilter(new ListKeyFilter(this, {Qt::Key_Delete, Qt::Key_Backspace}, [this] { host_.deleteSelection(); }));

    // Each item is named after its command, which the menu validation goes by.
    const std::tuple<const char*, const char*, void (ConversionQueue::*)()> commands[] = {
        {"Start Conversion", "startConversion", &ConversionQueue::startConversion},
        {"Stop Conversion", "stopConversion", &ConversionQueue::stopConversion},
        {"Delete", "deleteConversion", &ConversionQueue::deleteConversion},
        {"Show in File Manager", "revealInFinder", &ConversionQueue::revealInFinder},
        {"Clip Info", "clipInfoClick", &ConversionQueue::clipInfoClick},
    };
    for (const auto& [title, name, command] : commands) {
        QAction* action = _conversionTableMenu->addAction(QString::fromLatin1(title));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
    }
}

// Puts the buttons in their opening state: Convert is shown and Next is hidden. Run it after the
// rows are in, since both the button and the status text are worked out from the jobs in the list.
void ConversionQueue::showQueueButtons()
{
    auto& ui = ui_;
    // The queue can be started only when a job waits.
    ui.convert->show();
    // Only waiting jobs count here. A list with nothing but offline jobs leaves Convert grey until
    // one of them is selected and selectionSettled enables it.
    ui.convert->setEnabled(std::any_of(_conversionList.begin(), _conversionList.end(), [](const auto& job) {
        return job && job->status() == qb::jobstatus::kWaiting;
    }));
    ui.next->setEnabled(false);
    ui.next->hide();
    updateQueueStatus();
    // The window opens with the list running on.
    _conversionStopped = false;
}

void ConversionQueue::giveRowsTheirMenu()
{
    for (const auto& cell : _conversionThumbnails)
        if (cell && cell->view()) cell->view()->setMenu(_conversionTableMenu);
}

// Adds a row whose cell was already built. The table, _conversionList and _conversionThumbnails
// are parallel, with one index naming the same job in all three, so they must grow together.
// Unlike appendConversionRow this accepts neither a null job nor a null cell, keeps the status as
// it comes and does not refresh the status text.
void ConversionQueue::appendReadRow(std::shared_ptr<qb::ZQSConvertItem> job,
                                    std::unique_ptr<qb::ZQSWorkQueueThumbnail> cell)
{
    cell->view()->setMenu(_conversionTableMenu);
    cell->setMainThumbnailFlipped(job->flipThumbnail());
    qb::document::appendCellRow(ui_.queue, cell->view());
    _conversionList.push_back(std::move(job));
    _conversionThumbnails.push_back(std::move(cell));
}

QMenu* ConversionQueue::rowMenu() const { return _conversionTableMenu; }

// Drops all rows at once with none of removeConversionRow's checks. It leaves _converting and the
// status text untouched, so a caller has to see to running conversions and to the text itself.
void ConversionQueue::clearRows()
{
    _conversionList.clear();
    _conversionThumbnails.clear();
    ui_.queue->setRowCount(0);
}

// One conversion for every four cores, but at least one and at most two: 4 cores give 1, 8 give 2
// and 32 still give 2. A count of 0 gives 1, so the queue can always run something.
int ConversionQueue::maxConversionsForProcessorCount(unsigned processors)
{
    return int(std::clamp(processors / 4u, 1u, 2u));
}

// Null brings back the system's volumes, so volumeProvider_ is never null once the constructor has
// run.
void ConversionQueue::setVolumeProvider(std::shared_ptr<qb::VolumeProvider> provider)
{
    volumeProvider_ = provider ? std::move(provider) : std::make_shared<qb::SystemVolumeProvider>();
}

// Returns null past the last cell instead of failing, which is why callers test the result before
// they use it.
qb::ZQSWorkQueueThumbnail* ConversionQueue::conversionCell(std::size_t row) const
{
    return row < _conversionThumbnails.size() ? _conversionThumbnails[row].get() : nullptr;
}

// A failed lookup is logged and comes back empty. It is not an error for the caller: the empty
// value goes on into the space facts, and the rules that read them deal with it.
std::optional<qb::VolumeInfo> ConversionQueue::volumeForFolder(const std::string& folder) const
{
    std::string error;
    auto volume = volumeProvider_->volumeForFolder(folder, &error);
    if (!volume) qWarning("Couldn't get disk info for %s, error: %s", folder.c_str(), error.c_str());
    return volume;
}

std::optional<qb::VolumeInfo> ConversionQueue::volumeInfoFor(const qb::ZQSConvertItem& job) const
{
    return volumeForFolder(destinationFolderOf(job).toStdString());
}

// The path is cleaned before the folder is taken, so "/a/b/../clip.mov" gives "/a" and not
// "/a/b/..". A bare file name gives ".".
QString ConversionQueue::destinationFolderOf(const qb::ZQSConvertItem& job)
{
    return QFileInfo(QDir::cleanPath(QString::fromStdString(job.destinationPath()))).path();
}

qb::JobSpaceFacts ConversionQueue::spaceFactsFor(const qb::ZQSConvertItem& job) const
{
    // The values are matched to the fields of JobSpaceFacts by position, so their order here has
    // to follow the order in the struct.
    return {job.status(), job.estimatedConvertedSize(), volumeInfoFor(job), fileNameOf(job.destinationPath()),
            destinationFolderOf(job)};
}

void ConversionQueue::showQueueAlert(const qb::QueueAlert& alert) const
{
    qb::showAlert((alert.message + QStringLiteral("\n") + alert.informative).toStdString());
}

// Each selected row once, the highest first: cells selected in rows 1, 4 and 4 give 4, 1. Callers
// rely on this order. Deleting from the bottom up leaves the smaller indexes valid, and back() is
// the topmost selected row.
std::vector<std::size_t> ConversionQueue::selectedRows(const QTableWidget* table)
{
    std::set<std::size_t, std::greater<>> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) rows.insert(std::size_t(index.row()));
    return {rows.begin(), rows.end()};
}

// Changes the status in the job and in its cell together, then works out the status text again, so
// the three agree. Setting the status on a queued job directly would leave the cell and the text
// behind. A row past the end is ignored.
void ConversionQueue::setConversionStatus(std::size_t row, std::int32_t status)
{
    if (row >= _conversionList.size()) return;
    _conversionList[row]->setStatus(status);
    if (auto* cell = conversionCell(row)) cell->setStatus(status);
    updateQueueStatus();
}

// Marks the job as missing its files and shows why in its cell. The reason starts with a capital
// there: "the clip has no conversion plug-in" becomes "The clip has no conversion plug-in". The
// job's status then keeps startWaitingConversions from picking it up.
void ConversionQueue::setOffline(std::size_t row, const QString& reason)
{
    setConversionStatus(row, qb::jobstatus::kMissingFiles);
    QString text = reason;
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    if (auto* cell = conversionCell(row)) cell->setStatusReason(text);
}

// Builds up to three lines, in this order: the note on the selected source clips, the waiting jobs
// and the offline jobs. With none of them the label is hidden. It also changes buttons, so its
// place among a caller's other button updates matters.
void ConversionQueue::updateQueueStatus()
{
    // Waiting jobs start by themselves only while the list runs on; after a stop, a full disk, a
    // job started by hand or with nothing running, they wait for Convert, and the user is told.
    const auto count = [this](std::int32_t status) {
        return std::count_if(_conversionList.begin(), _conversionList.end(),
                             [status](const auto& job) { return job->status() == status; });
    };
    const auto waiting = count(qb::jobstatus::kWaiting);
    const auto offline = count(qb::jobstatus::kMissingFiles);
    // Both conditions are needed. With two jobs waiting and one converting nothing is said, as the
    // end of that one starts the next. Once _conversionStopped is set the same list says "2 clips
    // wait", because cleanupPipe will then start none of them.
    const bool runsOn = count(qb::jobstatus::kConverting) > 0 && !_conversionStopped;
    QStringList lines;
    if (!selectionNote_.isEmpty()) lines << selectionNote_;
    if (waiting > 0 && !runsOn) {
        lines << (waiting == 1 ? QStringLiteral("1 clip waits: click Convert to start it.")
                               : QStringLiteral("%1 clips wait: click Convert to start them.").arg(waiting));
        // The line is kept true: Convert is there to click, also after a start it refused.
        ui_.next->hide();
        ui_.next->setEnabled(false);
        ui_.convert->show();
        ui_.convert->setEnabled(true);
    }
    // Convert leaves them alone unless they are selected: a failed clip is not tried again unasked.
    if (offline > 0)
        lines << (offline == 1 ? QStringLiteral("1 clip is OFFLINE: select it in the list and click Convert to try again.")
                               : QStringLiteral("%1 clips are OFFLINE: select them in the list and click Convert to try "
                                                "them again.")
                                     .arg(offline));
    const QString text = lines.join(QLatin1Char('\n'));
    ui_.status->setText(text);
    ui_.status->setVisible(!text.isEmpty());
}

// ---- Rows

void ConversionQueue::appendConversionRow(std::shared_ptr<qb::ZQSConvertItem> job)
{
    if (!job) return;
    // No pipe runs for a job that arrives converting (a project saved mid-conversion): it waits,
    // rather than counting against the limits for ever.
    if (job->status() == qb::jobstatus::kConverting) job->setStatus(qb::jobstatus::kWaiting);
    auto cell = qb::ZQSWorkQueueThumbnail::controller();
    cell->setStatus(job->status());
    // The cell's range is the job's span, against which refreshConversion later sets the number of
    // frames done.
    cell->setMaxValue(span(*job));
    cell->setImageDescription(cellDescription(*job, true));
    // The picture is taken at the in point. A negative in point is raised to 0 first, because the
    // cast to unsigned would make it a huge frame number.
    if (const qb::ZQSImportItem* clip = job->sourceItem())
        cell->setThumbnail(toImage(clip->thumbnailAtFrame(std::uint32_t(std::max(0, job->inPoint())))));
    cell->setMainThumbnailFlipped(job->flipThumbnail());
    cell->view()->setMenu(_conversionTableMenu);

    qb::document::appendCellRow(ui_.queue, cell->view());
    _conversionList.push_back(std::move(job));
    _conversionThumbnails.push_back(std::move(cell));
    // Comes after the job is in the list, since the text counts the jobs there.
    updateQueueStatus();
}

// Takes a row out of the table and both vectors. It returns false and changes nothing for a row
// past the end or a job that is converting, because that job's record and pipe still refer to it.
// clearJobs and removeOrStopSelectedJobs use the false result to tell the running jobs apart.
// Callers removing several rows must go from the bottom up.
bool ConversionQueue::removeConversionRow(std::size_t row)
{
    if (row >= _conversionList.size() || _conversionList[row]->status() == qb::jobstatus::kConverting) return false;
    if (row < _conversionThumbnails.size()) _conversionThumbnails.erase(_conversionThumbnails.begin() + std::ptrdiff_t(row));
    // Done while the job is still in the list to compare with. If the panel shows this very job it
    // lets go of it, so it does not go on editing a job that has left the queue.
    if (importPanel_->currentSourceItem() == _conversionList[row]) importPanel_->setCurrentSourceItem(nullptr);
    _conversionList.erase(_conversionList.begin() + std::ptrdiff_t(row));
    if (int(row) < ui_.queue->rowCount()) ui_.queue->removeRow(int(row));
    // Records find their job by row, so those below the removed one move up with it: when row 2
    // goes, the job of row 5 is in row 4. Without this, progress and the end of a conversion would
    // land on the wrong job. Template records carry index 0 and so are never moved.
    for (const auto& status : _converting)
        if (status->tableIndex() > row) status->moveUpTable();
    refreshSelectionNote();
    return true;
}

// ---- Adding jobs

std::string ConversionQueue::freeDestination(const qb::ZQSConvertItem& job) const
{
    // Finds a destination that neither another queued job nor a file on disk has. The job itself
    // is left out of the taken names, so one already in the list does not clash with itself. A
    // destination without a folder is returned unchanged.
    const std::filesystem::path destination(job.destinationPath());
    if (destination.parent_path().empty()) return job.destinationPath();
    std::vector<std::string> taken;
    for (const auto& queued : _conversionList)
        if (queued.get() != &job) taken.push_back(queued->destinationPath());
    // A movie an earlier conversion left there is not written over: the writer would take
    // another name, and the list's would mislead.
    return qb::ImportSettings::uniqueDestination(job.destinationPath(), destination.stem().string(), taken,
                                                 [](const std::string& path) {
                                                     // The overload with an error code does not throw. A
                                                     // path that cannot be examined counts as not
                                                     // existing.
                                                     std::error_code ec;
                                                     return std::filesystem::exists(path, ec);
                                                 });
}

void ConversionQueue::giveFreeDestination(qb::ZQSConvertItem& job) const
{
    const std::string free = freeDestination(job);
    // Only the file name is passed on; the job's folder stays. A name that is already free is left
    // untouched.
    if (free != job.destinationPath()) job.setDestination(std::filesystem::path(free).filename().string());
}

// The size checks, then the queue; false (after the alert) when the movie cannot fit.
bool ConversionQueue::addJobChecked(const std::shared_ptr<qb::ZQSConvertItem>& job)
{
    // Checked before anything is changed: on a refusal the job keeps its status and name and is
    // not queued, so the same job can be offered again. The room for the list as a whole is
    // checked later, in doConversionClick.
    if (const auto alert = qb::checkJobFitsVolume(spaceFactsFor(*job))) {
        showQueueAlert(*alert);
        return false;
    }
    // Named as it is queued: a movie may have come into the folder since the panel showed it.
    giveFreeDestination(*job);
    // Set before the row is appended, because the new cell and the count of waiting jobs are both
    // taken from the job's status.
    job->setStatus(qb::jobstatus::kWaiting);
    appendConversionRow(job);
    ui_.next->hide();
    ui_.next->setEnabled(false);
    ui_.convert->setEnabled(true);
    ui_.convert->show();
    page_.setDocumentModified(true);
    return true;
}

// Replaces the message box of askToClearWaitingJobs for all queues. An empty function brings the
// box back.
void ConversionQueue::setClearQuestion(ClearQuestion question) { clearQuestion() = std::move(question); }

bool ConversionQueue::askToClearWaitingJobs(std::size_t waiting) const
{
    const QString message = waiting == 1 ? QStringLiteral("Remove the clip that waits to be converted?")
                                         : QStringLiteral("Remove the %1 clips that wait to be converted?").arg(waiting);
    const QString informative =
        QStringLiteral("Their conversion settings go with them. Running and converted clips stay in the list.");
    // A replacement gets the same two texts the box would show, and its answer is final.
    if (clearQuestion()) return clearQuestion()(message, informative);
    QMessageBox box(window_);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informative);
    QPushButton* remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // A stray Return keeps the list.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    // Only a click on Remove counts as yes. Closing the box or pressing Escape leaves the list
    // alone.
    return box.clickedButton() == remove;
}

void ConversionQueue::clearJobs()
{
    // Counts whatever is neither converting nor converted, so offline jobs are asked about too:
    // two waiting and one offline make three.
    const auto waiting = std::count_if(_conversionList.begin(), _conversionList.end(), [](const auto& job) {
        return job->status() != qb::jobstatus::kConverting && job->status() != qb::jobstatus::kConverted;
    });
    if (waiting > 0 && !askToClearWaitingJobs(std::size_t(waiting))) return;
    ui_.queue->clearSelection();
    std::size_t running = 0;
    // Runs from the last row to the first, since each removal shifts the rows after it. Testing
    // before the decrement lets the unsigned counter stop at 0 instead of wrapping round.
    for (std::size_t row = _conversionList.size(); row-- > 0;) {
        if (removeConversionRow(row))
            page_.setDocumentModified(true);
        else
            ++running;
    }
    ui_.queue->viewport()->update();
    ui_.clearList->setEnabled(running < _conversionList.size());
}

// Works in one of two ways. If the panel holds a new job, that job is queued with the user's
// settings and the panel gets a successor. If the panel holds none, a job is made for each
// selected source clip. When the panel shows a job that is already queued nothing is added, but
// the automatic start and the refresh at the end still run.
void ConversionQueue::addToConvertClick()
{
    auto& ui = ui_;
    const bool autoStart = QSettings().value(QString::fromLatin1(kAutoStartConversions), false).toBool();
    const std::vector<std::size_t> importRows = sourceBin_.selectedSourceRows();

    const std::shared_ptr<qb::ZQSConvertItem> panelJob = importPanel_->currentSourceItem();
    if (panelJob && panelJob->status() == qb::jobstatus::kNew) {
        // The play head, the marks and the flip are read now because the panel gives up its job
        // below and the new one is set up from them. The play head is held to the out point: at
        // 300 with an out point of 120 it becomes 120.
        const int playHead = std::min(panelJob->outPoint(), importPanel_->playHead());
        const std::int32_t inMark = importPanel_->inMark();
        const std::int32_t outMark = importPanel_->outMark();
        const bool flip = panelJob->flipThumbnail();
        // When the movie does not fit, the panel keeps the job, still new, so the user can choose
        // another folder and click again.
        if (addJobChecked(panelJob)) {
            // The panel goes on with a new job for the same clip, under a name no queued job has.
            importPanel_->setCurrentSourceItem(nullptr);
            // A successor needs exactly one selected clip to be made from. Otherwise the panel is
            // left empty.
            if (importRows.size() == 1 && importRows.front() < _sourceItems.size()) {
                auto next = std::make_shared<qb::ZQSConvertItem>(*_sourceItems[importRows.front()]);
                next->setInPoint(inMark);
                next->setOutPoint(outMark);
                next->setDestinationFolder(importPanel_->convertDestinationFolder().toStdString());
                next->setRotation(flip);
                // The job just queued now holds the old name, so this gives its successor another
                // one before the panel shows it.
                giveFreeDestination(*next);
                importPanel_->showFileName(QFileInfo(QString::fromStdString(next->destinationPath())).completeBaseName());
                importPanel_->setCurrentSourceItem(std::move(next));
                importPanel_->showFrame(playHead);
            }
        }
    } else if (!panelJob && !importRows.empty()) {
        // The selected rows come bottom first, so they are turned round to queue the clips in the
        // order the user sees.
        std::vector<std::size_t> rows(importRows.rbegin(), importRows.rend());  // table order
        std::unique_ptr<qb::ZVFilesReadSheetDisplay> panel;
        if (rows.size() >= 3) {
            panel = std::make_unique<qb::ZVFilesReadSheetDisplay>(0, double(rows.size()), window_);
            panel->setWindowTitle(QStringLiteral("Adding Clips"));
            panel->show();
        }
        for (std::size_t row : rows) {
            if (row >= _sourceItems.size()) continue;
            const qb::ZQSImportItem& clip = *_sourceItems[row];
            if (panel) panel->updateFileProgress(fileNameOf(clip.rightPathAtIndex(0).value_or(std::string())));
            auto job = std::make_shared<qb::ZQSConvertItem>(clip);
            job->setDestinationFolder(importPanel_->convertDestinationFolder().toStdString());
            // The result is not needed: a clip that does not fit has had its alert, and the
            // remaining clips are still tried.
            addJobChecked(job);
        }
        if (panel) panel->hide();
        importPanel_->setApplyToNextGroup(false);
        sourceBin_.clearSourceSelection();
        importPanel_->setCurrentSourceItem(nullptr);
    }

    ui.clearList->setEnabled(!_conversionList.empty());
    if (autoStart) doConversionClick(false);
    ui.queue->viewport()->update();
    refreshSelectionNote();
}

// Tells the user when Add to Convert would convert a selected clip again, and returns an empty
// string when there is nothing to tell. Several clips get a count; a single clip gets the name of
// its earlier movie and the name the next one will have.
QString ConversionQueue::selectedClipsNote() const
{
    const std::vector<std::size_t> rows = sourceBin_.selectedSourceRows();
    // The list's jobs of a clip, known by its first file.
    const auto jobsOf = [this](const qb::ZQSImportItem& clip) {
        std::vector<const qb::ZQSConvertItem*> found;
        const auto path = clip.rightPathAtIndex(0);
        if (!path) return found;
        // Paths are compared with their case folded, so A001.MOV and a001.mov count as the same
        // clip. A clip without a first file matches no job.
        const QString key = QString::fromStdString(*path).toCaseFolded();
        for (const auto& job : _conversionList)
            if (const qb::ZQSImportItem* source = job ? job->sourceItem() : nullptr)
                if (const auto own = source->rightPathAtIndex(0); own && QString::fromStdString(*own).toCaseFolded() == key)
                    found.push_back(job.get());
        return found;
    };
    if (rows.size() > 1) {
        // With three clips selected and one of them listed, the note reads "1 of the 3 selected
        // clips is in the list already". Rows past the end count as not listed, but still belong
        // to the total.
        const auto listed = std::count_if(rows.begin(), rows.end(), [&](std::size_t row) {
            return row < _sourceItems.size() && _sourceItems[row] && !jobsOf(*_sourceItems[row]).empty();
        });
        if (listed == 0) return {};
        return QStringLiteral("%1 of the %2 selected clips %3 in the list already: Add to Convert converts %4 again, "
                              "under new names.")
            .arg(listed)
            .arg(rows.size())
            .arg(listed == 1 ? QStringLiteral("is") : QStringLiteral("are"))
            .arg(listed == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    if (rows.empty() || rows.front() >= _sourceItems.size() || !_sourceItems[rows.front()]) return {};
    const qb::ZQSImportItem& clip = *_sourceItems[rows.front()];
    const std::shared_ptr<qb::ZQSConvertItem> next = importPanel_->currentSourceItem();
    // The sentence foretells what the click will do, and for a single clip that holds only while
    // the panel has a new job to add.
    if (!next || next->status() != qb::jobstatus::kNew) return {};
    const QString name = fileNameOf(clip.rightPathAtIndex(0).value_or(std::string()));
    const auto jobs = jobsOf(clip);
    // A converted job is named before one that is merely listed. It has a finished movie, so
    // actualPath gives the name of the real file, which may differ from the destination asked for.
    const auto converted = std::find_if(jobs.begin(), jobs.end(),
                                        [](const qb::ZQSConvertItem* job) { return job->status() == qb::jobstatus::kConverted; });
    QString said;
    if (converted != jobs.end())
        said = QStringLiteral("%1 is converted already, as %2.").arg(name, fileNameOf((*converted)->actualPath()));
    else if (!jobs.empty())
        said = QStringLiteral("%1 is in the list already, as %2.").arg(name, fileNameOf(jobs.front()->destinationPath()));
    else {
        // A movie of an earlier session under the clip's own name.
        const std::filesystem::path own = std::filesystem::path(next->destinationPath()).parent_path() /
                                          (clip.defaultDestination() + ".mov");
        std::error_code ec;
        // Looked at only when the new job has a name other than the clip's own. If the folder
        // cannot be examined, exists returns false and nothing is said.
        if (own.string() != next->destinationPath() && std::filesystem::exists(own, ec))
            said = QStringLiteral("%1 is in the destination folder already.").arg(fileNameOf(own.string()));
    }
    if (said.isEmpty()) return {};
    // The name comes from freeDestination, which addJobChecked also uses through
    // giveFreeDestination, so the note announces the name the job would get now.
    return said + QStringLiteral(" Add to Convert converts it again, as %1.").arg(fileNameOf(freeDestination(*next)));
}

// Run this after a change to the selection, the list or a destination name. The note is stored
// first because updateQueueStatus reads it for its first line.
void ConversionQueue::refreshSelectionNote()
{
    selectionNote_ = selectedClipsNote();
    ui_.addToConvert->setToolTip(selectionNote_);
    updateQueueStatus();
}

void ConversionQueue::selectionSettled()
{
    // An OFFLINE job selected is what Convert tries again, so Convert is there for it.
    const bool running = std::any_of(_conversionList.begin(), _conversionList.end(),
                                     [](const auto& job) { return job->status() == qb::jobstatus::kConverting; });
    const std::vector<std::size_t> rows = selectedRows(ui_.queue);
    const bool offlineSelected = std::any_of(rows.begin(), rows.end(), [this](std::size_t row) {
        return row < _conversionList.size() && _conversionList[row]->status() == qb::jobstatus::kMissingFiles;
    });
    // While a conversion runs the buttons are left as they are. Convert appears for offline jobs
    // only in an idle list.
    if (offlineSelected && !running) {
        ui_.next->hide();
        ui_.next->setEnabled(false);
        ui_.convert->show();
        ui_.convert->setEnabled(true);
    }
    refreshSelectionNote();
}

// ---- Starting

bool ConversionQueue::startJob(std::size_t row)
{
    // Starts one job without looking at the limits or the disk, which is left to the callers, and
    // the row must exist. On failure the job is offline, the user has been told and no record is
    // kept, so a caller need only skip it.
    qb::ZQSConvertItem& job = *_conversionList[row];
    setConversionStatus(row, qb::jobstatus::kConverting);
    std::string error;
    std::unique_ptr<qb::transcode::QBConversionPipe> pipe = convertPipeFrom(job, nullptr, &error);
    if (!pipe) {
        // Not running, so not counted: the job waits for the user to try again.
        setOffline(row, QString::fromStdString(error));
        showQueueAlert({QStringLiteral("The conversion could not be started."),
                        QStringLiteral("%1: %2").arg(fileNameOf(job.destinationPath()), QString::fromStdString(error))});
        return false;
    }
    // The record owns the pipe, and true marks it as a job of the list rather than of a template.
    // The pipe is already running, but its callbacks are posted to the main thread and so find the
    // record once this has returned.
    _converting.push_back(std::make_unique<qb::ConverterStatus>(std::move(pipe), job.sourceItem(), span(job), std::uint32_t(row), true));
    return true;
}

// Fills the free places from the top of the list and returns how many jobs then run, including
// those that ran before. cleanupPipe calls it after each end of a list job, which keeps the list
// going without the user.
int ConversionQueue::startWaitingConversions()
{
    qb::ConversionAdmission admission(_maxConversions, _maxConversionPixels);
    // Every running job counts, also one below a waiting job or started by hand.
    for (const auto& job : _conversionList)
        if (job->status() == qb::jobstatus::kConverting) admission.countRunning(job->width(), job->height());
    for (std::size_t row = 0; row < _conversionList.size() && !admission.full(); ++row) {
        const qb::ZQSConvertItem& job = *_conversionList[row];
        // A job the limits do not admit is passed over rather than ending the loop, so one further
        // down may still start beside the running ones.
        if (job.status() != qb::jobstatus::kWaiting || !admission.admits(job.width(), job.height())) continue;
        // Only a start that worked takes a place. After a failed one the next waiting job gets its
        // chance in the same pass.
        if (startJob(row)) admission.started(job.width(), job.height());
    }
    return admission.running();
}

// Convert is enabled only when nothing runs. Clear is enabled while at least one job is not
// running: two running out of three enable it, and an empty list leaves it grey.
void ConversionQueue::updateConversionButtons()
{
    const auto running = std::count_if(_conversionList.begin(), _conversionList.end(),
                                       [](const auto& job) { return job->status() == qb::jobstatus::kConverting; });
    ui_.convert->setEnabled(running == 0);
    ui_.clearList->setEnabled(std::size_t(running) < _conversionList.size());
    ui_.queue->viewport()->update();
}

// Prepares the whole list before it starts anything. Selected offline jobs go back to waiting,
// waiting jobs with missing files go offline, the room on the volumes is checked, and only then do
// as many jobs start as the limits allow.
void ConversionQueue::doConversionClick(bool byUser)
{
    auto& ui = ui_;
    // Offline jobs are tried again only when the user selected them: a clip that failed is not
    // run again, with its alert, each time Convert is pressed for another.
    const std::vector<std::size_t> asked = byUser ? selectedRows(ui.queue) : std::vector<std::size_t>();
    ui.convert->setEnabled(false);
    ui.queue->clearSelection();

    QStringList cannotStart;
    for (std::size_t row = 0; row < _conversionList.size(); ++row) {
        qb::ZQSConvertItem& job = *_conversionList[row];
        // Set back to waiting before the check that follows, so a retried job is examined like the
        // others. If its files are still missing it goes offline again with the reason found now.
        if (job.status() == qb::jobstatus::kMissingFiles && std::find(asked.begin(), asked.end(), row) != asked.end())
            setConversionStatus(row, qb::jobstatus::kWaiting);
        // Running and completed jobs keep their status: a running job must stay counted.
        std::string why;
        if (job.status() == qb::jobstatus::kWaiting &&
            !job.sourceAndDestinationGood([](const std::string&) { return std::optional<std::string>(); }, &why)) {
            setOffline(row, QString::fromStdString(why));
            cannotStart << QStringLiteral("%1: %2").arg(fileNameOf(job.destinationPath()), QString::fromStdString(why));
        }
    }
    // The reasons are collected into one alert, so a card holding many clips does not bring up one
    // for each.
    if (!cannotStart.isEmpty())
        showQueueAlert({cannotStart.size() == 1 ? QStringLiteral("1 conversion cannot start.")
                                                : QStringLiteral("%1 conversions cannot start.").arg(cannotStart.size()),
                        cannotStart.join(QLatin1Char('\n')) +
                            QStringLiteral("\nThey are marked OFFLINE in the list. Put the card back or the files where "
                                           "they were, then select them in the list and click Convert to try again.")});

    std::vector<qb::JobSpaceFacts> facts;
    facts.reserve(_conversionList.size());
    // Running and offline jobs are included along with the waiting ones. Each set of facts carries
    // the job's status, by which the rules can tell them apart.
    for (const auto& job : _conversionList)
        if (job->status() != qb::jobstatus::kConverted) facts.push_back(spaceFactsFor(*job));
    const std::vector<qb::QueueAlert> alerts = qb::checkRoomForStart(facts);
    // A single alert holds back the whole start, jobs for other volumes included. Convert was
    // disabled at the top; updateQueueStatus enables it again if jobs are waiting.
    if (!alerts.empty()) {
        for (const auto& alert : alerts) showQueueAlert(alert);
        // Nothing started: the jobs wait for Convert once there is room.
        updateQueueStatus();
        return;
    }
    startWaitingConversions();
    // This goes first because it greys Convert while anything runs. The status update after it may
    // enable the button again for jobs that wait in a stopped list, and in the reverse order that
    // would be lost.
    updateConversionButtons();
    updateQueueStatus();
}

// Starts a single job by hand, the topmost of the selection, and only if it is waiting. It goes
// straight to startJob, so the limits on jobs running side by side do not hold it back.
void ConversionQueue::startConversion()
{
    const std::vector<std::size_t> rows = selectedRows(ui_.queue);
    if (rows.empty()) return;
    const std::size_t row = rows.back();  // the topmost selected
    if (row >= _conversionList.size() || _conversionList[row]->status() != qb::jobstatus::kWaiting) return;
    if (const auto alert = qb::checkRoomForSingleStart(spaceFactsFor(*_conversionList[row]))) {
        showQueueAlert(*alert);
        return;
    }
    if (!startJob(row)) {
        // Nothing new runs: Convert stays as the running jobs leave it.
        updateConversionButtons();
        return;
    }
    // Counts as a stop so that only this job runs: when it ends, cleanupPipe sees the flag and
    // does not start the waiting ones.
    _conversionStopped = true;
    ui_.convert->setEnabled(false);
    ui_.queue->viewport()->update();
    // With the flag set, other waiting jobs make this enable Convert again, although it was greyed
    // just above.
    updateQueueStatus();
}

// Only asks the pipes to stop. The rows stay converting until cleanupPipe runs for each pipe and
// sets them back to waiting, so nothing is taken out of _converting while the loop walks it.
void ConversionQueue::stopConversion()
{
    for (std::size_t row : selectedRows(ui_.queue)) {
        if (row >= _conversionList.size() || _conversionList[row]->status() != qb::jobstatus::kConverting) continue;
        for (const auto& status : _converting)
            if (status->tableIndex() == row) {
                if (status->converter()) status->converter()->stopRender();
                // The flag makes cleanupPipe judge the end as the user's stop and not as a
                // failure. It may follow stopRender because cleanupPipe is posted to this same
                // thread and cannot run in between.
                status->setTerminated();
                _conversionStopped = true;
            }
    }
    ui_.queue->clearSelection();
    updateQueueStatus();
}

// Stops whatever has a record, template jobs included, since _converting holds both kinds.
void ConversionQueue::stopEveryConversion()
{
    // A job leaves the list when its pipe reports its end, never within the stop itself.
    for (const auto& status : _converting) {
        if (status->converter()) status->converter()->stopRender();
        status->setTerminated();
        _conversionStopped = true;
    }
    updateQueueStatus();
}

void ConversionQueue::deleteConversion()
{
    bool removed = false;
    // The call stands before the "or" on purpose: the other way round, the first success would
    // keep the remaining rows from being removed. Running jobs refuse and stay.
    for (std::size_t row : selectedRows(ui_.queue)) removed = removeConversionRow(row) || removed;
    ui_.queue->clearSelection();
    if (removed) {
        page_.setDocumentModified(true);
        ui_.clearList->setEnabled(!_conversionList.empty());
    }
}

void ConversionQueue::revealInFinder()
{
    if (page_.activePage() != Page::ImportAndConversion) return;
    QStringList paths;
    for (std::size_t row : selectedRows(ui_.queue)) {
        if (row >= _conversionList.size()) continue;
        const qb::ZQSConvertItem& job = *_conversionList[row];
        // Jobs in other states are left out, as they have no movie to show yet.
        if (job.status() == qb::jobstatus::kConverting || job.status() == qb::jobstatus::kConverted)
            paths.push_back(QString::fromStdString(job.actualPath()));
    }
    qb::revealInFileManager(paths);
}

void ConversionQueue::clipInfoClick()
{
    // The window is made on first use and kept. With no job in the panel it opens with what it
    // showed last.
    if (!_hudDisplay) _hudDisplay = std::make_unique<qb::WorkQueHUDController>(window_);
    if (const auto job = importPanel_->currentSourceItem()) _hudDisplay->setConvertItem(jobDetails(*job));
    _hudDisplay->setHidden(false);
}

void ConversionQueue::showJobDetails(const qb::ZQSConvertItem& job)
{
    // Updates the window only if it has been made before; it never opens it.
    if (_hudDisplay) _hudDisplay->setConvertItem(jobDetails(job));
}

void ConversionQueue::fileNameEdited(const QString& text)
{
    auto& ui = ui_;
    const std::vector<std::size_t> importRows = sourceBin_.selectedSourceRows();
    if (importRows.size() > 1) {
        // Several clips get the text with a number, counted from the top of the table: "scene"
        // gives scene_001, scene_002 and so on. It changes the clips' default names and not those
        // of jobs already queued. A row past the end uses up no number.
        int counter = 1;
        for (auto row = importRows.rbegin(); row != importRows.rend(); ++row)
            if (*row < _sourceItems.size())
                _sourceItems[*row]->setDefaultDestination((text + QString::asprintf("_%03d", counter++)).toStdString());
        return;
    }
    const std::shared_ptr<qb::ZQSConvertItem> job = importPanel_->currentSourceItem();
    if (!job) return;
    job->setDestination(text.toStdString());
    const std::vector<std::size_t> rows = selectedRows(ui.queue);
    // With one queue row selected, its cell is taken to show the panel's job and is redrawn from
    // it. With none or several selected no cell is touched.
    if (rows.size() == 1)
        if (auto* cell = conversionCell(rows.front())) {
            cell->setMaxValue(span(*job));
            cell->setImageDescription(cellDescription(*job, false));
        }
    if (_hudDisplay) _hudDisplay->setConvertItem(jobDetails(*job));
    refreshSelectionNote();
}

void ConversionQueue::removeOrStopSelectedJobs()
{
    // A running job is stopped instead of removed: its pipe ends through its usual handler.
    const std::vector<int> rows = selectedRowsBottomUp(ui_.queue, _conversionList.size());
    if (rows.empty()) return;
    bool removed = false;
    for (int row : rows) {
        // The rows are all within the list, so a refusal can only mean that the job is converting,
        // and it is stopped below.
        if (removeConversionRow(std::size_t(row))) {
            removed = true;
            continue;
        }
        for (const auto& status : _converting)
            if (status->tableIndex() == std::uint32_t(row)) {
                if (status->converter()) status->converter()->stopRender();
                status->setTerminated();
                _conversionStopped = true;
            }
    }
    ui_.queue->clearSelection();
    ui_.queue->viewport()->update();
    updateQueueStatus();
    if (removed) {
        page_.setDocumentModified(true);
        ui_.clearList->setEnabled(_converting.size() < _conversionList.size());
    }
}

}  // namespace qb::document
