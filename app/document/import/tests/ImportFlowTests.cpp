// The import flow: the chosen list flattened, ordered and thinned (no window), and cards made by
// ffmpeg imported through the document.
#include "app/document/tests/support/DocumentFixture.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "app/document/import/ImportFileList.h"
#include "app/document/import/ImportGrouping.h"
#include "app/document/import/ImportRefusals.h"
#include "app/document/ZQSController.h"
#include "app/import/ImportChooser.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/uikit/ProgressDialogs.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/AlertHook.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/sources/testing/StillFixtures.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "ui_ZQSProjectDocument.h"

namespace {

namespace fs = std::filesystem;
using namespace qb::importflow;

std::string url(const fs::path& p) { return qb::ZV_FileStatus::fileURLOfPath(p.string()).value(); }

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream{p};
}

// Paths relative to a tree, from the file URLs of the flattened list.
std::vector<std::string> relative(const std::vector<std::string>& urls, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& u : urls)
        out.push_back(fs::path(*qb::ZV_FileStatus::pathOfFileURL(u)).lexically_relative(root).string());
    return out;
}

TEST(ImportFileList, OrderAndThinningOfCameraNames) {
    struct Case {
        const char* what;
        std::vector<std::string> in, out;
    };
    const std::vector<Case> table = {
        {"extension first, then path without regard to case",
         {"/m/b.MOV", "/m/A.mov", "/m/x.mp4", "/m/c.JPG"},
         {"/m/c.JPG", "/m/A.mov", "/m/b.MOV", "/m/x.mp4"}},
        {"the camera's files by path",
         {"/c/100ZORVI/ZORV0002.MP4", "/c/100ZORVI/zorv0001.mp4", "/c/100_3D_R/3D_R0001.MP4"},
         {"/c/100_3D_R/3D_R0001.MP4", "/c/100ZORVI/zorv0001.mp4", "/c/100ZORVI/ZORV0002.MP4"}},
        {"another camera's chapters follow the camera's file of the same number, by prefix",
         {"/g/GP020001.MP4", "/g/GOPR0002.MP4", "/g/GP010001.MP4", "/g/GOPR0001.MP4", "/g/ZORV0001.MP4",
          "/g/ZORV0002.MP4"},
         {"/g/ZORV0001.MP4", "/g/GOPR0001.MP4", "/g/GP010001.MP4", "/g/GP020001.MP4", "/g/ZORV0002.MP4",
          "/g/GOPR0002.MP4"}},
        {"series are per folder",
         {"/b/GOPR0001.MP4", "/a/GOPR0002.MP4", "/a/GOPR0001.MP4"},
         {"/a/GOPR0001.MP4", "/a/GOPR0002.MP4", "/b/GOPR0001.MP4"}},
        {"short names go by path",
         {"/s/b.mp4", "/s/a.mp4", "/s/GOPR0001.MP4"},
         {"/s/a.mp4", "/s/b.mp4", "/s/GOPR0001.MP4"}},
        {"a run of stills keeps its first; another prefix or folder starts a new run",
         {"/d/ZVAA0002.JPG", "/d/ZVAA0001.JPG", "/d/zvaa0003.jpg", "/d/ZVAB0001.JPG", "/e/ZVAA0004.JPG"},
         {"/d/ZVAA0001.JPG", "/d/ZVAB0001.JPG", "/e/ZVAA0004.JPG"}},
        {"stills with short names are not runs",
         {"/d/IMG2.JPG", "/d/IMG1.JPG", "/d/IMG10001.JPG", "/d/IMG10002.JPG"},
         {"/d/IMG1.JPG", "/d/IMG10001.JPG", "/d/IMG2.JPG"}},
        {"movies between stills do not break a run",
         {"/d/ZVAA0001.JPG", "/d/ZVAA0001.MP4", "/d/ZVAA0002.JPG"},
         {"/d/ZVAA0001.JPG", "/d/ZVAA0001.MP4"}},
    };
    for (const auto& c : table) EXPECT_EQ(importOrder(c.in), c.out) << c.what;
}

// Names for which the old pairwise rules formed a cycle (the short name by path, the numbered
// ones by series): every starting order must still give one and the same result.
TEST(ImportFileList, EveryStartingOrderGivesOneOrder) {
    std::vector<std::string> names = {"/d/AAAA0002.mp4", "/d/ab.mp4",      "/d/ZZZZ0001.mp4", "/d/ZORV0001.MP4",
                                      "/d/zorv0001.mp4", "/d/GP010002.MP4", "/d/x/GOPR0001.MP4"};
    std::sort(names.begin(), names.end());
    const std::vector<std::string> first = importOrder(names);
    ASSERT_EQ(first.size(), names.size());
    do ASSERT_EQ(importOrder(names), first);
    while (std::next_permutation(names.begin(), names.end()));
}

