// The timeline's visualization assets decode clip thumbnails without holding the playlist's
// track lock. The codec library's decode call is replaced here by one that runs a check first
// (and can hold the decode open while another thread works), so these tests run in an
// executable of their own.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualizationAsset.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {
std::function<void()> duringDecode;
bool failDecode = false;  // the decode runs its check and then fails, as a damaged sample does
int decodes = 0;
}  // namespace

extern "C" QBHD_Error QBHD_DecodeSample(QBHD_Decoder* decoder, const void* sample, size_t size, void* output,
                                        int pitch)
{
    using Decode = QBHD_Error (*)(QBHD_Decoder*, const void*, size_t, void*, int);
    static const auto real = reinterpret_cast<Decode>(dlsym(RTLD_NEXT, "QBHD_DecodeSample"));
    ++decodes;
    const bool fail = failDecode;
    failDecode = false;
    if (auto check = std::exchange(duringDecode, nullptr)) check();
    if (fail) return QBHD_ERR_BAD_SAMPLE;
    return real(decoder, sample, size, output, pitch);
}

namespace {

using Enums = QBMediaPlayerEnums;
using Asset = QBMediaPlayerPlayListEntryVisualizationAsset;
using Video = QBMediaPlayerPlayListEntryVisualVideo;

class TestPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
    bool VisualTracksUnlocked()
    {
        if (!visualTracksMapLock_.try_lock()) return false;
        visualTracksMapLock_.unlock();
        return true;
    }
    // Whether Clear or the destructor is held up by a decode; asked without a member call, which
    // is not allowed once the destructor has left this class.
    std::function<bool()> WaitForDecodesSeen()
    {
        return [lock = &decodesLock_, waiters = &decodeWaiters_] {
            std::lock_guard<std::mutex> l(*lock);
            return *waiters > 0;
        };
    }
};

// `clips` clips of three frames end to end on visual track 0.
struct Timeline {
    qb::test::TempDir dir{"qbthumbs"};
    std::unique_ptr<TestPlayList> p = std::make_unique<TestPlayList>();
    explicit Timeline(unsigned clips = 1)
    {
        EXPECT_EQ(QBMediaPlayerPlayList::Init(p.get(), 1920, 1080, 1, 25, 48000, 1.0), 0u);
        for (unsigned k = 0; k < clips; ++k) {
            std::unique_ptr<Video> v(Video::Create(Clip("clip" + std::to_string(k) + ".mov")));
            EXPECT_NE(v, nullptr);
            if (v) {
                EXPECT_EQ(p->SetPlayListEntryVisual(v.get(), 0, k, true, nullptr), 0u);
            }
        }
    }
    std::string Clip(const std::string& name)
    {
        const std::string path = (dir.path / name).string();
        qbfixture::MovieSpec m;
        m.frames = 3;
        EXPECT_TRUE(qbfixture::writeMovie(path, m));
        return path;
    }
    unsigned Ask(Asset* asset, unsigned index = 0)
    {
        return p->GetVisualizationAssetVisual(0, index, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, true,
                                              asset);
    }
};

TEST(TimelineThumbnails, DecodeRunsWithTheTrackLockReleasedAndIsCached)
{
    Timeline t;
    bool unlocked = false;
    decodes = 0;
    duringDecode = [&] { unlocked = t.p->VisualTracksUnlocked(); };
    Asset asset;
    ASSERT_EQ(t.Ask(&asset), 0u);
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(unlocked);
    ASSERT_NE(asset.thumbnail, nullptr);
    unsigned width = 0, height = 0;
    asset.thumbnail->GetDimensions(&width, &height);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    // Handed back, the picture is the entry's again: the next asset needs no decode.
    ASSERT_EQ(t.p->ReleaseVisualizationAsset(&asset), 0u);
    Asset again;
    ASSERT_EQ(t.Ask(&again), 0u);
    EXPECT_EQ(decodes, 1);
    EXPECT_NE(again.thumbnail, nullptr);
    t.p->ReleaseVisualizationAsset(&again);
}

