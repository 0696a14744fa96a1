/*
 * Exercises the render info records that hold the visual and audible nodes of a playlist frame.
 * Nodes are built on the heap and pushed into a record, which takes them over; the tests then
 * check what the record derives from them, such as GUID map keys, decode resolutions, origins and
 * request vectors. The later tests hand attached images to a second record, push and pop from two
 * threads, and return pooled eye images. Status 0 means success, and refusals are checked by their
 * exact codes. Frame size, resolution and stereo are set before the pushes that depend on them.
 */
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using Record = QBMediaPlayerPlayListRenderInfoVisual;
using NodeBase = QBMediaPlayerPlayListRenderInfoVisualNode;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitle;
using Res = QBMediaPlayerEnums::Resolution;

namespace {

// Pushes through a local base pointer, because the record clears the pointer it is given once it
// accepts the node. The caller's own typed pointer therefore stays set and can still be used to
// look at the node, but the record owns it from then on and the caller must not delete it.
template <class T>
unsigned push(Record& r, T* node)
{
    NodeBase* n = node;
    return r.PushBackRenderInfoVisualNode(&n, true);
}

QBMediaPlayerImporterUserData* userData()
{
    const unsigned char bytes[] = {1, 2, 3};
    return QBMediaPlayerImporterUserDataQBHD::Create(bytes, 3);
}

}  // namespace

TEST(RenderInfo, RecordPropertiesAndRefusals)
{
    Record r;
    EXPECT_EQ(r.GetType(), 1u);
    EXPECT_EQ(r.SetBackgroundColor(1, 0, 0, 1), 0u);
    // A component just above 1 is refused with 2, and the refused call must not store anything:
    // red reads back below as exactly 1.0, not 1.0000001.
    EXPECT_EQ(r.SetBackgroundColor(1.0000001, 0, 0, 1), 2u);
    double red, g, b, a;
    r.GetBackgroundColor(&red, &g, &b, &a);
    EXPECT_EQ(red, 1.0);
    EXPECT_EQ(a, 1.0);
    r.SetFrameDimensions(1920, 1080);
    unsigned w, h;
    EXPECT_EQ(r.GetFrameDimensionsAtResolution(&w, &h), 1u);  // resolution not set
    r.SetResolution(QBMediaPlayerEnums::ResolutionQuarter);
    ASSERT_EQ(r.GetFrameDimensionsAtResolution(&w, &h), 0u);
    // Quarter resolution divides each side by four: 1920 / 4 = 480 and 1080 / 4 = 270.
    EXPECT_EQ(w, 480u);
    EXPECT_EQ(h, 270u);
    EXPECT_EQ(r.PopFrontRenderInfoVisualNode(true), 5u);
    NodeBase* none = nullptr;
    EXPECT_EQ(r.PushBackRenderInfoVisualNode(&none, true), 2u);
    QBMediaPlayerPlayListRenderInfoAudible audible;
    EXPECT_EQ(audible.PopFrontRenderInfoAudibleNode(true), 5u);

    // The synchronous and hit-testing records take only their own node families.
    QBMediaPlayerPlayListRenderInfoVisualSync sync;
    NodeBase* plain = new SolidNode();
    EXPECT_EQ(sync.PushBackRenderInfoVisualNode(&plain), 2u);
    // A refused node stays with the caller, so it has to be deleted here; an accepted one is taken
    // over and the caller's pointer becomes null, as the next push shows.
    delete plain;
    NodeBase* synced = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync();
    EXPECT_EQ(sync.PushBackRenderInfoVisualNode(&synced), 0u);
    EXPECT_EQ(synced, nullptr);
    QBMediaPlayerPlayListRenderInfoVisualCollisionDetection hit;
    NodeBase* hitNode = new QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection();
    EXPECT_EQ(hit.PushBackRenderInfoVisualNode(&hitNode), 0u);
}

TEST(RenderInfo, GuidMapFollowsPushAndPop)
{
    Record r;
    auto* first = new SolidNode();
    auto* second = new SolidNode();
    // Both nodes now claim the same left-eye key, which sets up the duplicate case: two nodes in
    // the list but one entry in the map.
    second->leftEyeImageGUID = first->leftEyeImageGUID;
    const std::string left = first->leftEyeImageGUID.Get();
    const std::string right = first->rightEyeImageGUID.Get();
    ASSERT_EQ(push(r, first), 0u);
    ASSERT_EQ(push(r, second), 0u);
    EXPECT_EQ(r.NodesUnsynced().size(), 2u);
    std::set<std::string> keys;
    r.GetGUIDMapKeys(&keys, true);
    EXPECT_EQ(keys, std::set<std::string>{left});  // mono: no right-eye keys; the first node keeps its key
    // Popping the first node removes its key; the second node never owned it.
    ASSERT_EQ(r.PopFrontRenderInfoVisualNode(true), 0u);
    // Emptied first so that the key found by the earlier query cannot be mistaken for a result of
    // this one.
    keys.clear();
    r.GetGUIDMapKeys(&keys, true);
    EXPECT_TRUE(keys.empty());

    Record stereo;
    stereo.SetStereo(true);
    auto* v = new VideoNode();
    // A stereo record lists three keys for one video node: left eye, right eye and import. They
    // are copied before the push hands the node over.
    const std::set<std::string> expected = {v->leftEyeImageGUID.Get(), v->rightEyeImageGUID.Get(),
                                            v->importGUID.Get()};
    ASSERT_EQ(push(stereo, v), 0u);
    keys.clear();
    stereo.GetGUIDMapKeys(&keys, true);
    EXPECT_EQ(keys, expected);
    (void)right;
}

