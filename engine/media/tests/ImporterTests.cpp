/*
 * Exercises movie and sound file reading, thumbnail making and the QBHD decoder wrapper against
 * data made on the spot. The file tests put clips into a temporary directory, through the
 * qbfixture writers, ffmpeg or raw bytes, and then call the import managers or a reader on the
 * path; the decoder tests feed encoded frames from memory. Pictures are recognised by colour:
 * fixture frame i has the colour colourOf(i), so expectColour tells which frame was delivered.
 * Status codes are compared as plain numbers, 0 being success, so a refusal that changes its code
 * fails here too. The tests share no state, but those that run ffmpeg need it on the search path.
 */
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using Enums = QBMediaPlayerEnums;
using Manager = QBMediaPlayerImporterManagerStatics;
using Codec = QBMediaPlayerImporterQBHD;
using qbfixture::colourOf;

// The code with its first letter in the most significant byte; the same four bytes reversed read
// 0x44484251.
constexpr uint32_t kQBHD = 0x51424844u;

// Only builds the path and creates nothing, which is why the tests also use it to name files that
// must be missing.
std::string file(const qb::test::TempDir& dir, const std::string& name) { return (dir.path / name).string(); }

// The command goes through the shell, so callers put paths in single quotes. True needs exit
// status 0, so a tool that is not installed counts as a failure, with its message discarded.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The BGRA pixel at (x, y) of an 8-bit image is within `tolerance` of frame i's colour.
void expectColour(QBMediaPlayerImage& image, unsigned x, unsigned y, unsigned i, int tolerance = 6)
{
    unsigned pitch = 0;
    // A fatal assertion in a helper leaves only the helper: the failure is recorded, but the
    // calling test goes on with its next line.
    ASSERT_EQ(image.GetPitch(&pitch), 0u);
    // The pitch is in bytes and may be larger than width * 4, so rows are stepped by it and only
    // the column is scaled by the four bytes of a pixel.
    const auto* p = static_cast<const uint8_t*>(image.Buffer()) + size_t(y) * pitch + size_t(x) * 4;
    const auto c = colourOf(i);
    // Compares blue, green and red, the order in which colourOf lists them; the fourth byte,
    // alpha, is not looked at. The tolerance is there because a coded frame does not come back
    // exact.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(p[k]), int(c[size_t(k)]), tolerance) << "channel " << k;
}

// A movie whose samples carry metadata tuples of tag, type number and payload. The description
// test reads each of the four back as one field of the file info, so a value changed here must be
// changed there too.
qbfixture::MovieSpec taggedMovie()
{
    qbfixture::MovieSpec m;
    m.frames = 4;
    m.frameDuration = 1001;
    m.timeScale = 30000;
    // Eleven characters, the length the importer accepts; the test below shows that ten are
    // refused.
    const std::string tc = "01:02:03;04";
    m.tuples = {{"UFRM", 2, qbfixture::word(1234)},
                {"TIMC", 1, std::vector<uint8_t>(tc.begin(), tc.end())},
                {"TIMB", 4, {30}},
                {"TIMD", 4, {1}}};
    return m;
}

TEST(ImporterFiles, FileTypeComesFromTheFilesOwnExtension)
{
    // The rows cover letter case, a backslash path, and directories with an extension of their
    // own: "/x.mov/clip" has a dot only in its directory and must be refused, while
    // "/x.mov/clip.avi" follows its last part and is an AVI.
    const struct {
        const char* path;
        unsigned status, type;
    } cases[] = {
        {"/clips/A001.MOV", 0, 1}, {"/clips/a.avi", 0, 2},      {"/clips/a.Mp4", 0, 3},
        {"/x.mov/clip.avi", 0, 2}, {"/x.mov/clip", 2, 0},       {"/clips/a.mkv", 2, 0},
        {"noextension", 2, 0},     {"C:\\clips\\b.mov", 0, 1},
    };
    for (const auto& c : cases) {
        // Preset to a real type, while the refused rows expect 0: a failing call has to reset the
        // output rather than leave it alone.
        Enums::FileType type = Enums::FileTypeMovie;
        EXPECT_EQ(Manager::GetFileType(c.path, &type), c.status) << c.path;
        EXPECT_EQ(unsigned(type), c.type) << c.path;
    }
    // The name is good here, so the 2 comes from the null output pointer alone.
    EXPECT_EQ(Manager::GetFileType("a.mov", nullptr), 2u);
    // Accepted are the upper-case code in both byte orders and the lower-case code in one of them.
    for (uint32_t code : {kQBHD, 0x44484251u, 0x64686271u}) EXPECT_TRUE(Manager::SupportsFourcc(code));
    // 0x71626864 is the accepted lower-case code 0x64686271 with its bytes reversed, so the check
    // is not simply blind to case and byte order.
    for (uint32_t code : {0u, 0x71626864u, 0x61766331u}) EXPECT_FALSE(Manager::SupportsFourcc(code));
    // An arbitrary number passes, so a true answer here says nothing about whether a reader can
    // deliver that audio format.
    EXPECT_TRUE(QBMediaPlayerImporterAudibleManagerStatics::SupportsDataFormat(0x12345678));
}

