// Imported clips: creation from clip descriptions, the build of still-sequence and card-clip
// movies under the progress window, plug-in activation and the plain queries.
#include "app/import/ZQSImportItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/import/ImportValues.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/CanonMxfClipSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "platform/executor/Executor.h"

namespace qb {

namespace fs = std::filesystem;
namespace iv = importvalues;
using namespace qb::transcode;
using qb::sources::QBMediaSource;

namespace {

// Stays null until setMainThreadExecutor is called. Each BuildWindow reads it once when made, so a
// later change reaches only later builds; with null, a build runs without a window and can still
// be cancelled through the token.
std::atomic<platform::Executor*> mainThreadExecutor{nullptr};

// Upper bounds for the 64-bit entries read below, so that the casts to 32-bit fields cannot lose
// bits.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

// The still sequence's (or card clip's) stored movie in a description, when it carries one.
const qb::Data* readyMovie(const qb::Value& d) {
    // The result points into the description itself, so the callers copy the movie before the
    // description can go away.
    const qb::Value* v = d.find(kJPGReferenceMov);
    return v ? v->data() : nullptr;
}

}  // namespace

// --- the build window

struct ZQSImportItem::BuildToken final : StatusOKCancelDelegate {
    // Written by a cancel and read by the building thread on each progress report, hence atomic.
    // The clip and the posted tasks share the token, and each build sets the flag to true again.
    std::atomic<bool> goOn{true};
    void statusOKCancel(int) override { goOn.store(false); }
};

// One eye's build as the shared window shows it. Runs on the building thread and reaches the
// window only through tasks on the main thread; those tasks hold the token, so the window never
// points at a clip or token that is gone, and it is the window's delegate only while shown for
// this build.
class ZQSImportItem::BuildWindow {
public:
    explicit BuildWindow(std::shared_ptr<BuildToken> token)
        : token_(std::move(token)), main_(mainThreadExecutor.load()) {}
    // Posts the closing task only when a progress task went out before. The task holds the token
    // and not this object, which is gone by the time it runs, and it needs the executor to run
    // tasks in posting order so that it comes after the last progress.
    ~BuildWindow() {
        if (!main_ || !posted_) return;
        main_->post([token = token_] {
            auto& window = MovieBuildProgressController::sharedInstance();
            if (window.showing()) window.showStatus(false);
            // Another build may have become the delegate by now, so only this build's own token is
            // taken out.
            if (window.delegate() == token.get()) window.setDelegate(nullptr);
        });
    }
    BuildWindow(const BuildWindow&) = delete;
    BuildWindow& operator=(const BuildWindow&) = delete;

