// Imported clips: preview movies per eye, reopening movie-file sources with relinking, the
// reference-movie queries, thumbnails, reel and default output name, and time code.
#include "app/import/ZQSImportItem.h"

#include <QSettings>

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/import/ImportChooser.h"
#include "app/import/ImportValues.h"
#include "app/import/SourceFrameMovie.h"
#include "libs/runtime/FourCC.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/CanonMxfClipSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb {

namespace fs = std::filesystem;
namespace iv = importvalues;
using qb::sources::QBMediaSource;

namespace {

// About 29.97 frames per second. stillPreview gives this rate to each sequence, since it takes
// only the number of stills from the source.
constexpr double kStillRate = 30000.0 / 1001.0;

// These groups are previewed through a card source object. In previewOf, a clip with reference
// data that is neither a still sequence nor in one of these groups gets no preview.
bool isCard(int g) { return g == group::kPanasonicClip || g == group::kPanasonicPair || g == group::kCanonClip; }

// The movie file at `path` as a preview; null when it does not read as a movie.
std::shared_ptr<MovieFrameSource> movieFilePreview(const std::string& path) {
    if (path.empty()) return nullptr;
    auto source = std::make_unique<sources::MovieSource>();
    const qb::Value d = source->descriptionOf(path);
    if (!d.isDictionary()) return nullptr;
    const auto frames = iv::integerEntry(d, transcode::kClipFrameCount, 1, std::numeric_limits<std::int32_t>::max(),
                                         "movie description");
    const auto rate = iv::rateEntry(d, transcode::kClipSourceFrameRate, "movie description");
    // Both entries are needed to build the preview. The count must lie between 1 and the largest
    // 32-bit signed integer, so a movie described with zero frames counts as unreadable here.
    if (!frames || !rate) return nullptr;
    return std::make_shared<SourceFrameMovie>(std::move(source), fs::path(), *frames, *rate);
}

std::shared_ptr<MovieFrameSource> stillPreview(std::unique_ptr<sources::StillSequenceSource> source) {
    const auto* movie = source->movie();
    if (!movie || movie->stills.empty()) return nullptr;
    // Counted before the source is moved into the preview, because `movie` was obtained from that
    // source and ownership passes on in the next line.
    const auto frames = std::int64_t(movie->stills.size());
    return std::make_shared<SourceFrameMovie>(std::move(source), fs::path(), frames, kStillRate);
}

// Turns the ticks per second and ticks per frame of the built movie into a frame rate: a time
// scale of 30000 with a duration of 1001 gives about 29.97. The zero check on the duration
// protects the division, and a zero time scale would give a rate of 0.
std::shared_ptr<MovieFrameSource> cardPreview(std::unique_ptr<sources::MxfCardSource> source) {
    const auto* movie = source->movie();
    if (!movie || movie->video.empty() || movie->frameDuration == 0 || movie->timeScale == 0) return nullptr;
    const double rate = double(movie->timeScale) / double(movie->frameDuration);
    const auto frames = std::int64_t(movie->video.size());
    return std::make_shared<SourceFrameMovie>(std::move(source), fs::path(), frames, rate);
}

std::optional<qb::runtime::RgbaImage> frameThumbnail(const QBMediaSource& source, std::uint32_t frame) {
    // A copy of its own: the clip's source may be running in a conversion pipe.
    const std::unique_ptr<QBMediaSource> grab = source.copy();
    const auto picture = grab->firstFrameOf({}, qb::runtime::kBGRA, frame);
    return picture ? picture->thumbnail() : std::nullopt;
}

}  // namespace

// Empty reference data marks a plain movie file, which is read by its path. Otherwise the data is
// loaded into a source of the kind that fits this item, and the preview is made from the movie
// that source then holds. The source must accept the data before stillPreview or cardPreview asks
// it for that movie.
std::shared_ptr<MovieFrameSource> ZQSImportItem::previewOf(const ImportMovie& movie) const {
    if (movie.referenceData.empty()) return movieFilePreview(movie.path.string());
    if (sourceType_ == kSourceStillSequence) {
        auto source = std::make_unique<sources::StillSequenceSource>();
        if (!source->setQuickTimeMovie(movie.referenceData, movie.path)) return nullptr;
        return stillPreview(std::move(source));
    }
    std::unique_ptr<sources::MxfCardSource> source;
    if (groupType_ == group::kCanonClip) source = std::make_unique<sources::CanonMxfClipSource>();
    else if (isCard(groupType_)) source = std::make_unique<sources::PanasonicMxfSource>();
    // The source is still null here when the group is not a card group, so that case ends without
    // a preview.
    if (!source || !source->setQuickTimeMovie(movie.referenceData, movie.path)) return nullptr;
    return cardPreview(std::move(source));
}

// Opens only the first entry and ignores the rest. A directory is refused, while a path whose
// state cannot be read counts as no directory and is left for the open call to reject.
std::shared_ptr<MovieFrameSource> ZQSImportItem::movieFromFiles(const std::vector<std::string>& images) {
    if (images.empty() || images[0].empty()) return nullptr;
    std::error_code ec;
    if (fs::is_directory(images[0], ec)) return nullptr;
    auto source = std::make_unique<sources::StillSequenceSource>();
    if (!source->OpenQuickTimeFile(images[0], nullptr)) return nullptr;
    return stillPreview(std::move(source));
}

