/*
 * Checks that Value trees survive being written to and read from JSON and property lists, and that
 * what a form cannot carry is refused with a message. Readers and writers return an optional and
 * can fill an error string, so the tests assert the result first and then look for telling words
 * in the message. sampleTree supplies the tree for the round trips, while binaryChain and
 * xmlArrays build lists by hand to probe the limits on depth and repetition. The tests share no
 * state and need no order.
 */
#include "libs/common/ValueJson.h"
#include "libs/common/ValuePlist.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace qb;

namespace {

// Data and dates go in only on request, since the JSON writer refuses them; null is left out
// because the property list writer refuses it.
Value sampleTree(bool withPlistOnlyKinds)
{
    // The values are chosen to show losses: the largest int64 would change if passed through a
    // double, and 3.0 must come back as a real, not as the integer 3.
    Dictionary d{
        {"text", "héllo \"quoted\" <tag>"},
        {"int", std::int64_t{-42}},
        {"big", std::numeric_limits<std::int64_t>::max()},
        {"real", 0.1},
        {"whole real", 3.0},
        {"yes", true},
        {"list", Array{1, "two", 2.5, Array{}, Dictionary{}}},
        {"nested", Dictionary{{"a", Dictionary{{"b", Array{false}}}}}},
    };
    if (withPlistOnlyKinds) {
        d.emplace("data", Data{0, 1, 2, 0xff});
        d.emplace("date", Date{1577934245000000});  // 2020-01-02T03:04:05Z
    }
    return Value(std::move(d));
}

}  // namespace

// Equality includes the kind, so 1, 1u and 1.0 are three different values. toInt64 truncates
// toward zero (-2.9 gives -2), holds numbers that are too large at the int64 maximum, and gives
// nothing for text, even when it is all digits.
TEST(Value, KindsStayApart)
{
    EXPECT_EQ(Value(1).kind(), Value::Kind::Int);
    EXPECT_EQ(Value(1u).kind(), Value::Kind::UInt);
    EXPECT_EQ(Value(1.0).kind(), Value::Kind::Real);
    EXPECT_NE(Value(1), Value(1u));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_FALSE(Value(true).isNumber());
    EXPECT_EQ(Value(2.9).toInt64(), 2);
    EXPECT_EQ(Value(-2.9).toInt64(), -2);
    EXPECT_EQ(Value(1e300).toInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).toInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(Value("7").toInt64());
}

TEST(ValueJson, RoundTripKeepsTextAndKinds)
{
    // 18446744073709551615 is 2^64-1, above the int64 range, so it is read as unsigned while 1
    // stays signed. The text has no spaces and its keys ascend, so the compact form can be
    // compared byte for byte.
    const std::string text = R"({"a":1,"b":-1,"c":1.5,"d":3.0,"e":18446744073709551615,"f":[true,null,"x"],"g":{}})";
    auto v = valueFromJson(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("a")->kind(), Value::Kind::Int);
    EXPECT_EQ(v->find("d")->kind(), Value::Kind::Real);
    EXPECT_EQ(v->find("e")->kind(), Value::Kind::UInt);
    EXPECT_EQ(valueToJson(*v, false), text);
    EXPECT_EQ(valueFromJson(*valueToJson(sampleTree(false))), sampleTree(false));
}

TEST(ValueJson, RefusesBadInputAndUnrepresentableValues)
{
    std::string err;
    EXPECT_FALSE(valueFromJson("{\"a\": ", &err));
    EXPECT_FALSE(err.empty());
    // The brackets balance, so only the nesting is wrong, and the message must say so.
    EXPECT_FALSE(valueFromJson(std::string(100000, '[') + std::string(100000, ']'), &err));
    EXPECT_NE(err.find("deeper"), std::string::npos);
}

