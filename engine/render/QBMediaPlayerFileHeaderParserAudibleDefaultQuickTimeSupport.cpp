#include "engine/render/QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <mutex>

using namespace QBMediaPlayerStatus;
using QBMediaPlayerFileReaderStatus::NotRead;

namespace {

// Whether the demuxer library would read the name as a protocol ("http:", "pipe:", "fd:",
// "subfile,...") rather than as a file: such names come from projects, templates and the
// pasteboard and must never make the library fetch, read a descriptor or run anything.
bool namesAProtocol(const std::string& path)
{
    const std::size_t n = path.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (path.compare(0, 8, "subfile,") == 0) return true;
    if (n == std::string::npos || path[n] != ':') return false;
    // A drive letter ("C:\clips", "C:/clips") is a file name.
    const bool drive = n == 1 && path.size() > 2 && (path[2] == '\\' || path[2] == '/');
    return !drive;
}

}  // namespace

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::Open(const std::string& path)
{
    if (open_) return NotRead;
    if (path.empty() || namesAProtocol(path)) return Failed;
    // A damaged or foreign file is an answer (5), not something to print: the library would
    // otherwise write its complaints ("moov atom not found") to the application's stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Opened as a plain file, and the file protocol is the only one it or anything it refers
    // to (references inside a movie, playlist-like contents) may use.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) return Failed;
    // The headers say what is needed; probing the packets would only try to decode video
    // streams of codecs the platform does not know.
    std::vector<Track> tracks;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* s = context->streams[i];
        const AVCodecParameters* p = s->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        Track t;
        t.sampleRate = p->sample_rate > 0 ? unsigned(p->sample_rate) : 0;
        t.channels = p->ch_layout.nb_channels > 0 ? unsigned(p->ch_layout.nb_channels) : 0;
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(p->format));
        t.bytesPerSample = bytes > 0 ? unsigned(bytes) : 0;
        // The track's length (from its start in the file) in frames at its sample rate.
        int64_t end = s->duration;
        if (end != AV_NOPTS_VALUE && s->start_time != AV_NOPTS_VALUE && s->start_time > 0) end += s->start_time;
        if (end != AV_NOPTS_VALUE && end > 0 && t.sampleRate)
            t.duration = (unsigned long long)av_rescale_q(end, s->time_base, AVRational{1, int(t.sampleRate)});
        tracks.push_back(t);
    }
    avformat_close_input(&context);
    tracks_ = std::move(tracks);
    path_ = path;
    open_ = true;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::Close()
{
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
    const Track* t = Find(track);
    if (!bits) return BadArgument;
    if (!t) return Failed;
    *bits = static_cast<unsigned short>(t->bytesPerSample * 8);
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioFrameSize(unsigned track, unsigned* bytes)
{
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
    if (!Find(track)) return Failed;
    *format = kDataFormat;
    return Success;
}

unsigned QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport::GetAudioDuration(unsigned track, unsigned* samples)
{
    const Track* t = Find(track);
    if (!samples) return BadArgument;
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
