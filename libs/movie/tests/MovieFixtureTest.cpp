// Movies made by ffmpeg, read by our reader and compared with what ffprobe reports of them:
// tracks, time scales, durations, edit lists, time-to-sample runs, every sample's offset and
// size, and the bytes read. Our written 'moov' is checked by ffprobe as well.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/testing/Fixtures.h"

using namespace QuorbeamQuickTime64Atom;
using movietest::Fixture;

namespace {

// Maps an ffprobe stream to the four-character code that the reader's track Kind() is compared
// with. Video and sound are told by codec_type, a time code stream by its codec tag "tmcd". Other
// streams give 0, so the caller's comparison fails for them unless the track's kind is 0 as well.
uint32_t KindOf(const nlohmann::json& stream) {
    const std::string type = stream.at("codec_type");
    if (type == "video") return FourCC("vide");
    if (type == "audio") return FourCC("soun");
    if (stream.value("codec_tag_string", "") == "tmcd") return FourCC("tmcd");
    return 0;
}

bool IsPcm(const nlohmann::json& stream) {
    // rfind with position 0 can match only at the very start, so this is a prefix test:
    // "pcm_s16le" passes, "aac" does not. A stream without a codec_name gives an empty string and
    // counts as not PCM.
    return stream.value("codec_name", "").rfind("pcm_", 0) == 0;
}

// Keeps ffprobe's order while dropping the packets of other streams, so entry k of the result can
// be compared with sample k of the track.
std::vector<nlohmann::json> PacketsOf(const Fixture& f, int stream) {
    std::vector<nlohmann::json> packets;
    for (const auto& p : f.probe.at("packets"))
        if (p.at("stream_index") == stream) packets.push_back(p);
    return packets;
}

// ffprobe prints some numbers as JSON strings ("pos", "size", "nb_frames") and others as plain
// numbers ("duration_ts"); both forms are taken. Text that does not start with a number makes
// stoull throw, which fails the test.
uint64_t Number(const nlohmann::json& v) {
    return v.is_string() ? std::stoull(v.get<std::string>()) : v.get<uint64_t>();
}

// The bytes of every 'wave' atom in `bytes` from `begin`: a size that fits before 'wave' marks
// one (the fixtures are too small for that to happen by chance).
std::vector<std::vector<uint8_t>> WaveAtoms(const std::vector<uint8_t>& bytes, size_t begin) {
    std::vector<std::vector<uint8_t>> found;
    // `at` points at the type field, so the search starts four bytes in to leave room for the size
    // field before it. The condition keeps the four compared bytes inside the vector.
    for (size_t at = begin + 4; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "wave", 4) != 0) continue;
        // Atom sizes are big-endian and count their own 8 header bytes. Widening to size_t before
        // shifting keeps a high byte of 0x80 or more from overflowing an int.
        const size_t size = size_t(bytes[at - 4]) << 24 | size_t(bytes[at - 3]) << 16 | size_t(bytes[at - 2]) << 8 |
                            bytes[at - 1];
        // A size below 8 could not cover the header, and one that runs past the end would make the
        // copy below read outside the vector.
        if (size >= 8 && at - 4 + size <= bytes.size())
            found.emplace_back(bytes.begin() + long(at - 4), bytes.begin() + long(at - 4 + size));
    }
    return found;
}

// What ffprobe finds when it decodes every stream, errors included.
std::string Decoded(const std::string& path) {
    // With -count_frames ffprobe really decodes the streams, so nb_read_frames is the number of
    // frames decoded and not a count taken from the headers. Standard error is merged into the
    // output, so a decoding complaint makes two results differ. The path sits in single quotes and
    // must not contain one.
    return qbtest::run("ffprobe -v error -count_frames -show_entries "
                       "stream=codec_name,channels,sample_rate,nb_read_frames -of csv=p=0 '" + path + "' 2>&1");
}

// The parameter is a fixture's file name; each TEST_P below runs once for every name that
// FixtureNames() returns.
class MovieFixtureTest : public ::testing::TestWithParam<std::string> {};

