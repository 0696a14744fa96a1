/*
 * Edits single clips through a video editor and checks where each edit lands. The editor comes in
 * two settings. Extracted from a storyboard, it writes trims, speed and mute through to the
 * storyboard's picture and sound entries, which the tests read back. As a source bin item, made
 * from a video and an optional sound, it keeps the edits itself, goes through nodes and JSON and
 * gives clipboard representations. Calls report a status: 0 is success, and the refusal tests pin
 * the other numbers. An extracted editor is released from its storyboard before it is deleted,
 * while the storyboard still exists.
 */
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <cmath>
#include <limits>

using namespace storyboard_test;
using Node = QBMediaPlayerSerializationObject;
using VideoEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using SourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// The cast is unchecked, so the entry passed in has to be a Visual. A failed read is recorded as a
// test failure and the text comes back as the call left it.
std::string pointText(QBMediaPlayerPlayListEntry* e, bool in)
{
    std::string t;
    auto* v = static_cast<Visual*>(e);
    EXPECT_EQ(in ? v->GetPointIn(1, &t) : v->GetPointOut(1, &t), 0u);
    return t;
}

// Gives the length in frames of the transition that leaves an entry. The transition stores where
// it starts as a fraction of the entry's playable span, and the part after that start is half of
// the whole length, hence the factor 2. With 50 playable frames and a start of 0.9 the result is 2
// * 50 * 0.1 = 10.
template <class E>
double transitionFrames(QBMediaPlayerPlayList& p, E* e)
{
    // The span between the entry's points in frames of its whole length, as the renderer lays
    // the region over it.
    unsigned rate, scale, whole = 0;
    p.GetPlayRateAndScale(&rate, &scale);
    // Picture and sound entries count their whole length through differently named methods. The
    // branch is chosen at compile time, so an entry type needs only the method its own branch
    // calls.
    if constexpr (std::is_same_v<E, Visual>)
        e->GetTotalNumFrames(rate, scale, &whole);
    else
        e->GetTotalNumPlayListFrames(rate, scale, &whole);
    double in = 0, out = 1;
    e->GetNormalizedPointIn(&in);
    e->GetNormalizedPointOut(&out);
    const double playable = (out - in) * whole;
    // A start of 1.0 stands for no transition: the result is then 0 frames.
    double front = 1.0;
    // The lock is held over both the null test and the read, so the pointer tested is still the
    // one used.
    e->LockTransition();
    if (e->GetTransition()) e->GetTransition()->GetFrontEntryNormalizedTransitionStart(&front);
    e->UnlockTransition();
    return 2.0 * playable * (1.0 - front);
}

// Owns a storyboard at 25 frames per second and at most one editor extracted from it. The editor
// is a raw pointer because it must be handed back to the storyboard before it is deleted, and a
// test may do that itself halfway through.
struct ExtractedVideo {
    std::unique_ptr<Storyboard> s{Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0)};
    VideoEditor* editor = nullptr;
    explicit ExtractedVideo(std::initializer_list<unsigned> lengths)
    {
        for (unsigned n : lengths) appendPair(*s, n);
    }
    // Fills `editor` with the editor of the clip at this position. A test that calls it a second
    // time must first release and delete the editor it has, or the old pointer is overwritten. If
    // the result is of another class, the cast gives null and the assertion fails.
    void extract(unsigned ordinal)
    {
        Editor* e = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(10, ordinal, &e), 0u);
        editor = dynamic_cast<VideoEditor*>(e);
        ASSERT_TRUE(editor);
    }
    // The body runs before the members are destroyed, so the storyboard is still there to take the
    // release.
    ~ExtractedVideo()
    {
        // Null when nothing was extracted, or when the test has already deleted the editor and
        // reset the pointer.
        if (editor) {
            s->ReleaseAssetEditingPlayList(editor);
            delete editor;
        }
    }
};

}  // namespace

TEST(VideoEditor, ExtractedFromTheStoryboardItFollowsAndMovesItsPlayHead)
{
    ExtractedVideo f({40, 20});
    f.extract(1);
    unsigned total = 0;
    f.editor->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 20u);  // the whole source
    EXPECT_TRUE(f.editor->SupportsSubframeRendering());
    std::string name;
    ASSERT_EQ(f.editor->GetFileName(&name), 0u);
    EXPECT_EQ(std::filesystem::path(name).filename(), "A001.mov");

    // Storyboard frame 50 lies 50 - 40 = 10 frames into the second clip, and 10 of its 20 frames
    // is 0.5.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(50, false), 0u);
    double x = 0;
    f.editor->GetNormalizedPlayHeadLocation(&x);
    EXPECT_DOUBLE_EQ(x, 0.5);
    // The editor's own move puts the storyboard on the frame it shows: 0.25 of 19 frames
    // rounds to 5 frames into the clip.
    ASSERT_EQ(f.editor->SetNormalizedPlayHeadLocation(0.25, false), 0u);
    unsigned head = 0;
    f.s->GetFrameIndexPlayHeadLocation(&head);
    // The 40 frames of the first clip plus the 5 frames into the second.
    EXPECT_EQ(head, 45u);
}

