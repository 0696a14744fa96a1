#pragma once
// Writers put a FileBuffer's window into a file. Codes: 0 success, 1 create failed, 2 not
// open, 4 I/O failure or a buffer shorter than the size to write, 6 allocation failed.

#include "libs/movie/FileIO.h"
#include "libs/movie/QuickTimeFileBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual int Create(const char* path) = 0;
    virtual int Write(FileBuffer& buffer, unsigned long size) = 0;
    virtual int Wait(FileBuffer& buffer) = 0;
    virtual int Close() = 0;
    virtual long long GetFilePos() = 0;
};

// Gathers sequential writes into large blocks, so a run of small writes costs few system
// calls. A sample of whole blocks goes straight to the file. Pending bytes are written before
// a positioned write, by Wait (a writer that reports each sample's outcome waits on it) and
// by Close; a failed write fails every later one, and Close reports it.
class SyncFileWriter : public FileWriter {
public:
    static constexpr size_t kBlockSize = size_t(4) << 20;

    explicit SyncFileWriter(const char* path = nullptr);
    ~SyncFileWriter() override;
    int Create(const char* path) override;
    int Write(FileBuffer& buffer, unsigned long size) override;
    int Write(FileBuffer& buffer, long long position, unsigned long size);
    int Wait(FileBuffer& buffer) override;
    int Close() override;
    // Where the next sequential write lands, pending bytes included.
    long long GetFilePos() override;

private:
    int Flush();
    FileIO file_;
    struct FreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlock> block_;
    size_t pending_ = 0;
    int64_t blockStart_ = 0;  // file offset of the block's first byte
    bool failed_ = false;
};

// Writes whole blocks and stages the tail of each write until the block fills or Close.
class SyncBlockIOFileWriter : public FileWriter {
public:
    explicit SyncBlockIOFileWriter(const char* path = nullptr, QuickTime64IAllocator* allocator = nullptr);
    ~SyncBlockIOFileWriter() override;
    int Create(const char* path) override;
    int Write(FileBuffer& buffer, unsigned long size) override;
    // Pending bytes are written out first, so they land where they belong.
    int Write(FileBuffer& buffer, long long position, unsigned long size);
    int Wait(FileBuffer& buffer) override;
    int Close() override;
    long long GetFilePos() override;

private:
    int Flush();
    FileBuffer staging_;
    BlockFileIO file_;
    uint32_t blockSize_ = 512;
};
