#pragma once
// JSON <-> Value. JSON has no data or date values: converting a tree that holds one fails,
// and the caller chooses how to spell it (as presets and projects do).

#include "Value.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace qb {

std::optional<Value> valueFromJson(std::string_view text, std::string* error = nullptr);
Value valueFromJson(const nlohmann::json& json);

// Pretty output uses an indent of 2; keys come out sorted.
std::optional<std::string> valueToJson(const Value& value, bool pretty = true,
                                       std::string* error = nullptr);
std::optional<nlohmann::json> valueToJsonTree(const Value& value, std::string* error = nullptr);

}  // namespace qb