TEST(VideoEditor, TrimmingWritesTheStoryboardAndKeepsTransitionLengths)
{
    ExtractedVideo f({100, 100});
    // The transition belongs to the first entry and overlaps the second. Its length is set to 10
    // frames before the editor is extracted.
    ASSERT_EQ(f.s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    ASSERT_EQ(f.s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 0u);
    f.extract(0);
    // The setup above has changed the storyboard too. With the flag cleared here, the check
    // further down answers for the trim alone.
    f.s->ClearPlayListPropertiesHaveChanged();

    // The outgoing transition covers 0.9..1.0 of the source: the point in must stay before it.
    EXPECT_EQ(f.editor->SetNormalizedPointIn(0.95, false), 2u);
    ASSERT_EQ(f.editor->SetNormalizedPointIn(0.5, false), 0u);
    std::vector<unsigned> lengths;
    f.s->GetVisualTrackEntriesPlayableFramesVector(0, &lengths);
    // Each clip gives up half of the 10 transition frames: the untouched second one has 100 - 5 =
    // 95, and the trimmed first one has 51 - 5 = 46.
    EXPECT_EQ(lengths, (std::vector<unsigned>{46, 95}));
    // The stored start is a fraction of the playable span, and the trim has just halved that span.
    // Left as it was, the fraction would now give half the frames, so the trim has to rewrite it
    // on both the picture and the sound.
    EXPECT_NEAR(transitionFrames(*f.s, visualAt(*f.s, 0, 0)), 10.0, 1e-6);
    EXPECT_NEAR(transitionFrames(*f.s, audibleAt(*f.s, 0, 0)), 10.0, 1e-6);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    double in = 0;
    // The qualified call picks the base class's version, so this reads the point in that the
    // editor holds as a play list.
    f.editor->QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
    EXPECT_DOUBLE_EQ(in, 0.5);

    // Without a transition the point out may go anywhere after the point in.
    ASSERT_EQ(f.s->ReleaseAssetEditingPlayList(f.editor), 0u);
    delete f.editor;
    // Keeps the fixture's destructor from deleting the editor again should the next extraction
    // fail.
    f.editor = nullptr;
    f.extract(1);
    EXPECT_EQ(f.editor->SetNormalizedPointOut(0.4, false), 0u);
    f.s->GetVisualTrackEntriesPlayableFramesVector(0, &lengths);
    // A point out of 0.4 over frame indexes 0 to 99 is 39.6, rounded to frame 40. That leaves
    // frames 0 to 40, which is 41, less the 5 taken by the incoming transition.
    EXPECT_EQ(lengths, (std::vector<unsigned>{46, 36}));
}

namespace {

// A storyboard at (rate, scale) holding a clip of 120 frames at (clipRate, clipScale) after a
// clip of 100 frames at the storyboard's rate, with the default dissolve between them or none.
std::unique_ptr<Storyboard> boardWithClipAt(unsigned rate, unsigned scale, unsigned clipRate, unsigned clipScale,
                                            bool dissolve)
{
    // A rate is given as two numbers whose quotient rate / scale is the seconds one frame lasts: 1
    // and 25 make 25 frames per second, 1001 and 30000 make 29.97.
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, rate, scale, 48000, 1.0));
    const struct {
        const char* name;
        unsigned frames, rate, scale;
    } clips[] = {{"/clips/A001.mov", 100, rate, scale}, {"/clips/B001.mov", 120, clipRate, clipScale}};
    for (const auto& c : clips) {
        QBMediaPlayerFileInfoVideoEx info = movie(c.frames);
        info.rate = c.rate;
        info.scale = c.scale;
        std::unique_ptr<Video> v(Video::CreateFromFileInfo(onDisk(c.name), info, true, nullptr));
        // Makes the sound as long as the picture. 120 frames at 1001 / 30000 seconds each are
        // 4.004 seconds, or 192192 samples at 48000.
        const unsigned samples = unsigned(std::llround(double(c.frames) * c.rate * 48000 / c.scale));
        std::unique_ptr<Clip> a(Clip::CreateFromFileInfo(onDisk(c.name), {{48000, samples, 1}}, info, 0));
        unsigned n = 0;
        // The current count is the index after the last entry, so the clips go in at 0 and then at
        // 1.
        s->GetNumVisualTrackEntries(0, &n);
        EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, n, 0, nullptr, nullptr), 0u) << c.name;
    }
    if (dissolve) {
        EXPECT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    }
    return s;
}

