/*
 * Reads, writes, measures and prints a QuickTime movie atom, and answers questions about the
 * tracks inside it. Parsing sorts the children into one header, a list of tracks, optional user
 * data and a store of unrecognised atoms, and the other methods work from those members. Queries
 * first pick a track by its kind, then pass the question to that track's media or media
 * information, handing back a status code and filling the caller's pointers. On the writing side,
 * tracks must be created before chunks can be recorded for them, and track IDs come from the
 * header's running counter. FinalizeAudio belongs after the last audio chunk, because it drops
 * sound tracks that have no samples.
 */
#include "libs/movie/MovieAtom.h"

#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

// ---- 'mvhd'

int MovieHeaderAtom::Read(FileBuffer& buffer) {
    // Kept for two uses: rewinding on failure, and measuring how many bytes the fields took
    // against the size the atom declares.
    const int64_t start = buffer.Cursor();
    // The && chain stops at the first failed read, so later fields keep their old values. Fields
    // read before the failure stay changed, because only the cursor is restored.
    bool ok = QuickTimeAtomStandardToModificationTime::Read(buffer, FourCC("mvhd")) == kOk && Fits(buffer, start) &&
              buffer.ReadUInt32BE(timeScale) && ReadTimeValue(buffer, duration) && buffer.ReadUInt32BE(preferredRate) &&
              buffer.ReadUInt16BE(preferredVolume) && buffer.ReadBytes(reserved, 10);
    for (auto& m : matrix) ok = ok && buffer.ReadUInt32BE(m);
    // The list order is the order of the fields in the atom and has to stay the same as the list
    // in Write.
    for (uint32_t* v : {&previewTime, &previewDuration, &posterTime, &selectionTime, &selectionDuration, &currentTime,
                        &nextTrackID})
        ok = ok && buffer.ReadUInt32BE(*v);
    // Fields may all be present in the buffer and still run past the atom's own end. With 32-bit
    // times the full header takes 108 bytes, so a declared size of 100 is refused here even when
    // the reads succeeded.
    if (!ok || buffer.Cursor() - start > static_cast<int64_t>(size)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

// Emits the fields in the same order as Read takes them. A failure gives kNoRoom, and the cursor
// is not moved back here, so a partial atom may be left in the buffer.
int MovieHeaderAtom::Write(FileBuffer& buffer) {
    bool ok = QuickTimeAtomStandardToModificationTime::Write(buffer) == kOk && buffer.WriteUInt32BE(timeScale) &&
              WriteTimeValue(buffer, duration) && buffer.WriteUInt32BE(preferredRate) &&
              buffer.WriteUInt16BE(preferredVolume) && buffer.WriteBytes(reserved, 10);
    for (auto m : matrix) ok = ok && buffer.WriteUInt32BE(m);
    for (uint32_t v : {previewTime, previewDuration, posterTime, selectionTime, selectionDuration, currentTime,
                       nextTrackID})
        ok = ok && buffer.WriteUInt32BE(v);
    return ok ? kOk : kNoRoom;
}

void MovieHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "MovieHeaderAtom");
    const unsigned n = indent + 1;
    DumpTimes(out, n);
    out.Line(n, "TimeScale: %u", timeScale);
    out.Line(n, "Duration: %llu", static_cast<unsigned long long>(duration));
    out.Line(n, "PreferredRate: %f", Fixed16(preferredRate));
    // The volume is 8.8 fixed point: the high byte is the whole part and the low byte counts
    // 256ths. 0x0180 gives 1 + 128/256 = 1.5.
    out.Line(n, "PreferredVolume: %f", double(float(preferredVolume >> 8) + float(preferredVolume & 0xFF) / 256.0f));
    out.Line(n, "Reserved: %d %d %d %d %d %d %d %d %d %d", reserved[0], reserved[1], reserved[2], reserved[3],
             reserved[4], reserved[5], reserved[6], reserved[7], reserved[8], reserved[9]);
    const uint32_t* m = matrix;
    // The matrix is held row by row, and the last value of each row (indexes 2, 5 and 8) is 2.30
    // fixed point while the others are 16.16. So 1.0 is stored as 0x00010000 in m[0] but as
    // 0x40000000 in m[8].
    out.Line(n, "Matrix: %f %f %f %f %f %f %f %f %f", Fixed16(m[0]), Fixed16(m[1]), Fixed30(m[2]), Fixed16(m[3]),
             Fixed16(m[4]), Fixed30(m[5]), Fixed16(m[6]), Fixed16(m[7]), Fixed30(m[8]));
    out.Line(n, "PreviewTime: %u", previewTime);
    out.Line(n, "PreviewDuration: %u", previewDuration);
    out.Line(n, "PosterTime: %u", posterTime);
    out.Line(n, "SelectionTime: %u", selectionTime);
    out.Line(n, "SelectionDuration: %u", selectionDuration);
    out.Line(n, "CurrentTime: %u", currentTime);
    out.Line(n, "NextTrackNumber: %u", nextTrackID);
    out.End(indent, "MovieHeaderAtom");
}

