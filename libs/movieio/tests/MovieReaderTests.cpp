/*
 * Runs the QTV reader calls over movies that ffmpeg has just made and compares the answers with
 * what ffprobe reports and ffmpeg extracts. One test rewrites the sample size tables of such a
 * movie and checks that the reader refuses the samples without allocating the claimed sizes. The
 * atom helpers find and patch those tables; the allocation hook and the peak resident size measure
 * the cost. Buffers that a read call hands out belong to the caller, so the tests free them, and a
 * reader stays open until QTVReadFileClose.
 */
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/testing/Probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

// Installed by the sanitizer runtimes; absent (null) in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

using nlohmann::json;
using qbtest::probe;
using qbtest::run;
using qbtest::streamOf;

// Collects the outputs of QTVGetMovieInfo. The audio fields start at 77 and the rate at -1, so a
// test can tell a field the call left alone from one it set to 0.
struct Info {
    uint32_t width = 0, height = 0, codec = 0, hs = 0, vs = 0, flags = 77, audioCode = 77, channels = 77,
             bits = 77, tracks = 0;
    long scale = 0, duration = 0;
    uint16_t depth = 0, matrix = 0;
    double rate = -1;
    QBQT_RTimeCodeID tc{};
    QTVResult result = -1;
};

// Passes an address for each output. The reel name is freed here but its pointer stays in the
// result: a test may compare it with null but must not read through it.
Info movieInfo(CQuickTimeVideoReader* r)
{
    Info i;
    i.result = QTVGetMovieInfo(r, &i.width, &i.height, &i.scale, &i.duration, &i.codec, &i.hs, &i.vs, &i.depth,
                               &i.matrix, &i.rate, &i.flags, &i.audioCode, &i.channels, &i.bits, &i.tc, &i.tracks);
    std::free(i.tc.reelName);
    return i;
}

// Unpacks a code from the top byte down: 0x61766331 gives "avc1".
std::string tag(uint32_t code)
{
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The peak resident size of this process in KiB (VmHWM), 0 when it cannot be read.
uint64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The label is 6 characters long; stoull skips the blanks after it and stops before the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

// The largest single allocation made while `watching` is set. Under a sanitizer a huge
// allocation need not touch its pages, so the peak resident size alone would not show it.
std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};

// Installs the hook on the first call and resets the maximum on each one. False means that no hook
// is in place, so largestAllocation stays 0 and proves nothing.
bool watchAllocations()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, size_t size) {
                                          if (!watching.load(std::memory_order_relaxed))
                                              return;
                                          // A failed exchange reloads seen, so the loop ends once
                                          // size is stored or another thread has stored at least
                                          // as much. If seen is 100, size 300 and another thread
                                          // stores 200 first, the second try replaces 200.
                                          size_t seen = largestAllocation.load(std::memory_order_relaxed);
                                          while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
                                          }
                                      },
                                      [](const volatile void*) {}) != 0;
    largestAllocation = 0;
    return installed;
}

// Reads a big-endian number; four bytes must exist from at onwards, as nothing is checked here.
uint32_t load32(const std::vector<uint8_t>& d, size_t at)
{
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

void store32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Offsets of every atom of `type` in the file, containers walked down to the sample tables.
void findAtoms(const std::vector<uint8_t>& d, size_t begin, size_t end, const std::string& type,
               std::vector<size_t>& found)
{
    // Atoms not listed here are stepped over whole, so a match inside one of them is not found.
    static const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "edts", "udta"};
    for (size_t at = begin; at + 8 <= end;) {
        // Held in 64 bits so that at + size cannot wrap with a large size. Sizes below 8, among
        // them the special values 0 and 1, end the walk of this level.
        const uint64_t size = load32(d, at);
        if (size < 8 || at + size > end)
            return;
        const std::string code(d.begin() + long(at) + 4, d.begin() + long(at) + 8);
        if (code == type)
            found.push_back(at);
        if (containers.count(code))
            findAtoms(d, at + 8, at + size, type, found);
        at += size;
    }
}

class MovieReader64Test : public testing::Test {
protected:
    qbtest::ScratchDir dir;

    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string path = dir.file(name);
        int status = 0;
        run("ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'", &status);
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed ffmpeg run is
        // recorded and the path is returned all the same.
        EXPECT_EQ(status, 0);
        return path;
    }
};

