#pragma once
// For the player's tests: a visualizer that records what it is asked to draw, an audio output
// whose played time deltas the test decides, playlists of one solid colour per frame, and the
// number of threads of this process.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/playback/QBMediaPlayerAudiblizer.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

// Frame f of a colour-step playlist is drawn with this red byte.
unsigned redOfFrame(unsigned f);
// `frames` one-frame solid colours at rate / scale; frame f has red f / 250 (f below 250).
std::unique_ptr<QBMediaPlayerPlayListStandard> colourSteps(unsigned frames, unsigned rate = 1, unsigned scale = 25);
// Threads of this process now.
unsigned threadCount();
// Polls `done` until it holds or `seconds` pass.
bool eventually(const std::function<bool()>& done, double seconds = 20);

class RecordingVisualizer : public QBMediaPlayerVisualizer {
public:
    explicit RecordingVisualizer(std::uint32_t requirements = 1, std::vector<std::string>* journal = nullptr,
                                 std::mutex* journalMutex = nullptr, std::string name = "v")
        : requirements_(requirements), journal_(journal), journalMutex_(journalMutex), name_(std::move(name))
    {
    }

    unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) override;
    unsigned Flush() override;
    unsigned Clear() override;
    unsigned WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override
    {
        return 0;
    }
    unsigned GetWindowSize(unsigned* w, unsigned* h) override
    {
        *w = 320;
        *h = 180;
        return 0;
    }
    unsigned GetImageVisualizationDimensions(unsigned, unsigned, unsigned* vw, unsigned* vh) override
    {
        *vw = 320;
        *vh = 180;
        return 0;
    }
    std::uint32_t GetDecodeRequirements() override { return requirements_; }
    bool ExplicitFlushRequired() override { return explicitFlush_; }
    unsigned CallerWantsExplicitFlushWorkflow(bool yes) override
    {
        explicitFlush_ = yes;
        return 0;
    }
    unsigned SwapEyes(bool) override { return 0; }
    unsigned SetLetterboxSuggestion(bool) override { return 4; }
    unsigned ShowWindow() override { return 0; }
    unsigned HideWindow() override { return 0; }
    unsigned MaximizeWindow() override { return 0; }
    unsigned MinimizeWindow() override { return 0; }
    unsigned PrepareForThreadedDrawing() override;
    unsigned ReleaseFromThreadedDrawing() override;

    // Red bytes of the left images drawn, in order; pairs of images drawn as left and right.
    std::vector<unsigned> Reds();
    std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>> Pairs();
    std::atomic<int> flushes{0}, clears{0}, prepares{0}, releases{0};
    std::atomic<bool> drawnOffTheCallersThread{true};
    std::thread::id contextThread;

private:
    void Note(const std::string& what);
    std::uint32_t requirements_;
    std::vector<std::string>* journal_;
    std::mutex* journalMutex_;
    std::string name_;
    std::atomic<bool> explicitFlush_{false};
    std::mutex mutex_;
    std::vector<unsigned> reds_;
    std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>> pairs_;
};

// Queued chunks are counted, never played: a time delta counts as heard once the test plays it.
// Waits ignore their limit, so video moves only when the test says.
class ScriptedAudiblizer : public QBMediaPlayerAudiblizer {
public:
    unsigned SetNormalizedVolume(double) override { return 0; }
    unsigned GetNormalizedVolume(double* v) override
    {
        *v = 1;
        return 0;
    }
    unsigned ClearStream() override;
    unsigned QueueAudioChunk(QBMediaPlayerAudioChunk* chunk) override;
    unsigned PlaySilence(unsigned, unsigned) override { return 0; }
    unsigned TimeDeltaStart(std::uint64_t* id) override;
    unsigned TimeDeltaEnd(std::uint64_t id) override;
    unsigned WaitOnCompletionOfTimeDelta(std::uint64_t id) override;
    unsigned WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>* ids,
                                            const QBMediaPlayerOSUtilities::Time* limit) override;
    unsigned ShortCircuitCurrentWait(bool yes) override;

    // Marks the next n time deltas heard.
    void Play(unsigned n);
    unsigned ChunksQueued();
    unsigned DeltasClosed();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::uint64_t next_ = 0, played_ = 0;
    unsigned chunks_ = 0, closed_ = 0;
    bool waitsEnabled_ = true;
};

}  // namespace playertest