// The brands follow the major brand and minor version with no count before them, so a reader can
// tell how many there are only from the atom's size.
int FtypAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || !buffer.WriteUInt32BE(majorBrand) ||
        !buffer.WriteUInt32BE(minorVersion))
        return kNoRoom;
    for (uint32_t b : compatibleBrands)
        if (!buffer.WriteUInt32BE(b)) return kNoRoom;
    return kOk;
}

// Writes only the header that goes in front of the media data. It takes 8 bytes when the size fits
// in 32 bits and 16 when it does not, so the choice affects where the media data begins.
int MdatAtomPrefix::Write(FileBuffer& buffer) {
    const bool large = (size >> 32) != 0;
    // A 32-bit size of 1 tells readers that the real size follows the type as 64 bits. 0xFFFFFFFF
    // still uses the short form, while 0x100000000 is written as 1, the type, then the full value.
    if (!buffer.WriteUInt32BE(large ? 1u : static_cast<uint32_t>(size)) || !buffer.WriteUInt32BE(type)) return kNoRoom;
    if (large && !buffer.WriteUInt64BE(size)) return kNoRoom;
    return kOk;
}

// ---- 'moov'

namespace {

// How each child type of 'moov' is read: one row per known type; any other type is kept.
enum class MoovChild { kHeader, kTrack, kUserData };
struct MoovRow {
    uint32_t type;
    MoovChild child;
};
// Supporting another child type takes a row here, an enum value and a branch in MovieAtom::Read.
// The last branch there handles every remaining value as a track, so a new value without its own
// branch would be parsed as one.
const MoovRow kMoovChildren[] = {
    {FourCC("mvhd"), MoovChild::kHeader},
    {FourCC("trak"), MoovChild::kTrack},
    {FourCC("udta"), MoovChild::kUserData},
};

}  // namespace

int MovieAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // Puts the cursor back at the start of the atom, so the caller can try something else from the
    // same place.
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("moov")) != kOk || !Fits(buffer, start)) return fail();
    // Clearing makes a repeated Read replace the earlier children instead of adding to them. It
    // happens only after the atom's own header has been accepted, so a wrong atom type leaves the
    // existing content alone.
    tracks.clear();
    unparsed.clear();
    userData.reset();
    const int64_t end = start + static_cast<int64_t>(size);
    try {
        // The callback reads one whole child and returns false to report that it could not. A
        // status other than kOk from the walk makes the entire read fail, so one bad child rejects
        // the movie.
        const int walked = ForEachChild(buffer, end, [&](uint32_t code, uint64_t) {
            const MoovRow* row = nullptr;
            for (const auto& r : kMoovChildren)
                if (r.type == code) row = &r;
            if (!row) {
                // Unknown children are kept whole under their type, so that Write can put them out
                // again and Size can count them.
                UnparsedAtom child;
                if (child.Read(buffer) != kOk) return false;
                unparsed.emplace(child.type, std::move(child));
            } else if (row->child == MoovChild::kHeader) {
                if (movieHeader.Read(buffer) != kOk) return false;
            } else if (row->child == MoovChild::kUserData) {
                // This allocation yields null instead of throwing, unlike the container growth in
                // the other branches, which the bad_alloc handler below turns into an ordinary
                // failure.
                if (ReadInto(buffer, userData, new (std::nothrow) UserDataAtom) != kOk) return false;
            } else {
                TrackAtom track;
                if (track.Read(buffer) != kOk) return false;
                tracks.push_back(std::move(track));
            }
            return true;
        });
        if (walked != kOk) return fail();
    } catch (const std::bad_alloc&) {
        return fail();
    }
    // A movie without a single track is refused, even if all its other children were read.
    if (tracks.empty()) return kShortData;
    SkipToEnd(buffer, start);
    return kOk;
}

