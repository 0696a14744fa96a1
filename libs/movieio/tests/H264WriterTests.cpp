/*
 * Writes movies through the QTV32 calls, closes them and then checks the files with ffmpeg,
 * ffprobe, mediainfo and QuickTimeReader. The byte helpers build the sample description that goes
 * to the writer with the H.264 samples. QuickTimeReader covers what the outside tools are not
 * asked for, such as track flags, bit depth and the channel layout. A movie must be closed before
 * it is probed, and each test works in its own directory.
 */
#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/testing/X264Stream.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter32.h"
#include "libs/movieio/testing/Probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using nlohmann::json;
using qbtest::probe;
using qbtest::streamOf;

// Appends the high byte first, as QuickTime stores numbers: 320 becomes 01 40.
void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}
// Copies four characters without the terminator, so the string must have at least four.
void putCode(std::vector<uint8_t>& b, const char* c) { b.insert(b.end(), c, c + 4); }

// The 'avc1' sample description an H.264 compressor hands over with its samples.
std::vector<uint8_t> avc1Description(int width, int height, const std::vector<uint8_t>& avcC)
{
    std::vector<uint8_t> d;
    // Holds the place of the total size, which is known and filled in at the end.
    put32(d, 0);
    putCode(d, "avc1");
    d.insert(d.end(), 6, 0);
    put16(d, 1);
    put16(d, 0);
    put16(d, 0);
    putCode(d, "appl");
    put32(d, 0);
    put32(d, 512);
    put16(d, uint16_t(width));
    put16(d, uint16_t(height));
    // Resolution in 16.16 fixed point: the high half 0x0048 is 72 pixels per inch.
    put32(d, 0x00480000);
    put32(d, 0x00480000);
    put32(d, 0);
    put16(d, 1);
    // A length byte and the text in a fixed field of 32 bytes; the unset rest is zero.
    uint8_t name[32] = {5, 'H', '.', '2', '6', '4'};
    d.insert(d.end(), name, name + 32);
    put16(d, 24);
    put16(d, 0xFFFF);
    // An atom's size counts its own 8-byte header as well as the payload.
    put32(d, uint32_t(8 + avcC.size()));
    putCode(d, "avcC");
    d.insert(d.end(), avcC.begin(), avcC.end());
    const uint32_t size = uint32_t(d.size());
    // The size includes these four bytes: 86 bytes of fixed fields, the 8-byte 'avcC' header and a
    // 40-byte payload would give 134, stored as hex 00 00 00 86.
    d[0] = uint8_t(size >> 24), d[1] = uint8_t(size >> 16), d[2] = uint8_t(size >> 8), d[3] = uint8_t(size);
    return d;
}

// Takes a literal of exactly four characters and puts the first in the top byte. The casts to
// uint8_t keep a negative char from spreading its sign over the other bytes.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

class MovieWriter32Test : public testing::Test {
protected:
    qbtest::ScratchDir dir;
};

