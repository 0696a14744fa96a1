// Colour database records and containers: the byte layout, reading every whole record, names
// and lengths from outside, and dates kept across daylight-saving changes.

#include "libs/corrections/ColorDatabaseRecord.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace qb::corrections;
namespace fs = std::filesystem;

// 36 characters of GUID and five of extension make 41; with the closing NUL they fill the 42-byte
// name field exactly.
constexpr const char* kClipName = "01234567-89ab-cdef-0123-456789abcdef.colr";
// 2026-07-14 09:08:07 and 2026-01-20 22:30:05 in Berlin: one under summer time, one not.
constexpr std::time_t kSummer = 1784012887;
constexpr std::time_t kWinter = 1768944605;

// One record as the layout gives it, written out by hand.
const qb::Data kFixture = [] {
    // The 42-byte name field, then 2 bytes of version, 4 of length and six date fields of 2 bytes
    // each: 60 bytes before the data.
    qb::Data d(kClipName, kClipName + 41);
    d.push_back(0);
    // Numbers are little-endian, so 2026 = 0x07EA is written ea 07. Months count from 1, and the
    // time is local time.
    const std::uint8_t header[] = {0x01, 0x00,                      // version
                                   0x0c, 0x00, 0x00, 0x00,          // length 12
                                   0xea, 0x07, 0x07, 0x00, 0x0e, 0x00,  // 2026-07-14
                                   0x09, 0x00, 0x08, 0x00, 0x07, 0x00}; // 09:08:07
    d.insert(d.end(), std::begin(header), std::end(header));
    // Twelve bytes are the least a clip file may hold, so the whole record has 72.
    const std::string data = "0123456789AB";
    d.insert(d.end(), data.begin(), data.end());
    return d;
}();

// Record dates are local time without a zone, so the tests run under a fixed zone that has summer
// time.
class ColorDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The optional keeps "not set" apart from "set to an empty text", so that TearDown can
        // restore either one.
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        useZone("Europe/Berlin");
    }
    void TearDown() override
    {
        if (savedTz_)
            ::setenv("TZ", savedTz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // The C library rereads TZ for certain only when tzset is called, so the two calls belong
    // together.
    static void useZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    fs::path writeFile(const fs::path& folder, const std::string& name, const std::string& bytes, std::time_t mtime)
    {
        const auto p = folder / name;
        // The temporary stream is closed at the end of this statement. That has to come before the
        // time is set, as a later write would move it again.
        std::ofstream(p, std::ios::binary) << bytes;
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        return p;
    }
    static std::string guidName(char fill, const std::string& ext)
    {
        // Groups of 8, 4, 4, 4 and 12 copies of one character, which makes 36 characters in the
        // shape of a GUID.
        return std::string(8, fill) + "-" + std::string(4, fill) + "-" + std::string(4, fill) + "-" +
               std::string(4, fill) + "-" + std::string(12, fill) + "." + ext;
    }

    qb::test::TempDir tmp{"colordb"};

private:
    std::optional<std::string> savedTz_;
};

TEST_F(ColorDatabaseTest, RecordMatchesTheHandMadeLayoutBothWays)
{
    const auto file = writeFile(tmp.path, kClipName, "0123456789AB", kSummer);
    qb::Data out;
    ASSERT_TRUE(appendDatabase(file, out));
    // The date in the record is the file's modification time, so this also checks the change from
    // kSummer to 09:08:07 local time.
    EXPECT_EQ(out, kFixture);

    const auto read = readContainer(kFixture);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_FALSE(read.damaged());
    const auto& r = read.records[0];
    EXPECT_EQ(r.name, kClipName);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.date, (RecordDate{2026, 7, 14, 9, 8, 7}));
    EXPECT_EQ(r.data, qb::Data(kFixture.end() - 12, kFixture.end()));
    // Turning the local date back into a time has to find the summer-time offset by itself, as the
    // record does not store one.
    EXPECT_EQ(r.date.toTime(), kSummer);
}