// Adds up the same parts that Write emits. A new kind of child has to be added to both, or the
// computed size will disagree with the bytes written.
uint64_t MovieAtom::Size() const {
    uint64_t n = HeaderLength() + movieHeader.Size();
    for (const auto& t : tracks) n += t.Size();
    if (userData) n += userData->Size();
    return n + GetDiskSizeOfUnparsedAtoms();
}

// Output order is fixed: header, tracks, user data, then the unrecognised atoms. Atoms of unknown
// type that stood between tracks in the input therefore move to the end.
int MovieAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || movieHeader.Write(buffer) != kOk) return kNoRoom;
    for (auto& t : tracks)
        if (t.Write(buffer) != kOk) return kNoRoom;
    if (userData && userData->Write(buffer) != kOk) return kNoRoom;
    for (auto& [code, atom] : unparsed)
        if (atom.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void MovieAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "MovieAtom");
    DumpHeader(out, indent + 1);
    movieHeader.Dump(out, indent + 1);
    for (const auto& t : tracks) t.Dump(out, indent + 1);
    if (userData) userData->Dump(out, indent + 1);
    for (const auto& [code, atom] : unparsed) atom.Dump(out, indent + 1);
    out.End(indent, "MovieAtom");
}

// ---- track choice

const TrackAtom* MovieAtom::VideoTrack() const {
    // The first track of kind 'vide' wins, and every video query built on this method ignores
    // later ones. The pointer refers to an element of tracks, so don't hold on to it while tracks
    // are added or erased.
    for (const auto& t : tracks)
        if (t.Kind() == FourCC("vide")) return &t;
    return nullptr;
}

TrackAtom* MovieAtom::VideoTrack() {
    for (auto& t : tracks)
        if (t.Kind() == FourCC("vide")) return &t;
    return nullptr;
}

const MediaInformationAtom* MovieAtom::VideoInformation() const {
    const TrackAtom* t = VideoTrack();
    return t ? t->Information() : nullptr;
}

// Turns a position among the sound tracks into a position among all tracks. When no such sound
// track exists it returns kBadArgument and leaves *trackIndex untouched.
int MovieAtom::MapAudioTrackIndexToGlobalTrackIndex(unsigned int audioIndex, unsigned int* trackIndex) const {
    if (!trackIndex) return kBadArgument;
    unsigned int n = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].Kind() != FourCC("soun")) continue;
        // The counter moves on at each sound track, after the comparison. With kinds vide, soun,
        // tmcd, soun and audioIndex 1, index 1 compares 0 and index 3 compares 1, so the answer is
        // 3.
        if (n++ == audioIndex) {
            *trackIndex = static_cast<unsigned int>(i);
            return kOk;
        }
    }
    return kBadArgument;
}

// The result pointer is written without a check, so it must not be null. A null return always
// comes with a status other than kOk in *result.
const TrackAtom* MovieAtom::AudioTrack(unsigned int audioIndex, int* result) const {
    unsigned int index = 0;
    *result = MapAudioTrackIndexToGlobalTrackIndex(audioIndex, &index);
    return *result == kOk ? &tracks[index] : nullptr;
}

const MediaInformationAtom* MovieAtom::AudioInformation(unsigned int audioIndex, int* result) const {
    const TrackAtom* t = AudioTrack(audioIndex, result);
    if (!t) return nullptr;
    // Separates the two ways to fail: an index with no sound track keeps the status from the
    // lookup, while a track that exists but has no media information reports kAbsent.
    if (!t->Information()) *result = kAbsent;
    return t->Information();
}

