#pragma once
// Pools that lend reusable containers so the render roads do not allocate per frame: compressed
// sample buffers for the readers, importers and encoders, audio chunks for the audio renderer.
// A pool owns every object it tracks, lent or available; returned objects are kept (oldest
// first out) while the pool tracks fewer than its target, and deleted otherwise. Every
// operation takes the pool's mutex.

#include <deque>
#include <mutex>
#include <set>

class QBMediaPlayerSampleBuffer;
class QBMediaPlayerAudioChunk;

template <class T>
class QBMediaPlayerObjectPool {
public:
    QBMediaPlayerObjectPool() = default;
    QBMediaPlayerObjectPool(const QBMediaPlayerObjectPool&) = delete;
    QBMediaPlayerObjectPool& operator=(const QBMediaPlayerObjectPool&) = delete;
    ~QBMediaPlayerObjectPool();

    bool IsValid() const { return true; }
    unsigned SetTarget(unsigned quantity);
    unsigned GetTarget(unsigned* quantity);
    // 2 for a null pointer or one that already points at an object; 6 without memory.
    unsigned Acquire(T** object);
    // 2 for null and for an object this pool has not lent (it is neither kept nor deleted).
    unsigned Release(T* object);
    unsigned NumTracked();
    unsigned NumAvailable();

private:
    std::deque<T*> available_;
    std::set<T*> lent_;
    std::mutex mutex_;
    unsigned target_ = 10;
};

// Lends QBMediaPlayerSampleBufferAsyncPipeline records.
class QBMediaPlayerSampleBufferManager {
public:
    unsigned SetTargetSampleBufferQuantity(unsigned quantity) { return pool_.SetTarget(quantity); }
    unsigned GetTargetSampleBufferQuantity(unsigned* quantity) { return pool_.GetTarget(quantity); }
    unsigned AcquireAvailableSampleBuffer(QBMediaPlayerSampleBuffer** buffer) { return pool_.Acquire(buffer); }
    // A kept buffer is cleared for its next user (pixel aspect, user data).
    unsigned ReleaseSampleBuffer(QBMediaPlayerSampleBuffer* buffer) { return pool_.Release(buffer); }
    unsigned NumTrackedSampleBuffers() { return pool_.NumTracked(); }
    unsigned NumAvailableSampleBuffers() { return pool_.NumAvailable(); }
    bool IsValid() const { return pool_.IsValid(); }

private:
    QBMediaPlayerObjectPool<QBMediaPlayerSampleBuffer> pool_;
};

class QBMediaPlayerAudioChunkManager {
public:
    unsigned SetTargetAudioChunkQuantity(unsigned quantity) { return pool_.SetTarget(quantity); }
    unsigned GetTargetAudioChunkQuantity(unsigned* quantity) { return pool_.GetTarget(quantity); }
    unsigned AcquireAvailableAudioChunk(QBMediaPlayerAudioChunk** chunk) { return pool_.Acquire(chunk); }
    // Kept as they are: the next user allocates them again.
    unsigned ReleaseAudioChunk(QBMediaPlayerAudioChunk* chunk) { return pool_.Release(chunk); }
    unsigned NumTrackedAudioChunks() { return pool_.NumTracked(); }
    unsigned NumAvailableAudioChunks() { return pool_.NumAvailable(); }
    bool IsValid() const { return pool_.IsValid(); }

private:
    QBMediaPlayerObjectPool<QBMediaPlayerAudioChunk> pool_;
};
