// Decoded clips on the render pipeline: codec movies made from ffmpeg's pictures (encoded at
// the lossless quality, written with the 64-bit movie writer) come back through the importer
// manager exactly, on both roads, mono and stereo; reduced sizes come from the codec and are
// judged against ffmpeg's own scaling; broken samples answer a status and the render goes on.

#include "engine/render/testing/PipelineTestSupport.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerImporterQBHDPseudoSync.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"
#include "libs/movieio/MovieWriter64.h"
#include "platform/executor/ManualExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <thread>

using namespace pipelinetest;
using Enums = QBMediaPlayerEnums;
using Renderer = QBMediaPlayerRendererVisual;
using Standard = QBMediaPlayerPlayListStandard;

namespace {

// Nodes carry this value in codecFourCC to have their clip decoded here. The white balance test
// swaps in another value and gets status 0 with its image left empty.
constexpr unsigned kQBHD = 0x51424844;

// What an import is judged against. The pictures are tightly packed, width * height * 4 bytes
// each, so they compare directly with what tight() returns. For a mono clip `right` stays empty.
struct Clip {
    std::string path;
    unsigned width = 0, height = 0;  // of one eye
    std::vector<Bytes> left, right;  // BGRA per frame, as ffmpeg made them
};

// ffmpeg's moving test pattern as BGRA frames; a stereo frame is twice as tall, left above right.
// `blur` softens the pattern to the detail of camera footage.
std::vector<Bytes> ffmpegFrames(const ScratchDir& dir, unsigned w, unsigned h, unsigned frames, bool blur = false)
{
    // Each call for one directory writes this same file, and -y lets ffmpeg overwrite it. That
    // works because the whole file is read into memory before the function returns.
    const auto raw = dir.path() / "frames.bgra";
    EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i",
                        "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=25" +
                            (blur ? ",gblur=sigma=2" : ""),
                        "-frames:v", std::to_string(frames), "-pix_fmt", "bgra", "-f", "rawvideo", raw.string()}));
    const Bytes all = readFile(raw);
    const std::size_t size = std::size_t(w) * h * 4;
    std::vector<Bytes> out;
    // Only whole frames are cut out, so a short file never causes a read past its end. It gives
    // fewer frames, and the count check below reports that.
    for (unsigned i = 0; i < frames && (i + 1) * size <= all.size(); ++i)
        out.emplace_back(all.begin() + long(i * size), all.begin() + long((i + 1) * size));
    EXPECT_EQ(out.size(), frames);
    return out;
}

// Compresses one picture into one movie sample and answers an empty buffer when any codec call
// fails. h is the height of one eye: with stereo set, bgra must hold 2 * h rows, the left eye's
// first.
Bytes encode(const Bytes& bgra, unsigned w, unsigned h, bool stereo)
{
    QBHD_Encoder* enc = nullptr;
    Bytes out;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return out;
    const void* data = nullptr;
    size_t size = 0;
    // The calls run in this order and stop at the first that fails, which leaves `out` empty. The
    // bytes are copied while the encoder is still open, because data points to memory the encoder
    // handed out.
    if (QBHD_PrepareToEncode(enc, int(w), int(h), 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444,
                             stereo ? QBHD_FLAG_STEREO : 0, 5) == 0 &&
        QBHD_EncodeSample(enc, bgra.data(), int(w * 4)) == 0 && QBHD_GetSampleData(enc, &data, &size) == 0)
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    QBHD_CloseEncoder(enc);
    return out;
}

// A movie of the given samples, described as w x h.
bool writeMovie(const std::string& path, unsigned w, unsigned h, const std::vector<Bytes>& samples)
{
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, path.c_str(), long(w), long(h), 25, 1, kQBQTFormatQBHD, 0, long(w), 1, 1, 0.0, 0, 0, 0,
                      0, nullptr, 0) != 0)
        return false;
    bool ok = true;
    // After one failed write `ok` stays false and the remaining samples are skipped, so a movie
    // with a hole in it is never reported as written.
    for (const Bytes& s : samples) ok = ok && QTVWriteVideoSample(writer, s.data(), uint32_t(s.size())) == 0;
    // The close comes first in the condition, so the writer is closed even when a sample failed. A
    // failing close also makes the movie count as not written.
    return QTVFileClose(writer) == 0 && ok;
}

// Builds a movie and keeps the pictures it was made from. A stereo frame is drawn and encoded as
// one double-height picture and then split: for 96x64 ffmpeg draws 96x128, and each eye gets 64
// rows, 24576 bytes. Failures are recorded as test failures, and the clip is returned all the
// same.
Clip makeClip(const ScratchDir& dir, const std::string& name, unsigned w, unsigned h, unsigned frames, bool stereo,
              bool blur = false)
{
    Clip clip;
    clip.path = (dir.path() / name).string();
    clip.width = w;
    clip.height = h;
    std::vector<Bytes> samples;
    for (Bytes& f : ffmpegFrames(dir, w, stereo ? 2 * h : h, frames, blur)) {
        samples.push_back(encode(f, w, h, stereo));
        const std::size_t half = std::size_t(w) * h * 4;
        if (stereo) {
            clip.left.emplace_back(f.begin(), f.begin() + long(half));
            clip.right.emplace_back(f.begin() + long(half), f.end());
        } else {
            // The picture may be moved out only because encode() above has already read it.
            clip.left.push_back(std::move(f));
        }
    }
    EXPECT_TRUE(writeMovie(clip.path, w, h, samples));
    return clip;
}

// Movies of kStepW x kStepH pictures, each one flat colour of its own, so a decoded frame
// names its index: frame i shows step i, or step (frames - 1 - i) when reversed.
constexpr unsigned kStepFrames = 13, kStepW = 32, kStepH = 16;

