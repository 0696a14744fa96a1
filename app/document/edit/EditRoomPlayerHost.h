#pragma once
// What the edit room's player asks of the document beyond what every page shares: its engine
// receivers, main thread and sound output, the edited entry handed back and the storyboard's
// automatic undo states. What it asks of the other pages, their faces answer.

#include "app/document/ProjectPageHost.h"

#include <memory>

class QBObjCMediaPlayerAudiblizer;
class QObject;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;

namespace qb::document {

class EditRoomPlayerHost {
public:
    // The document's receivers of the engine's notices and the views' events; empty before it made them.
    virtual EngineReceivers engineReceivers() = 0;
    // From now on the engine's notices reach nothing.
    virtual void detachEngineReceivers() = 0;
    // The storyboard view's delegate (the engine receiver, under both of its faces) set or cleared.
    virtual void delegateStoryboardView(ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on) = 0;
    // Runs now what the timeline and its views still have queued for the main thread.
    virtual void drainMainThread() = 0;
    // The application's sound output; null when there is none.
    virtual std::shared_ptr<QBObjCMediaPlayerAudiblizer> applicationAudioOutput() = 0;
    // Before the storyboard's selection changes: the entry taken out for editing goes back.
    virtual void handBackEditedItem() = 0;
    // The storyboard's automatic undo states on or off (off during a drag on the picture).
    virtual void setAutoPushingUndoState(bool on) = 0;


protected:
    ~EditRoomPlayerHost() = default;
};

}  // namespace qb::document
