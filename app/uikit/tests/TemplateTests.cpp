// The template list over packages made in a temporary folder, the main-file reader's limits,
// the display lines and the GUID text.
#include "app/uikit/TemplateGuid.h"
#include "app/uikit/TemplateListModel.h"
#include "app/uikit/TemplateMainFile.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVTemplateArray.h"
#include "libs/common/testing/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <fstream>

namespace qb {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since an ofstream opens no file in a folder that does not
// exist. The unnamed stream closes at the end of its statement, so the bytes are on disk before
// the caller scans the folder.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Encodes a plain red picture in memory, so the tests need no picture files of their own. The
// result may hold zero bytes, which std::string carries by its length.
std::string jpegBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out.toStdString();
}

// A package "<dir>/<name>" whose main file holds `json`.
void makePackage(const fs::path& dir, const std::string& name, const std::string& json, bool thumbnail = false)
{
    const fs::path package = dir / name;
    fs::create_directories(package);
    // The main file takes the package's stem with a lower-case suffix: "b.zvt" holds
    // "b.zvt/b.zvt", and "a.ZVT" holds "a.ZVT/a.zvt".
    writeFile(package / (package.stem().string() + ".zvt"), json);
    if (thumbnail) writeFile(package / "thumb.jpg", jpegBytes(16, 9));
}

// The fields go in as raw JSON members, so a caller writes its own quotes and commas and can also
// pass bytes that are not valid text.
std::string describe(const std::string& fields) { return R"({"TemplateDescription": {)" + fields + "}}"; }

TEST(TemplatePaths, FolderNamedByTheBundleIdentifierUnderTheDataHome)
{
    test::TempDir dir;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.path.string()));
    const QString base = QString::fromStdString((dir.path / "com.zorvi.quorbeamStudio").string());
    EXPECT_EQ(templatesPath(), base + "/Templates");
    EXPECT_EQ(presetPlistPath(), base + "/presets.plist");
    // Put back so that later tests in this process see the earlier data home. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    qputenv("XDG_DATA_HOME", old);
}

TEST(TemplateMainFile, PermissiveButBounded)
{
    // Comments and text after the first value are accepted.
    auto d = readTemplateDescription("// made by hand\n" + describe(R"("TemplateName": "Surf" /* c */)") + " trailing");
    ASSERT_TRUE(d);
    EXPECT_EQ(*d->at("TemplateName").text(), "Surf");
    // A name in another encoding still reads, its stray bytes replaced.
    d = readTemplateDescription(describe("\"TemplateName\": \"Pl\xE9ya\""));
    ASSERT_TRUE(d);
    // The lone byte E9 is not valid UTF-8 before a "y". It becomes U+FFFD, which is the three
    // bytes EF BF BD, and the letters around it stay.
    EXPECT_EQ(*d->at("TemplateName").text(), "Pl\xEF\xBF\xBDya");

    // Refusals: no JSON at all, an object without the description, a description that is not an
    // object, and a text one byte over the size limit.
    EXPECT_FALSE(readTemplateDescription("not json"));
    EXPECT_FALSE(readTemplateDescription(R"({"Other": {}})"));
    EXPECT_FALSE(readTemplateDescription(R"({"TemplateDescription": "text"})"));
    EXPECT_FALSE(readTemplateDescription(std::string(kTemplateMainFileMaxBytes + 1, ' ')));

    // A reader that calls itself for each bracket could run out of stack here, so depth has to end
    // in a refusal rather than a crash.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(readTemplateDescription(deep));
    // The depth limit holds inside the description too: two objects around 70 arrays make 72
    // levels, which is already too deep.
    const std::string deepInside =
        R"({"TemplateDescription": {"x": )" + std::string(70, '[') + std::string(70, ']') + "}}";
    EXPECT_FALSE(readTemplateDescription(deepInside));
}

