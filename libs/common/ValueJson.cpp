#include "ValueJson.h"

#include <nlohmann/json.hpp>

namespace qb {

Value valueFromJson(const nlohmann::json& j)
{
    using T = nlohmann::json::value_t;
    switch (j.type()) {
    case T::null: return Value();
    case T::boolean: return Value(j.get<bool>());
    case T::number_integer: return Value(j.get<std::int64_t>());
    case T::number_unsigned: {
        // nlohmann marks every non-negative literal unsigned; keep small ones signed so that an
        // integer read and written again stays an integer of the same kind.
        const auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
        return Value(u);
    }
    case T::number_float: return Value(j.get<double>());
    case T::string: return Value(j.get<std::string>());
    case T::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(valueFromJson(e));
        return Value(std::move(a));
    }
    case T::object: {
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), valueFromJson(it.value()));
        return Value(std::move(d));
    }
    case T::binary: {
        const auto& b = j.get_binary();
        return Value(Data(b.begin(), b.end()));
    }
    case T::discarded: break;
    }
    return Value();
}

std::optional<Value> valueFromJson(std::string_view text, std::string* error)
{
    // Deep nesting is refused rather than recursed into without bound.
    constexpr int kMaxDepth = 256;
    int depth = 0;
    bool tooDeep = false;
    auto limit = [&](int d, nlohmann::json::parse_event_t ev, nlohmann::json&) {
        using E = nlohmann::json::parse_event_t;
        if (ev == E::object_start || ev == E::array_start) {
            depth = d;
            if (d > kMaxDepth) tooDeep = true;
        }
        return !tooDeep;
    };
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), limit, false);
    if (tooDeep) {
        if (error) *error = "JSON nested deeper than 256 levels";
        return std::nullopt;
    }
    if (j.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    return valueFromJson(j);
}

std::optional<nlohmann::json> valueToJsonTree(const Value& v, std::string* error)
{
    switch (v.kind()) {
    case Value::Kind::Null: return nlohmann::json(nullptr);
    case Value::Kind::Bool: return nlohmann::json(*v.boolean());
    case Value::Kind::Int: return nlohmann::json(*v.integer());
    case Value::Kind::UInt: return nlohmann::json(*v.unsignedInteger());
    case Value::Kind::Real: return nlohmann::json(*v.real());
    case Value::Kind::Text: return nlohmann::json(*v.text());
    case Value::Kind::Array: {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : *v.array()) {
            auto je = valueToJsonTree(e, error);
            if (!je) return std::nullopt;
            a.push_back(std::move(*je));
        }
        return a;
    }
    case Value::Kind::Dictionary: {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [k, e] : *v.dictionary()) {
            auto je = valueToJsonTree(e, error);
            if (!je) return std::nullopt;
            o[k] = std::move(*je);
        }
        return o;
    }
    case Value::Kind::Data:
    case Value::Kind::Date:
        if (error) *error = std::string("JSON cannot hold a ") + std::string(kindName(v.kind())) + " value";
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> valueToJson(const Value& value, bool pretty, std::string* error)
{
    auto j = valueToJsonTree(value, error);
    if (!j) return std::nullopt;
    return j->dump(pretty ? 2 : -1);
}

}  // namespace qb