// Walks tracks and streams side by side by index, first checking headers, edits and time runs,
// then the samples in a way that depends on the kind of track. The file is also loaded whole, so
// that bytes returned by the reader can be compared with those at the offsets it reports. ASSERT
// is used where later lines would otherwise index or dereference something that is not there.
TEST_P(MovieFixtureTest, ReaderAgreesWithFfprobe) {
    const Fixture& f = movietest::FixtureNamed(GetParam());
    const std::vector<uint8_t> file = qbtest::readBytes(f.path);
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(f.path.c_str()), 0);
    const MovieAtom& movie = reader.MovieAtom();
    const auto& streams = f.probe.at("streams");
    // Both counts must match before the loop, which uses the stream number as index into
    // movie.tracks and f.tracks.
    ASSERT_EQ(movie.tracks.size(), streams.size());
    ASSERT_EQ(f.tracks.size(), streams.size());
    EXPECT_EQ(movie.movieHeader.timeScale, f.movieTimeScale);

    // The reader's audio calls number the sound tracks on their own, from zero. With video at
    // track 0 and sound at track 1, the sound track is audio index 0, so this counter moves on
    // only after a sound track.
    unsigned int audioIndex = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const auto& stream = streams[i];
        const TrackAtom& track = movie.tracks[i];
        ASSERT_EQ(track.Kind(), KindOf(stream));
        const std::string timeBase = stream.at("time_base");
        // A time base reads "1/N" and N is the media time scale: "1/12800" gives 12800.
        EXPECT_EQ(track.media.mediaHeader.timeScale, std::stoul(timeBase.substr(timeBase.find('/') + 1)));

        // Edit list and time-to-sample runs as ffmpeg's parser traced them.
        std::vector<std::pair<uint64_t, int64_t>> edits;
        // The edit atom and the list inside it are both optional. A track without them leaves
        // `edits` empty, which must then match an empty list from ffmpeg.
        if (track.edit && track.edit->editList) {
            for (const auto& e : track.edit->editList->entries) edits.emplace_back(e.trackDuration, e.mediaTime);
        }
        EXPECT_EQ(edits, f.tracks[i].edits);
        const SampleTableAtom* table = track.Information()->SampleTable();
        ASSERT_NE(table, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        if (table->timeToSample) {
            for (const auto& e : table->timeToSample->entries) runs.emplace_back(e.sampleCount, e.sampleDuration);
        }
        EXPECT_EQ(runs, f.tracks[i].timeToSample);
        // Without trimming edits the media duration is the stream's.
        uint64_t sttsTotal = 0;
        // Count and duration are both 32-bit, so the product is widened first; otherwise a run
        // such as 3 samples of 2000000000 ticks would wrap.
        for (const auto& [count, duration] : runs) sttsTotal += uint64_t(count) * duration;
        EXPECT_EQ(track.media.mediaHeader.duration, sttsTotal);
        // The comparison is limited to a single edit that starts at media time 0, and to streams
        // for which ffprobe gives a duration at all.
        if (edits.size() == 1 && edits[0].second == 0 && stream.contains("duration_ts")) {
            EXPECT_EQ(track.media.mediaHeader.duration, Number(stream.at("duration_ts")));
        }

        uint32_t samples = 0;
        ASSERT_EQ(table->GetNumberOfSamples(&samples), 0);
        EXPECT_EQ(samples, Number(stream.at("nb_frames")));

        const auto packets = PacketsOf(f, static_cast<int>(i));
        if (track.Kind() == FourCC("vide")) {
            // The movie's video calls take no track index, so these checks suit a movie with one
            // video track.
            unsigned int w = 0, h = 0;
            ASSERT_EQ(movie.GetFrameDimensions(&w, &h), 0);
            EXPECT_EQ(w, stream.at("width").get<unsigned>());
            EXPECT_EQ(h, stream.at("height").get<unsigned>());
            unsigned int codec = 0;
            ASSERT_EQ(movie.GetVideoCodecType(&codec), 0);
            EXPECT_EQ(FourCCText(codec), stream.at("codec_tag_string").get<std::string>());
            // In a video track one packet is one sample. The sizes must agree before the loop uses
            // k for both.
            ASSERT_EQ(packets.size(), samples);
            // One buffer serves all reads, so its length has to follow the sample just read and
            // not a larger one before it.
            QuickTimeMediaSampleBuffer sample;
            for (size_t k = 0; k < packets.size(); ++k) {
                unsigned long long offset = 0;
                unsigned int size = 0;
                // The lookup is checked against ffprobe first; the read that follows is then
                // checked against the file's bytes at the offset just found.
                ASSERT_EQ(movie.GetVideoSampleRetrievalInformationFromSampleIndex(k, &offset, &size), 0);
                EXPECT_EQ(offset, Number(packets[k].at("pos"))) << "sample " << k;
                EXPECT_EQ(size, Number(packets[k].at("size"))) << "sample " << k;
                ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(k, sample), 0);
                // memcmp below reads `size` bytes from the sample, so a shorter buffer must stop
                // the test here.
                ASSERT_EQ(static_cast<uint64_t>(sample.Length()), size);
                EXPECT_EQ(std::memcmp(sample.Data(), file.data() + offset, size), 0) << "sample " << k;
                uint8_t key = 0;
                ASSERT_EQ(track.Information()->IsKeyFrame(static_cast<uint32_t>(k), &key), 0);
                // ffprobe's flags text begins with 'K' for a key frame packet, as in "K__", and
                // with an underscore for others.
                EXPECT_EQ(key != 0, packets[k].at("flags").get<std::string>()[0] == 'K') << "sample " << k;
            }
            uint8_t beyond = 0;
            // Valid indices run from 0 to samples - 1, so `samples` is the first one that has to
            // be refused.
            EXPECT_NE(reader.ReadVideoSampleAtSampleIndex(samples, sample), 0);
            (void)beyond;
        } else if (track.Kind() == FourCC("soun")) {
            // Compressed sound keeps its channel count in the decoder configuration.
            unsigned int channels = 0;
            ASSERT_EQ(movie.GetNumAudioChannels(audioIndex, &channels), 0);
            if (IsPcm(stream)) {
                EXPECT_EQ(channels, stream.at("channels").get<unsigned>());
            }
            unsigned int rate = 0;
            ASSERT_EQ(reader.GetAudioSampleRate(audioIndex, &rate), 0);
            EXPECT_EQ(rate, std::stoul(stream.at("sample_rate").get<std::string>()));
            if (IsPcm(stream)) {
                unsigned short bits = 0;
                ASSERT_EQ(movie.GetAudioBitsPerSample(audioIndex, &bits), 0);
                EXPECT_EQ(bits, stream.at("bits_per_sample").get<unsigned>());
                unsigned int frameSize = 0;
                ASSERT_EQ(movie.GetAudioFrameSize(audioIndex, &frameSize), 0);
                // A frame is one value for each channel: 2 channels of 16 bits make 4 bytes, 3
                // channels of 24 bits make 9.
                EXPECT_EQ(frameSize, channels * bits / 8);
                // ffmpeg cuts chunks into packets: each packet lies where our lookup puts its first
                // frame, and reading its frames gives the file's bytes, never crossing a chunk.
                uint64_t frame = 0;
                QuickTimeMediaSampleBuffer run;
                for (const auto& p : packets) {
                    unsigned long long offset = 0;
                    ASSERT_EQ(movie.GetAudioFrameRetrievalInformationFromFrameIndex(audioIndex, frame, &offset,
                                                                                    nullptr), 0);
                    EXPECT_EQ(offset, Number(p.at("pos")));
                    // Packets hold whole frames, so 4096 bytes at 4 bytes a frame are 1024 frames.
                    const uint64_t packetFrames = Number(p.at("size")) / frameSize;
                    uint64_t done = 0;
                    // A read may return fewer frames than asked for, since it stops at the end of
                    // a chunk. The loop asks again from the first frame still missing until the
                    // packet is covered.
                    while (done < packetFrames) {
                        unsigned int got = 0;
                        ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(audioIndex, static_cast<long long>(frame + done),
                                                                     static_cast<unsigned>(packetFrames - done), &got,
                                                                     run), 0);
                        // A successful read of zero frames would leave `done` unchanged and the
                        // loop would not end.
                        ASSERT_GT(got, 0u);
                        unsigned long long at = 0;
                        // The offset is looked up again for each run, because the next run may
                        // start in another chunk and need not follow the previous one in the file.
                        movie.GetAudioFrameRetrievalInformationFromFrameIndex(audioIndex, frame + done, &at, nullptr);
                        EXPECT_EQ(std::memcmp(run.Data(), file.data() + at, uint64_t(got) * frameSize), 0);
                        done += got;
                    }
                    // The packets follow one another without gaps in frame numbers, so the running
                    // sum is the first frame of the next packet.
                    frame += packetFrames;
                }
                // For PCM a sample in the table is one frame, so the packets together must cover
                // exactly the table's sample count.
                EXPECT_EQ(frame, samples);
                // `frame` now lies one past the last frame. `got` starts at 7 so that the final
                // check proves the failed read set it to 0.
                unsigned int got = 7;
                EXPECT_NE(reader.ReadAudioFramesAtFrameIndex(audioIndex, frame, 16, &got, run), 0);
                EXPECT_EQ(got, 0u);
            } else {
                // In compressed sound one packet is one sample, as in video. The lookup goes to
                // the track's own sample table; despite its name it serves sound tables too.
                ASSERT_EQ(packets.size(), samples);
                for (size_t k = 0; k < packets.size(); ++k) {
                    uint64_t offset = 0;
                    uint32_t size = 0;
                    ASSERT_EQ(table->GetVideoSampleRetrievalInformationFromSampleIndex(k, &offset, &size), 0);
                    EXPECT_EQ(offset, Number(packets[k].at("pos"))) << "sample " << k;
                    EXPECT_EQ(size, Number(packets[k].at("size"))) << "sample " << k;
                }
            }
            ++audioIndex;
        } else {
            // The remaining kind is the time code track, whose single sample holds the starting
            // time code for the movie.
            ASSERT_EQ(packets.size(), 1u);
            unsigned long long chunk = 0, inChunk = 0;
            unsigned int chunkSize = 0, size = 0;
            ASSERT_EQ(movie.GetVideoTimeCodeRetrievalInformation(&chunk, &chunkSize, &inChunk, &size), 0);
            // The lookup gives the chunk's file offset and the sample's offset inside the chunk
            // separately; ffprobe's position is their sum.
            EXPECT_EQ(chunk + inChunk, Number(packets[0].at("pos")));
            EXPECT_EQ(size, Number(packets[0].at("size")));
        }
    }
    unsigned int audioTracks = 0;
    ASSERT_EQ(movie.GetNumAudioTracks(&audioTracks), 0);
    // After the loop audioIndex equals the number of sound streams met, so the reader's own count
    // can be checked against it.
    EXPECT_EQ(audioTracks, audioIndex);
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_EQ(movie.HasAudio(), audioIndex > 0);
}

