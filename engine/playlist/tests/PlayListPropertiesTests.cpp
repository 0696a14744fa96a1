// A playlist's own facts: its grid and properties, play head, durations, time-code text, templates,
// its dump and the asset it describes itself with.

#include "engine/playlist/tests/PlayListTestHelpers.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <gtest/gtest.h>

using namespace playlisttest;

namespace {

// Exercises a playlist through its public calls and compares the answers with values worked out by
// hand. Answers mostly come back through out parameters, next to a status that is 0 on success and
// another number on refusal. Most tests build a playlist and its clips with the shared helpers,
// place the clips, then query it or render single frames into records. The time-code tests call a
// static formatter and need no playlist. ChangeCounter listens for property changes, and can clear
// the changed flag from inside the notification.
struct ChangeCounter : GlobalCallerCallTarget, GlobalCallerPropertiesChangedDelegate {
    QBMediaPlayerPlayList* playlist = nullptr;
    bool clearInHandler = false;
    int changes = 0;
    void playListPropertiesChangedNotification() override
    {
        ++changes;
        // The pointer is used unchecked, so a test must set playlist before it turns
        // clearInHandler on.
        if (clearInHandler) playlist->ClearPlayListPropertiesHaveChanged();
    }
};

}  // namespace

TEST(PlayList, InitAndPropertiesRefuseBadGridsAndEmptyPlaylistsClearToBackground)
{
    TestPlayList p;
    double fps;
    EXPECT_EQ(p.GetPlayRate(&fps), 1u);  // no grid yet: nothing to divide by
    unsigned ms;
    EXPECT_EQ(p.GetVideoFrameDurationMilliseconds(&ms), 1u);
    // The fourth and fifth arguments are rate and scale, and frames per second is scale / rate, so
    // a rate of 0 is refused.
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 0, 25, 48000, 1.0), 2u);
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 1001, 30000, 48000, 1.0), 0u);
    // A second Init is refused and leaves the first grid standing: a frame still lasts 1001 /
    // 30000 s, 33 whole milliseconds, where 25 fps would give 40.
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 1, 25, 48000, 1.0), 8u);
    EXPECT_EQ(p.GetVideoFrameDurationMilliseconds(&ms), 0u);
    EXPECT_EQ(ms, 33u);

    EXPECT_EQ(p.SetBackgroundColor(0.2, 0.4, 0.6, 1.5), 2u);
    // An alpha inside the range is accepted but not kept: 0.5 reads back as 1.0, and the rendered
    // solid is opaque too.
    EXPECT_EQ(p.SetBackgroundColor(0.2, 0.4, 0.6, 0.5), 0u);
    double r, g, b, a;
    p.GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(a, 1.0);
    Frame f(p, 0);
    EXPECT_EQ(f.status, 0u);
    // With nothing placed, a frame still holds one node, the background solid.
    ASSERT_EQ(f.size(), 1u);
    ASSERT_NE(f.at<SolidNode>(0), nullptr);
    EXPECT_DOUBLE_EQ(f.at<SolidNode>(0)->red, 0.2);
    EXPECT_EQ(f.at<SolidNode>(0)->opacity, 1.0);
    EXPECT_TRUE(p.IsEmpty());
    // Clear also resets the background. Its alpha drops to 0.0, which tells a cleared background
    // from a set one, since that reads 1.0.
    p.Clear();
    p.GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(a, 0.0);
}