    // Called by the source with its progress from 0 to 1. The answer is false once the build was
    // cancelled, which is how a cancel gets back to the source.
    bool status(float fraction) {
        // Written as a negated comparison so that NaN also becomes 0; a plain "fraction < 0" would
        // let NaN through to the int conversion.
        if (!(fraction >= 0)) fraction = 0;
        fraction = std::min(fraction, 1.0f);
        // One task per whole percent: a long still run would otherwise flood the main thread.
        const int percent = int(fraction * 100);
        // The start value of -1 lets 0 percent through. After that 0.314 gives 31 and posts, while
        // 0.319 gives 31 again and posts nothing.
        if (main_ && percent != lastPercent_) {
            lastPercent_ = percent;
            posted_ = true;
            main_->post([token = token_, fraction] {
                auto& window = MovieBuildProgressController::sharedInstance();
                // Only progress below 10 percent opens the window. If it is closed later than
                // that, the remaining tasks leave it closed and draw nothing.
                if (!window.showing() && fraction < 0.1f) {
                    window.setDelegate(token.get());
                    window.showStatus(true);
                }
                if (window.showing()) {
                    window.setProgress(double(fraction) * 100.0);
                    window.repaint();
                }
            });
        }
        return token_->goOn.load();
    }

private:
    std::shared_ptr<BuildToken> token_;
    platform::Executor* main_;
    int lastPercent_ = -1;
    bool posted_ = false;
};

// --- set-up

void ZQSImportItem::setMainThreadExecutor(platform::Executor* executor) { mainThreadExecutor.store(executor); }

// Turns a bundle path or bare name into a loaded and initialized plug-in class, or logs the reason
// and returns null. A clip left with null makes no pipe.
ConversionPluginClass* ZQSImportItem::activatePlugin(const std::string& bundle) {
    fs::path p = fs::path(bundle).lexically_normal();
    // A trailing slash leaves an empty file name, so "dir/Foo.plugin/" steps up to
    // "dir/Foo.plugin", and cutting the suffix then gives "Foo". A name that is nothing but
    // ".plugin" is kept whole.
    if (p.filename().empty()) p = p.parent_path();
    std::string name = p.filename().string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".plugin") == 0) name.resize(name.size() - 7);
    std::string error;
    const auto loaded = loadConversionPlugin(name, &error);
    if (!loaded) {
        iv::log("no conversion plug-in " + name + ": " + error);
        return nullptr;
    }
    ConversionPluginClass* pluginClass = loaded->pluginClass;
    // The classes keep one bundle for the whole process, and the loader does not look at the
    // answer: make sure it is this bundle that is kept, letting the one kept before go.
    if (!pluginClass->initializeClass(loaded->bundle)) {
        pluginClass->terminateClass();
        if (!pluginClass->initializeClass(loaded->bundle)) {
            iv::log("the conversion plug-in " + name + " refuses to start");
            return nullptr;
        }
    }
    return pluginClass;
}

// --- creation

ZQSImportItem::ZQSImportItem() : buildContinue_(std::make_shared<BuildToken>()) {}

ZQSImportItem::~ZQSImportItem() = default;

// Builds one eye's movie at the path and returns null when the source fails to open or has no
// reference movie data. The window object lives until the return, so its destructor closes the
// progress window on the failure paths too.
ImportMoviePtr ZQSImportItem::buildMovie(QBMediaSource& source, const std::string& path) {
    // Without this, a cancel left over from an earlier build would stop this one at its first
    // progress report.
    buildContinue_->goOn.store(true);
    BuildWindow window(buildContinue_);
    if (!source.OpenQuickTimeFile(path, [&window](float fraction) { return window.status(fraction); })) return nullptr;
    auto data = source.referenceMovieData();
    if (!data) return nullptr;
    return std::make_shared<const ImportMovie>(ImportMovie{path, std::move(*data)});
}

