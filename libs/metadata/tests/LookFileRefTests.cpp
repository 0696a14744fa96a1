/*
 * Checks the CRC routine, the import of XML look files into LUT files, the reading of LUT headers,
 * and the naming and sorting of looks for a chooser. The look tests share one fixture, which gives
 * them a looks folder, a folder for incoming XML files and a list that catches alerts. Where a
 * test checks an imported table's CRC, it computes the expected value from the floats it dumped
 * into the XML, so a match shows that the import kept their bytes.
 */
#include "TestSupport.h"

#include "libs/metadata/AlertHook.h"
#include "libs/metadata/Crc32.h"
#include "libs/metadata/LookFileRef.h"
#include "platform/PreferenceDomain.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

using namespace qb;
using qbtest::ascii;
using qbtest::cat;
using qbtest::hex;
using qbtest::readFile;
using qbtest::writeFile;
namespace fs = std::filesystem;

// calccrc starts from all ones and inverts the result; update_crc does neither, so the piecewise
// run below supplies both itself. 0xCBF43926 is the standard CRC-32 check value for these nine
// digits.
TEST(Crc32, KnownValues)
{
    const auto* digits = reinterpret_cast<const unsigned char*>("123456789");
    EXPECT_EQ(calccrc(digits, 9), 0xCBF43926u);
    // With no bytes the starting ones are simply inverted to zero.
    EXPECT_EQ(calccrc(digits, 0), 0u);
    // In pieces, as a running CRC.
    std::uint32_t crc = update_crc(0xFFFFFFFFu, digits, 4);
    crc = update_crc(crc, digits + 4, 5);
    EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0xCBF43926u);
}

namespace {

// A table of N³ RGB float triples as the XML's hexadecimal dump.
std::vector<float> rampTable(int n)
{
    // The values rise from 0 and stay below 1, all different, so a misplaced one shows. N = 2
    // gives 24 floats, 0 to 23/24.
    std::vector<float> t;
    for (int i = 0; i < 3 * n * n * n; ++i) t.push_back(float(i) / float(3 * n * n * n));
    return t;
}

// Writes each float as eight digits in memory byte order, the order the CRC is taken over. A space
// follows each word, or a newline after every eighth, since 32 bytes are eight floats.
std::string hexDump(const std::vector<float>& table)
{
    std::string s;
    char buf[3];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(table.data());
    for (std::size_t i = 0; i < table.size() * 4; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        s += buf;
        if (i % 4 == 3) s += (i % 32 == 31) ? "\n" : " ";
    }
    return s;
}

class LookFiles : public qbtest::XdgFixture {
protected:
    void SetUp() override
    {
        XdgFixture::SetUp();
        looks = data / "Quorbeam" / "LUTs";
        fs::create_directories(looks);
        incoming = root / "incoming";
        fs::create_directories(incoming);
        // The hook holds `this`, so TearDown has to clear it before the fixture goes.
        setAlertHook([this](const std::string& text) { alerts.push_back(text); });
    }
    void TearDown() override { setAlertHook({}); }

    fs::path xml(const std::string& name, const std::string& body)
    {
        const auto p = incoming / name;
        std::ofstream(p) << "<?xml version=\"1.0\"?>\n<looks>\n" << body << "</looks>\n";
        return p;
    }

    fs::path looks, incoming;
    std::vector<std::string> alerts;
};

}  // namespace

TEST_F(LookFiles, XmlLookBecomesALutFile)
{
    const auto table = rampTable(2);
    const auto file = xml("Warm Sunset.xml", "<LUT>\n <size> 2. </size>\n <data>\n" + hexDump(table) + "</data>\n</LUT>\n");
    std::error_code ec;
    auto ref = LookFileRef::initFromLookFile(file, ec);
    ASSERT_TRUE(ref) << ec.message();
    EXPECT_TRUE(alerts.empty());

    // The CRC covers the table's raw float bytes alone, here 24 × 4 = 96, and also names the file
    // below.
    const std::uint32_t crc = calccrc(reinterpret_cast<const unsigned char*>(table.data()), table.size() * 4);
    EXPECT_EQ(ref->CRC(), crc);
    EXPECT_EQ(ref->version(), 2);
    EXPECT_EQ(ref->displayName(), "Warm Sunset");
    char name[32];
    std::snprintf(name, sizeof name, "%08X.qblook", crc);
    const Data lut = readFile(looks / name);
    ASSERT_EQ(lut.size(), 64u + 12u * 8u);
    Data nameField = ascii("Warm Sunset");
    nameField.resize(40, 0);
    // Four magic bytes, five 4-byte words and the 40-byte name make the 64: 4 + 20 + 40. The first
    // word is the version, little-endian.
    EXPECT_EQ(Data(lut.begin(), lut.begin() + 64),
              cat({ascii("QBLK"), hex("02000000 40000000 02000000 015a0100 0a160200"), nameField}));
    EXPECT_EQ(std::memcmp(lut.data() + 64, table.data(), 96), 0);
    // The XML file is kept beside its tables.
    EXPECT_EQ(readFile(looks / "Warm Sunset.xml"), readFile(file));

    // Read back through the header.
    auto listed = LookFileRef::initFromPath(looks / name, ec);
    ASSERT_TRUE(listed) << ec.message();
    EXPECT_EQ(listed->CRC(), crc);
    EXPECT_EQ(listed->version(), 2);
    EXPECT_EQ(listed->displayName(), "Warm Sunset");

    // The same look again writes nothing: an empty reference.
    const auto before = fs::last_write_time(looks / name);
    auto again = LookFileRef::initFromLookFile(file, ec);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->CRC(), 0u);
    EXPECT_EQ(again->version(), 0);
    EXPECT_FALSE(again->displayName());
    EXPECT_EQ(fs::last_write_time(looks / name), before);
}

