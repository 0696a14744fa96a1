// The codec-clip editor on real storyboards and edit-bin entries: taking over a plain editor's
// playlist, following the play head through the main thread, storing each change where the
// clip's corrections live, and announcing it once.

#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/StoryboardNotificationNames.h"
#include "libs/metadata/AlertHook.h"
#include "platform/executor/ManualExecutor.h"
#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Plain = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Source = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using qb::Value;

namespace {

// Counts the refresh notices one editor posts.
struct RefreshCounter {
    // Listens to the notices of this one object. The handler captures the counter's address, so a
    // counter must stay in place until its destructor removes the observer.
    explicit RefreshCounter(const void* object)
    {
        token = qb::platform::NotificationCenter::defaultCenter().addObserver(
            qb::facade::kRefreshNeededNotification, object, [this](const auto&) { ++count; });
    }
    ~RefreshCounter() { qb::platform::NotificationCenter::defaultCenter().removeObserver(token); }
    int count = 0;
    qb::platform::NotificationCenter::Token token;
};

// Shared ground for the editor tests. Each test takes the playlist over from the plain editor into
// source, and queued main-thread work runs only when the test runs the manual executor.
class QBHDSourceTest : public ctest::CorrectionsTest {
protected:
    // A storyboard of two clips (40 and 30 frames) and a plain editor of the first.
    void SetUp() override
    {
        CorrectionsTest::SetUp();
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        appendPair(*engine, 30, "/clips/B.mov");
        // Kept as a raw pointer because the next line hands the storyboard over to the board; it
        // is good only as long as the board holds the engine.
        s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
        ASSERT_EQ(board->extractAssetEditingPlayList(&plain, 10, visualAt(*s, 0, 0)), 0);
    }
    // Gives back whichever editor still holds a playlist. After a takeover plain is no longer
    // valid, so only source is released; a test that reset source itself has nothing left to
    // release there.
    void TearDown() override
    {
        if (source) board->releaseAssetEditingPlayList(source.get());
        if (plain.isValid()) board->releaseAssetEditingPlayList(&plain);
    }

