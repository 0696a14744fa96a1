// The H.264 encode stage between a feeding and a collecting process, its movies judged by
// ffprobe and ffmpeg; the frame information records; the multiview split.
#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "libs/movie/FramePackingSEI.h"
#include "libs/movie/testing/TestTools.h"
#include "libs/movieio/MovieWriter32.h"
#include "libs/movieio/testing/Probe.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/FrameInformation.h"
#include "libs/transcode/H264Encode.h"
#include "libs/transcode/MVCSplit.h"

namespace {

using namespace qb::runtime;
using namespace qb::transcode;
using qb::runtime::test::TestProc;

// Drives the H.264 stages between pipes and judges what comes out. Each encoder test lets ffmpeg
// generate one run of pictures, cuts it into frames, and has one process feed them to the stage
// while another collects messages until kPipeEnd. The collected frames are checked in memory first
// and, in two tests, written to a movie that ffmpeg reads back. The messages own the frames, so
// the pointers taken from them hold only while the message vector lives. The frame number and
// information record tests call the classes directly, without a pipe, and the split test builds
// its own three channels.
struct Source {
    int width = 160, height = 96, frames = 40;
    std::uint32_t scale = 30000, duration = 1001;
    std::vector<std::uint8_t> pixels;  // "2vuy", frame after frame
    // Four bytes hold two pixels, so an odd width is rounded up to a whole pair: 160 x 96 gives 80
    // * 4 * 96 = 30720 bytes, and a width of 161 would need 81 pairs for each row.
    std::size_t frameBytes() const { return std::size_t(width + 1) / 2 * 4 * height; }
};

// ffmpeg's moving test pattern as "2vuy".
Source pattern(const qbtest::ScratchDir& dir, Source s) {
    const std::string path = dir.file("source.uyvy");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(s.width) + "x" +
                    std::to_string(s.height) + ":rate=30 -frames:v " + std::to_string(s.frames) +
                    " -pix_fmt uyvy422 -f rawvideo '" + path + "'",
                &rc);
    // The settings came in by value, so the caller's Source stays as it was and the returned one
    // carries the pixels, all frames back to back.
    s.pixels = qbtest::readBytes(path);
    return s;
}

// Cuts picture n, counted from 0, out of the source. The pixels must be loaded and n must be below
// s.frames, because the slice is taken without a range check.
std::unique_ptr<videoFrame> frameOf(const Source& s, int n) {
    tVFInfo info;
    info.width = std::uint32_t(s.width);
    info.height = std::uint32_t(s.height);
    info.trackWidth = info.width;
    info.timeScale = s.scale;
    info.frameDuration = s.duration;
    info.metadata = qb::Dictionary{{"clip", "A001"}};
    auto f = std::make_unique<videoFrame>(info);
    // Numbers go in from 1, while the tests expect the encoder's own numbers from 0, so a number
    // copied straight through would fail them.
    f->setFrameNumber(std::uint32_t(n + 1));
    // Completion is in thousandths: of 40 frames the first gets 1000 * 1 / 40 = 25 and the last
    // exactly 1000.
    f->setCompletion(std::uint32_t(1000 * (n + 1) / s.frames));
    const auto* at = &s.pixels[s.frameBytes() * n];
    // The slice is copied into a vector of its own, so the frame does not point into the source's
    // pixels.
    f->addFieldNoCopy(std::vector<std::uint8_t>(at, at + s.frameBytes()), k2vuy);
    return f;
}

