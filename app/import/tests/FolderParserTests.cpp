// The card-folder parsers over cards made at test time: camera movies copied under the maker's
// names and dated with utimensat, camera still runs, and Panasonic and Canon MXF card folders.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/import/ZVQSFolderParser.h"
#include "app/import/tests/ImportFixtures.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/sources/testing/StillFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/ZV_FileStatus.h"

namespace {

namespace fs = std::filesystem;
using namespace qb::transcode;
using qb::ZorviMP4Parser;
using qb::ZorviVantJPGParser;

// A day ago, so that the modification times set below are the files' creation times.
const std::time_t t0 = std::time(nullptr) - 86400;

// Sets access and modification time alike, in whole seconds, so files given the same number carry
// exactly equal times, as the two eyes of a pair do below. The ASSERT returns from this helper
// alone: after a failure the calling test is marked failed but runs on.
void dateFile(const fs::path& path, std::time_t seconds) {
    const timespec times[2] = {{t0 + seconds, 0}, {t0 + seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The path need not exist: tests below also turn missing files into URLs to see them passed over.
std::string url(const fs::path& p) { return qb::ZV_FileStatus::fileURLOfPath(p.string()).value(); }

// Key → file name of the clip's first file.
std::map<std::string, std::string> namesOf(const qb::Value& clips) {
    // Null and an empty dictionary both come out as an empty map, so a test that must tell them
    // apart checks the Value itself.
    std::map<std::string, std::string> out;
    if (!clips.dictionary()) return out;
    for (const auto& [key, clip] : *clips.dictionary()) {
        const qb::Value* paths = clip.find(kSourceFilePath);
        // Keeping just the file name leaves the temporary folder out of the expected values. A
        // clip without a path list, or with an empty one, shows up as "?" and fails the comparison
        // instead of crashing the test. The first entry must be text, since its pointer is
        // followed unchecked.
        out[key] = paths && paths->array() && !paths->array()->empty()
                       ? fs::path(*paths->array()->front().text()).filename().string()
                       : "?";
    }
    return out;
}

using Names = std::map<std::string, std::string>;

// The movie is made once for the whole suite. Each test gets its own empty folder and fills it
// with copies through shoot, so the results depend on paths and dates, the movie content being the
// same in each copy.
class FolderParserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        templateDir = new qb::test::TempDir("parser_template");
        cameratest::CameraMovie m;
        m.frames = 6;
        m.audio = false;
        m.timecode = "";
        m.container = "mp4";
        ASSERT_TRUE(cameratest::makeCameraMovie((templateDir->path / "camera.mp4").string(), m));
    }
    // gtest calls this after the suite's last test, when no fixture object needs the template any
    // more.
    static void TearDownTestSuite() {
        delete templateDir;
        templateDir = nullptr;
    }

    // A copy of the camera movie at `relative`, created `seconds` after t0.
    fs::path shoot(const std::string& relative, std::time_t seconds) {
        const fs::path path = dir.path / relative;
        fs::create_directories(path.parent_path());
        // copy_file throws when the target exists unless told to overwrite. The date is set after
        // the copy, because writing the file stamps it with the current time.
        fs::copy_file(templateDir->path / "camera.mp4", path, fs::copy_options::overwrite_existing);
        dateFile(path, seconds);
        return path;
    }

    // Static because gtest builds a new fixture object for each test; dir below is a plain member
    // and so starts fresh with each of them.
    static inline qb::test::TempDir* templateDir = nullptr;
    qb::test::TempDir dir{"parser"};
    const ZorviMP4Parser movies;
    const ZorviVantJPGParser stills;
};

// The walk answers kPairs although one of the clips has no partner; that clip shares the right
// dictionary with the right eyes of the pairs.
TEST_F(FolderParserTest, ACardWalkPairsTheRigsSeriesAndKeepsSinglesAndLooseFiles) {
    shoot("CARD/DCIM/100_3D_R/3D_R0001.MP4", 0);
    shoot("CARD/DCIM/100_3D_R/3D_R0002.MP4", 600);
    shoot("CARD/DCIM/100_3D_L/3D_L0001.MP4", 0);
    shoot("CARD/DCIM/100_3D_L/3D_L0002.MP4", 600);
    // Shot last, at 3000, yet it gets key 0000: the folder decides first, and in byte order the Z
    // of 100ZORVI (0x5A) sorts before the underscore of 100_3D_R (0x5F).
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 3000);
    shoot("CARD/DCIM/MISC/MOV_0001.MP4", 0);  // not a camera folder: not imported
    // Unreadable, short and non-UTF-8 names are passed over.
    std::ofstream(dir.path / "CARD/DCIM/100_3D_R/3D_R0003.MP4") << "not a movie";
    // The hex escape ends at the dot, which is no hex digit, so the name is the two bytes FF FE
    // plus the extension. This needs a file system that takes such bytes in a name, as the usual
    // Linux ones do.
    std::ofstream(dir.path / "CARD/DCIM/100_3D_L/\xff\xfe.MP4") << "not a movie";
    std::ofstream(dir.path / "CARD/DCIM/100_3D_L/3D_L.MP4") << "not a movie";

    qb::Value left, right;
    ASSERT_EQ(movies.processTreeAtPath(dir.path / "CARD", &left, &right), qb::parse::kPairs);
    // Right clips by folder, then creation; a pair's left clip under its right clip's key.
    EXPECT_EQ(namesOf(right), (Names{{"0000", "ZORV0001.MP4"}, {"0001", "3D_R0001.MP4"}, {"0002", "3D_R0002.MP4"}}));
    // Key 0000 is absent here, not empty: left keys follow the right ones, so a gap marks a clip
    // with one eye.
    EXPECT_EQ(namesOf(left), (Names{{"0001", "3D_L0001.MP4"}, {"0002", "3D_L0002.MP4"}}));
    // The reel is the folder above the camera folders; descriptions come back as described.
    const qb::Value* meta = right.find("0001")->find(kClipMetadata);
    ASSERT_TRUE(meta && meta->find("REEL"));
    EXPECT_EQ(*meta->find("REEL"), qb::Value("DCIM"));
    EXPECT_EQ(right.find("0001")->find(kFileMatchDescription), nullptr);
}

TEST_F(FolderParserTest, LooseFilesFollowTheirCreationDatesNotTheirNames) {
    shoot("loose/CLIP0001.MP4", 500);
    shoot("loose/CLIP0002.MP4", 100);
    shoot("loose/CLIP0003.MOV", 300);  // ".mov" is taken from a list of files only
    // left starts as text so that the check after the walk proves a singles result leaves that
    // slot alone, rather than setting it to null.
    qb::Value left = "untouched", right;
    ASSERT_EQ(movies.processTreeAtPath(dir.path / "loose", &left, &right), qb::parse::kSingles);
    // Time 100 comes before 500, so CLIP0002 takes key 0000 against the order of the names.
    EXPECT_EQ(namesOf(right), (Names{{"0000", "CLIP0002.MP4"}, {"0001", "CLIP0001.MP4"}}));
    EXPECT_EQ(left, qb::Value("untouched"));
    const qb::Value* meta = right.find("0000")->find(kClipMetadata);
    EXPECT_EQ(*meta->find("REEL"), qb::Value("loose"));

    std::optional<std::set<std::size_t>> handled;
    // Entries 1 and 3, a text that is no URL and a missing file, are skipped without failing the
    // call.
    const std::vector<std::string> urls{url(dir.path / "loose/CLIP0001.MP4"), "not a url",
                                        url(dir.path / "loose/CLIP0003.MOV"), url(dir.path / "loose/none.MP4")};
    right = {};
    ASSERT_EQ(movies.processURLs(urls, &left, &right, std::string("Reel 9"), nullptr, &handled), qb::parse::kSingles);
    EXPECT_EQ(namesOf(right), (Names{{"0000", "CLIP0003.MOV"}, {"0001", "CLIP0001.MP4"}}));
    // The set holds positions in the URL list, not clip keys: the .MOV is entry 2 but, shot at 300
    // against 500, has key 0000.
    EXPECT_EQ(handled, (std::set<std::size_t>{0, 2}));
    // A reel name handed in replaces the folder name, which was "loose" in the walk above.
    EXPECT_EQ(*right.find("0000")->find(kClipMetadata)->find("REEL"), qb::Value("Reel 9"));
}

// Both folder pairs hold the same file names, 3D_R0001 and 3D_L0001, so a partner looked up
// without the folder number could come from the wrong pair. The checks therefore compare full
// paths, not the bare names from namesOf.
TEST_F(FolderParserTest, DroppedFilesOfOneEyeFindTheOtherOnTheirCard) {
    const fs::path r1 = shoot("CARD/DCIM/100_3D_R/3D_R0001.MP4", 0);
    shoot("CARD/DCIM/100_3D_L/3D_L0001.MP4", 0);
    shoot("CARD/DCIM/101_3D_R/3D_R0001.MP4", 900);
    const fs::path l2 = shoot("CARD/DCIM/101_3D_L/3D_L0001.MP4", 900);
    // A right file dropped alone takes its partner from the card.
    qb::Value left, right;
    ASSERT_EQ(movies.processURLs({url(r1)}, &left, &right, std::nullopt), qb::parse::kPairs);
    EXPECT_EQ(right.find("0000")->find(kSourceFilePath)->array()->front(), qb::Value(r1.string()));
    EXPECT_EQ(left.find("0000")->find(kSourceFilePath)->array()->front(),
              qb::Value((dir.path / "CARD/DCIM/100_3D_L/3D_L0001.MP4").string()));
    // So does a left file, its partner going into the right dictionary.
    left = right = {};
    ASSERT_EQ(movies.processURLs({url(l2)}, &left, &right, std::nullopt), qb::parse::kPairs);
    EXPECT_EQ(right.find("0000")->find(kSourceFilePath)->array()->front(),
              qb::Value((dir.path / "CARD/DCIM/101_3D_R/3D_R0001.MP4").string()));
    EXPECT_EQ(left.find("0000")->find(kSourceFilePath)->array()->front(), qb::Value(l2.string()));
}

// XDG_DESKTOP_DIR is pointed at a temporary folder that holds one pair inside a card and another
// lying loose. Both files have a partner within reach, so the differing answers come from where
// they lie.
TEST_F(FolderParserTest, OnTheDesktopACardIsSearchedButLooseFilesAreNot) {
    const fs::path desktop = dir.path / "Desktop";
    fs::create_directories(desktop);
    const char* before = std::getenv("XDG_DESKTOP_DIR");
    // The pointer from getenv may go stale once setenv runs, so the text is copied first. Later,
    // before merely tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    const fs::path onCard = shoot("Desktop/CARD/100_3D_R/3D_R0001.MP4", 0);
    shoot("Desktop/CARD/100_3D_L/3D_L0001.MP4", 0);
    const fs::path loose = shoot("Desktop/3D_R0002.MP4", 0);
    shoot("Desktop/3D_L0002.MP4", 0);

    qb::Value left, right;
    // EXPECT and not ASSERT from here on: a failed ASSERT would leave the test before the variable
    // is restored, and later tests would see a desktop folder that is gone.
    EXPECT_EQ(movies.processURLs({url(onCard)}, &left, &right, std::nullopt), qb::parse::kPairs);
    EXPECT_EQ(namesOf(left), (Names{{"0000", "3D_L0001.MP4"}}));
    // Cleared because the first call filled it; otherwise the null check below would see the old
    // partner.
    left = {};
    // 3D_L0002.MP4 lies right beside this file, yet the answer is a single clip.
    EXPECT_EQ(movies.processURLs({url(loose)}, &left, &right, std::nullopt), qb::parse::kSingles);
    EXPECT_TRUE(left.isNull());

    // A variable that was unset is removed again, not set to an empty text, which getenv would
    // report as present.
    if (before) setenv("XDG_DESKTOP_DIR", saved.c_str(), 1);
    else unsetenv("XDG_DESKTOP_DIR");
}

TEST_F(FolderParserTest, WhatTheParsersAnswerWhenThereIsLittleOrNothing) {
    fs::create_directories(dir.path / "empty");
    const fs::path l = shoot("pair/3D_L0001.MP4", 0);
    qb::Value left, right;
    struct Case {
        const char* what;
        int answer, expected;
    };
    // The calls run while this table is built, in order, all sharing left and right; the loop
    // below merely compares. With nothing found, a movie walk answers kSingles but a still walk
    // kNothing, so kSingles alone does not prove that there is a clip.
    const Case cases[] = {
        {"movie walk, no movie", movies.processTreeAtPath(dir.path / "empty", &left, &right), qb::parse::kSingles},
        {"movie walk, no folder", movies.processTreeAtPath(dir.path / "none", &left, &right), qb::parse::kSingles},
        {"movie walk, no right slot", movies.processTreeAtPath(dir.path / "pair", &left, nullptr), qb::parse::kSingles},
        {"still walk, no stills", stills.processTreeAtPath(dir.path / "empty", &left, &right), qb::parse::kNothing},
        {"still walk, no folder", stills.processTreeAtPath(dir.path / "none", &left, &right), qb::parse::kNothing},
        {"movie URLs, nothing readable", movies.processURLs({url(dir.path / "none.MP4")}, &left, &right, {}),
         qb::parse::kNothing},
        {"movie URLs, no right slot", movies.processURLs({url(l)}, &left, nullptr, {}), qb::parse::kNothing},
        {"movie URLs, a left file but no left slot", movies.processURLs({url(l)}, nullptr, &right, {}),
         qb::parse::kNothing},
        {"still URLs, no right slot", stills.processURLs({}, &left, nullptr, {}), qb::parse::kNothing},
        {"base class", qb::ZVQSFolderParser().processURLs({url(l)}, &left, &right, {}), qb::parse::kNothing},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
    // Still null after all the rows: the walks that answered kSingles left nothing in either slot.
    EXPECT_TRUE(left.isNull());
    EXPECT_TRUE(right.isNull());
    EXPECT_FALSE(qb::ZVQSFolderParser().filePathNotInList("/a/b.MP4", {}));
    // A left file alone is a single clip.
    EXPECT_EQ(movies.processURLs({url(l)}, &left, &right, {}), qb::parse::kSingles);
    // The single clip goes into the right dictionary even though its file name is that of a left
    // eye.
    EXPECT_EQ(namesOf(right), (Names{{"0000", "3D_L0001.MP4"}}));
}

TEST_F(FolderParserTest, StillRunsAreOneClipEachAndSortByCreation) {
    const fs::path folder = dir.path / "CARD/DCIM/100ZORVI";
    ASSERT_TRUE(stilltest::makeStills(folder, "ZVAA", 4));
    ASSERT_TRUE(stilltest::makeStills(folder, "ZVAB", 3));
    // The second run was shot first.
    for (int i = 1; i <= 4; ++i) dateFile(folder / ("ZVAA000" + std::to_string(i) + ".JPG"), 1000 + i);
    // ZVAB gets seconds 1 to 3 and ZVAA 1001 to 1004, so the order by creation is the reverse of
    // the order by name.
    for (int i = 1; i <= 3; ++i) dateFile(folder / ("ZVAB000" + std::to_string(i) + ".JPG"), i);
    ASSERT_TRUE(stilltest::makeStills(dir.path / "CARD/DCIM/MISC", "ZVAC", 2));  // not a camera folder

    qb::Value left, right;
    ASSERT_EQ(stills.processTreeAtPath(dir.path / "CARD", &left, &right), qb::parse::kSingles);
    EXPECT_EQ(namesOf(right), (Names{{"0000", "ZVAB0001.JPG"}, {"0001", "ZVAA0001.JPG"}}));
    // For the same CARD/DCIM layout the movie walk gives DCIM as the reel; the still walk takes
    // the folder one level higher.
    EXPECT_EQ(*right.find("0000")->find(kClipMetadata)->find("REEL"), qb::Value("CARD"));

    // Four stills of one run dropped, then one of the older run: a clip each, by creation, and
    // the index of each still that described one.
    std::vector<std::string> urls;
    for (int i = 1; i <= 4; ++i) urls.push_back(url(folder / ("ZVAA000" + std::to_string(i) + ".JPG")));
    // The second still of its run, yet the clip expected below starts at ZVAB0001: a dropped still
    // leads back to the first of its run, even when that one was not dropped.
    urls.push_back(url(folder / "ZVAB0002.JPG"));
    std::optional<std::set<std::size_t>> handled;
    right = {};
    ASSERT_EQ(stills.processURLs(urls, &left, &right, std::nullopt, nullptr, &handled), qb::parse::kSingles);
    EXPECT_EQ(namesOf(right), (Names{{"0000", "ZVAB0001.JPG"}, {"0001", "ZVAA0001.JPG"}}));
    // Entry 0 described the ZVAA run, entries 1 to 3 fell within it and are not listed, and entry
    // 4 described ZVAB.
    EXPECT_EQ(handled, (std::set<std::size_t>{0, 4}));
}

TEST_F(FolderParserTest, TheStillSequenceRootAndTheMovieFolderCheck) {
    // A camera folder such as 100ZORVI is stepped over and its parent is the root; PHOTOS in the
    // next line is no camera folder, so it is the root itself.
    EXPECT_EQ(ZorviVantJPGParser::folderRootPath("/a/CARD/100ZORVI/ZVAA0001.JPG"), fs::path("/a/CARD"));
    EXPECT_EQ(ZorviVantJPGParser::folderRootPath("/a/CARD/PHOTOS/ZVAA0001.JPG"), fs::path("/a/CARD/PHOTOS"));
    // Stepping over the camera folder would leave just "/", so here the camera folder stays the
    // root.
    EXPECT_EQ(ZorviVantJPGParser::folderRootPath("/100ZORVI/ZVAA0001.JPG"), fs::path("/100ZORVI"));

    shoot("flat/CLIP0001.MP4", 0);
    shoot("card/100ZORVI/ZORV0001.MP4", 0);
    shoot("deep/DCIM/100ZORVI/ZORV0001.MP4", 0);
    fs::create_directories(dir.path / "fake.mp4");  // a folder named like a movie counts for nothing
    fs::create_directories(dir.path / "folderonly/fake.mp4");
    struct Case {
        fs::path path;
        bool found;
    };
    // Among file names, 3D_L or 3D_R with four digits is refused in either case of the extension,
    // while 3D_L001 with three digits passes as an ordinary movie. Among folders, a movie counts
    // directly inside (flat) or in a camera folder one level down (card), but not two levels down
    // (deep).
    const Case cases[] = {
        {"/x/3D_L0001.MP4", false}, {"/x/3D_R0001.mp4", false}, {"/x/CLIP0001.MP4", true},
        {"/x/3D_L001.MP4", true},   {dir.path / "flat", true},  {dir.path / "card", true},
        {dir.path / "deep", false}, {dir.path / "folderonly", false}, {dir.path / "none", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZorviMP4Parser::checkDirectory(c.path).has_value(), c.found) << c.path;
}

TEST_F(FolderParserTest, TwentySixDroppedFilesShowTheProgressSheet) {
    // Reports into a vector the test owns, because the sheet itself is handed over in a unique_ptr
    // and cannot be looked at afterwards.
    struct Counting : qb::FileSearchProgress {
        std::vector<std::string>* names;
        explicit Counting(std::vector<std::string>* n) : names(n) {}
        void updateFileProgress(const std::string& name) override { names->push_back(name); }
    };
    int made = 0;
    double maximum = 0;
    std::vector<std::string> names;
    // The maker holds references to made, maximum and names on this test's stack, so it must be
    // replaced before the test returns.
    ZorviMP4Parser::setProgressSheetMaker([&](double, double max) {
        ++made;
        maximum = max;
        return std::make_unique<Counting>(&names);
    });
    for (const std::size_t count : {std::size_t(25), std::size_t(26)}) {
        // The bad entry counts towards the list's size but reports no name: 26 entries give 25
        // updates, F1 to F25, though none of those files exists.
        std::vector<std::string> urls{"not a url"};
        for (std::size_t i = 1; i < count; ++i) urls.push_back(url(dir.path / ("F" + std::to_string(i) + ".MP4")));
        qb::Value left, right;
        made = 0;
        names.clear();
        movies.processURLs(urls, &left, &right, std::nullopt);
        EXPECT_EQ(made, count >= 26 ? 1 : 0) << count;
        EXPECT_EQ(names.size(), count >= 26 ? count - 1 : 0) << count;
    }
    // Set in the pass with 26 entries, the one that made a sheet. It is the full length of the
    // list, bad entry included.
    EXPECT_EQ(maximum, 26);
    EXPECT_EQ(names.front(), "F1.MP4");
    // The UI kit's sheet takes the same calls.
    ZorviMP4Parser::setProgressSheetMaker(qb::filesReadSheetMaker());
    std::vector<std::string> urls(26, url(dir.path / "F.MP4"));
    qb::Value left, right;
    EXPECT_EQ(movies.processURLs(urls, &left, &right, std::nullopt), qb::parse::kNothing);
    // The maker is set on the class, not on one parser, and would otherwise stay in place for
    // later tests.
    ZorviMP4Parser::setProgressSheetMaker(nullptr);
}

// --- MXF cards

// A Panasonic clip with the given UMID (64 hex digits as the card writes it).
void p2ClipWithUmid(const fs::path& contents, const std::string& name, const std::string& umid) {
    ASSERT_TRUE(importtest::Media::p2Clip(contents, name));
    const fs::path xml = contents / "CLIP" / (name + ".XML");
    std::ifstream in(xml);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string open = "<GlobalClipID>", close = "</GlobalClipID>";
    // Relies on p2Clip writing this element; the results of find are not tested. The range from a
    // to b is the old UMID, and replace takes a new one of another length, which the short clip
    // below needs.
    const std::size_t a = text.find(open) + open.size(), b = text.find(close);
    text.replace(a, b - a, umid);
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // helper returns. The old text was read in full before this truncates it.
    std::ofstream(xml, std::ios::trunc) << text;
}

TEST(MXFCardParserTest, APanasonicStereoPairIsFoundAcrossTheTwoCards) {
    qb::test::TempDir dir("p2cards");
    // Digits 32 to 63 of both UMIDs, counted from 0. This shared half joins the two eyes and
    // becomes their key, while digit 31 tells them apart.
    const std::string material = "AB12CD34EF56789001234567890ABCDE";
    const fs::path cards = dir.path / "SHOOT" / "CARDS";
    // Right eye (instance 0) on card A, left eye (instance 1) on card B; grouping 8 from the 1 at 24.
    p2ClipWithUmid(cards / "P2A" / "CONTENTS", "0001R0", "06048EFA4E31246E64DC5487FA000000" + material);
    p2ClipWithUmid(cards / "P2B" / "CONTENTS", "0001L0", "06048EFA4E31246E64DC5487FA000001" + material);
    // A mono clip (no 1 at 24) and one whose UMID is too short to carry a material number.
    p2ClipWithUmid(cards / "P2A" / "CONTENTS", "0002M0", "060A2B340101010501010D4303000000FFFF0000111122223333444455556666");
    // 26 digits, so it ends before the material half would begin at 32; the clip appears in
    // neither dictionary.
    p2ClipWithUmid(cards / "P2A" / "CONTENTS", "0003S0", "06048EFA4E31246E64DC5487FA");

    qb::Value left, right;
    // Started in the CLIP folder of card A, the walk also finds the clip on card B. The folder
    // common to both is CARDS, three levels above the start, and its name becomes the reel.
    ASSERT_EQ(qb::PanasonicMXFParser().processTreeAtPath(cards / "P2A" / "CONTENTS" / "CLIP", &left, &right),
              qb::parse::kPairs);
    ASSERT_TRUE(right.dictionary() && left.dictionary());
    EXPECT_EQ(namesOf(right), (Names{{material, "0001R0.XML"}}));
    // The mono clip lands in left, so here left can hold a key that right lacks, the reverse of
    // the camera movie walk.
    EXPECT_EQ(namesOf(left), (Names{{material, "0001L0.XML"}, {"FFFF0000111122223333444455556666", "0002M0.XML"}}));
    EXPECT_EQ(*right.find(material)->find(kClipMetadata)->find("REEL"), qb::Value("CARDS"));

    qb::Value untouched = "as it was";
    // Started at the card folder instead of its CLIP folder, the parser answers kSingles and
    // leaves left alone.
    EXPECT_EQ(qb::PanasonicMXFParser().processTreeAtPath(cards / "P2A", &untouched, &right), qb::parse::kSingles);
    EXPECT_EQ(qb::PanasonicMXFParser().processTreeAtPath(cards, nullptr, &right), qb::parse::kSingles);
    EXPECT_EQ(untouched, qb::Value("as it was"));
    // 31 characters are too few for a key; from 33, the key is what follows the first 32.
    EXPECT_EQ(qb::umidMaterialKey(std::string(31, '0')), std::nullopt);
    EXPECT_EQ(qb::umidMaterialKey(std::string(32, '0') + "X"), "X");
}

TEST(MXFCardParserTest, CanonClipsAreKeyedByTheirFolderNameWithoutAUMID) {
    qb::test::TempDir dir("canoncard");
    const fs::path clips = dir.path / "SHOOT" / "REEL_C" / "CONTENTS" / "CLIPS001";
    const fs::path clip = clips / "AA0001";
    fs::create_directories(clip);
    ASSERT_TRUE(qb::test::ffmpeg(qb::test::mpeg2Op1aArguments(3, 1, "10:20:30:00"), clip / "AA000101.MXF"));
    // This XML carries no UMID, so the one checked below has to be made up by the parser.
    std::ofstream(clip / "AA0001.XML") << "<?xml version=\"1.0\"?>\n<VideoClipInfo><VideoClip><Device><Manufacturer>"
                                          "MakerY</Manufacturer><ModelName>XF-1</ModelName></Device></VideoClip>"
                                          "</VideoClipInfo>\n";
    fs::create_directories(clips / "AB0002");  // a folder without its clip file is passed over
    std::ofstream(clips / "loose.XML") << "<x/>";

    qb::Value left = "untouched", right;
    // The answer is kPairs although there is no left clip and left stays as it was, so a caller
    // must not expect a left dictionary from it.
    ASSERT_EQ(qb::CanonMXFParser().processTreeAtPath(clips, &left, &right), qb::parse::kPairs);
    EXPECT_EQ(namesOf(right), (Names{{"AA0001", "AA0001.XML"}}));
    // 32 zeros and then the folder name: cutting off the first 32 characters, as umidMaterialKey
    // does, gives back AA0001, the clip's key.
    EXPECT_EQ(*right.find("AA0001")->find(kClipUMID), qb::Value(std::string(32, '0') + "AA0001"));
    EXPECT_EQ(*right.find("AA0001")->find(kClipRootName), qb::Value("AA0001"));
    EXPECT_EQ(*right.find("AA0001")->find(kClipMetadata)->find("REEL"), qb::Value("REEL_C"));
    EXPECT_EQ(left, qb::Value("untouched"));
    EXPECT_EQ(qb::CanonMXFParser().processTreeAtPath(clips, &left, nullptr), qb::parse::kSingles);
    right = {};
    EXPECT_EQ(qb::CanonMXFParser().processTreeAtPath(dir.path / "none", &left, &right), qb::parse::kPairs);
    // A missing folder still gives kPairs and an empty dictionary. Compared as a Value, because
    // namesOf would not tell this from null.
    EXPECT_EQ(right, qb::Value(qb::Dictionary{}));
}

}  // namespace
