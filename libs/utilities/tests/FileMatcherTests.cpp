// Series and stereo pairing of match records made from clip descriptions (the other-eye
// search over real camera movies is tested with the camera plug-in that calls it).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/runtime/FourCC.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/ZorviFileMatcher.h"
#include "libs/utilities/ZorviSeriesOutput.h"

namespace {

using namespace qb::transcode;
using namespace qb::utilities;

struct Clip {
    std::string path;
    int frames = 300;
    double created = 0;  // seconds
    double rate = 29.97;
    int width = 1920, height = 1080;
};

qb::Value describe(const Clip& c) {
    return qb::Dictionary{
        {kSourceFilePath, qb::Array{qb::Value(c.path)}},
        {kRDCFrameWidth, c.width},
        {kRDCFrameHeight, c.height},
        {kClipSourceFrameRate, c.rate},
        {kClipFrameCount, c.frames},
        {kFileIsValidZorvi, 1},
        {kClipMetadata, qb::Dictionary{{"NSFileCreationDate", qb::Date{std::int64_t(c.created * 1e6)}}}},
    };
}

MatchRecords records(const std::vector<Clip>& clips) {
    std::vector<qb::Value> d;
    for (const auto& c : clips) d.push_back(describe(c));
    return ZorviFileMatcher::MakeSeries(d);
}

MatchRecords marked(const std::vector<Clip>& clips) {
    MatchRecords r = records(clips);
    ZorviFileMatcher::MarkSeries(r);
    return r;
}

TEST(FileMatcherTest, ASeriesSharesItsNumberAndDatesEachFileFromTheOneBefore) {
    const auto r = marked({{"/card/100_3D_R/3D_R0002.MP4", 300, 600}, {"/card/100_3D_R/3D_R0001.MP4", 300, 0}});
    ASSERT_EQ(r[0]->filePath(), "/card/100_3D_R/3D_R0001.MP4");  // sorted by creation
    EXPECT_EQ(r[0]->fileSeriesNumber(), 1);
    EXPECT_EQ(r[1]->fileSeriesNumber(), 1);
    EXPECT_EQ(r[0]->fileTimeGap(), 0);
    EXPECT_EQ(r[1]->fileTimeGap(), 600);
    EXPECT_EQ(r[0]->directoryLevel(), 4);
}

TEST(FileMatcherTest, WhichNeighboursChain) {
    struct Case {
        const char *first, *second;
        double secondRate;
        bool chains;
    };
    const Case cases[] = {
        {"3D_R0001.MP4", "3D_R0003.MP4", 29.97, true},   // a missing file number still chains
        {"3D_R0002.MP4", "3D_R0002.MP4", 29.97, false},  // the same number does not
        {"3D_R0002.MP4", "3D_R0001.MP4", 29.97, false},  // nor a smaller one
        {"3D_R001.MP4", "3D_R002.MP4", 29.97, false},    // the number must end four characters on
        {"3D_R00012.MP4", "3D_R00013.MP4", 29.97, false},
        {"3D_R0001.MP4", "3D_R0002.MP4", 25.0, false},   // another frame rate
        {"ZORV0001.MP4", "3D_R0002.MP4", 29.97, false},  // no stereo-style name before it
        {"3D_Rab01.MP4", "3D_Rab02.MP4", 29.97, false},  // letters where the number belongs
        {"R   0001.MP4", "ZORV0002.MP4", 29.97, true},   // white space before the number, any second name
        {"3D_R", "3D_R0002.MP4", 29.97, false},          // a name too short to hold a number
    };
    for (const auto& c : cases) {
        const auto r = marked({{std::string("/card/") + c.first, 300, 0}, {std::string("/card/") + c.second, 300, 60, c.secondRate}});
        const bool chained = r[0]->fileSeriesNumber() != 0 && r[0]->fileSeriesNumber() == r[1]->fileSeriesNumber();
        EXPECT_EQ(chained, c.chains) << c.first << " then " << c.second;
    }
}

TEST(FileMatcherTest, FilesAreOrderedByFolderFirstSoASeriesNeverCrossesFolders) {
    const auto r = marked({{"/card/b/3D_R0001.MP4", 300, 0}, {"/card/a/3D_R0002.MP4", 300, 60}});
    EXPECT_EQ(r[0]->filePath(), "/card/a/3D_R0002.MP4");
    EXPECT_EQ(r[0]->fileSeriesNumber(), 0);
    EXPECT_EQ(r[1]->fileSeriesNumber(), 0);
}

// Two files a side, each pair shot together: frame counts of the left files given.
struct Rig {
    MatchRecords right, left;
    Rig(int left1Frames, int left2Frames, double leftGap = 600) {
        right = marked({{"/c/100_3D_R/3D_R0001.MP4", 300, 0}, {"/c/100_3D_R/3D_R0002.MP4", 300, 600}});
        left = marked({{"/c/100_3D_L/3D_L0001.MP4", left1Frames, 0}, {"/c/100_3D_L/3D_L0002.MP4", left2Frames, leftGap}});
        ZorviFileMatcher::MatchSeries(right, left);
    }
};

TEST(FileMatcherTest, SeriesPairUpAtLevelOneWithinTwiceTheFrameRate) {
    Rig rig(300 + 59, 300 - 59);  // 29.97 rounds to 30: up to 59 frames apart
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(rig.right[i]->matchingFile(), rig.left[i]) << i;
        EXPECT_EQ(rig.left[i]->matchingFile(), rig.right[i]) << i;
        EXPECT_EQ(rig.right[i]->matchingLevel(), 1);
        EXPECT_EQ(rig.left[i]->matchingLevel(), 1);
    }
    Rig apart(300 + 60, 300);  // twice the rate apart: the first pair never matches
    EXPECT_EQ(apart.right[0]->matchingFile(), nullptr);
    EXPECT_EQ(apart.left[0]->matchingFile(), nullptr);
    // The second files still pair as single files, at level 2.
    ASSERT_EQ(apart.right[1]->matchingFile(), apart.left[1]);
    EXPECT_EQ(apart.right[1]->matchingLevel(), 2);
}