// Handed back after the entries moved or went: a moved entry still takes its picture back, a
// removed one is not touched.
TEST(TimelineThumbnails, HandedBackAfterTheTrackChanged)
{
    for (const unsigned removed : {0u, 1u}) {
        SCOPED_TRACE(removed);
        Timeline t(2);
        decodes = 0;
        Asset asset;
        ASSERT_EQ(t.Ask(&asset, 1), 0u);
        ASSERT_EQ(decodes, 1);
        ASSERT_EQ(t.p->RemovePlayListEntryVisual(0, removed, true), 0u);
        EXPECT_EQ(t.p->ReleaseVisualizationAsset(&asset), 0u);
        EXPECT_EQ(asset.thumbnail, nullptr);
        Asset again;
        ASSERT_EQ(t.Ask(&again, 0), 0u);
        // The remaining clip: the moved one has its picture, the first one was never decoded.
        EXPECT_EQ(decodes, removed == 0 ? 1 : 2);
        t.p->ReleaseVisualizationAsset(&again);
    }
}

// Entries removed while the second clip decodes: the asset names no entry that is gone.
TEST(TimelineThumbnails, RemovalDuringTheDecodeLeavesNoDanglingEntry)
{
    struct Case {
        unsigned removed;  // 1: the entry asked for, 0: the one before it
        unsigned status;
        bool picture;
    };
    for (const Case c : {Case{1, 5, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.removed);
        Timeline t(2);
        duringDecode = [&] {
            // Only possible when the decode holds no track lock; otherwise the check above fails.
            if (t.p->VisualTracksUnlocked()) {
                EXPECT_EQ(t.p->RemovePlayListEntryVisual(0, c.removed, true), 0u);
            }
        };
        Asset asset;
        EXPECT_EQ(t.Ask(&asset, 1), c.status);
        EXPECT_EQ(asset.thumbnail != nullptr, c.picture);
        EXPECT_EQ(asset.previousEntry, nullptr);
        if (c.picture)
            EXPECT_EQ(asset.entry, t.p->GetPlayListEntryVisual(0, 0));
        else
            EXPECT_EQ(asset.entry, nullptr);
        unsigned count = 0;
        ASSERT_EQ(t.p->GetNumberOfEntriesInPlayListTrackVisual(0, &count), 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(t.p->ReleaseVisualizationAsset(&asset), 0u);
    }
}

// The user relinks the entry to another clip while the old one (damaged) decodes: the old
// failure is not the new clip's, which gets its own picture.
TEST(TimelineThumbnails, AResultForReplacedContentIsNotTaken)
{
    Timeline t;
    const std::string other = t.Clip("other.mov");
    std::unique_ptr<Video> b(Video::Create(other));
    ASSERT_NE(b, nullptr);
    decodes = 0;
    failDecode = true;
    duringDecode = [&] {
        EXPECT_EQ(t.p->ReplacePlayListEntryVisual(t.p->GetPlayListEntryVisual(0, 0), b.get(), ""), 0u);
    };
    Asset asset;
    ASSERT_EQ(t.Ask(&asset), 0u);
    EXPECT_EQ(decodes, 2);
    EXPECT_NE(asset.thumbnail, nullptr);
    std::string name;
    ASSERT_NE(asset.entry, nullptr);
    static_cast<Video*>(asset.entry)->GetFileName(&name);
    EXPECT_EQ(name, other);
    ASSERT_EQ(t.p->ReleaseVisualizationAsset(&asset), 0u);
    Asset again;
    ASSERT_EQ(t.Ask(&again), 0u);
    EXPECT_EQ(decodes, 2);
    EXPECT_NE(again.thumbnail, nullptr);
}

// Clear and the destructor, run on another thread while a decode is open, wait for it to hand
// its picture back before the entries (and the playlist) go.
TEST(TimelineThumbnails, ClearAndDestructionWaitForAnOpenDecode)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        Timeline t;
        TestPlayList* p = t.p.get();
        const auto waiting = p->WaitForDecodesSeen();
        std::latch decoding(1);
        std::atomic<bool> finished{false};
        std::thread other([&] {
            decoding.wait();
            if (destroy)
                t.p.reset();
            else
                p->Clear();
            finished = true;
        });
        duringDecode = [&] {
            decoding.count_down();
            // Finished means it did not wait: the playlist may be gone, so it is not asked.
            while (!finished && !waiting()) std::this_thread::yield();
        };
        Asset asset;
        EXPECT_EQ(p->GetVisualizationAssetVisual(0, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8, 1, true,
                                                 &asset),
                  0u);
        EXPECT_NE(asset.thumbnail, nullptr);
        other.join();
        if (!destroy) {
            EXPECT_EQ(p->GetPlayListEntryVisual(0, 0), nullptr);
            EXPECT_EQ(p->ReleaseVisualizationAsset(&asset), 0u);
        }
    }
}

}  // namespace
