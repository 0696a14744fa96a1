// Media and title fonts a storyboard being read asks for: the relink panel, the answers the
// document remembers for its life, template media by bare name, paths written on another
// system, and the font that stands in for a missing one.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/RelinkAnswers.h"

#include "app/document/MissingMedia.h"
#include "app/document/ZQSController.h"
// A template loaded as the template browser loads it: the document finds its media through it.
#include "app/document/export/EditTemplates.h"
#include "app/uikit/RelinkAccessory.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "libs/common/ValueJson.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "movie";
}

TEST(StoredMediaPath, SplitsOwnPathsAndNeverUsesForeignOnesAsPaths)
{
    struct Case {
        const char* stored;
        bool parses;
        const char* folderKey;
        const char* name;
        bool bare, foreign;
    };
    const Case cases[] = {
        {"/clips/day1/A001.mov", true, "/clips/day1/", "A001.mov", false, false},
        {"A001.mov", true, "", "A001.mov", true, false},
        {"/A001.mov", true, "/", "A001.mov", false, false},
        {"C:\\clips\\A001.mov", true, "C:\\clips\\", "A001.mov", false, true},
        {"C:A001.mov", true, "C:", "A001.mov", false, true},
        {"..\\..\\etc\\passwd", true, "..\\..\\etc\\", "passwd", false, true},
        {"/clips\\..\\A001.mov", true, "/clips\\..\\", "A001.mov", false, true},
        {"", false, "", "", false, false},
        {"/clips/", false, "", "", false, false},
        {"/clips/..", false, "", "", false, false},
        {"..", false, "", "", false, false},
        {"C:\\clips\\..", false, "", "", false, false},
        {"C:", false, "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto p = qb::document::parseStoredMediaPath(c.stored);
        ASSERT_EQ(p.has_value(), c.parses);
        if (!p) continue;
        EXPECT_EQ(p->folderKey, c.folderKey);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->bare, c.bare);
        EXPECT_EQ(p->foreign, c.foreign);
    }
}

class MissingFilesTest : public DocumentFixture {
protected:
    fs::path dir() const { return fs::path(root.path().toStdString()); }

    // The document's answer for `stored`, or nothing.
    std::optional<std::string> ask(const std::string& stored)
    {
        std::string out = "untouched";
        if (!document.fileMissing(stored, &out)) {
            EXPECT_EQ(out, "untouched") << "no answer leaves the caller's name";
            return std::nullopt;
        }
        return out;
    }

    RelinkAnswers relink;
    ZQSController document;
};

// The panel says that the project's media moved and shows the rate and size the project stored
// for the clip; a part of a clip without them (its sound) says they are not known.
TEST_F(MissingFilesTest, ThePanelSaysTheMediaMovedWithTheClipsStoredRateAndSize)
{
    std::string out;
    EXPECT_FALSE(document.fileMissing("/gone/A.mov", {}, GlobalCallerMissingClip{1920, 1080, 1001, 30000}, &out));
    EXPECT_FALSE(document.fileMissing("/gone/B.mov", {}, GlobalCallerMissingClip{}, &out));
    ASSERT_EQ(relink.shown.size(), 2u);
    EXPECT_EQ(relink.shown[0][0], "The project's media moved or were not found: “A.mov” is no longer where the project last "
                           "saw it. Choose the file where it is now, or Cancel to leave the clip missing.");
    EXPECT_EQ(relink.shown[0][1], "29.97 fps");
    EXPECT_EQ(relink.shown[0][2], "1920 x 1080");
    EXPECT_EQ(relink.shown[1][1], "Not known");
    EXPECT_EQ(relink.shown[1][2], "Not known");
}

// A clip's picture and sound name one file: the person is asked once. A file the first part
// took and the second cannot use is told, and that part stays missing.
TEST_F(MissingFilesTest, AClipIsAskedForOnceThoughItsPartsTestTheAnswerApart)
{
    touch(dir() / "moved" / "Short.mov");
    relink.answers = {(dir() / "moved" / "Short.mov").string()};
    const GlobalCallerReplacementCheck takes = [](const std::string&) { return GlobalCallerReplacementFault::None; };
    const GlobalCallerReplacementCheck refuses = [](const std::string&) { return GlobalCallerReplacementFault::TooShort; };
    std::string out;
    ASSERT_TRUE(document.fileMissing("/gone/A.mov", takes, {}, &out));
    EXPECT_EQ(out, (dir() / "moved" / "Short.mov").string());
    EXPECT_FALSE(document.fileMissing("/gone/A.mov", refuses, GlobalCallerMissingClip{1920, 1080, 1, 25}, &out));
    EXPECT_EQ(relink.requests.size(), 1u) << "asked again for the same clip";
    ASSERT_EQ(alerts.size(), 1u) << "the part left missing was not told";
    EXPECT_NE(alerts[0].find("shorter than the clip"), std::string::npos) << alerts[0];
}

