#pragma once
// Root of every persistent engine class: it writes itself into, and restores itself from, one
// node of the typed serialization tree.

class QBMediaPlayerSerializationObject;

class QBMediaPlayerSerializable {
public:
    virtual unsigned Serialize(QBMediaPlayerSerializationObject* node) = 0;
    virtual unsigned Deserialize(QBMediaPlayerSerializationObject* node) = 0;

protected:
    ~QBMediaPlayerSerializable() = default;
};
