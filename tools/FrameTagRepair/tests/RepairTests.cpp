// The repair engine on QBHD movies of every accepted layout, on broken frames and on hostile
// files. The oracle finds tag values by their tuple headers in the frames as encoded, not with
// the repair's own walker, and ffprobe judges that the movie is otherwise the same.
#include "MovieFixture.h"

#include "libs/movie/testing/TestTools.h"
#include "tools/FrameTagRepair/QTRepairMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <random>
#include <set>

namespace {

using namespace qbtest;
using qb::repair::QTRepairMovie;

// Frame numbers are stored little-endian in their tuples, unlike the big-endian fields of the
// atoms.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Frame GUIDs in the patterns of the break diagnostics: 0 the second half strays, 1 the first
// frame strays, 2 every frame its own, 3 all the same, 4 only the second frame strays.
std::vector<GUID> guidPattern(int pattern, std::size_t n)
{
    // The common GUID is guidOf(1) and strays get guidOf(2). With n = 7, pattern 0 turns at n / 2
    // = 3, so frames 3 to 6 stray.
    std::vector<GUID> g(n, guidOf(1));
    for (std::size_t i = 0; i < n; ++i) {
        if (pattern == 0 && i >= n / 2) g[i] = guidOf(2);
        if (pattern == 1 && i == 0) g[i] = guidOf(2);
        // Seeds from 10 up stay clear of seeds 1 and 2 used by the other patterns.
        if (pattern == 2) g[i] = guidOf(std::uint8_t(10 + i));
        if (pattern == 4 && i == 1) g[i] = guidOf(2);
    }
    return g;
}

// A movie on disk with the places of its frames' tag values.
struct Movie {
    std::string path;
    // The file before the repair, which later comparisons are made against.
    Bytes original;
    std::vector<std::vector<std::size_t>> guidValues, numberValues;  // per frame, file offsets
};

// Finds tag values in the encoded frames and shifts them by each frame's place in the file, so the
// tests know where writes are allowed without asking the repair.
Movie makeMovie(const ScratchDir& dir, const std::string& name, const std::vector<Bytes>& frames, bool movieWriter,
                const Layout& layout = {}, int width = 48, int eyeHeight = 16)
{
    Movie m;
    m.path = dir.file(name);
    std::vector<std::uint64_t> offsets;
    if (movieWriter) {
        EXPECT_TRUE(writeWithMovieWriter64(m.path, frames, width, eyeHeight));
        m.original = readFile(m.path);
        for (const auto& f : frames) {
            // The writer does not tell where it put a frame, so the frame's own bytes are searched
            // for. This needs them stored unchanged and in one piece.
            auto at = std::search(m.original.begin(), m.original.end(), f.begin(), f.end());
            offsets.push_back(std::uint64_t(at - m.original.begin()));
        }
    } else {
        Built b = buildMovie(frames, layout);
        writeFile(m.path, b.file);
        m.original = b.file;
        offsets = b.offsets;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // An empty list is added even for a frame without tags, so the index stays the frame
        // number.
        m.guidValues.emplace_back();
        m.numberValues.emplace_back();
        for (std::size_t v : tupleValues(frames[i], "GUID")) m.guidValues.back().push_back(offsets[i] + v);
        for (std::size_t v : tupleValues(frames[i], "UFRM")) m.numberValues.back().push_back(offsets[i] + v);
    }
    return m;
}

// Every byte that differs from the original lies in a tag value.
void expectOnlyValuesChanged(const Movie& m, const Bytes& now)
{
    // A repair rewrites values in place, so the size may not change; the check also keeps the
    // indexes below in range.
    ASSERT_EQ(now.size(), m.original.size());
    // One flag per file byte: 16 are set for each GUID and 4 for each number, and the unflagged
    // rest must be equal.
    std::vector<bool> value(now.size(), false);
    for (const auto& f : m.guidValues)
        for (std::size_t v : f) std::fill_n(value.begin() + std::ptrdiff_t(v), 16, true);
    for (const auto& f : m.numberValues)
        for (std::size_t v : f) std::fill_n(value.begin() + std::ptrdiff_t(v), 4, true);
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!value[i]) {
            ASSERT_EQ(now[i], m.original[i]) << "byte " << i << " outside every tag value changed";
        }
}

