// Building still movies under the progress window (and cancelling), relinking moved files
// through a scripted chooser, previews, and the clip's names.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "app/import/ImportChooser.h"
#include "app/import/ZQSImportItem.h"
#include "app/import/tests/ImportFixtures.h"
#include "app/uikit/QBMovieView.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "platform/executor/Executor.h"

namespace {

namespace fs = std::filesystem;
using namespace qb;
using importtest::media;

// The main thread of a test: a task posted by the building thread runs when the test says, and
// the poster waits until it ran, so that what the test does after a task (a click) happens
// before the build goes on. Only tests wait like this; the application's executor never blocks.
class HandOffExecutor final : public platform::Executor {
public:
    void post(Task task) override {
        std::promise<void> ran;
        auto future = ran.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(task), std::move(ran)});
        }
        changed_.notify_all();
        future.wait();
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }
    // Runs the next task and then `after`; false once the poster finished and nothing is left.
    bool runNext(const std::function<void()>& after) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (queue_.empty()) return false;
        Posted p = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        p.task();
        after();
        p.ran.set_value();
        return true;
    }

private:
    struct Posted {
        Task task;
        std::promise<void> ran;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Posted> queue_;
    bool finished_ = false;
};

// The user cancels the right eye's build at half way: that eye has no movie, the left eye is
// built, and the window is left hidden with no delegate, so a later click reaches no clip.
TEST(ImportBuild, CancelAtHalfLeavesThatEyeWithoutMovie) {
    qb::test::TempDir dir("import_build");
    ASSERT_TRUE(stilltest::makeStills(dir.path / "R", "ZVAR", 20));
    ASSERT_TRUE(stilltest::makeStills(dir.path / "L", "ZVAL", 20));
    const qb::Value r = qb::sources::StillSequenceSource().descriptionFor(dir.path / "R" / "ZVAR0001.JPG");
    const qb::Value l = qb::sources::StillSequenceSource().descriptionFor(dir.path / "L" / "ZVAL0001.JPG");

    HandOffExecutor main;
    ZQSImportItem::setMainThreadExecutor(&main);
    std::unique_ptr<ZQSImportItem> item;
    std::thread worker([&] {
        item = ZQSImportItem::fromDescriptions(r, l);
        main.finish();
    });
    auto& window = MovieBuildProgressController::sharedInstance();
    int cancels = 0, shown = 0;
    double cancelledAt = -1;
    bool wasShowing = false;
    while (main.runNext([&] {
        if (window.showing() && !wasShowing) ++shown;
        wasShowing = window.showing();
        if (cancels == 0 && window.showing() && window.progress() >= 50) {
            cancelledAt = window.progress();
            window.cancelButton()->click();
            ++cancels;
        }
    })) {
    }
    worker.join();
    ZQSImportItem::setMainThreadExecutor(nullptr);

    EXPECT_EQ(cancelledAt, 50);
    EXPECT_EQ(shown, 2);  // once for each eye
    EXPECT_FALSE(window.showing());
    EXPECT_EQ(window.delegate(), nullptr);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->movies().size(), 2u);
    EXPECT_FALSE(item->movies()[0]);
    ASSERT_TRUE(item->movies()[1]);
    EXPECT_EQ(item->movies()[1]->path, dir.path / "L" / "ZVAL0001.JPG");
    EXPECT_FALSE(item->rightPreviewMovie({}) && item->rightPreviewMovie({})->frameCount() != 20);
    ASSERT_TRUE(item->leftPreviewMovie());
    EXPECT_EQ(item->leftPreviewMovie()->frameCount(), 20);
    // The split keeps each eye's own movie.
    EXPECT_TRUE(item->copyLeftItem()->movies().size() == 1);
    item.reset();
    window.cancelButton()->click();
}

struct ScriptedChooser {
    std::vector<FileChoice> asked;
    std::optional<std::string> answer;
    ScriptedChooser() {
        setFileChooser([this](const FileChoice& c) {
            asked.push_back(c);
            return answer;
        });
    }
    ~ScriptedChooser() { setFileChooser({}); }
};

