/*
 * Makes the test movies and storyboards for playback measurements and plays a storyboard
 * offscreen, recording what was shown and when. A movie is a few encoded pattern pictures repeated
 * to length, optionally stereo or carrying correction settings; it is cached for the process, and
 * storyboards and callers point into that cache. playBare hooks a visualizer that notes the time
 * of each draw and a listener that notes each play-head frame to a player, discards what setting
 * up recorded, plays for a fixed time and hands both lists back. The drop counters then work on
 * the frame list alone.
 */
#include "PlaybackStoryboards.h"

#include "BenchMain.h"
#include "QBHDPatternFrames.h"

#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/movieio/MovieWriter64.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <thread>
#include <utility>

namespace qb::bench {

namespace {
// Only this many pictures are encoded however long the movie is; frame f shows picture f % 8.
constexpr unsigned kDistinct = 8;
// A fixed number, not computed from the record here. The look file is written under it and the
// LCRC tuple names it, so both must use the same value.
constexpr std::uint32_t kLookCrc = 0x0BE4C4E6;

// A tuple's tag as the codec's metadata calls take it: the first letter in the low byte.
constexpr std::uint32_t tag(const char (&s)[5])
{
    // "PRCS" gives 0x53435250: P (0x50) lowest, S (0x53) highest. Going through uint8_t first
    // keeps a negative char from spreading its sign into the other bytes.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// A clip's settings as its samples carry them, with its look written to the looks folder.
bool cameraTuples(QBHD_Metadata** md, bool every)
{
    // Set before the looks folder is asked for, so that data kept by the XDG convention goes to
    // the bench cache and not among the user's own. It stays set for the rest of the process.
    setenv("XDG_DATA_HOME", (cacheDir() / "playback-data").c_str(), 1);
    std::filesystem::create_directories(LookFileRef::looksFolder());
    constexpr int n = 33;
    // Three 4-byte floats per grid point: 33 × 33 × 33 × 12 = 431,244 bytes after the header,
    // whose bytes are left zero here.
    std::vector<std::uint8_t> record(LookFileRef::kHeaderSize + std::size_t(n) * n * n * 12);
    float* t = reinterpret_cast<float*>(record.data() + LookFileRef::kHeaderSize);
    // Red runs fastest, then green, then blue. Dividing by 32 (n - 1) maps the grid onto 0 to 1;
    // green is squeezed into 0.05 to 0.95, and full blue falls to 0.8 where red is full.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                *t++ = float(std::pow(r / 32.0, 0.9));
                *t++ = float(0.05 + 0.9 * g / 32.0);
                *t++ = float(b / 32.0 * (1 - 0.2 * r / 32.0));
            }
    LookFileRef ref;
    std::error_code ec;
    // False with no error when the look is there from an earlier run.
    ref.generateLUTFile(kLookCrc, record, n, "PlaybackLook", ec);
    if (ec || QBHD_MetadataOpen(md) != 0) return false;
    const std::int32_t prcs = every ? 0xFFFF : 0x1 | 0x4 | 0x8 | 0x20, curve = 0x15A01, look = std::int32_t(kLookCrc);
    const float wb[4] = {1.15f, 1, 1, 0.85f}, exposure = 1.2f, saturation = every ? 0.8f : 1.3f;
    // In these calls 9 goes with 32-bit integers and 5 with floats, and the size is in bytes for
    // the whole value, 16 for the four white balance numbers. The first call that fails stops the
    // chain.
    bool ok = QBHD_MetadataAdd(*md, tag("PRCS"), 9, 4, &prcs, 0) == 0 &&
              QBHD_MetadataAdd(*md, tag("ECRV"), 9, 4, &curve, 0) == 0 &&
              QBHD_MetadataAdd(*md, tag("WBAL"), 5, sizeof wb, wb, 0) == 0 &&
              QBHD_MetadataAdd(*md, tag("EXPS"), 5, 4, &exposure, 0) == 0 &&
              QBHD_MetadataAdd(*md, tag("SATU"), 5, 4, &saturation, 0) == 0 &&
              QBHD_MetadataAdd(*md, tag("LCRC"), 9, 4, &look, 0) == 0;
    if (!every || !ok) return ok;
    // The rest, as the correction benchmark has them.
    const std::int32_t display = 0x2160A, flip = 1;
    // Written as three rows of four: the first three numbers of each row add up to 1 (0.05 + 0.9 +
    // 0.05) and the fourth is 0.
    const float matrix[12] = {0.9f, 0.1f, 0, 0, 0.05f, 0.9f, 0.05f, 0, 0, 0.1f, 0.9f, 0};
    const float gain[3] = {1.1f, 1, 0.95f}, lift[3] = {0.02f, 0, 0.01f}, gamma[3] = {1.1f, 1, 0.9f};
    const float mask[8] = {0, 0.05f, 1, 0.05f, 1, 0.95f, 0, 0.95f};
    const std::pair<std::uint32_t, float> values[] = {
        {tag("CTRS"), 1.2f}, {tag("HPNT"), 0.95f}, {tag("BLSH"), 0.3f}, {tag("OFFR"), 3.0f}, {tag("ZOOM"), 1.1f},
        {tag("OFFX"), 0.01f}, {tag("VGNS"), 0.6f}, {tag("VGNE"), 1.0f}, {tag("VGNG"), -0.5f}};
    ok = QBHD_MetadataAdd(*md, tag("DCRV"), 9, 4, &display, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("CHFP"), 9, 4, &flip, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("COLM"), 5, sizeof matrix, matrix, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("RGBG"), 5, sizeof gain, gain, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("RGBO"), 5, sizeof lift, lift, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("GAMT"), 5, sizeof gamma, gamma, 0) == 0 &&
         QBHD_MetadataAdd(*md, tag("MASK"), 5, sizeof mask, mask, 0) == 0;
    for (const auto& [name, v] : values)
        ok = ok && QBHD_MetadataAdd(*md, name, 5, 4, &v, 0) == 0;
    return ok;
}
}  // namespace

// ffmpeg's test pattern with noise, eight distinct pictures repeated, at the codec's quality 4.
const PlaybackMovie* playbackMovie(unsigned w, unsigned h, unsigned fps, unsigned frames, int variant, bool stereo,
                                   int corrected)
{
    // A map, because its elements do not move when others are added: dissolveStoryboard still
    // holds the first movie's pointer while the second is made.
    static std::map<std::string, PlaybackMovie> made;
    // The name is both the cache key and the stem of the files, so whatever changes the picture or
    // the length must be in it, such as 1920x1080-60-180-0-corrected.
    const std::string name = std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(fps) + "-" +
                             std::to_string(frames) + "-" + std::to_string(variant) + (stereo ? "-stereo" : "") +
                             (corrected == kEveryCorrection ? "-every" : corrected ? "-corrected" : "");
    if (auto it = made.find(name); it != made.end()) return &it->second;
    PlaybackMovie m;
    const auto raw = cacheDir() / ("playback-" + name + ".bgra");
    m.path = (cacheDir() / ("playback-" + name + ".mov")).string();
    QBHD_Metadata* tuples = nullptr;
    if (corrected && !cameraTuples(&tuples, corrected == kEveryCorrection)) return nullptr;
    const std::vector<std::vector<std::uint8_t>> distinct =
        qbhdPatternFrames(w, h, variant ? "mandelbrot" : "testsrc2", kDistinct, raw, stereo, tuples);
    // The settings are needed only while the pictures are encoded; closing them ahead of the check
    // below covers both outcomes.
    if (tuples) QBHD_MetadataClose(tuples);
    if (distinct.empty()) return nullptr;
    bool ok = true;
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, m.path.c_str(), long(w), long(h), long(fps), 1, kQBQTFormatQBHD, 0, long(w), 1, 1, 0.0,
                      0, 0, 0, 0, nullptr, 0) != 0)
        return nullptr;
    for (unsigned f = 0; ok && f < frames; ++f) {
        const std::vector<std::uint8_t>& sample = distinct[f % kDistinct];
        ok = QTVWriteVideoSample(writer, sample.data(), uint32_t(sample.size())) == 0;
    }
    // The close comes first in the condition so that the writer is closed even after a failed
    // write.
    if (QTVFileClose(writer) != 0 || !ok) return nullptr;
    // The encoded samples stay in memory beside the file, for decoding them without the player.
    // Only a finished movie enters the cache, so a failed one is made anew at the next call.
    m.samples = distinct;
    return &made.emplace(name, std::move(m)).first->second;
}

