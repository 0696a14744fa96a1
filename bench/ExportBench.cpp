// Export of a storyboard of two clips (noisy test-pattern frames, each cycling through 30
// pictures) with a one-second dissolve between them and a title above both, through the exporter:
// to H.264 beside libx264 alone (through libavcodec: medium preset, high profile, the same
// average rate, key frames at most 30 apart, B-frames) given the same rendered frames already
// as the I420 the export hands libx264, and to the intermediate codec beside the codec's own
// encoder on the same frames with as many threads as the export's encoder has workers. The
// peers are given frames already rendered: the difference is what rendering, conversion,
// hand-over and writing add. Beside both, ffmpeg doing the same job from ProRes HQ copies of
// the clips (xfade for the dissolve, drawtext for the title) to libx264 with the same settings,
// or to ProRes HQ with prores_ks. Beside each side too, the codec's decoder alone on the clips'
// pictures: the render's least share, which every export adds to its encoder's work.
// Each side prints, best and median of rounds alternated with its peers: frames a second (wall);
// CPU milliseconds a frame (all threads) of the export and of its parts; the export's CPU over
// its parts in % (the parts: libx264 alone for H.264, also given with the decode; the codec's
// encoder alone plus the decode for the intermediate codec); and for the intermediate codec the
// serial bound, the rate encoder and decode would reach one after the other
// (1 / (1 / encode fps + 1 / decode fps)), with the export's share of it.
// Each side also prints the milliseconds from the export's start to its first frame written and
// from its last frame written to its end (median), and the machine's one-minute load.
// 1920x1080 at 29.97. Quick mode: 150 frames (five seconds), and 600 (20 s) for the intermediate
// codec (without ffmpeg's job), three rounds, ffmpeg's job in the first and in later ones only
// while the side has run under a minute and a half ("ffmpeg_rounds" says how many); --full: one
// minute (1798 frames), three rounds of each. The ProRes copies are kept in the cache from run to run.
#include "BenchMain.h"
#include "ExportFinished.h"
#include "X264Peer.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "libs/movie/H264Session.h"
#include "libs/movieio/MovieWriter64.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kBytesPerSecond = 1675000;
constexpr unsigned kDistinct = 30;
constexpr unsigned kHalfDissolve = 15;  // frames each side of the cut: one second in all
constexpr std::uint32_t kBGRA = 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A';
constexpr const char* kTitle = "Summit Run";
constexpr unsigned kTitleSize = 96;

// Two clips of `clip` frames each, back to back; the storyboard is 2 x clip frames long.
struct Source {
    unsigned width = 0, height = 0, clip = 0, frames = 0;
    std::string first, second;              // the codec movies
    std::string firstProRes, secondProRes;  // ffmpeg's inputs: clip + kHalfDissolve frames each
    // Frames as the renderer drew them (BGRA), and the same as I420 for the H.264 peer: the
    // first clip's cycle, the dissolve, the second clip's cycle. frameAt() maps a storyboard frame.
    std::vector<Bytes> rendered, i420;
    // The encoded pictures each clip cycles through, as its movie holds them.
    std::vector<Bytes> firstSamples, secondSamples;

