/*
 * Declares a movie's in-memory tree and the two atoms that stand beside it in a written file.
 * MovieAtom owns what is below it: the header by value, the tracks in a vector, the user data
 * through a deep-copying pointer and the remaining children in a map keyed by type. Queries are
 * const and mostly return a result code, with their values delivered through pointer arguments;
 * the creating and setting calls are non-const. A header is written ahead of its body with the
 * total from Size(), so a class's Size() and Write must change together. FtypAtom and
 * MdatAtomPrefix hold no link to MovieAtom.
 */
#pragma once
// 'moov', the root of the parsed movie: its header, tracks, user data and any other children
// (kept as read); the queries the movie reader answers through it, the writer-side track
// creation, and the two top-level atoms a writer emits before the media data.

#include "libs/movie/TrackAtom.h"
#include "libs/movie/UserDataAtom.h"

namespace QuorbeamQuickTime64Atom {

class MovieHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    // The base constructor stamps creation and modification time with the current clock, so a new
    // header is dated without further calls.
    MovieHeaderAtom() : QuickTimeAtomStandardToModificationTime(FourCC("mvhd")) {}
    // Version 1 carries 64-bit times and duration.
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // The base counts the header, version, flags and two times. Added here are 4 bytes of time
    // scale, the duration at the version's width, and 80 fixed bytes: rate 4, volume 2, reserved
    // 10, matrix 36, six 32-bit times 24 and next track ID 4. Version 0 gives 20 + 4 + 4 + 80 =
    // 108 bytes, version 1 gives 28 + 4 + 8 + 80 = 120.
    uint64_t Size() const override { return QuickTimeAtomStandardToModificationTime::Size() + 4 + TimeWidth() + 80; }
    void Dump(DumpSink& out, unsigned indent) const override;

    uint32_t timeScale = 0;
    // Counted in units of 1/timeScale second: 1800 at a time scale of 600 is 3 seconds. Size()
    // allows it 4 bytes in version 0, so a longer value needs version 1.
    uint64_t duration = 0;
    // The rate is 16.16 and the volume below 8.8 fixed point, so both defaults mean 1.0.
    uint32_t preferredRate = 0x00010000;
    uint16_t preferredVolume = 0x0100;
    uint8_t reserved[10] = {};
    // The identity transform. The third value of each row is 2.30 fixed point and the others are
    // 16.16, which is why 1.0 appears both as 0x00010000 and as 0x40000000.
    uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    uint32_t previewTime = 0, previewDuration = 0, posterTime = 0, selectionTime = 0, selectionDuration = 0,
             currentTime = 0;
    // Track IDs start at 1 in this format; 0 is not a valid ID.
    uint32_t nextTrackID = 1;
};

class FtypAtom : public QuickTimeAtom {
public:
    FtypAtom() : QuickTimeAtom(FourCC("ftyp")) {}
    int Write(FileBuffer& buffer) override;
    // Brand 4, version 4 and four compatible brands of 4 bytes make 24, so the atom takes 32
    // bytes. Brand slots left at 0 are counted too.
    uint64_t Size() const override { return HeaderLength() + 24; }
    uint32_t majorBrand = 0;
    uint32_t minorVersion = 0;
    uint32_t compatibleBrands[4] = {};
};

// The inherited Size() covers the header alone, and the base Write would overwrite the held size
// with it. The override keeps the caller's value, so `size` must be set to header plus media data
// before writing; it starts at 0.
class MdatAtomPrefix : public QuickTimeAtom {
public:
    MdatAtomPrefix() : QuickTimeAtom(FourCC("mdat")) {}
    // Writes the held size as it stands: 16 bytes when it needs 64 bits, else 8.
    int Write(FileBuffer& buffer) override;
};

class MovieAtom : public QuickTimeAtom {
public:
    MovieAtom() : QuickTimeAtom(FourCC("moov")) {}
    // Declaring this overload hides the typed Read(buffer, expectedType) for calls on a MovieAtom.
    // Through a QuickTimeAtom reference the typed one is still callable, but it reads the header
    // only and no children.
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    // Counts the kept children with their headers: two small ones with payloads of 12 and 20 bytes
    // give 8 + 12 + 8 + 20 = 48.
    uint64_t GetDiskSizeOfUnparsedAtoms() const { return DiskSizeOfUnparsedAtoms(unparsed); }