// Settles the group first, then makes movies and sources, picks the plug-in from both, and reads
// the plain entries last. The right description leads: with only a left one the clip gets a group
// and metadata, but no paths, sources or plug-in. Null when neither is a dictionary.
std::unique_ptr<ZQSImportItem> ZQSImportItem::fromDescriptions(const qb::Value& right, const qb::Value& left) {
    const bool hasR = right.isDictionary(), hasL = left.isDictionary();
    if (!hasR && !hasL) return nullptr;
    auto item = std::make_unique<ZQSImportItem>();
    ZQSImportItem& c = *item;
    const std::string what = "clip description";

    // Group type.
    int g = group::kUnset;
    // A known grouping entry wins. Otherwise two descriptions make a stereo pair, a right one
    // alone makes mono, and a left one alone stays unset.
    if (const auto grouping = iv::integerEntry(hasR ? right : left, kClipGrouping, 0, kInt32Max, what);
        grouping && iv::isKnownGroup(*grouping)) {
        g = int(*grouping);
    } else {
        if (grouping) iv::log(what + ": unknown grouping " + std::to_string(*grouping));
        if (hasR) g = hasL ? group::kStereoPair : group::kMono;
    }

    if (hasR) {
        c.inPoint_ = 0;
        // The out point lies one past the last frame: a count of 240 gives in 0 and out 240, so
        // out minus in is the length. A missing count gives an empty range.
        c.outPoint_ = std::int32_t(iv::integerEntry(right, kClipFrameCount, 0, kInt32Max, what).value_or(0));
        if (auto p = iv::firstPath(right, kSourceFilePath)) c.sourcePaths_.push_back(*p);
        if (hasL)
            if (auto p = iv::firstPath(left, kSourceFilePath)) c.sourcePaths_.push_back(*p);
        // The first path's extension decides the kind of source for both eyes.
        const std::string ext = c.sourcePaths_.empty() ? std::string() : iv::lowerExtension(c.sourcePaths_[0]);
        const std::vector<const qb::Value*> eyes = hasL ? std::vector{&right, &left} : std::vector{&right};

        std::shared_ptr<QBMediaSource> primary, second;
        // Gives an empty path for an eye that has none, instead of reading past the end of the
        // list.
        auto eyePath = [&](std::size_t eye) {
            return eye < c.sourcePaths_.size() ? c.sourcePaths_[eye] : std::string();
        };
        if (ext == ".jpg") {
            c.sourceType_ = kSourceStillSequence;
            for (std::size_t eye = 0; eye < eyes.size(); ++eye) {
                // A description that carries its movie spares the build; the eye then gets no
                // source in this loop.
                if (const qb::Data* ready = readyMovie(*eyes[eye])) {
                    c.sourceMovies_.push_back(std::make_shared<const ImportMovie>(ImportMovie{eyePath(eye), *ready}));
                    continue;
                }
                auto source = std::make_shared<sources::StillSequenceSource>();
                if (hasL) iv::log(eye == 0 ? "Build right movie" : "Build left");
                // An eye without a movie keeps its place, so that the left movie never stands
                // for the right eye.
                c.sourceMovies_.push_back(c.buildMovie(*source, eyePath(eye)));
                (eye == 0 ? primary : second) = std::move(source);
            }
        } else if (ext == ".mp4" || ext == ".mov") {
            for (std::size_t eye = 0; eye < eyes.size(); ++eye) {
                if (const qb::Data* ready = readyMovie(*eyes[eye])) {
                    c.sourceMovies_.push_back(std::make_shared<const ImportMovie>(ImportMovie{eyePath(eye), *ready}));
                    continue;
                }
                // A movie file needs no build: the source reads the file's description now and
                // opens the file itself when it runs.
                auto source = std::make_shared<sources::MovieSource>();
                source->descriptionOf(eyePath(eye));
                source->SetQuickTimeFileName(eyePath(eye));
                (eye == 0 ? primary : second) = std::move(source);
            }
        }

        std::string plugin = iv::kMovPlugin;
        bool card = false;
        // Runs after the sources are made and overrides the group taken from the description. An
        // .mp4 does not match, so an unset .mp4 clip stays unset.
        if ((g == group::kMono || g == group::kStereoPair || g == group::kUnset) && ext == ".mov") {
            g = group::kMovFile;
        } else if (g == group::kMono || g == group::kStereoPair) {
            // The cast gives null for a movie source and also for an empty primary, so the still
            // plug-in is chosen only when the right eye's sequence was built above.
            if (dynamic_cast<sources::StillSequenceSource*>(primary.get())) plugin = iv::kJpgPlugin;
        } else if (g == group::kCanonClip) {
            card = true;
            auto source = std::make_shared<sources::CanonMxfClipSource>();
            c.sourceMovies_.push_back(c.buildMovie(*source, eyePath(0)));
            primary = std::move(source);
            // Drops any left source that the extension branches made; this group reads one clip
            // only.
            second.reset();
            plugin = iv::kCanonPlugin;
        } else if (g == group::kPanasonicPair) {
            card = true;
            auto r = std::make_shared<sources::PanasonicMxfSource>();
            // Movies are stored right eye first, while the sources below are stored left first.
            // With two paths, index 0 therefore means different eyes in sourceMovies_ and
            // mediaSources_.
            c.sourceMovies_.push_back(c.buildMovie(*r, eyePath(0)));
            std::shared_ptr<sources::PanasonicMxfSource> l;
            if (c.sourcePaths_.size() > 1) {
                l = std::make_shared<sources::PanasonicMxfSource>();
                c.sourceMovies_.push_back(c.buildMovie(*l, eyePath(1)));
            }
            // The card plug-in takes the left clip's source first.
            if (l) {
                primary = std::move(l);
                second = std::move(r);
            } else {
                primary = std::move(r);
                second.reset();
            }
            plugin = iv::kPanasonicPlugin;
        }
        c.transcodeClass_ = activatePlugin(plugin);

        // Card clips have no plug-in here: they keep their sources and thumbnail for the
        // preview all the same, and make no pipe.
        if (c.transcodeClass_ || card) {
            // Without a primary source the clip keeps neither sources nor a thumbnail.
            if (primary) {
                c.mediaSources_.push_back(primary);
                if (second) c.mediaSources_.push_back(second);
                c.groupType_ = g;  // the thumbnail's eye depends on it
                c.thumbnail_ = c.thumbnailAtFrame(0);
            }
        }
    }
    // Also covers the clips that skipped the assignment above. The loop after it drops null movies
    // from the end only: right and null becomes one entry, while null and left keeps both, so the
    // left movie stays at index 1.
    c.groupType_ = g;
    while (!c.sourceMovies_.empty() && !c.sourceMovies_.back()) c.sourceMovies_.pop_back();

    // These entries come from the right description alone, and a missing one leaves the field's
    // default.
    if (hasR) {
        // The test uses the group as settled above, which may differ from the one in the
        // description.
        if (auto v = iv::integerEntry(right, kFileIsValidZorvi, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), what))
            c.zorviSource_ = *v == 1 && g < 2;
        if (auto v = iv::booleanEntry(right, kSourceIsSorvane, what)) c.sourceIsSorvane_ = *v;
        if (auto v = iv::integerEntry(right, kSourceHasNoMatrix, std::numeric_limits<std::int32_t>::min(), kInt32Max, what))
            c.sourceHasMatrixDisabled_ = std::int32_t(*v);
        if (auto v = iv::integerEntry(right, kFileIs601MOV, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), what))
            c.sourceITU601_ = *v == 1;
        if (auto v = iv::integerEntry(right, kAudioTrackCount, 0, kUInt32Max, what)) c.audioTrackCount_ = std::uint32_t(*v);
        if (auto v = iv::integerEntry(right, kRDCFrameWidth, 0, kInt32Max, what)) c.width_ = std::int32_t(*v);
        if (auto v = iv::integerEntry(right, kRDCFrameHeight, 0, kInt32Max, what)) c.height_ = std::int32_t(*v);
        if (auto v = iv::rateEntry(right, kClipSourceFrameRate, what)) c.frameRate_ = *v;
        if (auto v = iv::booleanEntry(right, kSourceClipInterlace, what)) c.interlaceMode_ = *v;
        // Despite its name the field holds a frame count, from the same entry as the out point.
        if (auto v = iv::integerEntry(right, kClipFrameCount, 0, kInt32Max, what)) c.fileSize_ = std::int32_t(*v);
        if (auto v = iv::integerEntry(right, kClipFrameDuration, 0, kUInt32Max, what)) c.frameDuration_ = std::uint32_t(*v);
    }

    // Missing metadata becomes an empty dictionary, so that index 0 stays the right eye and index
    // 1 the left even when only a left description came.
    auto metadataOf = [](const qb::Value& d) {
        const qb::Value* m = d.isDictionary() ? d.find(kClipMetadata) : nullptr;
        return m && m->isDictionary() ? *m : qb::Value(qb::Dictionary{});
    };
    c.metadata_.push_back(metadataOf(right));
    if (hasL) c.metadata_.push_back(metadataOf(left));
    return item;
}