// Where a data or date value sits is named, so that a failed save says what could not be stored.
TEST(ValueJson, RefusesDataAndDatesNamingWhereTheySit)
{
    // Paths join keys with dots and put list positions, counted from 0, in brackets:
    // clips[1].created is the key created in the second element of clips.
    const struct {
        Value tree;
        std::string error;
    } cases[] = {
        {Value(Date{}), "JSON cannot hold the date value at the top level"},
        {Value(Dictionary{{"a", Value(1)}, {"d", Value(Data{1})}}), "JSON cannot hold the data value at d"},
        {Value(Dictionary{{"clips", Value(Array{Value(1), Value(Dictionary{{"created", Value(Date{})}})})}}),
         "JSON cannot hold the date value at clips[1].created"},
        {Value(Array{Value(Array{Value(Data{})})}), "JSON cannot hold the data value at [0][0]"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(valueToJson(c.tree, true, &err));
        EXPECT_EQ(err, c.error);
    }
    // Text that is not UTF-8 is refused rather than written as a file no reader takes.
    std::string err;
    EXPECT_FALSE(valueToJson(Value(Dictionary{{"clips", Array{Value("ok"), Value("caf\xE9")}}}), true, &err));
    EXPECT_EQ(err, "JSON cannot hold the text at clips[1]: it is not UTF-8");
    // Keys are checked as well as values. The bad byte appears as U+FFFD in the path, so the
    // message itself is valid UTF-8.
    EXPECT_FALSE(valueToJson(Value(Dictionary{{"k\xFF", Value(1)}}), false, &err));
    EXPECT_EQ(err, "JSON cannot hold the text at k\xEF\xBF\xBD: it is not UTF-8");
}

TEST(ValueJson, PermissiveReaderAcceptsLooseTextWithinBounds)
{
    // Text after the value is ignored, the last of two equal keys wins, and malformed UTF-8 is
    // replaced instead of refused, in keys as in strings: ED A0 80 becomes three U+FFFD.
    const struct {
        std::string text;
        std::optional<Value> value;
    } cases[] = {
        {"// by hand\n{\"a\": 1 /* one */} trailing", Value(Dictionary{{"a", Value(1)}})},
        {"{\"a\": 1, \"a\": 2}", Value(Dictionary{{"a", Value(2)}})},
        {"[\"caf\xE9\", \"\xC3\xA9\"]", Value(Array{Value("caf\xEF\xBF\xBD"), Value("\xC3\xA9")})},
        {"{\"k\xFF\": \"\xED\xA0\x80\"}",
         Value(Dictionary{{"k\xEF\xBF\xBD", Value("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")}})},
        // Line and paragraph separators are new lines between members and end a comment;
        // inside a string they are text.
        {"{\"a\": 1,\xE2\x80\xA8\"b\": 2\xE2\x80\xA9}", Value(Dictionary{{"a", Value(1)}, {"b", Value(2)}})},
        {"// note\xE2\x80\xA9[1, /* \xE2\x80\xA8 */ 2]", Value(Array{Value(1), Value(2)})},
        {"[\"x\xE2\x80\xA8y\", \"\\\"\xE2\x80\xA9\"]", Value(Array{Value("x\xE2\x80\xA8y"), Value("\"\xE2\x80\xA9")})},
        {"not json", std::nullopt},
        {"{\"a\": ", std::nullopt},
        {"", std::nullopt},
        {std::string(4, '[') + std::string(4, ']'), Value(Array{Value(Array{Value(Array{Value(Array{})})})})},
        {std::string(5, '[') + std::string(5, ']'), std::nullopt},
        {std::string(6, '['), std::nullopt},
        {"[" + std::string(40, ' ') + "]", std::nullopt},  // past the size bound
    };
    for (const auto& c : cases) {
        std::string err;
        // The bounds are 40 bytes and 4 levels: four nested arrays pass, five fail, and the
        // brackets around 40 spaces make 42 bytes.
        const auto v = valueFromPermissiveJson(c.text, {40, 4}, &err);
        EXPECT_EQ(v, c.value) << testing::PrintToString(c.text);
        EXPECT_EQ(err.empty(), v.has_value()) << err;
    }
}

TEST(ValuePlist, RoundTripBothForms)
{
    const Value tree = sampleTree(true);
    for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto bytes = valueToPlist(tree, format);
        ASSERT_TRUE(bytes);
        auto back = valueFromPlist(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, tree);
        // Writing the tree that was read back must give the same bytes again.
        EXPECT_EQ(valueToPlist(*back, format), bytes);
    }
}

