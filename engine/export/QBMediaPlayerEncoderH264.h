#pragma once
// The visual encoder of H.264 exports over the shared libx264 session: frames go in in display
// order; encoded frames come out in decode order, each completing the sample buffer of the frame
// it shows, with the track's sample description, its sync flag and its display offset.
#include "engine/export/QBMediaPlayerEncoder.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qb::movie {
class H264Session;
struct H264EncodedFrame;
}  // namespace qb::movie

class QBMediaPlayerEncoderH264 : public QBMediaPlayerEncoder {
public:
    // bitRate: the average data rate in bytes a second.
    QBMediaPlayerEncoderH264(unsigned playRate, unsigned playScale, unsigned bitRate,
                             QBMediaPlayerEncoderOwner* owner);
    ~QBMediaPlayerEncoderH264() override;

    // 1 for a zero rate or an unsupported render requirement, 2 for a zero size, 5 when the
    // session cannot be made.
    unsigned Open(unsigned width, unsigned height, std::uint32_t renderRequirements) override;
    unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) override;
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) override;
    unsigned Encode(QBMediaPlayerImageSet* set, QBMediaPlayerSampleBuffer* buffer) override;
    unsigned Close() override;
    // Drains the frames the session still holds.
    unsigned FlushFramesAtPlayListFrameIndex(unsigned index) override;
    std::uint32_t GetCodecDataFormat() override { return QBFourCC("avc1"); }
    std::uint32_t GetCodecVendorFourCC() override { return QBFourCC("appl"); }
    std::uint32_t GetCodecVersion() override { return 1; }
    std::string GetCodecName() override { return "H.264"; }
    bool IsValid() override { return valid_; }
    // A frame-packing message before every frame (side-by-side stereo); never off again.
    void EnableFramePackingSEI() { framePackingSEI_ = true; }

private:
    struct Pending {
        QBMediaPlayerImageSet* set;
        QBMediaPlayerSampleBuffer* buffer;
    };
    unsigned Deliver(std::vector<qb::movie::H264EncodedFrame>& frames);

    unsigned playRate_, playScale_, bitRate_;
    bool framePackingSEI_ = false;
    std::mutex mutex_;  // guards the session and the pending frames
    std::unique_ptr<qb::movie::H264Session> session_;
    std::vector<std::uint8_t> sampleDescription_;
    unsigned width_ = 0, height_ = 0;
    unsigned imageType_ = 8;
    bool submitted_ = false;
    std::map<std::int64_t, Pending> pending_;  // by display time
    bool valid_ = true;
};
