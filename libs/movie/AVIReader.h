#pragma once
// Reads AVI files through their AVI 1.0 index ('idx1') and their OpenDML two-level index
// ('indx' super index pointing at 'ix##' standard indexes), so frames past the first RIFF form
// are found too. Video frames come by index, block-aligned through a second file handle;
// audio comes as a byte stream by position. Reader only. Results are 32-bit codes: 0 success,
// 0x80004005 failure, 0x80004003 missing pointer, 0x80070057 invalid argument,
// 0x8007000E out of memory.

#include "libs/movie/FileIO.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t AVI_S_OK = 0;
constexpr uint32_t AVI_E_FAIL = 0x80004005;
constexpr uint32_t AVI_E_POINTER = 0x80004003;
constexpr uint32_t AVI_E_INVALIDARG = 0x80070057;
constexpr uint32_t AVI_E_OUTOFMEMORY = 0x8007000E;

// Little-endian records with the layout of the AVI file structures.
struct _avimainheader {
    uint32_t dwMicroSecPerFrame, dwMaxBytesPerSec, dwPaddingGranularity, dwFlags;
    uint32_t dwTotalFrames, dwInitialFrames, dwStreams, dwSuggestedBufferSize;
    uint32_t dwWidth, dwHeight, dwReserved[4];
};
struct _avistreamheader {
    uint32_t fccType, fccHandler, dwFlags;
    uint16_t wPriority, wLanguage;
    uint32_t dwInitialFrames, dwScale, dwRate, dwStart, dwLength, dwSuggestedBufferSize;
    uint32_t dwQuality, dwSampleSize;
    struct { int16_t left, top, right, bottom; } rcFrame;
};
struct _aviextheader {
    uint32_t dwGrandFrames;
    uint32_t dwFuture[61];
};
struct AVIBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth, biHeight;
    uint16_t biPlanes, biBitCount;
    uint32_t biCompression, biSizeImage;
    int32_t biXPelsPerMeter, biYPelsPerMeter;
    uint32_t biClrUsed, biClrImportant;
};
struct AVIWaveFormat {
    uint16_t wFormatTag, nChannels;
    uint32_t nSamplesPerSec, nAvgBytesPerSec;
    uint16_t nBlockAlign, wBitsPerSample, cbSize;
    uint8_t extra[2];
};
static_assert(sizeof(_avimainheader) == 56 && sizeof(_avistreamheader) == 56 &&
              sizeof(_aviextheader) == 248 && sizeof(AVIBitmapInfoHeader) == 40 &&
              sizeof(AVIWaveFormat) == 20);

// A four-character code as the four bytes stand in the file.
constexpr uint32_t AVIFourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// One chunk as read from the file; the size is rounded up to even (the pad byte is payload).
class CRIFFChunkAVIFileReaderLib {
public:
    CRIFFChunkAVIFileReaderLib() = default;
    CRIFFChunkAVIFileReaderLib(const CRIFFChunkAVIFileReaderLib&) = delete;
    CRIFFChunkAVIFileReaderLib& operator=(const CRIFFChunkAVIFileReaderLib&) = delete;

    // Reads a header at the file's position: a list stops after its type, 'JUNK' is skipped,
    // any other chunk leaves the file at its payload, or after it with readData. A payload that
    // reaches past the end of the file is refused before anything is allocated.
    uint32_t Read(FileIO* file, bool readData);
    uint32_t Destroy();

    bool IsListChunk() const { return code == AVIFourCC("LIST"); }
    bool IsRiffChunk() const { return code == AVIFourCC("RIFF"); }
    bool IsJunkChunk() const { return code == AVIFourCC("JUNK"); }
    bool IsSTRHChunk() const { return code == AVIFourCC("strh"); }
    bool IsSTRFChunk() const { return code == AVIFourCC("strf"); }
    bool IsAVIHChunk() const { return code == AVIFourCC("avih"); }
    bool IsDMLHChunk() const { return code == AVIFourCC("dmlh"); }
    bool IsINDXChunk() const { return code == AVIFourCC("indx"); }
    bool IsIDX1Chunk() const { return code == AVIFourCC("idx1"); }
    bool IsIXnnChunk() const { return (code & 0xFFFF) == (AVIFourCC("ix00") & 0xFFFF); }
    bool HeaderCheck(uint32_t fourcc) const { return code == fourcc; }
    bool IdCheck(uint32_t type) const { return listType == type; }
    bool HeaderAndIdCheck(uint32_t fourcc, uint32_t type) const { return code == fourcc && listType == type; }
    bool VerifyAVI() const { return HeaderAndIdCheck(AVIFourCC("RIFF"), AVIFourCC("AVI ")); }
    bool VerifyAVIX() const { return HeaderAndIdCheck(AVIFourCC("RIFF"), AVIFourCC("AVIX")); }

