// The editors of a title standing on the storyboard track and of a storyboard-style transition,
// extracted from real storyboards.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <vector>

using namespace storyboard_test;
using QBMediaPlayerStoryboardEditing::withTransition;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;
using OnTrackEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using TransitionEditor = QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using VideoEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// NaN compares false with every number, so a range check written as "below the minimum or above
// the maximum" lets it through. The setters below have to refuse it explicitly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string fontFile()
{
    // Being static, the folder is made on the first call and kept until the program ends, so the
    // path stays good for each title built from it.
    static const qb::test::TempDir folder("qbtrackfont");
    const std::string path = (folder.path / "Title.ttf").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(path) << "font";
    return path;
}

// A clip of 40 frames, then a title of `frames` frames with its silence, then a clip of 60.
std::unique_ptr<Storyboard> clipTitleClip(unsigned frames, bool transitionIntoTitle)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 40);
    QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    std::unique_ptr<Title> t(Title::Create("Hello", &style));
    // The title gets the storyboard's own rate of 25 per second, so its frame count and the
    // storyboard's mean the same length of time.
    EXPECT_EQ(t->SetFrameRateAndScale(1, 25), 0u);
    EXPECT_EQ(t->SetOriginalNumFrames(frames), 0u);
    // The silence is measured in video frames to match the title exactly, because a pair of
    // unequal length is refused on insertion. For 50 frames at 25 per second that is 2 seconds, or
    // 96000 samples at 48000.
    std::unique_ptr<Silence> quiet(Silence::CreateUsingNumberOfVideoFrames(1, 25, frames, 48000));
    EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(t.get(), quiet.get(), 0, 1, 0, nullptr, nullptr), 0u);
    appendPair(*s, 60);
    if (transitionIntoTitle) {
        // The transition belongs to the first clip, index 0, and leads into the title at index 1.
        // It is added with its default length and then set to 10 frames.
        EXPECT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
        EXPECT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 0u);
    }
    return s;
}

// Two clips of 100 frames joined by a transition of `frames` frames, then a third clip.
std::unique_ptr<Storyboard> clipsWithTransition(unsigned frames)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 100);
    appendPair(*s, 100);
    appendPair(*s, 100);
    // Only the first pair carries a transition; the second and third meet in a plain cut, which
    // the tests use to show that extraction by entry or by ordinal finds no other.
    EXPECT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    EXPECT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, frames, false), 0u);
    return s;
}

// Takes the editor numbered ordinal, counted from 0, among the entries of the given kind. The
// caller owns the object, yet the storyboard stays tied to it until ReleaseAssetEditingPlayList is
// called or the editor is destroyed.
template <class E>
std::unique_ptr<E> extract(Storyboard& s, unsigned type, unsigned ordinal)
{
    Editor* e = nullptr;
    EXPECT_EQ(s.ExtractAssetEditingPlayList(type, ordinal, &e), 0u);
    auto* typed = dynamic_cast<E*>(e);
    EXPECT_TRUE(typed);
    // An editor of another class would otherwise be lost, since only the typed pointer is
    // returned. Deleting null does nothing, so a failed extraction is covered too.
    if (!typed) delete e;
    return std::unique_ptr<E>(typed);
}

// Compares the playable lengths on track 0 entry by entry. A missing entry on either side also
// makes the vectors differ, so true means the same number of entries with the same lengths.
bool pairsEqual(Storyboard& s)
{
    std::vector<unsigned> visual, audible;
    s.GetVisualTrackEntriesPlayableFramesVector(0, &visual);
    s.GetAudibleTrackEntriesPlayableFramesVector(0, &audible);
    return visual == audible;
}

std::string titleText(Title* t)
{
    std::string text;
    t->GetTitleString(&text);
    return text;
}

}  // namespace

// ---- Title on the storyboard track ----

