#pragma once
// A self-contained snapshot of a storyboard or edit-bin item for copy, paste and drag: its own
// copies of a visual entry, an audible entry or both, each carrying the identity of the entry
// it was taken from so that a paste can be matched with its source. It writes itself as a
// node and is rebuilt from one. Not locked: one thread uses a representation at a time.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include <memory>

class QBMediaPlayerClipboardRepresentationPlayListEntry : public QBMediaPlayerClipboardRepresentation {
public:
    static constexpr const char* kClassName = "QBMediaPlayerClipboardRepresentationPlayListEntry";
    using Visual = QBMediaPlayerPlayListEntryVisual;
    using Audible = QBMediaPlayerPlayListEntryAudible;

    QBMediaPlayerClipboardRepresentationPlayListEntry();
    virtual ~QBMediaPlayerClipboardRepresentationPlayListEntry();

    // Each holds copies of valid entries with their sources' identities; null when an entry is
    // missing or not valid, or a copy fails. The caller owns the result.
    static QBMediaPlayerClipboardRepresentationPlayListEntry* Create(Visual* visual);
    static QBMediaPlayerClipboardRepresentationPlayListEntry* Create(Audible* audible);
    static QBMediaPlayerClipboardRepresentationPlayListEntry* Create(Visual* visual, Audible* audible);
    // Rebuilt from a node of this class; null for null, another class or a node that does not read.
    static QBMediaPlayerClipboardRepresentationPlayListEntry* Create(QBMediaPlayerSerializationObject* node);

    // Keys 1026 (visual entry) and 1027 (audible entry), each when held. 1 when not valid or
    // empty, 2 null node, 6 no memory, an entry's own failure, 5 when a key cannot be stored;
    // any failure clears the node.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // 2 null node or another class (nothing changed); otherwise the held entries are dropped and
    // read again: 5 for another version, a key that does not rebuild, or neither key. Valid
    // exactly when it read.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    bool IsValid() const { return valid_; }
    // The held copies, still owned by the representation; null when not held.
    Visual* GetVisualEntry() const { return visual_.get(); }
    Audible* GetAudibleEntry() const { return audible_.get(); }

private:
    std::unique_ptr<Visual> visual_;
    std::unique_ptr<Audible> audible_;
    bool valid_ = true;
};
