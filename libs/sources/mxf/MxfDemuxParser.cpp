#include "libs/sources/mxf/MxfDemuxParser.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "libs/common/AvFormatOpen.h"
#include "libs/common/FileUtil.h"
#include "libs/runtime/FourCC.h"
#include "libs/sources/mxf/MxfKlvIndex.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb::sources {

using qb::runtime::fourCC;
namespace keys = qb::transcode;

namespace {

// The longest the library may read for one step (the open, one packet) before it is stopped.
constexpr std::chrono::seconds kReadBudget{10};

void logFailure(const std::filesystem::path& path, const char* what) {
    std::fprintf(stderr, "MxfDemuxParser.initWithPath:%s %s\n", path.c_str(), what);
}

// The edit-rate table: code from the picture stream's edit rate.
struct EditRate {
    int code;
    std::int32_t scale, duration, divisor, timeBase;
};
constexpr EditRate kEditRates[] = {
    {2, 24, 1, 1125, 24},   {3, 25, 1, 1080, 25},         {4, 30000, 1001, 900, 30}, {5, 30, 1, 900, 30},
    {6, 50, 1, 540, 50},    {7, 60000, 1001, 450, 60},    {8, 60, 1, 450, 60},
};
constexpr EditRate kDefaultEditRate{0, 24000, 1001, 1125, 24};

const EditRate& editRateFor(int code) {
    for (const EditRate& r : kEditRates)
        if (r.code == code) return r;
    return kDefaultEditRate;
}

int editRateCode(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return 0;
    for (const EditRate& r : kEditRates)
        if (std::int64_t(rate.num) * r.duration == std::int64_t(rate.den) * r.scale) return r.code;
    return 0;
}

// "hh:mm:ss:ff" (or with ";" before the frames) to the four numbers.
std::string timecodeText(const char* text) {
    int h = 0, m = 0, s = 0, f = 0;
    char sep1 = 0, sep2 = 0, sep3 = 0;
    if (!text || std::sscanf(text, "%d%c%d%c%d%c%d", &h, &sep1, &m, &sep2, &s, &sep3, &f) != 7) return {};
    char out[48];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d:%02d", h, m, s, f);
    return out;
}

}  // namespace

MxfEssenceCode MxfDemuxParser::essenceCodeFor(int avCodecId, int width, int height) {
    switch (AVCodecID(avCodecId)) {
    case AV_CODEC_ID_MPEG2VIDEO:
        // Coded 1088 lines high: the stored size is in whole macroblocks.
        return {kMxfMediaMpegVideo, width == 1920 && (height == 1080 || height == 1088) ? kMxfCodingMpeg2_422 : 0};
    case AV_CODEC_ID_H264: {
        // AVC-Intra 50 is coded horizontally subsampled; the coded size tells the class. 1080
        // lines may be stored as the 1088 coded in whole macroblocks.
        const bool lines1080 = height == 1080 || height == 1088;
        if (width == 960 && height == 720) return {kMxfMediaVideo, kMxfCodingAvcIntra50_720};
        if (width == 1440 && lines1080) return {kMxfMediaVideo, kMxfCodingAvcIntra50_1080};
        if (width == 1280 && height == 720) return {kMxfMediaVideo, kMxfCodingAvcIntra100_720};
        if (width == 1920 && lines1080) return {kMxfMediaVideo, kMxfCodingAvcIntra100_1080};
        return {kMxfMediaVideo, 0};
    }
    case AV_CODEC_ID_PCM_S16LE:
        return {kMxfMediaPcm16, 0};
    case AV_CODEC_ID_PCM_S24LE:
        return {kMxfMediaPcm24, 0};
    default:
        break;
    }
    return {};
}

std::unique_ptr<MxfDemuxParser> MxfDemuxParser::open(const std::filesystem::path& path,
                                                     std::function<bool()> cancelled) {
    std::unique_ptr<MxfDemuxParser> parser(new MxfDemuxParser);
    parser->budget_ = std::make_unique<qb::AvReadBudget>(std::move(cancelled), kReadBudget);
    if (!parser->prepare(path)) return nullptr;
    return parser;
}

MxfDemuxParser::~MxfDemuxParser() {
    if (file_) std::fclose(file_);
    av_packet_free(&packet_);
    if (context_) avformat_close_input(&context_);
}

