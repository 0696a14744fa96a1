// Edit templates: a storyboard written as a template package and loaded back into a project,
// hostile packages, and the save that comes before a template replaces a project.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/MediaRelink.h"
#include "app/document/export/EditTemplatePackage.h"
#include "app/document/ZQSController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/utilities/MainBundle.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "app/import/ZQSConvertItem.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/transcode/QBConversionPipe.h"
#include "libs/common/ValueJson.h"
#include "ui_ZQSProjectDocument.h"

#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::document;
using Board = QBObjCMediaPlayerPlayListStoryboard;

// Reads the bytes unconverted. A file that cannot be opened gives an empty string and no failure
// here, so it is the caller's comparison or parse that notices it.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed before the next statement can read
// it. An existing file is cut to nothing first, and a missing parent folder is not created.
void writeText(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Changes the first match and leaves later ones alone. If `from` is absent the test is marked
// failed, because otherwise a case meant to spoil a package would go on with an unspoiled one.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A storyboard of one 100-frame clip and its sound, named `clip`, described as its movie is: a
// template's media are tested against their clips when it loads.
std::shared_ptr<Board> storyboardWithClip(unsigned width, unsigned height, const std::string& clip = "/clips/Surf.mov")
{
    // The storyboard runs at 30000/1001, about 29.97 frames a second, while the clip put on it
    // runs at 25. The difference is what makes the duration check of the round trip worth having.
    std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(width, height, 1001, 30000, 48000, 1.0));
    const QBMediaPlayerFileInfoVideoEx info = storyboard_test::movieOnDisk(100);
    const std::string path = storyboard_test::onDisk(clip);
    std::unique_ptr<storyboard_test::Video> v(storyboard_test::Video::CreateFromFileInfo(path, info, true, nullptr));
    // The sound is made as long as the picture: 100 frames at 25 a second are 4 s, which is 100 *
    // 48000 / 25 = 192000 samples at 48000.
    std::unique_ptr<storyboard_test::Clip> a(
        storyboard_test::Clip::CreateFromFileInfo(path, {{48000, 100 * 48000 / 25, 1}}, info, 0));
    EXPECT_TRUE(v && a);
    // The call reports success as 0. It is guarded because the EXPECT above does not stop the
    // function, and a null clip must not be passed on.
    if (v && a) EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 0u);
    // Ownership moves along a chain: the unique_ptr gives up the engine storyboard to the new
    // Board, and that Board is released in turn into the shared_ptr that callers hold.
    return std::shared_ptr<Board>(Board::CreateWithCPPObject(s.release()).release());
}

// Written into the package by writeTemplate. Its name, song and genre have to agree with
// surfReference(), whose values the tests expect to see in the window.
Dictionary surfDescription()
{
    return {{"TemplateName", "Surf"}, {"SongTitle", "Sunrise"}, {"Genre", "Pop"}, {"TemplateGUID", "guid"}};
}

// The same name, song and genre without the GUID, in the Qt form that loadAndOptimizeTemplate
// takes. The round trip compares templateReference() with it, so a field added here is expected
// back as well.
QVariantMap surfReference()
{
    return {{"TemplateName", "Surf"}, {"SongTitle", "Sunrise"}, {"Genre", "Pop"}};
}

// Each test works under the fixture's `root` folder and reads `alerts` to see which messages the
// user would have got. Tests that load several packages clear `alerts` between cases, since it
// outlives each ZQSController they make.
class TemplatesTest : public DocumentFixture {
protected:
    fs::path dir() const { return fs::path(root.path().toStdString()); }
    // Goes through a QString and so suits paths that are valid UTF-8. The test of a path that is
    // not uses QFile::decodeName instead.
    static QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // A template of `board` at dir()/name.zvt; the writer puts the clip's movie in its Media folder.
    fs::path writeTemplate(const std::string& name, Board* board)
    {
        // The target is a folder, and its main file inside has the same name: Surf.zvt/Surf.zvt.
        // That is why tests read `package / package.filename()`.
        const fs::path target = dir() / (name + ".zvt");
        EditTemplateContents contents;
        contents.description = surfDescription();
        std::string error;
        // A failed write marks the test but does not stop it, and the path is returned all the
        // same. The writer's own message is printed, which explains the load failures that would
        // follow.
        EXPECT_TRUE(EditTemplatePackage::write(target, board, std::move(contents), error)) << error;
        return target;
    }

