#pragma once
// What a movie, MP4 or AVI file holds: codec, frame size, grid, length, pixel aspect ratio,
// stereo streams, the codec's encoded format and the audio tracks' sample properties. The
// wrapper owns the engine reader that opened the file.

#include <memory>
#include <string>

class QBMediaPlayerFileReader;

class QBObjCMediaPlayerFileInfo {
public:
    // Empty: every status method answers 1, the yes/no questions yes.
    QBObjCMediaPlayerFileInfo();
    ~QBObjCMediaPlayerFileInfo();
    QBObjCMediaPlayerFileInfo(const QBObjCMediaPlayerFileInfo&) = delete;
    QBObjCMediaPlayerFileInfo& operator=(const QBObjCMediaPlayerFileInfo&) = delete;

    // The file opened with the reader its last extension names (movie and MP4 files the movie
    // reader, AVI files the AVI reader); null for another extension or a file that does not open.
    static std::unique_ptr<QBObjCMediaPlayerFileInfo> CreateWithFileName(const std::string& path);

    // Closes the file; the reader stays until the wrapper goes.
    int close();

    // ---- Forwarders: 1 when empty, else the reader's status ----
    int getVideoCodecType(unsigned* code);
    int getVideoFrameWidth(unsigned* width, unsigned* height);
    int getVideoFrameRate(unsigned* rate, unsigned* scale);
    int getVideoNumberOfFrames(unsigned* frames);
    int getVideoPixelAspectRatio(unsigned* x, unsigned* y);
    int getVideoNumberOfStreams(unsigned* streams);
    int getAudioTrackSampleSize(unsigned track, unsigned* bytes);
    int getAudioTrackBitsPerSample(unsigned track, unsigned short* bits);
    int getAudioTrackFrameSize(unsigned track, unsigned* bytes);
    int getAudioTrackNumberOfAudioChannels(unsigned track, unsigned* channels);
    int getAudioTrackSampleRate(unsigned track, unsigned* rate);
    int getAudioTrackDataFormat(unsigned track, unsigned* format);
    // 1 empty, 2 null out; written only on success.
    int getVideoEncodeFormat(int* format);

    bool hasVideo();
    bool hasAudio();
    // A movie made by the maker's cameras; never an AVI file.
    bool isSupportedZorviSourceFile();

private:
    std::unique_ptr<QBMediaPlayerFileReader> reader_;
};