TEST_F(ColorDatabaseTest, OnlyClipFilesOfTwelveBytesOrMoreQualify)
{
    struct Case {
        std::string name;
        std::size_t size;
        bool qualifies;
    };
    // Extensions count in either case, and each refused row breaks one rule: 11 bytes is one too
    // few, lut1 and col are not clip extensions, and "short" is not a GUID.
    const Case cases[] = {
        {guidName('a', "colr"), 12, true},
        {guidName('a', "COL1"), 40, true},
        {guidName('a', "col2"), 11, false},
        {guidName('a', "lut1"), 40, false},
        {guidName('a', "col"), 40, false},
        {"short.colr", 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = writeFile(tmp.path, c.name, std::string(c.size, 'x'), kWinter);
        // Bytes already in the buffer show that a record is added at the end, and that a refused
        // file leaves the buffer untouched.
        qb::Data out{1, 2, 3};
        EXPECT_EQ(appendDatabase(file, out), c.qualifies);
        // Three bytes were there before, 60 come before the data, and then the data itself: 75 for
        // a file of 12 bytes.
        EXPECT_EQ(out.size(), c.qualifies ? 3 + 60 + c.size : 3u);
    }
    qb::Data out;
    EXPECT_FALSE(appendDatabase(tmp.path / guidName('b', "colr"), out)) << "missing file";
}

// Containers built record by record, some of them damaged as a stranger's file may be.
TEST_F(ColorDatabaseTest, ReadsEveryWholeRecordAndSkipsBadOnes)
{
    const auto record = [](std::string name, std::size_t dataSize) {
        ColorDatabaseRecord r{std::move(name), 1, {2026, 1, 2, 3, 4, 5}, qb::Data(dataSize, 0x5a)};
        return r;
    };
    const auto build = [](std::initializer_list<ColorDatabaseRecord> records) {
        qb::Data d;
        // appendRecord also takes the bad names used below, so it is the reader that has to refuse
        // them.
        for (const auto& r : records) EXPECT_TRUE(appendRecord(r, d));
        return d;
    };
    // Record a takes 60 + 12 = 72 bytes and b takes 60 + 40 = 100, so b starts at offset 72 when
    // it follows a.
    const auto a = record(guidName('a', "colr"), 12);
    const auto b = record(guidName('b', "col1"), 40);

    struct Case {
        const char* what;
        qb::Data bytes;
        std::vector<std::string> names;
        std::size_t skipped;
        bool trailing;
    };
    // Two results are kept apart: a record that is refused counts as skipped, while leftover bytes
    // shorter than a header only set the trailing flag.
    std::vector<Case> cases;
    cases.push_back({"one record of 72 bytes", build({a}), {a.name}, 0, false});
    cases.push_back({"last record of 100 bytes", build({a, b}), {a.name, b.name}, 0, false});
    cases.push_back({"empty", {}, {}, 0, false});
    {
        auto d = build({a});
        d.resize(d.size() + 20, 0);
        cases.push_back({"bytes too few for a header", d, {a.name}, 0, true});
    }
    {
        auto d = build({a, b});
        // Record b still claims 40 bytes of data but only 39 are left. It is dropped whole and not
        // cut short.
        d.pop_back();
        cases.push_back({"length past the end", d, {a.name}, 1, false});
    }
    {
        auto d = build({a, b});
        // The length of the second record sits behind its name and version, at 42 + 2 = 44. All
        // bits set gives 4294967295, which would wrap if it were added to a 32-bit offset.
        d[72 + 44] = d[72 + 45] = d[72 + 46] = d[72 + 47] = 0xff;
        cases.push_back({"huge length", d, {a.name}, 1, false});
    }
    {
        auto d = build({a, b});
        // This overwrites the NUL as well but leaves the length alone, so the reader can still
        // step over the record and reach b.
        std::fill(d.begin(), d.begin() + 42, 'x');
        cases.push_back({"name without NUL", d, {b.name}, 1, false});
    }
    // Swapping the first three characters for "../" keeps the name at 41 characters, so it fits
    // the field and only the separator is wrong.
    cases.push_back({"path separator", build({record("../" + guidName('c', "colr").substr(3), 12), b}), {b.name}, 1,
                     false});
    cases.push_back({"parent folder", build({record("..", 12), b}), {b.name}, 1, false});
    cases.push_back({"empty name", build({record("", 12), b}), {b.name}, 1, false});
    // The bytes FF and FE occur nowhere in valid UTF-8.
    cases.push_back({"not UTF-8", build({record("\xff\xfe.colr", 12), b}), {b.name}, 1, false});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = readContainer(c.bytes);
        std::vector<std::string> names;
        for (const auto& r : read.records) names.push_back(r.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(read.skipped, c.skipped);
        EXPECT_EQ(read.trailingBytes, c.trailing);
    }
    const auto read = readContainer(build({a, b}));
    ASSERT_EQ(read.records.size(), 2u);
    // The loop compares names only; this compares a whole record, and one that does not start at
    // offset 0.
    EXPECT_EQ(read.records[1], b);
}

TEST_F(ColorDatabaseTest, ExportThenImportKeepsBytesAndDatesAcrossSummerTime)
{
    const auto db = tmp.path / "db";
    fs::create_directory(db);
    // The two sides of the clock change. The third date is 60 days after kSummer, in September,
    // and still falls under summer time.
    std::map<std::string, std::pair<std::string, std::time_t>> files = {
        {guidName('1', "colr"), {std::string(12, 's'), kSummer}},
        {guidName('2', "col1"), {std::string(300, 'w'), kWinter}},
        {guidName('3', "col2"), {std::string(40, 'x'), kSummer + 3600 * 24 * 60}},
    };
    for (const auto& [name, f] : files) writeFile(db, name, f.first, f.second);
    writeFile(db, "notes.txt", "not a clip file at all", kWinter);

    std::error_code ec;
    const auto archive = tmp.path / "db.cdb";
    const auto exported = exportDatabase(db, archive, ec);
    ASSERT_TRUE(exported) << ec.message();
    EXPECT_EQ(exported->records, 3u);
    // notes.txt is not lost silently: it is counted as left out.
    EXPECT_EQ(exported->leftOut, 1u);

    // The reading side, in the same zone, at whatever time of year the test runs.
    useZone("Europe/Berlin");
    const auto bytes = [&] {
        std::ifstream in(archive, std::ios::binary);
        return qb::Data(std::istreambuf_iterator<char>(in), {});
    }();
    const auto read = readContainer(bytes);
    EXPECT_FALSE(read.damaged());
    ASSERT_EQ(read.records.size(), 3u);
    const auto imported = tmp.path / "imported";
    fs::create_directory(imported);
    // writeRecordFile also sets the file's time from the record's date, which the loop below
    // checks to the second.
    for (const auto& r : read.records) ASSERT_TRUE(writeRecordFile(imported, r, ec)) << ec.message();

    for (const auto& [name, f] : files) {
        SCOPED_TRACE(name);
        std::ifstream in(imported / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), f.first);
        // A wrong choice of offset would show here as a difference of 3600 seconds.
        EXPECT_EQ(modificationTime(imported / name, ec), f.second);
    }
    EXPECT_FALSE(fs::exists(imported / "notes.txt"));

    // Exporting the imported copy gives the same records.
    const auto again = exportDatabase(imported, tmp.path / "again.cdb", ec);
    ASSERT_TRUE(again);
    std::ifstream in(tmp.path / "again.cdb", std::ios::binary);
    auto reread = readContainer(qb::Data(std::istreambuf_iterator<char>(in), {})).records;
    auto first = read.records;
    // A folder lists its files in no fixed order, so both sides are sorted by name before they are
    // compared.
    const auto byName = [](const auto& x, const auto& y) { return x.name < y.name; };
    std::ranges::sort(first, byName);
    std::ranges::sort(reread, byName);
    EXPECT_EQ(reread, first);
}

