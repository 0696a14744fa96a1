/*
 * Turns the audio tracks of a file into playlist entries, either as the sound of a clip or as
 * standalone audio, and saves and restores them. Create queries the file, CreateFromFileInfo makes
 * one entry per usable track through SetSource, and the archetype forms then call TakeOver to lay
 * an existing entry's edits over the new source. Clip entries get a length fitted to the video,
 * standalone entries are capped at the shortest track. Entries come back as raw pointers that the
 * caller must delete. Reading a node reports bad content through valid_, which the getters and the
 * archetype forms check first.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryKindCopy.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"

#include <cmath>
#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

QBMediaPlayerPlayListEntryAudibleFileBasedAudio& QBMediaPlayerPlayListEntryAudibleFileBasedAudio::operator=(
    const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& other)
{
    if (this == &other) return *this;
    QBMediaPlayerPlayListEntryAudible::operator=(other);
    fileName_ = other.fileName_;
    dataFormat_ = other.dataFormat_;
    trackIndex_ = other.trackIndex_;
    fileMissing_ = other.fileMissing_;
    return *this;
}

// fileMissing_ is copied by assignment but not compared, so two entries for the same track are
// equal even if only one is marked missing.
bool QBMediaPlayerPlayListEntryAudibleFileBasedAudio::operator==(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& o) const
{
    return QBMediaPlayerPlayListEntryAudible::operator==(o) && fileName_ == o.fileName_ &&
           dataFormat_ == o.dataFormat_ && trackIndex_ == o.trackIndex_;
}

// Validity is tested before the pointer, so an invalid entry answers NotValid even for a null
// target. On either refusal the target keeps its old value. The two getters below follow the same
// order.
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetFileName(std::string* name)
{
    if (!valid_) return NotValid;
    if (!name) return BadArgument;
    *name = fileName_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetDataFormat(unsigned* format)
{
    if (!valid_) return NotValid;
    if (!format) return BadArgument;
    *format = dataFormat_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetTrackIndex(unsigned* index)
{
    if (!valid_) return NotValid;
    if (!index) return BadArgument;
    *index = trackIndex_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::TruncateFileNameToShortName()
{
    if (!valid_) return NotValid;
    // The result goes to a local first, so a failed conversion leaves fileName_ as it was. After
    // success the short name is what FileExistsOnDisk queries and what gets serialized.
    std::string name;
    if (unsigned s = LongFileNameToShortFileName(fileName_, &name)) return s;
    fileName_ = name;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // The base fills the asset first and its status is passed on before any field is written here.
    // The derived classes chain in the same way and add only their kind.
    if (unsigned s = QBMediaPlayerPlayListEntry::GetEntryVisualizationAsset(width, height, cs, bd, alphaChannels,
                                                                           withThumbnail, asset))
        return s;
    asset->caption = fileName_;
    asset->numberOfStreams = 1;
    asset->notAPlaceholder = true;
    return Success;
}

// Points the entry at one track and resets the trim to the whole source, since points are
// fractions of the length: 0.0 is the start and 1.0 the end. The length comes from `samples`, not
// from track.duration, because callers may have shortened it. Usability is not checked here, so
// callers filter with TrackIsUsable first. The video grid is left alone.
void QBMediaPlayerPlayListEntryAudibleFileBasedAudio::SetSource(const std::string& fileName,
                                                                const QBMediaPlayerFileInfoAudioTrack& track,
                                                                unsigned trackIndex, unsigned samples)
{
    fileName_ = fileName;
    audioSampleRate_ = track.sampleRate;
    dataFormat_ = track.dataFormat;
    trackIndex_ = trackIndex;
    originalLength_ = samples;
    pointIn_ = 0.0;
    pointOut_ = 1.0;
}

// Fits this entry's length to archetype `a` and then copies its edits. Each refusal returns before
// the first write, so on false this entry is unchanged. The source fields and the video grid are
// not taken over; the standalone caller copies the grid itself.
bool QBMediaPlayerPlayListEntryAudibleFileBasedAudio::TakeOver(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& a,
                                                               bool frameRule)
{
    // Both lengths are divided by their sample rates below to compare them in seconds, so a rate
    // of 0 on either side is refused.
    if (a.audioSampleRate_ == 0 || audioSampleRate_ == 0) return false;
    const double da = double(a.originalLength_) / a.audioSampleRate_;
    const double de = double(originalLength_) / audioSampleRate_;
    const double delta = de - da;
    // Rate over scale is the length of a frame in seconds: 1001/30000 gives about 0.0334. A scale
    // of 0 gives 0.0, which no difference can be below, so the frame rule then never applies.
    auto frame = [](unsigned rate, unsigned scale) { return scale == 0 ? 0.0 : double(rate) / scale; };
    // With the frame rule, a difference smaller than one frame on both grids is accepted in either
    // direction and this entry keeps its own length. At 1001/30000, a 9.98 s file can replace a 10
    // s archetype, because 0.02 s is less than 0.0334 s.
    const bool withinFrame = frameRule && std::fabs(delta) < frame(videoFrameRate_, videoFrameScale_) &&
                             std::fabs(delta) < frame(a.videoFrameRate_, a.videoFrameScale_);
    if (!withinFrame) {
        // Equal sample rates allow an exact comparison in samples. A shorter source is refused,
        // and a longer one is cut to the archetype's length so that the copied fractional points
        // fall on the same samples.
        if (audioSampleRate_ == a.audioSampleRate_) {
            if (originalLength_ < a.originalLength_) return false;
            originalLength_ = a.originalLength_;
        } else {
            // Across sample rates the comparison is in floating-point seconds, so a shortfall of
            // less than a nanosecond is put down to rounding and let through.
            if (de < da && delta <= -1e-9) return false;
            // The archetype's duration is expressed at this entry's rate: 96000 samples at 48000
            // are 2 s, which makes 88200 samples at 44100. The fraction is dropped, and the cap
            // below keeps the conversion to unsigned in range.
            const double n = std::trunc(da * audioSampleRate_);
            originalLength_ = n >= 4294967295.0 ? 4294967295u : unsigned(n);
        }
    }
    normalizedMasterGain_ = a.normalizedMasterGain_;
    entryIndex_ = a.entryIndex_;
    pointIn_ = a.pointIn_;
    pointOut_ = a.pointOut_;
    pointInNonAbstracted_ = a.pointInNonAbstracted_;
    pointOutNonAbstracted_ = a.pointOutNonAbstracted_;
    // Together with entryIndex_ above, this gives the new entry the same guid and index as the
    // archetype, so both carry the same identity while they coexist.
    guid_ = a.guid_;
    rampedSpeed_ = a.rampedSpeed_;
    rampedSpeedTemplateAlternate_ = a.rampedSpeedTemplateAlternate_;
    rampedSpeedCachedPointIn_ = a.rampedSpeedCachedPointIn_;
    rampedSpeedCachedPointOut_ = a.rampedSpeedCachedPointOut_;
    templateRestriction_ = a.templateRestriction_;
    templateSourceIgnoresSpeed_ = a.templateSourceIgnoresSpeed_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = a.templateEntryOptionalReplaceIgnoresSpeedRamp_;
    rampedGain_ = a.rampedGain_;
    fadeInDuration_ = a.fadeInDuration_;
    fadeOutDuration_ = a.fadeOutDuration_;
    // An atomic cannot be copied from another atomic, hence the explicit load.
    muted_ = a.muted_.load();
    // The archetype's lock is handed over along with its pointer because that lock guards the
    // transition it holds.
    ReplaceTransition(QBMediaPlayerEntryKindCopy::CopyHeldTransition(a.transitionLock_, a.transition_));
    return true;
}

bool QBMediaPlayerPlayListEntryAudibleFileBasedAudio::TrackIsUsable(const QBMediaPlayerFileInfoAudioTrack& t)
{
    return t.duration != 0 && t.sampleRate != 0;
}

// Returns the index of the track that is shortest in seconds, or -1 for an empty list. Sample
// counts alone would mislead, since tracks may differ in rate. On a tie the earlier track wins.
int QBMediaPlayerPlayListEntryAudibleFileBasedAudio::ShortestTrack(const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks)
{
    int best = -1;
    double m = 0.0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& t = tracks[i];
        // A track without a sample rate has no duration to compare; it never counts as shorter.
        const double d = t.sampleRate == 0 ? (t.duration == 0 ? 0.0 : HUGE_VAL) : double(t.duration) / t.sampleRate;
        // While m is 0.0 nothing with a length has been found, so the next track is taken whatever
        // it is; after that, empty tracks are passed over. Lengths of 0, 3 and 2 s pick index 0,
        // then 1, then 2. If every track is empty the last index is returned, so the result need
        // not be usable.
        if (m == 0.0 || (t.duration != 0 && d < m)) {
            best = int(i);
            m = d;
        }
    }
    return best;
}

unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::Serialize(Node* node) { return FileBasedSerialize(node); }
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::Deserialize(Node* node) { return FileBasedDeserialize(node); }

// Writes the audible part as child 1 and this class's own fields beside it. The numbers are the
// keys FileBasedDeserialize looks up, so the two must change together.
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::FileBasedSerialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return AudibleSerialize(c); });
    w.String(1025, fileName_);
    w.UInt32(1026, dataFormat_);
    w.UInt32(1027, trackIndex_);
    w.Double(1028, normalizedMasterGain_);
    return w.Commit(node, kClassName);
}

// A null node or a wrong class name is refused with BadArgument and changes nothing. Beyond that
// the answer is Success even when the content is bad, so callers must look at valid_ to learn
// whether the entry was read.
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::FileBasedDeserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    // valid_ is tested after the nested read, which may have changed it; the left-to-right order
    // of && matters here.
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    std::string fileName;
    unsigned format = 0, track = 0;
    double gain = 1.0;
    // Values are read into locals and stored only when all of them are good, so a bad node does
    // not leave these fields half replaced. The gain test also refuses not-a-number, because
    // comparing it with 0.0 yields false.
    ok = ok && r.String(1025, &fileName) && r.UInt32(1026, &format) && r.UInt32(1027, &track) &&
         r.Double(1028, &gain) && r.Check(gain >= 0.0);
    if (ok) {
        fileName_ = fileName;
        dataFormat_ = format;
        trackIndex_ = track;
        // Overrides whatever gain the nested audible part has set, so this assignment has to
        // follow the read of child 1.
        normalizedMasterGain_ = gain;
    }
    valid_ = ok;
    return Success;
}

// Wraps the file-based node as child 1 of a node named after the derived class. It calls
// FileBasedSerialize rather than the virtual Serialize, which in the derived classes leads back
// here and would recurse without end.
unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::SerializeFileBasedAs(Node* node, const char* className)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return FileBasedSerialize(c); });
    return w.Commit(node, className);
}

unsigned QBMediaPlayerPlayListEntryAudibleFileBasedAudio::DeserializeFileBasedAs(Node* node, const char* className)
{
    if (!node || node->GetSerializedClassName() != className) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    // A Success status is not enough, since readers such as FileBasedDeserialize also return it
    // for bad content; valid_ has to hold as well.
    valid_ = r.Ok() && r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_;
    return Success;
}

bool QBMediaPlayerPlayListEntryAudibleFileBasedAudio::FileExistsOnDisk()
{
    // Runs the audio query instead of a plain existence test, so a file whose audio cannot be
    // described counts as absent. fileMissing_ is not updated.
    QBMediaPlayerFileInfoAudio info;
    return QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(fileName_, &info) == Success;
}

namespace {

// The entry of track `trackIndex` among those made for every track of a file; the others go.
template <class E>
E* keepTrack(const std::vector<E*>& made, unsigned trackIndex)
{
    // The track number is compared because positions in the list may differ from it: unusable
    // tracks get no entry, so if track 0 is unusable, track 1 sits at position 0. Takes ownership
    // of all entries and returns null when none matches.
    E* chosen = nullptr;
    for (E* e : made) {
        unsigned track = 0;
        if (!chosen && e->GetTrackIndex(&track) == Success && track == trackIndex)
            chosen = e;
        else
            delete e;
    }
    return chosen;
}

// The file's audio tracks and, for clip audio, its video; false when either query fails.
bool describeAudio(const std::string& fileName, QBMediaPlayerFileInfoAudio* audio)
{
    return QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(fileName, audio) == Success;
}

bool describeClip(const std::string& fileName, QBMediaPlayerFileInfoAudio* audio, QBMediaPlayerFileInfoVideoEx* video)
{
    return describeAudio(fileName, audio) && QBMediaPlayerImporterManagerStatics::GetFileInfoEx(fileName, video) == Success;
}

}  // namespace

// ---- Clip audio ----

std::vector<QBMediaPlayerPlayListEntryAudibleClipAudio*> QBMediaPlayerPlayListEntryAudibleClipAudio::Create(
    const std::string& fileName)
{
    QBMediaPlayerFileInfoAudio audio;
    QBMediaPlayerFileInfoVideoEx video;
    // An empty list can mean a failed query as well as a file without usable tracks.
    if (!describeClip(fileName, &audio, &video)) return {};
    return CreateFromFileInfo(fileName, audio.tracks, video);
}

QBMediaPlayerPlayListEntryAudibleClipAudio* QBMediaPlayerPlayListEntryAudibleClipAudio::Create(const std::string& fileName,
                                                                                             unsigned trackIndex)
{
    QBMediaPlayerFileInfoAudio audio;
    QBMediaPlayerFileInfoVideoEx video;
    if (!describeClip(fileName, &audio, &video)) return nullptr;
    return CreateFromFileInfo(fileName, audio.tracks, video, trackIndex);
}

QBMediaPlayerPlayListEntryAudibleClipAudio* QBMediaPlayerPlayListEntryAudibleClipAudio::Create(
    const std::string& fileName, unsigned trackIndex, const QBMediaPlayerPlayListEntryAudibleClipAudio& archetype)
{
    // Tested before the file is queried, so an invalid archetype costs no file access.
    if (!archetype.valid_) return nullptr;
    QBMediaPlayerFileInfoAudio audio;
    QBMediaPlayerFileInfoVideoEx video;
    if (!describeClip(fileName, &audio, &video)) return nullptr;
    return CreateFromFileInfo(fileName, audio.tracks, video, trackIndex, archetype);
}

std::vector<QBMediaPlayerPlayListEntryAudibleClipAudio*> QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
    const QBMediaPlayerFileInfoVideoEx& video)
{
    std::vector<QBMediaPlayerPlayListEntryAudibleClipAudio*> out;
    const int k = ShortestTrack(tracks);
    if (k < 0) return out;
    unsigned samples = 0;
    // The shortest track is matched against the video's frame count and grid, and only the
    // resulting sample count is wanted, hence the null for the other output. If no common length
    // can be found, no entries are made.
    if (GetEqualizedVideoAndAudioDurations(video.numFrames, video.rate, video.scale, tracks[k].duration,
                                           tracks[k].sampleRate, nullptr, &samples) != Success)
        return out;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!TrackIsUsable(tracks[i])) continue;
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> e(new (std::nothrow)
                                                                          QBMediaPlayerPlayListEntryAudibleClipAudio());
        // A failed allocation ends the loop but keeps the entries already made, so the list may be
        // shorter than the number of usable tracks.
        if (!e || !e->IsValid()) break;
        e->SetSource(fileName, tracks[i], unsigned(i), samples);
        // Clip audio counts its frames on the grid of the video it belongs to.
        e->videoFrameRate_ = video.rate;
        e->videoFrameScale_ = video.scale;
        out.push_back(e.release());
    }
    return out;
}

QBMediaPlayerPlayListEntryAudibleClipAudio* QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
    const QBMediaPlayerFileInfoVideoEx& video, unsigned trackIndex)
{
    // The bound is tested before the track is indexed, and an unusable track is turned down before
    // any entry is built.
    if (trackIndex >= tracks.size() || !TrackIsUsable(tracks[trackIndex])) return nullptr;
    // Entries are made for all tracks although one is wanted, because the length depends on the
    // whole set. The single entry thus matches the one the list form would give.
    return keepTrack(CreateFromFileInfo(fileName, tracks, video), trackIndex);
}

QBMediaPlayerPlayListEntryAudibleClipAudio* QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
    const QBMediaPlayerFileInfoVideoEx& video, unsigned trackIndex,
    const QBMediaPlayerPlayListEntryAudibleClipAudio& archetype)
{
    if (!archetype.valid_) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> e(CreateFromFileInfo(fileName, tracks, video, trackIndex));
    // The frame rule is on for clip audio. If TakeOver refuses, the unique_ptr deletes the new
    // entry.
    if (!e || !e->TakeOver(archetype, true)) return nullptr;
    return e.release();
}

unsigned QBMediaPlayerPlayListEntryAudibleClipAudio::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (unsigned s = QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetEntryVisualizationAsset(
            width, height, cs, bd, alphaChannels, withThumbnail, asset))
        return s;
    asset->kind = TypeClipAudio;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudibleClipAudio::Serialize(Node* node)
{
    return SerializeFileBasedAs(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryAudibleClipAudio::Deserialize(Node* node)
{
    return DeserializeFileBasedAs(node, kClassName);
}

// ---- Standalone audio ----

std::vector<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*> QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(
    const std::string& fileName)
{
    QBMediaPlayerFileInfoAudio audio;
    if (!describeAudio(fileName, &audio)) return {};
    return CreateFromFileInfo(fileName, audio.tracks);
}

QBMediaPlayerPlayListEntryAudibleStandaloneAudio* QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(
    const std::string& fileName, unsigned trackIndex)
{
    QBMediaPlayerFileInfoAudio audio;
    if (!describeAudio(fileName, &audio)) return nullptr;
    return CreateFromFileInfo(fileName, audio.tracks, trackIndex);
}

QBMediaPlayerPlayListEntryAudibleStandaloneAudio* QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(
    const std::string& fileName, unsigned trackIndex, const QBMediaPlayerPlayListEntryAudibleStandaloneAudio& archetype)
{
    if (!archetype.valid_) return nullptr;
    QBMediaPlayerFileInfoAudio audio;
    if (!describeAudio(fileName, &audio)) return nullptr;
    return CreateFromFileInfo(fileName, audio.tracks, trackIndex, archetype);
}

std::vector<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>
QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks)
{
    std::vector<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*> out;
    const int k = ShortestTrack(tracks);
    if (k < 0) return out;
    const auto& shortest = tracks[k];
    // A shortest track without a sample rate means no track has a measurable length. Infinity then
    // keeps the test below from passing, and with it the division by that zero rate from running.
    const double m = shortest.sampleRate == 0 ? HUGE_VAL : double(shortest.duration) / shortest.sampleRate;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& t = tracks[i];
        if (!TrackIsUsable(t)) continue;
        unsigned samples = t.duration;
        // Only tracks longer than the shortest are cut; the others keep their own sample count.
        // With a shortest track of 96000 samples at 48000, a 3 s track at 44100 becomes 44100 ×
        // 96000 / 48000 = 88200 samples. The product of two 32-bit values fits in 64 bits, and the
        // quotient is capped at the 32-bit maximum.
        if (m != 0.0 && int(i) != k && double(t.duration) / t.sampleRate > m) {
            // Exact integer arithmetic: the shortest track's length at this track's rate.
            const unsigned long long n =
                static_cast<unsigned long long>(t.sampleRate) * shortest.duration / shortest.sampleRate;
            samples = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(n);
        }
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> e(
            new (std::nothrow) QBMediaPlayerPlayListEntryAudibleStandaloneAudio());
        if (!e || !e->IsValid()) break;
        e->SetSource(fileName, t, unsigned(i), samples);
        out.push_back(e.release());
    }
    return out;
}

QBMediaPlayerPlayListEntryAudibleStandaloneAudio* QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks, unsigned trackIndex)
{
    if (trackIndex >= tracks.size() || !TrackIsUsable(tracks[trackIndex])) return nullptr;
    return keepTrack(CreateFromFileInfo(fileName, tracks), trackIndex);
}

QBMediaPlayerPlayListEntryAudibleStandaloneAudio* QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
    const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks, unsigned trackIndex,
    const QBMediaPlayerPlayListEntryAudibleStandaloneAudio& archetype)
{
    if (!archetype.valid_) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> e(CreateFromFileInfo(fileName, tracks, trackIndex));
    // Without the frame rule, a replacement shorter than the archetype is refused even if less
    // than a frame is lacking, apart from the rounding allowance in TakeOver.
    if (!e || !e->TakeOver(archetype, false)) return nullptr;
    // An audio file brings no video grid of its own, so without these two lines the new entry
    // would stay on the default 1001/30000 instead of the archetype's grid.
    e->videoFrameRate_ = archetype.videoFrameRate_;
    e->videoFrameScale_ = archetype.videoFrameScale_;
    return e.release();
}

// A pair with a zero in it is ignored but still answered with Success, so the status does not tell
// whether the grid changed. Both values change together or not at all.
unsigned QBMediaPlayerPlayListEntryAudibleStandaloneAudio::SetVideoFrameRateAndScale(unsigned rate, unsigned scale)
{
    if (!valid_) return NotValid;
    if (rate != 0 && scale != 0) {
        videoFrameRate_ = rate;
        videoFrameScale_ = scale;
    }
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudibleStandaloneAudio::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (unsigned s = QBMediaPlayerPlayListEntryAudibleFileBasedAudio::GetEntryVisualizationAsset(
            width, height, cs, bd, alphaChannels, withThumbnail, asset))
        return s;
    asset->kind = TypeStandaloneAudio;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Serialize(Node* node)
{
    return SerializeFileBasedAs(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Deserialize(Node* node)
{
    return DeserializeFileBasedAs(node, kClassName);
}
