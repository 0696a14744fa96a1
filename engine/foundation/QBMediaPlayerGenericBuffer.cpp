#include "QBMediaPlayerGenericBuffer.h"

#include "QBMediaPlayerStatus.h"
#include "platform/Allocator.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace QBMediaPlayerStatus;

QBMediaPlayerGenericBuffer::~QBMediaPlayerGenericBuffer()
{
    if (block_ && !callerOwned_) std::free(block_);
}

unsigned QBMediaPlayerGenericBuffer::SetAllocator(QBMediaPlayerAllocator* allocator)
{
    return allocator ? AlreadyInitialised : Success;
}

unsigned QBMediaPlayerGenericBuffer::Alloc(long long size, long long alignment, void* memory)
{
    if (size < 0) return BadArgument;
    if (size == 0) return Success;
    if (block_) {
        if (!memory && !callerOwned_ && size_ >= size && alignment_ >= alignment) return Success;
        Release();
        callerOwned_ = false;
    }
    if (memory) {
        block_ = memory;
        callerOwned_ = true;
    } else if (alignment <= 1) {
        block_ = std::malloc(static_cast<std::size_t>(size));
    } else {
        // posix_memalign wants a power of two that is a multiple of the pointer size; smaller
        // powers of two are raised (they are then satisfied too), anything else fails.
        std::size_t a = static_cast<std::size_t>(alignment);
        const bool powerOfTwo = (a & (a - 1)) == 0;
        if (powerOfTwo && a < sizeof(void*)) a = sizeof(void*);
        void* p = nullptr;
        // A frame-sized block goes on huge pages; their alignment meets any smaller one asked.
        if (powerOfTwo && static_cast<std::size_t>(size) >= qb::platform::kLargeBlockBytes &&
            a <= qb::platform::kHugePageBytes)
            block_ = qb::platform::allocateLargeBlock(static_cast<std::size_t>(size));
        else if (powerOfTwo && ::posix_memalign(&p, a, static_cast<std::size_t>(size)) == 0)
            block_ = p;
    }
    if (!block_) {
        size_ = alignment_ = 0;
        callerOwned_ = false;
        return OutOfMemory;
    }
    size_ = size;
    alignment_ = alignment;
    return Success;
}

unsigned QBMediaPlayerGenericBuffer::Release()
{
    if (block_ && !callerOwned_) std::free(block_);
    block_ = nullptr;
    size_ = alignment_ = 0;
    callerOwned_ = false;
    return Success;
}

unsigned QBMediaPlayerGenericBuffer::GetByteCount(long long* count)
{
    if (count) *count = size_;
    return Success;
}

unsigned QBMediaPlayerGenericBuffer::Nullify()
{
    block_ = nullptr;
    size_ = alignment_ = 0;
    callerOwned_ = false;
    return Success;
}

unsigned QBMediaPlayerFileBuffer::Release() { return QBMediaPlayerGenericBuffer::Release(); }

unsigned QBMediaPlayerFileBuffer::GetByteCount(long long* count)
{
    if (count) *count = byteCount_;
    return Success;
}

unsigned QBMediaPlayerFileBuffer::Alloc(long long size, void* memory)
{
    const unsigned status = memory ? QBMediaPlayerGenericBuffer::Alloc(size, 0, memory)
                                   : QBMediaPlayerGenericBuffer::Alloc(size, 512, nullptr);
    if (status != Success) return status;
    dataOffset_ = 0;
    blockLength_ = size;
    readPosition_ = 0;
    requestedLength_ = size;
    byteCount_ = size;
    return Success;
}

unsigned QBMediaPlayerFileBuffer::Alloc(long long size, long long filePosition, long long fileBlockSize)
{
    if (size < 0 || filePosition < 0 || fileBlockSize <= 0) return BadArgument;
    const long long offset = filePosition % fileBlockSize;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    if (size > kMax - offset - fileBlockSize) return BadArgument;
    const long long rounded = (size + offset + fileBlockSize - 1) / fileBlockSize * fileBlockSize;
    // Samples of one clip differ a little in size: a kept block that must grow grows by an eighth
    // more, so that it is not replaced (and its fresh pages faulted in) for every new largest one.
    long long block = rounded;
    if (block_ && !callerOwned_ && size_ < rounded && rounded <= kMax - rounded / 8) block = rounded + rounded / 8;
    const unsigned status = QBMediaPlayerGenericBuffer::Alloc(block, 512, nullptr);
    if (status != Success) return status;
    dataOffset_ = offset;
    blockLength_ = rounded;
    readPosition_ = 0;
    requestedLength_ = size;
    byteCount_ = size;
    return Success;
}
