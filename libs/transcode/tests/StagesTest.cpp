// The stages of the re-encode path, each on its own: the movie source, the encode stage and
// the movie writer's helpers.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "libs/movieio/MovieWriter64.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/transcode/CapturePQTWrite.h"
#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/PipeQBDecode.h"
#include "libs/transcode/QBMovieSource.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;
using namespace qb::runtime;
using qb::runtime::test::TestProc;

TEST(MovieSourceTimeCode, RestampsAtEveryBaseWithDropFrameAndWraps) {
    // A case without a base takes it from scale and duration: 50/1 counts in 50s, so 51 frames
    // from zero give 00:00:01:01, and 30000/1001 counts in 30s.
    struct Case {
        const char* start;
        std::optional<std::int64_t> base;
        bool drop;
        std::uint32_t scale, duration;
        std::int64_t offset;
        const char* expected;
    };
    // In the first row 30 frames at base 25 are one second and five frames. Drop frame skips
    // numbers 00 and 01 at minute 1, so 00:00:59:29 is followed by 00:01:00:02, but skips nothing
    // at minutes divisible by ten, such as 01:00:00:00. A start that does not parse counts as
    // frame 1: "garbage" with offset 0 gives :01, and the one with ';' and offset 1 gives :02.
    const Case cases[] = {
        {"01:00:00:00", 25, false, 25, 1, 30, "01:00:01:05"},
        {"00:59:59:29", std::nullopt, true, 30000, 1001, 1, "01:00:00:00"},
        {"00:00:59:29", 30, true, 30000, 1001, 1, "00:01:00:02"},
        // At 60 frames drop frame skips four numbers a minute, not two.
        {"00:00:59:59", 60, true, 60000, 1001, 1, "00:01:00:04"},
        {"00:09:59:59", 60, true, 60000, 1001, 1, "00:10:00:00"},
        {"23:59:59:24", 25, false, 25, 1, 1, "00:00:00:00"},
        {"23:59:59;29", std::nullopt, true, 30000, 1001, 1, "00:00:00:02"},  // not four ':' fields
        {"garbage", std::nullopt, false, 24, 1, 0, "00:00:00:01"},
        {"00:00:00:00", std::nullopt, false, 50, 1, 51, "00:00:01:01"},
        // Drop frame needs a base of 30 or 60: at 25 the count is plain.
        {"00:00:59:24", 25, true, 25, 1, 1, "00:01:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movieSourceTimeCode(c.start, c.base, c.drop, c.scale, c.duration, c.offset), c.expected)
            << c.start << " +" << c.offset;
}

// Drives a movie source with init, start and (after the end of the video) stop, collecting
// what it sends.
struct SourceRun {
    std::vector<std::shared_ptr<videoFrame>> frames;
    std::vector<std::shared_ptr<audioFrame>> audio;
    std::vector<PipeMessageTag> videoTags, audioTags;

    // The whole run happens inside the constructor, so the vectors are complete as soon as the
    // object exists and tests can read them directly.
    SourceRun(const qb::Value& parameters) {
        PipeChannel command, video, audioChannel;
        QBMovieSource source(parameters, command.reader(), video.writer(), audioChannel.writer());
        TestProc videoReader([&](TestProc& self) {
            command.writer().write(PipeMessage::make(kPipeInit), self);
            // The source is started only once its kPipeInit has come back on the video channel,
            // and commanded keeps that start to a single one.
            for (bool commanded = false;;) {
                PipeMessagePtr m = video.reader().read(self);
                videoTags.push_back(m->messageTag());
                if (auto f = m->payload().share<videoFrame>()) frames.push_back(f);
                if (m->messageTag() == kPipeInit && !commanded) {
                    command.writer().write(PipeMessage::make(kPipeFrame), self);
                    commanded = true;
                }
                // The stop waits for kPipeEndVideo so that it cannot cut the range short. A source
                // that never sent that tag would never be stopped, and the run would hang.
                if (m->messageTag() == kPipeEndVideo) command.writer().write(PipeMessage::make(kPipeEnd), self);
                if (m->messageTag() == kPipeEnd) return;
            }
        });
        // Audio is drained by a process of its own, so that a source waiting to write on one
        // channel is not held up by a reader waiting on the other.
        TestProc audioReader([&](TestProc& self) {
            for (;;) {
                PipeMessagePtr m = audioChannel.reader().read(self);
                audioTags.push_back(m->messageTag());
                if (auto a = m->payload().share<audioFrame>()) audio.push_back(a);
                if (m->messageTag() == kPipeEnd) return;
            }
        });
        Barrier barrier(1);
        source.SpawnProcess(barrier);
        videoReader.SpawnProcess(barrier);
        audioReader.SpawnProcess(barrier);
        barrier.BarrierSync(nullptr);
    }
};

class MovieSourceTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;
    qbtest::SourceMovie m;
    std::string path;

    void SetUp() override {
        m.width = 32;
        m.height = 16;
        m.frames = 10;
        path = dir.file("s.mov");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a movie
        // that was not written. Its frames are numbered 0 to 9.
        ASSERT_TRUE(qbtest::makeSourceMovie(path, m));
    }
};

TEST_F(MovieSourceTest, SendsTheWholeMovieWithoutAnInPointAndTheRangeWithOne) {
    SourceRun whole(qb::Dictionary{{kSourceFilePath, path}});
    ASSERT_EQ(whole.frames.size(), std::size_t(m.frames));
    // completed() runs from 0 at the first frame of a range to 1000 at its last.
    EXPECT_EQ(whole.frames.front()->completed(), 0u);
    EXPECT_EQ(whole.frames.back()->completed(), 1000u);
    EXPECT_EQ(whole.frames[3]->getFrameNumber(), 3u);
    EXPECT_EQ(whole.videoTags.back(), kPipeEnd);
    EXPECT_TRUE(whole.audio.empty());  // audio only when asked for

    // In point 5 with a handle of 10 starts at frame 0; the out point ends the range.
    SourceRun range(qb::Dictionary{{kSourceFilePath, path}, {kInPointFrameNumber, 5}, {kInHandleSize, 10},
                                   {kOutPointFrameNumber, 3}});
    // The start is 5 - 10, held at 0, and the out point is included: frames 0, 1, 2 and 3.
    EXPECT_EQ(range.frames.size(), 4u);
    // A range of one frame is complete with that frame (no division by an empty range).
    SourceRun one(qb::Dictionary{{kSourceFilePath, path}, {kInPointFrameNumber, 4}, {kOutPointFrameNumber, 4}});
    ASSERT_EQ(one.frames.size(), 1u);
    // With a single frame, first and last are the same; the value for the last one wins.
    EXPECT_EQ(one.frames[0]->completed(), 1000u);
    EXPECT_EQ(one.frames[0]->getFrameNumber(), 4u);
    // An out point past the movie stops at its last frame.
    SourceRun past(qb::Dictionary{{kSourceFilePath, path}, {kInPointFrameNumber, 8}, {kOutPointFrameNumber, 50}});
    // The movie ends at frame 9, so only frames 8 and 9 are sent.
    EXPECT_EQ(past.frames.size(), 2u);
}

TEST_F(MovieSourceTest, AnUnreadableMovieStillEndsItsStreams) {
    auto outcome = std::make_shared<ConversionOutcome>();
    SourceRun run(qb::Dictionary{{kSourceFilePath, dir.file("missing.mov")}});
    EXPECT_TRUE(run.frames.empty());
    // Both channels still carry init, their own end of stream and end of pipe. SourceRun depends
    // on this: without kPipeEndVideo it would not send the stop, and without kPipeEnd neither
    // reader would return.
    EXPECT_EQ(run.videoTags, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndVideo, kPipeEnd}));
    EXPECT_EQ(run.audioTags, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndAudio, kPipeEnd}));
}

