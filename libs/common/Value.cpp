/*
 * Reads a value as a number, looks up dictionary members and names the kinds. Each function first
 * asks for the stored kind and answers with an empty result, rather than an error, when it does
 * not fit.
 */
#include "Value.h"

#include <cmath>
#include <limits>

namespace qb {

bool Value::isNumber() const
{
    const Kind k = kind();
    return k == Kind::Int || k == Kind::UInt || k == Kind::Real;
}

std::optional<std::int64_t> Value::toInt64() const
{
    switch (kind()) {
    case Kind::Bool: return *boolean() ? 1 : 0;
    case Kind::Int: return std::get<std::int64_t>(v_);
    case Kind::UInt: {
        const auto u = std::get<std::uint64_t>(v_);
        // Compared as unsigned, since a cast of a larger number would turn negative.
        constexpr auto maxI = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return u > maxI ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    case Kind::Real: {
        const double r = std::get<double>(v_);
        // NaN has no integer value, and casting it would be undefined; it counts as 0.
        if (std::isnan(r)) return 0;
        // The literal is 2^63 as a double, one above the largest int64. From there on the cast
        // would be undefined; below it, 2.9 gives 2 and -2.9 gives -2.
        if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(r);
    }
    default: return std::nullopt;
    }
}

std::optional<double> Value::toDouble() const
{
    switch (kind()) {
    case Kind::Bool: return *boolean() ? 1.0 : 0.0;
    case Kind::Int: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::UInt: return static_cast<double>(std::get<std::uint64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    default: return std::nullopt;
    }
}

const Value* Value::find(std::string_view key) const
{
    const auto* d = dictionary();
    if (!d) return nullptr;
    // The map's transparent comparison takes the string_view as it is, without building a string.
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::string_view kindName(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Int: return "integer";
    case Value::Kind::UInt: return "unsigned integer";
    case Value::Kind::Real: return "real";
    case Value::Kind::Text: return "text";
    case Value::Kind::Data: return "data";
    case Value::Kind::Date: return "date";
    case Value::Kind::Array: return "array";
    case Value::Kind::Dictionary: return "dictionary";
    }
    return "?";
}

}  // namespace qb
