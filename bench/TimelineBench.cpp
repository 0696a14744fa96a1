// The storyboard timeline on llvmpipe at 1920 × 324 (high density), with storyboards of 200,
// 2,000 and 20,000 entries: codec clips of ffmpeg's test pattern on the storyboard track, titles
// and music on the rows below. Measured, ours and the peer alternated in one run:
//   playback draw: one draw as the player asks for it (copy of the kept back plate, selection,
//     headers, the smoothed play head, swap), the play head a frame further each time;
//   scrub: from a new play head to the swap that shows it, through the render thread;
//   scrub by pointer: from the pointer's movement while it drags the play head to that swap;
//   hover pick: what lies under the pointer, the traversal tested in software;
//   peer: a bare copy of a framebuffer of the view's size to the back buffer and a swap.
// Targets: playback within 1.5× the peer, scrub within 3×, hover within 1×; each at 20,000
// entries within 1.2× of 200. Quick mode: 200 and 2,000 entries; --full adds 20,000.
#include "BenchMain.h"
#include "QBHDPatternFrames.h"

#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "libs/movieio/MovieWriter64.h"
#include "platform/gl/EGLBackend.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace {

using Timeline = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;
constexpr int kWidth = 1920, kHeight = 324;

// Icons of the asked size, one flat colour each.
struct Icons : GlobalCallerCallTarget, GlobalCallerUILayerEnabledImageAccessDelegate {
    int getPropertiesForImage(const std::string& name, unsigned* w, unsigned* h, int* cs, int* bd, unsigned* ac,
                              unsigned* size, int* error) override
    {
        const auto us = name.rfind('_');
        *error = us == std::string::npos || std::sscanf(name.c_str() + us, "_%ux%u", w, h) != 2;
        *cs = 3;
        *bd = 8;
        *ac = 1;
        *size = *w * *h * 4;
        return 0;
    }
    int loadPixelDataForImage(const std::string&, void* buffer, unsigned, unsigned, int, int, unsigned, unsigned size,
                              int* error) override
    {
        std::memset(buffer, 0xC0, size);
        *error = 0;
        return 0;
    }
};

struct NoHost : QBMediaPlayerPlayListUIControlHost {
    void ScrollChanged(int, int) override {}
    void DocumentSizeChanged(unsigned, unsigned) override {}
};

// A control the benchmark can finish drawing on.
struct Probe : Timeline {
    using Timeline::Timeline;
    void Finish()
    {
        window_.setContext();
        glFinish();
        window_.restoreOldContext();
    }
};

// One codec clip of 64 frames, shared by every clip entry.
std::string ClipPath()
{
    static std::string path;
    if (!path.empty()) return path;
    const auto raw = qb::bench::cacheDir() / "timeline-clip.bgra";
    const auto frames = qb::bench::qbhdPatternFrames(480, 270, "testsrc2", 8, raw);
    if (frames.empty()) return {};
    const std::string p = (qb::bench::cacheDir() / "timeline-clip.mov").string();
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, p.c_str(), 480, 270, 25, 1, kQBQTFormatQBHD, 0, 480, 1, 1, 0.0, 0, 0, 0, 0, nullptr,
                      0) != 0)
        return {};
    bool ok = true;
    for (unsigned f = 0; ok && f < 64; ++f)
        ok = QTVWriteVideoSample(writer, frames[f % frames.size()].data(), uint32_t(frames[f % frames.size()].size())) == 0;
    if (QTVFileClose(writer) != 0 || !ok) return {};
    path = p;
    return path;
}

struct Scene {
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> storyboard;
    std::unique_ptr<Probe> control;
    unsigned frames = 0;
    int scrollX = 0;
};