TEST(RenderInfo, DecodeResolutionsForHandComputedLayers)
{
    // A full-resolution frame: a layer shown at 0.4 decodes at quarter resolution and is scaled
    // 1.6 to keep its displayed size; a second derivation turns it back.
    Record r;
    // Must come before the pushes: pushing a node already derives its decode resolution from that
    // of the record, with no separate call before the checks below.
    r.SetResolution(QBMediaPlayerEnums::ResolutionFull);
    auto* small = new SolidNode();
    small->scaleX = small->scaleY = 0.4;
    auto* big = new SolidNode();
    big->scaleX = 2.0;
    big->scaleY = 1.0;
    auto* same = new SolidNode();
    push(r, small);
    push(r, big);
    push(r, same);
    const auto& nodes = r.NodesUnsynced();
    EXPECT_EQ(nodes[0]->decodeResolution, QBMediaPlayerEnums::ResolutionQuarter);
    // Quarter resolution has a quarter of the pixels per side, so the scale grows fourfold: 0.4 *
    // 4 = 1.6.
    EXPECT_DOUBLE_EQ(nodes[0]->scaleX, 1.6);
    EXPECT_EQ(nodes[1]->decodeResolution, QBMediaPlayerEnums::ResolutionFull);
    EXPECT_EQ(nodes[1]->scaleX, 2.0);
    EXPECT_EQ(nodes[2]->decodeResolution, QBMediaPlayerEnums::ResolutionFull);
    // The node now carries scale 1.6, which is above 1, so it goes back to full resolution and the
    // scale is divided by four again.
    r.DeriveRenderNodeResolutions(0, true);
    EXPECT_EQ(nodes[0]->decodeResolution, QBMediaPlayerEnums::ResolutionFull);
    EXPECT_DOUBLE_EQ(nodes[0]->scaleX, 0.4);

    // A half-resolution preview: a layer at 0.75 decodes at half resolution with scale 1.5.
    Record half;
    half.SetResolution(QBMediaPlayerEnums::ResolutionHalf);
    auto* mid = new SolidNode();
    mid->scaleX = mid->scaleY = 0.75;
    mid->originX = 100;
    mid->originY = 50;
    push(half, mid);
    EXPECT_EQ(half.NodesUnsynced()[0]->decodeResolution, QBMediaPlayerEnums::ResolutionHalf);
    // Layer and record are both at half resolution, so the scale is left as it was set.
    EXPECT_DOUBLE_EQ(half.NodesUnsynced()[0]->scaleX, 0.75);
    // Origins in full-size pixels move to the record's resolution.
    ASSERT_EQ(half.TransformNodeOriginsToResolution(true), 0u);
    EXPECT_EQ(half.NodesUnsynced()[0]->originX, 50.0);
    EXPECT_EQ(half.NodesUnsynced()[0]->originY, 25.0);
    EXPECT_EQ(half.NodesUnsynced()[0]->originResolution, QBMediaPlayerEnums::ResolutionHalf);
    half.SetResolution(QBMediaPlayerEnums::ResolutionEighth);
    half.TransformNodeOriginsToResolution(true);
    // The conversion starts from the resolution stored in the node, not from full size: going from
    // half to eighth divides by four, 50 / 4 = 12.5. Treating 50 as a full-size value would give
    // 6.25.
    EXPECT_EQ(half.NodesUnsynced()[0]->originX, 12.5);
}

TEST(RenderInfo, RequestVectorsMoveUserDataOnce)
{
    Record r;
    // The title request carries the frame width, so the dimensions have to be known before the
    // vectors are built.
    r.SetFrameDimensions(1280, 720);
    r.SetResolution(QBMediaPlayerEnums::ResolutionFull);
    auto* v = new VideoNode();
    v->fileName = "/a.mov";
    v->sourceFrameIndex = 42;
    v->importerUserData = userData();
    auto* t = new TitleNode();
    t->titleText = "Hi";
    auto* s = new SolidNode();
    s->red = 0.5;
    const std::string importKey = v->importGUID.Get();
    push(r, v);
    push(r, t);
    push(r, s);
    std::vector<VideoNode::ImportProperties> imports;
    std::vector<SolidNode::RenderProperties> solids;
    std::vector<TitleNode::RenderProperties> titles;
    ASSERT_EQ(r.GetFrameCreationVectors(&imports, &solids, &titles, true), 0u);
    ASSERT_EQ(imports.size(), 1u);
    ASSERT_EQ(solids.size(), 1u);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(imports[0].GetKey(), importKey);
    EXPECT_EQ(imports[0].sourceFrameIndex, 42u);
    EXPECT_NE(imports[0].importerUserData, nullptr);
    EXPECT_EQ(titles[0].titleText, "Hi");
    EXPECT_EQ(titles[0].frameWidth, 1280u);
    EXPECT_EQ(solids[0].red, 0.5);
    // Copying a request moves the data: exactly one copy owns it.
    VideoNode::ImportProperties moved = imports[0];
    EXPECT_EQ(imports[0].importerUserData, nullptr);
    EXPECT_NE(moved.importerUserData, nullptr);
    // The node gave up its user data to the first set of requests, so asking again yields an
    // import request without any.
    ASSERT_EQ(r.GetFrameCreationVectors(&imports, &solids, &titles, true), 0u);
    EXPECT_EQ(imports[0].importerUserData, nullptr);
}

