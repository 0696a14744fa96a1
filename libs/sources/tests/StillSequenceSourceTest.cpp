// The still-sequence source: recognition, descriptions with the camera data of the first
// still, the clip's movie, and the stills it sends into a pipe.
#include <algorithm>
#include <atomic>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "libs/common/testing/HangBreaker.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/sources/JpegStill.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/testing/StillFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "platform/FileTimes.h"

namespace {

using namespace qb::runtime;
using namespace qb::transcode;
using qb::runtime::test::TestProc;
using qb::sources::StillSequenceSource;
namespace fs = std::filesystem;

struct Sent {
    std::vector<PipeMessageTag> video, audio;
    std::vector<std::uint32_t> numbers;
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<FourCC> types;
    qb::Value videoInit;
};

// Runs a source with init and start, and the stop once the video has ended (a source that
// never ends its streams gets the stop only after a generous while).
Sent runSource(qb::sources::QBMediaSource& source, const qb::Value& parameters) {
    PipeChannel command, video, audio;
    source.setParameters(parameters, command.reader(), video.writer(), audio.writer());
    Sent sent;
    std::atomic<bool> videoEnded{false};
    TestProc commander([&](TestProc& self) {
        command.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(qb::Value(parameters))), self);
        command.writer().write(PipeMessage::make(kPipeFrame), self);
        for (int waited = 0; !videoEnded && waited < 60000; ++waited) self.yieldUntil(0.001);
        command.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    TestProc videoReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = video.reader().read(self);
            sent.video.push_back(m->messageTag());
            if (m->messageTag() == kPipeInit)
                if (const qb::Value* init = m->payload().get<qb::Value>()) sent.videoInit = *init;
            if (videoFrame* f = m->payload().get<videoFrame>()) {
                sent.numbers.push_back(f->getFrameNumber());
                sent.bytes.emplace_back(f->getImage(), f->getImage() + f->dataSize());
                sent.types.push_back(f->getFrameFormat());
            }
            if (m->messageTag() == kPipeEndVideo) videoEnded = true;
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    TestProc audioReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = audio.reader().read(self);
            sent.audio.push_back(m->messageTag());
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    source.SpawnProcess(barrier);
    commander.SpawnProcess(barrier);
    videoReader.SpawnProcess(barrier);
    audioReader.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    return sent;
}

const qb::Value& meta(const qb::Value& d) { return *d.find(kClipMetadata); }

class StillSequenceSourceTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;
    StillSequenceSource source;
};

