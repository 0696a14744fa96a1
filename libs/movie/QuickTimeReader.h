/*
 * Locates media in a movie and fetches it through the file type given as Reader. Open must succeed
 * first: it walks the top-level atoms, loads the 'moov' into movie_ and keeps the file open. Later
 * calls ask movie_ for an offset and size, then have file_ read that range into the caller's
 * buffer. Bytes may be used only after Wait; the Async methods stop before it, while the others
 * call it themselves.
 */
#pragma once
// Opens a movie file, finds and parses its 'moov' and reads video samples and runs of audio
// frames straight from the file. Codes of the layers below are ORed with 0x10000.

#include <cstring>
#include <new>

#include "libs/movie/FileReader.h"
#include "libs/movie/MovieAtom.h"
#include "libs/movie/QuickTimeFile.h"

template <class Reader>
class QuickTimeReader {
public:
    // Marks a code as having passed through this class: 10 becomes 0x1000A. ORing it in twice
    // changes nothing, and masking it off gives back the lower code.
    static constexpr int kLayer = 0x10000;

    QuickTimeReader() = default;
    ~QuickTimeReader() { file_.Close(); }
    QuickTimeReader(const QuickTimeReader&) = delete;
    QuickTimeReader& operator=(const QuickTimeReader&) = delete;

    int Open(const char* path);
    int FindMoovAtom(long long* position, unsigned long long* size);
    int ReadAtomSizeAndType(long long position, unsigned long long* size, unsigned int* type,
                            long long* nextPosition);
    int ReadVideoSampleAtSampleIndexAsync(unsigned long long sampleIndex, QuickTimeMediaSampleBuffer& buffer);
    int ReadVideoSampleAtSampleIndex(unsigned long long sampleIndex, QuickTimeMediaSampleBuffer& buffer);
    int ReadAudioFramesAtFrameIndexAsync(unsigned int audioIndex, long long frameIndex, unsigned int frameCount,
                                         unsigned int* framesRead, QuickTimeMediaSampleBuffer& buffer);
    int ReadAudioFramesAtFrameIndex(unsigned int audioIndex, long long frameIndex, unsigned int frameCount,
                                    unsigned int* framesRead, QuickTimeMediaSampleBuffer& buffer);
    int GetAudioSampleRate(unsigned int audioIndex, unsigned int* rate);
    int GetAudioFormat(unsigned int audioIndex, unsigned int* format, unsigned char* flag);
    int GetAudioInfo(unsigned int audioIndex, unsigned int* channels, unsigned int* sampleRate,
                     unsigned int* dataFormat);
    int IsSupportedZorviSourceFile(bool* supported);
    int GetVideoTimeCode(QuickTime64TimeCodeRecord* record);

    QuorbeamQuickTime64Atom::MovieAtom& MovieAtom() { return movie_; }
    // A caller of the Async methods reaches Wait through this reference.
    Reader& File() { return file_; }

private:
    QuorbeamQuickTime64Atom::MovieAtom movie_;
    Reader file_;
};

// Decodes one atom header at position and computes where the next atom starts. The outputs are
// zeroed first and filled only on success, so a failed call leaves no stale values. A 32-bit size
// of 0 is passed on as 0, which makes nextPosition equal position; the caller has to handle that.
template <class Reader>
int QuickTimeReader<Reader>::ReadAtomSizeAndType(long long position, unsigned long long* size, unsigned int* type,
                                                  long long* nextPosition) {
    if (size) *size = 0;
    if (type) *type = 0;
    if (nextPosition) *nextPosition = 0;
    // Only the bytes of the header are read: 8, and 8 more for a 64-bit size, so an atom at
    // the very end of the file is read without reading past it.
    QuickTimeMediaSampleBuffer header;
    int r = file_.Read(header, position, 8);
    if (r == 0) r = file_.Wait(header);
    if (r != 0) return r | kLayer;
    uint32_t size32 = 0, code = 0;
    if (!header.ReadUInt32BE(size32) || !header.ReadUInt32BE(code)) return 3 | kLayer;
    uint64_t full = size32;
    // A 32-bit size of 1 says that the real size follows in the next 8 bytes. That header is 16
    // bytes long, so a smaller total cannot be valid; the short form needs at least 8.
    if (size32 == 1) {
        r = file_.Read(header, position + 8, 8);
        if (r == 0) r = file_.Wait(header);
        if (r != 0) return r | kLayer;
        if (!header.ReadUInt64BE(full)) return 3 | kLayer;
        if (full < 16) return 4 | kLayer;
    } else if (size32 != 0 && size32 < 8) {
        return 4 | kLayer;
    }
    // Written as a subtraction so the test itself cannot overflow; past it, position + full fits
    // in a signed 64-bit value.
    if (full > static_cast<uint64_t>(INT64_MAX - position)) return 4 | kLayer;
    if (size) *size = full;
    if (type) *type = code;
    if (nextPosition) *nextPosition = position + static_cast<long long>(full);
    return 0;
}

