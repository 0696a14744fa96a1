// The movie writer library for H.264 and the other codecs, with the creation arguments of the
// 64-bit library: plain functions over our own movie writer, which records what the H.264
// stream needs (display offsets, sync samples, the caller's sample description, an edit that
// starts at the first displayed frame) and a disabled time-code track with its reel name.

#include "libs/movieio/MovieWriter32.h"

#include "libs/movieio/MovieWriterEntry.h"
#include "libs/movieio/VideoFormatTable.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

using namespace QuorbeamQuickTime64Atom;
using qbmovieio::Code;

struct CQuickTimeVideoWriter : qbmovieio::WriterHandle {
    bool descriptionTaken = false;
    // The thread the movie is attached to; none between a detach and the next attach.
    std::mutex threadLock;
    std::thread::id thread;
};

using Entry = qbmovieio::MovieWriterEntry<CQuickTimeVideoWriter>;

namespace {

// The largest sample description taken from a caller.
constexpr uint32_t kMaxDescriptionSize = 1 << 20;

VideoSampleDescription* FirstVideoDescription(MovieAtom& movie)
{
    TrackAtom* video = movie.VideoTrack();
    SampleTableAtom* table = video && video->Information() ? video->Information()->SampleTable() : nullptr;
    if (!table || table->sampleDescription.descriptions.empty())
        return nullptr;
    return dynamic_cast<VideoSampleDescription*>(table->sampleDescription.descriptions.front().get());
}

// Makes the caller's description (an 'stsd' entry, e.g. 'avc1' with its 'avcC') the track's.
bool TakeDescription(MovieAtom& movie, const void* bytes)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const uint32_t size = LoadUInt32BE(p);
    if (size < 86 || size > kMaxDescriptionSize)
        return false;
    FileBuffer buffer;
    if (buffer.Alloc(size, const_cast<uint8_t*>(p)) != 0)
        return false;
    auto* description = new (std::nothrow) VideoSampleDescription;
    if (!description)
        return false;
    if (description->Read(buffer) != kOk) {
        delete description;
        return false;
    }
    TrackAtom* video = movie.VideoTrack();
    SampleTableAtom* table = video && video->Information() ? video->Information()->SampleTable() : nullptr;
    if (!table || table->sampleDescription.descriptions.empty()) {
        delete description;
        return false;
    }
    table->sampleDescription.descriptions.front().reset(description);
    return true;
}

// The channel layout tag of a count: mono, stereo, quadraphonic and 8 channels by name, any
// other count as that many discrete channels in order (not a 4-channel layout).
uint32_t ChannelLayoutTag(uint32_t channels)
{
    switch (channels) {
    case 1: return (100u << 16) | 1;
    case 2: return (101u << 16) | 2;
    case 4: return (108u << 16) | 4;
    case 8: return (130u << 16) | 8;
    default: return (147u << 16) | (channels & 0xFFFF);
    }
}

// Gives every audio track's sound description a 'chan' atom with the layout tag.
bool AddChannelLayouts(MovieAtom& movie, uint32_t tracks, uint32_t channels)
{
    for (uint32_t i = 0; i < tracks; ++i) {
        unsigned int index = 0;
        if (movie.MapAudioTrackIndexToGlobalTrackIndex(i, &index) != kOk)
            return false;
        SampleTableAtom* table =
            movie.tracks[index].Information() ? movie.tracks[index].Information()->SampleTable() : nullptr;
        auto* sound = table && !table->sampleDescription.descriptions.empty()
                          ? dynamic_cast<SoundSampleDescription*>(table->sampleDescription.descriptions.front().get())
                          : nullptr;
        if (!sound)
            return false;
        UnparsedAtom chan;
        chan.type = FourCC("chan");
        chan.payloadLength = 16;  // version and flags, tag, bitmap, no channel descriptions
        chan.payload.reset(new (std::nothrow) uint8_t[16]());
        if (!chan.payload)
            return false;
        const uint32_t tag = ChannelLayoutTag(channels);
        for (int b = 0; b < 4; ++b)
            chan.payload[4 + b] = uint8_t(tag >> (24 - 8 * b));
        chan.size = 8 + chan.payloadLength;
        sound->kept[chan.type] = std::move(chan);
    }
    return true;
}