    Board::Wrapper board;
    Storyboard* s = nullptr;
    Plain plain;
    qb::platform::ManualExecutor mainThread;
    // Declared last and so destroyed first, while the executor it was created with and the board
    // its playlist came from still exist.
    std::unique_ptr<Source> source;
};

// The codes are compared as exact values. 0x51424844 is accepted together with its byte reverse
// 0x44484251, but 0x64686271 is accepted while its byte reverse 0x71626864 is not.
TEST(QBHDSource, CodecCodesTheEditorAccepts)
{
    const struct {
        std::uint32_t code;
        bool accepted;
    } rows[] = {{0x51424844, true}, {0x44484251, true}, {0x64686271, true}, {0x71626864, false},
                {0x61766331, false}, {0, false}};
    for (const auto& r : rows) EXPECT_EQ(Source::supportsCodecFourCC(r.code), r.accepted) << std::hex << r.code;
}

// Follows one change all the way: the takeover, the setter, the single notice, then the bytes
// stored on the item and the value read back through the key.
TEST_F(QBHDSourceTest, TakesOverTheCodecClipAndStoresItsFirstChangeOnTheItem)
{
    source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
    ASSERT_TRUE(source);
    EXPECT_FALSE(plain.isValid()) << "the plain editor no longer holds (nor deletes) the playlist";
    EXPECT_EQ(source->getType(), 1024u);
    ASSERT_TRUE(source->metadataStateParser());
    EXPECT_EQ(source->metadataStateParser()->keyframeOffset(), 1u) << "the fixture clip has no unique frames";

    // Registered after the takeover, so notices posted while the editor was being made are not
    // counted.
    RefreshCounter refresh(source.get());
    ASSERT_EQ(source->setValueForKey(Value(1.25), "contrast"), qb::corrections::KeyStatus::ok);
    EXPECT_EQ(refresh.count, 1);
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> stored;
    ASSERT_EQ(source->getImporterUserData(&stored), 0);
    ASSERT_TRUE(stored);
    // The stored bytes are parsed anew, so the check does not rest on what the editor remembers.
    // The temporary error code lives until the end of this statement and is not examined.
    qb::MetadataDictionary md = qb::MetadataDictionary::initWithData(*stored->data(), *std::make_unique<std::error_code>());
    // The key "contrast" is stored under "CTRS". The comparison is made in float precision, not on
    // the exact double.
    EXPECT_FLOAT_EQ(float(*md.metadata().at("CTRS").toDouble()), 1.25f);
    EXPECT_EQ(*source->valueForKey("contrast"), Value(1.25));
    EXPECT_EQ(source->setValueForKey(Value(1.0), "noSuchKey"), qb::corrections::KeyStatus::unknownKey);
}

// Refusal must leave the caller's editor usable: the takeover empties the plain editor only when
// it succeeds.
TEST_F(QBHDSourceTest, AClipOfAnotherCodecIsRefusedAndKeepsItsPlayList)
{
    QBMediaPlayerFileInfoVideoEx info = movie(20);
    info.codecFourCC = 0x61766331;  // avc1
    std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    std::unique_ptr<Video> v(Video::CreateFromFileInfo(onDisk("/clips/H.mov"), info, true, nullptr));
    // 20 * 48000 / 25 = 38400 samples, the sound of exactly 20 frames at 25 a second, which
    // matches the length of the picture.
    std::unique_ptr<Clip> a(Clip::CreateFromFileInfo(onDisk("/clips/H.mov"), {{48000, 20 * 48000 / 25, 1}}, info, 0));
    ASSERT_EQ(engine->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 0u);
    Storyboard* raw = engine.get();
    auto otherBoard = Board::CreateWithCPPObject(engine.release());
    Plain editor;
    ASSERT_EQ(otherBoard->extractAssetEditingPlayList(&editor, 10, visualAt(*raw, 0, 0)), 0);
    EXPECT_FALSE(Source::CreateByStealingContentsOfAEPLVideo(&editor, mainThread));
    EXPECT_TRUE(editor.isValid());
    otherBoard->releaseAssetEditingPlayList(&editor);
    // An editor that holds nothing and a null pointer are refused in the same way, with an empty
    // result.
    Plain empty;
    EXPECT_FALSE(Source::CreateByStealingContentsOfAEPLVideo(&empty, mainThread));
    EXPECT_FALSE(Source::CreateByStealingContentsOfAEPLVideo(nullptr, mainThread));
    otherBoard->releaseAssetEditingPlayList(&editor);
}

// Calls the setter by its base-class name to play the engine's part, which bypasses the editor's
// own setter and leaves the state to the queued report.
TEST_F(QBHDSourceTest, EnginePlayHeadReportsReachTheStateOnTheMainThreadOnly)
{
    source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
    ASSERT_TRUE(source);
    auto* state = source->metadataStateParser();
    // The engine reports from the thread that moved it; nothing moves until the main thread runs.
    ASSERT_EQ(source->QBObjCMediaPlayerPlayList::setFrameIndexPlayHeadLocation(12, true), 0);
    // The report is queued but not yet run, so the state still stands on its starting frame.
    EXPECT_EQ(state->frameNumber(), 0u);
    EXPECT_GE(mainThread.runUntilIdle(), 1u);
    unsigned expected = 0;
    // The expected frame comes from the editor's own mapping, because the state counts source
    // frames while the play head counts playback frames.
    ASSERT_EQ(source->mapFullSpanPlaybackFrameIndexToSourceFrameIndex(12, &expected), 0);
    EXPECT_EQ(state->frameNumber(), expected);
    EXPECT_EQ(source->speedKeyframeAtCurrentPlayheadLocation(), 1.0);

    // The editor's own setters move the state first.
    ASSERT_EQ(source->setFrameIndexPlayHeadLocation(20), 0);
    ASSERT_EQ(source->mapFullSpanPlaybackFrameIndexToSourceFrameIndex(20, &expected), 0);
    EXPECT_EQ(state->frameNumber(), expected);
    ASSERT_EQ(source->setNormalizedPlayHeadLocation(0.5, true), 0);
    unsigned n = 0;
    source->getTotalNumPlayableFrames(&n);
    // Position 0.5 falls on 0.5 * (n - 1), and (n - 1 + 1) / 2 is that value rounded half up: for
    // n = 40, 19.5 becomes 20. The tolerance below allows the neighbouring frame.
    ASSERT_EQ(source->mapFullSpanPlaybackFrameIndexToSourceFrameIndex((n - 1 + 1) / 2, &expected), 0);
    EXPECT_NEAR(double(state->frameNumber()), double(expected), 1.0);

    // A report still queued when the editor goes finds nobody.
    ASSERT_EQ(source->QBObjCMediaPlayerPlayList::setFrameIndexPlayHeadLocation(3, true), 0);
    // The playlist goes back to the board before the editor is destroyed, while the report for
    // frame 3 is still in the queue.
    board->releaseAssetEditingPlayList(source.get());
    source.reset();
    // The queued report does run, which proves that it was pending; it must cope with an editor
    // that no longer exists.
    EXPECT_GE(mainThread.runUntilIdle(), 1u);
}

TEST_F(QBHDSourceTest, SpeedKeysKeepTheirSignAndTheSourceFramesUnderThePlayHead)
{
    source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
    ASSERT_TRUE(source);
    source->set_unsignedSpeed(3);
    EXPECT_EQ(source->_speed(), 3.0);
    EXPECT_EQ(*source->valueForKey("_unsignedSpeed"), Value(3.0));
    // The engine refuses a reverse speed for a storyboard entry: nothing changes.
    source->set_reverseUnsignedSpeed(true);
    EXPECT_EQ(source->_speed(), 3.0);
    EXPECT_FALSE(source->_reverseUnsignedSpeed());
    // Zero is refused with a nonzero status, and the speed of 3 set above stays.
    EXPECT_NE(source->setSpeed(0), 0);
    EXPECT_EQ(source->_speed(), 3.0);

    // Back to normal speed and to the middle of the clip, so that the keyframe set below has
    // frames on both sides of it.
    ASSERT_EQ(source->setSpeed(1.0), 0);
    ASSERT_EQ(source->setNormalizedPlayHeadLocation(0.5), 0);
    double before = 0, sourceBefore = 0;
    source->getNormalizedPlayHeadLocation(&before);
    // The source location is noted and not just the normalized one: a speed keyframe may change
    // the playing length, and with it the normalized position of the same picture.
    source->mapFullSpanPlaybackLocationToSourceLocation(before, &sourceBefore);
    RefreshCounter refresh(source.get());
    int rescans = 0;
    const auto token = qb::platform::NotificationCenter::defaultCenter().addObserver(
        qb::facade::kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification, source.get(),
        [&](const auto&) { ++rescans; });
    // One call must give one refresh notice and one rescan notice, however many steps the change
    // takes inside.
    source->setSpeedKeyframeAtCurrentPlayheadLocation(2.0);
    // The handler refers to the local counter, so it is removed before that counter goes out of
    // scope.
    qb::platform::NotificationCenter::defaultCenter().removeObserver(token);
    double after = 0, sourceAfter = 0;
    source->getNormalizedPlayHeadLocation(&after);
    source->mapFullSpanPlaybackLocationToSourceLocation(after, &sourceAfter);
    // The play head may have moved on the playback scale, but it must still show the same source
    // picture, to within a thousandth.
    EXPECT_NEAR(sourceAfter, sourceBefore, 1e-3);
    EXPECT_EQ(refresh.count, 1);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(source->speedKeyframeAtCurrentPlayheadLocation(), 2.0);
}

TEST_F(QBHDSourceTest, AStateThatCannotBeWrittenLeavesTheItemsCorrectionsAsTheyWere)
{
    source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
    ASSERT_TRUE(source);
    // A good correction is stored first, so there are real bytes that the failed write could
    // damage.
    ASSERT_EQ(source->setValueForKey(Value(1.5), "exposure"), qb::corrections::KeyStatus::ok);
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> before;
    ASSERT_EQ(source->getImporterUserData(&before), 0);
    std::vector<std::string> alerts;
    qb::setAlertHook([&](const std::string& text) { alerts.push_back(text); });
    RefreshCounter refresh(source.get());
    // An eye nested deeper than the store writes.
    qb::Dictionary deep{{"SATU", Value(0.5)}};
    for (int i = 0; i < 20; ++i) deep = qb::Dictionary{{"COL1", Value(deep)}};
    // The main eye alone could be written. Only the left eye is too deep, so the check also shows
    // that no half of a set is stored.
    qb::corrections::EyeMetadataSet set;
    set.mainEye = qb::Dictionary{{"EXPS", Value(2.0)}};
    set.leftEye = deep;
    source->metadataStateParser()->setCurrentMetadata(set);
    // The hook writes into the local vector, so it is taken out before that vector goes away.
    qb::setAlertHook({});
    // The failure is told once to the person and not announced as a change, and the stored bytes
    // below stay identical.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(refresh.count, 0);
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> after;
    ASSERT_EQ(source->getImporterUserData(&after), 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->data(), before->data());
}

TEST_F(QBHDSourceTest, EveryChangeOfAnEditBinClipReachesItsDatabaseEntryAndItsPictureAndIsAnnouncedOnce)
{
    ctest::ClipSpec spec;
    const auto path = file("bin.mov");
    ASSERT_TRUE(ctest::writeClip(path, spec));
    // Made from a clip file that was really written, since the state takes its GUID from there and
    // that GUID names the database entry read further down.
    QBMediaPlayerPlayListEntryVisual* v = Video::CreateFromFileInfo(path.string(), movie(5), true, nullptr);
    QBObjCMediaPlayerPlayListEntryVisual entry(&v);
    auto bin = Source::CreateFromSourceBinAssetVideo(&entry, nullptr, mainThread);
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->representsSourceBinAsset());
    auto* state = bin->metadataStateParser();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->GUIDString(), ctest::kGuidText);
    RefreshCounter refresh(bin.get());
    // Three separate changes must give three notices: one for each, neither merged nor doubled.
    for (double g : {1.1, 1.2, 1.3}) ASSERT_EQ(bin->setValueForKey(Value(g), "redGain"), qb::corrections::KeyStatus::ok);
    EXPECT_EQ(refresh.count, 3);
    std::error_code ec;
    // Read from the database by GUID and not through the editor, so this sees what was really
    // saved there.
    auto entryBack = qb::MetadataDictionary::initFromGUID(qb::myGUID::fromBytes(qb::Data(ctest::kGuidBytes.begin(),
                                                                                          ctest::kGuidBytes.end())),
                                                          ec);
    ASSERT_TRUE(entryBack) << ec.message();
    // "redGain" is the first element of the stored "RGBG" array, and the last of the three values,
    // 1.3, is the one that must remain.
    EXPECT_FLOAT_EQ(float(*(*entryBack->metadata().at("RGBG").array())[0].toDouble()), 1.3f);
    // The clip's own picture and a movie of it are decoded with the item's settings: they follow.
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> stored;
    ASSERT_EQ(bin->getImporterUserData(&stored), 0);
    ASSERT_TRUE(stored);
    const qb::MetadataDictionary md = qb::MetadataDictionary::initWithData(*stored->data(), ec);
    ASSERT_TRUE(md.metadata().count("RGBG")) << "the edit-bin clip is still decoded without its corrections";
    EXPECT_FLOAT_EQ(float(*(*md.metadata().at("RGBG").array())[0].toDouble()), 1.3f);
    EXPECT_FALSE(Source::CreateFromSourceBinAssetVideo(nullptr, nullptr, mainThread));
}

}  // namespace