TEST(TitleOnStoryboardTrack, ExtractedByKindAndByEntryOnlyFromTheStoryboardTrack)
{
    auto s = clipTitleClip(50, false);
    auto editor = extract<OnTrackEditor>(*s, 12, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetType(), 12u);
    EXPECT_TRUE(s->IsExtractedAssetEditingPlayList(visualAt(*s, 0, 1), 12));
    // Track and index start at 9, a value that is not expected, so the 0 and 1 checked below must
    // have been written by the call.
    unsigned type = 0, track = 9, index = 9;
    ASSERT_EQ(editor->GetSelectionIdentifiers(&type, &track, &index, true), 0u);
    EXPECT_EQ(type, 12u);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);

    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 1), 12, &e), 0u);
    // Ownership is taken at once, so the editor is freed even if a later ASSERT leaves the test.
    std::unique_ptr<Editor> byEntry(e);
    EXPECT_TRUE(dynamic_cast<OnTrackEditor*>(e));
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(e), 0u);
    byEntry.reset();

    // Only one title stands on the storyboard track; a clip is no title.
    e = nullptr;
    // Ordinals count from 0, so 1 asks for a second title. The refusals also leave the output
    // pointer null.
    EXPECT_EQ(s->ExtractAssetEditingPlayList(12, 1, &e), 5u);
    EXPECT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 12, &e), 5u);
    EXPECT_EQ(e, nullptr);
}

TEST(TitleOnStoryboardTrack, PropertiesReachTheStoryboardAndThePreview)
{
    auto s = clipTitleClip(50, false);
    auto editor = extract<OnTrackEditor>(*s, 12, 0);
    ASSERT_TRUE(editor);
    // The title exists twice, once on the storyboard and once as entry 0 of the editor's preview.
    // Each setter has to reach both.
    auto* onStoryboard = static_cast<Title*>(visualAt(*s, 0, 1));
    auto* preview = static_cast<Title*>(visualAt(*editor, 0, 0));
    // Cleared first, so that the flag found set below was raised by the title edit.
    s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(editor->SetTitleString("World"), 0u);
    EXPECT_EQ(titleText(onStoryboard), "World");
    EXPECT_EQ(titleText(preview), "World");
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
    // Both values are exact in binary, which is why plain equality is enough for the comparison.
    ASSERT_EQ(editor->SetOrigin(0.25, 0.75), 0u);
    double x = 0, y = 0;
    onStoryboard->GetOrigin(&x, &y);
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, 0.75);

    // A value the title refuses changes neither copy.
    double opacity = 0;
    // The opacity before the refused call is the measure for both copies. A setter that wrote the
    // preview before the storyboard refused would show up in the second comparison.
    onStoryboard->GetOpacity(&opacity);
    EXPECT_NE(editor->SetOpacity(kNaN), 0u);
    double after = -1;
    onStoryboard->GetOpacity(&after);
    EXPECT_EQ(after, opacity);
    preview->GetOpacity(&after);
    EXPECT_EQ(after, opacity);

    std::string guid;
    EXPECT_EQ(editor->GetAssetEditingPlayListEntryGUID(nullptr), 2u);
    // This GUID names the entry on the storyboard, not the preview's.
    ASSERT_EQ(editor->GetOriginalPlayListEntryGUID(&guid), 0u);
    EXPECT_EQ(guid, onStoryboard->GetGUID().Get());
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

