// Conversion jobs over clips made in memory: the settings the setters keep, the size estimate,
// the file check, the job parameters against golden property lists (read back by libplist's own
// tool), the stored form, the progress record, and the Sorvane metadata set-up.
#include <QSettings>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/import/SetupSorvaneMetadata.h"
#include "app/import/ZQSConvertItem.h"
#include "libs/common/ValuePlist.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/QBMediaSource.h"
#include "libs/common/ConversionParameterKeys.h"

namespace {

namespace fs = std::filesystem;
using namespace qb::transcode;
using qb::ConverterStatus;
using qb::ZQSConvertItem;
using qb::ZQSImportItem;

// The defaults describe a mono 1080p clip of 300 frames at 29.97 fps. A test changes just the
// fields it is about and hands the shape to makeClip.
struct ClipShape {
    int group = qb::group::kMono;
    std::vector<std::string> paths{"/media/CARD/DCIM/100ZORVI/ZORV0001.MP4"};
    int width = 1920, height = 1080, frames = 300;
    double rate = 30000.0 / 1001.0;
    bool zorvi = true, sorvane = false;
    int matrix = 0;
    qb::ZQSImportItem::MediaSources sources;
};

// Each eye's metadata as a camera file gives it.
qb::Value eyeMetadata(const char* reel) { return qb::Dictionary{{"REEL", reel}, {"TIMC", "01:02:03:04"}}; }

// The metadata list runs parallel to the eyes, right first. The second entry is added when there
// is more than one path, so a multiview clip with a single path carries the right eye's dictionary
// alone.
std::unique_ptr<ZQSImportItem> makeClip(const ClipShape& s) {
    auto c = std::make_unique<ZQSImportItem>();
    c->setGroup(s.group, qb::kSourceMovieFile, s.paths);
    ZQSImportItem::Metadata metadata{eyeMetadata("R")};
    if (s.paths.size() > 1) metadata.push_back(eyeMetadata("L"));
    c->setMovies({}, s.sources, std::nullopt, metadata, s.frames, s.width, s.height, s.rate, false, 1001, 2);
    c->setIsZorvi(s.zorvi, false);
    c->setSourceIsSorvane(s.sorvane);
    c->setSourceHasMatrixDisabled(s.matrix);
    // The trim lies inside the 300 frames at both ends, so a job that took the whole clip instead
    // of the trim would be noticed.
    c->setInPoint(10);
    c->setOutPoint(250);
    return c;
}

// The right eye's path comes first and the left one second, the order in which makeClip adds their
// metadata and the file check asks for missing files.
ClipShape stereoShape() {
    ClipShape s;
    s.group = qb::group::kStereoPair;
    s.paths = {"/media/CARD/DCIM/100_3D_R/3D_R0001.MP4", "/media/CARD/DCIM/100_3D_L/3D_L0001.MP4"};
    return s;
}

// A source carrying both eyes of one multiview stream, in sections.
class MvcSource : public qb::sources::QBMediaSource {
public:
    std::unique_ptr<QBMediaSource> copy() const override { return std::make_unique<MvcSource>(); }
    bool isMVC() const override { return true; }
    // Sections 0 and 1 exist and the next index gives nothing, which marks the end of the stream.
    // The clip itself names the first file alone, so the second can reach the job's parameters
    // through this method.
    std::optional<fs::path> pathToSection(int i) const override {
        if (i > 1) return std::nullopt;
        return fs::path("/media/MVC/CLIP000" + std::to_string(i) + ".MTS");
    }
};

// The settings must be a dictionary: a job built without a clip has null settings, and
// dereferencing them here would be undefined. Use has() where that may be the case.
const qb::Dictionary& settingsOf(const ZQSConvertItem& job) { return *job.conversionSettings().dictionary(); }

// Null settings are tested first, so a job without a dictionary answers false instead of being
// dereferenced.
bool has(const ZQSConvertItem& job, const char* key) {
    return job.conversionSettings().dictionary() && job.conversionSettings().dictionary()->count(key);
}

// Clears both stored defaults on entry and on exit, so a value left in QSettings cannot change a
// test and a test's value does not outlast it. Declare it before the first set().
struct Defaults {
    Defaults() { clear(); }
    ~Defaults() { clear(); }
    static void clear() {
        QSettings().remove(QString::fromLatin1(qb::kDefaultHorizontalAdjustment));
        QSettings().remove(QString::fromLatin1(qb::kUseTODForTimecode));
    }
    static void set(const char* key, const QVariant& v) { QSettings().setValue(QString::fromLatin1(key), v); }
};

TEST(ConvertItem, AJobTakesTheClipsTrimSizeRateAndADestinationWithoutEyeLetter) {
    const auto clip = makeClip(stereoShape());
    const ZQSConvertItem job(*clip);
    EXPECT_EQ(job.inPoint(), 10);
    EXPECT_EQ(job.outPoint(), 250);
    EXPECT_EQ(job.width(), 1920);
    EXPECT_EQ(job.status(), qb::jobstatus::kNew);
    EXPECT_EQ(job.encodeQuality(), 2);
    EXPECT_EQ(job.zoomToFit(), 3);
    EXPECT_TRUE(job.filter420To422());
    // The eye letter is dropped from the clip's name: 3D_R0001 and 3D_L0001 share the destination
    // 3D_0001.mov.
    EXPECT_EQ(job.destinationPath(), "3D_0001.mov");
    // A camera pair is matched by its stereo flags; nothing is resized yet.
    EXPECT_EQ(settingsOf(job), (qb::Dictionary{{kStereoMatchFlags, 13}}));
    // The clip length is the full 300 frames although the trim is 10 to 250, and the in timecode
    // counts the in point from zero, not from the TIMC in the metadata.
    EXPECT_EQ(job.clipLength(), 300);
    EXPECT_EQ(job.inTC(), "00:00:00:10");

    // A job without a clip has no settings, source or stored form; each of these is null, not an
    // empty dictionary.
    const ZQSConvertItem empty;
    EXPECT_TRUE(empty.conversionSettings().isNull());
    EXPECT_EQ(empty.sourceItem(), nullptr);
    EXPECT_TRUE(empty.asDictionary().isNull());
}

TEST(ConvertItem, SizeAndFlipKeepTheResizeKeysOnlyWhileTheyChangeThePicture) {
    const auto clip = makeClip({});
    ZQSConvertItem job(*clip);
    struct Case {
        int width, stored;
    };
    // Widths are cut to a multiple of 16 towards zero: 1927 = 120 * 16 + 7 becomes 1920, -17
    // becomes -16, and 15 becomes 0.
    for (const Case c : {Case{1927, 1920}, Case{1280, 1280}, Case{-17, -16}, Case{15, 0}}) {
        job.setWidth(c.width);
        EXPECT_EQ(job.width(), c.stored) << c.width;
    }
    job.setWidth(1280);
    job.setHeight(720);
    EXPECT_EQ(settingsOf(job).at(kRDCResizedWidth), qb::Value(1280));
    EXPECT_EQ(settingsOf(job).at(kRDCResizedHeight), qb::Value(720));
    EXPECT_EQ(settingsOf(job).at(kRDCImageSizeEnable), qb::Value(1));
    // The crop key carries the job's zoomToFit value, 3 for a new job, which is why
    // setZoomToFit(1) at the end of this test changes it to 1.
    EXPECT_EQ(settingsOf(job).at(kRDCCenterCrop), qb::Value(3));
    // Back to the source size: no resize, unless the picture is flipped.
    job.setRotation(true);
    // The flip is set before the size goes back, so the resize keys have a reason to stay. 1080 is
    // not a multiple of 16, yet it has to count as the source height, or the keys would survive
    // the unflip below.
    job.setWidth(1920);
    job.setHeight(1080);
    EXPECT_TRUE(has(job, kRDCResizedWidth) && has(job, kRDCImageFlipHorizontal));
    job.setRotation(false);
    for (const char* key : {kRDCResizedWidth, kRDCResizedHeight, kRDCImageSizeEnable, kRDCCenterCrop,
                            kRDCImageFlipVertical, kRDCImageFlipHorizontal})
        EXPECT_FALSE(has(job, key)) << key;
    EXPECT_FALSE(job.flipThumbnail());
    // Zoom is stored even while the picture keeps its size, after the unflip has just removed the
    // same key.
    job.setZoomToFit(1);
    EXPECT_EQ(settingsOf(job).at(kRDCCenterCrop), qb::Value(1));
}

TEST(ConvertItem, FrameRateTagsAndSpeedKeys) {
    const std::pair<double, int> tags[] = {
        {0.2, 13},  {0.5, 12}, {1, 11},   {2, 17},     {5, 16},    {10, 10}, {12, 9},   {15, 8},
        {23.976, 1}, {24.0, 2}, {25, 3},  {29.97, 4},  {30, 4},    {48, 14}, {50, 6},   {59.94, 7},
        {60, 7},    {100, 7},  {119.88, 15}, {120, 15}, {240, 7},  {std::nan(""), 7},
    };
    // Near rates share a tag, as 29.97 and 30 do with 4, while 23.976 and 24 have their own. Tag 7
    // belongs to 59.94 and 60 and is also the answer for 100, 240 and a rate that is not a number.
    for (const auto& [rate, tag] : tags) EXPECT_EQ(ZQSConvertItem::frameRateTagFor(rate), tag) << rate;

    ClipShape s;
    s.rate = 60000.0 / 1001.0;
    const auto clip = makeClip(s);
    ZQSConvertItem job(*clip);
    // Halving 59.94 to 29.97 fps stores tag 4 for the new rate and 29.97 / 59.94 = 0.5 as the
    // audio factor. Going back to the clip's own rate must remove all three keys, not store a
    // factor of 1.
    job.setFrameRate(30000.0 / 1001.0);
    EXPECT_EQ(settingsOf(job).at(kRDCSpeedChangeEnable), qb::Value(1));
    EXPECT_EQ(settingsOf(job).at(kRDCSpeedChangeRate), qb::Value(4));
    EXPECT_DOUBLE_EQ(*settingsOf(job).at(kProcessAudioResample).toDouble(), 0.5);
    job.setFrameRate(60000.0 / 1001.0);
    EXPECT_FALSE(has(job, kRDCSpeedChangeEnable) || has(job, kRDCSpeedChangeRate) || has(job, kProcessAudioResample));
}

TEST(ConvertItem, SizeEstimates) {
    struct Case {
        int width, height, frames, quality;
        std::int64_t bytes;
    };
    // What the codec writes of a frame of camera footage: 0.13 bytes a pixel at the conversions'
    // quality 2 (not the 0.19 of a data rate of 96 Mbit/s at 1080p30, which refused jobs a volume
    // had room for), 0.65 at quality 5, and 900 bytes of each frame's own.
    const Case cases[] = {
        {1920, 1080, 30, 2, 8114040}, {1920, 1080, 30, 0, 8114040}, {1920, 1080, 30, 6, 8114040},
        {1920, 1080, 30, 5, 40462200}, {16, 16, 1, 1, 926},
        // A frame larger than 2^31 pixels is counted, not wrapped.
        {46341, 46341, 1, 2, 279174376},
        {1920, 1080, -30, 2, 0},       {-1920, 1080, 30, 2, 0},
    };
    // First row: 1920 * 1080 = 2073600 pixels at 0.13 bytes make 269568, plus 900 is 270468 a
    // frame, times 30 frames is 8114040. Qualities 0 and 6 count like 2, and a negative frame
    // count or width gives 0. The tolerance of one byte allows for rounding.
    for (const auto& c : cases)
        EXPECT_NEAR(double(ZQSConvertItem::estimateFileSizeForWidth(c.width, c.height, c.frames, c.quality)),
                    double(c.bytes), 1.0)
            << c.width << "x" << c.height << " " << c.frames << " q" << c.quality;
    // The product of three 31-bit numbers is near 10^28, far beyond the 9.2 * 10^18 a 64-bit
    // integer holds, so the estimate must stop at the maximum and not wrap.
    const auto most = ZQSConvertItem::estimateFileSizeForWidth(std::numeric_limits<std::int32_t>::max(),
                                                              std::numeric_limits<std::int32_t>::max(),
                                                              std::numeric_limits<std::int32_t>::max(), 5);
    EXPECT_EQ(most, std::numeric_limits<std::int64_t>::max());

    // The clip's trim over every (skip + 1)th frame, both eyes of a pair.
    const auto clip = makeClip(stereoShape());
    clip->setInPoint(0);
    clip->setOutPoint(90);
    ZQSConvertItem job(*clip);
    // Skipping 2 keeps every third frame, so a trim of 0 to 90 leaves 30 frames an eye. That is
    // the first row of the table above, counted twice.
    job.setSkipFrames(2);
    EXPECT_EQ(job.frameMultiplier(), 3u);
    EXPECT_NEAR(double(job.estimatedConvertedSize()), 2 * 8114040.0, 2.0);
    // An out point before the in point converts nothing.
    job.sourceItem()->setInPoint(100);
    // The trim is changed on the job's source item, not on the job, and the estimate must follow
    // it there.
    job.sourceItem()->setOutPoint(50);
    EXPECT_EQ(job.estimatedConvertedSize(), 0);
}

TEST(ConvertItem, Destinations) {
    const auto clip = makeClip({});
    // An empty start means a job without a folder or name; call picks the setter that receives
    // arg, and result is the whole path expected afterwards.
    struct Case {
        const char *start, *call, *arg, *result;
    };
    const Case cases[] = {
        {"/a/x.mov", "name", "clip", "/a/clip.mov"},
        {"/a/x.mov", "name", "clip.MOV", "/a/clip.MOV"},
        {"/a/x.mov", "name", "clip.mp4", "/a/clip.mp4.mov"},
        {"", "name", "clip", "clip.mov"},
        {"", "name", "/b/full.mov", "/b/full.mov"},           // a full path while the job has no folder
        {"/a/x.mov", "name", "/b/full.mov", "/a/full.mov"},   // the name only, kept in the job's folder
        {"/a/x.mov", "name", "../up", "/a/up.mov"},
        {"", "folder", "/b", "/b/default.mov"},
        {"/a/x.mov", "folder", "/b", "/b/x.mov"},
    };
    for (const auto& c : cases) {
        ZQSConvertItem job;
        // The folder is set before the name because a full path given to a job with a folder loses
        // its own folder. In the rows, .mov is appended unless the name already ends in it, in
        // either case, so clip.mp4 becomes clip.mp4.mov.
        if (*c.start) job.setDestinationFolder(fs::path(c.start).parent_path().string()), job.setDestination(c.start);
        if (std::string(c.call) == "name") job.setDestination(c.arg);
        else job.setDestinationFolder(c.arg);
        EXPECT_EQ(job.destinationPath(), c.result) << c.start << " " << c.call << " " << c.arg;
    }
    ZQSConvertItem job(*clip);
    // Until an actual path is set, the job answers with its destination, so callers get a usable
    // path before anything was written.
    EXPECT_EQ(job.actualPath(), job.destinationPath());
    job.setActualPath("/a/written.mov");
    EXPECT_EQ(job.actualPath(), "/a/written.mov");
}

TEST(ConvertItem, SourceAndDestinationCheckRelinksMissingFiles) {
    qb::test::TempDir dir("convert_check");
    const fs::path right = dir.path / "3D_R0001.MP4", left = dir.path / "3D_L0001.MP4";
    // The files must exist for the check to accept them; the clip below names two others that do
    // not, so both eyes need relinking.
    std::ofstream(right) << "r";
    std::ofstream(left) << "l";
    ClipShape s = stereoShape();
    s.paths = {(dir.path / "gone_R.MP4").string(), (dir.path / "gone_L.MP4").string()};
    const auto clip = makeClip(s);
    const auto never = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    std::vector<std::string> asked;
    // Stands in for the user's answer and notes each file it was asked for, so the test can check
    // the order as well as the result.
    const auto finds = [&](const std::string& missing) -> std::optional<std::string> {
        asked.push_back(fs::path(missing).filename().string());
        return (missing.find("_R") != std::string::npos ? right : left).string();
    };

    ZQSConvertItem job(*clip);
    EXPECT_FALSE(job.sourceAndDestinationGood(finds));  // no folder yet
    job.setDestinationFolder((dir.path / "none").string());
    EXPECT_FALSE(job.sourceAndDestinationGood(finds));
    job.setDestinationFolder(dir.path.string());
    EXPECT_FALSE(job.sourceAndDestinationGood(never));
    // finds was handed to both checks that failed on the folder, yet it was not called: the
    // destination is tested before anybody is asked about sources.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(job.sourceAndDestinationGood(finds));
    EXPECT_EQ(asked, (std::vector<std::string>{"gone_R.MP4", "gone_L.MP4"}));
    EXPECT_EQ(job.sourceItem()->rightPathAtIndex(0), right.string());
    EXPECT_EQ(job.sourceItem()->leftPathAtIndex(0), left.string());
    // The replacements were stored in the job's clip, so a second check passes even with a finder
    // that finds nothing.
    EXPECT_TRUE(job.sourceAndDestinationGood(never));
}

// The job's GUID is new for every start; both eyes share it. The goldens hold zeros instead.
qb::Value withFixedGuid(qb::Value parameters) {
    // Points at the first eye's GUID inside the parameters, so the second eye can be compared with
    // it. The argument is a copy, and the caller's value keeps its GUIDs.
    const qb::Data* shared = nullptr;
    for (const char* eye : {"right", "left"}) {
        qb::Value* e = parameters.dictionary()->count(eye) ? &parameters.dictionary()->at(eye) : nullptr;
        // Mono and multiview jobs have no left dictionary, so a missing eye is skipped and nothing
        // is compared.
        if (!e) continue;
        qb::Value& guid = e->dictionary()->at(kClipMetadata).dictionary()->at("GUID");
        EXPECT_TRUE(guid.data() && guid.data()->size() == 16u);
        if (shared) {
            EXPECT_EQ(*guid.data(), *shared);
        }
        shared = guid.data();
    }
    qb::Data zero(16, 0);
    // Zeroing waits for a second loop: done in the first, it would wipe the right eye's GUID
    // before the left one is compared with it.
    for (const char* eye : {"right", "left"})
        if (parameters.dictionary()->count(eye))
            parameters.dictionary()->at(eye).dictionary()->at(kClipMetadata).dictionary()->at("GUID") = zero;
    // The top level has clip metadata of its own with a GUID, which would also differ from run to
    // run.
    parameters.dictionary()->at(kClipMetadata).dictionary()->at("GUID") = zero;
    return parameters;
}

// The parameters written as a binary property list and turned into XML by plistutil.
std::string plistutilXml(const qb::Value& v, const fs::path& dir) {
    const auto binary = qb::valueToPlist(v, qb::PlistFormat::Binary);
    EXPECT_TRUE(binary);
    // EXPECT_TRUE does not stop the function, so a failed conversion writes an empty file instead
    // of dereferencing an empty optional. The stream is a temporary, closed at the end of the
    // statement, so the data is written out before plistutil reads it.
    std::ofstream(dir / "in.plist", std::ios::binary) << binary.value_or("");
    const std::string command = "plistutil -i '" + (dir / "in.plist").string() + "' -o '" + (dir / "out.plist").string() +
                                "' -f xml";
    // plistutil must be on the search path. Its exit status is checked because a failed run would
    // otherwise show up merely as a text difference.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "out.plist");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// With QB_UPDATE_BASELINES set, a golden file is rewritten from what the code makes now.
std::string golden(const std::string& path, const std::string& made) {
    // With the variable set, the text is written and read straight back, so the comparison says
    // nothing about correctness; look at the changed file instead. The path is relative to the
    // working directory, and a missing golden reads as an empty string and fails the comparison.
    if (std::getenv("QB_UPDATE_BASELINES")) std::ofstream(path, std::ios::trunc) << made;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


TEST(ConvertItem, JobParametersMatchTheGoldenPropertyLists) {
    const Defaults defaults;
    // Set for both jobs, so the mono part can prove that it leaves the adjustment out: no HOFF
    // appears there although a value is stored.
    Defaults::set(qb::kDefaultHorizontalAdjustment, 3.0);
    qb::test::TempDir dir("job_plists");

    // Mono: resized, a quality in the settings that wins, skipping with blending.
    const auto mono = makeClip({});
    ZQSConvertItem monoJob(*mono);
    monoJob.setDestinationFolder("/media/out");
    monoJob.setWidth(1280);
    monoJob.setHeight(720);
    monoJob.setEncodeQuality(4);
    monoJob.setSkipFrames(1);
    monoJob.setBlendFrames(true);
    monoJob.setDeInterlace(1);
    const qb::Value monoParameters = withFixedGuid(monoJob.jobParameters());
    const std::string monoXml = plistutilXml(monoParameters, dir.path);
    EXPECT_EQ(monoXml, golden("baselines/job_mono.plist", monoXml));
    // A mono job must not carry keys that belong to a pair: no left eye, no vantage key and no
    // match flags.
    EXPECT_FALSE(monoParameters.find(kStereoVantEye) || monoParameters.find("left") ||
                 monoParameters.find(kStereoMatchFlags));
    EXPECT_FALSE(monoParameters.find("right")->find(kClipMetadata)->find("HOFF"));

    // Stereo camera pair of the Sorvane mode, flipped, fisheye removed.
    ClipShape s = stereoShape();
    s.sorvane = true;
    s.matrix = 2;
    const auto stereo = makeClip(s);
    ZQSConvertItem stereoJob(*stereo);
    stereoJob.setDestinationFolder("/media/out");
    stereoJob.setRotation(true);
    stereoJob.setRemoveFisheye(true);
    stereoJob.setPreserveHorizontalFov(true);
    // The GUID is zeroed before the XML is made, since a fresh one in each run could never equal
    // the golden text.
    const qb::Value stereoParameters = withFixedGuid(stereoJob.jobParameters());
    const std::string stereoXml = plistutilXml(stereoParameters, dir.path);
    EXPECT_EQ(stereoXml, golden("baselines/job_stereo.plist", stereoXml));
}

TEST(ConvertItem, MultiviewJobsHaveOneEyeDictionaryAndTheDefaultsAreReadWithCare) {
    const Defaults defaults;
    ClipShape s;
    s.group = qb::group::kSections;
    s.paths = {"/media/MVC/CLIP0000.MTS"};
    s.sources = {std::make_shared<MvcSource>()};
    const auto clip = makeClip(s);
    // The clip has a single path and the sections group, so its being 3D cannot be read from a
    // second file. The rest of the test depends on it, hence the ASSERT.
    ASSERT_TRUE(clip->is3D() && clip->isMVC());
    ZQSConvertItem job(*clip);

    // An invalid QVariant means that the key is not stored at all, which is different from a
    // stored false or 0.
    struct Case {
        QVariant adjustment, useTOD;
        double hoff;
        bool timc;
    };
    const Case cases[] = {
        {QVariant(), QVariant(), 0, false},
        {QVariant(3.0), QVariant(false), 1.5, true},
        {QVariant("-4"), QVariant("false"), -2, true},
        {QVariant("wide"), QVariant("maybe"), 0, false},  // not a number, not a boolean: the defaults
        {QVariant("nan"), QVariant(0), 0, true},
    };
    // HOFF is half the stored adjustment: 3.0 gives 1.5 and the text -4 gives -2, while nan and
    // words give 0. The clip's timecode gives way to zeros when the other default reads as false;
    // absent or unreadable, it leaves 01:02:03:04 in place.
    for (const auto& c : cases) {
        Defaults::clear();
        if (c.adjustment.isValid()) Defaults::set(qb::kDefaultHorizontalAdjustment, c.adjustment);
        if (c.useTOD.isValid()) Defaults::set(qb::kUseTODForTimecode, c.useTOD);
        // One job serves all rows, so the defaults must be read when the parameters are made and
        // not when the job is built.
        const qb::Value p = job.jobParameters();
        EXPECT_FALSE(p.find("left"));
        EXPECT_FALSE(p.find(kStereoVantEye));
        EXPECT_EQ(*p.find(kStereoMatchFlags), qb::Value(13));
        const qb::Value& right = *p.find("right");
        // The clip lists one file, but the job must name both sections the source reports, in
        // order.
        EXPECT_EQ(*right.find(kSourceFilePath),
                  qb::Value(qb::Array{qb::Value("/media/MVC/CLIP0000.MTS"), qb::Value("/media/MVC/CLIP0001.MTS")}));
        const qb::Value& meta = *right.find(kClipMetadata);
        EXPECT_EQ(*meta.find("HOFF"), qb::Value(c.hoff)) << c.adjustment.toString().toStdString();
        EXPECT_EQ(*meta.find("TIMC"), qb::Value(c.timc ? "00:00:00:00" : "01:02:03:04"))
            << c.useTOD.toString().toStdString();
    }
}

TEST(ConvertItem, TheStoredFormRoundTripsAndKeepsWhatAQueuedJobConvertsWith) {
    const auto clip = makeClip(stereoShape());
    ZQSConvertItem job(*clip);
    job.setDestinationFolder("/media/out");
    job.setWidth(1280);
    job.setHeight(720);
    job.setFrameRate(25);
    // The job's trim differs from the clip's 10 to 250, so the checks on the reopened clip show
    // that the reader applied the job's values.
    job.setInPoint(20);
    job.setOutPoint(200);
    job.setDeInterlace(1);
    job.setSkipFrames(3);
    job.setBlendFrames(true);
    job.setRemoveFisheye(true);
    job.setPreserveHorizontalFov(true);
    // Unlike the destination on purpose, so that a reader which filled one path from the other
    // would fail.
    job.setActualPath("/media/out/3D_0001 1.mov");
    job.setStatus(qb::jobstatus::kConverting);
    const qb::Value stored = job.asDictionary();
    EXPECT_EQ(*stored.find("status"), qb::Value(0));  // converting is saved as waiting
    EXPECT_EQ(*stored.find("destinationpath"), qb::Value("file:///media/out/3D_0001.mov"));

    // Through the property-list form, as the project file keeps it.
    const auto back = ZQSConvertItem::fromDictionary(*qb::valueFromPlist(*qb::valueToPlist(stored)), *clip);
    // All but the clip, whose trim the reader sets to the job's.
    qb::Value reread = back->asDictionary();
    reread.dictionary()->erase("source");
    qb::Value saved = stored;
    saved.dictionary()->erase("source");
    EXPECT_EQ(reread, saved);
    EXPECT_EQ(back->destinationPath(), "/media/out/3D_0001.mov");
    EXPECT_EQ(back->actualPath(), "/media/out/3D_0001 1.mov");
    EXPECT_EQ(back->deInterlace(), 1);
    EXPECT_EQ(back->skipFrames(), 3u);
    EXPECT_TRUE(back->blendFrames() && back->removeFisheye() && back->preserveHorizontalFov());
    EXPECT_EQ(back->sourceItem()->inPoint(), 20);
    EXPECT_EQ(back->sourceItem()->outPoint(), 200);
    // The reopened job converts as the saved one would have.
    auto expected = job.jobParameters(), got = back->jobParameters();
    // Each call of jobParameters makes a new GUID, so both results are compared with theirs
    // zeroed.
    EXPECT_EQ(withFixedGuid(got), withFixedGuid(expected));
}

TEST(ConvertItem, HostileStoredJobsLoadWhatIsReadable) {
    const auto clip = makeClip({});
    ZQSConvertItem job(*clip);
    job.setDestinationFolder("/media/out");
    const qb::Value good = job.asDictionary();
    struct Case {
        const char* key;
        qb::Value value;
        std::function<void(const ZQSConvertItem&)> check;
    };
    const Case cases[] = {
        {"status", 99, [](const ZQSConvertItem& j) { EXPECT_EQ(j.status(), 0); }},
        {"status", "two", [](const ZQSConvertItem& j) { EXPECT_EQ(j.status(), 0); }},
        {"width", 1e12, [](const ZQSConvertItem& j) { EXPECT_EQ(j.width(), 0); }},
        {"height", -5000000000LL, [](const ZQSConvertItem& j) { EXPECT_EQ(j.height(), 0); }},
        {"framerate", std::nan(""), [](const ZQSConvertItem& j) { EXPECT_EQ(j.frameRate(), 0); }},
        {"framerate", -25.0, [](const ZQSConvertItem& j) { EXPECT_EQ(j.frameRate(), 0); }},
        {"destinationpath", "http://example.invalid/a.mov", [](const ZQSConvertItem& j) { EXPECT_EQ(j.destinationPath(), ""); }},
        {"destinationpath", "/plain/path.mov", [](const ZQSConvertItem& j) { EXPECT_EQ(j.destinationPath(), ""); }},
        {"conversionsettings", "none", [](const ZQSConvertItem& j) { EXPECT_EQ(j.conversionSettings(), qb::Value(qb::Dictionary{})); }},
        {"skipFrames", -1, [](const ZQSConvertItem& j) { EXPECT_EQ(j.skipFrames(), 0u); }},
    };
    // Each row spoils one key of a good stored job. A value out of range falls to zero instead of
    // being clamped: a width of 1e12 does not fit an int and becomes 0. A destination that is not
    // a file URL, even a plain absolute path, is dropped.
    for (const auto& c : cases) {
        qb::Value stored = good;
        (*stored.dictionary())[c.key] = c.value;
        const auto back = ZQSConvertItem::fromDictionary(stored, *clip);
        ASSERT_TRUE(back) << c.key;
        c.check(*back);
    }
    // A value that is no dictionary still gives a job, not null, in the new state and with an
    // empty destination.
    const auto notADictionary = ZQSConvertItem::fromDictionary(qb::Value("job"), *clip);
    EXPECT_EQ(notADictionary->status(), qb::jobstatus::kNew);
    EXPECT_EQ(notADictionary->destinationPath(), "");
    // A job that cannot be checked fails its check rather than converting somewhere unknown.
    EXPECT_FALSE(notADictionary->sourceAndDestinationGood({}));
}

TEST(ConverterStatus, CountsFramesAcrossThreadsAndNeverANegativeTotal) {
    ConverterStatus status(nullptr, nullptr, -40, 0, true);
    EXPECT_EQ(status.totalSize(), 0u);
    // 2^33 does not fit 32 bits, so a total cut to that width would come out as 0.
    EXPECT_EQ(ConverterStatus(nullptr, nullptr, std::int64_t(1) << 33, 0, true).totalSize(), std::uint64_t(1) << 33);
    // The index is unsigned; moving up from 0 must stay there, as a decrement would wrap to a huge
    // row.
    status.moveUpTable();
    EXPECT_EQ(status.tableIndex(), 0u);
    ConverterStatus row(nullptr, nullptr, 100, 3, false);
    row.moveUpTable();
    EXPECT_EQ(row.tableIndex(), 2u);
    EXPECT_FALSE(row.mainQueue());

    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= 1000; ++i) {
            row.setFramesComplete(i);
            row.setThumbnail(qb::runtime::RgbaImage{});
        }
        // Set after the last frame, so it ends the reading loop below. That loop compares nothing;
        // it keeps reading count and picture while the other thread writes them, and the final
        // count is checked after the join.
        row.setTerminated();
    });
    while (!row.terminated()) {
        (void)row.framesDone();
        (void)row.thumbnail();
    }
    writer.join();
    EXPECT_EQ(row.framesDone(), 1000u);
}

