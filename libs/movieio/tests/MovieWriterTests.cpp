/*
 * Makes QuickTime movies through the C-style QTV writer calls and checks the finished files from
 * three sides: ffprobe and mediainfo, the reader library, and the raw bytes. Most tests fill in a
 * Movie, hand it to writeMovie, then reopen the closed file; the sample bytes come from a seeded
 * pattern, so the expected content can be computed again instead of stored. The tests of refused
 * arguments and failed writes call QTVFileCreate directly. A writer goes through create, sample
 * writes and close in that order, and the file is examined after the close has returned.
 */
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter64.h"
#include "libs/movieio/testing/Probe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;
using qbtest::probe;
using qbtest::streamOf;

// Packs the characters big-endian, first one highest: "lpcm" becomes 0x6C70636D. The array
// reference of length 5 accepts four characters plus the terminating zero, so a literal of another
// length does not compile.
constexpr uint32_t FourCC(const char (&s)[5])
{
    // The uint8_t casts stop a negative char from sign-extending over the other bytes.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

// Computes reproducible test bytes: the same n and seed give the same vector, so a test can
// rebuild what was written. Each step of the seed shifts every byte by 7, which tells neighbouring
// samples apart.
std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    // i * 31 alone would repeat every 256 bytes; the i >> 7 term adds one more for each 128 bytes,
    // so data read from a wrong offset is less likely to match. For example, byte 0 with seed 100
    // is 700 & 0xFF = 188.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 31 + seed * 7 + (i >> 7)) & 0xFF);
    return v;
}

// The settings for one writeMovie call. The defaults describe a 1920x1080 movie at 30000/1001
// frames per second with one 16-bit stereo track, so a test sets just the fields it is about.
struct Movie {
    long width = 1920, height = 1080;
    uint32_t timeScale = 30000, frameDuration = 1001;
    QBQT_EncoderFormat format = 0;
    uint32_t optimize = 0;
    uint32_t audioFlags = kQTVAudioFlagSignedInteger, audioCode = FourCC("lpcm"), channels = 2, bits = 16;
    uint32_t audioTracks = 1;
    // Borrowed, so the label must outlive the writeMovie call. With null the writer starts at
    // 01:00:00:00 by itself.
    const QBQT_TimeCodeID* timeCode = nullptr;
    int frames = 12;
};

// Writes a movie of sample patterns and 1601 audio frames a video frame; returns the samples.
std::vector<std::vector<uint8_t>> writeMovie(const std::string& path, const Movie& m)
{
    // The checks here are EXPECT because gtest's ASSERT macros need a function returning void. A
    // failed create is therefore caught by the null test below, and the caller gets an empty list.
    CQuickTimeVideoWriter* writer = nullptr;
    EXPECT_EQ(QTVFileCreate(&writer, path.c_str(), m.width, m.height, m.timeScale, m.frameDuration, m.format,
                            m.optimize, m.width, 1, 1, 48000.0, m.audioFlags, m.audioCode, m.channels, m.bits,
                            m.timeCode, m.audioTracks),
              kQTVSuccess);
    std::vector<std::vector<uint8_t>> samples;
    if (!writer)
        return samples;
    // Bits round up to whole bytes per channel: 2 channels of 16 bits give 4 bytes a frame, 2 of
    // 24 bits give 6.
    const uint32_t frameBytes = m.channels * ((m.bits + 7) / 8);
    for (int i = 0; i < m.frames; ++i) {
        // Each sample is 37 bytes longer than the one before (1000, 1037, up to 1407 for the
        // twelfth), so a wrong entry in the size table shows as well as wrong content.
        samples.push_back(pattern(1000 + 37 * i, i));
        EXPECT_EQ(QTVWriteVideoSample(writer, samples.back().data(), uint32_t(samples.back().size())), kQTVSuccess);
        for (uint32_t t = 0; t < m.audioTracks; ++t) {
            // The seed 100 + i + t ties the audio to its video frame and track; the read-back test
            // relies on it to rebuild a chunk. At 48000 Hz a frame of 1001/30000 s lasts 1601.6
            // audio frames, so 1601 whole ones come close to the video's length.
            const std::vector<uint8_t> audio = pattern(1601 * frameBytes, 100 + i + t);
            EXPECT_EQ(QTVWriteAudioSample(writer, audio.data(), uint32_t(audio.size()), 1601, t), kQTVSuccess);
        }
    }
    EXPECT_EQ(QTVFileClose(writer), kQTVSuccess);
    return samples;
}