// The written 'moov' reads back to the same bytes, and in place of the original (moov last)
// ffprobe finds the same packets and decodes them alike; sound descriptions' 'wave' atoms are
// written back as read.
TEST_P(MovieFixtureTest, WrittenMovieRoundTrips) {
    const Fixture& f = movietest::FixtureNamed(GetParam());
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(f.path.c_str()), 0);
    MovieAtom& movie = reader.MovieAtom();
    FileBuffer first;
    ASSERT_EQ(first.Alloc(movie.Size(), nullptr), 0);
    ASSERT_EQ(movie.Write(first), 0);
    // The buffer has exactly Size() bytes, so a cursor at its end shows that Size() and Write()
    // agree on the length. A byte too few would leave a gap in the rewritten file.
    ASSERT_EQ(first.Cursor(), first.Length());

    // Writing left the cursor at the end; reading has to start from the first byte.
    first.SetCursor(0);
    MovieAtom again;
    ASSERT_EQ(again.Read(first), 0);
    EXPECT_EQ(again.Size(), movie.Size());
    FileBuffer second;
    ASSERT_EQ(second.Alloc(again.Size(), nullptr), 0);
    ASSERT_EQ(again.Write(second), 0);
    // The comparison is between two written forms, not with the fixture's own 'moov'. Lengths are
    // settled first, so memcmp stays inside both buffers.
    ASSERT_EQ(first.Length(), second.Length());
    EXPECT_EQ(std::memcmp(first.Data(), second.Data(), static_cast<size_t>(first.Length())), 0);

    std::string a, b;
    movie.Cat(&a, 0);
    again.Cat(&b, 0);
    EXPECT_NE(a.find("***** MovieAtom Begin"), std::string::npos);
    // In the dump a nested atom is indented by a bar and a tab, so a track must appear one level
    // below the movie.
    EXPECT_NE(a.find("|\t***** TrackAtom Begin"), std::string::npos);

    long long position = 0;
    unsigned long long size = 0;
    ASSERT_EQ(reader.FindMoovAtom(&position, &size), 0);
    std::vector<uint8_t> bytes = qbtest::readBytes(f.path);
    // Chunk offsets are absolute file positions. A 'moov' of another length can be exchanged
    // without moving the media only when it is the last thing in the file, so files with media
    // after it end their test here.
    if (position + static_cast<long long>(size) != static_cast<long long>(bytes.size())) return;  // moov first
    // The original 'wave' atoms have to be collected before the next line cuts the old 'moov' off.
    const auto originalWaves = WaveAtoms(bytes, static_cast<size_t>(position));
    // What is left ends just before the old 'moov', so the media keeps its position and the
    // offsets in the new 'moov' still point at it.
    bytes.resize(static_cast<size_t>(position));
    bytes.insert(bytes.end(), first.Data(), first.Data() + first.Length());
    EXPECT_EQ(WaveAtoms(bytes, static_cast<size_t>(position)), originalWaves);
    const auto folder = movietest::TempFolder();
    const auto rewritten = folder / f.name;
    qbtest::writeBytes(rewritten, bytes);
    const std::string probe = (folder / "probe.json").string();
    ASSERT_TRUE(movietest::Run("ffprobe -v error -show_packets -of json '" + rewritten.string() + "' > '" + probe + "'"));
    std::ifstream in(probe);
    const auto packets = nlohmann::json::parse(in).at("packets");
    const auto& original = f.probe.at("packets");
    ASSERT_EQ(packets.size(), original.size());
    for (size_t k = 0; k < packets.size(); ++k) {
        // Both sides come from ffprobe in the same form, so the JSON values are compared directly.
        // Equal positions and sizes show that the chunk and size tables survived, equal pts that
        // the time tables and edits did.
        EXPECT_EQ(packets[k].at("pos"), original[k].at("pos"));
        EXPECT_EQ(packets[k].at("size"), original[k].at("size"));
        EXPECT_EQ(packets[k].at("pts"), original[k].at("pts"));
    }
    // Matching packets do not prove that the decoder configuration was kept; decoding both files
    // does.
    EXPECT_EQ(Decoded(rewritten.string()), Decoded(f.path.string()));
    std::filesystem::remove_all(folder);
}

