// File I/O, buffers, readers and writers.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

#include "libs/common/testing/HangBreaker.h"
#include "libs/movie/FileReader.h"
#include "libs/movie/FileWriter.h"
#include "libs/movie/testing/Fixtures.h"

namespace {

// Test data that depends on position. The i / 251 term keeps the pattern from repeating at block
// distances: index 0 holds 0, but index 512 holds 2, so data taken from the wrong block is
// noticed.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override { folder = movietest::TempFolder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Creates a file whose contents a test can recompute with Counting(n), and returns the path as
    // a string that owns its text, so c_str() stays valid while the caller keeps it.
    std::string Make(const std::string& name, size_t n) {
        const auto path = folder / name;
        qbtest::writeBytes(path, Counting(n));
        return path.string();
    }
    std::filesystem::path folder;
};

TEST_F(FileIOTest, OpenModesAndRefusals) {
    const std::string path = Make("a.bin", 100);
    FileIO file;
    ASSERT_EQ(file.openWrite((folder / "w.bin").c_str(), FIO_Truncate), 0);
    char byte = 0;
    uint64_t count = 0;
    EXPECT_EQ(file.read(&byte, 1, &count), 3);  // opened for writing
    ASSERT_EQ(file.openRead(path.c_str()), 0);  // closes the writer first
    EXPECT_TRUE(file.isReadable());
    EXPECT_FALSE(file.isWritable());
    EXPECT_EQ(file.write(&byte, 1), 3);
    // Origins run from 0 to 2, so 3 is refused.
    EXPECT_EQ(file.setFilePointerOffset(0, 3), 3);
    EXPECT_EQ(file.openReadWrite(path.c_str(), FIO_Truncate), 3);
    EXPECT_EQ(file.openRead((folder / "missing").c_str()), 3);
    // A failed open leaves nothing open, not even the file held before it.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.close(), 0);
    // Closing twice is harmless, so cleanup code need not track whether a close already happened.
    EXPECT_EQ(file.close(), 0);
}

// A written movie is not executable whatever the umask, and a FIFO or folder named like a
// movie is refused at once rather than hanging the open (an alarm breaks a hang here).
TEST_F(FileIOTest, WrittenFilesAreDataAndOnlyRegularFilesAreRead) {
    // With the mask cleared, the mode on disk is exactly the one that the open asked for.
    const mode_t mask = ::umask(0);
    FileIO file;
    const auto written = folder / "out.mov";
    ASSERT_EQ(file.openWrite(written.c_str(), FIO_Truncate), 0);
    file.close();
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    const auto fifo = folder / "CLIP.MOV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // A plain read-only open of a FIFO waits for a writer, and there is none here. The scope
        // limits the alarm to this one call.
        qb::test::HangBreaker breaker;
        EXPECT_EQ(file.openRead(fifo.c_str()), 3);
    }
    // The system lets a folder be opened read-only, so the refusal has to come from checking the
    // file type.
    EXPECT_EQ(file.openRead(folder.c_str()), 3);
    EXPECT_FALSE(file.isOpen());
}

TEST_F(FileIOTest, ReadsAreWholeOrShortNeverSilentlyPartial) {
    const std::string path = Make("a.bin", 1000);
    FileIO file;
    ASSERT_EQ(file.openRead(path.c_str()), 0);
    std::vector<uint8_t> out(2000);
    uint64_t count = 0;
    EXPECT_EQ(file.read(out.data(), 600, &count, 0), 0);
    EXPECT_EQ(count, 600u);
    // The status says that the read was short, and the count says how much is valid; the 400 bytes
    // are still delivered.
    EXPECT_EQ(file.read(out.data(), 600, &count, 600), 1);  // only 400 left
    EXPECT_EQ(count, 400u);
    EXPECT_EQ(std::memcmp(out.data(), Counting(1000).data() + 600, 400), 0);
    EXPECT_EQ(file.read(out.data(), 10, &count, 1000), 1);
    EXPECT_EQ(count, 0u);
}

