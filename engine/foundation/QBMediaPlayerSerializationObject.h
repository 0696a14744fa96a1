#pragma once
// One node of the typed serialization tree in which every persistent engine object saves its
// state. A node holds one value at a time (its kind says which); map nodes own their children.
// Class nodes carry the writer's class name and version (see QBMediaPlayerSerializable).

#include "QBMediaPlayerCrossPlatformGUID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QBMediaPlayerSerializationObject {
public:
    enum LowLevelRepresentationType : unsigned {
        Empty = 0,
        // 1 and 2 are no kinds: they mark the class-name header of the nested-array form.
        HeaderClassName = 1,
        HeaderVersion = 2,
        Enum = 3,
        Int32 = 4,
        Int64 = 5,
        UInt32 = 6,
        UInt64 = 7,
        Double = 8,
        GUID = 9,
        NumericMap = 10,
        StringMap = 11,
        String = 12,
        Data = 13,
        BOOL = 14,
    };
    using NumericMapType = std::map<unsigned long long, QBMediaPlayerSerializationObject*>;
    using StringMapType = std::map<std::string, QBMediaPlayerSerializationObject*>;

    // A new empty node owned by the caller, or null without memory.
    static QBMediaPlayerSerializationObject* Create();
    QBMediaPlayerSerializationObject() = default;
    ~QBMediaPlayerSerializationObject();
    QBMediaPlayerSerializationObject(const QBMediaPlayerSerializationObject&) = delete;
    QBMediaPlayerSerializationObject& operator=(const QBMediaPlayerSerializationObject&) = delete;

    unsigned Clear();
    // Takes over everything `other` holds; `other` keeps no children and no bytes.
    unsigned AssumeIdentity(QBMediaPlayerSerializationObject* other);

    unsigned SetVersion(unsigned version);
    unsigned GetVersion() const { return version_; }
    unsigned SetSerializedClassName(std::string name);
    std::string GetSerializedClassName() const { return className_; }
    unsigned ClearSerializedClassName();
    LowLevelRepresentationType GetLowLevelRepresentationType() const { return kind_; }

    unsigned SetEnum(int value);
    unsigned GetEnum(int* value) const;
    unsigned SetInt32(int value);
    unsigned GetInt32(int* value) const;
    unsigned SetInt64(long long value);
    unsigned GetInt64(long long* value) const;
    unsigned SetUInt32(unsigned value);
    unsigned GetUInt32(unsigned* value) const;
    unsigned SetUInt64(unsigned long long value);
    unsigned GetUInt64(unsigned long long* value) const;
    unsigned SetDouble(double value);
    unsigned GetDouble(double* value) const;
    unsigned SetGUID(QBMediaPlayerCrossPlatformGUID value);
    unsigned GetGUID(QBMediaPlayerCrossPlatformGUID* value) const;
    unsigned SetString(std::string value);
    unsigned GetString(std::string* value) const;
    unsigned SetBOOL(bool value);
    unsigned GetBOOL(bool* value) const;

    // Moves the caller's children into this node and empties the caller's map. Children this
    // node already holds may be passed back in (as GetMap hands them out); a map holding this
    // node itself or a null child is refused with 2 and nothing changes.
    unsigned SetMap(NumericMapType& children);
    unsigned SetMap(StringMapType& children);
    // Copies of the maps; the children stay owned by this node.
    unsigned GetMap(NumericMapType* children) const;
    unsigned GetMap(StringMapType* children) const;
    unsigned SetLowLevelRepresentationOfEmptyAggregateType(LowLevelRepresentationType kind);

    unsigned SetData(const void* bytes, unsigned long long size);
    unsigned GetData(void* destination, unsigned long long* size) const;
    unsigned ClearData();
    // The byte block itself (null when none): lets the array writer read it without a copy.
    const std::uint8_t* DataBytes() const { return data_.get(); }
    unsigned long long DataSize() const { return dataSize_; }

    unsigned Print(unsigned depth) const;

private:
    template <class Map>
    unsigned SetMapImpl(Map& children, Map& slot, LowLevelRepresentationType kind);
    void ClearValueKeeping(const QBMediaPlayerSerializationObject* const* keep, std::size_t keepCount);

    unsigned version_ = 0;
    std::string className_;
    LowLevelRepresentationType kind_ = Empty;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double double_ = 0.0;
    QBMediaPlayerCrossPlatformGUID guid_ = QBMediaPlayerCrossPlatformGUID::NULLGUID;
    NumericMapType numericMap_;
    StringMapType stringMap_;
    std::string string_;
    std::unique_ptr<std::uint8_t[]> data_;
    unsigned long long dataSize_ = 0;
};
