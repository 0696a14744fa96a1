// The project package: main file against a golden copy, hostile main files and names, sidecars
// and their dates, thumbnails judged by ffprobe, the whole-package write and revert's aside files.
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

namespace {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::document;

using qb::test::TempDir;

// Replaces the whole file, in binary mode so that no byte is translated. The stream makes no
// missing folders and a failed write goes unreported, so callers create the parent folder first.
void writeText(const fs::path& p, std::string_view text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Takes just the characters, without a closing NUL, so the size of the data is the length of the
// text.
Data bytesOf(std::string_view s) { return Data(s.begin(), s.end()); }

// Every file under `root`, relative, with its size: a snapshot to show that nothing changed.
std::map<std::string, std::string> tree(const fs::path& root)
{
    // Maps each path to the file's whole content, and whatever is not a regular file to "<dir>".
    // Comparing two of these maps finds changed bytes as well as added, lost or renamed entries,
    // though not a changed date.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? readText(e.path()) : "<dir>";
    return files;
}

// Has the 36 characters that the sidecar checks demand of a file's stem. Tests use it as the
// clip's identifier, as the stem of the .fdb entry and as the stem of the .colr file.
const char* const kGuid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

// A project with something in every key, as the controller fills it.
ProjectMainFile sampleProject()
{
    ProjectMainFile f;
    // The first entry has in and out points and a frame rate, the second has none of them, so the
    // golden file covers the optional keys both present and absent.
    f.importBin = {Dictionary{{"Path", Array{"file:///media/card/DCIM/GOPR0001.MP4"}},
                              {"thumbnailpath", "GOPR0001.jpg"},
                              {"inpoint", 12},
                              {"outpoint", 340},
                              {"framerate", 29.97002997002997}},
                   Dictionary{{"Path", Array{"file:///media/card/DCIM/GOPR0002.MP4"}}, {"thumbnailpath", "GOPR0002.jpg"}}};
    // Copies the first import entry into "source", so the import bin has to be filled before this
    // line.
    f.conversionBin = {Dictionary{{"destinationpath", "file:///home/u/Movies/GOPR0001.mov"},
                                  {"status", 0},
                                  {"source", *f.importBin[0].dictionary()}}};
    // The second entry has no GUID and another itemType, so the round trip covers a clip that has
    // no sidecar.
    f.editBin = {Dictionary{{"itemType", 1024}, {"GUID", kGuid}, {"playlistArray", Array{"QBClass", 1, Array{}}}},
                 Dictionary{{"itemType", 11}, {"playlistArray", Array{"Title", 2}}}};
    f.templateDescription = Dictionary{{"TemplateName", "Surf"}, {"SongTitle", "Waves"}};
    f.playlist = Array{"QBMediaPlayerPlayListStoryboard", 3, Array{1920, 1080, 30000, 1001}};
    f.activePage = 1;
    // One side has a fraction, 1280.5, so a rectangle written in whole numbers would not read back
    // equal.
    f.windowRect = {10, 20, 1280.5, 800};
    f.selectedSourceRows = {0, 1};
    // Zero means that the first row is chosen. The field is optional, so this must not be confused
    // with nothing being chosen.
    f.selectedEditClip = 0;
    f.editFrameNumber = 57;
    f.showTemplateBrowser = false;
    f.templateReference = Dictionary{{"TemplateName", "Surf"}, {"TemplateURL", "file:///templates/Surf.zvt/"}};
    return f;
}

const fs::path kGolden = fs::path("baselines") / "project.zqs";

// The two directions are checked apart, each against the golden file. If the test read back its
// own output, a mistake made alike by writer and reader would go unseen.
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
    // Passes a project that has every key filled, so the keys missing from the result are left out
    // because of the template kind and not for want of data.
    const Value v = mainFileValue(sampleProject(), PackageKind::editTemplate);
    for (const char* key : {"ImportBin", "ConversionBin", "EditBin", "TemplateReference"})
        EXPECT_EQ(v.find(key), nullptr) << key;
    for (const char* key : {"Playlist", "TemplateDescription", "activepage", "windowrect", "fileversion", "platform"})
        EXPECT_NE(v.find(key), nullptr) << key;
}

TEST(ProjectMainFile, DataOrDatesFailTheWrite)
{
    auto f = sampleProject();
    // JSON has no type for a date. The write has to fail and say so, because dropping the value or
    // turning it into text would change the project unnoticed.
    f.editBin[0].dictionary()->emplace("Modified", Date{1000});
    std::string error;
    EXPECT_FALSE(mainFileJson(f, PackageKind::project, error));
    EXPECT_NE(error.find("date"), std::string::npos) << error;
}

TEST(ProjectMainFile, LenientReadingAcceptsCommentsAndTrailingText)
{
    std::string error;
    // The text after the closing brace is ignored, and both kinds of comment are skipped wherever
    // they stand.
    const auto f = parseMainFile("// saved by hand\n{\"fileversion\": 1, /* page */ \"activepage\": 2}\ntrailing", error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->activePage, 2);
    // A line or paragraph separator ends a comment and parts members, as a new line does.
    const auto separated =
        parseMainFile("{\"fileversion\": 1,\xE2\x80\xA8\"activepage\": 3 // page\xE2\x80\xA9}", error);
    // U+2029 stands between the "// page" comment and the closing brace. Were it taken as part of
    // the comment, the brace would be swallowed with it and the parse would fail.
    ASSERT_TRUE(separated) << error;
    EXPECT_EQ(separated->activePage, 3);
}

TEST(ProjectMainFile, RefusesWhatIsNotOurs)
{
    // Each row breaks one rule in an otherwise small main file. A value of the wrong type has to
    // be refused with its key named, not replaced by a default, since the next save would then
    // write the default over the person's data. The last row nests 3000 lists, which has to end as
    // a JSON error and not exhaust the stack.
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
    // The checks are EXPECT, so a failing row is reported by name and the rows after it still run.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseMainFile(c.text, error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ProjectMainFile, TemplateDurationAndSize)
{
    // The result is frames times frame duration over time scale, cut to whole seconds: 300 * 1001
    // / 30000 = 10.01 gives 10.
    EXPECT_EQ(templateDurationSeconds(300, 1001, 30000), 10u);
    // With a zero in either part of the rate the result is that of 30 frames a second, 300 / 30 =
    // 10, and nothing is divided by zero.
    EXPECT_EQ(templateDurationSeconds(300, 0, 30000), 10u);
    EXPECT_EQ(templateDurationSeconds(300, 1, 0), 10u);
    // 90 / 25 = 3.6 gives 3, so the seconds are cut and not rounded.
    EXPECT_EQ(templateDurationSeconds(90, 1, 25), 3u);
    const struct {
        std::uint32_t w, h, ew, eh;
    } sizes[] = {{1280, 720, 1920, 1080}, {3840, 2160, 3840, 2160}, {1920, 1000, 1920, 1080}, {1440, 1080, 1920, 1080},
                 {1920, 1080, 1920, 1080}};
    // templateFrameSize changes its two arguments in place, which is why s is a copy of the row.
    // Each side is raised on its own: 1920x1000 gains height only, 1440x1080 gains width only, and
    // 3840x2160 is left as it is.
    for (auto s : sizes) {
        templateFrameSize(s.w, s.h);
        EXPECT_EQ(s.w, s.ew);
        EXPECT_EQ(s.h, s.eh);
    }
}

TEST(PackageNames, OnlyTheWritersForms)
{
    EXPECT_EQ(baseName("file:///media/My%20Card/GOPR0001.MP4"), "GOPR0001");
    // Only the last extension is dropped, so clip.2.mov keeps its inner dot and gives clip.2.
    EXPECT_EQ(baseName("/a/b/clip.2.mov"), "clip.2");
    EXPECT_EQ(lastComponent("file:///x/y/z.mov"), "z.mov");
    // The extension is matched without regard to case, and a stem may hold letters outside ASCII
    // as long as it is valid UTF-8.
    for (const char* good : {"GOPR0001.jpg", "clip-2.JPG", "été.jpg"}) EXPECT_TRUE(isEntryName(good, "jpg")) << good;
    // These names would leave the folder, have no real stem, carry another extension or, with the
    // byte ff, are not valid UTF-8. Entry names come out of a main file that anybody may have
    // edited, so they are checked before a path is made from them.
    for (const char* bad : {"../x.jpg", "a/b.jpg", ".jpg", "..jpg", "x.png", "x.jpg/", "\xff.jpg"})
        EXPECT_FALSE(isEntryName(bad, "jpg")) << bad;
    // 300 letters and ".jpg" make 304 bytes, past the 255 that a file name may have.
    EXPECT_FALSE(isEntryName(std::string(300, 'a') + ".jpg", "jpg"));
    EXPECT_TRUE(isGuidText(kGuid));
    // Among these are a last group one digit short, a slash where the first hyphen belongs and a G
    // among the hexadecimal digits. The length alone is therefore not enough, nor is the set of
    // characters.
    for (const char* bad : {"../../../../etc/passwd-aaaaaaaaaaaaaa", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F", "0A1B2C3D/4E5F-6071-8293-A4B5C6D7E8F9",
                            "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG"})
        EXPECT_FALSE(isGuidText(bad)) << bad;

    // One namer remembers the names it has handed out, so the order of the calls matters: the
    // second GOPR0001 becomes GOPR0001-2. A stem that cannot be a file name turns into "item", and
    // a stem that is too long is cut so that name and extension fit in 255 bytes. Whatever it
    // returns has to pass isEntryName, or a reader would refuse what the writer made.
    EntryNamer names;
    EXPECT_EQ(names.add("GOPR0001", "jpg"), "GOPR0001.jpg");
    EXPECT_EQ(names.add("GOPR0001", "jpg"), "GOPR0001-2.jpg");
    EXPECT_EQ(names.add("..", "jpg"), "item.jpg");
    const std::string longName = names.add(std::string(400, 'x'), "jpg");
    EXPECT_LE(longName.size(), 255u);
    EXPECT_TRUE(isEntryName(longName, "jpg"));
}

// A sidecar record as the writer makes it, from a metadata file of `content`.
Data sidecarOf(const std::string& name, const Data& content, std::uint16_t year = 2025)
{
    corrections::ColorDatabaseRecord r;
    r.name = name;
    // Year, month, day, hour, minute and second, as a wall-clock time. The tests that look at
    // restored files expect these same numbers, so both places change together.
    r.date = {year, 6, 30, 14, 5, 9};
    r.data = content;
    Data out;
    // appendRecord adds to the end of its buffer. This one is still empty, so the result is a
    // single record that starts at byte 0, which the tests that overwrite header bytes rely on.
    EXPECT_TRUE(corrections::appendRecord(r, out));
    return out;
}

TEST(Sidecar, RestoresBytesAndDate)
{
    TempDir dir;
    const std::string name = std::string(kGuid) + ".colr";
    const Data content = bytesOf("look data that is longer than twelve bytes");
    std::string error;
    const auto record = readSidecar(sidecarOf(name, content), error);
    ASSERT_TRUE(record) << error;
    EXPECT_TRUE(sidecarBelongsTo(*record, kGuid));
    // The folder passed is the one above "db", and neither of them exists yet. With no older or
    // newer file present the outcome has to be written, and the empty function is not needed.
    ASSERT_EQ(restoreSidecar(*record, dir.path / "luts", {}, error), SidecarRestore::written) << error;
    const fs::path file = dir.path / "luts" / "db" / name;
    EXPECT_EQ(readText(file), std::string(content.begin(), content.end()));
    // Looks at the modification time on disk, because the date of a restored file is what later
    // decides whether it is newer than a sidecar.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::tm local{};
    ::localtime_r(&st.st_mtim.tv_sec, &local);
    // The struct counts years from 1900 and months from 0, hence the additions: 125 stands for
    // 2025 and 5 for June.
    EXPECT_EQ(local.tm_year + 1900, 2025);
    EXPECT_EQ(local.tm_mon + 1, 6);
    EXPECT_EQ(local.tm_mday, 30);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 9);
}

// A sidecar restores only its own clip's file, and never over a newer one unless the user says so.
TEST(Sidecar, RestoresOnlyItsOwnClipAndAsksBeforeReplacingANewerFile)
{
    TempDir dir;
    const std::string other = "0A1B2C3D-0000-4000-8000-00000000000B";
    std::string error;
    // readSidecar judges the form of a record only, so it accepts one that belongs to another
    // clip. The two sidecarBelongsTo checks show that the stem of the name inside decides the
    // owner.
    const auto foreign = readSidecar(sidecarOf(other + ".colr", bytesOf("another clip's metadata file")), error);
    ASSERT_TRUE(foreign) << error;
    EXPECT_FALSE(sidecarBelongsTo(*foreign, kGuid));
    EXPECT_TRUE(sidecarBelongsTo(*foreign, other));

    const fs::path file = dir.path / "luts" / "db" / (std::string(kGuid) + ".colr");
    // The folder has to exist before writeText, which would otherwise write nothing and leave the
    // restore without a newer file to meet.
    fs::create_directories(file.parent_path());
    const std::string newer = "the user's newer metadata";
    writeText(file, newer);  // dated now, after the record's 2025
    const auto own = readSidecar(sidecarOf(std::string(kGuid) + ".colr", bytesOf("older metadata of the clip")), error);
    ASSERT_TRUE(own) << error;
    int asked = 0;
    // Without a function to ask, the newer file wins. A caller that has no way of asking therefore
    // cannot lose the user's work.
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", {}, error), SidecarRestore::keptNewer);
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", [&](const std::string&) { return ++asked, false; }, error),
              SidecarRestore::keptNewer);
    EXPECT_EQ(readText(file), newer);
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", [&](const std::string&) { return ++asked, true; }, error),
              SidecarRestore::written);
    // The declined and the accepted question make two. The restore without a function added none,
    // and none of the restores asked twice.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(readText(file), "older metadata of the clip");
}

