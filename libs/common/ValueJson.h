#pragma once
// JSON <-> Value. JSON has no data or date values: converting a tree that holds one fails,
// and the caller chooses how to spell it (as presets and projects do).

#include "Value.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

std::optional<Value> valueFromJson(std::string_view text, std::string* error = nullptr);
Value valueFromJson(const nlohmann::json& json);

// Bounds of the permissive reader for files that come from elsewhere (downloads, packages).
struct JsonReadLimits {
    std::size_t maxBytes = 16u << 20;
    int maxDepth = 64;
};

// Reads files people edit by hand or tools wrote loosely: comments are allowed, whatever
// follows the first value is ignored, ill-formed UTF-8 becomes U+FFFD, and a repeated key
// keeps its last value. Text past `maxBytes` or nested past `maxDepth` is refused before any
// large or deep tree is built.
std::optional<Value> valueFromPermissiveJson(std::string_view text, const JsonReadLimits& limits = {},
                                             std::string* error = nullptr);

// Pretty output uses an indent of 2; keys come out sorted. A data or date value anywhere in
// the tree, or text that is not UTF-8, is refused, the error naming where it sits
// ("clips[2].created").
std::optional<std::string> valueToJson(const Value& value, bool pretty = true,
                                       std::string* error = nullptr);

}  // namespace qb
