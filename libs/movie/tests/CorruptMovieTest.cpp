// A table of corrupt movies: a small movie cut at every atom boundary, atom sizes altered to
// the values that stall or escape a walk, table counts larger than their atoms. Each gets a
// clear status, and whatever opens reads only inside the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/testing/Fixtures.h"

using namespace QuorbeamQuickTime64Atom;

namespace {

// One atom found by Walk. The offset counts from the start of the file, the size includes the
// header, and parentEnd is where the enclosing container (or the file) ends, which tells the
// size-altering test how far an atom could grow before it escapes its parent.
struct AtomAt {
    size_t offset;
    size_t size;
    std::string type;
    size_t parentEnd;
};

// Reads a big-endian value with no bounds check, so the caller must know that four bytes exist at
// the offset. The casts come before the shifts because a byte of 0x80 or more, promoted to int,
// would be shifted into the sign bit.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// Inverse of U32: overwrites four bytes in place, most significant first, so the file keeps its
// length and later offsets stay valid.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Every atom of the file, containers walked down to the sample tables.
void Walk(const std::vector<uint8_t>& d, size_t begin, size_t end, std::vector<AtomAt>& out) {
    // Types whose children start directly after the 8-byte header. 'stsd' and 'dref' are left out
    // because version, flags and an entry count precede their entries, so a walk from offset 8
    // would misread them.
    static const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf", "stbl",
                                                      "edts", "udta", "dinf", "gmhd", "tref"};
    size_t at = begin;
    while (at + 8 <= end) {
        uint64_t size = U32(d, at);
        // A 32-bit size of 1 means that the real size is the 64-bit value after the type.
        if (size == 1) size = (uint64_t(U32(d, at + 8)) << 32) | U32(d, at + 12);
        // A size below the header would stall or misalign the walk, and one past the end would
        // leave the parent. Either ends this level, keeping what was already found.
        if (size < 8 || at + size > end) break;
        const std::string type(d.begin() + static_cast<long>(at) + 4, d.begin() + static_cast<long>(at) + 8);
        // A parent is recorded before its children, so the list follows file order.
        out.push_back({at, static_cast<size_t>(size), type, end});
        // The container's own end becomes the bound, and therefore the parentEnd, of its children.
        if (kContainers.count(type)) Walk(d, at + 8, at + static_cast<size_t>(size), out);
        at += static_cast<size_t>(size);
    }
}

