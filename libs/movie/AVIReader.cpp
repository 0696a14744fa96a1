/*
 * Parses the header lists of an AVI file, finds where the audio and video chunks lie, and serves
 * frame positions, key-frame flags and audio samples from them. OpenFile walks the chunks up to
 * 'movi', fills one video and one audio stream from the 'strl' lists, then looks for an 'idx1'
 * table behind 'movi'. A stream answers lookups from its super index when that has entries,
 * otherwise from the old index; the standard indexes behind a super index are loaded at the first
 * query. Audio reading also keeps a read pointer (chunk, offset in it, position), which the seek
 * methods set and GetData moves on. Streams reach the open file through their pointer to the
 * reader, so they depend on it staying alive.
 */
#include "libs/movie/AVIReader.h"

#include "libs/movie/FatalAssert.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

// CopyPayload and CopyData use memcpy between file bytes and integers in memory, which gives the
// right values only where the machine's byte order matches the file's.
static_assert(std::endian::native == std::endian::little, "AVI records are copied as they stand");

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Working byte by byte lets p sit at an unaligned address inside a payload. The casts come before
// the shifts because p[3] << 24 as a plain int could reach the sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Reads exactly `size` bytes at the file's position.
bool readExactly(FileIO* file, void* buffer, uint64_t size)
{
    // A short read counts as failure, so callers never parse a partly filled buffer.
    uint64_t got = 0;
    return file->read(buffer, size, &got) == 0 && got == size;
}

}  // namespace

// ---- CRIFFChunkAVIFileReaderLib ----

uint32_t CRIFFChunkAVIFileReaderLib::Destroy()
{
    code = size = listType = 0;
    data.reset();
    start = 0;
    return AVI_S_OK;
}

// Reads one chunk at the file pointer. Where the pointer ends up depends on the kind: after a
// list's type, so the next Read enters its first child; after a JUNK chunk's payload; after the
// 8-byte header when readData is false; otherwise after the payload.
uint32_t CRIFFChunkAVIFileReaderLib::Read(FileIO* file, bool readData)
{
    if (!file)
        return AVI_E_POINTER;
    start = file->getFilePointerOffset();
    uint8_t header[8];
    if (start < 0 || !readExactly(file, header, sizeof header))
        return AVI_E_FAIL;
    code = le32(header);
    size = le32(header + 4);
    // RIFF pads an odd payload to an even length, so 5 becomes 6 and the next chunk is found where
    // it starts. The rounded value stays in size. UINT32_MAX is left alone because adding one
    // would wrap to 0.
    if ((size & 1) && size != UINT32_MAX)
        ++size;
    listType = 0;

    if (IsListChunk() || IsRiffChunk()) {
        uint8_t type[4];
        if (!readExactly(file, type, sizeof type))
            return AVI_E_FAIL;
        listType = le32(type);
        return AVI_S_OK;
    }
    if (IsJunkChunk())
        return file->setFilePointerOffset(size, FIO_Current) == 0 ? AVI_S_OK : AVI_E_FAIL;
    if (!readData)
        return AVI_S_OK;

    data.reset();
    // A size that runs past the end of the file is a lie: refuse it before allocating.
    const int64_t fileSize = file->fileSize();
    if (fileSize < 0 || uint64_t(start) + 8 + size > uint64_t(fileSize))
        return AVI_E_FAIL;
    // An empty payload still gets one byte, so a non-null data means that the payload was read,
    // even when size is 0.
    data.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!data)
        return AVI_E_OUTOFMEMORY;
    if (!readExactly(file, data.get(), size)) {
        data.reset();
        return AVI_E_FAIL;
    }
    return AVI_S_OK;
}

// Rebuilds the chunk in the buffer: 8 header bytes with the caller's fourcc and the rounded size,
// then as much payload as fits. The size field keeps the full value even when the payload is cut
// short.
bool CRIFFChunkAVIFileReaderLib::CopyData(void* buffer, uint32_t bufferSize, uint32_t fourcc) const
{
    if (!buffer || !data || bufferSize < 8)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, &fourcc, 4);
    std::memcpy(out + 4, &size, 4);
    std::memcpy(out + 8, data.get(), std::min(bufferSize - 8, size));
    return true;
}

void CRIFFChunkAVIFileReaderLib::CopyPayload(void* record, uint32_t recordSize) const
{
    // Zeroing first gives defined values to the fields that a payload shorter than the record does
    // not reach.
    std::memset(record, 0, recordSize);
    if (data)
        std::memcpy(record, data.get(), std::min(recordSize, size));
}

// ---- AVIOldIndex ----

uint32_t AVIOldIndex::Allocate(uint32_t count)
{
    // A count of 0 leaves the table empty, which SetEntry and GetFrameInfo report as
    // AVI_E_POINTER, distinct from the AVI_E_FAIL of an index out of range.
    entries.clear();
    try {
        entries.assign(count, Entry{0, 0, 0});
    } catch (const std::bad_alloc&) {
        return AVI_E_OUTOFMEMORY;
    }
    return AVI_S_OK;
}