// The source frame of the storyboard's second clip the storyboard shows at frame F.
unsigned shownAt(Storyboard& s, unsigned F)
{
    // During a dissolve the frame can hold pictures of both clips, so the nodes are searched for
    // the one whose file name is the second clip's.
    QBMediaPlayerPlayListRenderInfoVisual record;
    EXPECT_EQ(s.GetFrameIndexRenderInfo(F, &record), 0u) << F;
    for (const auto* node : record.NodesUnsynced())
        if (const auto* v = dynamic_cast<const QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
            if (v->fileName.find("B001") != std::string::npos) return unsigned(v->sourceFrameIndex);
    // 0 is a real frame index too, so the missing picture is reported as a failure and not left to
    // the return value.
    ADD_FAILURE() << "frame " << F << " shows no picture of the clip";
    return 0;
}

}  // namespace

// In and Out at the play head name the frame shown there, past the middle of the clip too, at
// every rate and speed, after a cut or a dissolve, whether the play head was put there on the
// storyboard (the player shows the storyboard) or in the clip's own editor (the player shows the
// clip); the storyboard then plays from the one up to the other.
TEST(VideoEditor, InAndOutAtThePlayHeadNameTheFrameShown)
{
    // The rows pair equal rates, nearly equal rates and a clip at double the storyboard's rate,
    // some of them at 2x, so that storyboard frames and source frames do not simply count
    // together.
    const struct Row {
        const char* what;
        unsigned rate, scale;          // the storyboard's
        unsigned clipRate, clipScale;  // the clip's
        double speed;
    } rows[] = {
        {"25 on 25", 1, 25, 1, 25, 1.0},
        {"25 on 25 at 2x", 1, 25, 1, 25, 2.0},
        {"30 on 29.97", 1001, 30000, 1, 30, 1.0},
        {"29.97 on 30", 1, 30, 1001, 30000, 1.0},
        {"59.94 on 29.97", 1001, 30000, 1001, 60000, 1.0},
        {"30 on 29.97 at 2x", 1001, 30000, 1, 30, 2.0},
    };
    // The caller owns the editor returned and has to release it from the storyboard before it is
    // destroyed. It is null if the extraction gave something else.
    const auto editorOf = [](Storyboard& s) {
        Editor* e = nullptr;
        EXPECT_EQ(s.ExtractAssetEditingPlayList(10, 1, &e), 0u);
        return std::unique_ptr<VideoEditor>(dynamic_cast<VideoEditor*>(e));
    };
    // First and last source frame the second entry keeps, worked out at the storyboard's rate.
    const auto cut = [](Storyboard& s, const Row& r) {
        unsigned first = 0, last = 0;
        EXPECT_EQ(visualAt(s, 0, 1)->GetCutSourceFrames(r.rate, r.scale, &first, &last), 0u);
        return std::pair(first, last);
    };
    for (const Row& r : rows) {
        for (const bool dissolve : {false, true}) {
            SCOPED_TRACE(r.what);
            SCOPED_TRACE(dissolve ? "after a dissolve" : "after a cut");
            // The play head on the storyboard, on each of a run of frames near the clip's start,
            // past its middle and near its end: the points take the frame the storyboard shows.
            {
                // A board used for measuring: the speed and the dissolve change where the clip
                // starts and how many frames it takes, so both are read after they are set.
                auto s = boardWithClipAt(r.rate, r.scale, r.clipRate, r.clipScale, dissolve);
                auto editor = editorOf(*s);
                ASSERT_TRUE(editor);
                ASSERT_EQ(editor->SetSpeed(r.speed), 0u);
                unsigned start = 0, frames = 0;
                ASSERT_EQ(s->GetEntryStartAndDurationVisual(0, 1, &start, &frames, true), 0u);
                s->ReleaseAssetEditingPlayList(editor.get());
                editor.reset();
                // For a clip of 120 frames the later positions are 61, 62, 116 and 117. The
                // subtractions are unsigned, so the clip must have more than 4 frames, which it
                // has here even at 2x.
                for (const unsigned into : {1u, 2u, 3u, frames / 2 + 1, frames / 2 + 2, frames - 4, frames - 3}) {
                    SCOPED_TRACE(into);
                    for (const bool in : {true, false}) {
                        // Setting a point trims the clip and moves what follows, so each point is
                        // tried on a new board where `start + into` still means the same frame.
                        auto board = boardWithClipAt(r.rate, r.scale, r.clipRate, r.clipScale, dissolve);
                        auto e = editorOf(*board);
                        ASSERT_TRUE(e);
                        ASSERT_EQ(e->SetSpeed(r.speed), 0u);
                        // Has to be read before the point is set, since afterwards another source
                        // frame may lie at this position.
                        const unsigned shown = shownAt(*board, start + into);
                        ASSERT_EQ(board->SetFrameIndexPlayHeadLocation(start + into, false, true), 0u);
                        const unsigned set =
                            in ? e->SetPointInToCurrentPlayHeadLocation() : e->SetPointOutToCurrentPlayHeadLocation();
                        ASSERT_EQ(set, 0u);
                        // The raw point: a dissolve into the clip begins on it.
                        Visual* v = visualAt(*board, 0, 1);
                        double point = 0;
                        if (in)
                            v->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&point);
                        else
                            v->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&point);
                        // A normalized point spans the indexes 0 to 119 of the 120 source frames,
                        // so multiplying by 119 gives the index back. Frame 60 is stored as 60 /
                        // 119, and rounding absorbs the floating point error.
                        EXPECT_EQ(std::lround(point * 119), long(shown)) << (in ? "In" : "Out");
                        board->ReleaseAssetEditingPlayList(e.get());
                    }
                }
            }
            // The play head in the clip's own editor, which shows the source at the clip's rate.
            if (!dissolve) {
                auto s = boardWithClipAt(r.rate, r.scale, r.clipRate, r.clipScale, dissolve);
                auto editor = editorOf(*s);
                ASSERT_TRUE(editor);
                ASSERT_EQ(editor->SetSpeed(r.speed), 0u);
                // An editor frame covers `speed` source frames. Source frames 70 and 90 are
                // therefore editor frames 35 and 45 at 2x, and the expected cut is 70 to 90 in
                // every row.
                const unsigned in = unsigned(70 / r.speed), out = unsigned(90 / r.speed);  // editor frames
                ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(out, false), 0u);
                ASSERT_EQ(editor->SetPointOutToCurrentPlayHeadLocation(), 0u);
                ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(in, false), 0u);
                ASSERT_EQ(editor->SetPointInToCurrentPlayHeadLocation(), 0u);
                EXPECT_EQ(cut(*s, r), std::pair(70u, 90u));
                unsigned start = 0, frames = 0;
                ASSERT_EQ(s->GetEntryStartAndDurationVisual(0, 1, &start, &frames, true), 0u);
                // After the trim, the clip's first frame on the storyboard must be the one named
                // by In.
                EXPECT_EQ(shownAt(*s, start), 70u);
                s->ReleaseAssetEditingPlayList(editor.get());
            }
        }
    }
}