bool MxfDemuxParser::prepare(const std::filesystem::path& path) {
    path_ = path;
    context_ = qb::openAvFormatFile(path.string(), qb::kMxfDemuxer, budget_.get());
    if (!context_) {
        logFailure(path, "unable to open input file");
        return false;
    }
    if (std::string_view(context_->iformat->name) != qb::kMxfDemuxer) {
        logFailure(path, "unable to get file info");
        return false;
    }
    packet_ = av_packet_alloc();
    std::error_code regular;
    const int fd = qb::openRegularFile(path, regular);
    file_ = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file_) ::close(fd);
    if (!packet_ || !file_) {
        logFailure(path, "unable to open input file");
        return false;
    }
    const int count = int(std::min<unsigned>(context_->nb_streams, kMxfMaxStreams));
    soundTrackOfStream_.assign(context_->nb_streams, 0);
    int soundStreams = 0;
    for (int i = 0; i < count; ++i) {
        const AVStream* st = context_->streams[i];
        const AVCodecParameters* p = st->codecpar;
        MxfStreamFormat format;
        format.code = essenceCodeFor(p->codec_id, p->width, p->height);
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && format.code.mediaType == 0) format.code.mediaType = kMxfMediaSound;
        const bool picture = format.code.mediaType == kMxfMediaMpegVideo || format.code.mediaType == kMxfMediaVideo;
        if (picture) {
            if (p->field_order == AV_FIELD_PROGRESSIVE) format.frameLayout = 0;
            else if (p->field_order != AV_FIELD_UNKNOWN) format.frameLayout = 1;
            // libavformat gives a picture stream the edit rate as its time base.
            format.editRateCode = editRateCode(av_inv_q(st->time_base));
            format.indexEntries = st->duration > 0 ? st->duration : 0;
        }
        streams_.push_back(format);

        // Geometry and code of the picture essence.
        const std::int32_t t = format.code.mediaType, c = format.code.coding;
        if ((t == kMxfMediaMpegVideo && (c == 512 || c == 513)) || (t == kMxfMediaVideo && c == 513)) {
            width_ = 1920, trackWidth_ = 1920, height_ = 1080, codecType_ = fourCC("xdvd");
        } else if (t == kMxfMediaVideo && c == kMxfCodingAvcIntra50_720) {
            width_ = 960, trackWidth_ = 1280, height_ = 720, codecType_ = fourCC("ai5p");
        } else if (t == kMxfMediaVideo && c == kMxfCodingAvcIntra50_1080) {
            width_ = 1440, trackWidth_ = 1920, height_ = 1080, codecType_ = fourCC("ai5p");
        } else if (t == kMxfMediaVideo && c == kMxfCodingAvcIntra100_720) {
            width_ = 1280, trackWidth_ = 1280, height_ = 720, codecType_ = fourCC("ai16");
        } else if (t == kMxfMediaVideo && c == kMxfCodingAvcIntra100_1080) {
            width_ = 1920, trackWidth_ = 1920, height_ = 1080, codecType_ = fourCC("ai16");
        }
        if (format.frameLayout == 1) fields_ = 2, detail_ = 9;
        else if (format.frameLayout == 0) fields_ = 1, detail_ = 1;
        if (picture) {
            // The sound streams carry no edit rate of their own here; the picture's holds.
            const EditRate& r = editRateFor(format.editRateCode);
            scale_ = r.scale, duration_ = r.duration, divisor_ = r.divisor, timeBase_ = r.timeBase;
        }

        // Attach: the first picture stream only (one video route), at most 8 sound streams.
        if (picture) {
            if (videoStream_ < 0) videoStream_ = i;
        } else if (t == kMxfMediaSound || t == kMxfMediaPcm16 || t == kMxfMediaPcm24) {
            if (soundStreams < kMxfMaxSoundStreams) {
                soundTrackOfStream_[i] = ++soundStreams;
                // Only 16-bit linear sound is counted; it is the one the cards record.
                if (t == kMxfMediaPcm16) {
                    bitDepth_ = 16, sampleRate_ = 48000.0, ++trackCount_, audioFormat_ = fourCC("lpcm");
                }
            }
        }
    }

    if (trackWidth_ > 0 && scale_ > 0) {
        const std::int64_t frames = videoStream_ >= 0 ? streams_[videoStream_].indexEntries : 0;
        videoParameters_ = qb::Dictionary{
            {keys::kRDCFrameWidth, width_},
            {keys::kTrackWidth, trackWidth_},
            {keys::kRDCFrameHeight, height_},
            {keys::kSourceCodecFourCC, codecType_},
            {keys::kQTFields, fields_},
            {keys::kQTDetail, detail_},
            {keys::kClipTimescale, scale_},
            {keys::kClipFrameDuration, duration_},
            {keys::kMXFEditRateDivisor, divisor_},
            {"TIMB", timeBase_},
            {keys::kClipFrameCount, frames},
            {keys::kClipSourceFrameRate, float(scale_) / float(duration_)},
        };
    }
    if (trackCount_ > 0 && bitDepth_ > 0) {
        audioParameters_ = qb::Dictionary{
            {keys::kAudioBitDepth, bitDepth_},
            {keys::kAudioFormat, audioFormat_},
            {keys::kAudioSampleRate, sampleRate_},
            {keys::kAudioTrackCount, trackCount_},
        };
    }

    // The material package's time code; a stream's own wins as the later report.
    if (const AVDictionaryEntry* e = av_dict_get(context_->metadata, "timecode", nullptr, 0))
        startTimecode_ = timecodeText(e->value);
    if (videoStream_ >= 0)
        if (const AVDictionaryEntry* e = av_dict_get(context_->streams[videoStream_]->metadata, "timecode", nullptr, 0))
            if (std::string t = timecodeText(e->value); !t.empty()) startTimecode_ = t;
    return true;
}

