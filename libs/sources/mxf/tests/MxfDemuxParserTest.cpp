#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "libs/common/AvFormatOpen.h"
#include "libs/common/testing/TempDir.h"
#include "libs/runtime/FourCC.h"
#include "libs/sources/mxf/MxfDemuxParser.h"
#include "libs/sources/testing/MxfFixtures.h"
#include "libs/common/ConversionParameterKeys.h"

using namespace qb::sources;
using namespace qb::transcode;
using qb::runtime::fourCC;
using qb::test::ffmpeg;

namespace {

std::int64_t number(const qb::Value& dictionary, const char* key) {
    const qb::Value* v = dictionary.find(key);
    return v && v->toInt64() ? *v->toInt64() : -1;
}

// Every unit the push route reports, in file order, as ffprobe lists packets.
std::vector<qb::test::ProbePacket> pushAll(MxfDemuxParser& parser, int* videoUnits = nullptr) {
    std::vector<qb::test::ProbePacket> units;
    while (parser.pushPipe() > 0) {
        if (parser.videoThere()) {
            const MxfUnit u = *parser.takeVideo();
            units.push_back({0, u.fileOffset, u.size});
            if (videoUnits) ++*videoUnits;
        } else if (parser.audioThere()) {
            const MxfUnit u = *parser.takeAudio();
            units.push_back({u.audioTrack, u.fileOffset, u.size});
        }
    }
    return units;
}

// ffprobe gives a frame-wrapped unit the position of its KLV key and others the position of
// their bytes; the bytes follow the key and its BER length.
long long valueOffset(const std::string& file, long long pos) {
    if (file.compare(std::size_t(pos), 4, "\x06\x0e\x2b\x34") != 0) return pos;
    const unsigned char first = std::uint8_t(file[std::size_t(pos) + 16]);
    return pos + 17 + (first & 0x80 ? first & 0x7F : 0);
}

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

struct EssenceCase {
    const char* name;
    int avcClass;  // 0: MPEG-2 OP1a
    bool hd;       // AVC-Intra at 1080 lines
    std::int64_t width, trackWidth, height;
    const char* codec;
    std::int64_t fields, detail, scale, duration, divisor;
};

class MxfEssence : public ::testing::TestWithParam<EssenceCase> {};

// Parameters from the tables, and the index route's positions and sizes exactly as ffprobe
// lists the picture stream's packets.
TEST_P(MxfEssence, ParametersAndPicturePositionsMatchFfprobe) {
    const EssenceCase& c = GetParam();
    qb::test::TempDir dir("mxf");
    const auto file = dir.path / "clip.mxf";
    ASSERT_TRUE(ffmpeg(c.avcClass ? qb::test::avcIntraArguments(c.avcClass, 3, "mxf_opatom", c.hd)
                                  : qb::test::mpeg2Op1aArguments(3, 2),
                       file));
    auto parser = MxfDemuxParser::open(file);
    ASSERT_TRUE(parser);
    const qb::Value& v = parser->videoParameters();
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(number(v, kRDCFrameWidth), c.width);
    EXPECT_EQ(number(v, kTrackWidth), c.trackWidth);
    EXPECT_EQ(number(v, kRDCFrameHeight), c.height);
    EXPECT_EQ(number(v, kSourceCodecFourCC), fourCC(*reinterpret_cast<const char(*)[5]>(c.codec)));
    EXPECT_EQ(number(v, kQTFields), c.fields);
    EXPECT_EQ(number(v, kQTDetail), c.detail);
    EXPECT_EQ(number(v, kClipTimescale), c.scale);
    EXPECT_EQ(number(v, kClipFrameDuration), c.duration);
    EXPECT_EQ(number(v, kMXFEditRateDivisor), c.divisor);
    EXPECT_EQ(number(v, kClipFrameCount), 3);

    const std::string bytes = read(file);
    std::vector<qb::test::ProbePacket> expected;
    for (const auto& p : qb::test::probePackets(file))
        if (p.stream == 0) expected.push_back(p);
    ASSERT_EQ(expected.size(), 3u);
    for (std::size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(parser->nextEditUnit(), expected[n].size) << n;
        const qb::Value unit = parser->currentVideoCopy();
        EXPECT_EQ(number(unit, "fileoffset"), valueOffset(bytes, expected[n].pos));
        EXPECT_EQ(number(unit, "sampleSize"), expected[n].size);
        EXPECT_EQ(number(unit, "displayTime"), std::int64_t(n) * c.duration * c.divisor);
        EXPECT_FALSE(parser->videoThere());
    }
    EXPECT_EQ(parser->nextEditUnit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, MxfEssence,
    ::testing::Values(EssenceCase{"AvcIntra50", 50, false, 960, 1280, 720, "ai5p", 1, 1, 60000, 1001, 450},
                      EssenceCase{"AvcIntra100", 100, false, 1280, 1280, 720, "ai16", 1, 1, 60000, 1001, 450},
                      EssenceCase{"AvcIntra50_1080", 50, true, 1440, 1920, 1080, "ai5p", 1, 1, 30000, 1001, 900},
                      EssenceCase{"AvcIntra100_1080", 100, true, 1920, 1920, 1080, "ai16", 1, 1, 30000, 1001, 900},
                      EssenceCase{"Mpeg2Op1a", 0, false, 1920, 1920, 1080, "xdvd", 2, 9, 30000, 1001, 900}),
    [](const auto& info) { return std::string(info.param.name); });

// The push route walks the whole OP1a file: every picture unit and sound block where ffprobe
// puts it, sound streams numbered from 1; the time code and the sound parameters come along.
TEST(MxfDemuxParser, PushRouteMatchesFfprobeAndReportsSoundAndTimecode) {
    qb::test::TempDir dir("mxf");
    const auto file = dir.path / "clip.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(3, 2, "01:02:03:04"), file));
    auto parser = MxfDemuxParser::open(file);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->startTimecode(), "01:02:03:04");
    const qb::Value& a = parser->audioParameters();
    EXPECT_EQ(number(a, kAudioTrackCount), 2);
    EXPECT_EQ(number(a, kAudioBitDepth), 16);
    EXPECT_EQ(number(a, kAudioFormat), fourCC("lpcm"));
    EXPECT_EQ(a.find(kAudioSampleRate)->toDouble(), 48000.0);

    const auto expected = qb::test::probePackets(file);
    const std::string bytes = read(file);
    const auto units = pushAll(*parser);
    ASSERT_EQ(units.size(), expected.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].stream, expected[i].stream) << i;  // stream 1 is sound track 1
        EXPECT_EQ(units[i].pos, valueOffset(bytes, expected[i].pos)) << i;
        EXPECT_EQ(units[i].size, expected[i].size) << i;
    }
    EXPECT_EQ(parser->pushPipe(), 0);
}