TEST_F(StillSequenceSourceTest, RecognisesStillFoldersAndCameraFolders) {
    const fs::path card = dir.file("card"), camera = card / "DCIM/100ZORVI";
    ASSERT_TRUE(stilltest::makeStills(camera, "ZORV", 1, std::nullopt));
    fs::create_directories(dir.file("empty/100zorvi"));
    fs::create_directories(dir.file("movies/100ZORVI"));
    qbtest::writeBytes(dir.file("movies/100ZORVI/ZORV0001.MP4"), {1, 2, 3});
    ASSERT_TRUE(stilltest::makeStills(dir.file("loose"), "IMG_", 1, std::nullopt, 1, 64, 48, "jpg"));
    fs::create_directories(dir.file("nested/100ZORVI"));
    ASSERT_TRUE(stilltest::makeStills(dir.file("nested/100ZORVI"), "ZORV", 1, std::nullopt));
    fs::create_directories(dir.file("plain/sub"));

    const struct {
        fs::path path;
        std::optional<fs::path> expected;
    } cases[] = {
        {camera / "ZORV0001.JPG", camera},
        {fs::path(dir.file("loose")) / "IMG_0001.jpg", std::nullopt},  // not in a camera folder
        {dir.file("empty/100zorvi"), fs::path(dir.file("empty/100zorvi"))},
        {dir.file("gone/100ZORVI"), std::nullopt},
        {dir.file("movies"), std::nullopt},
        {dir.file("loose"), fs::path(dir.file("loose"))},
        {dir.file("nested"), fs::path(dir.file("nested"))},
        {dir.file("plain"), std::nullopt},
        {dir.file("missing"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(source.checkDirectory(c.path), c.expected) << c.path;
    EXPECT_EQ(source.reelNameForPath("/a/card/100ZORVI/ZORV0001.JPG"), "card");
    EXPECT_EQ(source.reelNameForPath("/a/shots/ZORV0001.JPG"), "shots");
}

// A still describes its sequence (its four-character prefix); the folder all its stills.
TEST_F(StillSequenceSourceTest, DescribesASequenceFromOneStillOrItsFolder) {
    const fs::path folder = dir.file("100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 12, stilltest::CameraExif{}, 1, 80, 60));
    ASSERT_TRUE(stilltest::makeStills(folder, "IMG_", 1, stilltest::CameraExif{.make = "Other"}, 1, 32, 24));

    const qb::Value d = source.mutableDescriptionFor(folder / "ZORV0005.JPG", "Reel 7");
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(*d.find(kSourceFilePath), qb::Value(qb::Array{qb::Value((folder / "ZORV0001.JPG").string())}));
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 12);
    EXPECT_EQ(d.find(kRDCFrameWidth)->toInt64(), 80);
    EXPECT_EQ(d.find(kRDCFrameHeight)->toInt64(), 60);
    EXPECT_DOUBLE_EQ(*d.find(kClipSourceFrameRate)->toDouble(), 30000.0 / 1001.0);
    EXPECT_EQ(d.find(kClipFrameDuration)->toInt64(), 1001);
    EXPECT_EQ(d.find(kClipTimescale)->toInt64(), 30000);
    EXPECT_EQ(d.find(kSourceClipInterlace)->toInt64(), 0);
    EXPECT_EQ(d.find(kFileIsValidZorvi)->toInt64(), 1);
    const qb::Value& m = meta(d);
    EXPECT_EQ(m.find("TIMB")->toInt64(), 30);
    // Dated like a movie, so a card's still runs sort and gap by creation.
    const auto created = qb::platform::fileCreationTime(folder / "ZORV0001.JPG");
    ASSERT_TRUE(created && m.find("NSFileCreationDate") && m.find("NSFileCreationDate")->date());
    EXPECT_EQ(m.find("NSFileCreationDate")->date()->microseconds, std::int64_t(created->tv_sec) * 1000000);
    EXPECT_EQ(*m.find("REEL"), qb::Value("Reel 7"));
    EXPECT_EQ(m.find("TIMC")->text()->size(), 11u);
    EXPECT_EQ(*m.find("FIRM"), qb::Value("VX1. 1.2"));
    EXPECT_EQ(*m.find(std::string("FOV\0", 4)), qb::Value(qb::Array{qb::Value(unsigned('W'))}));

    const qb::Value all = source.descriptionFor(folder);
    EXPECT_EQ(all.find(kClipFrameCount)->toInt64(), 13);
    EXPECT_EQ(*all.find(kSourceFilePath), qb::Value(qb::Array{qb::Value((folder / "IMG_0001.JPG").string())}));
    EXPECT_EQ(all.find(kFileIsValidZorvi)->toInt64(), 0);
    EXPECT_EQ(all.find(kRDCFrameWidth)->toInt64(), 32);
    EXPECT_EQ(meta(all).find("REEL"), nullptr);
    EXPECT_EQ(meta(source.descriptionFor(folder / "ZORV0001.JPG", std::string())).find("REEL"), nullptr);

    EXPECT_TRUE(source.descriptionFor(dir.file("nothing-here")).isNull());
    qbtest::writeBytes(dir.file("broken/ABCD0001.JPG"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0});
    EXPECT_TRUE(source.descriptionFor(dir.file("broken/ABCD0001.JPG")).isNull()) << "the first still does not decode";
}

// A first still that is not a still a camera wrote: a folder, a FIFO (an alarm breaks a hung
// open here) or a small file whose header claims a picture far beyond any camera's. Each is
// refused, quickly and without allocating what it claims.
TEST_F(StillSequenceSourceTest, FirstStillsThatAreNoCamerasAreRefused) {
    const fs::path made = dir.file("made");
    ASSERT_TRUE(stilltest::makeStills(made, "ZORV", 1, std::nullopt, 1, 64, 48));
    std::vector<std::uint8_t> huge = qbtest::readBytes(made / "ZORV0001.JPG");
    bool patched = false;
    for (std::size_t i = 0; i + 9 < huge.size() && !patched; ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // start of frame: lines, then samples per line
            huge[i + 5] = 0x40, huge[i + 6] = 0x00, huge[i + 7] = 0x40, huge[i + 8] = 0x00;
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    const fs::path bigFolder = dir.file("big"), folderFolder = dir.file("folder"), fifoFolder = dir.file("fifo");
    qbtest::writeBytes(bigFolder / "ZORV0001.JPG", huge);
    fs::create_directories(folderFolder / "ZORV0001.JPG");
    fs::create_directories(fifoFolder);
    ASSERT_EQ(::mkfifo((fifoFolder / "ZORV0001.JPG").c_str(), 0600), 0);
    for (const fs::path& folder : {bigFolder, folderFolder, fifoFolder}) {
        qb::test::HangBreaker breaker;
        EXPECT_TRUE(source.descriptionFor(folder / "ZORV0001.JPG").isNull()) << folder;
        EXPECT_TRUE(source.mutableDescriptionForList({folder / "ZORV0001.JPG"}, std::nullopt).isNull()) << folder;
    }
}

// A run whose first still claims 60000 x 60000: that still is passed over, and the sequence is
// the sound stills after it.
TEST_F(StillSequenceSourceTest, ASequenceBeginsAtItsFirstStillThatReads) {
    const fs::path folder = dir.file("run/100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 3));
    ASSERT_TRUE(stilltest::claimSize(folder / "ZORV0001.JPG", 60000, 60000));
    const qb::Value d = source.descriptionFor(folder / "ZORV0001.JPG");
    ASSERT_FALSE(d.isNull()) << "the sound stills after a bad one are lost with it";
    EXPECT_EQ(*d.find(kSourceFilePath), qb::Value(qb::Array{qb::Value((folder / "ZORV0002.JPG").string())}));
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 2);
    EXPECT_EQ(d.find(kRDCFrameWidth)->toInt64(), 64);
    // Its movie holds the two as well.
    StillSequenceSource clip;
    ASSERT_TRUE(clip.OpenQuickTimeFile(folder / "ZORV0002.JPG", nullptr));
    EXPECT_EQ(clip.movie()->stills.size(), 2u);

    // A run with no still that reads is no sequence.
    ASSERT_TRUE(stilltest::claimSize(folder / "ZORV0002.JPG", 60000, 60000));
    ASSERT_TRUE(stilltest::claimSize(folder / "ZORV0003.JPG", 60000, 60000));
    EXPECT_TRUE(StillSequenceSource().descriptionFor(folder / "ZORV0001.JPG").isNull());
}

// The field of view from the 35 mm focal length, the firmware from the software text, the
// maker from the make text (either capitalisation).
TEST_F(StillSequenceSourceTest, CameraDataTable) {
    const struct {
        stilltest::CameraExif exif;
        std::optional<unsigned> fov;
        std::optional<std::string> firmware;
        int zorvi;
    } cases[] = {
        {{.focalLength35 = 15}, 'W', "VX1. 1.2", 1},
        {{.focalLength35 = 21}, 'M', "VX1. 1.2", 1},
        {{.focalLength35 = 35}, 'N', "VX1. 1.2", 1},
        {{.make = "ZORVI", .software = "Ver 2 Ver 3", .focalLength35 = std::nullopt}, std::nullopt, "VX1. 2 VX1. 3", 1},
        {{.model = "VX2", .software = std::nullopt, .focalLength35 = 0}, std::nullopt, "VX2.00.00.00", 1},
        {{.make = "zorvi", .software = std::nullopt}, 'W', std::nullopt, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir.file("cam" + std::to_string(n++));
        ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 1, c.exif));
        const qb::Value d = source.descriptionFor(folder / "ZORV0001.JPG");
        SCOPED_TRACE(folder.string());
        ASSERT_TRUE(d.isDictionary());
        const qb::Value* fov = meta(d).find(std::string("FOV\0", 4));
        if (c.fov) EXPECT_EQ(*fov, qb::Value(qb::Array{qb::Value(*c.fov)}));
        else EXPECT_EQ(fov, nullptr);
        const qb::Value* firm = meta(d).find("FIRM");
        if (c.firmware) EXPECT_EQ(*firm, qb::Value(*c.firmware));
        else EXPECT_EQ(firm, nullptr);
        EXPECT_EQ(d.find(kFileIsValidZorvi)->toInt64(), c.zorvi);
    }
}

// The make and model are texts at fixed offsets: a text whose NUL lies beyond its slot or
// beyond the file is no text, and nothing is read past the bytes given.
TEST_F(StillSequenceSourceTest, MakeAndModelAreReadWithinTheirSlotsAndTheFile) {
    auto fileWith = [](std::size_t size, std::size_t at, const std::string& text) {
        std::vector<std::uint8_t> f(size, 0);
        for (std::size_t i = 0; i < text.size() && at + i < size; ++i) f[at + i] = std::uint8_t(text[i]);
        return f;
    };
    const std::string full(24, 'Z');  // fills the make's slot: runs into the model
    const struct {
        std::vector<std::uint8_t> file;
        std::string make, model;
    } cases[] = {
        {fileWith(1100, 1038, std::string("Zorvi\0", 6)), "Zorvi", ""},
        {fileWith(1041, 1038, "Zor"), "", ""},  // the file ends inside the make
        {fileWith(1038, 0, ""), "", ""},
        {fileWith(1200, 1038, full + "VX2"), "", "VX2"},
        {fileWith(1070, 1062, std::string(8, 'M')), "", ""},  // the model runs to the end
        {fileWith(1200, 1062, std::string(40, 'M')), "", ""},  // beyond the model's slot
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        // An exact-size heap copy: a read past it is caught by the address sanitizer.
        auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(c.file.size(), 1));
        std::copy(c.file.begin(), c.file.end(), exact.get());
        const auto d = qb::sources::readStillCameraData({exact.get(), c.file.size()});
        EXPECT_EQ(d.make, c.make) << c.file.size();
        EXPECT_EQ(d.model, c.model) << c.file.size();
    }
}

TEST_F(StillSequenceSourceTest, DescribesAListOfStills) {
    const fs::path folder = dir.file("list");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 5));
    ASSERT_TRUE(stilltest::makeStills(folder, "ABCD", 3, stilltest::CameraExif{}));
    const qb::Value d = source.mutableDescriptionForList(
        {folder / "ZORV0002.JPG", folder / "ZORV0004.JPG", folder / "ABCD0001.JPG"}, std::nullopt);
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(d.find(kSourceFilePath)->array()->size(), 3u);
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 8) << "a folder's stills are counted once";
    EXPECT_EQ(d.find(kFileIsValidZorvi)->toInt64(), 1);
    EXPECT_EQ(meta(d).find("FIRM"), nullptr);
    EXPECT_TRUE(source.mutableDescriptionForList({}, std::nullopt).isNull());
}