TEST_F(MovieReader64Test, FfmpegMoviesReadAsFfprobeSeesThem)
{
    const std::string source = "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 ";
    const std::string files[] = {
        make("h264-pcm.mov", source + "-c:v libx264 -preset ultrafast -bf 2 -g 10 -c:a pcm_s16le -ac 2"),
        make("h264-aac.mp4", source + "-c:v libx264 -preset ultrafast -bf 0 -c:a aac -ac 2"),
        make("mjpeg-twos.mov", source + "-c:v mjpeg -c:a pcm_s16be"),
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const json p = probe(path);
        const json video = streamOf(p, "video");
        const json audio = streamOf(p, "audio");
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        const Info i = movieInfo(reader);
        ASSERT_EQ(i.result, kQTVSuccess);
        EXPECT_EQ(i.width, uint32_t(video.value("width", 0)));
        EXPECT_EQ(i.height, uint32_t(video.value("height", 0)));
        EXPECT_EQ(tag(i.codec), video.value("codec_tag_string", ""));
        // ffprobe writes the time scale as a fraction: 12800 appears as 1/12800.
        EXPECT_EQ("1/" + std::to_string(i.scale), video.value("time_base", ""));
        EXPECT_EQ(i.tracks, 1u);
        EXPECT_EQ(tag(i.audioCode), audio.value("codec_tag_string", ""));
        EXPECT_EQ(i.channels, uint32_t(audio.value("channels", 0)));
        EXPECT_EQ(i.rate, 44100.0);
        if (audio.value("codec_name", "") == "pcm_s16le") {
            EXPECT_EQ(i.flags, 4u);
        } else if (audio.value("codec_name", "") == "pcm_s16be") {
            // 6 is the 4 above plus 2; both streams are 16-bit and differ in byte order.
            EXPECT_EQ(i.flags, 6u);
        }
        EXPECT_EQ(i.tc.hours + i.tc.minutes + i.tc.seconds + i.tc.frames, 0);
        EXPECT_EQ(i.tc.reelName, nullptr);

        uint32_t count = 0;
        ASSERT_EQ(QTVGetVideoFrameCount(reader, &count), kQTVSuccess);
        EXPECT_EQ(std::to_string(count), video.value("nb_frames", ""));

        // The samples, in decode order, are ffmpeg's packets.
        const std::string copy = dir.file("video.bin");
        // The data format writes the packets back to back with no container, so the file equals
        // the samples joined in order.
        run("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:v -c copy -f data '" + copy + "'");
        std::vector<uint8_t> all;
        for (uint32_t n = 0; n < count; ++n) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(n), &data, &size), kQTVSuccess);
            all.insert(all.end(), data, data + size);
            std::free(data);
        }
        EXPECT_EQ(all, qbtest::readBytes(copy));

        uint32_t start = 99;
        EXPECT_EQ(QTVGetVideoMediaStart(reader, &start), kQTVSuccess);
        EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
    }
}

TEST_F(MovieReader64Test, StartTimeCodeIsTheLabelFfprobeShows)
{
    // ffmpeg stores the label's frame number as libavutil counts it: 59.94 drop-frame skips 4
    // numbers a minute, 215,784 frames an hour. In MP4 its time-code track has the null media
    // header 'nmhd' where MOV has 'gmhd'.
    const struct {
        const char* rate;
        // At 60000/1001 the labels ;00 to ;03 are missing from each minute not divisible by ten,
        // so 10:01:00;04 follows 10:00:59;59 directly. It is frame 10 x 215,784 + 3,600 =
        // 2,161,440.
        const char* label;
        const char* container;
    } cases[] = {{"60000/1001", "00:30:00;00", ".mov"},
                 {"60000/1001", "10:01:00;04", ".mov"},
                 {"30000/1001", "10:01:00;02", ".mov"},
                 {"25", "01:00:00:00", ".mp4"},
                 {"30000/1001", "10:01:00;02", ".mp4"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + c.label + " " + c.container);
        const std::string path = make("tc" + std::to_string(n++) + c.container,
                                      std::string("-f lavfi -i testsrc=size=64x48:rate=") + c.rate +
                                          " -frames:v 2 -c:v mjpeg -timecode '" + c.label + "'");
        ASSERT_EQ(streamOf(probe(path), "video").value("tags", json::object()).value("timecode", ""), c.label);
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        const Info i = movieInfo(reader);
        EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
        ASSERT_EQ(i.result, kQTVSuccess);
        char label[32];
        // Bit 0 of the flags means drop-frame, which the label shows with a semicolon.
        std::snprintf(label, sizeof label, "%02u:%02u:%02u%c%02u", i.tc.hours, i.tc.minutes, i.tc.seconds,
                      i.tc.flags & 1 ? ';' : ':', i.tc.frames);
        EXPECT_STREQ(label, c.label);
    }
}