// Runs once with a plain cut before the title and once with a 10 frame transition into it.
// Shortening the title from 50 to 30 frames must shorten its silence as well and leave the
// transition at 10 frames.
TEST(TitleOnStoryboardTrack, DurationIsSetOnTheEntryAndKeepsPairAndTransition)
{
    for (bool transition : {false, true}) {
        SCOPED_TRACE(transition);
        auto s = clipTitleClip(50, transition);
        auto editor = extract<OnTrackEditor>(*s, 12, 0);
        ASSERT_TRUE(editor);
        unsigned maximum = 0;
        ASSERT_EQ(editor->GetMaximumNumFrames(&maximum), 0u);
        EXPECT_EQ(maximum, 90000u);  // an hour at 25 frames per second
        s->ClearPlayListPropertiesHaveChanged();
        ASSERT_EQ(editor->SetTotalNumFrames(30), 0u);
        unsigned frames = 0;
        static_cast<Title*>(visualAt(*s, 0, 1))->GetOriginalNumFrames(&frames);
        EXPECT_EQ(frames, 30u);
        EXPECT_TRUE(pairsEqual(*s));
        EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
        if (transition) {
            // The front clip's share is its playable frames times (1 - front), here 5 frames, and
            // doubling it gives the whole 10. Starting front at 1.0 makes the product 0 if no
            // transition is found, so the check cannot pass by accident.
            double front = 1.0;
            unsigned playable = 0;
            visualAt(*s, 0, 0)->GetNumPlayableFrames(1, 25, &playable);
            withTransition(visualAt(*s, 0, 0), [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&front); });
            EXPECT_NEAR(2.0 * playable * (1.0 - front), 10.0, 1e-6);
        }
        // Refused lengths change nothing.
        EXPECT_EQ(editor->SetTotalNumFrames(0), 2u);
        EXPECT_NE(editor->SetDurationSeconds(kNaN), 0u);
        static_cast<Title*>(visualAt(*s, 0, 1))->GetOriginalNumFrames(&frames);
        EXPECT_EQ(frames, 30u);
        ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
    }
}

