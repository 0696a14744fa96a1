#pragma once
// What the project package tests share: small files written and read back, a snapshot of a
// folder, a sample main file and the golden copies, a sidecar record as the writer makes it, and
// the document fixture that writes and reads whole packages.
#include "app/document/tests/support/ClipsProject.h"
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/ReadText.h"
#include "app/document/tests/support/RelinkAnswers.h"

#include "app/uikit/DialogFolders.h"

#include "app/document/ZQSProjectPackage.h"

#include "libs/corrections/ColorDatabaseRecord.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "app/document/ZQSController.h"
#include "engine/storyboard/testing/DamagedStoryboards.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/metadata/CodecPreferences.h"
#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QTableWidget>
#include "libs/common/FileUtil.h"
#include "libs/common/ValueJson.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace package_test {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::document;

using qb::test::TempDir;

inline void writeText(const fs::path& p, std::string_view text)
{
    std::ofstream(p, std::ios::binary) << text;
}

inline Data bytesOf(std::string_view s) { return Data(s.begin(), s.end()); }

// Every file under `root`, relative, with its size: a snapshot to show that nothing changed.
inline std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? readText(e.path()) : "<dir>";
    return files;
}

inline const char* const kGuid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

// A project with something in every key, as the controller fills it.
inline ProjectMainFile sampleProject()
{
    ProjectMainFile f;
    f.importBin = {Dictionary{{"Path", Array{"file:///media/card/DCIM/GOPR0001.MP4"}},
                              {"thumbnailpath", "GOPR0001.jpg"},
                              {"inpoint", 12},
                              {"outpoint", 340},
                              {"framerate", 29.97002997002997}},
                   Dictionary{{"Path", Array{"file:///media/card/DCIM/GOPR0002.MP4"}}, {"thumbnailpath", "GOPR0002.jpg"}}};
    f.conversionBin = {Dictionary{{"destinationpath", "file:///home/u/Movies/GOPR0001.mov"},
                                  {"status", 0},
                                  {"source", *f.importBin[0].dictionary()}}};
    f.editBin = {Dictionary{{"itemType", 1024}, {"GUID", kGuid}, {"playlistArray", Array{"QBClass", 1, Array{}}}},
                 Dictionary{{"itemType", 11}, {"playlistArray", Array{"Title", 2}}}};
    f.templateDescription = Dictionary{{"TemplateName", "Surf"}, {"SongTitle", "Waves"}};
    f.playlist = Array{"QBMediaPlayerPlayListStoryboard", 3, Array{1920, 1080, 30000, 1001}};
    f.activePage = 1;
    f.windowRect = {10, 20, 1280.5, 800};
    f.selectedSourceRows = {0, 1};
    f.selectedEditClip = 0;
    f.editFrameNumber = 57;
    f.showTemplateBrowser = false;
    f.templateReference = Dictionary{{"TemplateName", "Surf"}, {"TemplateURL", "file:///templates/Surf.zvt/"}};
    return f;
}

inline const fs::path kGolden = fs::path("baselines") / "project.zqs";

// A sidecar record as the writer makes it, from a metadata file of `content`.
inline Data sidecarOf(const std::string& name, const Data& content, std::uint16_t year = 2025)
{
    corrections::ColorDatabaseRecord r;
    r.name = name;
    r.date = {year, 6, 30, 14, 5, 9};
    r.data = content;
    Data out;
    EXPECT_TRUE(corrections::appendRecord(r, out));
    return out;
}


class PackageDocumentTest : public DocumentFixture {
protected:
    fs::path dir() const { return fs::path(root.path().toStdString()); }
    QUrl urlOf(const fs::path& p) const { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // A storyboard of the grid a project is usually on, empty.
    static std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard()
    {
        return std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
            QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1001, 30000, 48000, 1.0).release());
    }

    // A package whose main file is `text` (nothing when null), with extra entries.
    fs::path package(const char* name, const char* text, std::map<std::string, Data> entries = {})
    {
        const fs::path p = dir() / (std::string(name) + ".zqs");
        fs::create_directories(p);
        if (text) writeText(p / (std::string(name) + ".zqs"), text);
        for (const auto& [path, bytes] : entries) {
            fs::create_directories((p / path).parent_path());
            writeText(p / path, std::string(bytes.begin(), bytes.end()));
        }
        return p;
    }

    fs::path lutDb() const { return CodecPreferences().lutsPath() / "db"; }

    // The package Trip.zqs of a project made from the template Surf, with its thumbnail.
    fs::path templatedPackage()
    {
        const Data thumbnail = *encodeJpeg(runtime::RgbaImage{64, 36, Data(64 * 36 * 4, 90)});
        return package("Trip", "{\"fileversion\": 1, \"TemplateDescription\": {\"TemplateName\": \"Surf\"}}",
                       {{"Trip.jpg", thumbnail}});
    }

    // `document`, given an empty storyboard, saved as the new package Trip.zqs; its path.
    fs::path savedWithStoryboard(ZQSController& document)
    {
        const fs::path target = dir() / "Trip.zqs";
        document.setStoryboard(storyboard());
        QString error;
        EXPECT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs,
                                       &error))
            << error.toStdString();
        return target;
    }
};

inline const fs::path kControllerGolden = fs::path("baselines") / "storyboard-project.zqs";

}  // namespace package_test
