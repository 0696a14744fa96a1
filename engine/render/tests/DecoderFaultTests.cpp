// The decoder object when the codec library refuses a call part way through a decode. The
// library's metadata opener is replaced here by one that can be told to fail; every other
// call reaches the library.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/render/QBMediaPlayerImporterQBHD.h"
#include "engine/render/tests/MovieFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<int> failMetadataOpens{0};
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

}  // namespace
