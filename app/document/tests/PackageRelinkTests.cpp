// Movies moved between sessions: the reopened project asks for them, finds the others beside the
// first answer and the next save writes where they are; answers the engine cannot use are refused
// with their reason.
#include "app/document/tests/support/PackageTestSupport.h"

namespace {

using namespace package_test;

// ---- Movies moved between sessions

// Converted clips in the edit bin and on the storyboard, saved, then their folder moved: the
// reopened project asks for the first movie, finds the others beside it, and the edit bin holds
// them there, which the next save writes; a clip whose movie is not found is written back as it
// was read, in its place.
class MovedMoviesTest : public PackageDocumentTest {
protected:
    // The file of each edit-bin clip, in row order.
    static std::vector<fs::path> binFiles(const ZQSController& document)
    {
        std::vector<fs::path> files;
        for (const auto& clip : document.bins().editBinItems()) {
            std::string name;
            auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(clip.get());
            EXPECT_TRUE(codec) << "an edit-bin clip is no longer a converted clip";
            if (codec) codec->getFileName(&name);
            files.push_back(name);
        }
        return files;
    }
    // The file of each clip on the storyboard's track, in order.
    static std::vector<fs::path> storyboardFiles(const ZQSController& document)
    {
        std::vector<fs::path> files;
        QBMediaPlayerPlayList* engine = nullptr;
        if (!document.storyboard() || document.storyboard()->getCPPObject(&engine) != 0) return files;
        unsigned count = 0;
        engine->GetNumVisualTrackEntries(0, &count);
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*engine, 0, i))->GetFileName(&name);
            files.push_back(name);
        }
        return files;
    }
    ProjectMainFile savedMainFile(const fs::path& package)
    {
        std::string why;
        auto main = parseMainFile(readText(package / package.filename()), why);
        EXPECT_TRUE(main) << why;
        return main ? std::move(*main) : ProjectMainFile();
    }

    const std::vector<std::string> names{"One.mov", "Two.mov", "Three.mov"};
    RelinkAnswers relink;
};

TEST_F(MovedMoviesTest, RelinkedClipsStayInTheEditBinAndTheNextSaveWritesThem)
{
    const fs::path converted = dir() / "Converted", moved = dir() / "Moved";
    const fs::path target = dir() / "Trip.zqs";
    ASSERT_NO_FATAL_FAILURE(saveClipsProject(mainThread, converted, names, target));
    ASSERT_EQ(savedMainFile(target).editBin.size(), 3u);
    fs::rename(converted, moved);
    const auto expectMoved = [&](const std::vector<fs::path>& files, const char* what) {
        ASSERT_EQ(files.size(), names.size()) << what;
        for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i], moved / names[i]) << what;
    };

    // Reopened: one question, for the first movie; the rest are found beside the answer.
    relink.answers = {(moved / "One.mov").string()};
    {
        ZQSController document;
        document.setPackageMainThread(&mainThread);
        ASSERT_TRUE(document.readFromURL(urlOf(target), ZQSController::kProjectType));
        pump();
        EXPECT_EQ(relink.titles(), std::vector<std::string>{"Find Missing File: One.mov"});
        expectMoved(binFiles(document), "the edit bin");
        expectMoved(storyboardFiles(document), "the storyboard");
        EXPECT_TRUE(document.isDocumentEdited()) << "the relinked project reads as changed";
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error)) << error.toStdString();
    }
    const ProjectMainFile saved = savedMainFile(target);
    EXPECT_EQ(saved.editBin.size(), 3u) << "the save wrote the edit bin";
    const std::string text = readText(target / "Trip.zqs");
    EXPECT_EQ(text.find(converted.string()), std::string::npos) << "the old folder is still named";

    // Opened again: everything where it is, nothing asked.
    ZQSController again;
    again.setPackageMainThread(&mainThread);
    ASSERT_TRUE(again.readFromURL(urlOf(target), ZQSController::kProjectType));
    pump();
    EXPECT_EQ(relink.titles().size(), 1u) << "asked again for moved movies";
    expectMoved(binFiles(again), "the edit bin reopened");
    expectMoved(storyboardFiles(again), "the storyboard reopened");
    EXPECT_FALSE(again.isDocumentEdited());
}

