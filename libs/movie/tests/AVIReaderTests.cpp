/*
 * Checks the AVI reader against what ffmpeg and ffprobe find in the same files. The suite setup
 * encodes one plain AVI, derives two variants with OpenDML indexes from it and extracts the raw
 * video and audio for comparison. The tests then read these files, or damaged copies that
 * hostile() writes from them. layoutOf locates the chunks by walking the file, so patches are
 * given as a chunk position plus a field offset. The shared files are made once and the tests
 * leave them unchanged, since each patch goes to a file of its own.
 */
#include "libs/movie/AVIReader.h"
#include "libs/movie/testing/TestTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using qbtest::readBytes;
using qbtest::run;
using qbtest::writeBytes;

// RIFF numbers are little-endian. Each byte is widened to uint32_t before the shift, so a top byte
// of 0x80 or more does not run into the sign bit of an int. The caller must make sure that four
// bytes exist at the position.
uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void append32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
void appendCode(std::vector<uint8_t>& b, const char* code) { b.insert(b.end(), code, code + 4); }
bool codeAt(const std::vector<uint8_t>& b, size_t at, const char* code) { return std::memcmp(&b[at], code, 4) == 0; }

// Where things stand in an AVI written by ffmpeg.
struct Layout {
    // Positions are those of the chunk's four-character code: the size stands at +4 and the
    // payload at +8. A value of 0 means not found.
    size_t movi = 0, idx1 = 0, avih = 0;
    std::vector<size_t> strh, strf, strlJunk;  // per stream, in order
};

Layout layoutOf(const std::vector<uint8_t>& b)
{
    Layout l;
    // A std::function rather than auto, because the lambda calls itself for nested lists.
    std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
        while (at + 8 <= end) {
            const uint32_t size = get32(b, at + 4);
            if (codeAt(b, at, "LIST") || codeAt(b, at, "RIFF")) {
                // The list 'movi' holds media data and is recorded but not entered. Other lists
                // are walked from +12, past the code, the size and the list type.
                if (codeAt(b, at + 8, "movi"))
                    l.movi = at;
                else
                    walk(at + 12, at + 8 + size);
            } else if (codeAt(b, at, "idx1")) {
                l.idx1 = at;
            } else if (codeAt(b, at, "avih")) {
                l.avih = at;
            } else if (codeAt(b, at, "strh")) {
                l.strh.push_back(at);
            } else if (codeAt(b, at, "strf")) {
                l.strf.push_back(at);
            } else if ((codeAt(b, at, "JUNK") || codeAt(b, at, "indx")) && l.strf.size() > l.strlJunk.size() && at == l.strf.back() + 8 + get32(b, l.strf.back() + 4)) {
                // This chunk counts when it directly follows the latest 'strf' and that stream has
                // none recorded yet. With 'strf' at 1000 and a size of 40 it must stand at 1048.
                // Other padding in the file is thus not taken for index space.
                l.strlJunk.push_back(at);
            }
            // Chunks are padded to even length and the size leaves the padding out: a size of 7
            // takes 8 + 7 + 1 = 16 bytes.
            at += 8 + size + (size & 1);
        }
    };
    walk(0, b.size());
    return l;
}

