// The 64-bit movie writer library: plain functions over a BasicQuickTimeWriter.

#include "libs/movieio/MovieWriter64.h"

#include "libs/movieio/MovieWriterEntry.h"
#include "libs/movieio/VideoFormatTable.h"

#include <cmath>

using namespace QuorbeamQuickTime64Atom;

// Sets up a movie from a caller's format arguments, then passes encoded pictures and audio to it
// until it is closed. The handle adds nothing to WriterHandle and carries all state between calls:
// the writer, the audio track count, the pending time code and the open flag. QTVFileCreate runs
// Create through the shared entry layer, which hands out the handle only if every step succeeded.
// Samples may follow in between, and QTVFileClose writes the time code, finishes the movie and
// frees the handle.
struct CQuickTimeVideoWriter : qbmovieio::WriterHandle {};

using Entry = qbmovieio::MovieWriterEntry<CQuickTimeVideoWriter>;

namespace {

// Frames per second of the time-code track: the whole quotient, plus one for rates such as
// 30000/1001 that fall short of the rounded quotient; 0 for none (below 23, or too fast for
// the description's byte).
uint32_t TimeCodeFramesPerSecond(uint32_t timeScale, uint32_t frameDuration)
{
    // The division needs a nonzero frameDuration, which Create checks before it calls this.
    const uint32_t q = timeScale / frameDuration;
    if (q <= 22)
        return 0;
    const uint32_t rounded = uint32_t(std::lround(float(timeScale) / float(frameDuration)));
    // 30000/1001 gives q 29 and rounded 30, so 30; 25/1 gives 25 for both and stays 25.
    const uint32_t fps = q + (q != rounded ? 1 : 0);
    return fps <= 255 ? fps : 0;
}

// Any early return leaves cleanup to Entry::FileCreate, which abandons the writer and deletes the
// handle.
QTVResult Create(CQuickTimeVideoWriter* h, const char* path, long width, long height, uint32_t timeScale,
                 uint32_t frameDuration, QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, long trackWidth,
                 long hSpacing, long vSpacing, double sampleRate, uint32_t flags, uint32_t audioCode,
                 uint32_t channels, uint32_t bits, const QBQT_TimeCodeID* timeCode, uint32_t audioTracks)
{
    // A movie without a rate cannot be timed.
    if (timeScale == 0 || frameDuration == 0 || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return kQTVCannotOpen;
    auto& w = h->writer;
    if (w.Create(path) != 0)
        return kQTVCannotOpen;
    const qbmovieio::VideoFormat v = qbmovieio::Writer64VideoFormat(format, optimize, uint32_t(height));
    if (w.PrepareWriterForVideo(uint32_t(width), uint32_t(height), frameDuration, timeScale, uint32_t(hSpacing),
                                uint32_t(vSpacing), v.depth, v.codec, v.vendor, v.version, v.name) != 0)
        return kQTVCannotOpen;
    w.defaultVideoSampleDuration = frameDuration;

    // The negated comparison also refuses a NaN rate, which would pass the `<= 0` test. With no
    // audio tracks these values are not checked.
    if (audioTracks != 0 && (sampleRate <= 0 || !(sampleRate < 4294967296.0) || channels == 0 || channels > 0xFFFF ||
                             bits == 0 || bits > 0xFFFF))
        return kQTVCannotOpen;
    // Entry::WriteAudioSample refuses any track index at or above this count.
    h->audioTracks = audioTracks;
    // Rounds up to whole bytes: 20 bits take 3 bytes, 16 bits take 2.
    const uint32_t bytesPerSample = (bits + 7) / 8;
    const qbmovieio::Format audioFormat = qbmovieio::ChooseAudioFormat(audioCode, bits, flags);
    if (w.PrepareWriterForAudio(audioTracks, channels, bytesPerSample, uint16_t(bits),
                                uint32_t(std::lround(sampleRate)), audioFormat,
                                qbmovieio::ChooseEndian(audioFormat, flags)) != 0)
        return kQTVCannotOpen;

    const uint32_t fps = TimeCodeFramesPerSecond(timeScale, frameDuration);
    // A label the rate cannot show is refused now, not when the finished movie is closed.
    uint32_t ticks = 0;
    // Only the result code matters here; the computed ticks are not used.
    if (fps != 0 && timeCode &&
        QuickTimeFile::TicksFromTimeCode(timeCode->hours, timeCode->minutes, timeCode->seconds, timeCode->frames,
                                         timeCode->flags, fps, &ticks) != 0)
        return kQTVCannotOpen;
    if (fps != 0) {
        if (w.PrepareWriterForVideoTimeCode(timeScale, frameDuration, uint8_t(fps), float(trackWidth), 16.0f,
                                            float(height - 16)) != 0)
            return kQTVCannotOpen;
        // Makes Entry::FileClose write h->timeCode, so both branches below must fill the record.
        h->hasTimeCodeTrack = true;
        if (timeCode) {
            h->timeCode.Set(timeCode->hours, timeCode->minutes, timeCode->seconds, timeCode->frames,
                            timeCode->reelName);
            h->timeCode.flags = timeCode->flags;
        } else {
            // Without a caller's label the track still exists and starts at hour 1, with no reel
            // name.
            h->timeCode.Set(1, 0, 0, 0, nullptr);
            h->timeCode.flags = 0;
        }
    }
    // Set last, because Entry::Usable turns away a handle that is not open.
    h->open = true;
    return kQTVSuccess;
}

}  // namespace

extern "C" {

QTVResult QTVFileCreate(CQuickTimeVideoWriter** videoWriter, const char* path, long width, long height,
                        uint32_t timeScale, uint32_t frameDuration, QBQT_EncoderFormat format,
                        QBQT_FCP_Optimize optimize, long trackWidth, long hSpacing, long vSpacing,
                        double audioSampleRate, uint32_t audioFormatFlags, uint32_t audioFormat,
                        uint32_t audioChannels, uint32_t audioBitsPerSample, const QBQT_TimeCodeID* timeCode,
                        uint32_t audioTrackCount)
{
    // On failure *videoWriter is left null, so there is no handle to close.
    return Entry::FileCreate<Create>(videoWriter, path, width, height, timeScale, frameDuration, format, optimize,
                                     trackWidth, hSpacing, vSpacing, audioSampleRate, audioFormatFlags,
                                     audioFormat, audioChannels, audioBitsPerSample, timeCode, audioTrackCount);
}

QTVResult QTVWriteVideoSample(CQuickTimeVideoWriter* h, const void* data, uint32_t size)
{
    if (const QTVResult r = Entry::Usable(__func__, h); r != kQTVSuccess)
        return r;
    // A nonzero result from the writer comes back to the caller as kQTVWriteFailed.
    return Entry::WriteVideo(h, data, size, [](auto& writer, auto& sample) { return writer.WriteVideoSample(sample, 0); });
}

QTVResult QTVWriteAudioSample(CQuickTimeVideoWriter* h, const void* data, uint32_t size, uint32_t frameCount,
                              uint32_t audioTrack)
{
    // The handle check happens inside this call, unlike for video, where it comes first here.
    return Entry::WriteAudioSample(__func__, h, data, size, frameCount, audioTrack);
}

// The handle is deleted even when closing fails, so it must not be used or closed again.
QTVResult QTVFileClose(CQuickTimeVideoWriter* h) { return Entry::FileClose(__func__, h); }

}  // extern "C"
