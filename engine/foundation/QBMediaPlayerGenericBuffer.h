#pragma once
// Raw byte blocks of the engine: an owned block of a given size and alignment, or memory the
// caller owns and the buffer only wraps. The file buffer adds a data window so that reads
// aligned to file blocks can deliver bytes that start inside a block.

class QBMediaPlayerAllocator;

class QBMediaPlayerGenericBuffer {
public:
    QBMediaPlayerGenericBuffer() = default;
    QBMediaPlayerGenericBuffer(const QBMediaPlayerGenericBuffer&) = delete;
    QBMediaPlayerGenericBuffer& operator=(const QBMediaPlayerGenericBuffer&) = delete;
    virtual ~QBMediaPlayerGenericBuffer();

    virtual void* Buffer() { return block_; }
    virtual long long BufferSize() { return size_; }
    virtual long long BufferAlignment() { return alignment_; }
    // No allocator is ever installed: memory comes from the C heap. Null is accepted (0), any
    // other allocator refused with 8.
    virtual unsigned SetAllocator(QBMediaPlayerAllocator* allocator);
    // A block of `size` bytes. An own block that is large and aligned enough is kept; caller
    // memory, when given, is always wrapped (never copied, never freed here). 2 for a
    // negative size, 6 when memory cannot be had (the buffer is then empty).
    virtual unsigned Alloc(long long size, long long alignment, void* memory);
    virtual unsigned Release();
    virtual unsigned GetByteCount(long long* count);
    virtual void* NakedBuffer() { return Buffer(); }
    // Forgets the block without freeing it (another object took it over).
    virtual unsigned Nullify();

    bool IsCallerOwned() const { return callerOwned_; }

protected:
    void* block_ = nullptr;
    long long size_ = 0;
    long long alignment_ = 0;
    bool callerOwned_ = false;
};

class QBMediaPlayerFileBuffer : public QBMediaPlayerGenericBuffer {
public:
    void* Buffer() override { return static_cast<char*>(block_) + dataOffset_; }
    unsigned Release() override;
    unsigned GetByteCount(long long* count) override;
    void* NakedBuffer() override { return block_; }

    // An own 512-byte aligned block of `size` bytes, or the caller's memory wrapped as it is.
    unsigned Alloc(long long size, void* memory);
    // The block for reading `size` bytes at `filePosition` with reads of whole `fileBlockSize`
    // blocks; Buffer() then points at the wanted bytes. 2 for negative sizes or positions, a
    // block size of 0 or less, or sizes whose rounding would overflow.
    unsigned Alloc(long long size, long long filePosition, long long fileBlockSize);

    long long DataOffset() const { return dataOffset_; }
    long long BlockLength() const { return blockLength_; }
    long long ReadPosition() const { return readPosition_; }
    long long RequestedLength() const { return requestedLength_; }
    void SetByteCount(long long count) { byteCount_ = count; }

protected:
    using QBMediaPlayerGenericBuffer::Alloc;
    long long dataOffset_ = 0;
    long long blockLength_ = 0;
    long long readPosition_ = 0;
    long long requestedLength_ = 0;
    long long byteCount_ = 0;
};
