/*
 * Checks that a storyboard survives being written to a node tree or JSON text and read back, that
 * nodes of an unfitting class or version are refused, and that a picture and its sound go in, are
 * shortened and come out as one pair. Small helpers build a storyboard and write it to a node;
 * several tests then alter that node before reading it and compare the numeric answers, where 0
 * means success. Further tests cover deep and retimed copies and the writing of templates. A
 * failed read can leave a playlist invalid, so the order of calls inside a test matters.
 */
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <functional>

using namespace storyboard_test;
using Node = QBMediaPlayerSerializationObject;
using Standard = QBMediaPlayerPlayListStandard;
using PlayList = QBMediaPlayerPlayList;

namespace {

// An empty storyboard at 25 frames per second, owned by the caller. EXPECT is used in these
// helpers because the ASSERT macros return without a value and so cannot stand in a function that
// returns one.
std::unique_ptr<Storyboard> storyboard()
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    EXPECT_TRUE(s);
    return s;
}

// A failed conversion is recorded and gives an empty string, so the caller's comparison can still
// run instead of reading an empty result.
std::string json(Node* n)
{
    auto text = SerializationObjectToJson(n);
    EXPECT_TRUE(text);
    return text ? *text : std::string();
}

// The node comes back even when Serialize answers with an error; the failure is recorded and the
// test goes on with whatever was written.
std::unique_ptr<Node> save(PlayList& p)
{
    auto n = std::make_unique<Node>();
    EXPECT_EQ(p.Serialize(n.get()), 0u);
    return n;
}

// The child under key 1.
Node* inner(Node* n)
{
    // Gives null when key 1 is absent. The pointer has to lead to the child held in the tree
    // itself: a case below changes the child's version through it and expects the parent to be
    // refused.
    Node::NumericMapType m;
    n->GetMap(&m);
    return m.count(1) ? m[1] : nullptr;
}

// The pairs play 50 and 30 frames, 80 together. Frame 60 puts the play head 10 frames into the
// second pair, so a head lost on reading would not pass for the saved one.
std::unique_ptr<Storyboard> twoPairs()
{
    auto s = storyboard();
    appendPair(*s, 50, "/clips/A001.mov");
    appendPair(*s, 30, "/clips/A002.mov");
    s->SetFrameIndexPlayHeadLocation(60, false);
    return s;
}

}  // namespace

TEST(StoryboardPersistence, RoundTripThroughTheFactoryKeepsPairsAndTheNestedForm)
{
    auto s = twoPairs();
    const std::string text = json(save(*s).get());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
    // for a match, npos otherwise. The prefix shows the playlist's node nested inside the
    // storyboard's.
    EXPECT_EQ(text.rfind("[1,\"QBMediaPlayerPlayListStoryboard\",2,0,10,1,[1,\"QBMediaPlayerPlayList\",2,0,10,", 0),
              0u)
        << text.substr(0, 120);

    Node stored;
    ASSERT_EQ(JsonToSerializationObject(text, &stored), 0u);
    // The factory chooses the class from the node alone; the null arguments mean that no file
    // query takes part in this read.
    std::unique_ptr<PlayList> back(PlayList::Create(&stored, nullptr, nullptr));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetType(), 2u);
    ASSERT_TRUE(dynamic_cast<Storyboard*>(back.get()));
    EXPECT_TRUE(back->IsValid());
    unsigned total = 0, head = 0;
    EXPECT_EQ(back->GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 80u);
    back->GetFrameIndexPlayHeadLocation(&head);
    EXPECT_EQ(head, 60u);
    // The second pair is still attached, by the GUIDs it was saved with.
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(back->GetAttachedPlayListEntry(visualAt(*back, 0, 1), &attached), 0u);
    EXPECT_EQ(attached, audibleAt(*back, 0, 1));
    // The two storyboards hold different entry objects, so pointers cannot be compared here; the
    // GUID is what has to survive the text.
    EXPECT_EQ(visualAt(*back, 0, 1)->GetGUID().Get(), visualAt(*s, 0, 1)->GetGUID().Get());
    // Written again, the same text.
    EXPECT_EQ(json(save(*back).get()), text);
}