TEST(VideoEditor, SoundOperationsOnClipAudio)
{
    ExtractedVideo f({40});
    f.extract(0);
    // Clears what building the storyboard set, so the flag checked below comes from muting.
    f.s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(f.editor->SetAudioMuted(true), 0u);
    bool muted = false;
    // The mute is looked for in both places: on the storyboard's sound entry, then through the
    // editor.
    EXPECT_TRUE(audibleAt(*f.s, 0, 0)->IsMuted());
    f.editor->GetAudioMuted(&muted);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    unsigned rate = 0;
    ASSERT_EQ(f.editor->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 48000u);
    // A missing output pointer is refused with a status and not written through.
    EXPECT_EQ(f.editor->GetAudioMuted(nullptr), 2u);
}

TEST(VideoSourceBin, SavedAndReadBackThroughTheFactoryWithItsTrim)
{
    auto v = video(100);
    auto a = clip(100);
    // Picture and sound get the same trim, so the two halves of the item agree.
    v->SetNormalizedPointIn(0.25);
    v->SetNormalizedPointOut(0.75);
    a->SetNormalizedPointIn(0.25);
    a->SetNormalizedPointOut(0.75);
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), a.get()));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->RepresentsSourceBinAsset());
    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    auto text = SerializationObjectToJson(&node);
    ASSERT_TRUE(text);
    // With a start position of 0, `rfind` can match only at the beginning, so this is a prefix
    // test. It pins the head of the stored form and leaves the rest free.
    EXPECT_EQ(text->rfind("[1,\"QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin\",2,0,10,1,"
                          "[1,\"QBMediaPlayerPlayList\",",
                          0),
              0u);

    Node stored;
    ASSERT_EQ(JsonToSerializationObject(*text, &stored), 0u);
    // The caller names no class here: the factory takes it from the node, and the cast below
    // proves which one it built.
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&stored, nullptr, nullptr));
    ASSERT_TRUE(back);
    auto* read = dynamic_cast<SourceBin*>(back.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetType(), 10u);
    double in = 0, out = 0;
    read->QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
    read->QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.25);
    EXPECT_DOUBLE_EQ(out, 0.75);
    // The held clip has the trim again.
    std::string heldIn, heldOut;
    ASSERT_EQ(read->GetPointIn(1, &heldIn), 0u);
    ASSERT_EQ(read->GetPointOut(1, &heldOut), 0u);
    // Compared with the original video, which the item was made from and which still has its trim.
    EXPECT_EQ(heldIn, pointText(v.get(), true));
    EXPECT_EQ(heldOut, pointText(v.get(), false));
    // Trimming an edit-bin clip changes only the item.
    ASSERT_EQ(read->SetNormalizedPointIn(0.3, false), 0u);
    read->QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
    EXPECT_DOUBLE_EQ(in, 0.3);
}

