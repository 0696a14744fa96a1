// The decoder object when the codec library refuses a call part way through a decode, and how
// often the single-shot services open a library decoder. The library's metadata and decoder
// openers are replaced here by ones that can be told to fail or that count; every other call
// reaches the library.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<int> failMetadataOpens{0};
std::atomic<int> decoderOpens{0};
}  // namespace

extern "C" QBHD_Error QBHD_OpenDecoder(QBHD_Decoder** decoder, const void* allocator)
{
    using Open = QBHD_Error (*)(QBHD_Decoder**, const void*);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "QBHD_OpenDecoder"));
    ++decoderOpens;
    return real(decoder, allocator);
}

extern "C" QBHD_Error QBHD_OpenMetadata(QBHD_Metadata** metadata)
{
    using Open = QBHD_Error (*)(QBHD_Metadata**);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "QBHD_OpenMetadata"));
    if (failMetadataOpens > 0) {
        --failMetadataOpens;
        return QBHD_ERR_OUT_OF_MEMORY;
    }
    return real(metadata);
}

namespace {

using Enums = QBMediaPlayerEnums;

TEST(ImporterDecoderFaults, AFailedMetadataSwitchLeavesTheDecoderUsable)
{
    std::vector<uint8_t> bytes = qbfixture::encodeFrame(64, 48, 1);
    QBMediaPlayerSampleBuffer sample;
    ASSERT_EQ(sample.Alloc((long long)bytes.size(), bytes.data()), 0u);
    QBMediaPlayerImporterQBHDDecoderParameters p(&sample, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                 Enums::ResolutionFull, Enums::ImageTypeLeftEye, false, false);
    ASSERT_TRUE(p.IsValid());
    QBMediaPlayerImporterQBHDDecoder d;
    ASSERT_EQ(d.Init(&sample, p), 0u);
    QBMediaPlayerImage image;

    // The clip's user data makes the decode switch metadata; that switch fails once.
    sample.SetImporterUserData(QBMediaPlayerImporterUserDataQBHD::Create("CACT\x04\x00\x00\x4C\x01\x00\x00\x00", 12));
    failMetadataOpens = 1;
    EXPECT_EQ(d.Decode(&sample, &image), 5u);
    EXPECT_EQ(failMetadataOpens, 0);
    EXPECT_EQ(d.Decode(&sample, &image), 0u);
    EXPECT_TRUE(d.UserDataActive());
    sample.SetImporterUserData(nullptr);
    EXPECT_EQ(d.Decode(&sample, &image), 0u);
    EXPECT_FALSE(d.UserDataActive());
    EXPECT_EQ(d.Close(), 0u);
    EXPECT_EQ(d.Init(&sample, p), 0u);
}

// The stream count and the encode format come from one decoder opened for the first sample.
TEST(ImporterDecoderFaults, FileDescriptionOpensOneDecoder)
{
    qb::test::TempDir dir;
    const std::string path = (dir.path / "clip.mov").string();
    ASSERT_TRUE(qbfixture::writeMovie(path, qbfixture::MovieSpec{}));
    QBMediaPlayerFileInfoVideoEx info;
    decoderOpens = 0;
    ASSERT_EQ(QBMediaPlayerImporterManagerStatics::GetFileInfoEx(path, &info), 0u);
    EXPECT_EQ(decoderOpens, 1);
    EXPECT_TRUE(info.numberOfStreamsKnown);
    EXPECT_EQ(info.numberOfStreams, 1u);
    EXPECT_TRUE(info.videoEncodeFormatKnown);
    EXPECT_NE(info.videoEncodeFormat, unsigned(QBMediaPlayerEnums::VideoEncodeFormatNone));
}

}  // namespace
