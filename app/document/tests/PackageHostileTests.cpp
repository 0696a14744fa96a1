// Hostile packages: sidecar records, main files and storyboards that cannot be read or stored are
// told, write nothing outside the package and keep the open project whole.
#include "app/document/tests/support/PackageTestSupport.h"

namespace {

using namespace package_test;

TEST(Sidecar, RefusesHostileRecords)
{
    const std::string good = std::string(kGuid) + ".colr";
    const Data content(64, 7);
    Data pastEnd = sidecarOf(good, content);
    pastEnd.resize(pastEnd.size() - 1);
    Data lengthHuge = sidecarOf(good, content);
    lengthHuge[44] = lengthHuge[45] = lengthHuge[46] = lengthHuge[47] = 0xff;
    Data noNul = sidecarOf(good, content);
    const Data headerOnly(noNul.begin(), noNul.begin() + 60);
    std::fill(noNul.begin(), noNul.begin() + 42, 'a');
    const struct {
        const char* name;
        Data bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", headerOnly},
        {"length past the entry", pastEnd},
        {"length past 4 GB", lengthHuge},
        {"name without NUL", noNul},
        {"name with a slash", sidecarOf("../../../../../../../../../../..x.colr", content)},
        {"short stem", sidecarOf(std::string(35, 'a') + ".colr", content)},
        {"other extension", sidecarOf(std::string(36, 'a') + ".cube", content)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readSidecar(c.bytes, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Bytes after the record are not the clip's: the record alone is taken.
    Data trailing = sidecarOf(good, content);
    trailing.push_back(1);
    std::string error;
    const auto r = readSidecar(trailing, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->data, content);
}

TEST_F(PackageDocumentTest, StoryboardThatCannotBeStoredFailsTheSaveAndKeepsTheOldPackage)
{
    ZQSController document;
    const fs::path target = savedWithStoryboard(document);
    ASSERT_FALSE(HasFailure());
    QString error;
    const auto before = tree(dir());

    document.setStoryboard(std::make_shared<QBObjCMediaPlayerPlayListStoryboard>());
    document.setDocumentModified(true);
    EXPECT_FALSE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(document.isDocumentEdited());
    // Neither the package nor anything beside it changed.
    EXPECT_EQ(tree(dir()), before);
}

TEST_F(PackageDocumentTest, HostilePackagesAlertAndWriteNothingOutside)
{
    const std::string guid = kGuid;
    const std::string clipName = guid + ".colr";
    Data badName = sidecarOf(clipName, Data(20, 5));
    // A 36-character stem that climbs out of the folder.
    const std::string climbing = "../../../../../../../../../../../../x";
    std::copy(climbing.begin(), climbing.end(), badName.begin());
    Data pastEnd = sidecarOf(clipName, Data(20, 5));
    pastEnd.resize(pastEnd.size() - 3);
    auto editBin = [](const std::string& g) {
        return "{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"" + g +
               "\", \"playlistArray\": [\"nothing\"]}], \"ImportBin\": [{\"Path\": [\"file:///nowhere/a.mp4\"], "
               "\"thumbnailpath\": \"../../../../outside.jpg\", \"referencemoviepath\": [\"file:///../../x.mov\"]}]}";
    };
    const std::string sidecarPath = std::string(entry::kSidecarFiles) + "/" + guid + ".fdb";
    const std::string slashGuid = "0A1B2C3D/4E5F-6071-8293-A4B5C6D7E8F9";
    const struct {
        const char* name;
        std::string mainFile;  // "-" for none
        std::map<std::string, Data> entries;
        bool opens;             // as an empty untitled project, or refused
        const char* alert;      // part of the alert
    } cases[] = {
        {"no main file", "-", {}, true, "Invalid project file"},
        {"empty main file", "", {}, true, "Invalid project file"},
        {"bad JSON", "{\"fileversion\": 1, \"ImportBin\": [", {}, false, "JSON"},
        {"file version 2", "{\"fileversion\": 2}", {}, false, "version 2"},
        {"wrong types", "{\"fileversion\": 1, \"EditBin\": \"x\"}", {}, false, "EditBin"},
        {"names with slashes", editBin(slashGuid), {{sidecarPath, sidecarOf(clipName, Data(20, 5))}}, true, nullptr},
        {"sidecar name climbing out", editBin(guid), {{sidecarPath, badName}}, true, nullptr},
        {"short sidecar", editBin(guid), {{sidecarPath, Data(60, 0)}}, true, nullptr},
        {"sidecar length past the entry", editBin(guid), {{sidecarPath, pastEnd}}, true, nullptr},
    };
    for (const auto& c : cases) {
        alerts.clear();
        const fs::path p = package("Hostile", c.mainFile == "-" ? nullptr : c.mainFile.c_str(), c.entries);
        const auto before = tree(dir());
        {
            ZQSController document;
            EXPECT_EQ(document.readFromURL(urlOf(p), ZQSController::kProjectType), c.opens) << c.name;
            if (c.alert) {
                ASSERT_EQ(alerts.size(), 1u) << c.name;
                EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << c.name << ": " << alerts[0];
                // Refused or empty: never bound to the file, so no save can replace it.
                EXPECT_FALSE(document.isNamedFile()) << c.name;
            } else {
                // The edit bin's clip, its movie nowhere, is told as not shown; nothing else.
                ASSERT_LE(alerts.size(), 1u) << c.name;
                if (!alerts.empty()) EXPECT_NE(alerts[0].find("not shown"), std::string::npos) << c.name << ": " << alerts[0];
            }
            EXPECT_FALSE(document.isDocumentEdited()) << c.name;
            EXPECT_TRUE(document.bins().editBinItems().empty()) << c.name;
        }
        EXPECT_EQ(tree(dir()), before) << c.name;
        fs::remove_all(p);
    }
}

// A storyboard the engine will not read: the person is told what in it is wrong, the project
// opens without it, unchanged, and saving writes the stored storyboard back as it was.
TEST_F(PackageDocumentTest, StoryboardTheEngineRefusesIsToldAndKeptBySaves)
{
    for (const auto& c : storyboard_test::storyboardDamages()) {
        alerts.clear();
        const auto node = storyboard_test::soundStoryboardNode();
        ASSERT_TRUE(node && c.damage(node.get())) << c.name;
        ProjectMainFile written;
        written.playlist = SerializationObjectToNSArray(node.get());
        ASSERT_TRUE(written.playlist) << c.name;
        std::string error;
        const auto json = mainFileJson(std::move(written), PackageKind::project, error);
        ASSERT_TRUE(json) << error;
        const auto stored = parseMainFile(*json, error);
        ASSERT_TRUE(stored && stored->playlist) << c.name << ": " << error;
        const fs::path p = package("Damaged", json->c_str());
        ZQSController document;
        ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType)) << c.name;
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_NE(alerts[0].find("The storyboard of the project \"Damaged.zqs\" cannot be read"), std::string::npos)
            << c.name << ": " << alerts[0];
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << c.name << ": " << alerts[0];
        EXPECT_FALSE(document.storyboard()) << c.name;
        EXPECT_FALSE(document.isDocumentEdited()) << c.name;
        QString saveError;
        ASSERT_TRUE(document.saveToURL(urlOf(p), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &saveError)) << saveError.toStdString();
        const auto saved = parseMainFile(readText(p / "Damaged.zqs"), error);
        ASSERT_TRUE(saved && saved->playlist) << c.name << ": no storyboard saved";
        EXPECT_TRUE(*saved->playlist == *stored->playlist) << c.name;

        // A storyboard the person makes takes its place.
        document.setStoryboard(storyboard());
        ASSERT_TRUE(document.saveToURL(urlOf(p), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &saveError));
        const auto replaced = parseMainFile(readText(p / "Damaged.zqs"), error);
        ASSERT_TRUE(replaced && replaced->playlist) << c.name;
        EXPECT_FALSE(*replaced->playlist == *stored->playlist) << c.name;
        fs::remove_all(p);
    }
}

// Reverted to a file whose storyboard has gone bad, the document shows what the file holds:
// no storyboard, the stored one kept for the next save.
TEST_F(PackageDocumentTest, RevertToAStoryboardTheEngineRefusesLetsTheShownOneGo)
{
    ZQSController document;
    const fs::path target = savedWithStoryboard(document);
    ASSERT_FALSE(HasFailure());
    QString error;
    std::string text = readText(target / "Trip.zqs");
    const std::string rate = "30000";
    ASSERT_NE(text.find(rate), std::string::npos);
    text.replace(text.find(rate), rate.size(), "0");
    writeText(target / "Trip.zqs", text);
    std::string why;
    const auto stored = parseMainFile(text, why);
    ASSERT_TRUE(stored && stored->playlist) << why;

    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("its frame rate is 0"), std::string::npos) << alerts[0];
    EXPECT_FALSE(document.storyboard());
    EXPECT_FALSE(document.undoStack()->canUndo());
    ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error));
    const auto saved = parseMainFile(readText(target / "Trip.zqs"), why);
    ASSERT_TRUE(saved && saved->playlist);
    EXPECT_TRUE(*saved->playlist == *stored->playlist);
}

TEST_F(PackageDocumentTest, RevertOfAPackageGoneBadKeepsTheOpenProject)
{
    ZQSController document;
    const fs::path target = savedWithStoryboard(document);
    ASSERT_FALSE(HasFailure());
    QString error;
    const auto shown = document.storyboard();

    writeText(target / "Trip.zqs", "{\"fileversion\": 2}");
    EXPECT_FALSE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(document.storyboard(), shown);

    writeText(target / "Trip.zqs", readText(kControllerGolden));
    alerts.clear();
    EXPECT_TRUE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    EXPECT_TRUE(alerts.empty());
    EXPECT_NE(document.storyboard(), shown);
}

}  // namespace