// Hops from one top-level atom to the next by their sizes, without reading the contents. Media
// data of many gigabytes ahead of the 'moov' therefore costs a single header read.
template <class Reader>
int QuickTimeReader<Reader>::FindMoovAtom(long long* position, unsigned long long* size) {
    using QuorbeamQuickTime64Atom::FourCC;
    if (position) *position = 0;
    if (size) *size = 0;
    const int64_t fileSize = file_.FileSize();
    long long at = 0;
    for (bool first = true;; first = false) {
        // The end of the file before a 'moov': the reader's end-of-file code.
        if (fileSize >= 0 && at >= fileSize) return 10 | kLayer;
        unsigned long long atomSize = 0;
        unsigned int type = 0;
        long long next = 0;
        int r = ReadAtomSizeAndType(at, &atomSize, &type, &next);
        if (r != 0) return r;
        // An atom of size 0 does not advance, and the loop would read it forever. Every other
        // accepted size is at least 8, so the position grows on each pass. The test comes before
        // the 'moov' match, so a 'moov' of size 0 is refused too.
        if (next == at) return 1 | kLayer;
        // Only the first atom must be of a known type, which turns away files that are not movies
        // at once. Unknown types further on are skipped.
        if (first && type != FourCC("mdat") && type != FourCC("wide") && type != FourCC("free") &&
            type != FourCC("ftyp") && type != FourCC("moov"))
            return 2 | kLayer;
        if (type == FourCC("moov")) {
            if (position) *position = at;
            if (size) *size = atomSize;
            return 0;
        }
        at = next;
    }
}

template <class Reader>
int QuickTimeReader<Reader>::Open(const char* path) {
    if (file_.Open(path) != 0) return 1 | kLayer;
    long long position = 0;
    unsigned long long size = 0;
    if (FindMoovAtom(&position, &size) != 0) return 1;
    // The whole 'moov' must lie in the file before any memory is taken for it.
    const int64_t fileSize = file_.FileSize();
    // The search found the 'moov' before the end of the file, so fileSize - position is positive.
    // The last test guards the cast to unsigned long below, which may be only 32 bits wide.
    if (fileSize < 0 || size > static_cast<unsigned long long>(fileSize - position) ||
        size > static_cast<unsigned long long>(~0UL))
        return 10 | kLayer;
    QuickTimeMediaSampleBuffer buffer;
    int r = file_.Read(buffer, position, static_cast<unsigned long>(size));
    if (r == 0) r = file_.Wait(buffer);
    if (r != 0) return r | kLayer;
    if (movie_.Read(buffer) != 0) return 4 | kLayer;
    return 0;
}

template <class Reader>
int QuickTimeReader<Reader>::ReadVideoSampleAtSampleIndexAsync(unsigned long long sampleIndex,
                                                               QuickTimeMediaSampleBuffer& buffer) {
    unsigned long long offset = 0;
    unsigned int size = 0;
    int r = movie_.GetVideoSampleRetrievalInformationFromSampleIndex(sampleIndex, &offset, &size);
    if (r != 0) return r | kLayer;
    // File positions are signed, so a larger offset from the sample table would turn negative in
    // the cast below.
    if (offset > static_cast<unsigned long long>(INT64_MAX)) return 10 | kLayer;
    r = file_.Read(buffer, static_cast<long long>(offset), size);
    return r ? (r | kLayer) : 0;
}

// Returns once the sample is in the buffer. Codes from the Async call already carry kLayer; only
// those of Wait need it added.
template <class Reader>
int QuickTimeReader<Reader>::ReadVideoSampleAtSampleIndex(unsigned long long sampleIndex,
                                                          QuickTimeMediaSampleBuffer& buffer) {
    int r = ReadVideoSampleAtSampleIndexAsync(sampleIndex, buffer);
    if (r != 0) return r;
    r = file_.Wait(buffer);
    return r ? (r | kLayer) : 0;
}