// A name added here runs through both parameterised tests and has to be one that
// movietest::FixtureNamed knows.
std::vector<std::string> FixtureNames() {
    return {"h264_aac.mp4",      "h264_aac_faststart.mp4",  "h264_sowt.mov",           "h264_twos_timecode.mov",
            "h264_in24_96k.mov", "h264_sowt_faststart.mov", "h264_long_timescale.mov", "h264_aac.mov",
            "h264_aac_timecode.mp4"};
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MovieFixtureTest, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "h264_aac.mp4" becomes
                             // "h264_aac_mp4". Keeping the extension matters: without it this name
                             // would clash with that of "h264_aac.mov", and names must be unique.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// 4800000000 is above 4294967295, the largest 32-bit value, so the movie and track durations need
// the 64-bit fields of version 1. The media duration counts in its own time scale: 2400000000
// ticks at 1000000000 a second are 2.4 seconds, or 60 frames of 40000000 ticks at 25 frames per
// second.
TEST(MovieFixtures, VersionOneHeadersCarry64BitDurations) {
    const Fixture& f = movietest::FixtureNamed("h264_long_timescale.mov");
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(f.path.c_str()), 0);
    const MovieAtom& movie = reader.MovieAtom();
    EXPECT_EQ(movie.movieHeader.version, 1);
    EXPECT_EQ(movie.movieHeader.duration, 4800000000ull);
    EXPECT_EQ(movie.tracks[0].trackHeader.version, 1);
    EXPECT_EQ(movie.tracks[0].trackHeader.duration, 4800000000ull);
    EXPECT_EQ(movie.tracks[0].media.mediaHeader.version, 1);
    EXPECT_EQ(movie.tracks[0].media.mediaHeader.duration, 2400000000ull);
    unsigned int frameDuration = 0, timeScale = 0;
    ASSERT_EQ(movie.GetVideoFrameRate(&frameDuration, &timeScale), 0);
    EXPECT_EQ(frameDuration, 40000000u);
    EXPECT_EQ(timeScale, 1000000000u);
}