// After a forced repair: one new GUID in every image, numbers first + k in every image.
void expectRepaired(const Movie& m, std::uint32_t firstNumber, std::size_t imagesPerFrame)
{
    // The file is read again, so the checks see what reached the disk.
    const Bytes now = readFile(m.path);
    expectOnlyValuesChanged(m, now);
    // The first image of the first frame supplies the GUID that the other images are then compared
    // with.
    const GUID clip = [&] {
        GUID g;
        std::memcpy(g.data(), now.data() + m.guidValues[0][0], 16);
        return g;
    }();
    // Collects the GUIDs of all images before the repair. Reusing one of them would make the movie
    // consistent but would not give it a new identity.
    std::set<GUID> before;
    for (const auto& f : m.guidValues)
        for (std::size_t v : f) {
            GUID g;
            std::memcpy(g.data(), m.original.data() + v, 16);
            before.insert(g);
        }
    EXPECT_FALSE(before.count(clip)) << "the clip did not get a new GUID";
    for (std::size_t i = 0; i < m.guidValues.size(); ++i) {
        // A stereo frame carries its tags once per eye, so 2 are expected there and 1 in mono.
        // Without this check an empty list would pass the loops below.
        ASSERT_EQ(m.guidValues[i].size(), imagesPerFrame);
        ASSERT_EQ(m.numberValues[i].size(), imagesPerFrame);
        for (std::size_t v : m.guidValues[i]) EXPECT_EQ(std::memcmp(now.data() + v, clip.data(), 16), 0) << i;
        // Both eyes of a frame share one number: it grows with the frame, not with the image.
        for (std::size_t v : m.numberValues[i]) EXPECT_EQ(le32(now.data() + v), firstNumber + i) << "frame " << i;
    }
}

struct LayoutCase {
    const char* name;
    bool stereo;
    bool movieWriter;
    int pattern;
    Layout layout;
};

TEST(FrameTagRepair, EveryLayoutGetsOneGUIDAndConsecutiveNumbers)
{
    // The table covers both writers, both table orders and both offset widths. In the last case
    // chunks of {3, 1, 1, 2} give entries starting at chunks 1, 2 and 4, so one entry serves two
    // chunks.
    const LayoutCase cases[] = {
        {"writer_mono", false, true, 0, {}},
        {"writer_stereo", true, true, 2, {}},
        {"wide_stco_order1_one_chunk", false, false, 1, {.tablesFirst = true}},
        {"no_wide_co64_one_per_chunk", true, false, 0,
         {.wide = false, .co64 = true, .samplesPerChunk = {1, 1, 1, 1, 1, 1, 1}}},
        {"co64_order1_mixed_chunks", false, false, 2,
         {.co64 = true, .tablesFirst = true, .samplesPerChunk = {2, 2, 3}}},
        {"stco_runs_across_entries", true, false, 3, {.samplesPerChunk = {3, 1, 1, 2}}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 70000 does not fit into 16 bits, so a rewrite that stored just the low two bytes would
        // be noticed.
        const std::uint32_t first = 70000 + std::uint32_t(c.pattern);
        // The first frame's number is where the repaired numbers start.
        auto frames = encodeFrames(guidPattern(c.pattern, 7), 5, c.stereo);
        ASSERT_EQ(frames.size(), 7u);
        // Frame 0 is encoded separately to carry the new start. The others hold 6 to 11 before the
        // repair and must hold first + 1 to first + 6 after it.
        frames[0] = encodeFrames({guidPattern(c.pattern, 7)[0]}, first, c.stereo)[0];
        Movie m = makeMovie(dir, std::string(c.name) + ".mov", frames, c.movieWriter, c.layout);
        const std::string packets = probePackets(m.path);
        // Makes sure that the probe really listed packets; otherwise the comparison at the end
        // could pass on two equal error messages.
        ASSERT_NE(packets.find("packet|"), std::string::npos) << packets;

        QTRepairMovie repair;
        ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true)) << repair.lastError();
        expectRepaired(m, first, c.stereo ? 2 : 1);
        // Equal positions, sizes and times show that a reader still sees the same movie.
        EXPECT_EQ(probePackets(m.path), packets);
    }
}