TEST_F(ColorDatabaseTest, SmallAndEmptyExports)
{
    const auto db = tmp.path / "db";
    fs::create_directory(db);
    std::error_code ec;

    // Nothing to export: no archive, and the caller learns why.
    auto result = exportDatabase(db, tmp.path / "empty.cdb", ec);
    // An empty folder is not an error: the result is there with a count of 0, and the missing
    // archive is the sign that nothing was written.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->records, 0u);
    EXPECT_FALSE(fs::exists(tmp.path / "empty.cdb"));

    // One clip file of 12 bytes: a 72-byte archive that reads back whole.
    writeFile(db, kClipName, "0123456789AB", kSummer);
    result = exportDatabase(db, tmp.path / "small.cdb", ec);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->records, 1u);
    EXPECT_EQ(fs::file_size(tmp.path / "small.cdb"), 72u);

    // A folder that cannot be read is different: no result comes back, and ec says why.
    EXPECT_FALSE(exportDatabase(tmp.path / "missing", tmp.path / "x.cdb", ec));
    EXPECT_TRUE(ec);
}

TEST_F(ColorDatabaseTest, SidecarImportAsksOnlyBeforeReplacingNewerFiles)
{
    const auto db = tmp.path / "db";
    fs::create_directory(db);
    // All records carry this one date; the cases differ only in the age of the file already there.
    const RecordDate date = RecordDate::fromTime(kSummer);
    struct Case {
        std::string name;
        std::optional<std::time_t> existing;  // the file already there, if any
        bool answer;                          // to the question, if asked
        bool asked;
        bool replaced;
    };
    // No file, an older one and one of the same age are replaced without a question. Only a file
    // newer than the record, here by 60 seconds, leads to one, and then the answer decides.
    const Case cases[] = {
        {guidName('1', "colr"), std::nullopt, false, false, true},
        {guidName('2', "colr"), kSummer - 60, false, false, true},
        {guidName('3', "colr"), kSummer, false, false, true},
        {guidName('4', "colr"), kSummer + 60, false, true, false},
        {guidName('5', "colr"), kSummer + 60, true, true, true},
    };
    std::vector<ColorDatabaseRecord> records;
    for (const auto& c : cases) {
        // The old text has 13 bytes and the record 20, so the size later tells which of them is in
        // place.
        if (c.existing) writeFile(db, c.name, "existing file", *c.existing);
        records.push_back({c.name, 1, date, qb::Data(20, 'r')});
    }
    std::vector<std::string> asked;
    const auto result = importRecords(records, db, [&](const std::string& name) {
        asked.push_back(name);
        const auto it = std::ranges::find(cases, name, &Case::name);
        // A name outside the table is answered with no.
        return it != std::end(cases) && it->answer;
    });
    EXPECT_EQ(result.written, 4u);
    // A file kept on request is counted on its own and is not a failure.
    EXPECT_EQ(result.kept, 1u);
    EXPECT_EQ(result.failed, 0u);
    std::error_code ec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked once at most for each name, and not at all where no newer file stands in the way.
        EXPECT_EQ(std::ranges::count(asked, c.name), c.asked ? 1 : 0);
        EXPECT_EQ(fs::file_size(db / c.name), c.replaced ? 20u : 13u);
        if (c.replaced) {
            // A replaced file takes the record's date and not the time of the import.
            EXPECT_EQ(modificationTime(db / c.name, ec), kSummer);
        }
    }

    // Without anyone to ask, newer files stay; names from elsewhere never leave the folder.
    records = {{guidName('4', "colr"), 1, date, qb::Data(20, 'r')}, {"../escape.colr", 1, date, qb::Data(20, 'r')}};
    // The fourth file is still the newer one, as the first import kept it. A null callback counts
    // as the answer no.
    const auto unasked = importRecords(records, db, nullptr);
    EXPECT_EQ(unasked.kept, 1u);
    // The name that leads out of the folder counts as failed, not as kept, and does not stop the
    // rest of the import.
    EXPECT_EQ(unasked.failed, 1u);
    EXPECT_FALSE(fs::exists(tmp.path / "escape.colr"));
}

TEST_F(ColorDatabaseTest, RecordFilesStayInTheirFolder)
{
    std::error_code ec;
    const auto folder = tmp.path / "db";
    fs::create_directory(folder);
    for (const char* name : {"../escape.colr", "..", ""}) {
        ColorDatabaseRecord r{name, 1, {2026, 1, 2, 3, 4, 5}, qb::Data(12, 1)};
        // The write checks names itself, so a record that never went through readContainer is held
        // to the same rule.
        EXPECT_FALSE(writeRecordFile(folder, r, ec)) << name;
    }
    EXPECT_FALSE(fs::exists(tmp.path / "escape.colr"));

    // Fields out of range keep the data and leave the write time.
    ColorDatabaseRecord r{kClipName, 1, {2026, 13, 40, 25, 61, 61}, qb::Data(12, 1)};
    // Month 13 and hour 25 are not carried over into the next year or day; there is simply no
    // time.
    EXPECT_FALSE(r.date.toTime());
    // The clip's data matters more than its date, so the write still succeeds.
    EXPECT_TRUE(writeRecordFile(folder, r, ec));
    EXPECT_EQ(fs::file_size(folder / kClipName), 12u);
}

}  // namespace
