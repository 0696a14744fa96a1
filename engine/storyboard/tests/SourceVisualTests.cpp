/*
 * Exercises the editor for a picture source, both set up by Init from loose entries and extracted
 * from a storyboard. The editor holds a preview playlist of the whole source and, while attached,
 * passes property writes on to the storyboard's entry and raises the storyboard's changed flag.
 * The tests check how the preview is trimmed, where writes arrive, when they are refused, and what
 * still works once the editor is released. Status 0 is success; the other numbers tell kinds of
 * refusal apart.
 */
#include "engine/storyboard/testing/StoryboardFixtures.h"

using namespace storyboard_test;
using SourceVisual = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;
using Restriction = QBMediaPlayerPlayListEntry::TemplateRestriction;

namespace {

// A 100-frame clip with the given points in and out. A negative frontStart means no outgoing
// transition, while 0 is a real start and gets one.
std::unique_ptr<Video> trimmed(double in, double out, double frontStart = -1)
{
    auto v = video(100);
    v->SetNormalizedPointIn(in);
    v->SetNormalizedPointOut(out);
    if (frontStart >= 0) {
        QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
        d.SetFrontEntryNormalizedTransitionStart(frontStart);
        v->SetTransition(&d);
    }
    return v;
}

// A clip to stand before the tested one. backEnd is measured on the entry that follows, so it is a
// fraction of the tested clip's span and not of these 50 frames.
std::unique_ptr<Video> leadingInto(double backEnd)
{
    auto v = video(50);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetBackEntryNormalizedTransitionEnd(backEnd);
    v->SetTransition(&d);
    return v;
}

// An editor of a storyboard's second clip, owned and released by the fixture.
struct Extracted {
    SourceEditingStoryboard s;
    SourceVisual* editor = nullptr;
    Extracted()
    {
        appendPair(s, 40, "/clips/A001.mov");
        appendPair(s, 20, "/clips/A002.mov");
        Editor* e = nullptr;
        EXPECT_EQ(s.ExtractAssetEditingPlayList(visualAt(s, 0, 1), 10, &e), 0u);
        editor = dynamic_cast<SourceVisual*>(e);
        EXPECT_TRUE(editor);
        // Leaves the flag down after the set-up, so that a test sees only what its own writes
        // raise.
        s.ClearPlayListPropertiesHaveChanged();
    }
    ~Extracted()
    {
        // The storyboard lets go of the editor while it still exists, and only then is it deleted.
        // The result is not checked because a test may have released the editor already.
        s.ReleaseAssetEditingPlayList(editor);
        delete editor;
    }
};

}  // namespace

// Transition positions are fractions of the trimmed span, not of the source. With points 0.25 and
// 0.75 the span is 0.5, so an outgoing start of 0.9 adds 0.5 × 0.1 and moves the point out to
// 0.80. With points 0.5 and 0.95 and a start of 0.8 the sum is 0.95 + 0.45 × 0.2 = 1.04, which is
// held at 1.0, the end of the source.
TEST(SourceVisualEditor, ThePlaylistSpansTheSourceWithTheTrimWidenedByTransitions)
{
    const struct {
        const char* what;
        double in, out, frontStart, backEnd;
        double expectedIn, expectedOut;
    } cases[] = {
        {"no transitions", 0.25, 0.75, -1, -1, 0.25, 0.75},
        {"outgoing 0.9", 0.25, 0.75, 0.9, -1, 0.25, 0.80},
        {"incoming 0.1", 0.25, 0.75, -1, 0.1, 0.20, 0.75},
        {"incoming past the source start", 0.05, 0.55, -1, 0.1, 0.0, 0.55},
        {"outgoing past the source end", 0.5, 0.95, 0.8, -1, 0.5, 1.0},
    };
    for (auto& c : cases) {
        auto v = trimmed(c.in, c.out, c.frontStart);
        // The incoming transition is carried by the entry before, so a case without one passes
        // null for it.
        auto previous = c.backEnd >= 0 ? leadingInto(c.backEnd) : nullptr;
        TestSourceEditor editor;
        ASSERT_EQ(SourceVisual::Init(&editor, nullptr, nullptr, previous.get(), nullptr, v.get(), nullptr, nullptr,
                                     nullptr),
                  0u)
            << c.what;
        double in = -1, out = -1;
        unsigned total = 0;
        editor.GetNormalizedPointIn(&in);
        editor.GetNormalizedPointOut(&out);
        editor.GetTotalNumPlayableFrames(&total);
        EXPECT_NEAR(in, c.expectedIn, 1e-12) << c.what;
        EXPECT_NEAR(out, c.expectedOut, 1e-12) << c.what;
        EXPECT_EQ(total, 100u) << c.what;  // the whole source
    }
}

