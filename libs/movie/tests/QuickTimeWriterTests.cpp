/*
 * Drives the writer through create, prepare, write and close, then reads the result back through
 * raw bytes or the reader. The steps have a fixed order: Create comes first, video is prepared
 * before its time code, and a successful Close adds the 'moov' without which the reader cannot
 * open the file. Calls out of order or repeated return 0x20000 and must leave the file as it was.
 * The last test stands apart and checks how drop-frame labels turn into tick counts, the same
 * arithmetic that decides the value stored in a time code sample.
 */
#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/QuickTimeWriter.h"
#include "libs/movie/testing/TestTools.h"

#include <gtest/gtest.h>

namespace {

using namespace QuorbeamQuickTime64Atom;

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    // Callers must make sure that four bytes exist at `at`, since the index is not checked. The
    // casts keep the shift unsigned, as a first byte of 0x80 or more would overflow an int.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(QuickTimeWriter, AnEmptyMovieIsThePrefixAndItsMovieAtom)
{
    qbtest::ScratchDir dir;
    const std::string path = dir.file("empty.mov");
    {
        BasicQuickTimeWriter<SyncFileWriter> writer;
        EXPECT_EQ(writer.Close(), 0);  // never created
        ASSERT_EQ(writer.Create(path.c_str()), 0);
        // A second Create on an open writer is refused, and so is a second video preparation
        // below; the first settings stay in force.
        EXPECT_EQ(writer.Create(path.c_str()), 0x20000);
        ASSERT_EQ(writer.PrepareWriterForVideo(64, 48, 1, 25, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Quorbeam HD"), 0);
        EXPECT_EQ(writer.PrepareWriterForVideo(64, 48, 1, 25, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "x"), 0x20000);
        QuickTimeMediaSampleBuffer sample;
        uint8_t byte = 1;
        ASSERT_EQ(sample.Alloc(1, &byte), 0);
        // No duration given and no default: refused, nothing written.
        EXPECT_EQ(writer.WriteVideoSample(sample, 0), 0x20000);
        EXPECT_EQ(writer.WriteAudioFrames(sample, 0, 1), 0x20000);  // no audio prepared
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_EQ(writer.Close(), 0x20000);  // the destructor's Close writes nothing more
    }
    const std::vector<uint8_t> b = qbtest::readBytes(path);
    // The fixed offsets read below end at byte 56, so a shorter file has to stop the test here.
    ASSERT_GT(b.size(), 56u);
    EXPECT_EQ(be32(b, 0), 32u);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 12), "ftypqt  ");
    // 'wide' is an 8-byte placeholder in front of 'mdat', which gives room for a 64-bit size
    // should the media outgrow 32 bits. The layout is 'ftyp' at 0, 'wide' at 32, 'mdat' at 40 and
    // 'moov' at 48.
    EXPECT_EQ(std::string(b.begin() + 32 + 4, b.begin() + 40), "wide");
    // A size of 8 is the bare header: the refused writes above left no media behind.
    EXPECT_EQ(be32(b, 40), 8u);
    EXPECT_EQ(std::string(b.begin() + 44, b.begin() + 48), "mdat");
    EXPECT_EQ(std::string(b.begin() + 52, b.begin() + 56), "moov");
    // The 'moov' reaches exactly to the end of the file, so the repeated Close added nothing after
    // it.
    EXPECT_EQ(be32(b, 48), b.size() - 48);

    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    unsigned int frames = 99;
    EXPECT_EQ(reader.MovieAtom().GetNumberOfFrames(&frames), 0);
    EXPECT_EQ(frames, 0u);
    ASSERT_TRUE(reader.MovieAtom().VideoTrack()->edit);
    EXPECT_EQ(reader.MovieAtom().VideoTrack()->edit->editList->entries.size(), 1u);
}

TEST(QuickTimeWriter, TimeCodeIsWrittenOnceAndSpansTheVideo)
{
    qbtest::ScratchDir dir;
    const std::string path = dir.file("tc.mov");
    {
        BasicQuickTimeWriter<SyncFileWriter> writer;
        ASSERT_EQ(writer.Create(path.c_str()), 0);
        QuickTime64TimeCodeRecord record;
        record.Set(0, 10, 0, 0, nullptr);
        // Bit 0 marks drop-frame counting; it decides the tick count stored in the sample and is
        // read back from the sample description at the end.
        record.flags = 1;
        EXPECT_EQ(writer.PrepareWriterForVideoTimeCode(30, 1, 30, 64, 16, 32), 0x20000);  // no video yet
        ASSERT_EQ(writer.PrepareWriterForVideo(64, 48, 1001, 30000, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Q"), 0);
        // The samples below are written with duration 0, which stands for this default.
        writer.defaultVideoSampleDuration = 1001;
        ASSERT_EQ(writer.PrepareWriterForVideoTimeCode(30000, 1001, 30, 64, 16, 32), 0);
        uint8_t bytes[10] = {};
        for (int i = 0; i < 5; ++i) {
            QuickTimeMediaSampleBuffer sample;
            ASSERT_EQ(sample.Alloc(sizeof bytes, bytes), 0);
            ASSERT_EQ(writer.WriteVideoSample(sample, 0), 0);
        }
        // A null record has its own code, 4, and does not use up the single time code allowed, as
        // the next call still succeeds.
        EXPECT_EQ(writer.WriteVideoTimeCode(nullptr), 4);
        ASSERT_EQ(writer.WriteVideoTimeCode(&record), 0);
        EXPECT_EQ(writer.WriteVideoTimeCode(&record), 0x20000);
        ASSERT_EQ(writer.Close(), 0);
    }
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    MovieAtom& movie = reader.MovieAtom();
    unsigned int index = 0, duration = 0;
    ASSERT_EQ(movie.GetVideoTimeCodeTrackIndex(&index), 0);
    ASSERT_EQ(movie.GetVideoDuration(&duration), 0);
    // Five samples of 1001 ticks are 5005. The time code track was prepared with the video's scale
    // of 30000, so its track and media durations are that same number.
    EXPECT_EQ(duration, 5 * 1001u);
    EXPECT_EQ(movie.tracks[index].trackHeader.duration, 5 * 1001u);
    EXPECT_EQ(movie.tracks[index].media.mediaHeader.duration, 5 * 1001u);
    EXPECT_EQ(movie.movieHeader.timeScale, 30000u);
    // 00:10:00;00 drop-frame at 30 frames per second: 30 * 600 - 20 + 2.
    unsigned long long offset = 0, inChunk = 0;
    unsigned int chunk = 0, size = 0;
    ASSERT_EQ(movie.GetVideoTimeCodeRetrievalInformation(&offset, &chunk, &inChunk, &size), 0);
    const std::vector<uint8_t> b = qbtest::readBytes(path);
    // The sample is a big-endian 32-bit frame count. The 20 are two labels for each of ten
    // minutes, and the 2 are given back because minute 0 skips none: 18000 - 18 = 17982.
    EXPECT_EQ(be32(b, offset), 17982u);
    uint32_t flags = 0;
    movie.tracks[index].Information()->SampleTable()->sampleDescription.GetTimeCodeFlags(&flags);
    EXPECT_EQ(flags & 1, 1u);
}

TEST(QuickTimeWriter, ADurationPast32BitsIsRefusedNotWrapped)
{
    qbtest::ScratchDir dir;
    const std::string path = dir.file("long.mov");
    BasicQuickTimeWriter<SyncFileWriter> writer;
    ASSERT_EQ(writer.Create(path.c_str()), 0);
    // One sample of 0x80000000 ticks still fits in 32 bits, but two add up to 0x100000000, which
    // would wrap to 0.
    ASSERT_EQ(writer.PrepareWriterForVideo(64, 48, 0x80000000u, 600, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Q"), 0);
    writer.defaultVideoSampleDuration = 0x80000000u;
    uint8_t bytes[4] = {};
    for (int i = 0; i < 2; ++i) {
        QuickTimeMediaSampleBuffer sample;
        ASSERT_EQ(sample.Alloc(sizeof bytes, bytes), 0);
        ASSERT_EQ(writer.WriteVideoSample(sample, 0), 0);
    }
    // The samples themselves are accepted; the refusal comes at Close, when the total is needed
    // for the movie's headers.
    EXPECT_EQ(writer.Close(), 0x20000 | kRefused);
    QuickTimeReader<SyncFileReader> reader;
    EXPECT_NE(reader.Open(path.c_str()), 0);  // no 'moov'
}

}  // namespace

TEST(QuickTimeTimeCode, LabelsDropFrameSkipsCountOnArithmetically)
{
    // 00:01:00;00 does not exist at 29.97 drop-frame; a camera's start of it counts as 1800 - 2.
    const struct {
        uint8_t m, f;
        uint32_t fps, expected;
    } cases[] = {{1, 0, 30, 1798}, {1, 1, 30, 1799}, {1, 2, 30, 1800}, {1, 0, 60, 3596}, {1, 3, 60, 3599},
                 {10, 0, 30, 17982}, {0, 0, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " min " + std::to_string(c.f) + " at " + std::to_string(c.fps));
        uint32_t n = 0;
        ASSERT_EQ(QuickTimeFile::TicksFromTimeCode(0, c.m, 0, c.f, 1, c.fps, &n), 0);
        EXPECT_EQ(n, c.expected);
    }
    uint32_t n = 0;
    EXPECT_NE(QuickTimeFile::TicksFromTimeCode(0, 1, 0, 0, 1, 25, &n), 0);  // no drop-frame at 25
}