TEST_F(LookFiles, XmlTableBounds)
{
    std::error_code ec;
    // Words beyond the 3 × N³ of the table are ignored.
    auto table = rampTable(1);
    std::vector<float> longer = table;
    // Four words where N = 1 needs three; the CRC must still be that of the first 12 bytes.
    longer.push_back(9.0f);
    auto ref = LookFileRef::initFromLookFile(xml("long.xml", "<LUT><size>1</size><t>" + hexDump(longer) + "</t></LUT>"), ec);
    ASSERT_TRUE(ref) << ec.message();
    EXPECT_EQ(ref->CRC(), calccrc(reinterpret_cast<const unsigned char*>(table.data()), 12));

    // Too few words is no table.
    table.pop_back();
    EXPECT_FALSE(LookFileRef::initFromLookFile(xml("short.xml", "<LUT><size>1</size><t>" + hexDump(table) + "</t></LUT>"), ec));
    EXPECT_EQ(ec, std::errc::bad_message);

    // Two tables, two files; the reference is the last one's.
    const auto a = rampTable(1);
    const std::vector<float> b{1, 2, 3};
    ref = LookFileRef::initFromLookFile(
        xml("two.xml", "<LUT><size>1</size><t>" + hexDump(a) + "</t><t>" + hexDump(b) + "</t></LUT>"), ec);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->CRC(), calccrc(reinterpret_cast<const unsigned char*>(b.data()), 12));

    // A document that cannot be read is an error, not an empty look.
    EXPECT_FALSE(LookFileRef::initFromLookFile(incoming / "absent.xml", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // Neither element is closed, so the file exists but does not parse, and the error differs from
    // that of the absent file.
    std::ofstream(incoming / "broken.xml") << "<looks><LUT>";
    EXPECT_FALSE(LookFileRef::initFromLookFile(incoming / "broken.xml", ec));
    EXPECT_EQ(ec, std::errc::bad_message);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LookFiles, XmlAlerts)
{
    std::error_code ec;
    EXPECT_FALSE(LookFileRef::initFromLookFile(xml("big.xml", "<LUT><size>65</size><t>00</t></LUT>"), ec));
    // The size comes after the table, so it is still unknown when the table is reached, and the
    // look is refused.
    EXPECT_FALSE(LookFileRef::initFromLookFile(xml("nosize.xml", "<LUT><t>00000000</t><size>2</size></LUT>"), ec));
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "Error : LUT (big.xml) is too large, a maximum of 64x64x64 is supported",
                          "Error : LUT (nosize.xml) has no defined table size"}));
    EXPECT_TRUE(fs::is_empty(looks));

    // Without a hook the text goes to standard error.
    setAlertHook({});
    testing::internal::CaptureStderr();
    // There is no table here at all, so the alert comes from the size alone.
    EXPECT_FALSE(LookFileRef::initFromLookFile(xml("big.xml", "<LUT><size>99</size></LUT>"), ec));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error : LUT (big.xml) is too large, a maximum of 64x64x64 is supported\n");
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(LookFiles, HeadersAndNames)
{
    std::error_code ec;
    Data header(64, 0);
    std::memcpy(header.data(), "QBLK", 4);
    header[4] = 1;
    writeFile(looks / "0000ABCD.qblook", header);
    auto v1 = LookFileRef::initFromPath(looks / "0000ABCD.qblook", ec);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->version(), 1);
    // The header built above holds no CRC: it is read from the file name, 0000ABCD giving 0xABCD.
    EXPECT_EQ(v1->CRC(), 0xABCDu);
    // With version 1 and an empty name field, the file's own name is shown, extension included.
    EXPECT_EQ(v1->displayName(), "0000ABCD.qblook");

    // Reversed magic: the version is byte-swapped. A name field without a terminator stops at 40.
    Data swapped(64, 'n');
    std::memcpy(swapped.data(), "KLBQ", 4);
    // Bytes 00 00 00 02 are 2 in the swapped order; read as little-endian they would be
    // 0x02000000.
    std::memcpy(swapped.data() + 4, hex("00000002").data(), 4);
    writeFile(looks / "12345678.qblook", swapped);
    auto v2 = LookFileRef::initFromPath(looks / "12345678.qblook", ec);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->version(), 2);
    // The name field runs from byte 24 to the end of the header, all 'n', so only its width ends
    // the name.
    EXPECT_EQ(v2->displayName(), std::string(40, 'n'));

    // Refused: names that are not eight hexadecimal digits, short files, missing files.
    writeFile(looks / "1234567G.qblook", header);
    EXPECT_FALSE(LookFileRef::initFromPath(looks / "1234567G.qblook", ec));
    writeFile(looks / "123456789.qblook", header);
    EXPECT_FALSE(LookFileRef::initFromPath(looks / "123456789.qblook", ec));
    writeFile(looks / "00000001.qblook", Data(header.begin(), header.begin() + 30));
    EXPECT_FALSE(LookFileRef::initFromPath(looks / "00000001.qblook", ec));
    EXPECT_EQ(ec, std::errc::bad_message);
    EXPECT_FALSE(LookFileRef::initFromPath(looks / "00000002.qblook", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(LookFiles, GenerateKeepsNamesShortAndVersionTwoFiles)
{
    std::error_code ec;
    Data record(64 + 12, 0);
    LookFileRef ref;
    ASSERT_TRUE(ref.generateLUTFile(0x42, record, 1, std::string(45, 'a') + ".xml", ec)) << ec.message();
    EXPECT_EQ(ref.displayName(), std::string(39, 'a'));
    const Data lut = readFile(looks / "00000042.qblook");
    EXPECT_EQ(Data(lut.begin() + 24, lut.begin() + 64), cat({Data(39, 'a'), Data{0}}));

    // A version 2 file of that CRC stays; the reference too.
    LookFileRef second;
    // False with `ec` clear means the file was already there; the refusal below sets `ec` as well.
    EXPECT_FALSE(second.generateLUTFile(0x42, record, 1, "other", ec));
    EXPECT_FALSE(ec);
    EXPECT_EQ(second.CRC(), 0u);

    // A record too small for its table, or a size past 64, is refused.
    EXPECT_FALSE(second.generateLUTFile(0x43, record, 2, "x", ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(fs::exists(looks / "00000043.qblook"));

    // The looks folder follows "LUTsPath".
    platform::PreferenceDomain domain("com.quorbeam.codec");
    ASSERT_TRUE(domain.setValue("LUTsPath", Value((root / "elsewhere").string()), ec));
    EXPECT_EQ(LookFileRef::lutFilePath(0xCBF43926), root / "elsewhere" / "CBF43926.qblook");
}

TEST_F(LookFiles, ChooserNames)
{
    const auto none = LookFileRef::initNone();
    EXPECT_EQ(none.displayName(), "None");
    EXPECT_EQ(none.CRC(), 0u);
    EXPECT_FALSE(LookFileRef().displayName());
    EXPECT_EQ(LookFileRef().length(), 0);

    std::error_code ec;
    Data record(64 + 12, 0);
    const std::pair<std::uint32_t, const char*> looksMade[] = {{1, "Beach"}, {2, "alpine"}, {3, "BEACH"}, {4, "beach"}};
    for (const auto& [crc, name] : looksMade) {
        LookFileRef made;
        ASSERT_TRUE(made.generateLUTFile(crc, record, 1, name, ec)) << ec.message();
    }

    // As the chooser lists them: "None", then each file, its name made unique, then sorted.
    std::vector<LookFileRef> list{none};
    for (std::uint32_t crc = 1; crc <= 4; ++crc) {
        auto ref = LookFileRef::initFromPath(LookFileRef::lutFilePath(crc), ec);
        ASSERT_TRUE(ref) << ec.message();
        // isInArray ignores case and counts the modifier. Beach and alpine pass as they are; BEACH
        // clashes and becomes BEACH_1; beach clashes, then beach_1 clashes with BEACH_1, so it
        // ends as beach_2. The entry joins the list only after the loop, or it would clash with
        // itself.
        for (int n = 1; ref->isInArray(list); ++n) ref->makeNameUnique(n);
        list.push_back(*ref);
    }
    // The order ignores case too: alpine comes before Beach, which plain byte order would reverse.
    std::sort(list.begin(), list.end(), [](const LookFileRef& a, const LookFileRef& b) { return a.lookNameCompare(b) < 0; });
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(*r.displayName());
    EXPECT_EQ(names, (std::vector<std::string>{"alpine", "Beach", "BEACH_1", "beach_2", "None"}));

    // A copy takes name, version and CRC, not the modifier.
    const auto copy = LookFileRef::initFromRef(list[2]);
    EXPECT_EQ(copy.displayName(), "BEACH");
    EXPECT_EQ(copy.CRC(), 3u);
    EXPECT_EQ(copy.version(), 2);
}
