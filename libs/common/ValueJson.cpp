/*
 * Turns JSON text into a value tree and back. Reading has two ways: the plain one parses strictly
 * into a JSON document and converts that, while the permissive one repairs the text first and
 * builds the tree directly from parser events. Both cap the nesting depth. Writing walks the tree
 * and appends text, keeping the path to the current value so that an error can say where it
 * occurred. Failures come back as an empty optional, with the reason in `error` if the caller
 * passed one.
 */
#include "ValueJson.h"

#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <vector>

namespace qb {

// Calls itself once per level of nesting, so the document's depth sets the stack it uses. The text
// form below caps that depth before calling it.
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
    // Once tooDeep is set the callback turns down everything that follows, so the document stops
    // growing.
    auto limit = [&](int d, nlohmann::json::parse_event_t ev, nlohmann::json&) {
        using E = nlohmann::json::parse_event_t;
        if (ev == E::object_start || ev == E::array_start) {
            depth = d;
            if (d > kMaxDepth) tooDeep = true;
        }
        return !tooDeep;
    };
    // The final false turns exceptions off; text that does not parse gives a discarded value
    // instead.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), limit, false);
    // Asked first, so that nesting is given as the reason even if the document also came out
    // discarded.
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
    // Borrowed from the dictionary being written. Null marks a step into an array, and then
    // `index` counts.
    const std::string* key = nullptr;
    std::size_t index = 0;
};

// Steps "clips", 3 and "name" give "clips[3].name"; an array at the root gives "[3]".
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

// Writes JSON text straight from the tree, without building a JSON document first: large
// projects are saved often. The text is what nlohmann's dump makes of the same tree (indent 2
// when pretty, keys sorted, numbers in their shortest exact form, non-finite reals as null).
class JsonWriter {
public:
    JsonWriter(bool pretty, std::string* error) : pretty_(pretty), error_(error) {}

    std::string out;

    // Appends `v` to `out`; `level` is its nesting depth and sets the indent. False means fail()
    // was called, and `out` and `path_` are then left half done, so a writer serves one tree.
    bool write(const Value& v, int level)
    {
        switch (v.kind()) {
        case Value::Kind::Null: out += "null"; return true;
        case Value::Kind::Bool: out += *v.boolean() ? "true" : "false"; return true;
        case Value::Kind::Int: return number(*v.integer());
        case Value::Kind::UInt: return number(*v.unsignedInteger());
        case Value::Kind::Real: return real(*v.real());
        case Value::Kind::Text: return text(*v.text());
        case Value::Kind::Array: {
            const auto& a = *v.array();
            if (a.empty()) {
                out += "[]";
                return true;
            }
            out += '[';
            std::size_t index = 0;
            for (const auto& e : a) {
                if (index) out += ',';
                // Elements sit one level deeper than their brackets: at level 0 they get two
                // spaces and the closing bracket none.
                newline(level + 1);
                path_.push_back({nullptr, index++});
                if (!write(e, level + 1)) return false;
                path_.pop_back();
            }
            newline(level);
            out += ']';
            return true;
        }
        case Value::Kind::Dictionary: {
            const auto& d = *v.dictionary();
            if (d.empty()) {
                out += "{}";
                return true;
            }
            out += '{';
            bool first = true;
            for (const auto& [k, e] : d) {
                if (!first) out += ',';
                first = false;
                newline(level + 1);
                // Pushed before the key is written, so that an error about the key itself also
                // names its place.
                path_.push_back({&k, 0});
                if (!text(k)) return false;
                out += pretty_ ? ": " : ":";
                if (!write(e, level + 1)) return false;
                path_.pop_back();
            }
            newline(level);
            out += '}';
            return true;
        }
        case Value::Kind::Data:
        case Value::Kind::Date:
            return fail("JSON cannot hold the " + std::string(kindName(v.kind())) + " value at " + spell(path_));
        }
        return false;
    }

private:
    bool pretty_;
    std::string* error_;
    std::vector<PathStep> path_;