TEST(TemplateMainFile, ThumbnailsThatAreNotPicturesOrTooLargeReadAsNone)
{
    EXPECT_TRUE(readTemplateThumbnail(QByteArray("not a picture")).isNull());
    EXPECT_EQ(readTemplateThumbnail(QByteArray::fromStdString(jpegBytes(16, 9))).size(), QSize(16, 9));
    // A bitmap header that claims 60000 x 60000 pixels and carries almost none.
    QImage small(2, 2, QImage::Format_RGB32);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "BMP");
    // Writes a number low byte first, as bitmap headers store it: 60000 is EA60 in hex and goes in
    // as 60 EA 00 00. Offsets 18 and 22 are the header's width and height.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = char(v >> (8 * i));
    };
    // The untouched bitmap has to read first. Otherwise the null picture below could come from
    // bitmaps not being read at all, and not from the claimed size.
    ASSERT_EQ(readTemplateThumbnail(bmp).size(), QSize(2, 2));
    put32(18, 60000);
    put32(22, 60000);
    EXPECT_TRUE(readTemplateThumbnail(bmp).isNull());
}

// A package's thumbnail, however large, is kept at the list's size; a FIFO in its place is
// passed over without blocking the list.
TEST(TemplateMainFile, LargeThumbnailsComeScaledAndSpecialFilesAreNotOpened)
{
    const QImage big = readTemplateThumbnail(QByteArray::fromStdString(jpegBytes(4000, 3000)));
    EXPECT_LE(big.width(), kTemplateThumbnailMaxSide);
    EXPECT_LE(big.height(), kTemplateThumbnailMaxSide);
    // The lower bound catches a picture shrunk far more than the limit asks for. The 370 x 208
    // picture below has to come back at its own size, so scaling is only for larger ones.
    EXPECT_GE(big.width(), kTemplateThumbnailMaxSide / 2);
    EXPECT_EQ(readTemplateThumbnail(QByteArray::fromStdString(jpegBytes(370, 208))).size(), QSize(370, 208));

    test::TempDir dir;
    makePackage(dir.path, "Fifo.zvt", describe(R"("TemplateName": "Fifo")"));
    // Opening a FIFO for reading waits until something opens it for writing, and nothing here
    // does. A reader that opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path / "Fifo.zvt" / "thumb.jpg").c_str(), 0600), 0);
    makePackage(dir.path, "Huge.zvt", describe(R"("TemplateName": "Huge")"));
    writeFile(dir.path / "Huge.zvt" / "thumb.jpg", std::string(std::size_t(kTemplateThumbnailMaxFileBytes) + 1, 'x'));
    for (const char* name : {"Fifo.zvt", "Huge.zvt"}) {
        const auto t = readTemplatePackage(QString::fromStdString((dir.path / name).string()));
        // A thumbnail that cannot be used costs the package only its picture: the template itself
        // is still read.
        ASSERT_TRUE(t) << name;
        EXPECT_TRUE(t->templateThumbnail().isNull()) << name;
    }
}

TEST(ZorviStudioTemplate, DurationText)
{
    // Minutes are padded to two places, so a duration takes five characters: 75 seconds are 1
    // minute and 15, " 1:15". What gives no duration becomes five spaces and keeps that width.
    // Number text and a whole double such as 120.0 count as seconds; fractions, negatives,
    // booleans and huge values do not.
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(75), " 1:15"},       {Value(600), "10:00"},         {Value("75"), " 1:15"},
        {Value(0), " 0:00"},        {Value(-75), "     "},         {Value(75.5), "     "},
        {Value(1e300), "     "},    {Value(std::int64_t(1) << 40), "     "},
        {Value("abc"), "     "},    {Value(true), "     "},        {Value(120.0), " 2:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(templateDurationText(&c.value), c.text) << c.text;
    // A null pointer, as for a description without the key, gives the same five blanks.
    EXPECT_EQ(templateDurationText(nullptr), "     ");
}