// gtest builds a new fixture object for each test, so every test has its own dir and file names
// need to be distinct just within one test.
class MovieWriter64Test : public testing::Test {
protected:
    qbtest::ScratchDir dir;
};

// Checks a default movie with two audio tracks against ffprobe and mediainfo, so that a mistake
// shared by our writer and reader cannot hide.
TEST_F(MovieWriter64Test, OutsideToolsReadWhatWeWrite)
{
    const std::string path = dir.file("qbhd.mov");
    Movie m;
    m.audioTracks = 2;
    writeMovie(path, m);

    const json p = probe(path);
    const json video = streamOf(p, "video");
    // The default given to value() must have the JSON type of the field, or nlohmann throws:
    // ffprobe prints width and channels as numbers, but nb_frames, duration and sample_rate as
    // strings.
    EXPECT_EQ(video.value("codec_tag_string", ""), "QBHD");
    EXPECT_EQ(video.value("width", 0), 1920);
    EXPECT_EQ(video.value("height", 0), 1080);
    EXPECT_EQ(video.value("r_frame_rate", ""), "30000/1001");
    EXPECT_EQ(video.value("nb_frames", ""), "12");
    EXPECT_EQ(video.value("tags", json::object()).value("encoder", ""), "Zorvi-Quorbeam HD/4K/3D");
    EXPECT_EQ(video.value("tags", json::object()).value("timecode", ""), "01:00:00:00");
    // 12 frames of 1001/30000 s make 0.4004 s; the tolerance covers ffprobe's rounding to six
    // decimals.
    EXPECT_NEAR(std::stod(video.value("duration", "0")), 12 * 1001 / 30000.0, 1e-6);
    EXPECT_EQ(qbtest::countStreams(p, "audio"), 2);
    const json audio = streamOf(p, "audio");
    EXPECT_EQ(audio.value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(audio.value("sample_rate", ""), "48000");
    EXPECT_EQ(audio.value("channels", 0), 2);
    // Counted in audio frames: 12 writes of 1601 make 19212.
    EXPECT_EQ(audio.value("duration_ts", 0), 12 * 1601);
    EXPECT_EQ(streamOf(p, "data").value("tags", json::object()).value("timecode", ""), "01:00:00:00");

    const json info = qbtest::mediainfoTrack(path, "Video");
    EXPECT_EQ(info.value("Width", ""), "1920");
    EXPECT_EQ(info.value("Height", ""), "1080");
    EXPECT_EQ(info.value("FrameCount", ""), "12");
    EXPECT_EQ(info.value("FrameRate", ""), "29.970");
    EXPECT_EQ(qbtest::mediainfoTrack(path, "Other").value("TimeCode_FirstFrame", ""), "01:00:00:00");
}

// Writes a movie with a label and reel name of its own, then compares the reader's answers with
// the arguments and with the samples writeMovie returned.
TEST_F(MovieWriter64Test, TheReaderLibraryReadsBackEverySampleAndTheTimeCode)
{
    const std::string path = dir.file("back.mov");
    Movie m;
    const QBQT_TimeCodeID start{0, 59, 56, 12, 0, "REEL-7"};
    m.timeCode = &start;
    const auto samples = writeMovie(path, m);

    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
    uint32_t width = 0, height = 0, codec = 0, hs = 0, vs = 0, flags = 0, audioCode = 0, channels = 0, bits = 0,
             tracks = 0;
    long scale = 0, duration = 0;
    uint16_t depth = 0, matrix = 0;
    double rate = 0;
    QBQT_RTimeCodeID tc{};
    ASSERT_EQ(QTVGetMovieInfo(reader, &width, &height, &scale, &duration, &codec, &hs, &vs, &depth, &matrix, &rate,
                              &flags, &audioCode, &channels, &bits, &tc, &tracks),
              kQTVSuccess);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(scale, 30000);
    // This is the length of one frame in units of the time scale, not the length of the movie.
    EXPECT_EQ(duration, 1001);
    EXPECT_EQ(codec, FourCC("QBHD"));
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(flags, 4u);  // 'sowt'
    EXPECT_EQ(audioCode, FourCC("sowt"));
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(tracks, 1u);
    // 00:59:56:12 at 30 frames per second is the frame count 107,892.
    EXPECT_EQ(tc.hours, 0);
    EXPECT_EQ(tc.minutes, 59);
    EXPECT_EQ(tc.seconds, 56);
    EXPECT_EQ(tc.frames, 12);
    EXPECT_EQ(tc.flags, 0u);
    ASSERT_NE(tc.reelName, nullptr);
    EXPECT_STREQ(tc.reelName, "REEL-7");
    // The reel name is handed over to the caller, who releases it with free; the sample and audio
    // buffers below work the same way.
    std::free(tc.reelName);

    // mediaStart begins at 99 so that the expected 0 must come from the call.
    uint32_t count = 0, mediaStart = 99;
    EXPECT_EQ(QTVGetVideoFrameCount(reader, &count), kQTVSuccess);
    EXPECT_EQ(count, samples.size());
    EXPECT_EQ(QTVGetVideoMediaStart(reader, &mediaStart), kQTVSuccess);
    EXPECT_EQ(mediaStart, 0u);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(i), &data, &size), kQTVSuccess);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), samples[i]);
        std::free(data);
    }
    uint8_t* data = nullptr;
    // One index past the last sample must fail and also clear both outputs; the 7 shows that size
    // was really reset.
    uint32_t size = 7;
    EXPECT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(samples.size()), &data, &size), kQTVReadFailed);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    uint32_t framesRead = 0;
    // Chunk 3 holds audio frames 4803 to 6403, as each write made a chunk of 1601. Starting 5
    // frames into it leaves 1601 - 5 = 1596, so the call returns fewer than the 4000 asked for
    // instead of crossing into the next chunk.
    ASSERT_EQ(QTVReadAudioFramesAtIndex(reader, 0, 1601 * 3 + 5, 4000, &framesRead, &data), kQTVSuccess);
    EXPECT_EQ(framesRead, 1596u);  // to the end of the chunk
    // Seed 103 is 100 + video frame 3 + track 0, and 5 * 4 skips the five frames before the start.
    // The 16 bytes compared are four audio frames.
    EXPECT_EQ(std::memcmp(data, pattern(1601 * 4, 103).data() + 5 * 4, 16), 0);
    std::free(data);
    EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
}