TEST(PlayList, PlayHeadPointsAndLiveArea)
{
    auto p = playlist();
    unsigned frame;
    // The play head may be put on frame 5 of an empty playlist, yet its normalized location stays
    // 0.0 because there is no length to measure against.
    EXPECT_EQ(p->SetFrameIndexPlayHeadLocation(5, false), 0u);
    double x;
    p->GetNormalizedPlayHeadLocation(&x);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(p->SetFrameIndexPointIn(0), 2u);  // empty playlist: no frame to point at

    auto v = video(100);
    place(*p, v.get(), 0);
    // The play head is measured over the frame count, so 1.0 is frame 100, just past the last
    // picture. Points are measured over the last frame index, so 1.0 is frame 99 there.
    EXPECT_EQ(p->SetNormalizedPlayHeadLocation(1.0, false), 0u);
    p->GetFrameIndexPlayHeadLocation(&frame);
    EXPECT_EQ(frame, 100u);
    EXPECT_EQ(p->SetFrameIndexPointOut(99), 0u);
    p->GetNormalizedPointOut(&x);
    EXPECT_EQ(x, 1.0);
    p->SetNormalizedPointOut(0.5);
    p->GetFrameIndexPointOut(&frame);
    EXPECT_EQ(frame, 50u);  // 49.5 rounds half up

    // Live area: within 1e-9 of a whole frame counts as that frame, from either side.
    unsigned live;
    // Over 100 frames, 0.499999999995 comes to 49.9999999995, which bare truncation would count as
    // 49. A real fraction is still dropped: 0.505 comes to 50.5 and counts 50.
    const struct {
        double out;
        unsigned frames;
    } cases[] = {{0.5, 50}, {0.499999999995, 50}, {0.500000000005, 50}, {0.505, 50}, {1.0, 100}};
    for (auto& c : cases) {
        p->SetNormalizedPointOut(c.out);
        EXPECT_EQ(p->GetTotalNumLiveAreaFrames(&live), 0u);
        EXPECT_EQ(live, c.frames) << c.out;
    }
    std::string text;
    EXPECT_EQ(p->GetTotalNumPlayableFrames(0, &text), 2u);
    EXPECT_EQ(p->GetTotalNumPlayableFrames(5, &text), 2u);
    // Formats 1 to 4 are accepted, and the numbers on either side are refused above. All four
    // agree here because 100 frames at 25 fps are exactly 4 seconds.
    for (unsigned format = 1; format <= 4; ++format) {
        EXPECT_EQ(p->GetTotalNumPlayableFrames(format, &text), 0u);
        EXPECT_EQ(text, "00:00:04:00");
    }
}

TEST(PlayList, DurationInMillisecondsDoesNotDriftAtNtscRates)
{
    auto p = playlist(1001, 30000);
    // One hour of 29.97: 107892 frames last 3599.9964 s.
    auto s = Solid::Create(0, 0, 0, 1, 107892, 1001, 30000);
    // Create hands back a raw pointer that the caller must free. The owner holds it to the end of
    // the test, while the raw pointer is used for placing.
    std::unique_ptr<Solid> owner(s);
    place(*p, s, 0);
    unsigned ms;
    ASSERT_EQ(p->GetPlayListDurationMilliseconds(&ms), 0u);
    // The length is worked out from the whole frame count and only then cut to milliseconds.
    // Adding up frames of 33 ms would give 3560436, over 39 seconds short.
    EXPECT_EQ(ms, 3599996u);
}

TEST(PlayList, NormalizedRenderInfoRoundsAndRefusesPositionsOffThePlaylist)
{
    auto p = playlist();
    auto v = video(101);
    place(*p, v.get(), 0);
    Record r;
    // With 101 frames the middle is frame 50, with 50 frames on either side.
    ASSERT_EQ(p->GetNormalizedRenderInfo(0.5, &r), 0u);
    ASSERT_EQ(r.NodesUnsynced().size(), 1u);
    EXPECT_EQ(dynamic_cast<VideoNode*>(r.NodesUnsynced()[0])->sourceFrameIndex, 50u);
    // A position off the playlist is no error: the call succeeds and records the background. Only
    // the missing record below is refused.
    for (double off : {-0.1, 1.5}) {
        Record bg;
        EXPECT_EQ(p->GetNormalizedRenderInfo(off, &bg), 0u);
        ASSERT_EQ(bg.NodesUnsynced().size(), 1u);
        EXPECT_NE(dynamic_cast<SolidNode*>(bg.NodesUnsynced()[0]), nullptr);
    }
    EXPECT_EQ(p->GetNormalizedRenderInfo(0.5, nullptr), 2u);
}