TEST(MovieFixtures, NclxColourAtomIsKeptAndSoundDescriptionsVersionTwoParse) {
    QuickTimeReader<SyncFileReader> mp4;
    ASSERT_EQ(mp4.Open(movietest::FixtureNamed("h264_aac.mp4").path.c_str()), 0);
    const auto* table = mp4.MovieAtom().VideoTrack()->Information()->SampleTable();
    // First() hands back a general description, and the cast gives null if the entry is of another
    // class, which the assertion turns into a plain failure.
    const auto* video = dynamic_cast<const VideoSampleDescription*>(table->sampleDescription.First());
    ASSERT_NE(video, nullptr);
    // The 'nclx' form is not offered as an extension but kept unparsed under its type. Its payload
    // is 4 bytes of type, three 2-byte codes and one flag byte: 4 + 6 + 1 = 11.
    EXPECT_EQ(video->Extension(VideoSampleDescription::kColr), nullptr);
    ASSERT_EQ(video->kept.count(FourCC("colr")), 1u);
    EXPECT_EQ(video->kept.at(FourCC("colr")).payloadLength, 11u);  // 'nclx' and four fields
    unsigned long long avcc = 0;
    // With no buffer and a capacity of 0 the call still succeeds and reports the extension's
    // length.
    EXPECT_EQ(mp4.MovieAtom().GetImageDescriptionExtension(FourCC("avcC"), nullptr, 0, &avcc), 0);
    EXPECT_GT(avcc, 0u);

    QuickTimeReader<SyncFileReader> mov;
    ASSERT_EQ(mov.Open(movietest::FixtureNamed("h264_in24_96k.mov").path.c_str()), 0);
    unsigned int audio = 0;
    // tracks[] is indexed by position in the movie, so the first sound track's position has to be
    // asked for.
    ASSERT_EQ(mov.MovieAtom().MapAudioTrackIndexToGlobalTrackIndex(0, &audio), 0);
    const auto* sound = dynamic_cast<const SoundSampleDescription*>(
        mov.MovieAtom().tracks[audio].Information()->SampleTable()->sampleDescription.First());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->version, 2);
    // The older 16.16 fixed-point rate field ends below 65536 and cannot hold 96000; a version 2
    // description stores the rate as a double.
    EXPECT_EQ(sound->v2SampleRate, 96000.0);
    unsigned int channels = 0, rate = 0, format = 0;
    ASSERT_EQ(mov.GetAudioInfo(0, &channels, &rate, &format), 0);
    EXPECT_EQ(channels, 3u);
    EXPECT_EQ(rate, 96000u);
    EXPECT_EQ(FourCCText(format), "lpcm");
    unsigned char bigEndian = 9;
    ASSERT_EQ(mov.GetAudioFormat(0, nullptr, &bigEndian), 0);
}

