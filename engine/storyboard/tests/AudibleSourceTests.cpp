// The editors of music and silence items: what reaches the storyboard, the play head, the
// edit-bin item's stored form and clipboard snapshot, and the silence's length and sample
// rate; over real sound files written by ffmpeg and read by the engine's audio importer.

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

using namespace storyboard_test;

namespace {

using Music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using SilenceEntry = QBMediaPlayerPlayListEntryAudibleSilence;
using AudioEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using BinEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using SilenceEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;
using Node = QBMediaPlayerSerializationObject;

// A mono 48 kHz PCM file of `seconds` (4 s: 100 frames at 25 per second).
std::string wav(const qb::test::TempDir& dir, const std::string& name, unsigned seconds = 4)
{
    // The path is put between single quotes in a shell command, so the folder and file name must
    // not hold a quote themselves. Nothing of ffmpeg's output is shown; its exit status is the one
    // sign of failure.
    const std::string path = (dir.path / name).string();
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
                            std::to_string(seconds) + " -ac 1 -c:a pcm_s16le '" + path + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

// Music of a real file trimmed to [in, out].
std::unique_ptr<Music> music(const std::string& path, double in, double out)
{
    // A fatal gtest assertion needs a function returning void, so a failed load is recorded here
    // and handed to the caller as null.
    std::unique_ptr<Music> m(Music::Create(path, 0));
    EXPECT_TRUE(m);
    if (!m) return m;
    EXPECT_EQ(m->SetNormalizedPointOut(out), 0u);
    EXPECT_EQ(m->SetNormalizedPointIn(in), 0u);
    return m;
}

// Starts from -1, outside the range of a point, so a getter that writes nothing cannot pass for a
// real value. pointOut does the same.
double pointIn(QBMediaPlayerPlayListEntry* e)
{
    double v = -1;
    e->GetNormalizedPointIn(&v);
    return v;
}

double pointOut(QBMediaPlayerPlayListEntry* e)
{
    double v = -1;
    e->GetNormalizedPointOut(&v);
    return v;
}

// Where an entry lies on its storyboard track, in storyboard frames.
struct Span {
    unsigned start = 0, duration = 0;
};

// Finds the entry by its address on each call instead of keeping an index, because a trim can use
// up the gap before the item and so shift its place in the track.
Span spanOf(Storyboard& s, QBMediaPlayerPlayListEntry* e)
{
    unsigned track = 0, index = 0;
    Span r;
    EXPECT_EQ(s.GetTrackAndEntryIndicesFromInternalEntryAddress(e, &track, &index, true), 0u);
    EXPECT_EQ(s.GetEntryStartAndDurationAudible(track, index, &r.start, &r.duration, true), 0u);
    return r;
}

// A storyboard at 25 frames per second with music (trimmed to 0.25..0.75 of 100 frames, so 50
// frames long) from frame 10 of audible track 1, and its editor.
struct MusicOnStoryboard {
    // Members are built in this order and destroyed in the reverse one: path needs dir to exist
    // already, and the storyboard goes before the folder that holds its sound file.
    qb::test::TempDir dir;
    std::unique_ptr<Storyboard> s{Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0)};
    std::string path = wav(dir, "song.wav");
    Audible* stored = nullptr;
    AudioEditor* editor = nullptr;

    // Places the music, then locks the storyboard if asked, then opens the editor, so the editor
    // is made with the restriction and the lock already in force. Both arguments are needed for a
    // refusal; either alone leaves the item editable or is not tried here.
    explicit MusicOnStoryboard(unsigned restriction = 0, bool locked = false)
    {
        auto m = music(path, 0.25, 0.75);
        m->SetTemplateRestriction(QBMediaPlayerPlayListEntry::TemplateRestriction(restriction));
        EXPECT_EQ(s->SetPlayListEntryAudibleAtPlayListFrameIndex(m.get(), 1, 10, true, &stored), 0u);
        if (locked) s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
        Editor* made = nullptr;
        EXPECT_EQ(s->ExtractAssetEditingPlayList(stored, 15, &made), 0u);
        editor = dynamic_cast<AudioEditor*>(made);
        EXPECT_TRUE(editor);
    }
    // The storyboard must let go of the editor before it is deleted. A test that has done both
    // itself sets editor to null, which skips this.
    ~MusicOnStoryboard()
    {
        if (editor) s->ReleaseAssetEditingPlayList(editor);
        delete editor;
    }
};

}  // namespace