TEST(TitleOnStoryboardTrack, TemplateLockRefusesEditsOfATemplateSource)
{
    auto s = clipTitleClip(50, false);
    // The title is marked as a template source and the playlist is locked. Extraction still works;
    // the refusal comes with the edit, as 4 for the text and 40 for the length.
    visualAt(*s, 0, 1)->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    auto editor = extract<OnTrackEditor>(*s, 12, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->SetTitleString("Locked"), 4u);
    EXPECT_EQ(editor->SetTotalNumFrames(30), 40u);
    auto* onStoryboard = static_cast<Title*>(visualAt(*s, 0, 1));
    // The refusal has to come before either copy is written, otherwise preview and storyboard
    // would show different texts.
    EXPECT_EQ(titleText(onStoryboard), "Hello");
    EXPECT_EQ(titleText(static_cast<Title*>(visualAt(*editor, 0, 0))), "Hello");
    unsigned frames = 0;
    onStoryboard->GetOriginalNumFrames(&frames);
    EXPECT_EQ(frames, 50u);
    std::string text;
    EXPECT_EQ(editor->GetTitleString(&text), 0u);  // getters still answer
    // The back plate is a display switch and stays free on a locked template.
    EXPECT_EQ(editor->RenderExplicitColorBackplate(true), 0u);
    // Read from the storyboard's title directly, to show that the switch went through to it and
    // did not stop at the preview.
    EXPECT_TRUE(onStoryboard->renderExplicitColorBackplate);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(TitleOnStoryboardTrack, APairThatDisagreesOnTransitionsIsNotExtracted)
{
    auto s = clipTitleClip(50, false);
    auto* title = static_cast<Title*>(visualAt(*s, 0, 1));
    // A copy of the sound gets the dissolve, so the storyboard's own pair stays as it was. The
    // title has no transition, and this disagreement is what Create must refuse.
    std::unique_ptr<Audible> sound(Audible::Copy(audibleAt(*s, 0, 1)));
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    ASSERT_EQ(sound->SetTransition(&dissolve), 0u);
    EXPECT_EQ(OnTrackEditor::Create(s.get(), nullptr, nullptr, title, sound.get(), 1920, 1080), nullptr);
    // Only one of the previous pair given.
    EXPECT_EQ(OnTrackEditor::Create(s.get(), visualAt(*s, 0, 0), nullptr, title, audibleAt(*s, 0, 1), 1920, 1080),
              nullptr);
}

// There are two ways to end an editing session, and both must leave the storyboard editable: an
// explicit release, after which the editor lives on with its preview alone, and deletion of an
// editor that was never released.
TEST(TitleOnStoryboardTrack, AfterReleaseOrDestructionTheStoryboardIsFree)
{
    auto s = clipTitleClip(50, false);
    auto editor = extract<OnTrackEditor>(*s, 12, 0);
    ASSERT_TRUE(editor);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
    s->ClearPlayListPropertiesHaveChanged();
    // Detached: the preview still takes edits, the storyboard is left alone.
    ASSERT_EQ(editor->SetTitleString("Alone"), 0u);
    EXPECT_EQ(titleText(static_cast<Title*>(visualAt(*editor, 0, 0))), "Alone");
    EXPECT_EQ(titleText(static_cast<Title*>(visualAt(*s, 0, 1))), "Hello");
    EXPECT_FALSE(s->PlayListPropertiesHaveChanged());
    std::string text;
    // After the release the getter answers 5, though the setter above still succeeded on the
    // preview. Callers cannot use it to read back a detached title.
    EXPECT_EQ(editor->GetTitleString(&text), 5u);
    EXPECT_EQ(s->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);

    // Deleted while out: the storyboard forgets it.
    auto s2 = clipTitleClip(50, false);
    auto out = extract<OnTrackEditor>(*s2, 12, 0);
    ASSERT_TRUE(out);
    out.reset();
    // Frame 45 lies inside the title, which starts at frame 40 after the first clip. If the
    // storyboard still kept the deleted editor, moving the head here could call into freed memory.
    EXPECT_EQ(s2->SetFrameIndexPlayHeadLocation(45, true), 0u);
    EXPECT_EQ(s2->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);
}

// ---- Transition ----

TEST(TransitionEditor, ExtractedByKindAndByEntry)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetType(), 17u);
    // The extraction is recorded for the front entry, which carries the transition. The entry it
    // leads into does not count as extracted.
    EXPECT_TRUE(s->IsExtractedAssetEditingPlayList(visualAt(*s, 0, 0), 17));
    EXPECT_FALSE(s->IsExtractedAssetEditingPlayList(visualAt(*s, 0, 1), 17));
    unsigned frames = 0;
    ASSERT_EQ(editor->GetDuration(&frames), 0u);
    EXPECT_EQ(frames, 20u);
    std::string text;
    // The number picks the text format: 5 is refused and leaves no text to rely on, 1 gives a
    // readable duration.
    EXPECT_EQ(editor->GetDuration(5u, &text), 2u);
    ASSERT_EQ(editor->GetDuration(1u, &text), 0u);
    EXPECT_FALSE(text.empty());
    // The preview holds both pairs, the next one without a transition of its own.
    unsigned n = 0;
    editor->GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_FALSE(visualAt(*editor, 0, 1)->HasTransition());
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);

    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 17, &e), 0u);
    std::unique_ptr<Editor> byEntry(e);
    EXPECT_TRUE(dynamic_cast<TransitionEditor*>(e));
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(e), 0u);
    byEntry.reset();
    // The second clip carries no transition, and there is only one.
    e = nullptr;
    EXPECT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 1), 17, &e), 5u);
    EXPECT_EQ(s->ExtractAssetEditingPlayList(17, 1, &e), 5u);
}