    unsigned dissolveStart() const { return clip - kHalfDissolve; }
    unsigned dissolveEnd() const { return clip + kHalfDissolve; }
    std::vector<unsigned> renderedFrames() const
    {
        std::vector<unsigned> f;
        for (unsigned n = 0; n < kDistinct; ++n) f.push_back(n);
        for (unsigned n = dissolveStart(); n < dissolveEnd(); ++n) f.push_back(n);
        for (unsigned n = 0; n < kDistinct; ++n) f.push_back(dissolveEnd() + n);
        return f;
    }
    // Both clips repeat every kDistinct frames and the title stands still, so every frame
    // outside the dissolve is one of a cycle's.
    unsigned frameAt(unsigned n) const
    {
        if (n < dissolveStart()) return n % kDistinct;
        if (n < dissolveEnd()) return kDistinct + (n - dissolveStart());
        return kDistinct + 2 * kHalfDissolve + (n - dissolveEnd()) % kDistinct;
    }
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A codec movie of `frames` frames cycling through kDistinct pictures of `pattern`, and, unless
// `proresPath` is empty, a ProRes HQ copy of `proresFrames` frames of the same pictures.
bool makeMovie(const Source& s, const std::string& name, const std::string& pattern, unsigned frames,
               const std::string& path, unsigned proresFrames, const std::string& proresPath,
               std::vector<Bytes>& samples)
{
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const auto raw = qb::bench::cacheDir() / ("export-" + name + "-" + size + ".bgra");
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i '" + pattern + "=size=" + size +
                            ":rate=30000/1001,noise=alls=12:allf=t' -frames:v " + std::to_string(kDistinct) +
                            " -pix_fmt bgra -f rawvideo " + quoted(raw.string());
    if (std::system(cmd.c_str()) != 0) return false;
    // The ProRes copy is kept from run to run: prores_ks takes minutes over it on a loaded machine.
    // The pictures are the same every time (the noise has a fixed seed); the copy takes its name
    // only when whole, so a killed run leaves none half made.
    bool proresMade = proresPath.empty() || std::filesystem::exists(proresPath);
    if (!proresMade) {
        const std::string part = proresPath + ".part";
        const std::string prores = "ffmpeg -nostdin -v error -y -stream_loop -1 -f rawvideo -pix_fmt bgra -s " +
                                   size + " -framerate 30000/1001 -i " + quoted(raw.string()) + " -frames:v " +
                                   std::to_string(proresFrames) + " -c:v prores_ks -profile:v 3 -f mov " +
                                   quoted(part);
        std::error_code ec;
        if (std::system(prores.c_str()) == 0) std::filesystem::rename(part, proresPath, ec);
        proresMade = std::filesystem::exists(proresPath);
        if (!proresMade) std::filesystem::remove(part, ec);
    }
    std::ifstream in(raw, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    const std::size_t bytes = std::size_t(s.width) * s.height * 4;
    if (!proresMade || all.size() < bytes * kDistinct) return false;
    QBHD_Encoder* enc = nullptr;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return false;
    bool ok = QBHD_PrepareToEncode(enc, int(s.width), int(s.height), kBGRA, QBHD_ENCODED_RGB444, 0, 4) == 0;
    samples.clear();
    for (unsigned i = 0; ok && i < kDistinct; ++i) {
        const void* data = nullptr;
        size_t n = 0;
        ok = QBHD_EncodeSample(enc, all.data() + i * bytes, int(s.width * 4)) == 0 &&
             QBHD_GetSampleData(enc, &data, &n) == 0;
        if (ok) samples.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    }
    QBHD_CloseEncoder(enc);
    CQuickTimeVideoWriter* writer = nullptr;
    if (!ok || QTVFileCreate(&writer, path.c_str(), long(s.width), long(s.height), 30000, 1001, kQBQTFormatQBHD, 0,
                             long(s.width), 1, 1, 0.0, 0, 0, 0, 0, nullptr, 0) != 0)
        return false;
    for (unsigned f = 0; ok && f < frames; ++f)
        ok = QTVWriteVideoSample(writer, samples[f % kDistinct].data(), uint32_t(samples[f % kDistinct].size())) == 0;
    return QTVFileClose(writer) == 0 && ok;
}

bool makeSources(Source& s, bool prores)
{
    const auto dir = qb::bench::cacheDir();
    const std::string tag = std::to_string(s.width) + "x" + std::to_string(s.height) + "-" + std::to_string(s.clip);
    s.first = (dir / ("export-a-" + tag + ".mov")).string();
    s.second = (dir / ("export-b-" + tag + ".mov")).string();
    if (prores) {
        s.firstProRes = (dir / ("export-a-" + tag + "-prores.mov")).string();
        s.secondProRes = (dir / ("export-b-" + tag + "-prores.mov")).string();
    }
    return makeMovie(s, "a", "testsrc2", s.clip, s.first, s.clip + kHalfDissolve, s.firstProRes, s.firstSamples) &&
           makeMovie(s, "b", "smptehdbars", s.clip, s.second, s.clip + kHalfDissolve, s.secondProRes,
                     s.secondSamples);
}

std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> clipOf(const std::string& path)
{
    QBMediaPlayerFileInfoVideoEx info;
    if (QBMediaPlayerImporterManager::GetFileInfoEx(path, &info)) return nullptr;
    return std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
}

// The first clip, the second after it with a dissolve across the cut, a title above both.
std::unique_ptr<QBMediaPlayerPlayListStandard> storyboard(const Source& s)
{
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(
        QBMediaPlayerPlayListStandard::Create(s.width, s.height, 1001, 30000, 48000, 1.0));
    auto a = clipOf(s.first), b = clipOf(s.second);
    const QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), kTitleSize);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> title(QBMediaPlayerPlayListEntryVisualTitle::Create(kTitle, &style));
    if (!p || !a || !b || !title) return nullptr;
    title->SetFrameRateAndScale(1001, 30000);
    title->SetOriginalNumFrames(s.frames);
    QBMediaPlayerPlayListEntryVisual* first = nullptr;
    QBMediaPlayerPlayListEntryVisual* stored = nullptr;
    if (p->SetPlayListEntryVisualAtPlayListFrameIndex(a.get(), 0, 0, true, true, true, true, &first) ||
        p->SetPlayListEntryVisualAtPlayListFrameIndex(b.get(), 0, s.clip, true, true, true, true, &stored) ||
        p->SetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 0, true, true, true, true, &stored))
        return nullptr;
    // The dissolve starts kHalfDissolve frames before the cut and ends kHalfDissolve after it.
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(double(s.clip - kHalfDissolve) / (s.clip - 1));
    dissolve.SetBackEntryNormalizedTransitionEnd(double(kHalfDissolve) / (s.clip - 1));
    if (p->SetPlayListEntryTransitionVisual(first, &dissolve, "")) return nullptr;
    unsigned total = 0;
    if (p->GetTotalNumPlayableFrames(&total) || total != s.frames) return nullptr;
    return p;
}

