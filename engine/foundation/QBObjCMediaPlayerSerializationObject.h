#pragma once
// The application layer's handle on one serialization tree: it owns the root node (or none)
// and converts it to and from the nested-array form.

#include "libs/common/Value.h"

#include <optional>
#include <string>
#include <typeinfo>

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
    // The facade wrapper class that stands for the stored class: null for a class no wrapper
    // stands for, an empty name or no node. The answer is the wrapper's own type_info, so this
    // layer can declare it without knowing the facade; callers test it against the class they
    // accept (`*cls == typeid(QBObjCMediaPlayerPlayListStoryboard)`) and construct the class
    // they matched. Defined by the facade library, which knows its wrapper classes.
    const std::type_info* getSerializedClass() const;
    void debugOutput() const;

private:
    QBMediaPlayerSerializationObject* node_ = nullptr;
};
