/*
 * Stores one tagged value per node and owns the subtree below it. Setters clear the old value,
 * fill the matching field and set kind_ last; SetMap and SetData check their input before that.
 * Getters test the out-pointer before the kind, so a value of another kind answers Refused and
 * leaves the output untouched. Clearing deletes the children, whose destructors clear their own in
 * turn. Class name and version lie outside this cycle and survive a change of value.
 */
#include "QBMediaPlayerSerializationObject.h"

#include "QBMediaPlayerStatus.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <vector>

using namespace QBMediaPlayerStatus;

QBMediaPlayerSerializationObject* QBMediaPlayerSerializationObject::Create()
{
    return new (std::nothrow) QBMediaPlayerSerializationObject;
}

QBMediaPlayerSerializationObject::~QBMediaPlayerSerializationObject() { Clear(); }

// Deletes the children that are not in `keep` and empties both maps, so a kept child has no owner
// until it is put into a map again. Resetting kind_ is what retires the scalar, GUID and string
// fields: their old contents stay in place, but the getters refuse them.
void QBMediaPlayerSerializationObject::ClearValueKeeping(const QBMediaPlayerSerializationObject* const* keep,
                                                         std::size_t keepCount)
{
    const std::set<const QBMediaPlayerSerializationObject*> kept(keep, keep + keepCount);
    for (auto& [key, child] : numericMap_)
        if (!kept.count(child)) delete child;
    for (auto& [key, child] : stringMap_)
        if (!kept.count(child)) delete child;
    numericMap_.clear();
    stringMap_.clear();
    data_.reset();
    dataSize_ = 0;
    kind_ = Empty;
}

unsigned QBMediaPlayerSerializationObject::Clear()
{
    ClearValueKeeping(nullptr, 0);
    return Success;
}

