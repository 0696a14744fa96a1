// The playlist's factory and selective reader. They live with the storyboard classes because
// they construct them; the playlist model itself knows none of its subclasses.

#include "engine/foundation/QBMediaPlayerReadRefusal.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include <memory>
#include <new>
#include <string>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {

using VideoSourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using MusicSourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using TitleSourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;

// A new empty playlist of the named class, or null for a class not made from a node.
std::unique_ptr<QBMediaPlayerPlayList> makeEmpty(const std::string& name)
{
    // Names are matched exactly. The base playlist's and the standard playlist's own names are not
    // in this list, so a node bearing one cannot be created from here, though
    // SelectiveDeserializeHeld can read it into an existing playlist. The nothrow new turns an
    // allocation failure into null, so callers test the pointer and need no catch.
    if (name == QBMediaPlayerPlayListStoryboard::kClassName)
        return std::unique_ptr<QBMediaPlayerPlayList>(new (std::nothrow) QBMediaPlayerPlayListStoryboard);
    if (name == VideoSourceBin::kClassName)
        return std::unique_ptr<QBMediaPlayerPlayList>(new (std::nothrow) VideoSourceBin);
    if (name == MusicSourceBin::kClassName)
        return std::unique_ptr<QBMediaPlayerPlayList>(new (std::nothrow) MusicSourceBin);
    if (name == TitleSourceBin::kClassName)
        return std::unique_ptr<QBMediaPlayerPlayList>(new (std::nothrow) TitleSourceBin);
    return nullptr;
}

}  // namespace

// Builds a playlist of the class the node names and returns it filled, owned by the caller. Any
// refusal on the way gives null, and the unique_ptr then frees the half-built object.
QBMediaPlayerPlayList* QBMediaPlayerPlayList::Create(Node* node,
                                                     GlobalCallerCallType_FileNameQuery_Procedure* fileNameQuery,
                                                     GlobalCallerCallType_FontPropertiesQuery_Procedure* fontQuery)
{
    if (!node) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayList> p = makeEmpty(node->GetSerializedClassName());
    if (!p) QBMediaPlayerReadRefusal::Note("it is no kind of playlist the studio keeps");
    if (!p || !p->IsValid()) return nullptr;
    // Both callbacks go in before Deserialize so that they are already in place while the node is
    // read. A null procedure pointer skips its step; a nonzero status from the setter abandons the
    // playlist.
    if (fileNameQuery && p->Notifications().SetFileNameQueryCallback(*fileNameQuery)) return nullptr;
    if (fontQuery && p->Notifications().SetFontPropertiesQueryCallback(*fontQuery)) return nullptr;
    // Validity is tested again because reading can change it: a zero status alone does not make
    // the result usable.
    if (p->Deserialize(node) || !p->IsValid()) return nullptr;
    return p.release();
}

// Reading replaces every entry, an extracted item's among them: an extractable playlist is read
// whole under its extraction mutex, and not at all while an item is out.
unsigned QBMediaPlayerPlayList::SelectiveDeserialize(QBMediaPlayerPlayList* playlist, Node* node)
{
    if (!playlist || !node) return BadArgument;
    // The lambda runs with the extraction mutex held, so it calls the Held reader; calling
    // SelectiveDeserialize again from there would lock a non-recursive mutex twice. While an item
    // is out the lambda never runs and the answer is 4.
    if (auto* extractable = dynamic_cast<QBMediaPlayerPlayListExtractable*>(playlist))
        return extractable->Unextracted([&] { return QBMediaPlayerPlayListExtractable::SelectiveDeserializeHeld(playlist, node); });
    return QBMediaPlayerPlayListExtractable::SelectiveDeserializeHeld(playlist, node);
}

// The node's name, not the playlist's own class, chooses the reader, and the cast then checks that
// the playlist fits. For example, a storyboard node given to a playlist that is not a storyboard
// returns Failed before anything is read.
unsigned QBMediaPlayerPlayListExtractable::SelectiveDeserializeHeld(QBMediaPlayerPlayList* playlist, Node* node)
{
    if (!playlist || !node) return BadArgument;
    // The unqualified kClassName compared next is the one inherited from the base playlist. That
    // branch needs no cast, since every playlist has the base part.
    const std::string name = node->GetSerializedClassName();
    // Each reader is called as its class's own, never through the virtual slot.
    if (name == kClassName) return playlist->QBMediaPlayerPlayList::Deserialize(node);
    if (name == QBMediaPlayerPlayListStandard::kClassName) {
        auto* standard = dynamic_cast<QBMediaPlayerPlayListStandard*>(playlist);
        return standard ? QBMediaPlayerPlayListStandard::DeserializeHeld(standard, node) : Failed;
    }
    if (name == QBMediaPlayerPlayListStoryboard::kClassName) {
        auto* storyboard = dynamic_cast<QBMediaPlayerPlayListStoryboard*>(playlist);
        return storyboard ? QBMediaPlayerPlayListStoryboard::DeserializeHeld(storyboard, node) : Failed;
    }
    if (name == VideoSourceBin::kClassName) {
        auto* item = dynamic_cast<VideoSourceBin*>(playlist);
        return item ? VideoSourceBin::DeserializeAs(item, node) : Failed;
    }
    if (name == MusicSourceBin::kClassName) {
        auto* item = dynamic_cast<MusicSourceBin*>(playlist);
        return item ? MusicSourceBin::DeserializeAs(item, node) : Failed;
    }
    if (name == TitleSourceBin::kClassName) {
        auto* item = dynamic_cast<TitleSourceBin*>(playlist);
        return item ? TitleSourceBin::DeserializeAs(item, node) : Failed;
    }
    // An unknown name is BadArgument, while a known name on an unfitting playlist is Failed, so
    // the two cases stay distinguishable.
    return BadArgument;
}