TEST_F(MovieReader64Test, SamplesPastTheEndOfTheFileAreRefusedBeforeAllocating)
{
    const std::string source =
        make("source.mov", "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -t 1 -c:v mjpeg -c:a pcm_s16le");
    // Every sample size of every track claims 0xFFFFFFFF bytes.
    std::vector<uint8_t> bytes = qbtest::readBytes(source);
    std::vector<size_t> tables;
    findAtoms(bytes, 0, bytes.size(), "stsz", tables);
    ASSERT_EQ(tables.size(), 2u);
    // Counted from the start of the atom, the common sample size is at 12, the sample count at 16
    // and the table of sizes at 20.
    for (size_t at : tables) {
        // A common size other than 0 holds for the whole track and no table follows, so this one
        // field is enough.
        if (load32(bytes, at + 12) != 0) {
            store32(bytes, at + 12, 0xFFFFFFFFu);
            continue;
        }
        const uint32_t count = load32(bytes, at + 16);
        for (uint32_t i = 0; i < count; ++i)
            store32(bytes, at + 20 + 4 * size_t(i), 0xFFFFFFFFu);
    }
    const std::string hostile = dir.file("hostile.mov");
    qbtest::writeBytes(hostile, bytes);

    // Taken after the movie has been built, so that work does not count towards the limits below.
    const bool watched = watchAllocations();
    const uint64_t before = peakResidentKiB();
    watching = true;
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, hostile.c_str()), kQTVSuccess);
    const Info info = movieInfo(reader);
    EXPECT_EQ(info.result, kQTVSuccess);
    uint32_t count = 0;
    ASSERT_EQ(QTVGetVideoFrameCount(reader, &count), kQTVSuccess);
    EXPECT_EQ(count, 10u);
    for (uint32_t n = 0; n < count; ++n) {
        // Neither start value is what a failed read must leave behind, so the checks below show
        // that both were written.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        EXPECT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(n), &data, &size), kQTVReadFailed);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    // Audio frames come from the chunk tables and the description, within the file or not at all.
    uint32_t frames = 0;
    uint8_t* audio = nullptr;
    // Either result is accepted. On success the frames are mono and 16-bit, so twice their number
    // must fit in the file.
    if (QTVReadAudioFramesAtIndex(reader, 0, 0, 0xFFFFFFFFu, &frames, &audio) == kQTVSuccess) {
        EXPECT_LE(uint64_t(frames) * 2, bytes.size());
    }
    std::free(audio);
    EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
    watching = false;

    // In KiB, so the limit is 64 MiB. The peak never falls, so the difference does not wrap when
    // both reads of it succeed.
    EXPECT_LT(peakResidentKiB() - before, 64u * 1024);
    if (watched) {
        // The file's own size plus 1 MiB; a buffer of the claimed 4 GiB would be far above it.
        EXPECT_LT(largestAllocation.load(), bytes.size() + (1u << 20));
    }
}

TEST_F(MovieReader64Test, PcmByteOrderIsWhatFfprobeReports)
{
    // ffmpeg's 'enda' says 0 for big-endian samples and 1 for little-endian ones.
    for (const std::string codec : {"pcm_s24be", "pcm_s24le", "pcm_s32be", "pcm_s32le"}) {
        SCOPED_TRACE(codec);
        const std::string path =
            make(codec + ".mov", "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -t 0.5 -c:v mjpeg -c:a " + codec);
        const json audio = streamOf(probe(path), "audio");
        ASSERT_EQ(audio.value("codec_name", ""), codec);
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        const Info i = movieInfo(reader);
        EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
        ASSERT_EQ(i.result, kQTVSuccess);
        EXPECT_EQ(tag(i.audioCode), audio.value("codec_tag_string", ""));
        EXPECT_EQ(i.bits, uint32_t(audio.value("bits_per_sample", 0)));
        // The codec name decides: "be" needs the big-endian bit alone, "le" no flag at all.
        EXPECT_EQ(i.flags, codec.ends_with("be") ? uint32_t(kQTVAudioFlagBigEndian) : 0u);
    }
}