bool MxfDemuxParser::readPacket() {
    if (ended_) return false;
    av_packet_unref(packet_);
    // A demuxer that keeps asking to be called again is given a few tries, not a loop
    // without end.
    for (int tries = 0; tries < 64; ++tries) {
        budget_->restart();
        const int r = av_read_frame(context_, packet_);
        if (r >= 0) return true;
        if (r != AVERROR(EAGAIN)) break;
    }
    if (budget_->tripped()) std::fprintf(stderr, "MxfDemuxParser: %s: reading stopped (cancelled or no essence found in time)\n", path_.c_str());
    ended_ = true;
    return false;
}

std::int64_t MxfDemuxParser::exactOffset() {
    // libavformat gives a frame-wrapped packet the position of its KLV key, other packets the
    // position of their bytes. Our own read of the KLV header tells which, and the packet's
    // first bytes must be in the file where we say they are.
    const std::int64_t pos = packet_->pos;
    if (pos < 0 || packet_->size <= 0) return -1;
    unsigned char head[25];
    if (fseeko(file_, pos, SEEK_SET) != 0) return -1;
    const std::size_t got = std::fread(head, 1, sizeof head, file_);
    std::int64_t offset = pos;
    if (got >= 17 && head[0] == 0x06 && head[1] == 0x0E && head[2] == 0x2B && head[3] == 0x34) {
        std::uint64_t length = head[16];
        std::size_t header = 17;
        if (length & 0x80) {
            const std::size_t n = length & 0x7F;
            if (n == 0 || n > 8 || 17 + n > got) return -1;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length << 8 | head[17 + i];
            header += n;
        }
        if (length >= std::uint64_t(packet_->size)) offset = pos + std::int64_t(header);
    }
    const std::size_t check = std::min<std::size_t>(16, std::size_t(packet_->size));
    unsigned char bytes[16];
    if (fseeko(file_, offset, SEEK_SET) != 0 || std::fread(bytes, 1, check, file_) != check ||
        std::memcmp(bytes, packet_->data, check) != 0) {
        std::fprintf(stderr, "MxfDemuxParser: no exact position for a unit of stream %d at %lld\n",
                     packet_->stream_index, (long long)pos);
        return -1;
    }
    return offset;
}

std::int32_t MxfDemuxParser::nextIndexedUnit() {
    const std::size_t n = std::size_t(currentSampleNumber_);
    if (n >= indexedUnits_->size()) return 0;
    MxfUnit unit;
    unit.fileOffset = (*indexedUnits_)[n].first;
    unit.size = std::int32_t(std::min<std::uint32_t>((*indexedUnits_)[n].second, INT32_MAX));
    unit.displayTime = currentSampleNumber_ * std::int64_t(duration_) * divisor_;
    currentVideo_ = unit;
    ++currentSampleNumber_;
    return unit.size;
}