// Gives an ffmpeg AVI the OpenDML two-level index: each stream's 'idx1' entries become two
// standard indexes ('ix##', in an 'AVIX' form behind the first) listed by an 'indx' super
// index in the space ffmpeg reserves for it. `fieldIndexFrom` marks the second standard index
// of the video stream as a field index.
std::vector<uint8_t> withOpenDmlIndex(std::vector<uint8_t> b, bool keepIdx1, bool fieldIndex = false)
{
    const Layout l = layoutOf(b);
    struct Entry {
        uint32_t id, flags, offset, size;
    };
    std::vector<Entry> streams[2];
    const uint32_t idx1Size = get32(b, l.idx1 + 4);
    // An 'idx1' entry is 16 bytes: chunk code, flags, offset and size.
    for (size_t at = l.idx1 + 8; at + 16 <= l.idx1 + 8 + idx1Size; at += 16) {
        // The second character of a code such as "00dc" or "01wb" is the stream number; entries
        // for other streams are left out.
        const int s = b[at + 1] - '0';
        if (s == 0 || s == 1)
            streams[s].push_back({get32(b, at), get32(b, at + 4), get32(b, at + 8), get32(b, at + 12)});
    }
    // Both sizes are written as 0 here and filled in once the index chunks have been appended and
    // their length is known.
    const size_t riff = b.size();
    appendCode(b, "RIFF");
    append32(b, 0);
    appendCode(b, "AVIX");
    const size_t list = b.size();
    appendCode(b, "LIST");
    append32(b, 0);
    appendCode(b, "movi");
    struct Super {
        uint64_t position;
        uint32_t size, duration;
    };
    std::vector<Super> supers[2];
    for (int s = 0; s < 2; ++s) {
        // The 25 video entries split into 12 and 13, so frames 0 to 11 are in the first index and
        // 12 to 24 in the second. The tests rely on frame 0 and frame 24 being in different ones.
        const size_t half = streams[s].size() / 2;
        for (int part = 0; part < 2; ++part) {
            const size_t from = part ? half : 0, to = part ? streams[s].size() : half;
            const size_t at = b.size();
            const uint32_t n = uint32_t(to - from);
            appendCode(b, s ? "ix01" : "ix00");
            // The index header takes 24 bytes and each entry 8, so 12 entries make a payload of
            // 120 bytes.
            append32(b, 24 + 8 * n);
            // Two 32-bit words per entry: offset and size.
            b.push_back(2);
            b.push_back(0);
            b.push_back(fieldIndex && s == 0 && part == 1 ? 1 : 0);  // sub type
            b.push_back(1);                                          // index of chunks
            append32(b, n);
            append32(b, streams[s][0].id);
            append32(b, uint32_t(l.movi));  // base offset, high word 0
            append32(b, 0);
            append32(b, 0);
            for (size_t i = from; i < to; ++i) {
                const Entry& e = streams[s][i];
                // An 'idx1' offset counts from the 'movi' code, 8 bytes into the list, and names a
                // chunk header, while this index points at the data 8 bytes further on. From the
                // base l.movi that makes 16: the first chunk has offset 4 and its data starts at
                // l.movi + 20.
                append32(b, 16 + e.offset);
                // The top bit marks a frame that is not a key frame, the reverse of the 'idx1'
                // flag 0x10, which is set on key frames.
                append32(b, e.size | ((e.flags & 0x10) ? 0 : 0x80000000u));
            }
            // Position and size cover the whole index chunk, including its 8-byte header.
            supers[s].push_back({at, uint32_t(b.size() - at), n});
        }
    }
    // A chunk size leaves out the chunk's own code and size field, hence the 8. Both chunks run to
    // the end of the file.
    put32(b, list + 4, uint32_t(b.size() - list - 8));
    put32(b, riff + 4, uint32_t(b.size() - riff - 8));

    for (int s = 0; s < 2; ++s) {
        // The super index overwrites the reserved chunk in place and keeps its size field. Nothing
        // behind it moves, so the positions collected in l and the offsets in the indexes stay
        // right.
        const size_t at = l.strlJunk[s];
        std::memcpy(&b[at], "indx", 4);
        size_t p = at + 8;
        // Four 32-bit words per entry, with index type 0 for an index of indexes.
        b[p] = 4, b[p + 1] = 0, b[p + 2] = 0, b[p + 3] = 0;  // index of indexes
        put32(b, p + 4, uint32_t(supers[s].size()));
        put32(b, p + 8, streams[s][0].id);
        // The entries start after the 24-byte index header and take 16 bytes each: a 64-bit
        // position, the size and the duration.
        p += 24;
        for (const Super& e : supers[s]) {
            put32(b, p, uint32_t(e.position));
            put32(b, p + 4, uint32_t(e.position >> 32));
            put32(b, p + 8, e.size);
            put32(b, p + 12, e.duration);
            p += 16;
        }
    }
    // Renaming the chunk hides the old index while all bytes keep their places.
    if (!keepIdx1)
        std::memcpy(&b[l.idx1], "JUNK", 4);
    return b;
}

struct Packet {
    int stream;
    uint32_t size;
    int64_t pos;
    bool key;
};

