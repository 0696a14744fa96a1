// The writer side of the atoms: tracks made for a new movie, chunks recorded, sound finished,
// and the whole movie written and read back by ffprobe and by our reader.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "libs/movie/FileIO.h"
#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/tests/AtomBytes.h"
#include "libs/movie/testing/Fixtures.h"

using namespace QuorbeamQuickTime64Atom;

namespace {

// Builds movies in memory through the atoms and checks the tables that result. The first test
// covers track creation and its rules of order, the second the durations that finishing the sound
// derives from the recorded chunks. The last follows the full path: create tracks, record each
// chunk's file offset while the media grows, finish the sound, write the file, then compare
// ffprobe's packets with what the reader finds.
TEST(WriterSide, TracksGetIdsInCreationOrderAndOneTimeCodeTrack) {
    MovieAtom movie;
    EXPECT_EQ(movie.CreateVideoTimeCodeTrack(600, 20, 30, 64, 16, 48), kBadArgument);  // no video yet
    ASSERT_EQ(movie.CreateVideoTrack(1440, 1080, 4, 3, 24, FourCC("QBHD"), FourCC("quor"), 1, "Quorbeam HD"), 0);
    // A movie takes one video track; the second request is refused.
    EXPECT_EQ(movie.CreateVideoTrack(64, 48, 1, 1, 24, FourCC("QBHD"), 0, 0, "x"), kBadArgument);
    // Starts at 9 so that the 0 expected below must come from the call.
    unsigned audio = 9;
    ASSERT_EQ(movie.CreateAudioTrack(2, 2, 16, 48000, SoundSampleDescription::kSowt,
                                     SoundSampleDescription::kLittleEndian, &audio),
              0);
    // The index counts sound tracks alone: this one is 0 although it stands at place 1 in
    // movie.tracks.
    EXPECT_EQ(audio, 0u);
    ASSERT_EQ(movie.CreateVideoTimeCodeTrack(600, 20, 30, 1920, 16, 1080), 0);
    EXPECT_EQ(movie.CreateVideoTimeCodeTrack(600, 20, 30, 1920, 16, 1080), kAbsent);
    // The refused calls used up no IDs: three tracks were made, so the next ID is 4.
    EXPECT_EQ(movie.movieHeader.nextTrackID, 4u);
    ASSERT_EQ(movie.tracks.size(), 3u);
    EXPECT_EQ(movie.tracks[0].trackHeader.trackID, 1u);
    EXPECT_EQ(movie.tracks[2].trackHeader.trackID, 3u);
    // The width is 16.16 fixed point, hence the shift, and holds the display width rather than the
    // 1440 stored pixels.
    EXPECT_EQ(movie.tracks[0].trackHeader.trackWidth, 1920u << 16);  // 1440 x 4 / 3
    EXPECT_EQ(movie.tracks[0].trackHeader.volume, 0);
    // 14 is 2 + 4 + 8: in movie, in preview and in poster, with the enabled bit (1) clear.
    EXPECT_EQ(movie.tracks[2].trackHeader.Flags(), 14u);
    unsigned index = 0;
    ASSERT_EQ(movie.GetVideoTimeCodeTrackIndex(&index), 0);
    EXPECT_EQ(index, 2u);

    const auto* description = dynamic_cast<const VideoSampleDescription*>(
        movie.tracks[0].Information()->SampleTable()->sampleDescription.First());
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->Size(), 186u);  // 90 + pasp 16 + gama 12 + colr 18 + fiel 10 + clap 40

    // The default time-code handler: 'tmcd' of 50 bytes around a 42-byte 'tcmi'.
    TimeCodeMediaHandlerAtom handler;
    const auto bytes = movietest::Written(handler);
    ASSERT_EQ(bytes.size(), 50u);
    // Byte 11 is the low byte of the inner atom's big-endian size, which follows the 8-byte outer
    // header.
    EXPECT_EQ(bytes[11], 42);
    // The font name is a counted string: the length 9, then nine letters, filling bytes 40 to 49.
    EXPECT_EQ(std::string(bytes.begin() + 40, bytes.end()), "\x09Helvetica");
}

