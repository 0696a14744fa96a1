#pragma once
// A dictionary's keys in the order a person reading the user's language expects (ICU collation
// of the user's locale; the root collation where the locale has none), optionally with one key
// moved to the front, as preset lists are shown with "none" first.

#include "libs/common/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class ZV_NSDictionary_Utilities {
public:
    // The locale of collation: LC_ALL, LC_COLLATE, then LANG.
    ZV_NSDictionary_Utilities();
    // An ICU or POSIX locale name ("de_DE.UTF-8", "sv"); empty, "C" or "POSIX" for the root.
    explicit ZV_NSDictionary_Utilities(std::string_view locale);
    ~ZV_NSDictionary_Utilities();
    ZV_NSDictionary_Utilities(const ZV_NSDictionary_Utilities&) = delete;
    ZV_NSDictionary_Utilities& operator=(const ZV_NSDictionary_Utilities&) = delete;

    // Ascending; descending when `direction` is exactly 1. Nothing when collation is unavailable.
    std::optional<std::vector<std::string>> sortDictionaryKeys(const Dictionary& dictionary, int direction) const;
    // As above with `firstKey` taken out of its place and put first; nothing when the key is
    // empty or not in the dictionary.
    std::optional<std::vector<std::string>> sortDictionaryKeys(const Dictionary& dictionary, int direction,
                                                               std::string_view firstKey) const;

    // The locale the keys are ordered for, as ICU names it ("root" for none).
    std::string localeName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qb
