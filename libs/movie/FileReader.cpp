/*
 * Reads a byte range by widening it to whole blocks, then leaves the FileBuffer's window on the
 * bytes asked for. The synchronous reader does all of this inside Read. The asynchronous one
 * allocates in Read, records a message in requests_ and queues it; the worker loop does the
 * transfer and Wait collects the result. Until Wait returns, the buffer must stay alive and
 * unused.
 */
#include "libs/movie/FileReader.h"

#include <new>

namespace {

// Both readers refuse a region that lies past the end of the file before they allocate for it.
bool RegionInFile(int64_t fileSize, long long position, unsigned long size) {
    if (position < 0 || fileSize < 0) return false;
    // Subtracting after the first test avoids position + size, which could wrap. In a 100-byte
    // file, position 90 passes with size 10 and fails with 11.
    return static_cast<uint64_t>(position) <= static_cast<uint64_t>(fileSize) &&
           size <= static_cast<uint64_t>(fileSize) - static_cast<uint64_t>(position);
}

}  // namespace

SyncFileReader::SyncFileReader(const char* path) {
    if (path) Open(path);
}

SyncFileReader::~SyncFileReader() { Close(); }

int SyncFileReader::Open(const char* path) {
    if (file_.openRead(path) != 0) return 1;
    BlockFileIO::getFileSystemBlockSize(path, &blockSize_);
    return 0;
}

int SyncFileReader::Read(FileBuffer& buffer, long long position, unsigned long size) {
    if (!file_.isReadable()) return 2;
    if (!RegionInFile(file_.fileSize(), position, size)) return 10;
    if (buffer.FileBuffer::Alloc(size, position, blockSize_) != 0) return 6;
    if (size == 0) return 0;
    uint64_t count = 0;
    int r = file_.read(buffer.buffer, buffer.fullSize, &count, position - static_cast<long long>(buffer.head));
    if (r == 1) return 10;
    if (r != 0) return 4;
    // The block rule accepts a last block that the file ends inside; the bytes asked for must
    // all be real data all the same.
    if (count == static_cast<uint64_t>(-1) || count < buffer.head + size) return 10;
    buffer.cursor = 0;
    buffer.remaining = buffer.length = static_cast<int64_t>(size);
    return 0;
}

int SyncFileReader::ReadBlocksInto(void* destination, uint64_t capacity, long long position, unsigned long size) {
    if (!file_.isReadable()) return 2;
    if (!RegionInFile(file_.fileSize(), position, size)) return 10;
    if (size == 0) return 0;
    const uint64_t head = static_cast<uint64_t>(position) % blockSize_;
    // Keeps the rounding sum on the next line from wrapping.
    if (size > UINT64_MAX - head - blockSize_) return 6;
    // Rounds up to whole blocks. With 512-byte blocks, position 1000 and size 100 give head 488
    // and full 1024, so the read starts at file offset 512.
    const uint64_t full = (head + size + blockSize_ - 1) / blockSize_ * blockSize_;
    if (!destination || capacity < full) return 6;
    uint64_t count = 0;
    int r = file_.read(destination, full, &count, position - static_cast<long long>(head));
    if (r == 1) return 10;
    if (r != 0) return 4;
    if (count == static_cast<uint64_t>(-1) || count < head + size) return 10;
    return 0;
}

int SyncFileReader::Wait(FileBuffer&) { return 0; }

int SyncFileReader::Close() {
    file_.close();
    return 0;
}

int AsyncFileReader::AsyncFileReaderMessage::prepare(BlockFileIO* file, void* destination, unsigned long size,
                                                     long long offset, unsigned long wanted) {
    std::lock_guard<std::mutex> guard(request_);
    if (prepared_) return 3;
    file_ = file;
    destination_ = destination;
    size_ = size;
    offset_ = offset;
    wanted_ = wanted;
    prepared_ = true;
    return 0;
}

int AsyncFileReader::AsyncFileReaderMessage::ProcessMessage(void*) {
    auto signal = [this] {
        // Notify while locked: the waiter deletes this message after wait() returns, and it cannot
        // return before this guard is released.
        std::lock_guard<std::mutex> guard(completionLock_);
        completed_ = 1;
        completion_.notify_one();
    };
    {
        std::lock_guard<std::mutex> guard(request_);
        if (!prepared_) {
            failed_ = true;
            result_ = 2;
            signal();
            return 1;
        }
        if (started_ || failed_) {
            failed_ = true;
            signal();
            return 4;
        }
        started_ = true;
    }
    uint64_t count = 0;
    int r = file_->read(destination_, size_, &count, offset_);
    // The block rule can report success for a last block cut short. With wanted 588, a count of
    // 550 becomes result 1, which Wait answers as 10.
    if (r == 0 && (count == static_cast<uint64_t>(-1) || count < wanted_)) r = 1;
    {
        std::lock_guard<std::mutex> guard(request_);
        result_ = r;
        if (r != 0) failed_ = true;
    }
    signal();
    if (r == 0) return 0;
    return r == 1 ? 10 : 4;
}