TEST(FileMatcherTest, CreationGapsThatDisagreeKeepFilesApart) {
    Rig rig(300, 300, 602);  // the left camera's second file began 2 s later than the right's
    // Not a pair of series: the first files pair alone, and the second ones only in the pass
    // after, once the unpaired files' gaps are measured again (neither has an unpaired file
    // before it any more).
    EXPECT_EQ(rig.right[0]->matchingFile(), rig.left[0]);
    EXPECT_EQ(rig.right[0]->matchingLevel(), 2);
    EXPECT_EQ(rig.right[1]->matchingFile(), rig.left[1]);
    EXPECT_EQ(rig.right[1]->matchingLevel(), 3);
    Rig within(300, 300, 601);
    EXPECT_EQ(within.right[1]->matchingLevel(), 1);
}

TEST(FileMatcherTest, TheGapToleranceGrowsWithTheGap) {
    struct Case {
        double rightGap, leftGap;
        bool pairs;
    };
    const Case cases[] = {
        {1000, 1001, true},     {1000, 1002, false},    {1001, 1003, true},     {1001, 1004, false},
        {10000, 10002, true},   {10001, 10004, true},   {100001, 100005, true}, {100001, 100006, false},
        {1000.4, 1001.4, true}, {-5, -4, true},
    };
    for (const auto& c : cases) {
        auto right = records({{"/c/3D_R0001.MP4"}});
        auto left = records({{"/c/3D_L0001.MP4"}});
        right[0]->setFileTimeGap(c.rightGap);
        left[0]->setFileTimeGap(c.leftGap);
        ZorviFileMatcher::MatchSeries(right, left);
        EXPECT_EQ(right[0]->matchingFile() != nullptr, c.pairs) << c.rightGap << " and " << c.leftGap;
    }
}

