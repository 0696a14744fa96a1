#pragma once
// The representations gathered from one paste or drop, by kind, in the order they came. The
// collection owns what is added to it. Not locked: one thread uses a collection at a time.

#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationQuorbeamMetadata.h"

#include <memory>
#include <vector>

class QBMediaPlayerClipboardRepresentationCollection {
public:
    using Entry = QBMediaPlayerClipboardRepresentationPlayListEntry;
    using Transition = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;
    using Metadata = QBMediaPlayerClipboardRepresentationQuorbeamMetadata;

    QBMediaPlayerClipboardRepresentationCollection() = default;
    QBMediaPlayerClipboardRepresentationCollection(const QBMediaPlayerClipboardRepresentationCollection&) = delete;
    QBMediaPlayerClipboardRepresentationCollection& operator=(const QBMediaPlayerClipboardRepresentationCollection&) =
        delete;

    // Appends and takes ownership; 0.
    unsigned AddPlayListEntry(Entry* representation);
    unsigned AddPlayListEntryTransition(Transition* representation);
    unsigned AddQuorbeamMetadata(Metadata* representation);

    unsigned NumPlayListEntries() const { return unsigned(entries_.size()); }
    unsigned NumPlayListEntryTransitions() const { return unsigned(transitions_.size()); }
    unsigned NumQuorbeamMetadatas() const { return unsigned(metadata_.size()); }

    // The item at `index`, still owned by the collection; null past the end.
    Entry* PlayListEntry(unsigned index) const;
    Transition* PlayListEntryTransition(unsigned index) const;
    Metadata* QuorbeamMetadata(unsigned index) const;

    // Deletes everything held; 0.
    unsigned Clear();
    bool IsValid() const { return true; }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Transition>> transitions_;
    std::vector<std::unique_ptr<Metadata>> metadata_;
};