TEST(VideoSourceBin, Refusals)
{
    auto v = video(100);
    auto a = clip(100);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    auto w = video(100);
    w->SetTransition(&d);
    // Only the picture has been given a transition, while the sound has none.
    EXPECT_EQ(SourceBin::Create(w.get(), a.get()), nullptr);  // the pair disagrees on a transition
    EXPECT_EQ(SourceBin::Create(nullptr, a.get()), nullptr);

    // The sound may be left out, but the video may not, as the null case above shows.
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), nullptr));
    ASSERT_TRUE(item);
    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    // A foreign class name is turned down before the item is touched, so the item stays valid.
    // With the right name and version 1 the read gets further, ends with another status and leaves
    // the item invalid.
    node.SetSerializedClassName("QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin");
    EXPECT_EQ(item->Deserialize(&node), 2u);
    EXPECT_TRUE(item->IsValid());
    node.SetSerializedClassName(SourceBin::kClassName);
    node.SetVersion(1);
    EXPECT_EQ(item->Deserialize(&node), 5u);
    EXPECT_FALSE(item->IsValid());
    Node again;
    // An item that a failed read has made invalid refuses to be written.
    EXPECT_EQ(item->Serialize(&again), 1u);
    // Other editors are not kept as nodes.
    ExtractedVideo f({40});
    f.extract(0);
    EXPECT_EQ(f.editor->Serialize(&again), 4u);
}

TEST(VideoSourceBin, ClipboardRepresentationsHoldTheClipAndItsSound)
{
    auto v = video(100);
    auto a = clip(100);
    std::unique_ptr<SourceBin> pair(SourceBin::Create(v.get(), a.get()));
    std::unique_ptr<SourceBin> alone(SourceBin::Create(v.get(), nullptr));
    ASSERT_TRUE(pair && alone);
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> both(pair->ClipboardRepresentation());
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> one(alone->ClipboardRepresentation());
    ASSERT_TRUE(both && one);
    EXPECT_TRUE(both->GetVisualEntry() && both->GetAudibleEntry());
    EXPECT_TRUE(one->GetVisualEntry() && !one->GetAudibleEntry());

    // With other decoder settings: the clip in the representation carries them, the item not.
    QBMediaPlayerImporterUserDataQBHD settings;
    const char bytes[] = "white balance 5600";
    // `sizeof` counts the closing zero as well, so 19 bytes are stored for 18 characters.
    ASSERT_EQ(settings.Alloc(bytes, sizeof bytes), 0u);
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> corrected(
        pair->ClipboardRepresentation(&settings, true));
    ASSERT_TRUE(corrected);
    auto* copied = dynamic_cast<Video*>(corrected->GetVisualEntry());
    ASSERT_TRUE(copied);
    QBMediaPlayerImporterUserDataQBHD carried;
    int carriedType = 0;
    ASSERT_EQ(copied->GetImporterUserData(&carried, &carriedType), 0u);
    EXPECT_TRUE(carried == settings);
    QBMediaPlayerImporterUserDataQBHD held;
    int subtype = 0;
    EXPECT_NE(pair->GetImporterUserData(&held, &subtype), 0u);  // the item itself has none

    // A failed read leaves the item unable to give one.
    Node node;
    // The node has the right class name and nothing else, so the read gets past the name and fails
    // on the contents.
    node.SetSerializedClassName(SourceBin::kClassName);
    EXPECT_NE(pair->Deserialize(&node), 0u);
    EXPECT_EQ(pair->ClipboardRepresentation(), nullptr);
}

