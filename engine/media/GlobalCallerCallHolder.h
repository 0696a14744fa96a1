#pragma once
// What an engine object keeps of the records the application registered: a set (add, remove,
// remove all) or a single slot (set, clear). Raising copies the held records under the holder's
// mutex and calls the copies with the mutex released, so a receiver may register or remove
// records of the same holder, or wait for another thread that raises, without a deadlock. Each
// call works on its own copy: two threads raising at once never write the same payload. A record
// removed while a raise is running may still receive that one raise; its target stays alive until
// the raise's copy is gone.

#include "engine/media/GlobalCallerCallType.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <class R>
class GlobalCallerCallSet {
public:
    GlobalCallerCallSet() = default;
    GlobalCallerCallSet(const GlobalCallerCallSet&) = delete;
    GlobalCallerCallSet& operator=(const GlobalCallerCallSet&) = delete;

    // Keeps a copy; equal records are kept twice. False when out of memory.
    bool Add(const R& record)
    {
        std::unique_ptr<R> copy(new (std::nothrow) R(record));
        if (!copy) return false;
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(copy));
        return true;
    }
    // Drops every copy of the same registration (procedure, kind and target); the payload is not
    // compared.
    void Remove(const GlobalCallerCallType& record)
    {
        std::vector<std::unique_ptr<R>> dropped;  // destroyed after the mutex is released
        std::lock_guard lock(mutex_);
        for (auto it = records_.begin(); it != records_.end();) {
            if ((*it)->SameRegistration(record)) {
                dropped.push_back(std::move(*it));
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void RemoveAll()
    {
        std::vector<std::unique_ptr<R>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(records_);
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return records_.size();
    }

    // fill(R&) writes the payload into each copy before it is called, in the order of adding.
    template <class Fill>
    void Raise(Fill&& fill) const
    {
        std::vector<std::unique_ptr<R>> copies;
        {
            std::lock_guard lock(mutex_);
            copies.reserve(records_.size());
            for (const auto& r : records_) {
                copies.emplace_back(new (std::nothrow) R(*r));
                if (!copies.back()) copies.pop_back();
            }
        }
        for (auto& copy : copies) {
            fill(*copy);
            copy->Call();
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<R>> records_;
};

template <class R>
class GlobalCallerCallSlot {
public:
    GlobalCallerCallSlot() = default;
    GlobalCallerCallSlot(const GlobalCallerCallSlot&) = delete;
    GlobalCallerCallSlot& operator=(const GlobalCallerCallSlot&) = delete;

    // Replaces the held copy; false when out of memory (the slot is then empty).
    bool Set(const R& record)
    {
        std::unique_ptr<R> copy(new (std::nothrow) R(record));
        std::unique_ptr<R> old;
        std::lock_guard lock(mutex_);
        old.swap(record_);
        record_ = std::move(copy);
        return record_ != nullptr;
    }
    void Clear()
    {
        std::unique_ptr<R> old;
        std::lock_guard lock(mutex_);
        old.swap(record_);
    }
    bool IsSet() const
    {
        std::lock_guard lock(mutex_);
        return record_ != nullptr;
    }

    // Calls a copy of the held record after fill(R&) wrote its payload; false when the slot is
    // empty (or no copy could be made).
    template <class Fill>
    bool Raise(Fill&& fill) const
    {
        std::unique_ptr<R> copy;
        {
            std::lock_guard lock(mutex_);
            if (!record_) return false;
            copy.reset(new (std::nothrow) R(*record_));
        }
        if (!copy) return false;
        fill(*copy);
        copy->Call();
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::unique_ptr<R> record_;
};
