// The edit commands on the selection: delete with the focus it leaves and the snapshot that
// undoes a failed removal, the split at the play head, and copying into serialization nodes.
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using Entry = QBMediaPlayerPlayListEntry;

namespace {

// Runs the timeline control's edit commands on real storyboards and checks the tracks, the
// selection and the notifications that result. A test builds a storyboard and gives it to
// EditFixture, which shows it in a control and connects a Listener; the test then selects entries,
// calls one command and compares. Results are read through Shown(), which is the fixture's own
// storyboard until the listener adopts a copy, and the last adopted copy from then on. Entry
// pointers belong to one storyboard, so they must be looked up again after an adoption. The
// extraction list is shared under the listener's mutex.
struct Listener : GlobalCallerCallTarget, GlobalCallerAssetEditingPlayListDelegate, GlobalCallerPlayListChangedDelegate {
    std::mutex mutex;
    std::vector<std::pair<void*, int>> extracts;
    std::vector<std::unique_ptr<Storyboard>> adopted;
    bool adopt = true;
    void extractAssetEditingPlayList(void* e, int t) override
    {
        std::lock_guard l(mutex);
        extracts.push_back({e, t});
    }
    void releaseAssetEditingPlayList() override {}
    // Takes ownership of the storyboard handed on. Every copy is kept until the listener goes, so
    // entries of an earlier copy stay valid. A null is skipped, because Shown() dereferences the
    // last element. The cast from void* is right only when the sender converted a Storyboard
    // pointer.
    void playListChangedNofitication(void* s) override
    {
        if (s) adopted.emplace_back(static_cast<Storyboard*>(s));
    }
};

// A storyboard whose storyboard-track removals can be made to fail from the n-th on.
class FailingStoryboard : public Storyboard {
public:
    // Init runs on the object itself, because Storyboard::Create could not produce this derived
    // type. The 1 and 25 give 25 / 1 = 25 fps. EXPECT is used since a fatal assertion cannot
    // return from a constructor.
    FailingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }
    // Negative means removals are not made to fail; n above 0 lets n of them through first; 0
    // makes each further call fail.
    int removalsBeforeFailure = -1;
    // Fails before the base class is reached, so the refused clip stays on the track. With a count
    // of 1 the first call lowers it to 0 and removes its clip, and the second returns 5.
    unsigned RemovePlayListEntryVisualAndAttachedAudible(unsigned track, unsigned index) override
    {
        if (removalsBeforeFailure == 0) return 5;
        if (removalsBeforeFailure > 0) --removalsBeforeFailure;
        return Storyboard::RemovePlayListEntryVisualAndAttachedAudible(track, index);
    }
};

// A control showing `s` (owned by the fixture until a listener adopts a copy), with a listener
// that records extractions and adopts what the control hands on.
struct EditFixture : ControlFixture {
    std::unique_ptr<Storyboard> s;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // The storyboard is moved into `s`, which leaves the caller's pointer empty; entry pointers
    // fetched earlier stay valid because the object itself does not move. With `adopt` false no
    // playlist-changed listener is added, so Shown() stays on `s`.
    explicit EditFixture(std::unique_ptr<Storyboard> storyboard, bool adopt = true)
        : ControlFixture(640, 200), s(std::move(storyboard))
    {
        EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
        control->SetExtractAssetEditingPlayListNotificationRequest(
            GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(listener));
        if (adopt)
            control->AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(listener));
    }
    // Detaches the control while the storyboard still exists: the members are destroyed after this
    // body, and the base class with the control after them.
    ~EditFixture() { control->SetPlayList(nullptr, false); }
    // The storyboard the control shows now.
    Storyboard& Shown() { return listener->adopted.empty() ? *s : *listener->adopted.back(); }
    // Resolves each entry to a pick record, then installs the records as one selection. All
    // entries get the same type, so a mixed selection has to be built by hand. A failed assertion
    // only leaves this helper: the test goes on with the selection it had.
    void Select(std::initializer_list<Entry*> entries, Pickable::ObjectType type = Pickable::Entry)
    {
        std::vector<Pickable> records;
        for (Entry* e : entries) {
            Pickable r;
            ASSERT_EQ(control->SelectObject(e, type, &r, true), 0u);
            ASSERT_EQ(r.entry, e);
            records.push_back(r);
        }
        control->SetPickedObjects(records);
    }
    Entry* Selected()
    {
        const auto picked = control->PickedObjects();
        return picked.empty() ? nullptr : picked.front().entry;
    }
    // Before the first request this gives {nullptr, 0}, the same value as the extract-nothing
    // request.
    std::pair<void*, int> LastExtract()
    {
        std::lock_guard l(listener->mutex);
        return listener->extracts.empty() ? std::pair<void*, int>{} : listener->extracts.back();
    }
    // Track 0 holds the storyboard clips and track 1 the first title row. After an adoption the
    // lengths are those of the copy, not of `s`.
    std::vector<unsigned> Lengths(unsigned track = 0)
    {
        std::vector<unsigned> v;
        EXPECT_EQ(Shown().GetVisualTrackEntriesPlayableFramesVector(track, &v), 0u);
        return v;
    }
};

