#include "engine/render/QBMediaPlayerImporterAudibleDefaultQuickTimeSupport.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport.h"
#include "libs/common/AvFormatOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;
using Representation =
    QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation;

namespace {

constexpr unsigned kChannels = 2;
constexpr double kCacheSeconds = 5.0;

}  // namespace

// One open source: the file, the decoder of one audio track and the conversion to the
// requested format, with the extracted audio of up to five seconds kept for later requests.
class QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation {
public:
    ~QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation()
    {
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        if (format_) avformat_close_input(&format_);
    }

    bool Matches(const Subsection& s) const
    {
        return s.sampleRate == outRate_ && s.outputBitDepth == bitDepth_ && s.trackIndex == track_;
    }

    unsigned Open(const Subsection& s)
    {
        outRate_ = s.sampleRate;
        bitDepth_ = s.outputBitDepth;
        track_ = s.trackIndex;
        bytesPerFrame_ = kChannels * (bitDepth_ == Enums::BitDepth24 ? 4u : 2u);
        {
            QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport parser;
            if (unsigned st = parser.Open(s.fileName)) return st;
            if (unsigned st = parser.GetAudioSampleRate(track_, &fileRate_)) return st;
            if (unsigned st = parser.GetAudioDuration(track_, &fileDuration_)) return st;
        }
        if (fileRate_ == 0) return Failed;
        format_ = qb::openAvFormatFile(s.fileName);
        if (!format_) return Failed;
        // Probing decodes a little of every stream; the video of a movie is not wanted here.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVMediaType type = format_->streams[i]->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_UNKNOWN) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) return Failed;
        unsigned audio = 0;
        for (unsigned i = 0; i < format_->nb_streams && stream_ < 0; ++i)
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio++ == track_) stream_ = int(i);
        if (stream_ < 0) return Failed;
        // Only the chosen track's packets are read.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (int(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Failed;
        decoder_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!decoder_ || !packet_ || !frame_) return OutOfMemory;
        if (avcodec_parameters_to_context(decoder_, par) < 0) return Failed;
        decoder_->pkt_timebase = format_->streams[stream_]->time_base;
        if (avcodec_open2(decoder_, codec, nullptr) < 0) return Failed;
        capacity_ = unsigned(double(outRate_) * kCacheSeconds + 0.5);
        // Freshly opened, the file is read from its first packet.
        positioned_ = true;
        return Success;
    }

    // The track's length in output frames.
    unsigned long long Total() const
    {
        return (unsigned long long)(double(outRate_) / double(fileRate_) * double(fileDuration_) + 0.5);
    }

    // Positions the extraction so that its next frame is output frame `frame`.
    unsigned SeekTo(unsigned long long frame)
    {
        if (positioned_ && frame == extractPos_) return Success;
        AVStream* st = format_->streams[stream_];
        // Decoders of overlapping frames (AAC, MP3) need the audio before a frame to decode it
        // exactly: land a little earlier and drop what comes before the frame wanted. Near the
        // start, the very first packet (priming included).
        const unsigned long long preroll = outRate_ / 10;
        int64_t ts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        if (const AVIndexEntry* e = avformat_index_get_entry(st, 0)) ts = std::min(ts, e->timestamp);
        if (frame > preroll)
            ts = std::max(ts, av_rescale_q(int64_t(frame - preroll), AVRational{1, int(outRate_)}, st->time_base));
        if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return Failed;
        avcodec_flush_buffers(decoder_);
        // The converter keeps samples of the old position (and the resampler's history).
        if (swr_ && swr_init(swr_) < 0) return Failed;
        pending_.clear();
        pendingOffset_ = 0;
        demuxDone_ = finished_ = false;
        positioned_ = true;
        frameKnown_ = false;
        target_ = frame;
        extractPos_ = frame;
        return Success;
    }

    // Up to `frames` output frames from the extraction's position into `to`.
    unsigned Extract(unsigned char* to, unsigned frames, unsigned* got)
    {
        *got = 0;
        if (!positioned_)
            if (unsigned s = SeekTo(0)) return s;
        while (*got < frames) {
            const std::size_t available = (pending_.size() - pendingOffset_) / bytesPerFrame_;
            if (available > 0) {
                const unsigned n = unsigned(std::min<std::size_t>(available, frames - *got));
                std::memcpy(to + std::size_t(*got) * bytesPerFrame_, pending_.data() + pendingOffset_,
                            std::size_t(n) * bytesPerFrame_);
                pendingOffset_ += std::size_t(n) * bytesPerFrame_;
                *got += n;
                extractPos_ += n;
                continue;
            }
            pending_.clear();
            pendingOffset_ = 0;
            if (finished_) break;
            if (unsigned s = DecodeMore()) return s;
        }
        return Success;
    }

    // Copies output frames [first, end) into the chunk from its start, through the cache.
    unsigned Fill(unsigned long long first, unsigned long long end, QBMediaPlayerAudioChunk* chunk)
    {
        const unsigned long long capacity = std::min<unsigned long long>(capacity_, Total());
        auto* to = static_cast<unsigned char*>(chunk->Buffer());
        unsigned long long p = first;
        while (p < end) {
            if (cacheEmpty_ || p < cacheStart_ || p >= cacheEnd_) {
                if (unsigned s = cache_.Alloc(capacity, kChannels, outRate_, bitDepth_, Enums::EndianLittle)) return s;
                unsigned long long start;
                // Within two cache lengths ahead the extraction simply goes on.
                if (!cacheEmpty_ && p >= cacheStart_ && p < cacheStart_ + 2 * capacity && positioned_ &&
                    extractPos_ == cacheEnd_) {
                    start = cacheEnd_;
                } else {
                    if (unsigned s = SeekTo(p)) return s;
                    start = p;
                }
                unsigned got = 0;
                const unsigned s = Extract(static_cast<unsigned char*>(cache_.Buffer()), unsigned(capacity), &got);
                cache_.SetActualNumFrames(got);
                cacheStart_ = start;
                cacheEnd_ = start + got;
                cacheEmpty_ = got == 0;
                if (s) {
                    cacheEmpty_ = true;
                    return s;
                }
                // The decodable audio ended before the header's length: the rest stays silent.
                if (got == 0) return Success;
                continue;
            }
            const unsigned long long n = std::min(cacheEnd_ - p, end - p);
            std::memcpy(to + (p - first) * bytesPerFrame_,
                        static_cast<const unsigned char*>(cache_.Buffer()) + (p - cacheStart_) * bytesPerFrame_,
                        std::size_t(n) * bytesPerFrame_);
            p += n;
        }
        return Success;
    }

    unsigned FillUnbuffered(unsigned long long first, unsigned long long end, QBMediaPlayerAudioChunk* chunk)
    {
        // The extraction moves away from the cache's end: a later buffered request must not
        // take the audio that follows here for the audio that follows the cache.
        cacheEmpty_ = true;
        cacheStart_ = cacheEnd_ = 0;
        if (unsigned s = SeekTo(first)) return s;
        unsigned got = 0;
        return Extract(static_cast<unsigned char*>(chunk->Buffer()), unsigned(end - first), &got);
    }

    int useCount = 0;