TEST(ValuePlist, ReadsForeignXml)
{
    // The base64 AAEC is the bytes 0, 1, 2. The date is one second past 978307200, the Unix time
    // of 2001-01-01, and is compared in microseconds.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>OverridePath</key><string>/x/y</string>
  <key>n</key><integer>-5</integer>
  <key>r</key><real>0.25</real>
  <key>when</key><date>2001-01-01T00:00:01Z</date>
  <key>raw</key><data>AAEC</data>
</dict></plist>)";
    auto v = valueFromPlist(std::string_view(xml));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->find("OverridePath"), Value("/x/y"));
    EXPECT_EQ(*v->find("n"), Value(-5));
    EXPECT_EQ(*v->find("r"), Value(0.25));
    EXPECT_EQ(*v->find("when"), Value(Date{978307201000000}));
    EXPECT_EQ(*v->find("raw"), Value(Data{0, 1, 2}));
}

TEST(ValuePlist, RefusesBadInput)
{
    std::string err;
    EXPECT_FALSE(valueFromPlist(std::string_view(""), &err));
    EXPECT_FALSE(valueFromPlist(std::string_view("<plist><dict><key>a</key>"), &err));
    // The signature and two more bytes are too short for the 32-byte trailer that ends a binary
    // list.
    EXPECT_FALSE(valueFromPlist(std::string_view("bplist00\x01\x02", 10), &err));
    EXPECT_FALSE(valueToPlist(Value(Dictionary{{"n", nullptr}}), PlistFormat::Xml, &err));
    EXPECT_NE(err.find("null"), std::string::npos);
}

namespace {

// A binary list of `levels` arrays, each referring `times` times to the next; the innermost
// holds `true`, or refers to the outermost again when `cycle` is set.
std::string binaryChain(std::uint32_t levels, unsigned times = 1, bool cycle = false)
{
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    auto be = [&](std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out.push_back(char(v >> (8 * i)));
    };
    for (std::uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(std::uint32_t(out.size()));
        // The high half of the marker, A, means array and the low half is the count, so times must
        // stay below 15, which would announce a separate length.
        out.push_back(char(0xA0 + times));
        for (unsigned k = 0; k < times; ++k) be(i + 1, 4);
    }
    offsets.push_back(std::uint32_t(out.size()));
    if (cycle) {
        // One element that refers back to object 0, so following the references never ends.
        out.push_back(char(0xA1));
        be(0, 4);
    } else {
        out.push_back(char(0x09));
    }
    // Taken before the table is appended. With one level and one reference, the array sits at 8
    // and the value at 13, so the table starts at 14.
    const std::uint64_t table = out.size();
    for (std::uint32_t o : offsets) be(o, 4);
    // The trailer: six zero bytes, the two widths, then the object count, the root object and the
    // table offset in eight bytes each.
    out.append(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    be(offsets.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

std::string xmlArrays(std::size_t levels)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < levels; ++i) s += "<array>";
    s += "<true/>";
    for (std::size_t i = 0; i < levels; ++i) s += "</array>";
    return s + "</plist>";
}

}  // namespace

TEST(ValuePlist, DeepListsAreRefusedBeforeTheLibraryRecursesInBothForms)
{
    // 256 arrays around a value put it at depth 256, the deepest kept.
    Value deepest(true);
    for (int i = 0; i < 256; ++i) deepest = Value(Array{deepest});
    for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto bytes = valueToPlist(deepest, format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(valueFromPlist(*bytes), deepest);
    }
    EXPECT_TRUE(valueFromPlist(xmlArrays(256)));
    EXPECT_TRUE(valueFromPlist(binaryChain(256)));
    // Ten levels of two references unfold to 2^10 = 1024 copies of the innermost value, which is
    // still accepted.
    const auto shared = valueFromPlist(binaryChain(10, 2));  // libplist copies shared objects
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->array()->size(), 2u);

