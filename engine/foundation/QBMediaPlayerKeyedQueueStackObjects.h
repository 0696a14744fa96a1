#pragma once
// A first-in first-out queue of small request records held by value, that can also drop a
// record by key. Records are copied in (PushBack stamps the caller's record with its insertion
// number first) and copied out (GetFront); a record taken out with `remove` is moved out, so a
// record that carries a resource hands it on exactly once. Element types need an ordinary copy
// that leaves its source intact.
//
// Locking as for QBMediaPlayerKeyedQueueHeapObjects.

#include "QBMediaPlayerKeyedQueueBase.h"
#include "QBMediaPlayerStatus.h"

#include <utility>

namespace QBMediaPlayerKeyedQueueDetail {
template <class K, class T>
struct StackItem {
    StackItem(const T& e, const K& k) : element(e), key(k) {}
    T element;
    K key;  // the key at insertion
};
}  // namespace QBMediaPlayerKeyedQueueDetail

template <class K, class T>
class QBMediaPlayerKeyedQueueStackObjects
    : public QBMediaPlayerKeyedQueueBase<K, QBMediaPlayerKeyedQueueDetail::StackItem<K, T>> {
    using Base = QBMediaPlayerKeyedQueueBase<K, QBMediaPlayerKeyedQueueDetail::StackItem<K, T>>;
    using Base::index_;
    using Base::mutex_;
    using Base::order_;

public:
    QBMediaPlayerKeyedQueueStackObjects() = default;

    // The record is stamped first, then copied in.
    unsigned PushBack(T& element, bool lock)
    {
        const T& source = element;
        return this->Insert(element, source, lock);
    }

    unsigned GetFront(T* out, bool remove, bool keepLocked)
    {
        mutex_.lock();
        const unsigned status = GetFrontUnsynced(out, remove);
        if (!keepLocked) mutex_.unlock();
        return status;
    }

    unsigned GetFrontUnsynced(T* out, bool remove)
    {
        if (!out) return QBMediaPlayerStatus::BadArgument;
        if (order_.empty()) return QBMediaPlayerStatus::QueueEmpty;
        const auto front = order_.begin();
        if (remove) {
            *out = std::move(front->second.element);
            index_.erase(front->second.key);
            order_.erase(front);
        } else {
            const T& queued = front->second.element;
            *out = queued;
        }
        return QBMediaPlayerStatus::Success;
    }

    unsigned Pop(const K& key)
    {
        std::lock_guard<std::mutex> g(mutex_);
        return PopUnsynced(key);
    }

    unsigned PopUnsynced(const K& key)
    {
        const auto at = index_.find(key);
        if (at == index_.end()) return QBMediaPlayerStatus::QueueEmpty;
        order_.erase(at->second);
        index_.erase(at);
        return QBMediaPlayerStatus::Success;
    }
};