std::vector<Packet> probePackets(const std::string& path)
{
    std::vector<Packet> packets;
    // With p=0 the lines carry no section name, so each begins with the stream number. The fields
    // are then read in the order that ffprobe prints them.
    for (const std::string& line : qbtest::splitLines(
             run("ffprobe -v error -show_entries packet=stream_index,size,pos,flags -of csv=p=0 '" + path + "'"))) {
        std::stringstream in(line);
        std::string stream, size, pos, flags;
        std::getline(in, stream, ',');
        std::getline(in, size, ',');
        std::getline(in, pos, ',');
        std::getline(in, flags, ',');
        packets.push_back({std::stoi(stream), uint32_t(std::stoul(size)), std::stoll(pos), flags.find('K') != std::string::npos});
    }
    return packets;
}

class AVIReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new qbtest::ScratchDir();
        plain_ = dir_->file("plain.avi");
        int status = 0;
        // A key frame at least every 5 frames gives the key flag both values to check, and without
        // B-frames the file order is also the display order.
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t 1 -c:v mpeg4 -g 5 -bf 0 -c:a pcm_s16le '" +
                plain_ + "'",
            &status);
        ASSERT_EQ(status, 0);
        const std::vector<uint8_t> bytes = readBytes(plain_);
        odml_ = dir_->file("odml.avi");
        odmlOnly_ = dir_->file("odml-only.avi");
        writeBytes(odml_, withOpenDmlIndex(bytes, true));
        writeBytes(odmlOnly_, withOpenDmlIndex(bytes, false));
        // Copying without re-encoding writes the bare packet bytes one after the other, which is
        // what the reader's output is compared with.
        run("ffmpeg -v error -y -i '" + plain_ + "' -map 0:v -c copy -f data '" + dir_->file("video.bin") + "'");
        run("ffmpeg -v error -y -i '" + plain_ + "' -map 0:a -c copy -f s16le '" + dir_->file("audio.bin") + "'");
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder and the files in it.
        delete dir_;
        dir_ = nullptr;
    }

    // Writes a changed copy of a file and returns its path. The bytes are read afresh each time,
    // so changes do not add up. The default source is evaluated at each call, after the setup has
    // filled in plain_. A name used twice would overwrite the earlier copy.
    static std::string hostile(const std::string& name, const std::function<void(std::vector<uint8_t>&)>& change,
                               const std::string& from = plain_)
    {
        std::vector<uint8_t> bytes = readBytes(from);
        change(bytes);
        const std::string path = dir_->file(name);
        writeBytes(path, bytes);
        return path;
    }

    // Every frame and the whole audio stream equal what ffprobe and ffmpeg find in the file.
    static void expectMatchesFfmpeg(const std::string& path)
    {
        const std::vector<Packet> packets = probePackets(path);
        ASSERT_FALSE(packets.empty());
        AVIFileReader reader;
        ASSERT_EQ(reader.OpenFile(path.c_str()), AVI_S_OK);
        std::vector<uint8_t> frames, audioBytes;
        uint32_t frame = 0;
        for (const Packet& p : packets) {
            // Packets of both streams are interleaved, so the frame number advances on video
            // packets alone.
            if (p.stream != 0)
                continue;
            SCOPED_TRACE(frame);
            uint32_t size = 0, alignedSize = 0;
            int32_t leading = 0;
            uint64_t alignedPosition = 0;
            ASSERT_EQ(reader.video.GetSampleParameters(frame, 0, &size, &leading, &alignedPosition, &alignedSize), AVI_S_OK);
            EXPECT_EQ(size, p.size);
            // The reader gives a block aligned to 512 bytes and the distance of the frame from its
            // start. A frame of 1000 bytes at 5700 fits position 5632 with 68 leading bytes, and
            // its 1068 bytes then need an aligned size of at least 1536.
            EXPECT_EQ(int64_t(alignedPosition) + leading, p.pos);
            EXPECT_EQ(alignedPosition % 512, 0u);
            EXPECT_EQ(alignedSize % 512, 0u);
            EXPECT_GE(alignedSize, uint32_t(leading) + size);
            EXPECT_EQ(reader.Video_IsKeyFrame(frame), p.key ? 1u : 0u);
            EXPECT_EQ(reader.Video_GetFrameSize(frame), p.size);
            std::vector<uint8_t> block(alignedSize);
            uint64_t got = 0;
            ASSERT_EQ(reader.video.ReadSample(reader.BlockFile(), alignedPosition, alignedSize, block.data(), &got), AVI_S_OK);
            // Just the frame's own bytes are kept; the alignment bytes on either side belong to
            // other parts of the file.
            frames.insert(frames.end(), block.begin() + leading, block.begin() + leading + size);
            ++frame;
        }
        EXPECT_EQ(reader.extendedHeader.dwGrandFrames, frame);
        // The counter now equals the number of frames, one past the last valid index, and such a
        // frame has size 0.
        EXPECT_EQ(reader.video.GetFrameSize(frame), 0u);
        EXPECT_EQ(frames, readBytes(dir_->file("video.bin")));

        const uint32_t unit = reader.audio.header.dwSampleSize;
        ASSERT_EQ(unit, 2u);
        ASSERT_EQ(reader.audio.waveFormat.nSamplesPerSec, 48000u);
        ASSERT_EQ(reader.audio.SetReadPointerToStart(), AVI_S_OK);
        // Reads of 700 frames straddle the 1024-frame chunks; the last one runs out.
        std::vector<uint8_t> buffer(700 * unit);
        uint32_t result = AVI_S_OK;
        for (int64_t position = 0; result == AVI_S_OK;) {
            uint32_t delivered = 0;
            result = reader.audio.GetDataFromPosition(position, buffer.data(), 700, unit, &delivered);
            // The last read returns an error yet still reports what it delivered, so the data is
            // appended before the result is looked at. For 48000 frames, 68 reads give 47600 and
            // the next one the remaining 400.
            audioBytes.insert(audioBytes.end(), buffer.begin(), buffer.begin() + delivered * unit);
            position += delivered;
        }
        EXPECT_EQ(result, AVI_E_FAIL);
        EXPECT_EQ(audioBytes, readBytes(dir_->file("audio.bin")));

        // A read elsewhere finds its chunk.
        uint32_t delivered = 0;
        // The read pointer stands at the end now, so this has to go back: frame 5000 is in chunk
        // 4, which starts at 4096, at frame 904 of it.
        ASSERT_EQ(reader.audio.GetDataFromPosition(5000, buffer.data(), 10, unit, &delivered), AVI_S_OK);
        EXPECT_EQ(delivered, 10u);
        EXPECT_EQ(std::memcmp(buffer.data(), audioBytes.data() + 5000 * unit, 10 * unit), 0);
    }

    static qbtest::ScratchDir* dir_;
    static std::string plain_, odml_, odmlOnly_;
};

