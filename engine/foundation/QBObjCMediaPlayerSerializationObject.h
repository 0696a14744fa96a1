#pragma once
// The application layer's handle on one serialization tree: it owns the root node (or none)
// and converts it to and from the nested-array form.

#include "libs/common/Value.h"

#include <optional>
#include <string>

class QBMediaPlayerSerializationObject;

class QBObjCMediaPlayerSerializationObject {
public:
    // A wrapper without node.
    QBObjCMediaPlayerSerializationObject() = default;
    // Takes the node over and clears the caller's pointer; null gives a wrapper without node.
    explicit QBObjCMediaPlayerSerializationObject(QBMediaPlayerSerializationObject** node);
    // Reads the array; when that fails the wrapper holds no node.
    explicit QBObjCMediaPlayerSerializationObject(const qb::Array& array);
    ~QBObjCMediaPlayerSerializationObject();
    QBObjCMediaPlayerSerializationObject(const QBObjCMediaPlayerSerializationObject&) = delete;
    QBObjCMediaPlayerSerializationObject& operator=(const QBObjCMediaPlayerSerializationObject&) = delete;

    // Lends the node: 1 without node, 2 for a null argument.
    unsigned getCPPObject(QBMediaPlayerSerializationObject** node) const;
    std::optional<qb::Array> array() const;
    // The stored class name; nothing without node or with an empty name.
    std::optional<std::string> getSerializedClassName() const;
    void debugOutput() const;

private:
    QBMediaPlayerSerializationObject* node_ = nullptr;
};