TEST(Sidecar, RefusesHostileRecords)
{
    const std::string good = std::string(kGuid) + ".colr";
    const Data content(64, 7);
    Data pastEnd = sidecarOf(good, content);
    // One byte less than the record announces: 63 of its 64 bytes of data are there. Reading has
    // to stop at the end of the entry.
    pastEnd.resize(pastEnd.size() - 1);
    Data lengthHuge = sidecarOf(good, content);
    // All four bytes at ff make the length 4294967295. Added to the size of the header in 32 bits
    // it would wrap round to a small number and seem to fit.
    lengthHuge[44] = lengthHuge[45] = lengthHuge[46] = lengthHuge[47] = 0xff;
    Data noNul = sidecarOf(good, content);
    // Copied before the next line spoils the name, so this case keeps a good header and is refused
    // only because its data is absent.
    const Data headerOnly(noNul.begin(), noNul.begin() + 60);
    // A proper name is 36 characters and ".colr", 41 in all, and the NUL makes 42. Filling all 42
    // bytes with letters leaves no end to the name, and a reader looking for one would run on into
    // the fields behind it.
    std::fill(noNul.begin(), noNul.begin() + 42, 'a');
    // The last two rows each break one half of the rule for names: 35 characters with the right
    // extension, then 36 characters with a wrong one.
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
    // A refusal without a message counts as a failure too, since the text is all that a caller has
    // to report.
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
    // Compares the data with the 64 bytes written, so the byte added behind the record has not
    // become part of the clip's file.
    EXPECT_EQ(r->data, content);
}

TEST(Thumbnails, JpegIsWholeForFfprobe)
{
    TempDir dir;
    runtime::RgbaImage image{320, 180, {}};
    image.pixels.resize(320 * 180 * 4);
    // Gives neighbouring bytes different values. The cast wraps at 256, so i = 300 gives 700 and
    // is stored as 188.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t(i * 7 / 3);
    const auto jpeg = encodeJpeg(image);
    ASSERT_TRUE(jpeg);
    const fs::path file = dir.path / "thumb.jpg";
    writeText(file, std::string(jpeg->begin(), jpeg->end()));
    const std::string out = (dir.path / "probe.txt").string();
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                            file.string() + "' > '" + out + "'";
    // This is an ASSERT because the next line reads the file that the command writes. It fails as
    // well on a machine where ffprobe cannot be run.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readText(out), "mjpeg,320,180\n");
    // And decodes every frame without error.
    const std::string decode = "ffmpeg -v error -xerror -i '" + file.string() + "' -f null - 2>&1";
    // Sends the decoded picture nowhere and looks only at the exit status, which -xerror makes
    // fail when decoding meets an error. The probe before it need not have read the picture data.
    EXPECT_EQ(std::system(decode.c_str()), 0);

    const auto back = decodeJpeg(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 320u);
    EXPECT_EQ(back->height, 180u);
    // Bytes that are not a JPEG give an empty result, and so does encoding an image without
    // pixels. Neither is allowed to produce a picture of no size.
    EXPECT_FALSE(decodeJpeg(bytesOf("not a jpeg")));
    EXPECT_FALSE(encodeJpeg(runtime::RgbaImage{}));
}