// Blue climbs by 18 a step while green falls by 18. Step 0 is (10, 240) and step 12, the last of
// kStepFrames, is (226, 24), so both still fit in a byte. Many more steps would wrap round and
// make colours ambiguous.
Bytes stepColour(unsigned i) { return Bytes{uint8_t(10 + 18 * i), uint8_t(240 - 18 * i), 100, 255}; }

bool writeStepsMovie(const std::string& path, unsigned frames, bool reversed = false)
{
    std::vector<Bytes> samples;
    for (unsigned i = 0; i < frames; ++i) {
        // Reversing gives a second movie whose frames can be told from the first one's: with 6
        // frames, frame 3 shows step 2 instead of step 3.
        const Bytes c = stepColour(reversed ? frames - 1 - i : i);
        Bytes flat;
        for (unsigned p = 0; p < kStepW * kStepH; ++p) flat.insert(flat.end(), c.begin(), c.end());
        samples.push_back(encode(flat, kStepW, kStepH, false));
    }
    return writeMovie(path, kStepW, kStepH, samples);
}

// The step a picture's first pixel shows, or -1.
int pictureOf(const Bytes& pixels)
{
    for (unsigned i = 0; i < kStepFrames; ++i) {
        const Bytes c = stepColour(i);
        // A picture with fewer than four bytes, such as the empty one mainImage() gives for a
        // missing image, matches no step and ends as -1.
        bool near = pixels.size() >= 4;
        // Blue, green and red may each be off by 3, and alpha is ignored. Neighbouring steps lie
        // 18 apart in two channels, so at most one step can match.
        for (unsigned k = 0; near && k < 3; ++k) near = std::abs(int(pixels[k]) - int(c[k])) <= 3;
        if (near) return int(i);
    }
    return -1;
}

// The image's rows without padding.
Bytes tight(QBMediaPlayerImage* image, unsigned* w = nullptr, unsigned* h = nullptr)
{
    unsigned iw = 0, ih = 0, pitch = 0;
    image->GetWidth(&iw);
    image->GetHeight(&ih);
    image->GetPitch(&pitch);
    const Bytes all = pixelsOf(image);
    Bytes out;
    // Rows start pitch bytes apart, but only width * 4 of those bytes are picture. Comparing with
    // the padding included would make equal pictures differ. The factor 4 limits this helper to
    // images with four bytes a pixel, so the 16-bit white balance image must not be passed in.
    for (unsigned y = 0; y < ih; ++y)
        out.insert(out.end(), all.begin() + long(y) * pitch, all.begin() + long(y) * pitch + long(iw) * 4);
    if (w) *w = iw;
    if (h) *h = ih;
    return out;
}

// Peak signal-to-noise ratio in decibels over the three colour channels; higher means closer. An
// error of 5 in every channel gives a mean square of 25, and 10 * log10(65025 / 25) is about 34
// dB.
double psnr(const Bytes& a, const Bytes& b)
{
    // Pictures of different sizes, or empty ones, score 0, which fails any bound the tests set
    // instead of reading out of range.
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
        ++n;
    }
    // Identical pictures have no error to divide by, so they get a fixed high score.
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// One synchronous import of one node through the renderer's own importer manager.
struct SyncImport {
    QBMediaPlayerPlayListRenderInfoVisualSync info;
    // The same node that is handed to info, kept under its own type so that tests can read the
    // decoded eye images from it. This struct does not delete it, and the images are given back
    // through info with ReleaseImages.
    QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node = nullptr;
    // The answer of GetImagesSync. The constructor stores it without judging it, because some
    // tests expect a failure here.
    unsigned status = 0;

    // The whole import runs inside the constructor, so status and the node's images are final once
    // the object exists. The caller still has to release the images through info.
    SyncImport(Renderer* renderer, const std::string& path, const QBMediaPlayerCrossPlatformGUID& entry, unsigned frame,
               Enums::Resolution resolution, bool stereo)
    {
        info.SetColorSpace(Enums::ColorSpaceBGRA);
        info.SetBitDepth(Enums::BitDepth8);
        info.SetStereo(stereo);
        node = new QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync();
        node->fileName = path;
        node->sourceFrameIndex = frame;
        node->codecFourCC = kQBHD;
        node->entryGUID = entry;
        node->decodeResolution = resolution;
        // PushBackRenderInfoVisualNode takes the address of a base class pointer, and the address
        // of the derived pointer would not convert to that. The copy also leaves `node` itself out
        // of the call.
        QBMediaPlayerPlayListRenderInfoVisualNode* n = node;
        EXPECT_EQ(info.PushBackRenderInfoVisualNode(&n), 0u);
        status = renderer->ImporterManager()->GetImagesSync(&info);
    }
};

}  // namespace

// Frames are compared byte for byte, without a tolerance, so a wrong row order, eye or frame index
// shows up as a plain mismatch.
TEST(ClipImport, LosslessClipsComeBackExactlyMonoAndStereo)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const Clip clip = makeClip(dir, stereo ? "stereo.mov" : "mono.mov", 96, 64, 4, stereo);
        Renderer renderer(Renderer::RenderQualityBilinear);
        const QBMediaPlayerCrossPlatformGUID entry;
        // Out of order, then in order: frames 2 and 3 come from samples read ahead.
        for (unsigned f : {2u, 0u, 1u, 2u, 3u}) {
            SyncImport import(&renderer, clip.path, entry, f, Enums::ResolutionFull, stereo);
            ASSERT_EQ(import.status, 0u) << f;
            ASSERT_NE(import.node->leftEyeImage, nullptr);
            unsigned w = 0, h = 0;
            EXPECT_EQ(tight(import.node->leftEyeImage, &w, &h), clip.left[f]) << "frame " << f;
            EXPECT_EQ(w, 96u);
            EXPECT_EQ(h, 64u);
            if (stereo) {
                ASSERT_NE(import.node->rightEyeImage, nullptr);
                EXPECT_EQ(tight(import.node->rightEyeImage), clip.right[f]) << "frame " << f;
            } else {
                EXPECT_EQ(import.node->rightEyeImage, nullptr);
            }
            // The images go back before the next frame is asked for; the count of acquired images
            // after the loop proves that none was kept.
            renderer.ReleaseImages(&import.info);
        }
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
}

