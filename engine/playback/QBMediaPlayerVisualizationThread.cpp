/*
 * Carries a visualizer's drawing calls to a thread of their own through a two-event handshake. A
 * request stores its mode and image set and signals the start event; Run wakes, calls the
 * visualizer, stores the status and signals completion, and Wait picks the status up. There is one
 * slot for the request and one for the status, so each post needs its Wait before the next post.
 * Stop wakes the thread through the same start event, with the running flag cleared first.
 */
#include "engine/playback/QBMediaPlayerVisualizationThread.h"

#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerVisualizer.h"

#include <new>
#include <system_error>

using namespace QBMediaPlayerStatus;
using Types = QBMediaPlayerEnums::ImageTypes;

namespace {

constexpr std::uint32_t kEyeSwap = 0x100000;

QBMediaPlayerImage* imageOf(QBMediaPlayerImageSet* set, std::uint32_t type)
{
    QBMediaPlayerImage* image = nullptr;
    return set->GetImage(Types(type), &image) == Success ? image : nullptr;
}

}  // namespace

void QBMediaPlayerVisualizationThread::Event::Signal()
{
    std::lock_guard lock(mutex);
    signalled = true;
    condition.notify_all();
}

// The flag stays set until a waiter consumes it, so a signal sent before the wait is not lost. Two
// signals before one wait count as one.
void QBMediaPlayerVisualizationThread::Event::WaitAndReset()
{
    std::unique_lock lock(mutex);
    condition.wait(lock, [this] { return signalled; });
    signalled = false;
}

QBMediaPlayerVisualizationThread::QBMediaPlayerVisualizationThread(QBMediaPlayerVisualizer* visualizer)
    : visualizer_(visualizer)
{
}

QBMediaPlayerVisualizationThread* QBMediaPlayerVisualizationThread::Create(QBMediaPlayerVisualizer* visualizer)
{
    if (!visualizer) return nullptr;
    std::unique_ptr<QBMediaPlayerVisualizationThread> t(new (std::nothrow) QBMediaPlayerVisualizationThread(visualizer));
    if (!t || visualizer->ReleaseFromThreadedDrawing() != Success) return nullptr;
    // Set before the thread starts: Run tests it at once and would leave its loop if it were still
    // false.
    t->running_ = true;
    try {
        t->thread_ = std::thread([p = t.get()] { p->Run(); });
    } catch (const std::system_error&) {
        t->running_ = false;
        return nullptr;
    }
    return t.release();
}

QBMediaPlayerVisualizationThread::~QBMediaPlayerVisualizationThread() { Stop(); }

unsigned QBMediaPlayerVisualizationThread::Post(Mode mode, QBMediaPlayerImageSet* set)
{
    if (!running_) return NotValid;
    mode_ = mode;
    set_ = set;
    // Signalled last: the event's mutex makes the mode and set written above visible to the
    // thread.
    start_.Signal();
    return Success;
}

unsigned QBMediaPlayerVisualizationThread::Draw(QBMediaPlayerImageSet* set)
{
    if (!running_) return NotValid;
    if (!set) return BadArgument;
    return Post(ModeDraw, set);
}

unsigned QBMediaPlayerVisualizationThread::Flush() { return Post(ModeFlush, nullptr); }

unsigned QBMediaPlayerVisualizationThread::Clear() { return Post(ModeClear, nullptr); }

unsigned QBMediaPlayerVisualizationThread::Wait()
{
    if (!running_) return NotValid;
    completion_.WaitAndReset();
    set_ = nullptr;
    return result_;
}

unsigned QBMediaPlayerVisualizationThread::Stop()
{
    if (!thread_.joinable()) return NotValid;
    // Cleared before the signal, so the woken thread leaves instead of repeating the last mode.
    // Without the signal an idle thread would sleep on and the join would never return.
    running_ = false;
    start_.Signal();
    thread_.join();
    return Success;
}

void QBMediaPlayerVisualizationThread::Run()
{
    visualizer_->PrepareForThreadedDrawing();
    while (running_) {
        start_.WaitAndReset();
        if (!running_) break;
        switch (mode_) {
        case ModeClear:
            result_ = visualizer_->Clear();
            if (!result_) result_ = visualizer_->Flush();
            break;
        case ModeFlush:
            result_ = visualizer_->Flush();
            break;
        case ModeDraw:
            result_ = DrawSet(set_);
            break;
        }
        completion_.Signal();
    }
    visualizer_->ReleaseFromThreadedDrawing();
}

unsigned QBMediaPlayerVisualizationThread::DrawSet(QBMediaPlayerImageSet* set)
{
    if (!set) {
        unsigned s = visualizer_->Clear();
        return s ? s : visualizer_->Flush();
    }
    const std::uint32_t requirements = visualizer_->GetDecodeRequirements();
    QBMediaPlayerImage* left = imageOf(set, Types::ImageTypeLeftEye);
    if (requirements == 2) {
        if (!left) return Success;
        QBMediaPlayerImage* right = imageOf(set, Types::ImageTypeRightEye);
        // A set without a right eye image shows the left one to both eyes.
        return visualizer_->Draw(left, right ? right : left);
    }
    if (requirements == 1) {
        QBMediaPlayerImage* primary = imageOf(set, set->GetPrimaryImageType());
        if (!primary) primary = left;
        return primary ? visualizer_->Draw(primary, nullptr) : Success;
    }
    // Bits 3 to 18 select an image. The eye-swap bit is dropped for the lookup: 0x100010 fetches
    // type 0x10, or the left eye if the set lacks it.
    if (!(requirements & 0x7FFF8)) return Success;
    QBMediaPlayerImage* image = imageOf(set, requirements & ~kEyeSwap);
    if (!image) image = left;
    return image ? visualizer_->Draw(image, nullptr) : Success;
}