// Follows one duration through both tracks: an odd length, the refusals, the clamped extremes and
// a length in seconds. The last argument is the clamp switch: without it a length out of range is
// refused, with it the nearest allowed one is made.
TEST(TransitionEditor, DurationIsSharedBetweenBothPairsOfTheStoryboard)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    s->ClearPlayListPropertiesHaveChanged();
    // The unsigned suffix selects the overload that counts frames; a double selects the one that
    // takes seconds.
    ASSERT_EQ(editor->SetDuration(25u, true, false), 0u);
    unsigned frames = 0;
    ASSERT_EQ(editor->GetDuration(&frames), 0u);
    EXPECT_EQ(frames, 25u);
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
    EXPECT_TRUE(pairsEqual(*s));
    // The audible transition follows the visual one.
    double fv = 0, fa = 1, ev = 0, ea = 1;
    withTransition(visualAt(*s, 0, 0), [&](auto* t) {
        t->GetFrontEntryNormalizedTransitionStart(&fv);
        t->GetBackEntryNormalizedTransitionEnd(&ev);
    });
    withTransition(audibleAt(*s, 0, 0), [&](auto* t) {
        t->GetFrontEntryNormalizedTransitionStart(&fa);
        t->GetBackEntryNormalizedTransitionEnd(&ea);
    });
    EXPECT_DOUBLE_EQ(fv, fa);
    EXPECT_DOUBLE_EQ(ev, ea);
    // The front clip gives the lower half, the next clip the rest.
    unsigned frontPlayable = 0, nextPlayable = 0;
    visualAt(*s, 0, 0)->GetNumPlayableFrames(1, 25, &frontPlayable);
    visualAt(*s, 0, 1)->GetNumPlayableFrames(1, 25, &nextPlayable);
    // An odd length shows the split: 25 halved downwards is 12 for the front clip, and the
    // remaining 13 go to the next. The shares are worked back from normalized positions, hence the
    // small tolerance.
    EXPECT_NEAR(frontPlayable * (1.0 - fv), 12.0, 1e-6);
    EXPECT_NEAR(nextPlayable * ev, 13.0, 1e-6);

    // Too short, and too long without clamp, change nothing.
    EXPECT_EQ(editor->SetDuration(0u, true, true), 2u);
    EXPECT_EQ(editor->SetDuration(1u, true, false), 2u);
    EXPECT_EQ(editor->SetDuration(kNaN, false), 2u);
    EXPECT_EQ(editor->SetDuration(-1.0, false), 2u);
    unsigned maximum = 0;
    ASSERT_EQ(editor->GetMaximumDuration(&maximum), 0u);
    EXPECT_GE(maximum, 25u);
    EXPECT_EQ(editor->SetDuration(maximum + 100, true, false), 2u);
    editor->GetDuration(&frames);
    EXPECT_EQ(frames, 25u);
    // With clamp the longest allowed is made.
    ASSERT_EQ(editor->SetDuration(maximum + 100, true, true), 0u);
    editor->GetDuration(&frames);
    EXPECT_GT(frames, 25u);
    EXPECT_LE(frames, maximum + 1);
    EXPECT_TRUE(pairsEqual(*s));
    // Two is the shortest length made. With one frame the front clip's lower half would be 0,
    // leaving it no part in the transition.
    ASSERT_EQ(editor->SetDuration(1u, true, true), 0u);
    editor->GetDuration(&frames);
    EXPECT_EQ(frames, 2u);
    // Seconds: 0.4 s at 25 frames per second.
    ASSERT_EQ(editor->SetDuration(0.4, false), 0u);
    editor->GetDuration(&frames);
    EXPECT_EQ(frames, 10u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

namespace {

// What each frame of a storyboard shows: the source frames in painting order and the opacity
// of the topmost picture.
struct Shown {
    std::vector<unsigned> sources;
    double topOpacity = 0;
    bool operator==(const Shown& o) const
    {
        // Source frames are compared exactly, but the opacity is calculated, so a tiny difference
        // is accepted.
        return sources == o.sources && std::fabs(topOpacity - o.topOpacity) < 1e-9;
    }
};

// Lets the test library print a mismatch in readable form. The first frame of the dissolve,
// sources 36 and 0 at opacity 0, appears as "36 0 @0".
std::ostream& operator<<(std::ostream& os, const Shown& x)
{
    for (unsigned f : x.sources) os << f << ' ';
    return os << '@' << x.topOpacity;
}

}  // namespace

// A clip of 40 frames trimmed to [in, out] by its editor, a dissolve of 4 frames set through the
// transition editor, into the same clip at double speed: the dissolve takes two frames from
// each side and shows the frames each side hid over four frames, none skipped and none twice.
TEST(TransitionEditor, AFourFrameDissolveShowsFourFramesOfBothClipsInTurn)
{
    struct Case {
        // Both ends are included: 5 to 24 is 20 frames.
        unsigned in, out;
        unsigned regionStart;       // the frame before the region
        // During the dissolve the front clip advances by one source frame and the double-speed
        // clip by two, while its opacity rises by a quarter each frame from 0. At the frame after
        // the region it has reached source frame 8 and stands alone.
        std::vector<Shown> region;  // from regionStart to the next clip's first frame alone
        // The dissolve overlaps the clips by 4 frames. The second clip's 40 frames last 20 at
        // double speed, so the totals are 40 + 20 - 4 = 56 and 20 + 20 - 4 = 36.
        unsigned total;
    };
    // Trimmed to frames 5 to 24, the clip plays 5 to 20 alone and its last four frames, up to its
    // out frame, under the dissolve.
    const Case cases[] = {
        {0, 39, 35, {{{35}, 1.0}, {{36, 0}, 0.0}, {{37, 2}, 0.25}, {{38, 4}, 0.5}, {{39, 6}, 0.75}, {{8}, 1.0}}, 56},
        {5, 24, 15, {{{20}, 1.0}, {{21, 0}, 0.0}, {{22, 2}, 0.25}, {{23, 4}, 0.5}, {{24, 6}, 0.75}, {{8}, 1.0}}, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*s, 40);
        appendPair(*s, 40);
        for (unsigned index : {0u, 1u}) {
            // Inside the loop this name hides the helper function video. Each editor is released
            // before the next clip's is taken out.
            auto video = extract<VideoEditor>(*s, 10, index);
            ASSERT_TRUE(video);
            if (index == 0) {
                ASSERT_EQ(video->SetFrameIndexPointIn(c.in, false), 0u);
                ASSERT_EQ(video->SetFrameIndexPointOut(c.out, false), 0u);
            } else {
                ASSERT_EQ(video->SetSpeed(2.0), 0u);
            }
            ASSERT_EQ(s->ReleaseAssetEditingPlayList(video.get()), 0u);
        }
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
        auto editor = extract<TransitionEditor>(*s, 17, 0);
        ASSERT_TRUE(editor);
        // The clamp is on, so success alone does not prove the length; GetDuration then confirms
        // that 4 frames were kept and not adjusted.
        ASSERT_EQ(editor->SetDuration(4u, true, true), 0u);
        unsigned frames = 0;
        ASSERT_EQ(editor->GetDuration(&frames), 0u);
        EXPECT_EQ(frames, 4u);
        ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);

        unsigned total = 0;
        ASSERT_EQ(s->GetTotalNumPlayableFrames(&total), 0u);
        EXPECT_EQ(total, c.total);
        std::vector<Shown> region;
        // Six frames are read: one before the dissolve, its four, and one after. For the first
        // case these are frames 35 to 40.
        for (unsigned F = c.regionStart; F < c.regionStart + c.region.size(); ++F) {
            QBMediaPlayerPlayListRenderInfoVisual record;
            ASSERT_EQ(s->GetFrameIndexRenderInfo(F, &record), 0u);
            Shown x;
            for (auto* n : record.NodesUnsynced())
                if (auto* v = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(n)) {
                    // Nodes arrive in painting order, so each video node overwrites the opacity
                    // and the last one, on top, decides it. Nodes of other kinds are passed over
                    // by the cast.
                    x.sources.push_back(unsigned(v->sourceFrameIndex));
                    x.topOpacity = v->opacity;
                }
            region.push_back(x);
        }
        EXPECT_EQ(region, c.region);
        EXPECT_TRUE(pairsEqual(*s));
    }
}