uint32_t AVIOldIndex::SetEntry(uint32_t i, int64_t position, uint32_t entrySize, uint32_t flags)
{
    if (entries.empty())
        return AVI_E_POINTER;
    if (i >= entries.size())
        return AVI_E_FAIL;
    entries[i] = Entry{position, entrySize, flags};
    return AVI_S_OK;
}

// The size is handed out as stored, top bit included; AVIVideoStream masks it in its own methods.
// Either output may be null.
uint32_t AVIOldIndex::GetFrameInfo(uint32_t index, int64_t* position, uint32_t* entrySize)
{
    if (entries.empty())
        return AVI_E_POINTER;
    if (index >= entries.size())
        return AVI_E_FAIL;
    if (position)
        *position = entries[index].position;
    if (entrySize)
        *entrySize = entries[index].size;
    return AVI_S_OK;
}

uint32_t AVIOldIndex::IsKeyFrame(uint32_t index)
{
    return index < entries.size() && (entries[index].flags & 0x10) ? 1 : 0;
}

uint32_t AVIOldIndex::Destroy()
{
    entries.clear();
    entries.shrink_to_fit();
    return AVI_S_OK;
}

// ---- AVISuperIndex ----

uint32_t AVISuperIndex::TakeEntries(const uint8_t* raw, uint64_t rawSize)
{
    // Layout: a 24-byte header, then 16-byte entries of an 8-byte file offset and two 4-byte
    // values. Callers must pass at least 24 bytes, or the subtraction in the bound below would
    // wrap. A chunk of 72 bytes has room for (72 - 24) / 16 = 3 entries.
    header.wLongsPerEntry = le16(raw);
    header.bIndexSubType = raw[2];
    header.bIndexType = raw[3];
    header.nEntriesInUse = le32(raw + 4);
    header.dwChunkId = le32(raw + 8);
    for (int i = 0; i < 3; ++i)
        header.dwReserved[i] = le32(raw + 12 + 4 * i);
    entries.clear();
    // The entries must come from inside the chunk.
    if (header.nEntriesInUse > (rawSize - 24) / 16)
        return AVI_E_FAIL;
    try {
        entries.resize(header.nEntriesInUse);
    } catch (const std::bad_alloc&) {
        return AVI_E_OUTOFMEMORY;
    }
    for (uint32_t i = 0; i < header.nEntriesInUse; ++i) {
        const uint8_t* e = raw + 24 + uint64_t(i) * 16;
        entries[i] = Entry{le64(e), le32(e + 8), le32(e + 12)};
    }
    return AVI_S_OK;
}

// Takes an 'indx' chunk whose payload is already in memory, as StreamList has it; Read below
// fetches one from the file itself.
uint32_t AVISuperIndex::InitializeFromINDX(const CRIFFChunkAVIFileReaderLib& chunk)
{
    Destroy();
    code = chunk.code;
    size = chunk.size;
    if (size < 24 || !chunk.data)
        return AVI_E_FAIL;
    return TakeEntries(chunk.data.get(), size);
}

uint32_t AVISuperIndex::Read(FileIO* file)
{
    CRIFFChunkAVIFileReaderLib chunk;
    // Reading only the header leaves the pointer at the payload, where the fixed-size read further
    // down begins.
    uint32_t r = chunk.Read(file, false);
    if (r != AVI_S_OK)
        return r;
    if (!chunk.IsINDXChunk() || chunk.size < kRawAreaSize)
        return AVI_E_FAIL;
    Destroy();
    code = chunk.code;
    size = chunk.size;
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[kRawAreaSize]);
    if (!raw)
        return AVI_E_OUTOFMEMORY;
    if (!readExactly(file, raw.get(), kRawAreaSize))
        return AVI_E_FAIL;
    // Only type 1 with subtype 0 is accepted here, an index whose entries point to further index
    // chunks.
    if (raw[2] != 0 || raw[3] != 1)
        return AVI_E_FAIL;
    // The entries are those the fixed raw area holds; nothing is read past it.
    return TakeEntries(raw.get(), kRawAreaSize);
}

uint32_t AVISuperIndex::Destroy()
{
    code = size = 0;
    header = Header{};
    entries.clear();
    frameIndexes.clear();
    return AVI_S_OK;
}

