/*
 * Two byte streams with the same operations, one over a memory block and one over a C file. In
 * MemoryStream, block_ptr and actual_size move together, so actual_size is the cursor's offset in
 * the block, which is either allocated and freed here or borrowed through Open. In FileStream,
 * size adds up the bytes read or written since opening, and the access mode decides whether Read
 * or Write works. Failed reads and writes return false; unsupported calls hit a fatal assert.
 */
#include "libs/movie/Stream.h"

#include "libs/movie/FatalAssert.h"

#include <cstdlib>
#include <cstring>

// ---- MemoryStream ----

MemoryStream::MemoryStream(unsigned long size, ACCESS newAccess)
{
    if (size == 0)
        return;
    block_address = static_cast<uint8_t*>(std::malloc(size));
    if (!block_address)
        return;
    block_ptr = block_address;
    block_size = size;
    owns_block = true;
    access = newAccess;
}

MemoryStream::~MemoryStream()
{
    MemoryStream::Close();
}

// The caller keeps ownership and must keep the block alive while the stream uses it.
bool MemoryStream::Open(void* block, unsigned long size, ACCESS newAccess)
{
    QB_FATAL_ASSERT(block_address == NULL);
    if (!block)
        return false;
    block_address = static_cast<uint8_t*>(block);
    block_ptr = block_address;
    block_size = size;
    actual_size = 0;
    owns_block = false;
    access = newAccess;
    return true;
}

bool MemoryStream::Read(void* buffer, unsigned long size, unsigned long* actual)
{
    if (!Peek(buffer, size, actual))
        return false;
    block_ptr += size;
    actual_size += size;
    return true;
}

bool MemoryStream::Peek(void* buffer, unsigned long size, unsigned long* actual)
{
    if (actual)
        *actual = 0;
    if (!buffer || !block_address || !Fits(size))
        return false;
    if (size)
        std::memcpy(buffer, block_ptr, size);
    if (actual)
        *actual = size;
    return true;
}

bool MemoryStream::Write(const void* data, unsigned long size)
{
    if (!data || !block_address || !Fits(size))
        return false;
    if (size)
        std::memcpy(block_ptr, data, size);
    block_ptr += size;
    actual_size += size;
    return true;
}

// Rewinds without clearing, so a block just written can be read back. block_size stays as it was
// and is not cut to the bytes written.
bool MemoryStream::Reset(ACCESS newAccess)
{
    block_ptr = block_address;
    actual_size = 0;
    access = newAccess;
    return true;
}

bool MemoryStream::PadBytes(unsigned long count)
{
    if (!block_address || !Fits(count))
        return false;
    if (count)
        std::memset(block_ptr, 0, count);
    block_ptr += count;
    actual_size += count;
    return true;
}

bool MemoryStream::Close()
{
    if (owns_block)
        std::free(block_address);
    // A borrowed block stays referenced, so a second Open on this stream is refused.
    if (owns_block || !block_address) {
        block_address = nullptr;
        block_ptr = nullptr;
        block_size = 0;
        actual_size = 0;
    }
    owns_block = false;
    access = ACCESS_NONE;
    return true;
}

bool MemoryStream::Seek(int64_t& position)
{
    // A position equal to block_size is allowed and puts the cursor at the end.
    if (position < 0 || static_cast<uint64_t>(position) > block_size)
        return false;
    block_ptr = block_address + position;
    actual_size = static_cast<unsigned long>(position);
    return true;
}

bool MemoryStream::EndOfStream(unsigned long count)
{
    if (access != ACCESS_READ && access != ACCESS_WRITE)
        return true;
    // True when fewer than count bytes remain: with 10 bytes and the cursor at 8, a count of 2
    // gives false and 3 gives true.
    return block_size - actual_size < count;
}

// ---- FileStream ----

FileStream::FileStream(const char* path, ACCESS newAccess)
{
    Open(path, newAccess);
}

// Takes over the open file: Close and the destructor will fclose it.
FileStream::FileStream(FILE* openFile, ACCESS newAccess) : file(openFile)
{
    if (file)
        access = newAccess;
}

FileStream::~FileStream()
{
    FileStream::Close();
}

bool FileStream::Open(const char* path, ACCESS newAccess)
{
    QB_FATAL_ASSERT(newAccess == ACCESS_READ || newAccess == ACCESS_WRITE);
    // The previous file is closed before the new path is tried, so a failed Open leaves the stream
    // with no file.
    Close();
    if (!path)
        return false;
    file = std::fopen(path, newAccess == ACCESS_READ ? "rb" : "wb");
    if (!file)
        return false;
    access = newAccess;
    return true;
}

bool FileStream::Read(void* buffer, unsigned long count, unsigned long* actual)
{
    if (actual)
        *actual = 0;
    // The count is passed as one item, so a short read is a failure and size does not grow. fread
    // returns 0 for a zero count, so that gives false too, unlike in MemoryStream.
    if (!file || !buffer || access != ACCESS_READ || std::fread(buffer, count, 1, file) != 1)
        return false;
    size += count;
    if (actual)
        *actual = count;
    return true;
}

bool FileStream::Peek(void*, unsigned long, unsigned long*)
{
    QB_FATAL_ASSERT_MSG(false, "FileStream::Peek is not supported");
}

bool FileStream::Reset(ACCESS)
{
    QB_FATAL_ASSERT_MSG(false, "FileStream::Reset is not supported");
}

bool FileStream::Write(const void* data, unsigned long count)
{
    if (!file || !data || access != ACCESS_WRITE || std::fwrite(data, count, 1, file) != 1)
        return false;
    size += count;
    return true;
}

bool FileStream::PadBytes(unsigned long count)
{
    if (!file || access != ACCESS_WRITE)
        return false;
    static const uint8_t zeros[4096] = {};
    unsigned long left = count;
    // 10000 bytes go out as 4096, 4096 and 1808. size grows by what was really written, even when
    // a chunk falls short.
    while (left) {
        unsigned long n = left < sizeof zeros ? left : sizeof zeros;
        unsigned long written = std::fwrite(zeros, 1, n, file);
        size += written;
        if (written != n)
            return false;
        left -= n;
    }
    return true;
}

bool FileStream::Close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    size = 0;
    access = ACCESS_NONE;
    return true;
}

bool FileStream::Seek(int64_t& position)
{
    return file && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FileStream::EndOfStream(unsigned long)
{
    // feof turns true only after a read has run into the end, so a file read exactly to its last
    // byte still gives false.
    return !file || std::feof(file);
}