TEST(PackageWrite, WritesTheLayoutAndReadsItBack)
{
    TempDir dir;
    const fs::path target = dir.path / "Trip.zqs";
    PackageContents p(PackageKind::project);
    p.main = sampleProject();
    const Data jpeg = *encodeJpeg(runtime::RgbaImage{8, 8, Data(8 * 8 * 4, 200)});
    EXPECT_EQ(p.add(entry::kImportThumbnails, "GOPR0001", "jpg", jpeg), "GOPR0001.jpg");
    // The same stem is added twice to one folder. The caller has to store the name that add
    // returns, because only the returned name leads to its own bytes.
    EXPECT_EQ(p.add(entry::kImportThumbnails, "GOPR0001", "jpg", jpeg), "GOPR0001-2.jpg");
    const Data sidecar = sidecarOf(std::string(kGuid) + ".colr", Data(20, 1));
    p.add(entry::kSidecarFiles, kGuid, "fdb", sidecar);
    std::string error;
    // The contents are moved into the write and are not used again afterwards. What the checks
    // below need, the picture and the sidecar, was kept in variables of its own.
    ASSERT_TRUE(std::move(p).write(target, error)) << error;

    // Entries were added to two folders only, yet each folder in the list has to exist, empty or
    // not.
    for (const char* f : kProjectFolders) EXPECT_TRUE(fs::is_directory(target / f)) << f;
    EXPECT_EQ(readText(target / "Trip.zqs"), readText(kGolden));

    ProjectPackageReader reader(target);
    ASSERT_EQ(reader.mainFileState(), ProjectPackageReader::MainFile::found);
    EXPECT_EQ(reader.mainFileName(), "Trip.zqs");
    EXPECT_EQ(reader.read(entry::kImportThumbnails, "GOPR0001-2.jpg", kThumbnailMaxBytes), jpeg);
    EXPECT_EQ(reader.read(entry::kSidecarFiles, std::string(kGuid) + ".fdb", kSidecarMaxBytes), sidecar);
    // The sidecar is larger than the 10 bytes allowed. An entry over the limit is refused whole,
    // not cut, as half a record would be useless.
    EXPECT_FALSE(reader.read(entry::kSidecarFiles, std::string(kGuid) + ".fdb", 10));
    // From the thumbnails folder this name would lead to the main file, which does exist. It is
    // refused because of its form and not for lack of a file.
    EXPECT_FALSE(reader.read(entry::kImportThumbnails, "../Trip.zqs", kThumbnailMaxBytes));
}

TEST(PackageWrite, TemplateLayout)
{
    TempDir dir;
    const fs::path target = dir.path / "Surf.zvt";
    PackageContents p(PackageKind::editTemplate);
    p.main = sampleProject();
    // An empty folder name puts the entry at the top of the package, beside the main file.
    p.add("", "Surf", "jpg", *encodeJpeg(runtime::RgbaImage{8, 8, Data(8 * 8 * 4, 9)}));
    std::string error;
    ASSERT_TRUE(std::move(p).write(target, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.insert(e.path().filename().string());
    // The set is compared whole, so a project folder that slipped into a template would show up.
    // The sample project has its bins filled, and even so nothing of them may add an entry.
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
    // The snapshot is taken of the folder around the package, so a half-written package left
    // beside the old one would be found as well.
    const auto before = tree(dir.path);

    PackageContents bad(PackageKind::project);
    bad.main = sampleProject();
    // Raw bytes have no form in JSON, so the main file cannot be made. The failure must come
    // before the old package is touched.
    bad.main.importBin[0].dictionary()->emplace("blob", Data{1, 2, 3});
    bad.add(entry::kImportThumbnails, "x", "jpg", Data{1});
    EXPECT_FALSE(std::move(bad).write(target, error));
    EXPECT_FALSE(error.empty());
    // After the failed write the earlier package is there byte for byte, and nothing stands beside
    // it.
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
    // A main file of no length is told apart from a missing one. Both states are separate from
    // unreadable, so that a caller can treat them differently.
    writeText(empty / "Empty.zqs", "");
    EXPECT_EQ(ProjectPackageReader(empty).mainFileState(), ProjectPackageReader::MainFile::empty);

    // A main file that is a link to elsewhere is not read.
    const fs::path linked = dir.path / "Linked.zqs";
    fs::create_directory(linked);
    writeText(dir.path / "outside.json", "{\"fileversion\": 1}");
    // The target of the link is a valid main file, so the refusal is due to the link and not to
    // what stands behind it.
    fs::create_symlink(dir.path / "outside.json", linked / "Linked.zqs");
    EXPECT_EQ(ProjectPackageReader(linked).mainFileState(), ProjectPackageReader::MainFile::unreadable);

    // A renamed package keeps its main file under the old name: the first by name is taken.
    const fs::path renamed = dir.path / "Renamed.zqs";
    fs::create_directory(renamed);
    // The old name is spelt with a capital extension, so the search for a main file has to ignore
    // case. The name is reported as it stands on disk.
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
        // The order is move aside, let the read write what it will, then finish. The inner block
        // makes sure that the object is destroyed before the folder is looked at.
        MetadataFilesAside aside;
        ASSERT_TRUE(aside.moveAside(restored));
        ASSERT_TRUE(aside.moveAside(lost));
        // A file that does not exist has nothing to lose, so moving it aside counts as success.
        // The check further down shows that none is made up in its place at the end.
        ASSERT_TRUE(aside.moveAside(dir.path / "absent.colr"));
        EXPECT_FALSE(fs::exists(restored));
        writeText(restored, "new a");  // the package's sidecar brought it back
        writeText(lost, "defaults");   // the clip wrote a fresh file of its own
        // After a successful read the listed files keep their new content. The others get their
        // old content back, over anything written in the meantime, which is why b.colr ends as
        // "old b" and not as "defaults". The path is given in normal form so that it can be
        // matched by comparison.
        aside.finish(true, {restored.lexically_normal()});
    }
    EXPECT_EQ(readText(restored), "new a");
    EXPECT_EQ(readText(lost), "old b");
    EXPECT_FALSE(fs::exists(dir.path / "absent.colr"));
    // Two files, a.colr and b.colr, and no aside copy of either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

    // A failed read puts every file back as it was.
    {
        MetadataFilesAside aside;
        ASSERT_TRUE(aside.moveAside(restored));
        writeText(restored, "half-read");
        // With false no list is needed: whatever was moved comes back, and the half-read text is
        // replaced.
        aside.finish(false);
    }
    EXPECT_EQ(readText(restored), "new a");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

}  // namespace

// ---- The document's operations

namespace {

// Gives the tests of the open document a folder of their own and the means to build packages by
// hand, so that a package can hold things the writer would never produce. Tests of clips use the
// main thread executor, pump() and the alerts collected by the base fixture.
class PackageDocumentTest : public DocumentFixture {
protected:
    fs::path dir() const { return fs::path(root.path().toStdString()); }
    QUrl urlOf(const fs::path& p) const { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    // A storyboard of the grid a project is usually on, empty.
    static std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard()
    {
        // The factory hands over a unique pointer, and release() passes its object on to the
        // shared pointer that the document takes.
        return std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
            QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1001, 30000, 48000, 1.0).release());
    }

    // A package whose main file is `text` (nothing when null), with extra entries.
    fs::path package(const char* name, const char* text, std::map<std::string, Data> entries = {})
    {
        // Folder and main file share the name, as in a saved package. A folder that is already
        // there is filled further and not emptied, so a test that uses a name again has to remove
        // the old package first.
        const fs::path p = dir() / (std::string(name) + ".zqs");
        fs::create_directories(p);
        // Null and an empty string are two cases: null leaves the main file out, "" writes one of
        // no length.
        if (text) writeText(p / (std::string(name) + ".zqs"), text);
        for (const auto& [path, bytes] : entries) {
            fs::create_directories((p / path).parent_path());
            writeText(p / path, std::string(bytes.begin(), bytes.end()));
        }
        return p;
    }

    // Asks the preferences each time it is called, so the answer follows the settings in force at
    // that moment.
    fs::path lutDb() const { return CodecPreferences().lutsPath() / "db"; }
};

const fs::path kControllerGolden = fs::path("baselines") / "storyboard-project.zqs";

TEST_F(PackageDocumentTest, SavedProjectMatchesTheGoldenFileAndReadsBack)
{
    const fs::path target = dir() / "Trip.zqs";
    {
        // The inner block closes the first document before the package is opened again, so
        // everything the second one knows comes from disk.
        ZQSController document;
        document.setStoryboard(storyboard());
        // Marked as changed beforehand, so that the check after the save shows the mark being
        // taken away and not merely never set.
        document.setDocumentModified(true);
        QString error;
        // After operation 1 the document belongs to the new place: the checks below find the name,
        // the last project and the folder for the panels all following the target.
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error)) << error.toStdString();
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
    // Reading fills the document through the same paths as editing does. None of it may be left as
    // a step that the user could undo, for that would take the project apart.
    EXPECT_FALSE(reopened.undoStack()->canUndo());
    // Written again unchanged: nothing was lost or added on the way.
    QString error;
    // Operation 0 saves over the package that was read, and the golden file must come out again.
    ASSERT_TRUE(reopened.saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error)) << error.toStdString();
    EXPECT_EQ(readText(target / "Trip.zqs"), readText(kControllerGolden));
}

