// A movie with chunks past 4 GiB, assembled as a sparse file: 64-bit chunk offsets ('co64')
// written by our atoms, read by our reader and located by ffprobe at the same places.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/testing/Fixtures.h"

using namespace QuorbeamQuickTime64Atom;

namespace {

// Builds a movie by hand whose samples lie at chosen file offsets, then checks that this library's
// reader and ffprobe both find them there. Samples go to disk first while the movie atom records
// each chunk's offset and sizes; the 48 bytes before the first chunk and the moov atom after the
// last are written afterwards. Writes are positional, so their order is free and the skipped
// ranges stay holes. A short write counts as failure.
bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

TEST(LargeFile, SixtyFourBitChunkOffsetsPastFourGiB) {
    const auto folder = movietest::TempFolder();
    const auto path = folder / "large.mov";
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);

    // Three chunks: one near the start, two past 4 GiB; every sample a distinct pattern.
    struct Chunk {
        uint64_t offset;
        std::vector<uint32_t> sizes;
    };
    const uint64_t kGiB = uint64_t{1} << 30;
    const std::vector<Chunk> chunks = {{48, {700, 900}}, {4 * kGiB + 4096, {500, 600, 800}}, {5 * kGiB, {1000}}};
    MovieAtom movie;
    movie.movieHeader.timeScale = 600;
    ASSERT_EQ(movie.CreateVideoTrack(64, 48, 1, 1, 24, FourCC("jpeg"), 0, 0, "sparse"), 0);
    std::vector<std::vector<uint8_t>> samples;
    for (const Chunk& c : chunks) {
        uint64_t at = c.offset;
        for (uint32_t size : c.sizes) {
            std::vector<uint8_t> s(size);
            // The start value moves by 31 per sample, so sample 0 begins with 0, sample 1 with 31
            // and sample 5 with 155; data read from another sample's place fails the comparison.
            for (uint32_t i = 0; i < size; ++i) s[i] = static_cast<uint8_t>(samples.size() * 31 + i);
            ASSERT_TRUE(WriteAt(fd, s.data(), s.size(), at));
            at += size;
            samples.push_back(std::move(s));
        }
        // The loop's chunk is const, so a copy supplies a mutable array.
        std::vector<uint32_t> sizes = c.sizes;
        ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(c.offset, static_cast<unsigned>(sizes.size()), sizes.data(),
                                                          100u),
                  0);
    }
    TrackAtom* video = movie.VideoTrack();
    // Six samples of 100 units make 600; at 2500 units a second that is 0.24 s, or 144 in the
    // movie's scale of 600.
    video->media.mediaHeader.timeScale = 2500;
    video->media.mediaHeader.duration = 600;
    video->trackHeader.duration = 144;
    movie.movieHeader.duration = 144;
    // The last chunk's end, where the moov atom starts.
    const uint64_t mdatEnd = 5 * kGiB + 1000;

    FtypAtom ftyp;
    ftyp.majorBrand = FourCC("qt  ");
    ftyp.compatibleBrands[0] = FourCC("qt  ");
    MdatAtomPrefix mdat;
    // The atom starts at byte 32, after ftyp, and its size counts its own 16-byte header:
    // 5368710088 here, too large for 32 bits.
    mdat.size = mdatEnd - 32;
    FileBuffer head;
    ASSERT_EQ(head.Alloc(48, nullptr), 0);
    ASSERT_EQ(ftyp.Write(head), 0);
    ASSERT_EQ(mdat.Write(head), 0);
    // The headers must end exactly where the first chunk starts, or they would overlap its
    // samples.
    ASSERT_EQ(head.Cursor(), 48);
    ASSERT_TRUE(WriteAt(fd, head.Data(), 48, 0));
    FileBuffer moov;
    // The size depends on the sample tables, so every chunk must be recorded before this.
    ASSERT_EQ(moov.Alloc(movie.Size(), nullptr), 0);
    ASSERT_EQ(movie.Write(moov), 0);
    ASSERT_TRUE(WriteAt(fd, moov.Data(), static_cast<size_t>(moov.Length()), mdatEnd));
    ::close(fd);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(static_cast<uint64_t>(st.st_size), 5 * kGiB);
    // st_blocks counts 512-byte units actually allocated, while st_size includes the holes.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{16} << 20);  // sparse: little disk

    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    long long position = 0;
    unsigned long long size = 0;
    ASSERT_EQ(reader.FindMoovAtom(&position, &size), 0);
    EXPECT_EQ(static_cast<uint64_t>(position), mdatEnd);
    const auto* table = reader.MovieAtom().VideoTrack()->Information()->SampleTable();
    EXPECT_EQ(table->chunkOffset.Type(), FourCC("co64"));
    QuickTimeMediaSampleBuffer buffer;
    for (size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(k, buffer), 0) << k;
        ASSERT_EQ(static_cast<size_t>(buffer.Length()), samples[k].size());
        EXPECT_EQ(std::memcmp(buffer.Data(), samples[k].data(), samples[k].size()), 0) << k;
    }

    // ffprobe finds the packets where our tables put them.
    const auto probe = folder / "probe.json";
    ASSERT_TRUE(movietest::Run("ffprobe -v quiet -show_packets -of json '" + path.string() + "' > '" +
                               probe.string() + "'"));
    std::ifstream in(probe);
    const auto packets = nlohmann::json::parse(in).at("packets");
    ASSERT_EQ(packets.size(), samples.size());
    for (size_t k = 0; k < packets.size(); ++k) {
        unsigned long long offset = 0;
        unsigned int bytes = 0;
        // Sample 3, for example, is the second of the chunk at 4 GiB + 4096: its offset is
        // 4294967296 + 4096 + 500 = 4294971892 and its size 600.
        reader.MovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(k, &offset, &bytes);
        // ffprobe's JSON gives pos and size as strings, hence the text comparison.
        EXPECT_EQ(std::to_string(offset), packets[k].at("pos").get<std::string>());
        EXPECT_EQ(std::to_string(bytes), packets[k].at("size").get<std::string>());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
