/*
 * Gives a playlist entry that plays a movie file. The importer's description of the file supplies
 * length, rate, size and codec, and the entry can also carry importer user data. Both Create forms
 * go through describe to CreateFromFileInfo; the template form then checks that the movie is long
 * enough and takes over the template's look and timing, and ReplacementFault uses that path as a
 * trial. The user data and its trivial flag have their own lock, apart from the thumbnail's, and
 * the data is copied under it so that slow work can go on without it.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerReadRefusal.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryKindCopy.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <system_error>

#include <cmath>
#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

QBMediaPlayerPlayListEntryVisualVideo::QBMediaPlayerPlayListEntryVisualVideo() = default;

QBMediaPlayerPlayListEntryVisualVideo::QBMediaPlayerPlayListEntryVisualVideo(
    const QBMediaPlayerPlayListEntryVisualVideo& other)
    : QBMediaPlayerPlayListEntryVisualFixedLengthSource(other)
{
    // valid_ is this entry's own and is false when the base copy failed. In either case only the
    // base part is copied.
    if (!valid_ || !other.valid_) return;
    fileName_ = other.fileName_;
    codecFourCC_ = other.codecFourCC_;
    swapChannels_ = other.swapChannels_;
    startingUniqueFrameNumber_ = other.startingUniqueFrameNumber_;
    videoEncodeFormat_ = other.videoEncodeFormat_;
    cameraTimeCode_ = other.cameraTimeCode_;
    fileMissing_ = other.fileMissing_;
    templateSourceIgnoresImporterUserData_ = other.templateSourceIgnoresImporterUserData_;
    // Only the source has to be locked, as no other thread can reach an entry that is still being
    // constructed. Data and flag are read under the same lock so that they belong together.
    std::lock_guard<std::mutex> g(other.importerUserDataLock_);
    importerUserDataIsTrivial_ = other.importerUserDataIsTrivial_;
    importerUserData_.reset(QBMediaPlayerImporterUserData::Copy(other.importerUserData_.get()));
}

QBMediaPlayerPlayListEntryVisualVideo& QBMediaPlayerPlayListEntryVisualVideo::operator=(
    const QBMediaPlayerPlayListEntryVisualVideo& other)
{
    // Assigning from an entry that is not valid is ignored, and the target keeps all it had.
    if (this == &other || !other.valid_) return *this;
    QBMediaPlayerPlayListEntryVisual::operator=(other);
    fileName_ = other.fileName_;
    codecFourCC_ = other.codecFourCC_;
    swapChannels_ = other.swapChannels_;
    startingUniqueFrameNumber_ = other.startingUniqueFrameNumber_;
    videoEncodeFormat_ = other.videoEncodeFormat_;
    cameraTimeCode_ = other.cameraTimeCode_;
    fileMissing_ = other.fileMissing_;
    templateSourceIgnoresImporterUserData_ = other.templateSourceIgnoresImporterUserData_;
    // The source's data is copied under its lock alone and installed under ours: holding both
    // would deadlock against an assignment the other way round.
    std::unique_ptr<QBMediaPlayerImporterUserData> data;
    bool trivial;
    {
        std::lock_guard<std::mutex> g(other.importerUserDataLock_);
        data.reset(QBMediaPlayerImporterUserData::Copy(other.importerUserData_.get()));
        trivial = other.importerUserDataIsTrivial_;
    }
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    importerUserData_ = std::move(data);
    importerUserDataIsTrivial_ = trivial;
    return *this;
}

bool QBMediaPlayerPlayListEntryVisualVideo::operator==(const QBMediaPlayerPlayListEntryVisualVideo& o) const
{
    if (!valid_ || !o.valid_ || !QBMediaPlayerPlayListEntryVisual::operator==(o)) return false;
    // fileMissing_ is copied with an entry but not compared, so whether the file was found does
    // not make two entries differ.
    if (fileName_ != o.fileName_ || codecFourCC_ != o.codecFourCC_ || swapChannels_ != o.swapChannels_ ||
        startingUniqueFrameNumber_ != o.startingUniqueFrameNumber_ || videoEncodeFormat_ != o.videoEncodeFormat_ ||
        cameraTimeCode_ != o.cameraTimeCode_ ||
        templateSourceIgnoresImporterUserData_ != o.templateSourceIgnoresImporterUserData_)
        return false;
    if (this == &o) return !importerUserData_;
    // One lock at a time, for the same reason as in the assignment.
    bool otherHolds, otherTrivial;
    {
        std::lock_guard<std::mutex> g(o.importerUserDataLock_);
        otherHolds = o.importerUserData_ != nullptr;
        otherTrivial = o.importerUserDataIsTrivial_;
    }
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    // Entries are equal only when neither holds user data; the contents are not compared. The
    // branch for an entry compared with itself gives the same answer without taking the one mutex
    // twice.
    if (importerUserData_ || otherHolds) return false;
    return importerUserDataIsTrivial_ == otherTrivial;
}

QBMediaPlayerPlayListEntryVisualVideo::~QBMediaPlayerPlayListEntryVisualVideo()
{
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    importerUserData_.reset();
}

namespace {

// What the importer managers report about a movie, and whether it can be made into an entry.
struct Described {
    QBMediaPlayerFileInfoVideoEx video;
    QBMediaPlayerFileInfoAudio audio;
    bool audioKnown = false;
    bool usable = false;
};

// `whole` reads everything an entry is made from; without it only what tells whether the
// file can be made into one (the plain description, which is all the test needs).
Described describe(const std::string& fileName, bool whole)
{
    Described d;
    // Both queries fill the same structure, so the tests below work for either of them.
    const unsigned s = whole ? QBMediaPlayerImporterManagerStatics::GetFileInfoEx(fileName, &d.video)
                             : QBMediaPlayerImporterManagerStatics::GetFileInfo(fileName, &d.video);
    if (s != QBMediaPlayerStatus::Success) return d;
    // A failing audio query only means the clip is not cut to its sound.
    if (whole)
        d.audioKnown = QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(fileName, &d.audio) == QBMediaPlayerStatus::Success;
    // Zero frames would give an empty clip, and a zero rate or scale a division by zero later,
    // when frame rates are compared. The importer is asked about the codec last, once the other
    // values have passed.
    d.usable = d.video.numFrames != 0 && d.video.scale != 0 && d.video.rate != 0 && d.video.codecFourCC != 0 &&
               QBMediaPlayerImporterManagerStatics::SupportsFourcc(d.video.codecFourCC);
    return d;
}

}  // namespace

QBMediaPlayerPlayListEntryVisualVideo* QBMediaPlayerPlayListEntryVisualVideo::Create(const std::string& fileName)
{
    const Described d = describe(fileName, true);
    if (!d.usable) return nullptr;
    // The codec can be passed as supported because usable includes that test. When the audio query
    // failed, the null track list leaves the clip at its video length.
    return CreateFromFileInfo(fileName, d.video, true, d.audioKnown ? &d.audio.tracks : nullptr);
}

QBMediaPlayerPlayListEntryVisualVideo* QBMediaPlayerPlayListEntryVisualVideo::Create(
    const std::string& fileName, const QBMediaPlayerPlayListEntryVisualVideo& templateEntry)
{
    // Tested before the file is queried, so a template that is not valid costs no file access.
    if (!templateEntry.valid_) return nullptr;
    const Described d = describe(fileName, true);
    if (!d.usable) return nullptr;
    return CreateFromFileInfo(fileName, d.video, true, d.audioKnown ? &d.audio.tracks : nullptr, templateEntry);
}

GlobalCallerReplacementFault QBMediaPlayerPlayListEntryVisualVideo::ReplacementFault(const std::string& fileName) const
{
    using Fault = GlobalCallerReplacementFault;
    // The tests run from the plain description to a full trial entry, and the first that fails
    // names the fault. Changing their order changes which reason is reported when several apply.
    QBMediaPlayerFileInfoVideo info;
    if (QBMediaPlayerImporterManagerStatics::GetFileInfo(fileName, &info) != QBMediaPlayerStatus::Success ||
        info.numFrames == 0 || info.scale == 0 || info.rate == 0 || info.codecFourCC == 0)
        return Fault::NotAMovie;
    if (!QBMediaPlayerImporterManagerStatics::SupportsFourcc(info.codecFourCC)) return Fault::OtherCodec;
    // A still is a clip of one frame: a long movie would pass the length test and play in its place.
    if (originalLength_ == 1 && info.numFrames != 1) return Fault::MovieForStill;
    // The frame rates below are compared by cross multiplication, which needs no rounding: 30000 /
    // 1001 and 60000 / 2002 match because both products are 60060000. The 64-bit operands keep the
    // product of two 32-bit values from overflowing.
    if (originalLength_ != 1 && info.numFrames == 1) return Fault::StillForMovie;
    // A longer movie of another clip would pass the length test: its rate and size tell it apart.
    if (frameRate_ && frameScale_ &&
        std::uint64_t(info.scale) * frameRate_ != std::uint64_t(frameScale_) * info.rate)
        return Fault::OtherFrameRate;
    // When this entry has no size of its own, there is nothing to compare with and the test is
    // passed over.
    if (frameWidth_ && frameHeight_ && (info.width != frameWidth_ || info.height != frameHeight_))
        return Fault::OtherFrameSize;
    // Builds a complete entry with this one as the template and drops it at the end of the method.
    // The file was already found to be a usable movie, so a null here is reported as one that is
    // too short.
    const std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> trial(Create(fileName, *this));
    if (!trial) return Fault::TooShort;
    // A longer movie of another clip at the same rate and size passes every test above; the
    // camera time code the conversion stamps on its first frame does not.
    if (!cameraTimeCode_.empty() && !trial->cameraTimeCode_.empty() && trial->cameraTimeCode_ != cameraTimeCode_)
        return Fault::OtherTimeCode;
    return Fault::None;
}

// Asks for more than a file of that name: the importer must describe it as a movie with frames, a
// rate and a supported codec.
bool QBMediaPlayerPlayListEntryVisualVideo::FileExistsOnDisk() { return describe(fileName_, false).usable; }

bool QBMediaPlayerPlayListEntryVisualVideo::MovieOnDisk(unsigned* frames)
{
    const Described d = describe(fileName_, false);
    // Written only for a usable movie, so the caller's value survives a false answer. The count is
    // the movie's own and is not cut to its sound.
    if (d.usable && frames) *frames = d.video.numFrames;
    return d.usable;
}

QBMediaPlayerPlayListEntryVisualVideo* QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(
    const std::string& fileName, const QBMediaPlayerFileInfoVideoEx& info, bool codecSupported,
    const std::vector<QBMediaPlayerFileInfoAudioTrack>* audio)
{
    // Repeats the tests of describe, since a caller may come with a description and a codec answer
    // of its own.
    if (info.numFrames == 0 || info.scale == 0 || info.rate == 0 || info.codecFourCC == 0 || !codecSupported)
        return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> e(new (std::nothrow) QBMediaPlayerPlayListEntryVisualVideo());
    if (!e || !e->IsValid()) return nullptr;
    e->fileName_ = fileName;
    e->originalLength_ = info.numFrames;
    e->frameScale_ = info.scale;
    e->frameRate_ = info.rate;
    e->frameWidth_ = info.width;
    e->frameHeight_ = info.height;
    e->numberOfStreams_ = info.numberOfStreams;
    e->codecFourCC_ = info.codecFourCC;
    e->startingUniqueFrameNumber_ = info.startingUniqueFrameNumber;
    e->startingTimeCode_ = info.startingTimeCode;
    e->startingTimeCodeFrameBase_ = info.timeCodeBase;
    e->startingTimeCodeDropFrame_ = info.dropFrame;
    e->videoEncodeFormat_ = info.videoEncodeFormat;
    e->cameraTimeCode_ = info.cameraTimeCode;
    e->pointIn_ = 0.0;
    e->pointOut_ = 1.0;
    if (audio && !audio->empty()) {
        // The shortest audio track with any samples decides how long the clip is.
        const QBMediaPlayerFileInfoAudioTrack* shortest = nullptr;
        for (const auto& t : *audio) {
            // A track without samples would cut the clip to nothing, and one without a sample rate
            // would divide by zero in the next test.
            if (t.duration == 0 || t.sampleRate == 0) continue;
            // Compared in seconds, because tracks can differ in sample rate: 480000 samples at
            // 48000 and 441000 at 44100 both last 10 seconds. On such a tie the earlier track
            // stays.
            if (!shortest || double(t.duration) / t.sampleRate < double(shortest->duration) / shortest->sampleRate)
                shortest = &t;
        }
        if (shortest) {
            unsigned frames = 0;
            // When the common length cannot be worked out, the whole entry is refused rather than
            // left at the video's length.
            if (GetEqualizedVideoAndAudioDurations(info.numFrames, info.rate, info.scale, shortest->duration,
                                                   shortest->sampleRate, &frames, nullptr) != Success)
                return nullptr;
            e->originalLength_ = frames;
        }
    }
    return e.release();
}

QBMediaPlayerPlayListEntryVisualVideo* QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(
    const std::string& fileName, const QBMediaPlayerFileInfoVideoEx& info, bool codecSupported,
    const std::vector<QBMediaPlayerFileInfoAudioTrack>* audio, const QBMediaPlayerPlayListEntryVisualVideo& t)
{
    if (!t.valid_) return nullptr;
    // The plain form does the checks and fills in what belongs to the file, including the cut to
    // the shortest sound. The rest of this method measures the result against the template.
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> e(CreateFromFileInfo(fileName, info, codecSupported, audio));
    if (!e || t.frameRate_ == 0 || t.frameScale_ == 0) return nullptr;
    const double p = QBMediaPlayerMath::frameRateDeltaPrecision;
    // Snaps a value to the nearest whole number when it lies within the precision. Without this, a
    // product of 200.0000000001 caused by floating point would later be rounded up to 201 frames.
    // Values of 9.2e18 and above stay as they are.
    auto whole = [](double v, double precision) {
        const double r = std::round(v);
        return std::fabs(v) < 9.2e18 && std::fabs(v - r) < precision ? r : v;
    };
    // New frames per second over the template's. A movie of 60000 / 1001 for a template of 30000 /
    // 1001 gives 2, so each template frame needs two new ones.
    const double ratio =
        whole((double(e->frameScale_) / e->frameRate_) * (double(t.frameRate_) / t.frameScale_), p);
    double needed;
    // At equal rates the template's frame count is used directly, without any rounding.
    if (ratio > 0.999999999 && ratio < 1.000000001) {
        needed = t.originalLength_;
    } else {
        // Rounded up, so that the movie covers the template's whole time: at a ratio of 0.5, 101
        // template frames need 50.5 new ones and therefore 51.
        const double d = whole(t.originalLength_ * ratio, 1e-9);
        needed = std::trunc(d) + (d == std::trunc(d) ? 0.0 : 1.0);
    }
    // The length compared here is already cut to the shortest sound, so a movie with enough
    // pictures can still be refused for its audio.
    if (double(e->originalLength_) < needed) return nullptr;
    // From here the template's placement, opacity, fades, trim and speed are taken over, while
    // file name, frame size, codec and time code stay those of the new movie. guid_, videoGuid_
    // and entryIndex_ are copied too, so these do not tell the new entry from its template.
    e->swapChannels_ = t.swapChannels_;
    e->originX_ = t.originX_;
    e->originY_ = t.originY_;
    e->parallax_ = t.parallax_;
    e->scalingFactorH_ = t.scalingFactorH_;
    e->scalingFactorV_ = t.scalingFactorV_;
    e->opacity_ = t.opacity_;
    e->rampedOpacity_ = t.rampedOpacity_;
    e->fadeInDuration_ = t.fadeInDuration_;
    e->fadeOutDuration_ = t.fadeOutDuration_;
    e->entryIndex_ = t.entryIndex_;
    e->pointIn_ = t.pointIn_;
    e->pointOut_ = t.pointOut_;
    e->pointInNonAbstracted_ = t.pointInNonAbstracted_;
    e->pointOutNonAbstracted_ = t.pointOutNonAbstracted_;
    e->guid_ = t.guid_;
    e->rampedSpeed_ = t.rampedSpeed_;
    e->rampedSpeedTemplateAlternate_ = t.rampedSpeedTemplateAlternate_;
    e->templateSourceIgnoresSpeed_ = t.templateSourceIgnoresSpeed_;
    e->templateEntryOptionalReplaceIgnoresSpeedRamp_ = t.templateEntryOptionalReplaceIgnoresSpeedRamp_;
    e->rampedSpeedCachedPointIn_ = t.rampedSpeedCachedPointIn_;
    e->rampedSpeedCachedPointOut_ = t.rampedSpeedCachedPointOut_;
    e->templateRestriction_ = t.templateRestriction_;
    e->videoGuid_ = t.videoGuid_;
    e->templateSourceIgnoresImporterUserData_ = t.templateSourceIgnoresImporterUserData_;
    e->ReplaceTransition(QBMediaPlayerEntryKindCopy::CopyHeldTransition(t.transitionLock_, t.transition_));
    {
        std::lock_guard<std::mutex> g(t.importerUserDataLock_);
        e->importerUserDataIsTrivial_ = t.importerUserDataIsTrivial_;
        e->importerUserData_.reset(QBMediaPlayerImporterUserData::Copy(t.importerUserData_.get()));
    }
    // Frames beyond those needed are cut off. The entry then lasts as long as the template, and
    // the in and out points, being fractions of the length, fall at the same moments. The cap is
    // the largest 32-bit value, as converting a larger double to unsigned is undefined.
    e->originalLength_ = unsigned(std::min(needed, 4294967295.0));
    return e.release();
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::SetFrameIndexPointIn(unsigned frame)
{
    // The thumbnail shows the frame at the in point, so each of the four setters here first lets
    // the base move the point and then refreshes the thumbnail, but only if the move succeeded.
    const unsigned s = QBMediaPlayerPlayListEntry::SetFrameIndexPointIn(frame);
    return RefreshThumbnailAfter(s, s == Success);
}
unsigned QBMediaPlayerPlayListEntryVisualVideo::SetFrameIndexPointInStoryboardStyleTransitionAbstracted(unsigned frame)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetFrameIndexPointInStoryboardStyleTransitionAbstracted(frame);
    return RefreshThumbnailAfter(s, s == Success);
}
unsigned QBMediaPlayerPlayListEntryVisualVideo::SetNormalizedPointIn(double point)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetNormalizedPointIn(point);
    return RefreshThumbnailAfter(s, s == Success);
}
unsigned QBMediaPlayerPlayListEntryVisualVideo::SetNormalizedPointInStoryboardStyleTransitionAbstracted(double point)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetNormalizedPointInStoryboardStyleTransitionAbstracted(point);
    return RefreshThumbnailAfter(s, s == Success);
}

// Writes the plain getters with one order of checks: the entry first, then the pointer, then the
// copy. No lock is taken, so fields guarded by importerUserDataLock_ do not belong in this list.
#define QB_VIDEO_GETTER(Name, Type, field)                      \
    unsigned QBMediaPlayerPlayListEntryVisualVideo::Name(Type* v) \
    {                                                           \
        if (!valid_) return NotValid;                           \
        if (!v) return BadArgument;                             \
        *v = field;                                             \
        return Success;                                         \
    }
QB_VIDEO_GETTER(GetFileName, std::string, fileName_)
QB_VIDEO_GETTER(GetCodecFourCC, unsigned, codecFourCC_)
QB_VIDEO_GETTER(GetStartingUniqueFrameNumber, unsigned, startingUniqueFrameNumber_)
QB_VIDEO_GETTER(GetVideoEncodeFormat, unsigned, videoEncodeFormat_)
QB_VIDEO_GETTER(GetSwapChannels, bool, swapChannels_)
#undef QB_VIDEO_GETTER

unsigned QBMediaPlayerPlayListEntryVisualVideo::SetSwapChannels(bool swap)
{
    // The thumbnail decode does not take this flag, so the thumbnail is left alone.
    if (!valid_) return NotValid;
    swapChannels_ = swap;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualVideo::SetTemplateSourceIgnoresImporterUserData(bool ignores)
{
    // Accepted also while the entry is not valid, unlike the setters around it.
    templateSourceIgnoresImporterUserData_ = ignores;
    return Success;
}
bool QBMediaPlayerPlayListEntryVisualVideo::TemplateSourceIgnoresImporterUserData()
{
    return templateSourceIgnoresImporterUserData_;
}
bool QBMediaPlayerPlayListEntryVisualVideo::TemplateSourceIgnoresImporterUserDataConditional()
{
    // Here the flag counts only for a valid entry that is a template source; the method above
    // answers with the bare flag.
    return valid_ && templateSourceIgnoresImporterUserData_ && IsTemplateSource();
}
unsigned QBMediaPlayerPlayListEntryVisualVideo::TruncateFileNameToShortName()
{
    if (!valid_) return NotValid;
    // The short name goes into a local first, so a failed conversion leaves fileName_ as it was.
    std::string name;
    if (unsigned s = LongFileNameToShortFileName(fileName_, &name)) return s;
    fileName_ = name;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::SetImporterUserData(const QBMediaPlayerImporterUserData* data)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    // Setting equal data again keeps the thumbnail and the trivial flag.
    if (importerUserData_ && data && *importerUserData_ == *data) return Success;
    importerUserData_.reset();
    // Null is the way to remove the data. The thumbnail is then invalidated as well, since the
    // decode uses that data.
    if (data) {
        importerUserData_.reset(QBMediaPlayerImporterUserData::Copy(data));
        if (!importerUserData_) return Failed;
    }
    InvalidateThumbnail(true);
    // Cleared even when the data was removed. ImporterUserDataIsTrivial still answers true then,
    // because having no data counts as trivial.
    importerUserDataIsTrivial_ = false;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::GetImporterUserData(QBMediaPlayerImporterUserData* data, int* subtype)
{
    if (!valid_) return NotValid;
    // One output is enough. A caller can ask for the subtype alone and then create a data object
    // of the matching kind for a second call.
    if (!data && !subtype) return BadArgument;
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    // Refused tells that the entry holds no data, which differs from an entry that is not valid.
    if (!importerUserData_) return Refused;
    if (subtype) *subtype = importerUserData_->GetSubtype();
    // Equal data needs no copying. Otherwise the caller's object must already have the same
    // subtype, since only the bytes are carried over; on a mismatch the subtype has been written
    // by then, so the caller can see which one is needed.
    if (data && !(*data == *importerUserData_)) {
        if (data->GetSubtype() != importerUserData_->GetSubtype()) return BadArgument;
        return data->Alloc(importerUserData_->Buffer(), importerUserData_->Size());
    }
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::SetImporterUserDataIsTrivial() { return valid_ ? Success : NotValid; }

bool QBMediaPlayerPlayListEntryVisualVideo::ImporterUserDataIsTrivial()
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    return !importerUserData_ || importerUserDataIsTrivial_;
}

QBMediaPlayerImporterUserData* QBMediaPlayerPlayListEntryVisualVideo::CopyImporterUserData()
{
    // The copy belongs to the caller and stays usable after the entry's data is replaced.
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    return QBMediaPlayerImporterUserData::Copy(importerUserData_.get());
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::GetKeyframeLocations(unsigned rate, unsigned scale,
                                                                    std::vector<double>* locations)
{
    if (!valid_) return NotValid;
    if (!locations) return BadArgument;
    // Emptied first, so that no early return leaves old locations behind. Success with an empty
    // list means that there are no keyframes to show.
    locations->clear();
    // The keyframes' frames, as the clip's unique frame numbers of the corrections' "CTLp" list.
    std::vector<std::uint32_t> frames;
    {
        // The lock is held only while the list is read; the frame numbers are collected so that
        // the mapping below runs without it.
        std::lock_guard<std::mutex> g(importerUserDataLock_);
        if (!importerUserData_ || importerUserDataIsTrivial_ || !importerUserData_->Buffer()) return Success;
        std::error_code ec;
        const qb::Dictionary tags = qb::MetadataTupleStream::read(
            std::span(static_cast<const std::uint8_t*>(importerUserData_->Buffer()), std::size_t(importerUserData_->Size())),
            std::int64_t(importerUserData_->Size()), nullptr, ec);
        const auto list = tags.find("CTLp");
        if (list == tags.end() || !list->second.array()) return Success;
        for (const qb::Value& k : *list->second.array()) {
            const qb::Dictionary* d = k.dictionary();
            // For an element that is not a dictionary this is a default iterator. It must not be
            // compared, which is why the next line tests d first.
            const auto u = d ? d->find("UFRM") : qb::Dictionary::const_iterator();
            if (!d || u == d->end()) continue;
            const auto n = u->second.toInt64();
            // The stored numbers count from the clip's first unique frame: with a start of 1000,
            // number 1012 becomes frame 12. Numbers before the start or beyond 32 bits are
            // dropped, so the subtraction cannot wrap.
            if (n && *n >= std::int64_t(startingUniqueFrameNumber_) && *n <= std::int64_t(UINT32_MAX))
                frames.push_back(std::uint32_t(*n - startingUniqueFrameNumber_));
        }
    }
    // Sorting has to come first, as std::unique removes only equal neighbours.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    unsigned total = 0, in = 0, out = 0;
    if (unsigned s = GetTotalNumFrames(rate, scale, &total)) return s;
    if (unsigned s = GetTrimPoints(rate, scale, &in, &out)) return s;
    for (const std::uint32_t f : frames) {
        double x = 0;
        // A keyframe that cannot be mapped is left out and does not fail the whole list.
        if (MapSourceFrameIndexToNormalizedPlaybackLocation(rate, scale, f, &x)) continue;
        // The location counts frames of the whole span (frame i at i / total).
        const double at = x * double(total);
        // Half a frame of tolerance at both ends keeps a keyframe on the first or last frame from
        // being lost to rounding.
        if (at < double(in) - 0.5 || at > double(out) + 0.5) continue;
        // Turns a place in the whole span into one in the trimmed part: with total 100, in 20 and
        // out 70, x = 0.45 gives at = 45 and (45 - 20) / 50 = 0.5. The clamp pulls in what the
        // tolerance let through, and a trim with out equal to in answers 0 instead of dividing by
        // zero.
        locations->push_back(out > in ? std::clamp((at - double(in)) / double(out - in), 0.0, 1.0) : 0.0);
    }
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* t,
                                                                          unsigned playRate, unsigned playScale,
                                                                          ReplaceType r)
{
    if (!valid_) return NotValid;
    // The cast gives null for an entry of another kind as well as for a null template, so both are
    // answered with BadArgument.
    auto* tv = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(t);
    if (!tv) return BadArgument;
    if (unsigned s = QBMediaPlayerPlayListEntryVisual::AssumeTemplatedProperties(t, playRate, playScale, r)) return s;
    // An entry that is its own template already holds the right data.
    if (tv == this) return Success;
    std::unique_ptr<QBMediaPlayerImporterUserData> data;
    bool trivial;
    {
        std::lock_guard<std::mutex> g(tv->importerUserDataLock_);
        data.reset(QBMediaPlayerImporterUserData::Copy(tv->importerUserData_.get()));
        // A template without data counts as trivial whatever its flag says, the same rule as in
        // ImporterUserDataIsTrivial. The two entries' locks are taken one after the other, as in
        // the assignment.
        trivial = tv->importerUserData_ ? tv->importerUserDataIsTrivial_ : true;
    }
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    importerUserData_ = std::move(data);
    importerUserDataIsTrivial_ = trivial;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::GetThumbnail(unsigned width, unsigned height,
                                                             QBMediaPlayerEnums::ColorSpace cs,
                                                             QBMediaPlayerEnums::BitDepth bd, unsigned,
                                                             QBMediaPlayerImage* image, bool lock)
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    std::unique_lock<std::mutex> g(thumbnailLock_, std::defer_lock);
    if (lock) g.lock();
    ThumbnailDecode decode;
    // Preparing reads the entry, and the decode works on what was captured. A caller that does not
    // want to hold thumbnailLock_ during a slow decode can use the two steps apart.
    if (unsigned s = PrepareThumbnailDecode(width, height, cs, bd, &decode)) return s;
    return decode(image);
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::PrepareThumbnailDecode(unsigned width, unsigned height,
                                                                       QBMediaPlayerEnums::ColorSpace cs,
                                                                       QBMediaPlayerEnums::BitDepth bd,
                                                                       ThumbnailDecode* decode)
{
    // The source frame at the user's in point, on the entry's own grid: counted from the frame
    // of the in point, as playback counts it, so the thumbnail is the first frame played.
    unsigned total = 0, frame = 0;
    // Source and playback rate are both the entry's own, so only the speed ramp can make total
    // differ from originalLength_.
    if (unsigned s = PlaybackRamp().GetRampedDuration(frameRate_, frameScale_, frameRate_, frameScale_,
                                                      originalLength_, 0.0, 1.0, &total))
        return s;
    const unsigned in = QBMediaPlayerMath::PointToFrame(pointInNonAbstracted_, total);
    // The in point counts played frames. With a speed change these are not the movie's frames, so
    // the ramp maps the number back to the frame to decode.
    if (unsigned s = PlaybackRamp().GetSourceFrameIndex(frameRate_, frameScale_, frameRate_, frameScale_,
                                                        originalLength_, 0.0, 1.0, in, &frame))
        return s;
    if (fileMissing_) return Failed;
    // The user data is copied so that the decode does not hold up the render information,
    // which reads it under the same lock for every frame.
    std::shared_ptr<QBMediaPlayerImporterUserData> data;
    {
        std::lock_guard<std::mutex> u(importerUserDataLock_);
        if (importerUserData_) {
            data.reset(QBMediaPlayerImporterUserData::Copy(importerUserData_.get()));
            // Going on without the copy would decode a picture that ignores the entry's user data,
            // so the call fails instead.
            if (!data) return OutOfMemory;
        }
    }
    *decode = [file = fileName_, frame, width, height, cs, bd, data](QBMediaPlayerImage* image) {
        // All it needs was captured by value, so the function can run after the entry has changed
        // or is gone. The shared_ptr keeps the lambda copyable, which a unique_ptr would not.
        return QBMediaPlayerImporterManagerStatics::GetThumbnail(file, frame, width, height, cs, bd, data.get(), image);
    };
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // The base answers an entry that is not valid, or no asset, before anything is filled.
    if (unsigned s = QBMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(width, height, cs, bd,
                                                                                 alphaChannels, withThumbnail, asset))
        return s;
    asset->kind = TypeVideo;
    asset->caption = fileName_;
    asset->notAPlaceholder = true;
    return HandOutThumbnail(width, height, cs, bd, alphaChannels, withThumbnail, asset);
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return VisualSerialize(c); });
    w.String(1025, fileName_);
    w.UInt32(1026, codecFourCC_);
    w.Bool(1027, swapChannels_);
    w.Guid(1028, videoGuid_);
    // Held to the end of the method, so the data and the trivial flag that are written belong
    // together.
    std::lock_guard<std::mutex> g(importerUserDataLock_);
    // Left out when there is no data; Deserialize looks for 1029 before reading it.
    if (importerUserData_) w.Child(1029, [this](Node* c) { return importerUserData_->Serialize(c); });
    w.Bool(1030, importerUserDataIsTrivial_);
    w.UInt32(1031, startingUniqueFrameNumber_);
    w.Enum(1032, int(videoEncodeFormat_));
    w.Bool(1033, templateSourceIgnoresImporterUserData_);
    // Only when known: entries of movies without it are written as before.
    if (!cameraTimeCode_.empty()) w.String(1034, cameraTimeCode_);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryVisualVideo::Deserialize(Node* node)
{
    if (!node) return BadArgument;
    {
        // The old data goes before anything is read, so even a node of another class leaves the
        // entry without user data.
        std::lock_guard<std::mutex> g(importerUserDataLock_);
        importerUserData_.reset();
    }
    if (node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    std::string fileName, cameraTimeCode;
    // These starting values stand in for optional values that a node does not hold: the first
    // unique frame is then 1, and the encode format stays the entry's present one.
    unsigned codec = 0, uniqueFrame = 1;
    int encodeFormat = int(videoEncodeFormat_);
    bool swap = false, trivial = false, ignoresData = false;
    QBMediaPlayerCrossPlatformGUID videoGuid = videoGuid_;
    ok = ok && r.String(1025, &fileName) && r.UInt32(1026, &codec) && r.Bool(1027, &swap) &&
         r.Guid(1028, &videoGuid) && r.Bool(1030, &trivial) && r.OptUInt32(1031, &uniqueFrame) &&
         r.OptEnum(1032, &encodeFormat) && r.OptBool(1033, &ignoresData) && r.OptString(1034, &cameraTimeCode);
    std::unique_ptr<QBMediaPlayerImporterUserData> data;
    if (ok && r.Has(1029)) {
        // The node decides which kind of data object is made. Any other kind than importer data is
        // freed with blob, and the entry loads without it.
        std::unique_ptr<QBMediaPlayerData> blob(QBMediaPlayerData::Create(r.Find(1029)));
        if (auto* user = dynamic_cast<QBMediaPlayerImporterUserData*>(blob.get())) {
            // Both pointers name the same object, so blob has to let go before data takes it, or
            // it would be freed twice.
            blob.release();
            data.reset(user);
        }
    }
    // Records the reason here, because the status returned below is Success even for a node that
    // was refused.
    if (!ok) QBMediaPlayerReadRefusal::Note("its movie settings cannot be read");
    if (ok) {
        fileName_ = fileName;
        codecFourCC_ = codec;
        swapChannels_ = swap;
        videoGuid_ = videoGuid;
        cameraTimeCode_ = cameraTimeCode;
        startingUniqueFrameNumber_ = uniqueFrame;
        videoEncodeFormat_ = unsigned(encodeFormat);
        templateSourceIgnoresImporterUserData_ = ignoresData;
        // Data and flag are swapped in together under the lock, so a reader that takes it does not
        // pair new data with an old flag.
        std::lock_guard<std::mutex> g(importerUserDataLock_);
        importerUserData_ = std::move(data);
        importerUserDataIsTrivial_ = trivial;
    }
    // As in the other entries, the caller learns from valid_ whether the content could be read.
    valid_ = ok;
    return Success;
}