TEST(ImportFileList, FlattenWalksFoldersAndKeepsFiles) {
    qb::test::TempDir dir("flatten");
    const fs::path card = dir.path / "My Card";
    touch(card / "DCIM/100ZORVI/ZORV0002.MP4");
    touch(card / "DCIM/100ZORVI/ZORV0001.MP4");
    touch(card / "DCIM/100ZORVI/notes.txt");
    touch(card / "DCIM/101ZORVI/ZVAA0001.JPG");
    touch(card / "DCIM/101ZORVI/ZVAA0002.JPG");
    touch(card / "1/2/3/4/5/6/DEEP0001.MP4");   // six levels down: found
    touch(card / "1/2/3/4/5/6/7/GONE0001.MP4");  // seven: not
    touch(dir.path / "loose/CLIP.mov");
    // A link loop on the card is walked once.
    fs::create_directory_symlink("../..", card / "DCIM/100ZORVI/loop");

    const auto urls = createFlattenedURLs({url(card), url(dir.path / "loose/CLIP.mov"), url(dir.path / "gone.MP4"),
                                           url(dir.path / "loose/skip.txt"), "http://example.com/a.mp4"},
                                          EntryForm::URLs);
    ASSERT_TRUE(urls);
    EXPECT_EQ(relative(*urls, dir.path),
              (std::vector<std::string>{"My Card/DCIM/101ZORVI/ZVAA0001.JPG", "loose/CLIP.mov", "gone.MP4",
                                        "My Card/1/2/3/4/5/6/DEEP0001.MP4", "My Card/DCIM/100ZORVI/ZORV0001.MP4",
                                        "My Card/DCIM/100ZORVI/ZORV0002.MP4"}));
    // The URLs are escaped as file URLs are.
    EXPECT_NE((*urls)[0].find("My%20Card"), std::string::npos);

    // Paths: the same, with a trailing slash on the folder.
    const auto fromPaths = createFlattenedURLs({card.string() + "/"}, EntryForm::Paths);
    ASSERT_TRUE(fromPaths);
    EXPECT_EQ(fromPaths->size(), 4u);
    EXPECT_EQ((*fromPaths)[0], (*urls)[0]);

    EXPECT_FALSE(createFlattenedURLs({}, EntryForm::URLs));
    const auto none = createFlattenedURLs({url(dir.path / "loose/skip.txt")}, EntryForm::URLs);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // The watch is asked at every entry met, and a false ends the walk there.
    int met = 0;
    createFlattenedURLs({card.string()}, EntryForm::Paths, [&met] { return ++met, true; });
    EXPECT_EQ(met, 1 + 6);  // the card, and the six files within reach
    met = 0;
    const auto stopped = createFlattenedURLs({card.string(), (dir.path / "loose/CLIP.mov").string()}, EntryForm::Paths,
                                             [&met] { return ++met < 3; });
    EXPECT_EQ(met, 3) << "the walk went on once stopped";
    ASSERT_TRUE(stopped);
    EXPECT_LE(stopped->size(), 1u);
}

TEST(ImportFileList, OtherCamerasCardFolders) {
    qb::test::TempDir dir("cards");
    const std::string root = dir.path.string();
    touch(dir.path / "A/PRIVATE/AVCHD/BDMV/INDEX.COM");
    fs::create_directories(dir.path / "B/private/AVCHD/BDMV");  // no index file
    for (const char* f : {"C/CONTENTS/CLIPS001", "C/CONTENTS/clips002", "D/CONTENTS/CLIPS001", "D/CONTENTS/CLIP",
                          "E/CONTENTS", "F/CLIP"})
        fs::create_directories(dir.path / f);
    touch(dir.path / "C/CONTENTS/readme.txt");  // files do not count

    const std::string index = root + "/A/PRIVATE/AVCHD/BDMV/INDEX.COM";
    const std::vector<std::pair<std::string, std::optional<std::string>>> avchd = {
        {"A/PRIVATE", index}, {"A/PRIVATE/AVCHD", index}, {"A/PRIVATE/AVCHD/BDMV/", index},
        {"B/private", std::nullopt}, {"A", std::nullopt}};
    for (const auto& [folder, answer] : avchd) EXPECT_EQ(avchdIndexFile(root + "/" + folder), answer) << folder;

    const std::vector<std::pair<std::string, bool>> canon = {
        {"C/CONTENTS", true}, {"C/CONTENTS/clips002", true}, {"D/CONTENTS", false},
        {"E/CONTENTS", false}, {"F/CLIP", false}};
    for (const auto& [folder, found] : canon)
        EXPECT_EQ(canonClipsFolder(root + "/" + folder),
                  found ? std::optional<std::string>(root + "/" + folder) : std::nullopt)
            << folder;
}

