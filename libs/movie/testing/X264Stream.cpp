/*
 * Encodes a synthetic picture sequence with libx264 and keeps the result in memory. encodeX264
 * configures and opens the encoder, stores the parameter sets as bare NAL units, feeds the
 * pictures and then drains those still held back, with take() copying each coded picture into the
 * stream. avcC() works later from the stored parameter sets alone, which is why nalPayload strips
 * their prefixes first.
 */
#include "libs/movie/testing/X264Stream.h"

#include <cstring>

extern "C" {
#include <x264.h>
}

namespace qbtest {

std::vector<uint8_t> X264Stream::avcC() const
{
    std::vector<uint8_t> out;
    if (sps.size() < 4)
        return out;
    // Version 1, then profile, compatibility flags and level, copied from the three bytes after
    // the SPS's NAL header; this is why at least four bytes are needed. 0xFF is six reserved bits
    // and a length size of 3 + 1 = 4 bytes, 0xE1 three reserved bits and a count of one SPS.
    out = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    // Lengths are 16-bit big-endian: an SPS of 25 bytes gives 00 19.
    out.push_back(uint8_t(sps.size() >> 8));
    out.push_back(uint8_t(sps.size()));
    out.insert(out.end(), sps.begin(), sps.end());
    out.push_back(1);
    out.push_back(uint8_t(pps.size() >> 8));
    out.push_back(uint8_t(pps.size()));
    out.insert(out.end(), pps.begin(), pps.end());
    return out;
}

namespace {

std::vector<uint8_t> nalPayload(const x264_nal_t& nal)
{
    // p_payload starts with a 4-byte start code or length: strip it.
    int prefix = 4;
    if (nal.i_payload > 3 && nal.p_payload[0] == 0 && nal.p_payload[1] == 0 && nal.p_payload[2] == 1)
        prefix = 3;
    return std::vector<uint8_t>(nal.p_payload + prefix, nal.p_payload + nal.i_payload);
}

// Joins the NAL units of one coded picture. The payloads lie in the encoder's own memory, so they
// are copied before it is called again.
void take(X264Stream& stream, x264_nal_t* nals, int count, const x264_picture_t& out)
{
    X264Frame frame;
    for (int i = 0; i < count; ++i)
        frame.data.insert(frame.data.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    frame.pts = out.i_pts;
    frame.dts = out.i_dts;
    frame.keyframe = out.b_keyframe;
    stream.frames.push_back(std::move(frame));
}

}  // namespace

X264Stream encodeX264(const X264Options& o)
{
    X264Stream stream;
    x264_param_t param;
    // The preset comes first because it fills in every parameter, B-frames included; settings made
    // before it would be lost.
    if (x264_param_default_preset(&param, "ultrafast", nullptr) < 0)
        return stream;
    param.i_width = o.width;
    param.i_height = o.height;
    param.i_fps_num = o.fpsNum;
    param.i_fps_den = o.fpsDen;
    // The time base is the inverse of the frame rate, so one tick is one frame and i_pts can
    // simply be the frame number.
    param.i_timebase_num = o.fpsDen;
    param.i_timebase_den = o.fpsNum;
    param.i_threads = 1;
    param.i_bframe = o.bframes;
    param.i_bframe_pyramid = 0;
    param.i_keyint_max = 5;
    param.b_interlaced = o.interlaced;
    param.b_annexb = o.annexB;
    // The parameter sets are not repeated in the samples; they come from x264_encoder_headers
    // below.
    param.b_repeat_headers = 0;
    param.i_log_level = X264_LOG_NONE;
    param.i_csp = X264_CSP_I420;
    if (x264_param_apply_profile(&param, o.profile) < 0)
        return stream;

    x264_t* encoder = x264_encoder_open(&param);
    if (!encoder)
        return stream;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder, &nals, &count) >= 0) {
        for (int i = 0; i < count; ++i) {
            if (nals[i].i_type == NAL_SPS)
                stream.sps = nalPayload(nals[i]);
            else if (nals[i].i_type == NAL_PPS)
                stream.pps = nalPayload(nals[i]);
        }
    }

    x264_picture_t picture, out;
    x264_picture_alloc(&picture, X264_CSP_I420, o.width, o.height);
    for (int f = 0; f < o.frames; ++f) {
        // The luma ramp moves by 3 levels a frame and wraps at 256, so successive pictures differ.
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
                picture.img.plane[0][y * picture.img.i_stride[0] + x] = uint8_t(x + y + f * 3);
        // Chroma has half the luma size both ways, rounded up for odd sizes.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < (o.height + 1) / 2; ++y)
                std::memset(picture.img.plane[p] + y * picture.img.i_stride[p], 128 + f, (o.width + 1) / 2);
        picture.i_pts = f;
        // A result of 0 means the encoder has kept the picture for now, as it does when B-frames
        // need a later one, so there is nothing to store yet.
        if (x264_encoder_encode(encoder, &nals, &count, &picture, &out) > 0)
            take(stream, nals, count, out);
    }
    // A null picture asks for the held frames; without this loop the end of the sequence would be
    // missing.
    while (x264_encoder_delayed_frames(encoder) > 0) {
        if (x264_encoder_encode(encoder, &nals, &count, nullptr, &out) > 0)
            take(stream, nals, count, out);
    }
    x264_picture_clean(&picture);
    x264_encoder_close(encoder);
    return stream;
}

}  // namespace qbtest
