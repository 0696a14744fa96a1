#pragma once
// The audio properties of any file the platform's movie services can open (movies, MP4, WAV,
// compressed audio), as the platform audio importer extracts it: PCM at the track's own
// sample rate, so every track's data format is 'lpcm'. Opened for one query and closed.

#include "engine/media/QBMediaPlayerFileReader.h"

#include <string>
#include <vector>

class QBMediaPlayerFileHeaderParserAudible : public QBMediaPlayerFilePropertyAccesserAudible {
public:
    virtual std::string OpenedFile() const = 0;
    virtual bool IsOpenedFile(const std::string& path) const = 0;
    virtual unsigned Open(const std::string& path) = 0;
    virtual unsigned Close() = 0;
};

class QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport : public QBMediaPlayerFileHeaderParserAudible {
public:
    static constexpr unsigned kDataFormat = 0x6C70636Du;  // 'lpcm'

    ~QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport() override = default;

    bool HasAudio() override { return !tracks_.empty(); }
    unsigned GetAudioSampleSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioBitsPerSample(unsigned track, unsigned short* bits) override;
    unsigned GetAudioFrameSize(unsigned track, unsigned* bytes) override;
    unsigned GetAudioNumberOfChannels(unsigned track, unsigned* channels) override;
    unsigned GetAudioNumberOfTracks(unsigned* tracks) override;
    unsigned GetAudioSampleRate(unsigned track, unsigned* rate) override;
    unsigned GetAudioDataFormat(unsigned track, unsigned* format) override;
    unsigned GetAudioDuration(unsigned track, unsigned* samples) override;
    unsigned GetAudioEndian(unsigned track, AudioEndian* endian) override;
    std::string OpenedFile() const override { return path_; }
    bool IsOpenedFile(const std::string& path) const override { return open_ && path == path_; }
    // 7 when already open; 5 when the file cannot be opened or its streams not found.
    unsigned Open(const std::string& path) override;
    unsigned Close() override;

private:
    struct Track {
        unsigned sampleRate = 0, channels = 0, bytesPerSample = 0;
        unsigned long long duration = 0;
    };
    const Track* Find(unsigned track) const { return open_ && track < tracks_.size() ? &tracks_[track] : nullptr; }

    std::vector<Track> tracks_;
    std::string path_;
    bool open_ = false;
};