// Wherever the storyboard's play head is put over the edited clip, the clip's state stands on
// the source frame shown there: past the frames trimmed off its front, at its speed.
TEST_F(QBHDSourceTest, TheStoryboardPlayHeadPutsTheStateOnTheSourceFrameShown)
{
    source = Source::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
    ASSERT_TRUE(source);
    auto* state = source->metadataStateParser();
    // The expected frame is the trim plus the storyboard frame times the speed: 10 + 12 * 1 = 22,
    // 10 + 6 * 2 = 22, 0 + 9 * 2 = 18.
    const struct {
        unsigned in;  // source frames trimmed off the front of the 40
        double speed;
        unsigned storyboardFrame;
        unsigned sourceFrame;
    } rows[] = {{0, 1.0, 12, 12}, {10, 1.0, 0, 10}, {10, 1.0, 12, 22}, {10, 2.0, 6, 22}, {0, 2.0, 9, 18}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "in " << r.in << ", speed " << r.speed << ", storyboard frame "
                                        << r.storyboardFrame);
        ASSERT_EQ(source->setSpeed(r.speed), 0);
        // The editor is reused from row to row, so the previous trim is taken off before the new
        // one is worked out. The speed is set first, so the trim is placed at the row's own speed.
        ASSERT_EQ(source->setNormalizedPointIn(0.0), 0);
        double in = 0;
        ASSERT_EQ(source->mapFullSpanSourceFrameIndexToNormalizedPlaybackLocation(r.in, &in), 0);
        ASSERT_EQ(source->setNormalizedPointIn(in), 0);
        // The play head is moved on the storyboard and not on the editor; the clip's state hears
        // of it through the main-thread queue, which is then run.
        ASSERT_EQ(board->setFrameIndexPlayHeadLocation(r.storyboardFrame, true), 0);
        mainThread.runUntilIdle();
        EXPECT_EQ(state->frameNumber(), r.sourceFrame);
    }
}

// A clip taken for editing where the storyboard's play head already stands (a click on the
// timeline selects the clip under it) starts on that frame, not on its first: a keyframe added
// before the play head moves again lands where the person sees it.
TEST_F(QBHDSourceTest, AClipTakenForEditingStartsOnTheFrameUnderThePlayHead)
{
    // The editor from SetUp was taken before the play head moved. It is given back so that the
    // clip can be taken again with the play head already on frame 12.
    board->releaseAssetEditingPlayList(&plain);
    ASSERT_EQ(board->setFrameIndexPlayHeadLocation(12, true), 0);
    Plain again;
    ASSERT_EQ(board->extractAssetEditingPlayList(&again, 10, visualAt(*s, 0, 0)), 0);
    source = Source::CreateByStealingContentsOfAEPLVideo(&again, mainThread);
    ASSERT_TRUE(source);
    // Runs whatever the takeover queued, so the check sees where the state settles without another
    // move of the play head.
    mainThread.runUntilIdle();
    EXPECT_EQ(source->metadataStateParser()->frameNumber(), 12u);
}