TEST_F(PackageDocumentTest, StoryboardThatCannotBeStoredFailsTheSaveAndKeepsTheOldPackage)
{
    const fs::path target = dir() / "Trip.zqs";
    ZQSController document;
    document.setStoryboard(storyboard());
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error));
    const auto before = tree(dir());

    // A storyboard made without the factory has no content that can be stored. It stands for a
    // project whose main file cannot be made at save time.
    document.setStoryboard(std::make_shared<QBObjCMediaPlayerPlayListStoryboard>());
    document.setDocumentModified(true);
    EXPECT_FALSE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error));
    EXPECT_FALSE(error.isEmpty());
    // The mark has to survive a failed save, or the window could be closed without a question and
    // the changes would be lost.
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
    // Overwrites the start of the name inside a finished record and leaves its length and data
    // alone, so nothing but the name can be the reason for a refusal.
    std::copy(climbing.begin(), climbing.end(), badName.begin());
    Data pastEnd = sidecarOf(clipName, Data(20, 5));
    // Takes three of the twenty data bytes away, while the length in the header still says twenty.
    pastEnd.resize(pastEnd.size() - 3);
    // Besides the clip, the import entry carries a thumbnail name and a reference movie path that
    // climb out of their folders, so each of these cases tries those keys too.
    auto editBin = [](const std::string& g) {
        return "{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"" + g +
               "\", \"playlistArray\": [\"nothing\"]}], \"ImportBin\": [{\"Path\": [\"file:///nowhere/a.mp4\"], "
               "\"thumbnailpath\": \"../../../../outside.jpg\", \"referencemoviepath\": [\"file:///../../x.mov\"]}]}";
    };
    const std::string sidecarPath = std::string(entry::kSidecarFiles) + "/" + guid + ".fdb";
    const std::string slashGuid = "0A1B2C3D/4E5F-6071-8293-A4B5C6D7E8F9";
    const struct {
        const char* name;
        // A main file with no text is a case of its own here, so a missing one needs another sign.
        std::string mainFile;  // "-" for none
        std::map<std::string, Data> entries;
        bool opens;             // as an empty untitled project, or refused
        // Null where the project opens without a complaint about the file itself.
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
        // The list is shared by all rows, and the counts below are of one row only.
        alerts.clear();
        const fs::path p = package("Hostile", c.mainFile == "-" ? nullptr : c.mainFile.c_str(), c.entries);
        // Taken after the package is built and before it is opened, so that a difference can only
        // come from the opening.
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
                // The count is at most one here, because the clip that cannot be shown may be
                // reported and nothing beyond that. The text is looked at only when there is one.
                if (!alerts.empty()) EXPECT_NE(alerts[0].find("not shown"), std::string::npos) << c.name << ": " << alerts[0];
            }
            EXPECT_FALSE(document.isDocumentEdited()) << c.name;
            EXPECT_TRUE(document.bins().editBinItems().empty()) << c.name;
        }
        // Compared after the document has been destroyed, so anything written while it closes is
        // seen as well. The folder around the package is included, which is where a climbing name
        // would end up.
        EXPECT_EQ(tree(dir()), before) << c.name;
        // The next row uses the same package name, and package() does not clear entries left over
        // from this one.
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
        // damage() changes the stored tree in place and says whether it could. A damage that finds
        // nothing to change would make the rest of the row meaningless.
        ASSERT_TRUE(node && c.damage(node.get())) << c.name;
        ProjectMainFile written;
        written.playlist = SerializationObjectToNSArray(node.get());
        ASSERT_TRUE(written.playlist) << c.name;
        std::string error;
        const auto json = mainFileJson(std::move(written), PackageKind::project, error);
        ASSERT_TRUE(json) << error;
        // The stored playlist is taken from the parsed JSON and not from the list built above. The
        // save is compared with it below, so both sides have been through the same writing and
        // reading.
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
        // Failing to read the storyboard is not an edit. Were the project marked as changed, the
        // person would be asked to save something they never touched.
        EXPECT_FALSE(document.isDocumentEdited()) << c.name;
        QString saveError;
        ASSERT_TRUE(document.saveToURL(urlOf(p), ZQSController::kProjectType, 0, &saveError)) << saveError.toStdString();
        const auto saved = parseMainFile(readText(p / "Damaged.zqs"), error);
        ASSERT_TRUE(saved && saved->playlist) << c.name << ": no storyboard saved";
        // The document has no storyboard of its own at this point, so an equal playlist shows that
        // it held on to the stored one and did not write an empty one over it.
        EXPECT_TRUE(*saved->playlist == *stored->playlist) << c.name;

        // A storyboard the person makes takes its place.
        document.setStoryboard(storyboard());
        ASSERT_TRUE(document.saveToURL(urlOf(p), ZQSController::kProjectType, 0, &saveError));
        const auto replaced = parseMainFile(readText(p / "Damaged.zqs"), error);
        ASSERT_TRUE(replaced && replaced->playlist) << c.name;
        // Once there is a new storyboard the old one must no longer be held. Otherwise the
        // person's work would be replaced by the damaged one at each save.
        EXPECT_FALSE(*replaced->playlist == *stored->playlist) << c.name;
        fs::remove_all(p);
    }
}

// Reverted to a file whose storyboard has gone bad, the document shows what the file holds:
// no storyboard, the stored one kept for the next save.
TEST_F(PackageDocumentTest, RevertToAStoryboardTheEngineRefusesLetsTheShownOneGo)
{
    const fs::path target = dir() / "Trip.zqs";
    ZQSController document;
    document.setStoryboard(storyboard());
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error));
    std::string text = readText(target / "Trip.zqs");
    const std::string rate = "30000";
    ASSERT_NE(text.find(rate), std::string::npos);
    // Changes the first "30000" in the file to 0. The assertion above it matters, because
    // replace() throws when find() has found nothing.
    text.replace(text.find(rate), rate.size(), "0");
    writeText(target / "Trip.zqs", text);
    std::string why;
    const auto stored = parseMainFile(text, why);
    ASSERT_TRUE(stored && stored->playlist) << why;

    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    // The save before gave no alert, so the single one counted here comes from the revert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("its frame rate is 0"), std::string::npos) << alerts[0];
    EXPECT_FALSE(document.storyboard());
    // The storyboard that was shown is gone for good. An undo step could bring it back over the
    // content of the file.
    EXPECT_FALSE(document.undoStack()->canUndo());
    ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error));
    const auto saved = parseMainFile(readText(target / "Trip.zqs"), why);
    ASSERT_TRUE(saved && saved->playlist);
    // The damaged playlist is written back equal to the one in the edited file, not to the good
    // one that the document showed before.
    EXPECT_TRUE(*saved->playlist == *stored->playlist);
}

TEST_F(PackageDocumentTest, SidecarsComeBackIntoTheLutFolderWithTheirDates)
{
    const std::string name = std::string(kGuid) + ".colr";
    const Data content = bytesOf("colour look of the clip, more than twelve bytes");
    // The record in the edit bin has only an itemType and the GUID. That is enough to claim the
    // sidecar stored under the same GUID, since restoring does not need a clip that can be shown.
    const fs::path p = package("Trip",
                               (std::string("{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"") +
                                kGuid + "\"}]}")
                                   .c_str(),
                               {{std::string(entry::kSidecarFiles) + "/" + kGuid + ".fdb", sidecarOf(name, content, 2024)}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    const fs::path restored = lutDb() / name;
    EXPECT_EQ(readText(restored), std::string(content.begin(), content.end()));
    struct stat st{};
    ASSERT_EQ(::stat(restored.c_str(), &st), 0);
    std::tm local{};
    ::localtime_r(&st.st_mtim.tv_sec, &local);
    // 2024 was handed to sidecarOf in place of its default 2025, so the year can only come from
    // the date in the record.
    EXPECT_EQ(local.tm_year + 1900, 2024);
    EXPECT_EQ(local.tm_hour, 14);
}

TEST_F(PackageDocumentTest, TemplateReferenceChecks)
{
    const fs::path templ = dir() / "Surf.zvt";
    // The edit bin entry and its sidecar are in the file only to show whether a refused project
    // left anything behind.
    const std::string main = "{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"" + std::string(kGuid) +
                             "\"}], \"TemplateReference\": {\"TemplateName\": \"Surf\", \"TemplateURL\": \"" +
                             urlOf(templ).toString().toStdString() + "\"}}";
    const std::map<std::string, Data> sidecar{{std::string(entry::kSidecarFiles) + "/" + kGuid + ".fdb",
                                               sidecarOf(std::string(kGuid) + ".colr", Data(20, 3))}};
    // The rows run in order on one template folder and each builds on the one before: no folder, a
    // folder without Media, a movie in Media, the movie moved one level down. The row that opens
    // has to stay last, because reading it may restore the sidecar and so create the folder whose
    // absence the others check.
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
            // rfind with position 0 looks at the start only, so the alert has to begin with this
            // text. "Missing template" is also the start of "Missing template media", so the first
            // row does not tell those two apart.
            EXPECT_EQ(alerts[0].rfind(c.alert, 0), 0u) << c.name << ": " << alerts[0];
            // Refused before anything of it was taken in.
            EXPECT_FALSE(fs::exists(lutDb())) << c.name;
            // A refused project is not tied to its package, so a later save cannot write an empty
            // project over it.
            EXPECT_FALSE(document.isNamedFile()) << c.name;
        } else {
            // Only the edit bin's entry, which names no movie, is told as not shown.
            ASSERT_EQ(alerts.size(), 1u) << c.name;
            EXPECT_NE(alerts[0].find("not shown"), std::string::npos) << c.name << ": " << alerts[0];
            // The reference is read into the window's template panel, from where it can be written
            // again at the next save.
            EXPECT_EQ(document.projectWindow().templates().templateReference().value("TemplateName").toString(), "Surf");
        }
    }
}

TEST_F(PackageDocumentTest, RevertOfAPackageGoneBadKeepsTheOpenProject)
{
    const fs::path target = dir() / "Trip.zqs";
    ZQSController document;
    document.setStoryboard(storyboard());
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error));
    // Holding the pointer also keeps the old object alive. A new storyboard can therefore not get
    // the same address, and the comparison at the end is reliable.
    const auto shown = document.storyboard();

    writeText(target / "Trip.zqs", "{\"fileversion\": 2}");
    // The new content is checked before the open one is given up. One alert tells of the bad
    // version, and the document still shows the very same storyboard.
    EXPECT_FALSE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(document.storyboard(), shown);

    // The repaired package is read in full, so the storyboard afterwards is another object, even
    // though it holds an equal empty project.
    writeText(target / "Trip.zqs", readText(kControllerGolden));
    alerts.clear();
    EXPECT_TRUE(document.revertToContentsOfURL(urlOf(target), ZQSController::kProjectType));
    EXPECT_TRUE(alerts.empty());
    EXPECT_NE(document.storyboard(), shown);
}