TEST(SourceVisualEditor, InitialisationRefusals)
{
    auto v = video(100);
    TestSourceEditor editor;
    EXPECT_EQ(SourceVisual::Init(nullptr, nullptr, nullptr, nullptr, nullptr, v.get(), nullptr, nullptr, nullptr), 2u);
    EXPECT_EQ(SourceVisual::Init(&editor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
    // Sound of another length.
    auto a = clip(100);
    a->OverrideOriginalNumPlayListFrames(90);
    EXPECT_EQ(SourceVisual::Init(&editor, nullptr, nullptr, nullptr, nullptr, v.get(), a.get(), nullptr, nullptr), 5u);
    // A pair whose outgoing transitions start at different places.
    auto b = clip(100);
    // The picture's transition starts at 0.9 and the sound's at 0.8. Each is valid alone; only
    // comparing the two shows the mismatch.
    auto w = trimmed(0.0, 1.0, 0.9);
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    jl.SetFrontEntryNormalizedTransitionStart(0.8);
    b->SetTransition(&jl);
    EXPECT_EQ(SourceVisual::Init(&editor, nullptr, nullptr, nullptr, nullptr, w.get(), b.get(), nullptr, nullptr), 5u);
}

TEST(SourceVisualEditor, WritesReachTheStoryboardEntryAndFlagIt)
{
    Extracted f;
    Visual* original = visualAt(f.s, 0, 1);
    ASSERT_EQ(f.editor->SetOpacity(0.5), 0u);
    double opacity = 0;
    original->GetOpacity(&opacity);
    EXPECT_DOUBLE_EQ(opacity, 0.5);
    visualAt(*f.editor, 0, 0)->GetOpacity(&opacity);  // mirrored into the preview
    EXPECT_DOUBLE_EQ(opacity, 0.5);
    EXPECT_TRUE(f.s.PlayListPropertiesHaveChanged());

    // Ramps go to the storyboard's entry only.
    f.s.ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(f.editor->AddRampedOpacityNodeValue(0.5, 0.2), 0u);
    unsigned originalNodes = 0, previewNodes = 0;
    original->GetRampedOpacityNodeCount(&originalNodes);
    visualAt(*f.editor, 0, 0)->GetRampedOpacityNodeCount(&previewNodes);
    // The new node is on the storyboard's entry alone, so its count must be the larger. The index
    // removed below comes from that count too, not from the preview's.
    EXPECT_GT(originalNodes, previewNodes);
    f.s.ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(f.editor->RemoveRampedOpacityNode(originalNodes - 1), 0u);
    EXPECT_TRUE(f.s.PlayListPropertiesHaveChanged());

    ASSERT_EQ(f.editor->SetNormalizedMasterGain(0.25), 0u);
    double gain = 0;
    audibleAt(f.s, 0, 1)->GetNormalizedMasterGain(&gain);
    EXPECT_DOUBLE_EQ(gain, 0.25);
    EXPECT_EQ(f.editor->GetNormalizedMasterGain(&gain), 0u);
    EXPECT_EQ(f.editor->GetNormalizedMasterGain(nullptr), 2u);

    // While the storyboard's flag is inhibited, the editor's writes raise nothing.
    f.s.ClearPlayListPropertiesHaveChanged();
    // Only the flag is held back: the opacity write itself still has to succeed.
    f.editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    ASSERT_EQ(f.editor->SetOpacity(0.7), 0u);
    EXPECT_FALSE(f.editor->ExtractablePlayListBeingEditedPropertiesHaveChanged());
    f.editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(false);

    // Start values that differ from the expected ones, so an output left unwritten is noticed.
    unsigned type = 0, track = 9, index = 9;
    ASSERT_EQ(f.editor->GetSelectionIdentifiers(&type, &track, &index, true), 0u);
    EXPECT_EQ(type, 10u);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(index, 1u);
}

TEST(SourceVisualEditor, TemplateSourcesOfALockedStoryboardRefuseEdits)
{
    const struct {
        Restriction restriction;
        unsigned status;
    } cases[] = {
        {QBMediaPlayerPlayListEntry::ReplacementRequired, 4},
        {QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource, 4},
        {QBMediaPlayerPlayListEntry::ReplacementInvalid, 4},
        {QBMediaPlayerPlayListEntry::ReplacementOptional, 0},
    };
    for (auto& c : cases) {
        Extracted f;
        // Restriction and lock are both set after the editor was extracted, so the refusal has to
        // be decided at the write and not once at extraction. The restriction goes straight to the
        // entry, because the editor would refuse it once the lock is on.
        visualAt(f.s, 0, 1)->SetTemplateRestriction(c.restriction);
        f.s.SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
        EXPECT_EQ(f.editor->SetOpacity(0.3), c.status) << c.restriction;
        double opacity = 0;
        visualAt(f.s, 0, 1)->GetOpacity(&opacity);
        // A refused write leaves the opacity at its initial 1.0.
        EXPECT_DOUBLE_EQ(opacity, c.status ? 1.0 : 0.3) << c.restriction;
        // The restriction itself never changes on a locked storyboard.
        EXPECT_EQ(f.editor->SetTemplateRestriction(QBMediaPlayerPlayListEntry::None), 4u);
    }
    Extracted unlocked;
    EXPECT_EQ(unlocked.editor->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired), 0u);
    Restriction r;
    // Read from the sound, although the editor was extracted through the picture: a restriction
    // has to reach both halves of the pair.
    audibleAt(unlocked.s, 0, 1)->GetTemplateRestriction(&r);
    EXPECT_EQ(r, QBMediaPlayerPlayListEntry::ReplacementRequired);
    EXPECT_TRUE(unlocked.editor->IsEditingTemplateSource(true));
}

TEST(SourceVisualEditor, ThePlayHeadReadsAsSourceTimeCodeAndDetachingForgetsTheStoryboard)
{
    Extracted f;
    // Thirty frames are one second of 25 and 5 more, hence 01:05 in the text below.
    f.editor->SetFrameIndexPlayHeadLocation(30, false, false);
    std::string text;
    ASSERT_EQ(f.editor->GetPlayHeadLocation(0, &text), 0u);  // the format plays no part
    EXPECT_EQ(text, "00:00:01:05");

    ASSERT_EQ(f.s.ReleaseAssetEditingPlayList(f.editor), 0u);
    double opacity = 0;
    // Property reads need the storyboard's entry and fail once it is gone, while the write further
    // down still finds the preview.
    EXPECT_EQ(f.editor->GetOpacity(&opacity), 5u);
    EXPECT_TRUE(f.editor->IsReceptiveToPropertyEditing(true));
    EXPECT_EQ(f.editor->GetSelectionIdentifiers(nullptr, nullptr, nullptr, true), 4u);
    // The preview still works on its own.
    EXPECT_EQ(f.editor->SetOpacity(0.4), 0u);
    // An editor without a storyboard hands its entries back only when they are its own.
    auto v = video(10);
    TestSourceEditor loose;
    ASSERT_EQ(SourceVisual::Init(&loose, nullptr, nullptr, nullptr, nullptr, v.get(), nullptr, nullptr, nullptr), 0u);
    auto other = video(10);
    // The same kind and length as v but another object, so the entry is matched by identity and
    // not by its properties.
    EXPECT_EQ(loose.ReleaseSourceBinAsset(other.get(), nullptr), 2u);
    EXPECT_EQ(loose.ReleaseSourceBinAsset(v.get(), nullptr), 0u);
    // With its entry handed back, the loose editor has nothing left to read and answers as the
    // released one did.
    EXPECT_EQ(loose.GetOpacity(&opacity), 5u);
}