TEST_F(MovedMoviesTest, AClipNotFoundIsWrittenBackAsReadInItsPlace)
{
    const fs::path converted = dir() / "Converted", moved = dir() / "Moved";
    fs::create_directories(converted);
    for (const auto& name : names) ASSERT_TRUE(ctest::writeClip(converted / name, ctest::ClipSpec{}));
    const fs::path target = dir() / "Trip.zqs";
    std::string guidOfTwo;
    {
        ZQSController writer;
        writer.setPackageMainThread(&mainThread);
        for (const auto& name : names) {
            QString error;
            auto clip = writer.bins().createAeplFromFileName(QString::fromStdString((converted / name).string()), false,
                                                             int(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType),
                                                             &error);
            ASSERT_TRUE(clip) << error.toStdString();
            writer.bins().addClip(clip);
        }
        pump();
        auto* two = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
            writer.bins().editBinItems()[1].get());
        ASSERT_TRUE(two);
        ASSERT_EQ(two->setValueForKey(Value(1.2), "redGain"), corrections::KeyStatus::ok);
        guidOfTwo = two->metadataStateParser()->GUIDString();
        QString error;
        ASSERT_TRUE(writer.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
    }
    const ProjectMainFile first = savedMainFile(target);
    ASSERT_EQ(first.editBin.size(), 3u);
    const std::string sidecar = readText(target / entry::kSidecarFiles / (guidOfTwo + ".fdb"));
    ASSERT_FALSE(sidecar.empty());

    // The second movie went elsewhere and is not looked for.
    fs::rename(converted, moved);
    fs::create_directories(dir() / "Lost");
    fs::rename(moved / "Two.mov", dir() / "Lost" / "Two.mov");
    relink.answers = {(moved / "One.mov").string(), ""};
    {
        ZQSController document;
        document.setPackageMainThread(&mainThread);
        ASSERT_TRUE(document.readFromURL(urlOf(target), ZQSController::kProjectType));
        pump();
        EXPECT_EQ(relink.titles(), (std::vector<std::string>{"Find Missing File: One.mov", "Find Missing File: Two.mov"}));
        EXPECT_EQ(binFiles(document), (std::vector<fs::path>{moved / "One.mov", moved / "Three.mov"}));
        // The clip left out of the bin is told, by its movie's name.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("Two.mov"), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find("not shown"), std::string::npos) << alerts[0];
        alerts.clear();
        // The last clip chosen: counted in the written bin, where the kept record stands before it.
        document.ui()->_qbMovClipTable->selectRow(1);
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error)) << error.toStdString();
    }
    const ProjectMainFile second = savedMainFile(target);
    ASSERT_EQ(second.editBin.size(), 3u) << "the clip not found was dropped";
    EXPECT_EQ(second.editBin[1], first.editBin[1]) << "the clip not found is written as it was read";
    EXPECT_EQ(readText(target / entry::kSidecarFiles / (guidOfTwo + ".fdb")), sidecar);
    EXPECT_EQ(second.selectedEditClip, std::optional<std::int64_t>(2));

    // Back where the record says: all three again, in their order.
    fs::create_directories(converted);
    fs::rename(dir() / "Lost" / "Two.mov", converted / "Two.mov");
    ZQSController again;
    again.setPackageMainThread(&mainThread);
    ASSERT_TRUE(again.readFromURL(urlOf(target), ZQSController::kProjectType));
    pump();
    EXPECT_EQ(relink.titles().size(), 2u);
    EXPECT_EQ(binFiles(again), (std::vector<fs::path>{moved / "One.mov", converted / "Two.mov", moved / "Three.mov"}));
}

