#pragma once
// A preview movie for the movie views: the frames of a media source, grabbed one at a time in
// "BGRA" with the source's own decoder. The view asks on the main thread; the source is the
// preview's own, shared with no pipe.

#include <cstdint>
#include <filesystem>
#include <memory>

#include <QImage>

#include "app/uikit/QBMovieView.h"

namespace qb::sources {
class QBMediaSource;
}

namespace qb {

class SourceFrameMovie final : public MovieFrameSource {
public:
    // `path`: what the source grabs from (empty: the movie it holds).
    SourceFrameMovie(std::unique_ptr<qb::sources::QBMediaSource> source, std::filesystem::path path,
                     std::int64_t frames, double rate);
    ~SourceFrameMovie() override;

    std::int64_t frameCount() const override { return frames_; }
    double frameRate() const override { return rate_; }
    QImage frameAtTime(double seconds) override;
    // Frame n (counting from 0); a null image past the end or when it cannot be decoded.
    QImage frame(std::int64_t n);

private:
    std::unique_ptr<qb::sources::QBMediaSource> source_;
    std::filesystem::path path_;
    std::int64_t frames_;
    double rate_;
    std::int64_t cachedFrame_ = -1;
    QImage cached_;
};

}  // namespace qb