// Follows one tagged movie through the manager's description and then through the reader, which
// must agree. The second half repeats the description with tuples of the wrong length or type.
TEST(ImporterFiles, CodecMovieIsDescribedFromItsFirstSample)
{
    qb::test::TempDir dir;
    const std::string path = file(dir, "tagged.mov");
    ASSERT_TRUE(qbfixture::writeMovie(path, taggedMovie()));

    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(Manager::GetFileInfoEx(path, &info), 0u);
    EXPECT_EQ(info.numFrames, 4u);
    // Rate holds the duration of a frame and scale the ticks per second, so the frames per second
    // are scale / rate: 30000 / 1001, about 29.97.
    EXPECT_EQ(info.rate, 1001u);
    EXPECT_EQ(info.scale, 30000u);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 48u);
    EXPECT_EQ(info.codecFourCC, kQBHD);
    // Optional values come with a Known flag, and the value is meaningful only when its flag is
    // set; the second movie below checks the flags in their false state.
    EXPECT_TRUE(info.numberOfStreamsKnown);
    EXPECT_EQ(info.numberOfStreams, 1u);
    EXPECT_TRUE(info.startingUniqueFrameNumberKnown);
    EXPECT_EQ(info.startingUniqueFrameNumber, 1234u);
    EXPECT_TRUE(info.startingTimeCodeKnown);
    EXPECT_EQ(info.startingTimeCode, "01:02:03;04");
    EXPECT_TRUE(info.timeCodeBaseKnown);
    EXPECT_EQ(info.timeCodeBase, 30);
    EXPECT_TRUE(info.dropFrameKnown);
    EXPECT_TRUE(info.dropFrame);
    EXPECT_TRUE(info.videoEncodeFormatKnown);
    EXPECT_EQ(info.videoEncodeFormat, unsigned(Enums::VideoEncodeFormatRGB444));

    // The readers answer the stream count and encode format through the same description.
    QBMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(path), 0u);
    unsigned streams = 0;
    // Preset to None so that the comparison below can only pass if the call wrote the format.
    Enums::VideoEncodeFormat format = Enums::VideoEncodeFormatNone;
    EXPECT_EQ(reader.GetVideoNumberOfStreams(&streams), 0u);
    EXPECT_EQ(streams, 1u);
    EXPECT_EQ(reader.GetVideoEncodeFormat(&format), 0u);
    EXPECT_EQ(format, Enums::VideoEncodeFormatRGB444);
    EXPECT_FALSE(reader.HasAudio());

    // A time code of ten characters and a two-byte base are not taken; the frame number is
    // always there (the encoder writes it, 0 when none was given).
    qbfixture::MovieSpec odd;
    // The base has the same value, 30, as in the tagged movie but type number 2 instead of 4, so
    // it is the type that gets it refused. There is no TIMD tuple at all, which leaves the
    // drop-frame flag unknown.
    odd.tuples = {{"TIMC", 1, std::vector<uint8_t>(10, '1')}, {"TIMB", 2, qbfixture::word(30)}};
    const std::string oddPath = file(dir, "odd.mov");
    ASSERT_TRUE(qbfixture::writeMovie(oddPath, odd));
    QBMediaPlayerFileInfoVideoEx o;
    // Tuples that are not taken do not fail the call: the description succeeds and only the flags
    // tell.
    ASSERT_EQ(Manager::GetFileInfoEx(oddPath, &o), 0u);
    EXPECT_FALSE(o.startingTimeCodeKnown);
    EXPECT_FALSE(o.timeCodeBaseKnown);
    EXPECT_FALSE(o.dropFrameKnown);
    EXPECT_TRUE(o.startingUniqueFrameNumberKnown);
    EXPECT_EQ(o.startingUniqueFrameNumber, 0u);
}

TEST(ImporterFiles, EmbeddedThumbnailIsSizedFromTheSampleNotTheFileHeader)
{
    // An AVI whose header claims a picture of 2^30 × 2^30 around a real 64×48 sample: the
    // picture is the sample's, and no scratch is sized from the header's claim.
    qb::test::TempDir dir;
    qbfixture::AviSpec spec;
    spec.width = 1 << 30;
    spec.height = 1 << 30;
    // The frame number 2 given to the encoder picks the colour that is looked for at the end,
    // although this is sample 0 of the clip.
    spec.samples.push_back(qbfixture::encodeFrame(64, 48, 2));
    const std::string path = file(dir, "claims.avi");
    ASSERT_TRUE(qbfixture::writeAvi(path, spec));
    QBMediaPlayerImage small;
    // The overload without a user data argument returns the small picture embedded in the sample
    // instead of decoding the frame.
    ASSERT_EQ(Manager::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &small), 0u);
    unsigned w = 0, h = 0;
    small.GetDimensions(&w, &h);
    // One eighth of the sample in each direction: 64 / 8 = 8 and 48 / 8 = 6. The 64 × 48 passed in
    // plays no part.
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 6u);
    expectColour(small, 4, 3, 2);
}

// Covers both overloads of GetThumbnail: without a user data argument the embedded picture is
// returned, with one, even null, the frame is decoded. The difference also shows in the status
// codes of the refusals at the end.
TEST(ImporterFiles, ThumbnailsShowTheAskedFrame)
{
    qb::test::TempDir dir;
    const std::string path = file(dir, "clip.mov");
    qbfixture::MovieSpec m;
    m.width = 128;
    m.height = 96;
    ASSERT_TRUE(qbfixture::writeMovie(path, m));

    // The embedded picture: one eighth of the frame, whatever size is asked.
    QBMediaPlayerImage small;
    // The absurd request of 999 × 999 shows that the size is ignored: 128 × 96 gives 16 × 12 all
    // the same.
    ASSERT_EQ(Manager::GetThumbnail(path, 1, 999, 999, Enums::ColorSpaceBGRA, Enums::BitDepth8, &small), 0u);
    unsigned w = 0, h = 0;
    small.GetDimensions(&w, &h);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 12u);
    expectColour(small, 3, 5, 1);

    // Decoded: the smallest resolution that covers the request, delivered at half of it.
    const struct {
        unsigned askW, askH, gotW, gotH;
    } sizes[] = {{128, 96, 64, 48}, {60, 40, 32, 24}, {20, 20, 16, 12}};
    // Traced for the 128 × 96 frame: a request of 60 × 40 is covered by the half resolution, 64 ×
    // 48, and delivered as 32 × 24. For 20 × 20 the eighth, 16 × 12, is too small, so the quarter,
    // 32 × 24, is used and 16 × 12 delivered.
    for (const auto& s : sizes) {
        QBMediaPlayerImage image;
        ASSERT_EQ(Manager::GetThumbnail(path, 2, s.askW, s.askH, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr,
                                        &image),
                  0u);
        image.GetDimensions(&w, &h);
        EXPECT_EQ(w, s.gotW) << s.askW;
        EXPECT_EQ(h, s.gotH) << s.askW;
        expectColour(image, w / 2, h / 2, 2);
    }
    // With the clip's codec user data.
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> user(QBMediaPlayerImporterUserDataQBHD::Create("PRCS\x04\x00\x00\x4C\xFF\x0F\x00\x00", 12));
    QBMediaPlayerImage withUser;
    EXPECT_EQ(Manager::GetThumbnail(path, 0, 128, 96, Enums::ColorSpaceBGRA, Enums::BitDepth8, user.get(), &withUser),
              0u);
    expectColour(withUser, 10, 10, 0);

    // Refusals: frame past the end, another colour space, no image, a missing file.
    QBMediaPlayerImage none;
    // The clip has three frames, so index 3 is the first one past the end.
    EXPECT_EQ(Manager::GetThumbnail(path, 3, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &none), 2u);
    EXPECT_EQ(Manager::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceRGB, Enums::BitDepth16, &none), 2u);
    // With seven arguments this is the embedded picture overload, and the null is the image, not
    // the user data.
    EXPECT_EQ(Manager::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr), 2u);
    // The extension is a known one, so this gets as far as opening the file; that is why it
    // differs from the .mkv name below, which fails on its name.
    EXPECT_EQ(Manager::GetThumbnail(file(dir, "gone.mov"), 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &none), 7u);
    // A name of no kind the readers know: no importer without user data, refused with it.
    EXPECT_EQ(Manager::GetThumbnail(file(dir, "a.mkv"), 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &none), 21u);
    EXPECT_EQ(Manager::GetThumbnail(file(dir, "a.mkv"), 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr,
                                    &none),
              2u);
}