TEST(TransitionEditor, KindsAndTheSplitsControlPoint)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    s->ClearPlayListPropertiesHaveChanged();
    // The same number is judged per track: 2 is refused for the picture but accepted for the sound
    // below. Type 1 is accepted and leaves the storyboard unmarked as changed.
    EXPECT_EQ(editor->SetTransitionVisualType(2), 2u);
    EXPECT_EQ(editor->SetTransitionVisualType(1), 0u);
    EXPECT_FALSE(s->PlayListPropertiesHaveChanged());
    unsigned count = 9;
    ASSERT_EQ(editor->GetTransitionVisualNumControlPoints(&count), 0u);
    EXPECT_EQ(count, 0u);
    // A transition without control points answers 4 for any index, which differs from the 2 given
    // later for a bad position.
    EXPECT_EQ(editor->SetTransitionVisualControlPointNormalizedPosition(0, 0.5), 4u);
    EXPECT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(0, 0.5), 4u);

    // The place of the sound's transition is noted before its kind is changed, because the change
    // puts a new transition there that has to keep the same start and end.
    double front = 0, back = 0;
    withTransition(audibleAt(*s, 0, 0), [&](auto* t) {
        t->GetFrontEntryNormalizedTransitionStart(&front);
        t->GetBackEntryNormalizedTransitionEnd(&back);
    });
    ASSERT_EQ(editor->SetTransitionAudibleType(2), 0u);
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
    unsigned type = 0;
    ASSERT_EQ(editor->GetTransitionAudibleType(&type), 0u);
    EXPECT_EQ(type, 2u);
    ASSERT_EQ(editor->GetTransitionAudibleNumControlPoints(&count), 0u);
    EXPECT_EQ(count, 1u);
    // The split takes over the dissolve's place.
    double front2 = -1, back2 = -1;
    withTransition(audibleAt(*s, 0, 0), [&](auto* t) {
        EXPECT_EQ(unsigned(t->GetType()), 2u);
        t->GetFrontEntryNormalizedTransitionStart(&front2);
        t->GetBackEntryNormalizedTransitionEnd(&back2);
    });
    EXPECT_DOUBLE_EQ(front2, front);
    EXPECT_DOUBLE_EQ(back2, back);

    ASSERT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(0, 0.3), 0u);
    EXPECT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(0, kNaN), 2u);
    EXPECT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(0, 1.5), 2u);
    double point = 0;
    // Read from the storyboard's own transition after the two refused positions: 0.3 is still in
    // place, so neither NaN nor 1.5 was written.
    withTransition(audibleAt(*s, 0, 0), [&](auto* t) { t->GetControlPointNormalizedPosition(0, &point); });
    EXPECT_DOUBLE_EQ(point, 0.3);
    EXPECT_EQ(editor->SetTransitionAudibleType(7), 2u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

// Every way tried here to change the length, in frames, in seconds or from the play head, answers
// 40 on a locked playlist. Unlike the title test, no entry is marked here; the lock is the only
// thing set.
TEST(TransitionEditor, TemplateLockRefusesDurations)
{
    auto s = clipsWithTransition(20);
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->SetDuration(30u, true, false), 40u);
    EXPECT_EQ(editor->SetDuration(1.0, false), 40u);
    EXPECT_EQ(editor->SetDurationToCurrentPlayHeadLocation(), 40u);
    unsigned frames = 0;
    editor->GetDuration(&frames);
    EXPECT_EQ(frames, 20u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

// The transitions are handed out only under their entries' locks, and reading them takes no
// editor lock (the other order, editor then transition, is what every edit uses).
TEST(TransitionEditor, TransitionsAreHandedOutUnderTheirLocks)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    // Without the lock the accessor gives null, so a caller cannot hold on to a transition that
    // another thread may replace.
    EXPECT_EQ(editor->TransitionVisual(), nullptr);
    // Looked up first: finding an entry takes the track lock, which comes before a transition's.
    auto* visual = visualAt(*s, 0, 0)->GetTransition();
    auto* audible = audibleAt(*s, 0, 0)->GetTransition();
    ASSERT_TRUE(visual && audible);
    ASSERT_EQ(editor->LockTransitionVisual(), 0u);
    // The pointer is the storyboard's own transition and not a copy. EXPECT is used between lock
    // and unlock because an ASSERT that failed would leave the test with the lock still held.
    EXPECT_EQ(editor->TransitionVisual(), visual);
    ASSERT_EQ(editor->UnlockTransitionVisual(), 0u);
    ASSERT_EQ(editor->LockTransitionAudible(), 0u);
    EXPECT_EQ(editor->TransitionAudible(), audible);
    ASSERT_EQ(editor->UnlockTransitionAudible(), 0u);
    EXPECT_EQ(editor->TransitionAudible(), nullptr);
    unsigned frames = 0;
    // The caller holds no lock at this point; GetDuration needs none from it.
    EXPECT_EQ(editor->GetDuration(&frames), 0u);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(TransitionEditor, AfterReleaseOrDestructionTheStoryboardIsFree)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
    EXPECT_EQ(editor->TransitionVisual(), nullptr);
    // The detached editor turns down changes to the transition, with 5 for the length and 1 for
    // the kind, but its own play head can still be moved.
    EXPECT_EQ(editor->SetDuration(30u, true, false), 5u);
    EXPECT_EQ(editor->SetTransitionAudibleType(2), 1u);
    EXPECT_EQ(editor->SetFrameIndexPlayHeadLocation(3, true), 0u);
    // Index 1 is the pair the transition leads into; removing it shows that the released editor no
    // longer holds it.
    EXPECT_EQ(s->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);

    auto s2 = clipsWithTransition(20);
    auto out = extract<TransitionEditor>(*s2, 17, 0);
    ASSERT_TRUE(out);
    out.reset();
    // Frame 95 falls inside the transition, where an editor still out would be asked to follow the
    // head.
    EXPECT_EQ(s2->SetFrameIndexPlayHeadLocation(95, true), 0u);
    EXPECT_EQ(s2->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);
}

TEST(TransitionEditor, PlayHeadsFollowEachOther)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    // Inside the transition the preview follows; moving the preview moves the storyboard.
    unsigned start = 0, duration = 0;
    ASSERT_EQ(s->GetEntryStartAndDurationVisual(0, 0, &start, &duration, true), 0u);
    // Five frames before the end of the front clip is inside its share of the 20 frame transition,
    // which is 10 frames.
    ASSERT_EQ(s->SetFrameIndexPlayHeadLocation(start + duration - 5, true), 0u);
    double x = 0;
    editor->GetNormalizedPlayHeadLocation(&x);
    EXPECT_GT(x, 0.0);
    // Moving the preview to its start passes the position on to the storyboard. The transition
    // begins in the front clip, so the head has to land within that clip's span.
    ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(0, true), 0u);
    unsigned head = 0;
    s->GetFrameIndexPlayHeadLocation(&head);
    EXPECT_GE(head, start);
    EXPECT_LT(head, start + duration);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