// Follows each start label through three forms: the text ffprobe shows, the frame number stored in
// the file, and the fields our reader returns. Drop-frame counts leave out numbers each minute
// except every tenth: 01:00:00;00 at 29.97 is 108000 - 2 * 54 = 107892, and 00:01:00;02 is 1802 -
// 2 = 1800.
TEST_F(MovieWriter64Test, TimeCodeTrackFollowsTheFrameRate)
{
    // ffprobe shows the label as libavutil counts it; our reader must answer the same.
    struct Case {
        uint32_t scale, duration;
        std::optional<QBQT_TimeCodeID> start;  // none: the writer's own 01:00:00:00
        bool track;
        uint32_t count;  // the sample's frame number
        const char* shown;
    } cases[] = {
        {30000, 1001, std::nullopt, true, 108000, "01:00:00:00"},
        {30000, 1001, QBQT_TimeCodeID{1, 0, 0, 0, 1, nullptr}, true, 107892, "01:00:00;00"},
        {30000, 1001, QBQT_TimeCodeID{0, 1, 0, 2, 1, nullptr}, true, 1800, "00:01:00;02"},
        {24000, 1001, std::nullopt, true, 24 * 3600, "01:00:00:00"},
        {25, 1, std::nullopt, true, 25 * 3600, "01:00:00:00"},
        // 59.94 drop-frame skips 4 numbers a minute: 215,784 frames an hour.
        {60000, 1001, QBQT_TimeCodeID{0, 30, 0, 0, 1, nullptr}, true, 107892, "00:30:00;00"},
        {60000, 1001, QBQT_TimeCodeID{10, 1, 0, 4, 1, nullptr}, true, 10 * 215784 + 3600, "10:01:00;04"},
        {60000, 1001, QBQT_TimeCodeID{0, 30, 0, 0, 0, nullptr}, true, 108000, "00:30:00:00"},
        {600, 40, std::nullopt, false, 0, ""},
    };
    // Numbers the files, since several cases share the same rate.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + "/" + std::to_string(c.duration) + " " + c.shown);
        const std::string path = dir.file("tc" + std::to_string(n++) + ".mov");
        Movie m;
        m.timeScale = c.scale;
        m.frameDuration = c.duration;
        m.audioTracks = 0;
        // Points into the cases array, which outlives the call.
        m.timeCode = c.start ? &*c.start : nullptr;
        writeMovie(path, m);
        const json p = probe(path);
        EXPECT_EQ(qbtest::countStreams(p, "data"), c.track ? 1 : 0);
        // For the case without a track, shown is empty and equals the default, so this also checks
        // that no label appears.
        EXPECT_EQ(streamOf(p, "video").value("tags", json::object()).value("timecode", ""), c.shown);
        if (!c.track)
            continue;
        // The one time-code sample holds the frame number, big-endian.
        const json packets = probe(path, "-select_streams d -show_packets");
        // An ASSERT, because the lines below index the first packet.
        ASSERT_EQ(packets["packets"].size(), 1u);
        const auto bytes = qbtest::readBytes(path);
        // ffprobe gives the packet's byte offset in the file, as a string; the four bytes there
        // are read directly, without help from either library.
        const size_t pos = std::stoul(packets["packets"][0].value("pos", "0"));
        EXPECT_EQ(uint32_t(bytes[pos]) << 24 | uint32_t(bytes[pos + 1]) << 16 | uint32_t(bytes[pos + 2]) << 8 |
                      bytes[pos + 3],
                  c.count);

        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        uint32_t u = 0, flags = 0;
        long l = 0;
        uint16_t s = 0;
        double rate = 0;
        QBQT_RTimeCodeID tc{};
        // The outputs that do not matter here share a few dummy variables; tc is the one examined.
        ASSERT_EQ(QTVGetMovieInfo(reader, &u, &u, &l, &l, &u, &u, &u, &s, &s, &rate, &u, &u, &u, &u, &tc, &flags),
                  kQTVSuccess);
        // The label reads back as written, with its drop-frame flag.
        char label[32];
        // A semicolon before the frames marks drop-frame, as in ffprobe's text, so both can be
        // compared with the same string.
        std::snprintf(label, sizeof label, "%02u:%02u:%02u%c%02u", tc.hours, tc.minutes, tc.seconds,
                      tc.flags & 1 ? ';' : ':', tc.frames);
        EXPECT_STREQ(label, c.shown);
        EXPECT_EQ(tc.flags, c.start && (c.start->flags & 1) ? 1u : 0u);
        QTVReadFileClose(reader);
    }

    // A label the rate cannot show is refused when the movie is made, not lost at its close:
    // drop-frame at 25, and hours past the day.
    const QBQT_TimeCodeID dropAt25{1, 0, 0, 0, 1, nullptr}, pastTheDay{24, 0, 0, 0, 0, nullptr};
    const struct {
        uint32_t scale, duration;
        const QBQT_TimeCodeID* start;
    } refused[] = {{25, 1, &dropAt25}, {30000, 1001, &pastTheDay}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::to_string(r.scale) + "/" + std::to_string(r.duration));
        // A non-null start value, never dereferenced, proves that a refused create sets the handle
        // to null.
        CQuickTimeVideoWriter* writer = reinterpret_cast<CQuickTimeVideoWriter*>(1);
        EXPECT_EQ(QTVFileCreate(&writer, dir.file("refused.mov").c_str(), 64, 64, r.scale, r.duration, 0, 0, 64, 1, 1,
                                48000, 4, FourCC("sowt"), 2, 16, r.start, 0),
                  kQTVCannotOpen);
        EXPECT_EQ(writer, nullptr);
    }
}

