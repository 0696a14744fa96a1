#pragma once
// Whether bytes are well-formed UTF-8, the one form in which text crosses our file formats and
// the application boundary.

#include <string_view>

namespace qb {

// No stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text);

}  // namespace qb
