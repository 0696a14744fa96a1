// The project main file: written against a golden copy and read back, leniently read, refused when
// it is not ours; package entry names; the controller's save against its golden copy, template
// references and the edit template.
#include "app/document/tests/support/PackageTestSupport.h"

namespace {

using namespace package_test;

TEST(ProjectMainFile, WritesTheGoldenFileAndReadsItBack)
{
    std::string error;
    const auto json = mainFileJson(sampleProject(), PackageKind::project, error);
    ASSERT_TRUE(json) << error;
    EXPECT_EQ(*json, readText(kGolden));

    const auto read = parseMainFile(readText(kGolden), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, sampleProject());
}

TEST(ProjectMainFile, TemplateCarriesNoBinsAndNoReference)
{
    const Value v = mainFileValue(sampleProject(), PackageKind::editTemplate);
    for (const char* key : {"ImportBin", "ConversionBin", "EditBin", "TemplateReference"})
        EXPECT_EQ(v.find(key), nullptr) << key;
    for (const char* key : {"Playlist", "TemplateDescription", "activepage", "windowrect", "fileversion", "platform"})
        EXPECT_NE(v.find(key), nullptr) << key;
}

TEST(ProjectMainFile, DataOrDatesFailTheWrite)
{
    auto f = sampleProject();
    f.editBin[0].dictionary()->emplace("Modified", Date{1000});
    std::string error;
    EXPECT_FALSE(mainFileJson(f, PackageKind::project, error));
    EXPECT_NE(error.find("date"), std::string::npos) << error;
}

TEST(ProjectMainFile, LenientReadingAcceptsCommentsAndTrailingText)
{
    std::string error;
    const auto f = parseMainFile("// saved by hand\n{\"fileversion\": 1, /* page */ \"activepage\": 2}\ntrailing", error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->activePage, 2);
    // A line or paragraph separator ends a comment and parts members, as a new line does.
    const auto separated =
        parseMainFile("{\"fileversion\": 1,\xE2\x80\xA8\"activepage\": 3 // page\xE2\x80\xA9}", error);
    ASSERT_TRUE(separated) << error;
    EXPECT_EQ(separated->activePage, 3);
}

TEST(ProjectMainFile, RefusesWhatIsNotOurs)
{
    const struct {
        const char* name;
        std::string text;
        const char* why;  // part of the error
    } cases[] = {
        {"not JSON", "{\"fileversion\": 1,", "JSON"},
        {"not an object", "[1, 2]", "dictionary"},
        {"no version", "{\"activepage\": 0}", "version"},
        {"version 2", "{\"fileversion\": 2}", "version 2"},
        {"version as text", "{\"fileversion\": \"1\"}", "fileversion"},
        {"bin not a list", "{\"fileversion\": 1, \"ImportBin\": {}}", "ImportBin"},
        {"bin of numbers", "{\"fileversion\": 1, \"EditBin\": [1]}", "EditBin"},
        {"playlist object", "{\"fileversion\": 1, \"Playlist\": {}}", "Playlist"},
        {"page as text", "{\"fileversion\": 1, \"activepage\": \"1\"}", "activepage"},
        {"rect of text", "{\"fileversion\": 1, \"windowrect\": {\"origin.x\": \"a\"}}", "windowrect"},
        {"row fraction", "{\"fileversion\": 1, \"selectededitclip\": 1.5}", "selectededitclip"},
        {"reference list", "{\"fileversion\": 1, \"TemplateReference\": []}", "TemplateReference"},
        {"too deep", "{\"fileversion\": 1, \"Playlist\": " + std::string(3000, '[') + std::string(3000, ']') + "}",
         "JSON"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseMainFile(c.text, error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ProjectMainFile, TemplateDurationAndSize)
{
    EXPECT_EQ(templateDurationSeconds(300, 1001, 30000), 10u);
    EXPECT_EQ(templateDurationSeconds(300, 0, 30000), 10u);
    EXPECT_EQ(templateDurationSeconds(300, 1, 0), 10u);
    EXPECT_EQ(templateDurationSeconds(90, 1, 25), 3u);
    const struct {
        std::uint32_t w, h, ew, eh;
    } sizes[] = {{1280, 720, 1920, 1080}, {3840, 2160, 3840, 2160}, {1920, 1000, 1920, 1080}, {1440, 1080, 1920, 1080},
                 {1920, 1080, 1920, 1080}};
    for (auto s : sizes) {
        templateFrameSize(s.w, s.h);
        EXPECT_EQ(s.w, s.ew);
        EXPECT_EQ(s.h, s.eh);
    }
}

TEST(PackageNames, OnlyTheWritersForms)
{
    EXPECT_EQ(baseName("file:///media/My%20Card/GOPR0001.MP4"), "GOPR0001");
    EXPECT_EQ(baseName("/a/b/clip.2.mov"), "clip.2");
    EXPECT_EQ(lastComponent("file:///x/y/z.mov"), "z.mov");
    for (const char* good : {"GOPR0001.jpg", "clip-2.JPG", "été.jpg"}) EXPECT_TRUE(isEntryName(good, "jpg")) << good;
    for (const char* bad : {"../x.jpg", "a/b.jpg", ".jpg", "..jpg", "x.png", "x.jpg/", "\xff.jpg"})
        EXPECT_FALSE(isEntryName(bad, "jpg")) << bad;
    EXPECT_FALSE(isEntryName(std::string(300, 'a') + ".jpg", "jpg"));
    EXPECT_TRUE(isGuidText(kGuid));
    for (const char* bad : {"../../../../etc/passwd-aaaaaaaaaaaaaa", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F", "0A1B2C3D/4E5F-6071-8293-A4B5C6D7E8F9",
                            "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG"})
        EXPECT_FALSE(isGuidText(bad)) << bad;

    EntryNamer names;
    EXPECT_EQ(names.add("GOPR0001", "jpg"), "GOPR0001.jpg");
    EXPECT_EQ(names.add("GOPR0001", "jpg"), "GOPR0001-2.jpg");
    EXPECT_EQ(names.add("..", "jpg"), "item.jpg");
    const std::string longName = names.add(std::string(400, 'x'), "jpg");
    EXPECT_LE(longName.size(), 255u);
    EXPECT_TRUE(isEntryName(longName, "jpg"));
}

TEST_F(PackageDocumentTest, SavedProjectMatchesTheGoldenFileAndReadsBack)
{
    const fs::path target = dir() / "Trip.zqs";
    {
        ZQSController document;
        document.setStoryboard(storyboard());
        document.setDocumentModified(true);
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
        EXPECT_FALSE(document.isDocumentEdited());
        EXPECT_TRUE(document.isNamedFile());
        EXPECT_EQ(document.displayName(), "Trip");
        EXPECT_EQ(QSettings().value(ZQSController::kLastProjectKey).toString().toStdString(), target.string());
        EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), dir().string());
    }
    EXPECT_EQ(readText(target / "Trip.zqs"), readText(kControllerGolden));
    for (const char* f : kProjectFolders) EXPECT_TRUE(fs::is_directory(target / f)) << f;

    ZQSController reopened;
    ASSERT_TRUE(reopened.readFromURL(urlOf(target), ZQSController::kProjectType));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(reopened.isNamedFile());
    EXPECT_FALSE(reopened.isDocumentEdited());
    ASSERT_TRUE(reopened.storyboard());
    EXPECT_FALSE(reopened.undoStack()->canUndo());
    // Written again unchanged: nothing was lost or added on the way.
    QString error;
    ASSERT_TRUE(reopened.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::Save, &error)) << error.toStdString();
    EXPECT_EQ(readText(target / "Trip.zqs"), readText(kControllerGolden));
}

TEST_F(PackageDocumentTest, TemplateReferenceChecks)
{
    const fs::path templ = dir() / "Surf.zvt";
    const std::string main = "{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"" + std::string(kGuid) +
                             "\"}], \"TemplateReference\": {\"TemplateName\": \"Surf\", \"TemplateURL\": \"" +
                             urlOf(templ).toString().toStdString() + "\"}}";
    const std::map<std::string, Data> sidecar{{std::string(entry::kSidecarFiles) + "/" + kGuid + ".fdb",
                                               sidecarOf(std::string(kGuid) + ".colr", Data(20, 3))}};
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* alert;  // null: opens
    } cases[] = {
        {"not installed", [] {}, "Missing template"},
        {"no Media folder", [&] { fs::create_directories(templ); }, "Missing template media"},
        {"camera movie in Media", [&] {
             fs::create_directories(templ / "Media");
             writeText(templ / "Media" / "clip.mp4", "x");
         }, "Template not optimized"},
        {"camera movie only in a subfolder", [&] {
             fs::remove(templ / "Media" / "clip.mp4");
             fs::create_directories(templ / "Media" / "sub");
             writeText(templ / "Media" / "sub" / "clip.mp4", "x");
         }, nullptr},
    };
    for (const auto& c : cases) {
        alerts.clear();
        c.setUp();
        const fs::path p = package("Ref", main.c_str(), sidecar);
        ZQSController document;
        EXPECT_EQ(document.readFromURL(urlOf(p), ZQSController::kProjectType), c.alert == nullptr) << c.name;
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u) << c.name;
            EXPECT_EQ(alerts[0].rfind(c.alert, 0), 0u) << c.name << ": " << alerts[0];
            // Refused before anything of it was taken in.
            EXPECT_FALSE(fs::exists(lutDb())) << c.name;
            EXPECT_FALSE(document.isNamedFile()) << c.name;
        } else {
            // Only the edit bin's entry, which names no movie, is told as not shown.
            ASSERT_EQ(alerts.size(), 1u) << c.name;
            EXPECT_NE(alerts[0].find("not shown"), std::string::npos) << c.name << ": " << alerts[0];
            EXPECT_EQ(document.projectWindow().templates().templateReference().value("TemplateName").toString(), "Surf");
        }
    }
}