// The counts leave out 2, where the entry and the stream would agree and a wrong source could
// pass.
TEST_F(MovieReader64Test, AacChannelCountIsWhatFfprobeReports)
{
    // An MP4 'mp4a' entry carries the count 2 whatever the stream holds; 'esds' has the real one.
    for (int channels : {1, 6, 8}) {
        SCOPED_TRACE(channels);
        const std::string path = make("aac" + std::to_string(channels) + ".mp4",
                                      "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -t 0.5 -c:v mjpeg "
                                      "-c:a aac -ac " + std::to_string(channels));
        const json audio = streamOf(probe(path), "audio");
        ASSERT_EQ(audio.value("channels", 0), channels);
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        const Info i = movieInfo(reader);
        EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
        ASSERT_EQ(i.result, kQTVSuccess);
        EXPECT_EQ(tag(i.audioCode), "mp4a");
        EXPECT_EQ(i.channels, uint32_t(channels));
    }
}

// Movies without one kind of track: no video makes the movie info fail, no audio does not.
TEST_F(MovieReader64Test, AudioOnlyAndSilentMovies)
{
    const std::string audioOnly = make("audio.mov", "-f lavfi -i sine -t 0.5 -c:a pcm_s16le");
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, audioOnly.c_str()), kQTVSuccess);
    testing::internal::CaptureStderr();
    EXPECT_EQ(movieInfo(reader).result, kQTVReadFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error getting frame dimension"), std::string::npos);
    QTVReadFileClose(reader);

    const std::string silent = make("silent.mov", "-f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg");
    ASSERT_EQ(QTVFileOpen(&reader, silent.c_str()), kQTVSuccess);
    const Info i = movieInfo(reader);
    EXPECT_EQ(i.result, kQTVSuccess);
    EXPECT_EQ(i.tracks, 0u);
    EXPECT_EQ(i.flags, 77u);  // the audio values are left alone
    EXPECT_EQ(i.rate, -1.0);
    uint32_t start = 0;
    EXPECT_EQ(QTVGetAudioMediaStart(reader, &start), kQTVReadFailed);
    // Values that are neither null nor 0 show what the call writes. Without the user data it
    // clears the pointers and the length but leaves settingsWord alone, and it accepts null for
    // outputs that are not wanted.
    char* firmware = reinterpret_cast<char*>(1);
    uint32_t settingsWord = 55, length = 9;
    uint32_t* settings = reinterpret_cast<uint32_t*>(1);
    EXPECT_EQ(QTVReadGetUserDataFields(reader, &firmware, nullptr, nullptr, &settingsWord, nullptr, nullptr,
                                       &settings, &length, nullptr, nullptr),
              kQTVSuccess);
    EXPECT_EQ(firmware, nullptr);
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(settingsWord, 55u);
    EXPECT_EQ(QTVReadIsSupportedZorviSource(reader), 0);
    QTVReadFileClose(reader);

    // reader still holds the closed handle here; a failed open must set it to null so that it is
    // not used again.
    EXPECT_EQ(QTVFileOpen(&reader, dir.file("missing.mov").c_str()), kQTVCannotOpen);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(QTVFileOpen(nullptr, silent.c_str()), kQTVNullArgument);
}

TEST_F(MovieReader64Test, MediaStartSkipsEmptyEdits)
{
    const std::string source = make("source.mov", "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mjpeg");
    // A start offset gives the track an empty edit (media time -1) before its media.
    const std::string shifted = make("shifted.mov", "-itsoffset 0.5 -i '" + source + "' -c copy");
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, shifted.c_str()), kQTVSuccess);
    uint32_t start = 99;
    EXPECT_EQ(QTVGetVideoMediaStart(reader, &start), kQTVSuccess);
    // The -1 of the empty edit would show as 4294967295 in the unsigned result; the start must
    // come from the edit that has media.
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
}

}  // namespace