// Follows each edit to two places: the entry stored in the storyboard, which must take every one
// of them, and the editor's own copy, which takes the master gain but not the ramp.
TEST(AudibleSource, StoryboardMusicEditorWritesGainRampAndFadesIntoTheItem)
{
    MusicOnStoryboard f;
    ASSERT_TRUE(f.editor);
    AudioEditor& e = *f.editor;
    EXPECT_EQ(e.GetOrgAudible(), f.stored);
    Audible* local = audibleAt(e, 0, 0);
    ASSERT_TRUE(local);

    // The outputs start at values that differ from the expected ones, so the checks below show
    // that the call wrote them.
    unsigned type = 0, track = 9, index = 9;
    EXPECT_EQ(e.GetSelectionIdentifiers(&type, &track, &index, true), 0u);
    EXPECT_EQ(type, 15u);
    EXPECT_EQ(track, 1u);
    EXPECT_EQ(index, 1u);  // after the gap before frame 10
    std::string name;
    EXPECT_EQ(e.GetFileName(&name), 0u);
    EXPECT_EQ(name, f.path);
    unsigned rate = 0;
    EXPECT_EQ(e.GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 48000u);

    // Gain, ramp and fades land on the storyboard's entry and flag the storyboard changed.
    f.s->ClearPlayListPropertiesHaveChanged();
    // One call has to change both entries; the flag was cleared just before, so a true value
    // afterwards comes from this edit.
    EXPECT_EQ(e.SetNormalizedMasterGain(0.5), 0u);
    double gain = 0;
    f.stored->GetNormalizedMasterGain(&gain);
    EXPECT_DOUBLE_EQ(gain, 0.5);
    local->GetNormalizedMasterGain(&gain);
    EXPECT_DOUBLE_EQ(gain, 0.5);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());

    f.s->ClearPlayListPropertiesHaveChanged();
    EXPECT_EQ(e.AddRampedGainNodeValue(0.5, 0.8), 0u);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    // At least one node is asked for, not exactly one, so the check does not depend on how many
    // nodes the ramp makes for a single added value.
    unsigned count = 0;
    f.stored->GetRampedGainNodeCount(&count);
    EXPECT_GE(count, 1u);
    // A node already at that position is changed, but the ramp's refusal raises nothing.
    f.s->ClearPlayListPropertiesHaveChanged();
    EXPECT_NE(e.AddRampedGainNodeValue(0.5, 0.6), 0u);
    EXPECT_FALSE(f.s->PlayListPropertiesHaveChanged());

    EXPECT_EQ(e.SetFadeDuration(1.0, 0.5), 0u);
    double fadeIn = 0, fadeOut = 0;
    f.stored->GetFadeDuration(&fadeIn, &fadeOut);
    EXPECT_DOUBLE_EQ(fadeIn, 1.0);
    EXPECT_DOUBLE_EQ(fadeOut, 0.5);
    // The editor's copy has no ramp nodes although the stored entry got one above: the gain shape
    // is kept with the item and left out of what the editor plays.
    local->GetRampedGainNodeCount(&count);
    EXPECT_EQ(count, 0u);
}