// Replaces these three fields only; movies, sources and the plug-in class stay as they were.
void ZQSImportItem::setGroup(int groupType, int sourceType, std::vector<std::string> paths) {
    groupType_ = groupType;
    sourceType_ = sourceType;
    sourcePaths_ = std::move(paths);
}

// Takes ready-made movies and values without building anything. The sources are copied, so the
// clip does not share the caller's, and null ones are left out. The trim and the plug-in class are
// not touched.
void ZQSImportItem::setMovies(std::vector<ImportMoviePtr> movies, const MediaSources& sources,
                              std::optional<qb::runtime::RgbaImage> thumbnail, Metadata metadata,
                              std::int32_t frameCount, std::int32_t width, std::int32_t height, double frameRate,
                              bool interlace, std::uint32_t frameDuration, std::uint32_t audioTracks) {
    sourceMovies_ = std::move(movies);
    mediaSources_.clear();
    for (const auto& s : sources)
        if (s) mediaSources_.push_back(std::shared_ptr<QBMediaSource>(s->copy()));
    thumbnail_ = std::move(thumbnail);
    metadata_ = std::move(metadata);
    fileSize_ = frameCount;
    width_ = width;
    height_ = height;
    frameRate_ = frameRate;
    interlaceMode_ = interlace;
    frameDuration_ = frameDuration;
    audioTrackCount_ = audioTracks;
}

