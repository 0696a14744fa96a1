#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/testing/RenderSignature.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <fstream>
#include <memory>

using namespace storyboard_test;
using Entry = QBMediaPlayerPlayListEntry;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

std::string fontFile()
{
    static const qb::test::TempDir folder("qbtemplatefont");
    const std::string path = (folder.path / "Title.ttf").string();
    std::ofstream(path) << "font";
    return path;
}

// A title of `frames` frames at `fps` frames per second.
std::unique_ptr<Title> title(unsigned frames, unsigned fps = 25)
{
    QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    std::unique_ptr<Title> t(Title::Create("Hello", &style));
    EXPECT_TRUE(t);
    EXPECT_EQ(t->SetFrameRateAndScale(1, fps), 0u);
    EXPECT_EQ(t->SetOriginalNumFrames(frames), 0u);
    return t;
}

Entry::TemplateRestriction restrictionOf(Entry* e)
{
    Entry::TemplateRestriction r = Entry::None;
    EXPECT_EQ(e->GetTemplateRestriction(&r), 0u);
    return r;
}

unsigned startOf(Storyboard& s, unsigned track, unsigned index)
{
    unsigned start = 0, frames = 0;
    EXPECT_EQ(s.GetEntryStartAndDurationVisual(track, index, &start, &frames, true), 0u);
    return start;
}

// A locked template: three clips, the middle one required to be replaced.
struct TemplateFixture {
    EditingStoryboard s;
    TemplateFixture()
    {
        appendPair(s, 40, "/clips/A.mov");
        appendPair(s, 50, "/clips/T.mov");
        appendPair(s, 30, "/clips/C.mov");
        visualAt(s, 0, 1)->SetTemplateRestriction(Entry::ReplacementRequired);
        audibleAt(s, 0, 1)->SetTemplateRestriction(Entry::ReplacementRequired);
        s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    }
};

}  // namespace

TEST(StoryboardTemplate, ReplacingTheRequiredPairMakesTheTemplateExportable)
{
    TemplateFixture f;
    unsigned required = 0;
    EXPECT_EQ(f.s.GetNumberOfEntriesMarkedAsReplacementRequired(&required), 0u);
    EXPECT_EQ(required, 1u);
    EXPECT_FALSE(f.s.AllRequirementsSatisfiedForExportability());
    const auto before = renderSignature(f.s);

    auto v = video(80, "/clips/N.mov");
    auto a = clip(80, "/clips/N.mov");
    Visual* tv = visualAt(f.s, 0, 1);
    Audible* ta = audibleAt(f.s, 0, 1);
    EXPECT_TRUE(f.s.TemplateReplaceValid(tv, v.get(), nullptr));
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    ASSERT_EQ(f.s.TemplateReplaceEntryVisualAndAudible(tv, ta, v.get(), a.get(), &sv, &sa), 0u);

    // The new pair lies at the template pair's place, optional to replace, attached and as long
    // as the template item was; the rest of the storyboard did not move.
    EXPECT_EQ(visualAt(f.s, 0, 1), sv);
    EXPECT_EQ(audibleAt(f.s, 0, 1), sa);
    unsigned n = 0;
    f.s.GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(restrictionOf(sv), Entry::ReplacementOptional);
    EXPECT_EQ(restrictionOf(sa), Entry::ReplacementOptional);
    Entry* attached = nullptr;
    EXPECT_EQ(f.s.GetAttachedPlayListEntry(sv, &attached), 0u);
    EXPECT_EQ(attached, sa);
    EXPECT_TRUE(f.s.AllRequirementsSatisfiedForExportability());

    const auto after = renderSignature(f.s);
    ASSERT_EQ(after.size(), before.size());
    for (size_t F = 0; F < after.size(); ++F) {
        const bool inReplaced = F >= 40 && F < 90;
        if (inReplaced)
            EXPECT_NE(after[F].find("N.mov"), std::string::npos) << after[F];
        else
            EXPECT_EQ(after[F], before[F]);
    }

    // Single entries are not replaced on their own.
    EXPECT_EQ(f.s.TemplateReplaceEntryVisual(sv, v.get(), nullptr), 21u);
    EXPECT_EQ(f.s.TemplateReplaceEntryAudible(sa, a.get(), nullptr), 21u);
}

