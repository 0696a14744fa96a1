#pragma once
// Reading clip descriptions and stored clip dictionaries: each field is taken only when it is of
// the kind and in the range the clip can hold, so that a mistyped or hostile entry is logged and
// left at its default rather than wrapped, truncated or divided by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/common/Value.h"

namespace qb::importvalues {

// The conversion plug-ins by bundle name; the card plug-ins are named but none is shipped.
inline constexpr char kMovPlugin[] = "QB_ZORVI_MOV_Transcode.plugin";
inline constexpr char kJpgPlugin[] = "QB_JPG_Transcode.plugin";
inline constexpr char kCanonPlugin[] = "CanonCardTranscode.plugin";
inline constexpr char kPanasonicPlugin[] = "PanasonicCardTranscode.plugin";

// A group type an imported clip knows.
bool isKnownGroup(std::int64_t groupType);

// One line on standard error, prefixed so that the import's lines can be told apart.
void log(const std::string& line);

// A whole number (an integral real included; a boolean counts as 0 or 1).
std::optional<std::int64_t> integer(const qb::Value& v);
// A finite number.
std::optional<double> real(const qb::Value& v);
// A boolean, or a number (non-zero is YES).
std::optional<bool> boolean(const qb::Value& v);

// The entry `key` of `d` read with one of the above and checked against [min, max]; absent
// entries answer nothing quietly, unusable ones answer nothing with a log line naming `what`.
std::optional<std::int64_t> integerEntry(const qb::Value& d, std::string_view key, std::int64_t min, std::int64_t max,
                                         std::string_view what);
// Positive and finite only.
std::optional<double> rateEntry(const qb::Value& d, std::string_view key, std::string_view what);
std::optional<bool> booleanEntry(const qb::Value& d, std::string_view key, std::string_view what);

// The first text of the array at `key` (a description's file list), or nothing.
std::optional<std::string> firstPath(const qb::Value& d, std::string_view key);

// Lower-case ASCII extension with its dot ("" when none).
std::string lowerExtension(const std::string& path);
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace qb::importvalues