TEST(FileMatcherTest, SingleFilesPairAcrossFrameRatesButNotAcrossSizesOrDepths) {
    auto right = records({{"/c/3D_R0001.MP4", 300, 0, 29.97}, {"/c/3D_R0005.MP4", 300, 0, 29.97, 1280, 720},
                          {"/c/d/3D_R0009.MP4", 300}});
    auto left = records({{"/c/3D_L0001.MP4", 300, 0, 25.0}, {"/c/3D_L0005.MP4", 300, 0, 29.97, 1920, 720},
                         {"/c/3D_L0009.MP4", 300}});
    ZorviFileMatcher::MatchSeries(right, left);
    EXPECT_EQ(right[0]->matchingFile(), left[0]);
    EXPECT_EQ(right[0]->matchingLevel(), 2);
    EXPECT_EQ(right[1]->matchingFile(), nullptr);  // 1280 × 720 against 1920 × 720
    // The right file one folder deeper matches no left one; the third left file stays single too.
    EXPECT_EQ(right[2]->matchingFile(), nullptr);
    EXPECT_EQ(left[2]->matchingFile(), nullptr);
}

TEST(FileMatcherTest, UnpairedFilesAreDatedFromThePreviousUnpairedFileOfTheirShape) {
    auto right = records({{"/c/3D_R0001.MP4", 300, 100}, {"/c/3D_R0002.MP4", 10, 400, 29.97, 1280, 720},
                          {"/c/3D_R0003.MP4", 300, 1000}});
    auto left = records({{"/c/3D_L0001.MP4", 999, 0}});
    ZorviFileMatcher::MatchSeries(right, left);
    for (const auto& r : right) EXPECT_EQ(r->matchingFile(), nullptr);
    EXPECT_EQ(right[0]->fileTimeGap(), 0);
    EXPECT_EQ(right[1]->fileTimeGap(), 0);    // nothing of its size before it
    EXPECT_EQ(right[2]->fileTimeGap(), 900);  // from the first file, past the smaller one
}

TEST(FileMatcherTest, RecordsReadWhatTheDescriptionHoldsAndDefaultTheRest) {
    const ZorviMatchDescription empty{qb::Value()};
    EXPECT_EQ(empty.fileDataFormat(), 0x61766331u);  // 'avc1'
    EXPECT_FALSE(empty.isValidZorviFile());
    EXPECT_FALSE(empty.fileCreationDate());
    EXPECT_FALSE(empty.isSeries(empty));  // the same (empty) path
    qb::Value d = describe({"/c/L0001.JPG"});
    (*d.dictionary())[kFileIsValidZorvi] = 2;
    (*d.dictionary())[kClipSourceFrameRate] = std::nan("");
    const ZorviMatchDescription r{d};
    EXPECT_TRUE(r.possible3D());
    EXPECT_FALSE(r.isValidZorviFile());
    EXPECT_FALSE(r.isSeries(ZorviMatchDescription{d}));  // no rate equals a rate that is no number
    EXPECT_EQ(*ZorviMatchDescription::dictionaryWithDescription(r).find(kSourceFilePath), *d.find(kSourceFilePath));
}

TEST(FileMatcherTest, ALaterLeftPairThatTakesTheRightPairOverLeavesTheEarlierOneUnpairedAndInTheOutput) {
    // Two left series that both fit the one right series: the second takes it over.
    MatchRecords right = marked({{"/c/100_3D_R/3D_R0001.MP4", 300, 0}, {"/c/100_3D_R/3D_R0002.MP4", 300, 600}});
    MatchRecords left = marked({{"/c/100_3D_L/3D_L0001.MP4", 300, 0},
                                {"/c/100_3D_L/3D_L0002.MP4", 300, 600},
                                {"/c/101_3D_L/3D_L0001.MP4", 300, 5000},
                                {"/c/101_3D_L/3D_L0002.MP4", 300, 5600}});
    ZorviFileMatcher::MatchSeries(right, left);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(right[i]->matchingFile(), left[2 + i]) << i;
        EXPECT_EQ(left[2 + i]->matchingFile(), right[i]);
        EXPECT_EQ(left[i]->matchingFile(), nullptr) << i;
        EXPECT_EQ(left[i]->matchingLevel(), 0) << i;
    }
    // Every file reaches the output: two pairs, then the two left files alone.
    SeriesOutputRules rules;
    rules.describe = [](const ZorviMatchDescription& r) { return qb::Value(r.filePath()); };
    rules.rightTakesPartner = [](const ZorviMatchDescription&) { return true; };
    rules.leftSearches = [](const ZorviMatchDescription&) { return true; };
    rules.searchPartner = [](const ZorviMatchDescription&) { return qb::Value(); };
    const SeriesOutput out = outputSeries(right, left, rules);
    const qb::Dictionary expectedRight{{"0000", "/c/100_3D_R/3D_R0001.MP4"},
                                       {"0001", "/c/100_3D_R/3D_R0002.MP4"},
                                       {"0002", "/c/100_3D_L/3D_L0001.MP4"},
                                       {"0003", "/c/100_3D_L/3D_L0002.MP4"}};
    const qb::Dictionary expectedLeft{{"0000", "/c/101_3D_L/3D_L0001.MP4"}, {"0001", "/c/101_3D_L/3D_L0002.MP4"}};
    EXPECT_EQ(qb::Value(out.right), qb::Value(expectedRight));
    EXPECT_EQ(qb::Value(out.left), qb::Value(expectedLeft));
}