TEST_F(MovieWriter32Test, H264MoviesDecodeInFfmpeg)
{
    qbtest::X264Options options;
    options.width = 320;
    options.height = 240;
    options.frames = 30;
    // With B frames the decode and display orders differ, so the display offsets below are not all
    // zero.
    options.bframes = 2;
    const qbtest::X264Stream stream = qbtest::encodeX264(options);
    ASSERT_EQ(stream.frames.size(), 30u);
    const std::vector<uint8_t> description = avc1Description(320, 240, stream.avcC());

    const std::string path = dir.file("h264.mov");
    const QBQT_TimeCodeID zero{};
    CQuickTimeVideoWriter* writer = nullptr;
    ASSERT_EQ(QTV32FileCreate(&writer, path.c_str(), 320, 240, 30000, 1001, kQBQTFormatH264, 1, 320, 1, 1, 48000.0,
                              kQTVAudioFlagSignedInteger, FourCC("lpcm"), 2, 16, &zero, 2),
              kQTVSuccess);
    int keyframes = 0;
    for (const qbtest::X264Frame& f : stream.frames) {
        keyframes += f.keyframe;
        // The offset is in units of the time scale: a frame lasts 1001 of them, so a display delay
        // of two frames is passed as 2002.
        ASSERT_EQ(QTV32WriteH264Sample(writer, f.data.data(), uint32_t(f.data.size()), description.data(),
                                       f.keyframe ? 0 : kQTV32SampleNotSync, (f.pts - f.dts) * 1001),
                  kQTVSuccess);
        // Audio goes to the first of two tracks only: the second is dropped.
        std::vector<uint8_t> audio(1601 * 4, uint8_t(f.pts));
        // One video frame spans 1601.6 audio frames at 48000 Hz, rounded down to 1601; two 16-bit
        // channels make 4 bytes each.
        ASSERT_EQ(QTV32WriteAudioSample(writer, audio.data(), uint32_t(audio.size()), 1601, 0), kQTVSuccess);
    }
    // The key-frame count below can show lost flags only when the stream mixes both kinds of
    // frame.
    ASSERT_GT(keyframes, 1);
    ASSERT_LT(keyframes, 30);
    ASSERT_EQ(QTV32FileClose(writer), kQTVSuccess);

    std::string errors;
    EXPECT_TRUE(qbtest::decodesCleanly(path, &errors)) << errors;
    const json p = probe(path);
    const json video = streamOf(p, "video");
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_EQ(video.value("codec_tag_string", ""), "avc1");
    EXPECT_EQ(video.value("width", 0), 320);
    EXPECT_EQ(video.value("nb_frames", ""), "30");
    EXPECT_EQ(video.value("avg_frame_rate", ""), "30000/1001");
    // The edit starts at the first displayed frame.
    EXPECT_EQ(video.value("start_time", ""), "0.000000");
    EXPECT_EQ(video.value("tags", json::object()).value("timecode", ""), "00:00:00:00");
    EXPECT_EQ(qbtest::countStreams(p, "audio"), 1);
    EXPECT_EQ(streamOf(p, "audio").value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(streamOf(p, "audio").value("channel_layout", ""), "stereo");

    const json packets = probe(path, "-select_streams v -show_packets");
    int keys = 0;
    std::vector<int64_t> pts;
    for (const auto& packet : packets["packets"]) {
        keys += packet.value("flags", "").find('K') != std::string::npos;
        pts.push_back(packet.value("pts", int64_t(-1)));
    }
    EXPECT_EQ(keys, keyframes);
    // Packets come in decode order, like stream.frames, so the same index means the same frame.
    for (size_t i = 0; i < pts.size(); ++i)
        EXPECT_EQ(pts[i], stream.frames[i].pts * 1001) << i;  // display offsets kept

    // Every frame decodes to the right count.
    int status = 0;
    // nb_frames above is taken from the movie's tables; -count_frames makes ffprobe decode and
    // count.
    const std::string frames = qbtest::run("ffprobe -v error -count_frames -select_streams v -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 '" + path + "'", &status);
    EXPECT_EQ(frames, "30\n");
    EXPECT_EQ(qbtest::mediainfoTrack(path, "Video").value("Format", ""), "AVC");
    EXPECT_EQ(qbtest::mediainfoTrack(path, "Video").value("FrameCount", ""), "30");

    // The time-code track is disabled and carries a 'name' with no text.
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    unsigned int index = 0;
    ASSERT_EQ(reader.MovieAtom().GetVideoTimeCodeTrackIndex(&index), 0);
    EXPECT_EQ(reader.MovieAtom().tracks[index].trackHeader.Flags() & 1, 0u);
}

// Follows one movie with a drop-frame start through a hand-over between threads, then calls the
// writer functions with a null writer.
TEST_F(MovieWriter32Test, TimeCodeFlagsAndThreads)
{
    const std::string path = dir.file("df.mov");
    const QBQT_TimeCodeID start{1, 0, 0, 0, 1, "CAMERA A"};
    CQuickTimeVideoWriter* writer = nullptr;
    ASSERT_EQ(QTV32FileCreate(&writer, path.c_str(), 3840, 2160, 30000, 1001, 0, 0, 3840, 1, 1, 48000.0, 0,
                              FourCC("lpcm"), 2, 16, &start, 0),
              kQTVSuccess);
    const uint8_t sample[16] = {1, 2, 3};
    EXPECT_EQ(QTV32WriteVideoSample(writer, sample, sizeof sample), kQTVSuccess);
    EXPECT_EQ(QTV32WriteAudioSample(writer, sample, 4, 1, 0), kQTVWriteFailed);  // no audio tracks

    // The movie moves to another thread only once detached here.
    QTVResult attached = -1;
    std::thread([&] { attached = QTV32AttachToThread(writer); }).join();
    // This thread created the movie and still holds it, so the other one is refused.
    EXPECT_EQ(attached, kQTVThreadRefused);
    EXPECT_EQ(QTV32DetachFromThread(writer), kQTVSuccess);
    std::thread([&] {
        attached = QTV32AttachToThread(writer);
        QTV32WriteVideoSample(writer, sample, sizeof sample);
        // Without this detach the attach on the first thread would be refused.
        QTV32DetachFromThread(writer);
    }).join();
    EXPECT_EQ(attached, kQTVSuccess);
    EXPECT_EQ(QTV32AttachToThread(writer), kQTVSuccess);
    EXPECT_EQ(QTV32FileClose(writer), kQTVSuccess);

    const json video = streamOf(probe(path), "video");
    EXPECT_EQ(video.value("codec_tag_string", ""), "QBHD");
    EXPECT_EQ(video.value("tags", json::object()).value("timecode", ""), "01:00:00;00");
    EXPECT_EQ(video.value("tags", json::object()).value("encoder", ""), "Zorvi-Quorbeam HD");

    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    unsigned short depth = 0;
    EXPECT_EQ(reader.MovieAtom().GetVideoBitDepth(&depth), 0);
    EXPECT_EQ(depth, 32);  // larger than 1920 x 1080
    unsigned int scale = 0, duration = 0;
    unsigned char fps = 0;
    char reel[64] = {};
    ASSERT_EQ(reader.MovieAtom().GetVideoTimeCodeCalculationInformation(&scale, &duration, &fps, reel, sizeof reel), 0);
    // The whole number of labels a second for 30000/1001.
    EXPECT_EQ(fps, 30);
    EXPECT_STREQ(reel, "CAMERA A");
    unsigned int index = 0;
    ASSERT_EQ(reader.MovieAtom().GetVideoTimeCodeTrackIndex(&index), 0);
    uint32_t flags = 0;
    reader.MovieAtom().tracks[index].Information()->SampleTable()->sampleDescription.GetTimeCodeFlags(&flags);
    // 3 is 1 for drop-frame plus 2 for 24-hour; the start value passed only 1.
    EXPECT_EQ(flags, 3u);  // drop-frame, 24-hour

    // The null calls return 1 and print an assertion message instead of ending the process.
    testing::internal::CaptureStderr();
    EXPECT_EQ(QTV32WriteH264Sample(nullptr, sample, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(QTV32AttachToThread(nullptr), 1);
    EXPECT_EQ(QTV32FileClose(nullptr), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QTV32FileClose: Assertion `videoWriter != NULL' failed."),
              std::string::npos);
}

TEST_F(MovieWriter32Test, NoTimeCodeWithoutAStartAndOptimiseForcesDepth)
{
    const std::string path = dir.file("plain.mov");
    CQuickTimeVideoWriter* writer = nullptr;
    ASSERT_EQ(QTV32FileCreate(&writer, path.c_str(), 3840, 2160, 25, 1, 0, 1, 3840, 1, 1, 48000.0, 0,
                              FourCC("sowt"), 6, 16, nullptr, 1),
              kQTVSuccess);
    const uint8_t sample[16] = {};
    EXPECT_EQ(QTV32WriteVideoSample(writer, sample, sizeof sample), kQTVSuccess);
    // One frame at 25 per second is 1920 audio frames; six 16-bit channels take 12 bytes each.
    std::vector<uint8_t> audio(1920 * 12);
    EXPECT_EQ(QTV32WriteAudioSample(writer, audio.data(), uint32_t(audio.size()), 1920, 0), kQTVSuccess);
    EXPECT_EQ(QTV32FileClose(writer), kQTVSuccess);
    const json p = probe(path);
    // A time-code track would appear to ffprobe as a data stream.
    EXPECT_EQ(qbtest::countStreams(p, "data"), 0);
    EXPECT_EQ(streamOf(p, "audio").value("channels", 0), 6);
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    // Six channels are six discrete channels, not a 4-channel layout.
    unsigned int audioTrack = 0;
    ASSERT_EQ(reader.MovieAtom().MapAudioTrackIndexToGlobalTrackIndex(0, &audioTrack), 0);
    const auto* sound = dynamic_cast<const QuorbeamQuickTime64Atom::SoundSampleDescription*>(
        reader.MovieAtom().tracks[audioTrack].Information()->SampleTable()->sampleDescription.First());
    ASSERT_NE(sound, nullptr);
    const auto chan = sound->kept.find(FourCC("chan"));
    ASSERT_NE(chan, sound->kept.end());
    ASSERT_EQ(chan->second.payloadLength, 16u);
    // Skips the four bytes of version and flags in front of the layout tag.
    const uint8_t* tag = chan->second.payload.get() + 4;
    EXPECT_EQ(uint32_t(tag[0]) << 24 | uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | tag[3], (147u << 16) | 6);
    unsigned short depth = 0;
    reader.MovieAtom().GetVideoBitDepth(&depth);
    EXPECT_EQ(depth, 24);
}

}  // namespace