class CorruptMovies : public ::testing::Test {
protected:
    void SetUp() override { folder = movietest::TempFolder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Opens the bytes; when they open, every sample and audio frame is read, and every read
    // either succeeds inside the file or fails with a status.
    int OpenAndReadAll(const std::vector<uint8_t>& bytes) {
        // The same file name is overwritten by each call within a test. The result is the status
        // of Open alone: a movie that opens gives 0 even when later reads fail, since those
        // failures are an accepted outcome.
        const auto path = folder / "m.mov";
        qbtest::writeBytes(path, bytes);
        QuickTimeReader<SyncFileReader> reader;
        const int opened = reader.Open(path.c_str());
        if (opened != 0) return opened;
        MovieAtom& movie = reader.MovieAtom();
        std::string text;
        // The dump, the time code query and the write below have their results ignored; they are
        // run to drive that code over whatever the damaged file parsed into.
        movie.Cat(&text, 0);
        QuickTimeMediaSampleBuffer buffer;
        unsigned int frames = 0;
        if (movie.GetNumberOfFrames(&frames) == 0) {
            // Going two indices past the reported count also tries samples that do not exist. The
            // cap of 10000 keeps a corrupt, huge count from running for ages.
            for (unsigned int i = 0; i < frames + 2 && i < 10000; ++i) {
                if (reader.ReadVideoSampleAtSampleIndex(i, buffer) == 0) {
                    // A sample longer than the whole file would mean that a damaged size was
                    // believed.
                    EXPECT_LE(buffer.Length(), static_cast<int64_t>(bytes.size()));
                }
            }
        }
        unsigned int tracks = 0;
        movie.GetNumAudioTracks(&tracks);
        for (unsigned int a = 0; a < tracks; ++a) {
            long long at = 0;
            unsigned int got = 0;
            // Asks for up to 1048576 frames at a time and continues from wherever the last read
            // stopped, until a status ends the track or the step cap is reached.
            for (int step = 0; step < 10000 && reader.ReadAudioFramesAtFrameIndex(a, at, 1 << 20, &got, buffer) == 0;
                 ++step) {
                // A success with no frames would leave the position unchanged and repeat the same
                // request up to the cap.
                EXPECT_GT(got, 0u);
                at += got;
            }
        }
        QuickTime64TimeCodeRecord record;
        reader.GetVideoTimeCode(&record);
        FileBuffer out;
        // The buffer is sized from the movie's own Size(), so writing also exercises the agreement
        // between the reported and the written size.
        if (out.Alloc(movie.Size(), nullptr) == 0) movie.Write(out);
        return 0;
    }

    std::filesystem::path folder;
};

TEST_F(CorruptMovies, CutAtEveryAtomBoundary) {
    for (const char* name : {"h264_twos_timecode.mov", "h264_sowt_faststart.mov", "h264_aac.mp4"}) {
        const auto bytes = qbtest::readBytes(movietest::FixtureNamed(name).path);
        std::vector<AtomAt> atoms;
        Walk(bytes, 0, bytes.size(), atoms);
        // The end of one atom is often the start of the next, and a set drops such duplicates.
        std::set<size_t> cuts;
        for (const auto& a : atoms) {
            cuts.insert(a.offset);
            // Four bytes in, the size is present but the type is missing.
            cuts.insert(a.offset + 4);
            cuts.insert(a.offset + a.size);
        }
        size_t moovEnd = 0;
        for (const auto& a : atoms)
            if (a.type == "moov") moovEnd = a.offset + a.size;
        // Cuts before the end of 'moov' must be refused. Later cuts lose other data, so the movie
        // may still open; they run for the checks inside OpenAndReadAll.
        for (size_t cut : cuts) {
            if (cut >= bytes.size()) continue;
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            const int r = OpenAndReadAll(part);
            if (cut < moovEnd) {
                EXPECT_NE(r, 0) << name << " cut at " << cut;
            }
        }
    }
}

TEST_F(CorruptMovies, AlteredSizesGiveCleanErrors) {
    const auto original = qbtest::readBytes(movietest::FixtureNamed("h264_twos_timecode.mov").path);
    std::vector<AtomAt> atoms;
    Walk(original, 0, original.size(), atoms);
    int refused = 0, cases = 0;
    for (const auto& a : atoms) {
        // Bytes from the atom's start to its parent's end. For an atom at 100 in a parent ending
        // at 300 the room is 200, and a size of 201 escapes by one byte.
        const uint32_t room = static_cast<uint32_t>(a.parentEnd - a.offset);
        for (uint32_t size : {0u, 1u, 2u, 7u, room + 1, 0xFFFFFFFFu}) {
            // A fresh copy each time, so that a case carries a single altered size.
            auto bytes = original;
            Put32(bytes, a.offset, size);
            ++cases;
            if (OpenAndReadAll(bytes) != 0) ++refused;
        }
        // A 64-bit size below its header or near 2^64, written over the first payload bytes.
        if (a.size >= 16) {
            // Nine is smaller than the 16-byte header of the long form. The other value is 2^64 -
            // 8, which wraps when added to an offset: 40 plus it gives 32, a step backwards.
            for (uint64_t big : {uint64_t{9}, ~uint64_t{0} - 7}) {
                auto bytes = original;
                // The size of 1 switches the atom to the long form, which makes the next two
                // writes its high and low words.
                Put32(bytes, a.offset, 1);
                Put32(bytes, a.offset + 8, static_cast<uint32_t>(big >> 32));
                Put32(bytes, a.offset + 12, static_cast<uint32_t>(big));
                ++cases;
                if (OpenAndReadAll(bytes) != 0) ++refused;
            }
        }
    }
    // Most of these break the movie; the rest (a size change that a parent's bound absorbs)
    // open and read inside the file.
    EXPECT_GT(refused, cases / 2);
}

TEST_F(CorruptMovies, TableCountsLargerThanTheirAtomsAreRefused) {
    const auto original = qbtest::readBytes(movietest::FixtureNamed("h264_twos_timecode.mov").path);
    std::vector<AtomAt> atoms;
    Walk(original, 0, original.size(), atoms);
    // The entry count follows the version and flags; 'stsz' has its sample size first.
    const std::map<std::string, size_t> kCountAt = {{"stts", 12}, {"stss", 12}, {"stsc", 12}, {"stsz", 16},
                                                    {"stco", 12}, {"elst", 12}, {"dref", 12}, {"stsd", 12}};
    int tables = 0;
    for (const auto& a : atoms) {
        auto it = kCountAt.find(a.type);
        if (it == kCountAt.end()) continue;
        if (a.type == "stsz" && U32(original, a.offset + 12) != 0) continue;  // constant size: no list
        ++tables;
        // Multiplied in 32 bits, 0x10000000 entries of 16 bytes would come to 0 and seem to fit,
        // so the bound has to hold without wrapping.
        for (uint32_t count : {0x10000000u, 0xFFFFFFFFu}) {
            auto bytes = original;
            Put32(bytes, a.offset + it->second, count);
            EXPECT_NE(OpenAndReadAll(bytes), 0) << a.type << " at " << a.offset;
        }
    }
    // Guards against passing without testing anything, should the walk find too few tables.
    EXPECT_GE(tables, 10);
}

TEST_F(CorruptMovies, SamplesPastTheEndOfTheFileAreRefusedBeforeAnyRead) {
    const auto original = qbtest::readBytes(movietest::FixtureNamed("h264_sowt.mov").path);
    std::vector<AtomAt> atoms;
    Walk(original, 0, original.size(), atoms);
    auto bytes = original;
    for (const auto& a : atoms) {
        // The first chunk offset follows header, version and flags, and count: 8 + 4 + 4 = 16. The
        // tables stay well formed; just the place they point to is wrong.
        if (a.type == "stco") Put32(bytes, a.offset + 16, 0xFFFFFF00u);  // every track's first chunk
    }
    const auto path = folder / "far.mov";
    qbtest::writeBytes(path, bytes);
    QuickTimeReader<SyncFileReader> reader;
    // Opening does not compare chunk offsets with the file's length, so the refusal has to come
    // from the reads.
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    QuickTimeMediaSampleBuffer buffer;
    EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(0, buffer), 0x1000A);
    // Starts at a non-zero value to show that a failed read resets the count.
    unsigned got = 5;
    EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 0, 100, &got, buffer), 0x1000A);
    EXPECT_EQ(got, 0u);
}