std::unique_ptr<Storyboard> Clips(std::initializer_list<unsigned> lengths)
{
    auto s = storyboard();
    for (unsigned n : lengths) storyboard_test::appendPair(*s, n);
    return s;
}

// Length is converted from storyboard frames to audio samples: 48000 / 25 is 1920 per frame, so 50
// frames give 96000. The product is formed first in unsigned arithmetic, which holds up to 89478
// frames.
void AddMusic(Storyboard& s, unsigned track, unsigned start, unsigned frames)
{
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> m(QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
        storyboard_test::onDisk("/music/song.mov"), {{48000, frames * 48000 / 25, 1}}, 0));
    ASSERT_TRUE(m);
    ASSERT_EQ(s.SetPlayListEntryAudibleAtPlayListFrameIndex(m.get(), track, start, true, true, true, true, nullptr), 0u);
}

TEST(TimelineEditing, DeleteGivesTheFocusToTheEntryNearTheEdit)
{
    using storyboard_test::visualAt;
    struct Case {
        const char* what;
        int deleted;           // storyboard index deleted
        bool title, music;     // secondary entries beside the clips
        unsigned clips;
        int focusIndex;        // storyboard index focused afterwards, -1: a secondary entry or none
        int focusType;         // the extraction asked for (0: the extract-nothing request)
    };
    // Type 10 goes with a clip on the storyboard track, 11 with a title on a title row and 15 with
    // music. The fourth case leaves both a title and music, and expects the music to get the
    // focus.
    const Case cases[] = {
        {"the last of three", 2, false, false, 3, 1, 10},
        {"the first of three", 0, false, false, 3, 0, 10},
        {"the middle of three", 1, false, false, 3, 1, 10},
        {"the only clip, music left", 0, true, true, 1, -1, 15},
        {"the only clip, a title left", 0, true, false, 1, -1, 11},
        {"the only clip, nothing left", 0, false, false, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = storyboard();
        for (unsigned i = 0; i < c.clips; ++i) storyboard_test::appendPair(*s, 100);
        if (c.title) addTitle(*s, 2, 10, 60);
        if (c.music) AddMusic(*s, 1, 0, 50);
        EditFixture f(std::move(s));
        std::vector<Entry*> before;
        // Remembered by address before the delete, since the indices behind the deleted clip shift
        // down by one.
        for (unsigned i = 0; i < c.clips; ++i) before.push_back(visualAt(*f.s, 0, i));
        f.Select({before[c.deleted]});
        // Cleared so that a width seen afterwards must have been set by the delete and not by the
        // fixture's setup.
        f.host.docW = 0;
        ASSERT_EQ(f.control->DeleteSelected(), 0u);
        // The tray, the cells left and an empty one.
        if (!c.title && !c.music) {
            // Three clips with one deleted give 40 + 2 × 160 + 160 = 520; the only clip deleted
            // gives 200.
            EXPECT_EQ(f.host.docW.load(), 40u + (c.clips - 1) * 160 + 160);
        }
        Storyboard& shown = f.Shown();
        unsigned n = 0;
        ASSERT_EQ(f.s->GetNumVisualTrackEntries(0, &n), 0u);
        EXPECT_EQ(n, c.clips - 1);
        if (c.focusIndex >= 0) {
            auto* expected = visualAt(shown, 0, c.focusIndex);
            EXPECT_EQ(f.Selected(), expected);
            // Maps the index after the delete to the one before it. Deleting index 1 of three
            // focuses index 1, which was index 2; deleting index 2 focuses index 1, which was 1
            // already. Equal addresses show that the surviving clips were not replaced by copies.
            EXPECT_EQ(expected, before[c.focusIndex < c.deleted ? c.focusIndex : c.focusIndex + 1]);
            EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{expected, c.focusType}));
        } else if (c.focusType) {
            ASSERT_NE(f.Selected(), nullptr);
            EXPECT_EQ(f.LastExtract().second, c.focusType);
            // The address of the secondary entry is not known beforehand, so the test asks that
            // the selection and the extraction name the same one.
            EXPECT_EQ(f.LastExtract().first, f.Selected());
        } else {
            EXPECT_EQ(f.Selected(), nullptr);
            EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{nullptr, 0}));
        }
        EXPECT_TRUE(shown.PlayListPropertiesHaveChanged());
    }
}

