/*
 * Manages a block of memory, owned or lent by the caller, and a bounded window on it through which
 * big-endian values are read and written. An Alloc sets the capacity and the window, and the
 * accessors then move the cursor through it. The window starts head bytes into the block, and
 * cursor plus remaining equals length after each successful move. The accessors test the window
 * and not the capacity, so writing never enlarges it.
 */
#include "libs/movie/QuickTimeFileBuffer.h"

#include <cstdlib>
#include <cstring>

int GenericBuffer::Alloc(uint64_t size, uint64_t align, void* callerMemory) {
    if (size == 0) {
        // Nothing to hold: a used block stays as it is (a zero-size sample reuses the buffer).
        return 0;
    }
    // The kept block retains its old bytes and its larger buffer_size. Lent memory is never reused
    // for a later request, as its owner may want it back.
    if (buffer && !callerOwned && buffer_size >= size && alignment >= align && !callerMemory) return 0;
    // The old block goes before the new one is requested, so its contents are lost even when the
    // allocation fails.
    Release();
    if (callerMemory) {
        buffer = static_cast<uint8_t*>(callerMemory);
        buffer_size = size;
        alignment = align;
        callerOwned = true;
        return 0;
    }
    void* block = nullptr;
    if (size > static_cast<uint64_t>(SIZE_MAX / 2)) {
        block = nullptr;
    } else if (allocator) {
        // Release picks the matching free function from the stored alignment: nonzero means
        // AllocateAligned was used. Changing alignment or allocator while a block is held would
        // break that pairing.
        block = align ? allocator->AllocateAligned(size, align) : allocator->Allocate(size);
    } else if (align <= 1) {
        block = std::malloc(size);
    } else {
        uint64_t a = align < 4 ? 4 : align;
        // posix_memalign takes only multiples of the pointer size: with 8-byte pointers a request
        // for 4 becomes 8. The field alignment still records the value requested.
        if (a < sizeof(void*)) a = sizeof(void*);
        if (posix_memalign(&block, a, size) != 0) block = nullptr;
    }
    if (!block) {
        buffer_size = 0;
        alignment = 0;
        callerOwned = false;
        return 1;
    }
    buffer = static_cast<uint8_t*>(block);
    buffer_size = size;
    alignment = align;
    return 0;
}

// Lent memory is only forgotten, not freed. A second call finds a null buffer and frees nothing.
int GenericBuffer::Release() {
    if (buffer && !callerOwned) {
        if (allocator) {
            if (alignment) allocator->FreeAligned(buffer);
            else allocator->Free(buffer);
        } else {
            std::free(buffer);
        }
    }
    buffer = nullptr;
    buffer_size = 0;
    alignment = 0;
    callerOwned = false;
    return 0;
}

int FileBuffer::Alloc(uint64_t size, int64_t filePosition, uint64_t blockSize) {
    if (blockSize == 0 || filePosition < 0) return 1;
    // The read has to start on a block boundary, so the h bytes before filePosition come along and
    // Data() skips them. Position 1000, size 100 and blocks of 512 give h 488 and full 1024.
    uint64_t h = static_cast<uint64_t>(filePosition) % blockSize;
    // Refuse regions whose rounding would wrap 64 bits.
    if (size > UINT64_MAX - h - blockSize) return 1;
    uint64_t full = ((blockSize + h + size - 1) / blockSize) * blockSize;
    if (size > static_cast<uint64_t>(INT64_MAX)) return 1;
    int r = GenericBuffer::Alloc(full, 512, nullptr);
    if (r != 0) {
        head = fullSize = 0;
        cursor = remaining = length = 0;
        return r;
    }
    if (full > buffer_size) {  // a zero-byte request on an empty buffer
        head = fullSize = 0;
        cursor = remaining = length = 0;
        return size == 0 ? 0 : 1;
    }
    head = h;
    fullSize = full;
    cursor = 0;
    remaining = length = static_cast<int64_t>(size);
    return 0;
}