    static std::shared_ptr<Board> emptyBoard()
    {
        return std::shared_ptr<Board>(Board::CreateWithWidth(1280, 720, 1, 25, 48000, 1.0).release());
    }
};

// Each case writes a board, reads the raw main file to check what was stored, then loads the
// package into a new document. Checking both ends tells a writing error from a loading error.
TEST_F(TemplatesTest, StoryboardRoundTripsThroughTheTemplatePackageAtNoLessThanFullHd)
{
    struct Case {
        unsigned width, height, wantWidth, wantHeight;
    };
    // The sizes cover three paths: 1280x720 is raised to 1920x1080, 1920x800 is wide enough but
    // too low and so also becomes 1920x1080, and 3840x2160 is kept because nothing is scaled down.
    for (const Case c : {Case{1280, 720, 1920, 1080}, Case{1920, 800, 1920, 1080}, Case{3840, 2160, 3840, 2160}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto source = storyboardWithClip(c.width, c.height);
        // The width goes into the name so that the cases, which share one folder, write separate
        // packages: Surf1280, Surf1920 and Surf3840.
        const fs::path package = writeTemplate("Surf" + std::to_string(c.width), source.get());

        // The project's storyboard is left as it was.
        unsigned width = 0, height = 0;
        source->getFrameWidthAndHeight(&width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_FALSE(source->isTemplateLocked());

        std::string why;
        const auto main = valueFromPermissiveJson(readText(package / package.filename()), {}, &why);
        ASSERT_TRUE(main) << why;
        // These belong to the project the template was made from, so none of them may travel with
        // the template.
        for (const char* absent : {"ImportBin", "ConversionBin", "EditBin", "TemplateReference"})
            EXPECT_EQ(main->find(absent), nullptr) << absent;
        EXPECT_EQ(main->find("fileversion")->toInt64(), 1);
        EXPECT_EQ(main->find("platform")->toInt64(), 0);
        // A clip of 100 frames at 25 lasts 4 s: 119.88 frames of the 29.97 storyboard, the
        // nearest whole count of them 120.
        EXPECT_EQ(main->find("TemplateDescription")->find("TemplateDuration")->toInt64(), 4);

        ZQSController document;
        document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
        EXPECT_TRUE(alerts.empty());
        const auto loaded = document.storyboard();
        ASSERT_TRUE(loaded);
        loaded->getFrameWidthAndHeight(&width, &height);
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);
        unsigned rate = 0, scale = 0;
        loaded->getPlayRateAndPlayScale(&rate, &scale);
        EXPECT_EQ(rate, 1001u);
        EXPECT_EQ(scale, 30000u);
        EXPECT_TRUE(loaded->isTemplateLocked());
        // The bare name of the clip is found in the template's Media folder.
        QBMediaPlayerPlayList* engine = nullptr;
        // The engine pointer is borrowed from the Board, so it is used only while `loaded` is in
        // scope. A result of 0 means success.
        ASSERT_EQ(loaded->getCPPObject(&engine), 0);
        ASSERT_TRUE(storyboard_test::visualAt(*engine, 0, 0));
        std::string file;
        // The cast holds because storyboardWithClip puts a Video at this position. Other kinds of
        // visual would need a check first.
        static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*engine, 0, 0))->GetFileName(&file);
        // The source clip pointed to a movie outside the package. A path inside Media shows that
        // the loaded template plays its own copy and does not depend on the original.
        EXPECT_EQ(file, (package / "Media" / "Surf.mov").string());
        // The template as loaded is the start of the history.
        EXPECT_FALSE(document.undoStack()->canUndo());
        EXPECT_EQ(document.projectWindow().templates().templateReference(), surfReference());
        const QString line = document.ui()->_templateDescription->text();
        // The reference holds a name, a song and a genre, so those labels appear with their
        // values, while the BY label has no value to show and must be left out altogether.
        EXPECT_TRUE(line.contains("TEMPLATE:") && line.contains("Surf") && line.contains("MUSIC:") &&
                    line.contains("Sunrise") && line.contains("GENRE:") && line.contains("Pop") &&
                    !line.contains("BY"))
            << line.toStdString();
        EXPECT_TRUE(line.contains("#666666")) << "labels are dimmed";
    }
}