// Uses the codec class directly, without the manager in front, so colour space, bit depth and
// resolution are the caller's to choose and wrong combinations come back as the codec's own codes.
TEST(ImporterFiles, SingleFrameImportDecodesAtTheAskedDepth)
{
    qb::test::TempDir dir;
    const std::string path = file(dir, "clip.mov");
    ASSERT_TRUE(qbfixture::writeMovie(path, qbfixture::MovieSpec{}));
    QBMediaPlayerImage image;
    ASSERT_EQ(Codec::ImportSingleImageImmediate(path, 1, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionFull,
                                                &image, Enums::ImageTypeLeftEye, false),
              0u);
    expectColour(image, 20, 20, 1);

    // White balance asks for half size at 16 bits per channel (RGB, red first).
    QBMediaPlayerImage deep;
    // The deep value is not an ordinary BitDepth enumerator, hence the cast. It is a way of
    // asking: the image that comes back reports BitDepth16, as checked below.
    ASSERT_EQ(Codec::ImportSingleImageImmediate(path, 2, Enums::ColorSpaceRGB, Enums::BitDepth(Codec::kBitDepthDeep),
                                                Enums::ResolutionHalf, &deep, Enums::ImageTypeLeftEye, true),
              0u);
    unsigned w = 0, h = 0, pitch = 0;
    Enums::BitDepth bd = Enums::BitDepthNone;
    deep.GetDimensions(&w, &h);
    deep.GetBitDepth(&bd);
    deep.GetPitch(&pitch);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 24u);
    EXPECT_EQ(bd, Enums::BitDepth16);
    // Pixel (10, 10). The pitch counts bytes, so the row offset has to be added before the cast to
    // 16-bit values; the column offset is added after it, three values to a pixel.
    const auto* px = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(deep.Buffer()) + 10 * pitch) + 10 * 3;
    const auto c = colourOf(2);
    // The shift keeps the top eight bits, comparable with the 8-bit fixture colour. That colour
    // lists blue first, so red is its element 2.
    EXPECT_NEAR(px[0] >> 8, c[2], 6);  // red
    EXPECT_NEAR(px[2] >> 8, c[0], 6);  // blue

    // BGRA is accepted with 8 bits above and RGB with the deep value; BGRA with 16 bits is no pair
    // this call takes.
    EXPECT_EQ(Codec::ImportSingleImageImmediate(path, 0, Enums::ColorSpaceBGRA, Enums::BitDepth16,
                                                Enums::ResolutionFull, &image, Enums::ImageTypeLeftEye, false),
              2u);
    EXPECT_EQ(Codec::ImportSingleImageImmediate(path, 0, Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionNotSet,
                                                &image, Enums::ImageTypeLeftEye, false),
              5u);  // invalid decoder parameters
}

// Separates describing a file from importing it: the manager reports size and frame count for a
// codec it cannot decode, while the codec class refuses the same file.
TEST(ImporterFiles, OtherCodecsAreDescribedButNotImported)
{
    qb::test::TempDir dir;
    const std::string path = file(dir, "other.mov");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 5 -c:v mjpeg '" + path + "'"));
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(Manager::GetFileInfoEx(path, &info), 0u);
    EXPECT_EQ(info.numFrames, 5u);
    EXPECT_EQ(info.width, 64u);
    EXPECT_FALSE(Manager::SupportsFourcc(info.codecFourCC));
    // The description succeeded, so these flags are the only sign that the codec's own details
    // could not be read.
    EXPECT_FALSE(info.numberOfStreamsKnown);
    EXPECT_FALSE(info.videoEncodeFormatKnown);
    EXPECT_EQ(Codec::GetFileInfoEx(path, &info), 5u);
    QBMediaPlayerImage image;
    // The same refusal has two codes: the manager answers 2 in both overloads, the codec class 12.
    EXPECT_EQ(Manager::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &image), 2u);
    EXPECT_EQ(Manager::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr, &image), 2u);
    EXPECT_EQ(Codec::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr, &image), 12u);

    // Missing and unreadable files.
    QBMediaPlayerFileInfoVideo plain;
    // An unlikely number, so that a failing call which clears or partly fills the structure is
    // noticed.
    plain.numFrames = 77;
    EXPECT_EQ(Manager::GetFileInfo(file(dir, "gone.mov"), &plain), 7u);
    EXPECT_EQ(plain.numFrames, 77u);  // left as it was
    const std::string junk = file(dir, "junk.avi");
    ASSERT_TRUE(run("head -c 3000 /dev/urandom > '" + junk + "'"));
    EXPECT_EQ(Manager::GetFileInfo(junk, &plain), 7u);
    // No such file exists, yet the answer is 2 and not 7: the name is judged before the disk is
    // touched.
    EXPECT_EQ(Manager::GetFileInfo(file(dir, "a.mkv"), &plain), 2u);
    QBMediaPlayerFileInfoAudio audio;
    // Only failure is asked for here; the exact code is left open.
    EXPECT_NE(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(file(dir, "gone.mov"), &audio), 0u);
    EXPECT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(path, nullptr), 2u);
}

