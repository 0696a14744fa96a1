/*
 * Turns sequential writes into block-sized or larger file writes and holds the remainder in
 * memory. Both writers send whole blocks straight from the caller's buffer once nothing is pending
 * and copy only the rest, so bytes reach the file in call order. A positioned write first flushes
 * what is pending, which belongs at the old position. The last bytes may wait for Close, so a
 * caller who needs their outcome must call it rather than leave it to the destructor.
 */
#include "libs/movie/FileWriter.h"

#include <algorithm>
#include <cstring>

SyncFileWriter::SyncFileWriter(const char* path) {
    if (path) Create(path);
}

SyncFileWriter::~SyncFileWriter() { Close(); }

int SyncFileWriter::Create(const char* path) {
    // Runs before the resets so that bytes pending for a previous file still go to that file;
    // resetting first would drop them.
    Close();
    failed_ = false;
    pending_ = 0;
    blockStart_ = 0;
    return file_.openWrite(path, FIO_Truncate) == 0 ? 0 : 1;
}

int SyncFileWriter::Flush() {
    if (pending_ == 0) return 0;
    if (file_.write(block_.get(), pending_) != 0) {
        failed_ = true;
        return 4;
    }
    blockStart_ += int64_t(pending_);
    pending_ = 0;
    return 0;
}

int SyncFileWriter::Write(FileBuffer& buffer, unsigned long size) {
    if (!file_.isWritable()) return 2;
    // The sign test comes first because a negative length cast to unsigned would look huge and
    // pass.
    if (buffer.Length() < 0 || static_cast<uint64_t>(buffer.Length()) < size) return 4;
    if (failed_) return 4;
    if (size == 0) return 0;
    if (!block_) {
        block_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlockSize)));
        if (!block_) return 6;
    }
    const uint8_t* source = buffer.Data();
    uint64_t left = size;
    while (left > 0) {
        // Bypassing the block is allowed only with nothing pending, or bytes would land out of
        // order. With 1 MiB pending, a 10 MiB write copies 3 MiB to fill the block, writes 4 MiB
        // directly and leaves 3 MiB pending.
        if (pending_ == 0 && left >= kBlockSize) {
            const uint64_t whole = left - left % kBlockSize;
            if (file_.write(source, whole) != 0) {
                failed_ = true;
                return 4;
            }
            blockStart_ += int64_t(whole);
            source += whole;
            left -= whole;
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(left, kBlockSize - pending_));
        std::memcpy(block_.get() + pending_, source, n);
        pending_ += n;
        source += n;
        left -= n;
        // Emptying a full block at once keeps pending_ below kBlockSize on each pass, so n is
        // never 0.
        if (pending_ == kBlockSize && Flush() != 0) return 4;
    }
    return 0;
}

int SyncFileWriter::Write(FileBuffer& buffer, long long position, unsigned long size) {
    if (!file_.isWritable()) return 2;
    if (buffer.Length() < 0 || static_cast<uint64_t>(buffer.Length()) < size) return 4;
    if (failed_ || Flush() != 0) return 4;
    if (size > 0 && file_.write(buffer.Data(), size, position) != 0) {
        failed_ = true;
        return 4;
    }
    // A write of no bytes still moves the position, so the next sequential write starts there.
    if (size == 0 && file_.setFilePointerOffset(position, FIO_Begin) != 0) return 4;
    blockStart_ = position + static_cast<long long>(size);
    return 0;
}

// A write is over when its bytes are in the file: what is gathered goes out now, so a full
// disk or a size limit fails the write that met it, not one some megabytes later.
int SyncFileWriter::Wait(FileBuffer&) {
    if (!file_.isOpen()) return 2;
    if (failed_) return 4;
    return Flush();
}

int SyncFileWriter::Close() {
    if (!file_.isOpen()) return 0;
    // A failure already answered to a write is not reported twice.
    const int r = failed_ ? 0 : Flush();
    file_.close();
    // A failed Flush leaves pending_ set; clearing it abandons those bytes along with the file.
    pending_ = 0;
    return r;
}

long long SyncFileWriter::GetFilePos() {
    if (!file_.isOpen()) return -1;
    return blockStart_ + static_cast<long long>(pending_);
}

SyncBlockIOFileWriter::SyncBlockIOFileWriter(const char* path, QuickTime64IAllocator* allocator)
    : staging_(allocator) {
    if (path) Create(path);
}

SyncBlockIOFileWriter::~SyncBlockIOFileWriter() { Close(); }

int SyncBlockIOFileWriter::Create(const char* path) {
    BlockFileIO::getFileSystemBlockSize(path, &blockSize_);
    if (staging_.FileBuffer::Alloc(blockSize_, nullptr) != 0) return 6;
    staging_.SetCursor(0);  // nothing pending, the whole block is room
    return file_.openWrite(path, FIO_Truncate) == 0 ? 0 : 1;
}

int SyncBlockIOFileWriter::Write(FileBuffer& buffer, unsigned long size) {
    if (!file_.isWritable()) return 2;
    if (buffer.Length() < 0 || static_cast<uint64_t>(buffer.Length()) < size) return 4;
    const uint8_t* source = buffer.Data();
    uint64_t left = size;
    // Cursor is the count of staged bytes and Remaining the room left. With 512-byte blocks, 100
    // staged and 1000 to write, 412 bytes complete the block, 512 go out directly and 76 are
    // staged.
    if (staging_.Cursor() > 0) {
        uint64_t room = static_cast<uint64_t>(staging_.Remaining());
        if (left < room) {
            staging_.WriteBytes(source, left);
            return 0;
        }
        staging_.WriteBytes(source, room);
        if (file_.write(staging_.Data(), blockSize_) != 0) return 4;
        staging_.SetCursor(0);
        source += room;
        left -= room;
    }
    if (left == 0) return 0;
    uint64_t whole = left - left % blockSize_;
    if (whole && file_.write(source, whole) != 0) return 4;
    staging_.WriteBytes(source + whole, left - whole);
    return 0;
}

int SyncBlockIOFileWriter::Flush() {
    if (staging_.Cursor() > 0) {
        if (file_.write(staging_.Data(), static_cast<uint64_t>(staging_.Cursor())) != 0) return 4;
        staging_.SetCursor(0);
    }
    return 0;
}

int SyncBlockIOFileWriter::Write(FileBuffer& buffer, long long position, unsigned long size) {
    if (!file_.isWritable()) return 2;
    if (Flush() != 0) return 4;
    if (file_.setFilePointerOffset(position, FIO_Begin) != 0) return 4;
    return Write(buffer, size);
}

int SyncBlockIOFileWriter::Wait(FileBuffer&) { return 0; }

int SyncBlockIOFileWriter::Close() {
    // The writable test lets a repeated Close, such as the destructor's after an explicit one,
    // skip the flush.
    if (file_.isWritable() && Flush() != 0) return 4;
    file_.close();
    return 0;
}

long long SyncBlockIOFileWriter::GetFilePos() { return file_.getFilePointerOffset(); }