TEST(SetupSorvaneMetadata, WritesTheSetOnceForEachMatrixSelector) {
    const qb::Value cameraMatrix = qb::Array{qb::Value(1.0)};
    for (const int selector : {0, 1, 2, 7}) {
        qb::Value m = qb::Dictionary{{"REEL", "A"}, {"COLM", cameraMatrix}, {"BLSH", 2.0}};
        qb::SetupSorvaneMetadata(m, selector);
        const qb::Value once = m;
        // The second call must find nothing left to change. BLSH shows why this needs a test: the
        // 2.0 given is replaced by a fixed 0.5, not scaled, which would drift with every call.
        qb::SetupSorvaneMetadata(m, selector);
        EXPECT_EQ(m, once) << selector;
        EXPECT_EQ(*m.find("DCRV"), qb::Value(0x17101));
        EXPECT_EQ(*m.find("ECRV"), qb::Value(94465));
        EXPECT_EQ(*m.find("LOOK"), qb::Value("CStyleLUT"));
        EXPECT_EQ(*m.find("LCRC"), qb::Value(1064261512));
        EXPECT_EQ(*m.find("BLSH"), qb::Value(0.5));
        EXPECT_EQ(*m.find("REEL"), qb::Value("A"));
        const qb::Array* colm = m.find("COLM")->array();
        ASSERT_TRUE(colm);
        // Selectors other than 1 and 2 leave the camera's own matrix alone and add no BMTX key.
        if (selector != 1 && selector != 2) {
            EXPECT_EQ(*m.find("COLM"), cameraMatrix);
            EXPECT_FALSE(m.find("BMTX"));
            continue;
        }
        EXPECT_EQ(*m.find("BMTX"), qb::Value(1));
        ASSERT_EQ(colm->size(), 12u);
        // Rows of four, the fourth 0; selector 2's last row sums to 0.834, the others to 1.
        for (int row = 0; row < 3; ++row) {
            double sum = 0;
            // The matrix is stored row after row, so row 2 occupies entries 8 to 11 and its fourth
            // entry, at 11, is checked apart from the sum.
            for (int i = 0; i < 3; ++i) sum += *(*colm)[row * 4 + i].toDouble();
            EXPECT_EQ((*colm)[row * 4 + 3], qb::Value(0.0));
            EXPECT_NEAR(sum, selector == 2 && row == 2 ? 0.834 : 1.0, 0.0021) << selector << " row " << row;
        }
        EXPECT_EQ((*colm)[0], qb::Value(selector == 2 ? 1.375 : 1.9483));
    }
    qb::Value none;
    qb::SetupSorvaneMetadata(none, 1);
    // A null value is turned into a dictionary holding just the set itself: the five fixed keys
    // checked above, plus COLM and BMTX for selector 1.
    EXPECT_EQ(none.dictionary()->size(), 7u);
}

}  // namespace