TEST(StoryboardTemplate, FixedItemsAreReplaceableOnlyWhenUnlocked)
{
    TemplateFixture f;
    Visual* fixed = visualAt(f.s, 0, 0);
    fixed->SetTemplateRestriction(Entry::ReplacementInvalid);
    auto v = video(80, "/clips/N.mov");
    EXPECT_FALSE(f.s.TemplateReplaceValid(fixed, v.get(), nullptr));
    f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateNotLocked);
    double value = -1;
    EXPECT_TRUE(f.s.TemplateReplaceValid(fixed, v.get(), &value));
    EXPECT_EQ(value, 1.0);
    // An entry of another storyboard is no template entry here.
    auto elsewhere = video(40);
    EXPECT_FALSE(f.s.TemplateReplaceValid(elsewhere.get(), v.get(), nullptr));
    EXPECT_FALSE(f.s.TemplateReplaceValid(nullptr, v.get(), nullptr));
}

TEST(StoryboardTemplate, ARefusedReplacementLeavesTheTemplatePairInPlace)
{
    TemplateFixture f;
    Visual* tv = visualAt(f.s, 0, 1);
    Audible* ta = audibleAt(f.s, 0, 1);
    const auto before = renderSignature(f.s);
    struct Case {
        const char* what;
        unsigned videoFrames, audioFrames;
        Audible* templateAudible;
        unsigned expected;
    } cases[] = {
        {"sound one frame short", 80, 79, ta, 2},
        {"sound not the template's partner", 80, 80, audibleAt(f.s, 0, 0), 2},
    };
    for (const auto& c : cases) {
        auto v = video(c.videoFrames, "/clips/N.mov");
        auto a = clip(c.audioFrames, "/clips/N.mov");
        EXPECT_EQ(f.s.TemplateReplaceEntryVisualAndAudible(tv, c.templateAudible, v.get(), a.get(), nullptr, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(visualAt(f.s, 0, 1), tv) << c.what;
        EXPECT_EQ(audibleAt(f.s, 0, 1), ta) << c.what;
        EXPECT_EQ(renderSignature(f.s), before) << c.what;
    }
}

// The insertion itself can be refused after every test passed (here: the template's sound lies
// on another track, where the template picture's index does not exist). The template pair
// must survive that.
TEST(StoryboardTemplate, AnInsertionRefusedAfterTheTestsKeepsTheTemplatePair)
{
    EditingStoryboard s;
    appendPair(s, 40, "/clips/A.mov");
    appendPair(s, 40, "/clips/B.mov");
    auto tv = video(50, "/clips/T.mov");
    auto ta = clip(50, "/clips/T.mov");
    Visual* storedV = nullptr;
    Audible* storedA = nullptr;
    ASSERT_EQ(s.QBMediaPlayerPlayListExtractable::SetPlayListEntryVisual(tv.get(), 0, 2, true, &storedV), 0u);
    ASSERT_EQ(s.QBMediaPlayerPlayListExtractable::SetPlayListEntryAudible(ta.get(), 1, 0, true, &storedA), 0u);
    ASSERT_EQ(s.AttachPlayListEntryVisualAndAudible(storedV, storedA), 0u);

    auto v = video(80, "/clips/N.mov");
    auto a = clip(80, "/clips/N.mov");
    EXPECT_NE(s.TemplateReplaceEntryVisualAndAudible(storedV, storedA, v.get(), a.get(), nullptr, nullptr), 0u);
    EXPECT_EQ(visualAt(s, 0, 2), storedV);
    EXPECT_EQ(audibleAt(s, 1, 0), storedA);
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 3u);
}

namespace {

// A locked template of 200 frames with a fixed title at frame 80 on track 1.
struct SecondaryFixture {
    EditingStoryboard s;
    Visual* fixed = nullptr;
    std::string fixedGUID;
    SecondaryFixture()
    {
        appendPair(s, 100, "/clips/A.mov");
        appendPair(s, 100, "/clips/B.mov");
        auto t = title(30);
        t->SetTemplateRestriction(Entry::ReplacementInvalid);
        EXPECT_EQ(s.SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 80, true, &fixed), 0u);
        fixedGUID = fixed->GetGUID().Get();
        s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    }
    // The fixed title: where it starts, found by its identity.
    long long fixedStart()
    {
        unsigned n = 0;
        s.GetNumVisualTrackEntries(1, &n);
        for (unsigned i = 0; i < n; ++i)
            if (visualAt(s, 1, i)->GetGUID().Get() == fixedGUID) return startOf(s, 1, i);
        return -1;
    }
};

}  // namespace

