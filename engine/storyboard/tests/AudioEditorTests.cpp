/*
 * Tests for trimming a music entry, both as a source bin item and as an editor extracted from a
 * storyboard. music() builds a trimmed audio entry, item() makes a playlist from it, and points()
 * reads that playlist's in and out points as fractions of the whole source. The cases check which
 * window a playlist opens on, how a trim made in the editor reaches the storyboard's track, how
 * the window slides, and how an item is saved and read back. A return of 0 means success, and
 * refusals are pinned to their exact codes.
 */
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <vector>

using namespace storyboard_test;
using Node = QBMediaPlayerSerializationObject;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using MusicEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using MusicItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// Music of `frames` frames at 25 per second, trimmed to in..out.
std::unique_ptr<Standalone> music(unsigned frames, double in = 0.0, double out = 1.0)
{
    // The length is given in samples: 100 frames become 100 * 48000 / 25 = 192000. Multiplying
    // before dividing keeps the result exact for rates that do not divide 48000.
    std::unique_ptr<Standalone> m(
        Standalone::CreateFromFileInfo(onDisk("/music/Song.mov"), {{48000, frames * 48000 / 25, 1}}, 0));
    EXPECT_TRUE(m);
    m->SetVideoFrameRateAndScale(1, 25);
    m->SetNormalizedPointIn(in);
    m->SetNormalizedPointOut(out);
    return m;
}

std::unique_ptr<MusicItem> item(Standalone* m)
{
    std::unique_ptr<MusicItem> i(MusicItem::Create(m, 1920, 1080, 1, 25));
    EXPECT_TRUE(i);
    return i;
}

std::pair<double, double> points(QBMediaPlayerPlayList& p)
{
    // Both start at -1, outside the 0..1 range, so a getter that writes nothing shows up in the
    // comparison. The qualified calls bypass virtual dispatch and run the base playlist's getters
    // whatever p really is.
    double in = -1, out = -1;
    p.QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
    p.QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
    return {in, out};
}

}  // namespace

TEST(MusicEditor, OpensOnTheWholeSourceWithTheItemsPartWidenedByItsTransitions)
{
    auto m = music(100, 0.25, 0.75);
    m->AddRampedGainNodeValue(0.5, 0.3);
    m->SetFadeDuration(0.5, 0.5);
    auto plain = item(m.get());
    EXPECT_EQ(points(*plain), std::make_pair(0.25, 0.75));
    // The starting values are ones the checks below reject, so a getter that fails without writing
    // cannot pass unnoticed.
    unsigned total = 0, nodes = 9;
    double fadeIn = -1, fadeOut = -1;
    plain->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 100u);
    // The preview plays the source without the item's gain shape.
    audibleAt(*plain, 0, 0)->GetRampedGainNodeCount(&nodes);
    audibleAt(*plain, 0, 0)->GetFadeDuration(&fadeIn, &fadeOut);
    unsigned itemNodes = 0;
    plain->GetRampedGainNodeCount(&itemNodes);
    EXPECT_LT(nodes, itemNodes);
    EXPECT_EQ(fadeIn, 0.0);

    // Transitions in at 0.5 and out at 0.5 of the span widen each side by half the span.
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit out, in;
    // The item covers 0.25..0.75, a span of 0.5. Half of it is 0.25, so the window grows to 0.25 -
    // 0.25 = 0.0 and 0.75 + 0.25 = 1.0.
    out.SetFrontEntryNormalizedTransitionStart(0.5);
    in.SetBackEntryNormalizedTransitionEnd(0.5);
    m->SetTransition(&out);
    auto previous = music(50);
    // The transition leading into the item is set on the entry before it, which is why the editor
    // is given both entries.
    previous->SetTransition(&in);
    std::unique_ptr<MusicEditor> editor(MusicEditor::Create(previous.get(), m.get(), 1920, 1080, 1, 25));
    ASSERT_TRUE(editor);
    EXPECT_EQ(points(*editor), std::make_pair(0.0, 1.0));
    EXPECT_EQ(MusicEditor::Create(nullptr, nullptr, 1920, 1080, 1, 25), nullptr);
}