TEST(ClipImport, ReducedSizesAreDecodedSmallAndMatchFfmpegsScaling)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    // The pattern is blurred because the codec and ffmpeg reduce with different filters. On hard
    // edges the filters themselves would differ strongly and hide a real fault in the score.
    const Clip clip = makeClip(dir, "big.mov", 256, 144, 2, false, true);
    // ffmpeg scales the very bytes that were encoded as frame 1, so both reduced pictures have the
    // same source.
    writeFile(dir.path() / "one.bgra", clip.left[1]);
    Renderer renderer(Renderer::RenderQualityBilinear);
    const QBMediaPlayerCrossPlatformGUID entry;
    // Bounds a little under what the codec gives on this pattern (34 dB at half size, 25 dB at
    // quarter size, whose lowpass is not a box filter): a wrong eye, size, offset or colour
    // order falls far below them.
    struct Case {
        Enums::Resolution resolution;
        unsigned shift;
        double bound;
    };
    for (auto [resolution, shift, bound] : {Case{Enums::ResolutionHalf, 1u, 31.0}, Case{Enums::ResolutionQuarter, 2u, 22.0}}) {
        // Each shift halves both sides: 256x144 becomes 128x72 with shift 1 and 64x36 with shift
        // 2.
        const unsigned w = 256 >> shift, h = 144 >> shift;
        const auto scaled = dir.path() / ("scaled" + std::to_string(shift) + ".bgra");
        ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "256x144", "-i", (dir.path() / "one.bgra").string(),
                            "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=area", "-f",
                            "rawvideo", "-pix_fmt", "bgra", scaled.string()}));
        SyncImport import(&renderer, clip.path, entry, 1, resolution, false);
        ASSERT_EQ(import.status, 0u);
        unsigned iw = 0, ih = 0;
        const Bytes ours = tight(import.node->leftEyeImage, &iw, &ih);
        EXPECT_EQ(iw, w);
        EXPECT_EQ(ih, h);
        EXPECT_GT(psnr(ours, readFile(scaled)), bound) << "resolution " << unsigned(resolution);
        renderer.ReleaseImages(&import.info);
    }
}

