#include "ValuePlist.h"

#include "libs/common/Utf8.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace qb {
namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01).
constexpr std::int64_t kPlistEpoch = 978307200;
constexpr int kMaxDepth = 256;
constexpr const char* kTooDeep = "property list nested deeper than 256 levels";

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist's readers recurse without a bound (the binary one also rechecks its path at every
// level), so a deep hostile list overflows the stack or takes minutes before our own depth check
// sees the tree. These scans refuse such lists from the bytes first, in time linear in them.

// What keeps an XML list from reaching libplist, or null. libplist stops the program (an
// assertion) on text with a NUL character inside, which XML cannot hold anyway; trailing NULs
// after the list it reads, as before. Nesting is counted by elements outside comments, CDATA,
// declarations and processing instructions; a leaf value and the plist element add two levels
// to the list's own depth.
const char* xmlRefusal(std::string_view text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos && text.find('>', nul) != std::string_view::npos)
        return "property list text holds a NUL character";
    int depth = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at);
        const auto skipTo = [&](std::string_view end) {
            const std::size_t e = text.find(end, at);
            at = e == std::string_view::npos ? text.size() - 1 : e + end.size() - 1;
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?")) {
            skipTo("?>");
        } else if (rest.starts_with("<!")) {
            skipTo(">");
        } else if (rest.starts_with("</")) {
            --depth;
        } else {
            const std::size_t close = text.find('>', at);
            if (close == std::string_view::npos) return nullptr;
            if (text[close - 1] != '/' && ++depth > kMaxDepth + 2) return kTooDeep;
            at = close;
        }
    }
    return nullptr;
}

// What keeps a binary list from reaching libplist, or null. Its containers are walked from the
// offset table with an explicit stack, each object once, keeping the height and the unfolded
// size of each: libplist copies an object for every reference to it, so a list of a few
// hundred bytes whose arrays each refer twice to the next unfolds to 2^n values.
const char* binaryRefusal(const std::uint8_t* p, std::size_t n)
{
    // A list whose trailer names no sensible table is refused here: libplist may still read
    // its top object, and that object is not checked below.
    constexpr const char* kInvalid = "not a valid property list";
    if (n < 8 + 32) return kInvalid;
    const std::uint8_t* trailer = p + n - 32;
    const auto be = [](const std::uint8_t* b, unsigned width) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v = v << 8 | b[i];
        return v;
    };
    const unsigned offsetSize = trailer[6], refSize = trailer[7];
    const std::uint64_t count = be(trailer + 8, 8), top = be(trailer + 16, 8), table = be(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || top >= count || table >= n ||
        count > (n - table) / offsetSize)
        return kInvalid;
    const auto offsetOf = [&](std::uint64_t i) { return be(p + table + i * offsetSize, offsetSize); };
    // The references of a container object; false for any other kind.
    const auto refs = [&](std::uint64_t object, std::uint64_t* first, std::uint64_t* number) {
        const std::uint64_t at = offsetOf(object);
        if (at >= n) return false;
        const unsigned kind = p[at] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return false;
        std::uint64_t size = p[at] & 0xF, start = at + 1;
        if (size == 0xF) {
            if (start >= n || (p[start] >> 4) != 1) return false;
            const unsigned width = 1u << (p[start] & 0xF);
            if (width > 8 || start + 1 + width > n) return false;
            size = be(p + start + 1, width);
            start += 1 + width;
        }
        if (size > n || (kind == 0xD ? 2 * size : size) > (n - start) / refSize) return false;
        *first = start;
        *number = kind == 0xD ? 2 * size : size;
        return true;
    };
    // Unfolded, a list may hold 2^20 values more than it has references.
    std::uint64_t references = 0;
    enum : std::uint8_t { kNew, kOpen, kDone };
    std::vector<std::uint8_t> state(count, kNew);
    std::vector<std::uint16_t> height(count, 0);
    std::vector<std::uint32_t> unfolded(count, 1);
    struct Frame {
        std::uint64_t object, first, number, next;
    };
    std::vector<Frame> stack;
    // libplist stops the program (an assertion) on a UTF-16 string with a NUL character inside.
    const auto nulInText = [&](std::uint64_t object) {
        const std::uint64_t at = offsetOf(object);
        if (at >= n || (p[at] >> 4) != 0x6) return false;
        std::uint64_t units = p[at] & 0xF, start = at + 1;
        if (units == 0xF) {
            if (start >= n || (p[start] >> 4) != 1) return false;
            const unsigned width = 1u << (p[start] & 0xF);
            if (width > 8 || start + 1 + width > n) return false;
            units = be(p + start + 1, width);
            start += 1 + width;
        }
        if (units > (n - start) / 2) return false;  // libplist refuses it
        for (std::uint64_t i = 0; i < units; ++i)
            if (p[start + 2 * i] == 0 && p[start + 2 * i + 1] == 0) return true;
        return false;
    };
    const char* const kNulText = "property list text holds a NUL character";
    const auto enter = [&](std::uint64_t object) -> const char* {
        std::uint64_t first = 0, number = 0;
        if (!refs(object, &first, &number)) {
            state[object] = kDone;  // a leaf: height 0, one value
            return nulInText(object) ? kNulText : nullptr;
        }
        if (stack.size() > std::size_t(kMaxDepth)) return kTooDeep;
        state[object] = kOpen;
        references += number;
        stack.push_back({object, first, number, 0});
        return nullptr;
    };
    const auto add = [](std::uint32_t a, std::uint32_t b) {
        return std::uint32_t(std::min<std::uint64_t>(std::uint64_t(a) + b, UINT32_MAX));
    };
    if (const char* refusal = enter(top)) return refusal;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::uint64_t parent = f.object;
        if (f.next == f.number) {
            state[parent] = kDone;
            stack.pop_back();
            if (!stack.empty()) {
                const std::uint64_t above = stack.back().object;
                height[above] = std::max<std::uint16_t>(height[above], height[parent] + 1);
                unfolded[above] = add(unfolded[above], unfolded[parent]);
            }
            continue;
        }
        const std::uint64_t child = be(p + f.first + f.next++ * refSize, refSize);
        if (child >= count) return nullptr;  // libplist stops at this reference and refuses
        if (state[child] == kOpen) return kTooDeep;  // a cycle
        if (state[child] == kNew) {
            if (const char* refusal = enter(child)) return refusal;
            if (state[child] == kOpen) continue;
        }
        // A leaf, or an object met before: its depth here is the parent's plus one.
        if (stack.size() + height[child] > std::size_t(kMaxDepth)) return kTooDeep;
        height[parent] = std::max<std::uint16_t>(height[parent], height[child] + 1);
        unfolded[parent] = add(unfolded[parent], unfolded[child]);
    }
    if (unfolded[top] > references + 1 + (1u << 20)) return "property list refers to its objects too many times";
    return nullptr;
}