Scene* SceneFor(unsigned entries)
{
    static std::map<unsigned, std::unique_ptr<Scene>> scenes;
    if (auto it = scenes.find(entries); it != scenes.end()) return it->second.get();
    static const auto icons = [] {
        auto i = std::make_shared<Icons>();
        QBMediaPlayerUILayerEnabledImageAccess::AcquireStatics();
        QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
            GlobalCallerCallType_ImagePropertiesQuery_Procedure(i));
        QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
            GlobalCallerCallType_ImageLoadPixelData_Procedure(i));
        return i;
    }();
    static qb::platform::GLOffscreenView view{{0, 0, double(kWidth), double(kHeight)}};
    static qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args{nullptr, &view};
    static NoHost host;
    const std::string clip = ClipPath();
    QBMediaPlayerFileInfoVideoEx info;
    if (clip.empty() || QBMediaPlayerImporterManager::GetFileInfoEx(clip, &info) != 0) return nullptr;

    auto scene = std::make_unique<Scene>();
    scene->storyboard.reset(QBMediaPlayerPlayListStoryboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto& s = *scene->storyboard;
    // Three quarters clips of 40 frames, the rest titles and music spread along them.
    const unsigned clips = entries * 3 / 4, others = entries - clips;
    for (unsigned i = 0; i < clips; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip, info, true, nullptr));
        if (!v) return nullptr;
        v->SetFrameIndexPointOut(39);
        if (s.SetPlayListEntryVisual(v.get(), 0, i, false, nullptr) != 0) return nullptr;
    }
    s.ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    QBMediaPlayerStringAttribute style("/Library/Fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 36);
    const std::vector<QBMediaPlayerFileInfoAudioTrack> audio{{48000, 48000u * 8, 2}};
    for (unsigned i = 0; i < others; ++i) {
        const unsigned frame = (i / 2) * 40 * clips / std::max(1u, others / 2) + 5;
        if (i % 2 == 0) {
            std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> t(
                QBMediaPlayerPlayListEntryVisualTitle::Create("Title " + std::to_string(i), &style));
            t->OverrideOriginalNumFrames(30);
            s.SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1 + (i / 2) % 2, frame, true, true, true, false,
                                                         nullptr);
        } else {
            std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> a(
                QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(clip, audio, 0));
            if (a)
                s.SetPlayListEntryAudibleAtPlayListFrameIndex(a.get(), 1 + (i / 2) % 2, frame, true, true, true,
                                                              false, nullptr);
        }
    }
    s.ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    s.GetTotalNumPlayableFrames(&scene->frames);

    auto format = QBMediaPlayerPlayListUIControlStoryboardOpenGL::getProtectedOSInitArgs();
    scene->control = std::make_unique<Probe>(&args, format.get(), "/bench/", &host);
    Probe& c = *scene->control;
    if (!c.IsValid() || c.SetScreenPixelDensity(QBMediaPlayerPlayListUIControlStoryboardOpenGL::HiRes) != 0)
        return nullptr;
    c.SetPlayList(&s, false);
    // The middle of the storyboard.
    scene->scrollX = int(clips / 2) * 320;
    c.SetScroll(scene->scrollX, 0, true);
    c.VisualizeCurrentState(true, scene->scrollX, 0, scene->frames / 2, true);
    return scenes.emplace(entries, std::move(scene)).first->second.get();
}

