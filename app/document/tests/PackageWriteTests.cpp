// The whole-package write and revert: the layout written and read back, an error that leaves the
// old package, main file states, revert's aside files, the folders the panels start in, and saves
// that never land inside a package.
#include "app/document/tests/support/PackageTestSupport.h"

namespace {

using namespace package_test;

TEST(PackageWrite, WritesTheLayoutAndReadsItBack)
{
    TempDir dir;
    const fs::path target = dir.path / "Trip.zqs";
    PackageContents p(PackageKind::project);
    p.main = sampleProject();
    const Data jpeg = *encodeJpeg(runtime::RgbaImage{8, 8, Data(8 * 8 * 4, 200)});
    EXPECT_EQ(p.add(entry::kImportThumbnails, "GOPR0001", "jpg", jpeg), "GOPR0001.jpg");
    EXPECT_EQ(p.add(entry::kImportThumbnails, "GOPR0001", "jpg", jpeg), "GOPR0001-2.jpg");
    const Data sidecar = sidecarOf(std::string(kGuid) + ".colr", Data(20, 1));
    p.add(entry::kSidecarFiles, kGuid, "fdb", sidecar);
    std::string error;
    ASSERT_TRUE(std::move(p).write(target, error)) << error;

    for (const char* f : kProjectFolders) EXPECT_TRUE(fs::is_directory(target / f)) << f;
    EXPECT_EQ(readText(target / "Trip.zqs"), readText(kGolden));

    ProjectPackageReader reader(target);
    ASSERT_EQ(reader.mainFileState(), ProjectPackageReader::MainFile::found);
    EXPECT_EQ(reader.mainFileName(), "Trip.zqs");
    EXPECT_EQ(reader.read(entry::kImportThumbnails, "GOPR0001-2.jpg", kThumbnailMaxBytes), jpeg);
    EXPECT_EQ(reader.read(entry::kSidecarFiles, std::string(kGuid) + ".fdb", kSidecarMaxBytes), sidecar);
    EXPECT_FALSE(reader.read(entry::kSidecarFiles, std::string(kGuid) + ".fdb", 10));
    EXPECT_FALSE(reader.read(entry::kImportThumbnails, "../Trip.zqs", kThumbnailMaxBytes));
}

TEST(PackageWrite, TemplateLayout)
{
    TempDir dir;
    const fs::path target = dir.path / "Surf.zvt";
    PackageContents p(PackageKind::editTemplate);
    p.main = sampleProject();
    p.add("", "Surf", "jpg", *encodeJpeg(runtime::RgbaImage{8, 8, Data(8 * 8 * 4, 9)}));
    std::string error;
    ASSERT_TRUE(std::move(p).write(target, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Media", "Surf.jpg", "Surf.zvt"}));
    EXPECT_TRUE(fs::is_empty(target / "Media"));
}

TEST(PackageWrite, JsonErrorLeavesTheOldPackage)
{
    TempDir dir;
    const fs::path target = dir.path / "Trip.zqs";
    PackageContents good(PackageKind::project);
    good.main = sampleProject();
    std::string error;
    ASSERT_TRUE(std::move(good).write(target, error)) << error;
    const auto before = tree(dir.path);

    PackageContents bad(PackageKind::project);
    bad.main = sampleProject();
    bad.main.importBin[0].dictionary()->emplace("blob", Data{1, 2, 3});
    bad.add(entry::kImportThumbnails, "x", "jpg", Data{1});
    EXPECT_FALSE(std::move(bad).write(target, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(tree(dir.path), before);
}

TEST(PackageRead, MainFileStates)
{
    TempDir dir;
    const fs::path none = dir.path / "None.zqs";
    fs::create_directory(none);
    EXPECT_EQ(ProjectPackageReader(none).mainFileState(), ProjectPackageReader::MainFile::missing);

    const fs::path empty = dir.path / "Empty.zqs";
    fs::create_directory(empty);
    writeText(empty / "Empty.zqs", "");
    EXPECT_EQ(ProjectPackageReader(empty).mainFileState(), ProjectPackageReader::MainFile::empty);

    // A main file that is a link to elsewhere is not read.
    const fs::path linked = dir.path / "Linked.zqs";
    fs::create_directory(linked);
    writeText(dir.path / "outside.json", "{\"fileversion\": 1}");
    fs::create_symlink(dir.path / "outside.json", linked / "Linked.zqs");
    EXPECT_EQ(ProjectPackageReader(linked).mainFileState(), ProjectPackageReader::MainFile::unreadable);

    // A renamed package keeps its main file under the old name: the first by name is taken.
    const fs::path renamed = dir.path / "Renamed.zqs";
    fs::create_directory(renamed);
    writeText(renamed / "Old.ZQS", "{\"fileversion\": 1}");
    ProjectPackageReader r(renamed);
    EXPECT_EQ(r.mainFileState(), ProjectPackageReader::MainFile::found);
    EXPECT_EQ(r.mainFileName(), "Old.ZQS");

    // Entries that are links are not followed.
    fs::create_directory(renamed / entry::kSidecarFiles);
    fs::create_symlink(dir.path / "outside.json", renamed / entry::kSidecarFiles / "x.fdb");
    EXPECT_FALSE(r.read(entry::kSidecarFiles, "x.fdb", kSidecarMaxBytes));
}

TEST(Revert, MetadataFilesAsideComeBackWhenNotRestored)
{
    TempDir dir;
    const fs::path restored = dir.path / "a.colr", lost = dir.path / "b.colr";
    writeText(restored, "old a");
    writeText(lost, "old b");
    {
        MetadataFilesAside aside;
        ASSERT_TRUE(aside.moveAside(restored));
        ASSERT_TRUE(aside.moveAside(lost));
        ASSERT_TRUE(aside.moveAside(dir.path / "absent.colr"));
        EXPECT_FALSE(fs::exists(restored));
        writeText(restored, "new a");  // the package's sidecar brought it back
        writeText(lost, "defaults");   // the clip wrote a fresh file of its own
        aside.finish(true, {restored.lexically_normal()});
    }
    EXPECT_EQ(readText(restored), "new a");
    EXPECT_EQ(readText(lost), "old b");
    EXPECT_FALSE(fs::exists(dir.path / "absent.colr"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

    // A failed read puts every file back as it was.
    {
        MetadataFilesAside aside;
        ASSERT_TRUE(aside.moveAside(restored));
        writeText(restored, "half-read");
        aside.finish(false);
    }
    EXPECT_EQ(readText(restored), "new a");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST_F(PackageDocumentTest, LastProjectDirectory)
{
    ZQSController document;
    const fs::path documents = fs::path(home().toStdString()) / "Documents";
    fs::remove_all(documents);
    // No Documents folder: home, never the folder the program was started from.
    EXPECT_EQ(document.lastZQSProjectDirectory(), home());
    fs::create_directories(documents);
    EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), (documents / "Zorvi Projects").string());
    EXPECT_TRUE(fs::is_directory(documents / "Zorvi Projects"));
    fs::remove(documents / "Zorvi Projects");
    writeText(documents / "Zorvi Projects", "a file");
    EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), documents.string());

    // The folder used last while it is there; a folder since gone, or a relative one, is passed over.
    const fs::path last = dir() / "Trips";
    fs::create_directories(last);
    QSettings settings;
    for (const QString& stored : {QUrl::fromLocalFile(QString::fromStdString(last.string())).toString(),
                                  QString::fromStdString(last.string())}) {
        settings.setValue(ZQSController::kLastProjectDirectoryKey, stored);
        EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), last.string());
    }
    for (const QString& stored : {QString::fromStdString((dir() / "Gone").string()), QStringLiteral("Trips")}) {
        settings.setValue(ZQSController::kLastProjectDirectoryKey, stored);
        EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), documents.string()) << stored.toStdString();
    }
    settings.remove(ZQSController::kLastProjectDirectoryKey);
}