// A movie file that moved: cancelled, answered with a file that is not there, then found.
TEST(ImportRelink, SourcesReopenThroughTheChooser) {
    ASSERT_TRUE(media().made);
    qb::test::TempDir dir("import_relink");
    const fs::path file = dir.path / "card" / "A001.MOV";
    fs::create_directories(file.parent_path());
    fs::copy_file(media().mov, file);
    auto item = ZQSImportItem::fromDescriptions(media().movie(file));
    ASSERT_TRUE(item);
    ScriptedChooser chooser;
    EXPECT_TRUE(item->setMoviesFromSources());
    EXPECT_TRUE(chooser.asked.empty());

    const fs::path moved = dir.path / "elsewhere" / "A001.MOV";
    fs::create_directories(moved.parent_path());
    fs::rename(file, moved);
    EXPECT_FALSE(item->setMoviesFromSources());
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].title, "Find Missing File: A001.MOV");
    EXPECT_EQ(chooser.asked[0].extensions, std::vector<std::string>{"MOV"});
    EXPECT_TRUE(chooser.asked[0].relink);

    chooser.answer = (dir.path / "missing.MOV").string();
    EXPECT_FALSE(item->setMoviesFromSources());

    chooser.answer = moved.string();
    EXPECT_TRUE(item->setMoviesFromSources());
    EXPECT_EQ(item->paths()[0], moved.string());
    EXPECT_TRUE(item->rightPreviewMovie({}));

    // The preview's own relink: asked with the missing path, the answer recorded.
    fs::rename(moved, file);
    std::vector<std::string> relinked;
    auto preview = item->rightPreviewMovie([&](const std::string& p) {
        relinked.push_back(p);
        return std::optional<std::string>(file.string());
    });
    ASSERT_TRUE(preview);
    EXPECT_EQ(relinked, std::vector<std::string>{moved.string()});
    EXPECT_EQ(item->paths()[0], file.string());
    EXPECT_FALSE(preview->frameAtTime(0.2).isNull());
    // Sectioned clips are never relinked.
    ZQSImportItem sections;
    sections.setGroup(group::kTwoSources, 0, {moved.string()});
    EXPECT_FALSE(sections.rightPreviewMovie([&](const std::string& p) {
        relinked.push_back(p);
        return std::optional<std::string>(file.string());
    }));
    EXPECT_EQ(relinked.size(), 1u);
}

// Paths written in Windows form: one answer serves every file of the same folder.
TEST(ImportRelink, WindowsPathsThroughTheFolderMap) {
    ASSERT_TRUE(media().made);
    qb::test::TempDir dir("import_windows");
    for (const char* name : {"A001.MOV", "A002.MOV"}) fs::copy_file(media().mov, dir.path / name);
    ScriptedChooser chooser;
    chooser.answer = (dir.path / "A001.MOV").string();
    qb::Dictionary stored{{"cliptype", 0}, {"sourcetype", 0},
                          {"Path", qb::Array{"\\\\SERVER\\share\\clips\\A001.MOV", "not a windows path"}}};
    ZQSImportItem::FolderMap folders;
    auto first = ZQSImportItem::fromDictionaryWithSearchPaths(stored, folders);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->paths(), std::vector<std::string>{(dir.path / "A001.MOV").string()});
    EXPECT_EQ(folders.at("/Volumes/SERVER/share/clips"), dir.path.string());
    EXPECT_EQ(chooser.asked.size(), 1u);
    stored["Path"] = qb::Array{"\\\\SERVER\\share\\clips\\A002.MOV"};
    auto second = ZQSImportItem::fromDictionaryWithSearchPaths(stored, folders);
    ASSERT_TRUE(second);
    EXPECT_EQ(chooser.asked.size(), 1u);
    EXPECT_TRUE(second->matchesDictionary(stored, folders));
    stored["Path"] = qb::Array{"/plain/A001.MOV"};
    EXPECT_FALSE(ZQSImportItem::fromDictionaryWithSearchPaths(stored, folders));

    // The pairing window's relink shows the path with slashes.
    chooser.answer.reset();
    EXPECT_FALSE(ZQSImportItem::fixPath("C:\\Users\\x.mp4"));
    EXPECT_EQ(chooser.asked.back().message, "Find C//Users/x.mp4");
}