QTVResult Create(CQuickTimeVideoWriter* h, const char* path, long width, long height, uint32_t timeScale,
                 uint32_t frameDuration, QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, long trackWidth,
                 long hSpacing, long vSpacing, double sampleRate, uint32_t flags, uint32_t audioCode,
                 uint32_t channels, uint32_t bits, const QBQT_TimeCodeID* timeCode, uint32_t audioTracks)
{
    if (timeScale == 0 || frameDuration == 0 || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        trackWidth < 0 || trackWidth > 0xFFFF)
        return kQTVCannotOpen;
    auto& w = h->writer;
    if (w.Create(path) != 0)
        return kQTVCannotOpen;

    const qbmovieio::VideoFormat v =
        qbmovieio::Writer32VideoFormat(format, optimize, uint32_t(width), uint32_t(height));
    if (w.PrepareWriterForVideo(uint32_t(width), uint32_t(height), frameDuration, timeScale, uint32_t(hSpacing),
                                uint32_t(vSpacing), v.depth, v.codec, v.vendor, v.version, v.name) != 0)
        return kQTVCannotOpen;
    w.defaultVideoSampleDuration = frameDuration;
    if (VideoSampleDescription* d = FirstVideoDescription(w.Movie())) {
        d->revisionLevel = v.revision;
        d->spatialQuality = v.codec == Code("ap4h") ? 1023 : 512;
    }
    w.Movie().VideoTrack()->trackHeader.trackWidth = uint32_t(trackWidth) << 16;

    if (audioTracks != 0) {
        if (sampleRate <= 0 || !(sampleRate < 4294967296.0) || channels == 0 || channels > 0xFFFF || bits == 0 ||
            bits > 0xFFFF)
            return kQTVCannotOpen;
        // Signed little-endian integers are linear PCM with the signed flag; the lowest
        // description that holds the stream is written.
        const bool sowt = audioCode == Code("sowt");
        const uint32_t code = sowt || audioCode == Code("in32") ? Code("lpcm") : audioCode;
        const uint32_t formatFlags = sowt ? uint32_t(kQTVAudioFlagSignedInteger) : flags;
        const qbmovieio::Format audioFormat = qbmovieio::ChooseAudioFormat(code, bits, formatFlags);
        if (w.PrepareWriterForAudio(audioTracks, channels, (bits + 7) / 8, uint16_t(bits),
                                    uint32_t(std::lround(sampleRate)), audioFormat,
                                    qbmovieio::ChooseEndian(audioFormat, formatFlags)) != 0 ||
            !AddChannelLayouts(w.Movie(), audioTracks, channels))
            return kQTVCannotOpen;
    }
    h->audioTracks = audioTracks;

    if (timeCode) {
        const uint32_t q = timeScale / frameDuration;
        const uint32_t rounded = uint32_t(std::lround(double(timeScale) / double(frameDuration)));
        const uint32_t fps = q + (q != rounded ? 1 : 0);
        // A rate the description's byte cannot hold gets no time-code track.
        if (fps >= 1 && fps <= 255) {
            // A label the rate cannot show is refused now, not when the finished movie is closed.
            uint32_t ticks = 0;
            if (QuickTimeFile::TicksFromTimeCode(timeCode->hours, timeCode->minutes, timeCode->seconds,
                                                 timeCode->frames, timeCode->flags, fps, &ticks) != 0)
                return kQTVCannotOpen;
            if (w.PrepareWriterForVideoTimeCode(timeScale, frameDuration, uint8_t(fps), float(width), 16.0f,
                                                float(height)) != 0)
                return kQTVCannotOpen;
            const char* reel = timeCode->reelName && std::strlen(timeCode->reelName) < 100 ? timeCode->reelName
                                                                                           : nullptr;
            h->timeCode.Set(timeCode->hours, timeCode->minutes, timeCode->seconds, timeCode->frames, reel);
            h->timeCode.flags = timeCode->flags;
            h->hasTimeCodeTrack = true;
        }
    }
    h->thread = std::this_thread::get_id();
    h->open = true;
    return kQTVSuccess;
}