    // Returns false so that a caller can report and give up in one statement.
    bool fail(std::string why)
    {
        if (error_) *error_ = std::move(why);
        return false;
    }
    void newline(int level)
    {
        if (!pretty_) return;
        out += '\n';
        out.append(std::size_t(level) * 2, ' ');
    }
    template <typename T>
    bool number(T n)
    {
        // The longest 64-bit numbers, -9223372036854775808 and 18446744073709551615, take 20
        // characters, so the buffer cannot run out.
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
        out.append(buffer, r.ptr);
        return true;
    }
    bool real(double x)
    {
        if (!std::isfinite(x)) {
            out += "null";
            return true;
        }
        char buffer[64];
        // The library's own routine keeps the text equal to its dump: 1.0 is written "1.0", not
        // "1", and so is read back as a real.
        char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, x);
        out.append(buffer, end);
        return true;
    }
    bool text(const std::string& s)
    {
        // The path may hold the ill-formed key itself, so it is repaired before it goes into the
        // message.
        if (!isUtf8(s)) return fail("JSON cannot hold the text at " + replaceInvalidUtf8(spell(path_)) + ": it is not UTF-8");
        static const char* const hex = "0123456789abcdef";
        out += '"';
        std::size_t run = 0;  // start of the bytes copied as they are
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            // Copies the plain bytes since the last escape in one go. For a"b the quote at 1
            // copies "a", sets run to 2, and the append after the loop adds "b".
            out.append(s, run, i - run);
            run = i + 1;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
        out.append(s, run, std::string::npos);
        out += '"';
        return true;
    }
};

// Builds the value tree straight from parser events, refusing depth beyond the cap before any
// deep tree exists.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    // The result, complete only if the parse succeeded.
    Value root;
    // Lets the caller tell a refusal by depth from a syntax error, as both stop the parser.
    bool tooDeep = false;
    std::string failure;

    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(number_integer_t i) override { return put(Value(std::int64_t{i})); }
    bool number_unsigned(number_unsigned_t u) override
    {
        // The same rule as in valueFromJson: 5 is stored as Int, and only numbers above INT64_MAX
        // as UInt.
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
        return put(Value(std::uint64_t{u}));
    }
    bool number_float(number_float_t f, const string_t&) override { return put(Value(double{f})); }
    bool string(string_t& s) override { return put(Value(std::move(s))); }
    bool binary(binary_t&) override { return put(Value()); }
    bool start_object(std::size_t) override { return open(Value(Dictionary{})); }
    bool key(string_t& k) override
    {
        // Held until the value arrives. A nested object may overwrite it, since open() has by then
        // stored that object under its own key.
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
    // The open containers, outermost first, each pointing into the one before. A parent gets no
    // new element while its child is open, so its storage does not move and the pointers hold.
    std::vector<Value*> stack_;
    std::string key_;

    // Stores `v` as the root, as the next array element or under the pending key, and returns
    // where it now lives so that open() can fill it.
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
        // A repeated key replaces the earlier value: {"a":1,"a":2} gives 2.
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
        // Tested before the container is stored: with a cap of 2, "[[" is accepted and a third "["
        // stops the parse.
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

// U+2028 and U+2029 (line and paragraph separator) count as new lines between values and
// end a "//" comment. Inside strings they are text and stay. Each becomes a new line and two
// spaces, so error positions still count the bytes of the file.
void separatorsAsNewLines(std::string& text)
{
    // Follows strings and comments just closely enough to know where a separator counts, leaving
    // syntax errors to the parser.
    enum { Plain, InString, LineComment, BlockComment } state = Plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
        case InString:
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') state = Plain;
            // Passes over the replacement below, which leaves separators inside strings untouched.
            continue;
        case BlockComment:
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                ++i;
                state = Plain;
            }
            break;
        case LineComment:
            if (c == '\n' || c == '\r') state = Plain;
            break;
        case Plain:
            if (c == '"') {
                state = InString;
                continue;
            }
            if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
                state = text[i + 1] == '/' ? LineComment : BlockComment;
                ++i;
                continue;
            }
            break;
        }
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // Three bytes for three, so the text keeps its length. The new line also ends a "//"
            // comment, while a block comment goes on.
            text.replace(i, 3, "\n  ");
            if (state == LineComment) state = Plain;
            i += 2;
        }
    }
}

}  // namespace

std::optional<Value> valueFromPermissiveJson(std::string_view text, const JsonReadLimits& limits, std::string* error)
{
    // Checked before the text is copied, so an oversized input costs no memory.
    if (text.size() > limits.maxBytes) {
        if (error) *error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
        return std::nullopt;
    }
    // Bad bytes become U+FFFD, so a string with a damaged character is still read instead of
    // failing the parse.
    std::string repaired = replaceInvalidUtf8(text);
    separatorsAsNewLines(repaired);
    ValueBuilder builder(limits.maxDepth);
    // Not strict: whatever follows the first value is ignored.
    const bool ok = nlohmann::json::sax_parse(repaired.begin(), repaired.end(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/false, /*ignore_comments=*/true);
    // sax_parse also returns false when the builder stops it, so depth is asked about before
    // syntax.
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

std::optional<std::string> valueToJson(const Value& value, bool pretty, std::string* error)
{
    JsonWriter writer(pretty, error);
    // On failure the half-written text is dropped with the writer; the reason is already in
    // `error`.
    if (!writer.write(value, 0)) return std::nullopt;
    return std::move(writer.out);
}

}  // namespace qb