// The renderer's own frames, so that the peers encode exactly what the export encodes.
bool render(Source& s, QBMediaPlayerPlayList* playList)
{
    QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
    if (renderer.SetPlayList(playList) || renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull) ||
        renderer.SetRenderBitDepth(QBMediaPlayerEnums::BitDepth8) ||
        renderer.SetRenderColorSpace(QBMediaPlayerEnums::ColorSpaceBGRA) ||
        renderer.SetExplicitRenderRequirementsFlagField(8))
        return false;
    const std::size_t luma = std::size_t(s.width) * s.height;
    for (unsigned f : s.renderedFrames()) {
        QBMediaPlayerImageSet set;
        QBMediaPlayerImage* image = nullptr;
        void* pixels = nullptr;
        unsigned long long size = 0;
        unsigned pitch = 0, w = 0, h = 0;
        if (renderer.GetImageSetSync(f, &set) || set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image) ||
            image->GetPixelsPtr(&pixels, &size) || image->GetPitch(&pitch) || image->GetDimensions(&w, &h) ||
            w != s.width || h != s.height)
            return false;
        Bytes bgra(luma * 4);
        for (unsigned y = 0; y < s.height; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(pixels) + std::size_t(pitch) * y, s.width * 4,
                        bgra.begin() + std::ptrdiff_t(std::size_t(y) * s.width * 4));
        // The planes the export's session hands libx264, so that both encode the same pictures
        // (the frame sizes here are even: no pad column or row).
        Bytes yuv(luma * 3 / 2);
        qb::movie::ConvertBGRAToI420(bgra.data(), s.width, s.height, std::size_t(s.width) * 4, yuv.data(),
                                     yuv.data() + luma, yuv.data() + luma + luma / 4);
        s.rendered.push_back(std::move(bgra));
        s.i420.push_back(std::move(yuv));
        renderer.ReleaseImages(&set);
    }
    return true;
}

// Seconds from the export's start to its first frame written, and from its last frame written
// to its end: the fixed costs around its frames.
struct Ends {
    double start = 0, end = 0;
};

// The storyboard's length in frames in this mode.
long long mainLength() { return qb::bench::fullSizes() ? 1798 : 150; }

bool exportOnce(QBMediaPlayerPlayList* playList, QBMediaPlayerExporterEncoderFileWriter* target, Ends* ends)
{
    auto finished = std::make_shared<qb::bench::ExportFinished>();
    QBMediaPlayerExporter exporter;
    const auto t0 = std::chrono::steady_clock::now();
    if (exporter.SetPlayList(playList) || exporter.SetEncoderFileWriter(target) ||
        exporter.AddExportFinishedNotificationRequest(
            GlobalCallerCallType_uint32_t_Procedure(finished, GlobalCallerExportFinished)) ||
        exporter.AddFrameIndexExportProgressNotificationRequest(
            GlobalCallerCallType_uint32_t_Procedure(finished, GlobalCallerFrameIndexExportProgress)) ||
        exporter.Export())
        return false;
    if (finished->await() != 0u || !finished->firstFrameAt) return false;
    const auto s = [](auto d) { return std::chrono::duration<double>(d).count(); };
    ends->start = s(*finished->firstFrameAt - t0);
    ends->end = s(finished->finishedAt - finished->lastFrameAt);
    return true;
}

