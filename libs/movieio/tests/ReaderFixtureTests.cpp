// The reader library against the movie library's ffmpeg fixtures: what it reports equals what
// ffprobe reports of the same files.
#include "libs/movie/testing/Fixtures.h"
#include "libs/movieio/MovieReader64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Turns a code back into text, highest byte first, to compare with ffprobe's codec_tag_string:
// 0x61766331 gives "avc1".
std::string tag(uint32_t code)
{
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Opens each fixture and compares the reader's movie information with the ffprobe output stored
// beside it, then reads the video samples one by one against ffprobe's packet list.
TEST(MovieReader64Fixtures, InfoAndSamplesEqualFfprobe)
{
    for (const movietest::Fixture& f : movietest::Fixtures()) {
        SCOPED_TRACE(f.name);
        // A null json means no such stream has been found yet. The first video and the first audio
        // stream are kept, as the details are compared with those, while audioStreams counts all
        // audio streams for the track total.
        nlohmann::json video, audio;
        int audioStreams = 0;
        for (const auto& s : f.probe["streams"]) {
            if (s.value("codec_type", "") == "video" && video.is_null())
                video = s;
            if (s.value("codec_type", "") == "audio") {
                if (audio.is_null())
                    audio = s;
                ++audioStreams;
            }
        }
        ASSERT_FALSE(video.is_null());
        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, f.path.c_str()), kQTVSuccess);
        uint32_t width = 0, height = 0, codec = 0, hs = 0, vs = 0, flags = 0, audioCode = 0, channels = 0,
                 bits = 0, tracks = 0;
        long scale = 0, duration = 0;
        uint16_t depth = 0, matrix = 0;
        double rate = 0;
        QBQT_RTimeCodeID tc{};
        ASSERT_EQ(QTVGetMovieInfo(reader, &width, &height, &scale, &duration, &codec, &hs, &vs, &depth, &matrix,
                                  &rate, &flags, &audioCode, &channels, &bits, &tc, &tracks),
                  kQTVSuccess);
        EXPECT_EQ(width, uint32_t(video.value("width", 0)));
        EXPECT_EQ(height, uint32_t(video.value("height", 0)));
        EXPECT_EQ(tag(codec), video.value("codec_tag_string", ""));
        // ffprobe writes the time base as a fraction, so a scale of 30000 must match "1/30000".
        EXPECT_EQ("1/" + std::to_string(scale), video.value("time_base", ""));
        EXPECT_EQ(tracks, uint32_t(audioStreams));
        // A fixture without audio has nothing to compare here; its track count of 0 is checked
        // above.
        if (!audio.is_null()) {
            EXPECT_EQ(tag(audioCode), audio.value("codec_tag_string", ""));
            EXPECT_EQ(rate, std::stod(audio.value("sample_rate", "0")));
        }
        if (f.name == "h264_twos_timecode.mov") {
            // Drop-frame time code reads back as written, with its flag and reel name.
            EXPECT_EQ(tc.hours, 1);
            EXPECT_EQ(tc.minutes, 2);
            EXPECT_EQ(tc.seconds, 3);
            EXPECT_EQ(tc.frames, 4);
            EXPECT_EQ(tc.flags, 1u);
            ASSERT_NE(tc.reelName, nullptr);
            EXPECT_STREQ(tc.reelName, "REEL7");
            EXPECT_EQ(flags, 6u);
        }
        // tc starts zeroed, and free accepts null, so a movie without a reel name needs no special
        // case.
        std::free(tc.reelName);

        const int videoIndex = video.value("index", 0);
        // Counts the video packets seen so far, which is also the index of the next sample:
        // packets of other streams lie between them and must not advance it.
        uint32_t n = 0;
        for (const auto& p : f.probe["packets"]) {
            if (p.value("stream_index", -1) != videoIndex)
                continue;
            uint8_t* data = nullptr;
            uint32_t size = 0;
            ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(n), &data, &size), kQTVSuccess);
            // ffprobe prints packet sizes as strings, so the number is converted before comparing.
            // The sizes are compared, not the bytes.
            EXPECT_EQ(std::to_string(size), p.value("size", ""));
            std::free(data);
            ++n;
        }
        uint32_t count = 0;
        ASSERT_EQ(QTVGetVideoFrameCount(reader, &count), kQTVSuccess);
        // The loop shows that each packet has a sample; equal counts show that the reader reports
        // no extra ones.
        EXPECT_EQ(count, n);
        EXPECT_EQ(QTVReadFileClose(reader), kQTVSuccess);
    }
}

}  // namespace
