#pragma once
// The key table of the clip state, shared by the files that define its entries.

#include "ZV_QBMetadataStateParser.h"

#include <string_view>
#include <unordered_map>

namespace qb::corrections {

struct KeyEntry {
    Value (*get)(const ZV_QBMetadataStateParser&);
    KeyStatus (*set)(ZV_QBMetadataStateParser&, const Value&);
};

using KeyMap = std::unordered_map<std::string_view, KeyEntry>;

struct KeyTable {
    static const KeyMap& table();
    // The keys whose setters act (…Groups.cpp): they replace the plain entries.
    static void addGroupKeys(KeyMap& m);
};

}  // namespace qb::corrections