bool x264Alone(const Source& s)
{
    return qbbench::x264PeerEncode(int(s.width), int(s.height), kBytesPerSecond, s.frames,
                                   [&](unsigned n) { return s.i420[s.frameAt(n)].data(); });
}

// The codec's own encoder on `threads` threads, each with its own encoder, frames shared out.
bool codecAlone(const Source& s, unsigned threads)
{
    std::vector<std::thread> pool;
    std::vector<int> ok(threads, 0);
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            QBHD_Encoder* enc = nullptr;
            if (QBHD_OpenEncoder(&enc, nullptr) != 0) return;
            bool good = QBHD_PrepareToEncode(enc, int(s.width), int(s.height), kBGRA, QBHD_ENCODED_RGB444, 0, 4) == 0;
            for (unsigned f = t; good && f < s.frames; f += threads) {
                const void* data = nullptr;
                size_t n = 0;
                good = QBHD_EncodeSample(enc, s.rendered[s.frameAt(f)].data(), int(s.width * 4)) == 0 &&
                       QBHD_GetSampleData(enc, &data, &n) == 0;
            }
            QBHD_CloseEncoder(enc);
            ok[t] = good;
        });
    for (auto& t : pool) t.join();
    return std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
}

// The codec's decoder on the source pictures the storyboard shows (both clips' during the
// dissolve), on `threads` threads, each with its own decoder: the least the export's render
// does besides drawing the title and mixing.
bool decodeAlone(const Source& s, unsigned threads)
{
    std::vector<std::thread> pool;
    std::vector<int> ok(threads, 0);
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            QBHD_Decoder* dec = nullptr;
            if (QBHD_OpenDecoder(&dec, nullptr) != 0) return;
            Bytes out(std::size_t(s.width) * s.height * 4);
            bool good = true;
            auto decode = [&](const Bytes& sample) {
                int w = 0, h = 0;
                QBHD_PixelFormat actual = 0;
                good = QBHD_PrepareToDecode(dec, 0, 0, kBGRA, 1, 0, sample.data(), sample.size(), &w, &h, &actual) ==
                           0 &&
                       QBHD_DecodeSample(dec, sample.data(), sample.size(), out.data(), int(s.width * 4)) == 0;
            };
            for (unsigned f = t; good && f < s.frames; f += threads) {
                if (f < s.dissolveEnd()) decode(s.firstSamples[f % kDistinct]);
                if (good && f >= s.dissolveStart()) decode(s.secondSamples[f % kDistinct]);
            }
            QBHD_CloseDecoder(dec);
            ok[t] = good;
        });
    for (auto& t : pool) t.join();
    return std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
}

// ffmpeg's same job from the ProRes HQ copies: each copy runs kHalfDissolve frames longer so
// that the overlapping cross-fade leaves the storyboard's length.
bool ffmpegJob(const Source& s, bool h264, const std::string& out)
{
    const double rate = 30000.0 / 1001.0;
    const std::string graph = "[0:v][1:v]xfade=transition=fade:duration=" + std::to_string(2 * kHalfDissolve / rate) +
                              ":offset=" + std::to_string((s.clip - kHalfDissolve) / rate) +
                              ",drawtext=font='DejaVu Sans':text='" + kTitle + "':fontsize=" +
                              std::to_string(kTitleSize) +
                              ":fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2" + (h264 ? ",format=yuv420p" : "") +
                              "[v]";
    const std::string codec = h264 ? "-c:v libx264 -preset medium -profile:v high -b:v " +
                                         std::to_string(kBytesPerSecond * 8) + " -g 30"
                                   : std::string("-c:v prores_ks -profile:v 3");
    const std::string cmd = "ffmpeg -nostdin -v error -y -i " + quoted(s.firstProRes) + " -i " +
                            quoted(s.secondProRes) + " -filter_complex \"" + graph + "\" -map '[v]' -frames:v " +
                            std::to_string(s.frames) + " " + codec + " " + quoted(out);
    return std::system(cmd.c_str()) == 0;
}

// The process's resident size in megabytes, from /proc/self/statm.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall seconds of `work`; with `cpu`, the CPU seconds this process spent meanwhile on all its
// threads: what the work costs apart from waiting for cores.
double seconds(const std::function<bool()>& work, bool* ok, std::vector<double>* cpu = nullptr)
{
    const double c0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    *ok = work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu) cpu->push_back(processCpuSeconds() - c0);
    return wall;
}