// Takes ownership of a standard index chunk and parses only its header; entries are decoded from
// the raw bytes at lookup. `first` is the stream-wide number of its first frame.
uint32_t AVISuperIndex::CFrameIndex::Take(std::unique_ptr<uint8_t[]> payload, uint32_t payloadSize,
                                          uint32_t first)
{
    if (!payload || payloadSize < 24)
        return AVI_E_FAIL;
    const uint8_t* p = payload.get();
    wLongsPerEntry = le16(p);
    bIndexSubType = p[2];
    bIndexType = p[3];
    nEntriesInUse = le32(p + 4);
    dwChunkId = le32(p + 8);
    qwBaseOffset = le64(p + 12);
    firstFrame = first;
    chunkData = std::move(payload);
    chunkSize = payloadSize;
    // Every entry the header counts must lie inside the chunk.
    if (nEntriesInUse > (payloadSize - 24) / 8) {
        // With a count of 0 the range test in GetFrameInfo matches no frame, so a refused chunk
        // cannot be read out of bounds.
        nEntriesInUse = 0;
        return AVI_E_FAIL;
    }
    return AVI_S_OK;
}

// Translates a stream-wide frame number into an entry of this chunk. With firstFrame 100 and 50
// entries it serves frames 100 to 149, and frame 120 is entry 20, at byte 24 + 20 * 8 = 184. The
// 64-bit sum keeps the upper limit from wrapping. The size still carries its top bit.
uint32_t AVISuperIndex::CFrameIndex::GetFrameInfo(uint32_t frame, int64_t* position, uint32_t* entrySize) const
{
    if (!chunkData || frame < firstFrame || uint64_t(frame) >= uint64_t(firstFrame) + nEntriesInUse)
        return AVI_E_FAIL;
    const uint8_t* e = chunkData.get() + 24 + uint64_t(frame - firstFrame) * 8;
    const uint64_t pos = qwBaseOffset + le32(e);
    if (pos > uint64_t(INT64_MAX))
        return AVI_E_FAIL;
    if (position)
        *position = int64_t(pos);
    if (entrySize)
        *entrySize = le32(e + 4);
    return AVI_S_OK;
}

uint32_t AVISuperIndex::GetFrameInfo(uint32_t frame, int64_t* position, uint32_t* entrySize)
{
    // Outputs are cleared first, so a frame that no index covers yields zeros along with the
    // error.
    if (position)
        *position = 0;
    if (entrySize)
        *entrySize = 0;
    for (const CFrameIndex& index : frameIndexes) {
        uint32_t s = 0;
        if (index.GetFrameInfo(frame, position, &s) == AVI_S_OK) {
            // The top bit of the size is the flag that IsKeyFrame reads; the low 31 bits are the
            // length.
            if (entrySize)
                *entrySize = s & 0x7FFFFFFF;
            return AVI_S_OK;
        }
    }
    return AVI_E_FAIL;
}

uint32_t AVISuperIndex::IsKeyFrame(uint32_t frame)
{
    for (const CFrameIndex& index : frameIndexes) {
        uint32_t s = 0;
        // The flag is inverted: a set top bit marks a frame that is not a key frame. A frame found
        // in no index also gives 0.
        if (index.GetFrameInfo(frame, nullptr, &s) == AVI_S_OK)
            return (s & 0x80000000) ? 0 : 1;
    }
    return 0;
}

// Loads the standard index behind each super index entry and numbers frames consecutively across
// them: with 300 and 200 entries, the first serves frames 0 to 299 and the second 300 to 499. It
// moves the file pointer, and refuses to run again until Destroy has emptied frameIndexes.
uint32_t AVISuperIndex::LoadFrameIndices(FileIO* file)
{
    if (!file)
        return AVI_E_POINTER;
    if (!frameIndexes.empty())
        return AVI_E_FAIL;
    try {
        // Sized in full before loading, so when the loop stops early the slots not reached stay as
        // empty indexes that serve no frame.
        frameIndexes.resize(entries.size());
    } catch (const std::bad_alloc&) {
        return AVI_E_OUTOFMEMORY;
    }
    // Distinct standard indexes cannot overlap, so all of them together fit in the file: a
    // super index that points many times at one large chunk is refused at that bound.
    const int64_t fileSize = file->fileSize();
    uint64_t loaded = 0;
    uint64_t running = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].qwOffset > uint64_t(INT64_MAX) ||
            file->setFilePointerOffset(int64_t(entries[i].qwOffset), FIO_Begin) != 0)
            return AVI_E_FAIL;
        CRIFFChunkAVIFileReaderLib chunk;
        if (chunk.Read(file, true) != AVI_S_OK || !chunk.IsIXnnChunk() || !chunk.data)
            return AVI_E_FAIL;
        loaded += chunk.size;
        // running is kept in 64 bits and tested here because it is narrowed to 32 bits as the
        // first frame number of the next index.
        if (fileSize < 0 || loaded > uint64_t(fileSize) || running > UINT32_MAX)
            return AVI_E_FAIL;
        CFrameIndex& index = frameIndexes[i];
        if (index.Take(std::move(chunk.data), chunk.size, uint32_t(running)) != AVI_S_OK ||
            index.IndexType() != 1 || index.IndexSubType() != 0) {
            index = CFrameIndex();  // serves no frame
            return AVI_E_FAIL;
        }
        running += index.EntriesInUse();
    }
    return AVI_S_OK;
}

