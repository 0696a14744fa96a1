// The edit room's share of playback on the main thread: a storyboard played at 120 frames a
// second by the project window's own player, its play-head notices carried to the window's time
// box (at most one hand-off queued), beside a bare no-op posted to the same main thread at the
// same rate, rounds alternated. Reported per round kind: main-thread time per update (median
// and minimum over rounds), updates handled a second, play-head moves raised a second, and the
// most hand-offs ever queued at once. Offscreen: the window is not shown, the player has no
// picture. Quick mode: 3 rounds of 2 s each; --full: 5 rounds of 5 s.
#include "BenchMain.h"

#include "app/document/ZQSController.h"
#include "app/uikit/StudioApplication.h"
#include "engine/media/GlobalCallerCallType.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "platform/executor/Executor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kRate = 120;

double roundSeconds() { return qb::bench::fullSizes() ? 5 : 2; }
int rounds() { return qb::bench::fullSizes() ? 5 : 3; }

QApplication& application()
{
    static int argc = 1;
    static char name[] = "edit_room_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The main thread as the bench pumps it: times every task it runs and keeps the longest queue.
class PumpedMainThread final : public qb::platform::Executor {
public:
    void post(Task task) override
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        maxPending_ = std::max(maxPending_, tasks_.size());
    }
    void pump()
    {
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            const auto t0 = Clock::now();
            task();
            busy_ += Clock::now() - t0;
            ++ran_;
        }
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        maxPending_ = tasks_.size();
        busy_ = {};
        ran_ = 0;
    }
    double busySeconds() const { return std::chrono::duration<double>(busy_).count(); }
    std::size_t ran() const { return ran_; }
    std::size_t maxPending() const
    {
        std::lock_guard lock(mutex_);
        return maxPending_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::size_t maxPending_ = 0;
    Clock::duration busy_{};
    std::size_t ran_ = 0;
};

// Counts the play-head moves the storyboard raises, on whichever thread raises them.
struct MoveCounter : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    std::atomic<std::size_t> moves{0};
    void frameIndexPlayListLocationUpdated(unsigned) override { moves.fetch_add(1, std::memory_order_relaxed); }
};

// Solid colour cells of one second each at `rate` frames a second, with their silence.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> solidStoryboard(unsigned rate, unsigned seconds)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(
        QBMediaPlayerPlayListStoryboard::Create(1280, 720, 1, rate, 48000, 1.0));
    if (!s) return nullptr;
    for (unsigned i = 0; i < seconds; ++i) {
        auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(rate, 1, rate, 0.1 * (i % 8),
                                                                                         0.4, 0.5, 1);
        QBMediaPlayerPlayListEntryAudible* made = QBMediaPlayerPlayListEntryAudibleSilence::Create(1, 48000);
        QBObjCMediaPlayerPlayListEntryAudible silence(&made);
        if (!solid || solid->initAnalogousSilence(&silence) != 0) return nullptr;
        QBMediaPlayerPlayListEntryVisual* v = nullptr;
        QBMediaPlayerPlayListEntryAudible* a = nullptr;
        if (solid->getCPPObject(&v) != 0 || silence.getCPPObject(&a) != 0) return nullptr;
        if (s->SetPlayListEntryVisualAndAudible(v, a, 0, i, 0, nullptr, nullptr) != 0) return nullptr;
    }
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

struct Round {
    double perUpdateNs = 0;
    double updatesPerSecond = 0;
    double movesPerSecond = 0;
    std::size_t maxPending = 0;
};

// Pumps the main thread for the round's length; `during` runs beside it.
template <class During>
Round pumpRound(PumpedMainThread& main, During during, std::atomic<std::size_t>* moves)
{
    main.reset();
    const std::size_t movesBefore = moves ? moves->load() : 0;
    std::atomic<bool> stop{false};
    std::thread beside([&] { during(stop); });
    const auto end = Clock::now() + std::chrono::duration<double>(roundSeconds());
    while (Clock::now() < end) {
        main.pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    beside.join();
    main.pump();
    Round r;
    r.perUpdateNs = main.ran() ? main.busySeconds() * 1e9 / double(main.ran()) : 0;
    r.updatesPerSecond = double(main.ran()) / roundSeconds();
    r.movesPerSecond = moves ? double(moves->load() - movesBefore) / roundSeconds() : 0;
    r.maxPending = main.maxPending();
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PlayHeadNotices(benchmark::State& state)
{
    application();
    setenv("ALSOFT_DRIVERS", "null", 1);
    QTemporaryDir settings;
    qb::setUpStudioSettings(settings.path());
    PumpedMainThread main;
    auto document = std::make_unique<ZQSController>();
    document->setMainThreadExecutor(&main);
    document->initializeMediaPlayer();
    if (!document->mediaPlayer()) return state.SkipWithError("no player");
    const unsigned length = unsigned(roundSeconds()) + 2;
    auto board = solidStoryboard(kRate, length);
    if (!board || document->adoptPlayList(board) != 0) return state.SkipWithError("no storyboard");
    document->updateMonitorState(3);
    auto counter = std::make_shared<MoveCounter>();
    board->addFrameIndexPlayHeadLocationNotificationRequest(counter);
    QBObjCMediaPlayer* player = document->mediaPlayer();

    std::vector<double> room, bare, roomRate, bareRate, moveRate;
    std::size_t roomPending = 0, barePending = 0;
    for (auto _ : state) {
        for (int i = 0; i < rounds(); ++i) {
            // The edit room: the player plays the storyboard from the start.
            player->setPlaySpeed(0);
            board->setFrameIndexPlayHeadLocation(0);
            main.pump();
            const Round r = pumpRound(
                main,
                [&](std::atomic<bool>& stop) {
                    player->setPlaySpeed(1);
                    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    player->setPlaySpeed(0);
                },
                &counter->moves);
            room.push_back(r.perUpdateNs);
            roomRate.push_back(r.updatesPerSecond);
            moveRate.push_back(r.movesPerSecond);
            roomPending = std::max(roomPending, r.maxPending);
            QCoreApplication::processEvents();

            // The same main thread given a bare no-op at the same rate.
            const Round b = pumpRound(
                main,
                [&](std::atomic<bool>& stop) {
                    auto next = Clock::now();
                    const auto period = std::chrono::nanoseconds(1'000'000'000 / kRate);
                    while (!stop) {
                        main.post([] {});
                        next += period;
                        std::this_thread::sleep_until(next);
                    }
                },
                nullptr);
            bare.push_back(b.perUpdateNs);
            bareRate.push_back(b.updatesPerSecond);
            barePending = std::max(barePending, b.maxPending);
        }
    }
    board->removeFrameIndexPlayHeadLocationNotificationRequest(counter);
    document.reset();
    main.pump();

    state.counters["room_ns_per_update_median"] = median(room);
    state.counters["room_ns_per_update_min"] = *std::min_element(room.begin(), room.end());
    state.counters["bare_ns_per_noop_median"] = median(bare);
    state.counters["bare_ns_per_noop_min"] = *std::min_element(bare.begin(), bare.end());
    state.counters["ratio_median"] = median(bare) > 0 ? median(room) / median(bare) : 0;
    state.counters["room_updates_per_s"] = median(roomRate);
    state.counters["bare_posts_per_s"] = median(bareRate);
    state.counters["playhead_moves_per_s"] = median(moveRate);
    state.counters["room_max_pending"] = double(roomPending);
    state.counters["bare_max_pending"] = double(barePending);
    state.counters["rounds"] = rounds();
}

void registerAll()
{
    benchmark::RegisterBenchmark("EditRoomPlayHead120fps", BM_PlayHeadNotices)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