TEST(VideoEditorSpeed, ASpeedChangeKeepsTheTransitionsAroundTheClipOrShrinksThemToFit)
{
    // Each transition takes half its length from the clip at either side. At 0.5 the 40 frames
    // become 80, less 5 at each end: 70. At 2.0 they become 20; (20 - 3) / 2 in whole numbers is
    // 8, so 4 go at each end and 12 remain.
    const struct {
        double speed;
        double transition;  // frames each transition keeps
        unsigned length;    // the clip's playable frames after the change
    } cases[] = {
        {0.5, 10.0, 70},  // 80 frames long: room enough
        {2.0, 8.0, 12},   // 20 frames long: (20 - 3) / 2 each
    };
    for (auto& c : cases) {
        ExtractedVideo f({40, 40, 40});
        // One transition leads into the middle clip and one leads out of it.
        for (unsigned i : {0u, 1u}) {
            ASSERT_EQ(f.s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, i), 0u);
            ASSERT_EQ(f.s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, i, 10, false), 0u);
        }
        f.extract(1);
        f.s->ClearPlayListPropertiesHaveChanged();
        ASSERT_EQ(f.editor->SetSpeed(c.speed), 0u) << c.speed;
        // This transition is stored on the first clip, whose own speed has not changed, yet it
        // must shrink with its neighbour.
        EXPECT_NEAR(transitionFrames(*f.s, visualAt(*f.s, 0, 0)), c.transition, 1e-6) << c.speed;
        EXPECT_NEAR(transitionFrames(*f.s, visualAt(*f.s, 0, 1)), c.transition, 1e-6) << c.speed;
        EXPECT_NEAR(transitionFrames(*f.s, audibleAt(*f.s, 0, 1)), c.transition, 1e-6) << c.speed;
        std::vector<unsigned> visual, audible;
        f.s->GetVisualTrackEntriesPlayableFramesVector(0, &visual);
        f.s->GetAudibleTrackEntriesPlayableFramesVector(0, &audible);
        // Picture and sound must stay equally long, or they would drift apart after the clip.
        EXPECT_EQ(visual, audible) << c.speed;
        ASSERT_EQ(visual.size(), 3u);
        EXPECT_EQ(visual[1], c.length) << c.speed;
        EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
        double speed = 0;
        f.editor->GetSpeed(&speed);
        EXPECT_DOUBLE_EQ(speed, c.speed);
    }
}

TEST(VideoEditorSpeed, RefusalsDirectionAndTheEditBin)
{
    auto v = video(100);
    auto a = clip(100);
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), a.get()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->SetSpeed(0.0), 2u);
    EXPECT_EQ(item->SetSpeed(-1.0), 2u);
    EXPECT_EQ(item->SetSpeed(1.0), 0u);  // the speed it has: nothing happens
    ASSERT_EQ(item->SetSpeed(2.0), 0u);
    unsigned total = 0;
    item->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 50u);  // the preview plays the whole source twice as fast

    bool forward = false;
    ASSERT_EQ(item->GetPlaybackBeginsInForwardDirection(&forward), 0u);
    EXPECT_TRUE(forward);
    ASSERT_EQ(item->SetPlaybackBeginsInForwardDirection(false), 0u);
    ASSERT_EQ(item->GetPlaybackBeginsInForwardDirection(&forward), 0u);
    EXPECT_FALSE(forward);
    EXPECT_EQ(item->GetPlaybackBeginsInForwardDirection(nullptr), 2u);

    // A template-locked storyboard refuses speed writes of its clips.
    ExtractedVideo f({40});
    // The lock goes on before the extraction, and the editor then answers 40 both to a new speed
    // and to a new speed node.
    f.s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    f.extract(0);
    EXPECT_EQ(f.editor->SetSpeed(2.0), 40u);
    EXPECT_EQ(f.editor->AddRampedSpeedNode(0), 40u);
}