TEST(PlayList, TimeCodeText)
{
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, false, 1, 0, 0, 0, ':'), "01:00:00:00");
    // 1799 is 59 × 30 + 29, the last frame before the minute turns.
    EXPECT_EQ(TC::GetTimeCode(1, 30, 1799, false, 0, 0, 0, 0, ':'), "00:00:59:29");
    EXPECT_EQ(TC::GetTimeCode(1, 24, 47, false, 0, 0, 0, 0, ':'), "00:00:01:23");
    // Drop-frame skips numbers, not pictures: 00 and 01 are left out at each minute that ten does
    // not divide. Frame 1800 therefore reads 00:01:00:02.
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 1800, true, 0, 0, 0, 0, ':'), "00:01:00:02");
    // Ten minutes hold 10 × 1800 - 9 × 2 = 17982 frames, so the text is back on a round figure.
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 17982, true, 0, 0, 0, 0, ':'), "00:10:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "1:2:3:4", ' ', ':'), "01:02:03:04");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "", ' ', ':'), "00:00:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 120, 120, false, 0, 0, 0, 0, ':'), "00:00:01:00");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "-1:0:0:0", ' ', ':'), "");  // refused, not wrapped
    EXPECT_EQ(TC::GetTimeCode(0, 25, 0, false, 0, 0, 0, 0, ':'), "");
}

TEST(PlayList, TimeCodeTextAtEveryDropFrameRateAndPastADay)
{
    // Expected texts follow from the counts. At 59.94, ten minutes hold 36000 - 9 × 4 = 35964
    // frames in drop-frame. Counted plainly, 107892 frames are 1798 seconds and 12 frames, hence
    // 00:29:58:12.
    struct {
        unsigned rate, scale, frame;
        bool dropFrame;
        // A start must be a number that the count can reach: 0:1:0:0 is skipped in drop-frame,
        // frame numbers at 25 fps end at 24, and hours end at 23.
        const char* start;
        const char* text;
    } const cases[] = {
        // 59.94 drop-frame drops 4 numbers a minute: 107,892 frames are half an hour.
        {1001, 60000, 107892, true, "", "00:30:00:00"},
        {1001, 60000, 3600, true, "", "00:01:00:04"},
        {1001, 60000, 35964, true, "", "00:10:00:00"},
        {1001, 60000, 107892, false, "", "00:29:58:12"},
        // Drop-frame hours wrap at 24 as plain ones do, and go on past 25.
        {1001, 30000, 24 * 107892, true, "", "00:00:00:00"},
        {1001, 30000, 25 * 107892 + 1800, true, "", "01:01:00:02"},
        {1, 25, 25 * 3600 * 25, false, "", "01:00:00:00"},
        // A drop-frame start is counted in drop-frame numbers.
        {1001, 30000, 1, true, "0:0:59:29", "00:01:00:02"},
        {1001, 30000, 0, true, "0:1:0:2", "00:01:00:02"},
        // The start is not folded by a fast grid's factor: it is counted at the base already.
        {1, 120, 0, false, "1:0:0:0", "01:00:00:00"},
        {1, 120, 120, false, "1:0:0:0", "01:00:01:00"},
        // No number is dropped at 25: a drop-frame flag there counts plainly.
        {1, 25, 1500, true, "", "00:01:00:00"},
        // A start that is no time code at the base gives no text.
        {1001, 30000, 0, true, "0:1:0:0", ""},
        {1, 25, 0, false, "0:0:0:25", ""},
        {1, 25, 0, false, "24:0:0:0", ""},
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the trace names the failing one by frame and grid.
        SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.scale) + "/" + std::to_string(c.rate));
        EXPECT_EQ(TC::GetTimeCode(c.rate, c.scale, c.frame, c.dropFrame, c.start, ' ', ':'), c.text);
    }
}

TEST(PlayListEntryText, LengthsAndPointsAsTimeCode)
{
    auto info = movie(100);
    info.startingTimeCode = "01:00:00:00";
    info.startingTimeCodeKnown = true;
    std::unique_ptr<Video> v(Video::CreateFromFileInfo("/v/a.mov", info, true, nullptr));
    ASSERT_TRUE(v);
    v->SetFrameIndexPointIn(25);
    std::string text;
    // The total ignores the trim: with the in point at 25, all 100 frames still count, 4 seconds
    // at 25 fps.
    EXPECT_EQ(v->GetTotalNumFrames(1, 25, 1, &text), 0u);
    EXPECT_EQ(text, "00:00:04:00");
    EXPECT_EQ(v->GetPointIn(3, &text), 0u);
    EXPECT_EQ(text, "01:00:01:00");  // from the source's starting time code
    EXPECT_EQ(v->GetPointIn(0, &text), 2u);
    EXPECT_EQ(v->GetNumPlayableFrames(1, 25, 5, &text), 2u);

    auto c = clip(300, 1001, 30000);
    EXPECT_EQ(c->GetTotalNumPlayListFrames(2, &text), 0u);
    EXPECT_EQ(text, "00:00:10:00");
    // The out point names the last frame, not the count: 299 is 9 × 30 + 29, one frame short of
    // the ten seconds above.
    EXPECT_EQ(c->GetPointOut(0, 0, 4, &text), 0u);  // a zero grid counts at 29.97
    EXPECT_EQ(text, "00:00:09:29");
}

