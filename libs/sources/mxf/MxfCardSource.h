#pragma once
// What the two MXF card sources share: the cached clip description, the clip's movie (sample
// references into the MXF files: no essence is copied) and the process that reads that movie
// sample by sample into a conversion pipe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/videoFrame.h"
#include "libs/sources/QBMediaSource.h"

namespace qb::sources {

class MxfDemuxParser;

// The clip as sample references whose data references are the MXF files.
struct MxfCardMovie {
    struct VideoSample {
        std::uint32_t file = 0;  // index into files
        std::int64_t offset = 0;
        std::uint32_t size = 0;
        std::int64_t displayOffset = 0;  // in the time scale
        bool notSync = false;
    };
    struct SoundBlock {
        std::uint32_t file = 0;
        std::int64_t offset = 0;
        std::uint32_t samples = 0;
    };
    std::vector<std::filesystem::path> files;
    qb::runtime::FourCC videoFourCC = 0;
    std::uint32_t timeScale = 0, frameDuration = 0, width = 0, height = 0, trackWidth = 0;
    std::uint8_t fields = 1, fieldDetail = 1;
    std::vector<VideoSample> video;
    std::vector<std::vector<SoundBlock>> sound;  // one list per sound track
    std::uint32_t bytesPerSoundSample = 2;       // one channel a track
    double soundRate = 0;                        // Hz
};

// An assembly's status as the cancel its parsers poll: while the library reads (a long search
// through a damaged file), the status is asked again with the fraction last reported, at most
// ten times a second, and its giving up stops that read.
class StatusCancel {
public:
    explicit StatusCancel(const std::function<bool(float)>& status) : status_(status) {}
    void report(float fraction) { fraction_ = fraction; }
    // Valid as long as this object.
    std::function<bool()> cancel() {
        return [this] { return poll(); };
    }

private:
    bool poll();
    const std::function<bool(float)>& status_;
    float fraction_ = 0;
    std::chrono::steady_clock::time_point asked_{};
};

class MxfCardSource : public QBMediaSource {
public:
    MxfCardSource();
    ~MxfCardSource() override;

    // The cached description: made on the first call, whatever path later calls give.
    qb::Value descriptionOf(const std::filesystem::path& path) const override;
    qb::Value descriptionOfUsingReelName(const std::filesystem::path& path, const std::string& reel) const;
    bool IsQuickTimeFile() const override { return true; }
    // Assembles the clip's movie; false when no segment gave one.
    bool OpenQuickTimeFile(const std::filesystem::path&, const std::function<bool(float)>& status) override;
    void SetQuickTimeFileName(const std::filesystem::path&) override;
    bool isModified() const override { return movie_ != nullptr; }
    const MxfCardMovie* movie() const { return movie_.get(); }
    // The picture shown at frame `frameNumber` (counting from 0: the time frameNumber × the
    // frame duration), decoded from the MXF files at the clip's frame size in `format` ("BGRA"
    // or "2vuy"); a path assembles the clip's movie when none is open. Null when the clip has
    // no such frame or it cannot be decoded.
    std::unique_ptr<qb::runtime::videoFrame> firstFrameOf(const std::filesystem::path& path, std::uint32_t format,
                                                          std::uint32_t frameNumber) override;
    // Frame n in "BGRA", as a thumbnail.
    std::optional<qb::runtime::RgbaImage> thumbnailForFrame(std::uint32_t n) override;
    // The clip's movie as QuickTime movie data referring into the MXF files; none without a
    // movie.
    std::optional<qb::Data> referenceMovieData() const override;
    // Takes a movie made earlier from this clip (referenceMovieData) as the clip's movie,
    // describing `path` first; false when the data is not such a movie. The movie names its MXF
    // files by absolute path: when one of them is gone (a card moved or ejected) the source is
    // marked damaged or off-line.
    bool setQuickTimeMovie(const qb::Data& movieData, const std::filesystem::path& path) override;
    // The image description record of the movie's video (86 bytes and its 'fiel' extension).
    qb::Data imageDescription() const override;

protected:
    // The maker's file walk: appends its segments to `movie_` (made by the caller).
    virtual bool assembleSegments(const std::filesystem::path& clipFile, const std::function<bool(float)>& status) = 0;
    virtual bool videoIsSync() const = 0;
    // Whether the run positions 60 frames ahead of the start frame.
    virtual bool canonPreRoll() const = 0;

    // Appends one segment's picture units from `parser`, read by its index (`indexRoute`) or
    // by pushing (sound blocks then go to the segment's sound tracks from `firstSoundTrack`).
    // False when the status gave the segment up.
    bool addSegment(MxfDemuxParser& parser, const std::filesystem::path& file, bool indexRoute,
                    const std::function<bool()>& progress);
    // Appends a separate sound file's blocks to sound track `track`.
    bool addSoundFile(MxfDemuxParser& parser, const std::filesystem::path& file, std::uint32_t track,
                      const std::function<bool()>& progress);

    // The copy's share of the receiver: description, fields and the movie's references.
    void copyCardStateFrom(const MxfCardSource& other);

    void initParameters(const qb::Value&) override;
    bool InitializeMovie() override;
    std::unique_ptr<qb::runtime::videoFrame> StartNextDecode() override;
    void audioStep() override;
    void releaseReading() override;

    // From the description.
    mutable qb::Value movieDescription_;
    mutable std::string sourceFileName_;
    mutable qb::Value metadata_;
    mutable std::uint32_t framesInMovie_ = 0;
    mutable qb::runtime::tVFInfo frameTemplate_;
    mutable std::uint32_t trackWidth_ = 1920, hSpacing_ = 1, vSpacing_ = 1;
    mutable qb::runtime::FourCC videoFourCC_ = 0;
    mutable std::uint32_t trackCount_ = 0, audioBitDepth_ = 16, audioChannels_ = 1, audioFlags_ = 0;
    mutable qb::runtime::FourCC audioFormat_ = 0;
    mutable double audioRate_ = 0;
    mutable bool sourceLpcm_ = false;

    std::unique_ptr<MxfCardMovie> movie_;

private:
    // The run.
    bool extractingAudio_ = false;
    std::int32_t audioTrackNumber_ = 0;
    std::int64_t startFrame_ = 0, endFrame_ = 0;
    std::int64_t nextSample_ = 0;    // index of the next video sample
    std::int64_t frameNumber_ = 0;   // number of the last frame made (sample index + 1)
    std::int64_t inAudioTime_ = 0, currentAudioTime_ = 0;
    std::uint32_t currentAudioTrack_ = 0;
    std::uint32_t passLargest_ = 0;
    bool passGaveSamples_ = false;
    bool firstFrame_ = true;
    std::vector<std::size_t> soundCursor_;  // per track: next block, and the sample it starts at
    std::vector<std::int64_t> soundCursorStart_;
    std::vector<std::FILE*> openFiles_;
    std::FILE* fileFor(std::uint32_t index);
};

}  // namespace qb::sources