TEST(VideoEditorSpeed, RemovingTheLastKeyframeEndsWithoutAMultiplier)
{
    auto v = video(100);
    auto a = clip(100);
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), a.get()));
    ASSERT_TRUE(item);
    unsigned before = 0, after = 0;
    item->GetRampedSpeedNodeCount(&before);
    // Adding, asking for and removing a keyframe all work at the play head, so it stays at this
    // place for the whole test.
    item->SetNormalizedPlayHeadLocation(0.5, false);
    // At the speed the clip has there, so the timeline keeps its length and the node its place.
    ASSERT_EQ(item->SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(1.0), 0u);
    item->GetRampedSpeedNodeCount(&after);
    EXPECT_GT(after, before);
    EXPECT_TRUE(item->CurrentPlayheadLocationIsSpeedKeyframeUnequivocal());
    ASSERT_EQ(item->SetSpeedMultiplier(1.5), 0u);
    ASSERT_EQ(item->RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(), 0u);
    item->GetRampedSpeedNodeCount(&after);
    // Both effects are undone together: the node count returns to its start and the multiplier
    // drops from 1.5 to 1.0.
    EXPECT_EQ(after, 1u);  // a clip starts with one node
    double multiplier = 0;
    item->GetSpeedMultiplier(&multiplier);
    EXPECT_DOUBLE_EQ(multiplier, 1.0);
}

TEST(VideoEditor, TrimsThatCannotBeMadeLeaveTheClipAsItWas)
{
    ExtractedVideo f({100});
    f.extract(0);
    ASSERT_EQ(f.editor->SetNormalizedPointIn(0.2, false), 0u);
    ASSERT_EQ(f.editor->SetNormalizedPointOut(0.6, false), 0u);
    Visual* clip = visualAt(*f.s, 0, 0);
    auto points = [](QBMediaPlayerPlayListEntry* e) {
        // -1 is no point the test expects, so a getter that writes nothing cannot pass for a
        // match.
        double in = -1, out = -1;
        e->GetNormalizedPointIn(&in);
        e->GetNormalizedPointOut(&out);
        return std::make_pair(in, out);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The edits run while this table is being built, from top to bottom. The loop after it only
    // compares the statuses, and the points are read once all four have been refused.
    const struct {
        const char* what;
        unsigned status;
    } cases[] = {
        {"slide to NaN", f.editor->TransposeNormalizedTerminalPoints(nan, false)},
        {"slide to NaN, clamped", f.editor->TransposeNormalizedTerminalPoints(nan, true)},
        {"point in NaN", f.editor->SetNormalizedPointIn(nan, true)},
        {"point out NaN", f.editor->SetNormalizedPointOut(nan, true)},
    };
    for (auto& c : cases) EXPECT_EQ(c.status, 2u) << c.what;
    EXPECT_EQ(points(clip), std::make_pair(0.2, 0.6));
    EXPECT_EQ(points(audibleAt(*f.s, 0, 0)), std::make_pair(0.2, 0.6));

    // A sound that refuses the new point in leaves the clip's alone as well.
    ASSERT_EQ(audibleAt(*f.s, 0, 0)->SetNormalizedPointOut(0.4), 0u);
    EXPECT_EQ(f.editor->SetNormalizedPointIn(0.5, false), 4u);
    EXPECT_EQ(points(clip), std::make_pair(0.2, 0.6));
}

TEST(VideoEditorSpeed, ASpeedTheSoundRefusesChangesNeitherClipNorSound)
{
    ExtractedVideo f({});
    auto v = video(100);
    // Silence as long as the video, 100 frames at 25 per second, takes the place of the clip's
    // sound.
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 100, 48000));
    ASSERT_EQ(f.s->SetPlayListEntryVisualAndAudible(v.get(), silence.get(), 0, 0, 0, nullptr, nullptr), 0u);
    f.extract(0);
    EXPECT_EQ(f.editor->SetRampedSpeedNodeSpeed(0, 2.0), 4u);
    std::vector<unsigned> visual, audible;
    f.s->GetVisualTrackEntriesPlayableFramesVector(0, &visual);
    f.s->GetAudibleTrackEntriesPlayableFramesVector(0, &audible);
    // A speed of 2 applied to either half would show here as 50 frames.
    EXPECT_EQ(visual, (std::vector<unsigned>{100}));
    EXPECT_EQ(audible, (std::vector<unsigned>{100}));
    double speed = 0;
    f.editor->GetSpeed(&speed);
    EXPECT_EQ(speed, 1.0);
}