void BM_Export(benchmark::State& state)
{
    const bool h264 = state.range(0) != 0;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg missing");
    // ffmpeg's like job beside the mode's own length only: a longer one tells nothing more of it.
    const bool withFfmpeg = state.range(1) == mainLength();
    // One source for each length, kept for the other cases of that length.
    static std::map<unsigned, Source> sources;
    Source& s = sources[unsigned(state.range(1))];
    if (s.rendered.empty()) {
        s.width = 1920;
        s.height = 1080;
        s.frames = unsigned(state.range(1));
        s.clip = s.frames / 2;
        if (!makeSources(s, withFfmpeg)) return state.SkipWithError("no source movies");
    }
    auto playList = storyboard(s);
    if (!playList) return state.SkipWithError("no storyboard");
    if (s.rendered.empty() && !render(s, playList.get())) return state.SkipWithError("render failed");
    unsigned cores = 0;
    QBMediaPlayerOSUtilities::GetNumberOfRealCoresOnHostMachine(&cores);
    const unsigned codecWorkers = cores <= 2 ? 1 : 2;

    const auto out = qb::bench::cacheDir() / "export-bench.mov";
    const auto ffmpegOut = qb::bench::cacheDir() / "export-bench-ffmpeg.mov";
    std::vector<double> ours, peer, ffmpeg, oursCpu, peerCpu, decode, decodeCpu, starts, endings;
    // Resident size before each export and once it has ended: what an export leaves held.
    std::vector<double> heldAfter;
    double residentBefore = 0;
    const auto sideStart = std::chrono::steady_clock::now();
    const double budget = qb::bench::fullSizes() ? 1e9 : 90.0;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            bool ok = false;
            const double rssBefore = residentMegabytes();
            if (r == 0) residentBefore = rssBefore;
            Ends ends;
            ours.push_back(seconds(
                [&] {
                    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
                    if (h264)
                        target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(
                            1001, 30000, unsigned(kBytesPerSecond), QBMediaPlayerEnums::BitDepth16, 2, 1,
                            QBMediaPlayerEnums::EndianLittle);
                    else
                        target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>(
                            kBGRA, QBHD_ENCODED_RGB444, 0, 4, QBMediaPlayerEnums::BitDepth16, 2, 1,
                            QBMediaPlayerEnums::EndianLittle);
                    return target->SetFileName(out.string()) == 0 && exportOnce(playList.get(), target.get(), &ends);
                },
                &ok, &oursCpu));
            if (!ok) return state.SkipWithError("export failed");
            starts.push_back(ends.start);
            endings.push_back(ends.end);
            heldAfter.push_back(residentMegabytes() - rssBefore);
            peer.push_back(seconds([&] { return h264 ? x264Alone(s) : codecAlone(s, codecWorkers); }, &ok, &peerCpu));
            if (!ok) return state.SkipWithError("peer failed");
            decode.push_back(seconds([&] { return decodeAlone(s, codecWorkers); }, &ok, &decodeCpu));
            if (!ok) return state.SkipWithError("decode failed");
            // ffmpeg's whole job is the slowest side by far (ProRes through prores_ks over a
            // minute a round on a loaded machine): after its first round it runs again only
            // while the side stays inside its budget, so that a loaded quick run still ends in
            // minutes with every figure.
            if (withFfmpeg && (r == 0 || secondsSince(sideStart) < budget)) {
                ffmpeg.push_back(seconds([&] { return ffmpegJob(s, h264, ffmpegOut.string()); }, &ok));
                if (!ok) return state.SkipWithError("ffmpeg failed");
            }
        }
    }
    std::filesystem::remove(out);
    std::filesystem::remove(ffmpegOut);
    state.counters["rss_before_mb"] = residentBefore;
    state.counters["rss_held_after_export_mb_max"] = *std::max_element(heldAfter.begin(), heldAfter.end());
    for (auto* v : {&ours, &peer, &ffmpeg, &oursCpu, &peerCpu, &decode, &decodeCpu, &starts, &endings})
        std::sort(v->begin(), v->end());
    const auto med = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    const double frames = s.frames;
    const std::string part = h264 ? "x264" : "codec";
    // Wall: frames a second.
    state.counters["export_fps_best"] = frames / ours.front();
    state.counters["export_fps_med"] = frames / med(ours);
    state.counters[part + "_fps_best"] = frames / peer.front();
    state.counters[part + "_fps_med"] = frames / med(peer);
    state.counters["decode_fps_best"] = frames / decode.front();
    state.counters["decode_fps_med"] = frames / med(decode);
    state.counters["added_pct_best"] = 100.0 * (ours.front() / peer.front() - 1.0);
    state.counters["added_pct_med"] = 100.0 * (med(ours) / med(peer) - 1.0);
    if (!ffmpeg.empty()) {
        state.counters["ffmpeg_fps_best"] = frames / ffmpeg.front();
        state.counters["ffmpeg_fps_med"] = frames / med(ffmpeg);
        state.counters["x_ffmpeg_best"] = ffmpeg.front() / ours.front();
        state.counters["x_ffmpeg_med"] = med(ffmpeg) / med(ours);
    }
    state.counters["ffmpeg_rounds"] = double(ffmpeg.size());
    // What the export spends before its first frame is written (the renderer's start, the first
    // frames through) and after its last (the end of writing, the sync, letting go).
    state.counters["start_ms_med"] = 1000.0 * med(starts);
    state.counters["end_ms_med"] = 1000.0 * med(endings);
    // The machine's load beside the figures: on a shared machine they are read with it.
    double load = 0;
    if (getloadavg(&load, 1) == 1) state.counters["load_1min"] = load;
    // CPU milliseconds a frame, all threads: what each side costs apart from waiting.
    const auto ms = [&](double seconds) { return 1000.0 * seconds / frames; };
    state.counters["export_cpu_ms_best"] = ms(oursCpu.front());
    state.counters["export_cpu_ms_med"] = ms(med(oursCpu));
    state.counters[part + "_cpu_ms_best"] = ms(peerCpu.front());
    state.counters[part + "_cpu_ms_med"] = ms(med(peerCpu));
    state.counters["decode_cpu_ms_best"] = ms(decodeCpu.front());
    state.counters["decode_cpu_ms_med"] = ms(med(decodeCpu));
    // The parts an export is judged by: libx264 alone for H.264; for the codec, its encoder
    // alone plus the clips' decode, which the export cannot do without.
    const double partsBest = peerCpu.front() + (h264 ? 0.0 : decodeCpu.front());
    const double partsMed = med(peerCpu) + (h264 ? 0.0 : med(decodeCpu));
    state.counters["parts_cpu_ms_best"] = ms(partsBest);
    state.counters["parts_cpu_ms_med"] = ms(partsMed);
    state.counters["cpu_over_parts_pct_best"] = 100.0 * (oursCpu.front() / partsBest - 1.0);
    state.counters["cpu_over_parts_pct_med"] = 100.0 * (med(oursCpu) / partsMed - 1.0);
    if (h264) {
        // The H.264 export decodes the clips as well: its CPU over libx264 and that decode.
        state.counters["cpu_over_x264_and_decode_pct_best"] =
            100.0 * (oursCpu.front() / (peerCpu.front() + decodeCpu.front()) - 1.0);
        state.counters["cpu_over_x264_and_decode_pct_med"] =
            100.0 * (med(oursCpu) / (med(peerCpu) + med(decodeCpu)) - 1.0);
    } else {
        // The rate the encoder and the decode would reach one after the other on the same
        // cores: the export overlaps them, so it should come near this or beat it.
        const double boundBest = 1.0 / (peer.front() / frames + decode.front() / frames);
        const double boundMed = 1.0 / (med(peer) / frames + med(decode) / frames);
        state.counters["serial_bound_fps_best"] = boundBest;
        state.counters["serial_bound_fps_med"] = boundMed;
        state.counters["of_serial_bound_best"] = (frames / ours.front()) / boundBest;
        state.counters["of_serial_bound_med"] = (frames / med(ours)) / boundMed;
        state.counters["codec_threads"] = codecWorkers;
    }
}

void registerAll()
{
    av_log_set_level(AV_LOG_ERROR);
    // The quick run's intermediate codec at 600 frames too: over 150 its fixed start and end
    // weigh a fifth of the time.
    const bool full = qb::bench::fullSizes();
    const long long length = mainLength();
    benchmark::RegisterBenchmark("Export/H264", BM_Export)
        ->Args({1, length})
        ->ArgNames({"", "frames"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    auto* qbhd = benchmark::RegisterBenchmark("Export/QBHD", BM_Export)->Args({0, length});
    if (!full) qbhd->Args({0, 600});
    qbhd->ArgNames({"", "frames"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
