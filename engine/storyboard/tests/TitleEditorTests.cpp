/*
 * Exercises title items and the editors a storyboard hands out for them. The first tests build an
 * item straight from a title and check its lengths, time codes, clipboard copy and what survives a
 * save and reload. The later ones put titles on track 1 of a storyboard, extract an editor and
 * check that edits made through it reach the entry on the track. The caller owns an extracted
 * editor; releasing it only ends its tie to the storyboard, so the storyboard is declared first
 * and outlives it.
 */
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <fstream>
#include <vector>

using namespace storyboard_test;
using Node = QBMediaPlayerSerializationObject;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using TitleEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
using TitleItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// Reading a title checks that its font file is there.
std::string fontFile()
{
    // Static, so the folder and its font outlast each test that calls this; later calls just
    // rewrite the same file.
    static const qb::test::TempDir folder("qbtitlefont");
    const std::string path = (folder.path / "Title.ttf").string();
    std::ofstream(path) << "font";
    return path;
}

// A title of `frames` frames at `fps` frames per second.
std::unique_ptr<Title> title(unsigned frames, unsigned fps)
{
    QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    std::unique_ptr<Title> t(Title::Create("Hello", &style));
    EXPECT_TRUE(t);
    // The scale comes first and the rate second: 1 and 30 mean 30 frames per second, which the
    // 108000 frame timeline below depends on.
    EXPECT_EQ(t->SetFrameRateAndScale(1, fps), 0u);
    EXPECT_EQ(t->SetOriginalNumFrames(frames), 0u);
    return t;
}

}  // namespace

TEST(TitleItem, KeepsItsLengthOnTheHourLongTimelineThroughSaving)
{
    auto t = title(150, 30);
    std::unique_ptr<TitleItem> item(TitleItem::Create(t.get(), 1920, 1080));
    ASSERT_TRUE(item);
    unsigned total = 0, frames = 0, maximum = 0;
    item->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 108000u);  // 3600 s at 30 frames per second
    ASSERT_EQ(item->GetMaximumNumFrames(&maximum), 0u);
    EXPECT_EQ(maximum, 108000u);

    // The node is read back through the general playlist factory, so the cast below also proves
    // that the saved class name leads to the right type.
    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&node, nullptr, nullptr));
    ASSERT_TRUE(back);
    auto* read = dynamic_cast<TitleItem*>(back.get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetTotalNumFrames(&frames), 0u);
    // The title's own 150 frames must come back, not the 108000 of the timeline it lies on.
    EXPECT_EQ(frames, 150u);
    std::string text;
    read->GetTitleString(&text);
    EXPECT_EQ(text, "Hello");

    // A foreign class name is refused with 2. The right name is restored before the version is
    // changed, so the 5 further down can only come from the version.
    node.SetSerializedClassName("QBMediaPlayerPlayListStoryboard");
    EXPECT_EQ(read->Deserialize(&node), 2u);
    node.SetSerializedClassName(TitleItem::kClassName);
    node.SetVersion(1);
    EXPECT_EQ(read->Deserialize(&node), 5u);
    // The item had been read successfully before, yet a failed read leaves it unusable and without
    // a clipboard copy.
    EXPECT_FALSE(read->IsUsable());
    EXPECT_EQ(read->ClipboardRepresentation(), nullptr);
}

TEST(TitleItem, DurationsInFramesSecondsAndTimeCode)
{
    auto t = title(150, 30);
    std::unique_ptr<TitleItem> item(TitleItem::Create(t.get(), 1920, 1080));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->SetTotalNumFrames(90), 0u);
    double out = 0;
    // The out point is a fraction of the whole hour, not of the title: 90 of 108000 frames. The
    // qualified call picks the base playlist's version.
    item->QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(out, 90.0 / 108000);
    const struct {
        double seconds;
        unsigned frames;
    } cases[] = {{2.4, 72}, {2.45, 74}};
    // Seconds are rounded to whole frames: 2.4 s * 30 is 72, while 2.45 s * 30 is 73.5 and becomes
    // 74.
    for (auto& c : cases) {
        ASSERT_EQ(item->SetDurationSeconds(c.seconds), 0u) << c.seconds;
        unsigned frames = 0;
        item->GetTotalNumFrames(&frames);
        EXPECT_EQ(frames, c.frames) << c.seconds;
    }
    // The refused value must leave the 74 frames from the loop in place, because the time codes
    // below are made from them.
    EXPECT_EQ(item->SetDurationSeconds(-1.0), 2u);  // asks for 0 frames
    std::string one, four;
    ASSERT_EQ(item->GetDuration(1, &one), 0u);
    ASSERT_EQ(item->GetDuration(4, &four), 0u);
    EXPECT_EQ(one, four);
    // 74 frames at 30 per second are 2 full seconds (60 frames) and 14 frames.
    EXPECT_EQ(one, "00:00:02:14");
    // Formats 1 and 4 were accepted above; 0 and 5 lie just outside that range.
    EXPECT_EQ(item->GetDuration(0, &one), 2u);
    EXPECT_EQ(item->GetDuration(5, &one), 2u);
    double maxSeconds = 0;
    ASSERT_EQ(item->GetMaximumDurationSeconds(&maxSeconds), 0u);
    EXPECT_DOUBLE_EQ(maxSeconds, 3600.0);
}

