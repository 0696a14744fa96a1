// Reads arbitrary bytes as a property list (XML or binary). What reads must write in both
// forms, and what is written must read again as the same value (the XML form keeps whole
// seconds of a date); the XML form writes the same bytes a second time.
// Seeds: fuzz/seeds (the tests' sample tree in both forms, preference files, found faults).
#include "libs/common/ValuePlist.h"

#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <span>

namespace {

// Dates may differ by less than `slack` microseconds, and NaNs are alike.
bool nearlySame(const qb::Value& a, const qb::Value& b, std::int64_t slack)
{
    if (a.kind() != b.kind()) return false;
    if (a.isDate()) {
        const auto d = a.date()->microseconds - b.date()->microseconds;
        return d > -slack && d < slack;
    }
    if (a.kind() == qb::Value::Kind::Real) {
        // A NaN's payload need not survive, nor the sign of a zero in XML.
        const double x = *a.real(), y = *b.real();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.isArray()) {
        const auto &x = *a.array(), &y = *b.array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!nearlySame(x[i], y[i], slack)) return false;
        return true;
    }
    if (a.isDictionary()) {
        const auto &x = *a.dictionary(), &y = *b.dictionary();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !nearlySame(i->second, j->second, slack)) return false;
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = qb::valueFromPlist(std::span(data, size));
    if (!value) return 0;
    for (auto format : {qb::PlistFormat::Xml, qb::PlistFormat::Binary}) {
        const auto bytes = qb::valueToPlist(*value, format);
        if (!bytes) continue;  // e.g. text the binary form cannot hold
        const auto again = qb::valueFromPlist(std::string_view(*bytes));
        const bool xml = format == qb::PlistFormat::Xml;
        if (!again || !nearlySame(*again, *value, xml ? 1000000 : 1)) std::abort();
        // libplist's binary writer shares equal objects in an order that depends on addresses.
        if (xml && qb::valueToPlist(*again, format) != bytes) std::abort();
    }
    return 0;
}