TEST_F(PackageDocumentTest, EditTemplateIsWrittenAtFullHdLockedWithItsDescription)
{
    // A project read with a template description gives the document its template information.
    const Data thumbnail = *encodeJpeg(runtime::RgbaImage{64, 36, Data(64 * 36 * 4, 90)});
    // Trip.jpg at the top of the package is the template thumbnail. The export below has to carry
    // it over under the template's own name.
    const fs::path p = package("Trip", "{\"fileversion\": 1, \"TemplateDescription\": {\"TemplateName\": \"Surf\"}}",
                               {{"Trip.jpg", thumbnail}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    document.setStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(
        QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1280, 720, 1001, 30000, 48000, 1.0).release()));

    const fs::path target = dir() / "Surf.zvt";
    QString error;
    // writeToURL stores a template beside the project. The document goes on with its own
    // storyboard, as the last checks show.
    ASSERT_TRUE(document.writeToURL(urlOf(target), ZQSController::kTemplateType, &error)) << error.toStdString();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Media", "Surf.jpg", "Surf.zvt"}));

    const std::string probe = (dir() / "probe.txt").string();
    ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                           (target / "Surf.jpg").string() + "' > '" + probe + "'")
                              .c_str()),
              0);
    // The thumbnail keeps its 64x36 pixels, so only the storyboard is brought to full HD and the
    // picture is not scaled with it.
    EXPECT_EQ(readText(probe), "mjpeg,64,36\n");

    std::string why;
    const auto main = valueFromPermissiveJson(readText(target / "Surf.zvt"), {}, &why);
    ASSERT_TRUE(main) << why;
    EXPECT_EQ(main->find("ImportBin"), nullptr);
    const Value* duration = main->find("TemplateDescription") ? main->find("TemplateDescription")->find("TemplateDuration") : nullptr;
    ASSERT_TRUE(duration);
    // The storyboard is empty, so the duration is 0. The key still has to be there, because it is
    // written and not left to the reader to guess.
    EXPECT_EQ(duration->toInt64(), 0);
    ASSERT_TRUE(main->find("Playlist") && main->find("Playlist")->array());
    // Turns the stored list back into an object through the engine's own deserializer, so size and
    // lock are judged as a program opening the template would see them, not by places in a list.
    const QBObjCMediaPlayerSerializationObject stored(*main->find("Playlist")->array());
    auto read = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, nullptr, nullptr);
    auto* templ = dynamic_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.get());
    ASSERT_TRUE(templ);
    unsigned width = 0, height = 0;
    templ->getFrameWidthAndHeight(&width, &height);
    // The project is 1280x720, and both sides are raised to reach 1920x1080.
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    EXPECT_TRUE(templ->isTemplateLocked());
    // The project's own storyboard stays unlocked at its size.
    EXPECT_FALSE(document.storyboard()->isTemplateLocked());
    // Size and lock were changed on a copy. If the export worked on the open storyboard, the
    // project would be resized and locked along with it.
    document.storyboard()->getFrameWidthAndHeight(&width, &height);
    EXPECT_EQ(width, 1280u);
}

// Save As writes the template thumbnail under the new name only: the package holds no picture
// named after the project it was saved from.
TEST_F(PackageDocumentTest, SaveAsNamesTheTemplateThumbnailAfterTheNewPackage)
{
    const Data thumbnail = *encodeJpeg(runtime::RgbaImage{64, 36, Data(64 * 36 * 4, 90)});
    const fs::path p = package("Trip", "{\"fileversion\": 1, \"TemplateDescription\": {\"TemplateName\": \"Surf\"}}",
                               {{"Trip.jpg", thumbnail}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    // Folders are skipped, because the fixed folders of a project would otherwise have to be
    // listed in each comparison.
    const auto rootNames = [](const fs::path& package) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(package))
            if (!e.is_directory()) names.insert(e.path().filename().string());
        return names;
    };
    // The second round starts from a document just saved as Voyage, so the rule is tested once
    // against the name it was opened with and once against a name it was given in between.
    for (const char* name : {"Voyage", "Untitled"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir() / (std::string(name) + ".zqs");
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error)) << error.toStdString();
        // Exactly two files: a picture under the old name would make the set larger, a missing one
        // smaller.
        EXPECT_EQ(rootNames(target), (std::set<std::string>{std::string(name) + ".jpg", std::string(name) + ".zqs"}));
        const std::string picture = readText(target / (std::string(name) + ".jpg"));
        EXPECT_TRUE(decodeJpeg(Data(picture.begin(), picture.end()))) << "no picture under the new name";
    }
    EXPECT_EQ(rootNames(p), (std::set<std::string>{"Trip.jpg", "Trip.zqs"})) << "the first package was left as it was";
}

// An edit-bin codec clip whose corrections live in a metadata file of the colour database: its
// package record and sidecar as a save writes them.
struct CodecClipOnDisk {
    // The .colr file on disk. It stays behind when the clip is gone, and it is empty if the clip
    // was never made.
    fs::path metadata;
    std::string guid;
    // Holds the GUID that the sidecar is looked up by, together with the list from which the clip
    // is built again.
    Value record;
    Data sidecar;
};

// Goes the way of a real project: write a movie, make an engine entry for it, wrap it as an
// edit-bin clip and correct it. The result is data only, so each test can decide whether to put
// the sidecar into its package. Problems are recorded with EXPECT, and a caller learns of them
// from an empty metadata path.
CodecClipOnDisk codecClip(const fs::path& folder, platform::Executor& mainThread)
{
    CodecClipOnDisk c;
    const fs::path movie = folder / "clip.mov";
    EXPECT_TRUE(ctest::writeClip(movie, ctest::ClipSpec{}));
    QBMediaPlayerPlayListEntryVisual* v =
        storyboard_test::Video::CreateFromFileInfo(movie.string(), storyboard_test::movie(5), true, nullptr);
    QBObjCMediaPlayerPlayListEntryVisual entry(&v);
    auto clip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::CreateFromSourceBinAssetVideo(
        &entry, nullptr, mainThread);
    EXPECT_TRUE(clip);
    if (!clip) return c;
    // Everything below is read after this correction, so the record and the metadata file agree
    // with each other.
    EXPECT_EQ(clip->setValueForKey(Value(1.2), "redGain"), corrections::KeyStatus::ok);
    auto* state = clip->metadataStateParser();
    c.guid = state->GUIDString();
    c.metadata = state->pathToMetadata().value_or(fs::path());
    Dictionary record = state->asDictionary();
    record["itemType"] = 1024;
    record["playlistArray"] = *clip->serialize()->array();
    c.record = std::move(record);
    // Reads the metadata file back from disk into an empty buffer, which gives the bytes that a
    // save is expected to store for this clip.
    EXPECT_TRUE(corrections::appendDatabase(c.metadata, c.sidecar));
    return c;
}