TEST_F(CorruptMovies, TopLevelWalkRefusesWhatIsNotAMovie) {
    auto bytes = qbtest::readBytes(movietest::FixtureNamed("h264_sowt.mov").path);
    auto skip = bytes;
    // Renames the first atom and leaves its size alone, so the walk meets an intact atom of the
    // wrong type.
    std::copy_n("skip", 4, skip.begin() + 4);
    EXPECT_EQ(OpenAndReadAll(skip), 1);
    auto zero = bytes;
    Put32(zero, 0, 0);
    EXPECT_EQ(OpenAndReadAll(zero), 1);
    EXPECT_EQ(OpenAndReadAll({}), 1);
    // Keeps the first 8-byte header and four bytes after it.
    EXPECT_NE(OpenAndReadAll(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12)), 0);
}

}  // namespace

namespace {

// A version-2 sound description holds its rate as a double: values no sample rate can be are
// refused rather than cast.
TEST_F(CorruptMovies, ImpossibleRealSampleRatesAreRefused) {
    const auto original = qbtest::readBytes(movietest::FixtureNamed("h264_in24_96k.mov").path);
    // 96000 is 1.46484375 × 2^16, so the exponent field is 1023 + 16 = 0x40F and the fraction
    // 119/256 gives 0x77.
    const uint8_t rate96k[8] = {0x40, 0xF7, 0x70, 0, 0, 0, 0, 0};  // 96000.0 big-endian
    const auto at = std::search(original.begin(), original.end(), std::begin(rate96k), std::end(rate96k));
    // Without a match the patch below would write past the end of the copy.
    ASSERT_NE(at, original.end());
    // NaN fails every ordered comparison, and 4294967296 is 2^32, one more than a 32-bit rate can
    // hold. The 44100 case proves that the bytes patched really are the rate field.
    const struct {
        double rate;
        bool readable;
    } cases[] = {{std::nan(""), false}, {1e300, false}, {-48000.0, false}, {4294967296.0, false}, {44100.0, true}};
    for (const auto& c : cases) {
        auto bytes = original;
        uint64_t bits = 0;
        std::memcpy(&bits, &c.rate, 8);
        // The iterator belongs to the original, so it is turned into an index before use on the
        // copy. Bytes go out most significant first.
        for (int i = 0; i < 8; ++i) bytes[size_t(at - original.begin()) + size_t(i)] = uint8_t(bits >> (56 - 8 * i));
        const auto path = folder / "rate.mov";
        qbtest::writeBytes(path, bytes);
        QuickTimeReader<SyncFileReader> reader;
        // A bad rate does not stop the movie from opening; the queries for it fail instead.
        ASSERT_EQ(reader.Open(path.c_str()), 0);
        unsigned int rate = 7, channels = 0;
        uint32_t fixed = 0;
        unsigned int audio = 0;
        // The track list is indexed across all media types, so the audio index has to be mapped
        // first.
        ASSERT_EQ(reader.MovieAtom().MapAudioTrackIndexToGlobalTrackIndex(0, &audio), 0);
        const auto& description =
            reader.MovieAtom().tracks[audio].Information()->SampleTable()->sampleDescription;
        if (c.readable) {
            EXPECT_EQ(reader.GetAudioSampleRate(0, &rate), 0);
            EXPECT_EQ(rate, 44100u);
            EXPECT_EQ(description.GetAudioSampleRate(&fixed), 0);
            // In 16.16 the integer part has 16 bits, up to 65535, so 44100 fits.
            EXPECT_EQ(fixed, 44100u << 16);
        } else {
            EXPECT_NE(reader.GetAudioSampleRate(0, &rate), 0) << c.rate;
            EXPECT_NE(reader.GetAudioInfo(0, &channels, &rate, nullptr), 0) << c.rate;
            EXPECT_EQ(description.GetAudioSampleRate(&fixed), kAbsent) << c.rate;
        }
    }
}

}  // namespace