// A left file matched to a right file that takes no partner (a stereo pair made by another tool,
// or a right file that is not H.264) comes out as a single clip of its own: both eyes of a pair
// meet the same fate and neither is dropped.
TEST(FileMatcherTest, ALeftFileItsRightFileDoesNotTakeComesOutAlone) {
    struct Case {
        const char* what;
        bool camera;
        qb::runtime::FourCC rightFormat;
        qb::Dictionary right, left;
    };
    const Case cases[] = {
        {"the camera's pair", true, qb::runtime::fourCC("avc1"),
         {{"0000", "/c/3D_R0001.MP4"}}, {{"0000", "/c/3D_L0001.MP4"}}},
        {"a pair made by another tool", false, qb::runtime::fourCC("avc1"),
         {{"0000", "/c/3D_R0001.MP4"}, {"0001", "/c/3D_L0001.MP4"}}, {}},
        {"a right file that is not H.264", true, qb::runtime::fourCC("hvc1"), {{"0000", "/c/3D_L0001.MP4"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qb::Value right = describe({"/c/3D_R0001.MP4"}), left = describe({"/c/3D_L0001.MP4"});
        for (qb::Value* eye : {&right, &left}) (*eye->dictionary())[kFileIsValidZorvi] = c.camera ? 1 : 0;
        (*right.dictionary())[kClipDataFormat] = std::int64_t(c.rightFormat);
        MatchRecords r = ZorviFileMatcher::MakeSeries({right}), l = ZorviFileMatcher::MakeSeries({left});
        ZorviFileMatcher::MatchSeries(r, l);
        ASSERT_EQ(r[0]->matchingFile(), l[0]);
        SeriesOutputRules rules;
        rules.describe = [](const ZorviMatchDescription& d) { return qb::Value(d.filePath()); };
        rules.rightTakesPartner = [](const ZorviMatchDescription& d) { return d.isValidZorviFile(); };
        rules.leftSearches = [](const ZorviMatchDescription&) { return true; };
        rules.searchPartner = [](const ZorviMatchDescription&) { return qb::Value(); };
        const SeriesOutput out = outputSeries(r, l, rules);
        EXPECT_EQ(qb::Value(out.right), qb::Value(c.right));
        EXPECT_EQ(qb::Value(out.left), qb::Value(c.left));
    }
}

TEST(FileMatcherTest, AMovieIsListedOnceAndAStillSequenceOncePerFolderAndNamePrefix) {
    const std::vector<qb::Value> listed{describe({"/c/100_3D_L/3D_L0001.MP4"}), describe({"/c/100_3D_L/3D_L0001.JPG"})};
    struct Case {
        const char* path;
        bool movieNew, stillNew;
    };
    const Case cases[] = {
        {"/c/100_3D_L/3d_l0001.mp4", false, false},  // the same movie, in other case; "3d_l" is listed as a still prefix
        {"/c/100_3D_L/3D_L0002.MP4", true, false},   // another movie; a still of the listed sequence
        {"/c/100_3D_L/3D_L0099.JPG", true, false},   // one more picture of the listed sequence
        {"/c/100_3D_L/L0010001.JPG", true, true},    // another name prefix: another sequence
        {"/c/101_3D_L/3D_L0001.JPG", true, true},    // another folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movieFilePathNotInList(c.path, listed), c.movieNew) << c.path;
        EXPECT_EQ(stillFilePathNotInList(c.path, listed), c.stillNew) << c.path;
    }
}

}  // namespace