QTVResult WriteVideo(CQuickTimeVideoWriter* h, const void* data, uint32_t size, bool sync, int64_t displayOffset)
{
    if (displayOffset < INT32_MIN || displayOffset > INT32_MAX)
        return kQTVWriteFailed;
    return Entry::WriteVideo(h, data, size, [&](auto& writer, auto& sample) {
        return writer.WriteVideoSample(sample, 0, sync, int32_t(displayOffset));
    });
}

}  // namespace

extern "C" {

QTVResult QTV32FileCreate(CQuickTimeVideoWriter** videoWriter, const char* path, long width, long height,
                          uint32_t timeScale, uint32_t frameDuration, QBQT_EncoderFormat format,
                          QBQT_FCP_Optimize optimize, long trackWidth, long hSpacing, long vSpacing,
                          double audioSampleRate, uint32_t audioFormatFlags, uint32_t audioFormat,
                          uint32_t audioChannels, uint32_t audioBitsPerSample, const QBQT_TimeCodeID* timeCode,
                          uint32_t audioTrackCount)
{
    return Entry::FileCreate<Create>(videoWriter, path, width, height, timeScale, frameDuration, format, optimize,
                                     trackWidth, hSpacing, vSpacing, audioSampleRate, audioFormatFlags,
                                     audioFormat, audioChannels, audioBitsPerSample, timeCode, audioTrackCount);
}

QTVResult QTV32WriteVideoSample(CQuickTimeVideoWriter* h, const void* data, uint32_t size)
{
    if (const QTVResult r = Entry::Usable(__func__, h); r != kQTVSuccess)
        return r;
    return WriteVideo(h, data, size, true, 0);
}

QTVResult QTV32WriteH264Sample(CQuickTimeVideoWriter* h, const void* data, uint32_t size,
                               const void* sampleDescription, uint32_t mediaSampleFlags, int64_t displayOffset)
{
    if (const QTVResult r = Entry::Usable(__func__, h); r != kQTVSuccess)
        return r;
    if (sampleDescription && !h->descriptionTaken) {
        if (!TakeDescription(h->writer.Movie(), sampleDescription))
            return kQTVWriteFailed;
        h->descriptionTaken = true;
    }
    return WriteVideo(h, data, size, !(mediaSampleFlags & kQTV32SampleNotSync), displayOffset);
}

QTVResult QTV32WriteAudioSample(CQuickTimeVideoWriter* h, const void* data, uint32_t size, uint32_t frameCount,
                                uint32_t audioTrack)
{
    return Entry::WriteAudioSample(__func__, h, data, size, frameCount, audioTrack);
}

QTVResult QTV32AttachToThread(CQuickTimeVideoWriter* h)
{
    if (const QTVResult r = Entry::Usable(__func__, h); r != kQTVSuccess)
        return r;
    std::lock_guard<std::mutex> lock(h->threadLock);
    const std::thread::id self = std::this_thread::get_id();
    if (h->thread != std::thread::id() && h->thread != self)
        return kQTVThreadRefused;  // still attached to another thread
    h->thread = self;
    return kQTVSuccess;
}

QTVResult QTV32DetachFromThread(CQuickTimeVideoWriter* h)
{
    if (const QTVResult r = Entry::Usable(__func__, h); r != kQTVSuccess)
        return r;
    std::lock_guard<std::mutex> lock(h->threadLock);
    if (h->thread != std::this_thread::get_id())
        return kQTVThreadRefused;  // only the thread that holds the movie lets it go
    h->thread = std::thread::id();
    return kQTVSuccess;
}

QTVResult QTV32FileClose(CQuickTimeVideoWriter* h) { return Entry::FileClose(__func__, h); }

}  // extern "C"
