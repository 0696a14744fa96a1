#pragma once
// The repair program's window and its one worker queue: every batch of paths (from the
// command line or an open-file event) joins the queue, the worker repairs the files one after
// the other, and the program quits when the queue is empty. Its exit code is 0 only when every
// file was repaired or needed nothing.

#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class FrameTagRepairAppDelegate : public QObject {
    Q_OBJECT
public:
    FrameTagRepairAppDelegate();
    ~FrameTagRepairAppDelegate() override;

    QWidget* window() { return &window_; }
    QLabel* label() { return label_; }
    QProgressBar* progressBar() { return progressBar_; }

    // Queues the files behind any batch already waiting; brings the window to the front.
    void openFiles(const QStringList& paths);
    // Every file handed over so far was repaired or needed nothing (none failed, none waits).
    bool allRepaired();

public slots:
    void initializeProgressBarName(const QString& name);
    void initializeProgressBarMinVal(double value);
    void initializeProgressBarMaxVal(double value);
    void setProgressBarValue(double value);
    void incrementProgressBar();

signals:
    // The queue ran empty: the program is done (exit code in hand).
    void finished(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repairThreadProc();
    void fileDone(bool repaired);
    void workerIdle();

    QWidget window_;
    QLabel* label_;
    QProgressBar* progressBar_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> queue_;  // guarded by mutex_
    bool busy_ = false;          // guarded by mutex_
    bool stop_ = false;          // guarded by mutex_
    std::thread worker_;
    int failures_ = 0;  // main thread only
};
