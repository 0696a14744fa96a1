#pragma once
// One source clip of a project's import page: a movie file, a JPEG still sequence, a camera card
// clip, or a stereo pair of two of them. It keeps per eye the clip's file, the media sources
// that read it, the movie that a source built for it (still sequences and card clips), and the
// codec metadata; the clip's size, rate, length, trim and import flags; and the conversion
// plug-in chosen for it, which makes a pipe over its sources for each conversion.
//
// Eye order everywhere: index 0 is the right (or only) eye, index 1 the left eye. The one
// exception is the media-source list of a Panasonic stereo card pair (group 8), which holds the
// left clip's source first.
//
// Creation from clip descriptions may run on any thread (the import flow runs it on a worker);
// it shows the shared build-progress window through the main-thread executor and never waits
// for the main thread. Everything else runs on the main thread.
//
// The operations are spread over files by concern: creation and queries here, eye copies and
// pairs in ZQSImportItemCopies.cpp, the project form and relinking in
// ZQSImportItemDictionary.cpp, previews and time code in ZQSImportItemPreview.cpp.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uikit/ProgressDialogs.h"
#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"
#include "libs/transcode/QBConversionPipe.h"
#include "libs/transcode/QBPluginLoader.h"

namespace qb::platform {
class Executor;
}

namespace qb::sources {
class QBMediaSource;
}

namespace qb {

class MovieFrameSource;

// Group types: how a clip's eyes and media sources are laid out.
namespace group {
inline constexpr int kMono = 0;
inline constexpr int kStereoPair = 1;
inline constexpr int kSections = 4;       // one source carrying the clip in sections (stereo when MVC)
inline constexpr int kTwoSources = 5;     // source 1 the right eye, source 0 the left
inline constexpr int kMovFile = 6;        // a ".mov" movie, never stereo
inline constexpr int kPanasonicClip = 7;
inline constexpr int kPanasonicPair = 8;
inline constexpr int kCanonClip = 9;
inline constexpr int kSectionsMono = 11;
inline constexpr int kUnset = 12;
}  // namespace group

inline constexpr int kSourceMovieFile = 0;
inline constexpr int kSourceStillSequence = 1;

// An eye's movie: the clip as the source that built it sees it, kept in its stored form (the
// reference movie) so that it is bound to no thread and can go into the project package. A
// movie file has no stored form: its movie is the file.
struct ImportMovie {
    std::filesystem::path path;  // the eye's file (first still, card clip file, movie file)
    qb::Data referenceData;      // empty for a movie file
};
using ImportMoviePtr = std::shared_ptr<const ImportMovie>;

// A time value of a movie: value ÷ scale seconds.
struct MovieTime {
    std::int64_t value = 0;
    std::int32_t scale = 0;
    std::uint32_t flags = 0;
};

class ZQSImportItem final : public StatusOKCancelDelegate {
public:
    using MediaSources = qb::transcode::QBConversionPipe::MediaSources;
    using Metadata = std::vector<qb::Value>;  // per eye, each a dictionary of codec metadata tags
    // Given a missing path, answers where the file is now, or nothing.
    using RelinkFunction = std::function<std::optional<std::string>(const std::string&)>;
    // Old folder → the folder where the user found its files.
    using FolderMap = std::map<std::string, std::string>;

    // --- set-up of the application
    // Where the build-progress window is driven (the main thread's executor); without one no
    // window is shown. Not owned; set it before any creation.
    static void setMainThreadExecutor(qb::platform::Executor* executor);
    // Conversion plug-in by bundle file name or path ("Name.plugin"): only the name is used and
    // the bundle is looked for in the plug-in folders. The class holds this bundle afterwards.
    // Null (with a log line) when no valid bundle of that name loads.
    static qb::transcode::ConversionPluginClass* activatePlugin(const std::string& bundle);

    // --- creation
    ZQSImportItem();
    ~ZQSImportItem() override;
    ZQSImportItem(const ZQSImportItem&) = delete;
    ZQSImportItem& operator=(const ZQSImportItem&) = delete;

    // From the clip description of the right (or only) eye and that of the left eye (null for a
    // one-eye clip); null when both are null. Builds the movies of still sequences and card
    // clips with the progress window; a cancelled build leaves that eye without a movie.
    static std::unique_ptr<ZQSImportItem> fromDescriptions(const qb::Value& right, const qb::Value& left = {});
    void setGroup(int groupType, int sourceType, std::vector<std::string> paths);
    // Sources are copied (each source's own copy); movies are shared.
    void setMovies(std::vector<ImportMoviePtr> movies, const MediaSources& sources,
                   std::optional<qb::runtime::RgbaImage> thumbnail, Metadata metadata, std::int32_t frameCount,
                   std::int32_t width, std::int32_t height, double frameRate, bool interlace,
                   std::uint32_t frameDuration, std::uint32_t audioTracks);
    // The plug-in class the clip converts with (none for a clip that cannot convert).
    void setPluginClass(qb::transcode::ConversionPluginClass* pluginClass) { transcodeClass_ = pluginClass; }
    void setIsZorvi(bool zorvi, bool itu601);
    void setFlip(bool flipped) { flipped_ = flipped; }
    // The build-progress window's buttons: any tag stops the build under way.
    void statusOKCancel(int tag) override;