// The shortfall must be less than one 512-byte block. Reading 4096 bytes from 3800 lacks 296 and
// passes; from 1000 it lacks 3096 and is short. At the exact end of a file a whole block is
// lacking, so that is short too.
TEST_F(FileIOTest, BlockRuleAcceptsOnlyAnEndInsideTheLastBlock) {
    struct Case {
        size_t fileSize;
        int64_t offset;
        uint64_t size;
        int expected;
    };
    // A 4096-byte block read with 1000 bytes left is short; with 3800 left it is the last block.
    const Case cases[] = {{1000, 0, 4096, 1}, {3800, 0, 4096, 0}, {4096, 4096, 512, 1}, {512, 0, 512, 0}};
    for (const Case& c : cases) {
        const std::string path = Make("b.bin", c.fileSize);
        BlockFileIO file;
        ASSERT_EQ(file.openRead(path.c_str()), 0);
        EXPECT_EQ(file.blockSize(), 512u);
        std::vector<uint8_t> out(c.size);
        uint64_t count = 0;
        EXPECT_EQ(file.read(out.data(), c.size, &count, c.offset), c.expected) << c.fileSize << " " << c.size;
    }
    uint32_t block = 0;
    // A path that cannot be examined falls back to 512 and still reports success, whereas a null
    // path is an error.
    EXPECT_EQ(BlockFileIO::getFileSystemBlockSize((folder / "none").c_str(), &block), 0);
    EXPECT_EQ(block, 512u);
    EXPECT_EQ(BlockFileIO::getFileSystemBlockSize(nullptr, &block), 3);
}

TEST(FileBuffer, AllocRoundsToBlocksAndSeekStaysInside) {
    FileBuffer b;
    // The file offset decides the padding: 1000 % 512 = 488 bytes come before the data, and 488 +
    // 100 = 588 rounds up to two blocks. Length() counts the 100 requested bytes alone.
    ASSERT_EQ(b.Alloc(100, int64_t{1000}, 512), 0);
    EXPECT_EQ(b.head, 488u);
    EXPECT_EQ(b.fullSize, 1024u);
    EXPECT_EQ(b.Length(), 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.buffer) % 512, 0u);
    // A request already on block bounds gains no padding block.
    ASSERT_EQ(b.Alloc(512, int64_t{0}, 512), 0);
    EXPECT_EQ(b.head, 0u);
    EXPECT_EQ(b.fullSize, 512u);

    // An absolute seek may land on the end, although a relative seek by the same distance is
    // refused below. Status 5 means too far forward, 6 before the start and 7 an unknown origin.
    EXPECT_EQ(b.Seek(512, 0), 0);
    EXPECT_EQ(b.Remaining(), 0);
    EXPECT_EQ(b.Seek(0, 0), 0);
    EXPECT_EQ(b.Seek(512, 1), 5);  // forward by exactly what remains
    EXPECT_EQ(b.Seek(-1, 0), 6);
    EXPECT_EQ(b.Seek(513, 0), 5);
    EXPECT_EQ(b.Seek(0, 2), 5);
    EXPECT_EQ(b.Seek(-512, 2), 0);
    EXPECT_EQ(b.Cursor(), 0);
    EXPECT_EQ(b.Seek(-513, 2), 6);
    EXPECT_EQ(b.Seek(0, 9), 7);
}

TEST(FileBuffer, AccessorsAreBigEndianAndBounded) {
    uint8_t memory[7] = {};
    FileBuffer b;
    ASSERT_EQ(b.Alloc(7, memory), 0);
    EXPECT_TRUE(b.WriteUInt32BE(0x01020304));
    EXPECT_TRUE(b.WriteUInt16BE(0x0506));
    // A write that does not fit must change neither the memory nor the cursor, so a caller can
    // test one result and stop.
    EXPECT_FALSE(b.WriteUInt16BE(0x0708));  // one byte left
    EXPECT_EQ(b.Cursor(), 6);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[5], 6);
    b.SetCursor(0);
    uint64_t big = 0;
    // Eight bytes are needed and the buffer has seven, so the cursor stays at 0 and the next read
    // still starts there.
    EXPECT_FALSE(b.ReadUInt64BE(big));
    EXPECT_EQ(b.Cursor(), 0);
    uint32_t v = 0;
    EXPECT_TRUE(b.ReadUInt32BE(v));
    EXPECT_EQ(v, 0x01020304u);
    b.Release();  // caller memory is not freed
    EXPECT_EQ(b.buffer, nullptr);
    EXPECT_EQ(memory[0], 1);
}

TEST(FileBuffer, ReusesLargeEnoughBlocksAndRefusesWhatCannotFit) {
    GenericBuffer g;
    ASSERT_EQ(g.Alloc(1000, 16, nullptr), 0);
    uint8_t* first = g.buffer;
    // A smaller request with the same alignment reuses the block, and buffer_size goes on
    // reporting its capacity of 1000, not the 100 asked for. Data from an earlier use is therefore
    // overwritten.
    ASSERT_EQ(g.Alloc(100, 16, nullptr), 0);
    EXPECT_EQ(g.buffer, first);
    EXPECT_EQ(g.buffer_size, 1000u);
    ASSERT_EQ(g.Alloc(100, 4096, nullptr), 0);  // a larger alignment reallocates
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.buffer) % 4096, 0u);
    EXPECT_EQ(g.Alloc(0, 0, nullptr), 0);  // a zero-size request keeps the block
    EXPECT_NE(g.buffer, nullptr);

    // Sizes near the 64-bit limit or beyond memory are a status, never a wrap or a throw.
    FileBuffer b;
    // Adding the 488 bytes of padding to this size would wrap to 387 and look like a small
    // request.
    EXPECT_EQ(b.Alloc(UINT64_MAX - 100, int64_t{1000}, 512), 1);
    EXPECT_EQ(b.Length(), 0);
}