TEST_F(PackageDocumentTest, FileDialogsStartWhereTheUsersFilesAre)
{
    using qb::dialogStartFolder;
    const QString videos = home() + "/Videos";
    QDir(videos).removeRecursively();
    EXPECT_EQ(dialogStartFolder(QString()), home()) << "no Videos folder: home";
    ASSERT_TRUE(QDir().mkpath(videos));
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), videos);
    const QString last = QString::fromStdString((dir() / "Cards").string());
    ASSERT_TRUE(QDir().mkpath(last));
    const std::pair<QString, QString> cases[] = {
        {QString(), videos},
        {last, last},
        {QUrl::fromLocalFile(last).toString(), last},
        {last + "/gone", videos},
        {QStringLiteral("Cards"), videos},
        {QStringLiteral("https://www.example.test/Cards"), videos},
    };
    for (const auto& [remembered, expected] : cases)
        EXPECT_EQ(dialogStartFolder(remembered), expected) << remembered.toStdString();
}

TEST_F(PackageDocumentTest, UnnamedDocumentAsksTheSavePanel)
{
    const fs::path chosen = dir() / "Chosen";
    ZQSController::setSavePanel([&](const QString&) { return QString::fromStdString(chosen.string()); });
    ZQSController document;
    document.setStoryboard(storyboard());
    QString error;
    EXPECT_TRUE(document.saveDocument(&error)) << error.toStdString();
    ZQSController::setSavePanel({});
    EXPECT_TRUE(fs::is_regular_file(dir() / "Chosen.zqs" / "Chosen.zqs"));
    EXPECT_TRUE(document.isNamedFile());
}

