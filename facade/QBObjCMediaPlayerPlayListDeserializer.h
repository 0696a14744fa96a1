#pragma once
// Hands a stored playlist back to the application: the engine rebuilds the playlist from a
// serialization tree and the playlist is wrapped in the facade class of its type. Media and
// fonts that have gone since the tree was saved are offered to the application's delegates.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayerPlayList.h"

#include <memory>
#include <string>

class QBObjCMediaPlayerSerializationObject;

class QBObjCMediaPlayerPlayListDeserializer {
public:
    QBObjCMediaPlayerPlayListDeserializer() = delete;

    // A new wrapper owning the playlist read from the tree; the caller owns both. Null for a
    // null wrapper or one without tree, a tree the engine does not read, and a playlist of a
    // type no wrapper is made for here (only the storyboard and the edit-bin editors of clips,
    // titles and music are stored on their own).
    // Both delegates are optional. The file-name delegate is asked, as a
    // GlobalCallerFileNameQueryDelegate, for each clip or sound file that is gone; the font
    // delegate, as a GlobalCallerFontPropertiesQueryDelegate, for each title font that is gone;
    // a target without that interface is never asked. The playlist keeps its own records of
    // them, and with them a counted reference to each delegate, until it clears its queries or
    // is deleted.
    // When nothing comes back and `whyRefused` is given, it receives what in the tree the
    // engine refused, in words for the person whose file it is.
    static std::unique_ptr<QBObjCMediaPlayerPlayList> CreateWithSerializationObject(
        const QBObjCMediaPlayerSerializationObject* serializationObject,
        std::shared_ptr<GlobalCallerCallTarget> fileNameQueryDelegate,
        std::shared_ptr<GlobalCallerCallTarget> fontPropertiesQueryDelegate, std::string* whyRefused = nullptr);

    // The wrapper of a read playlist's type holding the playlist (storyboard 2, clip editor 10,
    // title editor 11, music editor 15); a playlist of any other type is deleted and the result
    // is null.
    static std::unique_ptr<QBObjCMediaPlayerPlayList> WrapPlayList(std::unique_ptr<QBMediaPlayerPlayList> playList);
};
