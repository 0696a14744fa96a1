#pragma once
// Reading and making the conversion dictionaries (clip descriptions, conversion parameters,
// conversion results) over the value type. An absent key means the reader's default; a
// switch is on only when it holds the integer 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/common/Value.h"

namespace qb::transcode {

// The entry of a dictionary, or null (absent, or the value is not a dictionary).
const qb::Value* entry(const qb::Value& dictionary, std::string_view key);
// A number as an integer (reals toward zero); empty when absent or not a number.
std::optional<std::int64_t> intEntry(const qb::Value& dictionary, std::string_view key);
std::optional<double> realEntry(const qb::Value& dictionary, std::string_view key);
const std::string* textEntry(const qb::Value& dictionary, std::string_view key);
// A dictionary entry, or an empty dictionary when absent or of another kind.
qb::Value dictionaryEntry(const qb::Value& dictionary, std::string_view key);
// The switch convention: on only for the integer 1.
bool switchOn(const qb::Value& dictionary, std::string_view key);
// A boolean entry: a boolean, or a number other than 0; `otherwise` when absent.
bool boolEntry(const qb::Value& dictionary, std::string_view key, bool otherwise);

// Adds every entry of `from` (a dictionary) to `into`, making `into` a dictionary when it is
// not one yet.
void mergeEntries(qb::Value& into, const qb::Value& from);

// The ConversionResult: exactly "FilePathCreated" (empty when no movie was made) and
// "DiskFullFlag".
qb::Value makeConversionResult(const std::string& pathCreated, bool diskFull);

}  // namespace qb::transcode
