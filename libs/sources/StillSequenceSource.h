#pragma once
// The media source of the cameras' JPEG still sequences (time-lapse and burst): the "jpg"
// files of one folder that share a four-character name prefix, in name order, are one clip of
// 30000/1001 frames a second, one still a frame. It recognises folders of stills, describes a
// sequence (with the camera's make, model, field of view and firmware), builds the clip's
// movie (one sample per still, referring to its file) and, as the first process of a
// conversion pipe, sends every still still compressed ("jpeg"); it sends no audio.
//
// Sample i (counting from 0) goes out as frame number i. A still that cannot be read at its
// turn is passed over; when the first one to send cannot be read the streams end.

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
#include "libs/sources/StillSequenceMovie.h"

namespace qb::sources {

class StillSequenceSource : public QBMediaSource {
public:
    StillSequenceSource();
    ~StillSequenceSource() override;

    // --- class operations (no state is used)
    std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path& path) const override;
    std::optional<std::string> reelNameForPath(const std::filesystem::path& path) const override;
    qb::Value descriptionFor(const std::filesystem::path& path) const override;
    qb::Value descriptionFor(const std::filesystem::path& path, const std::optional<std::string>& reelName) const;
    // The sequence of one still (its folder, its name's first four characters) or of a whole
    // folder; null when there is no still or the first does not decode.
    qb::Value mutableDescriptionFor(const std::filesystem::path& path,
                                    const std::optional<std::string>& reelName) const override;
    // The listed stills' sequences as one clip (each folder and prefix counted once).
    qb::Value mutableDescriptionForList(const std::vector<std::filesystem::path>& paths,
                                        const std::optional<std::string>& reelName) const override;

    // --- one clip
    std::unique_ptr<QBMediaSource> copy() const override;
    // Built on the first call; the same dictionary afterwards.
    qb::Value descriptionOf(const std::filesystem::path& path) const override;
    bool IsQuickTimeFile() const override { return true; }
    // Builds the clip's movie from one still's sequence (false for any other path); `status`
    // gets the fraction done and answers whether to go on. The held movie when the path is the
    // same (any case) or empty.
    bool OpenQuickTimeFile(const std::filesystem::path& path, const std::function<bool(float)>& status) override;
    bool isModified() const override { return movie_ != nullptr; }
    // The held movie in its stored form (a reference movie), or nothing.
    std::optional<qb::Data> referenceMovieData() const override;
    // Adopts a stored movie for the still at `path`. A movie whose still count differs from
    // the stills the folder holds now marks the source damaged or off-line. False when the
    // bytes are not a still-sequence movie (nothing changes then).
    bool setQuickTimeMovie(const qb::Data& movie, const std::filesystem::path& path) override;
    const StillSequenceMovie* movie() const { return movie_.get(); }
    // Still n decoded to `format` ("BGRA" or "2vuy"); an empty path uses the held movie.
    std::unique_ptr<qb::runtime::videoFrame> firstFrameOf(const std::filesystem::path& path, std::uint32_t format,
                                                          std::uint32_t frameNumber) override;
    // Still n (not n + 1) as a thumbnail.
    std::optional<qb::runtime::RgbaImage> thumbnailForFrame(std::uint32_t n) override;
    void cleanUpMovie();
    const std::string& sourceFileName() const { return sourceFileName_; }

    std::int64_t startFrame() const { return startFrame_; }

protected:
    void initParameters(const qb::Value& parameters) override;
    bool InitializeMovie() override;
    // The first still's sample description, as the reference movie holds it.
    qb::Data imageDescription() const override;
    std::unique_ptr<qb::runtime::videoFrame> StartNextDecode() override;
    bool endAudioFirst() const override { return true; }
    void releaseReading() override;

private:
    std::string sourceFileName_;
    mutable std::optional<qb::Value> movieDescription_;
    std::shared_ptr<const StillSequenceMovie> movie_;  // shared with copies: never changed once built
    qb::Value metadata_ = qb::Dictionary{};
    bool forceRateChange_ = false;
    std::uint32_t forcedRate_ = 1;
    std::uint32_t destinationFormat_ = 0;
    std::uint32_t hSpacing_ = 1, vSpacing_ = 1, trackWidth_ = 1920;
    std::uint32_t videoDuration_ = 1001;
    double videoRate_ = 23.976;

    // Reading state of a run.
    std::int64_t startFrame_ = 0;
    std::optional<std::int64_t> lastFrame_;  // inclusive
    std::int64_t lastToSend_ = -1;
    std::int64_t nextSample_ = 0;
    bool firstFrame_ = true;
    qb::runtime::tVFInfo frameTemplate_;
};

}  // namespace qb::sources
