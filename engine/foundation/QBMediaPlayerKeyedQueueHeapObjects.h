#pragma once
// A first-in first-out queue of objects the caller owns (the queue never deletes them) whose
// elements can also be looked up, taken out or dropped by key. Each push stamps the element
// with the next insertion number; the queue keeps the key an element had when it was pushed, so
// an element whose key changes afterwards is still removed cleanly.
//
// Operations without "Unsynced" take the queue's mutex, except PushBack, which takes it only on
// request. With keepLocked the mutex stays held on return, whatever the answer; the caller
// releases it with Unlock().

#include "QBMediaPlayerKeyedQueueBase.h"
#include "QBMediaPlayerStatus.h"

#include <iterator>

namespace QBMediaPlayerKeyedQueueDetail {
template <class K, class T>
struct HeapItem {
    HeapItem(T* e, const K& k) : element(e), key(k) {}
    T* element;
    K key;  // the key at insertion
};
}  // namespace QBMediaPlayerKeyedQueueDetail

template <class K, class T>
class QBMediaPlayerKeyedQueueHeapObjects
    : public QBMediaPlayerKeyedQueueBase<K, QBMediaPlayerKeyedQueueDetail::HeapItem<K, T>> {
    using Base = QBMediaPlayerKeyedQueueBase<K, QBMediaPlayerKeyedQueueDetail::HeapItem<K, T>>;
    using Base::index_;
    using Base::mutex_;
    using Base::order_;

public:
    QBMediaPlayerKeyedQueueHeapObjects() : iteration_(order_.end()) {}

    // 5 when the key is already queued (nothing changes but the insertion counter).
    unsigned PushBack(T*& element, bool lock)
    {
        if (!element) return QBMediaPlayerStatus::BadArgument;
        return this->Insert(*element, element, lock);
    }

    unsigned Get(const K& key, T** out, bool remove, bool keepLocked)
    {
        mutex_.lock();
        const unsigned status = GetUnsynced(key, out, remove);
        if (!keepLocked) mutex_.unlock();
        return status;
    }

    unsigned GetUnsynced(const K& key, T** out, bool remove)
    {
        iteration_ = order_.end();
        if (!out) return QBMediaPlayerStatus::BadArgument;
        const auto at = index_.find(key);
        if (at == index_.end()) return QBMediaPlayerStatus::QueueEmpty;
        const auto item = order_.find(at->second);
        *out = item->second.element;
        if (remove) {
            order_.erase(item);
            index_.erase(at);
        }
        return QBMediaPlayerStatus::Success;
    }

    unsigned GetFront(T** out, bool remove, bool keepLocked)
    {
        mutex_.lock();
        const unsigned status = GetFrontUnsynced(out, remove);
        if (!keepLocked) mutex_.unlock();
        return status;
    }

    // Without removal this starts an iteration that GetNext continues.
    unsigned GetFrontUnsynced(T** out, bool remove)
    {
        iteration_ = order_.end();
        if (!out) return QBMediaPlayerStatus::BadArgument;
        if (order_.empty()) return QBMediaPlayerStatus::QueueEmpty;
        const auto front = order_.begin();
        *out = front->second.element;
        iteration_ = std::next(front);
        if (remove) {
            index_.erase(front->second.key);
            order_.erase(front);
        }
        return QBMediaPlayerStatus::Success;
    }

    unsigned GetNext(T** out, bool keepLocked)
    {
        mutex_.lock();
        const unsigned status = GetNextUnsynced(out);
        if (!keepLocked) mutex_.unlock();
        return status;
    }

    unsigned GetNextUnsynced(T** out)
    {
        if (!out) return QBMediaPlayerStatus::BadArgument;
        if (iteration_ == order_.end()) return QBMediaPlayerStatus::QueueEmpty;
        *out = iteration_->second.element;
        ++iteration_;
        return QBMediaPlayerStatus::Success;
    }

private:
    typename Base::Order::iterator iteration_;
};
