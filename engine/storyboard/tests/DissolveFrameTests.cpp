// Every frame of a storyboard's dissolves, against the storyboard's cuts: a dissolve of D frames
// overlaps the two clips by D frames and each clip shows exactly the source frames its cut shows,
// none twice and none left out, whatever else is on the storyboard (trims, other dissolves,
// splits, clips of another rate) and after the copies that undo and redo hand back.
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace storyboard_test;

namespace {

// One picture of a frame: the file's bare name and its source frame.
using Picture = std::pair<std::string, unsigned>;

struct Source {
    const char* name;
    unsigned frames, rate, scale;  // source frames and rate as (rate, scale): 1/30 is 30 fps
    unsigned in = 0, out = 0;      // user trim in source frames; out 0 leaves the clip whole
};

std::unique_ptr<Storyboard> board(unsigned rate, unsigned scale, const std::vector<Source>& sources)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, rate, scale, 48000, 1.0));
    unsigned index = 0;
    for (const Source& c : sources) {
        QBMediaPlayerFileInfoVideoEx info = movie(c.frames);
        info.rate = c.rate;
        info.scale = c.scale;
        std::unique_ptr<Video> v(Video::CreateFromFileInfo(c.name, info, true, nullptr));
        const unsigned samples = unsigned(std::llround(double(c.frames) * c.rate * 48000 / c.scale));
        std::unique_ptr<Clip> a(Clip::CreateFromFileInfo(c.name, {{48000, samples, 1}}, info, 0));
        EXPECT_TRUE(v && a) << c.name;
        if (!v || !a) return s;
        if (c.out) {
            // As In and Out set them: on the frame the viewer showed.
            EXPECT_EQ(v->SetFrameIndexPointIn(c.in), 0u);
            EXPECT_EQ(v->SetFrameIndexPointOut(c.out), 0u);
            EXPECT_EQ(a->SetFrameIndexPointIn(c.in), 0u);
            EXPECT_EQ(a->SetFrameIndexPointOut(c.out), 0u);
        }
        EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, index++, 0, nullptr, nullptr), 0u)
            << c.name;
    }
    return s;
}

// The pictures of every frame, in drawing order.
std::vector<std::vector<Picture>> pictures(QBMediaPlayerPlayList& p)
{
    std::vector<std::vector<Picture>> frames;
    unsigned total = 0;
    EXPECT_EQ(p.GetTotalNumPlayableFrames(&total), 0u);
    for (unsigned F = 0; F < total; ++F) {
        QBMediaPlayerPlayListRenderInfoVisual record;
        EXPECT_EQ(p.GetFrameIndexRenderInfo(F, &record), 0u) << F;
        std::vector<Picture> shown;
        for (const auto* node : record.NodesUnsynced())
            if (const auto* v = dynamic_cast<const QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
                shown.emplace_back(v->fileName, v->sourceFrameIndex);
        frames.push_back(shown);
    }
    return frames;
}

// Each clip's source frames on the storyboard with plain cuts.
std::vector<std::vector<Picture>> clipsOf(Storyboard& plain)
{
    std::vector<std::vector<Picture>> clips;
    std::string last;
    for (const auto& shown : pictures(plain)) {
        EXPECT_EQ(shown.size(), 1u);
        if (shown.empty()) continue;
        if (clips.empty() || shown.front().first != last) clips.emplace_back();
        clips.back().push_back(shown.front());
        last = shown.front().first;
    }
    return clips;
}

// What the storyboard must show with a dissolve of overlap[i] frames after clip i: each clip
// whole, the next one starting overlap[i] frames before it ends, drawn over it.
std::vector<std::vector<Picture>> dissolved(const std::vector<std::vector<Picture>>& clips,
                                            const std::vector<unsigned>& overlap)
{
    std::vector<std::vector<Picture>> frames;
    unsigned start = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (frames.size() < start + clips[i].size()) frames.resize(start + clips[i].size());
        for (std::size_t k = 0; k < clips[i].size(); ++k) frames[start + k].push_back(clips[i][k]);
        start += unsigned(clips[i].size()) - (i < overlap.size() ? overlap[i] : 0);
    }
    return frames;
}

