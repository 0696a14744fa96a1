// Saving a whole playlist and reading it back, and refusing damaged saves.

#include "engine/playlist/tests/PlayListTestHelpers.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playlisttest;

namespace {

using Node = QBMediaPlayerSerializationObject;

// Media on disk for the saved playlists: reading one keeps only entries whose files are there.
struct Media {
    qb::test::TempDir dir{"qbplaylist"};
    std::string a = (dir.path / "a.mov").string(), b = (dir.path / "b.mov").string();
    std::string font = (dir.path / "Title.ttf").string();
    Media()
    {
        // As long as the longest clip made of them: a clip claiming frames its movie lacks is refused.
        qbfixture::MovieSpec spec;
        spec.frames = 60;
        spec.sameFrames = true;
        EXPECT_TRUE(qbfixture::writeMovie(a, spec));
        EXPECT_TRUE(qbfixture::writeMovie(b, spec));
        std::FILE* f = std::fopen(font.c_str(), "wb");
        if (f) std::fclose(f);
    }
};

const Media& media()
{
    static const Media m;
    return m;
}

// Cuts, a dissolve, a title over video, a speed change and sound under the picture, with one
// attached pair.
std::unique_ptr<TestPlayList> sample()
{
    auto p = playlist();
    auto a = video(40, media().a), b = video(60, media().b);
    b->SetSpeed(2.0);
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 40);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.75);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.25);
    p->SetPlayListEntryTransitionVisual(first, &dissolve, "");
    QBMediaPlayerStringAttribute style(media().font, QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("Over", &style));
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(20);
    place(*p, t.get(), 10, 1);
    auto c = clip(40, 1, 25, media().a);
    auto* sound = placeAudio(*p, c.get(), 0);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(first, sound), 0u);
    p->SetBackgroundColor(0.1, 0.2, 0.3, 1.0);
    p->SetFrameIndexPlayHeadLocation(12, false);
    return p;
}

std::unique_ptr<Node> save(TestPlayList& p)
{
    auto n = std::make_unique<Node>();
    EXPECT_EQ(p.Serialize(n.get()), 0u);
    return n;
}

}  // namespace

TEST(PlayListPersistence, RoundTripGivesTheSameRenderInfoAtEveryFrame)
{
    auto p = sample();
    auto node = std::make_unique<Node>();
    ASSERT_EQ(p->Serialize(node.get()), 0u);
    auto json = SerializationObjectToJson(node.get());
    ASSERT_TRUE(json);
    Node back;
    ASSERT_EQ(JsonToSerializationObject(*json, &back), 0u);
    TestPlayList q;
    ASSERT_EQ(q.Deserialize(&back), 0u);
    EXPECT_EQ(describe(q), describe(*p));
    // Attachments come back between the entries with their saved GUIDs.
    q.LockVisualTracksMapLock();
    auto* v = q.GetPlayListEntryVisual(0, 0);
    q.UnlockVisualTracksMapLock();
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(q.GetAttachedPlayListEntry(v, &attached), 0u);
    EXPECT_TRUE(QBMediaPlayerPlayListEntry::IsAudibleEntry(attached));
    double x;
    q.GetNormalizedPlayHeadLocation(&x);
    unsigned total;
    q.GetTotalNumPlayableFrames(&total);
    EXPECT_DOUBLE_EQ(x, 12.0 / total);  // frame ÷ total, as when the play head is set
    // Reading the same node again over a loaded playlist succeeds: no stale attachments.
    EXPECT_EQ(q.Deserialize(&back), 0u);
    EXPECT_EQ(describe(q), describe(*p));
}

TEST(PlayListPersistence, BadNodesAreRefusedAndChangeNothing)
{
    auto source = sample();
    auto target = sample();
    const std::string before = describe(*target);

    struct Case {
        const char* what;
        std::function<void(Node*)> damage;
        unsigned status;
    } cases[] = {
        {"another class", [](Node* n) { n->SetSerializedClassName("QBMediaPlayerPlayListStandard"); }, 2},
        {"another version", [](Node* n) { n->SetVersion(1); }, 5},
        {"truncated: no background alpha",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             m.erase(1037);
             n->SetMap(m);  // drops the child left out
         },
         5},
        {"zero rate",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             m[1029]->SetUInt32(0);
         },
         2},
        {"a scalar of another kind",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             m[1025]->SetString("wide");
         },
         4},
        {"attachment naming an entry that is not there",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             Node::NumericMapType none;
             m[1039]->SetMap(none);
         },
         5},
        {"a gap in entry indices",
         [](Node* n) {
             Node::NumericMapType m, tracks, track, entries;
             n->GetMap(&m);
             m[1038]->GetMap(&tracks);
             tracks[0]->GetMap(&track);
             track[1040]->GetMap(&entries);
             entries[5] = entries[1];
             entries.erase(1);
             track[1040]->SetMap(entries);  // keys 0, 5
         },
         2},
    };
    for (auto& c : cases) {
        auto node = save(*source);
        c.damage(node.get());
        EXPECT_EQ(target->Deserialize(node.get()), c.status) << c.what;
        EXPECT_TRUE(target->IsValid());
        EXPECT_EQ(describe(*target), before) << c.what;
    }
    // A truncated nested array does not even become a node.
    auto json = SerializationObjectToJson(save(*source).get());
    Node cut;
    EXPECT_NE(JsonToSerializationObject(json->substr(0, json->size() / 2), &cut), 0u);
}
