#pragma once
// The peer our H.264 figures stand beside: libx264 through libavcodec, set as our export
// session is (29.97 fps, key interval 30, the same average rate, "medium", High profile).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qbbench {

// Encodes `frames` tightly packed I420 pictures (frame n from `i420Frame(n)`), the delayed ones
// included; true when every frame came out. `bytes`, when given, receives the stream's size.
inline bool x264PeerEncode(int width, int height, std::uint64_t bytesPerSecond, unsigned frames,
                           const std::function<const std::uint8_t*(unsigned)>& i420Frame,
                           std::size_t* bytes = nullptr)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    ctx->width = width, ctx->height = height, ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1001, 30000};
    ctx->framerate = {30000, 1001};
    ctx->bit_rate = std::int64_t(bytesPerSecond) * 8;
    ctx->gop_size = 30;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx->priv_data, "preset", "medium", 0);
    av_opt_set(ctx->priv_data, "profile", "high", 0);
    bool ok = avcodec_open2(ctx, codec, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    unsigned got = 0;
    if (bytes) *bytes = 0;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            ++got;
            if (bytes) *bytes += std::size_t(packet->size);
            av_packet_unref(packet);
        }
    };
    const std::size_t luma = std::size_t(width) * height;
    for (unsigned n = 0; ok && n < frames; ++n) {
        frame->format = AV_PIX_FMT_YUV420P, frame->width = width, frame->height = height;
        auto* base = const_cast<std::uint8_t*>(i420Frame(n));
        frame->data[0] = base;
        frame->data[1] = base + luma;
        frame->data[2] = base + luma + luma / 4;
        frame->linesize[0] = width, frame->linesize[1] = frame->linesize[2] = width / 2;
        frame->pts = n;
        ok = avcodec_send_frame(ctx, frame) >= 0;
        drain();
    }
    ok = ok && avcodec_send_frame(ctx, nullptr) >= 0;
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok && got == frames;
}

}  // namespace qbbench
