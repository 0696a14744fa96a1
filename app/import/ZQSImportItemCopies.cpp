// Imported clips: whole copies, one-eye copies (the split of a stereo clip), pairs of two clips
// and the per-eye paths and sources.
#include "app/import/ZQSImportItem.h"

#include "app/import/ImportValues.h"
#include "libs/sources/StillSequenceSource.h"

namespace qb {

using qb::sources::QBMediaSource;

namespace {

// Null stays null. Otherwise the source copies itself and the returned shared pointer owns that
// copy, so the clip that receives it does not share the original object.
std::shared_ptr<QBMediaSource> copyOf(const std::shared_ptr<QBMediaSource>& source) {
    return source ? std::shared_ptr<QBMediaSource>(source->copy()) : nullptr;
}

// Index in the media-source list of an eye's source: a Panasonic stereo card pair lists the left
// eye's source first.
std::size_t sourceIndexOfEye(int groupType, std::size_t sourceCount, std::size_t eye) {
    // With group 8 and two sources, eye 0 maps to source 1 and eye 1 to source 0. With a single
    // source the index stays as it is, which covers a pair split down to one eye. The eye must be
    // 0 or 1, because 1 - eye would wrap round for a larger value.
    return groupType == group::kPanasonicPair && sourceCount == 2 ? 1 - eye : eye;
}

}  // namespace

// Carries the fields that setGroup, setMovies and setPluginClass do not take. copy and copyEye
// both end with it, so a new per-clip setting added here reaches both.
void ZQSImportItem::copyCommonInto(ZQSImportItem& c) const {
    c.setIsZorvi(zorviSource_, sourceITU601_);
    c.flipped_ = flipped_;
    c.sourceIsSorvane_ = sourceIsSorvane_;
    c.sourceHasMatrixDisabled_ = sourceHasMatrixDisabled_;
    c.thumbnailPath_ = thumbnailPath_;
    c.inPoint_ = inPoint_;
    c.outPoint_ = outPoint_;
    c.defaultDestination_ = defaultDestination_;
    c.advancedSettings_ = advancedSettings_;
}

std::unique_ptr<ZQSImportItem> ZQSImportItem::copy() const {
    auto c = std::make_unique<ZQSImportItem>();
    c->setGroup(groupType_, sourceType_, sourcePaths_);
    // The source list goes over as it is, without copyOf, because setMovies makes the copies.
    c->setMovies(sourceMovies_, mediaSources_, thumbnail_, metadata_, fileSize_, width_, height_, frameRate_,
                 interlaceMode_, frameDuration_, audioTrackCount_);
    c->setPluginClass(transcodeClass_);
    copyCommonInto(*c);
    return c;
}

// Answers an empty clip, not null, when the eye has no path or has neither a source nor a movie.
// One of the two is enough: an eye with a movie but no source is still copied.
std::unique_ptr<ZQSImportItem> ZQSImportItem::copyEye(std::size_t eye) const {
    auto c = std::make_unique<ZQSImportItem>();
    if (sourcePaths_.size() <= eye) return c;
    const bool hasMovie = eye < sourceMovies_.size() && sourceMovies_[eye];
    if (mediaSources_.size() <= eye && !hasMovie) return c;
    // A split stereo pair becomes mono, while other group types are kept. A split group 8 clip
    // therefore still says 8 but holds one source, and sourceIndexOfEye then leaves its index
    // alone.
    c->setGroup(groupType_ == group::kStereoPair ? group::kMono : groupType_, sourceType_, {sourcePaths_[eye]});
    std::vector<ImportMoviePtr> movies;
    if (hasMovie) movies.push_back(sourceMovies_[eye]);
    MediaSources sources;
    if (eye < mediaSources_.size()) sources.push_back(mediaSources_[sourceIndexOfEye(groupType_, mediaSources_.size(), eye)]);
    // The copied eye's metadata goes first: a one-eye clip converts with metadata 0.
    Metadata metadata;
    if (eye < metadata_.size()) metadata.push_back(metadata_[eye]);
    // The other eye's entry is kept behind the first: splitting off the left eye turns {right,
    // left} into {left, right}.
    for (std::size_t i = 0; i < metadata_.size(); ++i)
        if (i != eye) metadata.push_back(metadata_[i]);
    c->setMovies(std::move(movies), sources, thumbnail_, std::move(metadata), fileSize_, width_, height_, frameRate_,
                 interlaceMode_, frameDuration_, audioTrackCount_);
    c->setPluginClass(transcodeClass_);
    copyCommonInto(*c);
    return c;
}

std::unique_ptr<ZQSImportItem> ZQSImportItem::copyLeftItem() const { return copyEye(1); }

std::unique_ptr<ZQSImportItem> ZQSImportItem::copyRightItem() const { return copyEye(0); }

// Both arguments are read through their own first eye, so the only eye of `left` becomes the left
// eye of the new clip. Size, rate, length and trim are taken from `right` alone.
std::unique_ptr<ZQSImportItem> ZQSImportItem::fromPair(const ZQSImportItem* right, const ZQSImportItem* left) {
    if (!right) return nullptr;
    auto c = std::make_unique<ZQSImportItem>();
    // A still sequence's eye movie: the one it has, else the sequence built again.
    auto stillMovie = [](const ZQSImportItem& item) -> ImportMoviePtr {
        if (!item.sourceMovies_.empty() && item.sourceMovies_[0]) return item.sourceMovies_[0];
        // A still sequence whose build was cancelled: build it again, quietly.
        const auto path = item.rightPathAtIndex(0);
        if (!path) return nullptr;
        sources::StillSequenceSource source;
        if (!source.OpenQuickTimeFile(*path, nullptr)) return nullptr;
        auto data = source.referenceMovieData();
        return data ? std::make_shared<const ImportMovie>(ImportMovie{*path, std::move(*data)}) : nullptr;
    };
    // Declared outside both branches because the choice of plug-in below looks at the class of the
    // right eye's source.
    std::shared_ptr<QBMediaSource> s;
    if (left) {
        c->groupType_ = group::kStereoPair;
        for (const ZQSImportItem* eye : {right, left})
            if (auto p = eye->rightPathAtIndex(0)) c->sourcePaths_.push_back(*p);
        if (right->isJpegSequence()) {
            // A null movie holds the place of an eye that has none, and nulls at the end are then
            // dropped: {null, left} stays, {right, null} becomes {right}, and two nulls leave an
            // empty list.
            for (const ZQSImportItem* eye : {right, left}) c->sourceMovies_.push_back(stillMovie(*eye));
            while (!c->sourceMovies_.empty() && !c->sourceMovies_.back()) c->sourceMovies_.pop_back();
            c->sourceType_ = kSourceStillSequence;
        }
        // rightMediaSource already answers a copy, so it goes straight into the list. Without a
        // right source the left one is not added either, since alone it would sit at index 0 and
        // count as the right eye.
        s = right->rightMediaSource();
        if (s) {
            c->mediaSources_.push_back(s);
            if (auto t = left->rightMediaSource()) c->mediaSources_.push_back(std::move(t));
        }
    } else {
        c->groupType_ = right->groupType_;
        if (auto p = right->rightPathAtIndex(0)) c->sourcePaths_.push_back(*p);
        if (right->isJpegSequence()) {
            if (auto m = stillMovie(*right)) c->sourceMovies_.push_back(std::move(m));
            c->sourceType_ = kSourceStillSequence;
        }
        s = right->rightMediaSource();
        if (s) c->mediaSources_.push_back(s);
    }
    // A null source fails the cast and so selects the movie plug-in, as any source other than a
    // still sequence does.
    c->transcodeClass_ =
        activatePlugin(dynamic_cast<sources::StillSequenceSource*>(s.get()) ? importvalues::kJpgPlugin : importvalues::kMovPlugin);

    c->width_ = right->width_;
    c->height_ = right->height_;
    c->frameRate_ = right->frameRate_;
    c->interlaceMode_ = right->interlaceMode_;
    c->fileSize_ = right->fileSize_;
    c->frameDuration_ = right->frameDuration_;
    c->inPoint_ = right->inPoint_;
    c->outPoint_ = right->outPoint_;
    // Repairs a trim whose start lies after its end. With 100 frames, 50..0 becomes 50..100, while
    // 120..30 becomes 0..30 because frame 120 lies past the clip.
    if (c->inPoint_ > c->outPoint_) {
        if (c->inPoint_ < c->fileSize_) c->outPoint_ = c->fileSize_;
        else c->inPoint_ = 0;
    }
    if (!right->metadata_.empty()) c->metadata_.push_back(right->metadata_[0]);
    if (left && !left->metadata_.empty()) c->metadata_.push_back(left->metadata_[0]);
    return c;
}

// Hands out a copy, or null when the eye has no source. A two-source movie clip needs both sources
// present, as its right eye is source 1.
std::shared_ptr<QBMediaSource> ZQSImportItem::rightMediaSource() const {
    if (sourceType_ == kSourceMovieFile && groupType_ == group::kTwoSources)
        return mediaSources_.size() < 2 ? nullptr : copyOf(mediaSources_[1]);
    if (mediaSources_.empty()) return nullptr;
    return copyOf(mediaSources_[sourceIndexOfEye(groupType_, mediaSources_.size(), 0)]);
}

// For clips in sections the index is a section number and the path comes from the media source.
// Other movie clips have one file per eye, so they answer index 0 alone.
std::optional<std::string> ZQSImportItem::rightPathAtIndex(std::int32_t index) const {
    if (index < 0) return std::nullopt;
    auto section = [&](std::size_t source) -> std::optional<std::string> {
        if (source >= mediaSources_.size() || !mediaSources_[source]) return std::nullopt;
        const auto p = mediaSources_[source]->pathToSection(index);
        return p ? std::optional<std::string>(p->string()) : std::nullopt;
    };
    if (sourceType_ != kSourceMovieFile) {
        if (std::size_t(index) < sourcePaths_.size()) return sourcePaths_[0];
        return std::nullopt;
    }
    if (groupType_ == group::kSections || groupType_ == group::kSectionsMono) return section(0);
    if (groupType_ == group::kTwoSources) return section(1);
    if (index == 0 && !sourcePaths_.empty()) return sourcePaths_[0];
    return std::nullopt;
}

// Source 0 serves the left eye in each of the three groups that ask a source. In the two section
// groups it serves the right eye too, so both eyes get the same path there.
std::optional<std::string> ZQSImportItem::leftPathAtIndex(std::int32_t index) const {
    if (index < 0) return std::nullopt;
    auto section = [&]() -> std::optional<std::string> {
        if (mediaSources_.empty() || !mediaSources_[0]) return std::nullopt;
        const auto p = mediaSources_[0]->pathToSection(index);
        return p ? std::optional<std::string>(p->string()) : std::nullopt;
    };
    if (sourceType_ != kSourceMovieFile) {
        if (std::size_t(index) < sourcePaths_.size() && sourcePaths_.size() > 1) return sourcePaths_[1];
        return std::nullopt;
    }
    if (groupType_ == group::kSections || groupType_ == group::kSectionsMono || groupType_ == group::kTwoSources)
        return section();
    if (index == 0 && sourcePaths_.size() > 1) return sourcePaths_[1];
    return std::nullopt;
}

// Replaces an existing path and adds none. Clips whose paths come from their media sources are
// left alone, since rightPathAtIndex would not read the stored path. Sources and movies already
// made are not touched.
void ZQSImportItem::setRightPath(const std::string& path, std::int32_t) {
    if (sourceType_ != kSourceMovieFile || groupType_ == group::kSections || groupType_ == group::kSectionsMono ||
        groupType_ == group::kTwoSources)
        return;
    if (!sourcePaths_.empty()) sourcePaths_[0] = path;
}

// Needs two stored paths, so a one-eye clip cannot gain a left eye this way.
void ZQSImportItem::setLeftPath(const std::string& path, std::int32_t) {
    if (sourceType_ != kSourceMovieFile || groupType_ == group::kSections || groupType_ == group::kSectionsMono ||
        groupType_ == group::kTwoSources)
        return;
    if (sourcePaths_.size() > 1) sourcePaths_[1] = path;
}

}  // namespace qb