// A delete that changes the rate that suits the storyboard best: with a listener the copy is
// adopted and focused; without one the old storyboard stays in use, selected on its own entry.
TEST(TimelineEditing, DeleteThatRetimesTheStoryboardFocusesInTheStoryboardInUse)
{
    for (bool adopt : {true, false}) {
        SCOPED_TRACE(adopt ? "adopted" : "not adopted");
        // Two 25 fps clips on a 29.97 storyboard: the best rate is 25 before and after.
        auto s = std::unique_ptr<Storyboard>(Storyboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
        storyboard_test::appendPair(*s, 100);
        storyboard_test::appendPair(*s, 100);
        EditFixture f(std::move(s), adopt);
        // Fetched before the delete, which moves this clip from index 1 to index 0.
        auto* second = storyboard_test::visualAt(*f.s, 0, 1);
        f.Select({storyboard_test::visualAt(*f.s, 0, 0)});
        ASSERT_EQ(f.control->DeleteSelected(), 0u);
        unsigned rate = 0, scale = 0;
        if (adopt) {
            ASSERT_EQ(f.listener->adopted.size(), 1u);
            Storyboard& copy = *f.listener->adopted[0];
            copy.GetPlayRateAndScale(&rate, &scale);
            // The division is done in double: in integers an unchanged 30000 / 1001 would give 29
            // and hide the fraction.
            EXPECT_EQ(double(scale) / rate, 25.0);
            EXPECT_EQ(f.Selected(), storyboard_test::visualAt(copy, 0, 0));
            EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{storyboard_test::visualAt(copy, 0, 0), 10}));
        } else {
            f.s->GetPlayRateAndScale(&rate, &scale);
            // Still the scale it was created with, so the storyboard in use was not retimed.
            EXPECT_EQ(scale, 30000u);
            EXPECT_EQ(f.Selected(), second) << "the entry of the storyboard still shown";
            EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{second, 10}));
        }
    }
}

TEST(TimelineEditing, AFailedRemovalPutsTheStoryboardBackAndIsReported)
{
    auto fs = std::make_unique<FailingStoryboard>();
    for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*fs, 100);
    // Two clips are selected below, so one removal succeeds and the next fails. The command thus
    // stops with a clip already gone, which only the snapshot can bring back.
    fs->removalsBeforeFailure = 1;
    // Taken before the move, which empties `fs`.
    FailingStoryboard* raw = fs.get();
    EditFixture f(std::move(fs));
    f.Select({storyboard_test::visualAt(*raw, 0, 0), storyboard_test::visualAt(*raw, 0, 2)});
    EXPECT_EQ(f.control->DeleteSelected(), 5u);
    ASSERT_EQ(f.listener->adopted.size(), 1u) << "the snapshot was handed on";
    // Read from the adopted snapshot; the storyboard still owned by the fixture has lost a clip.
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100, 100}));
    EXPECT_NE(f.Selected(), nullptr) << "the first selected clip is selected again";
}

TEST(TimelineEditing, ALockedTemplateKeepsWhatItFixes)
{
    auto s = Clips({100, 100});
    addTitle(*s, 1, 20, 60);
    // Index 1, because the title starts at frame 20 and the gap before it is entry 0.
    auto* title = storyboard_test::visualAt(*s, 1, 1);
    ASSERT_NE(title, nullptr);
    title->SetTemplateRestriction(Entry::ReplacementInvalid);
    auto* clip = storyboard_test::visualAt(*s, 0, 0);
    clip->SetTemplateRestriction(Entry::ReplacementRequired);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    EditFixture f(std::move(s));
    const auto titles = f.Lengths(1);
    f.Select({title});
    // A refused delete returns 0, so only the unchanged lengths show that nothing was removed.
    EXPECT_EQ(f.control->DeleteSelected(), 0u);
    EXPECT_EQ(f.Lengths(1), titles);
    f.Select({clip});
    EXPECT_EQ(f.control->DeleteSelected(), 0u);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100}));
    // Frame 30 lies inside the first clip (0 to 99), so a cut would be possible there and only the
    // template prevents it.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(30, false), 0u);
    f.Select({clip});
    EXPECT_EQ(f.control->SplitSelectedEntry(), 0u) << "a fixed entry is not cut";
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100}));
    EXPECT_TRUE(f.listener->adopted.empty());
}