// Two clips joined by a dissolve on track 0 with a title on track 1. Returns null with *error set
// on failure; *first points into the movie cache and is not the caller's to free.
std::unique_ptr<QBMediaPlayerPlayListStandard> dissolveStoryboard(unsigned w, unsigned h, unsigned fps, double seconds,
                                                                  const PlaybackMovie** first, bool* titled,
                                                                  const char** error, int corrected)
{
    *error = nullptr;
    // The comma sets the message and then returns the null after it; the returns below work the
    // same way.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return *error = "ffmpeg missing", nullptr;
    const unsigned total = unsigned(seconds * fps);
    // 4 s at 60 fps: total is 240 and each clip 120 + 60 = 180 frames. With a third of each (60)
    // overlapping, the storyboard runs 180 + 180 - 60 = 300 frames.
    const unsigned clipFrames = total / 2 + total / 4;
    const PlaybackMovie* a = playbackMovie(w, h, fps, clipFrames, 0, false, corrected);
    const PlaybackMovie* b = playbackMovie(w, h, fps, clipFrames, 1, false, corrected);
    if (!a || !b) return *error = "no test movies", nullptr;
    *first = a;

    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(w, h, 1, fps, 48000, 1.0));
    for (unsigned i = 0; i < 2; ++i) {
        const PlaybackMovie* m = i ? b : a;
        QBMediaPlayerFileInfoVideoEx info;
        if (QBMediaPlayerImporterManager::GetFileInfoEx(m->path, &info)) return *error = "file info", nullptr;
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(m->path, info, true, nullptr));
        if (!video) return *error = "clip entry", nullptr;
        // Only the first clip has a successor to dissolve into, and the transition is set before
        // the entry is handed to the playlist.
        if (i == 0) {
            QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
            dissolve.SetFrontEntryNormalizedTransitionStart(2.0 / 3.0);
            dissolve.SetBackEntryNormalizedTransitionEnd(1.0 / 3.0);
            if (video->SetTransition(&dissolve)) return *error = "dissolve", nullptr;
        }
        if (playlist->SetPlayListEntryVisual(video.get(), 0, i, true, nullptr)) return *error = "clip", nullptr;
    }
    // A tenth of the frame height, 108 at 1080 lines and 216 at 2160, keeps the title's share of
    // the picture the same.
    const QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), h / 10.0);
    // A title that cannot be made or placed is no failure: the storyboard is returned without it
    // and *titled says so.
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> title(
        QBMediaPlayerPlayListEntryVisualTitle::Create("Quorbeam Studio", &style));
    *titled = title && playlist->SetPlayListEntryVisual(title.get(), 1, 0, true, nullptr) == 0;
    return playlist;
}