bool MovieAtom::HasVideo() const {
    // Looks through all video tracks for one with a sample table, whereas VideoTrack stops at the
    // first. This can be true while the first video track, the one the queries use, has no sample
    // table.
    for (const auto& t : tracks)
        if (t.Kind() == FourCC("vide") && t.Information() && t.Information()->HasSampleTableAtom()) return true;
    return false;
}

bool MovieAtom::HasAudio() const {
    for (const auto& t : tracks)
        if (t.Kind() == FourCC("soun") && t.Information() && t.Information()->HasSampleTableAtom()) return true;
    return false;
}

// Counts only sound tracks that have a sample table, so the result can be lower than that of
// GetNumAudioTracks. Don't use it as the upper limit for audioIndex.
int MovieAtom::AudioTrackCount() const {
    int n = 0;
    for (const auto& t : tracks)
        if (t.Kind() == FourCC("soun") && t.Information() && t.Information()->HasSampleTableAtom()) ++n;
    return n;
}

int MovieAtom::GetNumAudioTracks(unsigned int* count) const {
    if (!count) return kBadArgument;
    unsigned int n = 0;
    // Counts by kind alone, the same test the index mapping uses, so valid audioIndex values run
    // from 0 to this count minus 1.
    for (const auto& t : tracks) n += t.Kind() == FourCC("soun") ? 1 : 0;
    *count = n;
    return kOk;
}

// ---- video queries

int MovieAtom::GetFrameDimensions(unsigned int* width, unsigned int* height) const {
    const TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    return t->media.GetFrameDimensions(width, height);
}

int MovieAtom::GetVideoFrameRate(unsigned int* frameDuration, unsigned int* timeScale) const {
    const TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    return t->GetVideoFrameRate(frameDuration, timeScale);
}

int MovieAtom::GetNumberOfFrames(unsigned int* count) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return info->GetNumberOfSamples(count);
}

int MovieAtom::GetVideoCodecType(unsigned int* codec) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return info->GetDataFormat(codec);
}

int MovieAtom::GetPixelAspectRatio(unsigned int* hSpacing, unsigned int* vSpacing) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return info->GetPixelAspectRatio(hSpacing, vSpacing);
}

int MovieAtom::GetImageDescriptionExtension(unsigned int extensionType, unsigned char* out,
                                            unsigned long long bufferSize, unsigned long long* extensionSize) const {
    const TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    uint64_t n = 0;
    // The size goes through a local uint64_t because that type and unsigned long long can be
    // distinct types, whose pointers don't convert. Null is passed on when the caller doesn't want
    // the size.
    int r = t->media.GetVideoSampleDescriptionExtension(extensionType, out, bufferSize, extensionSize ? &n : nullptr);
    if (r == kOk && extensionSize) *extensionSize = n;
    return r;
}

int MovieAtom::GetVideoHandlerReferenceComponentName(char* name, unsigned int capacity) const {
    const TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    const char* component = t->media.handler ? t->media.handler->ComponentName() : nullptr;
    // A missing name is reported before the caller's buffer is checked, so kEmpty can come back
    // even when the buffer is null.
    if (!component) return kEmpty;
    if (!name || capacity == 0) return kBadArgument;
    // Zeroing the whole buffer and copying at most capacity - 1 characters keeps the result
    // terminated. With capacity 6, "Video Handler" is cut to "Video" plus the final zero.
    std::memset(name, 0, capacity);
    std::strncpy(name, component, capacity - 1);
    return kOk;
}

int MovieAtom::GetColorMatrix(unsigned short* primaries, unsigned short* transfer, unsigned short* matrix) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return info->GetColorMatrix(primaries, transfer, matrix);
}

int MovieAtom::GetVideoBitDepth(unsigned short* depth) const {
    const TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    return t->media.GetVideoBitDepth(depth);
}