    // --- queries
    int groupType() const { return groupType_; }
    int sourceType() const { return sourceType_; }
    std::int32_t frameCount() const { return fileSize_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    double frameRate() const { return frameRate_; }
    bool interlaceMode() const { return interlaceMode_; }
    std::uint32_t frameDuration() const { return frameDuration_; }
    std::uint32_t audioTrackCount() const { return audioTrackCount_; }
    const Metadata& metadata() const { return metadata_; }
    const std::vector<std::string>& paths() const { return sourcePaths_; }
    // Per eye; an eye whose build failed or was cancelled holds null before a later eye's movie.
    const std::vector<ImportMoviePtr>& movies() const { return sourceMovies_; }
    const MediaSources& mediaSources() const { return mediaSources_; }
    bool isZorvi() const { return zorviSource_; }
    bool isITU601() const { return sourceITU601_; }
    bool flipView() const { return flipped_; }
    bool isJpegSequence() const { return sourceType_ == kSourceStillSequence; }
    bool is3D() const;
    bool isMVC() const;
    bool is420() const;
    // A new pipe of the clip's plug-in over copies of its sources, for one conversion: a pipe
    // runs once, and whoever runs it lets it go when it has ended, since a finished pipe still
    // holds its decoders and buffers. Null without a plug-in.
    std::unique_ptr<qb::transcode::QBConversionPipe> newConversionPipe() const;
    qb::transcode::ConversionPluginClass* pluginClass() const { return transcodeClass_; }
    // Debug text.
    std::string description() const;

    std::int32_t inPoint() const { return inPoint_; }
    void setInPoint(std::int32_t frame) { inPoint_ = frame; }
    std::int32_t outPoint() const { return outPoint_; }
    void setOutPoint(std::int32_t frame) { outPoint_ = frame; }
    // Null when none were set.
    const qb::Value& advancedSettings() const { return advancedSettings_; }
    void setAdvancedSettings(qb::Value settings) { advancedSettings_ = std::move(settings); }
    void setDefaultDestination(std::optional<std::string> name) { defaultDestination_ = std::move(name); }
    bool sourceIsSorvane() const { return sourceIsSorvane_; }
    void setSourceIsSorvane(bool on) { sourceIsSorvane_ = on; }
    std::int32_t sourceHasMatrixDisabled() const { return sourceHasMatrixDisabled_; }
    void setSourceHasMatrixDisabled(std::int32_t selector) { sourceHasMatrixDisabled_ = selector; }
    bool playAllFrames() const { return playAllFrames_; }
    void setPlayAllFrames(bool on) { playAllFrames_ = on; }

    // --- eye copies and pairs
    // A new clip with copies of the sources, the same movies and the same plug-in.
    std::unique_ptr<ZQSImportItem> copy() const;
    // One-eye clips; an empty clip when this one lacks that eye.
    std::unique_ptr<ZQSImportItem> copyLeftItem() const;
    std::unique_ptr<ZQSImportItem> copyRightItem() const;
    // The stereo clip of `right` and `left`, or with no left a clip rebuilt from `right`; null
    // without `right`.
    static std::unique_ptr<ZQSImportItem> fromPair(const ZQSImportItem* right, const ZQSImportItem* left);
    std::shared_ptr<qb::sources::QBMediaSource> rightMediaSource() const;
    std::optional<std::string> rightPathAtIndex(std::int32_t index) const;
    std::optional<std::string> leftPathAtIndex(std::int32_t index) const;
    void setRightPath(const std::string& path, std::int32_t index);
    void setLeftPath(const std::string& path, std::int32_t index);

    // --- the project form
    qb::Value asDictionary() const;
    // From a stored dictionary and the reference movies read back from the package (each the
    // stored form of one eye's movie, path order). Whatever of the dictionary is unusable is
    // logged and left at its default; null only when no clip can be made of it.
    static std::unique_ptr<ZQSImportItem> fromDictionary(const qb::Value& stored,
                                                         const std::vector<qb::Data>& referenceMovies,
                                                         std::optional<qb::runtime::RgbaImage> thumbnail);
    static std::unique_ptr<ZQSImportItem> fromDictionary(const qb::Value& stored,
                                                         std::optional<qb::runtime::RgbaImage> thumbnail);
    // Paths written in Windows form, relinked through `folders` and the chooser.
    static std::unique_ptr<ZQSImportItem> fromDictionaryWithSearchPaths(const qb::Value& stored, FolderMap& folders);
    bool matchesDictionary(const qb::Value& stored) const;
    bool matchesDictionary(const qb::Value& stored, const FolderMap& folders) const;
    // The chooser's answer for a path in Windows or our form, or nothing.
    static std::optional<std::string> fixPath(const std::string& path);
    // NO when a source found its clip damaged or off-line, or there is no source.
    bool sourcesOK() const;
    void setThumbnailPath(std::optional<std::string> name) { thumbnailPath_ = std::move(name); }
    const std::optional<std::string>& thumbnailPath() const { return thumbnailPath_; }
    void setReferenceMoviePath(const std::string& name, std::size_t index);
    const std::vector<std::string>& referenceMoviePaths() const { return referenceMoviePaths_; }
    // The clip's text in the source bin; a stereo clip names its left eye first, the eye it
    // shows.
    std::string clipdescription() const;

    // --- previews, reference movies, thumbnails and time code
    std::shared_ptr<MovieFrameSource> rightPreviewMovie(const RelinkFunction& relink);
    std::shared_ptr<MovieFrameSource> leftPreviewMovie() const;
    // What the import page shows of the clip: the left eye of a stereo pair, as the edit room
    // shows it, else (or when the left eye cannot be opened) the right or only eye, relinked.
    std::shared_ptr<MovieFrameSource> shownPreviewMovie(const RelinkFunction& relink);
    // The still sequence that begins with the first image; null when it cannot be read.
    static std::shared_ptr<MovieFrameSource> movieFromFiles(const std::vector<std::string>& images);
    // Checks each movie-file source's file, asking the chooser for a missing one.
    bool setMoviesFromSources();
    bool isReferenceMovie() const;
    std::optional<qb::Data> rightReferenceMovieData() const;
    std::optional<qb::Data> leftReferenceMovieData() const;
    bool usesReferenceMovies() const { return !referenceMoviePaths_.empty(); }
    // A preview of an eye's stored movie (or, without stored form, of its movie file).
    std::shared_ptr<MovieFrameSource> previewOf(const ImportMovie& movie) const;
    // Made from frame 0 on first use and kept.
    std::optional<qb::runtime::RgbaImage> thumbnail();
    // Frame n (counting from 0) of the left eye of a stereo clip (the eye the edit room shows),
    // else of the only eye; not kept.
    std::optional<qb::runtime::RgbaImage> thumbnailAtFrame(std::uint32_t frame) const;
    std::string reelName() const;
    std::string defaultDestination() const;
    // Real seconds of the rate as "HH:MM:SS:FF" (no drop-frame numbering); nothing for a rate
    // that is not positive and finite or rounds to 0 thousandths.
    static std::optional<std::string> frameToTC(std::uint32_t frame, double rate);
    std::optional<std::string> frameToTC(std::uint32_t frame) const { return frameToTC(frame, frameRate_); }
    // Cut toward zero; 0 for a scale of 0 or a result out of range.
    static std::uint32_t qtTimeToFrame(const MovieTime& time, double rate);
    std::uint32_t qtTimeToFrame(const MovieTime& time) const { return qtTimeToFrame(time, frameRate_); }

private:
    struct BuildToken;
    class BuildWindow;
    // Builds one eye's movie with `source`; the stored movie, or nothing when it failed or was
    // cancelled.
    ImportMoviePtr buildMovie(qb::sources::QBMediaSource& source, const std::string& path);
    void copyCommonInto(ZQSImportItem& other) const;
    std::unique_ptr<ZQSImportItem> copyEye(std::size_t index) const;

    int groupType_ = 0;
    int sourceType_ = 0;
    std::vector<std::string> sourcePaths_;
    std::vector<ImportMoviePtr> sourceMovies_;
    MediaSources mediaSources_;
    std::optional<qb::runtime::RgbaImage> thumbnail_;
    Metadata metadata_;
    std::int32_t fileSize_ = 0;  // frames
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    double frameRate_ = 0;
    bool interlaceMode_ = false;
    std::uint32_t frameDuration_ = 0;
    std::uint32_t audioTrackCount_ = 0;
    qb::transcode::ConversionPluginClass* transcodeClass_ = nullptr;  // lives as long as the process
    bool flipped_ = false;
    bool zorviSource_ = false;
    bool sourceITU601_ = false;
    bool sourceIsSorvane_ = false;
    std::int32_t sourceHasMatrixDisabled_ = 0;
    std::optional<std::string> thumbnailPath_;
    std::vector<std::string> referenceMoviePaths_;
    std::int32_t inPoint_ = 0;
    std::int32_t outPoint_ = 0;
    qb::Value advancedSettings_;
    // Cleared by the window's cancel on the main thread, read by the building thread; shared
    // with the window only while a build runs.
    std::shared_ptr<BuildToken> buildContinue_;
    std::optional<std::string> defaultDestination_;
    bool playAllFrames_ = false;
};

}  // namespace qb
