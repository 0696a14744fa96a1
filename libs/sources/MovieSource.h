#pragma once
// The media source of movie files (the camera's MP4 and MOV movies and other movies our movie
// model reads): recognises folders of movies, names reels, describes clips (with the camera's
// user data), and, as the first process of a conversion pipe, sends the clip's video samples
// still compressed and its linear PCM audio in half-second blocks paced just ahead of the
// video.
//
// Sample i of the movie (counting from 0) always goes out as frame number i + 1. A range that
// starts past the first 60 samples begins 59 samples early, so that a decoder has the
// reference pictures it needs; those frames carry completion 0. Audio starts at the range's
// first sample.
//
// Every source owns its own movie handles: a copy opens the movie again when it runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"
#include "libs/sources/QBMediaSource.h"

struct CQuickTimeVideoReader;

namespace qb::sources {

class MovieSource : public QBMediaSource {
public:
    MovieSource();
    ~MovieSource() override;
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;

    // --- class operations (no state is used)
    std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path& path) const override;
    std::optional<std::string> reelNameForPath(const std::filesystem::path& path) const override;
    qb::Value descriptionFor(const std::filesystem::path& path) const override;
    // The ClipDescription, or null when the movie cannot be read.
    qb::Value mutableDescriptionFor(const std::filesystem::path& path,
                                    const std::optional<std::string>& reelName) const override;

    // --- one clip
    std::unique_ptr<QBMediaSource> copy() const override;
    // Built on the first call (reading state loaded from it); the same dictionary afterwards.
    qb::Value descriptionOf(const std::filesystem::path& path, const std::string& reelName);
    qb::Value descriptionOf(const std::filesystem::path& path) const override;
    bool IsQuickTimeFile() const override { return true; }
    // The picture at frame `frameNumber` (counting from 0: the time frameNumber × the frame
    // duration), decoded and converted to `format` ("BGRA" or "2vuy"); an empty path grabs
    // from the source's own file, another path becomes the source's file.
    std::unique_ptr<qb::runtime::videoFrame> firstFrameOf(const std::filesystem::path& path, std::uint32_t format,
                                                          std::uint32_t frameNumber) override;
    // Frame n + 1 in "BGRA", as a thumbnail.
    std::optional<qb::runtime::RgbaImage> thumbnailForFrame(std::uint32_t n) override;
    void SetQuickTimeFileName(const std::filesystem::path& path) override;
    const std::string& sourceFileName() const { return sourceFileName_; }
    const qb::Value& metadata() const { return metadata_; }

    // Range as read from the parameters (sample indexes; the last one inclusive).
    std::int64_t startFrame() const { return startFrame_; }
    std::optional<std::int64_t> lastFrame() const { return lastFrame_; }

protected:
    void initParameters(const qb::Value& parameters) override;
    bool InitializeMovie() override;
    // The video track's first sample description with a codec, copied whole.
    qb::Data imageDescription() const override { return imageDescription_; }
    std::unique_ptr<qb::runtime::videoFrame> StartNextDecode() override;
    void audioStep() override;
    bool streamsEnded() const override { return EOS_; }
    void endStreams() override { EOS_ = EOAS_ = true; }
    void releaseReading() override;
    std::string openFailure() const override;
    std::optional<std::string> unreadFrames() const override;

private:
    struct CompressedAudio;
    void loadDescription(const qb::Value& description);
    void compressedAudioStep(std::int64_t frames);
    bool analyseTracks();
    void closeMovie();
    // Samples `first` to `last` of the run could not be read.
    void noteUnread(std::int64_t first, std::int64_t last);

    std::string sourceFileName_;
    bool forceRateChange_ = false;
    std::uint32_t forcedRate_ = 1;
    std::uint32_t destinationFormat_ = 0;
    qb::Value metadata_ = qb::Dictionary{};
    std::uint32_t hSpacing_ = 1, vSpacing_ = 1, trackWidth_ = 1920;
    CQuickTimeVideoReader* movie_ = nullptr;
    mutable std::optional<qb::Value> movieDescription_;
    std::uint32_t videoFourCC_ = 0;
    qb::Data imageDescription_;
    double videoRate_ = 23.976;

    // Reading state of a run.
    std::uint32_t framesInMovie_ = 0;
    std::uint32_t videoDuration_ = 0;
    std::int64_t startFrame_ = 0;
    std::optional<std::int64_t> lastFrame_;  // inclusive
    std::int64_t lastPicture_ = -1;  // the last picture of the run, in presentation order
    std::int64_t lastToSend_ = -1;   // the last sample sent, in decode order
    std::int64_t nextSample_ = 0;            // index of the next sample to send
    std::int64_t currentVideoTime_ = 0;      // decode time of the last sample sent
    bool firstFrame_ = true;
    // What the run could not read: samples of the range whose read failed (a damaged file, or
    // one cut short or taken away while it was read), and the file's size when it was opened.
    std::int64_t unreadSamples_ = 0, firstUnread_ = -1, samplesSent_ = 0;
    std::uintmax_t openedSize_ = 0;
    std::vector<std::int64_t> displayOffsets_;  // per sample, less the media's start
    qb::runtime::tVFInfo frameTemplate_;

    bool extractingAudio_ = false;
    bool sourceLpcm_ = false;
    std::uint32_t audioTrackNumber_ = 0;
    std::uint32_t audioBitDepth_ = 0, audioChannels_ = 0, audioFlags_ = 0, audioFormat_ = 0;
    double audioRate_ = 0;
    std::int64_t currentAudioTime_ = 0, inAudioTime_ = 0;
    std::unique_ptr<CompressedAudio> compressed_;  // the decoder of compressed audio
};

}  // namespace qb::sources