TEST(StoryboardPersistence, FactoryMakesOnlyTheClassesKeptOnTheirOwn)
{
    auto s = twoPairs();
    std::unique_ptr<Standard> standard(Standard::Create(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_TRUE(standard);
    // Every case builds its own node from a fresh save, so a change made for one case cannot reach
    // the next. The text in what is printed with a failure to tell the cases apart.
    const struct {
        const char* what;
        std::function<std::unique_ptr<Node>()> node;
    } refused[] = {
        {"a standard playlist", [&] { return save(*standard); }},
        {"a bare playlist node", [&] {
             auto n = save(*s);
             // The saved tree ends with this lambda, so the child's identity goes to a separate
             // node that can be returned.
             auto bare = std::make_unique<Node>();
             bare->AssumeIdentity(inner(n.get()));
             return bare;
         }},
        {"an unknown class", [&] {
             auto n = save(*s);
             n->SetSerializedClassName("QBMediaPlayerPlayListSomethingElse");
             return n;
         }},
        {"a storyboard read as an edit-bin title, its first item being a clip", [&] {
             auto n = save(*s);
             n->SetSerializedClassName("QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin");
             return n;
         }},
        {"a storyboard of version 1", [&] {
             auto n = save(*s);
             n->SetVersion(1);
             return n;
         }},
        {"a storyboard without key 1", [&] {
             auto n = save(*s);
             // Setting an empty map takes away the children while class name and version stay
             // right, so the refusal can come only from the missing child.
             Node::NumericMapType none;
             n->SetMap(none);
             return n;
         }},
        {"a storyboard whose playlist has version 1", [&] {
             auto n = save(*s);
             // The outer node keeps its good version. The refusal has to start in the nested
             // playlist and pass through the storyboard's reader to the factory.
             inner(n.get())->SetVersion(1);
             return n;
         }},
    };
    for (auto& c : refused) {
        auto n = c.node();
        EXPECT_EQ(PlayList::Create(n.get(), nullptr, nullptr), nullptr) << c.what;
    }
    EXPECT_EQ(PlayList::Create(nullptr, nullptr, nullptr), nullptr);
}

// Three answers are told apart: 0 when the node fits the playlist, 5 when its class is known but
// belongs to another kind of playlist, and 2 for an unknown class name or a null argument.
TEST(StoryboardPersistence, SelectiveReadingPicksTheReaderOfTheNamedClass)
{
    auto s = twoPairs();
    std::unique_ptr<Standard> standard(Standard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto v = video(40);
    ASSERT_EQ(standard->SetPlayListEntryVisual(v.get(), 0, 0, true, nullptr), 0u);
    auto standardNode = save(*standard);
    auto storyboardNode = save(*s);

    // A standard node reads into a standard playlist, though the factory refuses it.
    std::unique_ptr<Standard> other(Standard::Create(640, 480, 1, 30, 44100, 1.0));
    EXPECT_EQ(PlayList::SelectiveDeserialize(other.get(), standardNode.get()), 0u);
    EXPECT_TRUE(other->IsValid());
    unsigned w = 0, h = 0, total = 0;
    // The playlist was made 640 wide, so a width of 1920 can only have come from the node.
    other->GetFrameDimensions(&w, &h);
    other->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(total, 40u);

    auto target = storyboard();
    EXPECT_EQ(PlayList::SelectiveDeserialize(target.get(), standardNode.get()), 5u);
    EXPECT_EQ(PlayList::SelectiveDeserialize(other.get(), storyboardNode.get()), 5u);
    // The playlist's own node reads into any playlist.
    EXPECT_EQ(PlayList::SelectiveDeserialize(target.get(), inner(storyboardNode.get())), 0u);
    // The target was created empty and refused the standard node before, so the 80 frames, 50 and
    // 30, come from the nested node.
    target->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 80u);
    // Only the name changes on a node that was written correctly, which separates the answer for
    // an unknown name from the 5 above.
    storyboardNode->SetSerializedClassName("Unknown");
    EXPECT_EQ(PlayList::SelectiveDeserialize(target.get(), storyboardNode.get()), 2u);
    EXPECT_EQ(PlayList::SelectiveDeserialize(nullptr, standardNode.get()), 2u);
    EXPECT_EQ(PlayList::SelectiveDeserialize(target.get(), nullptr), 2u);
}

// Calls Deserialize on the object directly, without the factory. A wrong class is turned away
// before the storyboard is touched, while a wrong version costs it its valid flag, and each later
// edit tried here then answers 1.
TEST(StoryboardPersistence, WrongClassOrVersionRefusals)
{
    auto s = twoPairs();
    auto target = storyboard();
    // Another class name changes nothing and keeps the storyboard valid.
    std::unique_ptr<Standard> standard(Standard::Create(1920, 1080, 1, 25, 48000, 1.0));
    EXPECT_EQ(target->Deserialize(save(*standard).get()), 2u);
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(target->Deserialize(nullptr), 2u);

    // Another version: 5, and the storyboard is no longer valid until a good read.
    auto n = save(*s);
    n->SetVersion(1);
    EXPECT_EQ(target->Deserialize(n.get()), 5u);
    EXPECT_FALSE(target->IsValid());
    auto v = video(10);
    auto a = clip(10);
    EXPECT_EQ(target->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 1u);
    EXPECT_EQ(target->RemovePlayListEntryVisual(0, 0, true), 1u);
    EXPECT_EQ(target->RemovePlayListEntryVisualAndAttachedAudible(0, 0), 1u);
    // The node given as output here is read again two lines on, so the refused write must leave
    // its content readable.
    EXPECT_EQ(target->SerializeAsTemplate(n.get()), 1u);
    // Putting back the version it was saved with makes the same node readable. The invalid state
    // is therefore not final: one good read ends it.
    n->SetVersion(0);
    EXPECT_EQ(target->Deserialize(n.get()), 0u);
    EXPECT_TRUE(target->IsValid());

    // The standard playlist answers 0 and shows the failure only in its valid flag.
    auto sn = save(*standard);
    sn->SetVersion(3);
    // A caller that looks only at the answer would take this read for a success; IsValid has to be
    // asked afterwards.
    EXPECT_EQ(standard->Deserialize(sn.get()), 0u);
    EXPECT_FALSE(standard->IsValid());
    EXPECT_EQ(standard->SetPlayListEntryVisual(v.get(), 0, 0, true, nullptr), 1u);
    EXPECT_EQ(standard->RetrimPlayListEntryVisual(0u, 0u, 0, 0, true), 1u);
    // The rate of 30000 over 1001, the usual 29.97 frames per second, is in order; the width of 0
    // makes Create give null.
    EXPECT_EQ(Standard::Create(0, 1080, 1001, 30000, 48000, 1.0), nullptr);
}

// Attaching two entries of unequal length cuts the longer to the shorter: 300 frames of picture
// with 280 of sound become 280 and 280, and the reverse gives the same. Equal lengths stay as they
// are.
TEST(StoryboardPairs, AttachLowersTheLongerOriginalLength)
{
    const struct {
        unsigned videoFrames, audioFrames, expected;
    } cases[] = {{300, 280, 280}, {280, 300, 280}, {120, 120, 120}};
    for (auto& c : cases) {
        auto s = storyboard();
        auto v = video(c.videoFrames);
        auto a = clip(c.videoFrames);
        // A movie whose sound ends before or after its picture.
        ASSERT_EQ(a->OverrideOriginalNumPlayListFrames(c.audioFrames), 0u);
        // The attach call works on the storyboard's own entries, reported through sv and sa, not
        // on the v and a that the test made.
        Visual* sv = nullptr;
        Audible* sa = nullptr;
        ASSERT_EQ(s->SetPlayListEntryVisual(v.get(), 0, 0, true, &sv), 0u);
        ASSERT_EQ(s->SetPlayListEntryAudible(a.get(), 0, 0, true, &sa), 0u);
        ASSERT_EQ(s->AttachPlayListEntryVisualAndAudible(sv, sa), 0u);
        unsigned vf = 0, af = 0, total = 0;
        sv->GetOriginalNumFrames(&vf);
        sa->GetOriginalNumPlayListFrames(&af);
        EXPECT_EQ(vf, c.expected) << c.videoFrames << " " << c.audioFrames;
        EXPECT_EQ(af, c.expected) << c.videoFrames << " " << c.audioFrames;
        // The storyboard's length follows the lowered pair at once.
        s->GetTotalNumPlayableFrames(&total);
        EXPECT_EQ(total, c.expected);
    }
}

// Attaching is undone if the lengths cannot be compared: the answer is 1, no attachment remains
// and the picture keeps its 100 frames. A null entry is a different refusal, 2.
TEST(StoryboardPairs, AttachDetachesAgainWhenTheLengthCannotBeLowered)
{
    auto s = storyboard();
    auto v = video(100);
    // Sound without a sample rate has no length to compare with.
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> a(QBMediaPlayerPlayListEntryAudibleSilence::Create(4800, 0));
    ASSERT_TRUE(a);
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    ASSERT_EQ(s->SetPlayListEntryVisual(v.get(), 0, 0, true, &sv), 0u);
    ASSERT_EQ(s->SetPlayListEntryAudible(a.get(), 0, 0, false, &sa), 0u);
    EXPECT_EQ(s->AttachPlayListEntryVisualAndAudible(sv, sa), 1u);
    QBMediaPlayerPlayListEntry* attached = nullptr;
    EXPECT_NE(s->GetAttachedPlayListEntry(sv, &attached), 0u);
    unsigned vf = 0;
    sv->GetOriginalNumFrames(&vf);
    EXPECT_EQ(vf, 100u);
    EXPECT_EQ(s->AttachPlayListEntryVisualAndAudible(nullptr, sa), 2u);
}

// Inserting a pair in one call is stricter than attaching afterwards: 100 frames against 99 is
// refused, not shortened. The same picture can be inserted later with a sound that matches.
TEST(StoryboardPairs, UnequalPairsAreRefusedAndNothingIsInserted)
{
    auto s = storyboard();
    auto v = video(100);
    auto a = clip(100);
    ASSERT_EQ(a->OverrideOriginalNumPlayListFrames(99), 0u);
    EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 2u);
    EXPECT_TRUE(s->IsEmpty());
    auto b = clip(100);
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), b.get(), 0, 0, 0, &sv, &sa), 0u);
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(s->GetAttachedPlayListEntry(sv, &attached), 0u);
    EXPECT_EQ(attached, sa);
    // Removing one side of the pair takes the other with it.
    EXPECT_EQ(s->RemovePlayListEntryVisualAndAttachedAudible(0, 0), 0u);
    EXPECT_TRUE(s->IsEmpty());
}