// Checks which codec tag, encoder name and depth each format number gives, then which PCM codec
// follows from the audio code, bits and flags.
TEST_F(MovieWriter64Test, CodecTableAndAudioFormats)
{
    // Height decides between the two rows of format 5: 1080 gives dvh3 and 720 gives dvhp. Depth
    // 32 comes from optimize 2 for format 0, but format 7 has it with optimize 0.
    struct Case {
        QBQT_EncoderFormat format;
        long height;
        uint32_t optimize;
        const char* tag;
        const char* encoder;
        int depth;
    } cases[] = {
        {0, 1080, 2, "QBHD", "Zorvi-Quorbeam HD/4K/3D", 32},
        {12, 1080, 0, "QBHD", "Zorvi-Quorbeam HD/4K/3D", 24},
        {2, 1080, 0, "apch", "Apple ProRes 422 (HQ)", 24},
        {3, 1080, 0, "v210", "Component Y'CbCr 10-bit 4:2:2", 24},
        {5, 1080, 0, "dvh3", "DVCPRO HD 1080p60", 24},
        {5, 720, 0, "dvhp", "DVCPRO HD 720p60", 24},
        {7, 1080, 0, "ap4h", "Apple ProRes 4444", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The height is part of the name because format 5 occurs twice.
        const std::string path = dir.file(std::string("fmt") + std::to_string(c.format) + "_" + std::to_string(c.height) + ".mov");
        Movie m;
        m.format = c.format;
        m.height = c.height;
        m.optimize = c.optimize;
        m.audioTracks = 0;
        m.frames = 2;
        writeMovie(path, m);
        const json video = streamOf(probe(path), "video");
        EXPECT_EQ(video.value("codec_tag_string", ""), c.tag);
        EXPECT_EQ(video.value("tags", json::object()).value("encoder", ""), c.encoder);
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        uint32_t u = 0;
        long l = 0;
        uint16_t depth = 0, s = 0;
        double rate = 0;
        QBQT_RTimeCodeID tc{};
        QTVGetMovieInfo(reader, &u, &u, &l, &l, &u, &u, &u, &depth, &s, &rate, &u, &u, &u, &u, &tc, &u);
        EXPECT_EQ(depth, c.depth);
        QTVReadFileClose(reader);
    }

    // For lpcm at 16 bits, flags 6 and 4 differ in the bit of value 2, which selects big-endian.
    // The code twos is big-endian with flags 0, in24 is little-endian with flags 0, and lpcm at 32
    // bits with flags 0 reads as float.
    struct Audio {
        uint32_t code, bits, flags;
        const char* codec;
    } audio[] = {
        {FourCC("lpcm"), 16, 6, "pcm_s16be"},
        {FourCC("lpcm"), 16, 4, "pcm_s16le"},
        {FourCC("twos"), 16, 0, "pcm_s16be"},
        {FourCC("in24"), 24, 0, "pcm_s24le"},
        {FourCC("lpcm"), 24, 2, "pcm_s24be"},
        {FourCC("lpcm"), 32, 0, "pcm_f32le"},
    };
    for (const Audio& a : audio) {
        SCOPED_TRACE(a.codec);
        // The flags keep the two pcm_s16be rows in separate files.
        const std::string path = dir.file(std::string("audio_") + a.codec + std::to_string(a.flags) + ".mov");
        Movie m;
        m.audioCode = a.code;
        m.bits = a.bits;
        m.audioFlags = a.flags;
        m.frames = 3;
        writeMovie(path, m);
        EXPECT_EQ(streamOf(probe(path), "audio").value("codec_name", ""), a.codec);
    }
}

// Covers null handles, arguments that create refuses, and writes that do not fit the movie's
// tracks or frame size. A refused write of this kind leaves the writer usable: later writes and
// the close still succeed.
TEST_F(MovieWriter64Test, BadCallsAndBadArguments)
{
    // A null handle answers 1 and prints a line in the style of assert, but the process goes on.
    // Capturing must begin before the calls, since the text goes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(QTVWriteVideoSample(nullptr, "x", 1), 1);
    EXPECT_EQ(QTVWriteAudioSample(nullptr, "x", 1, 1, 0), 1);
    EXPECT_EQ(QTVFileClose(nullptr), 1);
    EXPECT_EQ(QTVGetVideoFrameCount(nullptr, nullptr), 1);
    EXPECT_EQ(QTVReadFileClose(nullptr), 1);
    EXPECT_EQ(QTVReadIsSupportedZorviSource(nullptr), 0);  // "no", not the 1 of a yes
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("QTVWriteVideoSample: Assertion `videoWriter != NULL' failed."), std::string::npos);
    EXPECT_NE(messages.find("QTVWriteAudioSample: Assertion `audioWriter != NULL' failed."), std::string::npos);
    EXPECT_NE(messages.find("QTVReadFileClose: Assertion `videoReader != NULL' failed."), std::string::npos);

    CQuickTimeVideoWriter* writer = reinterpret_cast<CQuickTimeVideoWriter*>(1);
    const std::string path = dir.file("bad.mov");
    // No rate, no frame duration, no file.
    EXPECT_EQ(QTVFileCreate(&writer, path.c_str(), 64, 64, 0, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 0),
              kQTVCannotOpen);
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(QTVFileCreate(&writer, path.c_str(), 64, 64, 30, 0, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 0),
              kQTVCannotOpen);
    EXPECT_EQ(QTVFileCreate(&writer, "/nonexistent/x.mov", 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4,
                            FourCC("sowt"), 2, 16, nullptr, 0),
              kQTVCannotOpen);
    // Without a place to store the handle the answer is a separate code, not the one for a movie
    // that cannot be opened.
    EXPECT_EQ(QTVFileCreate(nullptr, path.c_str(), 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 0),
              kQTVNullArgument);

    // No audio tracks: audio writes fail; bytes that are not whole frames fail; no frames is
    // nothing.
    ASSERT_EQ(QTVFileCreate(&writer, path.c_str(), 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 0),
              kQTVSuccess);
    const uint8_t bytes[8] = {};
    // Eight bytes are the right size for 2 frames of 2 channels at 16 bits, so the missing track
    // is what makes this fail.
    EXPECT_EQ(QTVWriteAudioSample(writer, bytes, 8, 2, 0), kQTVWriteFailed);
    EXPECT_EQ(QTVWriteVideoSample(writer, bytes, 8), kQTVSuccess);
    EXPECT_EQ(QTVFileClose(writer), kQTVSuccess);
    EXPECT_EQ(qbtest::countStreams(probe(path), "audio"), 0);

    ASSERT_EQ(QTVFileCreate(&writer, path.c_str(), 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 1),
              kQTVSuccess);
    // Two frames need 8 bytes, so 6 are refused. Further down, track 1 is refused because the
    // movie has one track, numbered 0.
    EXPECT_EQ(QTVWriteAudioSample(writer, bytes, 6, 2, 0), kQTVWriteFailed);
    EXPECT_EQ(QTVWriteAudioSample(writer, bytes, 0, 0, 0), kQTVSuccess);
    EXPECT_EQ(QTVWriteAudioSample(writer, bytes, 8, 2, 1), kQTVWriteFailed);
    EXPECT_EQ(QTVWriteAudioSample(writer, bytes, 8, 2, 0), kQTVSuccess);
    EXPECT_EQ(QTVWriteVideoSample(writer, bytes, 8), kQTVSuccess);
    EXPECT_EQ(QTVFileClose(writer), kQTVSuccess);
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
    uint8_t* data = nullptr;
    uint32_t framesRead = 0;
    // Asks for 10 frames and gets 2. Had the empty write made a chunk, that chunk would come first
    // and the answer at frame 0 could be zero.
    EXPECT_EQ(QTVReadAudioFramesAtIndex(reader, 0, 0, 10, &framesRead, &data), kQTVSuccess);
    EXPECT_EQ(framesRead, 2u);  // one chunk of two frames, none of zero
    std::free(data);
    QTVReadFileClose(reader);
}

