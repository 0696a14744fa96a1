/*
 * Holds an owned byte blob and two user-data types built on it, with their nested serialization.
 * Each type writes one class node around the node of the type below: codec data wraps user data,
 * which wraps plain data, which carries the bytes. Reading unwraps the same layers, with
 * SelectiveDeserialize choosing the reader from the class name stored in each node. The codec type
 * also treats its bytes as a run of tagged tuples, which it can search by tag or compare with
 * another blob to judge whether an edit is large enough for a new undo state.
 */
#include "QBMediaPlayerData.h"

#include "QBMediaPlayerSerializationObject.h"
#include "QBMediaPlayerStatus.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using SO = QBMediaPlayerSerializationObject;

namespace {

// These names are written into nodes and compared on reading, so changing one makes nodes already
// stored under it unreadable.
const char* const kDataClass = "QBMediaPlayerData";
const char* const kUserDataClass = "QBMediaPlayerImporterUserData";
const char* const kCodecClass = "QBMediaPlayerImporterUserDataQBHD";

// Writes a class node whose only entry, under `key`, is a child that `fill` writes; on failure
// the node is left empty.
template <class Fill>
unsigned writeClassNode(SO* node, unsigned long long key, const char* className, Fill fill)
{
    if (!node) return BadArgument;
    std::unique_ptr<SO> child(SO::Create());
    if (!child) {
        node->Clear();
        return OutOfMemory;
    }
    if (unsigned st = fill(child.get()); st != Success) {
        node->Clear();
        return st;
    }
    SO::NumericMapType map{{key, child.get()}};
    if (unsigned st = node->SetMap(map); st != Success) {
        node->Clear();
        return st;
    }
    // The node takes over the child once SetMap succeeds, so the pointer is given up only here; on
    // the earlier exits unique_ptr still frees it.
    child.release();
    node->SetSerializedClassName(className);
    node->SetVersion(0);
    return Success;
}

// The child under `key` of a version-0 class node, or null.
SO* childOf(SO* node, unsigned long long key)
{
    // Another version looks the same as a missing child, which the readers below accept as nothing
    // to read.
    if (node->GetVersion() != 0) return nullptr;
    SO::NumericMapType map;
    if (node->GetMap(&map) != Success) return nullptr;
    const auto it = map.find(key);
    // The child still belongs to the node; callers must not free it.
    return it == map.end() ? nullptr : it->second;
}

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters: 01 02 00 00 gives 513.
std::uint32_t readLE32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One unsigned comparison accepts 0x41414141 to 0x5A5A5A5A, since a smaller tag wraps to a huge
// value. It tests the number as a whole, not each byte: 0x42000000 passes.
bool tagIsValid(std::uint32_t tag) { return tag - 0x41414141u <= 0x19191919u; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// QBMediaPlayerData

QBMediaPlayerData::QBMediaPlayerData(const QBMediaPlayerData& other) : QBMediaPlayerSerializable()
{
    // Only the used size is copied, not the capacity. If memory runs out the copy is simply empty.
    if (other.size_) AllocToDefinitiveSize(other.buffer_, other.size_);
}

QBMediaPlayerData::~QBMediaPlayerData() { Release(); }

unsigned QBMediaPlayerData::Init(QBMediaPlayerData* data, const void* bytes, unsigned long long size)
{
    if (!data) return BadArgument;
    return data->Alloc(bytes, size);
}

// Sets the size without setting the contents. A block that is large enough is kept: with capacity
// 100, asking for 40 leaves capacity 100 and size 40.
unsigned QBMediaPlayerData::Alloc(unsigned long long size)
{
    if (size == 0) return Release();
    if (buffer_ && capacity_ >= size) {
        size_ = size;
        return Success;
    }
    // The old block is freed first, so growing loses the old bytes, and a failed malloc leaves the
    // blob empty.
    Release();
    buffer_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (!buffer_) return OutOfMemory;
    capacity_ = size_ = size;
    return Success;
}

unsigned QBMediaPlayerData::Alloc(const void* bytes, unsigned long long size)
{
    if (!bytes || size == 0) return Release();
    // The bytes may lie in this blob's own buffer: copy them out before it can be replaced.
    if (buffer_ && bytes >= buffer_ && bytes < buffer_ + capacity_) {
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[size]);
        if (!copy) return OutOfMemory;
        std::memcpy(copy.get(), bytes, size);
        // This may free the block that bytes points into, so from here on only the copy is used.
        if (unsigned st = Alloc(size); st != Success) return st;
        std::memcpy(buffer_, copy.get(), size);
        return Success;
    }
    if (unsigned st = Alloc(size); st != Success) return st;
    std::memcpy(buffer_, bytes, size);
    return Success;
}

// Releasing first makes the capacity equal the size, where Alloc might keep a larger block.
unsigned QBMediaPlayerData::AllocToDefinitiveSize(unsigned long long size)
{
    Release();
    return size ? Alloc(size) : Success;
}

unsigned QBMediaPlayerData::AllocToDefinitiveSize(const void* bytes, unsigned long long size)
{
    // Releasing first would free the source bytes, so this case goes through Alloc and may keep a
    // larger capacity.
    if (bytes && buffer_ && bytes >= buffer_ && bytes < buffer_ + capacity_) return Alloc(bytes, size);
    Release();
    return size ? Alloc(bytes, size) : Success;
}

unsigned QBMediaPlayerData::Release()
{
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = size_ = 0;
    return Success;
}

QBMediaPlayerData& QBMediaPlayerData::operator=(const QBMediaPlayerData& other)
{
    // An allocation failure cannot be returned from here; it shows only as an empty blob.
    if (this != &other) AllocToDefinitiveSize(other.buffer_, other.size_);
    return *this;
}

bool QBMediaPlayerData::operator==(const QBMediaPlayerData& other) const
{
    if (this == &other) return true;
    if (GetType() != other.GetType() || GetSubtype() != other.GetSubtype() || size_ != other.size_) return false;
    // Empty blobs may have null buffers, so memcmp is not called for them.
    return size_ == 0 || std::memcmp(buffer_, other.buffer_, size_) == 0;
}

unsigned QBMediaPlayerData::DataSerialize(SO* node)
{
    // DataDeserialize looks the bytes up under the same key, 1025, so the two must change
    // together.
    return writeClassNode(node, 1025, kDataClass, [&](SO* child) { return child->SetData(buffer_, size_); });
}

unsigned QBMediaPlayerData::DataDeserialize(SO* node)
{
    if (!node || node->GetSerializedClassName() != kDataClass) return BadArgument;
    // Tolerant: a node of the right class always reads; missing parts leave the blob alone.
    SO* bytes = childOf(node, 1025);
    unsigned long long size = 0;
    // This first call asks only for the size; the bytes are fetched once the buffer has room for
    // them.
    if (!bytes || bytes->GetData(nullptr, &size) != Success || size == 0) return Success;
    // A failed allocation also reads as Success but leaves the blob empty, so a caller that needs
    // bytes must check Size(), as Create does.
    if (Alloc(size) != Success) return Success;
    bytes->GetData(buffer_, nullptr);
    return Success;
}

unsigned QBMediaPlayerData::Serialize(SO* node) { return DataSerialize(node); }
unsigned QBMediaPlayerData::Deserialize(SO* node) { return DataDeserialize(node); }

// Reading codec data passes through here twice: for the user-data node inside it, then for the
// data node inside that. Any target can take a plain data node; the other two need a target of the
// matching type and otherwise give Failed.
unsigned QBMediaPlayerData::SelectiveDeserialize(QBMediaPlayerData* target, SO* node)
{
    if (!target || !node) return BadArgument;
    const std::string name = node->GetSerializedClassName();
    if (name == kDataClass) return target->DataDeserialize(node);
    if (name == kUserDataClass) {
        auto* user = dynamic_cast<QBMediaPlayerImporterUserData*>(target);
        return user ? user->UserDataDeserialize(node) : Failed;
    }
    if (name == kCodecClass) {
        auto* codec = dynamic_cast<QBMediaPlayerImporterUserDataQBHD*>(target);
        return codec ? codec->CodecDeserialize(node) : Failed;
    }
    return BadArgument;
}

// Builds an object from a codec node only. Because the readers tolerate missing parts, the size is
// tested as well, and a node without bytes gives null. The caller owns the result.
QBMediaPlayerData* QBMediaPlayerData::Create(SO* node)
{
    if (!node || node->GetSerializedClassName() != kCodecClass) return nullptr;
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(new (std::nothrow) QBMediaPlayerImporterUserDataQBHD);
    if (!data || data->Deserialize(node) != Success || data->Size() == 0) return nullptr;
    return data.release();
}

// ---------------------------------------------------------------------------------------------
// QBMediaPlayerImporterUserData

unsigned QBMediaPlayerImporterUserData::UserDataSerialize(SO* node)
{
    // Calls the base layer's writer by name; calling Serialize here would lead back to this method
    // without end.
    return writeClassNode(node, 1, kUserDataClass, [&](SO* child) { return DataSerialize(child); });
}

unsigned QBMediaPlayerImporterUserData::UserDataDeserialize(SO* node)
{
    if (!node || node->GetSerializedClassName() != kUserDataClass) return BadArgument;
    // The inner result is ignored: a missing or unsuitable child still gives Success.
    if (SO* base = childOf(node, 1)) SelectiveDeserialize(this, base);
    return Success;
}

unsigned QBMediaPlayerImporterUserData::Serialize(SO* node) { return UserDataSerialize(node); }
unsigned QBMediaPlayerImporterUserData::Deserialize(SO* node) { return UserDataDeserialize(node); }

QBMediaPlayerImporterUserData& QBMediaPlayerImporterUserData::operator=(const QBMediaPlayerImporterUserData& other)
{
    QBMediaPlayerData::operator=(other);
    return *this;
}

bool QBMediaPlayerImporterUserData::operator==(const QBMediaPlayerImporterUserData& other) const
{
    return QBMediaPlayerData::operator==(other);
}

QBMediaPlayerImporterUserData* QBMediaPlayerImporterUserData::Create(int subtype)
{
    if (subtype != QBMediaPlayerImporterUserDataQBHD::kSubtype) return nullptr;
    return QBMediaPlayerImporterUserDataQBHD::Create();
}

// Makes an independent copy owned by the caller. Null, an empty blob, or an object whose subtype
// or actual type is not the codec one gives null.
QBMediaPlayerImporterUserData* QBMediaPlayerImporterUserData::Copy(const QBMediaPlayerImporterUserData* other)
{
    if (!other || other->GetSubtype() != QBMediaPlayerImporterUserDataQBHD::kSubtype) return nullptr;
    if (!dynamic_cast<const QBMediaPlayerImporterUserDataQBHD*>(other) || other->Size() == 0) return nullptr;
    return QBMediaPlayerImporterUserDataQBHD::Create(other->Buffer(), other->Size());
}

// ---------------------------------------------------------------------------------------------
// QBMediaPlayerImporterUserDataQBHD

unsigned QBMediaPlayerImporterUserDataQBHD::Serialize(SO* node)
{
    // The finished nesting is codec node, key 1, user-data node, key 1, data node, key 1025,
    // bytes.
    return writeClassNode(node, 1, kCodecClass, [&](SO* child) { return UserDataSerialize(child); });
}

unsigned QBMediaPlayerImporterUserDataQBHD::CodecDeserialize(SO* node)
{
    if (!node || node->GetSerializedClassName() != kCodecClass) return BadArgument;
    if (SO* base = childOf(node, 1)) SelectiveDeserialize(this, base);
    return Success;
}

unsigned QBMediaPlayerImporterUserDataQBHD::Deserialize(SO* node) { return CodecDeserialize(node); }

QBMediaPlayerImporterUserDataQBHD& QBMediaPlayerImporterUserDataQBHD::operator=(const QBMediaPlayerImporterUserDataQBHD& other)
{
    QBMediaPlayerData::operator=(other);
    return *this;
}

bool QBMediaPlayerImporterUserDataQBHD::operator==(const QBMediaPlayerImporterUserDataQBHD& other) const
{
    return QBMediaPlayerData::operator==(other);
}

QBMediaPlayerImporterUserDataQBHD* QBMediaPlayerImporterUserDataQBHD::Create()
{
    return new (std::nothrow) QBMediaPlayerImporterUserDataQBHD;
}

// Null bytes or a zero size gives an empty object, not null; null means that memory ran out.
QBMediaPlayerImporterUserDataQBHD* QBMediaPlayerImporterUserDataQBHD::Create(const void* bytes, unsigned long long size)
{
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(Create());
    if (!data) return nullptr;
    if (bytes && size && data->Alloc(bytes, size) != Success) return nullptr;
    return data.release();
}

// Walks tuples made of a 4-byte tag, a 4-byte word whose low 24 bits are the payload size, and the
// payload padded to a multiple of 4. Returns the first match as a pointer to its tag, inside the
// caller's bytes, so it lasts only as long as they do.
const unsigned char* QBMediaPlayerImporterUserDataQBHD::FindMetaDataTagMatch(unsigned tag, const unsigned char* bytes,
                                                                           unsigned long long size)
{
    if (!bytes || size == 0) return nullptr;
    // Offsets and steps in 64 bits: a 24-bit payload size can never wrap the step to 0.
    unsigned long long offset = 0;
    // At least 12 bytes must remain, so a final tuple of 8 bytes with no payload is not visited.
    while (offset + 12 <= size) {
        const unsigned char* tuple = bytes + offset;
        const std::uint32_t t = readLE32(tuple);
        if (!tagIsValid(t)) return nullptr;
        const unsigned long long payload = readLE32(tuple + 4) & 0xFFFFFFu;
        if (payload + 8 > size - offset) return nullptr;  // the tuple runs past the data
        // Tested after the length check, so the payload of a returned tuple lies wholly inside the
        // data.
        if (t == tag) return tuple;
        // A 5-byte payload is padded to 8, so the step is 16.
        offset += 8 + ((payload + 3) & ~3ull);
    }
    return nullptr;
}

// Tells whether at least two tuples in other are missing here or have a different payload. The
// count is one-sided: tuples found only in this object are not counted. An empty blob on either
// side gives false, as does malformed data reached before the second difference.
bool QBMediaPlayerImporterUserDataQBHD::DeltaSufficientForNewUndoState(const QBMediaPlayerImporterUserDataQBHD& other) const
{
    if (*this == other) return false;
    if (!Buffer() || !Size() || !other.Buffer() || !other.Size()) return false;
    const auto* theirs = static_cast<const unsigned char*>(other.Buffer());
    const auto* mine = static_cast<const unsigned char*>(Buffer());
    const unsigned long long size = other.Size();
    unsigned differing = 0;
    unsigned long long offset = 0;
    while (offset + 12 <= size) {
        const unsigned char* tuple = theirs + offset;
        const std::uint32_t t = readLE32(tuple);
        if (!tagIsValid(t)) return false;
        const unsigned long long payload = readLE32(tuple + 4) & 0xFFFFFFu;
        if (payload + 8 > size - offset) return false;
        // The search returns the first match, so if a tag repeats in other, each occurrence is
        // compared with the same tuple here.
        const unsigned char* found = FindMetaDataTagMatch(t, mine, Size());
        bool differs = !found;
        if (found) {
            const unsigned long long ownPayload = readLE32(found + 4) & 0xFFFFFFu;
            // Sizes are compared first, so memcmp never reads past our own payload.
            differs = ownPayload != payload || std::memcmp(found + 8, tuple + 8, payload) != 0;
        }
        // With one payload changed and one tag new, the second makes the count 2 and ends the
        // walk; a single changed tuple, however large, ends in false.
        if (differs && ++differing == 2) return true;
        offset += 8 + ((payload + 3) & ~3ull);
    }
    return false;
}
