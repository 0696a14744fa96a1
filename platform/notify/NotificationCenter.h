#pragma once
// An in-process notification centre: a poster names a notification, may name the object it is
// about, and may attach a dictionary of values; every observer whose name and object match is
// called at once, on the posting thread. Observers may be added and removed from any thread,
// also from inside a handler while a post is running.

#include "libs/common/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qb::platform {

struct Notification {
    std::string name;
    // Identity only: the centre never dereferences it.
    const void* object = nullptr;
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // An empty name matches every name, a null object every object. Answers 0 for an empty
    // handler, otherwise a token that is never reused.
    Token addObserver(std::string name, const void* object, Handler handler);
    // Once this returns, the handler is not called again, and no call of it is still running on
    // another thread (a handler removing itself returns at once). Unknown tokens are ignored.
    void removeObserver(Token token);

    // Calls the matching observers in the order they were added. Observers added during the post
    // are not called by it; observers removed during it are skipped.
    void post(std::string_view name, const void* object = nullptr, Dictionary userInfo = {});

private:
    struct Observer;

    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    Token nextToken_ = 1;
};

// Removes its observer when it goes; for observers that live as long as an object does.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, std::string name, const void* object,
                   NotificationCenter::Handler handler);
    ~ScopedObserver() { reset(); }
    ScopedObserver(ScopedObserver&& other) noexcept;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

    void reset();

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace qb::platform