// Storyboard clips whose movies cannot be found or used stay in their places as missing clips,
// named in a message, and a save writes them back as they were stored; keeping them is no change.
// Names that cannot name a file are not asked for; a bare name and a moved movie are, and Cancel
// leaves them missing.
TEST_F(MovedMoviesTest, StoryboardClipsNotFoundStayAsMissingAndAreSavedBack)
{
    const fs::path converted = dir() / "Converted";
    const fs::path target = dir() / "Trip.zqs";
    ASSERT_NO_FATAL_FAILURE(saveClipsProject(mainThread, converted, names, target));
    const std::string one = (converted / "One.mov").string(), two = (converted / "Two.mov").string(),
                      three = (converted / "Three.mov").string();
    const std::string stored = readText(target / "Trip.zqs");
    ASSERT_NE(stored.find("\"" + two + "\""), std::string::npos);
    struct Case {
        const char* what;
        std::string name;  // as the engine reads it
        std::string json;  // as the main file holds it
        std::string shown;
        bool asked;
    };
    const Case cases[] = {
        {"an empty name", "", "", "a clip naming no movie", false},
        {"a name holding a zero byte", two + std::string("\0.txt", 5), two + "\\u0000.txt", two, false},
        {"a name ending in a folder", converted.string() + "/", converted.string() + "/", converted.string() + "/", false},
        {"a bare name", "Two.mov", "Two.mov", "Two.mov", true},
        {"a moved movie", (dir() / "Gone" / "Two.mov").string(), (dir() / "Gone" / "Two.mov").string(), "Two.mov", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = stored;
        for (std::size_t at = 0; (at = text.find("\"" + two + "\"", at)) != std::string::npos; at += c.json.size() + 2)
            text.replace(at, two.size() + 2, "\"" + c.json + "\"");
        writeText(target / "Trip.zqs", text);
        alerts.clear();
        relink.requests.clear();
        const std::vector<fs::path> kept{one, c.name, three};
        {
            ZQSController document;
            document.setPackageMainThread(&mainThread);
            ASSERT_TRUE(document.readFromURL(urlOf(target), ZQSController::kProjectType));
            pump();
            EXPECT_EQ(relink.titles(), c.asked ? std::vector<std::string>{"Find Missing File: Two.mov"}
                                               : std::vector<std::string>{});
            EXPECT_EQ(storyboardFiles(document), kept);
            const auto told = std::find_if(alerts.begin(), alerts.end(), [](const std::string& a) {
                return a.find("on the storyboard of \"Trip.zqs\"") != std::string::npos;
            });
            ASSERT_NE(told, alerts.end()) << ::testing::PrintToString(alerts);
            EXPECT_NE(told->find("1 clip(s) on the storyboard"), std::string::npos) << *told;
            EXPECT_NE(told->find(": " + c.shown + ".\n"), std::string::npos) << *told;
            EXPECT_FALSE(document.isDocumentEdited()) << "a clip kept as it was stored is no change";
            QString error;
            ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType,
                                           ZQSController::SaveOperation::Save, &error))
                << error.toStdString();
        }
        ZQSController again;
        again.setPackageMainThread(&mainThread);
        ASSERT_TRUE(again.readFromURL(urlOf(target), ZQSController::kProjectType));
        pump();
        EXPECT_EQ(storyboardFiles(again), kept) << "the save dropped the missing clip";
    }
}

