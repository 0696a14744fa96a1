// Finishing the tracks a movie writer has filled: the video track's and the movie's
// durations once the sample count is known, and the time-code track's one sample stretched
// over the whole video, with its reel name and drop-frame flag.

#include "libs/movie/MovieAtom.h"

#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

namespace {

// One edit over the whole track; durations are 32-bit in the headers this writer makes.
int EditOverWholeTrack(TrackAtom& track, uint32_t duration)
{
    // The edit list takes one entry only, so a track whose edit already holds one gets kRefused
    // from SetDuration instead of a second entry.
    if (!track.edit) {
        auto* e = new (std::nothrow) EditAtom;
        if (!e)
            return kNoMemory;
        track.edit.reset(e);
    }
    return track.edit->SetDuration(duration);
}

BaseMediaInformationAtom* TimeCodeInformation(MediaAtom& media)
{
    // Null both when the media has no information atom and when it is of another kind, so callers
    // need one test.
    return dynamic_cast<BaseMediaInformationAtom*>(media.information.get());
}

}  // namespace

// ---- frame rate

int TrackAtom::SetVideoFrameRate(uint32_t frameDuration, uint32_t timeScale)
{
    MediaInformationAtom* info = Information();
    if (!info)
        return kAbsent;
    uint32_t count = 0;
    int r = info->GetNumberOfSamples(&count);
    if (r != kOk)
        return r;
    // Multiplied in 64 bits so the test below sees the true product: 1001 ticks by 5,000,000
    // samples is 5,005,000,000, above the 4,294,967,295 limit, and gives kRefused.
    const uint64_t duration = uint64_t(frameDuration) * count;
    // The edit and the headers hold 32 bits: a longer movie is refused, not wrapped.
    if (duration > UINT32_MAX)
        return kRefused;
    // The edit comes before the headers because it can fail; on an error the durations and time
    // scale keep their old values.
    r = EditOverWholeTrack(*this, uint32_t(duration));
    if (r != kOk)
        return r;
    media.mediaHeader.duration = duration;
    // Track durations count in the movie's time scale, so this number is right only once the movie
    // header gets the same scale, as MovieAtom::SetVideoFrameRate does.
    trackHeader.duration = duration;
    media.mediaHeader.timeScale = timeScale;
    return kOk;
}

int MovieAtom::SetVideoFrameRate(unsigned int frameDuration, unsigned int timeScale)
{
    TrackAtom* video = VideoTrack();
    if (!video)
        return kEmpty;
    int r = video->SetVideoFrameRate(frameDuration, timeScale);
    if (r != kOk)
        return r;
    const MediaInformationAtom* info = video->Information();
    if (!info)
        return kAbsent;
    uint32_t count = 0;
    r = info->GetNumberOfSamples(&count);
    if (r != kOk)
        return r;
    movieHeader.timeScale = timeScale;
    // The track call has already refused products above 32 bits. With 240 samples of 1001 ticks at
    // 24000 the duration is 240,240, or 10.01 seconds.
    movieHeader.duration = uint64_t(frameDuration) * count;
    return kOk;
}

int MovieAtom::GetVideoDuration(unsigned int* duration) const
{
    const TrackAtom* video = VideoTrack();
    if (!video)
        return kAbsent;
    if (!duration)
        return kBadArgument;
    *duration = static_cast<unsigned int>(video->media.mediaHeader.duration);
    return kOk;
}

// ---- time-code track

int MediaAtom::FinalizeTimeCode(uint32_t duration)
{
    BaseMediaInformationAtom* info = TimeCodeInformation(*this);
    if (!info || !info->table || !info->table->timeToSample)
        return kEmpty;
    // A single sample lasts the whole duration, since the time code of later frames is counted on
    // from the first.
    int r = info->table->timeToSample->SetSampleCountAndDuration(1, duration);
    if (r != kOk)
        return r;
    mediaHeader.duration = duration;
    return kOk;
}

int TrackAtom::FinalizeTimeCode(uint32_t timeScale, uint32_t duration)
{
    // The handler type is settled before any change, so a track that is not time code is left as
    // it was.
    if (!media.handler)
        return kAbsent;
    if (media.handler->componentSubtype != FourCC("tmcd"))
        return kRefused;
    int r = EditOverWholeTrack(*this, duration);
    if (r != kOk)
        return r;
    r = media.FinalizeTimeCode(duration);
    if (r != kOk)
        return r;
    // The same number goes to the edit, media and track header, so the time scale passed in has to
    // equal the movie's.
    trackHeader.duration = duration;
    media.mediaHeader.timeScale = timeScale;
    return kOk;
}

