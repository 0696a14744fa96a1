// The player's pacing during playback: starting and stopping the timers and presentation
// threads, the audio top-up, the frame-delta arithmetic, one presentation step and the automated
// stop at either end of the playlist.

#include "engine/playback/QBMediaPlayer.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playback/QBMediaPlayerAudiblizer.h"
#include "platform/periodic/PeriodicWorker.h"

#include <cmath>
#include <limits>
#include <system_error>

using namespace QBMediaPlayerStatus;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kNoTimeDelta = std::numeric_limits<std::uint64_t>::max();
constexpr std::chrono::milliseconds kAudioTopUpPeriod{512};
// A top-up queues whole frames until a little more than this much audio is queued.
constexpr unsigned kAudioTopUpMilliseconds = 639;
// More audio than this pending on the output and a top-up waits for the next tick.
constexpr double kAudioPendingLimitMilliseconds = 1280;

template <class F>
std::unique_ptr<qb::platform::PeriodicWorker> startWorker(qb::platform::Clock& clock, std::chrono::milliseconds period,
                                                          F body)
{
    try {
        return std::make_unique<qb::platform::PeriodicWorker>(clock, period, std::move(body));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

std::uint32_t QBMediaPlayer::AbsoluteSpeed() const
{
    const std::int64_t s = speed_;
    return std::uint32_t(s < 0 ? -s : s);  // INT32_MIN included
}

unsigned QBMediaPlayer::StartTimers()
{
    if (!valid_) return NotValid;
    KillTimers();
    visual_.ShutDownAsync(true);
    {
        std::lock_guard g(catchUpMutex_);
        catchUpHalted_ = false;
    }
    for (auto* c : {&shownCount_, &caughtUpCount_, &droppedCount_, &passedOverCount_, &inPlaceCount_, &skippedCount_})
        *c = 0;
    double period = 0;
    unsigned head = 0, duration = 0, rate = 0, scale = 0;
    {
        std::lock_guard lock(playlistMutex_);
        QBMediaPlayerPlayList* playlist = playlist_;
        if (!playlist) return Failed;
        if (playlist->GetVideoFrameDurationMilliseconds(&period) || playlist->GetFrameIndexPlayHeadLocation(&head) ||
            playlist->GetPlayListDurationMilliseconds(&duration) || playlist->GetPlayRateAndScale(&rate, &scale))
            return Failed;
    }
    if (!(period > 0) || duration == 0 || rate == 0 || scale == 0) return Failed;
    startFrame_ = head;
    lastShownFrame_ = head;  // on screen as playback starts
    duration_ = duration;
    audioFramesQueued_ = 0;
    framePeriod_ = period;
    framePeriodRemainder_ = period - std::trunc(period);
    rate_ = rate;
    scale_ = scale;
    // A period under a millisecond presents every millisecond rather than arming 0 ms timers.
    wholePeriod_ = std::max(1u, unsigned(std::min(period, 1e9)));

    bool withAudio = false;
    {
        std::lock_guard a(audioMutex_);
        withAudio = audio_ != nullptr;
    }
    const std::int32_t speed = speed_;
    audioRegulated_ = withAudio && speed == 1;

    const unsigned depth = queueDepth_;
    if (depth != 0 && speed == 1) {
        asyncActive_ = true;
        // The road sheds frames evenly when it cannot keep up.
        visual_.SetRealTimePace(true);
        const double budget = std::max(1000.0, std::floor(double(depth) * rate / scale * 1000.0));
        if (unsigned s = visual_.StartUpAsync(startFrame_, depth, unsigned(std::min(budget, 4e9)))) {
            asyncActive_ = false;
            return s;
        }
    } else {
        asyncActive_ = false;
    }

    if (audioRegulated_) {
        {
            std::lock_guard a(audioMutex_);
            audio_->ShortCircuitCurrentWait(false);
        }
        controllerRunning_ = helperRunning_ = true;
        try {
            controller_ = std::thread([this] { AudiblizerRegulatedVideoPresentationControllerThreadProc(); });
        } catch (const std::system_error&) {
            controllerRunning_ = helperRunning_ = false;
            return Failed;
        }
        audioTask_ = startWorker(clock_, kAudioTopUpPeriod, [this] { AudiblizerQueueingTaskProc(); });
    } else {
        presentationTask_ =
            startWorker(clock_, std::chrono::milliseconds(wholePeriod_), [this] { VideoPresentationTaskProc(); });
        {
            std::lock_guard a(accumulatorMutex_);
            deltaCountedTo_ = clock_.now();
        }
        frameDeltaTask_ = startWorker(clock_, 1ms, [this] { VideoFrameDeltaTaskProc(); });
    }
    return Success;
}

unsigned QBMediaPlayer::KillTimers()
{
    if (!valid_) return NotValid;
    {
        std::lock_guard g(catchUpMutex_);
        catchUpHalted_ = true;
        if (catchUp_) catchUp_->request_stop();
    }
    if (controller_.joinable()) {
        controllerRunning_ = false;
        {
            std::lock_guard a(audioMutex_);
            if (audio_) audio_->ShortCircuitCurrentWait(true);
        }
        {
            std::lock_guard q(queueMutex_);
            queueCondition_.notify_all();
        }
        controller_.join();
    }
    // A worker that never ran stops at once.
    audioTask_.reset();
    presentationTask_.reset();
    frameDeltaTask_.reset();
    return Success;
}

// ---- Audio-regulated mode ----

void QBMediaPlayer::AudiblizerQueueingTaskProc()
{
    unsigned sum = 0;
    while (sum <= kAudioTopUpMilliseconds) {
        const double x = framePeriod_ + framePeriodRemainder_;
        const double whole = std::trunc(x);
        framePeriodRemainder_ = x - whole;
        if (QueueOneVideoFrameWorthOfAudio()) break;
        sum += unsigned(whole);
    }
}

unsigned QBMediaPlayer::QueueOneVideoFrameWorthOfAudio()
{
    if (!valid_) return NotValid;
    QBMediaPlayerAudiblizer* output = nullptr;
    {
        std::lock_guard a(audioMutex_);
        output = audio_;
    }
    if (!output || speed_ == 0) return Success;
    std::size_t pending = 0;
    {
        std::lock_guard q(queueMutex_);
        pending = timeDeltas_.size();
    }
    if (std::floor(double(pending) * framePeriod_ + 0.5) > kAudioPendingLimitMilliseconds) return 11;

    QBMediaPlayerAudioChunk* chunk = nullptr;
    const std::uint64_t frame = std::uint64_t(startFrame_) + audioFramesQueued_;
    if (frame > std::numeric_limits<unsigned>::max()) return Failed;
    if (unsigned s = audible_.GetAudioChunkSync(unsigned(frame), &chunk, false)) {
        if (chunk) audible_.ReleaseAudioChunk(chunk);
        return s;
    }
    if (!chunk) return Failed;
    std::uint64_t id = kNoTimeDelta;
    if (unsigned s = output->TimeDeltaStart(&id)) {
        audible_.ReleaseAudioChunk(chunk);
        return s;
    }
    output->QueueAudioChunk(chunk);
    audible_.ReleaseAudioChunk(chunk);
    if (unsigned s = output->TimeDeltaEnd(id)) return s;
    if (id != kNoTimeDelta) {
        std::lock_guard q(queueMutex_);
        timeDeltas_.push_back(id);
        queueCondition_.notify_all();
    }
    ++audioFramesQueued_;
    return Success;
}

void QBMediaPlayer::AudiblizerRegulatedVideoPresentationControllerThreadProc()
{
    QBMediaPlayerAudiblizer* output = nullptr;
    {
        std::lock_guard a(audioMutex_);
        output = audio_;
    }
    // The longest wait for one frame's audio: one frame period, rounded up.
    QBMediaPlayerOSUtilities::Time limit =
        QBMediaPlayerOSUtilities::Time(std::ceil(double(rate_) / double(scale_) * 1000.0));
    if (!output) return;
    try {
        helper_ = std::thread([this] { AudiblizerRegulatedVideoPresentationHelperThreadProc(); });
    } catch (const std::system_error&) {
        return;
    }
    std::set<std::uint64_t> waiting;
    while (controllerRunning_) {
        {
            // Sleeps until the top-up task queues audio or playback stops.
            std::unique_lock q(queueMutex_);
            if (waiting.empty())
                queueCondition_.wait(q, [&] { return !controllerRunning_ || !timeDeltas_.empty(); });
            if (!controllerRunning_) break;
            if (!timeDeltas_.empty()) {
                waiting.insert(timeDeltas_.front());
                timeDeltas_.pop_front();
            }
        }
        if (output->WaitOnCompletionOfTimeDeltaSet(&waiting, &limit) != Success) break;
        {
            std::lock_guard a(accumulatorMutex_);
            audioFrameDelta_ += AbsoluteSpeed();
        }
        SignalPresentationEvent();
    }
    helperRunning_ = false;
    SignalPresentationEvent();
    helper_.join();
}

void QBMediaPlayer::AudiblizerRegulatedVideoPresentationHelperThreadProc()
{
    while (helperRunning_) {
        WaitOnPresentationEvent();
        if (!helperRunning_) break;
        VisualizeCurrentStateDuringActivePlayback();
    }
}

void QBMediaPlayer::SignalPresentationEvent()
{
    std::lock_guard lock(presentationMutex_);
    presentationSignalled_ = true;
    presentationCondition_.notify_all();
}

void QBMediaPlayer::WaitOnPresentationEvent()
{
    std::unique_lock lock(presentationMutex_);
    presentationCondition_.wait(lock, [this] { return presentationSignalled_; });
    presentationSignalled_ = false;
}

// ---- Timer mode ----

void QBMediaPlayer::VideoFrameDeltaTaskProc()
{
    std::lock_guard a(accumulatorMutex_);
    // The worker re-arms after each run, so its ticks come less often than every millisecond;
    // counting elapsed time instead of ticks keeps the play head on real time.
    const auto now = clock_.now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - deltaCountedTo_);
    if (elapsed.count() <= 0) return;
    deltaCountedTo_ += elapsed;
    accumulator_ += std::uint64_t(elapsed.count()) * AbsoluteSpeed();
}

void QBMediaPlayer::VideoPresentationTaskProc() { VisualizeCurrentStateDuringActivePlayback(); }

unsigned QBMediaPlayer::GetCurrentVideoFrameDelta()
{
    std::lock_guard a(accumulatorMutex_);
    if (audioRegulated_) {
        const std::uint64_t d = audioFrameDelta_;
        audioFrameDelta_ = 0;
        return unsigned(std::min<std::uint64_t>(d, std::numeric_limits<unsigned>::max()));
    }
    const std::uint64_t period = wholePeriod_;
    const std::uint64_t d = accumulator_ / period;
    if (d > 0) {
        accumulator_ %= period;
        return unsigned(std::min<std::uint64_t>(d, std::numeric_limits<unsigned>::max()));
    }
    accumulator_ = 0;
    return 1;
}

// ---- One presentation step ----

unsigned QBMediaPlayer::VisualizeCurrentStateDuringActivePlayback()
{
    if (!valid_) return NotValid;
    const std::int32_t speed = speed_;
    // Once the end is reached nothing more is shown while the automated stop takes the timers down.
    if (speed == 0 || shutdownRunning_) return Success;
    unsigned frame = 0, boundary = Success;
    {
        std::lock_guard lock(playlistMutex_);
        QBMediaPlayerPlayList* playlist = playlist_;
        if (!playlist) return Failed;
        unsigned total = 0, head = 0;
        playlist->GetTotalNumPlayableFrames(&total);
        playlist->GetFrameIndexPlayHeadLocation(&head);
        const std::uint64_t d = GetCurrentVideoFrameDelta();
        unsigned status = Success;
        if (speed >= 0) {
            const std::uint64_t next = std::uint64_t(head) + d;
            if (next < total) {
                frame = unsigned(next);
                boundary = playlist->SetFrameIndexPlayHeadLocation(frame, true);
            } else {
                // The last frame is shown and the play head stays on it.
                frame = total ? total - 1 : 0;
                playlist->SetFrameIndexPlayHeadLocation(frame, true);
                boundary = BadArgument;
            }
        } else if (head < d) {
            frame = 0;
            playlist->SetFrameIndexPlayHeadLocation(0, true);
            boundary = BadArgument;
        } else {
            frame = unsigned(head - d);
            status = playlist->SetFrameIndexPlayHeadLocation(frame, true);
            boundary = frame < total ? status : BadArgument;
        }
    }
    const unsigned rendered = PresentFrame(frame, boundary == BadArgument);
    if (boundary == Success) return rendered;
    if (boundary == BadArgument) {
        ShutDownAsyncPlaybackInternally();
        return BadArgument;
    }
    return boundary;
}

QBMediaPlayer::PresentationCounts QBMediaPlayer::GetPresentationCounts() const
{
    PresentationCounts c;
    c.shown = shownCount_;
    c.caughtUp = caughtUpCount_;
    c.dropped = droppedCount_;
    c.passedOver = passedOverCount_;
    c.renderedInPlace = inPlaceCount_;
    c.skipped = skippedCount_;
    return c;
}

bool QBMediaPlayer::AwaitAsyncFrame(unsigned frame, double periods)
{
    std::stop_source ready;
    {
        std::lock_guard g(catchUpMutex_);
        if (catchUpHalted_) return false;
        catchUp_ = ready;
    }
    if (!visual_.WatchCompletion(frame, ready)) {
        const auto wait = std::chrono::duration_cast<qb::platform::Clock::Duration>(
            std::chrono::duration<double, std::milli>(framePeriod_ * periods));
        clock_.sleepUntil(clock_.now() + wait, ready.get_token());
    }
    visual_.EndCompletionWatch();
    std::lock_guard g(catchUpMutex_);
    catchUp_.reset();
    return true;
}

unsigned QBMediaPlayer::PresentFrame(unsigned frame, bool atEnd)
{
    QBMediaPlayerImageSet set;
    unsigned status = Failed;
    if (asyncActive_ && !atEnd) {
        // Rendering a late frame here would make every later frame late too: the road catches up
        // instead, and a frame it cannot deliver in time is dropped (the last one shown stays on
        // screen).
        status = visual_.GetImageSetAsync(frame, &set, 1);
        // Half a period; three quarters next to a frame not shown (the one before, or the one
        // after that the road passed over): a frame shown a little late rather than two missing
        // in a row. Not a whole one: the timers would pass over the next tick and its frame.
        // Asked only of a frame not there: the road's lock stays off the path of frames on time.
        const auto wait = [&] { return frame > lastShownFrame_ + 1 || visual_.PassedOver(frame + 1) ? 0.75 : 0.5; };
        if (status == FrameNotReady && AwaitAsyncFrame(frame, wait())) {
            status = visual_.GetImageSetAsync(frame, &set, 1);
            if (status == Success) ++caughtUpCount_;
        }
        if (status == FrameNotReady) {
            visual_.DropLateFrame(frame);
            ++droppedCount_;
        } else if (status == BeforeRestartPoint) {
            ++passedOverCount_;
        }
        if (status == FrameNotReady || status == BeforeRestartPoint) {
            visual_.ReleaseImages(&set);
            return status;
        }
    } else if (asyncActive_) {
        status = visual_.GetImageSetAsync(frame, &set, 2);
    }
    if (asyncActive_) {
        if (status == OutOfMemory || status == FrameNotReady || status == BeforeRestartPoint ||
            status == BeyondPlayListEnd) {
            visual_.ReleaseImages(&set);
            ++inPlaceCount_;
            status = visual_.GetImageSetSync(frame, &set);
            if (status == OutOfMemory) {
                visual_.ShutDownAsync(true);
                visual_.ReleaseImages(&set);
                visual_.ImagePool()->FlushAllAvailableImages();
                status = visual_.GetImageSetSync(frame, &set);
                if (status == Success) asyncActive_ = false;
            }
        }
    } else {
        ++inPlaceCount_;
        status = visual_.GetImageSetSync(frame, &set);
    }
    if (status == Success) {
        ++shownCount_;
        // Faster speeds step over frames by design; only speed 1 either way owes every frame.
        if (AbsoluteSpeed() == 1) {
            const unsigned step = frame > lastShownFrame_ ? frame - lastShownFrame_ : lastShownFrame_ - frame;
            if (step > 1) skippedCount_ += step - 1;
        }
        lastShownFrame_ = frame;
        DrawProc(&set);
        visual_.ReleaseImages(&set);
        CallPlayHeadLocationCallbacks();
        RefreshPlayListUIControls();
    } else {
        visual_.ReleaseImages(&set);
    }
    return status;
}

// ---- The automated stop ----

void QBMediaPlayer::ShutDownAsyncPlaybackInternally()
{
    std::lock_guard lock(shutdownMutex_);
    if (shutdownRunning_) return;
    // The previous stop has ended (its flag is clear); its thread is joined before reuse.
    if (shutdown_.joinable()) shutdown_.join();
    shutdownRunning_ = true;
    try {
        shutdown_ = std::thread([this] {
            ShutDownAsyncPlaybackInternallyHelper();
            shutdownRunning_ = false;
        });
    } catch (const std::system_error&) {
        shutdownRunning_ = false;
    }
}

void QBMediaPlayer::HaltPacing()
{
    KillTimers();
    {
        std::lock_guard a(audioMutex_);
        if (audio_) audio_->ClearStream();
    }
    visual_.ShutDownAsync(true);
    {
        std::lock_guard a(accumulatorMutex_);
        accumulator_ = audioFrameDelta_ = 0;
    }
    std::lock_guard q(queueMutex_);
    timeDeltas_.clear();
}

void QBMediaPlayer::ShutDownAsyncPlaybackInternallyHelper()
{
    {
        std::lock_guard lock(speedMutex_);
        speed_ = 0;
        HaltPacing();
    }
    stoppedRecords_.Raise([](GlobalCallerCallTypeProcedure&) {});
}