// Each question starts on the missing file's own name in the folder answered last, never on the
// previous answer, which Return would take again for another clip.
TEST_F(MissingFilesTest, EachQuestionOffersItsOwnNameWhereTheLastAnswerWas)
{
    touch(dir() / "moved" / "A.mov");
    touch(dir() / "elsewhere" / "B.mov");
    relink.answers = {(dir() / "moved" / "A.mov").string(), (dir() / "elsewhere" / "B.mov").string()};
    EXPECT_TRUE(ask("/gone/A.mov"));
    EXPECT_TRUE(ask("/lost/B.mov"));
    EXPECT_FALSE(ask("/lost/C.mov"));
    ASSERT_EQ(relink.offered.size(), 3u);
    EXPECT_EQ(relink.offered[0][1], "A.mov");
    EXPECT_EQ(relink.offered[1], (std::array<QString, 2>{QString::fromStdString((dir() / "moved").string()), "B.mov"}));
    EXPECT_EQ(relink.offered[2], (std::array<QString, 2>{QString::fromStdString((dir() / "elsewhere").string()), "C.mov"}));
}

TEST_F(MissingFilesTest, OneChoiceFindsTheRestOfThatFolderWithoutAPanel)
{
    for (const char* name : {"A.mov", "B.mov", "C.MOV"}) touch(dir() / "moved" / name);
    relink.answers = {(dir() / "moved" / "A.mov").string()};

    EXPECT_EQ(ask("/gone/A.mov"), (dir() / "moved" / "A.mov").string());
    ASSERT_EQ(relink.requests.size(), 1u);
    EXPECT_EQ(relink.requests[0].title, "Find Missing File: A.mov");
    EXPECT_EQ(relink.requests[0].fileType, "mov");
    EXPECT_EQ(relink.requests[0].missingPath, "/gone/A.mov");
    EXPECT_TRUE(document.projectChangedOnLoad());
    EXPECT_TRUE(document.isDocumentEdited());

    EXPECT_EQ(ask("/gone/B.mov"), (dir() / "moved" / "B.mov").string());
    EXPECT_EQ(ask("/gone/C.MOV"), (dir() / "moved" / "C.MOV").string());
    EXPECT_EQ(relink.requests.size(), 1u) << "found in the folder chosen before";

    // A file the new folder lacks, or one of another folder, asks again.
    EXPECT_FALSE(ask("/gone/D.mov"));
    EXPECT_FALSE(ask("/elsewhere/A.mov"));
    EXPECT_EQ(relink.requests.size(), 3u);
}

TEST_F(MissingFilesTest, FileChosenUnderAnotherNameAnswersThatPathFromThenOn)
{
    touch(dir() / "moved" / "Renamed.mov");
    touch(dir() / "moved" / "Other.mov");
    relink.answers = {(dir() / "moved" / "Renamed.mov").string()};
    EXPECT_EQ(ask("/gone/Original.mov"), (dir() / "moved" / "Renamed.mov").string());
    EXPECT_EQ(ask("/gone/Original.mov"), (dir() / "moved" / "Renamed.mov").string());
    EXPECT_EQ(relink.requests.size(), 1u);
    // A different name maps no folder: another file of the old folder is asked for.
    EXPECT_FALSE(ask("/gone/Other.mov"));
    EXPECT_EQ(relink.requests.size(), 2u);
}

TEST_F(MissingFilesTest, CancelAsksAgainButSkipAllStopsThePanelsForTheDocumentsLife)
{
    EXPECT_FALSE(ask("/gone/A.mov"));
    EXPECT_FALSE(ask("/gone/B.mov"));
    EXPECT_EQ(relink.requests.size(), 2u);
    EXPECT_FALSE(document.isDocumentEdited());

    relink.tickSkipAll = true;
    EXPECT_FALSE(ask("/gone/C.mov"));
    EXPECT_EQ(relink.requests.size(), 3u);
    for (const char* stored : {"/gone/D.mov", "/other/E.mov", "C:\\clips\\F.mov"}) EXPECT_FALSE(ask(stored));
    EXPECT_EQ(relink.requests.size(), 3u);
}