TEST(VideoSourceBin, KeepsRampsAndFadesThroughSavingAndReadsNodesWithoutThem)
{
    auto v = video(100);
    auto a = clip(100);
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), a.get()));
    ASSERT_TRUE(item);
    // The values are sums of powers of two, so they are held exactly. The fade in and fade out
    // differ, and opacity and gain have them the other way round, so a mix-up would show.
    ASSERT_EQ(item->AddRampedOpacityNodeValue(0.5, 0.25), 0u);
    ASSERT_EQ(item->SetOpacityFadeDuration(1.0, 0.5), 0u);
    ASSERT_EQ(item->AddRampedGainNodeValue(0.5, 0.125), 0u);
    ASSERT_EQ(item->SetGainFadeDuration(0.5, 1.0), 0u);
    Node node;
    ASSERT_EQ(item->Serialize(&node), 0u);
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&node, nullptr, nullptr));
    auto* read = dynamic_cast<SourceBin*>(back.get());
    ASSERT_TRUE(read);
    double opacity = 0, gain = 0, fadeIn = 0, fadeOut = 0;
    ASSERT_EQ(read->GetRampedOpacityValue(0.5, &opacity), 0u);
    EXPECT_DOUBLE_EQ(opacity, 0.25);
    ASSERT_EQ(read->GetOpacityFadeDuration(&fadeIn, &fadeOut), 0u);
    EXPECT_EQ(std::make_pair(fadeIn, fadeOut), std::make_pair(1.0, 0.5));
    ASSERT_EQ(read->GetRampedGainValue(0.5, &gain), 0u);
    EXPECT_DOUBLE_EQ(gain, 0.125);
    ASSERT_EQ(read->GetGainFadeDuration(&fadeIn, &fadeOut), 0u);
    EXPECT_EQ(std::make_pair(fadeIn, fadeOut), std::make_pair(0.5, 1.0));

    // A node written before the held entries travelled with it reads, without them.
    Node::NumericMapType map;
    ASSERT_EQ(node.GetMap(&map), 0u);
    Node old;
    old.SetSerializedClassName(SourceBin::kClassName);
    // Builds the older form by hand: version 0, with only the play list's node under key 1.
    old.SetVersion(0);
    std::unique_ptr<Node> child(Node::Create());
    // The node in the map belongs to `node`, so a separate copy is made through JSON for `old` to
    // own.
    ASSERT_EQ(JsonToSerializationObject(*SerializationObjectToJson(map[1]), child.get()), 0u);
    Node::NumericMapType onlyThePlaylist{{1, child.get()}};
    ASSERT_EQ(old.SetMap(onlyThePlaylist), 0u);
    // `old` has the child since the map was accepted. Until then `child` kept it, so a refused map
    // would not leak it.
    child.release();
    std::unique_ptr<QBMediaPlayerPlayList> plain(QBMediaPlayerPlayList::Create(&old, nullptr, nullptr));
    auto* readPlain = dynamic_cast<SourceBin*>(plain.get());
    ASSERT_TRUE(readPlain);
    unsigned nodes = 99;
    ASSERT_EQ(readPlain->GetRampedOpacityNodeCount(&nodes), 0u);
    ASSERT_EQ(readPlain->GetOpacityFadeDuration(&fadeIn, &fadeOut), 0u);
    EXPECT_EQ(std::make_pair(fadeIn, fadeOut), std::make_pair(0.0, 0.0));
}

TEST(VideoSourceBin, AHeldNodeThatCannotBeReadFailsTheRead)
{
    auto v = video(100);
    auto a = clip(100);
    std::unique_ptr<SourceBin> item(SourceBin::Create(v.get(), a.get()));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->AddRampedOpacityNodeValue(0.5, 0.25), 0u);
    // One key per pass, so each of the two held nodes is shown to fail the read by itself.
    for (unsigned long long key : {1025ull, 1026ull}) {
        SCOPED_TRACE(key);
        Node node;
        ASSERT_EQ(item->Serialize(&node), 0u);
        Node::NumericMapType map;
        ASSERT_EQ(node.GetMap(&map), 0u);
        // Indexing a map with a missing key inserts a null entry, which this assertion catches
        // before the pointer is used.
        ASSERT_TRUE(map[key]);
        // Same class, nothing in it.
        const std::string name = map[key]->GetSerializedClassName();
        // The map holds pointers to the node's own children, so clearing one here empties it
        // inside `node` as well. The class name is saved first and put back, so that the empty
        // contents are what fails.
        map[key]->Clear();
        map[key]->SetSerializedClassName(name);
        std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(&node, nullptr, nullptr));
        EXPECT_EQ(back, nullptr);
        // Read into an existing item, the item reads as not valid.
        std::unique_ptr<SourceBin> target(SourceBin::Create(v.get(), a.get()));
        ASSERT_TRUE(target);
        EXPECT_NE(target->Deserialize(&node), 0u);
        EXPECT_FALSE(target->IsValid());
    }
}
