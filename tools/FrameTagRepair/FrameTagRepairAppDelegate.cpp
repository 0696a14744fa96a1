/*
 * Runs the repairs on one worker thread while the main thread owns the window. Paths arrive as
 * file-open events, as drops or through openFiles(), and wait in queue_, which mutex_ guards
 * together with busy_ and stop_. The worker takes one path at a time, repairs it with the mutex
 * released, and reports back only through queued calls, so widgets and failures_ are touched on
 * the main thread alone. When the queue is empty, workerIdle() emits finished() with the exit
 * code.
 */
#include "FrameTagRepairAppDelegate.h"

#include "QTRepairMovie.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Hands each progress call to the main thread without waiting for it.
class ProgressToWindow : public qb::repair::ProgressBarSupport {
public:
    explicit ProgressToWindow(FrameTagRepairAppDelegate* app) : app_(app) {}
    void initializeProgressBarName(const std::string& name) override
    {
        // The slot is looked up by its name at run time, so renaming it or changing its parameter
        // type still compiles but stops the updates. The queued call keeps its own copy of the
        // string.
        QMetaObject::invokeMethod(app_, "initializeProgressBarName", Qt::QueuedConnection,
                                  Q_ARG(QString, QString::fromStdString(name)));
    }
    void initializeProgressBarMinVal(double v) override { post("initializeProgressBarMinVal", v); }
    void initializeProgressBarMaxVal(double v) override { post("initializeProgressBarMaxVal", v); }
    void setProgressBarValue(double v) override { post("setProgressBarValue", v); }
    void incrementProgressBar() override
    {
        QMetaObject::invokeMethod(app_, "incrementProgressBar", Qt::QueuedConnection);
    }

private:
    void post(const char* method, double v) { QMetaObject::invokeMethod(app_, method, Qt::QueuedConnection, Q_ARG(double, v)); }
    FrameTagRepairAppDelegate* app_;
};

// The local files among dropped contents; anything else (text, remote addresses) is no file.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data) return files;
    // A mixed drop is filtered, not refused: two local files and a web address give the two files,
    // in their order.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

FrameTagRepairAppDelegate::FrameTagRepairAppDelegate()
{
    window_.setWindowTitle("FrameTagRepair");
    // The desktop hands a running program no files, so movies dropped on its window are how a
    // person gives it more once it is up.
    label_ = new QLabel("Drop movies here to repair them", &window_);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->setMinimumWidth(380);
    // window_ is the parent of the label, the bar and the layout and deletes them, so the
    // destructor does not.
    progressBar_ = new QProgressBar(&window_);
    // A range of 0 to 0 would show Qt's moving busy bar; 0 to 1 at value 0 shows an empty one.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(label_);
    layout->addWidget(progressBar_);
    window_.setAcceptDrops(true);
    qApp->installEventFilter(this);
    // Started last, because the thread uses this object at once: everything it and its queued
    // calls touch must be built by now.
    worker_ = std::thread([this] { repairThreadProc(); });
}

FrameTagRepairAppDelegate::~FrameTagRepairAppDelegate()
{
    qApp->removeEventFilter(this);
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex; otherwise the worker could test its condition just before the
        // change, fall asleep just after the notification and never wake.
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for the file under repair to be finished. Paths still queued are dropped, because the
    // worker looks at stop_ before it takes the next one.
    worker_.join();
}

// Installed on the application, so it sees the events of every object; the drag and drop branches
// therefore compare `watched` with the window. Returning true ends the handling of an event here.
bool FrameTagRepairAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        if (!file.isEmpty()) openFiles({file});
        return true;
    }
    if (watched == &window_ && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types. Qt delivers
        // a drop only if the drag was accepted first.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!droppedFiles(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
        else drag->ignore();
        return true;
    }
    if (watched == &window_ && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = droppedFiles(drop->mimeData());
        if (files.isEmpty()) {
            drop->ignore();
        } else {
            drop->acceptProposedAction();
            openFiles(files);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Call it on the main thread, as it touches the window. One notification is enough for a whole
// batch: there is a single worker, and it goes on until the queue is empty.
void FrameTagRepairAppDelegate::openFiles(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    window_.show();
    window_.raise();
    window_.activateWindow();
    {
        std::lock_guard lock(mutex_);
        for (const QString& p : paths) queue_.push_back(p);
    }
    wake_.notify_one();
}

void FrameTagRepairAppDelegate::repairThreadProc()
{
    qb::repair::QTRepairMovie document;
    ProgressToWindow progress(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        // Copied out while the mutex is held, since openFiles() may change the deque during the
        // repair.
        const QString path = queue_.front();
        queue_.pop_front();
        // Set before the mutex is released, so that the empty queue is not taken for finished work
        // while the last file is still being repaired.
        busy_ = true;
        lock.unlock();

        progress.initializeProgressBarName(QFileInfo(path).fileName().toStdString());
        std::fprintf(stderr, "Start %s\n", qPrintable(path));
        const bool repaired = document.repairGUIDandUFRMinFile(path.toStdString(), &progress, true);
        if (!repaired) std::fprintf(stderr, "Failed %s: %s\n", qPrintable(path), document.lastError().c_str());
        std::fprintf(stderr, "Done %s\n", qPrintable(path));
        // Posted ahead of workerIdle(), and queued calls to one object run in order, so a failure
        // is counted before the exit code is formed. With files a and b, where b fails, the calls
        // are fileDone(true), fileDone(false), workerIdle(), and the code is 1.
        QMetaObject::invokeMethod(this, [this, repaired] { fileDone(repaired); }, Qt::QueuedConnection);

        lock.lock();
        busy_ = false;
        if (queue_.empty()) QMetaObject::invokeMethod(this, [this] { workerIdle(); }, Qt::QueuedConnection);
    }
}

bool FrameTagRepairAppDelegate::allRepaired()
{
    // The mutex covers the queue and busy_ but not failures_, so this belongs on the main thread.
    std::lock_guard lock(mutex_);
    return failures_ == 0 && queue_.empty() && !busy_;
}

void FrameTagRepairAppDelegate::fileDone(bool repaired)
{
    if (!repaired) ++failures_;
}

void FrameTagRepairAppDelegate::workerIdle()
{
    {
        // A batch that came in meanwhile keeps the program running.
        std::lock_guard lock(mutex_);
        if (busy_ || !queue_.empty()) return;
    }
    // failures_ is not reset between batches: one failed file makes the code 1 for the rest of the
    // run, and three failures give 1 as well.
    emit finished(failures_ ? 1 : 0);
}

void FrameTagRepairAppDelegate::initializeProgressBarName(const QString& name)
{
    label_->setText("Repairing: " + name);
}

// The bar counts in whole steps; the engine's values are frame counts.
static int steps(double value) { return int(std::clamp(value, 0.0, 2147483647.0)); }

void FrameTagRepairAppDelegate::initializeProgressBarMinVal(double value) { progressBar_->setMinimum(steps(value)); }

// steps() clamps before it converts, because a double outside int's range has no defined
// conversion: 3e9 becomes 2147483647 and -1 becomes 0.
void FrameTagRepairAppDelegate::initializeProgressBarMaxVal(double value) { progressBar_->setMaximum(steps(value)); }

// QProgressBar ignores a value outside its range, so the range has to be set first.
void FrameTagRepairAppDelegate::setProgressBarValue(double value) { progressBar_->setValue(steps(value)); }

void FrameTagRepairAppDelegate::incrementProgressBar() { progressBar_->setValue(progressBar_->value() + 1); }