// Each case copies a good package, spoils the copy and loads it into a document that already has a
// storyboard. The document must still hold that very storyboard afterwards, whatever was wrong
// with the file.
TEST_F(TemplatesTest, HostilePackagesLeaveTheStoryboardAsItWas)
{
    const auto source = storyboardWithClip(1920, 1080);
    const fs::path good = writeTemplate("Good", source.get());
    const std::string goodMain = readText(good / "Good.zvt");

    // `alerts` is how many messages the load must raise. Main files that cannot be read as a
    // dictionary, and a storyboard with a zero size or rate, raise one. A readable dictionary
    // without a usable Playlist raises none and is just not loaded.
    struct Case {
        const char* name;
        std::function<void(const fs::path& package)> spoil;
        std::size_t alerts;
    };
    const Case cases[] = {
        {"Truncated", [](const fs::path& p) { writeText(p / p.filename(), "{\"Playlist\": [1, \"QBMe"); }, 1},
        {"Deep", [](const fs::path& p) { writeText(p / p.filename(), std::string(100000, '[')); }, 1},
        {"NotADictionary", [](const fs::path& p) { writeText(p / p.filename(), "[1, 2]"); }, 1},
        {"NoMainFile", [](const fs::path& p) { fs::remove(p / p.filename()); }, 1},
        {"MainFileIsAFolder", [](const fs::path& p) { fs::remove(p / p.filename()); fs::create_directory(p / p.filename()); }, 1},
        {"NoPlaylist", [](const fs::path& p) { writeText(p / p.filename(), "{\"TemplateDescription\": {}}"); }, 0},
        {"PlaylistNotAList", [](const fs::path& p) { writeText(p / p.filename(), "{\"Playlist\": \"x\"}"); }, 0},
        {"PlaylistOfAnotherClass", [&](const fs::path& p) {
             // The quotes are part of the search text, so the class name is matched as a whole
             // JSON string and the file stays well formed. Only the class is wrong.
             writeText(p / p.filename(), replaced(goodMain, "\"QBMediaPlayerPlayListStoryboard\"", "\"QBMediaPlayerPlayList\""));
         }, 0},
        {"ZeroWidth", [&](const fs::path& p) { writeText(p / p.filename(), replaced(goodMain, "1920", "0")); }, 1},
        {"ZeroRate", [&](const fs::path& p) {
             // Both halves of the frame rate become 0, the inner call replacing 1001 and the outer
             // one 30000, so that neither can be used as a divisor.
             writeText(p / p.filename(), replaced(replaced(goodMain, "1001", "0"), "30000", "0"));
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = dir() / (std::string(c.name) + ".zvt");
        // The copied main file is still called Good.zvt, while the main file of a package bears
        // the name of its folder. The spoilers therefore write `p / p.filename()` and leave the
        // copied file alone.
        fs::copy(good, package, fs::copy_options::recursive);
        c.spoil(package);
        alerts.clear();
        ZQSController document;
        const auto before = emptyBoard();
        document.setStoryboard(before);
        document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
        // Compares the pointers, so a new storyboard with equal contents would fail too.
        EXPECT_EQ(document.storyboard(), before);
        EXPECT_EQ(alerts.size(), c.alerts);
    }
}

// Two camera movies lie in Media, and the test follows the job from the sheet that opens to the
// state left when it is stopped halfway. Nothing is converted to the end here.
TEST_F(TemplatesTest, CameraMoviesAreOptimisedFirstOneAfterAnother)
{
    const auto source = storyboardWithClip(1920, 1080);
    const fs::path package = writeTemplate("Beach", source.get());
    cameratest::CameraMovie movie;
    movie.container = "mp4";
    movie.audioCodec = "aac";
    movie.timecode = "";
    // The lengths differ so that their sum, 150, can be told from either movie alone in the
    // progress check below.
    for (const auto& [name, frames] : {std::pair{"ZORV0001.mp4", 100}, std::pair{"ZORV0002.mp4", 50}}) {
        movie.frames = frames;
        ASSERT_TRUE(cameratest::makeCameraMovie((package / "Media" / name).string(), movie)) << "ffmpeg";
    }

    ZQSController document;
    document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
    EXPECT_TRUE(alerts.empty());
    // The storyboard is read once the movies are optimised, by the end of the last job.
    EXPECT_FALSE(document.storyboard());
    // One job is running although two movies wait, which is how the test sees that they are taken
    // in turn and not side by side.
    ASSERT_EQ(document.projectWindow().conversion().converting().size(), 1u);
    QDialog* sheet = document.projectWindow().templates().templateOptimizeSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>()->text(), "Optimizing Beach");
    // The bar spans the whole batch, 100 + 50 = 150 frames, and not just the movie being
    // converted.
    EXPECT_EQ(sheet->findChild<QProgressBar*>()->maximum(), 150);
    EXPECT_EQ(sheet->findChild<QProgressBar*>()->value(), 0);

    // No second optimisation while one runs.
    document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
    ASSERT_EQ(alerts.size(), 1u);
    // `rfind(text, 0) == 0` asks whether the alert begins with the text, so whatever follows it is
    // free to change.
    EXPECT_EQ(alerts.front().rfind("Cannot optimize while coversion running", 0), 0u);
    EXPECT_EQ(document.projectWindow().conversion().converting().size(), 1u);

    // Stopped, the job keeps its source and tells why the template did not load.
    document.projectWindow().conversion().converting().front()->converter()->stopRender();
    // The end of the job reaches the document through the event loop, so events must be pumped
    // while waiting. The limit of 6000 turns of 10 ms, a minute or a little more, keeps a stuck
    // job from hanging the run.
    for (int i = 0; i < 6000 && !document.projectWindow().conversion().converting().empty(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_TRUE(document.projectWindow().conversion().converting().empty());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(fs::exists(package / "Media" / "ZORV0001.mp4"));
    EXPECT_FALSE(document.storyboard());
}

// A camera movie cut short cannot be converted: it is named, and the storyboard is loaded
// without it, as with any template media that are missing.
TEST_F(TemplatesTest, CameraMovieThatCannotBePreparedIsNamedAndTheStoryboardLoadsWithoutIt)
{
    const auto source = storyboardWithClip(1920, 1080);
    const fs::path package = writeTemplate("Reef", source.get());
    cameratest::CameraMovie movie;
    movie.container = "mp4";
    movie.audioCodec = "aac";
    movie.timecode = "";
    movie.frames = 100;
    // It shares its stem with Surf.mov, the movie the storyboard names. Once that file is removed
    // too, the clip has nothing left to play.
    const fs::path camera = package / "Media" / "Surf.mp4";
    ASSERT_TRUE(cameratest::makeCameraMovie(camera.string(), movie)) << "ffmpeg";
    // Cut after it was made, so the name and the start of the file are those of a real camera
    // movie and the fault shows only when it is opened.
    fs::resize_file(camera, 16 * 1024);
    // The codec movie the storyboard names is the one the conversion would have made.
    fs::remove(package / "Media" / "Surf.mov");

    std::vector<std::string> asked;
    // Takes the place of the panel that asks for a missing file: it notes each path asked for and
    // answers with no choice. It holds `asked` by reference, so it must be taken out again before
    // the test returns.
    qb::document::MediaRelink::setPanel([&](const qb::document::MediaRelink::Request& request, QWidget*) {
        asked.push_back(request.missingPath.toStdString());
        return std::optional<QString>();
    });
    ZQSController document;
    document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
    qb::document::MediaRelink::setPanel({});
    // Checked straight after the load, without pumping events: the movie is refused before any job
    // is left in the list.
    EXPECT_TRUE(document.projectWindow().conversion().converting().empty());
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.front().find("\"Surf.mp4\""), std::string::npos) << alerts.front();
    EXPECT_NE(alerts.front().find("Reef"), std::string::npos) << alerts.front();
    // The storyboard came, without the clip of that movie: a template's media are looked for in
    // its Media folder only, with no panel.
    const auto loaded = document.storyboard();
    ASSERT_TRUE(loaded);
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(loaded->getCPPObject(&engine), 0);
    EXPECT_FALSE(storyboard_test::visualAt(*engine, 0, 0));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(fs::exists(camera));
}

// A template whose media its clips cannot use loads without those clips, each named with why,
// whatever file of that name lies where the program was started; the chooser is offered again.
TEST_F(TemplatesTest, MediaTheClipsCannotUseAreNamedAndTheirClipsLeftOut)
{
    // Each replacement is a complete movie that opens well, so it is turned down for its length or
    // rate and not for being damaged.
    const auto writeMovie = [](const fs::path& at, unsigned frames, unsigned timeScale) {
        qbfixture::MovieSpec m;
        m.frames = frames;
        m.sameFrames = true;
        m.timeScale = timeScale;
        return qbfixture::writeMovie(at.string(), m);
    };
    // `spoil` gets the path of Surf.mov inside Media, and the folder cases reach Media itself
    // through parent_path(). `says` is the reason that the alert must contain.
    struct Case {
        const char* what;
        std::function<void(const fs::path& media)> spoil;
        const char* says;
    };
    // The clip needs 100 frames at 25, or 4 s. Twenty frames at 25 give 0.8 s and are too short.
    // The 360 frames at 30 last 12 s, ample in length, so the rate alone is what rules them out.
    const Case cases[] = {
        {"another, shorter clip", [&](const fs::path& m) { fs::remove(m), writeMovie(m, 20, 25); }, "shorter than the clip"},
        {"a longer movie at 30 fps", [&](const fs::path& m) { fs::remove(m), writeMovie(m, 360, 30); }, "frame rate"},
        {"a link to a device", [](const fs::path& m) { fs::remove(m), fs::create_symlink("/dev/zero", m); },
         "not a file in the template's Media folder"},
        {"removed", [](const fs::path& m) { fs::remove(m); }, "not a file in the template's Media folder"},
        {"cut short", [](const fs::path& m) { fs::resize_file(m, 4096); }, "cannot be read as a movie"},
        {"no Media folder", [](const fs::path& m) { fs::remove_all(m.parent_path()); },
         "not a file in the template's Media folder"},
        {"Media a link to a folder", [this](const fs::path& m) {
             // The movie behind the link is whole and fits the clip. It is refused because Media
             // itself must be a real folder, or a package could take in files from elsewhere.
             fs::rename(m.parent_path(), dir() / "elsewhere");
             fs::create_directory_symlink(dir() / "elsewhere", m.parent_path());
         }, "not a file in the template's Media folder"},
    };
    // A movie the clip could use, where the program was started.
    const fs::path started = fs::current_path();
    fs::create_directories(dir() / "started");
    fs::copy_file(storyboard_test::onDisk("/clips/Surf.mov"), dir() / "started" / "Surf.mov");
    // A lookup of the bare name Surf.mov relative to the working folder would now succeed, so each
    // clip left out below shows that this lookup is not made.
    fs::current_path(dir() / "started");
    // The working folder belongs to the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early, and does so before the fixture is torn down.
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{started};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = storyboardWithClip(1920, 1080);
        const fs::path package = writeTemplate("Reef" + std::to_string(++n), source.get());
        c.spoil(package / "Media" / "Surf.mov");
        alerts.clear();
        ZQSController document;
        // Switched off first, so that finding it on after the load shows that the load switched it
        // on.
        document.projectWindow().templates().setOffersTemplateBrowser(false);
        document.projectWindow().templates().loadAndOptimizeTemplate(urlOf(package), surfReference());
        // One message covers the loss, and it must be there before `alerts[0]` is read.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("\"Surf.mov\""), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find(c.says), std::string::npos) << alerts[0];
        const auto loaded = document.storyboard();
        ASSERT_TRUE(loaded);
        QBMediaPlayerPlayList* engine = nullptr;
        ASSERT_EQ(loaded->getCPPObject(&engine), 0);
        EXPECT_FALSE(storyboard_test::visualAt(*engine, 0, 0));
        EXPECT_TRUE(document.projectWindow().templates().offersTemplateBrowser());
    }
}

TEST_F(TemplatesTest, ThumbnailIsThePictureUnderThePlayHeadOfTheWholeStoryboard)
{
    ZQSController document;
    {
        // A clip described at the picture's size, drawn over all of it.
        std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1280, 720, 1001, 30000, 48000, 1.0));
        storyboard_test::appendPair(*s, 100, "/clips/Surf.mov");
        document.setStoryboard(std::shared_ptr<Board>(Board::CreateWithCPPObject(s.release()).release()));
    }
    TemplateInfoWindowController info;
    // A picture is put in beforehand, so a null one afterwards means that it was cleared and not
    // merely left unset.
    info.setTemplateThumbnail(QImage(8, 8, QImage::Format_RGBA8888));
    // The player shows no storyboard: no picture.
    document.projectWindow().templates().templateThumbnailImageSet(&info);
    EXPECT_TRUE(info.templateThumbnail().isNull());

    document.projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document.projectWindow().templates().templateThumbnailImageSet(&info);
    const QImage picture = info.templateThumbnail();
    ASSERT_FALSE(picture.isNull());
    // The width of 370 keeps the shape of the 1280x720 storyboard: 370 * 720 / 1280 = 208.125,
    // taken as 208.
    EXPECT_EQ(picture.size(), QSize(370, 208));
    // The clip's picture is in it, not a blank frame.
    EXPECT_NE(picture.pixel(3, 3), picture.pixel(200, 100));
}

