// Sample table lookups and appends.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/movie/SampleTableAtom.h"
#include "libs/movie/TrackAtom.h"
#include "libs/movie/tests/AtomBytes.h"

using namespace QuorbeamQuickTime64Atom;
using movietest::Buffer;
using movietest::Bytes;
using movietest::FullAtom;

namespace {

TEST(TimeToSample, MapsTimesAndIndicesAtRunEdges) {
    // Three samples of 100 ticks cover times 0 to 299 and two of 50 cover 300 to 399. Time 399
    // lies 99 ticks into the second run, 99 / 50 = 1, so it is sample 3 + 1 = 4. Time 400 and
    // negative times belong to no sample and return 1.
    TimeToSampleAtom stts;
    stts.SetSampleCountAndDuration(3, 100);
    stts.SetSampleCountAndDuration(2, 50);
    struct Case {
        int64_t time;
        int result;
        uint32_t index;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{299, 0, 2}, Case{300, 0, 3}, Case{399, 0, 4}, Case{400, 1, 0},
                          Case{-1, 1, 0}}) {
        uint32_t index = 99;
        EXPECT_EQ(stts.MapSampleTimeToSampleIndex(c.time, &index), c.result) << c.time;
        if (c.result == 0) {
            EXPECT_EQ(index, c.index) << c.time;
        }
    }
    int64_t t = 0;
    ASSERT_EQ(stts.MapSampleIndexToSampleTime(4, &t), 0);
    // Sample 4 starts after the whole first run and one sample of the second: 3 * 100 + 50 = 350.
    EXPECT_EQ(t, 350);
    EXPECT_EQ(stts.MapSampleIndexToSampleTime(5, &t), 1);
    TimeToSampleAtom empty;
    uint32_t index = 0;
    EXPECT_EQ(empty.MapSampleTimeToSampleIndex(0, &index), 1);
}

