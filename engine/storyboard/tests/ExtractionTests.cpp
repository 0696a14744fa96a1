#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <latch>
#include <thread>
#include <vector>

using namespace storyboard_test;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

struct ExtractedFixture {
    EditingStoryboard s;
    Editor* editor = nullptr;
    ExtractedFixture()
    {
        appendPair(s, 40, "/clips/A001.mov");
        appendPair(s, 20, "/clips/A002.mov");
        appendPair(s, 30, "/clips/A003.mov");
        EXPECT_EQ(s.ExtractAssetEditingPlayList(visualAt(s, 0, 1), 10, &editor), 0u);
        EXPECT_TRUE(editor);
    }
    ~ExtractedFixture()
    {
        if (editor) {
            s.ReleaseAssetEditingPlayList(editor);
            delete editor;
        }
    }
};

// Records the inside (0) / outside (1) states a listener hears.
struct StateTarget : GlobalCallerCallTarget {
    std::vector<unsigned> heard;
    static void Hear(GlobalCallerCallType* r)
    {
        auto* record = static_cast<GlobalCallerCallType_uint32_t_Procedure*>(r);
        static_cast<StateTarget*>(record->Target())->heard.push_back(record->payload);
    }
};

// A listener that, from its call, removes itself from the editor and adds `next` in its place.
struct HandingOnTarget : GlobalCallerCallTarget {
    Editor* editor = nullptr;
    std::shared_ptr<StateTarget> next = std::make_shared<StateTarget>();
    unsigned calls = 0;
    static void Hear(GlobalCallerCallType* r)
    {
        auto* record = static_cast<GlobalCallerCallType_uint32_t_Procedure*>(r);
        auto* self = static_cast<HandingOnTarget*>(record->Target());
        ++self->calls;
        self->editor->RemovePlayHeadStateChangeNotificationRequest(*record);
        self->editor->AddPlayHeadStateChangeNotificationRequest(
            GlobalCallerCallType_uint32_t_Procedure(self->next, GlobalCallerCallSpecifier(6), &StateTarget::Hear));
    }
};

}  // namespace

TEST(Extraction, StructuralEditsAreRefusedWhileAnItemIsOut)
{
    ExtractedFixture f;
    auto v = video(10);
    auto a = clip(10);
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    const struct {
        const char* what;
        unsigned status;
    } refused[] = {
        {"insert visual", f.s.SetPlayListEntryVisual(v.get(), 0, 0, true, nullptr)},
        {"insert audible", f.s.SetPlayListEntryAudible(a.get(), 1, 0, true, nullptr)},
        {"insert visual at frame", f.s.SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 1, 5, true, nullptr)},
        {"insert audible at frame", f.s.SetPlayListEntryAudibleAtPlayListFrameIndex(a.get(), 1, 5, true, nullptr)},
        {"insert pair", f.s.SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr)},
        {"remove visual", f.s.RemovePlayListEntryVisual(0, 2, true)},
        {"remove audible", f.s.RemovePlayListEntryAudible(0, 2, true)},
        {"replace with background", f.s.RemovePlayListEntryVisualAndReplaceWithBackground(0, 2, true)},
        {"replace with silence", f.s.RemovePlayListEntryAudibleAndReplaceWithSilence(0, 2, true)},
        {"remove pair", f.s.RemovePlayListEntryVisualAndAttachedAudible(0, 2)},
        {"remove pair from the audible side", f.s.RemovePlayListEntryAudibleAndAttachedVisual(0, 2)},
        {"remove pair leaving background",
         f.s.RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(0, 2)},
        {"remove pair leaving silence", f.s.RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(0, 2)},
    };
    for (auto& c : refused) EXPECT_EQ(c.status, 4u) << c.what;
    unsigned n = 0;
    f.s.GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 3u);

    // Retrims and placing a pair by frame are not structural refusals.
    EXPECT_NE(f.s.RetrimPlayListEntryVisual(0u, 2u, 0, -5, true), 4u);
    EXPECT_EQ(f.s.SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 2, 2, 0, &sv, &sa), 0u);

    // After the release the same edits go through.
    ASSERT_EQ(f.s.ReleaseAssetEditingPlayList(f.editor), 0u);
    delete f.editor;
    f.editor = nullptr;
    EXPECT_EQ(f.s.RemovePlayListEntryVisualAndAttachedAudible(0, 2), 0u);
    EXPECT_EQ(f.s.SetPlayListEntryVisual(v.get(), 3, 0, true, nullptr), 0u);
}