TEST(ZorviStudioTemplate, DisplayLines)
{
    // The time keeps its five characters even when blank, so the second case has seven spaces
    // before the bar: five for the time and two of the separator. An artist without a song gives
    // an empty line, and the clip count may be text or a number.
    const struct {
        Dictionary d;
        const char* artistSong;
        const char* timeAndCount;
    } cases[] = {
        {{{"SongTitle", "Wave"}, {"ArtistName", "Kai"}, {"TemplateDuration", 75}, {"NumberOfClips", "8"}},
         "Wave by Kai", " 1:15  |  8 cuts"},
        {{{"SongTitle", "Wave"}, {"NumberOfClips", 8}}, "Wave", "       |  8 cuts"},
        {{{"ArtistName", "Kai"}}, "", "     "},
        {{}, "", "     "},
    };
    for (const auto& c : cases) {
        ZorviStudioTemplate t(c.d, QImage(), QUrl());
        EXPECT_EQ(t.artistSong(), c.artistSong);
        EXPECT_EQ(t.clipTimeAndCount(), c.timeAndCount);
    }
}

TEST(ZorviStudioTemplate, ReferenceAndCopy)
{
    const Dictionary d{{"TemplateName", "surf"}, {"ArtistName", "Kai"}, {"SongTitle", "Wave"},
                       {"Genre", "Rock"}, {"TemplateGUID", "01234567-89AB-CDEF-0123-456789ABCDEF"}};
    ZorviStudioTemplate t(d, QImage(), QUrl::fromLocalFile("/templates/Surf.zvt"));
    // The name is upper-cased for display only. The key name and the reference keep the spelling
    // of the description.
    EXPECT_EQ(t.templateName(), "SURF");
    EXPECT_EQ(t.templateKeyName(), "surf");
    const Dictionary ref = t.templateReference();
    EXPECT_EQ(*ref.at("TemplateName").text(), "surf");
    EXPECT_EQ(*ref.at("Genre").text(), "Rock");
    EXPECT_EQ(*ref.at("TemplateGUID").text(), "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(*ref.at("TemplateURL").text(), "file:///templates/Surf.zvt");
    // The five entries of the description and the TemplateURL added from the package's address.
    EXPECT_EQ(ref.size(), 6u);

    // The mark against deletion belongs to the one object: a copy starts out deletable, though its
    // description and address are equal.
    t.setCanDelete(false);
    const auto copy = t.copy();
    EXPECT_TRUE(copy->canDelete());
    EXPECT_EQ(copy->templateMetadata(), t.templateMetadata());
    EXPECT_EQ(copy->templateURL(), t.templateURL());
}

TEST(TemplateList, ScansPackagesSortsAndShowsUpperCaseNames)
{
    test::TempDir dir;
    makePackage(dir.path, "b.zvt", describe(R"("TemplateName": "beta", "TemplateDuration": 75)"), true);
    makePackage(dir.path, "a.ZVT", describe(R"("TemplateName": "Alpha")"));
    makePackage(dir.path, "g.zvt", describe(R"("TemplateName": "GAMMA")"));
    makePackage(dir.path, "bad.zvt", "{ not json");
    makePackage(dir.path, "nodesc.zvt", R"({"Playlist": []})");
    fs::create_directories(dir.path / "nomain.zvt");
    writeFile(dir.path / "nomain.zvt" / "readme.txt", "x");
    writeFile(dir.path / "plain.zvt", describe(R"("TemplateName": "plain file")"));
    makePackage(dir.path / "sub", "deep.zvt", describe(R"("TemplateName": "in a sub-folder")"));

    ZVTemplateArray list;
    // The model is made over the empty list, so the rows counted below show that it follows a
    // later refresh.
    TemplateListModel model(list);
    list.refreshFromFolder(QString::fromStdString(dir.path.string()));
    // The rows are b, a, g, bad and nodesc; "a.ZVT" shows that the suffix's case does not matter.
    // Left out are the folder without a main file, the plain file with the suffix, and the package
    // in a sub-folder, which is not searched.
    ASSERT_EQ(model.rowCount(), 5);
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.data(model.index(r), Qt::DisplayRole).toString();
    // Two unreadable descriptions give empty names, sorted first.
    EXPECT_EQ(names, (QStringList{"", "", "ALPHA", "BETA", "GAMMA"}));

    const TemplatePtr beta = model.templateAt(3);
    EXPECT_EQ(beta->templateDuration(), " 1:15");
    EXPECT_EQ(beta->templateThumbnail().size(), QSize(16, 9));
    EXPECT_EQ(model.templateAt(0)->templateDuration(), "     ");
    EXPECT_TRUE(model.templateAt(2)->templateThumbnail().isNull());

    // A second refresh replaces the objects with new ones made from disk.
    list.refreshFromFolder(QString::fromStdString(dir.path.string()));
    // The pointers are compared, not the contents, since the package on disk has not changed
    // between the two scans.
    EXPECT_NE(model.templateAt(3), beta);

    // A folder that does not exist empties the list; the rows of the earlier folder do not stay.
    list.refreshFromFolder(QString::fromStdString((dir.path / "missing").string()));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TemplateList, UseCountsAndDeletionNotice)
{
    ZVTemplateArray list;
    list.useTemplate("Surf");
    list.useTemplate("Surf");
    // Uses are counted by name: two uses less one leave 1, and the next resign brings the name to
    // zero and takes its entry out. Resigning a name that was not in use adds no entry and no
    // negative count.
    list.resignTemplate("Surf");
    EXPECT_EQ(list.usedTemplates().value("Surf"), 1);
    list.resignTemplate("Surf");
    EXPECT_FALSE(list.isUsed("Surf"));
    list.resignTemplate("Never used");
    EXPECT_TRUE(list.usedTemplates().isEmpty());

    QList<QUrl> seen;
    QObject::connect(&list, &ZVTemplateArray::templateDeleteClicked, [&](const QUrl& u) { seen << u; });
    QObject::connect(&list, &ZVTemplateArray::templateDeleteClicked, [&](const QUrl& u) { seen << u; });
    list.postTemplateDeleteClicked(QUrl::fromLocalFile("/t/x.zvt"));
    // One notice reaches both connections, which is what lets several browsers hear of the same
    // deletion.
    EXPECT_EQ(seen.size(), 2);
}

TEST(TemplateGuid, RoundTripAndPartialReads)
{
    TemplateGuid g;
    g.readText("0123abcd-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(g.text(), "0123ABCD-89AB-CDEF-0123-456789ABCDEF");
    TemplateGuid again;
    again.readText(g.text());
    EXPECT_EQ(again, g);

    const TemplateGuid base = g;
    // Reading goes over the value already held, so a part that cannot be read keeps its old
    // digits. In the fourth case 123456789 keeps its last eight digits and 12345 its last four,
    // "zz" leaves CDEF, and "QQ11" replaces only the second byte of 0123, giving 0111. "XX"
    // likewise keeps the 45 of the last part.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1-2-3-4", "0123ABCD-89AB-CDEF-0123-456789ABCDEF"},              // four parts: ignored
        {"1-2-3-456-FFFFFFFFFFFF", "00000001-0002-0003-0123-FFFFFFFFFFFF"},  // short 4th part kept
        {"1-2-3-4567-FFFF", "00000001-0002-0003-4567-456789ABCDEF"},        // short 5th part: stop
        {"123456789-12345-zz-QQ11-XX0000000000", "23456789-2345-CDEF-0111-450000000000"},
        {"------", "0123ABCD-89AB-CDEF-0123-456789ABCDEF"},
        {"", "0123ABCD-89AB-CDEF-0123-456789ABCDEF"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each text, since what one read leaves behind would show in the next.
        TemplateGuid t = base;
        t.readText(c.text);
        EXPECT_EQ(t.text(), c.expected) << c.text;
    }
    EXPECT_NE(TemplateGuid::random(), TemplateGuid::random());
}

}  // namespace
}  // namespace qb