namespace {

// Polls for one asynchronous frame until it is there. Status 16 means not available yet, and any
// other status, success or failure, is returned at once. A frame that never comes costs the full
// 60 seconds and gives 16, so callers that expect 0 fail instead of hanging.
unsigned await(Renderer* renderer, unsigned frame, QBMediaPlayerImageSet* set, unsigned option)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    unsigned status = 16;
    while (std::chrono::steady_clock::now() < until) {
        status = renderer->GetImageSetAsync(frame, set, option);
        if (status != 16) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

// Waits up to 60 seconds for the frames in flight to reach zero. The count is read once more at
// the end, so work that finishes just at the deadline still counts as idle.
bool awaitIdle(Renderer* renderer)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (renderer->NumFramesInFlight() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return renderer->NumFramesInFlight() == 0;
}

// Builds a playlist holding the whole clip from frame 0. Problems are recorded as test failures
// and the playlist is returned regardless, possibly without its entry, so the caller's own checks
// fail next.
std::unique_ptr<Standard> clipPlaylist(const std::string& path, unsigned w, unsigned h)
{
    std::unique_ptr<Standard> p(Standard::Create(w, h, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    EXPECT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
    EXPECT_NE(video, nullptr);
    if (video) {
        // `video` keeps ownership and deletes the entry when this function returns. Callers go on
        // with the playlist alone.
        EXPECT_EQ(p->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    }
    return p;
}

// Gives the left eye's pixels, or an empty buffer when the set has no such image, so a missing
// picture becomes a failed comparison and not a null access. The image still belongs to the set
// and is released with it.
Bytes mainImage(QBMediaPlayerImageSet* set)
{
    QBMediaPlayerImage* main = nullptr;
    set->GetImage(Enums::ImageTypeLeftEye, &main);
    return main ? tight(main) : Bytes{};
}

}  // namespace

TEST(ClipImport, ManyFramesInFlightArriveWholeAndInOrder)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const unsigned frames = 24;
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const Clip clip = makeClip(dir, stereo ? "run3d.mov" : "run.mov", 96, 64, frames, stereo);
        auto playlist = clipPlaylist(clip.path, 96, 64);
        Renderer renderer(Renderer::RenderQualityBilinear);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(renderer.SetRenderResolution(Enums::ResolutionFull), 0u);
        // Set far above the 24 frames of the clip, so failures cannot add up to it. Like the
        // playlist and the resolution, it is set before the asynchronous side starts.
        ASSERT_EQ(renderer.SetAsyncFailureCancelThreshold(1000000), 0u);
        // Only the stereo run sets these flags, and only that run then expects a right eye image
        // in the set.
        if (stereo) {
            ASSERT_EQ(renderer.SetExplicitRenderRequirementsFlagField(8 | 16), 0u);
        }
        // A deep queue keeps many samples read ahead and decoding while frames are taken.
        ASSERT_EQ(renderer.StartUpAsync(0, 12, 0), 0u);
        QBMediaPlayerImageSet set;
        for (unsigned f = 0; f < frames; ++f) {
            ASSERT_EQ(await(&renderer, f, &set, 1), 0u) << "frame " << f;
            EXPECT_EQ(mainImage(&set), clip.left[f]) << "frame " << f;
            if (stereo) {
                QBMediaPlayerImage* right = nullptr;
                set.GetImage(Enums::ImageTypeRightEye, &right);
                ASSERT_NE(right, nullptr);
                EXPECT_EQ(tight(right), clip.right[f]) << "frame " << f;
            }
            // The same set is filled again for the next frame, so its images have to be given back
            // first. Otherwise the count after shutdown would not return to zero.
            renderer.ReleaseImages(&set);
        }
        ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
}

// Samples of one clip decode side by side, never more at once than there are lanes; a lane is
// free again as its job ends, whichever job that is.
TEST(ClipImport, DecodeLanesBoundTheSamplesInFlight)
{
    // One lane is the edge case in which every further job has to wait; three lanes show jobs
    // really held side by side.
    for (unsigned count : {1u, 3u}) {
        SCOPED_TRACE(count);
        // This executor runs nothing by itself. Jobs stay queued, and their lanes busy, until the
        // test runs them, which makes the counts below exact instead of dependent on timing.
        qb::platform::ManualExecutor executor;
        std::vector<int> ran;
        // Declared outside the block, like `ran`, because the jobs write to both by reference and
        // both are checked after the lanes are gone. The lane addresses are only counted, never
        // followed.
        std::set<QBMediaPlayerImporterQBHDDecodeLanes::Lane*> used;
        {
            QBMediaPlayerImporterQBHDDecodeLanes lanes(count, executor);
            ASSERT_EQ(lanes.Count(), count);
            auto job = [&](int id) {
                // id is captured by value because it is a parameter of the outer lambda and is
                // gone when the job runs. The two containers are captured by reference so that the
                // results reach the test.
                return [&, id](QBMediaPlayerImporterQBHDDecodeLanes::Lane& lane) {
                    ran.push_back(id);
                    used.insert(&lane);
                };
            };
            for (unsigned i = 0; i < count; ++i) ASSERT_TRUE(lanes.TrySubmit(job(int(i))));
            EXPECT_EQ(lanes.Busy(), count);
            // With all lanes taken, TrySubmit answers false at once and drops the job. Id 99 must
            // therefore never turn up in `ran`, which the comparison with `expected` confirms.
            EXPECT_FALSE(lanes.TrySubmit(job(99))) << "every lane is busy";
            EXPECT_EQ(executor.pendingCount(), count);
            // One job ends: its lane takes the next.
            ASSERT_EQ(executor.runPending(), count);
            EXPECT_EQ(lanes.Busy(), 0u);
            ASSERT_TRUE(lanes.TrySubmit(job(int(count))));
            EXPECT_EQ(executor.runUntilIdle(), 1u);
            lanes.WaitIdle();
        }
        // For three lanes this is 0, 1, 2 from the first round and 3 from the job submitted
        // afterwards, in the order of submission.
        std::vector<int> expected(count + 1);
        for (unsigned i = 0; i <= count; ++i) expected[i] = int(i);
        EXPECT_EQ(ran, expected);
        // count + 1 jobs ran but only count different lanes were seen: each lane was used, and one
        // of them took a second job.
        EXPECT_EQ(used.size(), std::size_t(count)) << "jobs share the lanes";
    }
    // A blocked submit goes on as soon as a lane comes free on another thread.
    qb::platform::ManualExecutor executor;
    // Declared after the executor, so the lanes are destroyed first and the executor they refer to
    // outlives them.
    QBMediaPlayerImporterQBHDDecodeLanes lanes(1, executor);
    // Takes the only lane. The job stays queued until runPending below, so Submit on the other
    // thread has no free lane before that.
    ASSERT_TRUE(lanes.TrySubmit([](QBMediaPlayerImporterQBHDDecodeLanes::Lane&) {}));
    std::atomic<bool> submitted{false};
    std::thread master([&] {
        lanes.Submit([](QBMediaPlayerImporterQBHDDecodeLanes::Lane&) {});
        submitted = true;
    });
    // This holds whether or not the thread has reached Submit yet, because the flag is set only
    // after Submit returns and nothing has freed the lane.
    EXPECT_FALSE(submitted);
    executor.runPending();
    // Running the pending job frees the lane, which wakes a waiting Submit or lets a late one pass
    // straight through. Joining before the flag is read makes the next check independent of
    // timing.
    master.join();
    EXPECT_TRUE(submitted);
    // The thread's own job may still be queued at this point; it has to run before the lanes and
    // the executor go out of scope.
    executor.runUntilIdle();
}

// One movie carries three differently damaged samples between two good ones, so frame 4 also shows
// that three failures in a row leave the importer able to decode. The same file is then played
// asynchronously.
TEST(ClipImport, BrokenSamplesAnswerAStatusAndTheRenderGoesOn)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const auto frames = ffmpegFrames(dir, 96, 64, 5);
    std::vector<Bytes> samples;
    for (const Bytes& f : frames) samples.push_back(encode(f, 96, 64, false));
    samples[1].resize(samples[1].size() / 2);                   // cut short
    std::fill(samples[2].begin(), samples[2].begin() + 24, 0xA5);  // header overwritten
    // A valid sample in itself, but its 48x32 picture contradicts the 96x64 in the movie's
    // description.
    samples[3] = encode(Bytes(48 * 32 * 4, 0x40), 48, 32, false);  // another picture size
    const std::string path = (dir.path() / "broken.mov").string();
    ASSERT_TRUE(writeMovie(path, 96, 64, samples));
    // Noise over the band data: whatever the decoder answers, nothing is read or written out
    // of bounds (the sanitizers watch).
    Bytes noisy = samples[0];
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Bytes 120, 123, 126 and so on are replaced. The first 120 stay as encoded, unlike the
    // overwritten start of sample 2.
    for (std::size_t i = 120; i < noisy.size(); i += 3) noisy[i] = std::uint8_t(rng());
    const std::string noisyPath = (dir.path() / "noisy.mov").string();
    ASSERT_TRUE(writeMovie(noisyPath, 96, 64, {noisy}));

    Renderer renderer(Renderer::RenderQualityBilinear);
    const QBMediaPlayerCrossPlatformGUID entry;
    for (unsigned f = 0; f < 5; ++f) {
        SyncImport import(&renderer, path, entry, f, Enums::ResolutionFull, false);
        if (f == 0 || f == 4) {
            ASSERT_EQ(import.status, 0u) << f;
            EXPECT_EQ(tight(import.node->leftEyeImage), frames[f]) << f;
        } else {
            EXPECT_NE(import.status, 0u) << "broken frame " << f << " reports its failure";
            EXPECT_EQ(import.node->leftEyeImage, nullptr) << f;
        }
        // Called for failed imports as well, where the node has no image to give back.
        renderer.ReleaseImages(&import.info);
    }
    {
        SyncImport import(&renderer, noisyPath, QBMediaPlayerCrossPlatformGUID(), 0, Enums::ResolutionFull, false);
        renderer.ReleaseImages(&import.info);
    }

    // A movie cut in the middle of its sample data does not open.
    const Bytes whole = readFile(path);
    const auto cut = dir.path() / "cut.mov";
    // Half the file's bytes are kept, so the rest of the sample data and whatever the writer put
    // after it are lost.
    writeFile(cut, Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    {
        SyncImport import(&renderer, cut.string(), QBMediaPlayerCrossPlatformGUID(), 0, Enums::ResolutionFull, false);
        EXPECT_NE(import.status, 0u);
        renderer.ReleaseImages(&import.info);
    }
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);

    // On the asynchronous road the broken frames are cancelled and the good ones still come.
    auto playlist = clipPlaylist(path, 96, 64);
    Renderer async(Renderer::RenderQualityBilinear);
    ASSERT_EQ(async.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(async.SetRenderResolution(Enums::ResolutionFull), 0u);
    // Three of the five frames are bound to fail here. With a low threshold those failures could
    // stop the run before frame 4 arrives.
    ASSERT_EQ(async.SetAsyncFailureCancelThreshold(1000000), 0u);
    ASSERT_EQ(async.StartUpAsync(0, 5, 0), 0u);
    QBMediaPlayerImageSet set;
    // Only the good frames are awaited. await() on a broken one would use up its 60 seconds, since
    // a cancelled frame keeps answering 16.
    for (unsigned f : {0u, 4u}) {
        ASSERT_EQ(await(&async, f, &set, 1), 0u) << f;
        EXPECT_EQ(mainImage(&set), frames[f]) << f;
        async.ReleaseImages(&set);
    }
    // This has to come before the next check: status 16 also means still being worked on, and only
    // once nothing is in flight does it show that the frame will not come.
    EXPECT_TRUE(awaitIdle(&async)) << "no frame waits for ever";
    for (unsigned f : {1u, 2u, 3u}) EXPECT_EQ(async.GetImageSetAsync(f, &set, 1), 16u) << f;
    ASSERT_EQ(async.ShutDownAsync(true), 0u);
    EXPECT_EQ(async.NumAcquiredImages(), 0u);
}

// ImportPseudoSync starts an import and ImportPseudoSyncWait finishes it and gives its result. The
// calls must come in pairs, with one import under way at a time.
TEST(ClipImport, PseudoSynchronousImporterStartsOneImportAndNeverWaitsForNone)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const Clip clip = makeClip(dir, "one.mov", 96, 64, 2, false);
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerImporterQBHDPseudoSync importer(&renderer, QBMediaPlayerCrossPlatformGUID().Get(), clip.path);
    // Nothing started: the answer comes at once instead of a wait that never ends.
    EXPECT_EQ(importer.ImportPseudoSyncWait(), QBMediaPlayerStatus::Refused);
    QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync node, other;
    node.sourceFrameIndex = other.sourceFrameIndex = 1;
    ASSERT_EQ(importer.ImportPseudoSync(&node, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull, false), 0u);
    // The first import has not been waited for yet, so a second start is turned down with 5. The
    // refused node stays without an image and can be used again further down.
    EXPECT_EQ(importer.ImportPseudoSync(&other, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull, false), 5u);
    ASSERT_EQ(importer.ImportPseudoSyncWait(), 0u);
    ASSERT_NE(node.leftEyeImage, nullptr);
    EXPECT_EQ(tight(node.leftEyeImage), clip.left[1]);
    EXPECT_EQ(other.leftEyeImage, nullptr);
    // A node that carries its images already is refused and keeps them.
    QBMediaPlayerImage* kept = node.leftEyeImage;
    // The start itself still answers 0; the refusal only comes out of the wait, as status 2. A
    // caller that checked the start alone would miss it.
    ASSERT_EQ(importer.ImportPseudoSync(&node, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull, false), 0u);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 2u);
    EXPECT_EQ(node.leftEyeImage, kept);
    // The file is opened again after being closed.
    EXPECT_EQ(importer.CloseAllFiles(), 0u);
    // Half size makes this import differ from the earlier one, so 48x32 shows that a new decode
    // took place after the files were closed.
    ASSERT_EQ(importer.ImportPseudoSync(&other, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionHalf, false), 0u);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 0u);
    unsigned w = 0, h = 0;
    ASSERT_NE(other.leftEyeImage, nullptr);
    tight(other.leftEyeImage, &w, &h);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 32u);
    // These nodes are local variables outside any render info, so their images are given back one
    // by one, and the pointers are cleared so that neither node refers to a released image.
    renderer.ReleaseImage(node.leftEyeImage);
    renderer.ReleaseImage(other.leftEyeImage);
    node.leftEyeImage = other.leftEyeImage = nullptr;
}

