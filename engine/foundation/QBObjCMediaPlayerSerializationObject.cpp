/*
 * Keeps a single owning pointer to a root node, filled by taking over a node or by reading an
 * array, and deletes it on destruction. A null pointer is a normal state that the methods check
 * before they use the node.
 */
#include "QBObjCMediaPlayerSerializationObject.h"

#include "QBMediaPlayerSerializationArray.h"
#include "QBMediaPlayerSerializationObject.h"
#include "QBMediaPlayerStatus.h"

QBObjCMediaPlayerSerializationObject::QBObjCMediaPlayerSerializationObject(QBMediaPlayerSerializationObject** node)
{
    if (!node) return;
    node_ = *node;
    *node = nullptr;
}

// A failed read leaves an empty node behind; deleting it lets callers see the failure as NotValid
// from getCPPObject instead of getting an empty tree.
QBObjCMediaPlayerSerializationObject::QBObjCMediaPlayerSerializationObject(const qb::Array& array)
{
    node_ = QBMediaPlayerSerializationObject::Create();
    if (node_ && NSArrayToSerializationObject(&array, node_) != QBMediaPlayerStatus::Success) {
        delete node_;
        node_ = nullptr;
    }
}

QBObjCMediaPlayerSerializationObject::~QBObjCMediaPlayerSerializationObject() { delete node_; }

// The wrapper stays the owner, so the caller must not delete the node or use it after the wrapper
// is gone.
unsigned QBObjCMediaPlayerSerializationObject::getCPPObject(QBMediaPlayerSerializationObject** node) const
{
    if (!node_) return QBMediaPlayerStatus::NotValid;
    if (!node) return QBMediaPlayerStatus::BadArgument;
    *node = node_;
    return QBMediaPlayerStatus::Success;
}

std::optional<qb::Array> QBObjCMediaPlayerSerializationObject::array() const
{
    if (!node_) return std::nullopt;
    return SerializationObjectToNSArray(node_);
}

std::optional<std::string> QBObjCMediaPlayerSerializationObject::getSerializedClassName() const
{
    if (!node_ || node_->GetSerializedClassName().empty()) return std::nullopt;
    return node_->GetSerializedClassName();
}

void QBObjCMediaPlayerSerializationObject::debugOutput() const
{
    if (node_) node_->Print(0);
}