std::unique_ptr<QBConversionPipe> ZQSImportItem::newConversionPipe() const {
    if (!transcodeClass_) return nullptr;
    // A source runs once: each pipe reads the clip through copies of its own, so that the clip
    // converts again after a stop, a full disk or a failure.
    MediaSources sources;
    // A null source stays as a null entry, so the plug-in sees the same positions as in
    // mediaSources_.
    for (const auto& source : mediaSources_) sources.push_back(source ? std::shared_ptr(source->copy()) : nullptr);
    return transcodeClass_->conversionPipeFor(sources);
}

// Stores both flags as given, without the group test that fromDescriptions applies to the first.
void ZQSImportItem::setIsZorvi(bool zorvi, bool itu601) {
    zorviSource_ = zorvi;
    sourceITU601_ = itu601;
}

// Cancels the running build whatever the button code. The source learns of it at its next progress
// report.
void ZQSImportItem::statusOKCancel(int) { buildContinue_->goOn.store(false); }

// --- queries

bool ZQSImportItem::is3D() const {
    switch (groupType_) {
    case group::kStereoPair: case group::kTwoSources: case group::kPanasonicPair:
        return true;
    // For this group the first source decides, so the answer is false while the clip has no
    // sources.
    case group::kSections:
        return isMVC();
    default:
        return false;
    }
}

bool ZQSImportItem::isMVC() const {
    return groupType_ == group::kSections && !mediaSources_.empty() && mediaSources_[0] && mediaSources_[0]->isMVC();
}

// True for every group except the three card groups named here, the unset group included.
bool ZQSImportItem::is420() const {
    return groupType_ != group::kPanasonicClip && groupType_ != group::kPanasonicPair && groupType_ != group::kCanonClip;
}

// Only stereo pairs and mono clips are written out. A .mov clip whose group was changed in
// fromDescriptions gets the last line's text.
std::string ZQSImportItem::description() const {
    auto metadataText = [this](std::size_t i) {
        if (i >= metadata_.size()) return std::string("(null)");
        std::string out = "{";
        if (const auto* d = metadata_[i].dictionary())
            for (const auto& [key, value] : *d) out += " " + key;
        return out + " }";
    };
    auto path = [this](std::size_t i) { return i < sourcePaths_.size() ? sourcePaths_[i] : std::string("(null)"); };
    char numbers[256];
    // A very large rate printed in full can exceed the buffer; snprintf then cuts the text and
    // still terminates it.
    std::snprintf(numbers, sizeof numbers, "frames %d width %d height %d rate %.2f in %d out %d\n", fileSize_, width_,
                  height_, frameRate_, inPoint_, outPoint_);
    if (groupType_ == group::kStereoPair)
        return "3D Source\nleft " + path(1) + "\nleft metadata " + metadataText(1) + "\nright " + path(0) +
               "\nright metadata " + metadataText(0) + "\n" + numbers;
    if (groupType_ == group::kMono) return "2D Source\n" + path(0) + "\nmetadata " + metadataText(0) + "\n" + numbers;
    return "unknown group type";
}

}  // namespace qb