TEST(SampleToChunk, MapsSamplesToChunksAndGuardsEmptyRuns) {
    SampleTableAtom table(FourCC("vide"));
    // An entry holds the first chunk, the samples per chunk and the description number, with
    // chunks counted from 1. Chunks 1 and 2 hold two samples each, chunks 3 to 10 five each: 4 +
    // 40 = 44 samples.
    table.sampleToChunk.entries = {{1, 2, 1}, {3, 5, 1}};
    // The count is a field of its own and has to be kept in step by hand when the entries are
    // assigned directly.
    table.sampleToChunk.numberOfEntries = 2;
    for (int i = 0; i < 10; ++i) table.chunkOffset.SetOffset(1000 * (i + 1));
    table.sampleSize.sampleSize = 1000;
    table.sampleSize.numberOfEntries = 44;
    struct Case {
        uint64_t index;
        uint32_t chunk, inChunk;
    };
    // Sample indices count from 0. For 38, the first run takes 4 samples and leaves 34; 34 / 5 = 6
    // remainder 4, so it is position 4 in chunk 3 + 6 = 9.
    for (const Case& c : {Case{3, 2, 1}, Case{4, 3, 0}, Case{38, 9, 4}}) {
        uint32_t chunk = 0, inChunk = 0, perChunk = 0;
        table.sampleToChunk.MapSampleToChunk(c.index, &chunk, &inChunk, &perChunk);
        EXPECT_EQ(chunk, c.chunk) << c.index;
        EXPECT_EQ(inChunk, c.inChunk) << c.index;
    }
    uint64_t offset = 0, inChunk = 0;
    uint32_t chunkSize = 0, size = 0;
    EXPECT_EQ(table.GetVideoSampleRetrievalInformationFromSampleIndex(44, &offset, &chunkSize, &inChunk, &size), 1);
    ASSERT_EQ(table.GetVideoSampleRetrievalInformationFromSampleIndex(38, &offset, &chunkSize, &inChunk, &size), 0);
    // Chunk 9 starts at 9000 and holds five samples of 1000 bytes, four of which come before
    // sample 38.
    EXPECT_EQ(offset, 9000u);
    EXPECT_EQ(chunkSize, 5000u);
    EXPECT_EQ(inChunk, 4000u);
    EXPECT_EQ(size, 1000u);

    // An empty table or a run of zero samples per chunk lies in no chunk.
    SampleTableAtom empty(FourCC("vide"));
    empty.chunkOffset.SetOffset(8);
    EXPECT_EQ(empty.GetVideoSampleRetrievalInformationFromSampleIndex(0, &offset, &size), 1);
    empty.sampleToChunk.entries = {{1, 0, 1}};
    empty.sampleToChunk.numberOfEntries = 1;
    EXPECT_EQ(empty.GetVideoSampleRetrievalInformationFromSampleIndex(0, &offset, &size), 1);
    uint32_t count = 0;
    // Asking how many samples chunk 1 holds is still a valid question for such a run, and the
    // answer is 0.
    EXPECT_EQ(empty.sampleToChunk.GetNumberOfSamples(1, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(SampleTable, PerSampleSizesSumInsideTheirChunk) {
    SampleTableAtom table(FourCC("vide"));
    const uint32_t sizes[] = {10, 20, 30, 40, 50};
    ASSERT_EQ(table.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), 0, 0, "x"), 0);
    // Adds one chunk at the given file offset with its sample sizes and a common duration of 512
    // ticks. Samples 0 to 2 lie at 100, samples 3 and 4 at 1000.
    ASSERT_EQ(table.SetVideoChunkRetrievalInformation(100, 3, sizes, 512u), 0);
    ASSERT_EQ(table.SetVideoChunkRetrievalInformation(1000, 2, sizes + 3, 512u), 0);
    uint64_t offset = 0, inChunk = 0;
    uint32_t chunkSize = 0, size = 0;
    // This overload gives the chunk's offset and size with the sample's offset inside it: 10 + 20
    // = 30 bytes come first, and the chunk is 10 + 20 + 30 = 60 bytes.
    ASSERT_EQ(table.GetVideoSampleRetrievalInformationFromSampleIndex(2, &offset, &chunkSize, &inChunk, &size), 0);
    EXPECT_EQ(offset, 100u);
    EXPECT_EQ(chunkSize, 60u);
    EXPECT_EQ(inChunk, 30u);
    EXPECT_EQ(size, 30u);
    // The shorter overload adds the two offsets up: sample 4 follows the 40 bytes of sample 3, so
    // it lies at 1000 + 40.
    ASSERT_EQ(table.GetVideoSampleRetrievalInformationFromSampleIndex(4, &offset, &size), 0);
    EXPECT_EQ(offset, 1040u);
    EXPECT_EQ(size, 50u);
    // 1600 / 512 is 3 with a remainder, so the time falls into sample 3, the first of the second
    // chunk.
    ASSERT_EQ(table.GetVideoSampleRetrievalInformationFromSampleTime(1600, &offset, &size), 0);
    EXPECT_EQ(offset, 1000u);
    // A chunk whose samples run past the size list is refused.
    table.sampleToChunk.entries.back().samplesPerChunk = 3;
    EXPECT_EQ(table.GetVideoSampleRetrievalInformationFromSampleIndex(4, &offset, &chunkSize, &inChunk, &size), 1);
    uint8_t key = 0;
    // Without a sync sample table every sample counts as a key frame.
    ASSERT_EQ(table.IsKeyFrame(1, &key), 0);
    EXPECT_EQ(key, 1);
    table.syncSample.reset(new SyncSampleAtom);
    // The table names samples from 1 while IsKeyFrame takes an index from 0, so 1 and 5 stand for
    // indices 0 and 4.
    table.syncSample->samples = {1, 5};
    table.syncSample->numberOfEntries = 2;
    table.IsKeyFrame(1, &key);
    EXPECT_EQ(key, 0);
    table.IsKeyFrame(4, &key);
    EXPECT_EQ(key, 1);
}

TEST(SampleTable, AppendsMergeRunsAndSwitchToSixtyFourBitOffsets) {
    SampleSizeAtom stsz;
    // Equal sizes are kept as one constant with no list. The first different size turns the
    // constant into a full list, with the earlier samples filled in, and sets the constant to 0.
    for (uint32_t s : {500, 500, 500}) stsz.SetSampleSize(s);
    EXPECT_EQ(stsz.sampleSize, 500u);
    EXPECT_TRUE(stsz.sizes.empty());
    stsz.SetSampleSize(700);
    EXPECT_EQ(stsz.sampleSize, 0u);
    EXPECT_EQ(stsz.sizes, (std::vector<uint32_t>{500, 500, 500, 700}));
    // A constant size of 0 is the mark for "sizes are listed", so a sample of size 0 is refused.
    EXPECT_EQ(stsz.SetSampleSize(0), 1);

    SampleToChunkAtom stsc;
    // Chunks with the same sample count share an entry: chunks 1 to 3 hold four samples, and chunk
    // 4 opens a new run with two.
    for (uint32_t n : {4, 4, 4, 2}) stsc.SetNumberOfSamples(n);
    ASSERT_EQ(stsc.entries.size(), 2u);
    EXPECT_EQ(stsc.entries[0].firstChunk, 1u);
    EXPECT_EQ(stsc.entries[1].firstChunk, 4u);
    EXPECT_EQ(stsc.entries[1].samplesPerChunk, 2u);

    ChunkOffsetAtom co;
    // 0xFFFFFFFF is the last offset that fits the 32-bit form. The one after it makes the whole
    // table 'co64', so it takes 16 header bytes and 3 * 8 bytes of offsets.
    for (uint64_t o : {uint64_t{8}, uint64_t{0xFFFFFFFF}, uint64_t{1} << 32}) co.SetOffset(o);
    EXPECT_EQ(co.Type(), FourCC("co64"));
    const auto bytes = movietest::Written(co);
    ASSERT_EQ(bytes.size(), 16u + 24u);
    Buffer back(Bytes().text(std::string(bytes.begin(), bytes.end())));
    ChunkOffsetAtom read;
    ASSERT_EQ(read.Read(back.buffer), 0);
    EXPECT_EQ(read.offsets, co.offsets);

    TimeToSampleAtom stts;
    const uint32_t durations[] = {1001, 1001, 1002};
    for (uint32_t d : durations) stts.SetSampleCountAndDuration(1, d);
    ASSERT_EQ(stts.entries.size(), 2u);
    EXPECT_EQ(stts.entries[0].sampleCount, 2u);
    EXPECT_EQ(stts.entries[1].sampleDuration, 1002u);
}

TEST(SampleTable, CountsTheAtomCannotHoldAreRefusedBeforeAllocation) {
    struct Case {
        Bytes atom;
        bool ok;
    };
    // A count has to be checked against the bytes the atom really has, and without 32-bit
    // wrapping: 0x40000000 sizes of 4 bytes are 0x100000000, which would look like 0.
    const Case cases[] = {
        {FullAtom("stts", 0, 0, Bytes().u32(1).u32(5).u32(10)), true},
        {FullAtom("stts", 0, 0, Bytes().u32(0xFFFFFFFF).u32(5).u32(10)), false},
        {FullAtom("stsz", 0, 0, Bytes().u32(0).u32(0x40000000).u32(7)), false},
        {FullAtom("stsz", 0, 0, Bytes().u32(1000).u32(0xFFFFFFFF)), true},  // constant size: no list
        {FullAtom("stsc", 0, 0, Bytes().u32(2).u32(1).u32(1).u32(1)), false},
        {FullAtom("stss", 0, 0, Bytes().u32(2).u32(1).u32(1)), false},  // a sample named twice
        {FullAtom("stco", 0, 0, Bytes().u32(3).u32(1).u32(2)), false},
        {FullAtom("co64", 0, 0, Bytes().u32(1).u64(uint64_t{1} << 40)), true},
    };
    for (const Case& c : cases) {
        Buffer b(c.atom);
        // Stays -1, a failure, if the type matches none of the readers below.
        int r = -1;
        const std::string type(b.bytes.begin() + 4, b.bytes.begin() + 8);
        if (type == "stts") r = TimeToSampleAtom().Read(b.buffer);
        else if (type == "stsz") r = SampleSizeAtom().Read(b.buffer);
        else if (type == "stsc") r = SampleToChunkAtom().Read(b.buffer);
        else if (type == "stss") r = SyncSampleAtom().Read(b.buffer);
        else if (type == "stco" || type == "co64") r = ChunkOffsetAtom().Read(b.buffer);
        EXPECT_EQ(r == 0, c.ok) << type;
        if (!c.ok) {
            // A refused atom leaves the cursor where the atom began, so a caller does not go on
            // from the middle of it.
            EXPECT_EQ(b.buffer.Cursor(), 0) << type;
        }
    }
    // One entry is stored but the separate count is still 0. Writing must report the mismatch
    // instead of putting out a table whose count is untrue.
    TimeToSampleAtom mismatched;
    mismatched.entries.push_back({});
    int r = 0;
    movietest::Written(mismatched, &r);
    EXPECT_EQ(r, kNoRoom);
}

TEST(SampleTable, WrittenTablesReadBackAndDumpTenToALine) {
    SampleTableAtom table(FourCC("vide"));
    ASSERT_EQ(table.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), 0, 0, "x"), 0);
    std::vector<uint32_t> sizes(23);
    // The sizes run from 100 to 122 and all differ, so the table has to store a list and the dump
    // has rows to show.
    for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = 100 + static_cast<uint32_t>(i);
    ASSERT_EQ(table.SetVideoChunkRetrievalInformation(64, 23, sizes.data(), 512u), 0);
    const auto bytes = movietest::Written(table);
    ASSERT_EQ(bytes.size(), table.Size());
    Buffer b(Bytes().text(std::string(bytes.begin(), bytes.end())));
    SampleTableAtom back(FourCC("vide"));
    ASSERT_EQ(back.Read(b.buffer), 0);
    EXPECT_EQ(movietest::Written(back), bytes);
    std::string text;
    back.sampleSize.Cat(&text, 0);
    size_t lines = 0;
    // Counts the dump's rows by the text they start with. At ten sizes a row, 23 sizes need 10 +
    // 10 + 3, so three rows.
    for (size_t at = text.find("|\t|\t0"); at != std::string::npos; at = text.find("|\t|\t0", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u);
}

}  // namespace

