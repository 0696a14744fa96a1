// Our own index reading: a scripted clip-wrapped file, its damaged forms, and ffmpeg's
// clip-wrapped OP-Atom files judged by ffprobe.
#include <gtest/gtest.h>

#include <fstream>

#include "libs/common/testing/TempDir.h"
#include "libs/sources/mxf/MxfKlvIndex.h"
#include "libs/sources/testing/MxfFixtures.h"

using namespace qb::sources;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// A KLV with a 4-byte BER length.
void klv(Bytes& out, const Bytes& key, const Bytes& value) {
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0x83);
    put(out, value.size(), 3);
    out.insert(out.end(), value.begin(), value.end());
}

const Bytes kPartition{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
const Bytes kPicture{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
const Bytes kIndex{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};

struct Script {
    std::vector<std::uint64_t> offsets{0, 100, 150};
    std::uint32_t declaredCount = 3;
    std::uint32_t entryLength = 11;
    std::size_t essence = 220;
};

// Partition pack, one clip-wrapped picture element, one index segment with an entry array.
Bytes scripted(const Script& s) {
    Bytes file;
    klv(file, kPartition, Bytes(88, 0));
    Bytes essence(s.essence);
    for (std::size_t i = 0; i < essence.size(); ++i) essence[i] = std::uint8_t(i);
    klv(file, kPicture, essence);
    Bytes segment;
    put(segment, 0x3F0A, 2);
    Bytes array;
    put(array, s.declaredCount, 4);
    put(array, s.entryLength, 4);
    for (std::uint64_t o : s.offsets) {
        put(array, 0, 3);
        put(array, o, 8);
        for (std::uint32_t i = 11; i < s.entryLength; ++i) array.push_back(0);
    }
    put(segment, array.size(), 2);
    segment.insert(segment.end(), array.begin(), array.end());
    klv(file, kIndex, segment);
    return file;
}

}  // namespace

TEST(MxfKlvIndex, PlacesTheUnitsOfAClipWrappedElement) {
    const Bytes file = scripted({});
    const MxfKlvIndex index = parseMxfKlvIndex(file.data(), file.size());
    EXPECT_TRUE(index.error.empty()) << index.error;
    const std::int64_t value = 16 + 4 + 88 + 16 + 4;
    EXPECT_EQ(index.essenceOffset, value);
    ASSERT_EQ(index.units.size(), 3u);
    const std::int64_t offsets[] = {0, 100, 150};
    const std::uint32_t sizes[] = {100, 50, 70};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(index.units[i].fileOffset, value + offsets[i]);
        EXPECT_EQ(index.units[i].size, sizes[i]);
        EXPECT_EQ(file[std::size_t(index.units[i].fileOffset)], std::uint8_t(offsets[i]));
    }
}

// Damaged indexes stop short with a reason instead of reading past their bytes or making
// sizes out of offsets that go backwards.
TEST(MxfKlvIndex, DamagedIndexesAreRefused) {
    struct Case {
        const char* name;
        Script script;
        std::size_t units;
    };
    const Case cases[] = {
        {"count beyond the array", {{0, 100, 150}, 1000, 11, 220}, 0},
        {"entries too short", {{0, 100, 150}, 3, 8, 220}, 0},
        {"offsets going back", {{0, 100, 50}, 3, 11, 220}, 1},
        {"offset past the essence", {{0, 100, 400}, 3, 11, 220}, 1},
    };
    for (const Case& c : cases) {
        const Bytes file = scripted(c.script);
        const MxfKlvIndex index = parseMxfKlvIndex(file.data(), file.size());
        EXPECT_FALSE(index.error.empty()) << c.name;
        EXPECT_EQ(index.units.size(), c.units) << c.name;
        for (const auto& u : index.units) EXPECT_LE(std::size_t(u.fileOffset) + u.size, file.size()) << c.name;
    }
    Bytes cut = scripted({});
    cut.erase(cut.end() - 10, cut.end());  // the index segment runs past the end
    EXPECT_FALSE(parseMxfKlvIndex(cut.data(), cut.size()).error.empty());
}

// An empty index segment (a writer's placeholder) is skipped; the index after it still holds.
TEST(MxfKlvIndex, EmptyIndexSegmentsAreSkipped) {
    const Bytes whole = scripted({});
    Bytes file(whole.begin(), whole.begin() + 16 + 4 + 88);
    klv(file, kIndex, {});
    file.insert(file.end(), whole.begin() + 16 + 4 + 88, whole.end());
    const MxfKlvIndex index = parseMxfKlvIndex(file.data(), file.size());
    EXPECT_TRUE(index.error.empty()) << index.error;
    EXPECT_EQ(index.units.size(), 3u);
}

// ffmpeg writes OP-Atom picture essence clip-wrapped: our index reading places its frames
// where ffprobe does.
TEST(MxfKlvIndex, AgreesWithFfprobeOnClipWrappedAvcIntra) {
    qb::test::TempDir dir("klv");
    const auto file = dir.path / "clip.mxf";
    ASSERT_TRUE(qb::test::ffmpeg(qb::test::avcIntraArguments(50, 3, "mxf_opatom"), file));
    const auto index = readMxfKlvIndex(file);
    ASSERT_TRUE(index);
    const auto packets = qb::test::probePackets(file);
    ASSERT_EQ(index->units.size(), packets.size()) << index->error;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(index->units[i].fileOffset, packets[i].pos) << i;
        EXPECT_EQ(index->units[i].size, std::uint32_t(packets[i].size)) << i;
    }
}