// A package is one file to the user. Nothing is saved into one, whichever way the place is
// named; the folder remembered for the panels is never one; and its save keeps what somebody
// else put in it (a project saved there before, a note), dropping only its own stale files.
TEST_F(PackageDocumentTest, NothingIsSavedInsideAPackageAndItsSaveKeepsWhatIsInside)
{
    const fs::path outer = dir() / "A.zqs";
    ZQSController a;
    a.setStoryboard(storyboard());
    QString error;
    ASSERT_TRUE(a.saveToURL(urlOf(outer), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();

    ZQSController b;
    b.setStoryboard(storyboard());
    for (const fs::path& inside : {outer / "B.zqs", outer / "import_thumbnails" / "B.zqs"}) {
        SCOPED_TRACE(inside.string());
        error.clear();
        EXPECT_FALSE(b.saveToURL(urlOf(inside), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error));
        EXPECT_TRUE(error.contains("inside the project \"A.zqs\"")) << error.toStdString();
        EXPECT_FALSE(fs::exists(inside));
        ZQSController::setSavePanel([&](const QString&) { return QString::fromStdString(inside.string()); });
        EXPECT_FALSE(b.saveDocument(&error));
        ZQSController::setSavePanel({});
        EXPECT_FALSE(fs::exists(inside));
    }
    EXPECT_FALSE(b.isNamedFile());

    QSettings settings;
    for (const fs::path& remembered : {outer, outer / "import_thumbnails"}) {
        settings.setValue(ZQSController::kLastProjectDirectoryKey, urlOf(remembered).toString());
        EXPECT_EQ(a.lastZQSProjectDirectory().toStdString(), dir().string()) << remembered.string();
    }
    settings.remove(ZQSController::kLastProjectDirectoryKey);

    // B saved inside A by an earlier version, a note beside it, and A's main file and template
    // thumbnail under the name A had before it was renamed.
    ASSERT_TRUE(b.saveToURL(urlOf(dir() / "B.zqs"), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
    fs::rename(dir() / "B.zqs", outer / "B.zqs");
    writeText(outer / "notes.txt", "mine");
    writeText(outer / "Before.zqs", "{}");
    writeText(outer / "Before.jpg", "old thumbnail");
    const auto inner = tree(outer / "B.zqs");
    a.setDocumentModified(true);
    ASSERT_TRUE(a.saveDocument(&error)) << error.toStdString();
    EXPECT_EQ(tree(outer / "B.zqs"), inner) << "A's save lost the project inside it";
    EXPECT_EQ(readText(outer / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(outer / "Before.zqs")) << "a stale main file of A's stays";
    EXPECT_FALSE(fs::exists(outer / "Before.jpg"));
    ZQSController reopened;
    EXPECT_TRUE(reopened.readFromURL(urlOf(outer / "B.zqs"), ZQSController::kProjectType));
    EXPECT_TRUE(reopened.isNamedFile());
    EXPECT_TRUE(alerts.empty());
}

// A project saved under any name its folder takes opens again, however long the name and
// whatever it ends in; a name longer than the folder takes is refused at the save with a word, and
// nothing is written.
TEST_F(PackageDocumentTest, ProjectsUnderLongNamesOpenAgainAndNamesTooLongAreRefused)
{
    const fs::path folder = dir() / "Projects";
    fs::create_directory(folder);
    const std::string shared(250, 's');
    const std::string bases[] = {std::string(217, 'a'), std::string(230, 'b'), std::string(251, 'c'),
                                 std::string(249, 'e') + "\xc3\xa9", shared + "1", shared + "2"};
    auto saveAs = [&](const fs::path& target, QString& error) {
        ZQSController document;
        document.setStoryboard(storyboard());
        document.setDocumentModified(true);
        const bool saved = document.saveToURL(urlOf(target), ZQSController::kProjectType,
                                              ZQSController::SaveOperation::SaveAs, &error);
        EXPECT_EQ(document.isNamedFile(), saved);
        EXPECT_EQ(document.isDocumentEdited(), !saved);
        return saved;
    };
    auto opensWhole = [&](const fs::path& target) {
        alerts.clear();
        ZQSController reopened;
        EXPECT_TRUE(reopened.readFromURL(urlOf(target), ZQSController::kProjectType));
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_TRUE(reopened.isNamedFile());
        EXPECT_TRUE(reopened.storyboard());
    };
    for (const std::string& base : bases) {
        SCOPED_TRACE(std::to_string(base.size()) + " bytes");
        QString error;
        ASSERT_TRUE(saveAs(folder / (base + ".zqs"), error)) << error.toStdString();
        opensWhole(folder / (base + ".zqs"));
    }
    // The two sharing their first 250 bytes stay apart.
    opensWhole(folder / (shared + "1.zqs"));

    // One byte more than a file name takes, in letters or only in bytes.
    const auto before = tree(folder);
    for (const std::string& name : {std::string(252, 'd') + ".zqs", std::string(250, 'e') + "\xc3\xa9.zqs"}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        QString error;
        EXPECT_FALSE(saveAs(folder / name, error));
        EXPECT_TRUE(error.contains("is too long") && error.contains("Choose a shorter name")) << error.toStdString();
        EXPECT_EQ(tree(folder), before);
    }
}

}  // namespace
