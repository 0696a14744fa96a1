// The key table and the metadata layers: loads from a movie, from user data, from the colour
// database and from a project dictionary, and what bad input gets.

#include "libs/corrections/testing/CorrectionsTestSupport.h"

#include "libs/corrections/ZV_QuorbeamMetadataExtractor.h"
#include "libs/common/ValueJson.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/CodecPreferences.h"
#include "platform/Semaphore.h"
#include "platform/executor/ManualExecutor.h"

#include <thread>

namespace ctest {
namespace {

using qb::Value;

// Checks how a clip's state is filled from a movie file, stored user data, a colour database entry
// or a project dictionary, and what remains when the input is damaged. Most tests write a small
// movie or a metadata stream, load it through one of the parser's init functions and read the
// result by key or property. A fake owner counts stores, which shows whether a load wrote anything
// back. Movies written with the default spec share one identifier, and the database entry is found
// by it, so tests that touch the database depend on what was written before the load.
class LoadingTest : public CorrectionsTest {
protected:
    std::filesystem::path clip(const std::string& name, ClipSpec spec = {})
    {
        // A function that returns a value cannot use ASSERT, so a failed write is recorded and the
        // path is returned all the same.
        const auto path = file(name);
        EXPECT_TRUE(writeClip(path, spec)) << name;
        return path;
    }
};

// Goes through the answers of setValue and valueForKey on a parser without an owner.
TEST_F(LoadingTest, KeyTableAnswersStatusesAndTellsTheListener)
{
    ZV_QBMetadataStateParser s;
    std::vector<std::string> told;
    // The listener gets the name of the changed key but not the value.
    s.setListener([&](std::string_view k) { told.emplace_back(k); });
    EXPECT_EQ(s.setValue(Value(1.25), "contrast"), KeyStatus::ok);
    EXPECT_EQ(s.setValue(Value(true), "swapEyes"), KeyStatus::ok);
    EXPECT_EQ(s.setValue(Value(7), "frameFormat"), KeyStatus::ok);
    EXPECT_EQ(s.setValue(Value(1.0), "noSuchKey"), KeyStatus::unknownKey);
    // Refused text leaves the contrast at 1.25, as the read below shows.
    EXPECT_EQ(s.setValue(Value("text"), "contrast"), KeyStatus::wrongKind);
    EXPECT_EQ(*s.valueForKey("contrast"), Value(1.25));
    EXPECT_EQ(*s.valueForKey("swapEyes"), Value(true));
    // What is written to a menu key need not be what is read: 7 goes in and 7175 comes out.
    EXPECT_EQ(*s.valueForKey("frameFormat"), Value(std::int64_t{7175}));  // menus select by tag
    EXPECT_EQ(*s.valueForKey("isReceptiveToPropertyEditing"), Value(true));
    EXPECT_FALSE(s.valueForKey("noSuchKey"));
    // An action key holds no state of its own but can still be read, and answers true.
    EXPECT_EQ(*s.valueForKey("clearAllKeyframes"), Value(true));
    // The unknown key and the refused text are missing from the list, so the listener hears about
    // accepted changes alone.
    EXPECT_EQ(told, (std::vector<std::string>{"contrast", "swapEyes", "frameFormat"}));

    std::string error;
    EXPECT_TRUE(s.validateValue(Value(3), "fidoA", &error));
    // Validation answers by its result and explains a refusal, with key and value, in the string
    // passed in.
    EXPECT_FALSE(s.validateValue(Value(3), "other", &error));
    EXPECT_EQ(error, "QB Media State Parser could NOT handle key other with value 3");
}

// The first load copies tags from the movie into the clip's own data and stores them; a second
// load has to find them there and write nothing.
TEST_F(LoadingTest, SourceBinClipLoadsCameraMetadataFromTheMovieAndStoresCopiedTagsOnce)
{
    ClipSpec spec;
    spec.stereo = true;
    const auto movie = clip("stereo.mov", spec);
    FakeOwner owner(true, 2);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    // The pointer is null if the movie gave no camera metadata, so the test stops here before
    // using it.
    ASSERT_NE(s->cameraMetaData(), nullptr);
    const auto cam = s->cameraMetaData()->metadata();
    EXPECT_EQ(cam.at("UFRM"), Value(std::int64_t{1000}));
    EXPECT_EQ(cam.at("TIMC"), Value("01:00:00:00"));
    // The stereo offset is the one of the last frame.
    EXPECT_FLOAT_EQ(float(*cam.at("VOFF").toDouble()), 0.04f);
    EXPECT_TRUE(s->properties().clipIs3D);
    EXPECT_EQ(s->GUIDString(), kGuidText);
    // The movie's unique number of the first frame becomes the offset between clip frames and
    // keyframes, and having one is what makes keyframes available.
    EXPECT_EQ(s->keyframeOffset(), 1000u);
    EXPECT_FALSE(s->properties().hidekeyframes);
    // VOFF went into the clip's own data and the owner stored it, in the database entry.
    EXPECT_EQ(owner.stores, 1);
    ASSERT_TRUE(std::filesystem::exists(databaseFile()));
    EXPECT_FLOAT_EQ(float(s->properties().vertical3D), 0.04f);
    // The stored copy carries the processing switches the clip starts with (all on but the look).
    EXPECT_EQ(s->currentData()->metadata().at("PRCS"), Value(std::int64_t{0xFFF7}));
    EXPECT_EQ(s->reelName(), "A001");

    // This owner starts with a count of zero. The movie is the same, so the parser finds the entry
    // that the first load left, with VOFF in it.
    FakeOwner again(true, 2);
    auto s2 = ZV_QBMetadataStateParser::initFromFile(movie, &again);
    EXPECT_EQ(again.stores, 0) << "a second load copies nothing";
    EXPECT_EQ(s2->undoCount(), 0u) << "loads are no undo steps";
}

// Runs the same checks on a mono and a stereo movie, loaded by path without an owner.
TEST_F(LoadingTest, PathLoadReadsFactsThumbnailAndStereoFromTheSamples)
{
    for (bool stereo : {false, true}) {
        ClipSpec spec;
        spec.stereo = stereo;
        spec.width = 80;
        spec.height = 40;
        spec.timeScale = 30000;
        spec.frameDuration = 1001;
        const auto movie = clip(stereo ? "s.mov" : "m.mov", spec);
        auto s = ZV_QBMetadataStateParser::initWithPath(movie, {});
        ASSERT_TRUE(s) << stereo;
        EXPECT_EQ(s->properties().clipIs3D, stereo);
        // 30000 / 1001 is about 29.97, which is reported as the whole rate 30, while scale and
        // duration keep the exact ratio.
        EXPECT_EQ(s->timeBase(), 30);
        EXPECT_EQ(s->properties().frameCount, 5u);
        EXPECT_EQ(s->frameScale(), 30000u);
        EXPECT_EQ(s->frameDuration(), 1001u);
        ASSERT_TRUE(s->thumbnail());
        const Thumbnail& t = *s->thumbnail();
        // The thumbnail is an eighth of the frame in each direction: 80 x 40 becomes 10 x 5. A row
        // needs 10 x 4 = 40 bytes but takes 64, so rows have to be stepped by rowBytes and not by
        // the width.
        EXPECT_EQ(t.width, 10u);
        EXPECT_EQ(t.height, 5u);
        EXPECT_EQ(t.rowBytes, 64u);
        // Frame 0's flat colour (BGRA 40, 200, 90) as RGBA.
        const auto c = qbfixture::colourOf(0);
        for (std::uint32_t y = 0; y < t.height; ++y)
            for (std::uint32_t x = 0; x < t.width; ++x) {
                const std::uint8_t* p = t.rgba.data() + y * t.rowBytes + x * 4;
                // Red and blue change places between the fixture's colour and the thumbnail. The
                // tolerance of 2 allows for rounding on the way through the codec and the scaling.
                EXPECT_NEAR(p[0], c[2], 2);
                EXPECT_NEAR(p[1], c[1], 2);
                EXPECT_NEAR(p[2], c[0], 2);
                EXPECT_EQ(p[3], 255);
            }
    }
}

// Rates are rounded to the nearest whole number: 24000 / 1001 is about 23.98 and gives 24, where
// cutting off would give 23. A zero in either place yields no rate instead of a division by zero.
TEST_F(LoadingTest, WholeFrameRates)
{
    struct Row {
        std::uint32_t scale, duration;
        std::optional<std::int32_t> fps;
    };
    for (const Row& r : {Row{24000, 1001, 24}, Row{30000, 1001, 30}, Row{60000, 1001, 60}, Row{25, 1, 25},
                         Row{50, 1, 50}, Row{0, 1, std::nullopt}, Row{25, 0, std::nullopt}})
        EXPECT_EQ(ZV_QBMetadataStateParser::wholeFrameRate(r.scale, r.duration), r.fps) << r.scale << "/" << r.duration;
}

// A storyboard clip takes its values from the owner's user data, with no movie involved.
TEST_F(LoadingTest, StoryboardClipLoadsFromUserDataWithEyesAndOwnersFirstFrame)
{
    qb::MetadataDictionary md;
    md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
    md.addObject(Value(1.2), "CTRS");
    // COL1 and COL2 hold the left and right eye as differences from the main values, not as
    // finished values.
    md.addObject(Value(qb::Dictionary{{"CTRS", Value(0.1)}, {"EXPS", Value(0.5)}}), "COL1");
    md.addObject(Value(qb::Dictionary{{"DZOM", Value(1.1)}}), "COL2");
    md.addObject(Value(1.05), "DZOM");
    md.addObject(Value(1.2), "EXPS");
    md.addObject(Value(262401), "ECRV");
    // The mask need not hit a format exactly: the picture masked to 1.07 is still shown as format
    // 1.
    md.addObject(Value(qb::Array{Value(0.2), Value(0.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0),
                                 Value(0.0), Value(0.0)}),
                 "MASK");
    FakeOwner owner(false);
    auto s = ZV_QBMetadataStateParser::initWithData(md.metaDataData(), &owner);
    EXPECT_EQ(owner.stores, 0);
    // Numbers pass through the stream in single precision, so the value read back is 1.2f and not
    // the double 1.2.
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 1.2f);
    EXPECT_EQ(s->properties().encodeCurve, 5);
    EXPECT_EQ(s->properties().decodeCurve, 0);  // follows the encode curve
    EXPECT_EQ(s->properties().frameFormat, 1);  // 4:3: masked to 1.07
    // The data has no unique frame number of its own, so the owner's first frame is used.
    EXPECT_EQ(s->keyframeOffset(), 1000u);
    // The left eye shows its offsets combined with the main values.
    ASSERT_EQ(s->setValue(Value(1), "eyeChoice"), KeyStatus::ok);
    // Contrast adds, 1.2 + 0.1 = 1.3, while exposure multiplies, 1.2 x 0.5 = 0.6.
    EXPECT_NEAR(number(*s, "contrast"), 1.3, 1e-6);
    EXPECT_NEAR(number(*s, "exposure"), 0.6, 1e-6);
    ASSERT_EQ(s->setValue(Value(2), "eyeChoice"), KeyStatus::ok);
    // Zoom factors combine around their neutral 1: 1.05 + 1.1 - 1 = 1.15. A product would be 1.155
    // and fail the tolerance.
    EXPECT_NEAR(number(*s, "diffZoom"), 1.15, 1e-6);
    // Choosing an eye changes what is shown, not the data, and leaves no undo step.
    EXPECT_EQ(s->undoCount(), 0u);
}

// An existing entry supplies the clip's values, and switching to another database replaces them.
TEST_F(LoadingTest, DatabaseEntryIsTheClipsDataAndAChangedDatabaseReloads)
{
    const auto movie = clip("db.mov");
    qb::MetadataDictionary entry;
    entry.addObject(Value(0.7), "SATU");
    entry.addObject(Value(0.5), "VOFF");
    // The entry is written before the load, because the parser looks it up while loading the
    // movie.
    writeBytes(databaseFile(), *entry.metaDataData());
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    EXPECT_NEAR(number(*s, "saturation"), 0.7, 1e-6);
    EXPECT_EQ(owner.stores, 0) << "the entry has VOFF already";

    // Another database: its entry (none) replaces the data, undo is emptied.
    s->setValue(Value(0.9), "saturation");
    ASSERT_EQ(s->undoCount(), 1u);
    qb::platform::PreferenceDomain prefs(std::string(qb::CodecPreferences::kDomain));
    std::error_code ec;
    ASSERT_TRUE(prefs.setValue(qb::CodecPreferences::kCurrentDBPathKey, Value("other"), ec)) << ec;
    // The preference alone does not touch a loaded clip; this call makes it read from the database
    // now selected.
    s->databaseHasChanged();
    EXPECT_EQ(s->undoCount(), 0u);
    // Neither the stored 0.7 nor the edited 0.9 survives: without an entry in the new database,
    // saturation falls back to 1.0.
    EXPECT_DOUBLE_EQ(number(*s, "saturation"), 1.0);
    ASSERT_TRUE(s->pathToMetadata());
    // The database name is the directory that holds the entry.
    EXPECT_EQ(s->pathToMetadata()->parent_path().filename(), "other");
}

// Damaged input must not produce a clip with half-read values, nor cause a store.
TEST_F(LoadingTest, BadInputGetsNothingAndWritesNothing)
{
    const auto good = clip("good.mov");
    const auto bytes = readBytes(good);
    // Half of a valid movie keeps a real beginning, unlike the garbage file, which is wrong from
    // its first byte.
    writeBytes(file("truncated.mov"), qb::Data(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    writeBytes(file("garbage.mov"), qb::Data(4000, 0x5A));
    std::vector<std::string> alerts;
    // The hook refers to a local vector, so it is taken away again at the end of the test.
    qb::setAlertHook([&](const std::string& t) { alerts.push_back(t); });
    for (const char* name : {"truncated.mov", "garbage.mov", "missing.mov"}) {
        ZV_QBMetadataStateParser s;
        EXPECT_FALSE(s.GetTrackAndMediaFor(file(name))) << name;
        EXPECT_FALSE(ZV_QBMetadataStateParser::initWithPath(file(name), {})) << name;
        FakeOwner owner;
        // Unlike initWithPath, this call still returns an object for a bad file; the missing
        // camera metadata is the sign that nothing was read.
        auto fromFile = ZV_QBMetadataStateParser::initFromFile(file(name), &owner);
        EXPECT_EQ(fromFile->cameraMetaData(), nullptr) << name;
        EXPECT_EQ(owner.stores, 0) << name;
    }

    // User data too short to be a stream, and a corrupt stream: defaults, nothing stored.
    for (const qb::Data& data : {qb::Data(8, 1), qb::Data{'C', 'T', 'R', 'S', 0xFF, 0xFF, 0, 'f', 0, 0, 0, 0, 0, 0}}) {
        FakeOwner owner(false);
        auto s = ZV_QBMetadataStateParser::initWithData(data, &owner);
        // The CTRS tag at the start of the corrupt stream leaves no trace: the metadata is empty
        // and the contrast is the default.
        EXPECT_TRUE(s->currentData()->metadata().empty());
        EXPECT_DOUBLE_EQ(number(*s, "contrast"), 1.0);
        EXPECT_EQ(owner.stores, 0);
    }

    // A corrupt database entry is reported and left as it is by the load.
    const qb::Data corrupt = {'S', 'A', 'T', 'U', 0xFF, 0xFF, 0x0F, 'f', 1, 2, 3, 4};
    // The good movie's identifier leads to this file, so its load meets the damaged entry.
    writeBytes(databaseFile(), corrupt);
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(good, &owner);
    // The comparison is byte for byte, since rewriting the entry on load would destroy whatever
    // could still be recovered from it.
    EXPECT_EQ(readBytes(databaseFile()), corrupt);
    EXPECT_FALSE(alerts.empty());
    qb::setAlertHook({});
}

TEST_F(LoadingTest, NonAsciiPathsLoad)
{
    // The escapes are the UTF-8 bytes of an accented e. A hex escape runs until the first
    // character that is no hex digit, so the t and the dot after it are not swallowed.
    const auto movie = clip("Aufnahme-\xC3\xA9t\xC3\xA9.mov");
    auto s = ZV_QBMetadataStateParser::initWithPath(movie, {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GUIDString(), kGuidText);
}

// Clips whose identifier is all zero bytes would share one database entry and overwrite each
// other's corrections, so they count as having none.
TEST_F(LoadingTest, GuidlessClipNeverWritesTheSharedZeroEntry)
{
    ClipSpec spec;
    spec.camera.guidBytes = {};
    const auto movie = clip("zero.mov", spec);
    FakeOwner owner(true);
    auto s = ZV_QBMetadataStateParser::initFromFile(movie, &owner);
    EXPECT_EQ(s->GUIDString(), "");
    EXPECT_FALSE(s->GUID());
    // The edit gives the clip something to write, so the refusal below is not just a lack of
    // changes.
    s->setValue(Value(0.5), "saturation");
    EXPECT_FALSE(s->writeToDB());
    EXPECT_FALSE(std::filesystem::exists(databaseFile("00000000-0000-0000-0000-000000000000")));
}

// ---- the dictionary initialiser

struct DictionaryLoad {
    // Null if the load was turned down at once; in that case no report is awaited.
    std::shared_ptr<ZV_QBMetadataStateParser> state;
    // Index and status as reported, empty until the report has arrived.
    std::optional<std::pair<std::int32_t, std::int32_t>> result;
};

// Starts a dictionary load and waits for its report. The load hands the report to the executor
// passed in as the main thread, and this function plays that thread by running the pending work
// itself.
DictionaryLoad loadDictionary(const qb::Dictionary& d, std::int32_t index)
{
    qb::platform::ManualExecutor main;
    std::error_code ec;
    std::shared_ptr<qb::platform::Semaphore> sem = qb::platform::Semaphore::createUnnamed(1, ec);
    DictionaryLoad out;
    // The callback writes to a local by reference, so this function must stay alive until the
    // report has come. It runs inside runPending on this thread, so the result needs no lock.
    out.state = ZV_QBMetadataStateParser::initWithDictionary(
        d, std::nullopt, sem, index, [&](std::int32_t i, std::int32_t status) { out.result.emplace(i, status); }, main);
    // Without a state there will be no report, and the loop below would not end.
    if (!out.state) return out;
    while (!out.result) {
        main.runPending();
        std::this_thread::yield();
    }
    // The semaphore was signalled before the report.
    EXPECT_TRUE(sem->tryWait());
    return out;
}

// Saves one dictionary and loads it again while the movie at its path is replaced step by step.
TEST_F(LoadingTest, DictionaryLoadReportsItsStatusOnTheMainThread)
{
    const auto movie = clip("dict.mov");
    auto original = ZV_QBMetadataStateParser::initWithPath(movie, {});
    ASSERT_TRUE(original);
    const qb::Dictionary d = original->asDictionary();

    auto ok = loadDictionary(d, 4);
    ASSERT_TRUE(ok.state);
    // The index is handed back unchanged with the status, so a caller with several loads can tell
    // which one has finished.
    EXPECT_EQ(ok.result, std::make_pair(4, std::int32_t{kLoadOK}));
    EXPECT_EQ(ok.state->GUIDString(), kGuidText);
    EXPECT_TRUE(ok.state->matchesDictionary(d));

    // Another recording under the same name: the identifiers differ.
    ClipSpec other;
    // One changed byte of the identifier is enough; the path and the rest of the movie stay the
    // same.
    other.camera.guidBytes[0] = 0x99;
    ASSERT_TRUE(writeClip(movie, other));
    EXPECT_EQ(loadDictionary(d, 5).result, std::make_pair(5, std::int32_t{kLoadGUIDMismatch}));

    // Another frame rate, and a file that is no movie: the movie cannot be verified.
    ClipSpec fast;
    // The identifier is the right one again here, so the refusal comes from the frame rate and has
    // a status different from a mismatch.
    fast.timeScale = 50;
    ASSERT_TRUE(writeClip(movie, fast));
    EXPECT_EQ(loadDictionary(d, 6).result, std::make_pair(6, std::int32_t{kLoadNoMovieOrMetadata}));
    writeBytes(movie, qb::Data(100, 7));
    EXPECT_EQ(loadDictionary(d, 7).result, std::make_pair(7, std::int32_t{kLoadNoMovieOrMetadata}));

    std::filesystem::remove(movie);
    // A missing file gives no state and no report, whereas an unreadable file gives a state and
    // reports its status.
    EXPECT_FALSE(loadDictionary(d, 8).state);
}

// Sends a clip through JSON, as a project file would, and compares the loaded one with the first.
TEST_F(LoadingTest, AsDictionaryThroughJsonLoadsTheSameClip)
{
    ClipSpec spec;
    spec.timeCode = QBQT_TimeCodeID{10, 0, 0, 0, 0, "R1"};
    // The space and the two-byte UTF-8 character in the name check that the path survives being
    // written as text and read back.
    const auto movie = clip("json \xC3\xA4.mov", spec);
    auto original = ZV_QBMetadataStateParser::initWithPath(movie, {});
    ASSERT_TRUE(original);
    // Both points differ from the clip's ends, 0 and 5 frames, so defaults cannot pass for loaded
    // values.
    original->setInPoint(1);
    original->setOutPoint(4);
    qb::Dictionary d = original->asDictionary();
    EXPECT_EQ(d.at("starttimecode"), Value("10:00:00:00"));
    EXPECT_EQ(d.at("GUID"), Value(kGuidText));
    EXPECT_EQ(d.at("metadatadata"), Value(*original->currentData()->metadataString()));
    // A project file keeps the bytes of the metadata as text already ("metadatadata").
    d.erase("metadata");
    const auto json = qb::valueToJson(Value(d));
    ASSERT_TRUE(json);
    const auto back = qb::valueFromJson(*json);
    ASSERT_TRUE(back && back->dictionary());

    auto loaded = loadDictionary(*back->dictionary(), 1);
    ASSERT_TRUE(loaded.state);
    EXPECT_EQ(loaded.result->second, kLoadOK);
    const auto& s = *loaded.state;
    EXPECT_EQ(s.properties().moviePath, movie.string());
    EXPECT_EQ(s.inPoint(), 1);
    EXPECT_EQ(s.outPoint(), 4);
    // The start time code is read from the movie's own track, and frame 0 shows it unchanged.
    EXPECT_EQ(s.currentTimeCodeStringAt(0), "10:00:00:00");
    EXPECT_EQ(s.GUIDString(), kGuidText);
    EXPECT_EQ(s.asDictionary().at("scale"), d.at("scale"));
}

TEST_F(LoadingTest, AsDictionaryWithoutStartTimeCodeKeepsEveryLaterKey)
{
    FakeOwner owner(false);
    qb::MetadataDictionary md;
    md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
    md.addObject(Value(0.3), "SATU");
    auto s = ZV_QBMetadataStateParser::initWithData(md.metaDataData(), &owner);
    const auto d = s->asDictionary();
    // A missing time code leaves out its own key; GUID and both metadata keys must still follow.
    EXPECT_FALSE(d.count("starttimecode"));
    EXPECT_EQ(d.at("GUID"), Value(kGuidText));
    EXPECT_TRUE(d.count("metadata"));
    EXPECT_TRUE(d.count("metadatadata"));
    EXPECT_TRUE(s->matchesDictionary(d));
    auto noWidth = d;
    // A key missing from the dictionary counts as a difference and is not passed over.
    noWidth.erase("width");
    EXPECT_FALSE(s->matchesDictionary(noWidth));
}

TEST_F(LoadingTest, BadGuidOrUrlTextInADictionaryLoadsNothingOfIt)
{
    const auto movie = clip("bad.mov");
    auto original = ZV_QBMetadataStateParser::initWithPath(movie, {});
    qb::Dictionary d = original->asDictionary();
    // One fault each: a letter beyond F, one digit too few, an empty text, and a wrong character
    // where a hyphen belongs. Such text still gives a state, which reports a mismatch.
    for (const char* guid : {"12345678-9ABC-DEF0-0123-456789ABCDEG", "12345678-9ABC-DEF0-0123-456789ABCDE", "",
                             "12345678x9ABC-DEF0-0123-456789ABCDEF"}) {
        d["GUID"] = Value(guid);
        auto r = loadDictionary(d, 0);
        ASSERT_TRUE(r.state);
        EXPECT_EQ(r.result->second, kLoadGUIDMismatch) << guid;
    }
    // Another scheme, a path that is not absolute, a cut-off percent escape and an encoded zero
    // byte. The identifier left over from the loop above is bad too, but that alone would still
    // give a state, so the null comes from the URL.
    for (const char* url : {"http://host/bad.mov", "file://rel", "file:///tmp/%4", "file:///tmp/a%00b"}) {
        d["moviepath"] = Value(url);
        EXPECT_FALSE(loadDictionary(d, 0).state) << url;
    }
}

}  // namespace
}  // namespace ctest

namespace ctest {
namespace {

// If the movie is not at its path, the caller's chooser is asked for another one, and the answer
// is remembered by directory.
TEST_F(LoadingTest, MissingMovieIsOfferedToTheChooserOnce)
{
    ClipSpec spec;
    const auto moved = file("moved");
    std::filesystem::create_directories(moved);
    ASSERT_TRUE(writeClip(moved / "clip.mov", spec));
    // Neither this file nor its directory exists, which is what triggers the question.
    const auto old = file("gone") / "clip.mov";
    std::map<std::string, std::string> replaced;
    std::vector<std::string> asked;
    auto s = ZV_QBMetadataStateParser::initWithPath(old, {}, &replaced, [&](const auto&, const std::string& m) {
        asked.push_back(m);
        return std::optional<std::filesystem::path>(moved / "clip.mov");
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(asked, std::vector<std::string>{"Where is file " + old.string() + "?"});
    // The map takes the old directory to the new one, not file to file, so it can serve other
    // clips that moved along with this one.
    EXPECT_EQ(replaced.at(old.parent_path().string()), moved.string());
    EXPECT_EQ(s->properties().moviePath, (moved / "clip.mov").string());
    // The map may be left out, and a chooser that returns nothing ends the load without a clip.
    EXPECT_FALSE(ZV_QBMetadataStateParser::initWithPath(old, {}, nullptr, [](const auto&, const auto&) {
        return std::optional<std::filesystem::path>();
    }));
    // A chosen file that is no clip either is reported.
    std::vector<std::string> alerts;
    qb::setAlertHook([&](const std::string& t) { alerts.push_back(t); });
    writeBytes(file("elsewhere") / "clip.mov", qb::Data(64, 1));
    EXPECT_FALSE(ZV_QBMetadataStateParser::initWithPath(old, {}, nullptr, [&](const auto&, const auto&) {
        return std::optional<std::filesystem::path>(file("elsewhere") / "clip.mov");
    }));
    qb::setAlertHook({});
    // The file exists but is no movie, and the user is told once, not once for each attempt to
    // read it.
    EXPECT_EQ(alerts.size(), 1u);
    // A network path written with backslashes is read the other way round.
    EXPECT_FALSE(ZV_QBMetadataStateParser::initWithPath("\\\\server\\share\\clip.mov", {}, nullptr,
                                                        [&](const std::filesystem::path& p, const auto&) {
                                                            // The chooser is asked about the converted path,
                                                            // which begins with /Volumes/, and not about the
                                                            // text with backslashes.
                                                            EXPECT_EQ(p.string().rfind("/Volumes/", 0), 0u) << p;
                                                            return std::optional<std::filesystem::path>();
                                                        }));
}

// Each row loads a few tags into a new parser and reads one key, which shows how a stored value
// turns into a shown one.
TEST_F(LoadingTest, TableOfLoadedValues)
{
    struct Row {
        qb::Dictionary tags;
        const char* key;
        double expected;
    };
    const qb::Array mask = {Value(0.125), Value(0.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0)};
    // The vignette is stored as two edges: start is 1 - 0.2 = 0.8 and width is 0.9 - 0.2 = 0.7.
    // Menu keys answer tags, and a decode curve equal to the encode curve gives 1040, the same as
    // no curve tags at all. The PRCS rows test single bits, with 8 switching the look, and a flag
    // reads as 0 or 1.
    const Row rows[] = {
        {{{"VGNS", Value(0.2)}, {"VGNE", Value(0.9)}}, "vignetteStart", 0.8},
        {{{"VGNS", Value(0.2)}, {"VGNE", Value(0.9)}}, "vignetteWidth", 0.7},
        {{}, "vignetteStart", 0.0},
        {{}, "vignetteWidth", 0.3},
        {{{"ECRV", Value(136714)}, {"DCRV", Value(590081)}}, "encodeCurve", 1025},
        {{{"ECRV", Value(136714)}, {"DCRV", Value(590081)}}, "decodeCurve", 1049},
        {{{"ECRV", Value(262401)}, {"DCRV", Value(262401)}}, "decodeCurve", 1040},
        {{}, "decodeCurve", 1040},
        {{}, "encodeCurve", 1024},
        {{{"CCRV", Value(262401)}}, "primaryCurve", 1056},
        {{}, "primaryCurve", 1057},
        {{{"MASK", Value(mask)}}, "frameFormat", 7174},
        {{}, "frameFormat", 7173},
        {{{"DEMO", Value(2)}}, "debayerAlgorithm", 6146},
        {{{"PRCS", Value(0x22 | 8)}}, "enablePrimaries", 1},
        {{{"PRCS", Value(0x22 | 8)}}, "enableWB", 0},
        {{{"PRCS", Value(0x22 | 8)}}, "enableLook", 1},
        {{{"CHFP", Value(3)}}, "flipVertical", 1},
    };
    for (const Row& r : rows) {
        qb::MetadataDictionary md;
        for (const auto& [tag, v] : r.tags) ASSERT_TRUE(md.addObject(v, tag)) << tag;
        md.addObject(Value(0.5), "SATU");  // at least 12 bytes of stream
        FakeOwner owner(false);
        auto s = ZV_QBMetadataStateParser::initWithData(md.metaDataData(), &owner);
        // Several rows read the same key, so the number of tags is printed to tell them apart.
        EXPECT_NEAR(number(*s, r.key), r.expected, 1e-6) << r.key << " " << ::testing::PrintToString(r.tags.size());
    }
}

// The movie says 1 for PF3D, but the clip's own data must say 0, so that the value stored
// overrides the one in the movie.
TEST_F(LoadingTest, PreformattedStereoClipIsStoredAsNotPreformatted)
{
    ClipSpec spec;
    spec.stereo = true;
    spec.camera.extra.push_back({"PF3D", 9, qbfixture::word(1)});
    ASSERT_TRUE(writeClip(file("pf.mov"), spec));
    FakeOwner owner(true, 2);
    auto s = ZV_QBMetadataStateParser::initFromFile(file("pf.mov"), &owner);
    EXPECT_EQ(s->properties().clipIsPreformatted, 0);
    EXPECT_FALSE(s->properties().clipIsSingleStream);
    EXPECT_EQ(s->currentData()->metadata().at("PF3D"), Value(std::int64_t{0}));
    // A stereo load copies VOFF as well, yet everything goes out in a single store.
    EXPECT_EQ(owner.stores, 1);
}

// A preset holds values as the keys show them, under their key names, and not the stored tags.
TEST_F(LoadingTest, PresetDictionaryHoldsTheShownValues)
{
    FakeOwner owner(false);
    qb::MetadataDictionary md;
    md.addObject(Value(0.75), "SATU");
    md.addObject(Value(0.1), "OFFX");
    auto s = ZV_QBMetadataStateParser::initWithData(md.metaDataData(), &owner);
    const auto d = s->presetDictionary();
    EXPECT_EQ(d.at("applyCurves"), Value(true));
    EXPECT_NEAR(*d.at("saturation").toDouble(), 0.75, 1e-6);
    EXPECT_NEAR(*d.at("offsetX").toDouble(), 0.1, 1e-6);
    // Without a look the checksum is present as 0, while the name is left out instead of being
    // empty.
    EXPECT_EQ(d.at("lookCRC"), Value(std::int64_t{0}));
    EXPECT_FALSE(d.count("LookName"));
    // The primaries are one flat array of nine numbers, so a reader has to rely on their order.
    EXPECT_EQ(d.at("primaries").array()->size(), 9u);
}

}  // namespace
}  // namespace ctest