namespace {

// Finds where in the media a track starts playing, using only the first edit list entry. No edit
// atom means the start is 0 with kOk. An edit atom without a list also gives 0 but returns
// kAbsent, and an empty list returns kBadArgument without setting *start. Callers check both
// pointers first.
int MediaStart(const TrackAtom* t, unsigned int* start) {
    if (!t->edit) {
        *start = 0;
        return kOk;
    }
    if (!t->edit->editList) {
        *start = 0;
        return kAbsent;
    }
    if (t->edit->editList->entries.empty()) return kBadArgument;
    *start = static_cast<unsigned int>(t->edit->editList->entries.front().mediaTime);
    return kOk;
}

// Runs a chunk query with uint64_t chunk and in-chunk offsets, and copies them to the caller's
// unsigned long long on success.
template <class Query>
int WithChunkOffsets(unsigned long long* chunkOffset, unsigned long long* offsetInChunk, Query&& query) {
    // The query gets the addresses of these locals, never null, so callers may leave out either
    // offset. On failure the caller's values stay as they were.
    uint64_t a = 0, c = 0;
    const int r = query(&a, &c);
    if (r == kOk) {
        if (chunkOffset) *chunkOffset = a;
        if (offsetInChunk) *offsetInChunk = c;
    }
    return r;
}

}  // namespace

int MovieAtom::GetVideoMediaStart(unsigned int* start) const {
    const TrackAtom* t = VideoTrack();
    // A null start is answered with kAbsent, the same status as a missing video track, so the two
    // can't be told apart.
    if (!t || !start) return kAbsent;
    return MediaStart(t, start);
}

int MovieAtom::GetAudioMediaStart(unsigned int audioIndex, unsigned int* start) const {
    int r = kOk;
    const TrackAtom* t = AudioTrack(audioIndex, &r);
    if (!t) return r;
    if (!start) return kAbsent;
    return MediaStart(t, start);
}

int MovieAtom::GetVideoSampleRetrievalInformationFromSampleTime(long long t, unsigned long long* offset,
                                                                unsigned int* size) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    uint64_t o = 0;
    // Asks for a single offset and size, while the overload below splits the location into the
    // chunk and the place within it. The offset is copied out only on success.
    int r = info->GetVideoSampleRetrievalInformationFromSampleTime(t, offset ? &o : nullptr, size);
    if (r == kOk && offset) *offset = o;
    return r;
}

int MovieAtom::GetVideoSampleRetrievalInformationFromSampleTime(long long t, unsigned long long* chunkOffset,
                                                                unsigned int* chunkSize,
                                                                unsigned long long* offsetInChunk,
                                                                unsigned int* sampleSize) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return WithChunkOffsets(chunkOffset, offsetInChunk, [&](uint64_t* a, uint64_t* c) {
        return info->GetVideoSampleRetrievalInformationFromSampleTime(t, a, chunkSize, c, sampleSize);
    });
}

int MovieAtom::GetVideoSampleRetrievalInformationFromSampleIndex(unsigned long long index, unsigned long long* offset,
                                                                 unsigned int* size) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    uint64_t o = 0;
    int r = info->GetVideoSampleRetrievalInformationFromSampleIndex(index, offset ? &o : nullptr, size);
    if (r == kOk && offset) *offset = o;
    return r;
}

int MovieAtom::GetVideoSampleRetrievalInformationFromSampleIndex(unsigned long long index,
                                                                 unsigned long long* chunkOffset,
                                                                 unsigned int* chunkSize,
                                                                 unsigned long long* offsetInChunk,
                                                                 unsigned int* sampleSize) const {
    const MediaInformationAtom* info = VideoInformation();
    if (!info) return kAbsent;
    return WithChunkOffsets(chunkOffset, offsetInChunk, [&](uint64_t* a, uint64_t* c) {
        return info->GetVideoSampleRetrievalInformationFromSampleIndex(index, a, chunkSize, c, sampleSize);
    });
}

// ---- audio queries

int MovieAtom::GetAudioFrameRetrievalInformationFromFrameIndex(int audioIndex, unsigned long long frame,
                                                               unsigned long long* offset,
                                                               unsigned int* frameSize) const {
    int r = kOk;
    // A negative index becomes a very large unsigned one: -1 turns into 4294967295, matches no
    // sound track and comes back as kBadArgument.
    const MediaInformationAtom* info = AudioInformation(static_cast<unsigned int>(audioIndex), &r);
    if (!info) return r;
    uint64_t o = 0;
    r = info->GetAudioFrameRetrievalInformationFromFrameIndex(frame, &o, frameSize);
    if (r == kOk && offset) *offset = o;
    return r;
}

