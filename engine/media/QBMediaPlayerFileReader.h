#pragma once
// The engine's file readers: one interface over movie (and MP4) files and AVI files. A reader
// opens one file, answers its video and audio properties, reads one compressed video sample
// and runs of PCM audio frames. Readers serve one thread at a time; the caches that keep them
// open use the variants with a use counter.
//
// Statuses: 2 null out-pointer, 4 an audio format the engine does not read, 5 extended
// property not present, 7 file not opened, not read or property not available, 12 no image
// description extension, 27 an empty AVI sample.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "libs/movie/AVIReader.h"
#include "libs/movie/QuickTimeReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QBMediaPlayerAudioChunk;
class QBMediaPlayerFileBuffer;
class QBMediaPlayerSampleBuffer;

namespace QBMediaPlayerFileReaderStatus {
inline constexpr unsigned NoImageDescriptionExtension = 12;
inline constexpr unsigned NotRead = 7;
inline constexpr unsigned EmptySample = 27;
}  // namespace QBMediaPlayerFileReaderStatus

class QBMediaPlayerFilePropertyAccesserVisual {
public:
    virtual ~QBMediaPlayerFilePropertyAccesserVisual() = default;
    virtual bool HasVideo() = 0;
    virtual bool IsProgressive() = 0;
    virtual unsigned GetVideoCodecType(unsigned* code) = 0;
    virtual unsigned GetVideoFrameDimensions(unsigned* width, unsigned* height) = 0;
    // rate = frame duration in time units, scale = time units per second.
    virtual unsigned GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale) = 0;
    virtual unsigned GetVideoNumberOfFrames(unsigned* frames) = 0;
    virtual unsigned GetVideoPixelAspectRatio(unsigned* numerator, unsigned* denominator) = 0;
    virtual unsigned GetVideoNumberOfStreams(unsigned* streams) = 0;
    virtual unsigned GetVideoEncodeFormat(QBMediaPlayerEnums::VideoEncodeFormat* format) = 0;
};

class QBMediaPlayerFilePropertyAccesserAudible {
public:
    enum AudioEndian : unsigned { AudioEndianLittle = 1, AudioEndianBig = 2 };

    virtual ~QBMediaPlayerFilePropertyAccesserAudible() = default;
    virtual bool HasAudio() = 0;
    virtual unsigned GetAudioSampleSize(unsigned track, unsigned* bytes) = 0;
    virtual unsigned GetAudioBitsPerSample(unsigned track, unsigned short* bits) = 0;
    virtual unsigned GetAudioFrameSize(unsigned track, unsigned* bytes) = 0;
    virtual unsigned GetAudioNumberOfChannels(unsigned track, unsigned* channels) = 0;
    virtual unsigned GetAudioNumberOfTracks(unsigned* tracks) = 0;
    virtual unsigned GetAudioSampleRate(unsigned track, unsigned* rate) = 0;
    virtual unsigned GetAudioDataFormat(unsigned track, unsigned* format) = 0;
    virtual unsigned GetAudioDuration(unsigned track, unsigned* samples) = 0;
    virtual unsigned GetAudioEndian(unsigned track, AudioEndian* endian) = 0;
};

class QBMediaPlayerFilePropertyAccesser : public QBMediaPlayerFilePropertyAccesserVisual,
                                          public QBMediaPlayerFilePropertyAccesserAudible {};

class QBMediaPlayerFileReader : public QBMediaPlayerFilePropertyAccesser {
public:
    QBMediaPlayerFileReader() = default;
    QBMediaPlayerFileReader(const QBMediaPlayerFileReader&) = delete;
    QBMediaPlayerFileReader& operator=(const QBMediaPlayerFileReader&) = delete;

    // The reader a file type is opened with: the movie reader for movie and MP4 files, the AVI
    // reader for AVI files; null for any other type.
    static std::unique_ptr<QBMediaPlayerFileReader> ForFileType(QBMediaPlayerEnums::FileType type);

    // Both readers answer these through the importer manager's file description of the path.
    unsigned GetVideoNumberOfStreams(unsigned* streams) override;
    unsigned GetVideoEncodeFormat(QBMediaPlayerEnums::VideoEncodeFormat* format) override;

    virtual unsigned Open(const std::string& path);
    virtual unsigned Close() = 0;
    virtual std::string OpenedFile() const { return path_; }
    virtual bool IsOpenedFile(const std::string& path) const { return path == path_; }
    virtual unsigned ReadVideoSampleAtSampleIndex(unsigned long long index, QBMediaPlayerSampleBuffer& buffer) = 0;
    // Reads `count` frames from `frameIndex` into a chunk it allocates; fewer frames than asked
    // leave the chunk's actual frame count at what was read.
    virtual unsigned ReadAudioFramesAtFrameIndex(unsigned track, long long frameIndex, unsigned count,
                                                 QBMediaPlayerAudioChunk& chunk) = 0;
    virtual bool IsSupportedZorviSourceFile() = 0;

protected:
    // Checks the track's PCM format and allocates the chunk for `count` frames (steps shared
    // by both readers); `frameSize` may be null.
    unsigned PrepareAudioChunk(unsigned track, unsigned count, QBMediaPlayerAudioChunk& chunk, unsigned* frameSize);