// A few refused files are named in the message; many are summed up by reason, every file and
// why behind Details.
TEST(ImportRefusals, ALongListIsSummedUpWithEveryFileInTheDetails) {
    std::vector<Refusal> few = {{"/c/A.MP4", "the file is empty"}, {"/c/B.MP4", "it is not a movie"},
                                {"/c/A.MP4", "the file is empty"}};
    RefusalText text = refusalMessage(few);
    EXPECT_EQ(text.text, "2 files were not imported.\nA.MP4: the file is empty\nB.MP4: it is not a movie");
    EXPECT_EQ(text.details, "");
    EXPECT_EQ(refusalMessage({}).text, "");

    std::vector<Refusal> many;
    for (int i = 0; i < 248; ++i) many.push_back({"/card/DCIM/J" + std::to_string(i) + ".MP4", "the file is empty"});
    many.push_back({"/card/NOTES.MP4", "it is not a movie"});
    many.push_back({"/card/BAD.JPG", "the photo cannot be read"});
    for (int i = 0; i < 7; ++i) many.push_back({"/card/O" + std::to_string(i) + ".MP4", "reason " + std::to_string(i)});
    text = refusalMessage(many);
    EXPECT_EQ(text.text,
              "257 files were not imported.\n248 files: the file is empty\n1 file: it is not a movie\n"
              "1 file: the photo cannot be read\n1 file: reason 0\n1 file: reason 1\n1 file: reason 2\n"
              "4 files: other reasons\nEvery file and why is under Details.");
    const QStringList details = QString::fromStdString(text.details).split('\n');
    ASSERT_EQ(details.size(), 257);
    EXPECT_EQ(details[0], "/card/DCIM/J0.MP4: the file is empty");
    EXPECT_EQ(details[249], "/card/BAD.JPG: the photo cannot be read");
}

// --- through the document

// One camera movie made by ffmpeg, copied under the camera's names and dated so that each copy
// is a clip of its own (the parsers join files shot back to back into one clip).
class ImportFlowTest : public DocumentFixture {
protected:
    static void SetUpTestSuite() {
        model = new qb::test::TempDir("import_flow_model");
        cameratest::CameraMovie m;
        m.frames = 6;
        m.container = "mp4";
        m.audioCodec = "aac";
        m.timecode = "";
        made = cameratest::makeCameraMovie((model->path / "camera.mp4").string(), m);
    }
    static void TearDownTestSuite() {
        delete model;
        model = nullptr;
    }
    void SetUp() override {
        DocumentFixture::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the camera movie";
        document.setImportMainThreadExecutor(&mainThread);
    }