TEST(TimelineEditing, DeletingATransitionKeepsBothClips)
{
    auto s = Clips({100, 100});
    ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    EditFixture f(std::move(s));
    auto* front = storyboard_test::visualAt(*f.s, 0, 0);
    // A transition has no entry of its own: it is picked through the clip in front of the cut,
    // with the type telling the two apart.
    f.Select({front}, Pickable::Transition);
    ASSERT_EQ(f.control->DeleteSelected(), 0u);
    EXPECT_EQ(front->GetTransition(), nullptr);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100}));
}

TEST(TimelineEditing, SplitCutsTheSelectedEntryAtThePlayHead)
{
    EditFixture f(Clips({100, 100, 100}));
    auto* middle = storyboard_test::visualAt(*f.s, 0, 1);
    // The middle clip covers frames 100 to 199, so a head at 130 cuts it into 30 and 70 frames.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(130, false), 0u);
    f.Select({middle});
    f.host.docW = 0;
    ASSERT_EQ(f.control->SplitSelectedEntry(), 0u);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 30, 70, 100}));
    // The entry keeps the part after the play head and is focused there.
    EXPECT_EQ(storyboard_test::visualAt(*f.s, 0, 2), middle);
    EXPECT_EQ(f.Selected(), middle);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{middle, 10}));
    unsigned head = 0;
    f.s->GetFrameIndexPlayHeadLocation(&head);
    EXPECT_EQ(head, 130u);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    EXPECT_GT(f.host.docW.load(), 0u) << "the document follows the new cells";
    // The snapshot kept for a failed edit must be gone once the split has succeeded.
    EXPECT_FALSE(f.control->HasRestorePlayList());

    // Nothing selected: nothing to cut, and the storyboard object stays the same.
    f.control->SetPickedObjects({});
    // Code 4 means there was nothing to act on, unlike the 0 returned for an entry that a locked
    // template fixes.
    EXPECT_EQ(f.control->SplitSelectedEntry(), 4u);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 30, 70, 100}));
    EXPECT_TRUE(f.listener->adopted.empty());
}

// The dissolve of the menu and its key: from the selected cell into the next, selected once made.
TEST(TimelineEditing, AddTransitionGoesFromTheSelectedCellIntoTheNext)
{
    EditFixture f(Clips({100, 100, 100}));
    auto* first = storyboard_test::visualAt(*f.s, 0, 0);
    auto* last = storyboard_test::visualAt(*f.s, 0, 2);
    const auto total = [&] {
        unsigned n = 0;
        EXPECT_EQ(f.Shown().GetTotalNumPlayableFrames(&n), 0u);
        return n;
    };
    f.Select({first});
    ASSERT_EQ(f.control->AddTransitionAfterSelectedEntry(), 0u);
    EXPECT_NE(first->GetTransition(), nullptr);
    const unsigned overlapped = total();
    // Three clips of 100 make 300 without a dissolve. Only "less than" is checked, so the test
    // does not depend on the default length.
    EXPECT_LT(overlapped, 300u) << "the default dissolve overlaps the cut";
    const auto picked = f.control->PickedObjects();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().objectType, Pickable::Transition);
    EXPECT_EQ(picked.front().entry, first);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{first, 17})) << "its length box shows it";
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());

    // A cell that has its dissolve, the last cell, a transition or nothing selected: nothing added.
    for (auto select : std::vector<std::function<void()>>{
             [&] { f.Select({first}); }, [&] { f.Select({last}); },
             [&] { f.Select({first}, Pickable::Transition); }, [&] { f.control->SetPickedObjects({}); }}) {
        select();
        EXPECT_EQ(f.control->AddTransitionAfterSelectedEntry(), 4u);
        EXPECT_EQ(total(), overlapped);
    }
}