// The first pair fills index 0 on both tracks and the lone picture fills index 1 on the visual
// track. A pair at index 2 would extend the pictures but leave a gap in the sounds, so neither
// half goes in and the counts stay 2 and 1.
TEST(StoryboardPairs, APairThatCannotGoInWholeLeavesNoHalfBehind)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 40);
    auto lone = video(30);
    ASSERT_EQ(s->SetPlayListEntryVisual(lone.get(), 0, 1, true, nullptr), 0u);
    // Index 2 is open on the visual track only.
    auto v = video(20);
    auto a = clip(20);
    EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 2, 0, nullptr, nullptr), 2u);
    unsigned visuals = 0, audibles = 0;
    s->GetNumVisualTrackEntries(0, &visuals);
    s->GetNumAudibleTrackEntries(0, &audibles);
    EXPECT_EQ(visuals, 2u);
    EXPECT_EQ(audibles, 1u);
}

TEST(StoryboardCopies, DeepCopyKeepsPlayHeadAndChangedFlagAndRetimedCopyChangesTheGrid)
{
    auto s = twoPairs();
    // Both the head and the changed flag are set to known values first, so that the copy is seen
    // to take them over and not to start afresh.
    s->SetNormalizedPlayHeadLocation(0.4, false);
    s->SetPlayListPropertiesHaveChanged(true);
    std::unique_ptr<Storyboard> copy(Storyboard::Create(s.get()));
    ASSERT_TRUE(copy);
    double x = 0;
    copy->GetNormalizedPlayHeadLocation(&x);
    EXPECT_DOUBLE_EQ(x, 0.4);
    EXPECT_TRUE(copy->PlayListPropertiesHaveChanged());
    // Different entry pointers show that the copy has entries of its own.
    EXPECT_NE(visualAt(*copy, 0, 0), visualAt(*s, 0, 0));

    std::unique_ptr<Storyboard> retimed(Storyboard::Create(s.get(), 1280, 720, 1, 50, 48000, 1.0));
    ASSERT_TRUE(retimed);
    unsigned total = 0, rate = 0, scale = 0;
    retimed->GetPlayRateAndScale(&rate, &scale);
    retimed->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(scale, 50u);
    EXPECT_EQ(total, 160u);  // 80 frames at 25 per second are 160 at 50
    EXPECT_TRUE(retimed->PlayListPropertiesHaveChanged());
    EXPECT_EQ(Storyboard::Create(nullptr), nullptr);
    EXPECT_EQ(Storyboard::Create(s.get(), 0, 720, 1, 50, 48000, 1.0), nullptr);
}