// ---- AVIStream ----

uint32_t AVIStream::Destroy()
{
    initialised = false;
    header = _avistreamheader{};
    superIndex.Destroy();
    oldIndex.Destroy();
    return AVI_S_OK;
}

// The super index wins as soon as it has entries, even if an 'idx1' table was loaded too. Lookups
// through it find nothing until LoadFrameIndicesAsNeeded has run.
AVIIndexBase& AVIStream::Index()
{
    if (superIndex.GetEntriesInUse() > 0)
        return superIndex;
    return oldIndex;
}

// To be called before a lookup through Index(). A stream on the old index has nothing to load and
// succeeds only if that table has entries; a super index is loaded once, on first need.
uint32_t AVIStream::LoadFrameIndicesAsNeeded()
{
    if (superIndex.GetEntriesInUse() == 0)
        return oldIndex.Count() > 0 ? AVI_S_OK : AVI_E_FAIL;
    if (superIndex.FrameIndicesLoaded())
        return AVI_S_OK;
    if (!reader || !reader->File())
        return AVI_E_POINTER;
    // A load that stops (at a field index, or a damaged one) keeps the indexes it made: a frame's
    // lookup answers, the same for the query that ran the load as for every later one.
    const uint32_t loaded = superIndex.LoadFrameIndices(reader->File());
    return superIndex.FrameIndicesLoaded() ? AVI_S_OK : loaded;
}

// ---- AVIVideoStream ----

uint32_t AVIVideoStream::Destroy()
{
    AVIStream::Destroy();
    bitmapHeader = AVIBitmapInfoHeader{};
    std::memset(extraFormat, 0, sizeof extraFormat);
    extraFormatSize = 0;
    return AVI_S_OK;
}

// Copies the stream header and the 'strf' payload. Fails without touching the stream if the format
// chunk carries no payload.
uint32_t AVIVideoStream::Initialize(const _avistreamheader& streamHeader, const CRIFFChunkAVIFileReaderLib& format)
{
    if (!format.data)
        return AVI_E_FAIL;
    header = streamHeader;
    format.CopyPayload(&bitmapHeader, sizeof bitmapHeader);
    extraFormatSize = 0;
    if (bitmapHeader.biSize > 40 && format.size > 40) {
        // The extra bytes follow the 40-byte header and are capped by what the header claims, what
        // extraFormat holds and what the chunk contains. With biSize 56 and a 48-byte chunk,
        // min(16, 8) leaves 8, or less if kMaxExtraFormatBytes is smaller.
        extraFormatSize = std::min({bitmapHeader.biSize - 40, kMaxExtraFormatBytes, format.size - 40});
        std::memcpy(extraFormat, format.data.get() + 40, extraFormatSize);
    }
    // Drops the index of an earlier stream. This must come before StreamList reads the 'indx'
    // chunk, which follows the format, or the new index would be lost.
    superIndex.Destroy();
    initialised = true;
    return AVI_S_OK;
}

// Computes the aligned block that has to be read to get a whole frame, and where the frame starts
// in it. The outputs are written only on success, and each may be null.
uint32_t AVIVideoStream::GetSampleParameters(uint32_t frame, uint32_t alignment, uint32_t* sizeOut,
                                             int32_t* leadingOut, uint64_t* alignedPositionOut,
                                             uint32_t* alignedSizeOut)
{
    int64_t position = 0;
    uint32_t frameSize = 0;
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK || Index().GetFrameInfo(frame, &position, &frameSize) != AVI_S_OK)
        return AVI_E_FAIL;
    // The old index returns the size unmasked, so the flag bit is removed here for both kinds of
    // index.
    frameSize &= 0x7FFFFFFF;
    // An index entry whose frame lies past the end of the file cannot be read.
    const int64_t fileSize = reader ? reader->FileSize() : 0;
    if (position < 0 || uint64_t(position) + frameSize > uint64_t(fileSize))
        return AVI_E_FAIL;
    const uint64_t a = alignment ? alignment : 512;
    const int64_t leading = position % int64_t(a);
    QB_FATAL_ASSERT_MSG(leading <= INT_MAX, "(position % alignment) <= INT_MAX");
    // Rounds leading bytes plus frame up to whole blocks. Position 1000, size 3000 and alignment
    // 512 give leading 488, aligned position 512 and aligned size 3584, so the read spans 512 to
    // 4096 and covers the frame's end at 4000.
    const uint64_t alignedSize = (uint64_t(leading) + frameSize + a - 1) / a * a;
    if (alignedSize > UINT32_MAX)
        return AVI_E_FAIL;
    if (sizeOut)
        *sizeOut = frameSize;
    if (leadingOut)
        *leadingOut = int32_t(leading);
    if (alignedPositionOut)
        *alignedPositionOut = uint64_t(position - leading);
    if (alignedSizeOut)
        *alignedSizeOut = uint32_t(alignedSize);
    return AVI_S_OK;
}