int FileBuffer::Alloc(uint64_t size, void* callerMemory) {
    if (size > static_cast<uint64_t>(INT64_MAX)) return 1;
    int r = GenericBuffer::Alloc(size, callerMemory ? 0 : 512, callerMemory);
    if (r != 0) {
        head = fullSize = 0;
        cursor = remaining = length = 0;
        return r;
    }
    head = 0;
    if (size > buffer_size) size = 0;
    fullSize = size;
    cursor = 0;
    remaining = length = static_cast<int64_t>(size);
    return 0;
}

// Shrinking pulls the cursor back to the new end: length 100 and cursor 80 cut to 50 leave cursor
// 50 and remaining 0. The capacity counts from head, not from the start of the block.
bool FileBuffer::SetLength(uint64_t n) {
    if (head + n > buffer_size && n != 0) return false;
    length = static_cast<int64_t>(n);
    if (cursor > length) cursor = length;
    remaining = length - cursor;
    return true;
}

// A refused seek leaves the cursor where it was. Only whence 0 can reach the end itself: with
// length 100 and cursor 40, Seek(100, 0) succeeds but Seek(60, 1) answers 5.
int FileBuffer::Seek(int64_t offset, int whence) {
    int64_t next = 0;
    switch (whence) {
    case 0:
        if (offset < 0) return 6;
        if (offset > length) return 5;
        next = offset;
        break;
    case 1:
        if (offset >= 0) {
            if (offset >= remaining) return 5;
        } else if (cursor + offset < 0) {
            return 6;
        }
        next = cursor + offset;
        break;
    case 2:
        if (offset >= 0) return 5;
        if (-offset > length) return 6;
        next = length + offset;
        break;
    default:
        return 7;
    }
    cursor = next;
    remaining = length - cursor;
    return 0;
}

bool FileBuffer::SetCursor(int64_t position) {
    if (position < 0 || position > length) return false;
    cursor = position;
    remaining = length - cursor;
    return true;
}

bool FileBuffer::ReadUInt8(uint8_t& v) {
    if (!Has(1)) return false;
    v = *At();
    Advance(1);
    return true;
}

bool FileBuffer::ReadUInt16BE(uint16_t& v) {
    if (!Has(2)) return false;
    const uint8_t* p = At();
    v = static_cast<uint16_t>((p[0] << 8) | p[1]);
    Advance(2);
    return true;
}

bool FileBuffer::ReadUInt32BE(uint32_t& v) {
    if (!Has(4)) return false;
    v = LoadUInt32BE(At());
    Advance(4);
    return true;
}

bool FileBuffer::ReadUInt64BE(uint64_t& v) {
    // Testing all 8 bytes first means neither half can fail and leave the cursor in the middle of
    // the value.
    if (!Has(8)) return false;
    uint32_t hi = 0, lo = 0;
    ReadUInt32BE(hi);
    ReadUInt32BE(lo);
    v = (uint64_t{hi} << 32) | lo;
    return true;
}

bool FileBuffer::ReadBytes(void* out, uint64_t n) {
    if (!Has(n)) return false;
    // A zero-byte read skips memcpy but still fails without a buffer, because Has requires one.
    if (n) std::memcpy(out, At(), n);
    Advance(n);
    return true;
}

bool FileBuffer::WriteUInt8(uint8_t v) { return WriteBytes(&v, 1); }

bool FileBuffer::WriteUInt16BE(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return WriteBytes(b, 2);
}

bool FileBuffer::WriteUInt32BE(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    return WriteBytes(b, 4);
}

bool FileBuffer::WriteUInt64BE(uint64_t v) {
    // As in ReadUInt64BE, the test covers both halves, so a value is never half written.
    if (!Has(8)) return false;
    WriteUInt32BE(static_cast<uint32_t>(v >> 32));
    WriteUInt32BE(static_cast<uint32_t>(v));
    return true;
}

bool FileBuffer::WriteBytes(const void* in, uint64_t n) {
    if (!Has(n)) return false;
    if (n) std::memcpy(At(), in, n);
    Advance(n);
    return true;
}
