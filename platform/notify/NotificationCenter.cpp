#include "NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace qb::platform {

// Each observer has its own call lock, held while its handler runs, so that removal can wait
// for a call running on another thread. It is recursive because a handler may post again or
// remove itself on the same thread.
struct NotificationCenter::Observer {
    Token token = 0;
    std::string name;
    const void* object = nullptr;
    Handler handler;
    std::recursive_mutex callMutex;
    std::atomic<bool> removed{false};

    bool matches(std::string_view postedName, const void* postedObject) const
    {
        return (name.empty() || name == postedName) && (object == nullptr || object == postedObject);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object, Handler handler)
{
    if (!handler) return 0;
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    observer->token = nextToken_++;
    observers_.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [token](const auto& o) { return o->token == token; });
        if (it == observers_.end()) return;
        observer = *it;
        observers_.erase(it);
        observer->removed = true;
    }
    // Waits for a call on another thread to finish; passes at once on the calling thread.
    std::lock_guard wait(observer->callMutex);
}

void NotificationCenter::post(std::string_view name, const void* object, Dictionary userInfo)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o->matches(name, object)) matching.push_back(o);
    }
    if (matching.empty()) return;
    const Notification notification{std::string(name), object, std::move(userInfo)};
    for (const auto& o : matching) {
        std::lock_guard call(o->callMutex);
        if (!o->removed) o->handler(notification);
    }
}

ScopedObserver::ScopedObserver(NotificationCenter& center, std::string name, const void* object,
                               NotificationCenter::Handler handler)
    : center_(&center), token_(center.addObserver(std::move(name), object, std::move(handler)))
{
}

ScopedObserver::ScopedObserver(ScopedObserver&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, 0))
{
}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept
{
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void ScopedObserver::reset()
{
    if (center_ && token_) center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

}  // namespace qb::platform
