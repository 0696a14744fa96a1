// The edit room's share of playback. First, on the main thread: a storyboard played at 120
// frames a second by the project window's own player, its play-head notices carried to the
// window's time box (at most one hand-off queued), beside a bare no-op posted to the same main
// thread at the same rate, rounds alternated. Reported per round kind: main-thread time per update
// (median and minimum over rounds), updates handled a second, play-head moves raised a second, and
// the most hand-offs ever queued at once. Offscreen: the window is not shown, the player has no
// picture. Quick mode: 3 rounds of 2 s each; --full: 5 rounds of 5 s.
// Second, frames dropped at 1080p60 over a dissolve: the project window shown on an X screen with
// its player picture, timeline, trim bar and engine listeners, playing the storyboard of
// playback_bench, against that benchmark's bare player, rounds alternated. Needs an X display
// (xvfb-run); skipped without one. Quick mode: 3 rounds of 4 s each; --full: 5 rounds of 10 s.
#include "BenchMain.h"
#include "PlaybackStoryboards.h"

#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/uikit/StudioApplication.h"
#include "app/utilities/MainBundle.h"
#include "engine/media/GlobalCallerCallType.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "platform/executor/Executor.h"
#include "platform/gl/qt/QtGLBackend.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QWindow>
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
    // The X screen when there is one (the shown window needs it), else offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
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
    if (!document->projectWindow().player().mediaPlayer()) return state.SkipWithError("no player");
    const unsigned length = unsigned(roundSeconds()) + 2;
    auto board = solidStoryboard(kRate, length);
    if (!board || document->adoptPlayList(board) != 0) return state.SkipWithError("no storyboard");
    document->projectWindow().editRoom().updateMonitorState(qb::document::MonitorState::Storyboard);
    auto counter = std::make_shared<MoveCounter>();
    board->addFrameIndexPlayHeadLocationNotificationRequest(counter);
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();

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

double dissolveSeconds() { return qb::bench::fullSizes() ? 10 : 4; }

void BM_DissolveDrops(benchmark::State& state)
{
    QApplication& app = application();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return state.SkipWithError("needs an X display: run under xvfb-run");
    setenv("ALSOFT_DRIVERS", "null", 1);
    QTemporaryDir settings;
    qb::setUpStudioSettings(settings.path());
    const unsigned w = 1920, h = 1080, fps = 60;
    const qb::bench::PlaybackMovie* first = nullptr;
    bool titled = false;
    const char* error = nullptr;
    auto bare = qb::bench::dissolveStoryboard(w, h, fps, dissolveSeconds(), &first, &titled, &error);
    if (!bare) return state.SkipWithError(error);
    // The edit room's own copy: the same clips, dissolve and title, as a storyboard.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> board =
        QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(QBMediaPlayerPlayListStoryboard::Create(bare.get()));
    if (!board) return state.SkipWithError("no storyboard copy");

    // The timeline's icons, as the installed application carries them in its bundle.
    QTemporaryDir bundleRoot;
    const QString bundle = bundleRoot.path() + "/Studio";
    if (!QDir().mkpath(bundle + "/Contents") ||
        !QFile::link(QStringLiteral(QB_TIMELINE_RESOURCES), bundle + "/Contents/Resources"))
        return state.SkipWithError("no bundle for the timeline's icons");
    qb::setMainBundlePath(bundle);
    QBMediaPlayerUILayerEnabledImageAccessFulfillment images;
    qb::platform::QtGLBackend backend;
    qb::platform::installGLBackend(&backend);
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audio = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    ZQSController::setGlobalAudibilizer([&] { return audio; });
    PumpedMainThread main;
    auto document = std::make_unique<ZQSController>();
    document->setMainThreadExecutor(&main);
    const auto pumpFor = [&](double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            main.pump();
            app.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (Clock::now() < end);
    };
    document->window()->resize(1400, 900);
    document->window()->show();
    for (int i = 0; i < 500 && !(document->window()->windowHandle() && document->window()->windowHandle()->isExposed());
         ++i)
        pumpFor(0.01);
    document->step2Click();
    pumpFor(0.2);
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    const auto finish = [&] {
        document.reset();
        main.pump();
        ZQSController::setGlobalAudibilizer({});
        qb::platform::installGLBackend(nullptr);
        qb::setMainBundlePath({});
    };
    const char* missing = !audio                            ? "no OpenAL device"
                          : !player                           ? "no player"
                          : !document->projectWindow().player().visualizer() ? "no player picture"
                          : !document->projectWindow().player().timeline()   ? "no timeline"
                                                              : nullptr;
    if (missing) {
        finish();
        return state.SkipWithError(missing);
    }
    if (document->adoptPlayList(board, ZQSController::TimelineTakes::SelectingUnderPlayHead) != 0) {
        finish();
        return state.SkipWithError("the player refused the storyboard");
    }
    document->projectWindow().editRoom().updateMonitorState(qb::document::MonitorState::Storyboard);
    auto heads = std::make_shared<qb::bench::FrameHeads>();
    board->addFrameIndexPlayHeadLocationNotificationRequest(heads);

    std::vector<double> room, barePlayer, roomMoves, bareMoves;
    for (auto _ : state) {
        for (int i = 0; i < rounds(); ++i) {
            player->setPlaySpeed(0);
            board->setFrameIndexPlayHeadLocation(0);
            pumpFor(0.2);
            heads->take();
            player->setPlaySpeed(1);
            pumpFor(dissolveSeconds());
            player->setPlaySpeed(0);
            const std::vector<unsigned> frames = heads->take();
            room.push_back(qb::bench::droppedFrames(frames, frames.size()));
            roomMoves.push_back(double(frames.size()));
            pumpFor(0.2);

            qb::bench::BarePlayback run;
            if (!qb::bench::playBare(bare.get(), w, h, dissolveSeconds(), true, &run, &error)) {
                board->removeFrameIndexPlayHeadLocationNotificationRequest(heads);
                finish();
                return state.SkipWithError(error);
            }
            barePlayer.push_back(qb::bench::droppedFrames(run.frames, run.frames.size()));
            bareMoves.push_back(double(run.frames.size()));
        }
    }
    board->removeFrameIndexPlayHeadLocationNotificationRequest(heads);
    finish();

    state.counters["room_dropped_median"] = median(room);
    state.counters["room_dropped_min"] = *std::min_element(room.begin(), room.end());
    state.counters["bare_dropped_median"] = median(barePlayer);
    state.counters["bare_dropped_min"] = *std::min_element(barePlayer.begin(), barePlayer.end());
    // Without a drop of the bare player's the ratio has no meaning: -1.
    state.counters["ratio_median"] = median(barePlayer) > 0 ? median(room) / median(barePlayer) : -1;
    state.counters["room_playhead_moves_median"] = median(roomMoves);
    state.counters["bare_playhead_moves_median"] = median(bareMoves);
    state.counters["frames_per_round"] = dissolveSeconds() * fps;
    state.counters["titled"] = titled ? 1 : 0;
    state.counters["rounds"] = rounds();
}

void registerAll()
{
    benchmark::RegisterBenchmark("EditRoomPlayHead120fps", BM_PlayHeadNotices)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("EditRoomDissolve1080p60Drops", BM_DissolveDrops)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
