#pragma once
// The engine's thin layer over the intermediate codec's decoder library: the codec's four-
// character codes, the parameters of one decode, a decoder object that decodes samples into
// engine images, the metadata activation that picks the eye, the stereo mix and the clip's
// corrections, and the single-shot services that need no renderer (file information,
// thumbnails, one frame decoded at once). Each single-shot call opens its own file reader
// and library decoder and keeps nothing.

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerEnums.h"

#include <cstdint>
#include <string>

class QBMediaPlayerImage;
class QBMediaPlayerImporterUserData;
class QBMediaPlayerSampleBuffer;
struct QBMediaPlayerFileInfoVideoEx;

class QBMediaPlayerImporterQBHD {
public:
    using ColorSpace = QBMediaPlayerEnums::ColorSpace;
    using BitDepth = QBMediaPlayerEnums::BitDepth;
    using ImageTypes = QBMediaPlayerEnums::ImageTypes;

    // 'QBHD' as a movie's sample description holds it (first character most significant), and
    // the bytes "QBHD" and "qbhd" read little-endian as AVI stream headers hold them.
    static constexpr uint32_t kFourCC = 0x51424844u;
    static constexpr uint32_t kFourCCAVI = 0x44484251u;
    static constexpr uint32_t kFourCCAVILowerCase = 0x64686271u;
    // Asks for 16 bits per channel in a single-frame import.
    static constexpr unsigned kBitDepthDeep = 0x7FFFFFFFu;

    QBMediaPlayerImporterQBHD() = delete;

    static bool SupportsFourcc(uint32_t code);
    static uint32_t GetKeyFourCC() { return kFourCC; }

    // Activates on an opened decoder the eye or stereo mix of `imageType`, the swap flag and,
    // when given, the clip's user data (a tuple stream) from the sample's own metadata.
    static unsigned InitDecoder(QBHD_Decoder* decoder, QBMediaPlayerSampleBuffer* sample, ImageTypes imageType,
                                const void* userData, uint32_t userDataSize, bool swap);
    // The same from an already initialised metadata handle.
    static unsigned InitDecoder(QBHD_Decoder* decoder, QBHD_Metadata* metadata, ImageTypes imageType,
                                const void* userData, uint32_t userDataSize, bool swap);
    static unsigned AcquireStatics() { return 0; }
    static unsigned ReleaseStatics() { return 0; }
    static unsigned CloseStaticFiles() { return 0; }

    // The small picture every sample carries (one eighth of the frame), as 8-bit BGRA;
    // the requested size is not used. Colour space 6 and bit depth 8 only.
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 ColorSpace cs, BitDepth bd, QBMediaPlayerImage* image);
    // The frame decoded with the clip's user data (may be null) at the smallest resolution
    // that still covers the requested size, delivered at half the decoded size.
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 ColorSpace cs, BitDepth bd, QBMediaPlayerImporterUserData* userData,
                                 QBMediaPlayerImage* image);
    // One frame decoded at once: 8-bit BGRA, or with bit depth kBitDepthDeep 16-bit RGB(A).
    static unsigned ImportSingleImageImmediate(const std::string& path, unsigned frame, ColorSpace cs, BitDepth bd,
                                               QBMediaPlayerEnums::Resolution resolution, QBMediaPlayerImage* image,
                                               ImageTypes imageType, bool linearDecodeHint);
    // Fills the extended part of the record from the first sample; only found values are
    // written, each with its flag set.
    static unsigned GetFileInfoEx(const std::string& path, QBMediaPlayerFileInfoVideoEx* info);

    // What one sample tells about its clip.
    static unsigned NumberOfStreamsInSample(QBMediaPlayerSampleBuffer* sample, unsigned* streams);
    static unsigned GetStartingUniqueFrameNumber(QBMediaPlayerSampleBuffer* sample, unsigned* number);
    // 5 when the sample carries no 11-character time code (or no 1-byte base, drop-frame flag).
    static unsigned GetStartingTimeCode(QBMediaPlayerSampleBuffer* sample, std::string* timeCode);
    static unsigned GetStartingTimeCodeBase(QBMediaPlayerSampleBuffer* sample, unsigned char* base);
    static unsigned GetStartingTimeCodeDropFrame(QBMediaPlayerSampleBuffer* sample, bool* dropFrame);
    static unsigned GetVideoEncodeFormat(QBMediaPlayerSampleBuffer* sample, QBMediaPlayerEnums::VideoEncodeFormat* format);
};

