/*
 * Builds test playlists whose frames can be told apart by colour, and stands in for the screen and
 * the sound card. Draw reads the red byte back from each image, so a test can compare it with
 * redOfFrame and name the frame shown. RecordingVisualizer keeps its images under its own mutex
 * and can also write to a journal shared with other visualizers. ScriptedAudiblizer hands out time
 * delta ids in order and holds waiters on one condition until Play or a short circuit releases
 * them.
 */
#include "engine/playback/tests/PlayerTestSupport.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace playertest {

unsigned redOfFrame(unsigned f) { return unsigned(f / 250.0 * 255); }

std::unique_ptr<QBMediaPlayerPlayListStandard> colourSteps(unsigned frames, unsigned rate, unsigned scale)
{
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(QBMediaPlayerPlayListStandard::Create(32, 18, rate, scale, 48000, 1.0));
    for (unsigned i = 0; i < frames; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(i / 250.0, 0, 1, 1, 1, rate, scale));
        // EXPECT, since gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}

unsigned threadCount()
{
    // ThreadSanitizer starts a helper thread of its own with the process's first thread: start
    // one here, so that a count taken before the player's threads already includes it.
    static const bool runtimeThreadsStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadsStarted;
    unsigned n = 0;
    // Linux keeps one directory here for each live thread.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

bool eventually(const std::function<bool()>& done, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it is tried at least once, and once more
    // after the last sleep. The deadline is in real time, even for a player on a fake clock.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RecordingVisualizer::Note(const std::string& what)
{
    if (!journal_) return;
    std::lock_guard lock(*journalMutex_);
    journal_->push_back(name_ + ":" + what);
}

unsigned RecordingVisualizer::Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right)
{
    // Stays true only while each draw runs on the thread that last called
    // PrepareForThreadedDrawing.
    if (std::this_thread::get_id() != contextThread) drawnOffTheCallersThread = false;
    void* p = nullptr;
    unsigned red = 0;
    // Byte 2 of a BGRA pixel is red. A missing image or a failed call is recorded as red 0.
    if (left && left->GetPixelsPtr(&p, nullptr) == 0 && p) red = static_cast<const std::uint8_t*>(p)[2];
    {
        std::lock_guard lock(mutex_);
        reds_.push_back(red);
        pairs_.emplace_back(left, right);
    }
    Note("draw");
    // Holds the draw open for a while, so that overlapping draws would interleave their journal
    // entries.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Note("drawn");
    return 0;
}

unsigned RecordingVisualizer::Flush()
{
    ++flushes;
    Note("flush");
    // Long enough for another visualizer's flush to begin before this one ends, which the journal
    // then shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Note("flushed");
    return 0;
}

unsigned RecordingVisualizer::Clear()
{
    ++clears;
    return 0;
}

unsigned RecordingVisualizer::PrepareForThreadedDrawing()
{
    ++prepares;
    contextThread = std::this_thread::get_id();
    return 0;
}

unsigned RecordingVisualizer::ReleaseFromThreadedDrawing()
{
    ++releases;
    return 0;
}

std::vector<unsigned> RecordingVisualizer::Reds()
{
    std::lock_guard lock(mutex_);
    return reds_;
}

std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>> RecordingVisualizer::Pairs()
{
    std::lock_guard lock(mutex_);
    return pairs_;
}

unsigned ScriptedAudiblizer::ClearStream()
{
    std::lock_guard lock(mutex_);
    next_ = played_ = 0;
    return 0;
}

unsigned ScriptedAudiblizer::QueueAudioChunk(QBMediaPlayerAudioChunk* chunk)
{
    if (!chunk) return 2;
    std::lock_guard lock(mutex_);
    ++chunks_;
    return 0;
}

unsigned ScriptedAudiblizer::TimeDeltaStart(std::uint64_t* id)
{
    std::lock_guard lock(mutex_);
    *id = next_++;
    return 0;
}

unsigned ScriptedAudiblizer::TimeDeltaEnd(std::uint64_t)
{
    std::lock_guard lock(mutex_);
    ++closed_;
    return 0;
}

unsigned ScriptedAudiblizer::WaitOnCompletionOfTimeDelta(std::uint64_t id)
{
    std::set<std::uint64_t> one{id};
    return WaitOnCompletionOfTimeDeltaSet(&one, nullptr);
}

unsigned ScriptedAudiblizer::WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>* ids,
                                                             const QBMediaPlayerOSUtilities::Time*)
{
    if (!ids || ids->empty()) return 2;
    std::unique_lock lock(mutex_);
    // Ids start at 0, so id k is heard once played_ exceeds k: after Play(1) only id 0 is. The
    // wait ends when the lowest id of the set is heard.
    condition_.wait(lock, [&] { return !waitsEnabled_ || *ids->begin() < played_; });
    // A short circuit serves one wait, which returns 20 and enables waits again. One made while
    // nobody waits is kept for the next wait.
    if (!waitsEnabled_) {
        waitsEnabled_ = true;
        return 20;
    }
    while (!ids->empty() && *ids->begin() < played_) ids->erase(ids->begin());
    return 0;
}

unsigned ScriptedAudiblizer::ShortCircuitCurrentWait(bool yes)
{
    std::lock_guard lock(mutex_);
    waitsEnabled_ = !yes;
    condition_.notify_all();
    return 0;
}

void ScriptedAudiblizer::Play(unsigned n)
{
    std::lock_guard lock(mutex_);
    played_ += n;
    condition_.notify_all();
}

unsigned ScriptedAudiblizer::ChunksQueued()
{
    std::lock_guard lock(mutex_);
    return chunks_;
}

unsigned ScriptedAudiblizer::DeltasClosed()
{
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace playertest