// Runs the stage over the frames `feed` writes after an init message with `init`; collects
// every message it writes until the end of pipe.
std::vector<PipeMessagePtr> runEncoder(const qb::Value& init, const std::function<void(TestProc&, PipeOut)>& feed) {
    // Declared before the stage and the processes that use them, the channels are destroyed after
    // them.
    PipeChannel in, out;
    H264Encode stage(qb::Dictionary{}, in.reader(), out.writer());
    std::vector<PipeMessagePtr> collected;
    TestProc feeder([&](TestProc& self) {
        in.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(init)), self);
        feed(self, in.writer());
    });
    TestProc collector([&](TestProc& self) {
        for (;;) {
            // The message is stored before its tag is tested, so kPipeEnd itself is part of the
            // result and the tests can check that it came last.
            collected.push_back(out.reader().read(self));
            if (collected.back()->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    stage.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    collector.SpawnProcess(barrier);
    // Nothing locks the collected vector: the collector alone fills it, and it may be read only
    // after this sync.
    barrier.BarrierSync(nullptr);
    return collected;
}

// Picks out the video frames in order of arrival and passes over messages whose payload is
// something else. The pointers are borrowed, so the messages must outlive them.
std::vector<const videoFrame*> framesOf(const std::vector<PipeMessagePtr>& messages) {
    std::vector<const videoFrame*> frames;
    for (const auto& m : messages)
        if (const videoFrame* f = m->payload().get<videoFrame>()) frames.push_back(f);
    return frames;
}

// Folds a run of equal tags into one, so init, 40 frames and two ends become four entries. A frame
// arriving after the end of video would still show, as an extra entry.
std::vector<PipeMessageTag> tagsOf(const std::vector<PipeMessagePtr>& messages) {
    std::vector<PipeMessageTag> tags;
    for (const auto& m : messages)
        if (tags.empty() || tags.back() != m->messageTag()) tags.push_back(m->messageTag());
    return tags;
}

// Writes the encoded frames as the movie writer stage does with "avc1" frames.
bool writeMovie(const std::string& path, const std::vector<const videoFrame*>& frames) {
    // There must be at least one frame; the callers assert the count first. Size, time scale and
    // duration of the whole movie are taken from this one, so the others have to agree with it.
    const videoFrame& first = *frames.front();
    const QBQT_TimeCodeID zero{};
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTV32FileCreate(&writer, path.c_str(), first.width(), first.height(), first.timeScale(), first.frameDuration(),
                        kQBQTFormatH264, 1, first.width(), 1, 1, 48000.0, kQTVAudioFlagSignedInteger,
                        fourCC("lpcm"), 2, 16, &zero, 0) != kQTVSuccess)
        return false;
    // After the first failed sample the && skips the remaining writes, but the loop still runs out
    // and the writer is closed.
    bool ok = true;
    for (const videoFrame* f : frames)
        ok = ok && QTV32WriteH264Sample(writer, f->getImage(), std::uint32_t(f->dataSize()),
                                        f->imageDescription().data(), f->mediaFlags(), f->mediaOffset()) == kQTVSuccess;
    // The close stands to the left of ok, so it happens even when a sample has failed.
    return QTV32FileClose(writer) == kQTVSuccess && ok;
}

// Sends the body and both end messages. The init message is not among them, because runEncoder has
// already written it.
void feedAll(const Source& s, TestProc& self, PipeOut in) {
    for (int n = 0; n < s.frames; ++n) in.write(PipeMessage::make(kPipeFrame, PipePayload(frameOf(s, n))), self);
    in.write(PipeMessage::make(kPipeEndVideo), self);
    in.write(PipeMessage::make(kPipeEnd), self);
}

TEST(H264Encode, MoviesOfItsFramesPlayInFfmpeg) {
    qbtest::ScratchDir dir;
    const Source s = pattern(dir, Source{});
    // A missing or short ffmpeg output stops the test here, before frameOf could index past the
    // pixels: 30720 * 40 = 1228800 bytes are needed.
    ASSERT_EQ(s.pixels.size(), s.frameBytes() * s.frames);
    const auto messages = runEncoder(qb::Dictionary{}, [&](TestProc& self, PipeOut in) { feedAll(s, self, in); });
    EXPECT_EQ(tagsOf(messages), (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeEndVideo, kPipeEnd}));
    const auto frames = framesOf(messages);
    ASSERT_EQ(frames.size(), std::size_t(s.frames));

    // Reordered frames do not arrive in display order, so the numbers go into a set: 40 different
    // values with 39 as the largest can only be 0 to 39.
    std::set<std::uint32_t> numbers;
    std::vector<std::uint32_t> keyNumbers;
    std::uint32_t lastCompletion = 0;
    for (const videoFrame* f : frames) {
        EXPECT_EQ(f->getFrameFormat(), fourCC("avc1"));
        EXPECT_EQ(f->timeScale(), 30000u);
        EXPECT_EQ(f->frameDuration(), 1001u);
        // The time must follow from the number alone, so frame 39 is shown at 39 * 1001 = 39039.
        EXPECT_EQ(f->displayTime(), std::int64_t(f->getFrameNumber()) * 1001);
        EXPECT_FALSE(f->imageDescription().empty());
        EXPECT_EQ(f->metadata(), (qb::Value(qb::Dictionary{{"clip", "A001"}})));
        numbers.insert(f->getFrameNumber());
        // The flag marks frames that are not sync points, so a key frame is one without it.
        if (!(f->mediaFlags() & kQTV32SampleNotSync)) keyNumbers.push_back(f->getFrameNumber());
        // The largest value is kept, not the latest, since the last frame to arrive need not be
        // the last one shown.
        lastCompletion = std::max(lastCompletion, f->completed());
    }
    EXPECT_EQ(numbers.size(), std::size_t(s.frames));
    EXPECT_EQ(*numbers.rbegin(), std::uint32_t(s.frames - 1));
    // A key frame every 15 frames is one about each half second at 30000 / 1001.
    EXPECT_EQ(keyNumbers, (std::vector<std::uint32_t>{0, 15, 30}));
    EXPECT_EQ(lastCompletion, 1000u);  // progress rides through the encoder

    const std::string movie = dir.file("out.mov");
    ASSERT_TRUE(writeMovie(movie, frames));
    std::string errors;
    EXPECT_TRUE(qbtest::decodesCleanly(movie, &errors)) << errors;
    const auto packets = qbtest::probe(movie, "-select_streams v -show_packets");
    std::set<std::int64_t> pts;
    std::int64_t lastDts = INT64_MIN;
    int keys = 0, reordered = 0;
    for (const auto& p : packets["packets"]) {
        // A packet without a pts reads as -1 and so fails the check below that the smallest is 0.
        const std::int64_t t = p.value("pts", std::int64_t(-1)), d = p.value("dts", std::int64_t(-1));
        pts.insert(t);
        // Decode times must rise strictly in file order, and a picture can't be shown before it is
        // decoded.
        EXPECT_GT(d, lastDts);
        EXPECT_LE(d, t);
        reordered += t != d;
        lastDts = d;
        keys += p.value("flags", "").find('K') != std::string::npos;
    }
    EXPECT_EQ(pts.size(), std::size_t(s.frames));
    EXPECT_EQ(*pts.begin(), 0);
    EXPECT_EQ(*pts.rbegin(), std::int64_t(s.frames - 1) * 1001);
    // The movie's own sync marks must agree with the three key frames found through the media
    // flags above.
    EXPECT_EQ(keys, 3);
    EXPECT_GT(reordered, 0) << "no composition offsets (B-frames)";

    const std::string raw = dir.file("source.uyvy");
    // Both inputs are renumbered by frame count on a common time base, so picture i is compared
    // with picture i whatever times the files hold. The result is printed to stderr, hence the
    // redirection.
    const std::string psnr = qbtest::run(
        "ffmpeg -nostdin -v info -f rawvideo -pix_fmt uyvy422 -s 160x96 -i '" + raw + "' -i '" + movie +
        "' -lavfi '[0:v]settb=1/30,setpts=N[a];[1:v]settb=1/30,setpts=N[b];[a][b]psnr' -f null - 2>&1");
    const std::size_t at = psnr.find("average:");
    ASSERT_NE(at, std::string::npos) << psnr;
    // The 8 is the length of "average:"; atof then reads the number and stops at the blank after
    // it.
    EXPECT_GT(std::atof(psnr.c_str() + at + 8), 30.0) << psnr.substr(at);
}

TEST(H264Encode, SideBySideFramesCarryTheFramePackingMessage) {
    qbtest::ScratchDir dir;
    Source s;
    s.width = 128, s.height = 48, s.frames = 6;
    s = pattern(dir, s);
    const auto messages = runEncoder(qb::Dictionary{{kAppendFramePacking, 1}},
                                     [&](TestProc& self, PipeOut in) { feedAll(s, self, in); });
    const auto frames = framesOf(messages);
    ASSERT_EQ(frames.size(), std::size_t(s.frames));
    std::uint8_t prefix[kFramePackingPrefixSize];
    FramePackingPrefix(prefix);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0x0D, 0x06, 0x2D, 0x08, 0x81, 0x81,
                                                0, 0, 3, 0,    1,    0,    0,    0x80};
    // The prefix is pinned in size and content first, so the loop below can compare the frames
    // with the constant.
    ASSERT_EQ(std::vector<std::uint8_t>(prefix, prefix + sizeof prefix), expected);
    // The prefix must open every frame's data, not just that of the key frames.
    for (const videoFrame* f : frames)
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f->getImage()));

    const std::string movie = dir.file("stereo.mov");
    ASSERT_TRUE(writeMovie(movie, frames));
    const std::string shown = qbtest::run("ffmpeg -nostdin -v info -i '" + movie + "' -vf showinfo -f null - 2>&1");
    std::size_t sideBySide = 0;
    // Each hit is found in the loop condition, and ++at steps past its first letter so that the
    // next search doesn't find it again.
    for (std::size_t at = 0; (at = shown.find("stereoscopic information: type - side by side", at)) != std::string::npos; ++at)
        ++sideBySide;
    EXPECT_EQ(sideBySide, std::size_t(s.frames));
}