// A new duration is written in steps, pictures and sounds separately. With the sound's transition
// gone the edit cannot be completed, so what was already written has to be taken back.
TEST(TransitionEditor, AWriteRefusedHalfWayPutsBothPairsBack)
{
    auto s = clipsWithTransition(20);
    auto editor = extract<TransitionEditor>(*s, 17, 0);
    ASSERT_TRUE(editor);
    // The sound loses its half of the transition behind the editor's back.
    ASSERT_EQ(audibleAt(*s, 0, 0)->SetTransition(nullptr), 0u);
    // These are the values a duration change moves on the visual track: the front clip's out
    // point, the start of its transition and the next clip's in point. Each is compared with its
    // earlier state after the refusal.
    double outBefore = 0, frontBefore = 0, nextInBefore = 0;
    visualAt(*s, 0, 0)->GetNormalizedPointOut(&outBefore);
    visualAt(*s, 0, 1)->GetNormalizedPointIn(&nextInBefore);
    withTransition(visualAt(*s, 0, 0), [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&frontBefore); });
    EXPECT_EQ(editor->SetDuration(30u, true, false), 5u);
    double out = 0, front = 0, nextIn = 0;
    visualAt(*s, 0, 0)->GetNormalizedPointOut(&out);
    visualAt(*s, 0, 1)->GetNormalizedPointIn(&nextIn);
    withTransition(visualAt(*s, 0, 0), [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&front); });
    EXPECT_DOUBLE_EQ(out, outBefore);
    EXPECT_DOUBLE_EQ(front, frontBefore);
    EXPECT_DOUBLE_EQ(nextIn, nextInBefore);
    // The playable lengths of pictures and sounds must still agree as well, since an undo on one
    // track alone would leave the pairs unequal.
    EXPECT_TRUE(pairsEqual(*s));
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}