// Checks the AVI reader on its own and then the thumbnail path above it, which treat an empty
// frame differently: the reader reports it with 27, the thumbnail goes back to the last frame that
// has data.
TEST(ImporterFiles, AviClipsReadAlignedAndStepOverEmptyFrames)
{
    qb::test::TempDir dir;
    qbfixture::AviSpec spec;
    for (unsigned i = 0; i < 2; ++i) spec.samples.push_back(qbfixture::encodeFrame(64, 48, i));
    // Growing the vector appends two samples of zero bytes, the AVI way of saying that the
    // previous picture stays.
    spec.samples.resize(4);  // frames 2 and 3 repeat frame 1
    const std::string path = file(dir, "clip.avi");
    ASSERT_TRUE(qbfixture::writeAvi(path, spec));

    QBMediaPlayerAVIFileReader reader;
    ASSERT_EQ(reader.Open(path), 0u);
    unsigned rate = 0, scale = 0, code = 0, frames = 0;
    ASSERT_EQ(reader.GetVideoFrameRateAndScale(&rate, &scale), 0u);
    EXPECT_EQ(rate, 1001u);  // the header's scale: the engine's frame duration
    EXPECT_EQ(scale, 30000u);
    // Both outputs are required; one null pointer refuses the call.
    EXPECT_EQ(reader.GetVideoFrameRateAndScale(&rate, nullptr), 7u);
    ASSERT_EQ(reader.GetVideoCodecType(&code), 0u);
    EXPECT_EQ(code, Codec::kFourCCAVI);
    ASSERT_EQ(reader.GetVideoNumberOfFrames(&frames), 0u);
    EXPECT_EQ(frames, 4u);
    QBMediaPlayerSampleBuffer sample;
    // The block-aligned read may bring in bytes that precede the sample. DataOffset is their
    // number, and Buffer() already points past them, as the comparison with the original bytes
    // below requires.
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(1, sample), 0u);
    long long n = 0;
    sample.GetByteCount(&n);
    ASSERT_EQ(size_t(n), spec.samples[1].size());
    EXPECT_NE(sample.DataOffset(), 0);  // the chunk does not start on a block
    EXPECT_EQ(std::memcmp(sample.Buffer(), spec.samples[1].data(), size_t(n)), 0);
    EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(3, sample), 27u);
    // Preset to 9 so that the 0 below must have been written by the call.
    unsigned tracks = 9;
    EXPECT_EQ(reader.GetAudioNumberOfTracks(&tracks), 0u);
    EXPECT_EQ(tracks, 0u);

    QBMediaPlayerImage image;
    // Frames 3 and 2 are empty, so the search ends at frame 1, whose colour is expected.
    ASSERT_EQ(Manager::GetThumbnail(path, 3, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, nullptr, &image), 0u);
    expectColour(image, 10, 10, 1);
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(Manager::GetFileInfoEx(path, &info), 0u);
    EXPECT_EQ(info.numberOfStreams, 1u);

    // Without a handler code the bitmap's compression code counts; all frames empty gives 27.
    qbfixture::AviSpec empty;
    empty.handler = 0;
    empty.compression = Codec::kFourCCAVILowerCase;
    empty.samples.resize(3);
    const std::string emptyPath = file(dir, "empty.avi");
    ASSERT_TRUE(qbfixture::writeAvi(emptyPath, empty));
    QBMediaPlayerFileInfoVideo plain;
    ASSERT_EQ(Manager::GetFileInfo(emptyPath, &plain), 0u);
    EXPECT_EQ(plain.codecFourCC, Codec::kFourCCAVILowerCase);
    // Going back from frame 2 finds no frame with data, so the reader's code for an empty sample
    // is passed on.
    EXPECT_EQ(Manager::GetThumbnail(emptyPath, 2, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, &image), 27u);
}

