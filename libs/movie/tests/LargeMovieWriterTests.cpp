// The writer past 4 GiB of media data, with a file writer that leaves large samples as holes,
// so the file is sparse and the test writes almost nothing.
#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/QuickTimeWriterImpl.h"
#include "libs/movie/testing/TestTools.h"

#include <gtest/gtest.h>

namespace {

class SparseFileWriter {
public:
    static constexpr unsigned long kHole = 1ul << 20;

    int Create(const char* path) { return file.openWrite(path, FIO_Truncate) == 0 ? 0 : 1; }
    int Write(FileBuffer& buffer, unsigned long size)
    {
        if (size >= kHole)
            return file.setFilePointerOffset(int64_t(size), FIO_Current) == 0 ? 0 : 4;
        return file.write(buffer.Data(), size) == 0 ? 0 : 4;
    }
    int Write(FileBuffer& buffer, long long position, unsigned long size)
    {
        return file.setFilePointerOffset(position, FIO_Begin) == 0 ? Write(buffer, size) : 4;
    }
    int Wait(FileBuffer&) { return 0; }
    int Close()
    {
        file.close();
        return 0;
    }
    long long GetFilePos() { return file.getFilePointerOffset(); }

private:
    FileIO file;
};

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<uint8_t> readAt(const std::string& path, int64_t at, size_t n)
{
    FileIO file;
    std::vector<uint8_t> bytes(n);
    uint64_t got = 0;
    if (file.openRead(path.c_str()) != 0 || file.read(bytes.data(), n, &got, at) != 0)
        bytes.clear();
    return bytes;
}

// Writes `holeBytes` as hole samples of at most 256 MiB each (as other readers take them), then a
// small real sample; returns the path.
std::string writeSparse(const qbtest::ScratchDir& dir, const std::string& name, uint64_t holeBytes)
{
    const std::string path = dir.file(name);
    BasicQuickTimeWriter<SparseFileWriter> writer;
    EXPECT_EQ(writer.Create(path.c_str()), 0);
    EXPECT_EQ(writer.PrepareWriterForVideo(64, 48, 1, 25, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Q"), 0);
    writer.defaultVideoSampleDuration = 1;
    static uint8_t small[100];
    for (int i = 0; i < 100; ++i)
        small[i] = uint8_t(i + 1);
    for (uint64_t left = holeBytes; left > 0;) {
        const uint64_t n = std::min<uint64_t>(left, 1ull << 28);
        QuickTimeMediaSampleBuffer hole;
        EXPECT_EQ(hole.Alloc(n, small), 0);  // never read: the writer leaves a hole
        EXPECT_EQ(writer.WriteVideoSample(hole, 0), 0);
        left -= n;
    }
    QuickTimeMediaSampleBuffer tail;
    EXPECT_EQ(tail.Alloc(sizeof small, small), 0);
    EXPECT_EQ(writer.WriteVideoSample(tail, 0), 0);
    EXPECT_EQ(writer.Close(), 0);
    return path;
}

TEST(LargeMovieWriter, MediaDataHeaderAndChunkOffsetsPastFourGiB)
{
    qbtest::ScratchDir dir;
    // P = 2^32 + 39: the 8-byte header still holds P - 40.
    const std::string small = writeSparse(dir, "p39.mov", (1ull << 32) - 9 - 100);
    std::vector<uint8_t> head = readAt(small, 32, 16);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_EQ(be32(head, 0), 8u);  // 'wide' kept
    EXPECT_EQ(be32(head, 8), 0xFFFFFFFFu);

    // P = 2^32 + 40: a 16-byte header over 'wide' with P - 32.
    const std::string large = writeSparse(dir, "p40.mov", (1ull << 32) - 8 - 100);
    head = readAt(large, 32, 16);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_EQ(be32(head, 0), 1u);
    EXPECT_EQ(std::string(head.begin() + 4, head.begin() + 8), "mdat");
    EXPECT_EQ(uint64_t(be32(head, 8)) << 32 | be32(head, 12), (1ull << 32) + 8);

    // The second sample starts past 4 GiB: 64-bit chunk offsets, and it reads back.
    const std::string past = writeSparse(dir, "co64.mov", (1ull << 32) - 48);
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(past.c_str()), 0);
    unsigned int frames = 0;
    ASSERT_EQ(reader.MovieAtom().GetNumberOfFrames(&frames), 0);
    ASSERT_EQ(frames, 17u);  // sixteen holes and the real sample
    unsigned long long offset = 0;
    unsigned int size = 0;
    ASSERT_EQ(reader.MovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(16, &offset, &size), 0);
    EXPECT_EQ(offset, 1ull << 32);
    EXPECT_EQ(size, 100u);
    QuickTimeMediaSampleBuffer sample;
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(16, sample), 0);
    ASSERT_EQ(sample.Length(), 100);
    EXPECT_EQ(sample.Data()[99], 100);
    EXPECT_EQ(reader.MovieAtom().VideoTrack()->Information()->SampleTable()->chunkOffset.type, FourCC("co64"));
    int status = 0;
    const std::string pos = qbtest::run("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + past + "'", &status);
    EXPECT_EQ(pos.substr(pos.rfind('\n', pos.size() - 2) + 1), std::to_string(1ull << 32) + "\n");
}

}  // namespace