// Two mono tracks of different lengths joined into stereo: only the samples both hold.
TEST(MovieSourceAudio, JoinsTracksOfDifferentLengthsWithoutReadingPastTheShorter) {
    qbtest::ScratchDir dir;
    const std::string path = dir.file("two.mov");
    CQuickTimeVideoWriter* w = nullptr;
    ASSERT_EQ(QTVFileCreate(&w, path.c_str(), 32, 16, 25, 1, kQBQTFormatQBHD, 1, 32, 1, 1, 48000, 4, fourCC("sowt"), 1,
                            16, nullptr, 2),
              kQTVSuccess);
    // This second movie is made only for its encoded pictures: makeSourceMovie leaves them in
    // m.samples, and they are written into two.mov below. Its own sound is not needed.
    qbtest::SourceMovie m;
    m.width = 32;
    m.height = 16;
    m.frames = 25;
    m.audio = false;
    ASSERT_TRUE(qbtest::makeSourceMovie(dir.file("v.mov"), m));
    // At 48000 Hz the left track lasts one second and the right a quarter of one. The opposite
    // signs show at once if the channels are swapped or one is used twice.
    std::vector<std::int16_t> left(48000, 1000), right(12000, -1000);
    for (int f = 0; f < m.frames; ++f) ASSERT_EQ(QTVWriteVideoSample(w, m.samples[f].data(), std::uint32_t(m.samples[f].size())), kQTVSuccess);
    // The byte size is twice the sample count because the samples are 16 bits wide: 48000 samples
    // are 96000 bytes. The last argument picks the track, 0 for left and 1 for right.
    ASSERT_EQ(QTVWriteAudioSample(w, left.data(), std::uint32_t(left.size() * 2), std::uint32_t(left.size()), 0), kQTVSuccess);
    ASSERT_EQ(QTVWriteAudioSample(w, right.data(), std::uint32_t(right.size() * 2), std::uint32_t(right.size()), 1), kQTVSuccess);
    // The file has to be closed before SourceRun opens it by path.
    ASSERT_EQ(QTVFileClose(w), kQTVSuccess);

    SourceRun run(qb::Dictionary{{kSourceFilePath, path}, {kConvertAudio, 1}});
    EXPECT_EQ(run.frames.size(), 25u);
    std::uint64_t stereo = 0;
    for (const auto& a : run.audio) {
        EXPECT_EQ(a->numberOfChannels(), 2u);
        EXPECT_EQ(a->trackNumber(), 0u);
        // A joined sample takes 4 bytes, two channels of 16 bits. A size that disagrees with the
        // sample count stops the test before the bytes are read as samples.
        ASSERT_EQ(a->getAudioData()->size(), std::size_t(a->numberOfSamples()) * 4);
        stereo += a->numberOfSamples();
        const auto* s = reinterpret_cast<const std::int16_t*>(a->getAudioData()->data());
        EXPECT_EQ(s[0], 1000);
        EXPECT_EQ(s[1], -1000);
    }
    // This is the length of the shorter track; the 36000 samples that only the left track holds
    // are not sent.
    EXPECT_EQ(stereo, 12000u);
}

