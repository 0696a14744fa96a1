/*
 * Rebuilds a playlist from a serialization tree and puts it into the facade class that fits its
 * type. CreateWithSerializationObject takes the engine's node out of the tree wrapper, has the
 * engine read it with the optional queries for lost media and fonts, and passes the result to
 * WrapPlayList. Ownership moves with the playlist: a unique_ptr holds it until the new wrapper
 * accepts it, and a failure on the way gives null. The reason for a refusal is written only on
 * failure.
 */
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"

#include "engine/foundation/QBMediaPlayerReadRefusal.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <new>
#include <optional>

using PlayList = QBMediaPlayerPlayList;

std::unique_ptr<QBObjCMediaPlayerPlayList> QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(
    const QBObjCMediaPlayerSerializationObject* serializationObject,
    std::shared_ptr<GlobalCallerCallTarget> fileNameQueryDelegate,
    std::shared_ptr<GlobalCallerCallTarget> fontPropertiesQueryDelegate, std::string* whyRefused)
{
    // Lets each failing exit set the reason and return null in one statement; a caller who passed
    // no string just gets the null.
    const auto refused = [whyRefused](const std::string& why) -> std::unique_ptr<QBObjCMediaPlayerPlayList> {
        if (whyRefused) *whyRefused = why;
        return nullptr;
    };
    QBMediaPlayerSerializationObject* node = nullptr;
    if (!serializationObject || serializationObject->getCPPObject(&node) != 0 || !node)
        return refused("it holds nothing");

    // Records only for the delegates given: without one the playlist asks nobody and drops
    // what it cannot find. The playlist stores copies; these go when the call returns.
    std::optional<GlobalCallerCallType_FileNameQuery_Procedure> fileNameQuery;
    if (fileNameQueryDelegate) fileNameQuery.emplace(std::move(fileNameQueryDelegate));
    std::optional<GlobalCallerCallType_FontPropertiesQuery_Procedure> fontQuery;
    if (fontPropertiesQueryDelegate) fontQuery.emplace(std::move(fontPropertiesQueryDelegate));

    // Has to exist before Create runs, because the reason for a refusal is picked up from it
    // afterwards. If it heard none, the general wording below is used.
    QBMediaPlayerReadRefusal::Listener heard;
    std::unique_ptr<PlayList> playList(PlayList::Create(node, fileNameQuery ? &*fileNameQuery : nullptr,
                                                        fontQuery ? &*fontQuery : nullptr));
    if (!playList) return refused(heard.Reason().empty() ? "the engine does not read it" : heard.Reason());
    auto wrapper = WrapPlayList(std::move(playList));
    if (!wrapper) return refused("it is a kind of playlist that is not kept on its own");
    return wrapper;
}

std::unique_ptr<QBObjCMediaPlayerPlayList> QBObjCMediaPlayerPlayListDeserializer::WrapPlayList(
    std::unique_ptr<PlayList> playList)
{
    if (!playList) return nullptr;
    std::unique_ptr<QBObjCMediaPlayerPlayList> wrapper;
    // The type number selects the wrapper class. A new storable type needs a case here, or its
    // playlists are deleted as unsupported.
    switch (playList->GetType()) {
    case PlayList::PlayListStoryboard:
        wrapper.reset(new (std::nothrow) QBObjCMediaPlayerPlayListStoryboard);
        break;
    case PlayList::PlayListAssetEditingVideo:
        wrapper.reset(new (std::nothrow) QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo);
        break;
    case PlayList::PlayListAssetEditingTitleAgainstBackground:
        wrapper.reset(new (std::nothrow) QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle);
        break;
    case PlayList::PlayListAssetEditingAudioAgainstBackground:
        wrapper.reset(new (std::nothrow) QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio);
        break;
    default:
        return nullptr;  // the playlist goes with its owner here
    }
    // The allocations above do not throw, so a failed one shows up here, with playList still
    // owning the playlist.
    if (!wrapper) return nullptr;
    // From release until the wrapper accepts it, nothing owns the playlist. On a refusal held must
    // therefore be deleted here; if the wrapper has cleared held, the delete does nothing.
    PlayList* held = playList.release();
    if (wrapper->setCPPObject(&held) != 0) {
        delete held;
        return nullptr;
    }
    return wrapper;
}