    bool HasVideo() const;
    bool HasAudio() const;
    int GetNumAudioTracks(unsigned int* count) const;
    int MapAudioTrackIndexToGlobalTrackIndex(unsigned int audioIndex, unsigned int* trackIndex) const;
    int GetFrameDimensions(unsigned int* width, unsigned int* height) const;
    int GetVideoFrameRate(unsigned int* frameDuration, unsigned int* timeScale) const;
    int GetNumberOfFrames(unsigned int* count) const;
    int GetVideoCodecType(unsigned int* codec) const;
    int GetPixelAspectRatio(unsigned int* hSpacing, unsigned int* vSpacing) const;
    int GetImageDescriptionExtension(unsigned int extensionType, unsigned char* buffer, unsigned long long bufferSize,
                                     unsigned long long* extensionSize) const;
    int GetVideoHandlerReferenceComponentName(char* name, unsigned int capacity) const;
    int GetAudioDataFormat(unsigned int audioIndex, unsigned int* format) const;
    int GetAudioEndian(unsigned int audioIndex, unsigned short* endian) const;
    int GetNumAudioChannels(unsigned int audioIndex, unsigned int* channels) const;
    int GetAudioFrameSize(unsigned int audioIndex, unsigned int* bytes) const;
    int GetAudioBitsPerSample(unsigned int audioIndex, unsigned short* bits) const;
    int GetAudioBytesPerSample(unsigned int audioIndex, unsigned int* bytes) const;
    int GetAudioDuration(unsigned int audioIndex, unsigned int* duration) const;
    int GetAudioSampleRate(unsigned int audioIndex, double* rate) const;
    int GetVideoSampleRetrievalInformationFromSampleTime(long long t, unsigned long long* offset,
                                                         unsigned int* size) const;
    int GetVideoSampleRetrievalInformationFromSampleTime(long long t, unsigned long long* chunkOffset,
                                                         unsigned int* chunkSize, unsigned long long* offsetInChunk,
                                                         unsigned int* sampleSize) const;
    int GetVideoSampleRetrievalInformationFromSampleIndex(unsigned long long index, unsigned long long* offset,
                                                          unsigned int* size) const;
    // Reports the chunk and the sample's place inside it separately, where the shorter overload
    // gives a single offset and size.
    int GetVideoSampleRetrievalInformationFromSampleIndex(unsigned long long index, unsigned long long* chunkOffset,
                                                          unsigned int* chunkSize, unsigned long long* offsetInChunk,
                                                          unsigned int* sampleSize) const;
    // audioIndex is signed in both frame lookups and in SetAudioFramesChunkRetrievalInformation,
    // but unsigned in the other audio calls.
    int GetAudioFrameRetrievalInformationFromFrameIndex(int audioIndex, unsigned long long frame,
                                                        unsigned long long* offset, unsigned int* frameSize) const;
    int GetAudioFrameRetrievalInformationFromFrameIndex(int audioIndex, unsigned long long frame,
                                                        unsigned long long* chunkOffset, unsigned int* chunkBytes,
                                                        unsigned long long* offsetInChunk,
                                                        unsigned int* frameSize) const;

    // Camera user data, forwarded to the user data atom; null and 0 without one.
    int GetCameraID(unsigned char** data, unsigned int* count) const;
    int GetCameraSettings(unsigned int** words, unsigned int* count) const;
    int GetCameraLens(unsigned char** data, unsigned int* count) const;
    int GetCameraFOV(unsigned char** data, unsigned int* count) const;
    int GetFirmwareVersion(char** text) const;
    int AudioTrackCount() const;
    int GetColorMatrix(unsigned short* primaries, unsigned short* transfer, unsigned short* matrix) const;
    int GetVideoBitDepth(unsigned short* depth) const;
    int GetVideoMediaStart(unsigned int* start) const;
    int GetAudioMediaStart(unsigned int audioIndex, unsigned int* start) const;

    // Time code: the track the video track references as 'tmcd', its description's values
    // and where its one sample lies.
    int GetVideoTimeCodeTrackIndex(unsigned int* trackIndex) const;
    int GetVideoTimeCodeCalculationInformation(unsigned int* timeScale, unsigned int* frameDuration,
                                               unsigned char* framesPerSecond, char* reelName,
                                               unsigned int reelNameLength) const;
    int GetVideoTimeCodeRetrievalInformation(unsigned long long* chunkOffset, unsigned int* chunkSize,
                                             unsigned long long* offsetInChunk, unsigned int* sampleSize) const;

    // Writer side.
    int SetVideoChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleCount,
                                          unsigned int* sampleSizes, unsigned int sampleDuration);
    // Takes an array of durations where the overload above takes one for the whole chunk. A
    // literal 0 as last argument is ambiguous between the two; 0u selects the single duration.
    int SetVideoChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleCount,
                                          unsigned int* sampleSizes, unsigned int* sampleDurations);
    int SetAudioFramesChunkRetrievalInformation(int audioIndex, unsigned long long chunkOffset,
                                                unsigned int frameCount);
    int SetVideoTimeCodeChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleSize);
    int CreateVideoTrack(unsigned int width, unsigned int height, unsigned int hSpacing, unsigned int vSpacing,
                         unsigned short depth, unsigned int dataFormat, unsigned int vendor, unsigned short version,
                         const char* compressorName);
    int CreateAudioTrack(unsigned short numChannels, unsigned int bytesPerSample, unsigned short bitsPerSample,
                         unsigned int sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                         SoundSampleDescription::Endian endian, unsigned int* audioIndex);
    int CreateVideoTimeCodeTrack(unsigned int timeScale, unsigned int frameDuration, unsigned char numberOfFrames,
                                 float width, float height, float verticalOffset);
    int FinalizeAudio();
    // Frame-rate and time-code finalisation (TimeCodeFinalization.cpp).
    int SetVideoFrameRate(unsigned int frameDuration, unsigned int timeScale);
    int GetVideoDuration(unsigned int* duration) const;
    int FinalizeVideoTimeCode(unsigned int timeScale, unsigned int duration);
    int SetVideoTimeCodeReelName(const char* name);
    void SetVideoTimeCodeDropFrameTimeCode();
    void ClearVideoTimeCodeDropFrameTimeCode();

    MovieHeaderAtom movieHeader;
    // Appending can reallocate the vector, so a TrackAtom pointer or reference into it must not be
    // held across the creation of another track.
    std::vector<TrackAtom> tracks;
    // Holds one atom per type, and copying the movie copies the payloads as well.
    UnparsedAtomMap unparsed;
    // Null when there is no user data, so test it before dereferencing. Copying the movie clones
    // the atom, and the two copies never share it.
    CopyPtr<UserDataAtom> userData;

    const TrackAtom* VideoTrack() const;
    TrackAtom* VideoTrack();
    // Answers twice: the track as the return value and a result code through `result`.
    const TrackAtom* AudioTrack(unsigned int audioIndex, int* result) const;
    const MediaInformationAtom* AudioInformation(unsigned int audioIndex, int* result) const;
    const MediaInformationAtom* VideoInformation() const;
};

}  // namespace QuorbeamQuickTime64Atom
