#pragma once
// 'stbl' and its tables: time to sample, sync samples, sample to chunk, sample sizes and
// chunk offsets; the lookups that turn an index or a time into a file position and the
// appends a writer records chunks with. Lookups use run indexes built once per table, so
// their cost does not grow with the length of the movie.

#include <set>

#include "libs/movie/SampleDescriptionAtom.h"

namespace QuorbeamQuickTime64Atom {

class TimeToSampleAtom : public QuickTimeAtomStandardToFlags {
public:
    struct TimeToSampleTableEntry {
        uint32_t sampleCount = 0;
        uint32_t sampleDuration = 0;
        static constexpr uint64_t Size() { return 8; }
    };
    TimeToSampleAtom() : QuickTimeAtomStandardToFlags(FourCC("stts")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 8 + 8 * entries.size(); }
    void Dump(DumpSink& out, unsigned indent) const override;

    int MapSampleTimeToSampleIndex(int64_t mediaTime, uint32_t* index) const;
    int MapSampleIndexToSampleTime(uint32_t index, int64_t* mediaTime) const;
    int SetSampleCountAndDuration(uint32_t count, uint32_t duration);

    uint32_t numberOfEntries = 0;
    std::vector<TimeToSampleTableEntry> entries;

private:
    void BuildIndex() const;
    mutable bool indexed_ = false;
    mutable std::vector<int64_t> startTime_;       // start of each entry
    mutable std::vector<uint64_t> samplesBefore_;  // samples before each entry
    mutable std::vector<uint64_t> samplesEnd_;     // samples up to the end of each entry
};

class SyncSampleAtom : public QuickTimeAtomStandardToFlags {
public:
    SyncSampleAtom() : QuickTimeAtomStandardToFlags(FourCC("stss")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 8 + 4 * samples.size(); }
    void Dump(DumpSink& out, unsigned indent) const override;
    int IsKeyFrame(uint64_t index, uint8_t* isKey) const;

    uint32_t numberOfEntries = 0;
    std::set<uint32_t> samples;
};

class SampleToChunkAtom : public QuickTimeAtomStandardToFlags {
public:
    struct SampleToChunkTableEntry {
        uint32_t firstChunk = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t sampleDescriptionID = 0;
        static constexpr uint64_t Size() { return 12; }
    };
    SampleToChunkAtom() : QuickTimeAtomStandardToFlags(FourCC("stsc")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 8 + 12 * entries.size(); }
    void Dump(DumpSink& out, unsigned indent) const override;

    // Always 0; a chunk number of 0 means the index lies in no chunk (an empty table or a run
    // of zero samples per chunk).
    int MapSampleToChunk(uint64_t index, uint32_t* chunkNumber, uint32_t* indexInChunk,
                         uint32_t* samplesPerChunk) const;
    int GetNumberOfSamples(uint32_t chunkCount, uint32_t* count) const;
    int SetNumberOfSamples(uint32_t n);

    uint32_t numberOfEntries = 0;
    std::vector<SampleToChunkTableEntry> entries;
    uint32_t nextChunkNumber = 1;

private:
    void BuildIndex() const;
    mutable bool indexed_ = false;
    mutable std::vector<uint64_t> samplesBefore_;  // S(k) for k = 1 .. n-1
};

class SampleSizeAtom : public QuickTimeAtomStandardToFlags {
public:
    SampleSizeAtom() : QuickTimeAtomStandardToFlags(FourCC("stsz")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 12 + 4 * sizes.size(); }
    void Dump(DumpSink& out, unsigned indent) const override;

    int GetSampleSize(uint64_t index, uint32_t* size, uint8_t* isConstant) const;
    // Sum of the sizes of `count` samples from `first`; 1 when they run past the table.
    int SumOfSizes(uint64_t first, uint64_t count, uint64_t* sum) const;
    int SetSampleSize(uint32_t size);
    int SetSamplesSize(uint32_t size, uint32_t count);

