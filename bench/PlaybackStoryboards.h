#pragma once
// The real-time playback case shared by the benchmarks: a codec storyboard of two clips joined by
// a dissolve under a title, and the bare engine player playing it on the real clock with a
// visualizer that only takes each frame's time. Dropped frames are play-head steps past frames
// never shown.

#include "engine/media/GlobalCallerCallType.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qb::bench {

using PlaybackClock = std::chrono::steady_clock;

struct PlaybackMovie {
    std::string path;
    // The distinct samples the movie repeats, in order: frame f is samples[f % samples.size()].
    std::vector<std::vector<std::uint8_t>> samples;
};

// What a clip's samples ask the decoder to correct: nothing; what a camera clip carries (its log
// curve, white balance, exposure, saturation and a look: a 33-point table written to the looks
// folder, which the data folder points into the cache for); or every correction the codec has
// (those, a second curve, a colour matrix, gain, lift, gamma, contrast, a highlight clip,
// sharpness, a rotated and zoomed frame, a flip, a frame mask and a vignette).
enum ClipCorrections : int { kNoCorrections = 0, kCameraCorrections = 1, kEveryCorrection = 2 };

// A codec clip of `frames` frames at `fps` (both eyes in each frame when `stereo`, each w × h),
// made once per process and cached on disk, its samples carrying `corrected`; null when it
// cannot be made.
const PlaybackMovie* playbackMovie(unsigned w, unsigned h, unsigned fps, unsigned frames, int variant,
                                   bool stereo = false, int corrected = kNoCorrections);

// Two clips joined by a dissolve over a third of each, under a title on the track above; the
// clips cover a little more than half of `seconds` each, their samples carrying `corrected`. Null,
// with `error` set, when it cannot be made. `first` is the first clip, `titled` whether the title
// could be placed.
std::unique_ptr<QBMediaPlayerPlayListStandard> dissolveStoryboard(unsigned w, unsigned h, unsigned fps, double seconds,
                                                                  const PlaybackMovie** first, bool* titled,
                                                                  const char** error, int corrected = kNoCorrections);

// One stereo clip (both eyes in one movie) covering `seconds`. Null, with `error` set, when it
// cannot be made.
std::unique_ptr<QBMediaPlayerPlayListStandard> stereoStoryboard(unsigned w, unsigned h, unsigned fps, double seconds,
                                                                const PlaybackMovie** movie, const char** error);

// Takes the time each frame is shown; draws nothing. `requirements` are the pictures it asks
// for: 1 a plain picture, or a 3D display type made of both eyes (red-cyan 32, side by side
// 65536).
class TimingVisualizer : public QBMediaPlayerVisualizer {
public:
    TimingVisualizer(unsigned w, unsigned h, std::uint32_t requirements = 1)
        : w_(w), h_(h), requirements_(requirements) {}
    unsigned Draw(QBMediaPlayerImage*, QBMediaPlayerImage*) override;
    unsigned Flush() override { return 0; }
    unsigned Clear() override { return 0; }
    unsigned WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override
    {
        return 0;
    }
    unsigned GetWindowSize(unsigned* w, unsigned* h) override;
    unsigned GetImageVisualizationDimensions(unsigned, unsigned, unsigned* vw, unsigned* vh) override;
    std::uint32_t GetDecodeRequirements() override { return requirements_; }
    bool ExplicitFlushRequired() override { return false; }
    unsigned CallerWantsExplicitFlushWorkflow(bool) override { return 0; }
    unsigned SwapEyes(bool) override { return 0; }
    unsigned SetLetterboxSuggestion(bool) override { return 4; }
    unsigned ShowWindow() override { return 0; }
    unsigned HideWindow() override { return 0; }
    unsigned MaximizeWindow() override { return 0; }
    unsigned MinimizeWindow() override { return 0; }
    unsigned PrepareForThreadedDrawing() override { return 0; }
    unsigned ReleaseFromThreadedDrawing() override { return 0; }

    std::mutex mutex_;
    std::vector<PlaybackClock::time_point> shown;

private:
    unsigned w_, h_;
    std::uint32_t requirements_;
};

// The play-head frames raised, in order, on whichever thread raises them.
struct FrameHeads : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    std::mutex mutex;
    std::vector<unsigned> frames;
    void frameIndexPlayListLocationUpdated(unsigned f) override;
    std::vector<unsigned> take();
};

// Frames the play head stepped past among the first `n` of `frames`.
unsigned droppedFrames(const std::vector<unsigned>& frames, std::size_t n);
// The most frames the play head stepped past at once among the first `n` of `frames`: 1 where
// a player that cannot keep up drops evenly, more where it stalls and jumps.
unsigned longestDropRun(const std::vector<unsigned>& frames, std::size_t n);

struct BarePlayback {
    std::vector<unsigned> frames;
    std::vector<PlaybackClock::time_point> shown;
    QBMediaPlayer::PresentationCounts counts;
};

// The bare engine player plays `playlist` from the start at speed 1 for `seconds`, paced by
// OpenAL Soft's null device when `byAudio`, else by its timers, to a visualizer asking for
// `requirements`. False, with `error` set, when it could not play.
bool playBare(QBMediaPlayerPlayList* playlist, unsigned w, unsigned h, double seconds, bool byAudio, BarePlayback* out,
              const char** error, std::uint32_t requirements = 1);

}  // namespace qb::bench
