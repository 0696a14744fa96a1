/*
 * Sorts dictionary keys with an ICU collator that is chosen once, at construction, from a locale
 * name given by the caller or taken from the environment. Both sorts and the locale name read that
 * one collator. When ICU could not create it, the pointer stays null and they return nothing or an
 * empty string. The sort with a first key runs the plain sort and then moves one entry.
 */
#include "ZV_NSDictionary_Utilities.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdlib>

namespace qb {
namespace {

// POSIX locale names carry a code set and a modifier that ICU does not want.
std::string icuLocaleName(std::string_view posix)
{
    // "de_DE.UTF-8" becomes "de_DE"; without a dot or at sign the search gives npos and the whole
    // name is kept.
    std::string name(posix.substr(0, posix.find_first_of(".@")));
    if (name == "C" || name == "POSIX") name.clear();
    return name;
}

std::string environmentLocale()
{
    // A variable that is set but empty counts as unset, so the next one is tried.
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

}  // namespace

struct ZV_NSDictionary_Utilities::Impl {
    std::unique_ptr<icu::Collator> collator;
};

ZV_NSDictionary_Utilities::ZV_NSDictionary_Utilities() : ZV_NSDictionary_Utilities(environmentLocale()) {}

ZV_NSDictionary_Utilities::ZV_NSDictionary_Utilities(std::string_view locale) : impl_(std::make_unique<Impl>())
{
    const std::string name = icuLocaleName(locale);
    UErrorCode status = U_ZERO_ERROR;
    // An unknown locale falls back along its parents to the root collation.
    impl_->collator.reset(icu::Collator::createInstance(name.empty() ? icu::Locale::getRoot()
                                                                     : icu::Locale::createCanonical(name.c_str()),
                                                        status));
    if (U_FAILURE(status)) impl_->collator.reset();
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
ZV_NSDictionary_Utilities::~ZV_NSDictionary_Utilities() = default;

std::string ZV_NSDictionary_Utilities::localeName() const
{
    if (!impl_->collator) return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = impl_->collator->getLocale(ULOC_VALID_LOCALE, status).getName();
    return U_FAILURE(status) || name.empty() ? "root" : name;
}

std::optional<std::vector<std::string>> ZV_NSDictionary_Utilities::sortDictionaryKeys(const Dictionary& dictionary,
                                                                                       int direction) const
{
    if (!impl_->collator) return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(dictionary.size());
    for (const auto& entry : dictionary) keys.push_back(entry.first);

    // All comparisons share this status, so one check after the sort catches a failure in any of
    // them and the unreliable order is dropped.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Collator& collator = *impl_->collator;
    // Keys map is byte-ordered already, so a stable sort breaks collation ties by bytes.
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        return collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                    icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status) == UCOL_LESS;
    });
    if (U_FAILURE(status)) return std::nullopt;
    // Reversing the finished list turns ties round too, so descending is the exact mirror of
    // ascending.
    if (direction == 1) std::reverse(keys.begin(), keys.end());
    return keys;
}

std::optional<std::vector<std::string>> ZV_NSDictionary_Utilities::sortDictionaryKeys(const Dictionary& dictionary,
                                                                                       int direction,
                                                                                       std::string_view firstKey) const
{
    // This check guarantees that the search below finds the key, so std::next never steps past the
    // end.
    if (firstKey.empty() || dictionary.find(firstKey) == dictionary.end()) return std::nullopt;
    auto keys = sortDictionaryKeys(dictionary, direction);
    if (!keys) return std::nullopt;
    const auto it = std::find(keys->begin(), keys->end(), firstKey);
    // Only the first key moves: a, b, none, c becomes none, a, b, c.
    std::rotate(keys->begin(), it, std::next(it));
    return keys;
}

}  // namespace qb