TEST_F(MissingFilesTest, ChoiceOfAnotherFileTypeOrNoFileIsRefusedAndNotRemembered)
{
    touch(dir() / "moved" / "A.jpg");
    touch(dir() / "moved" / "B.mov");
    // Each refused answer is told and the panel asked again, until Cancel leaves the clip missing.
    relink.answers = {(dir() / "moved" / "A.jpg").string(), (dir() / "moved" / "Gone.mov").string()};
    EXPECT_FALSE(ask("/gone/A.mov"));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(relink.requests.size(), 3u);
    EXPECT_FALSE(document.isDocumentEdited());
    // Nothing remembered: the folder maps nowhere yet.
    EXPECT_FALSE(ask("/gone/B.mov"));
    EXPECT_EQ(relink.requests.size(), 4u);
}

TEST_F(MissingFilesTest, TemplateMediaByBareNameOnlyFromItsMediaFolder)
{
    const fs::path package = dir() / "Surf.zvt";
    touch(package / "Media" / "Clip.mov");
    touch(package / "Clip.mov");
    touch(dir() / "Secret.mov");
    touch(package / "Media" / "C:\\clips\\Clip.mov");
    // The template the storyboard came from, loaded as the template browser does; it holds no storyboard.
    std::ofstream(package / "Surf.zvt") << "{}";
    document.projectWindow().templates().loadAndOptimizeTemplate(QUrl::fromLocalFile(QString::fromStdString(package.string())),
                                                 {{"TemplateName", "Surf"}});
    ASSERT_TRUE(alerts.empty());

    EXPECT_EQ(ask("Clip.mov"), (package / "Media" / "Clip.mov").string());
    EXPECT_FALSE(ask("Missing.mov")) << "not in Media: no answer";
    EXPECT_TRUE(relink.requests.empty()) << "bare names never ask";
    EXPECT_FALSE(document.isDocumentEdited());

    // Paths of another system never resolve into Media (or anywhere) by themselves: the user is asked.
    for (const char* stored : {"C:\\clips\\Clip.mov", "..\\Secret.mov", "C:Clip.mov"}) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(ask(stored));
    }
    EXPECT_EQ(relink.requests.size(), 3u);
}

TEST_F(MissingFilesTest, ForeignFolderMapsToTheChosenLocalFolderOnly)
{
    touch(dir() / "moved" / "A.mov");
    touch(dir() / "moved" / "B.mov");
    relink.answers = {(dir() / "moved" / "A.mov").string()};
    EXPECT_EQ(ask("D:\\shoot\\A.mov"), (dir() / "moved" / "A.mov").string());
    EXPECT_EQ(ask("D:\\shoot\\B.mov"), (dir() / "moved" / "B.mov").string());
    EXPECT_EQ(relink.requests.size(), 1u);
}

// A project whose clips' folder moved: reading it asks once, finds the other clip beside the
// choice, and the project reads as changed.
TEST_F(MissingFilesTest, ProjectReadRelinksItsStoryboardThroughTheDocument)
{
    const fs::path shoot = dir() / "shoot";
    fs::create_directories(shoot);
    for (const char* name : {"One.mov", "Two.mov"})
        fs::copy_file(storyboard_test::onDisk(std::string("/clips/") + name), shoot / name);
    std::unique_ptr<storyboard_test::Storyboard> s(
        storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_TRUE(s);
    const QBMediaPlayerFileInfoVideoEx info = storyboard_test::movieOnDisk(50);
    for (const char* name : {"One.mov", "Two.mov"}) {
        const std::string path = (shoot / name).string();
        std::unique_ptr<storyboard_test::Video> v(storyboard_test::Video::CreateFromFileInfo(path, info, true, nullptr));
        std::unique_ptr<storyboard_test::Clip> a(
            storyboard_test::Clip::CreateFromFileInfo(path, {{48000, 50 * 48000 / 25, 1}}, info, 0));
        ASSERT_TRUE(v && a);
        unsigned n = 0;
        s->GetNumVisualTrackEntries(0, &n);
        ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, n, 0, nullptr, nullptr), 0u);
    }
    const fs::path target = dir() / "Trip.zqs";
    {
        ZQSController writer;
        writer.setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release()));
        QString error;
        ASSERT_TRUE(writer.saveToURL(QUrl::fromLocalFile(QString::fromStdString(target.string())),
                                     ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error))
            << error.toStdString();
    }
    fs::rename(shoot, dir() / "moved");
    relink.answers = {(dir() / "moved" / "One.mov").string()};

    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(target.string())),
                                     ZQSController::kProjectType));
    EXPECT_EQ(relink.requests.size(), 1u);
    // The rate and size the project stored for the clip.
    ASSERT_EQ(relink.shown.size(), 1u);
    EXPECT_EQ(relink.shown[0][1], "25.00 fps");
    EXPECT_EQ(relink.shown[0][2], "64 x 48");
    EXPECT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(document.storyboard());
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(document.storyboard()->getCPPObject(&engine), 0);
    unsigned count = 0;
    engine->GetNumVisualTrackEntries(0, &count);
    ASSERT_EQ(count, 2u) << "both clips kept";
    for (unsigned i = 0; i < count; ++i) {
        std::string file;
        static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*engine, 0, i))->GetFileName(&file);
        EXPECT_EQ(fs::path(file).parent_path(), dir() / "moved");
    }
}

