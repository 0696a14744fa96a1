#pragma once
// A first-in first-out queue of small request records held by value, that can also drop a
// record by key. Records are copied in (PushBack stamps the caller's record with its insertion
// number first) and copied out (GetFront); a record taken out with `remove` is moved out, so a
// record that carries a resource hands it on exactly once. Element types need an ordinary copy
// that leaves its source intact.
//
// Locking as for QBMediaPlayerKeyedQueueHeapObjects.

#include "QBMediaPlayerStatus.h"

#include <map>
#include <mutex>
#include <utility>

template <class K, class T>
class QBMediaPlayerKeyedQueueStackObjects {
public:
    QBMediaPlayerKeyedQueueStackObjects() = default;
    QBMediaPlayerKeyedQueueStackObjects(const QBMediaPlayerKeyedQueueStackObjects&) = delete;
    QBMediaPlayerKeyedQueueStackObjects& operator=(const QBMediaPlayerKeyedQueueStackObjects&) = delete;
    ~QBMediaPlayerKeyedQueueStackObjects()
    {
        std::lock_guard<std::mutex> g(mutex_);
        order_.clear();
        index_.clear();
    }

    unsigned PushBack(T& element, bool lock)
    {
        std::unique_lock<std::mutex> g(mutex_, std::defer_lock);
        if (lock) g.lock();
        const K key = element.GetKey();
        if (index_.count(key)) return QBMediaPlayerStatus::Failed;
        const unsigned long long counter = nextBigCounter_++;
        element.SetBigCounter(counter);
        const T& source = element;
        if (!order_.emplace(std::piecewise_construct, std::forward_as_tuple(counter), std::forward_as_tuple(source, key))
                 .second)
            return QBMediaPlayerStatus::Failed;
        index_.emplace(key, counter);
        return QBMediaPlayerStatus::Success;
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

    bool Empty()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return order_.empty();
    }

    unsigned Size()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return static_cast<unsigned>(order_.size());
    }

    void Unlock() { mutex_.unlock(); }
    std::mutex& Mutex() { return mutex_; }
    bool IsValid() const { return true; }

private:
    struct Item {
        Item(const T& e, const K& k) : element(e), key(k) {}
        T element;
        K key;  // the key at insertion
    };
    std::mutex mutex_;
    std::map<unsigned long long, Item> order_;
    std::map<K, unsigned long long> index_;
    unsigned long long nextBigCounter_ = 0;
};
