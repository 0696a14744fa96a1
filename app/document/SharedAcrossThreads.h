#pragma once
// A shared pointer that the main thread alone replaces while engine threads read it: every
// replacement takes the lock, and `load()` answers a copy taken under it, which keeps the object
// alive for as long as the reading thread holds it. The main thread reads it directly.

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace qb::document {

template <class T>
class SharedAcrossThreads {
public:
    SharedAcrossThreads() = default;
    SharedAcrossThreads(const SharedAcrossThreads&) = delete;
    SharedAcrossThreads& operator=(const SharedAcrossThreads&) = delete;

    SharedAcrossThreads& operator=(std::shared_ptr<T> next)
    {
        std::shared_ptr<T> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(p_, std::move(next));
        }
        // The previous object goes outside the lock: its destructor may raise engine callbacks.
        return *this;
    }
    template <class... Args>
    void reset(Args&&... args)
    {
        std::shared_ptr<T> next;
        next.reset(std::forward<Args>(args)...);
        *this = std::move(next);
    }

    // Any thread.
    std::shared_ptr<T> load() const
    {
        std::lock_guard lock(mutex_);
        return p_;
    }

    // Main thread only.
    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return bool(p_); }
    operator const std::shared_ptr<T>&() const { return p_; }
    template <class U>
    bool operator==(const std::shared_ptr<U>& other) const
    {
        return p_ == other;
    }
    bool operator==(std::nullptr_t) const { return !p_; }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> p_;
};

}  // namespace qb::document