// The file is 100 frames long, so one frame is 0.01 of a normalized point. The moves build on each
// other, and each checks the item's start and length on the track as well as the exact point the
// editor reports.
TEST(AudibleSource, TrimsRetrimTheStoryboardItemByWholeFramesAndThePlayHeadStaysOnIt)
{
    MusicOnStoryboard f;
    ASSERT_TRUE(f.editor);
    AudioEditor& e = *f.editor;
    ASSERT_EQ(spanOf(*f.s, f.stored).start, 10u);
    ASSERT_EQ(spanOf(*f.s, f.stored).duration, 50u);

    // A normalized move worth 2.9999999995 frames is 3 frames; one worth 2.5 frames is 2.
    const struct {
        bool atIn;
        double frames;
        unsigned start, duration;
    } moves[] = {
        {true, 2.9999999995, 13, 47},
        {true, 2.5, 15, 45},
        {false, -5.0, 15, 40},
        {true, -4.0, 11, 44},
    };
    // From start 10 and length 50, the first move takes 3 frames off the front (13, 47), the
    // second 2 more (15, 45), the third 5 off the end (15, 40), and the last gives 4 back at the
    // front (11, 44). The end on the track stays at 60 through the first two moves, since an in
    // point trim moves the start alone.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.frames);
        // Read from the stored entry on every round, so the fraction left by one move goes into
        // the next target.
        const double old = m.atIn ? pointIn(f.stored) : pointOut(f.stored);
        const double target = old + m.frames / 100.0;
        f.s->ClearPlayListPropertiesHaveChanged();
        EXPECT_EQ(m.atIn ? e.SetNormalizedPointIn(target, false) : e.SetNormalizedPointOut(target, false), 0u);
        const Span span = spanOf(*f.s, f.stored);
        EXPECT_EQ(span.start, m.start) << m.frames;
        EXPECT_EQ(span.duration, m.duration) << m.frames;
        EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
        double editorPoint = 0;
        m.atIn ? e.GetNormalizedPointIn(&editorPoint) : e.GetNormalizedPointOut(&editorPoint);
        // The item moves by whole frames on the track, but the editor reports the point as it was
        // asked for, fraction included.
        EXPECT_DOUBLE_EQ(editorPoint, target);
    }

    // Back by 20 frames where the gap before the item has 11: the storyboard limits the move
    // (23), the item starts at 0 and the editor shows the point the item reached.
    f.s->ClearPlayListPropertiesHaveChanged();
    // The last row left the item at frame 11 with 44 frames. The move can take those 11 frames and
    // no more, which gives start 0 and length 44 + 11 = 55.
    EXPECT_EQ(e.SetNormalizedPointIn(pointIn(f.stored) - 20.0 / 100.0, false), 23u);
    EXPECT_EQ(spanOf(*f.s, f.stored).start, 0u);
    EXPECT_EQ(spanOf(*f.s, f.stored).duration, 55u);
    double editorIn = 0;
    e.GetNormalizedPointIn(&editorIn);
    EXPECT_DOUBLE_EQ(editorIn, pointIn(f.stored));
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());

    // The play head mirrored to the storyboard never leaves [start, start + duration].
    const Span span = spanOf(*f.s, f.stored);
    // The play head runs over the 99 steps between 100 frames while the points count in
    // hundredths, so 20 frames past the in point is 20/99 here and not 20/100. The first two rows
    // lie outside the trimmed part and end at its borders, frames 0 and 55.
    const double oin = pointIn(f.stored);
    const struct {
        double editorHead;
        unsigned storyboardHead;
    } heads[] = {
        {0.0, span.start},
        {1.0, span.start + span.duration},
        {oin + 20.0 / 99.0, span.start + 20},
    };
    for (const auto& h : heads) {
        ASSERT_EQ(e.SetNormalizedPlayHeadLocation(h.editorHead, true), 0u);
        unsigned head = 0;
        f.s->GetFrameIndexPlayHeadLocation(&head);
        EXPECT_EQ(head, h.storyboardHead) << h.editorHead;
    }

    // Attached, the editor does not hand its entry over; released, it has none left.
    EXPECT_EQ(e.ReleaseSourceBinAsset(f.stored), 4u);
    // The editor object outlives its release for the next few checks: its calls must answer with a
    // status rather than reach for an entry that is no longer theirs.
    ASSERT_EQ(f.s->ReleaseAssetEditingPlayList(f.editor), 0u);
    double gain = 0;
    EXPECT_EQ(e.GetNormalizedMasterGain(&gain), 5u);
    EXPECT_EQ(e.SetNormalizedPointIn(0.3, false), 5u);
    EXPECT_EQ(e.GetSelectionIdentifiers(nullptr, nullptr, nullptr, true), 4u);
    // Deleted here and set to null so that the fixture's destructor does not release and delete it
    // again; e must not be used after this.
    delete f.editor;
    f.editor = nullptr;
}

