#pragma once
// What the two keyed queues share: arrival order by insertion number, the index by key, the
// insertion counter and the mutex. `Item` holds an element and the key it had when pushed.

#include "QBMediaPlayerStatus.h"

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

template <class K, class Item>
class QBMediaPlayerKeyedQueueBase {
public:
    QBMediaPlayerKeyedQueueBase(const QBMediaPlayerKeyedQueueBase&) = delete;
    QBMediaPlayerKeyedQueueBase& operator=(const QBMediaPlayerKeyedQueueBase&) = delete;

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

protected:
    using Order = std::map<unsigned long long, Item>;

    QBMediaPlayerKeyedQueueBase() = default;
    ~QBMediaPlayerKeyedQueueBase()
    {
        std::lock_guard<std::mutex> g(mutex_);
        order_.clear();
        index_.clear();
    }

    // Stamps `entry` (the queued element's own record) with the next insertion number and
    // queues Item(stored, key); the mutex is taken on request. A key already queued is refused.
    template <class Entry, class Stored>
    unsigned Insert(Entry& entry, const Stored& stored, bool lock)
    {
        std::unique_lock<std::mutex> g(mutex_, std::defer_lock);
        if (lock) g.lock();
        const K key = entry.GetKey();
        if (index_.count(key)) return QBMediaPlayerStatus::Failed;
        const unsigned long long counter = nextBigCounter_++;
        entry.SetBigCounter(counter);
        if (!order_.emplace(std::piecewise_construct, std::forward_as_tuple(counter), std::forward_as_tuple(stored, key))
                 .second)
            return QBMediaPlayerStatus::Failed;
        index_.emplace(key, counter);
        return QBMediaPlayerStatus::Success;
    }

    std::mutex mutex_;
    Order order_;  // by insertion number: arrival order
    std::map<K, unsigned long long> index_;
    unsigned long long nextBigCounter_ = 0;
};
