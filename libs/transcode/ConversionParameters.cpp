/*
 * Reads typed entries out of a settings dictionary, where a missing or unsuitable entry gives an
 * empty result or a default, and also merges dictionaries and builds the conversion result.
 */
#include "libs/transcode/ConversionParameters.h"

#include "libs/common/ConversionParameterKeys.h"

namespace qb::transcode {

const qb::Value* entry(const qb::Value& dictionary, std::string_view key) { return dictionary.find(key); }

std::optional<std::int64_t> intEntry(const qb::Value& dictionary, std::string_view key) {
    const qb::Value* v = dictionary.find(key);
    return v ? v->toInt64() : std::nullopt;
}

std::optional<double> realEntry(const qb::Value& dictionary, std::string_view key) {
    const qb::Value* v = dictionary.find(key);
    return v ? v->toDouble() : std::nullopt;
}

// The pointer refers to text held inside the dictionary, so it must not be used after that entry
// is changed or destroyed.
const std::string* textEntry(const qb::Value& dictionary, std::string_view key) {
    const qb::Value* v = dictionary.find(key);
    return v ? v->text() : nullptr;
}

qb::Value dictionaryEntry(const qb::Value& dictionary, std::string_view key) {
    const qb::Value* v = entry(dictionary, key);
    return v && v->isDictionary() ? *v : qb::Value(qb::Dictionary{});
}

// On only for a number equal to 1: a 2 is off here, while boolEntry takes it as true.
bool switchOn(const qb::Value& dictionary, std::string_view key) {
    const qb::Value* v = dictionary.find(key);
    if (!v || !v->isNumber()) return false;
    const auto d = v->toDouble();
    return d && *d == 1.0;
}

bool boolEntry(const qb::Value& dictionary, std::string_view key, bool otherwise) {
    const qb::Value* v = dictionary.find(key);
    if (!v) return otherwise;
    if (const bool* b = v->boolean()) return *b;
    const auto d = v->toDouble();
    return d ? *d != 0.0 : otherwise;
}

// Entries of from win over those with the same key, and a nested dictionary is replaced whole, not
// merged.
void mergeEntries(qb::Value& into, const qb::Value& from) {
    if (!into.isDictionary()) into = qb::Dictionary{};
    if (const qb::Dictionary* add = from.dictionary())
        for (const auto& [key, value] : *add) (*into.dictionary())[key] = value;
}

qb::Value makeConversionResult(const std::string& pathCreated, bool diskFull) {
    return qb::Dictionary{{kConversionFilePathCreated, pathCreated}, {kConversionDiskFullFlag, diskFull}};
}

}  // namespace qb::transcode