// A refusal takes a restricted item and a locked storyboard together. Four different ways to move
// the points are tried because each is an entry of its own into the editor, and the stored points
// and length must come out untouched.
TEST(AudibleSource, RestrictedItemsOfATemplateLockedStoryboardRefusePointEdits)
{
    MusicOnStoryboard f(QBMediaPlayerPlayListEntry::ReplacementRequired, true);
    ASSERT_TRUE(f.editor);
    AudioEditor& e = *f.editor;
    EXPECT_EQ(e.SetNormalizedPointIn(0.3, false), 40u);
    EXPECT_EQ(e.SetPlayListFrameIndexPointOut(60, false), 40u);
    EXPECT_EQ(e.TransposeNormalizedTerminalPoints(0.1, true), 40u);
    EXPECT_EQ(e.SetPointInToCurrentPlayHeadLocation(), 40u);
    EXPECT_DOUBLE_EQ(pointIn(f.stored), 0.25);
    EXPECT_DOUBLE_EQ(pointOut(f.stored), 0.75);
    EXPECT_EQ(spanOf(*f.s, f.stored).duration, 50u);
    EXPECT_EQ(e.SetTemplateRestriction(QBMediaPlayerPlayListEntry::None), 4u);
    EXPECT_FALSE(e.IsReceptiveToPropertyEditing(true));
    EXPECT_TRUE(e.IsEditingTemplateSource(true));

    // An unrestricted item of the same storyboard is edited as usual.
    MusicOnStoryboard free(QBMediaPlayerPlayListEntry::None, true);
    ASSERT_TRUE(free.editor);
    EXPECT_EQ(free.editor->SetNormalizedPointIn(0.25 + 3.0 / 100.0, false), 0u);
    EXPECT_EQ(spanOf(*free.s, free.stored).duration, 47u);
    EXPECT_TRUE(free.editor->IsReceptiveToPropertyEditing(true));
}

