#pragma once
// Property lists (XML or binary) <-> Value, through libplist.
// Property-list integers are signed 64-bit: an unsigned value above INT64_MAX does not survive
// a round trip. A null value cannot be stored.

#include "Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qb {

enum class PlistFormat { Xml, Binary };

// Reads either form, told apart by the binary header.
std::optional<Value> valueFromPlist(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<Value> valueFromPlist(std::string_view bytes, std::string* error = nullptr);
std::optional<std::string> valueToPlist(const Value& value, PlistFormat format = PlistFormat::Xml,
                                        std::string* error = nullptr);

}  // namespace qb