// A table whose declared size ends inside its own header and count: what follows the atom
// is not the table's, so neither the count nor the entries may be taken from it.
TEST(SampleTable, TablesShorterThanTheirHeaderAreRefused) {
    struct Case {
        const char* type;
        // Size, type, version with flags, and count take 4 bytes each, 16 in all; 'stsz' has the
        // constant size before its count and needs 20.
        uint32_t headerBytes;  // up to and including the entry count
        uint32_t entryBytes;
        uint32_t sampleSize;   // 'stsz' only
        std::function<int(FileBuffer&)> read;
    };
    const std::vector<Case> cases = {
        {"stts", 16, 8, 0, [](FileBuffer& b) { return TimeToSampleAtom().Read(b); }},
        {"stss", 16, 4, 0, [](FileBuffer& b) { return SyncSampleAtom().Read(b); }},
        {"stsc", 16, 12, 0, [](FileBuffer& b) { return SampleToChunkAtom().Read(b); }},
        {"stsz", 20, 4, 0, [](FileBuffer& b) { return SampleSizeAtom().Read(b); }},
        {"stsz", 20, 0, 1000, [](FileBuffer& b) { return SampleSizeAtom().Read(b); }},
        {"stco", 16, 4, 0, [](FileBuffer& b) { return ChunkOffsetAtom().Read(b); }},
        {"co64", 16, 8, 0, [](FileBuffer& b) { return ChunkOffsetAtom().Read(b); }},
        {"elst", 16, 12, 0, [](FileBuffer& b) { return EditListAtom().Read(b); }},
    };
    const uint32_t count = 1000;
    for (const Case& c : cases) {
        // Tries the sizes from the bare 8-byte atom header up to one byte short of the table's
        // header: 8 to 15, or 8 to 19 for 'stsz'.
        for (uint32_t declared = 8; declared < c.headerBytes; ++declared) {
            Bytes b;
            b.u32(declared).cc(c.type).u32(0);
            if (std::string(c.type) == "stsz") b.u32(c.sampleSize);
            // The count and room for its entries do follow in the buffer, so the refusal has to
            // come from the declared size and not from running out of data. With a constant sample
            // size no entries follow, and a huge count taken from outside the atom would have no
            // list length to contradict it.
            b.u32(c.sampleSize ? 200000000u : count).zeros(size_t(count) * c.entryBytes);
            Buffer in(b);
            EXPECT_NE(c.read(in.buffer), 0) << c.type << " of size " << declared;
            EXPECT_EQ(in.buffer.Cursor(), 0) << c.type << " of size " << declared;
        }
    }
}