TEST(StoryboardTemplate, SettingOnASecondaryTrackKeepsTheFixedItemsWhereTheyAre)
{
    const struct {
        const char* what;
        unsigned frame, frames;
    } cases[] = {
        {"after the fixed title", 150, 20},
        {"overlapping its end", 100, 20},
        {"before it", 10, 20},
    };
    for (const auto& c : cases) {
        SecondaryFixture f;
        auto t = title(c.frames);
        Visual* stored = nullptr;
        ASSERT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, c.frame, true, &stored), 0u)
            << c.what;
        EXPECT_EQ(f.fixedStart(), 80) << c.what;
        ASSERT_TRUE(stored) << c.what;
        EXPECT_TRUE(f.s.EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, 1, stored, true)) << c.what;
    }
}

TEST(StoryboardTemplate, SecondaryTrackSetsRefusedBeforeAnythingIsLifted)
{
    SecondaryFixture f;
    auto t = title(20);
    Visual* stored = nullptr;
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 0, 10, true, &stored), 2u);
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 3, 10, true, &stored), 2u);
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(nullptr, 1, 10, true, &stored), 2u);
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 10, true, nullptr), 2u);

    // While an item is out the set is refused, and the fixed title is the very same entry.
    Editor* editor = nullptr;
    ASSERT_EQ(f.s.ExtractAssetEditingPlayList(visualAt(f.s, 0, 0), 10, &editor), 0u);
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 150, true, &stored), 4u);
    EXPECT_EQ(visualAt(f.s, 1, 1), f.fixed);
    f.s.ReleaseAssetEditingPlayList(editor);
    delete editor;

    f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateNotLocked);
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 10, true, &stored), 4u);
}

// A new item the track refuses must not cost the template its fixed items: they go back at
// their start frames with their identities.
TEST(StoryboardTemplate, ARefusedSecondaryTrackSetPutsTheFixedItemsBack)
{
    // A title whose length cannot be read.
    struct UnmeasurableTitle : Title {
        explicit UnmeasurableTitle(const Title& t) : Title(t) {}
        unsigned GetNumPlayableFrames(unsigned, unsigned, unsigned*) override { return 5; }
    };
    SecondaryFixture f;
    // An ordinary title after the fixed one keeps the track long enough for the new one to
    // land inside it.
    f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateNotLocked);
    auto later = title(20);
    ASSERT_EQ(f.s.SetPlayListEntryVisualAtPlayListFrameIndex(later.get(), 1, 150, true, nullptr), 0u);
    f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);

    UnmeasurableTitle refused(*title(20));
    Visual* stored = nullptr;
    EXPECT_EQ(f.s.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(&refused, 1, 50, true, &stored), 5u);
    EXPECT_EQ(f.fixedStart(), 80);
    EXPECT_FALSE(stored);
}
