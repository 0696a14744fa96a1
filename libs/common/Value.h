#pragma once
// A small value tree for property-list-like data: metadata dictionaries, presets, clip
// descriptions, conversion dictionaries. Signed, unsigned and real numbers stay apart so that
// a file read and written again is unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qb {

class Value;

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
// Sorted keys: equal dictionaries enumerate, and so serialize, the same way.
using Dictionary = std::map<std::string, Value, std::less<>>;

// A point in time, in microseconds since 1970-01-01 UTC.
struct Date {
    std::int64_t microseconds = 0;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Int, UInt, Real, Text, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned u) : v_(std::uint64_t{u}) {}
    Value(unsigned long u) : v_(std::uint64_t{u}) {}
    Value(unsigned long long u) : v_(std::uint64_t{u}) {}
    Value(float r) : v_(double{r}) {}
    Value(double r) : v_(r) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(qb::Data d) : v_(std::move(d)) {}
    Value(qb::Date d) : v_(d) {}
    Value(qb::Array a) : v_(std::move(a)) {}
    Value(qb::Dictionary d) : v_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    // Int, UInt and Real; a boolean is not a number.
    bool isNumber() const;
    bool isText() const { return kind() == Kind::Text; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Typed access; null when the value is of another kind.
    const bool* boolean() const { return std::get_if<bool>(&v_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&v_); }
    const std::uint64_t* unsignedInteger() const { return std::get_if<std::uint64_t>(&v_); }
    const double* real() const { return std::get_if<double>(&v_); }
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const qb::Data* data() const { return std::get_if<qb::Data>(&v_); }
    const qb::Date* date() const { return std::get_if<qb::Date>(&v_); }
    const qb::Array* array() const { return std::get_if<qb::Array>(&v_); }
    qb::Array* array() { return std::get_if<qb::Array>(&v_); }
    const qb::Dictionary* dictionary() const { return std::get_if<qb::Dictionary>(&v_); }
    qb::Dictionary* dictionary() { return std::get_if<qb::Dictionary>(&v_); }

    // Numeric views. A real converts toward zero; out-of-range values saturate.
    // Empty when the value is not a number (booleans count as 0 and 1 here, as numbers do in
    // property lists read by other programs).
    std::optional<std::int64_t> toInt64() const;
    std::optional<double> toDouble() const;

    // Dictionary member, or null when absent or not a dictionary.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
                 qb::Data, qb::Date, qb::Array, qb::Dictionary>
        v_;
};

std::string_view kindName(Value::Kind kind);

}  // namespace qb