// A pending unit must be taken before the next push reads on.
TEST(MxfDemuxParser, PushWithAPendingUnitReadsNothing) {
    qb::test::TempDir dir("mxf");
    const auto file = dir.path / "clip.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(2, 1), file));
    auto parser = MxfDemuxParser::open(file);
    ASSERT_TRUE(parser);
    ASSERT_GT(parser->pushPipe(), 0);
    ASSERT_TRUE(parser->videoThere());
    EXPECT_EQ(parser->pushPipe(), 0);
    const qb::Value first = parser->currentVideoCopy();
    EXPECT_EQ(number(first, "fileoffset"), valueOffset(read(file), qb::test::probePackets(file).front().pos));
    EXPECT_GT(parser->pushPipe(), 0);
    EXPECT_TRUE(parser->audioThere());
}

// The bytes at our offsets are the essence itself: decoded, they give ffmpeg's own frames.
TEST(MxfDemuxParser, BytesAtOurOffsetsDecodeToTheSameFrames) {
    qb::test::TempDir dir("mxf");
    for (int avcClass : {0, 100}) {
        const auto file = dir.path / ("clip" + std::to_string(avcClass) + ".mxf");
        ASSERT_TRUE(ffmpeg(avcClass ? qb::test::avcIntraArguments(avcClass, 3, "mxf_opatom")
                                    : qb::test::mpeg2Op1aArguments(3, 0),
                           file));
        auto parser = MxfDemuxParser::open(file);
        ASSERT_TRUE(parser);
        const std::string bytes = read(file);
        const auto raw = dir.path / (avcClass ? "essence.h264" : "essence.m2v");
        {
            std::ofstream out(raw, std::ios::binary);
            while (parser->nextEditUnit() > 0) {
                const MxfUnit u = *parser->takeVideo();
                ASSERT_LE(std::size_t(u.fileOffset + u.size), bytes.size());
                out.write(bytes.data() + u.fileOffset, u.size);
            }
        }
        const auto md5 = [&](const std::string& input) {
            std::string lines = qb::test::runCommand("ffmpeg -nostdin -v error " + input + " -map 0:v -f framemd5 -");
            std::string hashes;  // the hash column only: the time bases differ
            std::istringstream in(lines);
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] != '#') hashes += line.substr(line.rfind(',') + 1) + "\n";
            return hashes;
        };
        const std::string theirs = md5("-i " + qb::test::quoted(file));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(md5(std::string("-f ") + (avcClass ? "h264" : "mpegvideo") + " -i " + qb::test::quoted(raw)), theirs)
            << avcClass;
    }
}

