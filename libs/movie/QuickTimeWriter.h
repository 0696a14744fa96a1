#pragma once
// Writes a QuickTime movie in one forward pass: a 48-byte prefix ('ftyp', 'wide', the 'mdat'
// header), the media data as it arrives, and at Close the patched 'mdat' size and the 'moov'
// atom built in memory. Offsets are 64-bit; the 'wide' atom leaves room for the 16-byte
// 'mdat' header of media data past 4 GiB. Codes: 0 success; refusals by state 0x20000; file,
// buffer and serialisation failures the callee's code | 0x20000; sample-table failures
// | 0x10000.
//
// A failed media write poisons the file: Close then writes no 'moov' and leaves the
// placeholder 'mdat' size, so no reader takes the file for a whole movie.

#include "libs/movie/FileWriter.h"
#include "libs/movie/MovieAtom.h"
#include "libs/movie/QuickTimeFile.h"

#include <vector>

namespace QuorbeamQuickTime64Atom {

class WideAtom : public QuickTimeAtom {
public:
    WideAtom() : QuickTimeAtom(FourCC("wide")) {}
};

}  // namespace QuorbeamQuickTime64Atom

template <class Writer>
class BasicQuickTimeWriter : public QuickTimeFile {
public:
    static constexpr int kWriterLayer = 0x20000;
    static constexpr int kTableLayer = 0x10000;
    static constexpr uint32_t kMdatPlaceholder = 8675309;
    static constexpr int64_t kPrefixSize = 48;

    explicit BasicQuickTimeWriter(QuickTime64IAllocator* allocator = nullptr) : allocator_(allocator) {}
    // Closes the file (ignoring the result) like Close.
    ~BasicQuickTimeWriter() { Close(); }
    BasicQuickTimeWriter(const BasicQuickTimeWriter&) = delete;
    BasicQuickTimeWriter& operator=(const BasicQuickTimeWriter&) = delete;

    int Create(const char* path);
    int PrepareWriterForVideo(uint32_t width, uint32_t height, uint32_t frameDuration, uint32_t timeScale,
                              uint32_t hSpacing, uint32_t vSpacing, uint16_t depth, uint32_t dataFormat,
                              uint32_t vendor, uint16_t version, const char* compressorName);
    int PrepareWriterForAudio(uint32_t trackCount, uint32_t numChannels, uint32_t bytesPerSample,
                              uint16_t bitsPerSample, uint32_t sampleRate,
                              QuorbeamQuickTime64Atom::SoundSampleDescription::SupportedCodecFormats format,
                              QuorbeamQuickTime64Atom::SoundSampleDescription::Endian endian);
    int PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames,
                                      float width, float height, float verticalOffset);

    virtual int WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration);
    virtual int WriteVideoSampleAsync(QuickTimeMediaSampleBuffer& sample, uint32_t duration);
    // audioIndex counts audio tracks only. No frames record nothing; bytes that are not
    // frameCount whole frames answer 1.
    virtual int WriteAudioFrames(QuickTimeMediaSampleBuffer& frames, int audioIndex, uint32_t frameCount);
    virtual int WriteAudioFramesAsync(QuickTimeMediaSampleBuffer& frames, int audioIndex, uint32_t frameCount);
    virtual int WriteVideoTimeCode(QuickTime64TimeCodeRecord* record);
    virtual int Close();
    // Closes the file without finishing it (no 'moov'): for a movie whose making failed.
    int Abandon();

    // Samples of a stream with reordered frames (H.264): whether the sample is a sync
    // sample and how far its display time lies after its decode time. Close then writes the
    // sync samples ('stss'), the display offsets ('ctts') and an edit that starts at the
    // first displayed frame.
    int WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration, bool sync, int32_t displayOffset);

    QuorbeamQuickTime64Atom::MovieAtom& Movie() { return movie; }

    // Assigned by the owner after PrepareWriterForVideo; when not 0 it is every video
    // sample's duration.
    uint32_t defaultVideoSampleDuration = 0;

private:
    int WriteAt(FileBuffer& buffer, long long position, unsigned long size);
    int WriteMedia(QuickTimeMediaSampleBuffer& data, long long* offset);
    int FinishVideoTiming();
    int CloseSteps(long long end, int* atomFailure);

    QuorbeamQuickTime64Atom::MovieAtom movie;
    Writer file;
    uint32_t frameDuration_ = 1;
    uint32_t timeScale_ = 1;
    bool created_ = false;
    bool videoPrepared_ = false;
    bool audioPrepared_ = false;
    bool timeCodeTrackPrepared_ = false;
    bool timeCodeWritten_ = false;
    bool closed_ = false;
    int failure_ = 0;  // the first failed media write
    QuickTime64IAllocator* allocator_;

    // Per video sample, kept only once a sample came with its sync flag and display offset.
    bool videoTimingGiven_ = false;
    std::vector<uint8_t> videoSync_;
    std::vector<int32_t> videoDisplayOffsets_;
    std::vector<uint32_t> videoDurations_;
};

extern template class BasicQuickTimeWriter<SyncFileWriter>;
