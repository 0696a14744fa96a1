// Clip finding of the camera plug-in over cards made at test time: camera movies copied under
// the maker's file names, dated with utimensat, walked, grouped into series and paired by eye.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "libs/sources/testing/CameraFixtures.h"
#include "libs/sources/testing/StillFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBPluginLoader.h"
#include "plugins/testing/PluginUnderTest.h"

namespace {

using namespace qb::transcode;
namespace fs = std::filesystem;

ConversionPluginClass& plugin() { return qbtest::loadedPlugin("QB_ZORVI_MOV_Transcode"); }

// A day ago, so that the modification time set below is the file's creation time.
const std::time_t t0 = std::time(nullptr) - 86400;

// googletest builds a new fixture object for each test, so `dir` and `pipe` start fresh, while the
// encoded movie is made once for the suite and only copied. Clips made by `shoot` therefore have
// the same contents and differ only in name, folder and time, which leaves those as the things a
// test can vary.
class SeriesMatchingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        templateDir = new qbtest::ScratchDir;
        ASSERT_TRUE(cameratest::makeCameraMovie(templateDir->file("camera.mp4"), {.frames = 6, .audio = false, .timecode = "", .container = "mp4"}));
    }
    static void TearDownTestSuite() {
        delete templateDir;
        templateDir = nullptr;
    }

    // A copy of the camera movie at `relative`, created `seconds` after t0.
    fs::path shoot(const std::string& relative, std::time_t seconds) {
        const fs::path path = fs::path(dir.file(relative));
        // `copy_file` does not create missing folders, so nested card paths such as CARD/100_3D_R
        // need this first.
        fs::create_directories(path.parent_path());
        fs::copy_file(templateDir->file("camera.mp4"), path, fs::copy_options::overwrite_existing);
        // Entry 0 is the access time and entry 1 the modification time. They are set after the
        // copy because writing the file would stamp it with the current time and lose the offset
        // from `t0`.
        const timespec times[2] = {{t0 + seconds, 0}, {t0 + seconds, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // Gives the bare name of the clip's first source file, or an empty string when the key, the
    // path entry or the first path is missing. Tests use the empty result to mean that no clip
    // stands under that key. The folder is dropped, so equal names in different folders look the
    // same here.
    static std::string fileOf(const qb::Value& clips, const std::string& key) {
        const qb::Value* clip = clips.find(key);
        const qb::Value* paths = clip ? clip->find(kSourceFilePath) : nullptr;
        return paths && paths->array() && !paths->array()->empty() ? fs::path(*paths->array()->front().text()).filename().string() : "";
    }

    // Returns -1 alike for a missing clip, a missing entry and a value that does not convert to an
    // integer, so no test should expect -1 as a real value.
    static std::int64_t intOf(const qb::Value& clips, const std::string& key, const char* entry) {
        const qb::Value* clip = clips.find(key);
        const qb::Value* v = clip ? clip->find(entry) : nullptr;
        return v ? v->toInt64().value_or(-1) : -1;
    }

    // Shared by the tests of the suite and only read by them; it is valid between `SetUpTestSuite`
    // and `TearDownTestSuite`.
    static inline qbtest::ScratchDir* templateDir = nullptr;
    qbtest::ScratchDir dir;
    // Declared after `dir`, so it is destroyed first, while the scratch folder object still
    // exists.
    std::unique_ptr<QBConversionPipe> pipe = plugin().fileFilter();
};

TEST_F(SeriesMatchingTest, ACardPairsEachRightFileWithItsLeftPartnerUnderOneKey) {
    shoot("CARD/ZORV0100.MP4", 50);
    shoot("CARD/100_3D_R/3D_R0001.MP4", 0);
    shoot("CARD/100_3D_R/3D_R0002.MP4", 600);
    // The right camera's gaps are 600 and 4400 s. The left camera's are 601 - 1 = 600 and 5004 -
    // 601 = 4403 s, so the first two takes pair although the left clock runs 1 s ahead, and the
    // third does not.
    shoot("CARD/100_3D_R/3D_R0003.MP4", 5000);
    shoot("CARD/100_3D_L/3D_L0001.MP4", 1);
    shoot("CARD/100_3D_L/3D_L0002.MP4", 601);
    // Its gap from the file before is 3 s longer than the right camera's: not the same take.
    shoot("CARD/100_3D_L/3D_L0003.MP4", 5004);
    shoot("CARD/misc/3D_R0009.MP4", 100000);  // not a camera folder
    qb::Value left, right;
    ASSERT_TRUE(pipe->processTreeAtPath(dir.file("CARD"), &left, &right, nullptr));

    ASSERT_TRUE(right.dictionary());
    std::vector<std::string> rights;
    for (const auto& [key, clip] : *right.dictionary()) rights.push_back(fileOf(right, key));
    // Of the eight files, two left partners go to the other output and the one in misc is dropped,
    // which leaves five. The unpaired left file is listed here as a clip of its own. ZORV0100
    // comes first although it was shot 50 s after 3D_R0001, so the order is not by time across the
    // card.
    EXPECT_EQ(rights, (std::vector<std::string>{"ZORV0100.MP4", "3D_R0001.MP4", "3D_R0002.MP4", "3D_R0003.MP4",
                                                "3D_L0003.MP4"}));
    ASSERT_TRUE(left.dictionary());
    EXPECT_EQ(left.dictionary()->size(), 2u);
    EXPECT_EQ(fileOf(left, "0001"), "3D_L0001.MP4");
    EXPECT_EQ(fileOf(left, "0002"), "3D_L0002.MP4");
    for (const char* key : {"0001", "0002"}) {
        EXPECT_EQ(intOf(right, key, kFileMatchLevel), 1) << key;
        EXPECT_EQ(intOf(left, key, kFileMatchLevel), 1) << key;
        EXPECT_EQ(right.find(key)->find(kFileMatchDescription), nullptr);
    }
    EXPECT_EQ(intOf(right, "0001", kFileSeriesNumber), intOf(right, "0002", kFileSeriesNumber));
    EXPECT_EQ(intOf(right, "0001", kFileTimeGap), 0);
    // The gap is counted from the file before in the series: 600 - 0 for the second take, and 0
    // for the first, which has none before it.
    EXPECT_EQ(intOf(right, "0002", kFileTimeGap), 600);
    EXPECT_EQ(intOf(right, "0000", kFileMatchLevel), -1);
}

TEST_F(SeriesMatchingTest, DroppedRightFilesFindTheirLeftPartnersOnTheCard) {
    const fs::path r1 = shoot("CARD/DCIM/100_3D_R/3D_R0001.MP4", 0);
    const fs::path r2 = shoot("CARD/DCIM/100_3D_R/3D_R0002.MP4", 900);
    shoot("CARD/DCIM/100_3D_L/3D_L0001.MP4", 0);
    shoot("CARD/DCIM/100_3D_L/3D_L0002.MP4", 900);
    std::ofstream(dir.file("notes.txt")) << "x";
    // Only the first and last entries are usable. The second holds a real movie's path under a
    // scheme other than file, the third is an existing text file and the fourth is not text. The
    // left files are not listed, so they can only come from the search around the right ones.
    const qb::Value urls = qb::Array{qb::Value("file://" + r1.string()), qb::Value("http://host" + r2.string()),
                                     qb::Value("file://" + dir.file("notes.txt")), qb::Value(7),
                                     qb::Value("file://" + r2.string())};
    qb::Value left, right;
    ASSERT_TRUE(pipe->processURLs(urls, &left, &right, nullptr));
    EXPECT_EQ(fileOf(right, "0000"), "3D_R0001.MP4");
    // The fifth entry gets the second key, so skipped entries use up no number.
    EXPECT_EQ(fileOf(right, "0001"), "3D_R0002.MP4");
    EXPECT_EQ(right.dictionary()->size(), 2u);
    EXPECT_EQ(fileOf(left, "0000"), "3D_L0001.MP4");
    EXPECT_EQ(fileOf(left, "0001"), "3D_L0002.MP4");
}

TEST_F(SeriesMatchingTest, TheOtherEyeIsSoughtAroundTheFileButNotAllOverTheDesktop) {
    const std::string desktop = dir.file("Desktop");
    const char* old = std::getenv("XDG_DESKTOP_DIR");
    // `setenv` may invalidate the pointer from `getenv`, so the text is copied first. Afterwards
    // `old` serves only to tell whether the variable was set at all.
    const std::string saved = old ? old : "";
    setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    struct Case {
        std::string folderR, folderL;
        bool found;
    };
    // The first and third cases have the same layout, both eyes in one folder, and differ only in
    // whether that folder is the desktop.
    const Case cases[] = {
        {"Desktop", "Desktop", false},                             // loose on the desktop: not searched
        {"Desktop/CARD/100_3D_R", "Desktop/CARD/100_3D_L", true},  // a card copied onto the desktop
        {"Shots", "Shots", true},                                  // a folder of its own
        {"Shots/R", "Shots/L", false},                             // other folders are not stereo folders
    };
    for (const auto& c : cases) {
        const fs::path r = shoot(c.folderR + "/3D_R0001.MP4", 0);
        shoot(c.folderL + "/3D_L0001.MP4", 0);
        qb::Value left, right;
        ASSERT_TRUE(pipe->processURLs(qb::Array{qb::Value("file://" + r.string())}, &left, &right, nullptr));
        EXPECT_EQ(fileOf(right, "0000"), "3D_R0001.MP4");
        EXPECT_EQ(fileOf(left, "0000"), c.found ? "3D_L0001.MP4" : "") << c.folderR;
        // Each case must start without the files of the one before: a left file remaining in Shots
        // from the third case could be found from Shots/R in the fourth. `remove_all` accepts a
        // path that does not exist, so both folders can be cleared every time.
        fs::remove_all(dir.file("Desktop"));
        fs::remove_all(dir.file("Shots"));
    }
    if (old) setenv("XDG_DESKTOP_DIR", saved.c_str(), 1);
    else unsetenv("XDG_DESKTOP_DIR");
}

TEST_F(SeriesMatchingTest, ClipsOtherThanH264AreLeftOutOfEitherEyeWithoutTakingAKey) {
    // MPEG-4 part 2 movies, the left one of another size so that it pairs with nothing.
    for (const auto& [name, size] : {std::pair{"ZORV0001.MP4", "96x64"}, std::pair{"3D_L0002.MP4", "64x48"}}) {
        int rc = 0;
        qbtest::run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") + size +
                        ":rate=30000/1001:duration=0.2 -c:v mpeg4 -f mp4 '" + dir.file(name) + "'",
                    &rc);
        ASSERT_EQ(rc, 0);
    }
    const fs::path good = shoot("ZORV0003.MP4", 0);
    qb::Value left, right;
    ASSERT_TRUE(pipe->processURLs(qb::Array{qb::Value("file://" + dir.file("ZORV0001.MP4")),
                                            qb::Value("file://" + dir.file("3D_L0002.MP4")),
                                            qb::Value("file://" + good.string())},
                                  &left, &right, nullptr));
    ASSERT_TRUE(right.dictionary());
    EXPECT_EQ(right.dictionary()->size(), 1u);
    // The good movie is third in the list yet has the first key, so the two rejected ones were
    // dropped before numbering.
    EXPECT_EQ(fileOf(right, "0000"), "ZORV0003.MP4");
    // The only left file was rejected and the remaining clip has no partner, so the left output is
    // never filled.
    EXPECT_TRUE(left.isNull());
}

// A folder of the camera's stills is one clip beside the movies, however many stills it holds.
TEST_F(SeriesMatchingTest, AStillSequenceIsOneClipBesideTheMovies) {
    shoot("CARD/100ZORVI/ZORV0100.MP4", 0);
    ASSERT_TRUE(stilltest::makeStills(dir.file("CARD/101ZORVI"), "ZORV", 4));
    qb::Value left, right;
    ASSERT_TRUE(pipe->processTreeAtPath(dir.file("CARD"), &left, &right, nullptr));
    ASSERT_TRUE(right.dictionary());
    std::vector<std::string> rights;
    for (const auto& [key, clip] : *right.dictionary()) rights.push_back(fileOf(right, key));
    // Sorted because the order of movies and stills is not what this test fixes. The four stills
    // appear once, under the name of the first.
    std::sort(rights.begin(), rights.end());
    EXPECT_EQ(rights, (std::vector<std::string>{"ZORV0001.JPG", "ZORV0100.MP4"}));
}

TEST_F(SeriesMatchingTest, NothingFoundLeavesTheOutputsAlone) {
    // Marker values show whether a failing call wrote to its outputs. All five calls share them,
    // and they are compared once at the end.
    qb::Value left = "before", right = "before";
    fs::create_directories(dir.file("empty/100_3D_R"));
    // Folder and file name both fit a right-eye clip, so only the contents can rule it out.
    std::ofstream(dir.file("empty/100_3D_R/3D_R0001.MP4")) << "not a movie";
    EXPECT_FALSE(pipe->processTreeAtPath(dir.file("empty"), &left, &right, nullptr));
    EXPECT_FALSE(pipe->processTreeAtPath(dir.file("missing"), &left, &right, nullptr));
    EXPECT_FALSE(pipe->processTreeAtPath(dir.file("empty"), nullptr, &right, nullptr));
    EXPECT_FALSE(pipe->processURLs(qb::Array{qb::Value("file:///nowhere/3D_R0001.MP4")}, &left, &right, nullptr));
    EXPECT_FALSE(pipe->processURLs(qb::Value("not a list"), &left, &right, nullptr));
    EXPECT_EQ(left, qb::Value("before"));
    EXPECT_EQ(right, qb::Value("before"));
}

TEST_F(SeriesMatchingTest, OneFileForOneEye) {
    const fs::path l = shoot("3D_L0001.MP4", 0), r = shoot("3D_R0001.MP4", 0);
    std::ofstream(dir.file("3D_R0002.MP4")) << "not a movie";
    struct Case {
        fs::path path;
        // Eye 1 asks for a left file and 2 for a right one, as the refusals below show; 0 is used
        // here with right files only.
        unsigned eye;
        std::string alert;  // empty: accepted
    };
    const Case cases[] = {
        {l, 1, ""},
        {r, 0, ""},
        {r, 1, "Not left eye file"},
        {l, 2, "Not right eye file"},
        {dir.file("3D_R0002.MP4"), 0, "Unreadable movie file"},
    };
    for (const auto& c : cases) {
        qb::Value clips;
        std::optional<PluginAlert> alert;
        // Success and alert exclude each other: a call returns true exactly in the cases that
        // expect no alert text.
        EXPECT_EQ(pipe->processDirectoryAtPath(c.path, c.eye, &clips, &alert), c.alert.empty()) << c.path;
        EXPECT_EQ(alert ? alert->messageText : "", c.alert);
        if (c.alert.empty()) {
            // Here the clip's key is the file name itself, not a running number as in the calls
            // that take lists or trees.
            EXPECT_EQ(fileOf(clips, c.path.filename().string()), c.path.filename().string());
        }
    }
    std::optional<PluginAlert> alert;
    // A refusal must still fill the alert when the caller passes no place for the clips.
    EXPECT_FALSE(pipe->processDirectoryAtPath(r, 1, nullptr, &alert));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText, "MP4 file selected is not the left stream of a stereo pair");
}

}  // namespace