TEST_F(TemplatesTest, MediaNamesCannotLeaveTheMediaFolder)
{
    const fs::path package = dir() / "Names.zvt";
    fs::create_directories(package / "Media" / "sub");
    writeText(package / "Media" / "Surf.mov", "movie");
    writeText(dir() / "secret.mov", "secret");
    // The link stands directly in Media and its target exists, so being a link is the one reason
    // to refuse it.
    fs::create_symlink(dir() / "secret.mov", package / "Media" / "link.mov");
    const EditTemplatePackage reader(package);
    EXPECT_EQ(reader.mediaFile("Surf.mov"), package / "Media" / "Surf.mov");
    // `../../secret.mov` leads from Media to a file that does exist, so it is not refused for
    // being missing. The empty name, the dots and `sub` lead to folders, and `sub/Surf.mov` is
    // more than a bare file name.
    for (const char* name : {"../secret.mov", "../../secret.mov", "..", ".", "", "sub/Surf.mov", "/etc/passwd",
                             "link.mov", "sub"})
        EXPECT_FALSE(reader.mediaFile(name)) << name;
    // The length of 10 keeps the zero byte and the x after it. Cut at the zero byte, the name
    // would be Surf.mov, which exists, so the whole string has to be judged.
    EXPECT_FALSE(reader.mediaFile(std::string("Surf.mov\0x", 10)));
}

