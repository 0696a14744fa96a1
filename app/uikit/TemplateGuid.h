#pragma once
// A template's GUID: one 32-bit part, two 16-bit parts and eight bytes, written as
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X". Reading text into a GUID changes only
// the parts that the text gives well; the rest keep their values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

struct TemplateGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // 16 fresh random bytes.
    static TemplateGuid random();
    // 36 upper-case characters.
    std::string text() const;
    // Splits at "-": unless there are five parts nothing changes. Parts 1 to 3 are read as
    // hexadecimal and cut to their width; part 4 only when 4 characters long, part 5 only when
    // 12. A part without a hexadecimal number leaves its target unchanged.
    void readText(std::string_view text);

    friend bool operator==(const TemplateGuid&, const TemplateGuid&) = default;
};

}  // namespace qb