// The first frame where two lists differ, told as a person reads the export.
std::string firstDifference(const std::vector<std::vector<Picture>>& got,
                            const std::vector<std::vector<Picture>>& wanted)
{
    auto text = [](const std::vector<Picture>& f) {
        std::string s;
        for (const auto& [name, frame] : f) s += " " + name + "#" + std::to_string(frame);
        return s.empty() ? std::string(" nothing") : s;
    };
    for (std::size_t F = 0; F < std::min(got.size(), wanted.size()); ++F)
        if (got[F] != wanted[F])
            return "frame " + std::to_string(F) + " shows" + text(got[F]) + ", its cut's rule gives" + text(wanted[F]);
    if (got.size() != wanted.size())
        return std::to_string(got.size()) + " frames where " + std::to_string(wanted.size()) + " are due";
    return {};
}

// The frame where clip `index` starts.
unsigned startOf(Storyboard& s, unsigned index)
{
    unsigned start = 0, frames = 0;
    EXPECT_EQ(s.GetEntryStartAndDurationVisual(0, index, &start, &frames, true), 0u);
    return start;
}

void split(Storyboard& s, unsigned index, unsigned into)
{
    ASSERT_EQ(s.SetFrameIndexPlayHeadLocation(startOf(s, index) + into, false), 0u);
    ASSERT_EQ(s.SplitEntryVisualAndAttachedEntryAudible(0), 0u);
}

// As undo and redo hand the storyboard back: a copy of a copy, twelve times over.
std::unique_ptr<Storyboard> undoneAndRedone(Storyboard& s)
{
    std::unique_ptr<Storyboard> copy(Storyboard::Create(&s));
    for (int i = 1; i < 24 && copy; ++i) copy.reset(Storyboard::Create(copy.get()));
    return copy;
}

// Three 12 s chapters of one 30 fps recording and a 15 s clip, the first chapter trimmed to
// its frames 51 to 220.
std::vector<Source> chaptersAndAClip()
{
    return {{"CH01.mov", 360, 1, 30, 51, 220}, {"CH02.mov", 360, 1, 30}, {"CH03.mov", 360, 1, 30},
            {"CLIP.mov", 450, 1, 30}};
}

}  // namespace

TEST(StoryboardDissolves, EveryFrameIsTheOneTheCutsGive)
{
    using Edit = std::function<void(Storyboard&)>;
    const auto dissolve = [](unsigned index, unsigned frames) -> Edit {
        return [=](Storyboard& s) {
            ASSERT_EQ(s.AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, index), 0u) << index;
            if (frames) {
                ASSERT_EQ(s.SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, index, frames, false),
                          0u);
            }
        };
    };
    const auto cutAt = [](unsigned index, unsigned into) -> Edit {
        return [=](Storyboard& s) { split(s, index, into); };
    };
    struct Case {
        const char* what;
        unsigned rate, scale;  // the storyboard's grid
        std::vector<Source> sources;
        std::vector<Edit> edits;
        std::vector<unsigned> overlap;  // frames each cut's dissolve overlaps, by clip
    };
    const Case cases[] = {
        {"the default dissolve into the second chapter, 29.97", 1001, 30000, chaptersAndAClip(), {dissolve(0, 0)},
         {30}},
        {"a 30-frame dissolve into the second chapter", 1001, 30000, chaptersAndAClip(), {dissolve(0, 30)}, {30}},
        {"a split elsewhere after the dissolve", 1001, 30000, chaptersAndAClip(), {dissolve(0, 30), cutAt(2, 124)},
         {30}},
        {"a split elsewhere before the dissolve", 1001, 30000, chaptersAndAClip(), {cutAt(2, 124), dissolve(0, 30)},
         {30}},
        {"a second dissolve", 1001, 30000, chaptersAndAClip(), {dissolve(0, 30), dissolve(1, 30)}, {30, 30}},
        {"two defaults, the later one first", 1001, 30000, chaptersAndAClip(), {dissolve(1, 0), dissolve(0, 0)},
         {30, 30}},
        {"dissolves at every cut", 1001, 30000, chaptersAndAClip(), {dissolve(0, 0), dissolve(1, 0), dissolve(2, 30)},
         {30, 30, 30}},
        {"an odd dissolve", 1001, 30000, chaptersAndAClip(), {dissolve(0, 31)}, {31}},
        {"25 on 25", 1, 25, {{"A.mov", 250, 1, 25, 13, 200}, {"B.mov", 250, 1, 25}}, {dissolve(0, 0)}, {25}},
        {"29.97 on 30", 1, 30, {{"A.mov", 300, 1001, 30000, 7, 250}, {"B.mov", 300, 1001, 30000}}, {dissolve(0, 0)},
         {30}},
        {"24 on 24", 1, 24, {{"A.mov", 240, 1, 24}, {"B.mov", 240, 1, 24, 40, 200}}, {dissolve(0, 0)}, {24}},
        {"59.94 on 59.94", 1001, 60000, {{"A.mov", 600, 1001, 60000, 3, 500}, {"B.mov", 600, 1001, 60000}},
         {dissolve(0, 0)}, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto plain = board(c.rate, c.scale, c.sources);
        const auto clips = clipsOf(*plain);
        ASSERT_EQ(clips.size(), c.sources.size());
        auto s = board(c.rate, c.scale, c.sources);
        for (const Edit& edit : c.edits) {
            ASSERT_NO_FATAL_FAILURE(edit(*s));
        }
        const auto wanted = dissolved(clips, c.overlap);
        const auto got = pictures(*s);
        EXPECT_EQ(firstDifference(got, wanted), "");
        unsigned total = 0;
        s->GetTotalNumPlayableFrames(&total);
        EXPECT_EQ(total, wanted.size());

        auto copy = undoneAndRedone(*s);
        ASSERT_TRUE(copy);
        EXPECT_EQ(firstDifference(pictures(*copy), wanted), "") << "after undo and redo";
    }
}