std::unique_ptr<QBMediaPlayerPlayListStandard> stereoStoryboard(unsigned w, unsigned h, unsigned fps, double seconds,
                                                                const PlaybackMovie** movie, const char** error)
{
    *error = nullptr;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return *error = "ffmpeg missing", nullptr;
    const PlaybackMovie* m = playbackMovie(w, h, fps, unsigned(seconds * fps), 0, true);
    if (!m) return *error = "no stereo test movie", nullptr;
    *movie = m;
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(w, h, 1, fps, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    if (QBMediaPlayerImporterManager::GetFileInfoEx(m->path, &info)) return *error = "file info", nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(m->path, info, true, nullptr));
    if (!video) return *error = "clip entry", nullptr;
    if (playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr)) return *error = "clip", nullptr;
    return playlist;
}

unsigned TimingVisualizer::Draw(QBMediaPlayerImage*, QBMediaPlayerImage*)
{
    // The images are ignored, so drawing costs little more than the time stamp. The lock guards
    // the list against playBare, which clears and copies it.
    std::lock_guard lock(mutex_);
    shown.push_back(PlaybackClock::now());
    return 0;
}

unsigned TimingVisualizer::GetWindowSize(unsigned* w, unsigned* h)
{
    *w = w_;
    *h = h_;
    return 0;
}

