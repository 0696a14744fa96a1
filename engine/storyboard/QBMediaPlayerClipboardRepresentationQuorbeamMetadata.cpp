/*
 * Keeps its own copy of a clip's metadata bytes and passes it through a data node. Bytes from live
 * metadata are copied as they are, while bytes from a node must first pass a size limit and the
 * tuple stream reader. Serialize stores the bytes before the class name and version, so those
 * marks go only onto a node that took the data.
 */
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationQuorbeamMetadata.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <new>
#include <span>
#include <system_error>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;
using Representation = QBMediaPlayerClipboardRepresentationQuorbeamMetadata;

namespace {

// The codec applies these bytes while decoding: only a stream its reader takes whole passes.
bool isTupleStream(const std::uint8_t* bytes, unsigned long long size)
{
    std::error_code ec;
    // The decoded result is dropped; the call is made for its error code alone.
    qb::MetadataTupleStream::read(std::span<const std::uint8_t>(bytes, size), static_cast<std::int64_t>(size),
                                  nullptr, ec);
    return !ec;
}

}  // namespace

Representation::QBMediaPlayerClipboardRepresentationQuorbeamMetadata() = default;
Representation::~QBMediaPlayerClipboardRepresentationQuorbeamMetadata() = default;

Representation* Representation::Create(const QBMediaPlayerImporterUserDataQBHD* data)
{
    if (!data) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (!r) return nullptr;
    // Metadata of size 0 skips the allocation and still gives an object, one that Serialize
    // answers with Refused.
    if (data->Size() && r->metadata_.Alloc(data->Buffer(), data->Size()) != Success) {
        delete r;
        return nullptr;
    }
    return r;
}

Representation* Representation::Create(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (r && r->Deserialize(node) != Success) {
        delete r;
        return nullptr;
    }
    return r;
}

unsigned Representation::Serialize(Node* node)
{
    if (!valid_) return NotValid;
    if (!node) return BadArgument;
    if (metadata_.Size() == 0 || !metadata_.Buffer()) return Refused;
    const unsigned s = node->SetData(metadata_.Buffer(), metadata_.Size());
    if (s != Success) return s;
    node->SetSerializedClassName(kClassName);
    node->SetVersion(0);
    return Success;
}

unsigned Representation::Deserialize(Node* node)
{
    if (!valid_) return NotValid;
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    unsigned long long size = 0;
    // The null buffer makes this a query for the size; the bytes are copied by the second GetData
    // call at the end.
    unsigned s = node->GetData(nullptr, &size);
    if (s != Success) return s;
    // The tests on these bytes run left to right. A size of 16777217 is one over kMaxBytes and is
    // refused before the stream reader runs, and a null pointer never reaches the reader.
    const std::uint8_t* bytes = node->DataBytes();
    // Checked before anything is allocated or replaced.
    if (size > kMaxBytes || !bytes || !isTupleStream(bytes, size)) return BadArgument;
    // Replacing the held metadata starts here, once the content has been accepted.
    s = metadata_.AllocToDefinitiveSize(size);
    if (s != Success) return s;
    if (!metadata_.Buffer()) return Failed;
    return node->GetData(metadata_.Buffer(), &size);
}