TEST(StoryboardTemplates, SerializeAsTemplatePreparesTheCopyNotTheOriginal)
{
    auto s = twoPairs();
    auto title = video(20, "/clips/Overlay.mov");
    title->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    ASSERT_EQ(s->SetPlayListEntryVisual(title.get(), 1, 0, true, nullptr), 0u);
    // The text taken before the template is written serves as the measure that the storyboard was
    // left alone.
    const std::string before = json(save(*s).get());

    Node node;
    // SerializeAsTemplate prints a list of entries to standard output; capturing it lets the
    // heading be checked.
    testing::internal::CaptureStdout();
    ASSERT_EQ(s->SerializeAsTemplate(&node), 0u);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("\n\n\n*****DumpTemplateEntries\n", 0), 0u);

    // The storyboard itself is as it was.
    EXPECT_EQ(json(save(*s).get()), before);
    EXPECT_FALSE(s->IsTemplateLocked());

    // The template keeps bare file names, which the application finds again on reading.
    auto media = std::make_shared<TemplateMedia>();
    GlobalCallerCallType_FileNameQuery_Procedure query(media);
    // Bare names cannot be opened by themselves, so the factory gets the query here, and media
    // records each name it was asked for.
    std::unique_ptr<PlayList> back(PlayList::Create(&node, &query, nullptr));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsTemplateLocked());
    QBMediaPlayerPlayListEntry::TemplateRestriction r0, r1;
    visualAt(*back, 0, 0)->GetTemplateRestriction(&r0);
    visualAt(*back, 1, 0)->GetTemplateRestriction(&r1);
    // Writing and reading a template changes the restrictions: the clip on which this test set
    // none comes back as ReplacementOptionalTemplateSource, while the overlay marked
    // ReplacementRequired comes back as None.
    EXPECT_EQ(r0, QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource);
    EXPECT_EQ(r1, QBMediaPlayerPlayListEntry::None);
    // Must stop the test when nothing was asked for, since front on an empty container is
    // undefined.
    ASSERT_FALSE(media->asked.empty());
    EXPECT_EQ(media->asked.front(), "A001.mov");
    EXPECT_EQ(s->SerializeAsTemplate(nullptr), 2u);
}
