/*
 * Wraps a Linux file descriptor in calls that return 0 for success, 1 for a failed or incomplete
 * transfer and 3 for a refused argument, wrong mode or failed open or seek. Each read and write
 * checks the mode, then lets TransferAll repeat the system call until the size is met, and
 * ReadResult or WriteResult turns the outcome into a code. BlockFileIO adds a block size, looked
 * up before opening, and uses it to accept reads that stop within the last block.
 */
#include "libs/movie/FileIO.h"

#include "libs/common/FileUtil.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux moves at most this much in one read or write call.
constexpr uint64_t kMaxTransfer = 0x7ffff000;

// The byte count stays valid beside either flag, so a transfer that stops midway still reports
// what it moved. Neither flag set means that the full size was moved.
struct Transfer {
    uint64_t done = 0;
    bool failed = false;  // a call failed; `error` holds its errno
    bool ended = false;   // a call moved nothing
    int error = 0;
};

// Moves `size` bytes through `call(done, chunk)` in calls of at most kMaxTransfer bytes,
// retrying interrupted calls, until all are moved or a call fails or moves nothing.
template <class Call>
Transfer TransferAll(uint64_t size, Call call) {
    Transfer t;
    while (t.done < size) {
        const uint64_t chunk = size - t.done < kMaxTransfer ? size - t.done : kMaxTransfer;
        const ssize_t n = call(t.done, chunk);
        // Nothing was moved, so `done` is unchanged and the same range is requested again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            t.failed = true;
            t.error = errno;
            break;
        }
        // For a read this is the end of the file. Without the break the loop would repeat the same
        // request forever.
        if (n == 0) {
            t.ended = true;
            break;
        }
        t.done += static_cast<uint64_t>(n);
    }
    return t;
}

int ReadResult(const Transfer& t, uint64_t size, uint64_t* bytesRead) {
    // All ones marks a failure before the first byte. Asking for 4096 bytes with 1000 left in the
    // file gives 1000 here and the result 1.
    if (bytesRead) *bytesRead = t.failed && t.done == 0 ? static_cast<uint64_t>(-1) : t.done;
    return !t.failed && t.done == size ? 0 : 1;
}

int WriteResult(const Transfer& t) {
    if (!t.failed && !t.ended) return 0;
    // A call that moved nothing has set no errno, so 0 is printed for it.
    std::fprintf(stderr, "Error writing file %d\n", t.failed ? t.error : 0);
    // Callers tell a full disk from other failures by errno, which the print may have changed.
    if (t.failed) errno = t.error;
    return 1;
}

}  // namespace

FileIO::~FileIO() { FileIO::close(); }

int FileIO::openRead(const char* path) {
    // The old file is closed before the new path is examined, so a failed open leaves the object
    // closed, not on its previous file.
    if (open_) close();
    if (!path) return 3;
    // A movie is a regular file: a FIFO or a device named like one must not hang or feed us.
    std::error_code ec;
    int fd = qb::openRegularFile(path, ec);
    if (fd < 0) return 3;
    descriptor_ = fd;
    open_ = readable_ = true;
    return 0;
}

int FileIO::openWrite(const char* path, FIO_OpenWriteStyle style) {
    if (open_) close();
    if (!path) return 3;
    // With neither append nor truncate, an existing file keeps its contents and writing starts at
    // its first byte.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (style == FIO_Append) flags |= O_APPEND;
    else if (style == FIO_Truncate) flags |= O_TRUNC;
    // Movies are data, never programs: no execute bits whatever the umask.
    int fd = ::open(path, flags, 0666);
    if (fd < 0) return 3;
    descriptor_ = fd;
    open_ = writable_ = true;
    return 0;
}

int FileIO::openReadWrite(const char*, FIO_OpenWriteStyle) { return 3; }

int FileIO::close() {
    // Clearing open_ below makes a repeated close harmless, including the one from the destructor.
    if (open_ && descriptor_ > 0) ::close(descriptor_);
    descriptor_ = 0;
    open_ = readable_ = writable_ = false;
    return 0;
}

int FileIO::read(void* buffer, uint64_t size, uint64_t* bytesRead) {
    // This early return leaves *bytesRead untouched.
    if (!isReadable()) return 3;
    const Transfer t = TransferAll(size, [&](uint64_t done, uint64_t chunk) {
        return ::read(descriptor_, static_cast<char*>(buffer) + done, chunk);
    });
    return ReadResult(t, size, bytesRead);
}