    std::string path_;
};

class QBMediaPlayerMOVFileReader : public QBMediaPlayerFileReader {
public:
    QBMediaPlayerMOVFileReader() = default;
    ~QBMediaPlayerMOVFileReader() override;

    bool HasVideo() override;
    bool IsProgressive() override { return true; }
    unsigned GetVideoCodecType(unsigned* code) override;
    unsigned GetVideoFrameDimensions(unsigned* width, unsigned* height) override;
    unsigned GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale) override;
    unsigned GetVideoNumberOfFrames(unsigned* frames) override;
    unsigned GetVideoPixelAspectRatio(unsigned* numerator, unsigned* denominator) override;
    unsigned Open(const std::string& path) override;
    unsigned Close() override;
    unsigned ReadVideoSampleAtSampleIndex(unsigned long long index, QBMediaPlayerSampleBuffer& buffer) override;
    unsigned ReadAudioFramesAtFrameIndex(unsigned track, long long frameIndex, unsigned count,
                                         QBMediaPlayerAudioChunk& chunk) override;
    bool IsSupportedZorviSourceFile() override;
    // The video sample description's extension `index` ('fiel', 'pasp' …) into `buffer`.
    unsigned GetImageDescriptionExtension(unsigned index, QBMediaPlayerFileBuffer& buffer);

    bool HasAudio() override;
    unsigned GetAudioSampleSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioBitsPerSample(unsigned track, unsigned short* bits) override;
    unsigned GetAudioFrameSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioNumberOfChannels(unsigned track, unsigned* channels) override;
    unsigned GetAudioNumberOfTracks(unsigned* tracks) override;
    unsigned GetAudioSampleRate(unsigned track, unsigned* rate) override;
    unsigned GetAudioDataFormat(unsigned track, unsigned* format) override;
    unsigned GetAudioDuration(unsigned track, unsigned* samples) override;
    unsigned GetAudioEndian(unsigned track, AudioEndian* endian) override;

private:
    QuickTimeReader<SyncFileReader> reader_;
    QuickTimeMediaSampleBuffer audioBuffer_;
    bool opened_ = false;
};

class QBMediaPlayerAVIFileReader : public QBMediaPlayerFileReader {
public:
    static constexpr unsigned kAlignment = 512;

    QBMediaPlayerAVIFileReader() = default;
    ~QBMediaPlayerAVIFileReader() override;

    bool HasVideo() override;
    bool IsProgressive() override { return true; }
    // The stream's code as its four bytes stand in the file, read little-endian.
    unsigned GetVideoCodecType(unsigned* code) override;
    unsigned GetVideoFrameDimensions(unsigned* width, unsigned* height) override;
    // The stream header's pair swapped into the engine's convention.
    unsigned GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale) override;
    unsigned GetVideoNumberOfFrames(unsigned* frames) override;
    unsigned GetVideoPixelAspectRatio(unsigned* numerator, unsigned* denominator) override;
    unsigned Open(const std::string& path) override;
    unsigned Close() override;
    // One aligned read straight into the buffer; 27 for an empty sample (a repeated frame).
    unsigned ReadVideoSampleAtSampleIndex(unsigned long long index, QBMediaPlayerSampleBuffer& buffer) override;
    unsigned ReadAudioFramesAtFrameIndex(unsigned track, long long frameIndex, unsigned count,
                                         QBMediaPlayerAudioChunk& chunk) override;
    bool IsSupportedZorviSourceFile() override { return false; }

    // An AVI file has one audio track; the track argument is not looked at.
    bool HasAudio() override;
    unsigned GetAudioSampleSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioBitsPerSample(unsigned track, unsigned short* bits) override;
    unsigned GetAudioFrameSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioNumberOfChannels(unsigned track, unsigned* channels) override;
    unsigned GetAudioNumberOfTracks(unsigned* tracks) override;
    unsigned GetAudioSampleRate(unsigned track, unsigned* rate) override;
    unsigned GetAudioDataFormat(unsigned track, unsigned* format) override;
    unsigned GetAudioDuration(unsigned track, unsigned* samples) override;
    unsigned GetAudioEndian(unsigned track, AudioEndian* endian) override;

private:
    AVIFileReader reader_;
    // Frames whose file layout differs from the chunk's (24-bit samples in three bytes) are
    // read here first and widened into the chunk.
    std::vector<uint8_t> audioScratch_;
    bool opened_ = false;
};

// A use counter for readers kept open in a cache: the cache ages every reader after a read and
// closes those whose counter reaches its limit.
class QBMediaPlayerFileReaderCounterExtender {
public:
    unsigned counter = 0;
};

class QBMediaPlayerMOVFileReaderWithCounter : public QBMediaPlayerMOVFileReader,
                                              public QBMediaPlayerFileReaderCounterExtender {};

class QBMediaPlayerAVIFileReaderWithCounter : public QBMediaPlayerAVIFileReader,
                                              public QBMediaPlayerFileReaderCounterExtender {};