TEST(PlayListTemplates, PropertiesFlagReplacementAndTemplatePreparation)
{
    auto p = playlist();
    auto counter = std::make_shared<ChangeCounter>();
    counter->playlist = p.get();
    p->Notifications().AddPlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure(counter));
    p->SetPlayListPropertiesHaveChanged(true);
    // The flag is already up, so this second call sends no notification and the count stays at 1.
    p->SetPlayListPropertiesHaveChanged(true);
    EXPECT_EQ(counter->changes, 1);
    EXPECT_TRUE(p->PlayListPropertiesHaveChanged());
    p->ClearPlayListPropertiesHaveChanged();
    counter->clearInHandler = true;
    // The flag has to go up before listeners are called. Raised afterwards, it would undo the
    // clear made in the handler.
    p->SetPlayListPropertiesHaveChanged(true);
    EXPECT_FALSE(p->PlayListPropertiesHaveChanged());  // the handler's clear wins
    p->SetPlayListPropertiesChangeInhibited(true);
    // The flag is down at this point, so only the inhibition explains why the count stays at 2.
    p->SetPlayListPropertiesHaveChanged(true);
    EXPECT_EQ(counter->changes, 2);

    auto a = video(10), b = video(10);
    auto* sa = place(*p, a.get(), 0, 0);
    auto* sb = place(*p, b.get(), 0, 3);
    sa->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    sb->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    unsigned n;
    EXPECT_EQ(p->GetNumberOfEntriesMarkedAsReplacementRequired(&n), 0u);
    EXPECT_EQ(n, 2u);
    // Both entries start at frame 0, and the one on the higher track is found first.
    EXPECT_EQ(p->GetFirstEntryMarkedAsReplacementRequired(), sb);
    EXPECT_TRUE(p->AllRequirementsSatisfiedForExportability());  // not locked
    ASSERT_EQ(p->PrepareForStoryboardTemplateSerialization(0, 0), 0u);
    EXPECT_TRUE(p->IsTemplateLocked());
    QBMediaPlayerPlayListEntry::TemplateRestriction r;
    sb->GetTemplateRestriction(&r);
    EXPECT_EQ(r, QBMediaPlayerPlayListEntry::None);  // another track: cleared
    sa->GetTemplateRestriction(&r);
    EXPECT_EQ(r, QBMediaPlayerPlayListEntry::ReplacementRequired);  // kept
    // The same entry was marked before the lock as well. An outstanding replacement blocks export
    // only once the template is locked.
    EXPECT_FALSE(p->AllRequirementsSatisfiedForExportability());

    unsigned longest;
    EXPECT_EQ(p->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(0, &longest), 0u);
    EXPECT_EQ(longest, 10u);
    EXPECT_EQ(p->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(9, &longest), 2u);
    unsigned streams;
    EXPECT_EQ(p->GetNumberOfVideoStreams(&streams), 0u);
    EXPECT_EQ(streams, 1u);

    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, t.get(), ""), 2u);  // another kind
    auto c = video(10, "/v/c.mov");
    // The GUID must be that of the entry being replaced, which guards against swapping the wrong
    // one.
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, c.get(), "not-the-guid"), 2u);
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, c.get(), sa->GetGUID().Get()), 0u);
    Frame f(*p, 0);
    // Nodes run from the lowest track up, so index 0 is the replaced entry on track 0 and not the
    // one on track 3.
    EXPECT_EQ(f.at<VideoNode>(0)->fileName, "/v/c.mov");
}