TEST(WriterSide, FinishingSoundSetsDurationsAndOneEdit) {
    MovieAtom movie;
    movie.movieHeader.timeScale = 600;
    ASSERT_EQ(movie.CreateAudioTrack(2, 2, 16, 48000, SoundSampleDescription::kSowt,
                                     SoundSampleDescription::kLittleEndian, nullptr),
              0);
    ASSERT_EQ(movie.CreateAudioTrack(2, 2, 16, 48000, SoundSampleDescription::kTwos, SoundSampleDescription::kBigEndian,
                                     nullptr),
              0);
    // A frame is 2 channels of 2 bytes, so 48000 frames take 192000 bytes and the next chunk
    // starts at 100 + 192000 = 192100.
    ASSERT_EQ(movie.SetAudioFramesChunkRetrievalInformation(0, 100, 48000), 0);
    ASSERT_EQ(movie.SetAudioFramesChunkRetrievalInformation(0, 192100, 48000), 0);
    ASSERT_EQ(movie.FinalizeAudio(), 0);
    ASSERT_EQ(movie.tracks.size(), 1u);  // the empty sound track is removed
    const TrackAtom& track = movie.tracks[0];
    // Two chunks of 48000 frames give 96000 in media units. That is 2 seconds at 48000 Hz, or 1200
    // in the movie's scale of 600.
    EXPECT_EQ(track.media.mediaHeader.duration, 96000u);
    EXPECT_EQ(track.trackHeader.duration, 1200u);
    ASSERT_TRUE(track.edit && track.edit->editList);
    ASSERT_EQ(track.edit->editList->entries.size(), 1u);
    EXPECT_EQ(track.edit->editList->entries[0].trackDuration, 1200u);
    // 0x10000 is 1.0 in 16.16 fixed point, normal speed.
    EXPECT_EQ(track.edit->editList->entries[0].mediaRate, 0x10000u);
    // A finished track refuses to be finished again.
    EXPECT_EQ(movie.tracks[0].FinalizeAudio(600), kRefused);
}