int FileIO::read(void* buffer, uint64_t size, uint64_t* bytesRead, int64_t offset) {
    if (!isReadable()) return 3;
    if (offset < 0) return 3;
    const Transfer t = TransferAll(size, [&](uint64_t done, uint64_t chunk) {
        // pread neither uses nor moves the file position, so these reads can be mixed with
        // sequential ones. The offset advances with `done` so that a continued transfer picks up
        // where the last call stopped.
        return ::pread(descriptor_, static_cast<char*>(buffer) + done, chunk, offset + static_cast<int64_t>(done));
    });
    return ReadResult(t, size, bytesRead);
}

int FileIO::write(const void* buffer, uint64_t size) {
    if (!isWritable()) return 3;
    return WriteResult(TransferAll(size, [&](uint64_t done, uint64_t chunk) {
        return ::write(descriptor_, static_cast<const char*>(buffer) + done, chunk);
    }));
}

int FileIO::write(const void* buffer, uint64_t size, int64_t offset) {
    if (!isWritable()) return 3;
    if (offset < 0) return 3;
    const int r = WriteResult(TransferAll(size, [&](uint64_t done, uint64_t chunk) {
        return ::pwrite(descriptor_, static_cast<const char*>(buffer) + done, chunk,
                        offset + static_cast<int64_t>(done));
    }));
    // After a failed write the file position is still where it was, since pwrite does not move it.
    if (r != 0) return r;
    // The positioned form leaves the file position after the bytes written, as a seek and
    // write would.
    if (::lseek(descriptor_, offset + static_cast<int64_t>(size), SEEK_SET) < 0) return 3;
    return 0;
}

int64_t FileIO::getFilePointerOffset() {
    if (!open_) return -1;
    return ::lseek(descriptor_, 0, SEEK_CUR);
}

int FileIO::setFilePointerOffset(int64_t offset, int method) {
    if (method < 0 || method > 2 || !open_) return 3;
    // Indexed by `method`: 0 counts from the start, 1 from the current position and 2 from the
    // end.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return ::lseek(descriptor_, offset, kWhence[method]) < 0 ? 3 : 0;
}

int64_t FileIO::fileSize() const {
    if (!open_) return -1;
    // Asks the descriptor instead of seeking to the end, so the file position is not disturbed.
    struct stat st {};
    if (::fstat(descriptor_, &st) != 0) return -1;
    return st.st_size;
}

int BlockFileIO::getFileSystemBlockSize(const char* path, uint32_t* blockSize) {
    if (!path) return 3;
    if (!blockSize) return 0;
    // Remains the answer when the path cannot be opened, as with a file openWrite is about to
    // create, and for regular files, because BLKSSZGET is a request for block devices.
    uint32_t size = 512;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        int sector = 0;
        if (::ioctl(fd, BLKSSZGET, &sector) == 0 && sector > 0) size = static_cast<uint32_t>(sector);
        ::close(fd);
    }
    *blockSize = size;
    return 0;
}

int BlockFileIO::openRead(const char* path) {
    int r = getFileSystemBlockSize(path, &blockSize_);
    if (r != 0) return r;
    return FileIO::openRead(path);
}

int BlockFileIO::openWrite(const char* path, FIO_OpenWriteStyle style) {
    int r = getFileSystemBlockSize(path, &blockSize_);
    if (r != 0) return r;
    return FileIO::openWrite(path, style);
}

int BlockFileIO::openReadWrite(const char* path, FIO_OpenWriteStyle) {
    // The open is refused, yet blockSize_ is still updated for a non-null path.
    getFileSystemBlockSize(path, &blockSize_);
    return 3;
}

int BlockFileIO::blockRule(int result, uint64_t size, int64_t count) const {
    if (result != 1) return result;
    // Reads sized in whole blocks normally overrun the end of the file, so a shortfall of less
    // than one block counts as success. With 512-byte blocks and 1024 requested, 700 bytes pass
    // (1024 < 1212) but 512 do not (1024 < 1024 is false). Callers need bytesRead to learn the
    // real count.
    if (count > 0 && size < static_cast<uint64_t>(count) + blockSize_) return 0;
    return 1;
}

int BlockFileIO::read(void* buffer, uint64_t size, uint64_t* bytesRead) {
    // Starts at zero because FileIO::read does not set it when it refuses the call; the caller
    // then sees 0 bytes.
    uint64_t count = 0;
    int r = FileIO::read(buffer, size, &count);
    if (bytesRead) *bytesRead = count;
    return blockRule(r, size, static_cast<int64_t>(count));
}

int BlockFileIO::read(void* buffer, uint64_t size, uint64_t* bytesRead, int64_t offset) {
    uint64_t count = 0;
    int r = FileIO::read(buffer, size, &count, offset);
    if (bytesRead) *bytesRead = count;
    // The all-ones count of a read that failed at once becomes -1 here, which blockRule's count >
    // 0 test keeps as an error.
    return blockRule(r, size, static_cast<int64_t>(count));
}