TEST_F(TemplatesTest, PackageAtANonUtf8PathIsReadByItsBytes)
{
    const auto source = storyboardWithClip(1280, 720);
    // The bytes ff and fe cannot occur in UTF-8, so any step that turns this path into text and
    // back may change it.
    const fs::path package = dir() / "Trip\xff\xfe.zvt";
    EditTemplateContents contents;
    contents.description = surfDescription();
    std::string error;
    ASSERT_TRUE(EditTemplatePackage::write(package, source.get(), std::move(contents), error)) << error;
    EXPECT_TRUE(fs::is_regular_file(package / "Trip\xff\xfe.zvt"));
    const EditTemplatePackage reader(package);
    const auto main = reader.readMainFile(error);
    ASSERT_TRUE(main) << error;
    EXPECT_TRUE(main->playlist);
    const auto movies = reader.cameraMovies(error);
    ASSERT_TRUE(movies) << error;
    // An empty list is a valid answer, distinct from the missing value that reports an error.
    // Media holds just Surf.mov, which is no camera movie.
    EXPECT_TRUE(movies->empty());

    // The document, given a name that does not survive the trip through text, loads nothing.
    ZQSController document;
    document.projectWindow().templates().loadAndOptimizeTemplate(QUrl::fromLocalFile(QFile::decodeName(package.c_str())),
                                                 surfReference());
    EXPECT_FALSE(document.storyboard());
}