    fs::path shoot(const std::string& relative, std::time_t seconds) {
        const fs::path path = dir.path / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file(model->path / "camera.mp4", path, fs::copy_options::overwrite_existing);
        const std::time_t t = std::time(nullptr) - 86400 + seconds;
        const timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    // The open panel answers these files, in that folder.
    void choose(const std::vector<fs::path>& files, const fs::path& folder) {
        document.projectWindow().importFlow().setPanelRunner([files, folder](const qb::document::ImportFlow::PanelRequest&) {
            qb::document::ImportFlow::PanelChoice choice;
            for (const auto& f : files) choice.urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
            choice.folder = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
            return std::optional(choice);
        });
    }

    void settle() {
        document.projectWindow().importFlow().waitForImportBlocks();
        pump();
    }

    QTableWidget* table() const { return document.ui()->_sourceClipTable; }
    // "3D" or "2D" of each import row, in table order.
    std::vector<std::string> rowTypes() const {
        std::vector<std::string> out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out.push_back(table()->cellWidget(r, 0)->findChild<QLabel*>("clipType")->text().contains("3D") ? "3D"
                                                                                                          : "2D");
        return out;
    }

    static inline qb::test::TempDir* model = nullptr;
    static inline bool made = false;
    qb::test::TempDir dir{"import_flow"};
    ZQSController document;
};

TEST_F(ImportFlowTest, ACardImportedTwiceAddsItsClipsOnce) {
    shoot("CARD/DCIM/100_3D_R/3D_R0001.MP4", 0);
    shoot("CARD/DCIM/100_3D_L/3D_L0001.MP4", 0);
    shoot("CARD/DCIM/100ZORVI/ZORV0002.MP4", 600);
    shoot("CARD/DCIM/100ZORVI/ZORV0003.MP4", 1200);
    // A link loop on the card changes nothing.
    fs::create_directory_symlink("../..", dir.path / "CARD/DCIM/100ZORVI/loop");
    choose({dir.path / "CARD"}, dir.path);

    // The second import is chosen before the first one's clips reach the list.
    document.projectWindow().importFlow().importClick(nullptr);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    EXPECT_EQ(rowTypes(), (std::vector<std::string>{"3D", "2D", "2D"}));
    EXPECT_TRUE(document.ui()->_clearList->isEnabled());
    EXPECT_TRUE(document.window()->isWindowModified());
    EXPECT_EQ(QSettings().value("com.Zorvi.NAVLastSourceImportPath").toUrl(),
              QUrl::fromLocalFile(QString::fromStdString(dir.path.string())));

    // Three clips showed the loading panel, which is gone again.
    auto* panel = document.projectWindow().importFlow().clipLoadProgressPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->findChild<QProgressBar*>("_clipLoadingProgress")->maximum(), 3);
    EXPECT_EQ(panel->findChild<QProgressBar*>("_clipLoadingProgress")->value(), 3);

    // And once they are in, a third import adds nothing either.
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ImportFlowTest, FilesDroppedOnTheImportListAreImported) {
    shoot("drop/100ZORVI/ZORV0001.MP4", 0);
    std::ofstream(dir.path / "drop/readme.txt") << "not a clip";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir.path / "drop").string()))});
    QWidget* target = table()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    settle();
    EXPECT_EQ(rowTypes(), std::vector<std::string>{"2D"});
    EXPECT_TRUE(alerts.empty()) << "a file in a dropped folder is no choice of the user's: " << alerts.front();
}

// A card's clips are listed in the card's order, by their numbers, whenever their files were
// made: a card copied file by file in no order, or a camera's clock set back, leaves their times
// in none.
TEST_F(ImportFlowTest, ACardsClipsAreListedInTheCardsOrder) {
    shoot("CARD/DCIM/100ZORVI/ZORV0102.MP4", 1800);
    shoot("CARD/DCIM/100ZORVI/ZORV0111.MP4", 0);
    shoot("CARD/DCIM/100ZORVI/ZORV0155.MP4", 1200);
    shoot("CARD/DCIM/100ZORVI/ZORV0209.MP4", 600);
    choose({dir.path / "CARD"}, dir.path);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    std::vector<std::string> names;
    for (const auto& item : document.bins().sourceItems())
        names.push_back(fs::path(item->rightPathAtIndex(0).value_or("")).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"ZORV0102.MP4", "ZORV0111.MP4", "ZORV0155.MP4", "ZORV0209.MP4"}));
}

TEST_F(ImportFlowTest, ARightClickOnImportOpensThePairingWindowNotThePanel) {
    int panels = 0;
    document.projectWindow().importFlow().setPanelRunner([&panels](const qb::document::ImportFlow::PanelRequest&) {
        ++panels;
        return std::optional<qb::document::ImportFlow::PanelChoice>();
    });
    bool matcherShown = false;
    QTimer::singleShot(0, [&matcherShown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* matcher = qobject_cast<qb::ZQSClipMatcher*>(w); matcher && matcher->isVisible()) {
                matcherShown = true;
                matcher->reject();
            }
    });
    emit document.ui()->_importFile->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(matcherShown);
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(table()->rowCount(), 0);  // cancelled: nothing added

    document.ui()->_importFile->click();
    EXPECT_EQ(panels, 1);
}