TEST_F(PackageDocumentTest, RevertTakesClipMetadataFromTheSidecarAndKeepsWhatHasNone)
{
    const auto clip = codecClip(dir(), mainThread);
    ASSERT_FALSE(clip.metadata.empty());
    const std::string original = readText(clip.metadata);
    std::string why;
    const auto main = valueToJson(Dictionary{{"fileversion", 1}, {"EditBin", Array{clip.record}}}, true, &why);
    ASSERT_TRUE(main) << why;
    const fs::path p = package("Trip", main->c_str(), {{std::string(entry::kSidecarFiles) + "/" + clip.guid + ".fdb", clip.sidecar}});

    ZQSController document;
    // Has to come before the read, as the clips are created while reading. pump() then follows, so
    // that the work they queued is done when the checks begin.
    document.setPackageMainThread(&mainThread);
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    pump();
    ASSERT_EQ(document.bins().editBinItems().size(), 1u);
    auto* state = ZQSController::extractVideoStateParserFromAEPLVideoClip(document.bins().editBinItems()[0].get());
    ASSERT_TRUE(state);
    // If the document used another file, changing clip.metadata would have no bearing on the
    // revert.
    ASSERT_EQ(state->pathToMetadata(), clip.metadata);

    // The sidecar wins over a later change of the file.
    writeText(clip.metadata, "changed since the save");
    // The package still has the sidecar, so the text written over the metadata file gives way to
    // the saved content.
    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(p), ZQSController::kProjectType));
    pump();
    EXPECT_EQ(readText(clip.metadata), original);

    // Without a sidecar the file is not lost.
    fs::remove(p / entry::kSidecarFiles / (clip.guid + ".fdb"));
    writeText(clip.metadata, "kept without a sidecar");
    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(p), ZQSController::kProjectType));
    pump();
    // Neither lost nor replaced by defaults that a newly made clip might write: the file moved
    // aside for the revert comes back when the package has nothing to put in its place.
    EXPECT_EQ(readText(clip.metadata), "kept without a sidecar");
    // Counts what is in the folder after two reverts. A leftover aside file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(clip.metadata.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PackageDocumentTest, SaveStoresTheCodecClipsSidecarByteForByte)
{
    const auto clip = codecClip(dir(), mainThread);
    ASSERT_FALSE(clip.metadata.empty());
    std::string why;
    const auto main = valueToJson(Dictionary{{"fileversion", 1}, {"EditBin", Array{clip.record}}}, true, &why);
    ASSERT_TRUE(main) << why;
    // No sidecar is put into this package. The clip finds its corrections in the file on disk, and
    // the save has to produce the sidecar from there.
    const fs::path p = package("Trip", main->c_str());
    ZQSController document;
    document.setPackageMainThread(&mainThread);
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    pump();

    const fs::path copy = dir() / "Copy.zqs";
    QString error;
    // Operation 2 writes a copy to another place while the project that is open stays where it is.
    ASSERT_TRUE(document.saveToURL(urlOf(copy), ZQSController::kProjectType, 2, &error)) << error.toStdString();
    // The entry is compared with what appendDatabase made from the same file, name, date and data
    // together, so any change on the way through the document would show.
    EXPECT_EQ(readText(copy / entry::kSidecarFiles / (clip.guid + ".fdb")), std::string(clip.sidecar.begin(), clip.sidecar.end()));
    const auto saved = parseMainFile(readText(copy / "Copy.zqs"), why);
    ASSERT_TRUE(saved) << why;
    ASSERT_EQ(saved->editBin.size(), 1u);
    EXPECT_EQ(saved->editBin[0].find("GUID")->text() ? *saved->editBin[0].find("GUID")->text() : "", clip.guid);
    EXPECT_EQ(saved->editBin[0].find("itemType")->toInt64(), 1024);
    EXPECT_TRUE(saved->editBin[0].find("playlistArray"));
}

// A codec movie without an identifier, added to the edit bin and corrected: its eyes carry the
// codec's "no offsets" marker, a data value, which the main file keeps as a list of bytes.
TEST_F(PackageDocumentTest, ACorrectedClipWithoutIdentifierSavesAndReadsBack)
{
    using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
    const fs::path movie = dir() / "A001.mov";
    // The fixture stays untouched, and the project refers to a movie inside the temporary folder.
    fs::copy_file(storyboard_test::onDisk("/clips/A001.mov"), movie);
    const fs::path first = dir() / "Trip.zqs", second = dir() / "Again.zqs";
    // Four bytes written as a list of numbers, since the main file has no way to hold raw data.
    const Value noOffsets = Dictionary{{"NOPP", Array{0, 0, 0, 0}}};
    auto editBinRecord = [](const fs::path& p) {
        std::string why;
        auto main = parseMainFile(readText(p / p.filename()), why);
        EXPECT_TRUE(main) << why;
        // Returns an empty Value unless there is exactly one entry. The lambda returns a value and
        // so cannot use ASSERT, and the callers' checks fail on the empty one.
        return main && main->editBin.size() == 1 ? main->editBin[0] : Value();
    };
    // Declared outside the block so that it outlives the first document, which has to be closed
    // before the package is opened again.
    Value saved;
    {
        ZQSController document;
        document.setPackageMainThread(&mainThread);
        document.importQuorbeamMov(QString::fromStdString(movie.string()));
        pump();
        ASSERT_EQ(document.bins().editBinItems().size(), 1u);
        auto* clip = dynamic_cast<CodecClip*>(document.bins().editBinItems()[0].get());
        ASSERT_TRUE(clip);
        // Shows the premise before anything is corrected: this movie brings no identifier of its
        // own.
        ASSERT_EQ(clip->metadataStateParser()->GUIDString(), "");
        ASSERT_EQ(clip->setValueForKey(Value(1.25), "redGain"), corrections::KeyStatus::ok);
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(first), ZQSController::kProjectType, 2, &error)) << error.toStdString();
        saved = editBinRecord(first);
        const Value* metadata = saved.find("metadata");
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata->find("COL1"), noOffsets);
        EXPECT_EQ(*metadata->find("COL2"), noOffsets);
        // The three gains stand in the order red, green, blue. Only red was set, so the others
        // keep 1.0.
        EXPECT_EQ(*metadata->find("RGBG"), (Array{1.25, 1.0, 1.0}));
        EXPECT_EQ(*saved.find("metadatadata"),
                  Value(*clip->metadataStateParser()->currentData()->metadataString()));
    }

    // The package opens again with the clip in its edit bin; corrected as before, it is written
    // as it was the first time.
    ZQSController reopened;
    reopened.setPackageMainThread(&mainThread);
    ASSERT_TRUE(reopened.readFromURL(urlOf(first), ZQSController::kProjectType));
    pump();
    ASSERT_EQ(reopened.bins().editBinItems().size(), 1u);
    auto* clip = dynamic_cast<CodecClip*>(reopened.bins().editBinItems()[0].get());
    ASSERT_TRUE(clip);
    // The same correction is made again, so that both packages were saved in the same state and
    // their records can be compared.
    ASSERT_EQ(clip->setValueForKey(Value(1.25), "redGain"), corrections::KeyStatus::ok);
    QString error;
    ASSERT_TRUE(reopened.saveToURL(urlOf(second), ZQSController::kProjectType, 2, &error)) << error.toStdString();
    const Value again = editBinRecord(second);
    // A key missing in one record and present in the other fails, while a key missing in both
    // passes, since an absent key is compared as an empty Value.
    for (const char* key : {"metadata", "metadatadata", "GUID"})
        EXPECT_EQ(again.find(key) ? *again.find(key) : Value(), saved.find(key) ? *saved.find(key) : Value()) << key;
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(PackageDocumentTest, ImportItemsOfOneBaseNameKeepTheirOwnThumbnails)
{
    // Two clips named alike on two cards: the second thumbnail was stored under a unique name.
    auto picture = [](std::uint8_t red) {
        runtime::RgbaImage image{320, 180, Data(320 * 180 * 4, 255)};
        // The index moves by four, one pixel at a time, and changes red alone. The other three
        // bytes of a pixel stay at 255.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = red;
        return *encodeJpeg(image);
    };
    const fs::path p = package("Trip",
                               "{\"fileversion\": 1, \"ImportBin\": ["
                               "{\"Path\": [\"file:///cardA/GOPR0001.MP4\"], \"thumbnailpath\": \"GOPR0001.jpg\"},"
                               "{\"Path\": [\"file:///cardB/GOPR0001.MP4\"], \"thumbnailpath\": \"GOPR0001-2.jpg\"}]}",
                               {{std::string(entry::kImportThumbnails) + "/GOPR0001.jpg", picture(20)},
                                {std::string(entry::kImportThumbnails) + "/GOPR0001-2.jpg", picture(230)}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    ASSERT_EQ(document.bins().sourceItems().size(), 2u);

    const fs::path copy = dir() / "Copy.zqs";
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(copy), ZQSController::kProjectType, 2, &error)) << error.toStdString();
    std::string why;
    const auto saved = parseMainFile(readText(copy / "Copy.zqs"), why);
    ASSERT_TRUE(saved) << why;
    ASSERT_EQ(saved->importBin.size(), 2u);
    const std::uint8_t reds[] = {20, 230};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string* name = saved->importBin[i].find("thumbnailpath")->text();
        ASSERT_TRUE(name);
        // Follows the name in the saved record to the file. A save that swapped or merged the two
        // thumbnails would still have files of the right size, so the colour is checked after
        // this.
        const fs::path jpeg = copy / entry::kImportThumbnails / *name;
        const std::string probe = (dir() / "probe.txt").string();
        ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                               jpeg.string() + "' > '" + probe + "'")
                                  .c_str()),
                  0);
        EXPECT_EQ(readText(probe), "mjpeg,320,180\n");
        const auto image = decodeJpeg(bytesOf(readText(jpeg)));
        ASSERT_TRUE(image);
        // The reds 20 and 230 lie far apart, so a tolerance of 8 for the loss in JPEG cannot hide
        // that one clip got the other's picture.
        EXPECT_NEAR(int(image->pixels[0]), int(reds[i]), 8) << *name;
    }
    EXPECT_NE(*saved->importBin[0].find("thumbnailpath")->text(), *saved->importBin[1].find("thumbnailpath")->text());
}

