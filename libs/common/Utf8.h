#pragma once
// Whether bytes are well-formed UTF-8, the one form in which text crosses our file formats and
// the application boundary.

#include <string>
#include <string_view>

namespace qb {

// No stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text);

// `text` with each maximal ill-formed run replaced by U+FFFD, as the Unicode standard
// recommends: a cut sequence costs one character and the byte that cut it is read afresh.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace qb