// Writes the same counting samples as 16-bit little-endian and 24-bit big-endian, reads them back
// through the movie reader and checks single values. The third case has a sample rate that is
// refused.
TEST(ImporterAudio, MovieAudioReadsAcrossChunksAndRefusesOtherFormats)
{
    qb::test::TempDir dir;
    struct Case {
        unsigned rate, bits;
        bool big;
        unsigned status;
    } cases[] = {{48000, 16, false, 0}, {44100, 24, true, 0}, {32000, 16, false, 4}};
    for (const auto& c : cases) {
        qbfixture::MovieSpec m;
        m.audioRate = c.rate;
        m.audioBits = c.bits;
        m.audioBigEndian = c.big;
        m.audioFrames = 3000;
        // The rate is part of the name, so the three cases do not overwrite each other's file.
        const std::string path = file(dir, "sound" + std::to_string(c.rate) + ".mov");
        ASSERT_TRUE(qbfixture::writeMovie(path, m));
        QBMediaPlayerMOVFileReader reader;
        ASSERT_EQ(reader.Open(path), 0u);
        QBMediaPlayerAudioChunk chunk;
        // Opening works even for the refused 32000 Hz movie; the refusal with 4 comes only when
        // audio is read.
        ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 100, 2000, chunk), c.status) << c.rate;
        if (c.status) continue;
        unsigned frames = 0;
        chunk.GetNumFrames(&frames);
        EXPECT_EQ(frames, 2000u);
        // Sample k of channel ch holds k * 2 + ch; 24-bit samples sit in 32-bit containers.
        const auto* b = static_cast<const uint8_t*>(chunk.Buffer());
        // Reading starts at file frame 100, so 923 and 924 are file frames 1023 and 1024, either
        // side of a 1024-frame boundary; 0 and 1999 are the ends of the request.
        for (unsigned k : {0u, 923u, 924u, 1999u}) {
            // The second channel is checked. For k = 924 the value is (100 + 924) * 2 + 1 = 2049,
            // which needs two bytes and so exposes a wrong byte order.
            const unsigned v = (100 + k) * 2 + 1;
            uint32_t got = 0;
            if (c.bits == 16) {
                // Two channels of two bytes, so frame k's second channel starts at byte (k * 2 +
                // 1) * 2, low byte first as in the file.
                got = uint32_t(b[(k * 2 + 1) * 2]) | uint32_t(b[(k * 2 + 1) * 2 + 1]) << 8;
            } else {
                const uint8_t* s = b + (k * 2 + 1) * 4;
                // Big-endian data keeps its order in the container: the extra byte comes first and
                // the value follows, highest byte first. The largest value checked is 4199, so the
                // extra byte is 0.
                got = uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
                EXPECT_EQ(s[0], 0);
            }
            EXPECT_EQ(got, v) << "frame " << k;
        }
        // Past the end: the frames that exist are kept and counted.
        QBMediaPlayerAudioChunk tail;
        // Frames 2500 to 2999 exist, 500 of the 1000 asked. The status is an error although the
        // chunk holds usable data, so a caller has to look at the frame count as well.
        EXPECT_EQ(reader.ReadAudioFramesAtFrameIndex(0, 2500, 1000, tail), 7u);
        tail.GetNumFrames(&frames);
        EXPECT_EQ(frames, 500u);
        unsigned format = 0;
        // A null output is accepted here, unlike in the video frame rate call, where it is
        // refused.
        EXPECT_EQ(reader.GetAudioDataFormat(0, nullptr), 0u);
        EXPECT_EQ(reader.GetAudioDataFormat(0, &format), 0u);
        EXPECT_EQ(format, c.big ? 0x74776F73u : 0x736F7774u);  // 'twos', 'sowt'

        QBMediaPlayerFileInfoAudio info;
        ASSERT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(path, &info), 0u);
        ASSERT_EQ(info.tracks.size(), 1u);
        EXPECT_EQ(info.tracks[0].sampleRate, c.rate);
        // The duration is counted in audio frames, not in seconds.
        EXPECT_EQ(info.tracks[0].duration, 3000u);
    }
}

TEST(ImporterAudio, AudioFilesAreDescribedByThePlatformMovieServices)
{
    qb::test::TempDir dir;
    const std::string wav = file(dir, "tone.wav");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le '" +
                    wav + "'"));
    QBMediaPlayerFileInfoAudio info;
    ASSERT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(wav, &info), 0u);
    ASSERT_EQ(info.tracks.size(), 1u);
    EXPECT_EQ(info.tracks[0].sampleRate, 44100u);
    // Two seconds at 44100 frames each; the two channels do not double the count.
    EXPECT_EQ(info.tracks[0].duration, 88200u);
    EXPECT_EQ(info.tracks[0].dataFormat, 0x6C70636Du);  // extracted as 'lpcm'

    // A codec movie without sound has no tracks, and that is an answer.
    const std::string silent = file(dir, "silent.mov");
    ASSERT_TRUE(qbfixture::writeMovie(silent, qbfixture::MovieSpec{}));
    // Reuses the info that still holds the track of the sound file, so the empty list also shows
    // that the call clears old tracks.
    ASSERT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(silent, &info), 0u);
    EXPECT_TRUE(info.tracks.empty());
}

// Each name with a protocol is paired with a missing plain name, and both must give the same
// status. Comparing the two avoids fixing the number itself.
TEST(ImporterAudio, NamesWithAProtocolAreNeverOpened)
{
    qb::test::TempDir dir;
    const std::string wav = file(dir, "tone.wav");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=1 -c:a pcm_s16le '" + wav + "'"));
    // Kept open during the loop, so that the pipe: and fd: names refer to a descriptor from which
    // the sound really could be read.
    const int fd = ::open(wav.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Each would reach the sound file (or the network) through the demuxer library's protocols;
    // each must answer as a missing file of the same kind of name does.
    const struct {
        std::string name, missing;
    } cases[] = {
        {"file:" + wav, file(dir, "missing.wav")},
        {"pipe:" + std::to_string(fd), "missing"},
        {"fd:" + std::to_string(fd), "missing"},
        {"subfile,,start,0,end,0,,:" + wav, file(dir, "missing.wav")},
        {"http://127.0.0.1:9/x.mov", file(dir, "missing.mov")},
    };
    for (const auto& c : cases) {
        QBMediaPlayerFileInfoAudio info, none;
        const unsigned missing = QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(c.missing, &none);
        // If the missing file counted as a success, the comparison below would prove nothing.
        ASSERT_NE(missing, 0u);
        EXPECT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(c.name, &info), missing) << c.name;
        EXPECT_TRUE(info.tracks.empty()) << c.name;
    }
    ::close(fd);
    // A plain name with a colon in it is still a file.
    const std::string colon = file(dir, "take:1.wav");
    ASSERT_TRUE(run("cp '" + wav + "' '" + colon + "'"));
    QBMediaPlayerFileInfoAudio info;
    EXPECT_EQ(QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(colon, &info), 0u);
    EXPECT_EQ(info.tracks.size(), 1u);
}

// Requires two things of a file that cannot be parsed: a status other than 0, and nothing written
// to standard error by the libraries underneath.
TEST(ImporterAudio, DamagedFilesAreReportedQuietly)
{
    qb::test::TempDir dir;
    const std::string damaged = file(dir, "damaged.mov");
    {
        std::FILE* f = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The literal is split after \x20 because the f of ftyp is a hexadecimal digit and would
        // otherwise be read as part of the escape. The bytes contain no moov atom, so there are no
        // tracks to describe.
        const char bytes[] = "\0\0\0\x20" "ftypqt  \0\0\0\0qt  \0\0\0\0\0\0\0\0\0\0\0\x10mdatgarbage";
        // The literal contains zero bytes, so its length comes from sizeof, less the terminating
        // zero.
        std::fwrite(bytes, 1, sizeof bytes - 1, f);
        std::fclose(f);
    }
    QBMediaPlayerFileInfoAudio info;
    // Capturing starts right before the call and ends with GetCapturedStderr, so only what the
    // call prints is collected.
    testing::internal::CaptureStderr();
    const unsigned status = QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(damaged, &info);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0u);
    EXPECT_EQ(printed, "");
}