TEST_F(FileIOTest, SyncReaderWindowsTheRequestAndRefusesBytesPastTheEnd) {
    const std::string path = Make("r.bin", 1000);
    const auto bytes = Counting(1000);
    SyncFileReader reader(path.c_str());
    QuickTimeMediaSampleBuffer b;
    // The read starts at the block bound 512, so the wanted byte sits 700 - 512 = 188 into the
    // buffer. Data() already skips that padding. The window runs to 1024, beyond the file's 1000
    // bytes, which is accepted because the requested range ends at 800.
    ASSERT_EQ(reader.Read(b, 700, 100), 0);
    EXPECT_EQ(b.head, 700u % 512);
    EXPECT_EQ(b.Length(), 100);
    EXPECT_EQ(std::memcmp(b.Data(), bytes.data() + 700, 100), 0);
    ASSERT_EQ(reader.Read(b, 990, 10), 0);  // the last 10 bytes
    EXPECT_EQ(std::memcmp(b.Data(), bytes.data() + 990, 10), 0);
    EXPECT_EQ(reader.Read(b, 1000, 10), 10);  // past the end: nothing stale reaches a parser
    // Bytes 995 to 1004 share a block with the read that just succeeded, so the check has to
    // compare the requested range, not the block, with the file's end.
    EXPECT_EQ(reader.Read(b, 995, 10), 10);
    EXPECT_EQ(reader.Read(b, 1024, 10), 10);
    SyncFileReader closed;
    // A reader that was never opened reports a status of its own, separate from the one for a
    // range past the end.
    EXPECT_EQ(closed.Read(b, 0, 1), 2);
    EXPECT_EQ(closed.Open((folder / "missing").c_str()), 1);
}

TEST_F(FileIOTest, AsyncReaderServesRequestsAndRefusesMisuse) {
    const std::string path = Make("r.bin", 5000);
    const auto bytes = Counting(5000);
    AsyncFileReader reader(path.c_str());
    QuickTimeMediaSampleBuffer a, b, c;
    ASSERT_EQ(reader.Read(a, 10, 1000), 0);
    // The buffer is still in flight, and a second request would have two reads filling the same
    // memory.
    EXPECT_EQ(reader.Read(a, 10, 1000), 9);
    ASSERT_EQ(reader.Read(b, 4000, 1000), 0);
    // Nothing was requested into this buffer, so there is nothing to wait for.
    EXPECT_EQ(reader.Wait(c), 8);
    ASSERT_EQ(reader.Wait(a), 0);
    ASSERT_EQ(reader.Wait(b), 0);
    // Contents are compared after Wait, since a successful Read means only that the request was
    // accepted.
    EXPECT_EQ(std::memcmp(a.Data(), bytes.data() + 10, 1000), 0);
    EXPECT_EQ(std::memcmp(b.Data(), bytes.data() + 4000, 1000), 0);
    // The range ends at 5500 in a file of 5000 bytes and is refused when requested, with no Wait
    // needed.
    EXPECT_EQ(reader.Read(c, 4500, 1000), 10);
}

TEST_F(FileIOTest, BlockWriterStagesTailsAndWritesWholeBlocks) {
    const auto path = folder / "w.bin";
    const auto source = Counting(3000);
    {
        SyncBlockIOFileWriter writer(path.c_str());
        size_t at = 0;
        for (size_t n : {100, 300, 200, 1300}) {
            FileBuffer wrap;
            // The buffer wraps the source memory without owning it. The cast is needed because
            // Alloc takes a writable pointer, though the data is only written out from here.
            ASSERT_EQ(wrap.Alloc(n, const_cast<uint8_t*>(source.data() + at)), 0);
            ASSERT_EQ(writer.Write(wrap, n), 0);
            at += n;
        }
        // 600 bytes make one block and 88 pending; 1300 more: 1024 + 364 pending.
        EXPECT_EQ(writer.GetFilePos(), 1536);
        ASSERT_EQ(writer.Close(), 0);
    }
    const auto written = qbtest::readBytes(path);
    // Close writes the tail at its true length: 1900 bytes, not padded to 2048.
    ASSERT_EQ(written.size(), 1900u);
    EXPECT_EQ(std::memcmp(written.data(), source.data(), 1900), 0);

    SyncFileWriter plain((folder / "p.bin").c_str());
    FileBuffer wrap;
    ASSERT_EQ(wrap.Alloc(10, const_cast<uint8_t*>(source.data())), 0);
    // Asking for more than the buffer holds is refused before anything is written.
    EXPECT_EQ(plain.Write(wrap, 11), 4);
    EXPECT_EQ(plain.Write(wrap, 10), 0);
    // Writing at 100 after the first 10 bytes leaves a gap, which the file system fills with
    // zeros, and makes the file 110 bytes long.
    EXPECT_EQ(plain.Write(wrap, int64_t{100}, 10), 0);
    plain.Close();
    EXPECT_EQ(qbtest::readBytes(folder / "p.bin").size(), 110u);
}