// A longer movie of another clip, of the clip's rate and size, chosen for it: the camera time
// codes differ, so the person is asked, and No leaves the clip missing in its place while Yes uses
// the movie. From a template's Media folder such a movie is named and the clip left out.
class AnotherClipsMovieTest : public MissingFilesTest {
protected:
    // A converted movie of `frames` frames whose frames carry the camera time code `startsAt`.
    fs::path movie(const char* name, unsigned frames, const char* startsAt)
    {
        ctest::ClipSpec spec;
        spec.frames = frames;
        spec.camera.timc = startsAt;
        const fs::path path = dir() / "shoot" / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(ctest::writeClip(path, spec));
        return path;
    }
    // A project whose storyboard holds the clip of `file` (its name alone when `bare`), saved.
    void saveProject(const fs::path& file, const fs::path& target)
    {
        std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(64, 48, 1, 25, 48000, 1.0));
        std::unique_ptr<storyboard_test::Video> v(storyboard_test::Video::Create(file.string()));
        ASSERT_TRUE(s && v);
        ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 0, true, true, true, true, nullptr), 0u);
        ZQSController writer;
        writer.setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release()));
        QString error;
        ASSERT_TRUE(writer.saveToURL(QUrl::fromLocalFile(QString::fromStdString(target.string())),
                                     ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error))
            << error.toStdString();
    }
    static std::vector<std::string> storyboardFiles(const ZQSController& reader)
    {
        std::vector<std::string> files;
        QBMediaPlayerPlayList* engine = nullptr;
        if (!reader.storyboard() || reader.storyboard()->getCPPObject(&engine) != 0) return files;
        unsigned count = 0;
        engine->GetNumVisualTrackEntries(0, &count);
        for (unsigned i = 0; i < count; ++i) {
            std::string file;
            static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*engine, 0, i))->GetFileName(&file);
            files.push_back(file);
        }
        return files;
    }
};

TEST_F(AnotherClipsMovieTest, IsUsedForAMissingClipOnlyWhenThePersonSaysSo)
{
    const fs::path clip = movie("Clip.mov", 30, "10:04:31:07");
    const fs::path target = dir() / "Trip.zqs";
    ASSERT_NO_FATAL_FAILURE(saveProject(clip, target));
    fs::create_directories(dir() / "away");
    fs::rename(clip, dir() / "away" / "Clip.mov");
    const fs::path other = movie("ZORV0004.mov", 60, "10:14:02:00");
    const std::string question =
        "'ZORV0004.mov' is not the movie this clip was made from (it starts at another time code). Use it anyway?";
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(target.string()));

    relink.answers = {other.string()};
    relink.useAnyway = {false};
    {
        ZQSController no;
        ASSERT_TRUE(no.readFromURL(url, ZQSController::kProjectType));
        EXPECT_EQ(relink.questions, std::vector<std::string>{question});
        EXPECT_EQ(storyboardFiles(no), std::vector<std::string>{clip.string()}) << "No kept the clip missing";
        EXPECT_FALSE(no.isDocumentEdited());
    }
    relink.questions.clear();
    alerts.clear();
    relink.answers = {other.string()};
    relink.useAnyway = {true};
    {
        ZQSController yes;
        ASSERT_TRUE(yes.readFromURL(url, ZQSController::kProjectType));
        EXPECT_EQ(relink.questions, std::vector<std::string>{question});
        EXPECT_EQ(storyboardFiles(yes), std::vector<std::string>{other.string()}) << "Yes did not use it";
        EXPECT_TRUE(yes.isDocumentEdited());
    }
    // The clip converted again starts at its time code: taken without a question.
    relink.questions.clear();
    relink.answers = {movie("Again.mov", 45, "10:04:31:07").string()};
    {
        ZQSController again;
        ASSERT_TRUE(again.readFromURL(url, ZQSController::kProjectType));
        EXPECT_TRUE(relink.questions.empty()) << relink.questions.front();
        EXPECT_EQ(storyboardFiles(again), std::vector<std::string>{(dir() / "shoot" / "Again.mov").string()});
    }
}