// A pointer, so that the folder goes away in the suite teardown and not during static destruction.
qbtest::ScratchDir* AVIReaderTest::dir_ = nullptr;
std::string AVIReaderTest::plain_, AVIReaderTest::odml_, AVIReaderTest::odmlOnly_;

TEST_F(AVIReaderTest, FramesAndAudioOfAnFfmpegAviEqualFfprobesPackets)
{
    expectMatchesFfmpeg(plain_);
    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(plain_.c_str()), AVI_S_OK);
    // The code that ffmpeg writes by default for its mpeg4 encoder in AVI.
    EXPECT_EQ(reader.video.GetFormat(), AVIFourCC("FMP4"));
    EXPECT_EQ(reader.video.bitmapHeader.biWidth, 160);
    EXPECT_EQ(reader.audio.waveFormat.wFormatTag, 1);
    EXPECT_EQ(reader.video.pixelAspectNum, 1);
}

TEST_F(AVIReaderTest, OpenDmlIndexesServeTheStreams)
{
    expectMatchesFfmpeg(odml_);
    // Without 'idx1' the super indexes suffice.
    expectMatchesFfmpeg(odmlOnly_);
}

TEST_F(AVIReaderTest, AFieldIndexMakesItsFramesUnreadable)
{
    // The last argument gives the second video index the field sub type; the first one and the
    // audio indexes stay ordinary.
    const std::string path = hostile("field.avi", [](std::vector<uint8_t>& b) { b = withOpenDmlIndex(b, true, true); });
    // The load stops at the field index; the indexes before it serve their frames. A frame has
    // one answer, whether or not its query is the one that runs the load.
    const struct {
        const char* what;
        uint32_t firstFrame, secondFrame;
    } orders[] = {{"a frame served first", 0, 24}, {"a frame past the field index first", 24, 0}};
    for (const auto& order : orders) {
        AVIFileReader reader;
        ASSERT_EQ(reader.OpenFile(path.c_str()), AVI_S_OK);
        const auto answer = [&](uint32_t frame) {
            return reader.video.GetSampleParameters(frame, 0, nullptr, nullptr, nullptr, nullptr);
        };
        // Frame 0 is in the first index and frame 24 in the second, the one marked as a field
        // index.
        const auto expected = [](uint32_t frame) { return frame == 0 ? AVI_S_OK : AVI_E_FAIL; };
        // Each frame is asked for twice in a row, so an answer that changes once the index has
        // been loaded would show up.
        for (uint32_t frame : {order.firstFrame, order.firstFrame, order.secondFrame, order.secondFrame})
            EXPECT_EQ(answer(frame), expected(frame)) << order.what << ", frame " << frame;
    }
}