// Frames asked for in order are served from the sample read while the frame before decoded;
// a jump, the end of the clip and a file closed and replaced in between all give the frame asked
// for, never the one read ahead.
TEST(ClipImport, PseudoSynchronousImportsReadAheadOnlyWhatIsAskedForNext)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "clip.mov").string();
    const std::string replacement = (dir.path() / "replacement.mov").string();
    constexpr unsigned kFrames = 6;
    ASSERT_TRUE(writeStepsMovie(path, kFrames));
    ASSERT_TRUE(writeStepsMovie(replacement, kFrames, true));
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerImporterQBHDPseudoSync importer(&renderer, QBMediaPlayerCrossPlatformGUID().Get(), path);
    // Imports one frame and answers the step its picture shows, or -1 without a picture. Every
    // start is paired with its wait, and the image is released before the next call, so only the
    // importer carries anything over between calls.
    auto import = [&](unsigned frame) {
        QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync node;
        node.sourceFrameIndex = frame;
        EXPECT_EQ(importer.ImportPseudoSync(&node, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull,
                                            false),
                  0u);
        EXPECT_EQ(importer.ImportPseudoSyncWait(), 0u) << frame;
        if (!node.leftEyeImage) return -1;
        const int step = pictureOf(tight(node.leftEyeImage));
        renderer.ReleaseImage(node.leftEyeImage);
        node.leftEyeImage = nullptr;
        return step;
    };
    // 0 to 3 run in order, 1 jumps back, 2 follows on, 4 skips a frame, 5 is the last one, 3 jumps
    // back from the end and 4 follows on again.
    for (unsigned frame : {0u, 1u, 2u, 3u, 1u, 2u, 4u, 5u, 3u, 4u})
        EXPECT_EQ(import(frame), int(frame)) << "frame " << frame;
    // Frame 3 is read ahead from the old file; the file is swapped while closed.
    EXPECT_EQ(import(1), 1);
    EXPECT_EQ(import(2), 2);
    ASSERT_EQ(importer.CloseAllFiles(), 0u);
    // The rename puts the other movie under the same path. A file still held open from before
    // would go on delivering the old movie, which is why the close comes first.
    std::filesystem::rename(replacement, path);
    // In the reversed movie of 6 frames, frame 3 shows step 2 and frame 4 shows step 1. A sample
    // left over from the old file would show step 3 here.
    EXPECT_EQ(import(3), int(kFrames - 1 - 3));
    EXPECT_EQ(import(4), int(kFrames - 1 - 4));
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// A frame of two clips decodes both on their importers' threads, side by side; a frame of one
// clip decodes on the caller's. Either way each node gets its own clip's frame, and a node that
// fails is the frame's failure without costing the other node its picture.
TEST(ClipImport, SynchronousFramesOfOneAndOfTwoClips)
{
    ScratchDir dir;
    constexpr unsigned kFrames = 6;
    const std::string forward = (dir.path() / "forward.mov").string(), backward = (dir.path() / "backward.mov").string();
    ASSERT_TRUE(writeStepsMovie(forward, kFrames));
    ASSERT_TRUE(writeStepsMovie(backward, kFrames, true));
    // One GUID for each clip, so that the two nodes of a frame count as different playlist
    // entries.
    const QBMediaPlayerCrossPlatformGUID a, b;
    Renderer renderer(Renderer::RenderQualityBilinear);
    // The frames of the forward and the backward clip (-1: no node of it); frame kFrames is
    // past the end of its clip.
    const std::pair<int, int> frames[] = {{2, 2}, {3, 3}, {4, 4}, {5, -1}, {1, -1}, {2, int(kFrames)},
                                          {3, 0},  {int(kFrames), -1}, {0, -1}};
    // Three frames of both clips in order, then the forward clip alone. Next the backward clip
    // fails beside a good forward frame and recovers in {3, 0}; last, the forward clip fails alone
    // and recovers at frame 0.
    for (const auto& [forwardFrame, backwardFrame] : frames) {
        SCOPED_TRACE("frame " + std::to_string(forwardFrame) + " and " + std::to_string(backwardFrame));
        QBMediaPlayerPlayListRenderInfoVisualSync info;
        info.SetColorSpace(Enums::ColorSpaceBGRA);
        info.SetBitDepth(Enums::BitDepth8);
        info.SetStereo(false);
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync*> nodes;
        for (int frame : {forwardFrame, backwardFrame}) {
            if (frame < 0) continue;
            auto* node = new QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync();
            // The first node made is taken for the forward clip and the second for the backward
            // one. This needs every row to have a forward frame; a row starting with -1 would pair
            // the backward index with the forward file.
            node->fileName = nodes.empty() ? forward : backward;
            node->sourceFrameIndex = unsigned(frame);
            node->codecFourCC = kQBHD;
            node->entryGUID = nodes.empty() ? a : b;
            node->decodeResolution = Enums::ResolutionFull;
            nodes.push_back(node);
            QBMediaPlayerPlayListRenderInfoVisualNode* n = node;
            ASSERT_EQ(info.PushBackRenderInfoVisualNode(&n), 0u);
        }
        // A backward frame of -1 also passes this comparison, so a missing node does not count as
        // a failure. Only index 6, one past the last frame, does.
        const bool whole = forwardFrame < int(kFrames) && backwardFrame < int(kFrames);
        EXPECT_EQ(renderer.ImporterManager()->GetImagesSync(&info) == 0, whole);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const int frame = k ? backwardFrame : forwardFrame;
            if (frame >= int(kFrames)) {
                EXPECT_EQ(nodes[k]->leftEyeImage, nullptr);
                continue;
            }
            ASSERT_NE(nodes[k]->leftEyeImage, nullptr) << k;
            // For the backward clip, frame 4 shows step 6 - 1 - 4 = 1, so nodes that had swapped
            // their pictures would be noticed.
            EXPECT_EQ(pictureOf(tight(nodes[k]->leftEyeImage)), k ? int(kFrames) - 1 - frame : frame) << k;
        }
        renderer.ReleaseImages(&info);
    }
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// The image here belongs to the caller and is filled in by the call, so nothing is released
// afterwards. One image object is reused from a full-size to a half-size picture and has to take
// on the new size.
TEST(ClipImport, WhiteBalancePictureIsTheNodesFrameAtTheAskedDepth)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const Clip clip = makeClip(dir, "wb.mov", 96, 64, 2, false);
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerImporterManager* manager = renderer.ImporterManager();
    QBMediaPlayerPlayListRenderInfoVisualNodeVideo node;
    node.fileName = clip.path;
    node.sourceFrameIndex = 1;
    node.codecFourCC = kQBHD;
    QBMediaPlayerImage image;
    ASSERT_EQ(manager->GetImageForWhiteBalance(&node, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull,
                                               &image, Enums::ImageTypeLeftEye, false),
              0u);
    EXPECT_EQ(tight(&image), clip.left[1]);
    EXPECT_EQ(manager->GetImageForWhiteBalance(&node, Enums::ColorSpace(2), Enums::BitDepth(0x7FFFFFFF),
                                               Enums::ResolutionHalf, &image, Enums::ImageTypeLeftEye, false),
              0u);
    unsigned w = 0;
    image.GetWidth(&w);
    EXPECT_EQ(w, 48u);
    // Another codec: nothing is done.
    node.codecFourCC = 0x61766331;
    QBMediaPlayerImage untouched;
    // The status is 0 although no picture was made, so a caller can tell only from the image,
    // whose width stays 0.
    EXPECT_EQ(manager->GetImageForWhiteBalance(&node, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull,
                                               &untouched, Enums::ImageTypeLeftEye, false),
              0u);
    untouched.GetWidth(&w);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(manager->GetImageForWhiteBalance(nullptr, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull,
                                               &image, Enums::ImageTypeLeftEye, false),
              2u);

    // The renderer's form samples the frame's topmost clip at half size, 16 bits a channel.
    auto playlist = clipPlaylist(clip.path, 96, 64);
    EXPECT_EQ(renderer.GetImageForWhiteBalance(0, &image, Enums::ImageTypeLeftEye, false), 5u) << "no playlist";
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    QBMediaPlayerImage deep;
    ASSERT_EQ(renderer.GetImageForWhiteBalance(1, &deep, Enums::ImageTypeLeftEye, false), 0u);
    unsigned dh = 0;
    Enums::BitDepth depth{};
    deep.GetWidth(&w);
    deep.GetHeight(&dh);
    deep.GetBitDepth(&depth);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(dh, 32u);
    EXPECT_EQ(depth, Enums::BitDepth16);
}

