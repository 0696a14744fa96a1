#pragma once
// The single-thread stages of the visual renderer's asynchronous road. Each owns one worker
// thread that sleeps on its stage semaphore; one post handles at most one queued item. Items
// are queued by other stages' threads and handed on through the renderer.
//
//   QBMediaPlayerImageStage: images keyed by GUID text; the base of the image originator (which
//     attaches each image to its frame and node), the effect stage (a pass-through) and the
//     scaler. After its work the thread drops an image cancelled meanwhile (the in-flight
//     check), then hands it on; an image that cannot be handed on goes back to the pool.
//   QBMediaPlayerRequestStage<R>: generation requests keyed by their first image's GUID text;
//     the base of the solid-colour and title generators. A request that produces nothing
//     cancels its frame, which would otherwise wait for that node image for ever.
//   QBMediaPlayerRenderPipelineCancelManager: carries out cancellations of whole frames.
//
// Lock order: a stage's request lock (start, stop, queueing, cancelling), then its queue's
// mutex. No stage holds one of its own locks while it calls into another stage. The start, the
// requests and the worker's loop are the stage base's (QBMediaPlayerRenderStage.h).

#include "engine/render/QBMediaPlayerRenderStage.h"

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QBMediaPlayerImage;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerImageStage : public QBMediaPlayerRenderStage {
public:
    explicit QBMediaPlayerImageStage(QBMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    // 18 when started already; 5 when the thread data cannot be made.
    unsigned StartUpAsync() override;
    // Always joins; queued images go back to the pool.
    unsigned ShutDownAsync(bool join) override;
    // 2 for null or an image that is not a pipeline image; 15 when not running; 5 for a GUID
    // already queued. The caller pumps once after a success.
    unsigned QueueImage(QBMediaPlayerImage* image);
    // Queued images with these GUIDs go back at once; one being worked on is dropped when its
    // work ends.
    unsigned Cancel(const std::set<std::string>& guids);
    unsigned NumQueued();

protected:
    // The stage's work on its thread; it may replace the image (the old one goes back then).
    virtual unsigned Work(QBMediaPlayerImage** image) = 0;
    // Passes the image to the next stage; a failure leaves it with the caller.
    virtual unsigned HandOn(QBMediaPlayerImage* image) = 0;
    virtual void ThreadStarting() {}
    virtual void ThreadStopping() {}

    QBMediaPlayerRendererVisual* renderer_;

private:
    struct Data;
    static void* Loop(void* arg);
};

// Attaches each produced image to its frame: the frame index, the node's effects and the
// node's scaling (multiplied into the image's), then routes it on.
class QBMediaPlayerRenderPipelineImageOriginator : public QBMediaPlayerImageStage {
public:
    using QBMediaPlayerImageStage::QBMediaPlayerImageStage;
    ~QBMediaPlayerRenderPipelineImageOriginator() override { ShutDownAsync(true); }

protected:
    unsigned Work(QBMediaPlayerImage** image) override;
    unsigned HandOn(QBMediaPlayerImage* image) override;
};

// Effects are carried but not applied: a pass-through to the second router.
class QBMediaPlayerEffectManager : public QBMediaPlayerImageStage {
public:
    using QBMediaPlayerImageStage::QBMediaPlayerImageStage;
    ~QBMediaPlayerEffectManager() override { ShutDownAsync(true); }

protected:
    unsigned Work(QBMediaPlayerImage**) override { return 0; }
    unsigned HandOn(QBMediaPlayerImage* image) override;
};

// The generation stages' shared queue and thread. `Generate` makes a request's images on the
// stage thread; they are queued on the image originator unless cancelled meanwhile.
template <class Request>
class QBMediaPlayerRequestStage : public QBMediaPlayerRenderStage {
public:
    explicit QBMediaPlayerRequestStage(QBMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    unsigned StartUpAsync() override;
    unsigned ShutDownAsync(bool join) override;
    // Stops at the first refusal (5 for a key already queued), the requests before it staying
    // queued. 15 when not running.
    unsigned QueueGenerationRequests(const std::vector<Request>& requests);
    unsigned Cancel(const std::set<std::string>& keys);
    unsigned NumQueued();

protected:
    // The request's images (left eye first); a status other than 0 when none could be made.
    virtual unsigned Generate(Request& request, std::vector<QBMediaPlayerImage*>* images) = 0;
    virtual void ThreadStarting() {}
    virtual void ThreadStopping() {}

    QBMediaPlayerRendererVisual* renderer_;

private:
    struct Data;
    static void* Loop(void* arg);
};

// Carries out cancellations of whole frames, one set per post, on its own thread.
class QBMediaPlayerRenderPipelineCancelManager : public QBMediaPlayerRenderStage {
public:
    explicit QBMediaPlayerRenderPipelineCancelManager(QBMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}
    ~QBMediaPlayerRenderPipelineCancelManager() override { ShutDownAsync(true); }

    unsigned StartUpAsync() override;
    unsigned ShutDownAsync(bool join) override;
    // Queues a copy; the caller pumps once. 15 when not running.
    unsigned QueueCancelSet(const std::set<unsigned>& frames);

private:
    struct Data;
    static void* Loop(void* arg);
    QBMediaPlayerRendererVisual* renderer_;
};

#include "engine/render/QBMediaPlayerRequestStage.inl"