// A whole movie made with the atoms: ffprobe finds its streams and packets where our tables
// say, and our reader reads them back.
TEST(WriterSide, WrittenMovieIsReadByFfprobe) {
    MovieAtom movie;
    movie.movieHeader.timeScale = 600;
    ASSERT_EQ(movie.CreateVideoTrack(64, 48, 1, 1, 24, FourCC("jpeg"), 0, 0, "still"), 0);
    ASSERT_EQ(movie.CreateAudioTrack(1, 2, 16, 48000, SoundSampleDescription::kSowt,
                                     SoundSampleDescription::kLittleEndian, nullptr),
              0);
    std::vector<uint8_t> media;
    const size_t kHead = 48;
    for (int chunk = 0; chunk < 3; ++chunk) {
        // The sizes differ from sample to sample (300, 200, 301, 201, ...), so a mixed-up table
        // entry shows in the comparison with ffprobe.
        const uint32_t sizes[2] = {static_cast<uint32_t>(300 + chunk), static_cast<uint32_t>(200 + chunk)};
        // Offsets are absolute file positions, so each is taken before the media grows by the
        // bytes it points to.
        ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(kHead + media.size(), 2, const_cast<uint32_t*>(sizes), 1u), 0);
        media.resize(media.size() + sizes[0] + sizes[1], static_cast<uint8_t>(chunk));
        // 1000 frames of one 16-bit channel are the 2000 bytes appended next.
        ASSERT_EQ(movie.SetAudioFramesChunkRetrievalInformation(0, kHead + media.size(), 1000), 0);
        media.resize(media.size() + 2000, 0x40);
    }
    TrackAtom* video = movie.VideoTrack();
    // Six samples at 25 a second last 0.24 seconds, which is 144 in the movie's scale of 600.
    video->media.mediaHeader.timeScale = 25;
    video->media.mediaHeader.duration = 6;
    video->trackHeader.duration = 144;
    ASSERT_EQ(video->edit.get(), nullptr);
    movie.movieHeader.duration = 144;
    ASSERT_EQ(movie.FinalizeAudio(), 0);

    FtypAtom ftyp;
    ftyp.majorBrand = ftyp.compatibleBrands[0] = FourCC("qt  ");
    // ftyp (32), a 'free' of 8, then the 8-byte 'mdat' header: the media starts at 48.
    MdatAtomPrefix mdat;
    FileBuffer head;
    ASSERT_EQ(head.Alloc(kHead, nullptr), 0);
    ASSERT_EQ(ftyp.Write(head), 0);
    movietest::Bytes freeAtom = movietest::Atom("free", movietest::Bytes());
    head.WriteBytes(freeAtom.v.data(), 8);
    // The size of an 'mdat' includes its own 8-byte header.
    mdat.size = 8 + media.size();
    ASSERT_EQ(mdat.Write(head), 0);
    ASSERT_EQ(head.Cursor(), static_cast<int64_t>(kHead));
    FileBuffer moov;
    ASSERT_EQ(moov.Alloc(movie.Size(), nullptr), 0);
    ASSERT_EQ(movie.Write(moov), 0);
    // Size() must predict exactly what Write() produces, since the buffer was allocated from it.
    ASSERT_EQ(moov.Cursor(), moov.Length());

    const auto folder = movietest::TempFolder();
    const auto path = folder / "made.mov";
    std::vector<uint8_t> file(head.Data(), head.Data() + kHead);
    file.insert(file.end(), media.begin(), media.end());
    // The movie atom goes last, so its length has no effect on the recorded chunk offsets.
    file.insert(file.end(), moov.Data(), moov.Data() + moov.Length());
    qbtest::writeBytes(path, file);

    const auto probe = folder / "probe.json";
    ASSERT_TRUE(movietest::Run("ffprobe -v quiet -show_streams -show_packets -of json '" + path.string() + "' > '" +
                               probe.string() + "'"));
    std::ifstream in(probe);
    const auto json = nlohmann::json::parse(in);
    ASSERT_EQ(json.at("streams").size(), 2u);
    EXPECT_EQ(json.at("streams")[1].at("codec_name"), "pcm_s16le");
    EXPECT_EQ(json.at("streams")[1].at("sample_rate"), "48000");
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    size_t videoPackets = 0;
    for (const auto& p : json.at("packets")) {
        // Stream 0 is the video track, which was created first.
        if (p.at("stream_index") != 0) continue;
        unsigned long long offset = 0;
        unsigned size = 0;
        ASSERT_EQ(reader.MovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(videoPackets, &offset, &size), 0);
        // ffprobe gives pos and size as JSON strings, so our numbers are turned into text for the
        // comparison.
        EXPECT_EQ(std::to_string(offset), p.at("pos").get<std::string>());
        EXPECT_EQ(std::to_string(size), p.at("size").get<std::string>());
        ++videoPackets;
    }
    EXPECT_EQ(videoPackets, 6u);
    QuickTimeMediaSampleBuffer frames;
    unsigned got = 0;
    // Frame 1500 lies in the second chunk (1000 to 1999), so 500 of the 4000 requested frames are
    // left there.
    ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 1500, 4000, &got, frames), 0);
    EXPECT_EQ(got, 500u);  // never past the end of its chunk
    EXPECT_EQ(frames.Data()[0], 0x40);
    EXPECT_NE(reader.ReadAudioFramesAtFrameIndex(0, 1500, 0, &got, frames), 0);  // zero frames: a failure
    EXPECT_EQ(got, 0u);
    std::filesystem::remove_all(folder);
}

}  // namespace