TEST(Extraction, OneAtATimeAndReleaseOnlyOfTheExtractedOne)
{
    ExtractedFixture f;
    EXPECT_EQ(f.editor->OriginalPlayList(), &f.s);
    EXPECT_TRUE(f.s.IsExtractedAssetEditingPlayList(visualAt(f.s, 0, 1), 10));
    EXPECT_FALSE(f.s.IsExtractedAssetEditingPlayList(visualAt(f.s, 0, 0), 10));
    EXPECT_FALSE(f.s.IsExtractedAssetEditingPlayList(visualAt(f.s, 0, 1), 11));
    // The editor was given the item's neighbours and its attached sound.
    EXPECT_EQ(f.s.lastRequest.previous, visualAt(f.s, 0, 0));
    EXPECT_EQ(f.s.lastRequest.next, visualAt(f.s, 0, 2));
    EXPECT_EQ(f.s.lastRequest.previous2, nullptr);
    EXPECT_EQ(f.s.lastRequest.attached, audibleAt(f.s, 0, 1));
    EXPECT_EQ(f.s.lastRequest.attachedPrevious, audibleAt(f.s, 0, 0));

    // A second extraction makes nothing: 0 and null from the extractable, 5 from the storyboard.
    QBMediaPlayerPlayListAssetEditing* second = nullptr;
    EXPECT_EQ(f.s.QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(visualAt(f.s, 0, 0), 10, &second), 0u);
    EXPECT_EQ(second, nullptr);
    Editor* again = nullptr;
    EXPECT_EQ(f.s.ExtractAssetEditingPlayList(visualAt(f.s, 0, 0), 10, &again), 5u);
    EXPECT_EQ(again, nullptr);
    // A result slot that already holds a playlist, or no slot: 2.
    EXPECT_EQ(f.s.ExtractAssetEditingPlayList(visualAt(f.s, 0, 0), 10, &f.editor), 2u);
    EXPECT_EQ(f.s.ExtractAssetEditingPlayList(visualAt(f.s, 0, 0), 10, static_cast<Editor**>(nullptr)), 2u);

    TestEditor stranger(nullptr);
    EXPECT_EQ(f.s.ReleaseAssetEditingPlayList(&stranger), 2u);
    EXPECT_EQ(f.s.ReleaseAssetEditingPlayList(nullptr), 2u);
    ASSERT_EQ(f.s.ReleaseAssetEditingPlayList(f.editor), 0u);
    EXPECT_EQ(f.editor->OriginalPlayList(), nullptr);
    delete f.editor;
    f.editor = nullptr;
    EXPECT_EQ(f.s.ExtractedAssetEditingPlayListPlayHeadLocationNotify(), 4u);
    // By kind and ordinal: the first video item.
    ASSERT_EQ(f.s.ExtractAssetEditingPlayList(10, 0, &f.editor), 0u);
    EXPECT_TRUE(f.s.IsExtractedAssetEditingPlayList(visualAt(f.s, 0, 0), 10));
}