// Besides returning a preview, this can change the item: when the stored path no longer reads as a
// movie, `relink` may supply a new one, which is then written into the item's paths and movie
// records. Only plain movie files outside the section and two-source groups get that far.
std::shared_ptr<MovieFrameSource> ZQSImportItem::rightPreviewMovie(const RelinkFunction& relink) {
    if (sourceType_ != kSourceMovieFile) {
        if (!sourceMovies_.empty() && sourceMovies_[0]) return previewOf(*sourceMovies_[0]);
        return sourcePaths_.empty() ? nullptr : movieFromFiles({sourcePaths_[0]});
    }
    // A card clip's preview is the movie its source built.
    if (isCard(groupType_)) return !sourceMovies_.empty() && sourceMovies_[0] ? previewOf(*sourceMovies_[0]) : nullptr;

    const auto path = rightPathAtIndex(0);
    if (path)
        if (auto movie = movieFilePreview(*path)) return movie;
    if (groupType_ == group::kSections || groupType_ == group::kTwoSources || groupType_ == group::kSectionsMono)
        return nullptr;
    // Relinking needs a callback and an old path to show it. An item without a right path at index
    // 0 gets no preview.
    if (!relink || !path) return nullptr;
    const auto moved = relink(*path);
    if (!moved) return nullptr;
    // The replacement has to open before any field changes, so a cancelled or unreadable choice
    // leaves the item as it was.
    auto movie = movieFilePreview(*moved);
    if (!movie) return nullptr;
    // The empty reference data makes previewOf treat this record as a plain file at the new path.
    auto record = std::make_shared<const ImportMovie>(ImportMovie{*moved, {}});
    if (sourceMovies_.empty()) sourceMovies_.push_back(std::move(record));
    else sourceMovies_[0] = std::move(record);
    setRightPath(*moved, 0);
    if (groupType_ == group::kMono || groupType_ == group::kStereoPair) {
        const sources::MovieSource reader;
        // A reel name already in the metadata wins. Only when there is none is the name taken from
        // the new file.
        auto reel = reelName().empty() ? reader.reelNameForPath(*moved) : std::optional<std::string>(reelName());
        const qb::Value d = reader.mutableDescriptionFor(*moved, reel);
        // A description without a usable track count leaves the earlier count in place.
        if (d.isDictionary())
            if (auto n = iv::integerEntry(d, transcode::kAudioTrackCount, 0, std::numeric_limits<std::uint32_t>::max(),
                                          "movie description"))
                audioTrackCount_ = std::uint32_t(*n);
        if (!sourcePaths_.empty()) sourcePaths_[0] = *moved;
    }
    return movie;
}

// Only a stereo pair has a left preview of its own, taken from index 1 of the movies or paths.
// Unlike the right eye there is no relinking, so a missing left file just gives null.
std::shared_ptr<MovieFrameSource> ZQSImportItem::leftPreviewMovie() const {
    if (groupType_ != group::kStereoPair) return nullptr;
    if (sourceType_ != kSourceMovieFile) {
        if (sourceMovies_.size() >= 2 && sourceMovies_[1]) return previewOf(*sourceMovies_[1]);
        return sourcePaths_.size() < 2 ? nullptr : movieFromFiles({sourcePaths_[1]});
    }
    const auto path = leftPathAtIndex(0);
    return path ? movieFilePreview(*path) : nullptr;
}

// The left eye is preferred. `relink` can be called only when there is no left preview, as with
// any group other than a stereo pair.
std::shared_ptr<MovieFrameSource> ZQSImportItem::shownPreviewMovie(const RelinkFunction& relink) {
    if (auto left = leftPreviewMovie()) return left;
    return rightPreviewMovie(relink);
}

// Makes sure each movie-file source has a readable file, asking the user for every one that does
// not. The result is false when there are no sources, when the user cancels, or when the chosen
// file has no description. Replacements made for earlier sources stay in force after such a stop.
bool ZQSImportItem::setMoviesFromSources() {
    if (mediaSources_.empty()) return false;
    const sources::MovieSource reader;
    auto opens = [&reader](const std::string& path) {
        return !path.empty() && reader.mutableDescriptionFor(path, std::nullopt).isDictionary();
    };
    for (std::size_t i = 0; i < mediaSources_.size(); ++i) {
        auto* source = dynamic_cast<sources::MovieSource*>(mediaSources_[i].get());
        // Sources of other kinds, and empty slots, are passed over without a check.
        if (!source) continue;
        // A source without a matching path gets an empty one, which `opens` rejects, so the user
        // is asked for it too.
        const std::string path = i < sourcePaths_.size() ? sourcePaths_[i] : std::string();
        if (opens(path)) continue;
        FileChoice choice;
        choice.title = "Find Missing File: " + fs::path(path).filename().string();
        choice.message = path;
        choice.relink = true;
        // Drops the leading dot, so ".mov" becomes "mov". A name that ends in a bare dot sets no
        // filter.
        if (const std::string ext = fs::path(path).extension().string(); ext.size() > 1) choice.extensions = {ext.substr(1)};
        const auto chosen = chooseFile(choice);
        if (!chosen) return false;
        std::optional<std::string> reel;
        if (!reelName().empty()) reel = reelName();
        else if (i == 0) reel = reader.reelNameForPath(*chosen);
        const qb::Value d = reader.mutableDescriptionFor(*chosen, reel);
        if (d.isDictionary())
            if (auto n = iv::integerEntry(d, transcode::kAudioTrackCount, 0, std::numeric_limits<std::uint32_t>::max(),
                                          "movie description"))
                audioTrackCount_ = std::uint32_t(*n);
        if (i < sourcePaths_.size()) sourcePaths_[i] = *chosen;
        if (!d.isDictionary()) return false;
        // Done last, so the source is switched only to a file whose description could be read.
        source->SetQuickTimeFileName(*chosen);
    }
    return true;
}

