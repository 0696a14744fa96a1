#pragma once
// A copied clip's codec metadata for paste and drag. Its node is a plain data node holding the
// metadata bytes. A node from outside (the pasteboard, a drop) is checked before it is taken:
// it must fit the size a clip's metadata can have and be a well-formed tuple stream.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"

class QBMediaPlayerClipboardRepresentationQuorbeamMetadata : public QBMediaPlayerClipboardRepresentation {
public:
    static constexpr const char* kClassName = "QBMediaPlayerClipboardRepresentationQuorbeamMetadata";
    // Far above any clip's metadata (a few kilobytes plus keyframes), far below harm.
    static constexpr unsigned long long kMaxBytes = 16ull << 20;

    QBMediaPlayerClipboardRepresentationQuorbeamMetadata();
    virtual ~QBMediaPlayerClipboardRepresentationQuorbeamMetadata();

    // A deep copy of the given metadata; null for null or when the bytes cannot be copied.
    static QBMediaPlayerClipboardRepresentationQuorbeamMetadata* Create(const QBMediaPlayerImporterUserDataQBHD* data);
    // Rebuilt from a node of this class; null for null, another class or a node that does not read.
    static QBMediaPlayerClipboardRepresentationQuorbeamMetadata* Create(QBMediaPlayerSerializationObject* node);

    // 1 not valid, 2 null node, 4 no bytes; else the bytes, the class name and version 0.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // 1 not valid, 2 null node or another class (the version is not tested), the node's error
    // when it holds no data, 2 for more than kMaxBytes or bytes that are not a tuple stream
    // (nothing changed then), 6 no memory.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    bool IsValid() const { return valid_; }
    const QBMediaPlayerImporterUserDataQBHD& GetMetadata() const { return metadata_; }

private:
    QBMediaPlayerImporterUserDataQBHD metadata_;
    bool valid_ = true;
};