// At most 8 sound streams are attached (the card layout's limit); a ninth is ignored rather
// than overrunning the sound slots.
TEST(MxfDemuxParser, ANinthSoundStreamIsIgnored) {
    qb::test::TempDir dir("mxf");
    const auto nine = dir.path / "nine.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(1, 9), nine));
    auto parser = MxfDemuxParser::open(nine);
    ASSERT_TRUE(parser);
    EXPECT_EQ(number(parser->audioParameters(), kAudioTrackCount), 8);
    for (const auto& u : pushAll(*parser)) EXPECT_LE(u.stream, 8);
}

// Names that libavformat would read as protocols never reach it; foreign files are refused.
TEST(MxfDemuxParser, RefusesProtocolNamesAndForeignFiles) {
    qb::test::TempDir dir("mxf");
    const auto file = dir.path / "clip.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(1, 0), file));
    for (const std::string& name : std::vector<std::string>{"http://127.0.0.1:9/clip.mxf", "subfile,,start,0,end,0,,:" + file.string(),
                                   "fd:0", "pipe:0"}) {
        EXPECT_TRUE(qb::namesAProtocol(name)) << name;
        EXPECT_FALSE(MxfDemuxParser::open(name)) << name;
    }
    EXPECT_FALSE(qb::namesAProtocol(file.string()));
    EXPECT_FALSE(qb::namesAProtocol("C:/clips/a.mxf"));
    const auto text = dir.path / "clip.xml";
    std::ofstream(text) << "<P2Main/>";
    EXPECT_FALSE(MxfDemuxParser::open(text));
    EXPECT_FALSE(MxfDemuxParser::open(dir.path / "missing.mxf"));
}

