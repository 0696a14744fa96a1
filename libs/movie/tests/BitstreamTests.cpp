/*
 * Checks bit-level writing and reading over memory blocks and files. Codes and fields are written,
 * flushed or padded, compared with expected bytes and then read back in the same order. Written
 * bits wait in a pending 32-bit word, so a test must flush or pad before it looks at the bytes.
 * Other tests cover stream bounds, access modes and the conditions that stop the program. At the
 * end a small H.264 parameter set parser, built on the same reader, recovers the frame size from
 * encoder output.
 */
#include "libs/movie/Bitstream.h"
#include "libs/movie/testing/X264Stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The written bytes as a string of '0' and '1', cut to `bits`.
std::string bitString(const std::vector<uint8_t>& bytes, size_t bits)
{
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            s += (b >> i) & 1 ? '1' : '0';
    // Asking for more bits than the bytes hold would append NUL characters. The longest request is
    // 63 + 1 = 64 bits, from a block of 128.
    s.resize(bits);
    return s;
}

// Packs the string into bytes, first character in the top bit. The eight extra zero bytes make
// sure that the bits lie within whole 32-bit words, because the reader does not return a final
// partial word: "11" alone would be one byte and read as zeros.
std::vector<uint8_t> fromBits(const std::string& bits)
{
    std::vector<uint8_t> bytes((bits.size() + 7) / 8 + 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    return bytes;
}

struct GolombCase {
    // 64 bits hold both the negative signed values and unsigned ones up to 0xFFFFFFFE.
    int64_t value;  // unsigned code when !isSigned
    bool isSigned;
    std::string bits;
};

// An unsigned code is value + 1 in binary, preceded by one zero for each bit after its leading 1:
// 14 becomes 15, or 1111, and so 0001111. Signed values are first mapped to unsigned ones, k > 0
// to 2k - 1 and the others to -2k: 3 gives 5 and 00110, -3 gives 6 and 00111.
const GolombCase kGolombTable[] = {
    {0, false, "1"},
    {1, false, "010"},
    {2, false, "011"},
    {3, false, "00100"},
    {4, false, "00101"},
    {6, false, "00111"},
    {7, false, "0001000"},
    {14, false, "0001111"},
    {15, false, "000010000"},
    {254, false, "0000000" "11111111"},
    {0xFFFFFFFE, false, std::string(31, '0') + std::string(32, '1')},
    {0, true, "1"},
    {1, true, "010"},
    {-1, true, "011"},
    {2, true, "00100"},
    {-2, true, "00101"},
    {3, true, "00110"},
    {-3, true, "00111"},
    {1000, true, "0000000000" "11111010000"},
    {-1000, true, "0000000000" "11111010001"},
    // The longest codes: every 32-bit code has a value.
    {INT32_MAX, true, std::string(31, '0') + "1" + std::string(30, '1') + "0"},
    {-INT32_MAX, true, std::string(31, '0') + std::string(32, '1')},
};

TEST(Bitstream, ExpGolombCodesMatchTheTable)
{
    for (const GolombCase& c : kGolombTable) {
        SCOPED_TRACE(c.value);
        // The non-zero fill exposes bits that the writer merges with old contents instead of
        // replacing.
        std::vector<uint8_t> block(16, 0xAA);
        {
            Bitstream out(block.data(), block.size(), Stream::ACCESS_WRITE);
            if (c.isSigned)
                out.PutSignedGolomb(int32_t(c.value));
            else
                out.PutGolomb(uint32_t(c.value));
            // A code of the wrong length would move this bit, and the comparison would fail.
            out.PutBits(1, 1);  // a marker right after the code
            out.Flush();
        }
        EXPECT_EQ(bitString(block, c.bits.size() + 1), c.bits + "1");

        std::vector<uint8_t> in = fromBits(c.bits + "1");
        Bitstream reader(in.data(), in.size(), Stream::ACCESS_READ);
        if (c.isSigned)
            EXPECT_EQ(reader.GetSignedGolomb(), c.value);
        else
            EXPECT_EQ(reader.GetGolomb(), uint32_t(c.value));
        // Finding the marker here shows that the reader consumed exactly the length of the code.
        EXPECT_EQ(reader.GetBits(1), 1u);
    }
}

TEST(Bitstream, GolombRoundTripsAcrossWordBoundaries)
{
    std::vector<uint8_t> block(4096);
    std::vector<uint32_t> values;
    // The values grow to 299 * 299 * 37 + 299 = 3308136, whose code takes 43 bits. Codes therefore
    // start at many offsets and can be longer than a word. All the codes together stay well below
    // the 4096 bytes of the block.
    for (uint32_t v = 0; v < 300; ++v)
        values.push_back(v * v * 37 + v);
    {
        Bitstream out(block.data(), block.size(), Stream::ACCESS_WRITE);
        for (uint32_t v : values) {
            out.PutGolomb(v);
            out.PutSignedGolomb(-int32_t(v % 1000));
        }
        out.Flush();
    }
    Bitstream in(block.data(), block.size(), Stream::ACCESS_READ);
    for (uint32_t v : values) {
        ASSERT_EQ(in.GetGolomb(), v);
        ASSERT_EQ(in.GetSignedGolomb(), -int32_t(v % 1000));
    }
}

TEST(Bitstream, FieldsArePackedMostSignificantBitFirstInWholeWords)
{
    {
        uint8_t block[4] = {1, 2, 3, 4};
        Bitstream out(block, sizeof block, Stream::ACCESS_WRITE);
        out.PutBits(5, 3);
        // The argument is the total length, not an amount to add. The field 101 lands in the top
        // bits as 0xA0, and the old bytes 2, 3 and 4 become zero.
        out.PadBytes(4);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{0xA0, 0, 0, 0}));
    }
    {
        // A full word stays pending until a flush; a field that straddles words is split.
        uint8_t block[8] = {};
        Bitstream out(block, sizeof block, Stream::ACCESS_WRITE);
        out.PutBits(0xDEADBEEF, 32);
        EXPECT_EQ(out.GetStream()->ActualSize(), 0u);
        out.PutBits(0, 28);
        // Four bits are left in the second word, so the A ends it as 0x0A. The B belongs to a
        // third word, for which the block has no room, and is not read back below.
        out.PutBits(0xAB, 8);
        out.PadBytes(8);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 8),
                  (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00, 0x0A}));
        Bitstream in(block, sizeof block, Stream::ACCESS_READ);
        EXPECT_EQ(in.GetBits(32), 0xDEADBEEFu);
        EXPECT_EQ(in.GetBits(28), 0u);
        EXPECT_EQ(in.GetBits(4), 0xAu);
    }
    {
        uint8_t block[8] = {};
        Bitstream out(block, sizeof block, Stream::ACCESS_WRITE);
        out.PutBits(0, 30);
        out.PutBits(0xF, 4);  // two bits end the first word, two start the second
        // Flushing rounds up to a whole word: 34 bits give 8 bytes.
        out.Flush();
        EXPECT_EQ(block[3], 0x03);
        EXPECT_EQ(block[4], 0xC0);
        EXPECT_EQ(out.GetStream()->ActualSize(), 8u);
        Bitstream in(block, sizeof block, Stream::ACCESS_READ);
        EXPECT_EQ(in.GetBits(30), 0u);
        EXPECT_EQ(in.GetBits(4), 0xFu);
        EXPECT_EQ(in.GetBits(0), 0u);
    }
}