TEST_F(TemplatesTest, CameraMoviesAreTheMp4FilesOfMedia)
{
    const fs::path package = dir() / "Cam.zvt";
    fs::create_directories(package / "Media" / "folder.mp4");
    // B is written before A to show that the result is sorted and not in the order of the folder.
    // C.MP4 tests the case of the extension, and E.mp4.jpg tests that only the last extension
    // counts.
    for (const char* name : {"B.mp4", "A.mp4", "C.MP4", "D.mov", "E.mp4.jpg"}) writeText(package / "Media" / name, "x");
    fs::create_symlink(dir() / "nowhere.mp4", package / "Media" / "link.mp4");
    std::string error;
    const auto movies = EditTemplatePackage(package).cameraMovies(error);
    ASSERT_TRUE(movies) << error;
    EXPECT_EQ(*movies, (std::vector<std::string>{"A.mp4", "B.mp4"}));
}

TEST_F(TemplatesTest, FreeUntitledNameSkipsEveryNameInUse)
{
    const QString folder = QString::fromStdString(dir().string());
    EXPECT_EQ(EditTemplates::freeUntitledProjectPath(folder), folder + "/Untitled.zqs");
    fs::create_directory(dir() / "Untitled.zqs");
    // The link's target does not exist, so a plain existence test, which follows links, would call
    // this name free. It has to count as used.
    fs::create_symlink(dir() / "gone", dir() / "Untitled 2.zqs");
    writeText(dir() / "Untitled 3.zqs", "");
    EXPECT_EQ(EditTemplates::freeUntitledProjectPath(folder), folder + "/Untitled 4.zqs");
}