TEST(Extraction, RowsThatMakeNothingAndKindRefusals)
{
    EditingStoryboard s;
    appendPair(s, 40);
    Editor* e = nullptr;
    // Types 14 and 18 name no editor; 2 is outside the table; the entry must be of the row's kind.
    for (unsigned type : {14u, 18u, 2u, 19u, 11u, 15u}) {
        QBMediaPlayerPlayListAssetEditing* made = nullptr;
        EXPECT_EQ(s.QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(visualAt(s, 0, 0), type, &made), 0u)
            << type;
        EXPECT_EQ(made, nullptr) << type;
    }
    // By kind: no transitions gives 5; a type without a kind gives 2; past the last item 5.
    EXPECT_EQ(s.ExtractAssetEditingPlayList(17, 0, &e), 5u);
    EXPECT_EQ(s.ExtractAssetEditingPlayList(14, 0, &e), 2u);
    EXPECT_EQ(s.ExtractAssetEditingPlayList(10, 1, &e), 5u);
    EXPECT_EQ(e, nullptr);
    // An entry that is not in this storyboard makes nothing.
    auto loose = video(10);
    EXPECT_EQ(s.ExtractAssetEditingPlayList(loose.get(), 10, &e), 5u);
    // Nor does one since freed: a request raised before an undo replaced its storyboard names a
    // freed entry, which must not be read.
    Visual* freed = nullptr;
    {
        EditingStoryboard gone;
        appendPair(gone, 40);
        freed = visualAt(gone, 0, 0);
    }
    EXPECT_EQ(s.ExtractAssetEditingPlayList(freed, 10, &e), 5u);
    EXPECT_EQ(e, nullptr);
    // Nothing is out, so edits go on.
    EXPECT_EQ(s.RemovePlayListEntryVisualAndAttachedAudible(0, 0), 0u);
}

TEST(Extraction, TheEditorFollowsThePlayHeadAndListenersHearOnlyChanges)
{
    ExtractedFixture f;
    // Extracted with the storyboard's play head at 0, before the item: the editor starts outside.
    ASSERT_EQ(f.s.SetFrameIndexPlayHeadLocation(50, false), 0u);
    auto target = std::make_shared<StateTarget>();
    GlobalCallerCallType_uint32_t_Procedure listener(target, GlobalCallerCallSpecifier(6), &StateTarget::Hear);
    ASSERT_EQ(f.editor->AddPlayHeadStateChangeNotificationRequest(listener), 0u);
    f.editor->SetNormalizedPointIn(0.25);
    f.editor->SetNormalizedPointOut(0.75);

    // The edited item covers frames 40 to 59 of the storyboard.
    const struct {
        unsigned frame;
        double expected;
        std::vector<unsigned> heard;
    } steps[] = {
        {50, 0.5, {}},      // inside: nobody is called
        {10, 0.25, {1}},    // before the item: stops on the point in
        {5, 0.25, {1}},     // still outside: no second call
        {44, 0.25, {1}},    // 0.2 lies before the editor's point in: still outside
        {48, 0.4, {1, 0}},  // back inside
        {59, 0.75, {1, 0, 1}},
    };
    for (auto& st : steps) {
        ASSERT_EQ(f.s.SetFrameIndexPlayHeadLocation(st.frame, false), 0u);
        double x = 0;
        f.editor->GetNormalizedPlayHeadLocation(&x);
        EXPECT_NEAR(x, st.expected, 1e-12) << st.frame;
        EXPECT_EQ(target->heard, st.heard) << st.frame;
    }
    // Following the storyboard does not push back into it; the editor's own moves do.
    EXPECT_EQ(static_cast<TestEditor*>(f.editor)->pushedBack, 0);
    f.editor->SetNormalizedPlayHeadLocation(0.5, false);
    EXPECT_EQ(static_cast<TestEditor*>(f.editor)->pushedBack, 1);
    f.editor->SetNormalizedPlayHeadLocation(0.5, false, false);
    EXPECT_EQ(static_cast<TestEditor*>(f.editor)->pushedBack, 1);

    ASSERT_EQ(f.editor->RemovePlayHeadStateChangeNotificationRequest(listener), 0u);
    f.s.SetFrameIndexPlayHeadLocation(10, false);
    EXPECT_EQ(target->heard.size(), 3u);
    EXPECT_EQ(f.s.ExtractedAssetEditingPlayListPlayHeadLocationNotify(), 0u);
}