// Camera-sized frames: the metadata sits inside a channel chunk far longer than any fixed
// block, in both eyes of a stereo frame.
TEST(FrameTagRepair, FullHDFramesAreRenewedMonoAndStereo)
{
    ScratchDir dir;
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        // The GUIDs already agree and the numbers already run on from 500, so it is the forced
        // mode that brings a new GUID here.
        const auto frames = encodeFrames(guidPattern(3, 3), 500, stereo, 1920, 1080);
        ASSERT_EQ(frames.size(), 3u);
        // Guards the point of the test: a frame that compressed to a small size would not exercise
        // long chunks.
        ASSERT_GT(frames[0].size(), 100000u);
        Movie m = makeMovie(dir, stereo ? "hd_stereo.mov" : "hd_mono.mov", frames, true, {}, 1920, 1080);
        const std::string packets = probePackets(m.path);
        QTRepairMovie repair;
        ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true)) << repair.lastError();
        expectRepaired(m, 500, stereo ? 2 : 1);
        EXPECT_EQ(probePackets(m.path), packets);
        // A finished repair leaves no record behind, or the next run would take the movie for a
        // half repaired one.
        EXPECT_FALSE(std::filesystem::exists(QTRepairMovie::recordPathFor(m.path)));
    }
}

// Frames whose channel chunk runs past the frame: no tag can be reached, so the repair fails
// with the reason instead of reporting a success that changed nothing.
TEST(FrameTagRepair, AMovieWithNoReachableTagFailsUntouched)
{
    ScratchDir dir;
    auto frames = encodeFrames(guidPattern(3, 3), 1, false);
    // Looks at each fourth byte of the first 200 and damages the first match alone. Frames must be
    // at least 200 bytes long for this.
    for (Bytes& f : frames)
        for (std::size_t p = 0; p + 4 <= 200; p += 4)
            if (f[p] == 0x22) {
                f[p + 2] = 0xFF;
                f[p + 3] = 0xFF;
                break;
            }
    Movie m = makeMovie(dir, "unreachable.mov", frames, true);
    QTRepairMovie repair;
    EXPECT_FALSE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true));
    EXPECT_NE(repair.lastError().find("no frame holds a GUID"), std::string::npos) << repair.lastError();
    // The failure has to come without a single changed byte, and without a record that would
    // suggest unfinished work.
    EXPECT_EQ(readFile(m.path), m.original);
    EXPECT_FALSE(std::filesystem::exists(QTRepairMovie::recordPathFor(m.path)));
}

// A repair stopped half-way (here by its progress display throwing) leaves its record beside
// the movie; the next run finishes it with the GUID the first frames already carry.
TEST(FrameTagRepair, AnInterruptedRepairIsFinishedByTheNextRun)
{
    // A type of its own, so that EXPECT_THROW cannot mistake another exception for the planned
    // stop.
    struct Stop {};
    struct StopAfter : qb::repair::ProgressBarSupport {
        int left;
        explicit StopAfter(int n) : left(n) {}
        void initializeProgressBarName(const std::string&) override {}
        void initializeProgressBarMinVal(double) override {}
        void initializeProgressBarMaxVal(double) override {}
        void setProgressBarValue(double) override {}
        void incrementProgressBar() override
        {
            // Counts down before it compares, so StopAfter(3) lets two calls pass and throws in
            // the third.
            if (--left == 0) throw Stop{};
        }
    };
    ScratchDir dir;
    const auto frames = encodeFrames(guidPattern(3, 6), 40, true);
    // Two frames per chunk, so the stop at the third step falls inside the second chunk.
    Movie m = makeMovie(dir, "killed.mov", frames, false, {.samplesPerChunk = {2, 2, 2}});
    const std::string record = QTRepairMovie::recordPathFor(m.path);
    {
        // The inner block destroys the repair object before the file is looked at, as the end of
        // an interrupted run would.
        StopAfter stop(3);
        QTRepairMovie repair;
        EXPECT_THROW(repair.repairGUIDandUFRMinFile(m.path, &stop, true), Stop);
    }
    ASSERT_TRUE(std::filesystem::exists(record)) << "nothing tells that the movie is half repaired";
    Bytes half = readFile(m.path);
    // The GUID that the stopped run had begun to write; the rerun must go on with it and not draw
    // another.
    GUID started;
    std::memcpy(started.data(), half.data() + m.guidValues[0][0], 16);
    // Proves that the movie really is half done: the last of the six frames still has its old
    // GUID.
    EXPECT_EQ(std::memcmp(half.data() + m.guidValues[5][0], m.original.data() + m.guidValues[5][0], 16), 0);

    // A damaged record is not guessed at: the movie stays as it is.
    const Bytes kept = readFile(record);
    // The movie itself is unchanged here, so the refusal can come from the record alone, and the
    // message must name that file.
    writeFile(record, {'x', '\n'});
    QTRepairMovie refused;
    EXPECT_FALSE(refused.repairGUIDandUFRMinFile(m.path, nullptr, true));
    EXPECT_NE(refused.lastError().find("killed.mov.tagrepair"), std::string::npos) << refused.lastError();
    EXPECT_EQ(readFile(m.path), half);
    // The intact record is put back, since the next run needs it to finish the work.
    writeFile(record, kept);

    QTRepairMovie rerun;
    ASSERT_TRUE(rerun.repairGUIDandUFRMinFile(m.path, nullptr, true)) << rerun.lastError();
    expectRepaired(m, 40, 2);
    const Bytes now = readFile(m.path);
    // expectRepaired() accepts any new GUID, so this adds that it is the one from the interrupted
    // run.
    for (const auto& f : m.guidValues)
        for (std::size_t v : f) EXPECT_EQ(std::memcmp(now.data() + v, started.data(), 16), 0);
    EXPECT_FALSE(std::filesystem::exists(record));
}