TEST(Bitstream, PadBytesFillsToTheTotal)
{
    uint8_t block[12];
    std::fill(block, block + 12, 0xFF);
    Bitstream out(block, sizeof block, Stream::ACCESS_WRITE);
    // 63 ones leave the last bit of the second word clear, hence 0xFE. The third word has to be
    // written as zeros over the 0xFF fill.
    for (int i = 0; i < 63; ++i)
        out.PutBits(1, 1);
    out.PadBytes(12);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 12),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}));

    uint8_t exact[8] = {};
    Bitstream same(exact, sizeof exact, Stream::ACCESS_WRITE);
    same.PutBits(7, 32);
    // 32 + 8 bits flush to two words, so PadBytes(8) has nothing left to add.
    same.PutBits(0, 8);
    same.PadBytes(8);  // the flushed length already
    EXPECT_EQ(same.GetStream()->ActualSize(), 8u);
}

TEST(Bitstream, FramePackingPayloadIsWrittenThroughAReadStream)
{
    // The H.264 encoders write their 12-byte payload through a bit stream opened for reading.
    uint8_t payload[12];
    Bitstream bs(payload, sizeof payload, Stream::ACCESS_READ);
    // Value 0 is the single bit 1. With the cancel bit 0 and the first six type bits 000001 it
    // makes 0x81. The last type bit 1 and the first seven bits of 0x5A, 0101101, make 0xAD.
    bs.PutGolomb(0);          // arrangement id
    bs.PutBits(0, 1);         // cancel flag
    bs.PutBits(3, 7);         // type: side by side
    bs.PutBits(0x5A5A5A, 24);
    bs.PutBits(1, 1);
    bs.PadBytes(12);
    EXPECT_EQ(payload[0], 0x81);
    EXPECT_EQ(payload[1], 0xAD);
    EXPECT_EQ(payload[11], 0);
}