TEST_F(AnotherClipsMovieTest, FromATemplatesMediaFolderIsNamedAndLeftOut)
{
    const fs::path package = dir() / "Surf.zvt";
    std::unique_ptr<storyboard_test::Video> entry(storyboard_test::Video::Create(movie("Clip.mov", 30, "10:04:31:07").string()));
    ASSERT_TRUE(entry);
    std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(64, 48, 1, 25, 48000, 1.0));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->SetPlayListEntryVisualAtPlayListFrameIndex(entry.get(), 0, 0, true, true, true, true, nullptr), 0u);
    // Saved as a template is: the clip's media named bare, beside it in Media.
    ASSERT_EQ(s->PrepareForStoryboardTemplateSerialization(0, 0), 0u);
    auto* node = new QBMediaPlayerSerializationObject;
    ASSERT_EQ(s->Serialize(node), 0u);
    const auto playlist = QBObjCMediaPlayerSerializationObject(&node).array();
    ASSERT_TRUE(playlist);
    fs::create_directories(package / "Media");
    fs::copy_file(movie("ZORV0004.mov", 60, "10:14:02:00"), package / "Media" / "Clip.mov");
    std::ofstream(package / "Surf.zvt") << *qb::valueToJson(qb::Value(qb::Dictionary{{"Playlist", *playlist}}));

    document.projectWindow().templates().loadAndOptimizeTemplate(QUrl::fromLocalFile(QString::fromStdString(package.string())),
                                                                 {{"TemplateName", "Surf"}});
    ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
    EXPECT_EQ(alerts[0], "The template Surf is loaded without the clips whose media cannot be used:\n\"Clip.mov\": it "
                         "is not the movie this clip was made from: it starts at another time code.");
    EXPECT_TRUE(storyboardFiles(document).empty()) << "the other clip's movie plays in the template's cell";
    EXPECT_TRUE(relink.requests.empty() && relink.questions.empty()) << "a template's media are never asked for";
}

// ---- Title fonts

class TitleFontTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard<std::mutex> g(linesLock());
            lines().push_back(text.toStdString());
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        DocumentFixture::TearDown();
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static std::mutex& linesLock()
    {
        static std::mutex m;
        return m;
    }
    struct Answer {
        bool hasPath = false, hasToken = false;
        std::string path, token;
    };
    Answer ask(const std::string& path, const std::string& token)
    {
        Answer a;
        document.fontMissing(path, token, &a.hasPath, &a.path, &a.hasToken, &a.token);
        return a;
    }
    std::vector<std::string> warnings()
    {
        std::vector<std::string> w;
        for (const auto& l : lines())
            if (l.rfind("Warning: Missing font", 0) == 0) w.push_back(l);
        return w;
    }

    ZQSController document;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(TitleFontTest, ByFileThenByNameThenTheDefaultWithOneWarning)
{
    const std::string installed = QBMediaPlayerFontFiles::Resolve("DejaVuSans.ttf");
    ASSERT_NE(installed.find("DejaVuSans.ttf"), std::string::npos) << "the test font is installed";
    const fs::path copy = fs::path(root.path().toStdString()) / "fonts" / "Custom Title.ttf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(installed, copy);

    // The file itself, whatever the name says.
    Answer a = ask(copy.string(), "NoSuchFontAnywhere");
    EXPECT_TRUE(a.hasPath && a.hasToken);
    EXPECT_EQ(a.path, copy.string());
    EXPECT_EQ(a.token, "DejaVuSans");

    // A file that is gone: the installed font of that PostScript or family name.
    for (const char* name : {"DejaVuSans", "DejaVu Sans", "dejavu sans"}) {
        SCOPED_TRACE(name);
        a = ask("/Library/Fonts/Gone.ttf", name);
        EXPECT_EQ(a.path, installed);
        EXPECT_EQ(a.token, "DejaVuSans");
    }
    EXPECT_TRUE(warnings().empty());

    // Neither: the default title font, or what the system has closest to it, and one warning.
    a = ask("/Library/Fonts/Gone.ttf", "NoSuchFontAnywhere");
    EXPECT_TRUE(a.hasPath && a.hasToken);
    EXPECT_TRUE(fs::is_regular_file(a.path)) << a.path;
    EXPECT_FALSE(a.token.empty());
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], "Warning: Missing font 'NoSuchFontAnywhere' is being replaced by '" + a.token + "'");
}

}  // namespace