// Takes one edit-bin item through its whole stored life: edited, written to text, read by the
// factory, put on the clipboard, read in an older form, and refused once its file is gone. The
// later steps reuse the node read in the middle, so their order matters.
TEST(AudibleSource, EditBinMusicRoundTripsThroughThePlayListFactory)
{
    qb::test::TempDir dir;
    const std::string path = wav(dir, "song.wav");
    auto m = music(path, 0.25, 0.75);
    std::unique_ptr<BinEditor> item(BinEditor::Create(m.get(), 1280, 720, 1, 25));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->RepresentsSourceBinAsset());
    EXPECT_NE(item->GetOrgAudible(), m.get());  // a private copy
    // These values differ from the defaults and from each other, so a value lost or swapped on the
    // way through the text shows up below.
    EXPECT_EQ(item->SetNormalizedMasterGain(0.5), 0u);
    EXPECT_EQ(item->AddRampedGainNodeValue(0.4, 0.25), 0u);
    EXPECT_EQ(item->SetFadeDuration(0.5, 1.0), 0u);
    // Sliding the window to no position at all changes nothing.
    EXPECT_EQ(item->TransposeNormalizedTerminalPoints(std::numeric_limits<double>::quiet_NaN(), true), 2u);
    EXPECT_DOUBLE_EQ(pointIn(item->GetOrgAudible()), 0.25);
    // Changed after the item was made, so what is stored must be the item's present out point and
    // not the 0.75 it was created from.
    EXPECT_EQ(item->SetNormalizedPointOut(0.8, false), 0u);
    EXPECT_DOUBLE_EQ(pointOut(item->GetOrgAudible()), 0.8);

    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    auto json = SerializationObjectToJson(&node);
    ASSERT_TRUE(json);
    // Spaces are taken out of a copy so that the prefix check does not depend on how the writer
    // spaces its output; the untouched text is what gets read back. A result of 0 from rfind with
    // position 0 means the text starts with the prefix.
    std::string compact = *json;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    EXPECT_EQ(compact.rfind("[1,\"QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSource"
                            "Bin\",2,0,10,1,[1,\"QBMediaPlayerPlayList\",",
                            0),
              0u)
        << json->substr(0, 200);

    // Back from the stored text, through the factory.
    Node again;
    ASSERT_EQ(JsonToSerializationObject(*json, &again), 0u);
    // The factory returns the base type and has to pick the class from the node itself; the cast
    // checks that it picked the edit-bin editor.
    std::unique_ptr<QBMediaPlayerPlayList> read(QBMediaPlayerPlayList::Create(&again, nullptr, nullptr));
    auto* back = dynamic_cast<BinEditor*>(read.get());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsUsable());
    EXPECT_EQ(back->GetType(), 15u);
    double in = 0, out = 0, gain = 0;
    back->GetNormalizedPointIn(&in);
    back->GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.25);
    EXPECT_DOUBLE_EQ(out, 0.8);
    ASSERT_TRUE(back->GetOrgAudible());
    // The points are checked twice, once through the editor and once on the entry it holds, since
    // both must be restored and agree.
    EXPECT_DOUBLE_EQ(pointIn(back->GetOrgAudible()), 0.25);
    EXPECT_DOUBLE_EQ(pointOut(back->GetOrgAudible()), 0.8);
    EXPECT_EQ(back->GetNormalizedMasterGain(&gain), 0u);
    EXPECT_DOUBLE_EQ(gain, 0.5);
    std::string name;
    EXPECT_EQ(back->GetFileName(&name), 0u);
    EXPECT_EQ(name, path);
    // The gain shape, which the preview's copy does not play, comes back with the item.
    unsigned nodes = 0;
    double position = 0, value = 0, fadeIn = 0, fadeOut = 0;
    ASSERT_EQ(back->GetRampedGainNodeCount(&nodes), 0u);
    // Compared with the count of the item that was written, as the number of nodes a ramp holds
    // for one added value is not fixed here.
    unsigned originalNodes = 0;
    item->GetRampedGainNodeCount(&originalNodes);
    EXPECT_EQ(nodes, originalNodes);
    bool found = false;
    for (unsigned i = 0; i < nodes; ++i) {
        // Exact comparison on purpose: the text form must carry enough digits to give the same
        // doubles back. The node is searched for because its index is not known.
        back->GetRampedGainNodeValue(i, &position, &value);
        found = found || (position == 0.4 && value == 0.25);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(back->GetFadeDuration(&fadeIn, &fadeOut), 0u);
    EXPECT_DOUBLE_EQ(fadeIn, 0.5);
    EXPECT_DOUBLE_EQ(fadeOut, 1.0);

    // The clipboard gets the item as trimmed.
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> clip(back->ClipboardRepresentation());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->GetAudibleEntry());
    EXPECT_FALSE(clip->GetVisualEntry());
    EXPECT_EQ(clip->GetAudibleEntry()->GetType(), QBMediaPlayerPlayListEntry::TypeStandaloneAudio);
    EXPECT_DOUBLE_EQ(pointOut(clip->GetAudibleEntry()), 0.8);

    // The selective reader takes the node for an editor of its class only.
    BinEditor fresh;
    EXPECT_EQ(QBMediaPlayerPlayList::SelectiveDeserialize(&fresh, &again), 0u);
    EXPECT_TRUE(fresh.IsUsable());
    std::unique_ptr<Storyboard> storyboard(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    EXPECT_EQ(QBMediaPlayerPlayList::SelectiveDeserialize(storyboard.get(), &again), 5u);

    EXPECT_FALSE(QBMediaPlayerPlayList::Create(nullptr, nullptr, nullptr));
    EXPECT_FALSE(BinEditor::Create(nullptr, 1280, 720, 1, 25));

    // A node without the held entry (as written before it was kept) still reads, without the
    // gain shape.
    Node::NumericMapType map;
    ASSERT_EQ(again.GetMap(&map), 0u);
    map.erase(1025);  // the node frees it
    ASSERT_EQ(again.SetMap(map), 0u);
    std::unique_ptr<QBMediaPlayerPlayList> older(QBMediaPlayerPlayList::Create(&again, nullptr, nullptr));
    auto* plain = dynamic_cast<BinEditor*>(older.get());
    ASSERT_TRUE(plain);
    // fadeIn still holds 0.5 from the read above, so the 0 checked next was written by this call.
    plain->GetFadeDuration(&fadeIn, &fadeOut);
    EXPECT_EQ(fadeIn, 0.0);

    // Its sound gone, the item does not come back half-read.
    std::filesystem::remove(path);
    EXPECT_FALSE(QBMediaPlayerPlayList::Create(&again, nullptr, nullptr));
}

