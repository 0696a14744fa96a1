// Frame grabs of a card clip: the samples of the clip's movie decoded through libavcodec from
// the bytes the movie references in the MXF files.

#include "libs/sources/mxf/MxfCardSource.h"

#include "libs/sources/GrabColour.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace qb::sources {

namespace fs = std::filesystem;
using namespace qb::runtime;

namespace {

// The picture coding type of an MPEG-2 picture (1 intra), 0 when the sample holds no picture
// header.
// Stored picture sizes of the cards' codings (AVC-Intra 50 and 100, MPEG-2 HD 422).
constexpr std::pair<std::uint32_t, std::uint32_t> kCardFrameSizes[] = {{960, 720}, {1280, 720}, {1440, 1080}, {1920, 1080}};

// Samples a grab may decode ahead of and after the one it shows.
constexpr std::size_t kMaxGrabLead = 300;

int mpeg2PictureType(const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i + 5 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == 0) return (b[i + 5] >> 3) & 7;
    return 0;
}

struct SampleReader {
    const MxfCardMovie& movie;
    std::vector<std::FILE*> files = std::vector<std::FILE*>(movie.files.size(), nullptr);
    ~SampleReader() {
        for (std::FILE* f : files)
            if (f) std::fclose(f);
    }
    // The sample's bytes, or its first `limit` bytes; padded as the decoders want.
    std::optional<std::vector<std::uint8_t>> read(std::size_t sample, std::uint32_t limit = UINT32_MAX) {
        const MxfCardMovie::VideoSample& s = movie.video[sample];
        if (s.file >= files.size()) return std::nullopt;
        std::FILE*& f = files[s.file];
        if (!f) f = std::fopen(movie.files[s.file].c_str(), "rb");
        const std::uint32_t size = std::min(s.size, limit);
        std::vector<std::uint8_t> bytes(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        if (!f || fseeko(f, s.offset, SEEK_SET) != 0 || std::fread(bytes.data(), 1, size, f) != size)
            return std::nullopt;
        bytes.resize(size);
        return bytes;
    }
};

}  // namespace