int MovieAtom::FinalizeVideoTimeCode(unsigned int timeScale, unsigned int duration)
{
    unsigned int index = 0;
    int r = GetVideoTimeCodeTrackIndex(&index);
    if (r != kOk)
        return r;
    return tracks[index].FinalizeTimeCode(timeScale, duration);
}

// ---- reel name

int TimeCodeSampleDescription::NameAtom::SetName(const char* newName)
{
    text.clear();
    stringLength = 0;
    if (!newName)
        return kOk;
    // The length field holds 16 bits: a longer name is cut.
    size_t length = std::strlen(newName);
    if (length > 0xFFFF)
        length = 0xFFFF;
    // Without the cut, a 70,000-character name would store all its text beside a length wrapped to
    // 4,464.
    text.assign(newName, length);
    stringLength = uint16_t(length);
    return kOk;
}

int TimeCodeSampleDescription::SetName(const char* newName)
{
    // The old name goes first, so running out of memory leaves the description without a name. A
    // null newName still leaves a name atom, with empty text.
    name.reset();
    auto* atom = new (std::nothrow) NameAtom;
    if (!atom)
        return kNoMemory;
    name.reset(atom);
    return atom->SetName(newName);
}

namespace {

TimeCodeSampleDescription* TimeCodeDescriptionOf(SampleDescriptionAtom& table)
{
    // Only the first description is used, and the emptiness test has to come before front(), which
    // needs an element.
    if (table.mediaKind != FourCC("tmcd") || table.descriptions.empty())
        return nullptr;
    return dynamic_cast<TimeCodeSampleDescription*>(table.descriptions.front().get());
}

SampleDescriptionAtom* TimeCodeTableOf(MediaAtom& media)
{
    BaseMediaInformationAtom* info = TimeCodeInformation(media);
    // Points into the table the media owns; the caller must not free it or keep it longer than the
    // media's information.
    return info && info->table ? &info->table->sampleDescription : nullptr;
}

}  // namespace

int SampleDescriptionAtom::SetTimeCodeReelName(const char* newName)
{
    TimeCodeSampleDescription* d = TimeCodeDescriptionOf(*this);
    return d ? d->SetName(newName) : kEmpty;
}

int SampleDescriptionAtom::SetDropFrameTimeCode()
{
    TimeCodeSampleDescription* d = TimeCodeDescriptionOf(*this);
    if (!d)
        return kEmpty;
    d->flags |= 1;
    return kOk;
}

int SampleDescriptionAtom::ClearDropFrameTimeCode()
{
    TimeCodeSampleDescription* d = TimeCodeDescriptionOf(*this);
    if (!d)
        return kEmpty;
    d->flags &= ~uint32_t(1);
    return kOk;
}

int MediaAtom::SetTimeCodeReelName(const char* newName)
{
    SampleDescriptionAtom* table = TimeCodeTableOf(*this);
    return table ? table->SetTimeCodeReelName(newName) : kEmpty;
}

int MediaAtom::SetDropFrameTimeCode()
{
    SampleDescriptionAtom* table = TimeCodeTableOf(*this);
    return table ? table->SetDropFrameTimeCode() : kEmpty;
}

int MediaAtom::ClearDropFrameTimeCode()
{
    SampleDescriptionAtom* table = TimeCodeTableOf(*this);
    return table ? table->ClearDropFrameTimeCode() : kEmpty;
}

int MovieAtom::SetVideoTimeCodeReelName(const char* newName)
{
    unsigned int index = 0;
    int r = GetVideoTimeCodeTrackIndex(&index);
    if (r != kOk)
        return r;
    return tracks[index].media.SetTimeCodeReelName(newName);
}

void MovieAtom::SetVideoTimeCodeDropFrameTimeCode()
{
    unsigned int index = 0;
    // Nothing is returned, so a movie without a time-code track is passed over silently.
    if (GetVideoTimeCodeTrackIndex(&index) == kOk)
        tracks[index].media.SetDropFrameTimeCode();
}

void MovieAtom::ClearVideoTimeCodeDropFrameTimeCode()
{
    unsigned int index = 0;
    if (GetVideoTimeCodeTrackIndex(&index) == kOk)
        tracks[index].media.ClearDropFrameTimeCode();
}

}  // namespace QuorbeamQuickTime64Atom
