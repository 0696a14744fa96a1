/*
 * Parses and writes a media atom with its header, handler and media information, and sets up empty
 * media for video, sound or time code. The handler's subtype ties these together: reading uses it
 * to choose the class of the media information, and preparing creates the two as a matching pair.
 * Chunk details then pass to the sample table, but only when the information object has the class
 * that the call needs. So a media must be read or prepared before chunks are added. Questions
 * about video go the same way and answer kAbsent for other media.
 */
#include "libs/movie/MediaAtom.h"

#include <memory>
#include <new>

namespace QuorbeamQuickTime64Atom {

// ---- 'mdhd'

int MediaHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // The chain stops at the first field that fails. Its last test refuses an atom whose stated
    // size is smaller than the fields just read, which would otherwise take bytes belonging to the
    // next atom.
    bool ok = QuickTimeAtomStandardToModificationTime::Read(buffer, FourCC("mdhd")) == kOk && Fits(buffer, start) &&
              buffer.ReadUInt32BE(timeScale) && ReadTimeValue(buffer, duration) && buffer.ReadUInt16BE(language) &&
              buffer.ReadUInt16BE(quality) && buffer.Cursor() - start <= static_cast<int64_t>(size);
    if (!ok) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

// The order of the fields must stay the same as in Read.
int MediaHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToModificationTime::Write(buffer) != kOk || !buffer.WriteUInt32BE(timeScale) ||
        !WriteTimeValue(buffer, duration) || !buffer.WriteUInt16BE(language) || !buffer.WriteUInt16BE(quality))
        return kNoRoom;
    return kOk;
}

void MediaHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "MediaHeaderAtom");
    DumpTimes(out, indent + 1);
    out.Line(indent + 1, "TimeScale: %u", timeScale);
    out.Line(indent + 1, "Duration: %llu", static_cast<unsigned long long>(duration));
    out.Line(indent + 1, "Language: %u", language);
    out.Line(indent + 1, "Quality: %u", quality);
    out.End(indent, "MediaHeaderAtom");
}

// ---- 'mdia'

int MediaAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("mdia")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    // The bytes after the header. Each search below covers this whole range from `body`, so the
    // children may come in any order.
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    // The media header is the one child that must be there; without it the read fails.
    if (FindChild(buffer, body, range, FourCC("mdhd")) != kOk || mediaHeader.Read(buffer) != kOk) return fail();
    // The handler has to be read before 'minf', because its subtype decides how 'minf' is parsed.
    if (ReadOptionalChild(buffer, body, range, FourCC("hdlr"), handler, new (std::nothrow) HandlerReferenceAtom) != kOk)
        return fail();
    // Drops information from an earlier read, which would otherwise survive when this atom has no
    // 'minf' or a subtype not handled below.
    information.reset();
    const int r = FindChild(buffer, body, range, FourCC("minf"));
    // Only damaged data fails here. If 'minf' isn't found, or there is no handler to say what it
    // holds, the media is left without information.
    if (r == kShortData) return fail();
    if (r == kOk && handler) {
        // The handler's subtype chooses the class of the media information.
        const int64_t at = buffer.Cursor();
        MediaInformationAtom* minf = nullptr;
        int read = kOk;
        switch (handler->componentSubtype) {
        case FourCC("soun"):
            minf = new (std::nothrow) SoundMediaInformationAtom;
            read = minf ? minf->Read(buffer) : kNoMemory;
            break;
        // Time code has no class of its own: the base class is used and told its type by the
        // argument.
        case FourCC("tmcd"):
            minf = new (std::nothrow) BaseMediaInformationAtom;
            read = minf ? minf->Read(buffer, FourCC("tmcd")) : kNoMemory;
            break;
        case FourCC("vide"):
            minf = new (std::nothrow) VideoMediaInformationAtom;
            read = minf ? minf->Read(buffer) : kNoMemory;
            break;
        // Another subtype, such as 'text', isn't an error: `minf` stays null, the read succeeds
        // and Write leaves the media information out.
        default:
            break;
        }
        // Until the reset below nothing owns `minf`, so it is deleted by hand; deleting null after
        // a failed allocation does nothing. Running out of memory also reaches the caller as
        // kShortData, since fail() returns nothing else.
        if (read != kOk) {
            delete minf;
            return fail();
        }
        information.reset(minf);
        buffer.SetCursor(at);
    }
    SkipToEnd(buffer, start);
    return kOk;
}

// Counts the handler and information only when present, under the same conditions as Write. A
// child added to one must be added to the other.
uint64_t MediaAtom::Size() const {
    return HeaderLength() + mediaHeader.Size() + (handler ? handler->Size() : 0) +
           (information ? information->Size() : 0);
}

int MediaAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || mediaHeader.Write(buffer) != kOk) return kNoRoom;
    if (handler && handler->Write(buffer) != kOk) return kNoRoom;
    if (information && information->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void MediaAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "MediaAtom");
    DumpHeader(out, indent + 1);
    mediaHeader.Dump(out, indent + 1);
    if (handler) handler->Dump(out, indent + 1);
    if (information) information->Dump(out, indent + 1);
    out.End(indent, "MediaAtom");
}

// Null without information or for sound and time code. The type is compared first, then the cast
// confirms the class, so callers need only test for null.
const VideoMediaInformationAtom* MediaAtom::VideoInformation() const {
    if (!information || information->GetActualType() != FourCC("vide")) return nullptr;
    return dynamic_cast<const VideoMediaInformationAtom*>(information.get());
}