// Without force the pattern decides how much is written: nothing, the first frame's GUID, all
// GUIDs, or all GUIDs and numbers. Pattern 4, where the second frame alone strays, is answered
// with false and left as it is.
TEST(FrameTagRepair, WithoutForceTheThreeGUIDsDecide)
{
    struct Case {
        int pattern;
        bool answer;
        const char* expect;  // "first": frame 0 takes the others' GUID; "all+numbers", "all", "none"
    };
    const Case cases[] = {
        {1, true, "first"}, {0, true, "all+numbers"}, {3, true, "none"}, {2, true, "all"}, {4, false, "none"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto guids = guidPattern(c.pattern, 6);
        auto frames = encodeFrames(guids, 9, false);
        // Frame numbers that a rewrite would change: 100, then 10, 11, ...
        frames[0] = encodeFrames({guids[0]}, 100, false)[0];
        Movie m = makeMovie(dir, "decide.mov", frames, true);
        QTRepairMovie repair;
        EXPECT_EQ(repair.repairGUIDandUFRMinFile(m.path, nullptr, false), c.answer);
        const Bytes now = readFile(m.path);
        // Holds for the refused pattern as well; the loop below then checks the values themselves.
        expectOnlyValuesChanged(m, now);
        const std::string e = c.expect;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::size_t g = m.guidValues[i][0];
            GUID want = guids[i];
            // Frame 5 has the GUID that the others share when the first frame strays. In the "all"
            // cases frame 0 is the model instead.
            if (e == "first" && i == 0) want = guids[5];
            if (e.starts_with("all")) want = guids[0];
            EXPECT_EQ(std::memcmp(now.data() + g, want.data(), 16), 0) << "frame " << i;
            // For frame 3 this gives 103 after a renumbering and 12, the encoded number,
            // otherwise.
            const std::uint32_t number = e == "all+numbers" ? 100 + std::uint32_t(i) : (i == 0 ? 100 : 9 + std::uint32_t(i));
            EXPECT_EQ(le32(now.data() + m.numberValues[i][0]), number) << "frame " << i;
        }
    }
}

