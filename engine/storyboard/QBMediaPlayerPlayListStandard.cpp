/*
 * Builds, stores and re-reads a playlist that adds little to its extractable base beyond a valid
 * flag of its own. The two Create overloads construct an object, let Init fill it and hand it to
 * the caller only when both steps succeed. Deserialize goes through DeserializeAs, which holds
 * extraction off and then runs DeserializeHeld, where the valid flag is set anew. The replace
 * methods test that flag before they pass the work to the base playlist.
 */
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

QBMediaPlayerPlayListStandard::QBMediaPlayerPlayListStandard()
{
    // The call names the base class because this class's own IsValid returns standardValid_, which
    // is still false at this point.
    standardValid_ = QBMediaPlayerPlayListExtractable::IsValid();
}

QBMediaPlayerPlayListStandard* QBMediaPlayerPlayListStandard::Create(unsigned width, unsigned height, unsigned rate,
                                                                     unsigned scale, unsigned audioSampleRate,
                                                                     double pixelAspectRatio)
{
    if (!width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(new (std::nothrow) QBMediaPlayerPlayListStandard);
    // Init returns a status, so any non-zero value means failure; the unique_ptr then deletes the
    // half-built object, and release passes ownership to the caller only on success.
    if (!p || !p->IsValid() || Init(p.get(), width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    return p.release();
}

QBMediaPlayerPlayListStandard* QBMediaPlayerPlayListStandard::Create(QBMediaPlayerPlayList* source, unsigned width,
                                                                     unsigned height, unsigned rate, unsigned scale,
                                                                     unsigned audioSampleRate,
                                                                     double pixelAspectRatio)
{
    if (!source || !source->IsValid() || !width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(new (std::nothrow) QBMediaPlayerPlayListStandard);
    if (!p || !p->IsValid() ||
        Init(p.get(), source, width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    return p.release();
}

unsigned QBMediaPlayerPlayListStandard::Serialize(Node* node)
{
    return QBMediaPlayerPlayListClassNode::Write(this, node, kClassName);
}

unsigned QBMediaPlayerPlayListStandard::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

unsigned QBMediaPlayerPlayListStandard::DeserializeAs(QBMediaPlayerPlayListStandard* p, Node* node)
{
    if (!p || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    // Reading replaces every entry, the extracted item's among them.
    return p->Unextracted([&] { return DeserializeHeld(p, node); });
}

unsigned QBMediaPlayerPlayListStandard::DeserializeHeld(QBMediaPlayerPlayListStandard* p, Node* node)
{
    // The test is repeated from DeserializeAs because a reader that already holds the extraction
    // mutex enters here directly.
    if (!p || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    // The && skips the read when the child node cannot be fetched, so either failure leaves the
    // flag false.
    p->standardValid_ = QBMediaPlayerPlayListClassNode::Child(node, &child) == Success &&
                        SelectiveDeserializeHeld(p, child) == Success;
    // Callers of the standard playlist test IsValid after reading.
    return Success;
}

unsigned QBMediaPlayerPlayListStandard::ReplacePlayListEntryVisual(Visual* target, Visual* source)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::ReplacePlayListEntryVisual(target, source, std::string());
}

unsigned QBMediaPlayerPlayListStandard::ReplacePlayListEntryAudible(Audible* target, Audible* source)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::ReplacePlayListEntryAudible(target, source, std::string());
}