    // Code and size as two words, then at most size - 8 payload bytes.
    bool CopyData(void* buffer, uint32_t size, uint32_t fourcc) const;
    // Payload bytes into a record; bytes the payload does not hold read as zero.
    void CopyPayload(void* record, uint32_t recordSize) const;
    void CopyDataToAVIH(_avimainheader* h) const { CopyPayload(h, sizeof *h); }
    void CopyDataToSTRH(_avistreamheader* h) const { CopyPayload(h, sizeof *h); }
    void CopyDataToDMLH(_aviextheader* h) const { CopyPayload(h, sizeof *h); }

    uint32_t code = 0;
    uint32_t size = 0;
    uint32_t listType = 0;
    std::unique_ptr<uint8_t[]> data;
    int64_t start = 0;
};

class AVIIndexBase {
public:
    virtual ~AVIIndexBase() = default;
    virtual uint32_t GetFrameInfo(uint32_t index, int64_t* position, uint32_t* size) = 0;
    virtual uint32_t IsKeyFrame(uint32_t index) = 0;
};

// A stream's share of 'idx1'.
class AVIOldIndex : public AVIIndexBase {
public:
    struct Entry {
        int64_t position;
        uint32_t size;
        uint32_t flags;
    };
    uint32_t Allocate(uint32_t count);
    uint32_t SetEntry(uint32_t i, int64_t position, uint32_t size, uint32_t flags);
    uint32_t GetFrameInfo(uint32_t index, int64_t* position, uint32_t* size) override;
    uint32_t IsKeyFrame(uint32_t index) override;
    uint32_t Destroy();
    uint32_t Count() const { return uint32_t(entries.size()); }

private:
    std::vector<Entry> entries;
};

// A stream's 'indx' and, once loaded, the 'ix##' standard indexes it points at.
class AVISuperIndex : public AVIIndexBase {
public:
    struct Entry {
        uint64_t qwOffset;
        uint32_t dwSize;
        uint32_t dwDuration;
    };
    struct Header {
        uint16_t wLongsPerEntry;
        uint8_t bIndexSubType, bIndexType;
        uint32_t nEntriesInUse, dwChunkId, dwReserved[3];
    };
    static constexpr uint32_t kRawAreaSize = 16376;

    class CFrameIndex {
    public:
        // Takes the payload of an 'ix##' chunk; fails when its entry count runs past it.
        uint32_t Take(std::unique_ptr<uint8_t[]> payload, uint32_t payloadSize, uint32_t firstFrame);
        uint32_t GetFrameInfo(uint32_t frame, int64_t* position, uint32_t* size) const;
        bool Loaded() const { return chunkData != nullptr; }
        uint8_t IndexType() const { return bIndexType; }
        uint8_t IndexSubType() const { return bIndexSubType; }
        uint32_t EntriesInUse() const { return nEntriesInUse; }

    private:
        std::unique_ptr<uint8_t[]> chunkData;
        uint32_t chunkSize = 0;
        uint16_t wLongsPerEntry = 0;
        uint8_t bIndexSubType = 0, bIndexType = 0;
        uint32_t nEntriesInUse = 0, dwChunkId = 0;
        uint64_t qwBaseOffset = 0;
        uint32_t firstFrame = 0;
    };

    uint32_t InitializeFromINDX(const CRIFFChunkAVIFileReaderLib& chunk);
    uint32_t Read(FileIO* file);
    uint32_t GetEntriesInUse() const { return entries.empty() ? 0 : header.nEntriesInUse; }
    const Entry* GetEntry(uint32_t i) const { return i < entries.size() ? &entries[i] : nullptr; }
    uint32_t GetFrameInfo(uint32_t frame, int64_t* position, uint32_t* size) override;
    uint32_t IsKeyFrame(uint32_t frame) override;
    uint32_t Destroy();

    // The standard indexes, loaded once; a failed load keeps those read before it.
    uint32_t LoadFrameIndices(FileIO* file);
    bool FrameIndicesLoaded() const { return !frameIndexes.empty(); }

private:
    uint32_t TakeEntries(const uint8_t* raw, uint64_t rawSize);