// Reads at most up to the end of the chunk that holds frameIndex, so fewer frames than requested
// may arrive. A caller advances by framesRead and calls again. With 4-byte frames, 1000 requested
// and offsetInChunk 4000 in a chunk of 4096, wanted is 4000 but left is 96, so 24 frames are read.
template <class Reader>
int QuickTimeReader<Reader>::ReadAudioFramesAtFrameIndexAsync(unsigned int audioIndex, long long frameIndex,
                                                              unsigned int frameCount, unsigned int* framesRead,
                                                              QuickTimeMediaSampleBuffer& buffer) {
    if (framesRead) *framesRead = 0;
    if (frameIndex < 0) return 1 | kLayer;
    unsigned long long chunkOffset = 0, offsetInChunk = 0;
    unsigned int chunkBytes = 0, frameSize = 0;
    int r = movie_.GetAudioFrameRetrievalInformationFromFrameIndex(static_cast<int>(audioIndex),
                                                                   static_cast<unsigned long long>(frameIndex),
                                                                   &chunkOffset, &chunkBytes, &offsetInChunk,
                                                                   &frameSize);
    if (r != 0) return r | kLayer;
    // A frame size of 0 would make the count a division by zero, and 0 frames read would
    // leave a caller's loop without progress: both are failures.
    if (frameSize == 0 || frameCount == 0) return 1 | kLayer;
    // The product of two 32-bit values needs 64 bits.
    const uint64_t wanted = uint64_t(frameCount) * frameSize;
    // Also keeps the unsigned subtraction below from wrapping.
    if (offsetInChunk >= chunkBytes) return 1 | kLayer;
    const uint64_t left = chunkBytes - offsetInChunk;
    const uint64_t bytes = wanted < left ? wanted : left;
    const uint64_t frames = bytes / frameSize;
    // Happens when the rest of the chunk is shorter than one frame. Only whole frames are read, so
    // such a remainder is never handed out.
    if (frames == 0) return 1 | kLayer;
    r = file_.Read(buffer, static_cast<long long>(chunkOffset + offsetInChunk),
                   static_cast<unsigned long>(frames * frameSize));
    if (r != 0) return r | kLayer;
    if (framesRead) *framesRead = static_cast<unsigned int>(frames);
    return 0;
}

template <class Reader>
int QuickTimeReader<Reader>::ReadAudioFramesAtFrameIndex(unsigned int audioIndex, long long frameIndex,
                                                         unsigned int frameCount, unsigned int* framesRead,
                                                         QuickTimeMediaSampleBuffer& buffer) {
    int r = ReadAudioFramesAtFrameIndexAsync(audioIndex, frameIndex, frameCount, framesRead, buffer);
    if (r != 0) return r;
    r = file_.Wait(buffer);
    if (r != 0) {
        // The Async call has already stored the count, before the bytes arrived. It is taken back
        // here so that a failed read reports no frames.
        if (framesRead) *framesRead = 0;
        return r | kLayer;
    }
    return 0;
}

// Cuts the rate down to whole hertz, so 44100.5 gives 44100. The range test is phrased as a
// negation because every comparison with a NaN is false; 4294967296 is the first value that no
// longer fits 32 bits.
template <class Reader>
int QuickTimeReader<Reader>::GetAudioSampleRate(unsigned int audioIndex, unsigned int* rate) {
    double real = 0;
    int r = movie_.GetAudioSampleRate(audioIndex, &real);
    if (r != 0) return r | kLayer;
    if (!rate) return 1 | kLayer;
    // A version-2 description stores the rate as a double: a NaN, a negative or a huge value
    // from a damaged or hostile file is no rate at all.
    if (!(real >= 0 && real < 4294967296.0)) return QuorbeamQuickTime64Atom::kAbsent | kLayer;
    *rate = static_cast<unsigned int>(real);
    return 0;
}

// Each output is optional, and a null pointer skips its query. The format may already be stored
// when the endian query fails. The flag is 1 only for an endian value of 2.
template <class Reader>
int QuickTimeReader<Reader>::GetAudioFormat(unsigned int audioIndex, unsigned int* format, unsigned char* flag) {
    if (format) {
        int r = movie_.GetAudioDataFormat(audioIndex, format);
        if (r != 0) return r | kLayer;
    }
    if (flag) {
        unsigned short endian = 0;
        int r = movie_.GetAudioEndian(audioIndex, &endian);
        if (r != 0) return r | kLayer;
        *flag = endian == 2 ? 1 : 0;
    }
    return 0;
}

