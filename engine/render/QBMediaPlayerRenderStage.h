#pragma once
// The base of the visual renderer's single-thread stages (dispatcher, generators, image
// stages, compositor, finisher, cancel manager): what each of them does alike around its own
// work. Starting makes the stage's fresh thread data under the request lock; the requests of
// other threads run against the running worker's data under that lock; the worker takes one
// item of its queue per post until the stage stops; stopping gives back what is still queued.
// The queue stages share their queue's steps too: one item a key, removal by key, the count.

#include "engine/foundation/QBMediaPlayerAsyncManager.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

class QBMediaPlayerImage;

class QBMediaPlayerRenderStage : public QBMediaPlayerAsyncManager {
protected:
    // Thread data with the worker's queue: items taken oldest first, under `mutex`.
    template <class Item>
    struct Queue : QBMediaPlayerAsyncManagerMainThreadData {
        std::mutex mutex;
        std::deque<Item> items;
    };

    // Under the request lock: 18 when the worker runs already, 6 when the data cannot be made,
    // 5 when it is not valid; else `init(data)` and the worker `loop` started on the data.
    template <class Data, class Init>
    unsigned StartStage(ThreadProcedure loop, Init&& init)
    {
        using namespace QBMediaPlayerStatus;
        std::lock_guard<std::mutex> g(RequestLock());
        if (MainThreadIsRunning()) return 18;
        auto* data = new (std::nothrow) Data();
        if (!data) return OutOfMemory;
        init(*data);
        if (!data->IsValid()) {
            delete data;
            return Failed;
        }
        if (!SetThreadData(data)) {
            delete data;
            return 18;
        }
        return QBMediaPlayerAsyncManager::StartUpAsync(loop);
    }

    // Under the request lock: stops the worker and joins it, then hands each item still queued
    // to `drop`, so that nothing stays lent out until the next start.
    template <class Data, class Drop>
    unsigned StopStage(Drop&& drop)
    {
        std::lock_guard<std::mutex> g(RequestLock());
        const unsigned status = QBMediaPlayerAsyncManager::ShutDownAsync(true);
        if (auto* data = static_cast<Data*>(GetThreadData())) {
            std::lock_guard<std::mutex> q(data->mutex);
            for (auto& item : data->items) drop(*data, item);
            data->items.clear();
        }
        return status;
    }

    // `op(data)` under the request lock while the worker runs: 1 for an invalid stage or no
    // data, 15 when the worker does not run.
    template <class Data, class Op>
    unsigned WithRunningData(Op&& op)
    {
        using namespace QBMediaPlayerStatus;
        if (!IsValid()) return NotValid;
        std::lock_guard<std::mutex> g(RequestLock());
        if (!MainThreadIsRunning()) return WorkerNotRunning;
        auto* data = static_cast<Data*>(GetThreadData());
        if (!data) return NotValid;
        return op(*data);
    }

    // The number of items queued on a queue stage's worker; 0 when it does not run.
    template <class Data>
    unsigned QueuedCount()
    {
        std::lock_guard<std::mutex> g(RequestLock());
        auto* data = static_cast<Data*>(GetThreadData());
        if (!data) return 0;
        std::lock_guard<std::mutex> q(data->mutex);
        return unsigned(data->items.size());
    }

    // Queues a node image on the running worker's queue: 2 for null or an image that is not a
    // pipeline image, 15 when the worker does not run, 5 for a GUID already queued.
    template <class Data>
    unsigned QueueNodeImage(QBMediaPlayerImage* image)
    {
        using namespace QBMediaPlayerStatus;
        if (!IsValid()) return NotValid;
        if (!IsPipelineImage(image)) return BadArgument;
        return WithRunningData<Data>([&](Data& data) {
            std::lock_guard<std::mutex> q(data.mutex);
            return AppendUnique(data, image, ImageKey);
        });
    }
    // Non-null and made by the pipeline's pool.
    static bool IsPipelineImage(QBMediaPlayerImage* image);
    // The key of a queued node image: its GUID text.
    static std::string ImageKey(QBMediaPlayerImage* image);

    // With the queue's mutex held: appends `item` unless an item with the same `key` is queued
    // (5).
    template <class Item, class Key>
    static unsigned AppendUnique(Queue<Item>& data, const std::type_identity_t<Item>& item, Key&& key)
    {
        const auto wanted = key(item);
        for (const Item& queued : data.items)
            if (key(queued) == wanted) return QBMediaPlayerStatus::Failed;
        data.items.push_back(item);
        return QBMediaPlayerStatus::Success;
    }

    // With the queue's mutex held: takes out the items whose `key` is among `keys`, handing each
    // to `drop`.
    template <class Item, class Keys, class Key, class Drop>
    static void RemoveKeyed(Queue<Item>& data, const Keys& keys, Key&& key, Drop&& drop)
    {
        std::erase_if(data.items, [&](Item& item) {
            if (!keys.count(key(item))) return false;
            drop(item);
            return true;
        });
    }

    // The worker: one `pass()` per post, until the stage stops.
    template <class Pass>
    static void RunPasses(QBMediaPlayerAsyncManagerMainThreadData* data, Pass&& pass)
    {
        for (;;) {
            data->WaitForWork();
            if (!data->IsRunning()) return;
            pass();
        }
    }

    // The worker of a queue: each post takes the oldest item, if any, and `work(item)` runs on it
    // outside the queue's mutex.
    template <class Item, class Work>
    static void RunQueue(Queue<Item>* data, Work&& work)
    {
        RunPasses(data, [&] {
            Item item{};
            {
                std::lock_guard<std::mutex> q(data->mutex);
                if (data->items.empty()) return;
                item = std::move(data->items.front());
                data->items.pop_front();
            }
            work(item);
        });
    }
};