uint32_t AVIVideoStream::ReadSample(FileIO* file, uint64_t position, uint64_t readSize, void* buffer,
                                    uint64_t* bytesRead)
{
    if (!buffer || !file)
        return AVI_E_INVALIDARG;
    if (bytesRead)
        *bytesRead = 0;
    if (position > uint64_t(INT64_MAX))
        return AVI_E_FAIL;
    uint64_t got = 0;
    const int r = file->read(buffer, readSize, &got, int64_t(position));
    // A count of all ones is treated as nothing read, so it never reaches the caller as a length.
    if (got == uint64_t(-1))
        got = 0;
    if (bytesRead)
        *bytesRead = got;
    // Zero bytes count as failure only when the caller asked for the count; without bytesRead, the
    // result of the read alone decides. A short read is a success, so callers that need the full
    // size must compare the count.
    if (r != 0 || (bytesRead && got == 0))
        return AVI_E_FAIL;
    return AVI_S_OK;
}

// Returns 0 both for an empty frame and for one that cannot be looked up.
uint32_t AVIVideoStream::GetFrameSize(uint32_t frame)
{
    if (!reader || !reader->File() || LoadFrameIndicesAsNeeded() != AVI_S_OK)
        return 0;
    uint32_t frameSize = 0;
    if (Index().GetFrameInfo(frame, nullptr, &frameSize) != AVI_S_OK)
        return 0;
    return frameSize & 0x7FFFFFFF;
}

uint32_t AVIVideoStream::IsKeyFrame(uint32_t frame)
{
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK)
        return AVI_E_FAIL;
    return Index().IsKeyFrame(frame);
}

namespace {

// Euclid's algorithm by subtraction: 16 and 12 go to 4 and 12, 4 and 8, then 4 and 4. A zero or
// negative argument would keep the two from meeting, hence the assertion.
int32_t gcd(int32_t a, int32_t b)
{
    QB_FATAL_ASSERT(a > 0 && b > 0);
    while (a != b) {
        if (a > b)
            a -= b;
        else
            b -= a;
    }
    const int32_t divisor = a;
    QB_FATAL_ASSERT(divisor > 0);
    return divisor;
}

}  // namespace

uint32_t AVIVideoStream::SetPixelAspectRatio(int32_t num, int32_t den)
{
    const int32_t g = gcd(num, den);
    pixelAspectNum = num / g;
    pixelAspectDen = den / g;
    return AVI_S_OK;
}

uint32_t AVIVideoStream::ComputePixelAspectRatio(int32_t width, int32_t height)
{
    // Frames of 1440 by 1080 are taken as anamorphic: with 4:3 pixels they display 1440 * 4 / 3 =
    // 1920 wide. Other sizes get square pixels.
    if (width == 1440 && height == 1080)
        return SetPixelAspectRatio(4, 3);
    return SetPixelAspectRatio(1, 1);
}

// ---- AVIAudioStream ----

uint32_t AVIAudioStream::Destroy()
{
    AVIStream::Destroy();
    waveFormat = AVIWaveFormat{};
    m_currentChunk = offsetInChunk = currentPosition = 0;
    return AVI_S_OK;
}

uint32_t AVIAudioStream::Initialize(const _avistreamheader& streamHeader, const CRIFFChunkAVIFileReaderLib& format)
{
    if (!format.data)
        return AVI_E_FAIL;
    m_currentChunk = 0;
    currentPosition = 0;
    header = streamHeader;
    format.CopyPayload(&waveFormat, sizeof waveFormat);
    superIndex.Destroy();
    initialised = true;
    return AVI_S_OK;
}

// Sets the read pointer `start` units into the stream, a unit being `divisor` bytes, which must
// not be 0. With start 2500, divisor 4 and 4000-byte chunks, two chunks of 1000 units are passed,
// leaving chunk 2 at offset 500.
uint32_t AVIAudioStream::SkipToStart(uint64_t start, uint32_t divisor)
{
    m_currentChunk = 0;
    offsetInChunk = 0;
    currentPosition = 0;
    if (start == 0)
        return AVI_S_OK;
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK)
        return AVI_E_FAIL;
    uint64_t remaining = start;
    for (uint64_t c = 0; c <= UINT32_MAX; ++c) {
        int64_t position = 0;
        uint32_t chunkSize = 0;
        const bool found = Index().GetFrameInfo(uint32_t(c), &position, &chunkSize) == AVI_S_OK;
        // The walk also stops at a missing or empty chunk. The pointer then stays at the beginning
        // of that chunk and the call still succeeds; if the index ran out, it is the next GetData
        // that fails.
        if (!found || chunkSize == 0 || remaining < chunkSize / divisor) {
            if (found && chunkSize != 0)
                offsetInChunk = remaining;
            break;
        }
        m_currentChunk = c + 1;
        QB_FATAL_ASSERT(m_currentChunk <= UINT32_MAX);
        remaining -= chunkSize / divisor;
    }
    return AVI_S_OK;
}

