// Kept apart from the other value tests: with nlohmann's full header in view, a string converts
// to its JSON type and the reader's overloads become ambiguous.
#include "libs/common/ValueJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <string>

using namespace qb;

// The writer makes the text nlohmann's dump makes of the same tree, which files written before
// it were; both forms, every kind, escapes, and reals in their shortest exact form.
TEST(ValueJson, WritesWhatTheJsonLibraryWrites)
{
    const auto reference = [](const Value& v) -> nlohmann::json {
        using K = Value::Kind;
        switch (v.kind()) {
        case K::Null: return nullptr;
        case K::Bool: return *v.boolean();
        case K::Int: return *v.integer();
        case K::UInt: return *v.unsignedInteger();
        case K::Real: return *v.real();
        case K::Text: return *v.text();
        default: return {};
        }
    };
    std::function<nlohmann::json(const Value&)> tree = [&](const Value& v) -> nlohmann::json {
        if (const auto* a = v.array()) {
            auto j = nlohmann::json::array();
            for (const auto& e : *a) j.push_back(tree(e));
            return j;
        }
        if (const auto* d = v.dictionary()) {
            auto j = nlohmann::json::object();
            for (const auto& [k, e] : *d) j[k] = tree(e);
            return j;
        }
        return reference(v);
    };
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += char(c);
    const Value v(Dictionary{
        {"sample", Dictionary{{"text", "h\xC3\xA9llo \"quoted\" <tag>"}, {"real", 0.1}, {"whole real", 3.0},
                           {"yes", true}, {"list", Array{1, "two", 2.5, Array{}, Dictionary{}}}}},
        {"escapes", Array{"quote \" back \\ slash /", controls + "\x7F", "\xE2\x82\xAC \xF0\x9F\x8E\xA5", ""}},
        {"reals", Array{0.0, -0.0, 1.0, -1.5, 0.1, 1e300, 1e-300, 123456789.125, 5e-324, 1e21, 1e20,
                        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}},
        {"integers", Array{std::numeric_limits<std::int64_t>::min(), std::int64_t{0},
                           std::numeric_limits<std::uint64_t>::max()}},
        {"key \"\n\xC3\xA9", Array{Array{}, Dictionary{}, Array{Dictionary{{"x", Value()}}}}},
    });
    for (const bool pretty : {true, false}) {
        SCOPED_TRACE(pretty);
        EXPECT_EQ(valueToJson(v, pretty), tree(v).dump(pretty ? 2 : -1));
    }
    for (const Value& scalar : {Value(), Value(true), Value(7), Value(2.5), Value("x"), Value(Array{}), Value(Dictionary{})})
        EXPECT_EQ(valueToJson(scalar), tree(scalar).dump(2));
}
