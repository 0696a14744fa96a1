#include "libs/common/ValueJson.h"
#include "libs/common/ValuePlist.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qb;

namespace {

Value sampleTree(bool withPlistOnlyKinds)
{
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
    EXPECT_FALSE(valueFromJson(std::string(100000, '[') + std::string(100000, ']'), &err));
    EXPECT_NE(err.find("deeper"), std::string::npos);
    EXPECT_FALSE(valueToJson(Value(Dictionary{{"d", Data{1}}}), true, &err));
    EXPECT_FALSE(valueToJson(Value(Date{}), true, &err));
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
        EXPECT_EQ(valueToPlist(*back, format), bytes);
    }
}

TEST(ValuePlist, ReadsForeignXml)
{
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
    EXPECT_FALSE(valueFromPlist(std::string_view("bplist00\x01\x02", 10), &err));
    EXPECT_FALSE(valueToPlist(Value(Dictionary{{"n", nullptr}}), PlistFormat::Xml, &err));
    EXPECT_NE(err.find("null"), std::string::npos);
}