// The still run and the movie of one card: stills only when limited to them, then the movie too,
// the stills not twice.
TEST_F(ImportFlowTest, LimitedToStillsOnlyTheirRunsComeIn) {
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 0);
    ASSERT_TRUE(stilltest::makeStills(dir.path / "CARD/DCIM/101ZORVI", "ZVAA", 3));
    const auto urls = qb::document::ImportFlow::createFlattenedURLs(
        QStringList{QString::fromStdString((dir.path / "CARD").string())});
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), 2);  // the movie and the run's first still
    document.projectWindow().importFlow().parseAndLoadFile(QString(), urls, true);
    settle();
    ASSERT_EQ(table()->rowCount(), 1);
    // The row shows the photo badge; the movie's row, once it is in, does not.
    qb::ZQSSourceThumbnail photo;
    photo.setPhotoAsset(true);
    const QImage photoBadge = photo.view()->findChild<QLabel*>("sourceIcon")->pixmap().toImage();
    const auto badge = [this](int row) {
        return table()->cellWidget(row, 0)->findChild<QLabel*>("sourceIcon")->pixmap().toImage();
    };
    EXPECT_EQ(badge(0), photoBadge);
    document.projectWindow().importFlow().parseAndLoadFile(QString(), urls, false);
    settle();
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_NE(badge(1), photoBadge);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A folder is listed when nothing was chosen: a stereo card's folder, then a folder of one loose
// movie. The loose movie stays one eye: the card's left eyes, under the same keys, are not its
// partners.
TEST_F(ImportFlowTest, AListedFolderKeepsEachParsesEyesApart) {
    shoot("A/100G3D_R/3D_R0001.MP4", 0);
    shoot("A/100G3D_L/3D_L0001.MP4", 0);
    shoot("B/LOOSE001.MP4", 600);
    const QString folder = QUrl::fromLocalFile(QString::fromStdString(dir.path.string())).toString();
    document.projectWindow().importFlow().parseAndLoadFile(folder, std::nullopt, false);
    settle();
    EXPECT_EQ(rowTypes(), (std::vector<std::string>{"3D", "2D"}));
    EXPECT_EQ(document.projectWindow().importFlow().clipLoadProgressPanel(), nullptr);  // two clips: no panel

    // A folder that cannot be listed is an alert and leaves the list alone.
    document.projectWindow().importFlow().parseAndLoadFile(
        QUrl::fromLocalFile(QString::fromStdString((dir.path / "gone").string())).toString(), QList<QUrl>{}, false);
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("gone"), std::string::npos);
    EXPECT_EQ(table()->rowCount(), 2);
}

TEST_F(ImportFlowTest, EditRoomFilesBecomeEditBinSourcesOnce) {
    const fs::path wav = dir.path / "music" / "Tone.wav";
    fs::create_directories(wav.parent_path());
    const std::string tone = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5";
    ASSERT_EQ(std::system((tone + " '" + wav.string() + "'").c_str()), 0);
    std::ofstream(dir.path / "noise.wav") << "not a sound";

    choose({wav}, wav.parent_path());
    document.projectWindow().importFlow().importEditRoomFiles();
    document.projectWindow().importFlow().importEditRoomFiles();
    EXPECT_EQ(document.ui()->_qbMovClipTable->rowCount(), 1);
    EXPECT_EQ(QSettings().value("LastEditImportURL").toUrl(),
              QUrl::fromLocalFile(QString::fromStdString(wav.parent_path().string())));

    // Movies are the codec's: one becomes a codec clip, another camera's movie nothing.
    const fs::path codec = dir.path / "converted" / "Clip_1.mov";
    fs::create_directories(codec.parent_path());
    qbfixture::MovieSpec movie;
    movie.frames = 4;
    ASSERT_TRUE(qbfixture::writeMovie(codec.string(), movie));
    const fs::path other = dir.path / "converted" / "Other.MOV";
    fs::copy_file(model->path / "camera.mp4", other);
    choose({codec, other}, codec.parent_path());
    document.projectWindow().importFlow().importEditRoomFiles();
    EXPECT_EQ(document.ui()->_qbMovClipTable->rowCount(), 2);

    const QString noise = QString::fromStdString((dir.path / "noise.wav").string());
    QString error = "untouched";
    EXPECT_EQ(document.bins().createAeplFromFileName(noise, false, 15, &error), nullptr);
    EXPECT_EQ(error, "Failed to allocate AEPL due to invalid file name: " + noise);
    error = "untouched";
    EXPECT_EQ(document.bins().createAeplFromFileName(QString(), false, 15, &error), nullptr);
    EXPECT_EQ(error, "untouched");
}

