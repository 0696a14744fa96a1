#include "ValueJson.h"

#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <vector>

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

namespace {

// The way from the root to the value being converted, spelled only when a refusal needs it.
struct PathStep {
    const std::string* key = nullptr;
    std::size_t index = 0;
};

std::string spell(const std::vector<PathStep>& path)
{
    if (path.empty()) return "the top level";
    std::string out;
    for (const PathStep& step : path) {
        if (step.key) {
            if (!out.empty()) out += '.';
            out += *step.key;
        } else {
            out += '[' + std::to_string(step.index) + ']';
        }
    }
    return out;
}

std::optional<nlohmann::json> toTree(const Value& v, std::vector<PathStep>& path, std::string* error)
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
        std::size_t index = 0;
        for (const auto& e : *v.array()) {
            path.push_back({nullptr, index++});
            auto je = toTree(e, path, error);
            path.pop_back();
            if (!je) return std::nullopt;
            a.push_back(std::move(*je));
        }
        return a;
    }
    case Value::Kind::Dictionary: {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [k, e] : *v.dictionary()) {
            path.push_back({&k, 0});
            auto je = toTree(e, path, error);
            path.pop_back();
            if (!je) return std::nullopt;
            o[k] = std::move(*je);
        }
        return o;
    }
    case Value::Kind::Data:
    case Value::Kind::Date:
        if (error)
            *error = "JSON cannot hold the " + std::string(kindName(v.kind())) + " value at " + spell(path);
        return std::nullopt;
    }
    return std::nullopt;
}

// Builds the value tree straight from parser events, refusing depth beyond the cap before any
// deep tree exists.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    Value root;
    bool tooDeep = false;
    std::string failure;

    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(number_integer_t i) override { return put(Value(std::int64_t{i})); }
    bool number_unsigned(number_unsigned_t u) override
    {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
        return put(Value(std::uint64_t{u}));
    }
    bool number_float(number_float_t f, const string_t&) override { return put(Value(double{f})); }
    bool string(string_t& s) override { return put(Value(std::move(s))); }
    bool binary(binary_t&) override { return put(Value()); }
    bool start_object(std::size_t) override { return open(Value(Dictionary{})); }
    bool key(string_t& k) override
    {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array{})); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        failure = "not valid JSON at byte " + std::to_string(position);
        return false;
    }

private:
    int maxDepth_;
    std::vector<Value*> stack_;
    std::string key_;

    Value* place(Value v)
    {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value* top = stack_.back();
        if (auto* a = top->array()) {
            a->push_back(std::move(v));
            return &a->back();
        }
        auto& d = *top->dictionary();
        auto [it, inserted] = d.insert_or_assign(key_, std::move(v));
        return &it->second;
    }
    bool put(Value v)
    {
        place(std::move(v));
        return true;
    }
    bool open(Value v)
    {
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            tooDeep = true;
            return false;
        }
        stack_.push_back(place(std::move(v)));
        return true;
    }
    bool close()
    {
        stack_.pop_back();
        return true;
    }
};

}  // namespace

std::optional<Value> valueFromPermissiveJson(std::string_view text, const JsonReadLimits& limits, std::string* error)
{
    if (text.size() > limits.maxBytes) {
        if (error) *error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
        return std::nullopt;
    }
    const std::string repaired = replaceInvalidUtf8(text);
    ValueBuilder builder(limits.maxDepth);
    // Not strict: whatever follows the first value is ignored.
    const bool ok = nlohmann::json::sax_parse(repaired.begin(), repaired.end(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/false, /*ignore_comments=*/true);
    if (builder.tooDeep) {
        if (error) *error = "JSON nested deeper than " + std::to_string(limits.maxDepth) + " levels";
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = builder.failure.empty() ? "not valid JSON" : builder.failure;
        return std::nullopt;
    }
    return std::move(builder.root);
}

std::optional<nlohmann::json> valueToJsonTree(const Value& v, std::string* error)
{
    std::vector<PathStep> path;
    return toTree(v, path, error);
}

std::optional<std::string> valueToJson(const Value& value, bool pretty, std::string* error)
{
    auto j = valueToJsonTree(value, error);
    if (!j) return std::nullopt;
    return j->dump(pretty ? 2 : -1);
}

}  // namespace qb
