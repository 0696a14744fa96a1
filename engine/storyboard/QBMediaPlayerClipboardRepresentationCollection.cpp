/*
 * Keeps three independent lists of clipboard representations, one per kind, adding at the end,
 * looking up by position and deleting them together.
 */
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;
using Collection = QBMediaPlayerClipboardRepresentationCollection;

namespace {

template <class T>
T* at(const std::vector<std::unique_ptr<T>>& list, unsigned index)
{
    // Comparing before indexing makes an empty list or a too large index yield null.
    return index < list.size() ? list[index].get() : nullptr;
}

}  // namespace

unsigned Collection::AddPlayListEntry(Entry* representation)
{
    // The pointer must come from new and have no other owner; adding it twice would delete it
    // twice.
    entries_.emplace_back(representation);
    return Success;
}

unsigned Collection::AddPlayListEntryTransition(Transition* representation)
{
    transitions_.emplace_back(representation);
    return Success;
}

unsigned Collection::AddQuorbeamMetadata(Metadata* representation)
{
    metadata_.emplace_back(representation);
    return Success;
}

Collection::Entry* Collection::PlayListEntry(unsigned index) const { return at(entries_, index); }
Collection::Transition* Collection::PlayListEntryTransition(unsigned index) const { return at(transitions_, index); }
Collection::Metadata* Collection::QuorbeamMetadata(unsigned index) const { return at(metadata_, index); }

unsigned Collection::Clear()
{
    // Destroys the objects, so pointers obtained earlier from the lookups dangle afterwards.
    entries_.clear();
    transitions_.clear();
    metadata_.clear();
    return Success;
}
