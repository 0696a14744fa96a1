#pragma once
// The colours of a frame grab: the decoded picture's Y'CbCr matrix and range, set on the
// converter that makes the grab. Every source's grabs go through here, so that one picture
// gets one colour in every thumbnail.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qb::sources {

// The matrix the stream is tagged with; untagged, BT.709 for an HD picture and BT.601 for an
// SD one (as far as 576 rows), as cameras and players take them.
inline int grabMatrix(const AVFrame& picture)
{
    const int tagged = picture.colorspace;
    if (tagged == AVCOL_SPC_BT709 || tagged == AVCOL_SPC_BT470BG || tagged == AVCOL_SPC_SMPTE170M ||
        tagged == AVCOL_SPC_SMPTE240M || tagged == AVCOL_SPC_FCC || tagged == AVCOL_SPC_BT2020_NCL ||
        tagged == AVCOL_SPC_BT2020_CL)
        return tagged;
    return picture.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

// Sets the picture's matrix and range on `sws` for a Y'CbCr picture; the output range as given
// (full for RGB, video for Y'CbCr grabs). RGB pictures need nothing.
inline void setGrabColour(SwsContext* sws, const AVFrame& picture, bool fullRangeOut)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    if (!sws || !d || (d->flags & AV_PIX_FMT_FLAG_RGB)) return;
    const bool fullIn = picture.color_range == AVCOL_RANGE_JPEG || picture.format == AV_PIX_FMT_YUVJ420P ||
                        picture.format == AV_PIX_FMT_YUVJ422P || picture.format == AV_PIX_FMT_YUVJ444P;
    const int* coefficients = sws_getCoefficients(grabMatrix(picture));
    sws_setColorspaceDetails(sws, coefficients, fullIn ? 1 : 0, coefficients, fullRangeOut ? 1 : 0, 0, 1 << 16,
                             1 << 16);
}

}  // namespace qb::sources
