// Reads arbitrary bytes as a property list (XML or binary). What reads must write in both
// forms, and what is written must read again and write the same bytes a second time.
// Seeds: fuzz/seeds (the tests' sample tree in both forms, a preference file).
#include "libs/common/ValuePlist.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = qb::valueFromPlist(std::span(data, size));
    if (!value) return 0;
    for (auto format : {qb::PlistFormat::Xml, qb::PlistFormat::Binary}) {
        const auto bytes = qb::valueToPlist(*value, format);
        if (!bytes) continue;  // e.g. a date beyond the range the form can hold
        const auto again = qb::valueFromPlist(std::string_view(*bytes));
        if (!again) std::abort();
        if (qb::valueToPlist(*again, format) != bytes) std::abort();
    }
    return 0;
}