TEST(TitleItem, ClipboardCarriesTheFrameSizeAsBaselines)
{
    auto t = title(60, 25);
    std::unique_ptr<TitleItem> item(TitleItem::Create(t.get(), 1280, 720));
    ASSERT_TRUE(item);
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> rep(item->ClipboardRepresentation());
    ASSERT_TRUE(rep);
    auto* copied = dynamic_cast<Title*>(rep->GetVisualEntry());
    ASSERT_TRUE(copied);
    // The source title was never given a frame size here, so 1280 by 720 can only come from the
    // size passed to Create.
    unsigned w = 0, h = 0;
    copied->GetFrameSizeBaselines(&w, &h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    // The back plate switch is answered from the preview.
    EXPECT_FALSE(item->RenderExplicitColorBackplateEnabled());
    EXPECT_EQ(item->RenderExplicitColorBackplate(true), 0u);
    EXPECT_TRUE(item->RenderExplicitColorBackplateEnabled());
}

TEST(TitleEditor, ExtractedTitleEditsTheStoryboardAndItsLengthThroughThePlaylist)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 300);
    auto t = title(50, 25);
    // Starting at frame 10 leaves a gap filler at index 0 of track 1, so the title itself is at
    // index 1.
    ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 10, true, nullptr), 0u);
    Editor* e = nullptr;
    // The 11 selects by type, not by frame; the editor reports the same number from GetType.
    ASSERT_EQ(s->ExtractAssetEditingPlayList(11, 0, &e), 0u);
    std::unique_ptr<TitleEditor> editor(dynamic_cast<TitleEditor*>(e));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetType(), 11u);
    Title* onStoryboard = dynamic_cast<Title*>(visualAt(*s, 1, 1));
    ASSERT_TRUE(onStoryboard);

    // Building the storyboard may already have set the flag; clearing it ties the later check to
    // the title edit alone.
    s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(editor->SetTitleString("Goodbye"), 0u);
    std::string text;
    onStoryboard->GetTitleString(&text);
    EXPECT_EQ(text, "Goodbye");
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());

    ASSERT_EQ(editor->SetTotalNumFrames(80), 0u);
    std::vector<unsigned> lengths;
    s->GetVisualTrackEntriesPlayableFramesVector(1, &lengths);
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_EQ(lengths[0], 10u);  // the gap before the title keeps its length
    EXPECT_EQ(lengths[1], 80u);

    // A template source of a locked storyboard refuses writes but still answers.
    onStoryboard->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    // Text and length are both refused under the lock, but with different codes: 4 here and 40 for
    // the length below.
    EXPECT_EQ(editor->SetTitleString("Again"), 4u);
    EXPECT_EQ(editor->GetTitleString(&text), 0u);
    EXPECT_EQ(text, "Goodbye");
    EXPECT_EQ(editor->SetTotalNumFrames(60), 40u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(TitleEditor, GapFillersBesideTheTitleMayBeMergedWhileItIsOut)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 300);
    auto first = title(20, 25), second = title(50, 25);
    ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(first.get(), 1, 10, true, nullptr), 0u);
    // Track 1 now holds a gap of 10, the title of 20, a gap of 70 and the title of 50 frames.
    ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(second.get(), 1, 100, true, nullptr), 0u);
    // The first title gives way to background: three gap fillers lead to the second.
    ASSERT_EQ(s->RemovePlayListEntryVisualAndReplaceWithBackground(1, 1, true), 0u);
    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(11, 0, &e), 0u);
    std::unique_ptr<TitleEditor> editor(dynamic_cast<TitleEditor*>(e));
    ASSERT_TRUE(editor);
    // Each change of length merges the fillers before the title anew.
    for (unsigned frames : {80u, 70u}) {
        ASSERT_EQ(editor->SetTotalNumFrames(frames), 0u) << frames;
        std::vector<unsigned> lengths;
        s->GetVisualTrackEntriesPlayableFramesVector(1, &lengths);
        // The three fillers of 10, 20 and 70 frames have become one of 100, so the title moves
        // from index 3 to 1 while its editor is out. The second pass shows that the editor still
        // finds it there.
        ASSERT_EQ(lengths.size(), 2u) << frames;
        EXPECT_EQ(lengths[0], 100u) << frames;
        EXPECT_EQ(lengths[1], frames);
    }
    EXPECT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