// ---- Decoder wrapper ----

TEST(ImporterDecoder, ParametersFollowTheFormatTableAndTheResolution)
{
    // 72 × 40 divides by eight without a remainder, so each expected size is exact: 36 × 20 for
    // half, 9 × 5 for an eighth.
    std::vector<uint8_t> bytes = qbfixture::encodeFrame(72, 40, 0);
    QBMediaPlayerSampleBuffer sample;
    ASSERT_EQ(sample.Alloc((long long)bytes.size(), bytes.data()), 0u);
    // The alpha column follows the colour space: 1 for BGRA, 0 for RGB. Colour space and depth
    // have to be valid as a pair, since RGB is good with 16 bits but not with 8.
    const struct {
        Enums::ColorSpace cs;
        Enums::BitDepth bd;
        Enums::Resolution res;
        bool valid;
        unsigned width, height, alpha;
    } cases[] = {
        {Enums::ColorSpaceRGB, Enums::BitDepth16, Enums::ResolutionFull, true, 72, 40, 0},
        {Enums::ColorSpaceBGRA, Enums::BitDepth13, Enums::ResolutionHalf, true, 36, 20, 1},
        {Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::ResolutionEighth, true, 9, 5, 1},
        {Enums::ColorSpaceRGB, Enums::BitDepth8, Enums::ResolutionFull, false, 0, 0, 0},
        {Enums::ColorSpaceBGR, Enums::BitDepth16, Enums::ResolutionFull, false, 0, 0, 0},
        {Enums::ColorSpaceBGRA, Enums::BitDepth8, Enums::Resolution(5), false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No size is passed in: width and height come from the sample's own header, reduced by the
        // resolution.
        QBMediaPlayerImporterQBHDDecoderParameters p(&sample, c.cs, c.bd, c.res, Enums::ImageTypeLeftEye, false, false);
        EXPECT_EQ(p.IsValid(), c.valid) << c.cs << "/" << c.bd;
        // The result fields are only compared for valid parameters.
        if (!c.valid) continue;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.alphaChannels, c.alpha);
    }
}

// Takes one decoder through its states in order: unopened, open, refused second Init, decoding
// with and without user data, bad input, closed, and open again. The steps depend on each other,
// so their order matters.
TEST(ImporterDecoder, DecoderOpensOnceDecodesAndTakesThePixelRatio)
{
    // The ratio is packed as 4 in the upper half and 3 in the lower, which gives the horizontal
    // factor 4 / 3 and leaves the vertical one at 1.
    std::vector<uint8_t> bytes = qbfixture::encodeFrame(64, 48, 3, {{"PIXR", 2, qbfixture::word(4u << 16 | 3u)}});
    QBMediaPlayerSampleBuffer sample;
    ASSERT_EQ(sample.Alloc((long long)bytes.size(), bytes.data()), 0u);
    QBMediaPlayerImporterQBHDDecoderParameters p(&sample, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                 Enums::ResolutionFull, Enums::ImageTypeLeftEye, false, false);
    ASSERT_TRUE(p.IsValid());
    QBMediaPlayerImporterQBHDDecoder d;
    QBMediaPlayerImage image;
    EXPECT_EQ(d.Decode(&sample, &image), 1u);  // not open
    ASSERT_EQ(d.Init(&sample, p), 0u);
    EXPECT_EQ(d.Init(&sample, p), 8u);
    // Comparing a decoder with parameters tells whether it was opened with them; the refused
    // second Init has not disturbed that.
    EXPECT_TRUE(d == p);
    ASSERT_EQ(d.Decode(&sample, &image), 0u);
    double sx = 0, sy = 0;
    image.GetScalingFactors(&sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(sy, 1.0);
    expectColour(image, 30, 30, 3);

    // A sample carrying the clip's user data switches the metadata; one without switches back.
    sample.SetImporterUserData(QBMediaPlayerImporterUserDataQBHD::Create("CACT\x04\x00\x00\x4C\x01\x00\x00\x00", 12));
    ASSERT_EQ(d.Decode(&sample, &image), 0u);
    EXPECT_TRUE(d.UserDataActive());
    sample.SetImporterUserData(nullptr);
    ASSERT_EQ(d.Decode(&sample, &image), 0u);
    EXPECT_FALSE(d.UserDataActive());

    // Garbage decodes to black with 5; Close makes the object ready for another Init.
    std::vector<uint8_t> garbage(bytes.size(), 0x5A);
    QBMediaPlayerSampleBuffer bad;
    ASSERT_EQ(bad.Alloc((long long)garbage.size(), garbage.data()), 0u);
    // A failed decode leaves the decoder open, which is why Close comes before the next Init.
    EXPECT_EQ(d.Decode(&bad, &image), 5u);
    EXPECT_EQ(d.Close(), 0u);
    // A failed Init leaves the decoder closed, so the following Init works without another Close.
    EXPECT_EQ(d.Init(&bad, p), 5u);
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.Init(&sample, p), 0u);
}