bool MxfDemuxParser::switchToOwnIndex(std::int64_t packetOffset, std::int64_t packetSize) {
    if (!ownIndex_) {
        auto index = readMxfKlvIndex(path_);
        ownIndex_ = index ? std::move(*index) : MxfKlvIndex{};
    }
    const MxfKlvIndex& index = *ownIndex_;
    if (std::int64_t(index.units.size()) <= currentSampleNumber_) return false;
    // A placed packet switches only when it is the whole indexed element holding several units.
    if (packetOffset >= 0 &&
        (index.units.size() < 2 || index.essenceOffset != packetOffset || index.essenceLength != packetSize))
        return false;
    if (!index.error.empty()) std::fprintf(stderr, "MxfDemuxParser: %s: %s\n", path_.c_str(), index.error.c_str());
    indexedUnits_.emplace();
    for (const MxfIndexedUnit& u : index.units) indexedUnits_->emplace_back(u.fileOffset, u.size);
    return true;
}

std::int32_t MxfDemuxParser::nextEditUnit() {
    if (videoStream_ < 0) return 0;
    if (indexedUnits_) return nextIndexedUnit();
    // The index names the essence's end: what follows (zeros, when a power loss cut the
    // recording) is not searched for more pictures.
    const std::int64_t indexed = streams_[videoStream_].indexEntries;
    if (indexed > 0 && currentSampleNumber_ >= indexed) return 0;
    while (readPacket()) {
        if (packet_->stream_index != videoStream_) continue;
        MxfUnit unit;
        unit.fileOffset = exactOffset();
        // Clip-wrapped essence without an index libavformat can use comes out as one packet
        // holding every unit, or as units without a position: the file's own index then
        // places them, from the unit reached on.
        const bool maybeWhole = currentSampleNumber_ == 0 && streams_[videoStream_].indexEntries > 1;
        if ((unit.fileOffset < 0 || maybeWhole) && switchToOwnIndex(unit.fileOffset, packet_->size))
            return nextIndexedUnit();
        if (unit.fileOffset < 0) continue;
        unit.size = packet_->size;
        unit.displayTime = currentSampleNumber_ * std::int64_t(duration_) * divisor_;
        currentVideo_ = unit;
        ++currentSampleNumber_;
        return unit.size;
    }
    return 0;
}

std::int32_t MxfDemuxParser::pushPipe() {
    if (currentVideo_ || currentAudio_) return 0;
    while (readPacket()) {
        const int s = packet_->stream_index;
        if (s != videoStream_ && (s < 0 || std::size_t(s) >= soundTrackOfStream_.size() || !soundTrackOfStream_[s]))
            continue;
        MxfUnit unit;
        unit.fileOffset = exactOffset();
        if (unit.fileOffset < 0) continue;
        unit.size = packet_->size;
        if (s == videoStream_) {
            const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : currentSampleNumber_;
            // The stream's time base is the edit rate: pts counts frames.
            unit.displayTime = pts * std::int64_t(duration_) * divisor_;
            ++currentSampleNumber_;
            currentVideo_ = unit;
            return unit.size;
        }
        if (s >= 0 && std::size_t(s) < soundTrackOfStream_.size() && soundTrackOfStream_[s] > 0) {
            unit.audioTrack = soundTrackOfStream_[s];
            currentAudio_ = unit;
            return unit.size;
        }
    }
    return 0;
}

std::optional<MxfUnit> MxfDemuxParser::takeVideo() { return std::exchange(currentVideo_, std::nullopt); }
std::optional<MxfUnit> MxfDemuxParser::takeAudio() { return std::exchange(currentAudio_, std::nullopt); }

qb::Value MxfDemuxParser::currentVideoCopy() {
    const std::optional<MxfUnit> u = takeVideo();
    return u ? mxfVideoDictionary(*u) : qb::Value();
}

qb::Value MxfDemuxParser::currentAudioCopy() {
    const std::optional<MxfUnit> u = takeAudio();
    return u ? mxfAudioDictionary(*u) : qb::Value();
}

qb::Value mxfVideoDictionary(const MxfUnit& u) {
    return qb::Dictionary{{"fileoffset", u.fileOffset}, {"sampleSize", u.size}, {"displayTime", u.displayTime}};
}

qb::Value mxfAudioDictionary(const MxfUnit& u) {
    return qb::Dictionary{{"fileoffset", u.fileOffset}, {"blockSize", u.size}, {"audiotrack", u.audioTrack}};
}

}  // namespace qb::sources
