/*
 * Reads the audio properties of a media file through libavformat. Open copies the numbers of each
 * audio stream into a table of tracks and closes the file before it returns, so no library object
 * outlives the call. The getters then answer from that table, most of them through Find, which
 * gives null while nothing is open or when the track is past the end. A second Open is turned away
 * until Close is called.
 */
#include "engine/media/QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "libs/common/AvFormatOpen.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

using namespace QBMediaPlayerStatus;
using QBMediaPlayerFileReaderStatus::NotRead;

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::Open(const std::string& path)
{
    // An object already open keeps its file and its table; the caller has to Close first.
    if (open_) return NotRead;
    // Refuses names that read as protocols, allows only the file protocol and keeps the
    // library quiet: a damaged or foreign file is an answer (5), not something to print.
    AVFormatContext* context = qb::openAvFormatFile(path);
    if (!context) return Failed;
    // The headers say what is needed; probing the packets would only try to decode video
    // streams of codecs the platform does not know.
    std::vector<Track> tracks;
    // Tracks are numbered over audio streams alone: a file with video as stream 0 and sound as
    // streams 1 and 2 has tracks 0 and 1.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* s = context->streams[i];
        const AVCodecParameters* p = s->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        Track t;
        t.sampleRate = p->sample_rate > 0 ? unsigned(p->sample_rate) : 0;
        t.channels = p->ch_layout.nb_channels > 0 ? unsigned(p->ch_layout.nb_channels) : 0;
        // The library answers 0 for a sample format it does not know, and the size is then kept as
        // 0.
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(p->format));
        t.bytesPerSample = bytes > 0 ? unsigned(bytes) : 0;
        // The track's length (from its start in the file) in frames at its sample rate.
        int64_t end = s->duration;
        // A late start counts as part of the length: start 1000 and duration 48000 give an end of
        // 49000. A negative start does not shorten it.
        if (end != AV_NOPTS_VALUE && s->start_time != AV_NOPTS_VALUE && s->start_time > 0) end += s->start_time;
        // An end of 180000 in units of 1/90000 s becomes 96000 frames at 48000 Hz. Without a known
        // end or a rate the duration stays 0, and GetAudioDuration hands that 0 out with Success.
        if (end != AV_NOPTS_VALUE && end > 0 && t.sampleRate)
            t.duration = (unsigned long long)av_rescale_q(end, s->time_base, AVRational{1, int(t.sampleRate)});
        tracks.push_back(t);
    }
    avformat_close_input(&context);
    // Members change only from here on, so a failed open leaves them as they were.
    tracks_ = std::move(tracks);
    path_ = path;
    open_ = true;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::Close()
{
    // The path is kept: OpenedFile still returns it after a close, while IsOpenedFile also tests
    // the open flag and answers false.
    tracks_.clear();
    open_ = false;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioNumberOfTracks(unsigned* tracks)
{
    if (!tracks) return BadArgument;
    if (!open_) return Refused;
    *tracks = unsigned(tracks_.size());
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioSampleRate(unsigned track, unsigned* rate)
{
    const Track* t = Find(track);
    // The null test comes before the lookup's result is used, so a null pointer together with a
    // bad track gives BadArgument.
    if (!rate) return BadArgument;
    if (!t) return Failed;
    *rate = t->sampleRate;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioSampleSize(unsigned track, unsigned* bytes)
{
    const Track* t = Find(track);
    if (!bytes) return BadArgument;
    if (!t) return Failed;
    *bytes = t->bytesPerSample;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioBitsPerSample(unsigned track,
                                                                                           unsigned short* bits)
{
    // The bits are those of the storage: a four-byte sample format reports 32, however many of
    // them carry sound.
    const Track* t = Find(track);
    if (!bits) return BadArgument;
    if (!t) return Failed;
    *bits = static_cast<unsigned short>(t->bytesPerSample * 8);
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioFrameSize(unsigned track, unsigned* bytes)
{
    // A frame is one sample for each channel: 2 bytes in 2 channels make 4.
    const Track* t = Find(track);
    if (!bytes) return BadArgument;
    if (!t) return Failed;
    *bytes = t->bytesPerSample * t->channels;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioNumberOfChannels(unsigned track,
                                                                                              unsigned* channels)
{
    const Track* t = Find(track);
    if (!channels) return BadArgument;
    if (!t) return Failed;
    *channels = t->channels;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioDataFormat(unsigned track, unsigned* format)
{
    if (!format) return BadArgument;
    // The lookup only validates the track; the format is the same constant for all of them.
    if (!Find(track)) return Failed;
    *format = kDataFormat;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioDuration(unsigned track, unsigned* samples)
{
    const Track* t = Find(track);
    if (!samples) return BadArgument;
    // Lengths are held in 64 bits but handed out in 32. One above 4294967295 frames, about 24.8
    // hours at 48000 Hz, fails instead of wrapping to a short one.
    if (!t || t->duration > 0xFFFFFFFFull) return Failed;
    *samples = unsigned(t->duration);
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioEndian(unsigned track, AudioEndian* endian)
{
    if (!endian) return BadArgument;
    if (!Find(track)) return Failed;
    *endian = AudioEndianLittle;
    return Success;
}