// Whether the file holds a whole 'moov' atom (one cut short by a failed write does not count).
bool hasMoov(const std::string& path)
{
    // Walks the top-level atoms: each starts with a 4-byte big-endian size, which includes the
    // header, and a 4-byte type. A 'moov' must fit in the bytes left: one of size 500 starting at
    // 1000 in a file of 1400 bytes counts as cut short.
    const auto b = qbtest::readBytes(path);
    for (size_t at = 0; at + 8 <= b.size();) {
        uint64_t size = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
        if (std::memcmp(&b[at + 4], "moov", 4) == 0)
            return size >= 8 && size <= b.size() - at;
        // Size 1 means the real size is the 64-bit number after the type, as large media data may
        // use.
        if (size == 1 && at + 16 <= b.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = size << 8 | b[at + 8 + i];
        }
        // A size smaller than the header would stall the walk or land inside the same atom, so the
        // search ends here.
        if (size < 8)
            return false;
        at += size;
    }
    return false;
}

// Checks that running out of room is reported by the call that meets it, and that the file left
// behind has no complete index.
TEST_F(MovieWriter64Test, AFailedWriteLeavesNoMovieThatClaimsToBeWhole)
{
    // On Linux /dev/full can be opened but refuses writes for lack of space, so the create call
    // itself has to report failure.
    CQuickTimeVideoWriter* writer = nullptr;
    EXPECT_EQ(QTVFileCreate(&writer, "/dev/full", 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                            nullptr, 0),
              kQTVCannotOpen);

    // A file-size limit stops the writes part-way, as a full disk would. The movie is written by
    // a child under the limit; `writes` answers its exit status (0: as expected).
    auto underLimit = [](const std::string& file, const std::function<int(CQuickTimeVideoWriter*)>& writes) {
        // The limit applies to a whole process and the hard limit is lowered too, so a child takes
        // it and the test process keeps its own. gtest checks made in the child would not reach
        // the parent; the exit status carries the result, with 10 to 13 naming the step that
        // failed.
        const pid_t child = fork();
        if (child == 0) {
            // By default SIGXFSZ kills the process; ignored, the write returns an error that the
            // writer can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 100000;
            setrlimit(RLIMIT_FSIZE, &limit);
            CQuickTimeVideoWriter* w = nullptr;
            if (QTVFileCreate(&w, file.c_str(), 64, 64, 30, 1, 0, 0, 64, 1, 1, 48000, 4, FourCC("sowt"), 2, 16,
                              nullptr, 0) != kQTVSuccess)
                _exit(10);
            // _exit skips the exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or print twice.
            _exit(writes(w));
        }
        int status = 0;
        // A failed fork, a failed wait or a child killed by a signal gives -1, which cannot pass
        // for the expected 0.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    // Three samples take 90000 of the 100000 bytes allowed and a fourth would reach 120000, so the
    // failure is due at index 3.
    const std::vector<uint8_t> sample(30000, 7);
    const std::string path = dir.file("limited.mov");
    EXPECT_EQ(underLimit(path,
                         [&](CQuickTimeVideoWriter* w) {
                             // The failure shows on the very sample that does not fit (the fourth),
                             // so an export stops at once, and on every write after it.
                             int failedAt = -1;
                             for (int i = 0; i < 400 && failedAt < 0; ++i)
                                 if (QTVWriteVideoSample(w, sample.data(), uint32_t(sample.size())) != kQTVSuccess)
                                     failedAt = i;
                             if (failedAt != 3) return 11;
                             if (QTVWriteVideoSample(w, sample.data(), 10) != kQTVWriteFailed) return 13;
                             // Going on after the failure does not make the movie whole either.
                             return QTVFileClose(w) == kQTVWriteFailed ? 0 : 12;
                         }),
              0);
    EXPECT_FALSE(hasMoov(path));
    // Samples that fit but leave no room for the movie's index fail the close.
    const std::string pending = dir.file("pending.mov");
    EXPECT_EQ(underLimit(pending,
                         [&](CQuickTimeVideoWriter* w) {
                             // Three samples of 33000 take 99000 bytes, leaving under 1000 for
                             // everything else, so the close is the first call to run out of room.
                             const std::vector<uint8_t> fits(33000, 7);
                             for (int i = 0; i < 3; ++i)
                                 if (QTVWriteVideoSample(w, fits.data(), uint32_t(fits.size())) != kQTVSuccess)
                                     return 11;
                             return QTVFileClose(w) == kQTVWriteFailed ? 0 : 12;
                         }),
              0);
    EXPECT_FALSE(hasMoov(pending));
    // rc starts at 0, so the check passes just when ffprobe really exits with an error on the
    // cut-off file.
    int rc = 0;
    qbtest::run("ffprobe -v error '" + path + "' 2>&1", &rc);
    EXPECT_NE(rc, 0);

    // A movie closed normally has its 'moov'.
    Movie m;
    // The counterpart of the two checks above: it shows that hasMoov can answer true, so their
    // false means something.
    m.frames = 1;
    writeMovie(dir.file("whole.mov"), m);
    EXPECT_TRUE(hasMoov(dir.file("whole.mov")));
}

}  // namespace