// What the import page cannot take is listed, each file with why, in one message: a movie cut
// short before its index was written, a file named as a movie that is none, an empty one, a
// photo that is no JPEG and the studio's own converted movie. The camera movie beside them comes
// in, and so does a plain H.264 movie without the camera's marks.
TEST_F(ImportFlowTest, WhatImportLeavesOutIsListedWithWhy) {
    const fs::path folder = dir.path / "mixed";
    const fs::path good = shoot("mixed/ZORV0001.MP4", 0);
    const fs::path cut = shoot("mixed/ZORV0002.MP4", 600);
    fs::resize_file(cut, fs::file_size(cut) / 2);  // the camera's index ('moov') comes last
    std::ofstream(folder / "NOTES.MP4") << "shopping list: batteries, cards\n";
    std::ofstream(folder / "EMPTY.MOV");
    std::ofstream(folder / "ZVAA0001.JPG") << "not a photo";
    qbfixture::MovieSpec converted;
    converted.frames = 4;
    ASSERT_TRUE(qbfixture::writeMovie((folder / "Converted_1.mov").string(), converted));
    cameratest::CameraMovie plain;
    plain.frames = 6;
    plain.camera = false;
    plain.timecode = "";
    ASSERT_TRUE(cameratest::makeCameraMovie((folder / "Exported.mov").string(), plain));

    const std::string mpeg4 = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=30:duration=0.3 -c:v mpeg4 '" +
                              (folder / "OTHER001.MP4").string() + "'";
    ASSERT_EQ(std::system(mpeg4.c_str()), 0);

    choose({good, cut, folder / "NOTES.MP4", folder / "EMPTY.MOV", folder / "ZVAA0001.JPG",
            folder / "Converted_1.mov", folder / "Exported.mov", folder / "OTHER001.MP4"},
           folder);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    EXPECT_EQ(rowTypes(), (std::vector<std::string>{"2D", "2D"}));
    ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
    const std::string& text = alerts[0];
    for (const char* expected : {"6 files were not imported.\n", "ZORV0002.MP4: the movie has no index",
                                 "NOTES.MP4: it is not a movie", "EMPTY.MOV: the file is empty",
                                 "ZVAA0001.JPG: it is not a JPEG photo",
                                 "Converted_1.mov: it is a movie the studio has already converted",
                                 "OTHER001.MP4: its video is MPEG-4 Part 2, and the import page converts H.264 video only"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in: " << text;
    for (const char* taken : {"ZORV0001.MP4", "Exported.mov"})
        EXPECT_EQ(text.find(taken), std::string::npos) << text;
}

// A stereo pair made by another tool: the same H.264 as the camera's, without the camera's mark.
// Both eyes come in alike, as 2D clips, and the user hears why and how to pair them.
TEST_F(ImportFlowTest, BothEyesOfAPairWithoutTheCamerasMarkComeInAs2DClips) {
    cameratest::CameraMovie plain;
    plain.frames = 6;
    plain.camera = false;
    plain.timecode = "";
    plain.container = "mp4";
    plain.audioCodec = "aac";
    const fs::path folder = dir.path / "rig";
    fs::create_directories(folder);
    ASSERT_TRUE(cameratest::makeCameraMovie((folder / "3D_R0001.MP4").string(), plain));
    fs::copy_file(folder / "3D_R0001.MP4", folder / "3D_L0001.MP4");

    choose({folder / "3D_L0001.MP4", folder / "3D_R0001.MP4"}, folder);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    EXPECT_EQ(rowTypes(), (std::vector<std::string>{"2D", "2D"}));
    ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
    EXPECT_EQ(alerts[0].find("not imported"), std::string::npos) << alerts[0];
    for (const char* said : {"3D_L0001.MP4, 3D_R0001.MP4 came in as 2D clips", "do not carry the camera's mark",
                             "right-click Import (or Ctrl+click it)", "pairing window"})
        EXPECT_NE(alerts[0].find(said), std::string::npos) << said << " not in: " << alerts[0];
    // Not the list's Pair as Stereo Clip: it pairs only the camera's files, and refuses these.
    EXPECT_EQ(alerts[0].find("Pair as Stereo Clip"), std::string::npos) << alerts[0];

    // What the advice says works: the pairing window opened from Import, its eyes chosen there,
    // makes one 3D clip of the two.
    const int before = table()->rowCount();
    int asked = 0;
    qb::setFileChooser([&](const qb::FileChoice&) -> std::optional<std::string> {
        return (folder / (asked++ == 0 ? "3D_L0001.MP4" : "3D_R0001.MP4")).string();
    });
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* matcher = qobject_cast<qb::ZQSClipMatcher*>(w); matcher && matcher->isVisible()) {
                matcher->matchwindowButtonClick(qb::ZQSClipMatcher::kChooseLeft);
                matcher->finishChoosing();
                matcher->matchwindowButtonClick(qb::ZQSClipMatcher::kChooseRight);
                matcher->finishChoosing();
                matcher->matchwindowButtonClick(qb::ZQSClipMatcher::kOK);
            }
    });
    emit document.ui()->_importFile->customContextMenuRequested(QPoint(2, 2));
    qb::setFileChooser(nullptr);
    settle();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(table()->rowCount(), before + 1);
    const auto types = rowTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), "3D"), 1);
}

