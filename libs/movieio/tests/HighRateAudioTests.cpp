// Sound of 65,536 Hz and more from both movie writers: the outside tools read the rate and
// the length, ffmpeg decodes every sample as written, and our reader gives the rate back.

#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter32.h"
#include "libs/movieio/MovieWriter64.h"
#include "libs/movieio/testing/Probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using nlohmann::json;

// Gives the codes the form in which the writers take them and the reader returns them, the first
// character in the top byte.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

// The two writers take the same arguments.
struct Writer {
    const char* name;
    // Typed after the 64-bit functions: a 32-bit function with other parameters would not compile
    // into kWriter32.
    decltype(&QTVFileCreate) create;
    decltype(&QTVWriteVideoSample) writeVideo;
    decltype(&QTVWriteAudioSample) writeAudio;
    decltype(&QTVFileClose) close;
};
const Writer kWriter64{"MovieWriter64", QTVFileCreate, QTVWriteVideoSample, QTVWriteAudioSample, QTVFileClose};
const Writer kWriter32{"MovieWriter32", QTV32FileCreate, QTV32WriteVideoSample, QTV32WriteAudioSample,
                       QTV32FileClose};

// One movie to write, and how ffprobe and ffmpeg name its sound.
struct Case {
    const Writer* writer;
    uint32_t rate;
    uint32_t code, flags, bits, channels;
    const char* codec;  // what ffprobe names it, and the raw format ffmpeg decodes it to
    const char* raw;
};

// Sample bytes of one frame after another; floats get real values, not bit noise.
std::vector<uint8_t> sound(const Case& c, uint32_t frames, uint32_t seed)
{
    const uint32_t bytes = c.bits / 8;
    // Channels are interleaved: 3203 frames of two 16-bit channels take 12,812 bytes.
    std::vector<uint8_t> out(size_t(frames) * c.channels * bytes);
    // The same seed gives the same bytes; a seed for each block makes a swapped or repeated block
    // show up.
    std::mt19937 random(seed);
    // In the cases below 32 bits stands for float samples.
    if (c.bits == 32) {
        for (size_t i = 0; i < out.size() / 4; ++i) {
            // The factor stays below 1, so the values are finite and lie between -1 and 1.
            const float v = float(std::sin(double(i) * 0.01)) * float(random() % 1000) / 1000.0f;
            std::memcpy(&out[4 * i], &v, 4);
        }
    } else {
        for (uint8_t& b : out)
            b = uint8_t(random());
    }
    return out;
}

// Runs the same steps for both writers through the function pointers in the case; SCOPED_TRACE
// names the case when a check fails.
TEST(HighRateAudio, BothWritersWriteIt)
{
    const uint32_t lpcm = FourCC("lpcm"), signedInt = kQTVAudioFlagSignedInteger, big = kQTVAudioFlagBigEndian;
    const Case cases[] = {
        {&kWriter64, 96000, lpcm, signedInt, 16, 2, "pcm_s16le", "s16le"},
        {&kWriter64, 192000, FourCC("in24"), 0, 24, 6, "pcm_s24le", "s24le"},
        {&kWriter64, 96000, FourCC("twos"), 0, 16, 1, "pcm_s16be", "s16be"},
        {&kWriter64, 192000, lpcm, 0, 32, 2, "pcm_f32le", "f32le"},
        {&kWriter32, 96000, FourCC("sowt"), 0, 16, 2, "pcm_s16le", "s16le"},
        {&kWriter32, 192000, lpcm, big | signedInt, 24, 2, "pcm_s24be", "s24be"},
        {&kWriter32, 96000, lpcm, big, 32, 1, "pcm_f32be", "f32be"},
    };
    qbtest::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string label = std::string(c.writer->name) + " " + c.codec + " " + std::to_string(c.rate);
        SCOPED_TRACE(label);
        // The pointer difference is the index of the case, so the movies are 0.mov to 6.mov.
        const std::string path = dir.file(std::to_string(&c - cases) + ".mov");
        CQuickTimeVideoWriter* w = nullptr;
        ASSERT_EQ(c.writer->create(&w, path.c_str(), 64, 64, 30000, 1001, kQBQTFormatQBHD, 0, 64, 1, 1,
                                   double(c.rate), c.flags, c.code, c.channels, c.bits, nullptr, 1),
                  kQTVSuccess);
        // Three frames of video with uneven blocks of sound beside them.
        std::vector<uint8_t> written;
        // Audio frames beside one video frame, rounded down: 96000 Hz gives 3203 and 192000 Hz
        // gives 6406.
        const uint32_t block = c.rate * 1001 / 30000;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint8_t video[16] = {uint8_t(i)};
            EXPECT_EQ(c.writer->writeVideo(w, video, sizeof video), kQTVSuccess);
            const std::vector<uint8_t> audio = sound(c, block + i, i);
            EXPECT_EQ(c.writer->writeAudio(w, audio.data(), uint32_t(audio.size()), block + i, 0), kQTVSuccess);
            written.insert(written.end(), audio.begin(), audio.end());
        }
        ASSERT_EQ(c.writer->close(w), kQTVSuccess);
        // The blocks are 0, 1 and 2 frames longer than the base, so three are added: 9612 at 96000
        // Hz.
        const uint32_t frames = 3 * block + 3;

        const json audio = qbtest::streamOf(qbtest::probe(path), "audio");
        EXPECT_EQ(audio.value("codec_name", ""), c.codec);
        EXPECT_EQ(audio.value("sample_rate", ""), std::to_string(c.rate));
        EXPECT_EQ(audio.value("channels", 0), int(c.channels));
        // Equal to the frame count only if the track's time scale is the sample rate itself.
        EXPECT_EQ(audio.value("duration_ts", 0), int(frames));
        // ffprobe prints the duration with six decimals, hence the tolerance.
        EXPECT_NEAR(std::stod(audio.value("duration", "0")), double(frames) / c.rate, 1e-6);

        // ffmpeg decodes to the same sample format: every byte comes back.
        const std::string raw = dir.file("decoded.raw");
        int status = -1;
        // A raw format has no header, so the output file holds the samples and nothing else.
        const std::string errors = qbtest::run("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:a:0 -c:a pcm_" +
                                                   c.raw + " -f " + c.raw + " '" + raw + "' 2>&1",
                                               &status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
        // EXPECT_TRUE keeps a mismatch from printing both buffers.
        EXPECT_TRUE(qbtest::readBytes(raw) == written);

        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
        uint32_t u = 0, channels = 0, bits = 0, tracks = 0, code = 0;
        long l = 0;
        uint16_t s = 0;
        double rate = 0;
        QBQT_RTimeCodeID tc{};
        ASSERT_EQ(QTVGetMovieInfo(reader, &u, &u, &l, &l, &u, &u, &u, &s, &s, &rate, &u, &code, &channels, &bits, &tc,
                                  &tracks),
                  kQTVSuccess);
        EXPECT_EQ(rate, double(c.rate));
        // The reader is expected to say 'lpcm' for the 'in24', 'twos' and 'sowt' movies too.
        EXPECT_EQ(code, FourCC("lpcm"));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(tracks, 1u);
        // The caller owns the reel name; free accepts null when there is none.
        std::free(tc.reelName);
        QTVReadFileClose(reader);
    }
}

}  // namespace
