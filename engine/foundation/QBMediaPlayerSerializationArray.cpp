/*
 * Converts the typed serialization tree to a nested qb::Array and back, with JSON text as an outer
 * layer. A node becomes one array: an optional header of 1, class name, 2 and version, then the
 * kind code and its payload; a map's payload is alternating keys and child arrays. writeNode and
 * readChild recurse in step and must agree on this layout and on the depth limit. Reading checks
 * ranges and holds children under unique ownership, so a bad value anywhere in the array fails the
 * whole read and leaves the target node cleared. Writing likewise yields a complete array or
 * nothing.
 */
#include "QBMediaPlayerSerializationArray.h"

#include "QBMediaPlayerSerializationObject.h"
#include "QBMediaPlayerStatus.h"
#include "libs/common/ValueJson.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {

unsigned readChild(const qb::Array& a, Node* node, unsigned depth);

// Integer value of a number within [lo, hi]; reals are truncated toward zero. Non-finite and
// out-of-range numbers give nothing, so no conversion is ever undefined.
std::optional<std::int64_t> signedIn(const qb::Value& v, std::int64_t lo, std::int64_t hi)
{
    if (const auto* i = v.integer()) {
        if (*i < lo || *i > hi) return std::nullopt;
        return *i;
    }
    if (const auto* u = v.unsignedInteger()) {
        // The hi < 0 test comes first because casting a negative hi to unsigned would turn it into
        // a huge limit.
        if (hi < 0 || *u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        return static_cast<std::int64_t>(*u);
    }
    if (const auto* r = v.real()) {
        if (!std::isfinite(*r)) return std::nullopt;
        const double t = std::trunc(*r);
        // The upper test is >= hi + 1 because INT64_MAX has no exact double: it rounds to 2^63,
        // and a test with > hi would let 2^63 through to an undefined cast. With hi at 2147483647,
        // the real 2147483647.9 truncates and passes while 2147483648 is refused.
        if (t < static_cast<double>(lo) || t >= static_cast<double>(hi) + 1.0) return std::nullopt;
        return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

// The unsigned counterpart, with a fixed lower bound of 0. A real such as -0.5 truncates to zero
// and is accepted, while -1 is refused.
std::optional<std::uint64_t> unsignedIn(const qb::Value& v, std::uint64_t hi)
{
    if (const auto* i = v.integer()) {
        if (*i < 0 || static_cast<std::uint64_t>(*i) > hi) return std::nullopt;
        return static_cast<std::uint64_t>(*i);
    }
    if (const auto* u = v.unsignedInteger()) {
        if (*u > hi) return std::nullopt;
        return *u;
    }
    if (const auto* r = v.real()) {
        if (!std::isfinite(*r)) return std::nullopt;
        const double t = std::trunc(*r);
        if (t < 0.0 || t >= static_cast<double>(hi) + 1.0) return std::nullopt;
        return static_cast<std::uint64_t>(t);
    }
    return std::nullopt;
}

// A byte-list element: the low 8 bits of its integer value.
std::optional<std::uint8_t> lowByte(const qb::Value& v)
{
    // Unsigned values are masked directly, since signedIn would refuse those above INT64_MAX. A
    // stored -56 and a stored 200 both give byte 200.
    if (const auto* u = v.unsignedInteger()) return static_cast<std::uint8_t>(*u & 0xFF);
    const auto i = signedIn(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    if (!i) return std::nullopt;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(*i) & 0xFF);
}

// A numeric key is stored as its low 32 bits, read back sign-extended; keys for which that is
// not the identity are refused rather than written as another key.
std::optional<int> storableKey(unsigned long long key)
{
    // Key 1025 survives the round trip. Key 0xFFFFFFFF becomes -1, which sign-extends to
    // 0xFFFFFFFFFFFFFFFF and so is refused, while that larger key itself is stored as -1.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
    if (static_cast<unsigned long long>(static_cast<long long>(low)) != key) return std::nullopt;
    return low;
}

bool writeNode(const Node* node, unsigned depth, qb::Array& out)
{
    // The depth test bounds the recursion, and readChild applies the same limit, so a written tree
    // is not too deep to read back.
    if (!node || depth > kSerializationMaxDepth) return false;
    const std::string name = node->GetSerializedClassName();
    // A node without a class name gets no header, so its version is not written either.
    if (!name.empty()) {
        // The 1 and 2 written here must equal Node::HeaderClassName and Node::HeaderVersion, which
        // readChild expects in these places.
        out.emplace_back(1);
        out.emplace_back(name);
        out.emplace_back(2);
        out.emplace_back(node->GetVersion());
    }
    const auto kind = node->GetLowLevelRepresentationType();
    if (kind < Node::Enum || kind > Node::BOOL) return false;
    out.emplace_back(static_cast<int>(kind));
    switch (kind) {
    case Node::Enum: {
        int v;
        if (node->GetEnum(&v) != Success) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::Int32: {
        int v;
        if (node->GetInt32(&v) != Success) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::Int64: {
        long long v;
        if (node->GetInt64(&v) != Success) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::UInt32: {
        unsigned v;
        if (node->GetUInt32(&v) != Success) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::UInt64: {
        unsigned long long v;
        if (node->GetUInt64(&v) != Success) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::Double: {
        double v;
        // JSON has no spelling for NaN or infinity: such a tree could be written but never read.
        if (node->GetDouble(&v) != Success || !std::isfinite(v)) return false;
        out.emplace_back(v);
        return true;
    }
    case Node::BOOL: {
        bool v;
        if (node->GetBOOL(&v) != Success) return false;
        // Written as 1 or 0 because readChild takes 1 as true and any other integer as false.
        out.emplace_back(v ? 1 : 0);
        return true;
    }
    case Node::GUID: {
        QBMediaPlayerCrossPlatformGUID v;
        if (node->GetGUID(&v) != Success) return false;
        out.emplace_back(v.Get());
        return true;
    }
    case Node::String: {
        std::string v;
        if (node->GetString(&v) != Success) return false;
        out.emplace_back(std::move(v));
        return true;
    }
    case Node::Data: {
        const std::uint8_t* bytes = node->DataBytes();
        if (!bytes) return false;
        qb::Array list;
        list.reserve(node->DataSize());
        // Bytes go out as signed numbers, so 200 is written as -56; lowByte turns it back into
        // 200.
        for (unsigned long long i = 0; i < node->DataSize(); ++i) list.emplace_back(static_cast<int>(static_cast<std::int8_t>(bytes[i])));
        out.emplace_back(std::move(list));
        return true;
    }
    case Node::NumericMap: {
        Node::NumericMapType children;
        if (node->GetMap(&children) != Success) return false;
        // An empty map writes just its kind code, which readChild recognises by the absent
        // payload.
        for (const auto& [key, child] : children) {
            const auto stored = storableKey(key);
            if (!stored) return false;
            qb::Array sub;
            if (!writeNode(child, depth + 1, sub)) return false;
            out.emplace_back(*stored);
            out.emplace_back(std::move(sub));
        }
        return true;
    }
    case Node::StringMap: {
        Node::StringMapType children;
        if (node->GetMap(&children) != Success) return false;
        for (const auto& [key, child] : children) {
            qb::Array sub;
            if (!writeNode(child, depth + 1, sub)) return false;
            out.emplace_back(key);
            out.emplace_back(std::move(sub));
        }
        return true;
    }
    default: return false;
    }
}

// Reads key and child pairs from pos to the end of a. keyOf turns one element into a key or gives
// nothing, so numeric and string maps share this code.
template <class Map, class KeyOf>
unsigned readMap(const qb::Array& a, std::size_t pos, Node* node, unsigned depth, KeyOf keyOf)
{
    // Children are owned here until the whole map has been read, so a failure discards them.
    std::map<typename Map::key_type, std::unique_ptr<Node>> built;
    while (pos < a.size()) {
        const auto key = keyOf(a[pos]);
        // A key with nothing after it is an error, which also keeps a[pos + 1] within bounds.
        if (!key || pos + 1 >= a.size()) return BadArgument;
        const qb::Array* sub = a[pos + 1].array();
        if (!sub) return BadArgument;
        std::unique_ptr<Node> child(Node::Create());
        if (!child) return OutOfMemory;
        if (unsigned s = readChild(*sub, child.get(), depth + 1); s != Success) return s;
        // A repeated key fails the read instead of letting one child win. Numeric keys are
        // truncated first, so 3 and 3.7 count as the same key.
        if (!built.emplace(*key, std::move(child)).second) return Failed;
        pos += 2;
    }
    Map children;
    // children borrows the raw pointers while built still owns them. Ownership is released only
    // after SetMap succeeds; releasing earlier would leak the children if it failed.
    for (auto& [key, child] : built) children.emplace(key, child.get());
    if (unsigned s = node->SetMap(children); s != Success) return s;
    for (auto& [key, child] : built) child.release();
    return Success;
}

unsigned readChild(const qb::Array& a, Node* node, unsigned depth)
{
    if (depth > kSerializationMaxDepth || a.empty()) return BadArgument;
    node->Clear();
    constexpr std::int64_t i32min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t i32max = std::numeric_limits<std::int32_t>::max();
    auto code = signedIn(a[0], i32min, i32max);
    if (!code) return BadArgument;
    std::size_t pos = 1;
    if (*code == Node::HeaderClassName) {
        if (a.size() < 4 || !a[1].isText()) return BadArgument;
        const auto two = signedIn(a[2], i32min, i32max);
        if (!two || *two != Node::HeaderVersion) return BadArgument;
        const auto version = unsignedIn(a[3], std::numeric_limits<std::uint32_t>::max());
        if (!version) return BadArgument;
        node->SetSerializedClassName(*a[1].text());
        node->SetVersion(static_cast<unsigned>(*version));
        // A header alone is accepted: the node gets its name and version but no value.
        if (a.size() == 4) return Success;
        code = signedIn(a[4], i32min, i32max);
        if (!code) return BadArgument;
        // With a header the kind code sits at index 4 and the payload starts at 5; without one
        // they are at 0 and 1.
        pos = 5;
    }
    if (pos >= a.size()) {
        if (*code == Node::NumericMap || *code == Node::StringMap)
            return node->SetLowLevelRepresentationOfEmptyAggregateType(static_cast<Node::LowLevelRepresentationType>(*code));
        return BadArgument;
    }
    const qb::Value& v = a[pos];
    switch (*code) {
    case Node::Enum:
    case Node::Int32: {
        const auto n = signedIn(v, i32min, i32max);
        if (!n) return BadArgument;
        return *code == Node::Enum ? node->SetEnum(static_cast<int>(*n)) : node->SetInt32(static_cast<int>(*n));
    }
    case Node::Int64: {
        const auto n = signedIn(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
        if (!n) return BadArgument;
        return node->SetInt64(*n);
    }
    case Node::UInt32: {
        const auto n = unsignedIn(v, std::numeric_limits<std::uint32_t>::max());
        if (!n) return BadArgument;
        return node->SetUInt32(static_cast<unsigned>(*n));
    }
    case Node::UInt64: {
        const auto n = unsignedIn(v, std::numeric_limits<std::uint64_t>::max());
        if (!n) return BadArgument;
        return node->SetUInt64(*n);
    }
    case Node::Double: {
        const auto d = v.isNumber() ? v.toDouble() : std::nullopt;
        if (!d) return BadArgument;
        return node->SetDouble(*d);
    }
    case Node::BOOL: {
        // Values above INT64_MAX are handled here, as signedIn would refuse them. Any number but 1
        // reads as false, so 2 is false, while 1.9 is truncated to 1 and is true.
        if (v.unsignedInteger()) return node->SetBOOL(*v.unsignedInteger() == 1);
        const auto n = signedIn(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
        if (!n) return BadArgument;
        return node->SetBOOL(*n == 1);
    }
    case Node::GUID: {
        // An invalid GUID is written as ""; it reads back as an invalid GUID.
        const std::string* text = v.text();
        if (!text) return BadArgument;
        if (text->empty()) return node->SetGUID(QBMediaPlayerCrossPlatformGUID(std::string()));
        QBMediaPlayerCrossPlatformGUID guid(*text);
        if (text->size() != 36 || !guid.IsValid()) return BadArgument;
        return node->SetGUID(guid);
    }
    case Node::String: {
        const std::string* text = v.text();
        if (!text) return BadArgument;
        return node->SetString(*text);
    }
    case Node::Data: {
        // An array built in memory may hold raw bytes; the list form below is what writeNode
        // produces.
        if (const qb::Data* raw = v.data()) {
            if (raw->empty()) return BadArgument;
            return node->SetData(raw->data(), raw->size());
        }
        const qb::Array* list = v.array();
        if (!list || list->empty()) return BadArgument;
        // The nothrow form turns a failed allocation into OutOfMemory instead of an exception.
        std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[list->size()]);
        if (!bytes) return OutOfMemory;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto b = lowByte((*list)[i]);
            if (!b) return BadArgument;
            bytes[i] = *b;
        }
        return node->SetData(bytes.get(), list->size());
    }
    case Node::NumericMap:
        return readMap<Node::NumericMapType>(a, pos, node, depth, [&](const qb::Value& k) -> std::optional<unsigned long long> {
            const auto n = signedIn(k, i32min, i32max);
            if (!n) return std::nullopt;
            // Sign extension undoes storableKey: a stored -1 becomes 0xFFFFFFFFFFFFFFFF again.
            return static_cast<unsigned long long>(*n);
        });
    case Node::StringMap:
        return readMap<Node::StringMapType>(a, pos, node, depth, [](const qb::Value& k) -> std::optional<std::string> {
            if (!k.isText()) return std::nullopt;
            return *k.text();
        });
    default: return BadArgument;
    }
}

}  // namespace

std::optional<qb::Array> SerializationObjectToNSArray(const QBMediaPlayerSerializationObject* node)
{
    qb::Array out;
    if (!writeNode(node, 0, out)) return std::nullopt;
    return out;
}

unsigned NSArrayToSerializationObject(const qb::Array* array, QBMediaPlayerSerializationObject* node)
{
    // These early refusals leave node as it was; a failure in readChild clears it.
    if (!array || !node || array->empty()) return BadArgument;
    const unsigned status = readChild(*array, node, 0);
    if (status != Success) {
        // Nothing half-read stays behind.
        node->Clear();
        // The header is stored before the payload is checked, so name and version may already be
        // set when the read fails.
        node->ClearSerializedClassName();
        node->SetVersion(0);
    }
    return status;
}

std::optional<std::string> SerializationObjectToJson(const QBMediaPlayerSerializationObject* node, bool pretty)
{
    auto array = SerializationObjectToNSArray(node);
    if (!array) return std::nullopt;
    return qb::valueToJson(qb::Value(std::move(*array)), pretty);
}

unsigned JsonToSerializationObject(std::string_view json, QBMediaPlayerSerializationObject* node)
{
    if (!node) return BadArgument;
    const auto value = qb::valueFromJson(json);
    // JSON that does not parse, or whose top level is not an array, is refused before node is
    // touched.
    if (!value || !value->array()) return BadArgument;
    return NSArrayToSerializationObject(value->array(), node);
}