TEST_F(AVIReaderTest, AudioStartIsRoundedUpToSixteen)
{
    const Layout l = layoutOf(readBytes(plain_));
    // Offset 28 in the stream header's payload is dwStart; the 8 skips the chunk's code and size.
    const std::string path = hostile("start.avi", [&](std::vector<uint8_t>& b) { put32(b, l.strh[1] + 8 + 28, 5); });
    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(path.c_str()), AVI_S_OK);
    ASSERT_EQ(reader.audio.SetReadPointerToStart(), AVI_S_OK);
    EXPECT_EQ(reader.audio.header.dwStart, 16u);
    EXPECT_EQ(reader.audio.offsetInChunk, 16u);

    uint32_t units = 0;
    // One video frame at 25 fps lasts 48000 / 25 = 1920 audio units, so frame 20 starts at unit
    // 38400, counted from the rounded start of 16.
    EXPECT_EQ(reader.audio.SetReadPointerToSampleForVideoFrame(20, 25.0f, &units, 2), AVI_S_OK);
    EXPECT_EQ(units, 1920u);
    EXPECT_EQ(reader.audio.m_currentChunk, 37u);  // 16 + 38400 = 37 * 1024 + 528
    EXPECT_EQ(reader.audio.offsetInChunk, 528u);
    // A frame rate of 0 gives no units per frame and is refused, as is a unit size of 0 in the
    // next check.
    EXPECT_EQ(reader.audio.SetReadPointerToSampleForVideoFrame(30, 0.0f, &units, 2), AVI_E_INVALIDARG);
    EXPECT_EQ(reader.audio.GetDataFromPosition(0, std::vector<uint8_t>(8).data(), 4, 0, &units), AVI_E_INVALIDARG);

    // Pixels of 4:3 widen 1440 columns to 1920, which makes 1920 by 1080, or 16:9.
    reader.video.ComputePixelAspectRatio(1440, 1080);
    EXPECT_EQ(reader.video.pixelAspectNum, 4);
    EXPECT_EQ(reader.video.pixelAspectDen, 3);
}