TEST(RenderInfo, CompositingCopyTakesTheImages)
{
    Record source;
    source.SetPlayListFrameIndex(17);
    auto* v = new VideoNode();
    v->leftEyeAttachedImage = new QBMediaPlayerImage();
    // A null entry is enough to make the list non-empty, so the check on the copy shows that
    // effects are not carried over.
    v->effects.push_back(nullptr);
    v->importerUserData = userData();
    auto* s = new SolidNode();
    s->rightEyeAttachedImage = new QBMediaPlayerImage();
    push(source, v);
    push(source, s);
    Record copy;
    ASSERT_EQ(copy.SoftCopyTransferForCompositing(&source, true), 0u);
    EXPECT_EQ(copy.GetKey(), 17u);
    ASSERT_EQ(copy.NodesUnsynced().size(), 2u);
    EXPECT_NE(copy.NodesUnsynced()[0]->leftEyeAttachedImage, nullptr);
    EXPECT_TRUE(copy.NodesUnsynced()[0]->effects.empty());
    EXPECT_NE(copy.NodesUnsynced()[1]->rightEyeAttachedImage, nullptr);
    EXPECT_EQ(source.NodesUnsynced()[0]->leftEyeAttachedImage, nullptr);
    EXPECT_EQ(source.NodesUnsynced()[1]->rightEyeAttachedImage, nullptr);
    // The user data is never shared between the two records.
    auto* copiedVideo = dynamic_cast<VideoNode*>(copy.NodesUnsynced()[0]);
    // The source still owns its node, so v remains readable here. The check fails if both nodes
    // hold the same pointer, and also if both have lost the data.
    EXPECT_NE(copiedVideo->importerUserData, v->importerUserData);
}

TEST(RenderInfo, ConcurrentPushAndPopUnderTheRecordLock)
{
    Record r;
    QBMediaPlayerPlayListRenderInfoAudible audible;
    std::atomic<int> popped{0};
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            // A fresh pointer is needed on each pass, since a successful push clears it.
            NodeBase* n = new SolidNode();
            r.PushBackRenderInfoVisualNode(&n, true);
            auto* a = new QBMediaPlayerPlayListRenderInfoAudibleNode();
            audible.PushBackRenderInfoAudibleNode(&a, true);
        }
    });
    std::thread consumer([&] {
        // The target is 2000 visual plus 2000 audible nodes. Popping an empty record returns a
        // non-zero status and is not counted, so the consumer simply tries again until the
        // producer catches up.
        while (popped < 4000) {
            if (r.PopFrontRenderInfoVisualNode(true) == 0) ++popped;
            if (audible.PopFrontRenderInfoAudibleNode(true) == 0) ++popped;
        }
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(popped.load(), 4000);
}

TEST(RenderInfo, PoolTakesBackTheEyeImagesOfSynchronousNodes)
{
    // Declared before the record so that it is destroyed after it.
    QBMediaPlayerImageManager pool;
    QBMediaPlayerPlayListRenderInfoVisualSync record;
    auto* node = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
    ASSERT_EQ(pool.AcquireAvailableImage(&node->leftEyeImage), 0u);
    ASSERT_EQ(pool.AcquireAvailableImage(&node->rightEyeImage), 0u);
    NodeBase* n = node;
    ASSERT_EQ(record.PushBackRenderInfoVisualNode(&n), 0u);
    EXPECT_EQ(pool.NumAcquiredImages(), 2u);

    // Releasing clears both image pointers in the node and lowers the count of acquired images
    // from 2 to 0, while the node itself stays in the record.
    EXPECT_EQ(pool.ReleaseImages(&record), 0u);
    EXPECT_EQ(node->leftEyeImage, nullptr);
    EXPECT_EQ(node->rightEyeImage, nullptr);
    EXPECT_EQ(pool.NumAcquiredImages(), 0u);
    // Nothing left to give back: a second release changes nothing.
    EXPECT_EQ(pool.ReleaseImages(&record), 0u);
    // The cast gives the null argument the record's pointer type; a null record is refused with 2.
    EXPECT_EQ(pool.ReleaseImages(static_cast<QBMediaPlayerPlayListRenderInfoVisualSync*>(nullptr)), 2u);
}