// A card of files that are no clips beside one movie: each file is read once, not once for every
// file, and each is named as left out; Cancel stops the reading where it is.
TEST_F(ImportFlowTest, EachFileOfACardIsReadOnce) {
    const fs::path clips = dir.path / "CARD/DCIM/100ZORVI";
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 0);
    std::set<std::string> junk;
    for (int i = 2; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "A%03d0001.JPG" : i % 3 == 1 ? "ZORV%04d.MOV" : "ZORV%04d.MP4", i);
        touch(clips / name);
        junk.insert((clips / name).string());
    }
    const auto urls = createFlattenedURLs({url(dir.path / "CARD")}, EntryForm::URLs);
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), junk.size() + 1);

    std::map<std::string, int> reads;
    std::vector<GroupedClips> found;
    GroupingWatch watch;
    watch.reading = [&](const std::string& path) { ++reads[path]; };
    watch.found = [&](GroupedClips c) { found.push_back(std::move(c)); };
    const GroupingResult result = groupWorkList(*urls, false, watch);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(reads.size(), junk.size() + 1);
    int most = 0;
    for (const auto& [path, n] : reads) most = std::max(most, n);
    EXPECT_EQ(most, 1) << "a file was read again for other entries of the list";
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].mono.dictionary());
    EXPECT_EQ(found[0].mono.dictionary()->size(), 1u);
    std::set<std::string> refused;
    for (const Refusal& r : result.refused) refused.insert(r.path);
    EXPECT_EQ(refused, junk);

    // Cancelled after ten files: no more are read, no clip is made and nothing is called refused.
    int read = 0;
    found.clear();
    watch.reading = [&](const std::string&) { ++read; };
    watch.cancelled = [&] { return read >= 10; };
    const GroupingResult stopped = groupWorkList(*urls, false, watch);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(read, 10);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(stopped.refused.empty());
}

