#pragma once
// Serializable byte blobs: QBMediaPlayerData, its importer-data kind and the intermediate
// codec's kind, whose bytes are the clip's active codec metadata (a run of tagged tuples the
// codec applies while decoding).

#include "QBMediaPlayerSerializable.h"

#include <cstdint>

class QBMediaPlayerData : public QBMediaPlayerSerializable {
public:
    QBMediaPlayerData() = default;
    QBMediaPlayerData(const QBMediaPlayerData& other);
    virtual ~QBMediaPlayerData();

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    virtual QBMediaPlayerData& operator=(const QBMediaPlayerData& other);
    virtual bool operator==(const QBMediaPlayerData& other) const;
    virtual int GetType() const = 0;
    virtual int GetSubtype() const = 0;
    // Size 0 releases. A buffer whose capacity suffices is kept (its bytes stay).
    virtual unsigned Alloc(unsigned long long size);
    virtual unsigned Alloc(const void* bytes, unsigned long long size);
    // Release first, so that the capacity equals the size afterwards.
    virtual unsigned AllocToDefinitiveSize(unsigned long long size);
    virtual unsigned AllocToDefinitiveSize(const void* bytes, unsigned long long size);
    virtual unsigned Release();
    virtual void* Buffer() const { return buffer_; }
    virtual unsigned long long Size() const { return size_; }

    static unsigned Init(QBMediaPlayerData* data, const void* bytes, unsigned long long size);
    // Rebuilds the object a node holds; null for a null node, an unknown class, a failed read,
    // or a blob without bytes (an empty blob cannot be written again, so it counts as none).
    static QBMediaPlayerData* Create(QBMediaPlayerSerializationObject* node);
    // Runs the reader of the node's class (not the virtual one) on `target`: lets a derived
    // object read its base's node. 5 when the target is not of that class.
    static unsigned SelectiveDeserialize(QBMediaPlayerData* target, QBMediaPlayerSerializationObject* node);

protected:
    unsigned DataSerialize(QBMediaPlayerSerializationObject* node);
    unsigned DataDeserialize(QBMediaPlayerSerializationObject* node);

private:
    std::uint8_t* buffer_ = nullptr;
    unsigned long long capacity_ = 0;
    unsigned long long size_ = 0;
};

class QBMediaPlayerImporterUserData : public QBMediaPlayerData {
public:
    using QBMediaPlayerData::operator=;
    using QBMediaPlayerData::operator==;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    int GetType() const override { return 1; }
    virtual QBMediaPlayerImporterUserData& operator=(const QBMediaPlayerImporterUserData& other);
    virtual bool operator==(const QBMediaPlayerImporterUserData& other) const;

    // A new empty codec object for the subtype 'QBHD'; null for any other.
    static QBMediaPlayerImporterUserData* Create(int subtype);
    // A copy owned by the caller; null for null, another subtype, or no bytes to copy.
    static QBMediaPlayerImporterUserData* Copy(const QBMediaPlayerImporterUserData* other);

protected:
    unsigned UserDataSerialize(QBMediaPlayerSerializationObject* node);
    unsigned UserDataDeserialize(QBMediaPlayerSerializationObject* node);
    friend class QBMediaPlayerData;
};

class QBMediaPlayerImporterUserDataQBHD : public QBMediaPlayerImporterUserData {
public:
    static constexpr int kSubtype = ('Q' << 24) | ('B' << 16) | ('H' << 8) | 'D';

    using QBMediaPlayerImporterUserData::operator=;
    using QBMediaPlayerImporterUserData::operator==;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    int GetSubtype() const override { return kSubtype; }
    virtual QBMediaPlayerImporterUserDataQBHD& operator=(const QBMediaPlayerImporterUserDataQBHD& other);
    virtual bool operator==(const QBMediaPlayerImporterUserDataQBHD& other) const;

    static QBMediaPlayerImporterUserDataQBHD* Create();
    // A copy of the bytes (none for null or 0); null when the copy cannot be allocated.
    static QBMediaPlayerImporterUserDataQBHD* Create(const void* bytes, unsigned long long size);

    // The first tuple of the run whose tag equals `tag`, or null. Stops at an invalid tag and
    // at a tuple that runs past the data.
    static const unsigned char* FindMetaDataTagMatch(unsigned tag, const unsigned char* bytes, unsigned long long size);
    // True when `other` differs from this object in more than one tuple.
    bool DeltaSufficientForNewUndoState(const QBMediaPlayerImporterUserDataQBHD& other) const;

protected:
    unsigned CodecDeserialize(QBMediaPlayerSerializationObject* node);
    friend class QBMediaPlayerData;
};
