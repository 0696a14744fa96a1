// Rebuilds clipboard representations from an arbitrary tree (JSON text of the nested array the
// pasteboard and drags carry), as a paste from another program would. A representation that
// rebuilds must write itself again, and the tree it writes must rebuild.
// Seeds: fuzz/seeds (an entry pair, a transition pair, codec metadata).
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

using Node = QBMediaPlayerSerializationObject;

template <class R>
void roundTrip(Node* node)
{
    std::unique_ptr<R> r(R::Create(node));
    if (!r) return;
    Node again;
    if (r->Serialize(&again) != 0) {
        // Only metadata can refuse to write: when it holds no bytes.
        if constexpr (!std::is_same_v<R, QBMediaPlayerClipboardRepresentationQuorbeamMetadata>) std::abort();
        return;
    }
    std::unique_ptr<R> back(R::Create(&again));
    if (!back) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Node node;
    if (JsonToSerializationObject(std::string_view(reinterpret_cast<const char*>(data), size), &node) != 0) return 0;
    roundTrip<QBMediaPlayerClipboardRepresentationPlayListEntry>(&node);
    roundTrip<QBMediaPlayerClipboardRepresentationPlayListEntryTransition>(&node);
    roundTrip<QBMediaPlayerClipboardRepresentationQuorbeamMetadata>(&node);
    return 0;
}