// Works below the wrapper, on a raw decoder handle and on tuple bytes in memory. The first part
// pins which image types may come with user data, the second how a tuple is found.
TEST(ImporterDecoder, MetadataActivationRulesAndTupleSearch)
{
    std::vector<uint8_t> bytes = qbfixture::encodeFrame(32, 16, 0);
    QBMediaPlayerSampleBuffer sample;
    ASSERT_EQ(sample.Alloc((long long)bytes.size(), bytes.data()), 0u);
    QBHD_Decoder* decoder = nullptr;
    ASSERT_EQ(QBHD_OpenDecoder(&decoder, nullptr), 0);
    // Two tuples of four tag bytes, a size byte, two zero bytes, a type byte and the payload. The
    // first payload has five bytes and is padded to eight so that the next tag starts on a
    // multiple of four.
    const char user[] = "ABCD\x05\x00\x00\x01xxxxx\x00\x00\x00PRCS\x04\x00\x00\x02\xFF\x0F\x00\x00";
    const uint32_t size = sizeof user - 1;
    EXPECT_EQ(Codec::InitDecoder(decoder, &sample, Enums::ImageTypeNone, nullptr, 0, false), 2u);
    // An image type outside the known ones is refused only together with user data; without it,
    // the next call shows, the same type passes.
    EXPECT_EQ(Codec::InitDecoder(decoder, &sample, Enums::ImageTypes(32), user, size, false), 2u);
    EXPECT_EQ(Codec::InitDecoder(decoder, &sample, Enums::ImageTypes(32), nullptr, 0, false), 0u);
    EXPECT_EQ(Codec::InitDecoder(decoder, &sample, Enums::ImageTypeStill, user, size, true), 0u);
    EXPECT_EQ(Codec::InitDecoder(nullptr, &sample, Enums::ImageTypeLeftEye, nullptr, 0, false), 6u);
    // The handle is closed by hand, so the checks since it was opened do not stop the test on
    // failure.
    QBHD_CloseDecoder(decoder);

    // The second tuple is found past the first one's padded five-byte payload.
    int found = 0;
    uint8_t type = 0;
    const uint32_t* p = QBMediaPlayerImporterQBHDDecoder::MetadataFind(user, size, qbfixture::tagOf("PRCS"), &found, &type);
    ASSERT_NE(p, nullptr);
    // First tuple 8 + 5 + 3 = 16 bytes, then 8 for the second tag with its size and type: the
    // payload starts at 24.
    EXPECT_EQ(reinterpret_cast<const char*>(p) - user, 24);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(QBMediaPlayerImporterQBHDDecoder::MetadataFind(user, size, qbfixture::tagOf("NONE"), &found, &type), nullptr);
    // A tuple claiming more bytes than the stream holds is not answered.
    EXPECT_EQ(QBMediaPlayerImporterQBHDDecoder::MetadataFind(user, 20, qbfixture::tagOf("PRCS"), &found, &type), nullptr);
}

}  // namespace

namespace {

// Returns an empty vector if the file cannot be opened, so a caller has to check the size before
// using the data.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

TEST(ImporterAudio, AviAudioEqualsWhatFfmpegDecodes)
{
    qb::test::TempDir dir;
    // 24-bit samples take three bytes in the file and four in the chunk: the same value,
    // sign-extended.
    for (const unsigned bytes : {2u, 3u}) {
        const std::string bits = std::to_string(bytes * 8);
        const std::string avi = file(dir, "sound" + bits + ".avi"), pcm = file(dir, "sound" + bits + ".raw");
        ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                        "sine=frequency=300:sample_rate=48000 -t 2 -ac 2 -c:v mjpeg -c:a pcm_s" + bits + "le '" +
                        avi + "'"));
        // A second ffmpeg run decodes the finished AVI to bare samples, which serve as the
        // reference for the reader.
        ASSERT_TRUE(run("ffmpeg -v error -y -i '" + avi + "' -map 0:a -f s" + bits + "le '" + pcm + "'"));
        const std::vector<uint8_t> expected = readAll(pcm);
        // The later of the two reads ends at frame 1000 + 2000 = 3000, so this many bytes keep the
        // comparison loop inside the vector.
        ASSERT_GE(expected.size(), 3000u * 2 * bytes);
        const unsigned container = bytes == 3 ? 4 : bytes;

        QBMediaPlayerAVIFileReaderWithCounter reader;
        EXPECT_EQ(reader.counter, 0u);
        ASSERT_EQ(reader.Open(avi), 0u);
        unsigned tracks = 0, rate = 0, frameSize = 0, format = 0;
        QBMediaPlayerFilePropertyAccesserAudible::AudioEndian endian{};
        ASSERT_EQ(reader.GetAudioNumberOfTracks(&tracks), 0u);
        EXPECT_EQ(tracks, 1u);
        ASSERT_EQ(reader.GetAudioSampleRate(0, &rate), 0u);
        EXPECT_EQ(rate, 48000u);
        ASSERT_EQ(reader.GetAudioFrameSize(0, &frameSize), 0u);
        // This is the frame size in the file, 4 or 6 bytes; a 24-bit frame takes 8 in the chunk.
        EXPECT_EQ(frameSize, 2 * bytes);
        reader.GetAudioDataFormat(0, &format);
        EXPECT_EQ(format, bytes == 2 ? 1u : 0xFFFEu);  // the wave format tag of PCM, extensible past 16 bits
        reader.GetAudioEndian(0, &endian);
        EXPECT_EQ(endian, QBMediaPlayerFilePropertyAccesserAudible::AudioEndianLittle);
        // Reads from the middle and back at the start again: the stream's position is not assumed.
        for (long long first : {1000LL, 0LL}) {
            QBMediaPlayerAudioChunk chunk;
            ASSERT_EQ(reader.ReadAudioFramesAtFrameIndex(0, first, 2000, chunk), 0u) << bits;
            unsigned frames = 0;
            chunk.GetNumFrames(&frames);
            EXPECT_EQ(frames, 2000u);
            const auto* got = static_cast<const uint8_t*>(chunk.Buffer());
            // Differences are counted and checked once, so a fault gives one message instead of
            // thousands.
            unsigned wrong = 0;
            for (std::size_t k = 0; k < 2000 * 2; ++k) {
                // Two samples to a frame: for 24 bits starting at frame 1000, the first one lies
                // at (1000 * 2 + 0) * 3 = 6000.
                const uint8_t* want = expected.data() + (std::size_t(first) * 2 + k) * bytes;
                const uint8_t* have = got + k * container;
                if (std::memcmp(have, want, bytes) != 0) ++wrong;
                // Little-endian data puts the sign byte last: 0xFF if the top bit of the highest
                // file byte is set, else 0. With 16 bits the container is no larger, so the byte
                // is not read.
                if (container > bytes && have[3] != ((want[2] & 0x80) ? 0xFF : 0x00)) ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << bits << " bits from " << first;
        }
    }
}

