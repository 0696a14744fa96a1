#include "ValuePlist.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace qb {
namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01).
constexpr std::int64_t kPlistEpoch = 978307200;
constexpr int kMaxDepth = 256;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::optional<Value> fromNode(plist_t node, int depth, std::string* error)
{
    if (depth > kMaxDepth) {
        if (error) *error = "property list nested deeper than 256 levels";
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double r = 0;
        plist_get_real_val(node, &r);
        return Value(r);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        std::string text = s ? s : "";
        free(s);
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        std::uint64_t n = 0;
        plist_get_data_val(node, &d, &n);
        Data bytes(reinterpret_cast<std::uint8_t*>(d), reinterpret_cast<std::uint8_t*>(d) + n);
        free(d);
        return Value(std::move(bytes));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{(std::int64_t{sec} + kPlistEpoch) * 1000000 + usec});
    }
    case PLIST_ARRAY: {
        Array a;
        const std::uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto e = fromNode(plist_array_get_item(node, i), depth + 1, error);
            if (!e) return std::nullopt;
            a.push_back(std::move(*e));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            auto e = fromNode(item, depth + 1, error);
            std::string k = key ? key : "";
            free(key);
            if (!e) {
                free(it);
                return std::nullopt;
            }
            d.insert_or_assign(std::move(k), std::move(*e));
        }
        free(it);
        return Value(std::move(d));
    }
    default:
        if (error) *error = "property list holds a value of a kind we do not read";
        return std::nullopt;
    }
}

plist_t toNode(const Value& v, int depth, std::string* error)
{
    if (depth > kMaxDepth) {
        if (error) *error = "value nested deeper than 256 levels";
        return nullptr;
    }
    switch (v.kind()) {
    case Value::Kind::Null:
        if (error) *error = "a property list cannot hold a null value";
        return nullptr;
    case Value::Kind::Bool: return plist_new_bool(*v.boolean() ? 1 : 0);
    case Value::Kind::Int: return plist_new_uint(static_cast<std::uint64_t>(*v.integer()));
    case Value::Kind::UInt: return plist_new_uint(*v.unsignedInteger());
    case Value::Kind::Real: return plist_new_real(*v.real());
    case Value::Kind::Text: return plist_new_string(v.text()->c_str());
    case Value::Kind::Data: {
        const Data& d = *v.data();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Kind::Date: {
        // Split into whole seconds (rounded down) and a non-negative microsecond part.
        const std::int64_t us = v.date()->microseconds;
        std::int64_t sec = us / 1000000;
        std::int64_t rem = us % 1000000;
        if (rem < 0) {
            rem += 1000000;
            --sec;
        }
        sec -= kPlistEpoch;
        if (sec < std::numeric_limits<std::int32_t>::min() || sec > std::numeric_limits<std::int32_t>::max()) {
            if (error) *error = "date out of the property-list range";
            return nullptr;
        }
        return plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(rem));
    }
    case Value::Kind::Array: {
        PlistPtr a(plist_new_array());
        for (const auto& e : *v.array()) {
            plist_t n = toNode(e, depth + 1, error);
            if (!n) return nullptr;
            plist_array_append_item(a.get(), n);
        }
        return a.release();
    }
    case Value::Kind::Dictionary: {
        PlistPtr d(plist_new_dict());
        for (const auto& [k, e] : *v.dictionary()) {
            plist_t n = toNode(e, depth + 1, error);
            if (!n) return nullptr;
            plist_dict_set_item(d.get(), k.c_str(), n);
        }
        return d.release();
    }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> valueFromPlist(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        if (error) *error = bytes.empty() ? "empty property list" : "property list too large";
        return std::nullopt;
    }
    plist_t root = nullptr;
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    const auto n = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(p, n))
        plist_from_bin(p, n, &root);
    else
        plist_from_xml(p, n, &root);
    PlistPtr owner(root);
    if (!root) {
        if (error) *error = "not a valid property list";
        return std::nullopt;
    }
    return fromNode(root, 0, error);
}

std::optional<Value> valueFromPlist(std::string_view bytes, std::string* error)
{
    return valueFromPlist(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
}

std::optional<std::string> valueToPlist(const Value& value, PlistFormat format, std::string* error)
{
    PlistPtr root(toNode(value, 0, error));
    if (!root) return std::nullopt;
    char* out = nullptr;
    std::uint32_t n = 0;
    if (format == PlistFormat::Binary)
        plist_to_bin(root.get(), &out, &n);
    else
        plist_to_xml(root.get(), &out, &n);
    if (!out) {
        if (error) *error = "property list could not be written";
        return std::nullopt;
    }
    std::string result(out, n);
    free(out);
    return result;
}

}  // namespace qb
