#pragma once
// The drawing thread of one visualizer: it holds the visualizer's drawing context for its whole
// life and draws, flushes or clears on request, one request at a time. The requester posts with
// Draw, Flush or Clear and waits for the request to be done with Wait.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QBMediaPlayerImageSet;
class QBMediaPlayerVisualizer;

class QBMediaPlayerVisualizationThread {
public:
    // The calling thread gives the visualizer's context up first; null for a null visualizer, when
    // that fails or when the thread cannot be started.
    static QBMediaPlayerVisualizationThread* Create(QBMediaPlayerVisualizer* visualizer);
    ~QBMediaPlayerVisualizationThread();
    QBMediaPlayerVisualizationThread(const QBMediaPlayerVisualizationThread&) = delete;
    QBMediaPlayerVisualizationThread& operator=(const QBMediaPlayerVisualizationThread&) = delete;

    // Each answers 1 when the thread is not running. The set is borrowed until Wait returns.
    unsigned Draw(QBMediaPlayerImageSet* set);
    unsigned Flush();
    unsigned Clear();
    // Waits until the posted request is done; answers the visualizer's status of it.
    unsigned Wait();
    // Ends the thread, which gives the context up, and joins it.
    unsigned Stop();

    QBMediaPlayerVisualizer* Visualizer() const { return visualizer_; }

private:
    enum Mode { ModeDraw = 0, ModeFlush = 1, ModeClear = 2 };
    struct Event {
        std::mutex mutex;
        std::condition_variable condition;
        bool signalled = false;
        void Signal();
        void WaitAndReset();
    };

    explicit QBMediaPlayerVisualizationThread(QBMediaPlayerVisualizer* visualizer);
    unsigned Post(Mode mode, QBMediaPlayerImageSet* set);
    void Run();
    unsigned DrawSet(QBMediaPlayerImageSet* set);

    QBMediaPlayerVisualizer* visualizer_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    Event start_, completion_;
    // Written by the requester before the start event and read by the thread after it.
    Mode mode_ = ModeDraw;
    QBMediaPlayerImageSet* set_ = nullptr;
    unsigned result_ = 0;
};