int MovieAtom::GetAudioFrameRetrievalInformationFromFrameIndex(int audioIndex, unsigned long long frame,
                                                               unsigned long long* chunkOffset,
                                                               unsigned int* chunkBytes,
                                                               unsigned long long* offsetInChunk,
                                                               unsigned int* frameSize) const {
    int r = kOk;
    const MediaInformationAtom* info = AudioInformation(static_cast<unsigned int>(audioIndex), &r);
    if (!info) return r;
    return WithChunkOffsets(chunkOffset, offsetInChunk, [&](uint64_t* a, uint64_t* c) {
        return info->GetAudioFrameRetrievalInformationFromFrameIndex(frame, a, chunkBytes, c, frameSize);
    });
}

// Generates one MovieAtom getter per use: find the audio track's media information, return the
// lookup status if there is none, otherwise forward the call. The value pointer is passed on
// without a check here.
#define QB_AUDIO_QUERY(Name, Type, Call)                                           \
    int MovieAtom::Name(unsigned int audioIndex, Type* value) const {              \
        int r = kOk;                                                               \
        const MediaInformationAtom* info = AudioInformation(audioIndex, &r);       \
        if (!info) return r;                                                       \
        return info->Call(value);                                                  \
    }

// The third argument names the MediaInformationAtom method to call. It differs from the public
// name only in this first row, where sound shares GetDataFormat with the video codec query.
QB_AUDIO_QUERY(GetAudioDataFormat, unsigned int, GetDataFormat)
QB_AUDIO_QUERY(GetAudioEndian, unsigned short, GetAudioEndian)
QB_AUDIO_QUERY(GetNumAudioChannels, unsigned int, GetNumAudioChannels)
QB_AUDIO_QUERY(GetAudioFrameSize, unsigned int, GetAudioFrameSize)
QB_AUDIO_QUERY(GetAudioBitsPerSample, unsigned short, GetAudioBitsPerSample)
QB_AUDIO_QUERY(GetAudioBytesPerSample, unsigned int, GetAudioBytesPerSample)

#undef QB_AUDIO_QUERY

int MovieAtom::GetAudioDuration(unsigned int audioIndex, unsigned int* duration) const {
    int r = kOk;
    const TrackAtom* t = AudioTrack(audioIndex, &r);
    if (!t) return r;
    if (!duration) return kBadArgument;
    // The duration comes from the track's media header, not the movie header. Values too big for
    // 32 bits are held at the maximum instead of wrapping, so 5000000000 is returned as
    // 4294967295.
    const uint64_t d = t->media.mediaHeader.duration;
    *duration = static_cast<unsigned int>(d > UINT32_MAX ? UINT32_MAX : d);
    return kOk;
}

int MovieAtom::GetAudioSampleRate(unsigned int audioIndex, double* rate) const {
    // The output pointer is checked before the index, so a null rate gives kBadArgument whatever
    // the track.
    if (!rate) return kBadArgument;
    int r = kOk;
    const MediaInformationAtom* info = AudioInformation(audioIndex, &r);
    if (!info) return r;
    return info->GetAudioSampleRateReal(rate);
}

// ---- camera user data

int MovieAtom::GetCameraID(unsigned char** data, unsigned int* count) const {
    // A movie without user data is not an error: the caller gets kOk with a null pointer and a
    // count of 0. Check those values rather than the status. The three camera getters that follow
    // behave the same way.
    if (userData) return userData->GetCameraID(data, count);
    if (data) *data = nullptr;
    if (count) *count = 0;
    return kOk;
}

int MovieAtom::GetCameraSettings(unsigned int** words, unsigned int* count) const {
    if (userData) return userData->GetCameraSettings(words, count);
    if (words) *words = nullptr;
    if (count) *count = 0;
    return kOk;
}

int MovieAtom::GetCameraLens(unsigned char** data, unsigned int* count) const {
    if (userData) return userData->GetCameraLens(data, count);
    if (data) *data = nullptr;
    if (count) *count = 0;
    return kOk;
}