uint32_t AVIAudioStream::SetReadPointerToStart()
{
    if (!reader || !reader->File())
        return AVI_E_POINTER;
    // A stream without a scale has no unit to walk its chunks by.
    if (header.dwScale == 0)
        return AVI_E_INVALIDARG;
    // Rounds the start up to a multiple of 16, so 17 becomes 32, and stores it in the header,
    // where SetReadPointerToSampleForVideoFrame picks it up. The cap is itself a multiple of 16,
    // so a value near the 32-bit limit stays aligned. Calling this twice changes nothing further.
    const uint64_t s = (uint64_t(header.dwStart) + 15) / 16 * 16;
    header.dwStart = uint32_t(std::min<uint64_t>(s, UINT32_MAX & ~15u));
    return SkipToStart(header.dwStart, header.dwScale);
}

uint32_t AVIAudioStream::SetReadPointerToSampleForVideoFrame(uint32_t frame, float frameRate,
                                                             uint32_t* unitsPerFrame, uint32_t unit)
{
    if (!reader || !reader->File())
        return AVI_E_POINTER;
    // Written as !(frameRate > 0) so that NaN is refused along with zero and negative rates.
    if (header.dwScale == 0 || unit == 0 || !(frameRate > 0))
        return AVI_E_INVALIDARG;
    // Audio units per video frame: a rate of 48000 over a scale of 1 at 25 frames per second gives
    // 1920. The caller gets this rounded to a whole number, but the seek below uses the unrounded
    // value, so the rounding error does not grow with the frame number.
    const float u = float(header.dwRate) / float(header.dwScale) / frameRate;
    if (unitsPerFrame)
        *unitsPerFrame = uint32_t(u + 0.5f);
    const double product = double(frame) * u;
    // Keeps the conversion to uint64_t in range, and refuses NaN and infinity too.
    if (!(product < 1e18))
        return AVI_E_INVALIDARG;
    const uint64_t s = (uint64_t(header.dwStart) + uint64_t(product) + 15) / 16 * 16;
    return SkipToStart(s, unit);
}

// Turns a position in units into a byte offset and walks the chunks by size. Position 2500 with
// unit 4 is byte 10000; past two 4000-byte chunks, 2000 bytes remain, so the pointer is chunk 2,
// offset 500. Empty chunks are stepped over, unlike in SkipToStart.
uint32_t AVIAudioStream::FindAudioChunk(int64_t position, uint32_t unit)
{
    // The division tests whether position * unit would overflow before the product is formed.
    if (unit == 0 || position < 0 || uint64_t(position) > UINT64_MAX / unit)
        return AVI_E_INVALIDARG;
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK)
        return AVI_E_FAIL;
    m_currentChunk = 0;
    uint64_t b = uint64_t(position) * unit;
    for (uint64_t c = 0;; ++c) {
        QB_FATAL_ASSERT(m_currentChunk <= UINT32_MAX);
        uint32_t chunkSize = 0;
        const uint32_t r = Index().GetFrameInfo(uint32_t(c), nullptr, &chunkSize);
        // The only way out for a position past the last chunk: the index has no further entry, and
        // its error is returned.
        if (r != AVI_S_OK)
            return r;
        if (b < chunkSize) {
            offsetInChunk = b / unit;
            return AVI_S_OK;
        }
        b -= chunkSize;
        m_currentChunk = c + 1;
    }
}

// Reads `count` units of `unit` bytes from the read pointer, crossing chunk borders as needed; the
// buffer must hold count * unit bytes. AVI_E_FAIL can come with data, for instance when the stream
// ends inside the request, so *delivered tells how many whole units arrived.
uint32_t AVIAudioStream::GetData(uint8_t* buffer, uint32_t count, uint32_t unit, uint32_t* delivered, FileIO* file)
{
    if (!buffer)
        return AVI_E_INVALIDARG;
    if (!file && reader)
        file = reader->File();
    if (!reader || !file || !delivered)
        return AVI_E_POINTER;
    *delivered = 0;
    if (unit == 0)
        return AVI_E_INVALIDARG;
    QB_FATAL_ASSERT(m_currentChunk <= UINT32_MAX);
    int64_t position = 0;
    uint32_t chunkSize = 0;
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK ||
        Index().GetFrameInfo(uint32_t(m_currentChunk), &position, &chunkSize) != AVI_S_OK)
        return AVI_E_FAIL;
    const uint64_t want = uint64_t(count) * unit;
    uint64_t total = 0;
    while (true) {
        const uint64_t o = offsetInChunk * unit;
        // When the previous call ended exactly at a chunk's end, o equals chunkSize and n is 0:
        // nothing is read and the loop goes on to the next chunk.
        const uint64_t n = std::min(want - total, o < chunkSize ? chunkSize - o : 0);
        uint64_t got = 0;
        bool ok = position >= 0 && file->setFilePointerOffset(position + int64_t(o), FIO_Begin) == 0;
        if (ok && n > 0) {
            ok = file->read(buffer + total, n, &got) == 0;
            if (got == uint64_t(-1))
                got = 0;
        }
        total += got;
        QB_FATAL_ASSERT_MSG(total <= UINT32_MAX, "requestedBytesSuccessfullyReadTotal <= UINT32_MAX");
        if (!ok || got < n) {
            *delivered = uint32_t(total / unit);
            return AVI_E_FAIL;
        }
        offsetInChunk += n / unit;
        if (total >= want) {
            *delivered = uint32_t(total / unit);
            return AVI_S_OK;
        }
        m_currentChunk += 1;
        offsetInChunk = 0;
        QB_FATAL_ASSERT(m_currentChunk <= UINT32_MAX);
        if (Index().GetFrameInfo(uint32_t(m_currentChunk), &position, &chunkSize) != AVI_S_OK) {
            *delivered = uint32_t(total / unit);
            return AVI_E_FAIL;
        }
    }
}