// Mutations of a good movie that the repair must refuse without writing a byte.
TEST(FrameTagRepair, HostileMoviesAreRefusedUntouched)
{
    ScratchDir dir;
    const auto frames = encodeFrames(guidPattern(0, 5), 1, false);
    // The starting movie is accepted by design, with 'moov' last, so cutting off its end hits the
    // tables, and inserting bytes before 'moov' does not move the media data.
    const Built good = buildMovie(frames, {.tablesFirst = true, .samplesPerChunk = {2, 3}});
    // Takes the first place where the four letters occur and steps back over the size field before
    // them.
    auto find = [&](const Bytes& b, const char* type) {
        const auto at = std::search(b.begin(), b.end(), type, type + 4);
        return std::size_t(at - b.begin()) - 4;  // the atom's size field
    };
    // Atom fields are big-endian, so the top byte goes first.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    struct Case {
        const char* name;
        std::function<Bytes(Bytes)> mutate;
    };
    // Counted from an atom's start, the fields begin at 12, after size, type and version. So stsz
    // + 16 is the sample count, stco + 12 the chunk count, stco + 16 and + 20 the first two
    // offsets, stsc + 12 the entry count and stsc + 20 the first entry's samples per chunk.
    const std::size_t stsz = find(good.file, "stsz"), stco = find(good.file, "stco"), stsc = find(good.file, "stsc");
    // Each case spoils one thing and leaves the rest believable. With 9 samples per chunk, for
    // example, the walk runs past the five listed samples in the first chunk.
    const Case cases[] = {
        {"truncated_media", [](Bytes b) { b.resize(b.size() * 2 / 3); return b; }},
        {"truncated_tables", [](Bytes b) { b.erase(b.end() - 10, b.end()); return b; }},
        {"moov_before_mdat", [&](Bytes) { return buildMovie(frames, {.tablesFirst = true, .moovFirst = true}).file; }},
        {"not_a_movie", [](Bytes) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }},
        {"empty", [](Bytes) { return Bytes{}; }},
        {"atom_size_below_8", [&](Bytes b) { put32(b, find(b, "moov"), 4); return b; }},
        {"mdat_past_the_end", [&](Bytes b) { put32(b, find(b, "mdat"), 0x7FFFFFF0); return b; }},
        {"child_past_its_parent", [&](Bytes b) { put32(b, find(b, "minf"), 0x10000); return b; }},
        {"sizes_count_beyond_atom", [&](Bytes b) { put32(b, stsz + 16, 1000); return b; }},
        {"offsets_count_beyond_atom", [&](Bytes b) { put32(b, stco + 12, 1000); return b; }},
        {"offset_past_the_end", [&](Bytes b) { put32(b, stco + 20, 0xFFFFFF00); return b; }},
        {"offset_into_the_tables", [&](Bytes b) { put32(b, stco + 16, std::uint32_t(stco)); return b; }},
        {"one_chunk_where_a_second_is_read", [&](Bytes b) {
             // The three edits agree with each other, so the walk ends after one sample and only
             // the comparison with the total of five can refuse it.
             put32(b, stsc + 12, 1);   // one entry...
             put32(b, stsc + 20, 1);   // ...of one sample per chunk
             put32(b, stco + 12, 1);   // and one chunk for five samples
             return b;
         }},
        {"chunks_hold_too_many_samples", [&](Bytes b) { put32(b, stsc + 20, 9); return b; }},
        {"type_0000_before_moov", [&](Bytes b) {
             // Puts an empty atom between media data and 'moov'. The chunk offsets stay right,
             // because the frames lie before it.
             Bytes out(b.begin(), b.begin() + std::ptrdiff_t(find(b, "moov")));
             const Bytes odd = {0, 0, 0, 8, '0', '0', '0', '0'};
             out.insert(out.end(), odd.begin(), odd.end());
             out.insert(out.end(), b.begin() + std::ptrdiff_t(find(b, "moov")), b.end());
             return out;
         }},
        {"tables_out_of_order", [&](Bytes b) {
             // The renamed atom keeps its size, so the walk can step over it and has to notice the
             // wrong type by itself.
             std::memcpy(b.data() + stsc + 4, "stss", 4);
             return b;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes hostile = c.mutate(good.file);
        const std::string path = dir.file(std::string(c.name) + ".mov");
        writeFile(path, hostile);
        QTRepairMovie repair;
        EXPECT_FALSE(repair.repairGUIDandUFRMinFile(path, nullptr, true));
        // A refusal without a reason would leave the user with nothing to act on.
        EXPECT_FALSE(repair.lastError().empty());
        EXPECT_EQ(readFile(path), hostile) << "a refused movie was written";
    }
    QTRepairMovie repair;
    EXPECT_FALSE(repair.repairGUIDandUFRMinFile(dir.file("missing.mov"), nullptr, true));
}

