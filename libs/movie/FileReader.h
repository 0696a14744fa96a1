#pragma once
// Readers fill a FileBuffer with a block-aligned region of a file and leave its window on
// exactly the requested bytes. Codes: 0 success, 1 open failed, 2 not open (or an async
// request that could not be set up), 4 I/O failure, 6 allocation failed, 8 Wait without a
// request, 9 a second request on one buffer, 10 the file ended before the requested bytes.

#include <condition_variable>
#include <map>
#include <mutex>

#include "libs/movie/FileIO.h"
#include "libs/movie/QuickTimeFileBuffer.h"
#include "libs/movie/ThreadPoolLibThreadPool.h"

class FileReader {
public:
    virtual ~FileReader() = default;
    virtual int Open(const char* path) = 0;
    virtual int Read(FileBuffer& buffer, long long position, unsigned long size) = 0;
    virtual int Wait(FileBuffer& buffer) = 0;
    virtual int Close() = 0;
};

class SyncFileReader : public FileReader {
public:
    explicit SyncFileReader(const char* path = nullptr);
    ~SyncFileReader() override;
    int Open(const char* path) override;
    int Read(FileBuffer& buffer, long long position, unsigned long size) override;
    int Wait(FileBuffer& buffer) override;
    int Close() override;
    int64_t FileSize() const { return file_.fileSize(); }
    uint32_t BlockSize() const { return blockSize_; }
    // Read's blocks, into memory the caller keeps (a pooled sample, say) rather than through a
    // FileBuffer and a copy: `destination` holds `capacity` bytes from the block boundary at or
    // before `position`, and the wanted bytes start `position % BlockSize()` into it. Read's
    // codes; 6 when `capacity` is short of the blocks.
    int ReadBlocksInto(void* destination, uint64_t capacity, long long position, unsigned long size);

private:
    BlockFileIO file_;
    uint32_t blockSize_ = 512;
};

class AsyncFileReader : public FileReader, private ThreadPoolLibThreadPool {
public:
    class AsyncFileReaderMessage : public ThreadPoolLibProcessMessage {
    public:
        int prepare(BlockFileIO* file, void* destination, unsigned long size, long long offset,
                    unsigned long wanted);
        int ProcessMessage(void* context) override;
        int wait();

    private:
        BlockFileIO* file_ = nullptr;
        void* destination_ = nullptr;
        unsigned long size_ = 0;
        unsigned long wanted_ = 0;
        long long offset_ = 0;
        std::mutex request_;
        std::mutex completionLock_;
        std::condition_variable completion_;
        int completed_ = 0;
        bool started_ = false, failed_ = false, prepared_ = false;
        int result_ = 0;
    };

    explicit AsyncFileReader(const char* path = nullptr);
    ~AsyncFileReader() override;
    int Open(const char* path) override;
    int Read(FileBuffer& buffer, long long position, unsigned long size) override;
    int Wait(FileBuffer& buffer) override;
    int Close() override;
    int64_t FileSize() const { return file_.fileSize(); }

    static void* ThreadPoolWorkerProc(void* reader);
    int ProcessAsyncReadRequests();

private:
    BlockFileIO file_;
    std::map<FileBuffer*, AsyncFileReaderMessage*> requests_;
    uint32_t blockSize_ = 512;
    std::mutex mapLock_;
};