TEST_F(FileIOTest, SequentialWriterGathersBlocksAndKeepsItsPosition) {
    constexpr size_t kBlock = SyncFileWriter::kBlockSize;
    // Small samples across a block's end; whole blocks with nothing pending (written straight)
    // and with bytes pending; a sample ending exactly on a block.
    const size_t sizes[] = {1, 4095, 1000000, kBlock, 3 * kBlock + 17, kBlock - 17 - 1000000 - 4096 + kBlock,
                            2 * kBlock, 5};
    // The first six sizes add up to exactly 6 blocks, so the two-block write starts with nothing
    // pending and the last 5 bytes are left for Close. The total is 8 blocks and 5 bytes.
    size_t total = 0;
    for (size_t n : sizes) total += n;
    const auto source = Counting(total);
    const auto path = folder / "s.bin";
    SyncFileWriter writer(path.c_str());
    size_t at = 0;
    for (size_t n : sizes) {
        FileBuffer wrap;
        ASSERT_EQ(wrap.Alloc(n, const_cast<uint8_t*>(source.data() + at)), 0);
        ASSERT_EQ(writer.Write(wrap, n), 0);
        at += n;
        // Unlike the block writer, this position includes pending bytes, so it equals everything
        // accepted so far.
        ASSERT_EQ(writer.GetFilePos(), static_cast<long long>(at));
    }
    // A positioned write lands after the pending bytes reach the file, and later writes follow it.
    auto expected = source;
    FileBuffer patch;
    ASSERT_EQ(patch.Alloc(3, const_cast<uint8_t*>(source.data())), 0);
    ASSERT_EQ(writer.Write(patch, 10LL, 3), 0);
    std::copy_n(source.data(), 3, expected.begin() + 10);
    // The position follows the positioned write, 10 + 3, and does not return to the old end.
    EXPECT_EQ(writer.GetFilePos(), 13);
    FileBuffer tail;
    ASSERT_EQ(tail.Alloc(2, const_cast<uint8_t*>(source.data() + 100)), 0);
    // Goes back to the end explicitly; the plain write after it then continues from total + 2.
    ASSERT_EQ(writer.Write(tail, static_cast<long long>(total), 2), 0);
    ASSERT_EQ(writer.Write(tail, 2), 0);
    expected.insert(expected.end(), {source[100], source[101], source[100], source[101]});
    ASSERT_EQ(writer.Close(), 0);
    const auto written = qbtest::readBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST_F(FileIOTest, SequentialWriterReportsAFailedBlockAndRefusesWhatFollows) {
    // On Linux this device accepts an open but fails every write for lack of space.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device";
    // Ten bytes more than a block, so writing it must reach the device at once instead of staying
    // pending.
    const auto source = Counting(SyncFileWriter::kBlockSize + 10);
    FileBuffer small, large;
    ASSERT_EQ(small.Alloc(10, const_cast<uint8_t*>(source.data())), 0);
    ASSERT_EQ(large.Alloc(source.size(), const_cast<uint8_t*>(source.data())), 0);
    {
        // Pending bytes that cannot be written fail Close.
        SyncFileWriter writer("/dev/full");
        // Ten bytes are merely held in memory, so this succeeds and the error appears at Close. A
        // caller that ignored the result of Close would miss the loss.
        ASSERT_EQ(writer.Write(small, 10), 0);
        EXPECT_NE(writer.Close(), 0);
    }
    {
        SyncFileWriter writer("/dev/full");
        EXPECT_EQ(writer.Write(large, source.size()), 4);
        // These bytes would fit in memory, but after a lost block they would land at the wrong
        // place, so the failure sticks for plain and positioned writes alike.
        EXPECT_EQ(writer.Write(small, 10), 4);
        EXPECT_EQ(writer.Write(small, 0LL, 10), 4);
    }
}

}  // namespace