TEST_F(PackageDocumentTest, LastProjectDirectory)
{
    ZQSController document;
    const fs::path documents = fs::path(home().toStdString()) / "Documents";
    // Begins without the folder, since the home of the test may already have one.
    fs::remove_all(documents);
    // No Documents folder: home, never the folder the program was started from.
    EXPECT_EQ(document.lastZQSProjectDirectory(), home());
    fs::create_directories(documents);
    // The call creates the project folder inside Documents when it is missing, so asking for a
    // place to start has an effect on disk.
    EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), (documents / "Zorvi Projects").string());
    EXPECT_TRUE(fs::is_directory(documents / "Zorvi Projects"));
    fs::remove(documents / "Zorvi Projects");
    // A file now has the name that the folder needs, so it cannot be created. The answer falls
    // back to Documents one level up.
    writeText(documents / "Zorvi Projects", "a file");
    EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), documents.string());

    // The folder used last while it is there; a folder since gone, or a relative one, is passed over.
    const fs::path last = dir() / "Trips";
    fs::create_directories(last);
    QSettings settings;
    // The setting may hold a file URL or a plain path, and both have to lead to the same folder.
    for (const QString& stored : {QUrl::fromLocalFile(QString::fromStdString(last.string())).toString(),
                                  QString::fromStdString(last.string())}) {
        settings.setValue(ZQSController::kLastProjectDirectoryKey, stored);
        EXPECT_EQ(document.lastZQSProjectDirectory().toStdString(), last.string());
    }
    // The project folder is still blocked by the file, so the place to fall back to is Documents.
    // A relative path is passed over because its meaning would change with the folder the program
    // was started from.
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
    // Removed first, so that the fallback to home is seen before the folder exists.
    QDir(videos).removeRecursively();
    EXPECT_EQ(dialogStartFolder(QString()), home()) << "no Videos folder: home";
    ASSERT_TRUE(QDir().mkpath(videos));
    // Qt takes this location from the environment. If it pointed elsewhere, the rows below would
    // fail for a reason that has nothing to do with dialogStartFolder.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), videos);
    const QString last = QString::fromStdString((dir() / "Cards").string());
    ASSERT_TRUE(QDir().mkpath(last));
    // Pairs of a remembered value and the folder expected for it. A path or file URL of an
    // existing folder is used. Nothing remembered, a folder that is gone, a relative path and a
    // web address all lead to Videos.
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
    // The panel is replaced for the whole class, not for one document, and the function refers to
    // a local variable. It therefore has to be reset below, before the variable goes away.
    ZQSController::setSavePanel([&](const QString&) { return QString::fromStdString(chosen.string()); });
    ZQSController document;
    document.setStoryboard(storyboard());
    QString error;
    EXPECT_TRUE(document.saveDocument(&error)) << error.toStdString();
    ZQSController::setSavePanel({});
    // The answer had no extension. The save adds .zqs to the folder and uses the same name for the
    // main file inside it.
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
    ASSERT_TRUE(a.saveToURL(urlOf(outer), ZQSController::kProjectType, 1, &error)) << error.toStdString();

    ZQSController b;
    b.setStoryboard(storyboard());
    // One place lies directly in the package and one a folder deeper, so looking at the immediate
    // parent alone would miss the second.
    for (const fs::path& inside : {outer / "B.zqs", outer / "import_thumbnails" / "B.zqs"}) {
        SCOPED_TRACE(inside.string());
        error.clear();
        EXPECT_FALSE(b.saveToURL(urlOf(inside), ZQSController::kProjectType, 1, &error));
        EXPECT_TRUE(error.contains("inside the project \"A.zqs\"")) << error.toStdString();
        EXPECT_FALSE(fs::exists(inside));
        // The same place now comes out of the panel. That path has to be refused as well, or the
        // rule would hold only for callers that name the URL themselves.
        ZQSController::setSavePanel([&](const QString&) { return QString::fromStdString(inside.string()); });
        EXPECT_FALSE(b.saveDocument(&error));
        ZQSController::setSavePanel({});
        EXPECT_FALSE(fs::exists(inside));
    }
    // Four refused saves have not tied the document to any place.
    EXPECT_FALSE(b.isNamedFile());

    QSettings settings;
    // The setting may still name a package or a folder within one. The panels then start in the
    // nearest folder outside, here the one that holds A.zqs.
    for (const fs::path& remembered : {outer, outer / "import_thumbnails"}) {
        settings.setValue(ZQSController::kLastProjectDirectoryKey, urlOf(remembered).toString());
        EXPECT_EQ(a.lastZQSProjectDirectory().toStdString(), dir().string()) << remembered.string();
    }
    settings.remove(ZQSController::kLastProjectDirectoryKey);

    // B saved inside A by an earlier version, a note beside it, and A's main file and template
    // thumbnail under the name A had before it was renamed.
    ASSERT_TRUE(b.saveToURL(urlOf(dir() / "B.zqs"), ZQSController::kProjectType, 1, &error)) << error.toStdString();
    // Moved in on disk, because saving there is refused, as shown above.
    fs::rename(dir() / "B.zqs", outer / "B.zqs");
    writeText(outer / "notes.txt", "mine");
    // A main file and a picture that share a stem, as a package renamed on disk would still hold
    // them. These two have to go, while the note and the inner project stay.
    writeText(outer / "Before.zqs", "{}");
    writeText(outer / "Before.jpg", "old thumbnail");
    const auto inner = tree(outer / "B.zqs");
    a.setDocumentModified(true);
    ASSERT_TRUE(a.saveDocument(&error)) << error.toStdString();
    // B.zqs has the extension of a stale main file too, but it is a folder. The save has to see
    // the difference, and the inner tree must be the same byte for byte.
    EXPECT_EQ(tree(outer / "B.zqs"), inner) << "A's save lost the project inside it";
    EXPECT_EQ(readText(outer / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(outer / "Before.zqs")) << "a stale main file of A's stays";
    EXPECT_FALSE(fs::exists(outer / "Before.jpg"));
    ZQSController reopened;
    EXPECT_TRUE(reopened.readFromURL(urlOf(outer / "B.zqs"), ZQSController::kProjectType));
    EXPECT_TRUE(reopened.isNamedFile());
    EXPECT_TRUE(alerts.empty());
}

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
        // A clip of another kind is reported and still adds an empty path, so the rows after it
        // keep their positions in the comparison.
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
        // getCPPObject returns 0 on success. Without a storyboard or its engine object the list
        // stays empty, and the size check in the caller fails.
        if (!document.storyboard() || document.storyboard()->getCPPObject(&engine) != 0) return files;
        unsigned count = 0;
        engine->GetNumVisualTrackEntries(0, &count);
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            // The cast is not checked, so this works only while the entries of track 0 are all
            // videos of this type, as they are in the projects built by these tests.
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
        // Gives an empty project when the file cannot be read, so callers can index the bins only
        // after checking their size.
        return main ? std::move(*main) : ProjectMainFile();
    }

    const std::vector<std::string> names{"One.mov", "Two.mov", "Three.mov"};
    // Answers the questions for missing movies in turn from its list and records the title of each
    // one, so a test can check both what was asked and how often.
    RelinkAnswers relink;
};

