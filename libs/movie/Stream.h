#pragma once
// Byte streams under the bit stream: a block of memory or a C FILE. Operations report failure
// by returning false; a refused memory-stream operation leaves the position unchanged.

#include <cstdint>
#include <cstdio>

class Stream {
public:
    enum ACCESS { ACCESS_NONE = 0, ACCESS_READ = 1, ACCESS_WRITE = 2 };

    virtual ~Stream() { access = ACCESS_NONE; }

    // `actual`, when given, receives the bytes transferred.
    virtual bool Read(void* buffer, unsigned long size, unsigned long* actual) = 0;
    virtual bool Peek(void* buffer, unsigned long size, unsigned long* actual) = 0;
    virtual bool Write(const void* data, unsigned long size) = 0;
    virtual bool Reset(ACCESS newAccess) = 0;
    virtual bool PadBytes(unsigned long count) = 0;
    virtual unsigned long ActualSize() = 0;
    virtual bool Close() = 0;
    virtual bool Seek(int64_t& position) = 0;
    // True when fewer than `count` bytes are left to read or write.
    virtual bool EndOfStream(unsigned long count) = 0;

    ACCESS GetAccess() const { return access; }

protected:
    ACCESS access = ACCESS_NONE;
};

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    // A block of `size` bytes owned by the stream; without one (size 0, no memory) the access
    // stays ACCESS_NONE.
    MemoryStream(unsigned long size, ACCESS newAccess);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Borrows the caller's block; the stream must hold no block yet.
    bool Open(void* block, unsigned long size, ACCESS newAccess);

    // Neither Read nor Write looks at the access: the frame-packing payload is written through
    // a stream opened with ACCESS_READ.
    bool Read(void* buffer, unsigned long size, unsigned long* actual) override;
    bool Peek(void* buffer, unsigned long size, unsigned long* actual) override;
    bool Write(const void* data, unsigned long size) override;
    bool Reset(ACCESS newAccess) override;
    bool PadBytes(unsigned long count) override;
    unsigned long ActualSize() override { return actual_size; }
    bool Close() override;
    bool Seek(int64_t& position) override;
    bool EndOfStream(unsigned long count) override;

private:
    bool Fits(unsigned long size) const { return size <= block_size - actual_size; }

    uint8_t* block_address = nullptr;
    uint8_t* block_ptr = nullptr;
    unsigned long block_size = 0;
    unsigned long actual_size = 0;
    bool owns_block = false;
};

class FileStream : public Stream {
public:
    FileStream() = default;
    FileStream(const char* path, ACCESS newAccess);
    // Takes over an open file (closed with the stream); a null file leaves the access at 0.
    FileStream(FILE* openFile, ACCESS newAccess);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens the path for reading ("rb") or writing ("wb"); true when the file opened.
    bool Open(const char* path, ACCESS newAccess);

    bool Read(void* buffer, unsigned long size, unsigned long* actual) override;
    bool Peek(void* buffer, unsigned long size, unsigned long* actual) override;
    bool Write(const void* data, unsigned long size) override;
    bool Reset(ACCESS newAccess) override;
    bool PadBytes(unsigned long count) override;
    unsigned long ActualSize() override { return size; }
    bool Close() override;
    bool Seek(int64_t& position) override;
    bool EndOfStream(unsigned long count) override;

private:
    FILE* file = nullptr;
    unsigned long size = 0;
};