// Files chosen for a missing movie that the engine cannot put in its place: each is refused with
// a message naming it and the reason, and the panel asks again; nothing is marked changed or
// remembered for the folder until a file passes, and a file of the same name in a remembered
// folder is not taken for a clip of another kind.
class RefusedAnswersTest : public MovedMoviesTest {
protected:
    // A movie clip (One.mov, 300 frames with sound) and a still (Still.mov, one frame) in the edit
    // bin, saved in Trip.zqs, then their folder gone.
    void SetUp() override
    {
        MovedMoviesTest::SetUp();
        const fs::path converted = dir() / "Converted";
        fs::create_directories(converted);
        fs::copy_file(storyboard_test::onDisk("/clips/One.mov"), converted / "One.mov");
        ctest::ClipSpec still;
        still.frames = 1;
        ASSERT_TRUE(ctest::writeClip(converted / "Still.mov", still));
        ZQSController writer;
        writer.setPackageMainThread(&mainThread);
        for (const char* name : {"One.mov", "Still.mov"}) {
            QString error;
            auto clip = writer.bins().createAeplFromFileName(
                QString::fromStdString((converted / name).string()), false,
                int(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType), &error);
            ASSERT_TRUE(clip) << error.toStdString();
            writer.bins().addClip(clip);
        }
        pump();
        QString error;
        ASSERT_TRUE(writer.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
        fs::rename(converted, dir() / "Kept");
    }
    // A file at `folder`/`name` holding `bytes`.
    fs::path fileIn(const char* folder, const char* name, const std::string& bytes)
    {
        const fs::path path = dir() / folder / name;
        fs::create_directories(path.parent_path());
        writeText(path, bytes);
        return path;
    }
    std::unique_ptr<ZQSController> open()
    {
        auto document = std::make_unique<ZQSController>();
        document->setPackageMainThread(&mainThread);
        EXPECT_TRUE(document->readFromURL(urlOf(target), ZQSController::kProjectType));
        pump();
        return document;
    }

    const fs::path target = dir() / "Trip.zqs";
};

TEST_F(RefusedAnswersTest, EachBadAnswerIsRefusedWithItsReasonAndTheRightOneIsTaken)
{
    const fs::path kept = dir() / "Kept";
    const std::string movie = readText(kept / "One.mov");
    ASSERT_GT(movie.size(), 1000u);
    const fs::path camera = dir() / "Camera" / "One.mov";
    fs::create_directories(camera.parent_path());
    cameratest::CameraMovie h264;
    ASSERT_TRUE(cameratest::makeCameraMovie(camera.string(), h264)) << "ffmpeg";
    const fs::path shorter = dir() / "Short" / "One.mov";
    fs::create_directories(shorter.parent_path());
    ASSERT_TRUE(ctest::writeClip(shorter, ctest::ClipSpec{}));
    struct Bad {
        fs::path file;
        const char* reason;
    };
    std::vector<Bad> bad = {
        {fileIn("Text", "One.mov", "One.mov: the clip of the surf, kept for later.\n"), "cannot be read as a movie"},
        {fileIn("Empty", "One.mov", ""), "cannot be read as a movie"},
        {fileIn("Cut", "One.mov", movie.substr(0, movie.size() / 2)), "cannot be read as a movie"},
        {camera, "is not a converted movie"},
        {shorter, "is shorter than the clip"},
        {fileIn("Other type", "One.mp4", movie), "not a file of the same type"},
    };
    // Unreadable to the user: only a user other than root is refused by the file's mode.
    if (::geteuid() != 0) {
        bad.push_back({fileIn("Locked", "One.mov", movie), "not allowed to read it"});
        fs::permissions(bad.back().file, fs::perms::none);
    }
    // The still's name in the movie's folder is another clip altogether, a movie.
    fs::create_directories(dir() / "Moved");
    fs::copy_file(kept / "One.mov", dir() / "Moved" / "One.mov");
    fs::copy_file(kept / "One.mov", dir() / "Moved" / "Still.mov");
    for (const Bad& b : bad) relink.answers.push_back(b.file.string());
    relink.answers.push_back((dir() / "Moved" / "One.mov").string());
    relink.answers.push_back((dir() / "Moved" / "Still.mov").string());
    relink.answers.push_back((kept / "Still.mov").string());

    const auto document = open();
    std::vector<std::string> expectedAsked(bad.size() + 1, "Find Missing File: One.mov");
    expectedAsked.insert(expectedAsked.end(), 2, "Find Missing File: Still.mov");
    EXPECT_EQ(relink.titles(), expectedAsked);
    ASSERT_EQ(alerts.size(), bad.size() + 1) << ::testing::PrintToString(alerts);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_NE(alerts[i].find("“" + bad[i].file.string() + "” cannot replace “One.mov”"), std::string::npos)
            << alerts[i];
        EXPECT_NE(alerts[i].find(bad[i].reason), std::string::npos) << alerts[i];
        EXPECT_NE(alerts[i].find("Cancel to leave the clip missing"), std::string::npos) << alerts[i];
    }
    EXPECT_NE(alerts.back().find("it is a movie, and the missing clip is a still picture"), std::string::npos)
        << alerts.back();
    EXPECT_EQ(binFiles(*document), (std::vector<fs::path>{dir() / "Moved" / "One.mov", kept / "Still.mov"}));
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(RefusedAnswersTest, ARefusedAnswerThenCancelMarksAndRemembersNothing)
{
    // Were the refused folder remembered, the still beside the text would be taken unasked.
    relink.answers = {fileIn("Text", "One.mov", "not a movie").string(), ""};
    fs::copy_file(dir() / "Kept" / "Still.mov", dir() / "Text" / "Still.mov");
    const auto document = open();
    EXPECT_EQ(relink.titles(), (std::vector<std::string>{"Find Missing File: One.mov", "Find Missing File: One.mov",
                                               "Find Missing File: Still.mov"}));
    // The refusal, then the clips left out of the edit bin.
    ASSERT_EQ(alerts.size(), 2u) << ::testing::PrintToString(alerts);
    EXPECT_NE(alerts[1].find("not shown"), std::string::npos) << alerts[1];
    EXPECT_NE(alerts[1].find("One.mov, Still.mov"), std::string::npos) << alerts[1];
    EXPECT_FALSE(document->isDocumentEdited()) << "a refused answer marked the project changed";
    EXPECT_FALSE(document->projectChangedOnLoad());
}

TEST_F(RefusedAnswersTest, AnAnswerGivenAsARelativePathIsStoredWhole)
{
    const fs::path moved = dir() / "Moved";
    fs::create_directories(moved);
    fs::rename(dir() / "Kept" / "One.mov", moved / "One.mov");
    fs::rename(dir() / "Kept" / "Still.mov", moved / "Still.mov");
    const fs::path was = fs::current_path();
    fs::current_path(moved);
    relink.answers = {"One.mov"};
    const auto document = open();
    fs::current_path(was);
    EXPECT_EQ(relink.titles(), std::vector<std::string>{"Find Missing File: One.mov"});
    EXPECT_EQ(binFiles(*document), (std::vector<fs::path>{moved / "One.mov", moved / "Still.mov"}));
    QString error;
    ASSERT_TRUE(document->saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error)) << error.toStdString();
    const ProjectMainFile saved = savedMainFile(target);
    ASSERT_EQ(saved.editBin.size(), 2u);
    for (const Value& record : saved.editBin) {
        const Value* path = record.find("moviepath");
        ASSERT_TRUE(path && path->text());
        EXPECT_EQ(path->text()->rfind("file://" + moved.string() + "/", 0), 0u) << *path->text();
    }
}

}  // namespace