// The movie holds every still of the sequence from the first, whichever still it is built
// from; progress rises to 1 and a NO cancels it.
TEST_F(StillSequenceSourceTest, BuildsTheClipsMovieWithProgressAndCancel) {
    const fs::path folder = dir.file("100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 6));
    qbtest::writeBytes((folder / "ZORV0007.JPG").string(), {1, 2, 3});  // cannot be read: left out
    qbtest::writeBytes((folder / "notes.txt").string(), {1});
    std::vector<float> progress;
    ASSERT_TRUE(source.OpenQuickTimeFile(folder / "ZORV0003.JPG", [&](float f) {
        progress.push_back(f);
        return true;
    }));
    ASSERT_TRUE(source.isModified());
    ASSERT_EQ(source.movie()->stills.size(), 6u);
    EXPECT_EQ(source.movie()->stills.front().path, folder / "ZORV0001.JPG");
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(source.descriptionOf({}).find(kClipFrameCount)->toInt64(), 7) << "the description counts every name";

    StillSequenceSource cancelled;
    EXPECT_FALSE(cancelled.OpenQuickTimeFile(folder / "ZORV0003.JPG", [](float) { return false; }));
    EXPECT_FALSE(cancelled.isModified());

    // Frame 0's thumbnail is the first still's picture.
    const auto thumb = source.thumbnailForFrame(0);
    ASSERT_TRUE(thumb);
    const auto first = source.firstFrameOf({}, kBGRA, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 64u);
    EXPECT_FALSE(source.firstFrameOf({}, kBGRA, 6)) << "beyond the movie";
}

// The movie's stored form is a reference movie that ffprobe reads; adopted again it gives the
// same stills, and a still deleted since then marks the source damaged or off-line.
TEST_F(StillSequenceSourceTest, StoresAndAdoptsTheReferenceMovie) {
    const fs::path folder = dir.file("100 ZORVI#\xc3\xa9");  // a space, a "#" and UTF-8 in the URLs
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 5));
    EXPECT_FALSE(source.referenceMovieData());
    ASSERT_TRUE(source.OpenQuickTimeFile(folder / "ZORV0002.JPG", nullptr));
    const std::optional<qb::Data> data = source.referenceMovieData();
    ASSERT_TRUE(data);
    qbtest::writeBytes(dir.file("reference.mov"), *data);
    const std::string probe = qbtest::run(
        "ffprobe -v quiet -select_streams v -show_entries stream=codec_name,width,height,r_frame_rate,nb_frames -of "
        "csv=p=0 '" + dir.file("reference.mov") + "'");
    EXPECT_NE(probe.find("mjpeg,64,48,30000/1001,5"), std::string::npos) << probe;

    StillSequenceSource adopted;
    ASSERT_TRUE(adopted.setQuickTimeMovie(*data, folder / "ZORV0002.JPG"));
    ASSERT_TRUE(adopted.movie());
    ASSERT_EQ(adopted.movie()->stills.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(adopted.movie()->stills[i].path, source.movie()->stills[i].path);
    EXPECT_TRUE(adopted.sourceSeemsOK());
    EXPECT_TRUE(adopted.isModified());
    const Sent sent = runSource(*adopted.copy(), qb::Dictionary{});
    EXPECT_EQ(sent.numbers.size(), 5u);
    // The video init carries the first still's sample description as the reference movie holds it.
    const char stsd[] = "stsd";
    const auto at = std::search(data->begin(), data->end(), stsd, stsd + 4);
    ASSERT_NE(at, data->end());
    const auto entry = at + 4 + 8;
    const std::size_t size = std::size_t(entry[0]) << 24 | std::size_t(entry[1]) << 16 | std::size_t(entry[2]) << 8 | entry[3];
    const qb::Value* description = sent.videoInit.find(kImageDescription);
    ASSERT_TRUE(description && description->data());
    EXPECT_EQ(*description->data(), qb::Data(entry, entry + std::ptrdiff_t(size)));
    EXPECT_EQ(description->data()->size(), 86u);

    fs::remove(folder / "ZORV0004.JPG");
    StillSequenceSource damaged;
    ASSERT_TRUE(damaged.setQuickTimeMovie(*data, folder / "ZORV0002.JPG"));
    EXPECT_FALSE(damaged.sourceSeemsOK());

    // Bytes that are not such a movie are refused, and nothing is held.
    StillSequenceSource refused;
    qb::Data cut(data->begin(), data->begin() + std::ptrdiff_t(data->size() / 2));
    EXPECT_FALSE(refused.setQuickTimeMovie(cut, folder / "ZORV0002.JPG"));
    EXPECT_FALSE(refused.setQuickTimeMovie(qb::Data{0, 0, 0, 8, 'm', 'o', 'o', 'v'}, folder / "ZORV0002.JPG"));
    EXPECT_FALSE(refused.isModified());
}