// Copy of a selection of transitions: the duration counts the shares of both clips.
TEST(TimelineEditing, CopiedTransitionsCarryTheirDurationInStoryboardFrames)
{
    EditFixture f(Clips({100, 60, 100}));
    // Dissolves over the cuts, which leave the clips their lengths.
    for (unsigned i : {0u, 1u}) {
        QBMediaPlayerPlayListEntryTransitionVisualDissolve picture;
        QBMediaPlayerPlayListEntryTransitionAudibleDissolve sound;
        for (QBMediaPlayerPlayListEntryTransition* t : {static_cast<QBMediaPlayerPlayListEntryTransition*>(&picture),
                                                        static_cast<QBMediaPlayerPlayListEntryTransition*>(&sound)}) {
            // A start of 0.75 covers the last quarter of the front clip, and an end of 0.1 the
            // first tenth of the back one. Picture and sound get the same shares.
            ASSERT_EQ(t->SetFrontEntryNormalizedTransitionStart(0.75), 0u);
            ASSERT_EQ(t->SetBackEntryNormalizedTransitionEnd(0.1), 0u);
        }
        ASSERT_EQ(f.s->SetPlayListEntryTransitionVisual(storyboard_test::visualAt(*f.s, 0, i), &picture, ""), 0u);
        ASSERT_EQ(f.s->SetPlayListEntryTransitionAudible(storyboard_test::audibleAt(*f.s, 0, i), &sound, ""), 0u);
    }
    ASSERT_EQ(f.Lengths(), (std::vector<unsigned>{100, 60, 100}));
    f.Select({storyboard_test::visualAt(*f.s, 0, 0), storyboard_test::visualAt(*f.s, 0, 1)}, Pickable::Transition);
    std::vector<QBMediaPlayerSerializationObject*> nodes;
    ASSERT_EQ(f.control->SerializeSelectedObjects(&nodes), 0u);
    ASSERT_EQ(nodes.size(), 2u);
    std::vector<unsigned> durations;
    for (auto* n : nodes) {
        std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntryTransition> t(
            QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(n));
        ASSERT_TRUE(t);
        EXPECT_NE(t->GetVisualTransition(), nullptr);
        EXPECT_NE(t->GetAudibleTransition(), nullptr);
        durations.push_back(t->GetDuration());
        // The serialized nodes belong to the caller, who deletes them.
        delete n;
    }
    // The pointers left in the vector are dangling after the loop, so they are dropped before it
    // is used again.
    nodes.clear();
    // 100 × 0.25 + 60 × 0.1 = 31; then 60 × 0.25 + 100 × 0.1 = 25.
    EXPECT_EQ(durations, (std::vector<unsigned>{31, 25}));

    // A clip and a transition together copy nothing.
    Pickable clip, transition;
    ASSERT_EQ(f.control->SelectObject(storyboard_test::visualAt(*f.s, 0, 2), Pickable::Entry, &clip, true), 0u);
    ASSERT_EQ(f.control->SelectObject(storyboard_test::visualAt(*f.s, 0, 0), Pickable::Transition, &transition, true),
              0u);
    f.control->SetPickedObjects({clip, transition});
    // Put in so that the refused call has something to clear: the vector must come back empty even
    // on failure.
    nodes.push_back(QBMediaPlayerSerializationObject::Create());
    EXPECT_EQ(f.control->SerializeSelectedObjects(&nodes), 5u);
    EXPECT_TRUE(nodes.empty());
}

}  // namespace

namespace {

// Only counts the requests and changes no metadata, so the test sees what the control asks for.
struct MetadataReset : GlobalCallerCallTarget, GlobalCallerSetQuorbeamMetadataToDefaultDelegate {
    int resets = 0;
    void setQuorbeamMetadataToDefault() override { ++resets; }
};

// Deleting a clip's FX badge resets its metadata and removes nothing; a clip left without
// metadata has no badge, so the clip itself stays selected.
TEST(TimelineEditing, DeletingTheFXBadgeResetsTheMetadataOnly)
{
    EditFixture f(Clips({100, 100}));
    QBMediaPlayerPlayListAssetEditingStoryboard* editor = nullptr;
    ASSERT_EQ(f.s->ExtractAssetEditingPlayList(10, 0, &editor), 0u);
    auto reset = std::make_shared<MetadataReset>();
    f.control->SetQuorbeamMetadataToDefaultNotificationRequest(
        GlobalCallerCallTypeProcedure(reset, GlobalCallerSetQuorbeamMetadataToDefault));
    auto* clip = storyboard_test::visualAt(*f.s, 0, 0);
    Pickable badge;
    ASSERT_EQ(f.control->SelectObject(clip, Pickable::Entry, &badge, true), 0u);
    // Turns the record of the whole clip into one of its badge; the entry stays the same.
    badge.subPart = Pickable::FXBadge;
    // A value other than 0, so that the 0.0 expected after the delete shows the record was reset.
    badge.frontFraction = 0.5;
    f.control->SetPickedObjects({badge});
    EXPECT_EQ(f.control->DeleteSelected(), 0u);
    EXPECT_EQ(reset->resets, 1);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100}));
    const auto picked = f.control->PickedObjects();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].entry, clip);
    EXPECT_EQ(picked[0].subPart, unsigned(Pickable::Body));
    EXPECT_EQ(picked[0].frontFraction, 0.0);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    // Released while the pointer is still valid and the storyboard still exists; the test owns the
    // object and deletes it afterwards.
    f.s->ReleaseAssetEditingPlayList(editor);
    delete editor;
}

}  // namespace