// 59.94 at time scale 90000 comes out at 60000 / 1001 with whole-frame display times.
TEST(H264Encode, RestatesNtscRatesAt90000) {
    qbtest::ScratchDir dir;
    Source s;
    // 60000 / 1001 would need 1501.5 ticks at 90000, so the source can only state a rounded 1502.
    s.width = 64, s.height = 32, s.frames = 8, s.scale = 90000, s.duration = 1502;
    s = pattern(dir, s);
    const auto messages = runEncoder(qb::Dictionary{}, [&](TestProc& self, PipeOut in) { feedAll(s, self, in); });
    const auto frames = framesOf(messages);
    ASSERT_EQ(frames.size(), 8u);
    std::set<std::uint32_t> numbers;
    for (const videoFrame* f : frames) {
        EXPECT_EQ(f->timeScale(), 60000u);
        EXPECT_EQ(f->frameDuration(), 1001u);
        // Scaling alone would miss the grid: 1502 ticks become 1001.33 at 60000, so times have to
        // be rounded to whole frames.
        EXPECT_EQ(f->displayTime() % 1001, 0);
        numbers.insert(f->getFrameNumber());
    }
    // Eight numbers without a gap show that the rounding neither repeats nor skips a frame.
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Frames it cannot encode are dropped and said so once; a stop before the end of the stream
// still sends what the encoder holds, then ends the stream and the pipe.
TEST(H264Encode, BadFramesAndEarlyStops) {
    qbtest::ScratchDir dir;
    Source s;
    s.width = 64, s.height = 32, s.frames = 10;
    s = pattern(dir, s);
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // Lines can be logged from the stage's process while the test thread waits, so the vector they
    // go to is guarded by a mutex.
    const RuntimeLogSink previous = setRuntimeLogSink([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    });

    // A zero frame duration: no session, no division by it.
    Source zero = s;
    zero.duration = 0;
    auto messages = runEncoder(qb::Dictionary{}, [&](TestProc& self, PipeOut in) { feedAll(zero, self, in); });
    EXPECT_TRUE(framesOf(messages).empty());
    // With no frame encoded, the init and both end messages still have to pass, or the next stage
    // would wait for an end that never comes.
    EXPECT_EQ(tagsOf(messages), (std::vector<PipeMessageTag>{kPipeInit, kPipeEndVideo, kPipeEnd}));

    // A frame of another size in the middle is dropped; stopped without an end of stream.
    messages = runEncoder(qb::Dictionary{}, [&](TestProc& self, PipeOut in) {
        for (int n = 0; n < s.frames; ++n) {
            // The odd frame goes in ahead of frame 4, which is still sent after it: eleven frames
            // enter and ten must come out.
            if (n == 4) {
                tVFInfo info;
                info.width = 32, info.height = 32, info.timeScale = 30000, info.frameDuration = 1001;
                auto odd = std::make_unique<videoFrame>(info);
                odd->blackFrameof(k2vuy);
                in.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(odd))), self);
            }
            in.write(PipeMessage::make(kPipeFrame, PipePayload(frameOf(s, n))), self);
        }
        // No kPipeEndVideo is written here, yet one is expected below, so the stage has to supply
        // it.
        in.write(PipeMessage::make(kPipeEnd), self);
    });
    // The old sink returns before the expectations, so no later line is written to locals that are
    // about to go.
    setRuntimeLogSink(previous);
    EXPECT_EQ(framesOf(messages).size(), std::size_t(s.frames));
    EXPECT_EQ(tagsOf(messages), (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeEndVideo, kPipeEnd}));
    std::lock_guard lock(linesMutex);
    int drops = 0;
    for (const auto& l : lines) drops += l.find("H264Encoder drops frames") != std::string::npos;
    // Ten frames are dropped in the first stream and one in the second, but each stream has a
    // stage of its own that says so a single time.
    EXPECT_EQ(drops, 2);  // once for each stream
}