TEST_F(MovedMoviesTest, RelinkedClipsStayInTheEditBinAndTheNextSaveWritesThem)
{
    const fs::path converted = dir() / "Converted", moved = dir() / "Moved";
    const fs::path target = dir() / "Trip.zqs";
    // An ASSERT that fails inside the helper ends only the helper. This wrapper ends the test as
    // well, so it does not go on with half a project.
    ASSERT_NO_FATAL_FAILURE(saveClipsProject(mainThread, converted, names, target));
    ASSERT_EQ(savedMainFile(target).editBin.size(), 3u);
    // The whole folder is renamed, so all three recorded paths are dead while the movies still lie
    // beside one another.
    fs::rename(converted, moved);
    // Takes the expected order from names, so a clip that was found but put in another row fails
    // as well.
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
        // Only One.mov was asked for. Two.mov and Three.mov were taken from the folder of the
        // first answer without a question.
        EXPECT_EQ(relink.titles(), std::vector<std::string>{"Find Missing File: One.mov"});
        expectMoved(binFiles(document), "the edit bin");
        expectMoved(storyboardFiles(document), "the storyboard");
        // The new paths exist only in memory until they are saved. Without the mark the person
        // could close the project and be asked again next time.
        EXPECT_TRUE(document.isDocumentEdited()) << "the relinked project reads as changed";
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error)) << error.toStdString();
    }
    const ProjectMainFile saved = savedMainFile(target);
    EXPECT_EQ(saved.editBin.size(), 3u) << "the save wrote the edit bin";
    const std::string text = readText(target / "Trip.zqs");
    // Searches the raw text of the main file, so an old path in the storyboard or in any other key
    // would be found too, not just one in the edit bin.
    EXPECT_EQ(text.find(converted.string()), std::string::npos) << "the old folder is still named";

    // Opened again: everything where it is, nothing asked.
    ZQSController again;
    again.setPackageMainThread(&mainThread);
    ASSERT_TRUE(again.readFromURL(urlOf(target), ZQSController::kProjectType));
    pump();
    // The titles add up over both openings, so one in total means that the second opening asked
    // nothing.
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
        // Only the second clip is corrected. This is what gives it an identifier and a sidecar to
        // follow through the save in which it is missing.
        ASSERT_EQ(two->setValueForKey(Value(1.2), "redGain"), corrections::KeyStatus::ok);
        guidOfTwo = two->metadataStateParser()->GUIDString();
        QString error;
        ASSERT_TRUE(writer.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error)) << error.toStdString();
    }
    const ProjectMainFile first = savedMainFile(target);
    ASSERT_EQ(first.editBin.size(), 3u);
    const std::string sidecar = readText(target / entry::kSidecarFiles / (guidOfTwo + ".fdb"));
    ASSERT_FALSE(sidecar.empty());

    // The second movie went elsewhere and is not looked for.
    fs::rename(converted, moved);
    fs::create_directories(dir() / "Lost");
    // Two.mov is taken out of the moved folder, so looking beside the first answer cannot find it.
    fs::rename(moved / "Two.mov", dir() / "Lost" / "Two.mov");
    // The empty answer cancels the question, which leaves the clip missing.
    relink.answers = {(moved / "One.mov").string(), ""};
    {
        ZQSController document;
        document.setPackageMainThread(&mainThread);
        ASSERT_TRUE(document.readFromURL(urlOf(target), ZQSController::kProjectType));
        pump();
        // Three.mov is not asked for: it lies beside the first answer, and cancelling the question
        // for Two.mov does not stop the search there.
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
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error)) << error.toStdString();
    }
    const ProjectMainFile second = savedMainFile(target);
    ASSERT_EQ(second.editBin.size(), 3u) << "the clip not found was dropped";
    // The kept record stays in the middle place with its old path. The sidecar is written again
    // too, as the next check shows, although no clip in the bin stands for it.
    EXPECT_EQ(second.editBin[1], first.editBin[1]) << "the clip not found is written as it was read";
    EXPECT_EQ(readText(target / entry::kSidecarFiles / (guidOfTwo + ".fdb")), sidecar);
    // Row 1 of the shown bin is Three.mov. In the written bin One.mov is 0 and the kept Two.mov is
    // 1, so the chosen row has to be stored as 2. Stored as 1 it would choose the clip that was
    // not there.
    EXPECT_EQ(second.selectedEditClip, std::optional<std::int64_t>(2));

    // Back where the record says: all three again, in their order.
    fs::create_directories(converted);
    fs::rename(dir() / "Lost" / "Two.mov", converted / "Two.mov");
    ZQSController again;
    again.setPackageMainThread(&mainThread);
    ASSERT_TRUE(again.readFromURL(urlOf(target), ZQSController::kProjectType));
    pump();
    // The two earlier questions are all there are. The kept record names its old folder, and the
    // movie is back in it.
    EXPECT_EQ(relink.titles().size(), 2u);
    EXPECT_EQ(binFiles(again), (std::vector<fs::path>{moved / "One.mov", converted / "Two.mov", moved / "Three.mov"}));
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
        // The base sets up the folder and the executor that all the rest here uses, so it has to
        // run first.
        MovedMoviesTest::SetUp();
        const fs::path converted = dir() / "Converted";
        fs::create_directories(converted);
        fs::copy_file(storyboard_test::onDisk("/clips/One.mov"), converted / "One.mov");
        ctest::ClipSpec still;
        // A clip of one frame counts as a still picture, which is what later sets it apart from a
        // movie of the same name.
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
        ASSERT_TRUE(writer.saveToURL(urlOf(target), ZQSController::kProjectType, 1, &error)) << error.toStdString();
        // The project names files in Converted, which is gone from here on. The good originals can
        // still be had from Kept, but nothing leads the project there.
        fs::rename(converted, dir() / "Kept");
    }
    // A file at `folder`/`name` holding `bytes`.
    fs::path fileIn(const char* folder, const char* name, const std::string& bytes)
    {
        // The folder tells the cases apart, so that files with the same name can be offered as
        // different answers.
        const fs::path path = dir() / folder / name;
        fs::create_directories(path.parent_path());
        writeText(path, bytes);
        return path;
    }
    std::unique_ptr<ZQSController> open()
    {
        auto document = std::make_unique<ZQSController>();
        document->setPackageMainThread(&mainThread);
        // A failed read is recorded but does not end the test, as the function returns the
        // document. pump() lets the clips settle before the caller looks at the bin.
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
    // Makes sure that half of the movie is a real part of a file and not a handful of bytes.
    ASSERT_GT(movie.size(), 1000u);
    const fs::path camera = dir() / "Camera" / "One.mov";
    fs::create_directories(camera.parent_path());
    cameratest::CameraMovie h264;
    ASSERT_TRUE(cameratest::makeCameraMovie(camera.string(), h264)) << "ffmpeg";
    const fs::path shorter = dir() / "Short" / "One.mov";
    fs::create_directories(shorter.parent_path());
    // A clip with the default settings is shorter than the 300 frames of the original. It is a
    // proper converted movie, so its length is the only thing wrong with it.
    ASSERT_TRUE(ctest::writeClip(shorter, ctest::ClipSpec{}));
    struct Bad {
        fs::path file;
        const char* reason;
    };
    // The rows go from bytes that are no movie at all to a movie that is nearly right. The last
    // one has the bytes of the true movie, so it is refused for its extension alone.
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
        // The file holds the true movie, and its mode is taken away only after it has been
        // written. Root can read it regardless, which is why the row is left out for root.
        bad.push_back({fileIn("Locked", "One.mov", movie), "not allowed to read it"});
        fs::permissions(bad.back().file, fs::perms::none);
    }
    // The still's name in the movie's folder is another clip altogether, a movie.
    fs::create_directories(dir() / "Moved");
    fs::copy_file(kept / "One.mov", dir() / "Moved" / "One.mov");
    // Under the still's name lies the movie of 300 frames. Once One.mov has been taken from Moved
    // this file is found beside it, and the name alone must not be enough for it to be accepted.
    fs::copy_file(kept / "One.mov", dir() / "Moved" / "Still.mov");
    for (const Bad& b : bad) relink.answers.push_back(b.file.string());
    // The answers are used up in order: first the bad ones, then the true One.mov. After that the
    // still is offered the movie of its own name, which is refused, and then the real still from
    // Kept.
    relink.answers.push_back((dir() / "Moved" / "One.mov").string());
    relink.answers.push_back((dir() / "Moved" / "Still.mov").string());
    relink.answers.push_back((kept / "Still.mov").string());

    const auto document = open();
    // One.mov is asked for once for each bad answer and once more for the good one, 7 times with
    // six bad files. Still.mov is asked for twice.
    std::vector<std::string> expectedAsked(bad.size() + 1, "Find Missing File: One.mov");
    expectedAsked.insert(expectedAsked.end(), 2, "Find Missing File: Still.mov");
    EXPECT_EQ(relink.titles(), expectedAsked);
    // One alert for each refused answer: the bad files and the movie offered for the still. The
    // file passed over in the remembered folder gives none, since nobody had chosen it.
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
    // A good still now lies in the folder of the refused answer. It serves as bait: it would be
    // taken if that folder had been remembered.
    fs::copy_file(dir() / "Kept" / "Still.mov", dir() / "Text" / "Still.mov");
    const auto document = open();
    // The first question is repeated after the refusal and then cancelled. The still is asked for
    // as well, which shows that no folder was remembered.
    EXPECT_EQ(relink.titles(), (std::vector<std::string>{"Find Missing File: One.mov", "Find Missing File: One.mov",
                                               "Find Missing File: Still.mov"}));
    // The refusal, then the clips left out of the edit bin.
    ASSERT_EQ(alerts.size(), 2u) << ::testing::PrintToString(alerts);
    EXPECT_NE(alerts[1].find("not shown"), std::string::npos) << alerts[1];
    EXPECT_NE(alerts[1].find("One.mov, Still.mov"), std::string::npos) << alerts[1];
    // Nothing was replaced, so there is nothing to save. Both records are kept as they were read.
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
    // The current folder belongs to the whole process, so it is put back as soon as the project is
    // open. What follows then has to work with the stored path from another folder.
    fs::current_path(moved);
    relink.answers = {"One.mov"};
    const auto document = open();
    fs::current_path(was);
    EXPECT_EQ(relink.titles(), std::vector<std::string>{"Find Missing File: One.mov"});
    // The still was found beside the first answer, so the short name had been made into a full
    // path before its folder was remembered.
    EXPECT_EQ(binFiles(*document), (std::vector<fs::path>{moved / "One.mov", moved / "Still.mov"}));
    QString error;
    ASSERT_TRUE(document->saveToURL(urlOf(target), ZQSController::kProjectType, 0, &error)) << error.toStdString();
    const ProjectMainFile saved = savedMainFile(target);
    ASSERT_EQ(saved.editBin.size(), 2u);
    for (const Value& record : saved.editBin) {
        const Value* path = record.find("moviepath");
        ASSERT_TRUE(path && path->text());
        // The stored path has to be a file URL beginning with the full folder. Stored as "One.mov"
        // it would depend on where the program is started.
        EXPECT_EQ(path->text()->rfind("file://" + moved.string() + "/", 0), 0u) << *path->text();
    }
}

}  // namespace