unsigned TimingVisualizer::GetImageVisualizationDimensions(unsigned, unsigned, unsigned* vw, unsigned* vh)
{
    *vw = w_;
    *vh = h_;
    return 0;
}

void FrameHeads::frameIndexPlayListLocationUpdated(unsigned f)
{
    std::lock_guard lock(mutex);
    frames.push_back(f);
}

std::vector<unsigned> FrameHeads::take()
{
    // Hands over the list and leaves an empty one in a single locked step, so no frame is lost or
    // returned twice between calls.
    std::lock_guard lock(mutex);
    return std::exchange(frames, {});
}

// Adds up the gaps between neighbouring frames: 10, 11, 14, 15 gives 2. A repeated frame or a step
// back counts nothing, and the comparison also keeps the unsigned subtraction from wrapping.
unsigned droppedFrames(const std::vector<unsigned>& frames, std::size_t n)
{
    unsigned dropped = 0;
    for (std::size_t i = 1; i < std::min(n, frames.size()); ++i)
        if (frames[i] > frames[i - 1] + 1) dropped += frames[i] - frames[i - 1] - 1;
    return dropped;
}

// The widest single gap: 10, 12, 16 gives 3, where droppedFrames gives 4.
unsigned longestDropRun(const std::vector<unsigned>& frames, std::size_t n)
{
    unsigned run = 0;
    for (std::size_t i = 1; i < std::min(n, frames.size()); ++i)
        if (frames[i] > frames[i - 1] + 1) run = std::max(run, frames[i] - frames[i - 1] - 1);
    return run;
}

bool playBare(QBMediaPlayerPlayList* playlist, unsigned w, unsigned h, double seconds, bool byAudio, BarePlayback* out,
              const char** error, std::uint32_t requirements)
{
    *error = nullptr;
    // The visualizer and the audio output are declared before the player, so they are destroyed
    // after it and the pointers it was given stay good for its lifetime.
    TimingVisualizer visualizer(w / 2, h / 2, requirements);
    auto heads = std::make_shared<FrameHeads>();
    std::unique_ptr<QBMediaPlayerAudiblizerOpenAL> output;
    if (byAudio) {
        output.reset(QBMediaPlayerAudiblizerOpenAL::Create(10));
        if (!output) return *error = "no OpenAL device", false;
    }
    QBMediaPlayer player;
    // Null when byAudio is false; the player then runs without audio output.
    player.SetMediaPlayerAudiblizer(output.get());
    player.SetPlayList(playlist);
    player.SetResolution(QBMediaPlayerEnums::ResolutionFull);
    player.SetAsyncRenderPipelineQueueDepth(8);
    player.AddMediaPlayerVisualizer(&visualizer);
    player.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(heads));
    player.SetFrameIndexPlayHeadLocation(0, true);
    // Only what playback shows counts: the records of setting the playlist and the play head go.
    heads->take();
    {
        // The same lock Draw takes, since a draw may be running on another thread.
        std::lock_guard lock(visualizer.mutex_);
        visualizer.shown.clear();
    }
    player.SetPlaySpeed(1);
    // The calling thread only waits; playback has to run on the player's own threads meanwhile.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    player.SetPlaySpeed(0);
    out->counts = player.GetPresentationCounts();
    // Everything lent to the player is taken back before the results are read and the locals go;
    // the playlist remains the caller's.
    player.RemoveMediaPlayerVisualizer(&visualizer);
    player.SetMediaPlayerAudiblizer(nullptr);
    player.SetPlayList(nullptr);
    // Frames and draw times are recorded independently, so the two lists can differ in length and
    // a caller must pair them only up to the shorter.
    out->frames = heads->take();
    std::lock_guard lock(visualizer.mutex_);
    out->shown = visualizer.shown;
    return true;
}

}  // namespace qb::bench