// Prepares a chosen template and a scripted answer to the question about saving the old project,
// so the tests run from choice to result without a dialog.
class SaveBeforeTemplateTest : public TemplatesTest {
protected:
    void SetUp() override
    {
        TemplatesTest::SetUp();
        // Marks the tutorial as seen so that a choice leads straight to the save question.
        // FirstTemplateLoadsAfterTheEditTutorial covers the other route.
        QSettings().setValue(ZQSController::kSeenEditTutorialKey, true);
        // The lambda reads `answer` when it is called, so a test may change it after SetUp. It
        // also captures this fixture, which is why TearDown has to remove it before the object is
        // gone.
        EditTemplates::setSaveOldPlaylistPrompt([this] { return answer; });
        chosen = std::make_shared<ZorviStudioTemplate>(surfDescription(), QImage(),
                                                       urlOf(writeTemplate("Surf", storyboardWithClip(1280, 720).get())));
    }
    void TearDown() override
    {
        EditTemplates::setSaveOldPlaylistPrompt({});
        TemplatesTest::TearDown();
    }

    // 1 saves the old project, 0 goes on without saving and -1 cancels.
    int answer = 1;
    TemplatePtr chosen;
};

TEST_F(SaveBeforeTemplateTest, SaveTakesAFreeUntitledNameAndTheTemplateGoesIntoANewProject)
{
    const fs::path projects = dir() / "projects";
    // Takes the first free name, so the save has to move on to Untitled 2.zqs.
    fs::create_directories(projects / "Untitled.zqs");
    writeText(projects / "Untitled.zqs" / "Untitled.zqs", "someone else's project");
    QSettings().setValue(ZQSController::kLastProjectDirectoryKey, urlOf(projects).toString());

    ZQSController document;
    const auto old = emptyBoard();
    document.setStoryboard(old);
    document.projectWindow().templates().loadTemplateIntoPlaylist(chosen);

    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readText(projects / "Untitled.zqs" / "Untitled.zqs"), "someone else's project");
    // The saved project keeps the old storyboard (1280 x 720, not locked).
    const std::string saved = readText(projects / "Untitled 2.zqs" / "Untitled 2.zqs");
    EXPECT_NE(saved.find("1280"), std::string::npos);
    ASSERT_NE(document.storyboard(), old);
    EXPECT_TRUE(document.storyboard()->isTemplateLocked());
    // The document now stands for a new, unsaved project with no tie to Untitled 2.zqs, so the
    // template cannot overwrite the project that was just saved.
    EXPECT_FALSE(document.isNamedFile());
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.fileURL().isEmpty());
}

TEST_F(SaveBeforeTemplateTest, FailedSaveOrCancelKeepsTheProjectAndLoadsNoTemplate)
{
    // A project folder that cannot exist: its parent is a file.
    writeText(dir() / "file", "");
    QSettings().setValue(ZQSController::kLastProjectDirectoryKey, urlOf(dir() / "file" / "projects").toString());

    struct Case {
        const char* name;
        bool named;
        int answer;
        std::size_t alerts;
    };
    // The unnamed project fails because its default folder cannot be made, and the named one
    // because its own folder is gone. Each gives one alert. Cancel tries no save, so it gives
    // none.
    for (const Case c : {Case{"unnamed", false, 1, 1}, Case{"named", true, 1, 1}, Case{"cancel", false, -1, 0}}) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        answer = c.answer;
        ZQSController document;
        const auto old = emptyBoard();
        document.setStoryboard(old);
        if (c.named) {
            const fs::path folder = dir() / c.name;
            fs::create_directories(folder);
            QString error;
            // A real first save gives the document its name and URL. The failure has to come
            // later, at the save that precedes the template.
            ASSERT_TRUE(document.saveToURL(urlOf(folder / "Trip.zqs"), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error));
            // The folder is replaced by a file: the save in place fails.
            fs::remove_all(folder);
            writeText(folder, "");
        }
        // Taken after the optional first save, so one comparison serves all the cases: empty for
        // an unnamed project and the Trip.zqs address for the named one.
        const QUrl url = document.fileURL();
        document.projectWindow().templates().loadTemplateIntoPlaylist(chosen);
        EXPECT_EQ(alerts.size(), c.alerts);
        EXPECT_EQ(document.storyboard(), old);
        EXPECT_EQ(document.isNamedFile(), c.named);
        EXPECT_EQ(document.fileURL(), url);
        EXPECT_TRUE(document.projectWindow().templates().templateReference().isEmpty());
    }
}

