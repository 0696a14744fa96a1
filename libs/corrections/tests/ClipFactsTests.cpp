// Time codes, identity, the metadata outline, overlays and notes, frame and audio access, and
// the metadata extractor.

#include "libs/corrections/testing/CorrectionsTestSupport.h"

#include "libs/corrections/ZV_QuorbeamMetadataExtractor.h"
#include "libs/metadata/AlertHook.h"

namespace ctest {
namespace {

using qb::Value;

// A state with timing but no movie, set through the same keys a saved dictionary uses. The frame
// rate is scale / duration, so 30000 and 1001 give about 29.97 frames a second.
std::unique_ptr<ZV_QBMetadataStateParser> timed(std::uint32_t scale, std::uint32_t duration, const char* start,
                                                bool drop, std::uint32_t frames = 0)
{
    auto s = std::make_unique<ZV_QBMetadataStateParser>();
    s->readDictionaryKeys({{"scale", Value(std::int64_t{scale})},
                          {"duration", Value(std::int64_t{duration})},
                          {"clipduration", Value(std::int64_t{frames})},
                          {"starttimecode", Value(start)},
                          {"droptimecode", Value(drop)}});
    return s;
}

TEST(TimeCodes, ClipFramesAsTimeCode)
{
    struct Row {
        std::uint32_t scale, duration;
        const char* start;
        bool drop;
        std::uint32_t frame;
        const char* expected;
    };
    // At 30000/1001 drop frame skips the numbers 00 and 01 at each minute except every tenth.
    // Frame 1800 therefore reads 00:01:00:02, and ten minutes take 1800 + 9 * 1798 = 17982 frames;
    // six times that is the 107892 of one hour. At 60000/1001 the same sum is 3600 + 9 * 3596 =
    // 35964.
    const Row rows[] = {
        {30000, 1001, "00:00:00:00", true, 1799, "00:00:59:29"},
        {30000, 1001, "00:00:00:00", true, 1800, "00:01:00:02"},
        {30000, 1001, "00:00:00:00", true, 17982, "00:10:00:00"},
        {30000, 1001, "00:00:00:00", true, 107892, "01:00:00:00"},
        {30000, 1001, "01:00:00:00", true, 0, "01:00:00:00"},
        {30000, 1001, "00:10:00:00", true, 0, "00:10:00:00"},
        {30000, 1001, "01:00:00:00", false, 0, "01:00:00:00"},
        // Drop frame at 60 skips four numbers a minute.
        {60000, 1001, "00:00:00:00", true, 3599, "00:00:59:59"},
        {60000, 1001, "00:00:00:00", true, 3600, "00:01:00:04"},
        {60000, 1001, "00:00:00:00", true, 35964, "00:10:00:00"},
        // 25 frames a second cannot drop frames: counted plainly.
        {25, 1, "01:00:00:00", true, 0, "01:00:00:00"},
        {25, 1, "01:00:00:00", false, 25 * 60, "01:01:00:00"},
        // A day wraps.
        {25, 1, "23:59:59:24", false, 1, "00:00:00:00"},
        {25, 1, "01:00:00:00", false, 23 * 3600 * 25, "00:00:00:00"},
        // Bad start texts give no start frame.
        {25, 1, "1:2", false, 0, "00:00:00:00"},
        {25, 1, "24:00:00:00", false, 0, "00:00:00:00"},
        {25, 1, "00:00:00:25", false, 0, "00:00:00:00"},
        {25, 1, "00:00:00:0x", false, 0, "00:00:00:00"},
    };
    for (const Row& r : rows) {
        const auto s = timed(r.scale, r.duration, r.start, r.drop);
        EXPECT_EQ(s->currentTimeCodeStringAt(r.frame), r.expected) << r.start << " + " << r.frame << " at " << r.scale;
    }
    // 1440 frames at 24 a second are 60 seconds; the running time comes from the clip's length,
    // not from its start time code.
    EXPECT_EQ(timed(24, 1, "00:00:00:00", false, 1440)->runningTimeString(), "00:01:00:00");
    // Without any timing the state counts at 24 frames a second, so 48 frames make two seconds.
    ZV_QBMetadataStateParser fresh;
    EXPECT_EQ(fresh.timeStringForFrames(48), "00:00:02:00");
    EXPECT_EQ(fresh.timeBase(), 24);
}

class ClipFactsTest : public CorrectionsTest {};

TEST_F(ClipFactsTest, StartTimeCodeOfTheCameraYieldsOnlyItsPlaceholderToTheMovieTrack)
{
    struct Row {
        const char* camera;
        const char* expected;
    };
    // The movie track says 10:00:00:00 both times. A camera value of 01:00:00:00 gives way to it,
    // while 12:00:00:00 is kept.
    for (const Row& r : {Row{"01:00:00:00", "10:00:00:00"}, Row{"12:00:00:00", "12:00:00:00"}}) {
        ClipSpec spec;
        spec.camera.timc = r.camera;
        spec.timeCode = QBQT_TimeCodeID{10, 0, 0, 0, 0, "TAPE7"};
        // The second character of the camera text names the movie, tc1.mov or tc2.mov, so the two
        // rounds do not share a file.
        const auto movie = file(std::string("tc") + r.camera[1] + ".mov");
        ASSERT_TRUE(writeClip(movie, spec));
        auto s = ZV_QBMetadataStateParser::initWithPath(movie, {});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->startTimeCodeString(), r.expected);
        // Frame 25 is one second at 25 frames a second, so only the seconds pair at position 6
        // changes: 10:00:00:00 becomes 10:00:01:00. The clip has just five frames; the text is
        // plain counting and is not held to the clip's length.
        EXPECT_EQ(s->currentTimeCodeStringAt(25), std::string(r.expected).replace(6, 2, "01"));
        EXPECT_EQ(s->inTC(), r.expected);
    }
}

TEST_F(ClipFactsTest, DropFrameMovieCountsThroughTheClip)
{
    ClipSpec spec;
    spec.timeScale = 30000;
    spec.frameDuration = 1001;
    // Without a camera time code the start has to come from the movie's own track.
    spec.camera.timc.reset();
    // Two frames before the tenth minute. That minute skips no numbers, so frame 2 must read
    // 00:10:00:00; a count that dropped at every minute would give 00:10:00:02.
    spec.timeCode = QBQT_TimeCodeID{0, 9, 59, 28, 1, nullptr};
    const auto movie = file("drop.mov");
    ASSERT_TRUE(writeClip(movie, spec));
    auto s = ZV_QBMetadataStateParser::initWithPath(movie, {});
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->dropFrameTimecode());
    EXPECT_EQ(s->currentTimeCodeStringAt(0), "00:09:59:28");
    EXPECT_EQ(s->currentTimeCodeStringAt(2), "00:10:00:00");
    EXPECT_EQ(s->reelName(), "A001");  // the camera's reel wins over the track's
}