    uint32_t sampleSize = 0;
    uint32_t numberOfEntries = 0;
    std::vector<uint32_t> sizes;

private:
    void BuildIndex() const;
    mutable bool indexed_ = false;
    mutable std::vector<uint64_t> prefix_;  // prefix_[i]: bytes of samples 0 .. i-1
};

class ChunkOffsetAtom : public QuickTimeAtomStandardToFlags {
public:
    ChunkOffsetAtom() : QuickTimeAtomStandardToFlags(FourCC("stco")) {}
    // Reads 'stco' or 'co64' (6 for another type).
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    int SetOffset(uint64_t offset);

    uint32_t numberOfEntries = 0;
    std::vector<uint64_t> offsets;
};

class SampleTableAtom : public QuickTimeAtom {
public:
    struct SampleAccessOptimizationEntry {
        uint32_t first = 0, second = 0;
    };

    explicit SampleTableAtom(uint32_t mediaKind = 0);
    SampleTableAtom(const SampleTableAtom&) = default;
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    int BuildOptimizationTable(bool) { return kOk; }
    uint32_t MediaKind() const { return mediaKind; }

    int GetNumberOfSamples(uint32_t* count) const;
    int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                          uint64_t* offsetInChunk, uint32_t* sampleSize) const;
    int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* sampleOffset,
                                                          uint32_t* sampleSize) const;
    int GetVideoSampleRetrievalInformationFromSampleTime(int64_t mediaTime, uint64_t* chunkOffset,
                                                         uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                         uint32_t* sampleSize) const;
    int GetVideoSampleRetrievalInformationFromSampleTime(int64_t mediaTime, uint64_t* sampleOffset,
                                                         uint32_t* sampleSize) const;
    int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffset, uint32_t* chunkBytes,
                                                        uint64_t* offsetInChunk, uint32_t* frameSize) const;
    int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* frameOffset,
                                                        uint32_t* frameSize) const;
    int GetTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize, uint64_t* offsetInChunk,
                                        uint32_t* sampleSize) const;
    int GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration, uint8_t* framesPerSecond,
                                          char* reelName, uint32_t reelNameLength) const;
    int IsKeyFrame(uint32_t index, uint8_t* isKey) const;
    int GetVideoSampleSize(uint32_t index, uint32_t* size) const;
    int FindVideoSampleOffsetInChunk(uint64_t index, uint32_t indexInChunk, uint64_t* offset) const;
    int FindVideoChunkSize(uint64_t index, uint32_t indexInChunk, uint32_t samplesPerChunk, uint64_t* chunkSize) const;

    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
    int PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                        SoundSampleDescription::SupportedCodecFormats format, SoundSampleDescription::Endian endian);
    int PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames);
    int SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount, const uint32_t* sampleSizes,
                                          uint32_t sampleDuration);
    int SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount, const uint32_t* sampleSizes,
                                          const uint32_t* sampleDurations);
    int SetAudioFramesChunkRetrievalInformation(uint64_t chunkOffset, uint32_t frameCount);
    int SetTimeCodeChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleSize);

    SampleDescriptionAtom sampleDescription;
    SampleSizeAtom sampleSize;
    SampleToChunkAtom sampleToChunk;
    ChunkOffsetAtom chunkOffset;
    CopyPtr<TimeToSampleAtom> timeToSample;
    CopyPtr<SyncSampleAtom> syncSample;
    uint32_t mediaKind;
    std::vector<SampleAccessOptimizationEntry> optimizationTable;
    // Other children ('ctts', 'sgpd', 'sbgp', ...) kept as read: composition offsets and sample
    // groups must survive a rewrite.
    UnparsedAtomMap kept;

private:
    // Chunk number, index in chunk and samples per chunk of sample `index`; 1 when it lies in
    // no chunk of the offset table.
    int Locate(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk, uint32_t* samplesPerChunk) const;
};

}  // namespace QuorbeamQuickTime64Atom
