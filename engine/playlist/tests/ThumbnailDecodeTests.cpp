// The timeline's visualization assets decode clip thumbnails without holding the playlist's
// track lock. The codec library's decode call is replaced here by one that runs a check first,
// so these tests run in an executable of their own.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualizationAsset.h"
#include "engine/render/tests/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>

namespace {
std::function<void()> duringDecode;
int decodes = 0;
}  // namespace

extern "C" QBHD_Error QBHD_DecodeSample(QBHD_Decoder* decoder, const void* sample, size_t size, void* output,
                                        int pitch)
{
    using Decode = QBHD_Error (*)(QBHD_Decoder*, const void*, size_t, void*, int);
    static const auto real = reinterpret_cast<Decode>(dlsym(RTLD_NEXT, "QBHD_DecodeSample"));
    ++decodes;
    if (duringDecode) duringDecode();
    return real(decoder, sample, size, output, pitch);
}

namespace {

using Enums = QBMediaPlayerEnums;
using Asset = QBMediaPlayerPlayListEntryVisualizationAsset;

class TestPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
    bool VisualTracksUnlocked()
    {
        if (!visualTracksMapLock_.try_lock()) return false;
        visualTracksMapLock_.unlock();
        return true;
    }
};

struct Timeline {
    qb::test::TempDir dir{"qbthumbs"};
    std::string clip = (dir.path / "clip.mov").string();
    TestPlayList p;
    Timeline()
    {
        qbfixture::MovieSpec m;
        m.frames = 3;
        EXPECT_TRUE(qbfixture::writeMovie(clip, m));
        EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 1, 25, 48000, 1.0), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(QBMediaPlayerPlayListEntryVisualVideo::Create(clip));
        EXPECT_NE(v, nullptr);
        if (v) EXPECT_EQ(p.SetPlayListEntryVisual(v.get(), 0, 0, true, nullptr), 0u);
    }
    unsigned Ask(Asset* asset)
    {
        return p.GetVisualizationAssetVisual(0, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, true, asset);
    }
};

TEST(TimelineThumbnails, DecodeRunsWithTheTrackLockReleasedAndIsCached)
{
    Timeline t;
    bool unlocked = false;
    decodes = 0;
    duringDecode = [&] { unlocked = t.p.VisualTracksUnlocked(); };
    Asset asset;
    ASSERT_EQ(t.Ask(&asset), 0u);
    duringDecode = nullptr;
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(unlocked);
    ASSERT_NE(asset.thumbnail, nullptr);
    unsigned width = 0, height = 0;
    asset.thumbnail->GetDimensions(&width, &height);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    // Handed back, the picture is the entry's again: the next asset needs no decode.
    ASSERT_EQ(t.p.ReleaseVisualizationAsset(&asset), 0u);
    Asset again;
    ASSERT_EQ(t.Ask(&again), 0u);
    EXPECT_EQ(decodes, 1);
    EXPECT_NE(again.thumbnail, nullptr);
    t.p.ReleaseVisualizationAsset(&again);
}

TEST(TimelineThumbnails, AnEntryRemovedDuringTheDecodeGetsNoPicture)
{
    Timeline t;
    duringDecode = [&] {
        // Only possible when the decode holds no track lock; otherwise the check above fails.
        if (t.p.VisualTracksUnlocked()) EXPECT_EQ(t.p.RemovePlayListEntryVisual(0, 0, true), 0u);
    };
    Asset asset;
    ASSERT_EQ(t.Ask(&asset), 0u);
    duringDecode = nullptr;
    EXPECT_EQ(asset.thumbnail, nullptr);
    unsigned count = 0;
    if (t.p.GetNumberOfEntriesInPlayListTrackVisual(0, &count) == 0) EXPECT_EQ(count, 0u);
    EXPECT_EQ(t.p.ReleaseVisualizationAsset(&asset), 0u);
}

}  // namespace