// Works on an editor without a storyboard, so lengths and sample rate are checked without
// neighbours or transitions that could limit them.
TEST(AudibleSource, SilenceDurationInFramesAndSecondsAndItsSampleRate)
{
    // Detached (no storyboard): at 30 frames per second.
    std::unique_ptr<SilenceEntry> entry(SilenceEntry::CreateUsingNumberOfVideoFrames(1, 30, 20, 48000));
    ASSERT_TRUE(entry);
    std::unique_ptr<SilenceEditor> e(SilenceEditor::Create(nullptr, entry.get(), 1280, 720, 1, 30));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetType(), 16u);
    unsigned frames = 0;
    EXPECT_EQ(e->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, 20u);
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(10, false), 0u);
    EXPECT_EQ(e->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(e->GetTotalNumPlayableFrames(&frames), 0u);
    EXPECT_EQ(frames, 10u);  // the editor's own copy follows
    // A length of nothing is refused even with the flag that elsewhere lets a length be limited to
    // the nearest possible one.
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(0, true), 2u);

    // At 30 frames a second 1.5 s is 45 frames, and 1.51 s is 45.3, which goes up to 46. 0.1 s
    // must give 3 and not be pushed to 4 by rounding up. The refused rows expect the 3 frames left
    // by the row before them, so the order of the rows counts.
    const struct {
        double seconds;
        unsigned status, frames;
    } seconds[] = {
        {1.5, 0, 45}, {1.51, 0, 46}, {0.1, 0, 3}, {0.0, 2, 3}, {-1.0, 2, 3},
        {std::numeric_limits<double>::quiet_NaN(), 2, 3},
    };
    for (const auto& c : seconds) {
        EXPECT_EQ(e->SetAudioDurationSeconds(c.seconds, false), c.status) << c.seconds;
        e->GetAudioDurationPlayListFrames(&frames);
        EXPECT_EQ(frames, c.frames) << c.seconds;
    }
    double s = 0;
    EXPECT_EQ(e->GetAudioDurationSeconds(&s), 0u);
    EXPECT_DOUBLE_EQ(s, 0.1);
    EXPECT_EQ(e->GetAudioDurationSeconds(nullptr), 2u);

    // A new sample rate reaches the item and the editor's copy.
    EXPECT_EQ(e->SetAudioSampleRate(44100), 0u);
    unsigned rate = 0;
    EXPECT_EQ(e->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 44100u);
    // Callers holding the editor as a plain playlist (renderers, the facade) see the same.
    rate = 0;
    EXPECT_EQ(static_cast<QBMediaPlayerPlayList*>(e.get())->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 44100u);
    audibleAt(*e, 0, 0)->GetAudioSampleRate(&rate);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(e->SetAudioSampleRate(0), 2u);
}