// Follows one pooled record through use, return and reuse. The first GUID stored for an eye stays:
// a second one is refused with 5, and an image type outside the known ones with 2.
TEST(ClipImport, PoolLendsPipelineRecordsThatKeepTheirFirstGUIDPerEye)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerSampleBuffer* buffer = nullptr;
    ASSERT_EQ(renderer.SampleBufferPool()->AcquireAvailableSampleBuffer(&buffer), 0u);
    // The pool hands out the base type. The cast gives null if the renderer's pool holds any other
    // kind of buffer.
    auto* record = dynamic_cast<QBMediaPlayerSampleBufferAsyncPipeline*>(buffer);
    ASSERT_NE(record, nullptr);
    const QBMediaPlayerCrossPlatformGUID first, second;
    EXPECT_EQ(record->SetMapEntry(Enums::ImageTypeLeftEye, first), 0u);
    EXPECT_EQ(record->SetMapEntry(Enums::ImageTypeLeftEye, second), 5u);
    EXPECT_EQ(record->SetMapEntry(Enums::ImageTypes(32), second), 2u);
    QBMediaPlayerSampleBufferAsyncPipeline::ImageMap map;
    ASSERT_EQ(record->GetMap(&map), 0u);
    EXPECT_EQ(map.at(Enums::ImageTypeLeftEye), first);
    QBMediaPlayerSampleBufferAsyncPipeline::ImageDescriptionHandle description = nullptr;
    EXPECT_EQ(record->GetImageDescriptionHandle(&description), 3u);
    const std::vector<std::uint8_t> desc{1, 2, 3};
    ASSERT_EQ(record->SetImageDescriptionHandle(&desc), 0u);
    ASSERT_EQ(record->GetImageDescriptionHandle(&description), 0u);
    EXPECT_EQ(*description, desc);
    // The getter gave the caller a vector of its own, separate from the local desc, and the caller
    // has to delete it.
    delete description;
    // Quarter differs from the Half expected after the return, so the later check can tell a reset
    // value from a leftover one.
    record->SetResolution(Enums::ResolutionQuarter);
    // Given back, the record is cleared for its next user.
    ASSERT_EQ(renderer.SampleBufferPool()->ReleaseSampleBuffer(record), 0u);
    buffer = nullptr;
    ASSERT_EQ(renderer.SampleBufferPool()->AcquireAvailableSampleBuffer(&buffer), 0u);
    // Getting the very same record back matters: a fresh one would pass the checks below without
    // proving that the return cleared anything.
    EXPECT_EQ(buffer, record);
    Enums::Resolution resolution{};
    record->GetResolution(&resolution);
    EXPECT_EQ(resolution, Enums::ResolutionHalf);
    EXPECT_EQ(record->GetMap(&map), 5u);
    EXPECT_EQ(record->GetImageDescriptionHandle(&description), 3u);
    renderer.SampleBufferPool()->ReleaseSampleBuffer(buffer);
}

