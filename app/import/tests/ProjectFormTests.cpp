// The stored form of imported clips: JSON round trips through both readers, the golden file,
// hostile dictionaries, and clips reopened from their stored reference movies.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/import/SetupSorvaneMetadata.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/import/tests/ImportFixtures.h"
#include "libs/common/ValueJson.h"
#include "libs/sources/mxf/MxfCardSource.h"
#include "libs/common/ConversionParameterKeys.h"

namespace {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::transcode;
using importtest::media;

// Text that cannot be written is recorded as a failure with the writer's error, and an empty
// string comes back so that the test goes on.
std::string json(const qb::Value& v) {
    std::string error;
    const auto text = qb::valueToJson(v, true, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// Writes the value as text and parses that text again, so the result holds just what the JSON form
// can carry. A failed parse is recorded and gives a default Value.
qb::Value throughJson(const qb::Value& v) {
    std::string error;
    const auto back = qb::valueFromJson(json(v), &error);
    EXPECT_TRUE(back) << error;
    return back.value_or(qb::Value());
}

// Works on its own copy, so the caller's value keeps the key. The argument has to be a dictionary,
// because the pointer is used without a check.
qb::Value without(qb::Value d, const char* key) {
    d.dictionary()->erase(key);
    return d;
}

// A clip of the Sorvane picture mode comes back with the mode's codec metadata in every eye.
qb::Value withSorvaneSet(qb::Value stored) {
    // Both pointers lead into stored, which this function owns as a copy. They stay valid because
    // the loop below changes entries of the metadata list and adds or removes no key beside them.
    const qb::Value* sorvane = stored.find(kSourceIsSorvane);
    const qb::Value* selector = stored.find(kSourceHasNoMatrix);
    qb::Value* metadata = stored.dictionary()->count("metadata") ? &stored.dictionary()->at("metadata") : nullptr;
    // The flag's type is checked before its value is read. A clip without a true flag or without a
    // metadata list is returned as it came, which lets the callers below use this function for
    // clips of all kinds.
    if (!sorvane || sorvane->boolean() == nullptr || !*sorvane->boolean() || !metadata || !metadata->array())
        return stored;
    // A missing selector, or one that is no integer, counts as 0. The same selector goes to the
    // metadata of both eyes.
    for (auto& m : *metadata->array()) qb::SetupSorvaneMetadata(m, std::int32_t(selector ? selector->toInt64().value_or(0) : 0));
    return stored;
}

// Every kind of clip is stored as JSON and read back by both readers with the same fields.
TEST(ProjectForm, RoundTripsThroughJsonAndBothReaders) {
    ASSERT_TRUE(media().made);
    const auto& m = media();
    std::vector<std::unique_ptr<ZQSImportItem>> clips;
    clips.push_back(ZQSImportItem::fromDescriptions(m.movie(m.right)));
    // With two descriptions the right eye's comes first.
    clips.push_back(ZQSImportItem::fromDescriptions(m.movie(m.right), m.movie(m.left)));
    clips.push_back(ZQSImportItem::fromDescriptions(m.still()));
    clips.push_back(ZQSImportItem::fromDescriptions(m.card(m.cardRight), m.card(m.cardLeft)));
    clips.push_back(ZQSImportItem::fromDescriptions(m.movie(m.mov)));
    for (auto& c : clips) {
        ASSERT_TRUE(c);
        SCOPED_TRACE(c->paths()[0]);
        // Flip and the matrix selector get values other than the false and 0 that the readers fall
        // back to, so a field lost on the way shows up in the comparisons.
        c->setInPoint(1);
        c->setOutPoint(3);
        c->setFlip(true);
        c->setSourceHasMatrixDisabled(2);
        c->setThumbnailPath("thumbs/0001.jpg");
        const qb::Value stored = throughJson(c->asDictionary());
        // The path was set with a folder, thumbs/0001.jpg, and the stored form keeps the file name
        // alone.
        EXPECT_EQ(*stored.find("thumbnailpath")->text(), "0001.jpg");
        // No reference movie path was set, so the key is left out instead of being stored empty.
        EXPECT_FALSE(stored.find("referencemoviepath"));

        auto plain = ZQSImportItem::fromDictionary(stored, std::nullopt);
        ASSERT_TRUE(plain);
        // Reading a Sorvane clip adds codec metadata that the stored form did not have, so the
        // expected side gets the same addition. For other clips the helper changes nothing and
        // this is a plain round trip.
        EXPECT_EQ(json(plain->asDictionary()), json(withSorvaneSet(stored)));
        EXPECT_EQ(plain->paths(), c->paths());
        EXPECT_EQ(plain->sourceHasMatrixDisabled(), 2);

        // The movies are handed over right eye first, and an eye without one is skipped. The list
        // is empty for a clip that has no reference movies.
        std::vector<qb::Data> movies;
        for (auto data : {c->rightReferenceMovieData(), c->leftReferenceMovieData()})
            if (data) movies.push_back(*data);
        auto withMovies = ZQSImportItem::fromDictionary(stored, movies, std::nullopt);
        ASSERT_TRUE(withMovies);
        // This reader does not take over the thumbnail path, so the key is removed from the
        // expected side. Comparing whole texts also proves that it is absent from the clip read
        // back.
        EXPECT_EQ(json(withMovies->asDictionary()), json(withSorvaneSet(without(stored, "thumbnailpath"))));
        // Still and card clips come back with their sources and movies.
        if (!movies.empty()) {
            EXPECT_EQ(withMovies->mediaSources().size(), movies.size());
            EXPECT_EQ(withMovies->movies().size(), movies.size());
            EXPECT_TRUE(withMovies->sourcesOK());
            // An eye that had no movie has to come back without one, and two swapped eyes would
            // fail here.
            EXPECT_EQ(withMovies->rightReferenceMovieData(), c->rightReferenceMovieData());
            EXPECT_EQ(withMovies->leftReferenceMovieData(), c->leftReferenceMovieData());
            // Equal bytes do not prove that the movie can be used, so a first frame is fetched
            // from the reopened clip as well.
            auto preview = withMovies->rightPreviewMovie({});
            ASSERT_TRUE(preview);
            EXPECT_FALSE(preview->frameAtTime(0).isNull());
        }
    }
}

// Binary mode keeps line ends as they are on disk, since the text is compared byte for byte. A
// file that cannot be opened gives an empty string, which then fails the comparison.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a clip from setters alone, with no media behind it. The hostile table starts from this
// clip too and expects its numbers (1800 frames, in point 30, out point 1700) in fields that a row
// leaves alone, so a change here affects both the golden file and that table.
std::unique_ptr<ZQSImportItem> goldenClip() {
    auto clip = std::make_unique<ZQSImportItem>();
    ZQSImportItem& c = *clip;
    // The second path has a space and an é written as two UTF-8 bytes, to cover escaping in the
    // stored Path. The dot after \xa9 matters: a hex digit in its place would be read as part of
    // the escape.
    c.setGroup(1, 0, {"/Volumes/CARD/DCIM/100_3D_R/3D_R0001.MP4", "/Volumes/CARD/DCIM/100_3D_L/3D_L0001 caf\xc3\xa9.MP4"});
    // The metadata mixes text, bytes, a date and a list with a negative number, so the golden file
    // fixes how each of these is written.
    c.setMovies({}, {}, std::nullopt,
                {qb::Dictionary{{"REEL", "CARD"}, {"TIMC", "01:00:00:00"}, {kExtraDecodeData, qb::Data{1, 2}},
                                {"NSFileCreationDate", qb::Date{1}}},
                 qb::Dictionary{{"REEL", "CARD"}, {"SNID", qb::Array{42, -2}}}},
                1800, 1920, 1080, 29.97002997002997, false, 1001, 2);
    c.setInPoint(30);
    c.setOutPoint(1700);
    c.setIsZorvi(true, false);
    c.setSourceIsSorvane(true);
    c.setSourceHasMatrixDisabled(2);
    c.setThumbnailPath("3D_R0001.jpg");
    // Index 1 is the second eye. The first stays without a path, which the golden test sees as an
    // empty string in front of the name.
    c.setReferenceMoviePath("3D_L0001.mov", 1);
    return clip;
}

// The stored form shows every change: compare with the file kept beside the tests.
TEST(ProjectForm, MatchesTheGoldenFile) {
    const auto clip = goldenClip();
    const ZQSImportItem& c = *clip;
    const std::string text = json(c.asDictionary()) + "\n";
    // The path is relative, so the test has to run in the folder that holds baselines.
    const std::string golden = readFile("baselines/import_item.json");
    EXPECT_EQ(text, golden);
    // The reader takes back what the writer wrote.
    auto back = ZQSImportItem::fromDictionary(*qb::valueFromJson(golden), std::nullopt);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->paths(), c.paths());
    // Holds although the reader has added the picture mode's metadata to this Sorvane clip.
    EXPECT_TRUE(back->matchesDictionary(*qb::valueFromJson(golden)));
    EXPECT_EQ(back->thumbnailPath(), "3D_R0001.jpg");
    EXPECT_EQ(c.referenceMoviePaths(), (std::vector<std::string>{"", "3D_L0001.mov"}));
}

// One row of the table below: change breaks a copy of the good dictionary, clip tells whether a
// clip must still come back, and check looks at that clip. Where no clip is expected, check is not
// called.
struct Hostile {
    const char* name;
    std::function<void(qb::Dictionary&)> change;
    bool clip;
    std::function<void(const ZQSImportItem&)> check;
};

// Each broken entry costs only itself: a log line, the field at its default, or (when what the
// clip is cannot be known) no clip. Nothing throws, wraps or divides by zero.
TEST(ProjectForm, HostileDictionariesLoadWhatIsReadable) {
    const qb::Value good = goldenClip()->asDictionary();
    // The value is captured by copy because the returned function runs later, from the table.
    // Assigning through the key replaces an entry or adds a missing one.
    auto set = [](const char* key, qb::Value v) { return [key, v](qb::Dictionary& d) { d[key] = v; }; };
    auto erase = [](const char* key) { return [key](qb::Dictionary& d) { d.erase(key); }; };
    auto frames = [](int n) { return [n](const ZQSImportItem& c) { EXPECT_EQ(c.frameCount(), n); }; };
    auto rate = [](double r) { return [r](const ZQSImportItem& c) { EXPECT_EQ(c.frameRate(), r); }; };
    // The in point is settled against the clip's length before the two are compared. With 1800
    // frames, in 500 and out 100 keep the in point and move the out point to 1800. In 4000 lies
    // past the end and becomes 0, after which out 100 is in order and stays.
    auto trim = [](int in, int out) {
        return [in, out](const ZQSImportItem& c) {
            EXPECT_EQ(c.inPoint(), in);
            EXPECT_EQ(c.outPoint(), out);
        };
    };
    auto paths = [](std::vector<std::string> p) { return [p](const ZQSImportItem& c) { EXPECT_EQ(c.paths(), p); }; };
    auto nothing = [](const ZQSImportItem&) {};
    // A missing Path or cliptype is tolerated and reads as no paths or 0, while one that is
    // present but unusable gives no clip. Numbers are not converted or rounded: the text "1800"
    // and the fraction 1.5 both leave the frame count at 0. The raw NUL row passes its length, 15,
    // because a string made from the bare literal would end at the NUL.
    const std::vector<Hostile> table = {
        {"no Path", erase("Path"), true, paths({})},
        {"Path not a list", set("Path", "file:///a.mp4"), false, nothing},
        {"Path plain", set("Path", qb::Array{"/a.mp4"}), false, nothing},
        {"Path relative", set("Path", qb::Array{"file:a.mp4"}), false, nothing},
        {"Path other host", set("Path", qb::Array{"file://host/a.mp4"}), false, nothing},
        {"Path escaped NUL", set("Path", qb::Array{"file:///a%00b.mp4"}), false, nothing},
        {"Path raw NUL", set("Path", qb::Array{std::string("file:///a\0b.mp4", 15)}), false, nothing},
        {"Path a number", set("Path", qb::Array{7}), false, nothing},
        {"Path non-ASCII", set("Path", qb::Array{"file:///caf%C3%A9/%E6%97%A5.mp4"}), true,
         paths({"/caf\xc3\xa9/\xe6\x97\xa5.mp4"})},
        {"cliptype unknown", set("cliptype", 3), false, nothing},
        {"cliptype text", set("cliptype", "1"), false, nothing},
        {"cliptype missing", erase("cliptype"), true, [](const ZQSImportItem& c) { EXPECT_EQ(c.groupType(), 0); }},
        {"filesize negative", set("filesize", -5), true, frames(0)},
        {"filesize past 32 bits", set("filesize", std::int64_t(1) << 40), true, frames(0)},
        {"filesize text", set("filesize", "1800"), true, frames(0)},
        {"filesize fraction", set("filesize", 1.5), true, frames(0)},
        {"width past 32 bits", set("width", std::uint64_t(1) << 63), true,
         [](const ZQSImportItem& c) { EXPECT_EQ(c.width(), 0); }},
        {"rate NaN", set("framerate", std::nan("")), true, rate(0)},
        {"rate 0", set("framerate", 0.0), true, rate(0)},
        {"rate infinite", set("framerate", double(INFINITY)), true, rate(0)},
        {"rate negative", set("framerate", -25), true, rate(0)},
        {"rate text", set("framerate", "25"), true, rate(0)},
        {"in below the clip", set("inpoint", -10), true, trim(0, 1700)},
        {"out past the clip", set("outpoint", 5000), true, trim(30, 1800)},
        {"reversed, in inside", [](qb::Dictionary& d) { d["inpoint"] = 500; d["outpoint"] = 100; }, true, trim(500, 1800)},
        {"reversed, in past", [](qb::Dictionary& d) { d["inpoint"] = 4000; d["outpoint"] = 100; }, true, trim(0, 100)},
        {"flags mistyped", [](qb::Dictionary& d) { d["flipped"] = "yes"; d["interlace"] = qb::Array{}; }, true,
         [](const ZQSImportItem& c) { EXPECT_FALSE(c.flipView()); EXPECT_FALSE(c.interlaceMode()); }},
        {"metadata not a list", set("metadata", "REEL"), true,
         [](const ZQSImportItem& c) { EXPECT_TRUE(c.metadata().empty()); }},
        {"metadata entry not a dictionary", set("metadata", qb::Array{7, qb::Dictionary{{"REEL", "L"}}}), true,
         [](const ZQSImportItem& c) {
             // The number 7 is not dropped but replaced by a dictionary, so the second entry keeps
             // index 1 and stays with its own eye. A failed assertion here leaves this check
             // alone, not the whole test.
             ASSERT_EQ(c.metadata().size(), 2u);
             // A dictionary of its own (with only the picture-mode set of a Sorvane clip).
             ASSERT_TRUE(c.metadata()[0].isDictionary());
             EXPECT_EQ(c.metadata()[0].find("REEL"), nullptr);
             EXPECT_EQ(*c.metadata()[1].find("REEL"), qb::Value("L"));
         }},
        {"thumbnail name leaves the package", set("thumbnailpath", "../../etc/passwd"), true,
         [](const ZQSImportItem& c) { EXPECT_FALSE(c.thumbnailPath()); }},
        {"matrix selector past 32 bits", set(kSourceHasNoMatrix, std::int64_t(1) << 33), true,
         [](const ZQSImportItem& c) { EXPECT_EQ(c.sourceHasMatrixDisabled(), 0); }},
    };
    for (const auto& h : table) {
        SCOPED_TRACE(h.name);
        // Every row starts again from the good dictionary, so the damage of one does not reach the
        // next.
        qb::Value d = good;
        h.change(*d.dictionary());
        // Reader 0 is the plain one and reader 1 the one that takes movies, here with an empty
        // list. A row's expectation has to hold for both.
        for (int reader = 0; reader < 2; ++reader) {
            auto c = reader == 0 ? ZQSImportItem::fromDictionary(d, std::nullopt)
                                 : ZQSImportItem::fromDictionary(d, std::vector<qb::Data>{}, std::nullopt);
            // A mismatch ends the test at this row; the trace names the row and the number tells
            // the reader.
            ASSERT_EQ(bool(c), h.clip) << reader;
            if (c) h.check(*c);
        }
    }
    // A top-level value that is no dictionary gives no clip, whether it is a list or a default
    // Value.
    EXPECT_FALSE(ZQSImportItem::fromDictionary(qb::Value(qb::Array{}), std::nullopt));
    EXPECT_FALSE(ZQSImportItem::fromDictionary(qb::Value(), std::vector<qb::Data>{}, std::nullopt));
}

// Stored movies that are cut or of another kind give the eye no source; the clip still loads.
// A card moved since its movie was stored reads as damaged.
TEST(ProjectForm, StoredMoviesOfStillsAndCards) {
    ASSERT_TRUE(media().made);
    const auto& m = media();
    auto stills = ZQSImportItem::fromDescriptions(m.still());
    const qb::Value storedStills = stills->asDictionary();
    const qb::Data stillMovie = *stills->rightReferenceMovieData();

    // The card is copied because this test renames its folder at the end, and the shared fixture
    // has to stay where it is.
    qb::test::TempDir dir("import_card");
    fs::copy(m.cardRoot, dir.path / "P2", fs::copy_options::recursive);
    const fs::path clips = dir.path / "P2" / "CONTENTS" / "CLIP";
    auto card = ZQSImportItem::fromDescriptions(m.card(clips / "0001R0.XML"), m.card(clips / "0002L0.XML"));
    const qb::Value storedCard = card->asDictionary();
    // Right eye first, the order in which the reader takes them.
    const std::vector<qb::Data> cardMovies = {*card->rightReferenceMovieData(), *card->leftReferenceMovieData()};

    // Nothing, 8 bytes, half, and all but the last byte: a single missing byte is enough to refuse
    // the movie.
    for (std::size_t cut : {std::size_t(0), std::size_t(8), stillMovie.size() / 2, stillMovie.size() - 1}) {
        auto c = ZQSImportItem::fromDictionary(storedStills, {qb::Data(stillMovie.begin(), stillMovie.begin() + std::ptrdiff_t(cut))},
                                               std::nullopt);
        ASSERT_TRUE(c) << cut;
        EXPECT_TRUE(c->mediaSources().empty()) << cut;
        EXPECT_FALSE(c->sourcesOK());
    }
    // A card's movie given to a still sequence, and a still movie given to a card.
    EXPECT_TRUE(ZQSImportItem::fromDictionary(storedStills, {cardMovies[0]}, std::nullopt)->mediaSources().empty());
    EXPECT_TRUE(ZQSImportItem::fromDictionary(storedCard, {stillMovie, stillMovie}, std::nullopt)->mediaSources().empty());

    // Read while the card is still in its place. The moved case below uses the same dictionary and
    // movies, so the renamed folder is the one difference between them.
    auto reopened = ZQSImportItem::fromDictionary(storedCard, cardMovies, std::nullopt);
    ASSERT_EQ(reopened->mediaSources().size(), 2u);
    EXPECT_TRUE(reopened->sourcesOK());
    // As made: the left clip's source first, holding the left clip's movie.
    const auto* first = dynamic_cast<const qb::sources::MxfCardSource*>(reopened->mediaSources()[0].get());
    ASSERT_TRUE(first && first->movie());
    // The movies were passed right eye first, yet the left clip's file is found in the first
    // source, so the reader puts the sources into their own order.
    EXPECT_NE(first->movie()->files[0].string().find("0002L0"), std::string::npos);

    // The stored movies still name files under the old folder, which is gone after this. The clip
    // is expected to load all the same, with its sources reported as not OK.
    fs::rename(dir.path / "P2", dir.path / "P2 moved");
    auto moved = ZQSImportItem::fromDictionary(storedCard, cardMovies, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->sourcesOK());
}

}  // namespace