TEST(MusicEditor, StoryboardTrimsMoveByWholeFramesAndTheTemplateLockRefusesThem)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 120);
    auto m = music(100);
    ASSERT_EQ(s->SetPlayListEntryAudible(m.get(), 1, 0, true, nullptr), 0u);
    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(15, 0, &e), 0u);
    std::unique_ptr<MusicEditor> editor(dynamic_cast<MusicEditor*>(e));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetType(), 15u);
    std::string name;
    ASSERT_EQ(editor->GetFileName(&name), 0u);
    EXPECT_EQ(std::filesystem::path(name).filename(), "Song.mov");

    // The steps build on each other. The first removes 2.9999999995 of 100 frames; plain
    // truncation would take off 2, but 97 are expected to remain. The second starts from those 97
    // and removes 2.5, which counts as 2 and leaves 95, where rounding up would leave 94.
    const struct {
        double out;
        unsigned length;
    } steps[] = {
        {1.0 - 2.9999999995 / 100, 97},  // within a hair of 3 frames: 3
        {0.97 - 2.5 / 100, 95},          // two and a half frames: 2
    };
    for (auto& st : steps) {
        ASSERT_EQ(editor->SetNormalizedPointOut(st.out, false), 0u) << st.out;
        // The lengths are read from the storyboard, not the editor, to show that the trim has
        // reached the entry on track 1.
        std::vector<unsigned> lengths;
        s->GetAudibleTrackEntriesPlayableFramesVector(1, &lengths);
        EXPECT_EQ(lengths, (std::vector<unsigned>{st.length})) << st.out;
    }
    EXPECT_EQ(editor->ReleaseSourceBinAsset(editor->GetOrgAudible()), 4u);

    // The restriction on the entry and the lock on the storyboard are both in place before the
    // trims. The normalized and the frame index setter must refuse with the same code.
    audibleAt(*s, 1, 0)->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementOptional);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    EXPECT_EQ(editor->SetNormalizedPointIn(0.1, false), 40u);
    EXPECT_EQ(editor->SetPlayListFrameIndexPointIn(3, false), 40u);
    // Giving the editor back still works under the lock. The unique_ptr keeps ownership and
    // deletes the editor after this call, before the storyboard goes.
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(MusicEditor, TranspositionMovesTheWindowAndKeepsItsLength)
{
    auto m = music(100, 0.2, 0.5);
    auto i = item(m.get());
    // The window is 0.3 long, so 0.9 would carry it past the end. With false the move is refused
    // and the points stay; with true it stops at the end, giving 1.0 - 0.3 = 0.7 for the in point.
    EXPECT_EQ(i->TransposeNormalizedTerminalPoints(0.9, false), 2u);
    EXPECT_EQ(points(*i), std::make_pair(0.2, 0.5));
    ASSERT_EQ(i->TransposeNormalizedTerminalPoints(0.9, true), 0u);
    auto [in, out] = points(*i);
    EXPECT_DOUBLE_EQ(in, 0.7);
    EXPECT_DOUBLE_EQ(out, 1.0);
    unsigned frame = 9;
    MusicItem empty;
    EXPECT_EQ(empty.GetPlayListFrameIndexPointIn(&frame), 0u);
    EXPECT_EQ(frame, 0u);
}

TEST(MusicItem, SavedAndReadBackThroughTheFactory)
{
    auto m = music(100, 0.25, 0.75);
    auto i = item(m.get());
    ASSERT_TRUE(i->RepresentsSourceBinAsset());
    Node node;
    ASSERT_EQ(i->Serialize(&node), 0u);
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&node, nullptr, nullptr));
    ASSERT_TRUE(back);
    auto* read = dynamic_cast<MusicItem*>(back.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(points(*read), std::make_pair(0.25, 0.75));
    double in = 0, out = 0;
    // The trim is stored on the original audible as well as on the item, so both are checked.
    read->GetOrgAudible()->GetNormalizedPointIn(&in);
    read->GetOrgAudible()->GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.25);
    EXPECT_DOUBLE_EQ(out, 0.75);

    // A wrong class name is refused before the item is touched, while a wrong version leaves it
    // unusable. The order matters, since the checks after this need the unusable state.
    node.SetSerializedClassName("QBMediaPlayerPlayListStoryboard");
    EXPECT_EQ(read->Deserialize(&node), 2u);
    EXPECT_TRUE(read->IsUsable());
    node.SetSerializedClassName(MusicItem::kClassName);
    node.SetVersion(1);
    EXPECT_EQ(read->Deserialize(&node), 5u);
    EXPECT_FALSE(read->IsUsable());
    Node again;
    EXPECT_EQ(read->Serialize(&again), 1u);
    EXPECT_EQ(read->ClipboardRepresentation(), nullptr);
    // The representation comes from the first item, which is still usable. The caller owns it.
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> rep(i->ClipboardRepresentation());
    ASSERT_TRUE(rep);
    EXPECT_TRUE(rep->GetAudibleEntry() && !rep->GetVisualEntry());
}