// The rendered picture is compared with a direct half-size import of the same frame. A full decode
// reduced by the renderer would have the same 48x32 size, so the size alone would not tell the two
// apart, but the bytes would.
TEST(ClipImport, AReducedRenderAsksTheCodecForTheSmallerPicture)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const Clip clip = makeClip(dir, "small.mov", 96, 64, 3, false, true);
    auto playlist = clipPlaylist(clip.path, 96, 64);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(Enums::ResolutionHalf), 0u);
    QBMediaPlayerImageSet set;
    ASSERT_EQ(renderer.GetImageSetSync(2, &set), 0u);
    unsigned w = 0, h = 0;
    QBMediaPlayerImage* main = nullptr;
    set.GetImage(Enums::ImageTypeLeftEye, &main);
    ASSERT_NE(main, nullptr);
    const Bytes frame = tight(main, &w, &h);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 32u);
    renderer.ReleaseImages(&set);
    // The codec's own half-size picture, not a full decode scaled down afterwards.
    SyncImport half(&renderer, clip.path, QBMediaPlayerCrossPlatformGUID(), 2, Enums::ResolutionHalf, false);
    ASSERT_EQ(half.status, 0u);
    EXPECT_EQ(frame, tight(half.node->leftEyeImage));
    renderer.ReleaseImages(&half.info);
}

