#pragma once
// The first stage of the asynchronous road: each wake-up takes the next playlist frame, has
// the playlist describe it, sends its import, solid-colour and title requests to the source
// stages and keeps the description in the render list until the compositor takes it. The list
// also maps every image GUID a frame needs to that frame, so that later stages find a node
// from its image alone and cancelling frames can name their images.

#include "engine/render/QBMediaPlayerRenderStage.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QBMediaPlayerPlayListEntryEffect;
class QBMediaPlayerPlayListRenderInfoVisual;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerDispatcherAsyncRenderList {
public:
    QBMediaPlayerDispatcherAsyncRenderList() = default;
    QBMediaPlayerDispatcherAsyncRenderList(const QBMediaPlayerDispatcherAsyncRenderList&) = delete;
    QBMediaPlayerDispatcherAsyncRenderList& operator=(const QBMediaPlayerDispatcherAsyncRenderList&) = delete;
    ~QBMediaPlayerDispatcherAsyncRenderList() { RemoveAllRenderInfoVisual(); }

    // Takes the info over (the caller's pointer becomes null). 5 when the frame is listed; a
    // GUID another frame listed first keeps that frame.
    unsigned SetRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info);
    // Hands the info to the caller. 5 when the frame is not listed.
    unsigned PullRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info);
    unsigned RemoveRenderInfoVisual(unsigned frame);
    unsigned RemoveAllRenderInfoVisual();
    unsigned GetPartialCopyOfRenderInfoVisualForCompositing(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info);
    // The frame, the node's effects (handed over once) and the node's scaling factors of the
    // image with this GUID.
    unsigned GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned* frame,
                                              std::vector<QBMediaPlayerPlayListEntryEffect*>* effects, double* sx,
                                              double* sy);
    unsigned GetFrontRenderInfoVisualPlayListFrameIndex(unsigned* frame);
    unsigned Size(unsigned* count);
    // The image GUIDs of a listed frame.
    unsigned GetImageKeys(unsigned frame, std::set<std::string>* keys);

private:
    // Forgets the frame's GUIDs, but only those that point at this frame: a GUID shared with
    // another frame (one still image in two frames) stays with the frame that listed it.
    void UnmapUnsynced(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info);

    std::map<unsigned, QBMediaPlayerPlayListRenderInfoVisual*> infos_;
    std::map<std::string, unsigned> guids_;
    std::mutex mutex_;
};

class QBMediaPlayerDispatcher : public QBMediaPlayerRenderStage {
public:
    explicit QBMediaPlayerDispatcher(QBMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}
    ~QBMediaPlayerDispatcher() override { ShutDownAsync(true); }

    unsigned StartUpAsync() override;
    // Joins the thread and discards every listed frame.
    unsigned ShutDownAsync(bool join) override;

    // Removes the frames' infos and collects their image GUIDs.
    unsigned InitiateCancel(const std::set<unsigned>& frames, std::set<std::string>* guids);
    unsigned GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned* frame,
                                              std::vector<QBMediaPlayerPlayListEntryEffect*>* effects, double* sx,
                                              double* sy);
    unsigned GetPartialCopyOfRenderInfoVisualForCompositing(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info);
    unsigned PullRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info);
    unsigned GetAsyncRenderListCount(unsigned* count);
    unsigned GetLowestOrderedPlayListFrameIndex(unsigned* frame);

private:
    struct Data;
    static void* Loop(void* arg);
    // Runs `op` on the list under the request lock: 15 without a running thread.
    template <class Op>
    unsigned WithList(Op op);

    QBMediaPlayerRendererVisual* renderer_;
};