TEST(PlayListAssets, VisualizationAssetCarriesThePlaylistsFacts)
{
    auto p = playlist();
    std::unique_ptr<Solid> a(Solid::Create(1, 0, 0, 1, 30, 1, 25)), b(Solid::Create(0, 1, 0, 1, 40, 1, 25));
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetFrontEntryNormalizedTransitionStart(0.75);
    d.SetBackEntryNormalizedTransitionEnd(0.25);
    // The outgoing entry carries the dissolve into the playlist when it is placed. The asset of
    // the next entry then reports it as its transition in, with this entry as the previous one.
    a->SetTransition(&d);
    auto* sa = place(*p, a.get(), 0);
    place(*p, b.get(), 30);
    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(p->GetVisualizationAssetVisual(0, 1, 64, 36, QBMediaPlayerEnums::ColorSpaceBGRA,
                                             QBMediaPlayerEnums::BitDepth8, 1, false, &asset),
              0u);
    EXPECT_EQ(asset.playableFrames, 40u);
    EXPECT_EQ(asset.frameRate, 25.0f);
    EXPECT_TRUE(asset.transitionIn);
    EXPECT_EQ(asset.previousEntry, sa);
    // The front share is what remains after the start point, 1 - 0.75, while the back share is the
    // end point itself.
    EXPECT_DOUBLE_EQ(asset.frontShare, 0.25);
    EXPECT_DOUBLE_EQ(asset.backShare, 0.25);
    EXPECT_EQ(p->ReleaseVisualizationAsset(&asset), 0u);
    // The track has entries 0 and 1, so index 2 is refused.
    EXPECT_EQ(p->GetVisualizationAssetVisual(0, 2, 64, 36, QBMediaPlayerEnums::ColorSpaceBGRA,
                                             QBMediaPlayerEnums::BitDepth8, 1, false, &asset),
              2u);
}

TEST(PlayListDump, WalksTracksInOrder)
{
    auto p = playlist();
    auto v = video(50);
    place(*p, v.get(), 0);
    // Starting at 10 with 50 frames, this entry ends at 60. That sets the playlist's length and
    // the track total looked for below, gap included.
    place(*p, v.get(), 10, 3);
    // The dumps write to standard output, so capturing must start before the first of them and end
    // before the text is searched.
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->DebugOutput(), 0u);
    EXPECT_EQ(p->DumpTemplateEntries(), 0u);
    EXPECT_EQ(p->DumpEntryAddresses(), 0u);
    EXPECT_EQ(p->DumpAttachmentMaps(), 0u);
    EXPECT_EQ(p->DumpAssociationSnapShot(), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PlayList Properties: FrameLength:60"), std::string::npos);
    EXPECT_NE(out.find("VideoTrack:1 - "), std::string::npos);  // ordinals, not track indices
    EXPECT_EQ(out.find("VideoTrack:3"), std::string::npos);
    EXPECT_NE(out.find(" Track Total PlayFrames:60\n"), std::string::npos);
    EXPECT_NE(out.find("SnapShot PlayRate:1  PlayScale:25"), std::string::npos);
}

// A template's cell tells its length in seconds from these two: at 29.97 fps a 15 s clip's 450
// frames are 15 s, not the 15.5 s that whole frames a second made of them.
TEST(PlayListAssets, VisualizationAssetCarriesTheTrueFrameRate)
{
    auto p = playlist(1001, 30000);
    std::unique_ptr<Video> v(Video::CreateFromFileInfo("/v/a.mov", movie(450, 1001, 30000), true, nullptr));
    place(*p, v.get(), 0);
    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(p->GetVisualizationAssetVisual(0, 0, 64, 36, QBMediaPlayerEnums::ColorSpaceBGRA,
                                             QBMediaPlayerEnums::BitDepth8, 1, false, &asset),
              0u);
    EXPECT_EQ(asset.playableFrames, 450u);
    // 450 frames at 30000 / 1001 a second last 15.015 s, whereas dividing by 29 gives about 15.5.
    // The rate has no exact float value, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(asset.frameRate, float(30000.0 / 1001));
    EXPECT_EQ(p->ReleaseVisualizationAsset(&asset), 0u);
}