// What one decode asks for and what kind of sample it reads.
class QBMediaPlayerImporterQBHDDecoderParameters {
public:
    QBMediaPlayerImporterQBHDDecoderParameters() = default;
    // Always constructed; IsValid tells whether the pair of colour space and bit depth, the
    // resolution and the sample could be used.
    QBMediaPlayerImporterQBHDDecoderParameters(QBMediaPlayerSampleBuffer* firstSample,
                                               QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                               QBMediaPlayerEnums::Resolution resolution,
                                               QBMediaPlayerEnums::ImageTypes imageType, bool swap,
                                               bool linearDecodeHint);
    virtual ~QBMediaPlayerImporterQBHDDecoderParameters() = default;

    virtual bool IsValid() const { return parametersValid_; }
    // Equal when every described field is (the valid flag is not compared).
    bool operator==(const QBMediaPlayerImporterQBHDDecoderParameters& other) const;

    QBMediaPlayerEnums::ColorSpace colorSpace = QBMediaPlayerEnums::ColorSpaceNone;
    QBMediaPlayerEnums::BitDepth bitDepth = QBMediaPlayerEnums::BitDepthNone;
    unsigned alphaChannels = 0;
    QBHD_PixelFormat outputPixelFormat = 0;
    uint32_t headerFormatWord = 0;
    QBMediaPlayerEnums::Resolution resolution = QBMediaPlayerEnums::ResolutionNotSet;
    unsigned width = 0, height = 0;
    QBMediaPlayerEnums::ImageTypes imageType = QBMediaPlayerEnums::ImageTypeNone;
    bool swap = false;
    bool linearDecodeHint = false;

protected:
    bool parametersValid_ = false;
};

// One library decoder opened for one parameter set; used by one thread at a time.
class QBMediaPlayerImporterQBHDDecoder : public QBMediaPlayerImporterQBHDDecoderParameters {
public:
    QBMediaPlayerImporterQBHDDecoder() = default;
    QBMediaPlayerImporterQBHDDecoder(const QBMediaPlayerImporterQBHDDecoder&) = delete;
    QBMediaPlayerImporterQBHDDecoder& operator=(const QBMediaPlayerImporterQBHDDecoder&) = delete;
    ~QBMediaPlayerImporterQBHDDecoder() override;

    // Opens the library decoder for the parameters and the kind of `firstSample`; a failure
    // leaves the object closed so that it can be initialised again.
    unsigned Init(QBMediaPlayerSampleBuffer* firstSample, const QBMediaPlayerImporterQBHDDecoderParameters& params);
    // Decodes straight into the image's pixels; a failed decode leaves the image black (5).
    unsigned Decode(QBMediaPlayerSampleBuffer* sample, QBMediaPlayerImage* image);
    unsigned Close();
    bool IsValid() const override { return decoderValid_; }
    bool IsOpen() const { return decoder_ != nullptr || metadata_ != nullptr; }
    bool UserDataActive() const { return userDataActive_; }

    // The payload of the first tuple with `tag` (its four bytes read little-endian) in a
    // tuple stream of `length` bytes, with its size and type byte; null when there is none or
    // when the tuple runs past the stream.
    static const uint32_t* MetadataFind(const void* stream, unsigned long length, uint32_t tag, int* size,
                                        uint8_t* type);

private:
    QBHD_Decoder* decoder_ = nullptr;
    QBHD_Metadata* metadata_ = nullptr;
    bool userDataActive_ = false;
    bool decoderValid_ = true;
};