TEST_F(ClipFactsTest, GuidTextAndOutline)
{
    const auto movie = file("outline.mov");
    ASSERT_TRUE(writeClip(movie, {}));
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    EXPECT_EQ(s->GUIDString(), "12345678-9ABC-DEF0-0123-456789ABCDEF");
    // The same GUID as kGuidText with its first fields in decimal: 305419896 is 0x12345678, 39612
    // is 0x9ABC and 57072 is 0xDEF0.
    qb::myGUID g{305419896, 39612, 57072, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_TRUE(s->isGUID(g));
    // A difference in the very last byte alone must be enough to tell two GUIDs apart.
    g.Data4[7] = 0;
    EXPECT_FALSE(s->isGUID(g));

    // The returned key is the note's name among the tags; the outline, the reload and the removal
    // below all find the note by it.
    const std::string note = s->addNote(Value("check focus"));
    const auto& outline = s->cameraMetaDataOutline();
    // Each outline entry is a pair of label and value. A tag named "Scene:Take" goes under the
    // section "Scene" with the label "Take"; a plain key such as UFRM is its own label and goes
    // under "Quorbeam".
    EXPECT_EQ(outline.at("Scene").find("Scene:Take")->array()->at(0), Value("Take"));
    EXPECT_EQ(outline.at("Scene").find("Scene:Take")->array()->at(1), Value(std::int64_t{3}));
    EXPECT_EQ(*outline.at("Quorbeam").find("UFRM"), Value(qb::Array{Value("UFRM"), Value(std::int64_t{1000})}));
    // The tags are spread over their own sections, so the dictionary that holds them must not show
    // up as an entry as well.
    EXPECT_FALSE(outline.at("Quorbeam").dictionary()->count("TAG "));
    ASSERT_TRUE(outline.count("Note"));
    EXPECT_EQ(outline.at("Note").find(note)->array()->at(1), Value("check focus"));
    // Stored in the clip's database entry.
    FakeOwner again(true);
    // A second state on the same movie, with an owner of its own, can know the note only from what
    // the first one stored.
    auto reloaded = ZV_QBMetadataStateParser::initFromFile(movie, &again);
    EXPECT_EQ(*reloaded->currentData()->metadata().at("TAG ").find(note), Value("check focus"));
    reloaded->removeNote(note);
    // Removing the only note may drop the whole section or just the entry, and both are accepted.
    // The count in front keeps at() from throwing when the section is gone.
    EXPECT_FALSE(reloaded->cameraMetaDataOutline().count("Note") &&
                 reloaded->cameraMetaDataOutline().at("Note").dictionary()->count(note));
}

TEST_F(ClipFactsTest, NotesNeverReplaceAnother)
{
    FakeOwner owner(false);
    auto s = ZV_QBMetadataStateParser::initWithData(qb::Data(), &owner);
    qb::Dictionary tags;
    // Takes every name from Note:L-0 to Note:L-65535 except one, so a free name has to be searched
    // for and cannot be guessed.
    for (unsigned n = 0; n <= 65535; ++n)
        if (n != 4321) tags.emplace("Note:L-" + std::to_string(n), Value("old"));
    EyeMetadataSet set;
    set.mainEye = qb::Dictionary{{"TAG ", Value(tags)}};
    s->setCurrentMetadata(set);
    EXPECT_EQ(s->addNote(Value("new")), "Note:L-4321");
    // With all 65536 names in use the answer is an empty key, and the size check below shows that
    // nothing was added or overwritten.
    EXPECT_EQ(s->addNote(Value("newer")), "") << "no free name is left";
    const auto stored = s->currentData()->metadata().at("TAG ");
    EXPECT_EQ(stored.dictionary()->size(), 65536u);
    EXPECT_EQ(*stored.find("Note:L-1"), Value("old"));

    FakeOwner bare(false);
    auto plain = ZV_QBMetadataStateParser::initWithData(qb::Data(), &bare);
    // There is no tag to remove here, so the owner must not be asked to store anything.
    plain->removeNote("Note:L-1");
    EXPECT_EQ(bare.stores, 0);
}

TEST(Overlays, EntriesRoundTripThroughTheTupleStream)
{
    FakeOwner owner(false);
    auto s = ZV_QBMetadataStateParser::initWithData(qb::Data(), &owner);
    // Each reference is finished with before the next addOverlay call, so the test does not rely
    // on references outliving a growing list.
    overlayInfo& reel = s->addOverlay();
    reel.setTag("DTAG", "REEL");
    overlayInfo& placed = s->addOverlay();
    placed.setTag("DFFM", "Take one");
    placed.setAlignment(0);
    placed.setLocation(0.5f, 0.25f);
    placed.setSlate(false);
    placed.setAlpha(55);
    placed.setStrokeWidth(15);
    placed.setFormatString("%s!");
    placed.setFontColor({1, 0, 0, 1});
    placed.setTimeIn(10);
    s->addOverlay();  // never given a field
    // This makes the owner store the state; as it is not a source-bin owner, the bytes arrive in
    // userData and are read back below.
    s->updateOverlayFile();
    ASSERT_TRUE(owner.userData);

    const auto entries = s->currentData()->metadata().at("DSPm");
    // The first overlay was never given a location, so no position is written for it and a reader
    // falls back to the default.
    EXPECT_FALSE(entries.array()->at(0).dictionary()->count("DPOS"));
    EXPECT_EQ(entries.array()->at(0).dictionary()->size(), 13u);
    // An overlay without a field still takes up a place as an empty dictionary, so the indexes of
    // the others stay the same after a reload.
    EXPECT_TRUE(entries.array()->at(2).dictionary()->empty());

    FakeOwner other(false);
    auto back = ZV_QBMetadataStateParser::initWithData(owner.userData, &other);
    ASSERT_EQ(back->count(), 3u);
    EXPECT_TRUE(back->overlayAtIndex(2)->fieldKey().empty());
    const overlayInfo* r = back->overlayAtIndex(0);
    EXPECT_TRUE(r->isEqualTag("DTAG", "REEL"));
    // These values were never set on this overlay: they are the defaults that a reload has to
    // bring back.
    EXPECT_EQ(r->size(), 45);
    EXPECT_EQ(r->alignment(), 9u);
    EXPECT_FLOAT_EQ(r->locationX(), 0.5f);
    EXPECT_TRUE(r->slate());
    const overlayInfo* p = back->overlayAtIndex(1);
    EXPECT_TRUE(p->isEqualTag("DFFM", "Take one"));
    // The horizontal place does not come back as the 0.5 that was set but as 0.5 * 16 / 9 =
    // 0.8888889, the ratio of a 1920 by 1080 frame; the vertical place stays 0.25.
    EXPECT_FLOAT_EQ(p->locationX(), 0.8888889f);
    EXPECT_FLOAT_EQ(p->locationY(), 0.25f);
    EXPECT_FALSE(p->slate());
    EXPECT_EQ(p->alpha(), 55);
    EXPECT_EQ(p->strokeWidth(), 15);
    EXPECT_EQ(p->formatString(), std::optional<std::string>("%s!"));
    EXPECT_EQ(p->fontColor(), (OverlayColor{1, 0, 0, 1}));
    EXPECT_EQ(p->timeIn(), 10u);
    // No duration was set, so this is the default.
    EXPECT_EQ(p->duration(), 100000u);

    // Past the end there is no overlay, for the list and for a selection.
    EXPECT_EQ(back->overlayAtIndex(3), nullptr);
    EXPECT_EQ(OverlaySelection(back.get(), 7).overlay(), nullptr);
    EXPECT_EQ(OverlaySelection(back.get(), 1).overlay(), p);
}

TEST(Overlays, ReadingEntriesAndMovingInTheList)
{
    // An entry read without any state around it. The size is a share of the height, 0.05 * 1080 =
    // 54, and the 0.4 that ends DSCL becomes an alpha of 40. A justification given as text is
    // passed over, which leaves the default 9.
    const auto o = overlayInfo::initWithDictionary({{"DFSZ", Value(0.05)},
                                                    {"DTAG", Value(std::string("REEL\0\0", 6))},
                                                    {"DFFM", Value("second")},
                                                    {"DBCL", Value(qb::Array{Value(0.1), Value(0.2), Value(0.3), Value(0.0)})},
                                                    {"DSCL", Value(qb::Array{Value(0.0), Value(0.0), Value(0.0), Value(0.4)})},
                                                    {"DFCL", Value(qb::Array{Value(1.0)})},
                                                    {"DJST", Value("nine")},
                                                    {"DXPS", Value(0.75)}});
    EXPECT_EQ(o.size(), 54);
    EXPECT_FALSE(o.slate());
    EXPECT_EQ(o.alpha(), 40);
    EXPECT_EQ(o.alignment(), 9u);
    EXPECT_FLOAT_EQ(o.locationX(), 0.75f);
    EXPECT_TRUE(o.isEqualTag("DFFM", "second"));  // keys in order: "DFFM" comes first

    ZV_QBMetadataStateParser s;
    // The tags carry two padding NULs, and the lookups below must find them by the bare letter.
    for (const char* name : {"a", "b", "c"}) s.addOverlay().setTag("DTAG", std::string(name) + std::string(2, '\0'));
    EXPECT_EQ(s.indexOfItemWithKey("b", false), 1u);
    // 2147483647, the largest signed 32-bit number, stands for "not found"; check for it before
    // using the result as an index.
    EXPECT_EQ(s.indexOfItemWithKey("b", true), 2147483647u);
    // The second argument is an offset, not a target. 2 + 1 and 1 + 2 point past the last of three
    // overlays and 0 - 1 before the first; such moves are refused.
    EXPECT_FALSE(s.moveOverlayAtIndex(2, 1));
    EXPECT_FALSE(s.moveOverlayAtIndex(0, -1));
    EXPECT_FALSE(s.moveOverlayAtIndex(1, 2));
    // The list is now a, c, b.
    EXPECT_TRUE(s.moveOverlayAtIndex(2, -1));
    EXPECT_EQ(s.indexOfItemWithKey("c", false), 1u);
    // An index equal to the count is already out of range.
    EXPECT_FALSE(s.removeOverlayAtIndex(3));
    EXPECT_TRUE(s.removeOverlayAtIndex(0));
    EXPECT_EQ(s.count(), 2u);
}

// ---- frames, audio, extractor

TEST_F(ClipFactsTest, FramesTimesAndAudioBlocks)
{
    ClipSpec spec;
    // 50 frames at 25 a second and 96000 samples at 48000 a second both last two seconds, which
    // makes 1920 audio samples to a frame.
    spec.frames = 50;
    spec.audioRate = 48000;
    spec.audioFrames = 96000;
    const auto movie = file("audio.mov");
    ASSERT_TRUE(writeClip(movie, spec));
    auto s = ZV_QBMetadataStateParser::initWithPath(movie, {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->audioFormatID(), 0x6C70636Du);
    EXPECT_EQ(s->audioTrackCount(), 1u);

    s->audioSetStartDelay(5, 50);
    std::vector<std::uint32_t> blocks;
    // The first sample expected after a delay of 5 frames: 5 * 1920 = 9600.
    std::int64_t at = 9600;
    // The end shows as a block of zero samples with a true result, so the count has to be tested
    // as well.
    while (s->ReadNextAudioBuffer(0) && s->AudioSampleCount(0) > 0) {
        const auto n = s->AudioSampleCount(0);
        blocks.push_back(n);
        ASSERT_EQ(s->AudioBuffer().size(), std::size_t(n) * 4);
        // A stride of 997 samples spot-checks each block without comparing all of it. The expected
        // value is the one writeClip stored for channel 0, cut to 16 bits in the same way.
        for (std::uint32_t k = 0; k < n; k += 997) {
            const auto* p = s->AudioBuffer().data() + k * 4;
            EXPECT_EQ(std::uint16_t(p[0] | p[1] << 8), std::uint16_t((at + k) * 2)) << at + k;
        }
        at += n;
        ASSERT_LE(n, 24000u) << "half a second at most";
        // Stops the test if the reader never reaches its end.
        ASSERT_LT(blocks.size(), 200u);
    }
    // Blocks cover the valid range exactly, from 5 frames in to the end.
    EXPECT_EQ(at, 86400);
    // A range that now ends before the read position gives an empty block, not a negative one.
    s->audioSetStartDelay(0, 1);
    // An empty block on a track that exists still counts as a successful read; asking for track 1,
    // which the movie lacks, does not.
    EXPECT_TRUE(s->ReadNextAudioBuffer(0));
    EXPECT_EQ(s->AudioSampleCount(0), 0u);
    EXPECT_FALSE(s->ReadNextAudioBuffer(1));

    EXPECT_TRUE(s->ReadNextFrame());
    // A copy, because the next read changes what frameBuffer gives.
    const qb::Data first(s->frameBuffer().begin(), s->frameBuffer().end());
    EXPECT_TRUE(s->ReadNextFrame());
    EXPECT_NE(qb::Data(s->frameBuffer().begin(), s->frameBuffer().end()), first);
    s->moveToFrame(0);
    EXPECT_TRUE(s->ReadNextFrame());
    EXPECT_EQ(qb::Data(s->frameBuffer().begin(), s->frameBuffer().end()), first);
    // The frames run from 0 to 49. Moving to 50 is accepted, and it is the read after it that
    // fails.
    s->moveToFrame(50);
    EXPECT_FALSE(s->ReadNextFrame());
    s->setClipMode(2);
    // Mode 3 is not taken, and the earlier mode stays.
    s->setClipMode(3);
    EXPECT_EQ(s->clipMode(), 2);
}

TEST_F(ClipFactsTest, LookExportDecodesOneFrameAndKeepsThePlayPosition)
{
    const auto movie = file("look.mov");
    ASSERT_TRUE(writeClip(movie, {}));
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    ASSERT_TRUE(s->GetTrackAndMediaFor(movie));
    s->moveToFrame(3);
    EXPECT_TRUE(s->WriteLookFile("exported look"));
    // The export decodes a frame of its own, yet this read must still deliver frame 3. The second
    // round repeats move, export and read, and has to end on the same picture.
    EXPECT_TRUE(s->ReadNextFrame());
    const qb::Data third(s->frameBuffer().begin(), s->frameBuffer().end());
    s->moveToFrame(3);
    s->WriteLookFile("again");
    s->ReadNextFrame();
    EXPECT_EQ(qb::Data(s->frameBuffer().begin(), s->frameBuffer().end()), third);
    s->moveToFrame(5);  // past the last frame
    EXPECT_FALSE(s->WriteLookFile("none"));
}

TEST_F(ClipFactsTest, AFailedStoreReachesTheAlertHook)
{
    const auto movie = file("alert.mov");
    ASSERT_TRUE(writeClip(movie, {}));
    // The database folder's place is taken by a file.
    writeBytes(databaseFile().parent_path(), qb::Data{1});
    std::vector<std::string> alerts;
    qb::setAlertHook([&](const std::string& t) { alerts.push_back(t); });
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    // Opening the clip may already raise alerts; only those of the writeToDB call below are to be
    // counted.
    alerts.clear();
    EXPECT_FALSE(s->writeToDB());
    // The hook refers to the local vector, so it is taken out before a failing ASSERT can leave
    // the test.
    qb::setAlertHook({});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(kGuidText), std::string::npos);
}

TEST(FrameTimes, ConversionsAndMissingTiming)
{
    auto s = timed(30000, 1001, "00:00:00:00", false);
    // Frame 30 lies at 30 * 1001 / 30000 = 1.001 seconds, which is 600.6 units of 1/600 second and
    // rounds to 601. The way back gives frame 30 again.
    EXPECT_EQ(s->timeForFrame(30, 600), 601);
    EXPECT_EQ(s->frameNumberAt(601, 600), 30u);
    ZV_QBMetadataStateParser none;
    // Without timing, or with a time scale of 0 as below, there is nothing to divide by, and the
    // answer is 0.
    EXPECT_EQ(none.timeForFrame(30, 600), 0);
    EXPECT_EQ(none.frameNumberAt(601, 600), 0u);
    EXPECT_EQ(s->frameNumberAt(601, 0), 0u);
    none.audioSetStartDelay(1, 10);
    EXPECT_FALSE(none.ReadNextAudioBuffer(0));
}

TEST_F(ClipFactsTest, ExtractorReadsAnySampleInRange)
{
    ClipSpec spec;
    spec.frames = 30;
    spec.stereo = true;
    const auto movie = file("x.mov");
    ASSERT_TRUE(writeClip(movie, spec));
    std::string error;
    auto x = ZV_QuorbeamMetadataExtractor::initFromFile(movie, &error);
    ASSERT_TRUE(x) << error;
    EXPECT_EQ(x->sampleCount(), 30u);
    // Samples are read by index in any order; the two ends of the range are checked against values
    // that tuplesFor derives from the frame: 29 / 100 = 0.29 and 1000 + 29 = 1029.
    const auto first = x->populateMetadataForSampleAtIndex(0);
    const auto last = x->populateMetadataForSampleAtIndex(29);
    ASSERT_TRUE(first && last);
    EXPECT_FLOAT_EQ(float(*first->metadata().at("VOFF").toDouble()), 0.0f);
    EXPECT_FLOAT_EQ(float(*last->metadata().at("VOFF").toDouble()), 0.29f);
    EXPECT_EQ(last->metadata().at("UFRM"), Value(std::int64_t{1029}));
    // 30 is the count and so one past the last index.
    EXPECT_FALSE(x->populateMetadataForSampleAtIndex(30));
    EXPECT_FALSE(x->retDictionary());

    EXPECT_FALSE(ZV_QuorbeamMetadataExtractor::initFromFile(file("gone.mov"), &error));
    EXPECT_NE(error.find("could not find the file"), std::string::npos);
    // This file exists but holds no movie, and it gets a different message from a missing one.
    writeBytes(file("text.mov"), qb::Data(64, 'x'));
    // Emptied so that the text found below can only come from the next call.
    error.clear();
    EXPECT_FALSE(ZV_QuorbeamMetadataExtractor::initFromFile(file("text.mov"), &error));
    EXPECT_NE(error.find("could not find the URL"), std::string::npos);
    const std::string firstError = error;
    // The error text is left in place this time: a second failure must not add to it.
    EXPECT_FALSE(ZV_QuorbeamMetadataExtractor::initFromFile(file("text.mov"), &error));
    EXPECT_EQ(error, firstError);
}

}  // namespace
}  // namespace ctest