// A date's seconds since the list's epoch, within what our dates hold. libplist keeps the
// double but hands it out only cut toward zero with the size of the fraction (so a date just
// before its epoch cannot be told from one just after); written alone in the binary form, the
// node gives the double itself.
std::optional<double> dateSeconds(plist_t node)
{
    char* out = nullptr;
    std::uint32_t n = 0;
    plist_to_bin(node, &out, &n);
    std::optional<double> seconds;
    if (out && n >= 17 && std::uint8_t(out[8]) == 0x33) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | std::uint8_t(out[9 + i]);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && std::fabs(d) <= 9e12) seconds = d;
    }
    free(out);
    return seconds;
}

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
        const auto seconds = dateSeconds(node);
        if (!seconds) {
            if (error) *error = "property list holds a date out of range";
            return std::nullopt;
        }
        return Value(Date{std::llround(*seconds * 1e6) + kPlistEpoch * 1000000});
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

// Text must be well-formed UTF-8: libplist's binary writer turns text into UTF-16 and writes
// broken strings for anything else (a list read in one form holds whatever bytes its strings had).
plist_t toNode(const Value& v, int depth, bool binary, std::string* error)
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
    case Value::Kind::Text:
        if (v.text()->find('\0') != std::string::npos) {
            // libplist takes C strings: the text would be cut short at it.
            if (error) *error = "text with a NUL character cannot be written";
            return nullptr;
        }
        if (binary && !isUtf8(*v.text())) {
            if (error) *error = "text that is not UTF-8 cannot be written in the binary form";
            return nullptr;
        }
        return plist_new_string(v.text()->c_str());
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
            plist_t n = toNode(e, depth + 1, binary, error);
            if (!n) return nullptr;
            plist_array_append_item(a.get(), n);
        }
        return a.release();
    }
    case Value::Kind::Dictionary: {
        PlistPtr d(plist_new_dict());
        for (const auto& [k, e] : *v.dictionary()) {
            if (k.find('\0') != std::string::npos) {
                if (error) *error = "a key with a NUL character cannot be written";
                return nullptr;
            }
            if (binary && !isUtf8(k)) {
                if (error) *error = "a key that is not UTF-8 cannot be written in the binary form";
                return nullptr;
            }
            plist_t n = toNode(e, depth + 1, binary, error);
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
    const bool binary = plist_is_binary(p, n);
    const char* refusal = binary ? binaryRefusal(bytes.data(), bytes.size())
                                 : xmlRefusal(std::string_view(p, n));
    if (refusal) {
        if (error) *error = refusal;
        return std::nullopt;
    }
    if (binary)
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
    PlistPtr root(toNode(value, 0, format == PlistFormat::Binary, error));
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