// Damaged frames are passed over; the rest of the movie is repaired.
TEST(FrameTagRepair, DamagedFramesAreSkippedAndPictureBytesKept)
{
    ScratchDir dir;
    auto frames = encodeFrames(guidPattern(0, 6), 40, true);
    ASSERT_EQ(frames.size(), 6u);
    // The numbers start at 1000 while the other frames hold 41 to 45, so a renumbered frame is
    // easy to tell from a skipped one.
    frames[0] = encodeFrames({guidOf(1)}, 1000, true)[0];
    // Frame 2: its first channel chunk claims to run past the frame.
    Bytes& broken = frames[2];
    // Damages the first match alone; the chunks after it are no longer reachable when their place
    // is found by adding up sizes.
    for (std::size_t p = 0; p + 4 <= 200; p += 4)
        if (broken[p] == 0x22) {
            broken[p + 2] = 0xFF;
            broken[p + 3] = 0xFF;
            break;
        }
    // Frame 4: a GUID tuple planted in its picture bytes, the end of the frame.
    Bytes& planted = frames[4];
    const Bytes fake = {'G', 'U', 'I', 'D', 16, 0, 0, 'G', 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The 24 planted bytes begin 40 before the end, so 16 picture bytes still follow them.
    std::copy(fake.begin(), fake.end(), planted.end() - 40);
    Movie m = makeMovie(dir, "damaged.mov", frames, false, {.co64 = true, .samplesPerChunk = {2, 2, 2}});
    // The planted tuple is picture data, not a tag value.
    auto& values = m.guidValues[4];
    // tupleValues() finds the planted tuple as well. Taking it off the list makes a write there
    // count as a change outside the tag values.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](std::size_t v) { return m.original[v] == 9 && m.original[v + 15] == 9; }),
                 values.end());
    QTRepairMovie repair;
    ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true)) << repair.lastError();
    const Bytes now = readFile(m.path);
    expectOnlyValuesChanged(m, now);
    // The skipped frame keeps its GUID and its number 40 + 2 = 42, in both eyes.
    for (std::size_t v : m.guidValues[2]) EXPECT_EQ(std::memcmp(now.data() + v, m.original.data() + v, 16), 0);
    for (std::size_t v : m.numberValues[2]) EXPECT_EQ(le32(now.data() + v), 42u);
    // The skipped frame still uses up its number: frame 3 gets 1003, not 1002.
    for (std::size_t i : {1, 3, 4, 5}) {
        ASSERT_EQ(m.numberValues[i].size(), 2u);
        for (std::size_t v : m.numberValues[i]) EXPECT_EQ(le32(now.data() + v), 1000 + i);
        // Compares with the second eye of frame 0, which also shows that this eye was renewed
        // together with the first.
        EXPECT_EQ(std::memcmp(now.data() + m.guidValues[i][0], now.data() + m.guidValues[0][1], 16), 0);
    }
}

TEST(FrameTagRepair, FirstFrameWithoutNumberRewritesGUIDsOnly)
{
    ScratchDir dir;
    auto frames = encodeFrames(guidPattern(3, 4), 300, false);
    // The first frame's number tuple renamed: no "UFRM" in its bytes.
    const auto at = tupleValues(frames[0], "UFRM").at(0) - 8;
    // The changed letter keeps the tuple's length, so the tags after it can still be reached.
    // tupleValues() gives the value's place, hence the 8 bytes back to the header.
    frames[0][at] = 'X';
    Movie m = makeMovie(dir, "nonumber.mov", frames, true);
    QTRepairMovie repair;
    ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true)) << repair.lastError();
    const Bytes now = readFile(m.path);
    expectOnlyValuesChanged(m, now);
    // Starts at 1 because frame 0 has no number value left to look up. The others must keep 301 to
    // 303.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(le32(now.data() + m.numberValues[i][0]), 300 + i);
    // The missing number must not stop the GUID from being renewed, even in the frame that lacks
    // it.
    EXPECT_NE(std::memcmp(now.data() + m.guidValues[0][0], m.original.data() + m.guidValues[0][0], 16), 0);
}

