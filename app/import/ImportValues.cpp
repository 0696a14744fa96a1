/*
 * Turns loosely typed values into checked numbers, booleans and paths. The plain readers judge a
 * value's kind alone; the entry readers look up a key, apply a reader or a check of their own, and
 * log a value that is present but unusable. An empty result therefore covers both absent and
 * refused, and only the log tells them apart. The text helpers fold ASCII letters only.
 */
#include "app/import/ImportValues.h"

#include "app/import/ZQSImportItem.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace qb::importvalues {

// The unset group counts as known. A new group type must be added to this list or it is reported
// as unknown.
bool isKnownGroup(std::int64_t g) {
    switch (g) {
    case group::kMono: case group::kStereoPair: case group::kSections: case group::kTwoSources: case group::kMovFile:
    case group::kPanasonicClip: case group::kPanasonicPair: case group::kCanonClip: case group::kSectionsMono:
    case group::kUnset:
        return true;
    default:
        return false;
    }
}

void log(const std::string& line) { std::fprintf(stderr, "Import: %s\n", line.c_str()); }

std::optional<std::int64_t> integer(const qb::Value& v) {
    if (const auto* i = v.integer()) return *i;
    if (const auto* u = v.unsignedInteger()) {
        if (*u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(*u);
    }
    if (const auto* r = v.real()) {
        // Beyond 2^63 a double cannot be converted; a fraction is no count.
        if (!std::isfinite(*r) || std::trunc(*r) != *r || std::fabs(*r) >= 9.2e18) return std::nullopt;
        // The limit of 9.2e18 lies just below 2^63, about 9.223e18, so this cast stays in range.
        return std::int64_t(*r);
    }
    if (const auto* b = v.boolean()) return *b ? 1 : 0;
    return std::nullopt;
}

std::optional<double> real(const qb::Value& v) {
    if (!v.isNumber()) return std::nullopt;
    const auto d = v.toDouble();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

std::optional<bool> boolean(const qb::Value& v) {
    if (const auto* b = v.boolean()) return *b;
    if (const auto n = real(v)) return *n != 0;
    return std::nullopt;
}

namespace {
void refuse(std::string_view what, std::string_view key, const char* why) {
    log(std::string(what) + ": \"" + std::string(key) + "\" " + why + ", not used");
}
}  // namespace

std::optional<std::int64_t> integerEntry(const qb::Value& d, std::string_view key, std::int64_t min, std::int64_t max,
                                         std::string_view what) {
    const qb::Value* v = d.find(key);
    if (!v) return std::nullopt;
    const auto n = integer(*v);
    if (!n) {
        refuse(what, key, "is not a whole number");
        return std::nullopt;
    }
    // Both limits are inclusive: with 0 and 10, 10 is kept and 11 is logged and dropped.
    if (*n < min || *n > max) {
        refuse(what, key, "is out of range");
        return std::nullopt;
    }
    return n;
}

std::optional<double> rateEntry(const qb::Value& d, std::string_view key, std::string_view what) {
    const qb::Value* v = d.find(key);
    if (!v) return std::nullopt;
    // Zero is refused along with negatives, so a caller may divide by the result.
    const auto r = v->isNumber() ? v->toDouble() : std::nullopt;
    if (!r || !std::isfinite(*r) || *r <= 0) {
        refuse(what, key, "is not a positive finite rate");
        return std::nullopt;
    }
    return r;
}

std::optional<bool> booleanEntry(const qb::Value& d, std::string_view key, std::string_view what) {
    const qb::Value* v = d.find(key);
    if (!v) return std::nullopt;
    const auto b = boolean(*v);
    if (!b) refuse(what, key, "is not a boolean");
    return b;
}

// Only the first element counts: if it is empty or not text the answer is nothing, even when a
// later one is usable. Nothing is logged.
std::optional<std::string> firstPath(const qb::Value& d, std::string_view key) {
    const qb::Value* v = d.find(key);
    if (!v || !v->array() || v->array()->empty()) return std::nullopt;
    const std::string* s = v->array()->front().text();
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

std::string lowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    // Plain range tests keep the locale out and leave the bytes of non-ASCII characters alone;
    // "Clip.MP4" gives ".mp4".
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return e;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so one index is valid for both views.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace qb::importvalues