// A split beside a dissolve keeps the dissolve's frames: the part that holds it overlaps the
// other clip as the whole did.
TEST(StoryboardDissolves, ASplitBesideADissolveKeepsItsFrames)
{
    for (unsigned into : {40u, 100u, 300u}) {
        SCOPED_TRACE(into);
        auto plain = board(1001, 30000, chaptersAndAClip());
        const auto clips = clipsOf(*plain);
        auto s = board(1001, 30000, chaptersAndAClip());
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
        ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 30, false), 0u);
        ASSERT_NO_FATAL_FAILURE(split(*s, 1, into));  // the incoming chapter
        EXPECT_EQ(firstDifference(pictures(*s), dissolved(clips, {30})), "");
    }
}


// The trim boxes of a selected cell read the In and Out the person set, in the clip's own frames:
// dissolves at its ends overlap those frames but hide none, and a storyboard of another rate,
// which lands a frame short of Out on one grid and on it on another, moves neither box. Read
// from the dissolve's effective points, the first chapter's Out box stood 15 frames early; read
// from the frames the storyboard lands on, a 30 fps Out set at 57 read 56 at 25 and 24 fps.
TEST(StoryboardDissolves, TrimBoxesReadTheInAndOutSetAtEveryRate)
{
    const auto code = [](unsigned frame) { return QBMediaPlayerTimeCodeUtilities::GetTimeCode(1, 30, frame, false, 0, 0, 0, 0, ':'); };
    struct Boxes {
        std::string in, out;
        bool operator==(const Boxes&) const = default;
    };
    // The cells after the edits below: the first chapter, the second in two, the third, the clip.
    const std::vector<Boxes> set = {{code(51), code(220)},
                                    {code(0), code(15 + 124 - 1)},  // split at its storyboard frame 124
                                    {code(15 + 124), code(359)},
                                    {code(0), code(359)},
                                    {code(0), code(449)},
                                    {code(0), code(57)}};
    std::vector<Source> sources = chaptersAndAClip();
    sources.push_back({"OUT57.mov", 90, 1, 30, 0, 57});
    const struct {
        unsigned rate, scale;
    } grids[] = {{1, 30}, {1001, 30000}, {1, 25}, {1, 24}, {1001, 60000}};
    for (const auto& g : grids) {
        SCOPED_TRACE(testing::Message() << g.scale << "/" << g.rate);
        auto s = board(1001, 30000, sources);
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
        ASSERT_NO_FATAL_FAILURE(split(*s, 1, 124));  // the second chapter, in two cells
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 3), 0u);
        ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 3, 31, false), 0u);
        auto copy = undoneAndRedone(*s);
        ASSERT_TRUE(copy);
        std::unique_ptr<Storyboard> retimed(Storyboard::Create(copy.get(), 1920, 1080, g.rate, g.scale, 48000, 1.0));
        ASSERT_TRUE(retimed);
        std::vector<Boxes> boxes;
        for (unsigned ordinal = 0; ordinal < set.size(); ++ordinal) {
            QBMediaPlayerPlayListAssetEditingStoryboard* extracted = nullptr;
            ASSERT_EQ(retimed->ExtractAssetEditingPlayList(10, ordinal, &extracted), 0u) << ordinal;
            auto* editor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(extracted);
            ASSERT_TRUE(editor) << ordinal;
            Boxes b;
            EXPECT_EQ(editor->GetPointIn(1, &b.in), 0u);
            EXPECT_EQ(editor->GetPointOut(1, &b.out), 0u);
            boxes.push_back(b);
            retimed->ReleaseAssetEditingPlayList(editor);
            delete editor;
        }
        for (size_t i = 0; i < set.size(); ++i)
            EXPECT_EQ(boxes[i], set[i]) << "cell " << i << " reads " << boxes[i].in << " to " << boxes[i].out
                                        << ", set " << set[i].in << " to " << set[i].out;
    }
}