TEST_F(AVIReaderTest, HostileFilesGetClearErrors)
{
    const std::vector<uint8_t> good = readBytes(plain_);
    const Layout l = layoutOf(good);
    // The positions in o hold for the OpenDML file and those in l for the plain one, so each case
    // must set fromOdml to match the layout it patches with.
    const Layout o = layoutOf(readBytes(odml_));
    const uint32_t size = uint32_t(good.size());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool fromOdml;
        uint32_t open;   // OpenFile's result
        uint32_t frame;  // GetSampleParameters of frame 0 and of the last frame, when open
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, false, AVI_E_FAIL, 0},
        {"not-riff", [](auto& b) { std::memcpy(&b[0], "RIFX", 4); }, false, AVI_E_FAIL, 0},
        {"not-avi", [](auto& b) { std::memcpy(&b[8], "WAVE", 4); }, false, AVI_E_FAIL, 0},
        {"header-only", [](auto& b) { b.resize(12); }, false, AVI_E_FAIL, 0},
        {"chunk-past-file", [&](auto& b) { put32(b, l.strh[0] + 4, 0x7FFFFFF0); }, false, AVI_E_FAIL, 0},
        {"huge-chunk", [&](auto& b) { put32(b, l.avih + 4, 0xFFFFFFFF); }, false, AVI_E_FAIL, 0},
        {"no-avih", [&](auto& b) { std::memcpy(&b[l.avih], "xxxx", 4); }, false, AVI_E_FAIL, 0},
        {"strh-missing", [&](auto& b) { std::memcpy(&b[l.strh[0]], "strx", 4); }, false, AVI_E_FAIL, 0},
        {"movi-size-lies", [&](auto& b) { put32(b, l.movi + 4, get32(b, l.movi + 4) - 16); }, false, AVI_E_FAIL, 0},
        {"truncated", [&](auto& b) { b.resize(l.movi + 4000); }, false, AVI_E_FAIL, 0},
        {"idx1-entry-past-file", [&](auto& b) { put32(b, l.idx1 + 8 + 8, size); }, false, AVI_S_OK, AVI_E_FAIL},
        {"idx1-odd-length", [&](auto& b) { put32(b, l.idx1 + 4, get32(b, l.idx1 + 4) - 8); }, false, AVI_S_OK, AVI_S_OK},
        {"indx-count-past-chunk", [&](auto& b) { put32(b, o.strlJunk[0] + 12, 100000); }, true, AVI_E_FAIL, 0},
        {"ix-count-past-chunk", [&](auto& b) {
             // Offset 32 is the 8-byte chunk header plus the 24-byte index header, so this reads
             // the low half of the first entry's position, where the first video index stands. Its
             // high half is at 36, and the second entry follows at 48.
             const size_t ix = get32(b, o.strlJunk[0] + 32);
             // The entry count is at 12: the chunk header and then 4 bytes of entry size and
             // types. The claimed entries would take 2 GiB, far more than the chunk holds.
             put32(b, ix + 12, 0x10000000);
         }, true, AVI_S_OK, AVI_E_FAIL},
        {"ix-past-file", [&](auto& b) { put32(b, o.strlJunk[0] + 36, 7); }, true, AVI_S_OK, AVI_E_FAIL},
        {"ix-not-ix", [&](auto& b) {
             // The super index still points here, but the chunk found no longer carries an index
             // code.
             const size_t ix = get32(b, o.strlJunk[0] + 32);
             std::memcpy(&b[ix], "JUNK", 4);
         }, true, AVI_S_OK, AVI_E_FAIL},
        {"ix-repeated", [&](auto& b) {
             // Both super-index entries name one standard index: frames past it are not found.
             put32(b, o.strlJunk[0] + 48, get32(b, o.strlJunk[0] + 32));
         }, true, AVI_S_OK, AVI_E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = hostile(std::string(c.name) + ".avi", c.change, c.fromOdml ? odml_ : plain_);
        AVIFileReader reader;
        // Damage to the headers must show at opening, whereas damage to an index entry or a
        // standard index shows when a frame is asked for.
        ASSERT_EQ(reader.OpenFile(path.c_str()), c.open);
        if (c.open != AVI_S_OK)
            continue;
        // The results are combined so that a failure of either frame counts, which works as long
        // as AVI_S_OK is zero. Frame 24 is the last one and lies in the second index, so
        // "ix-repeated" can fail there while frame 0 is found.
        EXPECT_EQ(reader.video.GetSampleParameters(0, 0, nullptr, nullptr, nullptr, nullptr) |
                      reader.video.GetSampleParameters(24, 0, nullptr, nullptr, nullptr, nullptr),
                  c.frame);
        // Audio reads stop cleanly whatever the index holds.
        std::vector<uint8_t> buffer(96000 * 2);
        uint32_t delivered = 0;
        reader.audio.SetReadPointerToStart();
        // This asks for 96000 units, twice what the stream has, so the read has to end by itself.
        // The return codes are ignored because they vary with the damage; the delivered count is
        // what must stay within the stream.
        reader.audio.GetDataFromPosition(0, buffer.data(), 96000, 2, &delivered);
        EXPECT_LE(delivered, 48000u);
    }

    // An audio stream without a scale cannot be positioned.
    const std::string noScale = hostile("no-scale.avi", [&](auto& b) { put32(b, l.strh[1] + 8 + 20, 0); });
    AVIFileReader reader;
    // The scale is at offset 20 of the stream header. A value of 0 does not stop the file from
    // opening; it is refused when the audio is positioned.
    ASSERT_EQ(reader.OpenFile(noScale.c_str()), AVI_S_OK);
    EXPECT_EQ(reader.audio.SetReadPointerToStart(), AVI_E_INVALIDARG);
    // The same reader is used again, so a failed open is also checked on an object that already
    // had a file.
    EXPECT_EQ(reader.OpenFile("/nonexistent/none.avi"), AVI_E_FAIL);
}

}  // namespace