uint32_t AVIAudioStream::GetDataFromPosition(int64_t position, uint8_t* buffer, uint32_t count, uint32_t unit,
                                             uint32_t* delivered, FileIO* file)
{
    // A request that continues where the last one ended uses the read pointer as it stands and
    // saves walking the index from the first chunk.
    if (position >= 0 && uint64_t(position) == currentPosition) {
        const uint32_t r = GetData(buffer, count, unit, delivered, file);
        if (delivered)
            currentPosition += *delivered;
        return r;
    }
    uint32_t r = FindAudioChunk(position, unit);
    if (r != AVI_S_OK)
        return r;
    r = GetData(buffer, count, unit, delivered, file);
    if (r != AVI_S_OK)
        return r;
    // GetData refuses a null `delivered`, so after its success the pointer can be read here
    // without a test.
    currentPosition = uint64_t(position) + *delivered;
    return AVI_S_OK;
}

// ---- AVIFileReader ----

AVIFileReader::AVIFileReader()
{
    // The streams keep a plain pointer to this object; in a copied or moved reader they would
    // still point at the old one.
    video.reader = this;
    audio.reader = this;
    Destroy();
}

AVIFileReader::~AVIFileReader()
{
    Destroy();
}

uint32_t AVIFileReader::Destroy()
{
    video.Destroy();
    audio.Destroy();
    // Files are released only if OpenFile opened them itself, which ownsFiles records.
    if (ownsFiles) {
        file.reset();
        blockFile.reset();
    }
    ownsFiles = false;
    fileSize = 0;
    mainHeader = _avimainheader{};
    extendedHeader = _aviextheader{};
    return AVI_S_OK;
}

// Opens the path through both file objects and parses up to 'movi'. If parsing fails, the files
// stay open and owned until Destroy or the next OpenFile.
uint32_t AVIFileReader::OpenFile(const char* path)
{
    file.reset();
    blockFile.reset();
    ownsFiles = false;
    file.reset(new (std::nothrow) FileIO());
    blockFile.reset(new (std::nothrow) BlockFileIO());
    if (!file || !blockFile || !path || file->openRead(path) != 0 || blockFile->openRead(path) != 0) {
        file.reset();
        blockFile.reset();
        return AVI_E_FAIL;
    }
    ownsFiles = true;
    fileSize = file->fileSize();

    CRIFFChunkAVIFileReaderLib chunk;
    if (chunk.Read(file.get(), false) != AVI_S_OK || !chunk.VerifyAVI())
        return AVI_E_FAIL;

    bool sawAvih = false, sawDmlh = false;
    // Read stops just inside a list, so this flat loop also enters lists it has no case for and
    // meets the 'avih' and 'dmlh' chunks nested in them. It ends at 'movi'; a file without one
    // runs into a failed Read and is refused.
    while (true) {
        if (chunk.Read(file.get(), true) != AVI_S_OK)
            return AVI_E_FAIL;
        if (chunk.IsListChunk() && chunk.IdCheck(AVIFourCC("strl"))) {
            if (StreamList(chunk) != AVI_S_OK)
                return AVI_E_FAIL;
        } else if (chunk.IsListChunk() && chunk.IdCheck(AVIFourCC("movi"))) {
            if (LoadOldIndexes(chunk) != AVI_S_OK)
                return AVI_E_FAIL;
            break;
        } else if (chunk.IsAVIHChunk()) {
            chunk.CopyDataToAVIH(&mainHeader);
            sawAvih = true;
        } else if (chunk.IsDMLHChunk()) {
            chunk.CopyDataToDMLH(&extendedHeader);
            sawDmlh = true;
        }
    }
    if (!sawAvih)
        return AVI_E_FAIL;
    // Without a 'dmlh' chunk, the main header's frame count stands in for the total.
    if (!sawDmlh)
        extendedHeader.dwGrandFrames = mainHeader.dwTotalFrames;
    return AVI_S_OK;
}

