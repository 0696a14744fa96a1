#pragma once
// Memory blocks with a window and a 64-bit cursor: every byte the movie library reads from or
// writes to a file passes through a FileBuffer. All multi-byte accessors are big-endian and
// bounded: an access that does not fit in the window fails and leaves the cursor alone.

#include <cstdint>

// The big-endian 32-bit word at `p`, for bytes looked at without moving a cursor.
inline uint32_t LoadUInt32BE(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class QuickTime64IAllocator {
public:
    virtual ~QuickTime64IAllocator() = default;
    virtual void* Allocate(uint64_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual void* AllocateAligned(uint64_t size, uint64_t alignment) = 0;
    virtual void FreeAligned(void* block) = 0;
};

class GenericBuffer {
public:
    explicit GenericBuffer(QuickTime64IAllocator* allocator = nullptr) : allocator(allocator) {}
    ~GenericBuffer() { Release(); }
    GenericBuffer(const GenericBuffer&) = delete;
    GenericBuffer& operator=(const GenericBuffer&) = delete;

    // 0, or 1 when memory is exhausted (the buffer is then empty). A held block that is large
    // and aligned enough is kept.
    int Alloc(uint64_t size, uint64_t alignment, void* callerMemory);
    int Release();

    uint8_t* buffer = nullptr;
    uint64_t buffer_size = 0;
    uint64_t alignment = 0;
    bool callerOwned = false;
    QuickTime64IAllocator* allocator = nullptr;
};

class FileBuffer : public GenericBuffer {
public:
    using GenericBuffer::GenericBuffer;

    // Prepares the buffer to receive `size` bytes at `filePosition` of a file read in whole
    // blocks of `blockSize`; 1 when the region does not fit in memory or in 64 bits.
    int Alloc(uint64_t size, int64_t filePosition, uint64_t blockSize);
    // Wraps (or, with null memory, allocates) `size` bytes; head 0.
    int Alloc(uint64_t size, void* callerMemory);
    // whence 0 from the first data byte, 1 from the cursor, 2 from the end; 5 past the end,
    // 6 before the start, 7 unknown whence.
    int Seek(int64_t offset, int whence);

    bool ReadUInt8(uint8_t& v);
    bool ReadUInt16BE(uint16_t& v);
    bool ReadUInt32BE(uint32_t& v);
    bool ReadUInt64BE(uint64_t& v);
    bool ReadBytes(void* out, uint64_t n);
    bool WriteUInt8(uint8_t v);
    bool WriteUInt16BE(uint16_t v);
    bool WriteUInt32BE(uint32_t v);
    bool WriteUInt64BE(uint64_t v);
    bool WriteBytes(const void* in, uint64_t n);
    // Moves the cursor to `position` when it lies inside the data (the end included).
    bool SetCursor(int64_t position);

    int64_t Cursor() const { return cursor; }
    int64_t Remaining() const { return remaining; }
    int64_t Length() const { return length; }
    uint8_t* Data() const { return buffer ? buffer + head : nullptr; }
    // Sets the window to `n` bytes from the first data byte (bounded by the capacity).
    bool SetLength(uint64_t n);

    uint64_t head = 0;
    uint64_t fullSize = 0;
    int64_t cursor = 0;
    int64_t remaining = 0;
    int64_t length = 0;

private:
    bool Has(uint64_t n) const { return buffer && remaining >= 0 && static_cast<uint64_t>(remaining) >= n; }
    uint8_t* At() const { return buffer + head + cursor; }
    void Advance(uint64_t n) {
        cursor += static_cast<int64_t>(n);
        remaining -= static_cast<int64_t>(n);
    }
};

// One video sample or a run of audio frames between the movie reader and its callers.
class QuickTimeMediaSampleBuffer : public FileBuffer {
public:
    using FileBuffer::FileBuffer;
};