// In or Out pressed where a dissolve at the clip leaves no room for it: the point stands on the
// frame the storyboard showed, and the dissolve shortens to fit the clip's new length, or goes
// when no dissolve fits; every frame is then the one the new cuts give. A 30 fps clip after a
// 1 s dissolve on a 29.97 storyboard, with its Out at 63, had its In moved to 33 whatever frame
// In was pressed at.
TEST(StoryboardDissolves, InOrOutWhereADissolveHasNoRoomShortensTheDissolve)
{
    struct Case {
        const char* what;
        std::vector<Source> sources;  // as trimmed before the press
        unsigned clip;                // the clip pressed on, and the trim it gets
        bool in;
        unsigned at;
        bool kept;                    // a shorter dissolve stays; else it goes
    };
    const std::vector<Source> after = {{"A.mov", 300, 1001, 30000}, {"B.mov", 120, 1, 30, 0, 63}};
    const Case cases[] = {
        {"In at 44 of 0..63 after the dissolve", after, 1, true, 44, true},
        {"In at 50 of 0..63 after the dissolve", after, 1, true, 50, true},
        {"In at 62 of 0..63 after the dissolve", after, 1, true, 62, false},
        {"Out at 120 of 100..299 before the dissolve", {{"A.mov", 300, 1001, 30000, 100, 299}, {"B.mov", 120, 1, 30}},
         0, false, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = board(1001, 30000, c.sources);
        ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
        // The play head on the storyboard frame that shows the frame asked for alone.
        const std::string name = c.sources[c.clip].name;
        const auto before = pictures(*s);
        unsigned head = 0;
        while (head < before.size() && before[head] != std::vector<Picture>{{name, c.at}}) ++head;
        ASSERT_LT(head, before.size()) << "no frame shows " << name << "#" << c.at << " alone";
        QBMediaPlayerPlayListAssetEditingStoryboard* extracted = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(10, c.clip, &extracted), 0u);
        std::unique_ptr<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo> editor(
            dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(extracted));
        ASSERT_TRUE(editor);
        ASSERT_EQ(s->SetFrameIndexPlayHeadLocation(head, false, true), 0u);
        ASSERT_EQ(c.in ? editor->SetPointInToCurrentPlayHeadLocation() : editor->SetPointOutToCurrentPlayHeadLocation(),
                  0u);
        s->ReleaseAssetEditingPlayList(editor.get());

        std::vector<Source> trimmed = c.sources;
        Source& t = trimmed[c.clip];
        if (!t.out) t.out = t.frames - 1;
        (c.in ? t.in : t.out) = c.at;
        const auto clips = clipsOf(*board(1001, 30000, trimmed));
        unsigned total = 0, whole = 0;
        s->GetTotalNumPlayableFrames(&total);
        for (const auto& clip : clips) whole += unsigned(clip.size());
        const unsigned overlap = whole - total;
        EXPECT_EQ(visualAt(*s, 0, 0)->HasTransition(), c.kept);
        if (c.kept) {
            EXPECT_GT(overlap, 0u);
            EXPECT_LT(overlap, 30u) << "the dissolve kept its length";
        } else {
            EXPECT_EQ(overlap, 0u);
        }
        EXPECT_EQ(firstDifference(pictures(*s), dissolved(clips, {overlap})), "");
        auto copy = undoneAndRedone(*s);
        ASSERT_TRUE(copy);
        EXPECT_EQ(firstDifference(pictures(*copy), dissolved(clips, {overlap})), "") << "after undo and redo";
    }
}