// Fills the requested outputs in order and stops at the first failure, so earlier ones may be set
// even when the call fails.
template <class Reader>
int QuickTimeReader<Reader>::GetAudioInfo(unsigned int audioIndex, unsigned int* channels, unsigned int* sampleRate,
                                          unsigned int* dataFormat) {
    if (channels) {
        int r = movie_.GetNumAudioChannels(audioIndex, channels);
        if (r != 0) return r | kLayer;
    }
    if (sampleRate) {
        int r = GetAudioSampleRate(audioIndex, sampleRate);
        // Passed on unchanged, because this class's own GetAudioSampleRate has already added
        // kLayer.
        if (r != 0) return r;
    }
    if (dataFormat) {
        int r = movie_.GetAudioDataFormat(audioIndex, dataFormat);
        if (r != 0) return r | kLayer;
    }
    return 0;
}

// A return of 0 means that the question was answered, not that the file is supported; the answer
// is in *supported. The handler name decides first, and the firmware data is consulted only when
// the name does not match.
template <class Reader>
int QuickTimeReader<Reader>::IsSupportedZorviSourceFile(bool* supported) {
    if (!supported) return 1 | kLayer;
    *supported = false;
    char name[64] = {};
    int r = movie_.GetVideoHandlerReferenceComponentName(name, sizeof name);
    if (r != 0) return r | kLayer;
    // An empty name is a failure, not a "no", and the firmware is not tried.
    if (name[0] == 0) return 10 | kLayer;
    if (std::strstr(name, "Zorvi")) {
        *supported = true;
        return 0;
    }
    char* firmware = nullptr;
    // The return code is not needed: firmware starts as null, and the result below requires both a
    // non-null string and a firmware atom with a payload.
    movie_.GetFirmwareVersion(&firmware);
    const QuorbeamQuickTime64Atom::ZorviCameraAtom* firm =
        movie_.userData ? movie_.userData->Camera(QuorbeamQuickTime64Atom::ZorviCameraAtom::kFirmware) : nullptr;
    *supported = firmware != nullptr && firm && firm->hasPayload;
    return 0;
}

// Takes the rate and reel name from the movie, then reads the time-code sample from the file and
// splits its frame count into a label. A count of 86405 at 24 gives 01:00:00:05. The record is
// cleared first, so after a failure it holds 00:00:00:00 and no reel.
template <class Reader>
int QuickTimeReader<Reader>::GetVideoTimeCode(QuickTime64TimeCodeRecord* record) {
    if (!record) return 4;
    record->Clear();
    unsigned int timeScale = 0, frameDuration = 0;
    unsigned char fps = 0;
    char reel[1024] = {};
    int r = movie_.GetVideoTimeCodeCalculationInformation(&timeScale, &frameDuration, &fps, reel, sizeof reel);
    if (r != 0) return r | kLayer;
    unsigned long long chunkOffset = 0, offsetInChunk = 0;
    unsigned int chunkSize = 0, sampleSize = 0;
    r = movie_.GetVideoTimeCodeRetrievalInformation(&chunkOffset, &chunkSize, &offsetInChunk, &sampleSize);
    if (r != 0) return r | kLayer;
    QuickTimeMediaSampleBuffer buffer;
    r = file_.Read(buffer, static_cast<long long>(chunkOffset + offsetInChunk), sampleSize);
    if (r == 0) r = file_.Wait(buffer);
    if (r != 0) return r | kLayer;
    uint32_t count = 0;
    // The count is the first big-endian 32-bit word of the sample; a sample shorter than 4 bytes
    // fails here.
    if (!buffer.ReadUInt32BE(count)) return 3 | kLayer;
    uint8_t h = 0, m = 0, s = 0, f = 0;
    // Fails when the movie gives a rate of 0.
    if (QuickTimeFile::TimeCodeFromTicks(count, fps, &h, &m, &s, &f) != 0) return 4 | kLayer;
    // An empty name is passed as null, so ReelName() answers null. Set copies the text, which has
    // to outlive the local array.
    record->Set(h, m, s, f, reel[0] ? reel : nullptr);
    return 0;
}