// A transition that covers part of the silence sets a lower limit to its length: the covered
// frames and one more. The same request for 5 frames is made twice, first to be refused and then,
// with the flag set, to be limited.
TEST(AudibleSource, SilenceOverlappedByATransitionCannotShrinkBelowIt)
{
    qb::test::TempDir dir;
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto m = music(wav(dir, "song.wav"), 0.0, 0.5);
    std::unique_ptr<SilenceEntry> silence(SilenceEntry::CreateUsingNumberOfVideoFrames(1, 25, 20, 48000));
    Audible *storedMusic = nullptr, *storedSilence = nullptr;
    ASSERT_EQ(s->SetPlayListEntryAudible(m.get(), 1, 0, true, &storedMusic), 0u);
    ASSERT_EQ(s->SetPlayListEntryAudible(silence.get(), 1, 1, true, &storedSilence), 0u);
    // The music's transition reaches half way into the silence: 10 of its 20 frames.
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.5);
    ASSERT_EQ(storedMusic->SetTransition(&dissolve), 0u);

    Editor* made = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(storedSilence, 16, &made), 0u);
    std::unique_ptr<SilenceEditor> e(dynamic_cast<SilenceEditor*>(made));
    ASSERT_TRUE(e);
    unsigned frames = 0;
    // Refused as a whole: the editor and the item on the track both keep their 20 frames.
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(5, false), 2u);
    e->GetAudioDurationPlayListFrames(&frames);
    EXPECT_EQ(frames, 20u);
    EXPECT_EQ(spanOf(*s, storedSilence).duration, 20u);

    s->ClearPlayListPropertiesHaveChanged();
    // 10 frames lie under the transition and one must remain outside it, so the request for 5 ends
    // at 11.
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(5, true), 0u);
    e->GetAudioDurationPlayListFrames(&frames);
    EXPECT_EQ(frames, 11u);
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
    // The transition still ends 10 frames into the silence's source.
    double end = 0;
    // The transition is read inside the entry's lock, because the pointer belongs to the entry and
    // may be used just as long as the lock is held.
    storedMusic->LockTransition();
    storedMusic->GetTransition()->GetBackEntryNormalizedTransitionEnd(&end);
    storedMusic->UnlockTransition();
    const double in = pointIn(storedSilence), out = pointOut(storedSilence);
    // The transition's end is a fraction of the stretch between the item's in and out points, so
    // it is first turned into a position in the whole source and then into frames of the new
    // length 11.
    EXPECT_NEAR((in + end * (out - in)) * 11.0, 10.0, 1e-9);
    EXPECT_GT(in, 0.0);

    ASSERT_EQ(s->ReleaseAssetEditingPlayList(e.get()), 0u);
}