// What only looks like MXF by its name is not opened as MXF: an HLS playlist or a concat
// list (which libavformat would follow to other local files), another container, a FIFO.
TEST(MxfDemuxParser, OnlyMxfIsReadAsMxf) {
    qb::test::TempDir dir("mxf");
    const auto real = dir.path / "real.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(2, 0), real));
    const auto playlist = dir.path / "hls.MXF", list = dir.path / "concat.MXF", avi = dir.path / "avi.MXF";
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" << real.string() << "\n#EXT-X-ENDLIST\n";
    std::ofstream(list) << "ffconcat version 1.0\nfile '" << real.string() << "'\n";
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 2 -c:v mjpeg -f avi", avi));
    const auto fifo = dir.path / "fifo.MXF";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& file : {playlist, list, avi, fifo}) {
        EXPECT_FALSE(MxfDemuxParser::open(file)) << file;
        AVFormatContext* context = qb::openAvFormatFile(file.string(), qb::kMxfDemuxer);
        EXPECT_EQ(context, nullptr) << file;
    }
    EXPECT_TRUE(MxfDemuxParser::open(real));
}

// A recording cut by a power loss: the essence the index names, then a long run of zeros.
// The picture route ends where the index says the essence ends and does not search the zeros.
TEST(MxfDemuxParser, AZeroFilledTailIsNotSearched) {
    qb::test::TempDir dir("mxf");
    const auto file = dir.path / "cut.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::mpeg2Op1aArguments(4, 0), file));
    const auto whole = qb::test::probePackets(file);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) + (std::uint64_t{64} << 30));  // sparse
    auto parser = MxfDemuxParser::open(file);
    ASSERT_TRUE(parser);
    std::size_t units = 0;
    while (parser->nextEditUnit() > 0) ++units;
    EXPECT_EQ(units, whole.size());
    // A cancelled owner stops the reading of the tail at once.
    auto cancelled = MxfDemuxParser::open(file, [] { return true; });
    EXPECT_FALSE(cancelled);
}

namespace {

// The file with its index table segments given an index stream id that names no essence:
// libavformat then finds no index for the clip-wrapped picture, while the segments still
// describe it.
std::string withForeignIndexSid(std::string bytes) {
    const std::string key("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        std::size_t value = at + 17, length = std::uint8_t(bytes[at + 16]);
        if (length & 0x80) {
            const std::size_t n = length & 0x7F;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length << 8 | std::uint8_t(bytes[at + 17 + i]);
            value += n;
        }
        for (std::size_t item = value; item + 4 <= value + length;) {
            const unsigned tag = std::uint8_t(bytes[item]) << 8 | std::uint8_t(bytes[item + 1]);
            const std::size_t len = std::uint8_t(bytes[item + 2]) << 8 | std::uint8_t(bytes[item + 3]);
            if (tag == 0x3F06 && len == 4) bytes[item + 7] = 99;
            item += 4 + len;
        }
    }
    return bytes;
}

}  // namespace

// Where libavformat cannot place the units of a clip-wrapped picture, the index route reads
// the file's own index and gives every unit where ffprobe puts it in the unaltered file.
TEST(MxfDemuxParser, IndexRouteFallsBackToTheFilesOwnIndex) {
    qb::test::TempDir dir("mxf");
    const auto original = dir.path / "original.mxf";
    ASSERT_TRUE(ffmpeg(qb::test::avcIntraArguments(50, 3, "mxf_opatom"), original));
    const auto expected = qb::test::probePackets(original);
    ASSERT_EQ(expected.size(), 3u);
    const auto file = dir.path / "foreign-index.mxf";
    std::ofstream(file, std::ios::binary) << withForeignIndexSid(read(original));
    // The premise: libavformat gives the later units no position in this file.
    ASSERT_LT(qb::test::probePackets(file).size(), expected.size());

    auto parser = MxfDemuxParser::open(file);
    ASSERT_TRUE(parser);
    const std::string bytes = read(file);
    for (std::size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(parser->nextEditUnit(), expected[n].size) << n;
        const MxfUnit u = *parser->takeVideo();
        EXPECT_EQ(u.fileOffset, valueOffset(bytes, expected[n].pos)) << n;
        EXPECT_EQ(u.displayTime, std::int64_t(n) * 1001 * 450) << n;
    }
    EXPECT_EQ(parser->nextEditUnit(), 0);
}