void BM_TimelinePlaybackDraw(benchmark::State& state)
{
    Scene* scene = SceneFor(unsigned(state.range(0)));
    if (!scene) return state.SkipWithError("no scene (ffmpeg or the codec failed)");
    unsigned frame = scene->frames / 2;
    for (auto _ : state) {
        scene->control->VisualizeCurrentState(false, scene->scrollX, 0, ++frame, true);
        scene->control->Finish();
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TimelineScrub(benchmark::State& state)
{
    Scene* scene = SceneFor(unsigned(state.range(0)));
    if (!scene) return state.SkipWithError("no scene");
    Probe& c = *scene->control;
    unsigned frame = scene->frames / 2;
    for (auto _ : state) {
        scene->storyboard->SetFrameIndexPlayHeadLocation(++frame, false);
        const unsigned before = c.DrawCount();
        c.Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdNone);
        while (c.DrawCount() == before) std::this_thread::yield();
        c.Finish();
    }
    state.counters["scrubs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// From the pointer's movement during a scrub to the swap that shows the play head under it.
void BM_TimelineScrubByPointer(benchmark::State& state)
{
    Scene* scene = SceneFor(unsigned(state.range(0)));
    if (!scene) return state.SkipWithError("no scene");
    Probe& c = *scene->control;
    c.SetScroll(scene->scrollX, 0, true);
    scene->storyboard->SetFrameIndexPlayHeadLocation(scene->frames / 2, false);
    int headX = 0;
    c.GetScrolledPlayHeadX(scene->scrollX, 0, &headX, true);
    // The play head's handle starts the scrub.
    if (c.MouseDown(QBMediaPlayerPlayListUIControl::MouseButtonPrimary, float(headX), 5) != 0)
        return state.SkipWithError("no press");
    // Between the autoscroll zones at both ends.
    const float left = 400, right = kWidth - 400;
    float x = left;
    unsigned before = scene->frames / 2, now = 0;
    for (auto _ : state) {
        x = x > right ? left : x + 7;
        const unsigned draws = c.DrawCount();
        if (const unsigned s = c.MouseMoved(x, 5)) {
            c.MouseUp();
            return state.SkipWithError(("movement failed: " + std::to_string(s)).c_str());
        }
        while (c.DrawCount() == draws) std::this_thread::yield();
        c.Finish();
    }
    scene->storyboard->GetFrameIndexPlayHeadLocation(&now);
    c.MouseUp();
    if (now == before) state.SkipWithError("the press did not scrub");
    state.counters["scrubs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TimelineHoverPick(benchmark::State& state)
{
    Scene* scene = SceneFor(unsigned(state.range(0)));
    if (!scene) return state.SkipWithError("no scene");
    QBMediaPlayerPlayListUIControlOpenGLPickable out;
    float x = 100;
    for (auto _ : state) {
        x = x > kWidth - 10 ? 100 : x + 7;
        benchmark::DoNotOptimize(scene->control->MouseHitDetectPoint(scene->scrollX, 0, x, 200, &out));
    }
    state.counters["picks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The peer: what any kept-image drawing must at least do, a copy and a swap.
void BM_PeerCopyAndSwap(benchmark::State& state)
{
    static qb::platform::GLOffscreenView view{{0, 0, double(kWidth), double(kHeight)}};
    static qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args{nullptr, &view};
    auto format = QBMediaPlayerPlayListUIControlStoryboardOpenGL::getProtectedOSInitArgs();
    qb::display::OpenGLWindow window(&args, format.get());
    if (!window.setContext()) return state.SkipWithError("no context");
    GLuint fbo = 0, texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    window.restoreOldContext();
    for (auto _ : state) {
        window.setContext();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        window.swapBuffers();
        glFinish();
        window.restoreOldContext();
    }
    window.setContext();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    window.restoreOldContext();
    state.counters["copies/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void registerAll()
{
    std::vector<long> sizes{200, 2000};
    if (qb::bench::fullSizes()) sizes.push_back(20000);
    // Rounds alternate ours and the peer; each reports min and median over its repetitions.
    for (long n : sizes) {
        for (auto* fn : {&BM_PeerCopyAndSwap, &BM_TimelinePlaybackDraw, &BM_PeerCopyAndSwap, &BM_TimelineScrub,
                         &BM_PeerCopyAndSwap, &BM_TimelineScrubByPointer, &BM_PeerCopyAndSwap,
                         &BM_TimelineHoverPick}) {
            const char* name = fn == &BM_PeerCopyAndSwap          ? "BM_PeerCopyAndSwap"
                               : fn == &BM_TimelinePlaybackDraw   ? "BM_TimelinePlaybackDraw"
                               : fn == &BM_TimelineScrub          ? "BM_TimelineScrub"
                               : fn == &BM_TimelineScrubByPointer ? "BM_TimelineScrubByPointer"
                                                                  : "BM_TimelineHoverPick";
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.5)
                ->UseRealTime()
                ->Repetitions(3)
                ->ComputeStatistics("min", [](const std::vector<double>& v) {
                    return *std::min_element(v.begin(), v.end());
                });
        }
    }
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