TEST(Extraction, AListenerMayAddAndRemoveListenersFromItsCall)
{
    ExtractedFixture f;
    ASSERT_EQ(f.s.SetFrameIndexPlayHeadLocation(50, false), 0u);  // inside the item (frames 40 to 59)
    auto first = std::make_shared<HandingOnTarget>();
    first->editor = f.editor;
    ASSERT_EQ(f.editor->AddPlayHeadStateChangeNotificationRequest(
                  GlobalCallerCallType_uint32_t_Procedure(first, GlobalCallerCallSpecifier(6), &HandingOnTarget::Hear)),
              0u);
    ASSERT_EQ(f.s.SetFrameIndexPlayHeadLocation(10, false), 0u);  // outside: the first hands on
    EXPECT_EQ(first->calls, 1u);
    EXPECT_TRUE(first->next->heard.empty()) << "added during the call, it hears from the next change on";
    ASSERT_EQ(f.s.SetFrameIndexPlayHeadLocation(50, false), 0u);  // inside again
    EXPECT_EQ(first->calls, 1u);
    EXPECT_EQ(first->next->heard, std::vector<unsigned>{0});
}

TEST(Extraction, TemplateLockOfTheOriginalIsSeenByItsEditor)
{
    ExtractedFixture f;
    EXPECT_FALSE(f.editor->IsEditingEntryExtractedFromTemplateLockedPlayList());
    f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    EXPECT_TRUE(f.editor->IsEditingEntryExtractedFromTemplateLockedPlayList());
    f.s.ReleaseAssetEditingPlayList(f.editor);
    EXPECT_FALSE(f.editor->IsEditingEntryExtractedFromTemplateLockedPlayList());
}

TEST(Extraction, TheStandardPlaylistGuardsItsEditsToo)
{
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(
        QBMediaPlayerPlayListStandard::Create(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetType(), 1u);
    auto v = video(10);
    EXPECT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 0, true, nullptr), 0u);
    EXPECT_EQ(p->DefragmentVisualTrack(0, true), 0u);
    // A clip without attached sound has no video editor, so nothing is out and edits stay open.
    QBMediaPlayerPlayListAssetEditing* made = nullptr;
    EXPECT_EQ(p->ExtractAssetEditingPlayList(visualAt(*p, 0, 0), 10, &made), 0u);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(p->RemovePlayListEntryVisual(0, 0, true), 0u);
}

TEST(Extraction, EitherSideMayGoFirstWhileAnItemIsOut)
{
    // The editor deleted while out: the storyboard forgets it and takes structural edits again.
    {
        SourceEditingStoryboard s;
        appendPair(s, 40);
        appendPair(s, 20);
        Editor* e = nullptr;
        ASSERT_EQ(s.ExtractAssetEditingPlayList(visualAt(s, 0, 0), 10, &e), 0u);
        delete e;
        EXPECT_EQ(s.SetFrameIndexPlayHeadLocation(10, false), 0u);
        EXPECT_EQ(s.ExtractedAssetEditingPlayListPlayHeadLocationNotify(), 4u);
        EXPECT_EQ(s.RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);
    }
    // The storyboard deleted first: its editor no longer reaches into the entries that went.
    {
        auto s = std::make_unique<SourceEditingStoryboard>();
        appendPair(*s, 40);
        Editor* e = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 10, &e), 0u);
        std::unique_ptr<TestSourceEditor> editor(static_cast<TestSourceEditor*>(e));
        s.reset();
        EXPECT_EQ(editor->OriginalPlayList(), nullptr);
        double opacity = 0;
        EXPECT_EQ(editor->GetOpacity(&opacity), 5u);
    }
}