// Answers 5 for a short read and 6 for other read failures. The predicate covers a worker that
// finished before the caller arrived.
int AsyncFileReader::AsyncFileReaderMessage::wait() {
    if (!prepared_) return 1;
    std::unique_lock<std::mutex> lock(completionLock_);
    completion_.wait(lock, [this] { return completed_ == 1; });
    completed_ = 0;
    std::lock_guard<std::mutex> guard(request_);
    if (result_ == 0) return 0;
    return result_ == 1 ? 5 : 6;
}

AsyncFileReader::AsyncFileReader(const char* path) : ThreadPoolLibThreadPool(1) {
    if (path) Open(path);
    StartWorkerThreads(&AsyncFileReader::ThreadPoolWorkerProc, this);
}

AsyncFileReader::~AsyncFileReader() {
    // The worker reads through our file: stop it before the file goes.
    StopWorkerThreads();
    Close();
}

int AsyncFileReader::Open(const char* path) {
    if (file_.openRead(path) != 0) return 1;
    BlockFileIO::getFileSystemBlockSize(path, &blockSize_);
    return 0;
}

int AsyncFileReader::Close() {
    file_.close();
    return 0;
}

int AsyncFileReader::Read(FileBuffer& buffer, long long position, unsigned long size) {
    // With no worker running, a queued request would never complete and Wait would block.
    if (!file_.isReadable() || RunningThreadCount() == 0) return 2;
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        // Must come before Alloc, which could replace the memory the worker is still filling for
        // the earlier request.
        if (requests_.count(&buffer)) return 9;
    }
    if (!RegionInFile(file_.fileSize(), position, size)) return 10;
    if (buffer.FileBuffer::Alloc(size, position, blockSize_) != 0) return 6;
    auto* message = new (std::nothrow) AsyncFileReaderMessage;
    if (!message) return 2;
    if (message->prepare(&file_, buffer.buffer, buffer.fullSize, position - static_cast<long long>(buffer.head),
                         buffer.head + size) != 0) {
        delete message;
        return 2;
    }
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        // mapLock_ was released after the first check, so emplace decides again. Queuing comes
        // later, so the worker has not seen a message deleted here.
        if (!requests_.emplace(&buffer, message).second) {
            delete message;
            return 9;
        }
    }
    AddMessage(message);
    return 0;
}

int AsyncFileReader::Wait(FileBuffer& buffer) {
    AsyncFileReaderMessage* message = nullptr;
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        auto it = requests_.find(&buffer);
        if (it == requests_.end()) return 8;
        message = it->second;
        // Removing the entry makes this call the message's owner; another Wait without a new Read
        // gets 8.
        requests_.erase(it);
    }
    int r = message->wait();
    delete message;
    if (r == 0) {
        buffer.cursor = 0;
        buffer.remaining = buffer.length;
        return 0;
    }
    buffer.SetLength(0);
    return r == 5 ? 10 : 2;
}

// The pointer must have been passed as an AsyncFileReader*. The class has two bases, and a cast
// from void* does not adjust a base's address.
void* AsyncFileReader::ThreadPoolWorkerProc(void* reader) {
    static_cast<AsyncFileReader*>(reader)->ProcessAsyncReadRequests();
    return nullptr;
}

int AsyncFileReader::ProcessAsyncReadRequests() {
    int result = 0;
    for (;;) {
        ThreadPoolLibThreadMessage* message = nullptr;
        if (WaitForMessage(&message) != 0) return 11;
        if (message->kind == kThreadPoolMessageProcess) {
            // The message belongs to Wait, which may have deleted it by the time ProcessMessage
            // returns, so it is not touched afterwards.
            if (auto* process = dynamic_cast<ThreadPoolLibProcessMessage*>(message)) process->ProcessMessage(process);
            else result = 12;
        } else if (message->kind == kThreadPoolMessageQuit) {
            delete message;
            return result;
        } else {
            delete message;
        }
    }
}
