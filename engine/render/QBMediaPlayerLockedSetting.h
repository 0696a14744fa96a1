#pragma once
// The renderers' settings are each guarded by a lock of their owner; their getters all copy
// one out the same way.

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <mutex>

namespace QBMediaPlayerLockedSetting {

// Copies `setting` into `out` under `lock`: 1 when the owner is not valid, 2 for a null `out`.
template <class T, class Mutex>
unsigned Read(bool valid, Mutex& lock, const T& setting, T* out)
{
    if (!valid) return QBMediaPlayerStatus::NotValid;
    if (!out) return QBMediaPlayerStatus::BadArgument;
    std::lock_guard<Mutex> hold(lock);
    *out = setting;
    return QBMediaPlayerStatus::Success;
}

}  // namespace QBMediaPlayerLockedSetting
