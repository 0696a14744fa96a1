/*
 * Converts a burn-in overlay between its fields and the dictionary of four-character keys stored
 * in the clip's metadata. Reading starts from the default values and overwrites those for which
 * the entry has a usable value; writing produces the full form or a short one, depending on the
 * field key and font. Both directions share two conventions: text size is stored as a fraction of
 * 1080, and the overlay's single opacity travels as the fourth component of its colours. The
 * whole-number getters and the lookup of a selected overlay are here too.
 */
#include "overlayInfo.h"

#include "ZV_QBMetadataStateParser.h"

#include <array>
#include <cmath>
#include <limits>

namespace qb::corrections {
namespace {

// Strips NULs at the ends only; one inside the text stays. The result is a view into the caller's
// string and must not outlive it.
std::string_view trimNul(std::string_view s)
{
    while (!s.empty() && s.front() == '\0') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

// All or nothing: a wrong count or one element that is not a number rejects the whole array, so a
// colour is never half replaced.
std::optional<std::array<double, 4>> four(const Value& v)
{
    const Array* a = v.array();
    if (!a || a->size() != 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto d = (*a)[i].toDouble();
        if (!d) return std::nullopt;
        out[i] = *d;
    }
    return out;
}

// The fourth element is the `alpha` argument; the colour's own alpha is not used.
Value colourArray(const OverlayColor& c, double alpha)
{
    return Value(Array{Value(c.red), Value(c.green), Value(c.blue), Value(alpha)});
}

// A number read as an unsigned or signed 32-bit field; out-of-range values are refused.
template <class T>
void readInt(const Value& v, T& field)
{
    // A refused value leaves the field as it was: -1 for "DTDR" keeps the default duration of
    // 100000.
    const auto i = v.toInt64();
    if (i && *i >= std::int64_t(std::numeric_limits<T>::min()) && *i <= std::int64_t(std::numeric_limits<T>::max()))
        field = T(*i);
}

std::int32_t truncated(double v)
{
    // Converting a double outside the integer's range is undefined, so such values, infinities and
    // NaN become 0. Others lose their fraction toward zero.
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
    return std::int32_t(v);
}

}  // namespace

overlayInfo overlayInfo::initWithDictionary(const Dictionary& entry)
{
    overlayInfo o;
    for (const auto& [key, value] : entry) {
        // Only the first four characters count, so a longer key that begins with a known one is
        // read as well.
        const std::string_view k = std::string_view(key).substr(0, 4);
        if (k == "DTAG" || k == "DFFM") {
            // The first field key with a text value wins; later ones in the entry are ignored.
            if (o.fieldKey_.empty() && value.text()) {
                o.fieldKey_ = std::string(k);
                o.fieldName_ = *value.text();
            }
        } else if (k == "DFNT") {
            if (value.text()) o.fontName_ = *value.text();
        } else if (k == "DFMT") {
            if (value.text()) o.formatString_ = *value.text();
        } else if (k == "DFSZ") {
            // Stored sizes are fractions of 1080: 0.0625 becomes 67.5.
            if (auto d = value.toDouble()) o.size_ = *d * 1080;
        } else if (k == "DSWD") {
            if (auto d = value.toDouble()) o.strokeWidth_ = *d;
        } else if (k == "DJST") {
            readInt(value, o.justificationFlags_);
        } else if (k == "DPLX") {
            readInt(value, o.parallax_);
        } else if (k == "DTIN") {
            readInt(value, o.timeIn_);
        } else if (k == "DTDR") {
            readInt(value, o.duration_);
        } else if (k == "DTFI") {
            readInt(value, o.fadeIn_);
        } else if (k == "DTFO") {
            readInt(value, o.fadeOut_);
        } else if (k == "DFCL" || k == "DSCL") {
            if (auto c = four(value)) {
                (k == "DFCL" ? o.fontColor_ : o.strokeColor_) = {(*c)[0], (*c)[1], (*c)[2], 1};
                // The opacity belongs to the overlay as a whole, so when several colours carry
                // different values, the one visited last decides.
                o.alpha_ = (*c)[3];
            }
        } else if (k == "DBCL") {
            if (auto c = four(value)) {
                o.bgColor_ = {(*c)[0], (*c)[1], (*c)[2], 1};
                // A fourth component of 0 means no slate. It must not reach alpha_, or an overlay
                // without a slate would lose the opacity of its text too.
                o.useSlate_ = (*c)[3] != 0;
                if (o.useSlate_) o.alpha_ = (*c)[3];
            }
        } else if (k == "DPOS") {
            const Array* a = value.array();
            if (a && a->size() == 2) {
                const auto x = (*a)[0].toDouble(), y = (*a)[1].toDouble();
                // Both coordinates must be numbers, otherwise the position keeps its earlier
                // value.
                if (x && y) {
                    o.x_ = float(*x);
                    o.y_ = float(*y);
                }
            }
        } else if (k == "DXPS") {
            if (auto d = value.toDouble()) o.x_ = float(*d);
        } else if (k == "DYPS") {
            if (auto d = value.toDouble()) o.y_ = float(*d);
        }
    }
    return o;
}

Dictionary overlayInfo::DSPmEntry() const
{
    // The keys up to "DPLX" follow the field: an overlay without one is stored without them
    // (stored files have that form), and one without a font keeps only its field.
    Dictionary d;
    if (!fieldKey_.empty()) d.emplace(fieldKey_, Value(fieldName_));
    if (fieldKey_.empty() || fontName_.empty()) {
        // The position is written only when no justification flag is set; with the default flags
        // of 9 it is left out.
        if (justificationFlags_ == 0) d.emplace("DPOS", Value(Array{Value(double{x_}), Value(double{y_})}));
        if (formatString_) d.emplace("DFMT", Value(*formatString_));
        return d;
    }
    d.emplace("DFNT", Value(fontName_));
    // Inverse of the scaling on reading: the default 45 is stored as 45 / 1080, about 0.0417.
    d.emplace("DFSZ", Value(size_ / 1080));
    d.emplace("DJST", Value(std::int64_t{justificationFlags_}));
    d.emplace("DTIN", Value(std::int64_t{timeIn_}));
    d.emplace("DTDR", Value(std::int64_t{duration_}));
    d.emplace("DTFI", Value(std::int64_t{fadeIn_}));
    d.emplace("DTFO", Value(std::int64_t{fadeOut_}));
    d.emplace("DFCL", colourArray(fontColor_, alpha_));
    // Slate off is stored as opacity 0, which initWithDictionary turns back into useSlate_ =
    // false; the slate's colour is kept either way.
    d.emplace("DBCL", colourArray(bgColor_, useSlate_ ? alpha_ : 0.0));
    d.emplace("DSCL", colourArray(strokeColor_, alpha_));
    d.emplace("DSWD", Value(strokeWidth_));
    d.emplace("DPLX", Value(std::int64_t{parallax_}));
    if (justificationFlags_ == 0) d.emplace("DPOS", Value(Array{Value(double{x_}), Value(double{y_})}));
    if (formatString_) d.emplace("DFMT", Value(*formatString_));
    return d;
}

void overlayInfo::setTag(std::string_view key, std::string_view name)
{
    fieldKey_ = std::string(key);
    fieldName_ = std::string(name);
}

bool overlayInfo::isEqualTag(std::string_view key, std::string_view name) const
{
    // The arguments are not trimmed, so a caller passing NULs at the ends finds no match.
    return trimNul(fieldKey_) == key && trimNul(fieldName_) == name;
}

// Fractions are cut off, not rounded: a stored width of 1.27 gives 12 tenths.
std::int32_t overlayInfo::strokeWidth() const { return truncated(strokeWidth_ * 10); }
std::int32_t overlayInfo::alpha() const { return truncated(alpha_ * 100); }
std::int32_t overlayInfo::size() const { return truncated(size_); }

// Looked up again on each call, so the result follows changes to the owner's list and is null
// without an owner. The selection does not keep the owner alive.
overlayInfo* OverlaySelection::overlay() const { return owner_ ? owner_->overlayAtIndex(index_) : nullptr; }

}  // namespace qb::corrections