private:
    unsigned DecodeMore()
    {
        for (;;) {
            int r = avcodec_receive_frame(decoder_, frame_);
            if (r == 0) {
                const unsigned s = Convert(frame_);
                av_frame_unref(frame_);
                return s;
            }
            if (r == AVERROR_EOF) {
                finished_ = true;
                return swr_ ? Convert(nullptr) : Success;
            }
            if (r != AVERROR(EAGAIN)) return Failed;
            if (demuxDone_) {
                // Drained already and still nothing: end.
                finished_ = true;
                return swr_ ? Convert(nullptr) : Success;
            }
            r = av_read_frame(format_, packet_);
            if (r < 0) {
                demuxDone_ = true;
                avcodec_send_packet(decoder_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                r = avcodec_send_packet(decoder_, packet_);
                // A damaged packet is skipped; its span is simply missing.
                if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet_);
                    return Failed;
                }
            }
            av_packet_unref(packet_);
        }
    }

    // Appends a decoded frame (or, with null, what the converter still holds) to the pending
    // audio, after dropping what lies before the position sought.
    unsigned Convert(AVFrame* frame)
    {
        if (frame && !swr_) {
            const AVSampleFormat out = bitDepth_ == Enums::BitDepth24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout in;
            if (frame->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&in, &frame->ch_layout);
            else
                av_channel_layout_default(&in, decoder_->ch_layout.nb_channels > 0 ? decoder_->ch_layout.nb_channels : 1);
            const int made = swr_alloc_set_opts2(&swr_, &stereo, out, int(outRate_), &in, AVSampleFormat(frame->format),
                                                 frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&in);
            if (made < 0 || swr_init(swr_) < 0) return Failed;
        }
        if (frame && !frameKnown_) {
            frameKnown_ = true;
            // Where the first frame after positioning lies, in output frames; before it (a
            // backward seek) audio is dropped, after it (a track starting late) silence added.
            const int64_t ts = frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t at =
                    std::max<int64_t>(0, av_rescale_q(ts, format_->streams[stream_]->time_base, AVRational{1, int(outRate_)}));
                if ((unsigned long long)at < target_)
                    drop_ = target_ - (unsigned long long)at;
                else
                    pending_.assign(std::size_t((unsigned long long)at - target_) * bytesPerFrame_, 0);
            } else {
                drop_ = 0;
            }
        }
        const int room = swr_get_out_samples(swr_, frame ? frame->nb_samples : 0);
        if (room < 0) return Failed;
        if (room == 0) return Success;
        const std::size_t before = pending_.size();
        try {
            pending_.resize(before + std::size_t(room) * bytesPerFrame_);
        } catch (const std::bad_alloc&) {
            return OutOfMemory;
        }
        uint8_t* out = pending_.data() + before;
        const int n = swr_convert(swr_, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                  frame ? frame->nb_samples : 0);
        if (n < 0) return Failed;
        pending_.resize(before + std::size_t(n) * bytesPerFrame_);
        if (bitDepth_ == Enums::BitDepth24) {
            // The chunk keeps 24-bit samples as their value in four-byte containers.
            for (std::size_t i = before; i + 4 <= pending_.size(); i += 4) {
                int32_t v;
                std::memcpy(&v, &pending_[i], 4);
                v >>= 8;
                std::memcpy(&pending_[i], &v, 4);
            }
        }
        if (drop_ > 0) {
            const std::size_t have = (pending_.size() - pendingOffset_) / bytesPerFrame_;
            const std::size_t d = std::size_t(std::min<unsigned long long>(drop_, have));
            pendingOffset_ += d * bytesPerFrame_;
            drop_ -= d;
        }
        return Success;
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    unsigned outRate_ = 0, track_ = 0, bytesPerFrame_ = 4;
    Enums::BitDepth bitDepth_ = Enums::BitDepth16;
    unsigned fileRate_ = 0, fileDuration_ = 0, capacity_ = 0;
    // Extraction state: converted frames not yet delivered and the position of the next one.
    std::vector<uint8_t> pending_;
    std::size_t pendingOffset_ = 0;
    unsigned long long extractPos_ = 0, target_ = 0, drop_ = 0;
    bool positioned_ = false, frameKnown_ = false, demuxDone_ = false, finished_ = false;
    // The cache: output frames [cacheStart_, cacheEnd_) in cache_.
    QBMediaPlayerAudioChunk cache_;
    unsigned long long cacheStart_ = 0, cacheEnd_ = 0;
    bool cacheEmpty_ = true;
};

QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::QBMediaPlayerImporterAudibleDefaultQuickTimeSupport(
    QBMediaPlayerRendererAudible* renderer)
    : QBMediaPlayerImporterAudibleDefault(renderer)
{
}

QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::~QBMediaPlayerImporterAudibleDefaultQuickTimeSupport()
{
    CloseAllFiles();
}

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::CloseAllFiles()
{
    std::lock_guard<std::mutex> hold(lock_);
    cache_.clear();
    return Success;
}

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::NumOpenSources()
{
    std::lock_guard<std::mutex> hold(lock_);
    return unsigned(cache_.size());
}

namespace {

unsigned checkRequest(const QBMediaPlayerImporterAudible::Subsection* s, QBMediaPlayerAudioChunk* chunk)
{
    if (!s || !chunk) return BadArgument;
    if (s->outputChannelCount != kChannels || s->outputByteOrder != Enums::EndianLittle) return BadArgument;
    if (s->outputBitDepth != Enums::BitDepth16 && s->outputBitDepth != Enums::BitDepth24) return BadArgument;
    if (s->sampleRate == 0 || s->sampleRate > 0x7FFFFFFFu) return BadArgument;
    return Success;
}

}  // namespace

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::Find(const Subsection* s, Representation** out)
{
    // The source's identifier, and its file: entries without one must not share a source.
    const std::string key = s->entryGUID.Get() + '\n' + s->fileName;
    auto it = cache_.find(key);
    if (it != cache_.end() && !it->second->Matches(*s)) {
        cache_.erase(it);
        it = cache_.end();
    }
    if (it == cache_.end()) {
        std::unique_ptr<Representation> made(new (std::nothrow) Representation);
        if (!made) return OutOfMemory;
        if (unsigned st = made->Open(*s)) return st;
        try {
            it = cache_.emplace(key, std::move(made)).first;
        } catch (const std::bad_alloc&) {
            return OutOfMemory;
        }
    }
    it->second->useCount = 0;
    *out = it->second.get();
    return Success;
}

void QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::Evict()
{
    const int limit = int(2 * numAudibleTracks_ + 1);
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (++it->second->useCount >= limit)
            it = cache_.erase(it);
        else
            ++it;
    }
}

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::GetAudioChunkSync(const Subsection* s,
                                                                               QBMediaPlayerAudioChunk* chunk)
{
    return ReadChunk(s, chunk, false);
}

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::GetAudioChunkSyncUnbuffered(const Subsection* s,
                                                                                         QBMediaPlayerAudioChunk* chunk)
{
    return ReadChunk(s, chunk, true);
}

unsigned QBMediaPlayerImporterAudibleDefaultQuickTimeSupport::ReadChunk(const Subsection* s,
                                                                       QBMediaPlayerAudioChunk* chunk, bool unbuffered)
{
    if (unsigned st = checkRequest(s, chunk)) return st;
    std::lock_guard<std::mutex> hold(lock_);
    Representation* rep = nullptr;
    if (unsigned st = Find(s, &rep)) return st;
    unsigned status = chunk->Alloc(s->frameCount, kChannels, s->sampleRate, s->outputBitDepth, Enums::EndianLittle);
    if (status == Success) status = chunk->FillWithSilence();
    if (status == Success) {
        const unsigned long long total = rep->Total();
        const unsigned long long first = s->sourceStartFrame;
        const unsigned long long last = std::min<unsigned long long>(first + s->frameCount, total);
        // Frames past the track's end stay silent; only a range wholly beyond it is refused.
        if (first >= total && s->frameCount > 0)
            status = BadArgument;
        else
            status = unbuffered ? rep->FillUnbuffered(first, last, chunk) : rep->Fill(first, last, chunk);
    }
    Evict();
    return status;
}