TEST(ImportPreview, StillsFromAnyPathAndNamesOfTheClip) {
    ASSERT_TRUE(media().made);
    const auto& m = media();
    qb::test::TempDir dir("import_preview");
    const fs::path folder = dir.path / "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
    ASSERT_TRUE(stilltest::makeStills(folder, "ZVAA", 4));
    auto stills = ZQSImportItem::movieFromFiles({(folder / "ZVAA0001.JPG").string()});
    ASSERT_TRUE(stills);
    EXPECT_EQ(stills->frameCount(), 4);
    EXPECT_NEAR(stills->frameRate(), 29.97, 0.01);
    EXPECT_FALSE(stills->frameAtTime(3 / stills->frameRate()).isNull());
    EXPECT_TRUE(stills->frameAtTime(4 / stills->frameRate()).isNull());
    EXPECT_FALSE(ZQSImportItem::movieFromFiles({folder.string()}));
    EXPECT_FALSE(ZQSImportItem::movieFromFiles({}));

    auto card = ZQSImportItem::fromDescriptions(m.card(m.cardRight), m.card(m.cardLeft));
    EXPECT_FALSE(card->leftPreviewMovie());
    auto cardPreview = card->rightPreviewMovie({});
    ASSERT_TRUE(cardPreview);
    EXPECT_EQ(cardPreview->frameCount(), 4);

    // Names: the stored default, else the file's stem; the reel in front when the user asks.
    auto clip = ZQSImportItem::fromDescriptions(m.movie(m.right));
    clip->setGroup(0, 0, {"/x/3D_R0001.MP4"});
    QSettings().setValue("com.zorvi.useReelInDestination", false);
    EXPECT_EQ(clip->defaultDestination(), "3D_R0001");
    QSettings().setValue("com.zorvi.useReelInDestination", true);
    EXPECT_EQ(clip->defaultDestination(), clip->reelName() + "_3D_R0001");
    clip->setDefaultDestination("take 2");
    EXPECT_EQ(clip->defaultDestination(), clip->reelName() + "_take 2");
    QSettings().remove("com.zorvi.useReelInDestination");
    EXPECT_EQ(clip->clipdescription(), "3D_R0001.MP4\n\n\n\n96 x 64\n29.97 fps");

    // Stored paths match without regard to case.
    const qb::Value stored = clip->asDictionary();
    clip->setGroup(0, 0, {"/X/3d_r0001.mp4"});
    EXPECT_TRUE(clip->matchesDictionary(stored));
    clip->setGroup(0, 0, {"/X/3d_r0001.mp4", "/x/l.mp4"});
    EXPECT_FALSE(clip->matchesDictionary(stored));
}

// A pair of clips holds the right eye first, yet the import page shows the left eye, as the
// edit room does: in the thumbnail, in the preview and first in the clip's text.
TEST(ImportPreview, StereoPairShowsAndNamesTheLeftEyeFirst) {
    qb::test::TempDir dir("import_left_eye");
    const fs::path right = dir.path / "3D_R0001.MP4", left = dir.path / "3D_L0001.MP4";
    cameratest::CameraMovie m;
    m.frames = 6;
    m.container = "mp4";
    m.audioCodec = "aac";
    m.pattern = "testsrc2";
    ASSERT_TRUE(cameratest::makeCameraMovie(right.string(), m));
    m.pattern = "smptebars";
    ASSERT_TRUE(cameratest::makeCameraMovie(left.string(), m));
    const qb::Value r = qb::sources::MovieSource().descriptionFor(right);
    const qb::Value l = qb::sources::MovieSource().descriptionFor(left);
    auto pair = ZQSImportItem::fromDescriptions(r, l);
    auto leftAlone = ZQSImportItem::fromDescriptions(l), rightAlone = ZQSImportItem::fromDescriptions(r);
    ASSERT_TRUE(pair && leftAlone && rightAlone);
    ASSERT_EQ(pair->groupType(), group::kStereoPair);

    const auto thumb = pair->thumbnail(), leftThumb = leftAlone->thumbnail(), rightThumb = rightAlone->thumbnail();
    ASSERT_TRUE(thumb && leftThumb && rightThumb);
    ASSERT_TRUE(leftThumb->pixels != rightThumb->pixels) << "the eyes must differ for the test to tell them apart";
    EXPECT_TRUE(thumb->pixels == leftThumb->pixels) << "the source bin's picture is the left eye";
    const auto row = pair->thumbnailAtFrame(2), leftRow = leftAlone->thumbnailAtFrame(2);
    ASSERT_TRUE(row && leftRow);
    EXPECT_TRUE(row->pixels == leftRow->pixels) << "the conversion row's picture is the left eye";

    // The preview asks nobody to relink a file that is there.
    int asked = 0;
    const auto relink = [&asked](const std::string&) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    const auto shown = pair->shownPreviewMovie(relink);
    const auto leftMovie = leftAlone->shownPreviewMovie(relink), rightMovie = rightAlone->shownPreviewMovie(relink);
    ASSERT_TRUE(shown && leftMovie && rightMovie);
    EXPECT_EQ(asked, 0);
    const QImage frame = shown->frameAtTime(0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame == leftMovie->frameAtTime(0)) << "the import page's preview is the left eye";
    EXPECT_TRUE(frame != rightMovie->frameAtTime(0));

    EXPECT_EQ(pair->clipdescription(), "3D_L0001.MP4\n3D_R0001.MP4\n\n\n96 x 64\n29.97 fps");
    // The pair itself keeps the right eye first, as conversions and the project file expect.
    EXPECT_EQ(pair->rightPathAtIndex(0), right.string());
    EXPECT_EQ(pair->leftPathAtIndex(0), left.string());
}

}  // namespace