TEST(FrameTagRepair, BreakPatternsThenRepair)
{
    ScratchDir dir;
    const auto frames = encodeFrames(guidPattern(3, 6), 10, true);
    Movie m = makeMovie(dir, "break.mov", frames, false, {.tablesFirst = true, .samplesPerChunk = {4, 2}});
    // All three rounds work on the same file, each breaking what the previous one repaired.
    // m.original stays the first version, so bytes lost in any round would show at the end.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        QTRepairMovie repair;
        ASSERT_TRUE(repair.breakMOV_ForDebug(m.path, type));
        const Bytes broken = readFile(m.path);
        expectOnlyValuesChanged(m, broken);
        std::set<GUID> distinct;
        // The first eye of each frame is enough to count the GUIDs.
        for (const auto& f : m.guidValues) {
            GUID g;
            std::memcpy(g.data(), broken.data() + f[0], 16);
            distinct.insert(g);
        }
        // Type 2 gives each of the six frames its own GUID; the other two leave one group of
        // strays beside the rest.
        EXPECT_EQ(distinct.size(), type == 2 ? 6u : 2u);
        ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, nullptr, true)) << repair.lastError();
        expectRepaired(m, 10, 2);
    }
    QTRepairMovie diag;
    // The diagnostic calls are made on the repaired movie and need to accept it.
    EXPECT_TRUE(diag.logGUIDs_ForDebug(m.path));
    EXPECT_TRUE(diag.readFromFile(m.path));
}

TEST(FrameTagRepair, ProgressCountsEveryFrame)
{
    // Writes the calls down as text in the order they come, so that a single comparison checks
    // kinds, values and order.
    struct Recorder : qb::repair::ProgressBarSupport {
        std::vector<std::string> calls;
        void initializeProgressBarName(const std::string& n) override { calls.push_back("name " + n); }
        void initializeProgressBarMinVal(double v) override { calls.push_back("min " + std::to_string(int(v))); }
        void initializeProgressBarMaxVal(double v) override { calls.push_back("max " + std::to_string(int(v))); }
        void setProgressBarValue(double v) override { calls.push_back("value " + std::to_string(int(v))); }
        void incrementProgressBar() override { calls.push_back("+1"); }
    } progress;
    ScratchDir dir;
    Movie m = makeMovie(dir, "p.mov", encodeFrames(guidPattern(3, 3), 1, false), true);
    QTRepairMovie repair;
    ASSERT_TRUE(repair.repairGUIDandUFRMinFile(m.path, &progress, true));
    // The range is set before the first step, the maximum is the number of frames, and there is
    // one step per frame. No name is set by the repair itself.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"min 0", "max 3", "value 0", "+1", "+1", "+1"}));
}

// Random damage to the movie atom: whatever the tables then say, no byte outside a frame's
// tag values changes, and nothing crashes.
TEST(FrameTagRepair, FuzzedTablesNeverWriteOutsideTagValues)
{
    ScratchDir dir;
    const auto frames = encodeFrames(guidPattern(0, 5), 1, true);
    Movie m = makeMovie(dir, "fuzz.mov", frames, false, {.co64 = true, .samplesPerChunk = {2, 1, 2}});
    const Bytes good = m.original;
    // Points at the size field of 'moov', which is the last atom here, so damage from this place
    // on cannot touch a frame.
    const auto moov = std::size_t(std::search(good.begin(), good.end(), "moov", "moov" + 4) - good.begin()) - 4;
    // A fixed seed repeats the same 300 movies in each run, so a failure can be reproduced.
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        Bytes b = good;
        // One to four edits, because heavier damage would mostly be refused early and seldom reach
        // the sample walk.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = moov + rng() % (b.size() - moov);
            // Half of the edits set a random byte and half flip one bit, which gives values close
            // to the valid ones.
            b[at] = (rng() & 1) ? std::uint8_t(rng()) : std::uint8_t(b[at] ^ (1u << (rng() % 8)));
        }
        writeFile(m.path, b);
        // The damaged file becomes the reference, or the edits themselves would count as changes.
        // The value offsets still hold, since the media data is intact.
        m.original = b;
        QTRepairMovie repair;
        // The answer is ignored on purpose: refusing and repairing are both allowed, as long as
        // the bytes outside the tag values stay.
        repair.repairGUIDandUFRMinFile(m.path, nullptr, true);
        expectOnlyValuesChanged(m, readFile(m.path));
        // A failed ASSERT leaves just the helper it stands in, so the loop has to look for it and
        // stop at the first bad round.
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