TEST_F(SaveBeforeTemplateTest, DontSaveWithTheBlankTemplateClearsTheStoryboard)
{
    ZQSController document;
    document.setStoryboard(storyboardWithClip(1280, 720));
    answer = 0;
    // A null template stands for the blank one. With the answer 0 the old storyboard is dropped
    // without being written.
    document.projectWindow().templates().loadTemplateIntoPlaylist(nullptr);
    // Adding material makes the next storyboard.
    EXPECT_FALSE(document.storyboard());
    EXPECT_FALSE(document.isNamedFile());
}

TEST_F(TemplatesTest, FirstTemplateLoadsAfterTheEditTutorial)
{
    // A bundle without the tutorial's script: the tutorial ends at once rather than losing the choice.
    qb::setMainBundlePath(root.path() + "/bundle");
    const auto chosen = std::make_shared<ZorviStudioTemplate>(
        surfDescription(), QImage(), urlOf(writeTemplate("Surf", storyboardWithClip(1280, 720).get())));
    ZQSController document;
    document.projectWindow().templates().loadTemplateIntoPlaylist(chosen);
    // The bundle path is global, so it is reset before the first ASSERT that could leave the test
    // early.
    qb::setMainBundlePath({});
    // This fixture does not set the key itself, so finding it true shows that the tutorial step
    // was passed through.
    EXPECT_TRUE(QSettings().value(ZQSController::kSeenEditTutorialKey).toBool());
    ASSERT_TRUE(document.storyboard());
    EXPECT_TRUE(document.storyboard()->isTemplateLocked());
}

}  // namespace

// A template carries the movies its cuts play: one file of each name, and none missing.
TEST_F(TemplatesTest, TemplateCarriesTheMoviesOfItsStoryboard)
{
    const auto board = storyboardWithClip(1280, 720, "/clips/Carried.mov");
    const fs::path package = writeTemplate("Carried", board.get());
    // Compares the bytes, so the movie must arrive as an exact copy and not converted again.
    EXPECT_EQ(readText(package / "Media" / "Carried.mov"), readText(storyboard_test::onDisk("/clips/Carried.mov")));

    const auto engineOf = [](Board& b) {
        QBMediaPlayerPlayList* engine = nullptr;
        EXPECT_EQ(b.getCPPObject(&engine), 0);
        // The cast holds for the boards of this test because storyboardWithClip builds each of
        // them from a storyboard_test::Storyboard.
        return static_cast<storyboard_test::Storyboard*>(engine);
    };
    // Expects a write to fail with a message containing `says` and to leave nothing at the target,
    // so that a half-written package cannot be taken for a template.
    const auto refused = [&](Board& b, const std::string& name, const std::string& says) {
        const fs::path target = dir() / (name + ".zvt");
        std::string error;
        EXPECT_FALSE(EditTemplatePackage::write(target, &b, {}, error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(target)) << "nothing written";
    };

    // A clip whose movie is gone.
    const auto gone = storyboardWithClip(1280, 720, "/clips/Gone.mov");
    // Removed only now because building the clip needs the movie. The board goes on naming a file
    // that is no longer there.
    fs::remove(storyboard_test::onDisk("/clips/Gone.mov"));
    refused(*gone, "Gone", "Gone.mov of the storyboard is missing");

    // Two movies of one name from two folders.
    const auto twins = storyboardWithClip(1280, 720, "/clips/Twin.mov");
    const fs::path other = dir() / "other" / "Twin.mov";
    fs::create_directories(other.parent_path());
    // Both files have the same bytes, yet the write must be refused: the names collide in the one
    // Media folder, whatever the contents.
    fs::copy_file(storyboard_test::onDisk("/clips/Twin.mov"), other);
    std::unique_ptr<storyboard_test::Video> v(
        storyboard_test::Video::CreateFromFileInfo(other.string(), storyboard_test::movie(50), true, nullptr));
    std::unique_ptr<storyboard_test::Clip> a(storyboard_test::Clip::CreateFromFileInfo(
        other.string(), {{48000, 50 * 48000 / 25, 1}}, storyboard_test::movie(50), 0));
    ASSERT_TRUE(v && a);
    // Goes beside the first clip, at 0, 1 instead of 0, 0, so that the storyboard really plays
    // both movies.
    ASSERT_EQ(engineOf(*twins)->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 1, 0, nullptr, nullptr), 0u);
    refused(*twins, "Twins", "named Twin.mov");
}
