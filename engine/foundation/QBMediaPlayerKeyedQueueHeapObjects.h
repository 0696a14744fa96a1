#pragma once
// A first-in first-out queue of objects the caller owns (the queue never deletes them) whose
// elements can also be looked up, taken out or dropped by key. Each push stamps the element
// with the next insertion number; the queue keeps the key an element had when it was pushed, so
// an element whose key changes afterwards is still removed cleanly.
//
// Operations without "Unsynced" take the queue's mutex, except PushBack, which takes it only on
// request. With keepLocked the mutex stays held on return, whatever the answer; the caller
// releases it with Unlock().

#include "QBMediaPlayerStatus.h"

#include <cstdint>
#include <map>
#include <mutex>

template <class K, class T>
class QBMediaPlayerKeyedQueueHeapObjects {
public:
    QBMediaPlayerKeyedQueueHeapObjects() : iteration_(order_.end()) {}
    QBMediaPlayerKeyedQueueHeapObjects(const QBMediaPlayerKeyedQueueHeapObjects&) = delete;
    QBMediaPlayerKeyedQueueHeapObjects& operator=(const QBMediaPlayerKeyedQueueHeapObjects&) = delete;
    ~QBMediaPlayerKeyedQueueHeapObjects()
    {
        std::lock_guard<std::mutex> g(mutex_);
        order_.clear();
        index_.clear();
    }

    // 5 when the key is already queued (nothing changes but the insertion counter).
    unsigned PushBack(T*& element, bool lock)
    {
        if (!element) return QBMediaPlayerStatus::BadArgument;
        std::unique_lock<std::mutex> g(mutex_, std::defer_lock);
        if (lock) g.lock();
        const K key = element->GetKey();
        if (index_.count(key)) return QBMediaPlayerStatus::Failed;
        const unsigned long long counter = nextBigCounter_++;
        element->SetBigCounter(counter);
        if (!order_.emplace(counter, Item{element, key}).second) return QBMediaPlayerStatus::Failed;
        index_.emplace(key, counter);
        return QBMediaPlayerStatus::Success;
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
        T* element;
        K key;  // the key at insertion
    };
    std::mutex mutex_;
    std::map<unsigned long long, Item> order_;  // by insertion number: arrival order
    std::map<K, unsigned long long> index_;
    typename std::map<unsigned long long, Item>::iterator iteration_;
    unsigned long long nextBigCounter_ = 0;
};