TEST(H264Encode, FrameNumbersFromDisplayTimes) {
    // Times are rounded to the nearest frame: 1500 / 1001 is 1.4985 and gives 1, while 2001 / 1001
    // is 1.999 and gives 2. A zero duration and a negative time both give 0.
    const struct {
        std::int64_t time;
        std::uint32_t duration, number;
    } cases[] = {{0, 1001, 0},    {1001, 1001, 1}, {2001, 1001, 2}, {2002, 1001, 2},
                 {1500, 1001, 1}, {1000, 1001, 1}, {5, 0, 0},       {-1001, 1001, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(H264Encode::frameNumberFor(c.time, c.duration), c.number) << c.time << " / " << c.duration;
}

TEST(FrameInformation, EncodeAndDecodeRecords) {
    tVFInfo info;
    info.timeScale = 90000, info.frameDuration = 1502, info.width = 1280, info.height = 720;
    videoFrame f(info);
    // 4505 ticks at 90000 are 3003.33 at 60000, which goes to the nearest whole frame: 3 * 1001 =
    // 3003.
    f.setDisplayTime(4505);
    const ICMEncodeInformation encode(f, nullptr);
    EXPECT_EQ(encode.scale, 60000u);
    EXPECT_EQ(encode.duration, 1001u);
    EXPECT_EQ(encode.displayTime, 3003);
    const qb::Value dictionary = encode.encodeInformation();
    EXPECT_EQ(*dictionary.find("width"), qb::Value(1280u));
    EXPECT_EQ(*dictionary.find("displayTime"), qb::Value(3003LL));

    // The record time is number - 1 frames plus the frame's display time rounded to whole frames.
    // At 90000 the scale doubles, so that 1501.5 ticks become a whole 3003: in the second row 4505
    // ticks are three frames, 9009. Other rates keep their scale, so number 5 at 30000 / 1001
    // gives 4 * 1001 = 4004.
    const struct {
        std::uint32_t scale, duration, number;
        std::int64_t time;
        std::uint32_t recordScale;
        std::int64_t recordTime;
    } cases[] = {
        {90000, 1502, 3, 1502, 180000, 9009},  // 2 × 3003 + 3003
        {90000, 1501, 1, 4505, 180000, 9009},
        {90000, 1501, 0, 0, 180000, 0},        // unnumbered: no wrap to four billion frames
        {30000, 1001, 0, 0, 30000, 0},
        {30000, 1001, 5, 0, 30000, 4004},
        {25, 1, 2, 0, 25, 1},
    };
    for (const auto& c : cases) {
        tVFInfo i;
        i.timeScale = c.scale, i.frameDuration = c.duration;
        videoFrame compressed(i);
        compressed.setFrameNumber(c.number);
        compressed.setDisplayTime(c.time);
        const ICMDecodeInformation decode(compressed);
        EXPECT_EQ(decode.scale, c.recordScale);
        EXPECT_EQ(decode.displayTime(), c.recordTime) << c.number << " at " << c.time;
        // std::int64_t is long on some platforms and long long on others; the cast settles which
        // type the value is built from.
        EXPECT_EQ(*decode.decodeInformation().find("displayTime"), qb::Value(static_cast<long long>(c.recordTime)));
    }
}

TEST(MVCSplit, SecondViewFramesGoRight) {
    for (const bool withSecondView : {true, false}) {
        PipeChannel in, left, right;
        MVCSplit split(qb::Dictionary{}, in.reader(), left.writer(), right.writer());
        std::vector<std::pair<PipeMessageTag, bool>> leftGot, rightGot;  // tag, second view
        // Builds the body of a collecting process. It holds references to the channel and the
        // vector, so both have to outlive the process.
        auto collect = [](PipeChannel& c, std::vector<std::pair<PipeMessageTag, bool>>& got) {
            return [&c, &got](TestProc& self) {
                for (;;) {
                    PipeMessagePtr m = c.reader().read(self);
                    const videoFrame* f = m->payload().get<videoFrame>();
                    // A message without a frame counts as false here, so control messages look the
                    // same on both sides.
                    got.emplace_back(m->messageTag(), f && f->MVCSecondStream());
                    if (m->messageTag() == kPipeEnd) return;
                }
            };
        };
        TestProc l(collect(left, leftGot)), r(collect(right, rightGot));
        TestProc feeder([&](TestProc& self) {
            in.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(qb::Value(qb::Dictionary{}))), self);
            for (int n = 0; n < 4; ++n) {
                auto f = std::make_unique<videoFrame>();
                // Frames 1 and 3 belong to the second view; in the other round none does.
                f->setMVCSecondStream(withSecondView && n % 2 == 1);
                in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(std::move(f))), self);
            }
            in.writer().write(PipeMessage::make(kPipeEndAudio), self);  // not a video-stream message: dropped
            in.writer().write(PipeMessage::make(kPipeEndVideo), self);
            in.writer().write(PipeMessage::make(kPipeEnd), self);
        });
        Barrier barrier(1);
        split.SpawnProcess(barrier);
        l.SpawnProcess(barrier);
        r.SpawnProcess(barrier);
        feeder.SpawnProcess(barrier);
        barrier.BarrierSync(nullptr);

        using P = std::pair<PipeMessageTag, bool>;
        const std::vector<P> control = {{kPipeInit, false}, {kPipeEndVideo, false}, {kPipeEnd, false}};
        if (withSecondView) {
            EXPECT_EQ(leftGot, (std::vector<P>{{kPipeInit, false}, {kPipeFrame, false}, {kPipeFrame, false},
                                               {kPipeEndVideo, false}, {kPipeEnd, false}}));
            EXPECT_EQ(rightGot, (std::vector<P>{{kPipeInit, false}, {kPipeFrame, true}, {kPipeFrame, true},
                                                {kPipeEndVideo, false}, {kPipeEnd, false}}));
        } else {
            // Init, four frames and two ends make seven messages, all on the left.
            EXPECT_EQ(leftGot.size(), 7u);
            // The right side gets its control messages even without a second view; its reader
            // would otherwise never end.
            EXPECT_EQ(rightGot, control);
        }
    }
}

}  // namespace
