#pragma once
// Version texts of four dot-separated decimal fields packed into one unsigned number, so that
// versions compare as numbers: 7 bits each for the first three fields, 11 for the last.

#include <cstdint>
#include <string_view>

namespace qb {

// Each field is read as a leading integer (blanks and a sign allowed, digits up to the first
// other character, 0 when there are none); a text without exactly four fields packs to 0.
std::uint32_t versionStringToUInt(std::string_view version);

}  // namespace qb
