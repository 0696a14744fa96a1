#pragma once
// Thin POSIX file access under every reader and writer of the movie library. Status codes:
// 0 success, 1 fewer bytes transferred than asked, 3 not open in the needed mode / open or
// seek failed / not supported. Nothing throws.

#include <cstdint>

enum FIO_OpenWriteStyle : int { FIO_Append = 0, FIO_Truncate = 1, FIO_NoTruncate = 2 };
enum FIO_SetFPosMethod : int { FIO_Begin = 0, FIO_Current = 1, FIO_End = 2 };

class FileIO {
public:
    FileIO() = default;
    virtual ~FileIO();
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;

    virtual int openRead(const char* path);
    virtual int openWrite(const char* path, FIO_OpenWriteStyle style);
    virtual int openReadWrite(const char* path, FIO_OpenWriteStyle style);
    virtual int close();
    // Reads until `size` bytes arrived or the file ended; 0 only when all `size` bytes were read.
    virtual int read(void* buffer, uint64_t size, uint64_t* bytesRead);
    virtual int read(void* buffer, uint64_t size, uint64_t* bytesRead, int64_t offset);
    virtual int write(const void* buffer, uint64_t size);
    virtual int write(const void* buffer, uint64_t size, int64_t offset);
    virtual int64_t getFilePointerOffset();
    virtual int setFilePointerOffset(int64_t offset, int method);

    bool isOpen() const { return open_; }
    bool isReadable() const { return open_ && readable_; }
    bool isWritable() const { return open_ && writable_; }
    // Size of the open file in bytes, or -1.
    int64_t fileSize() const;

protected:
    bool open_ = false;
    bool readable_ = false;
    bool writable_ = false;
    int descriptor_ = 0;
};

class BlockFileIO : public FileIO {
public:
    int openRead(const char* path) override;
    int openWrite(const char* path, FIO_OpenWriteStyle style) override;
    int openReadWrite(const char* path, FIO_OpenWriteStyle style) override;
    // A short read that ends inside the last block asked for counts as success; the caller
    // learns from bytesRead how much of the block is real data.
    int read(void* buffer, uint64_t size, uint64_t* bytesRead) override;
    int read(void* buffer, uint64_t size, uint64_t* bytesRead, int64_t offset) override;

    // The device's logical block size, 512 when it cannot be asked (regular files).
    static int getFileSystemBlockSize(const char* path, uint32_t* blockSize);
    uint32_t blockSize() const { return blockSize_; }

private:
    int blockRule(int result, uint64_t size, int64_t count) const;
    uint32_t blockSize_ = 512;
};