    const std::string deeper = "nested deeper than 256 levels";
    // The 257-level cases fix the exact limit, one past the 256 accepted above. The 10^5 cases
    // need the refusal to come before any recursion that deep, which could exhaust the stack. A
    // cycle has no end, so it too counts as too deep. The doubling chain is only 40 arrays deep,
    // so a limit on depth alone would let it through.
    const struct {
        const char* what;
        std::string bytes, error;
    } refused[] = {
        {"xml, one level too deep", xmlArrays(257), deeper},
        {"xml arrays 10^5 deep", xmlArrays(100000), deeper},
        {"xml dictionaries 10^5 deep",
         [] {
             std::string s = "<plist version=\"1.0\">";
             for (int i = 0; i < 100000; ++i) s += "<dict><key>k</key>";
             s += "<true/>";
             for (int i = 0; i < 100000; ++i) s += "</dict>";
             return s + "</plist>";
         }(),
         deeper},
        {"binary, one level too deep", binaryChain(257), deeper},
        {"binary 10^5 deep", binaryChain(100000), deeper},
        {"binary cycle", binaryChain(3, 1, true), deeper},
        {"binary, 2^41 values unfolded from 40 objects", binaryChain(40, 2), "too many times"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_FALSE(valueFromPlist(c.bytes, &err));
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

TEST(ValuePlist, TextThatIsNotUtf8IsNotWrittenAsABrokenBinaryList)
{
    // A binary list's ASCII string may hold any bytes; the binary writer needs UTF-8.
    const Value foreign(Dictionary{{"caf\xE9", "x"}, {"text", "\xC0\xAF"}});
    std::string err;
    EXPECT_FALSE(valueToPlist(foreign, PlistFormat::Binary, &err));
    EXPECT_NE(err.find("UTF-8"), std::string::npos);
    EXPECT_FALSE(valueToPlist(Value(Array{"\xED\xA0\x80"}), PlistFormat::Binary));  // a surrogate
    // The XML form keeps the bytes as they are, as it did.
    auto xml = valueToPlist(foreign, PlistFormat::Xml);
    ASSERT_TRUE(xml);
    EXPECT_EQ(valueFromPlist(*xml), foreign);

    // The last character lies beyond U+FFFF, so it takes a surrogate pair in the UTF-16 of a
    // binary list, and reading must join the pair again.
    const Value text(Dictionary{{"cl\xC3\xA9", "smile \xF0\x9F\x98\x80"}});
    auto binary = valueToPlist(text, PlistFormat::Binary);
    ASSERT_TRUE(binary);
    EXPECT_EQ(valueFromPlist(*binary), text);
}

TEST(ValuePlist, NulCharactersInTextAreRefusedNotCutShortOrFatal)
{
    // libplist stops the program on a string or key with a NUL inside (UTF-16 in the binary
    // form, any in XML): such lists are refused before it reads them.
    auto utf16 = [](bool key) {
        // A dictionary of one pair; the key or the value is UTF-16 "a\0é".
        const std::string text("\x63\x00\x61\x00\x00\x00\xe9", 7);
        const std::string plain("\x51k", 2);
        std::string out = "bplist00";
        // Object 0 is a dictionary of one pair whose key is object 1 and value object 2; swapping
        // the two strings moves the NUL from key to value.
        const std::string objects[] = {std::string("\xd1\x01\x02", 3), key ? text : plain, key ? plain : text};
        std::vector<std::uint8_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(std::uint8_t(out.size()));
            out += o;
        }
        const auto table = std::uint8_t(out.size());
        out.append(offsets.begin(), offsets.end());
        out.append(6, '\0');
        out += std::string("\x01\x01", 2);
        out += std::string(7, '\0') + "\x03" + std::string(8, '\0') + std::string(7, '\0') + char(table);
        return out;
    };
    const std::string xml = std::string("<plist version=\"1.0\"><dict><key>k</key><string>a") + '\0' +
                            "b</string></dict></plist>";
    // A top string alone, behind a trailer with a reference size no list has (libplist reads it).
    std::string alone = std::string("bplist00\x63\x00\x61\x00\x00\x00\xe9\x08", 16);
    // The string is the only object, at offset 8, and its one-byte offset table follows at 15
    // (0F). The reference size is 9, but a lone string holds no references.
    alone += std::string(6, '\0') + "\x01\x09" + std::string(7, '\0') + "\x01" + std::string(15, '\0') + "\x0f";
    for (const std::string& bytes : {utf16(true), utf16(false), xml}) {
        std::string err;
        EXPECT_FALSE(valueFromPlist(bytes, &err));
        EXPECT_NE(err.find("NUL"), std::string::npos) << err;
    }
    EXPECT_FALSE(valueFromPlist(alone));
    // NULs after the list are no part of it, as before.
    EXPECT_EQ(valueFromPlist(std::string("<plist version=\"1.0\"><true/></plist>\0\0", 38)), Value(true));

    for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::string err;
        // The explicit lengths keep the NUL inside the strings; in the key below it is the last
        // character.
        EXPECT_FALSE(valueToPlist(Value(Array{std::string("a\0b", 3)}), format, &err));
        EXPECT_NE(err.find("NUL"), std::string::npos);
        EXPECT_FALSE(valueToPlist(Value(Dictionary{{std::string("k\0", 2), 1}}), format, &err));
    }
}

TEST(ValuePlist, DatesKeepTheirMicrosecondsInTheBinaryFormBeforeTheListEpochToo)
{
    // Microseconds since 1970; the list's epoch is 2001-01-01 (978307200 s).
    const std::int64_t epoch = 978307200000000;
    // Dates before the epoch have negative seconds, where the fraction is easily lost or given the
    // wrong sign: -1.5 s is -1 and -0.5, or -2 and +0.5. The fifth date lies 2147483647.8219 s
    // before the epoch, just inside 2^31 seconds, where a double still steps by about 0.24
    // microseconds, fine enough to round back to the exact value.
    const std::int64_t dates[] = {epoch - 1500000, epoch - 250000, epoch + 250000, epoch - 86400000001,
                                  -1169176447821900, 1577934245123456};
    for (std::int64_t us : dates) {
        SCOPED_TRACE(us);
        auto bytes = valueToPlist(Value(Date{us}), PlistFormat::Binary);
        ASSERT_TRUE(bytes);
        auto back = valueFromPlist(*bytes);
        ASSERT_TRUE(back && back->isDate());
        EXPECT_EQ(back->date()->microseconds, us);
    }
    // A date the list cannot mean (NaN, or 10^300 seconds) is refused, not cast.
    for (const char* bits : {"\x7f\xf8\x00\x00\x00\x00\x00\x00", "\x7e\x37\xe4\x3c\x88\x00\x75\x9c"}) {
        // Marker 33 is a date, followed by its seconds as a big-endian double. Signature, marker
        // and number take 17 bytes, and the 08 after them is the whole offset table.
        std::string list = std::string("bplist00\x33", 9) + std::string(bits, 8) + '\x08';
        list += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + '\x01' + std::string(16, '\0');
        list[list.size() - 1] = char(17);  // the offset table follows the date
        std::string err;
        EXPECT_FALSE(valueFromPlist(list, &err));
        EXPECT_NE(err.find("date"), std::string::npos) << err;
    }
}