int MovieAtom::GetCameraFOV(unsigned char** data, unsigned int* count) const {
    if (userData) return userData->GetCameraFOV(data, count);
    if (data) *data = nullptr;
    if (count) *count = 0;
    return kOk;
}

int MovieAtom::GetFirmwareVersion(char** text) const {
    // The text is const in the user data and loses that only through this cast, so callers must
    // not write to it. It is null when the movie has no user data.
    if (text) *text = userData ? const_cast<char*>(userData->GetFirmwareVersion()) : nullptr;
    return kOk;
}

// ---- time code

int MovieAtom::GetVideoTimeCodeTrackIndex(unsigned int* trackIndex) const {
    if (!trackIndex) return kBadArgument;
    const TrackAtom* video = VideoTrack();
    if (!video) return kAbsent;
    if (!video->trackReference) return kAbsent;
    uint32_t referenceType = 0, trackID = 0;
    // There is no count to loop over, so the index rises until GetReferenceInfo returns something
    // other than kOk.
    for (uint32_t i = 0; video->trackReference->GetReferenceInfo(i, &referenceType, &trackID) == kOk; ++i) {
        if (referenceType != FourCC("tmcd")) continue;
        for (size_t k = 0; k < tracks.size(); ++k) {
            // Both the ID and the kind must match, and a reference that leads nowhere is skipped
            // in favour of the next one. If the reference holds ID 3 and the tracks have IDs 1, 2
            // and 3, the result is index 2, not 3.
            if (tracks[k].trackHeader.trackID == trackID && tracks[k].Kind() == FourCC("tmcd")) {
                *trackIndex = static_cast<unsigned int>(k);
                return kOk;
            }
        }
    }
    return kAbsent;
}

int MovieAtom::GetVideoTimeCodeCalculationInformation(unsigned int* timeScale, unsigned int* frameDuration,
                                                      unsigned char* framesPerSecond, char* reelName,
                                                      unsigned int reelNameLength) const {
    unsigned int index = 0;
    int r = GetVideoTimeCodeTrackIndex(&index);
    if (r != kOk) return r;
    const MediaInformationAtom* info = tracks[index].Information();
    if (!info) return kAbsent;
    return info->GetTimeCodeCalculationInformation(timeScale, frameDuration, framesPerSecond, reelName,
                                                   reelNameLength);
}

int MovieAtom::GetVideoTimeCodeRetrievalInformation(unsigned long long* chunkOffset, unsigned int* chunkSize,
                                                    unsigned long long* offsetInChunk,
                                                    unsigned int* sampleSize) const {
    unsigned int index = 0;
    int r = GetVideoTimeCodeTrackIndex(&index);
    if (r != kOk) return r;
    const MediaInformationAtom* info = tracks[index].Information();
    if (!info) return kAbsent;
    return WithChunkOffsets(chunkOffset, offsetInChunk, [&](uint64_t* a, uint64_t* c) {
        return info->GetTimeCodeRetrievalInformation(a, chunkSize, c, sampleSize);
    });
}

// ---- writer side

int MovieAtom::SetVideoChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleCount,
                                                 unsigned int* sampleSizes, unsigned int sampleDuration) {
    // Needs a video track already, either parsed or made by CreateVideoTrack. This form takes one
    // duration for the samples, and the overload below takes an array of them.
    TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    return t->media.SetVideoChunkRetrievalInformation(chunkOffset, sampleCount, sampleSizes, sampleDuration);
}

int MovieAtom::SetVideoChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleCount,
                                                 unsigned int* sampleSizes, unsigned int* sampleDurations) {
    TrackAtom* t = VideoTrack();
    if (!t) return kAbsent;
    return t->media.SetVideoChunkRetrievalInformation(chunkOffset, sampleCount, sampleSizes,
                                                      static_cast<const uint32_t*>(sampleDurations));
}

int MovieAtom::SetAudioFramesChunkRetrievalInformation(int audioIndex, unsigned long long chunkOffset,
                                                       unsigned int frameCount) {
    unsigned int index = 0;
    // The mapping is used directly because AudioTrack returns a const pointer and the track has to
    // be changed here.
    int r = MapAudioTrackIndexToGlobalTrackIndex(static_cast<unsigned int>(audioIndex), &index);
    if (r != kOk) return r;
    return tracks[index].media.SetAudioFramesChunkRetrievalInformation(chunkOffset, frameCount);
}