// This and the two queries below answer from the video sample description and return its result
// unchanged.
int MediaAtom::GetFrameDimensions(uint32_t* width, uint32_t* height) const {
    const auto* video = VideoInformation();
    if (!video) return kAbsent;
    return video->table->sampleDescription.GetFrameDimensions(width, height);
}

int MediaAtom::GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* out, uint64_t bufferSize,
                                                  uint64_t* extensionSize) const {
    const auto* video = VideoInformation();
    if (!video) return kAbsent;
    return video->table->sampleDescription.GetVideoSampleDescriptionExtension(type, out, bufferSize, extensionSize);
}

int MediaAtom::GetVideoBitDepth(uint16_t* depth) const {
    const auto* video = VideoInformation();
    if (!video) return kAbsent;
    return video->table->sampleDescription.GetVideoBitDepth(depth);
}

namespace {

// Gives an empty media a handler of `subtype` and a fresh `Information` set up by `prepare`;
// the media stays empty when that fails.
template <class Information, class Prepare>
int PrepareMedia(MediaAtom& media, uint32_t subtype, Prepare&& prepare) {
    // Either part being present is enough to refuse, so media that was read or prepared before is
    // never overwritten.
    if (media.handler || media.information) return kEmpty;
    std::unique_ptr<HandlerReferenceAtom> h(new (std::nothrow) HandlerReferenceAtom);
    std::unique_ptr<Information> minf(new (std::nothrow) Information);
    if (!h || !minf) return kNoMemory;
    h->componentSubtype = subtype;
    // Runs on the new object while the local pointers still own both parts, so an early return
    // frees them.
    const int r = prepare(*minf);
    if (r != kOk) return r;
    // Both parts are handed over together after the last step that can fail, so the media never
    // has a handler without its information.
    media.handler.reset(h.release());
    media.information.reset(minf.release());
    return kOk;
}

}  // namespace

// Sets the handler and media information only. The time scale in the media header stays as it was,
// unlike with audio.
int MediaAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                               uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName) {
    return PrepareMedia<VideoMediaInformationAtom>(*this, FourCC("vide"), [&](VideoMediaInformationAtom& minf) {
        return minf.PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version,
                                    compressorName);
    });
}

int MediaAtom::PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                               uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                               SoundSampleDescription::Endian endian) {
    // PrepareMedia makes this test too, but the next line changes the header before it runs.
    // Without the test here, a refused call would still alter the time scale of existing media.
    if (handler || information) return kEmpty;
    // One time unit is one audio frame: at 48000 Hz, a second lasts 48000 units.
    mediaHeader.timeScale = sampleRate;
    return PrepareMedia<SoundMediaInformationAtom>(*this, FourCC("soun"), [&](SoundMediaInformationAtom& minf) {
        return minf.PrepareForAudio(numChannels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    });
}

// Uses the base class with 'tmcd', the same pair that Read creates for time code.
int MediaAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames) {
    return PrepareMedia<BaseMediaInformationAtom>(*this, FourCC("tmcd"), [&](BaseMediaInformationAtom& minf) {
        return minf.PrepareForTimeCode(timeScale, frameDuration, numberOfFrames);
    });
}

// Checks the class of the information object, not the handler's subtype. Kinds other than 'vide'
// and 'soun' need the base class. A null result covers both missing information and the wrong
// class, and the callers below turn it into kEmpty.
SampleTableAtom* MediaAtom::TableOf(uint32_t kind) {
    if (!information) return nullptr;
    switch (kind) {
    case FourCC("vide"):
        if (!dynamic_cast<VideoMediaInformationAtom*>(information.get())) return nullptr;
        break;
    case FourCC("soun"):
        if (!dynamic_cast<SoundMediaInformationAtom*>(information.get())) return nullptr;
        break;
    default:
        if (!dynamic_cast<BaseMediaInformationAtom*>(information.get())) return nullptr;
        break;
    }
    return information->SampleTable();
}

// Gives all samples of the chunk one duration; the overload below takes an array of durations
// instead. A plain literal 0 as the last argument would be ambiguous between the two, so pass a
// typed value.
int MediaAtom::SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount,
                                                 const uint32_t* sampleSizes, uint32_t sampleDuration) {
    SampleTableAtom* table = TableOf(FourCC("vide"));
    if (!table) return kEmpty;
    return table->SetVideoChunkRetrievalInformation(chunkOffset, sampleCount, sampleSizes, sampleDuration);
}

int MediaAtom::SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount,
                                                 const uint32_t* sampleSizes, const uint32_t* sampleDurations) {
    SampleTableAtom* table = TableOf(FourCC("vide"));
    if (!table) return kEmpty;
    return table->SetVideoChunkRetrievalInformation(chunkOffset, sampleCount, sampleSizes, sampleDurations);
}

// Sound chunks are described by a count of frames alone, with no sizes or durations passed.
int MediaAtom::SetAudioFramesChunkRetrievalInformation(uint64_t chunkOffset, uint32_t frameCount) {
    SampleTableAtom* table = TableOf(FourCC("soun"));
    if (!table) return kEmpty;
    return table->SetAudioFramesChunkRetrievalInformation(chunkOffset, frameCount);
}

// Takes a single sample size and no count or duration.
int MediaAtom::SetTimeCodeChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleSize) {
    SampleTableAtom* table = TableOf(FourCC("tmcd"));
    if (!table) return kEmpty;
    return table->SetTimeCodeChunkRetrievalInformation(chunkOffset, sampleSize);
}

}  // namespace QuorbeamQuickTime64Atom
