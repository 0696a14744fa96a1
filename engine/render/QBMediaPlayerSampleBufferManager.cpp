/*
 * Implements the pool template once for both object types. Acquire moves an object from the front
 * of available_ to lent_, making one when none is available; Release takes it out of lent_ and
 * either queues it at the back or deletes it. The target limits what is kept, not what is lent.
 */
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include <new>

using namespace QBMediaPlayerStatus;

namespace {
// Overloads chosen by pointer type. Clear is virtual, so the pipeline record's fields are reset
// too.
void prepareForReuse(QBMediaPlayerSampleBuffer* buffer) { buffer->Clear(); }
void prepareForReuse(QBMediaPlayerAudioChunk*) {}
// The render pipeline's sample buffers are its pipeline records (readers, importers, encoders).
template <class T>
T* make()
{
    return new (std::nothrow) T();
}
// This specialisation has to stand before the instantiations at the end of the file, which use it.
template <>
QBMediaPlayerSampleBuffer* make<QBMediaPlayerSampleBuffer>()
{
    return new (std::nothrow) QBMediaPlayerSampleBufferAsyncPipeline();
}
}  // namespace

template <class T>
QBMediaPlayerObjectPool<T>::~QBMediaPlayerObjectPool()
{
    std::lock_guard<std::mutex> g(mutex_);
    for (T* t : available_) delete t;
    // Lent objects go too, so a borrower must not outlive the pool.
    for (T* t : lent_) delete t;
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::SetTarget(unsigned quantity)
{
    std::lock_guard<std::mutex> g(mutex_);
    // Lowering the target deletes nothing now; it takes effect as objects are released.
    target_ = quantity;
    return Success;
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::GetTarget(unsigned* quantity)
{
    if (!quantity) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    *quantity = target_;
    return Success;
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::Acquire(T** object)
{
    if (!object || *object) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    T* t = nullptr;
    if (!available_.empty()) {
        t = available_.front();
        available_.pop_front();
    } else {
        t = make<T>();
        if (!t) return OutOfMemory;
    }
    try {
        lent_.insert(t);
    } catch (const std::bad_alloc&) {
        // The object, even one just made, stays tracked as available and is not leaked.
        available_.push_front(t);
        return OutOfMemory;
    }
    *object = t;
    return Success;
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::Release(T* object)
{
    if (!object) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    // An object this pool did not lend may belong to someone else or be lent already by
    // another pool: taking it would delete it twice.
    if (!lent_.erase(object)) return BadArgument;
    // The erase above has already taken this object out of the count. With a target of 10, nine
    // others tracked means it is kept as the tenth; ten others means it is deleted.
    if (available_.size() + lent_.size() < target_) {
        prepareForReuse(object);
        available_.push_back(object);
    } else {
        delete object;
    }
    return Success;
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::NumTracked()
{
    std::lock_guard<std::mutex> g(mutex_);
    return unsigned(available_.size() + lent_.size());
}

template <class T>
unsigned QBMediaPlayerObjectPool<T>::NumAvailable()
{
    std::lock_guard<std::mutex> g(mutex_);
    return unsigned(available_.size());
}

template class QBMediaPlayerObjectPool<QBMediaPlayerSampleBuffer>;
template class QBMediaPlayerObjectPool<QBMediaPlayerAudioChunk>;