TEST(ImporterFiles, MovieReaderReadsWholeSamplesOfOneFile)
{
    qb::test::TempDir dir;
    const std::string path = file(dir, "clip.mov");
    ASSERT_TRUE(qbfixture::writeMovie(path, qbfixture::MovieSpec{}));
    QBMediaPlayerMOVFileReaderWithCounter reader;
    ASSERT_EQ(reader.Open(path), 0u);
    // Even the path that is already open is refused.
    EXPECT_EQ(reader.Open(path), 7u);  // one file a reader
    QBMediaPlayerSampleBuffer extension;
    EXPECT_EQ(reader.GetImageDescriptionExtension(0x6E6F6E65u /* 'none' */, extension), 12u);
    QBMediaPlayerSampleBuffer sample;
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(2, sample), 0u);
    // Encoding the same frame again must give the bytes stored in the movie, so the encoder has to
    // be deterministic for this check.
    const std::vector<uint8_t> expected = qbfixture::encodeFrame(64, 48, 2);
    long long n = 0;
    sample.GetByteCount(&n);
    ASSERT_EQ(size_t(n), expected.size());
    EXPECT_EQ(std::memcmp(sample.Buffer(), expected.data(), expected.size()), 0);
    EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(3, sample), 7u);
    EXPECT_TRUE(reader.IsOpenedFile(path));
    EXPECT_EQ(reader.Close(), 0u);
    EXPECT_EQ(reader.ReadVideoSampleAtSampleIndex(0, sample), 7u);
}

// Samples of very different sizes read into one buffer, which keeps its block while that is
// large enough: each read delivers exactly its own sample's bytes, whether the kept block is
// larger or smaller than the sample and wherever in a file block the sample starts. A size
// table that points past the file is refused before the buffer is sized for it.
TEST(ImporterFiles, MovieSamplesOfAnySizeReadIntoOneKeptBuffer)
{
    using namespace QuorbeamQuickTime64Atom;
    qb::test::TempDir dir;
    const std::string path = file(dir, "sizes.mov");
    // Sizes below, just above and far above a 512-byte block, with small ones next to large ones
    // so that the kept buffer is both too small and far too large in turn.
    const std::vector<size_t> sizes = {700, 40000, 5, 513, 90001, 1, 4096};
    std::vector<std::vector<uint8_t>> samples;
    {
        BasicQuickTimeWriter<SyncFileWriter> writer;
        ASSERT_EQ(writer.Create(path.c_str()), 0);
        ASSERT_EQ(writer.PrepareWriterForVideo(64, 48, 1, 25, 1, 1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Q"), 0);
        writer.defaultVideoSampleDuration = 1;
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::vector<uint8_t> bytes(sizes[i]);
            // k * 7 repeats after 256 bytes, so alone it would hide a read shifted by whole
            // blocks; k >> 9 changes every 512 bytes and reveals it. The i * 31 term tells the
            // samples apart.
            for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 7 + i * 31 + (k >> 9));
            QuickTimeMediaSampleBuffer buffer;
            ASSERT_EQ(buffer.Alloc(bytes.size(), bytes.data()), 0);
            ASSERT_EQ(writer.WriteVideoSample(buffer, 0), 0);
            samples.push_back(std::move(bytes));
        }
        // The movie is closed, and the writer gone, before the reader opens the file.
        ASSERT_EQ(writer.Close(), 0);
    }
    QBMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(path), 0u);
    QBMediaPlayerSampleBuffer sample;
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    order.insert(order.end(), order.rbegin(), order.rend());
    for (size_t i : order) {
        ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(i, sample), 0u) << i;
        long long n = 0;
        sample.GetByteCount(&n);
        ASSERT_EQ(size_t(n), samples[i].size()) << i;
        EXPECT_EQ(std::memcmp(sample.Buffer(), samples[i].data(), samples[i].size()), 0) << i;
    }
    reader.Close();

    // The size table's entry of sample 2 made larger than the file.
    std::vector<uint8_t> bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // An int, because EOF has to stay distinct from the byte 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    const std::string stsz = "stsz";
    const auto at = std::search(bytes.begin(), bytes.end(), stsz.begin(), stsz.end());
    ASSERT_NE(at, bytes.end());
    // From the found type name: 4 bytes of name, 4 of version and flags, 4 of common sample size,
    // 4 of entry count, then entries 0 and 1 of 4 bytes each, so entry 2 starts 24 bytes on.
    const size_t entry = size_t(at - bytes.begin()) + 4 + 4 + 4 + 4 + 2 * 4;
    // Atoms store numbers with the highest byte first, so the bytes written are 7F, FF, FF, F0: a
    // size of nearly 2 GiB.
    for (int k = 0; k < 4; ++k) bytes[entry + size_t(k)] = uint8_t(0x7FFFFFF0u >> (24 - 8 * k));
    const std::string damaged = file(dir, "damaged.mov");
    {
        FILE* f = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    QBMediaPlayerMOVFileReader hostile;
    // Opening succeeds, as the size is not held against the file until that sample is read.
    ASSERT_EQ(hostile.Open(damaged), 0u);
    QBMediaPlayerSampleBuffer kept;
    // Sample 1 has its own intact entry and still reads; it also gives the buffer a block before
    // the refused read.
    ASSERT_EQ(hostile.ReadVideoSampleAtSampleIndex(1, kept), 0u);
    EXPECT_EQ(hostile.ReadVideoSampleAtSampleIndex(2, kept), 7u);
    // About 40000 bytes were needed for sample 1, so a buffer under 1 MiB shows that the claimed
    // size was not allocated.
    EXPECT_LT(kept.BufferSize(), 1 << 20);
}

}  // namespace