// Handles one 'strl' list with the file pointer just behind its type. 'strh' must come first and
// 'strf' directly after it, since the header's type decides which stream takes the format.
uint32_t AVIFileReader::StreamList(const CRIFFChunkAVIFileReaderLib& list)
{
    if (!file || !blockFile)
        return AVI_E_FAIL;
    const int64_t end = list.start + int64_t(list.size);
    CRIFFChunkAVIFileReaderLib strh, strf;
    if (strh.Read(file.get(), true) != AVI_S_OK || !strh.IsSTRHChunk())
        return AVI_E_FAIL;
    _avistreamheader streamHeader;
    strh.CopyDataToSTRH(&streamHeader);
    if (strf.Read(file.get(), true) != AVI_S_OK || !strf.IsSTRFChunk())
        return AVI_E_FAIL;

    AVIStream* stream = nullptr;
    if (streamHeader.fccType == AVIFourCC("auds")) {
        if (audio.Initialize(streamHeader, strf) != AVI_S_OK)
            return AVI_E_FAIL;
        stream = &audio;
    } else if (streamHeader.fccType == AVIFourCC("vids")) {
        if (video.Initialize(streamHeader, strf) != AVI_S_OK)
            return AVI_E_FAIL;
        stream = &video;
    } else {
        // Other stream types are no error: the loop in OpenFile reads on through the rest of this
        // list and ignores what it does not know.
        return AVI_S_OK;
    }

    while (file->getFilePointerOffset() < end) {
        CRIFFChunkAVIFileReaderLib chunk;
        if (chunk.Read(file.get(), true) != AVI_S_OK)
            return AVI_E_FAIL;
        if (chunk.IsINDXChunk() && stream->superIndex.InitializeFromINDX(chunk) != AVI_S_OK)
            return AVI_E_FAIL;
    }
    return AVI_S_OK;
}

bool AVIFileReader::SuperIndexesSuffice()
{
    if (!video.initialised && !audio.initialised)
        return false;
    return (!video.initialised || video.superIndex.GetEntriesInUse() > 0) &&
           (!audio.initialised || audio.superIndex.GetEntriesInUse() > 0);
}

// Builds the old indexes of both streams from the 'idx1' chunk directly behind the 'movi' list. If
// that chunk is absent or unreadable, the call succeeds only when the super indexes suffice.
uint32_t AVIFileReader::LoadOldIndexes(const CRIFFChunkAVIFileReaderLib& movi)
{
    // Streams whose OpenDML indexes list every chunk need no 'idx1'.
    const bool optional = SuperIndexesSuffice();
    const int64_t moviStart = movi.start;
    CRIFFChunkAVIFileReaderLib idx1;
    if (file->setFilePointerOffset(moviStart + 8 + int64_t(movi.size), FIO_Begin) != 0 ||
        idx1.Read(file.get(), true) != AVI_S_OK || !idx1.IsIDX1Chunk() || !idx1.data)
        return optional ? AVI_S_OK : AVI_E_FAIL;

    const uint32_t count = idx1.size / 16;
    const uint8_t* p = idx1.data.get();
    // The third character of a chunk id tells its kind: the 'd' in "00dc" is video, the 'w' in
    // "01wb" is audio. Entries of other kinds are left out of both tables.
    auto kind = [&](uint32_t i) { return char(p[uint64_t(i) * 16 + 2]); };
    uint32_t videoCount = 0, audioCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char k = kind(i);
        if (k == 'd' || k == 'i' || k == 'x')
            ++videoCount;
        else if (k == 'w')
            ++audioCount;
    }
    // Allocate fixes the table sizes, which is why the entries are counted in one pass and stored
    // in a second that must use the same test.
    if (audio.oldIndex.Allocate(audioCount) != AVI_S_OK || video.oldIndex.Allocate(videoCount) != AVI_S_OK)
        return AVI_E_FAIL;
    uint32_t v = 0, a = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + uint64_t(i) * 16;
        // Offsets count from the 'movi' type, 8 bytes into the list, and point at a chunk header
        // of 8 more bytes, hence 16 to reach the payload. With the list at 2000 and an offset of
        // 4, the payload is at 2020.
        const int64_t position = moviStart + 16 + int64_t(le32(e + 8));
        const char k = kind(i);
        if (k == 'd' || k == 'i' || k == 'x')
            video.oldIndex.SetEntry(v++, position, le32(e + 12), le32(e + 4));
        else if (k == 'w')
            audio.oldIndex.SetEntry(a++, position, le32(e + 12), le32(e + 4));
    }
    return AVI_S_OK;
}