    uint32_t code = 0;
    uint32_t size = 0;
    Header header{};
    std::vector<Entry> entries;
    std::vector<CFrameIndex> frameIndexes;
};

class AVIFileReader;

class AVIStream {
public:
    virtual ~AVIStream() = default;
    virtual uint32_t Destroy();
    virtual uint32_t GetFormat() { return header.fccHandler; }

    uint32_t LoadFrameIndicesAsNeeded();
    // The super index when it lists entries, else the old index.
    AVIIndexBase& Index();

    bool initialised = false;
    _avistreamheader header{};
    AVIFileReader* reader = nullptr;
    AVISuperIndex superIndex;
    AVIOldIndex oldIndex;
};

class AVIVideoStream : public AVIStream {
public:
    static constexpr uint32_t kMaxExtraFormatBytes = 1584;

    uint32_t Destroy() override;
    uint32_t GetFormat() override { return header.fccHandler ? header.fccHandler : bitmapHeader.biCompression; }

    uint32_t Initialize(const _avistreamheader& streamHeader, const CRIFFChunkAVIFileReaderLib& format);
    // The frame's size and where to read it in whole blocks of `alignment` (0: 512): read
    // alignedSize bytes at alignedPosition and find the frame at byte `leading`.
    uint32_t GetSampleParameters(uint32_t frame, uint32_t alignment, uint32_t* size, int32_t* leading,
                                 uint64_t* alignedPosition, uint32_t* alignedSize);
    uint32_t ReadSample(FileIO* file, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    uint32_t GetFrameSize(uint32_t frame);
    uint32_t IsKeyFrame(uint32_t frame);
    uint32_t SetPixelAspectRatio(int32_t num, int32_t den);
    uint32_t ComputePixelAspectRatio(int32_t width, int32_t height);

    AVIBitmapInfoHeader bitmapHeader{};
    uint8_t extraFormat[kMaxExtraFormatBytes] = {};
    uint32_t extraFormatSize = 0;
    int32_t pixelAspectNum = 1;
    int32_t pixelAspectDen = 1;
};

class AVIAudioStream : public AVIStream {
public:
    uint32_t Destroy() override;
    uint32_t Initialize(const _avistreamheader& streamHeader, const CRIFFChunkAVIFileReaderLib& format);

    // Positions are in units of `unit` bytes (the callers pass the sample frame size).
    uint32_t SetReadPointerToStart();
    uint32_t SetReadPointerToSampleForVideoFrame(uint32_t frame, float frameRate, uint32_t* unitsPerFrame,
                                                 uint32_t unit);
    uint32_t GetDataFromPosition(int64_t position, uint8_t* buffer, uint32_t count, uint32_t unit,
                                 uint32_t* delivered, FileIO* file = nullptr);
    uint32_t GetData(uint8_t* buffer, uint32_t count, uint32_t unit, uint32_t* delivered, FileIO* file);
    uint32_t FindAudioChunk(int64_t position, uint32_t unit);

    AVIWaveFormat waveFormat{};
    uint64_t m_currentChunk = 0;
    uint64_t offsetInChunk = 0;
    uint64_t currentPosition = 0;

private:
    // Walks whole chunks of `divisor` bytes per unit from the first one up to `start` units.
    uint32_t SkipToStart(uint64_t start, uint32_t divisor);
};

class AVIFileReader {
public:
    AVIFileReader();
    ~AVIFileReader();
    AVIFileReader(const AVIFileReader&) = delete;
    AVIFileReader& operator=(const AVIFileReader&) = delete;

    uint32_t OpenFile(const char* path);
    uint32_t Destroy();
    uint32_t Video_GetFrameSize(uint32_t frame) { return video.GetFrameSize(frame); }
    uint32_t Video_IsKeyFrame(uint32_t frame) { return video.IsKeyFrame(frame); }

    FileIO* File() const { return file.get(); }
    BlockFileIO* BlockFile() const { return blockFile.get(); }
    int64_t FileSize() const { return fileSize; }

    _avimainheader mainHeader{};
    _aviextheader extendedHeader{};
    AVIVideoStream video;
    AVIAudioStream audio;

private:
    uint32_t StreamList(const CRIFFChunkAVIFileReaderLib& list);
    uint32_t LoadOldIndexes(const CRIFFChunkAVIFileReaderLib& movi);
    bool SuperIndexesSuffice();

    std::unique_ptr<FileIO> file;
    std::unique_ptr<BlockFileIO> blockFile;
    bool ownsFiles = false;
    int64_t fileSize = 0;
};