// Moves the children and bytes and copies the rest, class name and version included. Clear has
// just emptied this node's maps, so the swaps leave `other` with empty ones. `other` keeps its
// kind: a former Data node still says Data but has no block, and its GetData answers NotValid.
unsigned QBMediaPlayerSerializationObject::AssumeIdentity(QBMediaPlayerSerializationObject* other)
{
    if (!other) return BadArgument;
    // Without this test Clear would destroy the very contents that are to be taken over.
    if (other == this) return Success;
    Clear();
    version_ = other->version_;
    className_ = other->className_;
    kind_ = other->kind_;
    signed_ = other->signed_;
    unsigned_ = other->unsigned_;
    double_ = other->double_;
    guid_ = other->guid_;
    string_ = other->string_;
    numericMap_.swap(other->numericMap_);
    stringMap_.swap(other->stringMap_);
    data_ = std::move(other->data_);
    dataSize_ = other->dataSize_;
    other->dataSize_ = 0;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetVersion(unsigned version)
{
    version_ = version;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetSerializedClassName(std::string name)
{
    className_ = std::move(name);
    return Success;
}

unsigned QBMediaPlayerSerializationObject::ClearSerializedClassName()
{
    className_.clear();
    return Success;
}

// Enum, Int32 and Int64 share signed_, so only kind_ tells them apart: a node set to Enum 3
// refuses GetInt32 although the number would fit.
unsigned QBMediaPlayerSerializationObject::SetEnum(int value)
{
    Clear();
    signed_ = value;
    kind_ = Enum;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetEnum(int* value) const
{
    if (!value) return BadArgument;
    if (kind_ != Enum) return Refused;
    *value = static_cast<int>(signed_);
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetInt32(int value)
{
    Clear();
    signed_ = value;
    kind_ = Int32;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetInt32(int* value) const
{
    if (!value) return BadArgument;
    if (kind_ != Int32) return Refused;
    *value = static_cast<int>(signed_);
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetInt64(long long value)
{
    Clear();
    signed_ = value;
    kind_ = Int64;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetInt64(long long* value) const
{
    if (!value) return BadArgument;
    if (kind_ != Int64) return Refused;
    *value = signed_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetUInt32(unsigned value)
{
    Clear();
    unsigned_ = value;
    kind_ = UInt32;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetUInt32(unsigned* value) const
{
    if (!value) return BadArgument;
    if (kind_ != UInt32) return Refused;
    *value = static_cast<unsigned>(unsigned_);
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetUInt64(unsigned long long value)
{
    Clear();
    unsigned_ = value;
    kind_ = UInt64;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetUInt64(unsigned long long* value) const
{
    if (!value) return BadArgument;
    if (kind_ != UInt64) return Refused;
    *value = unsigned_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetDouble(double value)
{
    Clear();
    double_ = value;
    kind_ = Double;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetDouble(double* value) const
{
    if (!value) return BadArgument;
    if (kind_ != Double) return Refused;
    *value = double_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetGUID(QBMediaPlayerCrossPlatformGUID value)
{
    Clear();
    guid_ = value;
    kind_ = GUID;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetGUID(QBMediaPlayerCrossPlatformGUID* value) const
{
    if (!value) return BadArgument;
    if (kind_ != GUID) return Refused;
    *value = guid_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetString(std::string value)
{
    Clear();
    string_ = std::move(value);
    kind_ = String;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetString(std::string* value) const
{
    if (!value) return BadArgument;
    if (kind_ != String) return Refused;
    *value = string_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetBOOL(bool value)
{
    Clear();
    // Stored as exactly 1 or 0, because GetBOOL and Print compare with 1.
    unsigned_ = value ? 1 : 0;
    kind_ = BOOL;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetBOOL(bool* value) const
{
    if (!value) return BadArgument;
    if (kind_ != BOOL) return Refused;
    *value = unsigned_ == 1;
    return Success;
}

// Example: the node owns A and B, and the caller passes A and C. Both pass the check, B is
// deleted, A survives under the key it came with, and C now belongs to this node. On BadArgument
// the caller keeps its map and still owns any new children in it. An empty map is accepted and
// gives a map node without children.
template <class Map>
unsigned QBMediaPlayerSerializationObject::SetMapImpl(Map& children, Map& slot, LowLevelRepresentationType kind)
{
    // Children are checked before anything is cleared: a child handed out by GetMap and passed
    // back must survive, and a map that would own its own parent or one child twice is refused.
    std::vector<const QBMediaPlayerSerializationObject*> incoming;
    incoming.reserve(children.size());
    std::set<const QBMediaPlayerSerializationObject*> seen;
    for (const auto& [key, child] : children) {
        // `second` is false for a pointer already seen; a child stored under two keys would be
        // deleted twice.
        if (!child || child == this || !seen.insert(child).second) return BadArgument;
        incoming.push_back(child);
    }
    Map taken;
    taken.swap(children);
    // Empties both maps, so a numeric map can replace a string map, and `slot` holds nothing when
    // the swap gives it the new children.
    ClearValueKeeping(incoming.data(), incoming.size());
    slot.swap(taken);
    kind_ = kind;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::SetMap(NumericMapType& children)
{
    return SetMapImpl(children, numericMap_, NumericMap);
}

unsigned QBMediaPlayerSerializationObject::SetMap(StringMapType& children)
{
    return SetMapImpl(children, stringMap_, StringMap);
}

// Copies pointers, not nodes: they dangle once this node is cleared or destroyed. The assignment
// also drops what the caller's map held before, without deleting those nodes.
unsigned QBMediaPlayerSerializationObject::GetMap(NumericMapType* children) const
{
    if (!children) return BadArgument;
    if (kind_ != NumericMap) return Refused;
    *children = numericMap_;
    return Success;
}

unsigned QBMediaPlayerSerializationObject::GetMap(StringMapType* children) const
{
    if (!children) return BadArgument;
    if (kind_ != StringMap) return Refused;
    *children = stringMap_;
    return Success;
}

// Clear runs before the check, so a refused kind also leaves the node Empty, unlike a refused
// SetMap.
unsigned QBMediaPlayerSerializationObject::SetLowLevelRepresentationOfEmptyAggregateType(LowLevelRepresentationType kind)
{
    Clear();
    if (kind != NumericMap && kind != StringMap) return BadArgument;
    kind_ = kind;
    return Success;
}

// Null bytes or size 0 leave the old value in place, whereas a failed allocation empties the node.
unsigned QBMediaPlayerSerializationObject::SetData(const void* bytes, unsigned long long size)
{
    if (!bytes || size == 0) return BadArgument;
    // The source may be this node's own block: copy before clearing.
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[size]);
    if (!copy) {
        Clear();
        return OutOfMemory;
    }
    std::memcpy(copy.get(), bytes, size);
    Clear();
    data_ = std::move(copy);
    dataSize_ = size;
    kind_ = Data;
    return Success;
}

// Either pointer may be null, but not both, so a caller can ask for the size, allocate, then fetch
// the bytes. `size` is output only and is not read as a capacity: `destination` must have room for
// DataSize() bytes.
unsigned QBMediaPlayerSerializationObject::GetData(void* destination, unsigned long long* size) const
{
    if (!destination && !size) return BadArgument;
    if (kind_ != Data) return Refused;
    if (!data_) return NotValid;
    if (size) *size = dataSize_;
    if (destination) std::memcpy(destination, data_.get(), dataSize_);
    return Success;
}

// Leaves kind_ alone: a Data node stays Data without a block, which GetData reports as NotValid
// and Print as Failed.
unsigned QBMediaPlayerSerializationObject::ClearData()
{
    data_.reset();
    dataSize_ = 0;
    return Success;
}

// Walks the tree depth first in key order and writes to stdout, without the keys. A map prints no
// value line of its own, only its children one level deeper. The first child that fails ends the
// walk with its status; lines already written stay.
unsigned QBMediaPlayerSerializationObject::Print(unsigned depth) const
{
    const auto indent = [depth] {
        for (unsigned i = 0; i < depth; ++i) std::fputs("|\t", stdout);
    };
    if (!className_.empty()) {
        indent();
        std::printf("SerializedClassName:%s\n", className_.c_str());
        indent();
        std::printf("Version:%d\n", static_cast<int>(version_));
    }
    switch (kind_) {
    case Empty:
    case HeaderClassName:
    case HeaderVersion: break;
    case Enum: indent(); std::printf("Enum Value:%d\n", static_cast<int>(signed_)); break;
    case Int32: indent(); std::printf("Int32 Value:%d\n", static_cast<int>(signed_)); break;
    case Int64: indent(); std::printf("Int64 Value:%lld\n", signed_); break;
    case UInt32: indent(); std::printf("UInt32 Value:%d\n", static_cast<int>(unsigned_)); break;
    case UInt64: indent(); std::printf("UInt64 Value:%llu\n", unsigned_); break;
    case Double: indent(); std::printf("Double Value:%f\n", double_); break;
    case GUID: indent(); std::printf("GUID Value:%s\n", guid_.Get().c_str()); break;
    case String: indent(); std::printf("String Value:%s\n", string_.c_str()); break;
    case BOOL: indent(); std::printf("BOOL Value:%s\n", unsigned_ == 1 ? "true" : "false"); break;
    case Data:
        if (!data_) return Failed;
        indent();
        // The length comes from dataSize_, so zero bytes inside the block do not end the output.
        std::fwrite(data_.get(), 1, dataSize_, stdout);
        std::fputc('\n', stdout);
        break;
    case NumericMap:
        for (const auto& [key, child] : numericMap_) {
            if (!child) return NotValid;
            if (unsigned s = child->Print(depth + 1); s != Success) return s;
        }
        break;
    case StringMap:
        for (const auto& [key, child] : stringMap_) {
            if (!child) return NotValid;
            if (unsigned s = child->Print(depth + 1); s != Success) return s;
        }
        break;
    }
    return Success;
}