namespace {

// An editor whose destruction waits, once begun, until the test lets it go on, and which counts
// the calls reaching it meanwhile: a real editor's derived parts are gone by then.
class HeldEditor : public TestEditor {
public:
    using TestEditor::TestEditor;
    ~HeldEditor() override
    {
        dying_ = true;
        if (entered) entered->count_down();
        if (proceed) proceed->wait();
    }
    void ForgetOriginal() override
    {
        if (dying_) ++callsWhileDying;
        TestEditor::ForgetOriginal();
    }
    unsigned DetachFromOriginalPlayList() override
    {
        if (dying_) ++callsWhileDying;
        return TestEditor::DetachFromOriginalPlayList();
    }
    std::latch* entered = nullptr;
    std::latch* proceed = nullptr;
    int callsWhileDying = 0;

private:
    bool dying_ = false;
};

class HeldEditingStoryboard : public Storyboard {
public:
    HeldEditingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }

protected:
    QBMediaPlayerPlayListAssetEditing* MakeAssetEditingPlayList(const ExtractionRequest& r) override
    {
        return r.type == 10 ? new HeldEditor(r.entry) : nullptr;
    }
};

}  // namespace

TEST(Extraction, StoryboardAndEditorMayBeDestroyedOnTwoThreads)
{
    // The storyboard goes while its editor's destruction is under way: nothing reaches the
    // half-destroyed editor, and the editor's own end touches nothing of the storyboard.
    {
        auto s = std::make_unique<HeldEditingStoryboard>();
        appendPair(*s, 40);
        QBMediaPlayerPlayListAssetEditing* made = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 10, &made), 0u);
        auto* editor = static_cast<HeldEditor*>(made);
        std::latch entered(1), proceed(1);
        editor->entered = &entered;
        editor->proceed = &proceed;
        std::thread b([&] { delete editor; });
        entered.wait();
        s.reset();
        // Read while the editor's destruction still waits, before its memory goes.
        const int callsWhileDying = editor->callsWhileDying;
        proceed.count_down();
        b.join();
        EXPECT_EQ(callsWhileDying, 0);
    }
    // Both on two threads with no order between them, many times: checked by the sanitizers.
    for (int round = 0; round < 50; ++round) {
        auto* s = new HeldEditingStoryboard;
        appendPair(*s, 40);
        QBMediaPlayerPlayListAssetEditing* made = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 10, &made), 0u);
        std::latch start(2);
        std::thread a([&] {
            start.arrive_and_wait();
            delete s;
        });
        std::thread b([&] {
            start.arrive_and_wait();
            delete made;
        });
        a.join();
        b.join();
    }
}

TEST(Extraction, ReadingIntoAStoryboardWithAnItemOutIsRefused)
{
    SourceEditingStoryboard s, other;
    appendPair(s, 40);
    appendPair(other, 30);
    appendPair(other, 20);
    QBMediaPlayerSerializationObject node;
    ASSERT_EQ(other.Serialize(&node), 0u);
    Editor* e = nullptr;
    ASSERT_EQ(s.ExtractAssetEditingPlayList(visualAt(s, 0, 0), 10, &e), 0u);
    std::unique_ptr<Editor> editor(e);
    EXPECT_EQ(s.Deserialize(&node), 4u);
    // Nor through the selective reader, with the storyboard's node or the plain playlist's in it.
    QBMediaPlayerSerializationObject* playlistNode = nullptr;
    ASSERT_EQ(QBMediaPlayerPlayListClassNode::Child(&node, &playlistNode), 0u);
    EXPECT_EQ(QBMediaPlayerPlayList::SelectiveDeserialize(&s, &node), 4u);
    EXPECT_EQ(QBMediaPlayerPlayList::SelectiveDeserialize(&s, playlistNode), 4u);
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 1u);
    double opacity = 0;
    EXPECT_EQ(static_cast<TestSourceEditor*>(e)->GetOpacity(&opacity), 0u);
    ASSERT_EQ(s.ReleaseAssetEditingPlayList(e), 0u);
    EXPECT_EQ(s.Deserialize(&node), 0u);
    s.GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 2u);
}