std::unique_ptr<videoFrame> MxfCardSource::firstFrameOf(const fs::path& path, std::uint32_t format,
                                                        std::uint32_t frameNumber) {
    if (!path.empty() && !movie_) {
        std::string p = path.string();
        if (p.starts_with("~/"))
            if (const char* home = std::getenv("HOME")) p = home + p.substr(1);
        OpenQuickTimeFile(p, nullptr);
    }
    if (!movie_ || movie_->video.empty() || movie_->frameDuration == 0) return nullptr;
    const MxfCardMovie& m = *movie_;
    auto fail = [&](const char* why) -> std::unique_ptr<videoFrame> {
        std::fprintf(stderr, "Error getting poster %s (frame %u of %s)\n", why, frameNumber, sourceFileName_.c_str());
        return nullptr;
    };

    // The sample shown at the time: the last one whose display time is at or before it.
    const std::int64_t time = std::int64_t(frameNumber) * m.frameDuration;
    auto displayTime = [&](std::size_t i) { return std::int64_t(i) * m.frameDuration + m.video[i].displayOffset; };
    std::optional<std::size_t> target;
    for (std::size_t i = 0; i < m.video.size(); ++i)
        if (displayTime(i) <= time && (!target || displayTime(i) > displayTime(*target))) target = i;
    if (!target || time >= std::int64_t(m.video.size()) * m.frameDuration) return fail("past the end of the clip");

    const FourCC code = m.videoFourCC ? m.videoFourCC : videoFourCC_;
    const bool mpeg2 = code == fourCC("xdvd");
    if (!mpeg2 && code != fourCC("ai5p") && code != fourCC("ai16")) return fail("of a picture coding without a decoder");
    const AVCodec* decoder = avcodec_find_decoder(mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_H264);

    SampleReader reader{m};
    // Long-GOP pictures decode from an intra picture before them; a B picture that follows it
    // may refer to the GOP before, so decoding starts one intra picture earlier still.
    // The search is bounded: a damaged clip fails the grab rather than reading the clip whole.
    std::size_t start = *target;
    if (mpeg2) {
        int intras = 0;
        const std::size_t stop = *target > kMaxGrabLead ? *target - kMaxGrabLead : 0;
        for (std::size_t i = *target + 1; i-- > stop && intras < 2;) {
            // The picture header follows the sequence and GOP headers at the sample's start.
            const auto head = reader.read(i, 4096);
            if (head && mpeg2PictureType(*head) == 1) start = i, ++intras;
            if (i == stop && intras < 2) start = stop;
        }
    }

    AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    std::unique_ptr<videoFrame> out;
    bool found = false;
    if (codec && packet && picture && avcodec_open2(codec, decoder, nullptr) >= 0) {
        const std::int64_t wanted = displayTime(*target);
        std::size_t next = start;
        bool draining = false;
        while (!found) {
            const int got = avcodec_receive_frame(codec, picture);
            if (got == 0) {
                if (picture->pts == wanted) found = true;
                else av_frame_unref(picture);
                continue;
            }
            if (got != AVERROR(EAGAIN) || draining) break;
            // Pictures come out at most a few samples after their own.
            if (next >= m.video.size() || next > *target + kMaxGrabLead) {
                avcodec_send_packet(codec, nullptr);
                draining = true;
                continue;
            }
            std::optional<std::vector<std::uint8_t>> bytes = reader.read(next);
            if (!bytes) break;
            packet->data = bytes->data();
            packet->size = int(bytes->size());
            packet->pts = displayTime(next);
            packet->dts = std::int64_t(next) * m.frameDuration;
            ++next;
            const int sent = avcodec_send_packet(codec, packet);
            packet->data = nullptr, packet->size = 0;
            if (sent < 0 && sent != AVERROR_INVALIDDATA) break;
        }
    }
    if (found) {
        // The picture at the clip's frame size.
        tVFInfo info;
        info.timeScale = 24000;
        info.frameDuration = 1001;
        // The clip's size comes from its files; only one the cards record is taken over the
        // decoded picture's own.
        const bool cardSize = std::any_of(std::begin(kCardFrameSizes), std::end(kCardFrameSizes), [&](const auto& s) {
            return s.first == frameTemplate_.width && s.second == frameTemplate_.height;
        });
        info.width = cardSize ? frameTemplate_.width : std::uint32_t(picture->width);
        info.height = cardSize ? frameTemplate_.height : std::uint32_t(picture->height);
        info.trackWidth = info.width;
        out = std::make_unique<videoFrame>(info);
        const FourCC outFormat = format == k2vuy ? k2vuy : kBGRA;
        std::vector<std::uint8_t> pixels(out->bufferSizeFor(outFormat));
        SwsContext* sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), int(info.width),
                                         int(info.height), outFormat == kBGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_UYVY422,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
        setGrabColour(sws, *picture, true);
        std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(out->rowSize()), 0, 0, 0};
        if (sws && sws_scale(sws, picture->data, picture->linesize, 0, picture->height, dst, dstStride) == int(info.height))
            out->addFieldNoCopy(std::move(pixels), outFormat);
        else
            out.reset();
        sws_freeContext(sws);
    }
    avcodec_free_context(&codec);
    av_packet_free(&packet);
    av_frame_free(&picture);
    if (!out) return fail(found ? "in the picture conversion" : "in decoding");
    return out;
}

std::optional<RgbaImage> MxfCardSource::thumbnailForFrame(std::uint32_t n) {
    const std::unique_ptr<videoFrame> frame = firstFrameOf({}, kBGRA, n);
    return frame ? frame->thumbnail() : std::nullopt;
}

}  // namespace qb::sources