// A card of many files that are no clips beside one movie, chosen in the open panel: the panel's
// click comes back before the card is walked, the sheet comes up saying so before the files are
// counted, and its Cancel ends the import with nothing imported and nothing said.
TEST_F(ImportFlowTest, AChosenCardIsWalkedOffTheMainThreadAndCancelEndsIt) {
    const fs::path clips = dir.path / "CARD/DCIM/100ZORVI";
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 0);
    for (int i = 2; i < 4002; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ZORV%05d.MP4", i);
        std::ofstream{clips / name};
    }
    // What the sheet said as it first showed.
    struct FirstShow : QObject {
        double maximum = -1;
        QString text;
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* sheet = qobject_cast<qb::ZVFilesReadSheetDisplay*>(object);
            if (sheet && event->type() == QEvent::Show && maximum < 0) {
                maximum = sheet->progressMaximumValue();
                text = sheet->fileLabel()->text();
            }
            return false;
        }
    } first;
    qApp->installEventFilter(&first);
    choose({dir.path / "CARD"}, dir.path);
    document.projectWindow().importFlow().importClick(nullptr);
    qb::ZVFilesReadSheetDisplay* sheet = nullptr;
    for (int i = 0; i < 20000 && !(sheet = document.projectWindow().importFlow().filesReadSheet()); ++i) {
        if (mainThread.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(sheet, nullptr) << "no sheet while the card is walked";
    ASSERT_TRUE(sheet->isVisible());
    sheet->cancelButton()->click();
    settle();
    qApp->removeEventFilter(&first);
    EXPECT_EQ(first.maximum, 0.0) << "the sheet came up with the files already counted: they were walked before";
    EXPECT_EQ(first.text.toStdString(), "Looking at the card…");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A card with a link to "/" and one to a folder beside the card: nothing from outside comes in,
// and the alert names nothing from outside. A link inside the card, to a movie kept under
// another name, is followed.
TEST_F(ImportFlowTest, NothingFromOutsideTheChosenFolderIsTaken) {
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 0);
    shoot("CARD/STASH/kept.bin", 600);
    fs::create_symlink("../../STASH/kept.bin", dir.path / "CARD/DCIM/100ZORVI/ZORV0002.MP4");
    shoot("OTHER/100ZORVI/ZORV0009.MP4", 1200);
    touch(dir.path / "OTHER/100ZORVI/ZORV0010.MP4");
    fs::create_directory_symlink("/", dir.path / "CARD/DCIM/everything");
    fs::create_directory_symlink("../../OTHER", dir.path / "CARD/DCIM/beside");
    choose({dir.path / "CARD"}, dir.path);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    ASSERT_EQ(table()->rowCount(), 2);
    for (const auto& item : document.bins().sourceItems())
        EXPECT_NE(item->rightPathAtIndex(0)->find("/CARD/DCIM/100ZORVI/"), std::string::npos)
            << *item->rightPathAtIndex(0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    // Chosen with nothing to flatten, the folder's own entries are listed: a link among them
    // that leads out is not one of them.
    const fs::path bare = dir.path / "BARE";
    fs::create_directories(bare);
    fs::create_directory_symlink("../OTHER/100ZORVI", bare / "100ZORVI");
    document.projectWindow().importFlow().parseAndLoadFile(QUrl::fromLocalFile(QString::fromStdString(bare.string())).toString(),
                                           std::nullopt, false);
    settle();
    EXPECT_EQ(table()->rowCount(), 2);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A still run whose first still claims 60000 x 60000: that still is refused and named, and the
// two sound stills after it come in as the run.
TEST_F(ImportFlowTest, AStillClaimingAHugePictureDoesNotTakeTheRunWithIt) {
    const fs::path stills = dir.path / "CARD/DCIM/101ZORVI";
    ASSERT_TRUE(stilltest::makeStills(stills, "ZVAA", 3));
    ASSERT_TRUE(stilltest::claimSize(stills / "ZVAA0001.JPG", 60000, 60000));
    choose({dir.path / "CARD"}, dir.path);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    ASSERT_EQ(table()->rowCount(), 1) << "the sound stills after the huge one are lost";
    EXPECT_EQ(*document.bins().sourceItems()[0]->rightPathAtIndex(0), (stills / "ZVAA0002.JPG").string());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("1 file was not imported.\nZVAA0001.JPG: the photo cannot be read"), std::string::npos)
        << alerts[0];
}

// A hostile card: a FIFO, a dangling link and a folder under movie names, a file that claims to
// be a movie, and many empty files beside one movie. The import ends, the movie comes in, the
// sheet showed how far the reading was, and the one alert sums the refusals up with every file
// behind Details.
TEST_F(ImportFlowTest, AHostileCardIsReadWithProgressAndItsRefusalsSummedUp) {
    const fs::path clips = dir.path / "CARD/DCIM/100ZORVI";
    shoot("CARD/DCIM/100ZORVI/ZORV0001.MP4", 0);
    ASSERT_EQ(::mkfifo((clips / "ZORV0500.MP4").c_str(), 0600), 0);
    fs::create_symlink(clips / "gone", clips / "ZORV0501.MP4");
    fs::create_directories(clips / "ZORV0502.MP4");
    const std::string onlyAnIndex("\0\0\0\x10moov and nothing", 20);
    std::ofstream(clips / "ZORV0503.MP4").write(onlyAnIndex.data(), std::streamsize(onlyAnIndex.size()));
    for (int i = 2; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ZORV%04d.MP4", i);
        touch(clips / name);
    }
    std::vector<std::pair<std::string, std::string>> detailed;
    qb::setDetailedAlertHook([&](const std::string& text, const std::string& details) {
        detailed.emplace_back(text, details);
    });
    choose({dir.path / "CARD"}, dir.path);
    document.projectWindow().importFlow().importClick(nullptr);
    settle();
    qb::setDetailedAlertHook({});
    EXPECT_EQ(table()->rowCount(), 1);
    qb::ZVFilesReadSheetDisplay* sheet = document.projectWindow().importFlow().filesReadSheet();
    ASSERT_NE(sheet, nullptr) << "a long list is read without progress";
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->progressMaximumValue(), 62.0);  // the movie, 58 empty files and three hostile ones
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(detailed.size(), 1u);
    const auto& [text, details] = detailed[0];
    EXPECT_NE(text.find("61 files were not imported.\n58 files: the file is empty"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZORV0002.MP4"), std::string::npos) << "the summary names files: " << text;
    for (const char* named : {"ZORV0002.MP4: the file is empty", "ZORV0500.MP4: it is not a file that can be read",
                              "ZORV0501.MP4: it is not a file that can be read", "ZORV0503.MP4: "})
        EXPECT_NE(details.find(named), std::string::npos) << named << " not in: " << details;
}

}  // namespace