TEST_F(PackageDocumentTest, EditTemplateIsWrittenAtFullHdLockedWithItsDescription)
{
    // A project read with a template description gives the document its template information.
    const fs::path p = templatedPackage();
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    document.setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
        QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1280, 720, 1001, 30000, 48000, 1.0).release()));

    const fs::path target = dir() / "Surf.zvt";
    QString error;
    ASSERT_TRUE(document.writeToURL(urlOf(target), ZQSController::kTemplateType, &error)) << error.toStdString();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Media", "Surf.jpg", "Surf.zvt"}));

    const std::string probe = (dir() / "probe.txt").string();
    ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                           (target / "Surf.jpg").string() + "' > '" + probe + "'")
                              .c_str()),
              0);
    EXPECT_EQ(readText(probe), "mjpeg,64,36\n");

    std::string why;
    const auto main = valueFromPermissiveJson(readText(target / "Surf.zvt"), {}, &why);
    ASSERT_TRUE(main) << why;
    EXPECT_EQ(main->find("ImportBin"), nullptr);
    const Value* duration = main->find("TemplateDescription") ? main->find("TemplateDescription")->find("TemplateDuration") : nullptr;
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->toInt64(), 0);
    ASSERT_TRUE(main->find("Playlist") && main->find("Playlist")->array());
    const QBObjCMediaPlayerSerializationObject stored(*main->find("Playlist")->array());
    auto read = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, nullptr, nullptr);
    auto* templ = dynamic_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.get());
    ASSERT_TRUE(templ);
    unsigned width = 0, height = 0;
    templ->getFrameWidthAndHeight(&width, &height);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    EXPECT_TRUE(templ->isTemplateLocked());
    // The project's own storyboard stays unlocked at its size.
    EXPECT_FALSE(document.storyboard()->isTemplateLocked());
    document.storyboard()->getFrameWidthAndHeight(&width, &height);
    EXPECT_EQ(width, 1280u);
}

}  // namespace