TEST(Bitstream, EmulationPreventionBytesAreDropped)
{
    // A 03 is dropped only after two zero bytes, so the one after a single zero stays. Dropping
    // one also restarts the zero count, which keeps the final 03. Eight of the ten bytes come out.
    uint8_t data[] = {0x00, 0x00, 0x03, 0x01, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03};
    Bitstream in(data, sizeof data, Stream::ACCESS_READ);
    in.SetEmulationPrevention(true);
    std::vector<uint8_t> got;
    for (int i = 0; i < 7; ++i)
        got.push_back(in.ReadByte());
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00}));
    EXPECT_EQ(in.ReadByte(), 0x03);  // the second 03 follows no zero bytes
    EXPECT_EQ(in.ReadByte(), 0x00);  // past the end
}

TEST(Bitstream, EndOfDataReadsZerosAndAnEndlessZeroRunEnds)
{
    uint8_t data[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bitstream in(data, sizeof data, Stream::ACCESS_READ);
    EXPECT_EQ(in.GetBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(in.GetBits(8), 0u);  // a final partial word is not read

    // No 1 bit ends the zero prefix here. The result 0xFFFFFFFF lies just above the largest value
    // with a code, 0xFFFFFFFE, so a caller can tell it from data.
    std::vector<uint8_t> zeros(64, 0);
    Bitstream z(zeros.data(), zeros.size(), Stream::ACCESS_READ);
    EXPECT_EQ(z.GetGolomb(), 0xFFFFFFFFu);
    Bitstream zs(zeros.data(), zeros.size(), Stream::ACCESS_READ);
    EXPECT_EQ(zs.GetSignedGolomb(), INT32_MIN);  // no code for it: the data's, not a breach
    // The length passed is 0, so the array only supplies a valid pointer. Reads past the end give
    // zeros, and the prefix search must still stop with byte dropping turned on.
    uint8_t none[1] = {0};
    Bitstream past(none, 0, Stream::ACCESS_READ);
    past.SetEmulationPrevention(true);
    EXPECT_EQ(past.GetGolomb(), 0xFFFFFFFFu);
}

TEST(Bitstream, MemoryStreamBoundsAndAccess)
{
    uint8_t block[8] = {};
    MemoryStream s;
    ASSERT_TRUE(s.Open(block, sizeof block, Stream::ACCESS_WRITE));
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(s.Write(data, 6));
    EXPECT_FALSE(s.Write(data, 3));  // more than remain: nothing written
    EXPECT_EQ(s.ActualSize(), 6u);
    // From position 6, adding ULONG_MAX wraps round to 5, which would look like an end inside the
    // block.
    EXPECT_FALSE(s.Write(data, ULONG_MAX));  // a size that would wrap the end
    EXPECT_FALSE(s.PadBytes(ULONG_MAX - 2));
    // The question is whether that many more bytes would pass the end: with two left, 3 does and 2
    // does not.
    EXPECT_TRUE(s.EndOfStream(3));
    EXPECT_FALSE(s.EndOfStream(2));
    EXPECT_EQ(block[6], 0);
    // Position 8, just behind the last byte, is a valid place to seek to. Position 9 is refused
    // and leaves the stream at 8.
    int64_t pos = 8;
    EXPECT_TRUE(s.Seek(pos));
    EXPECT_TRUE(s.EndOfStream(1));
    pos = 9;
    EXPECT_FALSE(s.Seek(pos));
    EXPECT_EQ(s.ActualSize(), 8u);
    // Changing the access also rewinds, so the peek sees the first bytes, and it does not advance
    // the position.
    EXPECT_TRUE(s.Reset(Stream::ACCESS_READ));
    uint8_t back[6] = {};
    unsigned long actual = 99;
    EXPECT_TRUE(s.Peek(back, 6, &actual));
    EXPECT_EQ(s.ActualSize(), 0u);
    EXPECT_TRUE(s.Read(back, 6, &actual));
    EXPECT_EQ(actual, 6u);
    EXPECT_EQ(back[5], 6);
    // Two of the eight bytes remain. A request for three fails as a whole, with a count of 0
    // instead of a short read.
    EXPECT_FALSE(s.Read(back, 3, &actual));
    EXPECT_EQ(actual, 0u);
    EXPECT_FALSE(s.Read(nullptr, 1, &actual));

    MemoryStream owned(16, Stream::ACCESS_WRITE);
    EXPECT_EQ(owned.GetAccess(), Stream::ACCESS_WRITE);
    EXPECT_TRUE(owned.Close());
    EXPECT_EQ(owned.GetAccess(), Stream::ACCESS_NONE);
    // A stream of size zero counts as not open.
    MemoryStream empty(0, Stream::ACCESS_WRITE);
    EXPECT_EQ(empty.GetAccess(), Stream::ACCESS_NONE);
}

TEST(Bitstream, FileStreamsWriteAndReadFiles)
{
    // The process id keeps test runs that share a temporary directory from using the same file.
    const std::string path = testing::TempDir() + "bitstream_" + std::to_string(getpid());
    {
        Bitstream out(path.c_str(), Stream::ACCESS_WRITE);
        ASSERT_TRUE(out.IsOpen());
        out.PutGolomb(41);
        out.PutBits(0x123, 12);
        // The code for 41 takes 11 bits and the field 12, so the data fits in one word. The padded
        // length, 10, need not be a multiple of the word size.
        out.PadBytes(10);
        EXPECT_TRUE(out.Close());
    }
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
    {
        Bitstream in(std::fopen(path.c_str(), "rb"), Stream::ACCESS_READ);
        EXPECT_EQ(in.GetGolomb(), 41u);
        EXPECT_EQ(in.GetBits(12), 0x123u);
    }
    {
        FileStream reading(path.c_str(), Stream::ACCESS_READ);
        EXPECT_FALSE(reading.Write("x", 1));
        EXPECT_FALSE(reading.EndOfStream(1));
    }
    std::filesystem::remove(path);

    // The constructor cannot return a result, so a failed open shows in IsOpen(), while Open()
    // reports it directly.
    Bitstream missing("/nonexistent-dir/none.bin", Stream::ACCESS_READ);
    EXPECT_FALSE(missing.IsOpen());
    Bitstream later;
    EXPECT_FALSE(later.Open("/nonexistent-dir/none.bin", Stream::ACCESS_READ));
}

TEST(BitstreamDeathTest, ContractBreachesStopTheProgram)
{
    // In this style the child process runs the test binary afresh instead of going on from a fork.
    // The patterns below must match the text of the failed condition on standard error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t block[8] = {};
    // The value 8 needs four bits but is given three.
    EXPECT_DEATH(
        {
            Bitstream bs(block, sizeof block, Stream::ACCESS_WRITE);
            bs.PutBits(8, 3);
        },
        "g_bitmask\\[bit_field_size - n\\] << n");
    EXPECT_DEATH(
        {
            Bitstream bs(block, sizeof block, Stream::ACCESS_WRITE);
            bs.PutBits(0, 33);
        },
        "n <= bit_field_size");
    // 33 bits already flush to 8 bytes, so a total of 4 can no longer be met.
    EXPECT_DEATH(
        {
            Bitstream bs(block, sizeof block, Stream::ACCESS_WRITE);
            bs.PutBits(0, 32);
            bs.PutBits(1, 1);
            bs.PadBytes(4);
        },
        "m_stream->ActualSize\\(\\) == total_size");
}

// seq_parameter_set_rbsp() up to the frame size (H.264 clause 7.3.2.1.1).
struct SpsSize {
    uint32_t width = 0, height = 0;
};

// Only the stream position matters here; the list values are discarded. Once `next` becomes 0, the
// remaining entries have no code in the stream: a first delta of -8 gives (8 - 8 + 256) % 256 = 0,
// and a single code stands for the whole list.
void skipScalingList(Bitstream& bs, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0)
            next = (last + bs.GetSignedGolomb() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

SpsSize parseSps(std::vector<uint8_t> nal)
{
    // The data must begin at the NAL header, without a start code. Fields that are not needed
    // still have to be read, in order, since a skipped one would shift all that follow.
    Bitstream bs(nal.data(), nal.size(), Stream::ACCESS_READ);
    bs.SetEmulationPrevention(true);
    bs.GetBits(8);  // NAL header
    const uint32_t profile = bs.GetBits(8);
    bs.GetBits(16);  // constraint flags, level
    bs.GetGolomb();  // seq_parameter_set_id
    // Profiles outside the list below do not send the chroma format, and 4:2:0, coded as 1, is
    // implied.
    uint32_t chroma = 1;
    bool separate = false;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
        profile == 83 || profile == 86 || profile == 118 || profile == 128) {
        chroma = bs.GetGolomb();
        if (chroma == 3)
            separate = bs.GetBits(1);
        bs.GetGolomb();  // bit depths
        bs.GetGolomb();
        bs.GetBits(1);
        if (bs.GetBits(1))
            for (int i = 0; i < (chroma == 3 ? 12 : 8); ++i)
                if (bs.GetBits(1))
                    skipScalingList(bs, i < 6 ? 16 : 64);
    }
    bs.GetGolomb();  // log2_max_frame_num_minus4
    const uint32_t pocType = bs.GetGolomb();
    if (pocType == 0) {
        bs.GetGolomb();
    } else if (pocType == 1) {
        bs.GetBits(1);
        bs.GetSignedGolomb();
        bs.GetSignedGolomb();
        const uint32_t cycle = bs.GetGolomb();
        // The cap bounds the loop when the data has run out and GetGolomb() returns 0xFFFFFFFF as
        // the count.
        for (uint32_t i = 0; i < cycle && i < 256; ++i)
            bs.GetSignedGolomb();
    }
    bs.GetGolomb();  // max_num_ref_frames
    bs.GetBits(1);
    const uint32_t widthMbs = bs.GetGolomb() + 1;
    const uint32_t heightUnits = bs.GetGolomb() + 1;
    const uint32_t frameMbsOnly = bs.GetBits(1);
    if (!frameMbsOnly)
        bs.GetBits(1);
    bs.GetBits(1);
    SpsSize size;
    size.width = widthMbs * 16;
    // With frameMbsOnly at 0 the height counts field rows, each worth two frame rows: 34 units
    // give 2 * 34 * 16 = 1088.
    size.height = (2 - frameMbsOnly) * heightUnits * 16;
    if (bs.GetBits(1)) {
        // Each declarator is evaluated before the next one, so the offsets are read in stream
        // order.
        const uint32_t left = bs.GetGolomb(), right = bs.GetGolomb();
        const uint32_t top = bs.GetGolomb(), bottom = bs.GetGolomb();
        const uint32_t type = separate ? 0 : chroma;
        // Crop offsets count chroma samples. 4:2:0 and 4:2:2 halve the width, only 4:2:0 halves
        // the height, and field coding doubles the vertical step. Progressive 1080 is coded as
        // 1088 lines, so a bottom offset of 4 removes 2 * 4 = 8.
        const uint32_t cropX = type == 1 || type == 2 ? 2 : 1;
        const uint32_t cropY = (type == 1 ? 2 : 1) * (2 - frameMbsOnly);
        size.width -= cropX * (left + right);
        size.height -= cropY * (top + bottom);
    }
    return size;
}

TEST(Bitstream, ReadsTheFrameSizeFromAnX264SequenceParameterSet)
{
    // Sizes that are not multiples of 16 exercise the cropping: 642x362 needs 41 by 23
    // macroblocks, or 656x368, less 14 columns and 6 lines. The interlaced row takes the field
    // branch.
    struct Case {
        int width, height;
        bool interlaced;
        const char* profile;
    } cases[] = {
        {1920, 1080, false, "high"},
        {1280, 720, false, "main"},
        {352, 288, false, "baseline"},
        {642, 362, false, "high"},
        {1920, 1080, true, "high"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        qbtest::X264Options options;
        options.width = c.width;
        options.height = c.height;
        options.interlaced = c.interlaced;
        options.profile = c.profile;
        options.frames = 1;
        const qbtest::X264Stream stream = qbtest::encodeX264(options);
        ASSERT_FALSE(stream.sps.empty());
        const SpsSize size = parseSps(stream.sps);
        EXPECT_EQ(size.width, uint32_t(c.width));
        EXPECT_EQ(size.height, uint32_t(c.height));
    }
}

}  // namespace