// The silence has a transition on each side. When its length changes, the fractions stored in both
// have to be worked out anew so that each goes on covering the same number of frames.
TEST(AudibleSource, SilenceBetweenTwoTransitionsKeepsThemInTimeWhenItsLengthChanges)
{
    qb::test::TempDir dir;
    const std::string path = wav(dir, "song.wav");
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto before = music(path, 0.0, 0.5);
    auto after = music(path, 0.0, 0.5);
    std::unique_ptr<SilenceEntry> silence(SilenceEntry::CreateUsingNumberOfVideoFrames(1, 25, 20, 48000));
    Audible *storedBefore = nullptr, *storedSilence = nullptr;
    ASSERT_EQ(s->SetPlayListEntryAudible(before.get(), 1, 0, true, &storedBefore), 0u);
    ASSERT_EQ(s->SetPlayListEntryAudible(silence.get(), 1, 1, true, &storedSilence), 0u);
    ASSERT_EQ(s->SetPlayListEntryAudible(after.get(), 1, 2, true, nullptr), 0u);
    // 5 of the silence's 20 frames under each transition.
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve into, outOf;
    into.SetBackEntryNormalizedTransitionEnd(0.25);
    outOf.SetFrontEntryNormalizedTransitionStart(0.75);
    ASSERT_EQ(storedBefore->SetTransition(&into), 0u);
    ASSERT_EQ(storedSilence->SetTransition(&outOf), 0u);

    Editor* made = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(storedSilence, 16, &made), 0u);
    std::unique_ptr<SilenceEditor> e(dynamic_cast<SilenceEditor*>(made));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(10, false), 2u);  // 5 + 5 + 1 at least
    // The 20 new frames of uncovered silence come from 30 - 5 - 5, where 20 - 5 - 5 gave 10
    // before.
    ASSERT_EQ(e->SetAudioDurationPlayListFrames(30, false), 0u);

    double end = 0, start = 0;
    storedBefore->LockTransition();
    storedBefore->GetTransition()->GetBackEntryNormalizedTransitionEnd(&end);
    storedBefore->UnlockTransition();
    storedSilence->LockTransition();
    storedSilence->GetTransition()->GetFrontEntryNormalizedTransitionStart(&start);
    storedSilence->UnlockTransition();
    const double in = pointIn(storedSilence), out = pointOut(storedSilence);
    // Each transition still takes 5 frames of the silence, and the item's points lie in the
    // middle of each.
    EXPECT_NEAR((in + end * (out - in)) * 30.0, 5.0, 1e-9);
    EXPECT_NEAR((1.0 - (in + start * (out - in))) * 30.0, 5.0, 1e-9);
    EXPECT_NEAR(in * 30.0, 2.5, 1e-9);
    EXPECT_NEAR((1.0 - out) * 30.0, 2.5, 1e-9);

    // A restricted item of a template-locked storyboard keeps its rate and length; a length
    // that is no length is refused first.
    storedSilence->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    EXPECT_EQ(e->SetAudioSampleRate(44100), 40u);
    EXPECT_EQ(e->SetAudioDurationPlayListFrames(40, true), 40u);
    // 0 seconds gives 2 and a proper length gives 40, which fixes the order of the two checks.
    EXPECT_EQ(e->SetAudioDurationSeconds(0.0, true), 2u);
    EXPECT_EQ(e->SetAudioDurationSeconds(2.0, true), 40u);
    unsigned frames = 0;
    e->GetAudioDurationPlayListFrames(&frames);
    EXPECT_EQ(frames, 30u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(e.get()), 0u);
}

// Music placed at frame 30 of an empty track leaves a gap that the storyboard fills with a silence
// of its own. That filler has the same entry type as a silence the user places, yet it must not
// open in an editor.
TEST(AudibleSource, GapFillerSilenceIsNoItemToEdit)
{
    qb::test::TempDir dir;
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto m = music(wav(dir, "song.wav"), 0.0, 0.5);
    ASSERT_EQ(s->SetPlayListEntryAudibleAtPlayListFrameIndex(m.get(), 1, 30, true, nullptr), 0u);
    Audible* filler = audibleAt(*s, 1, 0);
    ASSERT_TRUE(filler);
    ASSERT_EQ(filler->GetType(), QBMediaPlayerPlayListEntry::TypeSilence);
    Editor* e = nullptr;
    // Tried both ways, by type, which looks for a first match, and by naming the filler directly.
    // Either must fail and leave the output null.
    EXPECT_EQ(s->ExtractAssetEditingPlayList(16, 0, &e), 5u);
    EXPECT_EQ(s->ExtractAssetEditingPlayList(filler, 16, &e), 5u);
    EXPECT_EQ(e, nullptr);

    // A silence placed by the user after the music is the first to edit.
    std::unique_ptr<SilenceEntry> silence(SilenceEntry::CreateUsingNumberOfVideoFrames(1, 25, 20, 48000));
    Audible* stored = nullptr;
    // Index 2, as the filler is 0 and the music 1.
    ASSERT_EQ(s->SetPlayListEntryAudible(silence.get(), 1, 2, true, &stored), 0u);
    // The same search by type that failed above now passes over the filler, although that comes
    // earlier in the track, and opens the placed silence.
    ASSERT_EQ(s->ExtractAssetEditingPlayList(16, 0, &e), 0u);
    std::unique_ptr<Editor> editor(e);
    EXPECT_TRUE(editor->IsEditingPrimaryEntry(stored));
}