TEST(ClipImport, ATrimmedClipStartsAtThePictureOfItsInPoint)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "steps.mov").string();
    ASSERT_TRUE(writeStepsMovie(path, kStepFrames));
    constexpr unsigned kFrames = kStepFrames, kW = kStepW, kH = kStepH;
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    ASSERT_EQ(info.numFrames, kFrames);

    // The second frame, one in the middle and the last of the 13. With 12 only one frame remains,
    // so the first and the last playlist frame are the same.
    for (unsigned in : {1u, 6u, 12u}) {
        SCOPED_TRACE("in point " + std::to_string(in));
        std::unique_ptr<Standard> playlist(Standard::Create(kW, kH, 1, 25, 48000, 1.0));
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
        ASSERT_NE(video, nullptr);
        // The in point is set before the entry goes into the playlist, so the playlist receives it
        // already trimmed.
        ASSERT_EQ(video->SetFrameIndexPointIn(in), 0u);
        ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
        unsigned total = 0;
        ASSERT_EQ(playlist->GetTotalNumPlayableFrames(&total), 0u);
        // Zero frames would make the unsigned total - 1 below wrap round to a huge index.
        ASSERT_GE(total, 1u);
        Renderer renderer(Renderer::RenderQualityBilinear);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        for (unsigned k : {0u, total - 1}) {
            QBMediaPlayerImageSet set;
            ASSERT_EQ(renderer.GetImageSetSync(k, &set), 0u) << "playlist frame " << k;
            // Playlist frame k must show step in + k: with in point 6, frame 0 shows step 6. As
            // the steps end at 12, a total that ignored the trimming would fail at its last frame.
            EXPECT_EQ(pictureOf(mainImage(&set)), int(in + k)) << "playlist frame " << k;
            renderer.ReleaseImages(&set);
        }
    }
}

// Requests are accepted only between StartUpAsync and ShutDownAsync, and a second start answers
// 18. None of the lists here holds a request that could be queued, so the answers depend on the
// checks alone and not on any import.
TEST(ClipImport, ManagerQueuesTheRequestsOfOneFrameOnce)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerImporterManager* manager = renderer.ImporterManager();
    using Request = QBMediaPlayerRendererVisualImporter::ImportRequest;
    EXPECT_EQ(manager->QueueImportRequests({Request()}), QBMediaPlayerStatus::WorkerNotRunning);
    ASSERT_EQ(manager->StartUpAsync(), 0u);
    EXPECT_EQ(manager->StartUpAsync(), 18u);
    Request a, b, c;
    a.playListFrameIndex = b.playListFrameIndex = 10;
    c.playListFrameIndex = 11;
    // a and b now share both frame and GUID, so the repeated GUID is the only reason for refusing
    // the pair.
    b.importGUID = a.importGUID;
    EXPECT_EQ(manager->QueueImportRequests({}), 0u);
    EXPECT_EQ(manager->QueueImportRequests({a, b}), 5u) << "a request GUID is queued once";
    EXPECT_EQ(manager->QueueImportRequests({c, Request()}), 2u) << "requests of one frame only";
    // Both GUIDs belong to requests that were refused above. Cancelling something that is not
    // queued still answers 0.
    EXPECT_EQ(manager->Cancel({a.importGUID.Get(), c.importGUID.Get()}), 0u);
    EXPECT_EQ(manager->ShutDownAsync(false), 0u);
    EXPECT_EQ(manager->QueueImportRequests({c}), QBMediaPlayerStatus::WorkerNotRunning);
}
