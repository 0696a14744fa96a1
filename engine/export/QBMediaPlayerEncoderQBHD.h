#pragma once
// The visual encoder of intermediate-codec exports: one or two workers, each with an encoder
// of its own from the codec library, encode frames at once and attach the export's metadata
// tuples ('GUID', 'PRCS', 'UFRM', and 'VCHN', 'VCGP' for stereo pairs) to every sample.
#include "engine/export/QBMediaPlayerEncoder.h"
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"
#include "codec/QBHDCodec.h"

#include <array>
#include <mutex>

class QBMediaPlayerEncoderQBHD : public QBMediaPlayerEncoder {
public:
    // Only 'BGRa' and 'BGRA' input is accepted; any other makes the encoder invalid.
    QBMediaPlayerEncoderQBHD(QBHD_PixelFormat pixelFormat, QBHD_EncodedFormat encodedFormat, unsigned flags,
                             QBHD_EncodingQuality quality, QBMediaPlayerEncoderOwner* owner);
    ~QBMediaPlayerEncoderQBHD() override;

    // 4 while open. A fresh export GUID each time.
    unsigned Open(unsigned width, unsigned height, std::uint32_t renderRequirements) override;
    unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) override;
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) override;
    // Waits while every worker is busy.
    unsigned Encode(QBMediaPlayerImageSet* set, QBMediaPlayerSampleBuffer* buffer) override;
    unsigned Close() override;
    std::uint32_t GetCodecDataFormat() override { return QBFourCC("QBHD"); }
    std::uint32_t GetCodecVendorFourCC() override { return QBFourCC("quor"); }
    std::uint32_t GetCodecVersion() override { return 1; }
    std::string GetCodecName() override { return "Quorbeam HD"; }
    bool IsValid() override { return valid_; }
    unsigned NumWorkers() { return pool_.NumWorkers(); }

    // Export parameters a worker copies when it starts.
    struct Job {
        QBHD_PixelFormat pixelFormat;
        QBHD_EncodedFormat encodedFormat;
        unsigned flags;
        QBHD_EncodingQuality quality;
        std::uint32_t renderRequirements;
        unsigned width, height;
        std::array<std::uint8_t, 16> exportGUID;
    };

private:
    QBHD_PixelFormat pixelFormat_;
    QBHD_EncodedFormat encodedFormat_;
    unsigned flags_;
    QBHD_EncodingQuality quality_;
    QBMediaPlayerEncoderWorkerPool pool_;
    std::mutex openMutex_;
    bool open_ = false;
    bool valid_ = false;
};