namespace {

// An application that closes the editor as soon as the storyboard tells it of a change.
struct ReleaseOnChange : GlobalCallerCallTarget {
    // Both pointers are borrowed and must be set before a notification can fire.
    Storyboard* storyboard = nullptr;
    Editor* editor = nullptr;
    static void Fire(GlobalCallerCallType* record)
    {
        // The cast holds only because the procedure is registered with a ReleaseOnChange as its
        // target.
        auto* self = static_cast<ReleaseOnChange*>(record->Target());
        // This runs inside the editor's own SetTotalNumFrames, so the editor may be released here
        // but not deleted.
        self->storyboard->ReleaseAssetEditingPlayList(self->editor);
    }
};

}  // namespace

TEST(TitleEditor, ReleasedFromTheChangeNotificationItFinishesItsEdit)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 300);
    auto t = title(50, 25);
    ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 10, true, nullptr), 0u);
    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(11, 0, &e), 0u);
    std::unique_ptr<TitleEditor> editor(dynamic_cast<TitleEditor*>(e));
    ASSERT_TRUE(editor);
    auto app = std::make_shared<ReleaseOnChange>();
    app->storyboard = s.get();
    app->editor = e;
    s->Notifications().AddPlayListPropertiesChangedNotificationRequest(
        GlobalCallerCallTypeProcedure(app, GlobalCallerPlayListPropertiesChanged, &ReleaseOnChange::Fire));
    s->ClearPlayListPropertiesHaveChanged();
    EXPECT_EQ(editor->SetTotalNumFrames(80), 0u);
    // The test never releases the editor itself, so a null original shows that the callback ran
    // during the edit.
    EXPECT_EQ(editor->OriginalPlayList(), nullptr);
    std::vector<unsigned> lengths;
    s->GetVisualTrackEntriesPlayableFramesVector(1, &lengths);
    ASSERT_GE(lengths.size(), 2u);
    // The new length arrived although the tie to the storyboard was cut during the call.
    EXPECT_EQ(lengths[1], 80u);
}

TEST(TitleItem, KeepsItsOpacityRampAndFadesThroughSaving)
{
    auto t = title(150, 25);
    std::unique_ptr<TitleItem> item(TitleItem::Create(t.get(), 1920, 1080));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->AddRampedOpacityNodeValue(0.5, 0.25), 0u);
    ASSERT_EQ(item->SetOpacityFadeDuration(1.0, 2.0), 0u);
    // The count is taken from the item and compared after reading, so the test doesn't depend on
    // how many nodes a ramp starts with.
    unsigned nodes = 0;
    ASSERT_EQ(item->GetRampedOpacityNodeCount(&nodes), 0u);
    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&node, nullptr, nullptr));
    auto* read = dynamic_cast<TitleItem*>(back.get());
    ASSERT_TRUE(read);
    unsigned readNodes = 0;
    double value = 0, fadeIn = 0, fadeOut = 0;
    ASSERT_EQ(read->GetRampedOpacityNodeCount(&readNodes), 0u);
    EXPECT_EQ(readNodes, nodes);
    // Asking at the node's own position returns its stored value, with no blending between
    // neighbours.
    ASSERT_EQ(read->GetRampedOpacityValue(0.5, &value), 0u);
    EXPECT_DOUBLE_EQ(value, 0.25);
    ASSERT_EQ(read->GetOpacityFadeDuration(&fadeIn, &fadeOut), 0u);
    // Fade in and fade out were given different lengths, so swapping them while saving or reading
    // would show.
    EXPECT_DOUBLE_EQ(fadeIn, 1.0);
    EXPECT_DOUBLE_EQ(fadeOut, 2.0);
}