// Runs one encode worker element over the given frames.
std::vector<PipeMessagePtr> encode(const qb::Value& parameters, std::vector<std::unique_ptr<videoFrame>> frames,
                                   std::shared_ptr<ConversionOutcome> outcome) {
    PipeChannel in, out;
    CapturePipeQBEncode element(parameters, in.reader(), out.writer(), 1, outcome);
    // Whole messages are kept, not just tags, so that a test can look into the payload of the
    // encoded frame after the run.
    std::vector<PipeMessagePtr> got;
    TestProc feeder([&](TestProc& self) {
        in.writer().write(PipeMessage::make(kPipeInit), self);
        // Each frame is moved into its message, which leaves empty pointers behind in the vector.
        // The vector itself is a by-value parameter and outlives the feeder, which is done by the
        // end of the barrier wait.
        for (auto& f : frames) in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(std::move(f))), self);
        in.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    TestProc reader([&](TestProc& self) {
        for (;;) {
            got.push_back(out.reader().read(self));
            if (got.back()->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    element.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    reader.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    return got;
}

// Black is enough of a picture here, as the test that uses it looks at the sample's layout and
// metadata and not at the image.
std::unique_ptr<videoFrame> yu64Frame(std::uint32_t number, std::uint32_t width = 32, std::uint32_t height = 16) {
    tVFInfo info;
    info.width = width;
    info.height = height;
    info.frameNumber = number;
    auto f = std::make_unique<videoFrame>(info);
    f->blackFrameof(kYU64);
    return f;
}

// The second argument is the start counted in frames, so 24 * 3600 is one hour at base 24, and
// frame 25 then lands one second and one frame later. Bases above 60 are brought down to 60: frame
// 61 at 120 is 61 / 2 = 30, and frame 239 at 240 is 239 / 4 = 59.
TEST(CaptureQBEncode, StampsTimeCodesAtTheirBase) {
    // No "TIMC": one hour at base 24.
    EXPECT_EQ(CaptureQBEncode::timeCodeForFrame(0, 24 * 3600, 24), "01:00:00:00");
    EXPECT_EQ(CaptureQBEncode::timeCodeForFrame(25, 24 * 3600, 24), "01:00:01:01");
    EXPECT_EQ(CaptureQBEncode::timeCodeForFrame(45, 10 * 3600 * 30, 30), "10:00:01:15");
    EXPECT_EQ(CaptureQBEncode::timeCodeForFrame(61, 0, 120), "00:00:00:30");
    EXPECT_EQ(CaptureQBEncode::timeCodeForFrame(239, 0, 240), "00:00:00:59");
    // With 0, 1000 bytes are padded to the next multiple of 512, which is 1024. With 1, the size
    // stays 48 bytes short of such a multiple: 1024 - 48 = 976 is too small for 1000 bytes, so it
    // becomes 1536 - 48 = 1488. The temporary vector lives until the end of the full expression,
    // so its pointer is valid during the call.
    EXPECT_EQ(CaptureQBEncode::paddedSample(std::vector<std::uint8_t>(1000).data(), 1000, 0).size(), 1024u);
    EXPECT_EQ(CaptureQBEncode::paddedSample(std::vector<std::uint8_t>(1000).data(), 1000, 1).size(), 1488u);
}

// Long camera texts are carried whole; a time code of the wrong shape is left out.
TEST(CaptureQBEncode, CarriesLongTextsWholeAndLeavesOutMalformedTimeCodes) {
    const std::string look(300, 'L'), firmware(400, 'F');
    const qb::Value params = qb::Dictionary{
        {kEncodeQuality, 5},
        {kClipMetadata, qb::Dictionary{{"LOOK", look}, {"FIRM", firmware}, {"TIMC", "100:00:00:00:00:00:00"},
                                       {"CMDL", std::string(600, 'C')}, {"TIMB", 25}}}};
    std::vector<std::unique_ptr<videoFrame>> frames;
    frames.push_back(yu64Frame(0));
    auto got = encode(params, std::move(frames), nullptr);
    ASSERT_EQ(got.size(), 3u);  // init done reply is not forwarded: init, frame, end
    const videoFrame* f = got[1]->payload().get<videoFrame>();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->getFrameFormat(), kQBHD);
    EXPECT_EQ(f->dataSize() % 512, 0u);
    const std::vector<std::uint8_t> sample(f->getImage(), f->getImage() + f->dataSize());
    QBHD_Metadata* meta = nullptr;
    ASSERT_EQ(QBHD_OpenMetadata(&meta), 0);
    ASSERT_EQ(QBHD_InitSampleMetadata(meta, 2, sample.data(), sample.size()), 0);
    // The array reference accepts only literals of four characters plus the closing zero, so a tag
    // of the wrong length does not compile.
    auto text = [&](const char (&tag)[5]) {
        const void* data = nullptr;
        std::uint32_t size = 0;
        // A nonzero result means the tag was not found. Returning a marker text turns that into a
        // readable mismatch instead of building a string from a null pointer.
        if (QBHD_FindMetadata(meta, qbtest::tupleTag(tag), nullptr, &data, &size)) return std::string("(none)");
        return std::string(static_cast<const char*>(data), size);
    };
    EXPECT_EQ(text("LOOK"), look);
    EXPECT_EQ(text("FIRM"), firmware);
    // CMDL is the exception to texts being carried whole: of its 600 characters the first 255
    // remain.
    EXPECT_EQ(text("CMDL"), std::string(255, 'C'));
    // The malformed start is not used: frame 0 is stamped one hour in at base 25.
    EXPECT_EQ(text("TIMC").c_str(), std::string("01:00:00:00"));
    QBHD_CloseMetadata(meta);
}

// An encoder that cannot be prepared ends the conversion with the failure rather than passing
// black, unencoded frames on.
TEST(CaptureQBEncode, AFailedSetUpEndsTheRunWithTheFailure) {
    auto outcome = std::make_shared<ConversionOutcome>();
    std::vector<std::unique_ptr<videoFrame>> frames;
    // Several frames are sent so that the check also covers those that arrive after the set-up has
    // failed.
    for (int i = 0; i < 3; ++i) {
        tVFInfo info;
        info.width = 32;
        info.height = 16;
        auto f = std::make_unique<videoFrame>(info);
        f->blackFrameof(kRaw);  // a format the codec does not take
        frames.push_back(std::move(f));
    }
    // That encode() returns at all is part of the test, since its reader waits for kPipeEnd even
    // when the encoder could not be set up.
    auto got = encode(qb::Dictionary{}, std::move(frames), outcome);
    for (const auto& m : got) EXPECT_NE(m->messageTag(), kPipeFrame);
    EXPECT_TRUE(outcome->failed());
    EXPECT_NE(outcome->error().find("encoder"), std::string::npos);
}

TEST(MovieWriterHelpers, FreeNamesSpaceToKeepAndForcedRates) {
    qbtest::ScratchDir dir;
    // With clip.mov and clip_1.mov taken, the next free name is clip_2.mov. These files hold one
    // byte and the temporary two, so the sizes checked below tell whether the right file was moved
    // and the old one left alone.
    qbtest::writeBytes(dir.file("clip.mov"), {1});
    qbtest::writeBytes(dir.file("clip_1.mov"), {1});
    int error = 0;
    qb::MovieTemporary temporary = qb::MovieTemporary::create(dir.file("clip.mov"), qb::MovieJob::conversion, &error);
    ASSERT_TRUE(temporary.valid()) << std::strerror(error);
    qbtest::writeBytes(temporary.path(), {7, 7});
    // Never over an existing movie: the next free name.
    EXPECT_EQ(moveToFreeName(temporary.path(), dir.file("clip.mov"), &error), dir.file("clip_2.mov"));
    temporary.keep();
    EXPECT_EQ(std::filesystem::file_size(dir.file("clip_2.mov")), 2u);
    EXPECT_EQ(std::filesystem::file_size(dir.file("clip.mov")), 1u);

    // The first two values fit a tenth of the disk, capped at 1'000'000'000: a tenth of 500 GB is
    // over the cap, while 8 GB gives 800'000'000. With the flag set, the same 8 GB disk keeps
    // 5'000'000'000 free.
    EXPECT_EQ(spaceToKeepFree(false, 500'000'000'000ull), 1'000'000'000);
    EXPECT_EQ(spaceToKeepFree(false, 8'000'000'000ull), 800'000'000);
    EXPECT_EQ(spaceToKeepFree(true, 8'000'000'000ull), 5'000'000'000);
    // The pair is a time scale and a frame duration: 90000 / 1875 is 48 frames a second, 24000 /
    // 1001 about 23.976. Codes 0 and 18 force no rate and give an empty optional.
    EXPECT_EQ(forcedRate(14), (std::pair<std::uint32_t, std::uint32_t>{90000, 1875}));
    EXPECT_EQ(forcedRate(1), (std::pair<std::uint32_t, std::uint32_t>{24000, 1001}));
    EXPECT_FALSE(forcedRate(0));
    EXPECT_FALSE(forcedRate(18));
}

TEST(QBDecode, ChoosesTheDecodedFormatFromTheEncodingChoice) {
    auto with = [](std::optional<int> choice, FourCC first) {
        qb::Value p = qb::Dictionary{};
        // The key is set only when there is a choice, because an absent key is a case of its own:
        // the format passed as first is then kept.
        if (choice) (*p.dictionary())[kEncodeFormat] = *choice;
        return QBDecode::decodedFormatFor(p, first);
    };
    EXPECT_EQ(with(std::nullopt, kYU64), kYU64);
    EXPECT_EQ(with(std::nullopt, kRG48), kRG48);
    // From here on the expected format differs from the one passed in, so a choice that was
    // ignored would show up as a failure.
    EXPECT_EQ(with(9, kV210), kRG48);
    EXPECT_EQ(with(2, kYU64), kRG48);
    EXPECT_EQ(with(3, kYU64), fourCC("BYR2"));
    EXPECT_EQ(with(6, kYU64), kDPX0);
    EXPECT_EQ(with(13, kYU64), k2vuy);
    EXPECT_EQ(with(5, kYU64), kV210);
}

// The decode stage takes recycled, unzeroed buffers for formats whose rows are all pixels:
// that is sound only if the decoder writes every byte of them. Decoding into stale and into
// zeroed buffers must give the same bytes.
TEST(QBDecode, WritesEveryByteOfAPaddingFreeBuffer) {
    // The width is a multiple of 48, which kV210 needs for rows without padding: it packs 48
    // pixels into 128 bytes, so 96 pixels fill 256 exactly.
    const int w = 96, h = 16;
    std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
    std::uint32_t seed = 7;
    // The fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    for (auto& b : bgra) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    const std::uint32_t kBGRAIn = 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A';
    int checked = 0;
    for (int encoded : {QBHD_ENCODED_RGB444, QBHD_ENCODED_YCBCR422}) {
        QBHD_Encoder* enc = nullptr;
        ASSERT_EQ(QBHD_OpenEncoder(&enc, nullptr), 0);
        ASSERT_EQ(QBHD_PrepareToEncode(enc, w, h, kBGRAIn, QBHD_EncodedFormat(encoded), 0, 4), 0);
        ASSERT_EQ(QBHD_EncodeSample(enc, bgra.data(), w * 4), 0);
        const void* data = nullptr;
        size_t n = 0;
        ASSERT_EQ(QBHD_GetSampleData(enc, &data, &n), 0);
        // The sample is copied because the encoder owns the bytes that data points to, and it is
        // closed right after.
        const std::vector<std::uint8_t> sample(static_cast<const std::uint8_t*>(data),
                                               static_cast<const std::uint8_t*>(data) + n);
        QBHD_CloseEncoder(enc);
        for (FourCC format : {kRG48, kYU64, kDPX0, k2vuy, kV210, kBGRA}) {
            ASSERT_TRUE(videoFrame::rowIsAllPixels(format, w)) << fourCCText(format);
            QBHD_Decoder* dec = nullptr;
            ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
            int aw = 0, ah = 0;
            QBHD_PixelFormat af = 0;
            // The decoder may refuse a format or settle on another one. Either way the pair is
            // skipped, after closing the decoder.
            if (QBHD_PrepareToDecode(dec, w, h, format, 1, 0, sample.data(), sample.size(), &aw, &ah, &af) != 0 ||
                af != format) {
                QBHD_CloseDecoder(dec);
                continue;  // not an output of this encoding
            }
            const std::uint64_t pitch = videoFrame::rowPitchFor(format, w);
            // A byte the decoder leaves alone stays 0 in one buffer and 0xA5 in the other, so the
            // comparison finds it wherever it lies.
            std::vector<std::uint8_t> zeroed(pitch * h, 0), stale(pitch * h, 0xA5);
            EXPECT_EQ(QBHD_DecodeSample(dec, sample.data(), sample.size(), zeroed.data(), int(pitch)), 0);
            EXPECT_EQ(QBHD_DecodeSample(dec, sample.data(), sample.size(), stale.data(), int(pitch)), 0);
            EXPECT_EQ(zeroed, stale) << fourCCText(format) << " from encoding " << encoded;
            QBHD_CloseDecoder(dec);
            ++checked;
        }
    }
    // Two encodings times six formats make at most 12 pairs. The lower limit keeps the test from
    // passing because nearly all of them were skipped.
    EXPECT_GE(checked, 6);
}

// Video is held back until audio is ready; then the older half of the pending audio goes
// first, so that the file interleaves the two from its start.
TEST(QtQueque, ReleasesTheOlderHalfOfTheAudioBeforeTheVideo) {
    PipeChannel in, out;
    QtQueque queue(in.reader(), out.writer());
    std::vector<std::string> order;
    TestProc feeder([&](TestProc& self) {
        // Four buffers of half a second each (24000 samples at 48000 Hz, 4 bytes per stereo
        // sample) are queued before the video frame. The track number doubles as a label, so the
        // order of release can be read off.
        for (std::uint32_t track = 0; track < 4; ++track) {
            auto a = std::make_unique<audioFrame>();
            a->setSampleRate(48000);
            a->setDepth(16);
            a->setNumberOfChannels(2, fourCC("sowt"), 4);
            a->setTrackNumber(track);
            a->addSampleBuffer(std::vector<std::uint8_t>(24000 * 4), kNoFrameNumber, kAllChannels, 24000);
            in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(std::move(a))), self);
        }
        tVFInfo info;
        info.timeScale = 25;
        info.frameDuration = 1;
        auto v = std::make_unique<videoFrame>(info);
        // The frame is only labelled as encoded; its 100 bytes are filler, as the test is about
        // order alone.
        v->addFieldNoCopy(std::vector<std::uint8_t>(100, 1), kQBHD);
        in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(std::move(v))), self);
        in.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    TestProc reader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = out.reader().read(self);
            if (m->messageTag() == kPipeEnd) return;
            if (auto* a = m->payload().get<audioFrame>()) order.push_back("A" + std::to_string(a->trackNumber()));
            if (m->payload().get<videoFrame>()) order.push_back("V");
        }
    });
    Barrier barrier(1);
    queue.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    reader.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    // Four buffers are pending when the video arrives, so the older two go ahead of it. The other
    // two follow by the end of pipe.
    EXPECT_EQ(order, (std::vector<std::string>{"A0", "A1", "V", "A2", "A3"}));
}

}  // namespace