bool ZQSImportItem::isReferenceMovie() const {
    return !mediaSources_.empty() && mediaSources_[0] && mediaSources_[0]->isModified();
}

std::optional<qb::Data> ZQSImportItem::rightReferenceMovieData() const {
    if (mediaSources_.empty() || !mediaSources_[0]) return std::nullopt;
    return mediaSources_[0]->referenceMovieData();
}

std::optional<qb::Data> ZQSImportItem::leftReferenceMovieData() const {
    if (mediaSources_.size() < 2 || !mediaSources_[1]) return std::nullopt;
    return mediaSources_[1]->referenceMovieData();
}

// The first picture obtained is kept for later calls. A failed attempt stores nothing, so the next
// call tries again.
std::optional<qb::runtime::RgbaImage> ZQSImportItem::thumbnail() {
    if (!thumbnail_ && !mediaSources_.empty()) thumbnail_ = thumbnailAtFrame(0);
    return thumbnail_;
}

std::optional<qb::runtime::RgbaImage> ZQSImportItem::thumbnailAtFrame(std::uint32_t frame) const {
    // A pair of clips holds the right eye first; the other stereo groups hold the left eye first.
    const std::size_t eye = groupType_ == group::kStereoPair && mediaSources_.size() >= 2 ? 1 : 0;
    if (mediaSources_.size() <= eye || !mediaSources_[eye]) return std::nullopt;
    // A movie's decoder would show its last picture for any frame past the end.
    if (fileSize_ > 0 && frame >= std::uint32_t(fileSize_)) return std::nullopt;
    return frameThumbnail(*mediaSources_[eye], frame);
}

// Only the first metadata entry is consulted. A missing or non-text "REEL" gives an empty string,
// which callers here take as no reel name.
std::string ZQSImportItem::reelName() const {
    if (metadata_.empty()) return {};
    const qb::Value* reel = metadata_[0].find("REEL");
    return reel && reel->text() ? *reel->text() : std::string();
}

// An explicitly set name wins over the stem of the right path. With the setting on, reel "A001"
// and file "clip.mov" give "A001_clip".
std::string ZQSImportItem::defaultDestination() const {
    const bool useReel = QSettings().value(QStringLiteral("com.zorvi.useReelInDestination")).toBool();
    std::string name;
    if (defaultDestination_) name = *defaultDestination_;
    else if (const auto path = rightPathAtIndex(0)) name = fs::path(*path).stem().string();
    return useReel ? reelName() + "_" + name : name;
}

// Works in thousandths of a frame per second to stay in integers. Frame 100 at 29.97 gives r =
// 29970 and n = 100000, so 3 whole seconds with 10090 left over, shown as 00:00:03:10. Frame
// numbers are not drop-frame adjusted, and hours wrap at 24.
std::optional<std::string> ZQSImportItem::frameToTC(std::uint32_t frame, double rate) {
    if (!std::isfinite(rate) || rate <= 0 || rate * 1000.0 >= 1.8e19) return std::nullopt;
    const auto r = std::uint64_t(std::llround(rate * 1000.0));
    // A positive rate below 0.0005 rounds to zero and would otherwise divide by zero.
    if (r == 0) return std::nullopt;
    const std::uint64_t n = std::uint64_t(frame) * 1000u;
    const std::uint64_t s = n / r;
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", unsigned((s / 3600) % 24), unsigned((s / 60) % 60),
                  unsigned(s % 60), unsigned((n % r) / 1000));
    return std::string(text);
}

// The fraction of a frame is cut off, not rounded. A value of 90000 at scale 30000 and 24 frames
// per second is 3 seconds, so frame 72. Zero scale, negative times and results beyond 32 bits all
// give 0, which callers cannot tell from the first frame.
std::uint32_t ZQSImportItem::qtTimeToFrame(const MovieTime& time, double rate) {
    if (time.scale == 0) return 0;
    const double frame = double(time.value) * rate / double(time.scale);
    if (!std::isfinite(frame) || frame < 0 || frame >= 4294967296.0) return 0;
    return std::uint32_t(frame);
}

}  // namespace qb