int MovieAtom::SetVideoTimeCodeChunkRetrievalInformation(unsigned long long chunkOffset, unsigned int sampleSize) {
    unsigned int index = 0;
    int r = GetVideoTimeCodeTrackIndex(&index);
    if (r != kOk) return kAbsent;
    return tracks[index].media.SetTimeCodeChunkRetrievalInformation(chunkOffset, sampleSize);
}

int MovieAtom::CreateVideoTrack(unsigned int width, unsigned int height, unsigned int hSpacing, unsigned int vSpacing,
                                unsigned short depth, unsigned int dataFormat, unsigned int vendor,
                                unsigned short version, const char* compressorName) {
    // A movie built here gets one video track at most; a second request is refused before anything
    // changes.
    if (VideoTrack()) return kBadArgument;
    // The ID is taken from the counter now, but the counter moves only once the track has been
    // stored. If the counter is 1 and preparation fails, no ID is used up and the next track can
    // still be 1.
    TrackAtom track(movieHeader.nextTrackID);
    int r = track.PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version,
                                  compressorName);
    if (r != kOk) return r;
    tracks.push_back(std::move(track));
    ++movieHeader.nextTrackID;
    return kOk;
}

int MovieAtom::CreateAudioTrack(unsigned short numChannels, unsigned int bytesPerSample, unsigned short bitsPerSample,
                                unsigned int sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                SoundSampleDescription::Endian endian, unsigned int* audioIndex) {
    TrackAtom track(movieHeader.nextTrackID);
    int r = track.media.PrepareForAudio(numChannels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    if (r != kOk) return r;
    unsigned int before = 0;
    // Counted before the new track is appended. Since it goes to the end, that count is also its
    // audio index: with two sound tracks present, the new one is number 2.
    GetNumAudioTracks(&before);
    tracks.push_back(std::move(track));
    ++movieHeader.nextTrackID;
    if (audioIndex) *audioIndex = before;
    return kOk;
}

int MovieAtom::CreateVideoTimeCodeTrack(unsigned int timeScale, unsigned int frameDuration,
                                        unsigned char numberOfFrames, float width, float height,
                                        float verticalOffset) {
    // The video track has to exist first, because it will hold the reference that links it to the
    // time code track.
    if (!VideoTrack()) return kBadArgument;
    unsigned int existing = 0;
    if (GetVideoTimeCodeTrackIndex(&existing) == kOk) return kAbsent;
    const uint32_t id = movieHeader.nextTrackID;
    TrackAtom track(id);
    int r = track.PrepareForTimeCode(timeScale, frameDuration, numberOfFrames, width, height, verticalOffset);
    if (r != kOk) return r;
    tracks.push_back(std::move(track));
    ++movieHeader.nextTrackID;
    // The video track is looked up again after push_back, so no pointer taken before the list grew
    // is relied on. This reference is what GetVideoTimeCodeTrackIndex later searches for.
    return VideoTrack()->SetReferenceInfo(FourCC("tmcd"), id);
}

// Finishes sound tracks that have samples and removes those that have none. Removal shifts later
// tracks down, so audio indexes handed out by CreateAudioTrack may no longer fit afterwards. If
// finishing a track fails, the loop stops there and earlier changes remain.
int MovieAtom::FinalizeAudio() {
    for (size_t i = 0; i < tracks.size();) {
        TrackAtom& t = tracks[i];
        if (t.Kind() != FourCC("soun")) {
            ++i;
            continue;
        }
        uint32_t samples = 0;
        const MediaInformationAtom* info = t.Information();
        // A sound track also counts as empty when it has no media information or its sample count
        // can't be obtained.
        if (info && info->GetNumberOfSamples(&samples) == kOk && samples != 0) {
            int r = t.FinalizeAudio(movieHeader.timeScale);
            if (r != kOk) return r;
            ++i;
        } else {
            // The index is not advanced after an erase, because the next track has just moved into
            // position i. Here t and info no longer refer to the removed track and must not be
            // used.
            tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