TEST(MovieFixtures, TimeCodeTrackGivesItsSampleAndReelName) {
    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(movietest::FixtureNamed("h264_twos_timecode.mov").path.c_str()), 0);
    unsigned int timeScale = 0, frameDuration = 0;
    unsigned char fps = 0;
    char reel[8] = {};
    ASSERT_EQ(reader.MovieAtom().GetVideoTimeCodeCalculationInformation(&timeScale, &frameDuration, &fps, reel,
                                                                        sizeof reel), 0);
    EXPECT_EQ(timeScale, 30000u);
    EXPECT_EQ(frameDuration, 1001u);
    EXPECT_EQ(fps, 30);
    EXPECT_STREQ(reel, "REEL7");
    // A buffer the name fills is still terminated.
    char shortReel[4] = {'x', 'x', 'x', 'x'};
    // Outputs that are not wanted may be null. "REEL7" has five characters and the buffer four
    // bytes, so three characters and the terminator fit. The buffer is filled with 'x' beforehand,
    // so the terminator must come from the call.
    ASSERT_EQ(reader.MovieAtom().GetVideoTimeCodeCalculationInformation(nullptr, nullptr, nullptr, shortReel, 4), 0);
    EXPECT_STREQ(shortReel, "REE");

    QuickTime64TimeCodeRecord record;
    ASSERT_EQ(reader.GetVideoTimeCode(&record), 0);
    uint32_t ticks = 0;
    // By the drop-frame rule this label is 3723 * 30 + 4 = 111694 less two labels for each of 56
    // minutes (62 minutes less the 6 tenth ones), so 111582. The record is compared with what
    // TimeCodeFromTicks makes of that count, and that call is given no drop-frame flag.
    QuickTimeFile::TicksFromTimeCode(1, 2, 3, 4, 1, 30, &ticks);  // 01:02:03;04, drop frame
    uint8_t h, m, s, fr;
    QuickTimeFile::TimeCodeFromTicks(ticks, 30, &h, &m, &s, &fr);
    EXPECT_EQ(record.hours, h);
    EXPECT_EQ(record.minutes, m);
    EXPECT_EQ(record.seconds, s);
    EXPECT_EQ(record.frames, fr);
    ASSERT_NE(record.ReelName(), nullptr);
    EXPECT_STREQ(record.ReelName(), "REEL7");

    // Starts as true so that the false below has to come from the call.
    bool supported = true;
    ASSERT_EQ(reader.IsSupportedZorviSourceFile(&supported), 0);
    EXPECT_FALSE(supported);
}

}  // namespace