// Stills go out compressed, numbered by sample index from the in point; the audio output
// carries only the protocol.
TEST_F(StillSequenceSourceTest, SendsTheStillsFromTheInPoint) {
    const fs::path folder = dir.file("100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 8));
    const qb::Value description = source.descriptionOf(folder / "ZORV0001.JPG");
    ASSERT_TRUE(source.OpenQuickTimeFile(folder / "ZORV0001.JPG", nullptr));
    const struct {
        qb::Dictionary range;
        std::vector<std::uint32_t> numbers;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{{kInPointFrameNumber, 3}, {kOutPointFrameNumber, 5}}, {3, 4, 5}},
        {{{kInPointFrameNumber, 4}, {kInHandleSize, 2}}, {2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        auto copy = source.copy();
        qb::Dictionary p = c.range;
        p[kSourceFilePath] = *description.find(kSourceFilePath);
        const Sent sent = runSource(*copy, qb::Value(p));
        EXPECT_EQ(sent.numbers, c.numbers);
        ASSERT_FALSE(sent.bytes.empty());
        char name[32];
        std::snprintf(name, sizeof name, "ZORV%04u.JPG", c.numbers.front() + 1);
        EXPECT_EQ(sent.bytes.front(), qbtest::readBytes((folder / name).string()));
        EXPECT_EQ(sent.types.front(), fourCC("jpeg"));
        EXPECT_EQ(sent.video.back(), kPipeEnd);
        EXPECT_EQ(sent.audio, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndAudio, kPipeEnd}));
    }
}

// A still gone since the movie was built is passed over; when it is the first to send, the
// streams end (they never did).
TEST_F(StillSequenceSourceTest, AnUnreadableStartStillEndsTheStreams) {
    const fs::path folder = dir.file("100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 5));
    ASSERT_TRUE(source.OpenQuickTimeFile(folder / "ZORV0001.JPG", nullptr));
    fs::remove(folder / "ZORV0003.JPG");
    Sent sent = runSource(*source.copy(), qb::Dictionary{});
    EXPECT_EQ(sent.numbers, (std::vector<std::uint32_t>{0, 1, 3, 4}));

    fs::remove(folder / "ZORV0001.JPG");
    sent = runSource(*source.copy(), qb::Dictionary{});
    EXPECT_TRUE(sent.numbers.empty());
    EXPECT_EQ(sent.video, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndVideo, kPipeEnd}));
}

}  // namespace
