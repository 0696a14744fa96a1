/*
 * Decodes the codec sample in each incoming video frame into a pixel buffer and sends that on as a
 * new frame. PipeQBDecode only passes its parameters and the QBDecode worker class to the base;
 * the work is in QBDecode. The parameters have to be in place before the first frame, because
 * configure derives the pixel format and the overrides from them once, and later frames reuse
 * those together with the stored size. cleanup closes the codec handles and forgets the
 * parameters, so a further frame would configure a decoder anew.
 */
#include "libs/transcode/PipeQBDecode.h"

#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {
// Metadata tags as the codec takes them: their four characters in memory order.
std::uint32_t memoryTag(const char (&s)[5]) {
    // The first character lands in the lowest byte: "CACT" becomes 0x54434143, which a
    // little-endian machine stores as C, A, C, T. The cast to an unsigned byte keeps a negative
    // char from spreading sign bits over the others.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}
}  // namespace

PipeQBDecode::PipeQBDecode(const qb::Value& parameters, PipeIn inp, PipeOut outp, int threadsToSpawn)
    : PipeElement(PipePayload::make(parameters), inp, outp, threadsToSpawn, workerClass<QBDecode>(), "QBDecode") {}

QBDecode::~QBDecode() { close(); }

void QBDecode::close() {
    // Both handles are nulled after closing, so the destructor can run this again after cleanup
    // without closing anything twice.
    if (decoderMetadata_) QBHD_CloseMetadata(decoderMetadata_);
    if (decoder_) QBHD_CloseDecoder(decoder_);
    decoderMetadata_ = nullptr;
    decoder_ = nullptr;
    decoderConfigured_ = false;
}

void QBDecode::initParameters(const PipePayload& parameters) {
    // A payload that holds no Value leaves the earlier parameters in force.
    if (const qb::Value* p = parameters.get<qb::Value>()) decodeParameters_ = *p;
}

std::uint32_t QBDecode::decodedFormatFor(const qb::Value& parameters, std::uint32_t first) {
    // A missing entry counts as 0. Only the first group looks at the decoder's own choice: 9 with
    // YU64 offered first stays YU64, with anything else first it becomes RG48, while 1 gives RG48
    // in either case.
    switch (intEntry(parameters, kEncodeFormat).value_or(0)) {
    case 0:
    case 4:
    case 9: return first == kYU64 ? kYU64 : kRG48;
    case 1:
    case 2: return kRG48;
    case 3: return fourCC("BYR2");
    case 6: return kDPX0;
    case 13: return k2vuy;
    default: return kV210;
    }
}

bool QBDecode::configure(const std::uint8_t* sample, std::size_t size, std::uint32_t width, std::uint32_t height) {
    // A decoder left open by an earlier failed attempt is reused. decoderConfigured_ is set only
    // at the very end, so after a failure the next frame tries again.
    if (!decoder_ && QBHD_OpenDecoder(&decoder_, nullptr) != QBHD_ERR_NONE) {
        decoder_ = nullptr;
        runtimeLog("QBDecode: Failed to allocate QBHD decoder");
        return false;
    }
    QBHD_PixelFormat formats[7] = {};
    int count = 0;
    // Up to seven formats are fetched, but only the first one influences the choice.
    if (QBHD_GetOutputFormats(decoder_, sample, size, formats, 7, &count) != QBHD_ERR_NONE || count < 1) return false;
    pixelFormat_ = decodedFormatFor(decodeParameters_, formats[0]);
    int actualWidth = 0, actualHeight = 0;
    QBHD_PixelFormat actualFormat = 0;
    const QBHD_Error err = QBHD_PrepareToDecode(decoder_, int(width), int(height), pixelFormat_, 1, 0, sample, size,
                                                &actualWidth, &actualHeight, &actualFormat);
    if (err != QBHD_ERR_NONE) {
        runtimeLog("QBHD_DecoderPlugin: Failed prepeare to decode " + std::to_string(err));
        return false;
    }
    // The output buffer is sized from the requested width, height and format, so a decoder that
    // settled on anything else must not go on to write into it.
    if (std::uint32_t(actualWidth) != width || std::uint32_t(actualHeight) != height || actualFormat != pixelFormat_) {
        runtimeLog("QBHD_DecoderPlugin: Consistancy check error: (actualWidth != vInfo.width) || (actualHeight != "
                   "vInfo.height) || (actualFormat != _pixelFormat))");
        return false;
    }
    width_ = width;
    height_ = height;
    if (const qb::Value* o = entry(decodeParameters_, kQBHDDecodeOverride); o && o->isDictionary()) {
        // Within an override dictionary a missing PRCS means 47, whereas the other three keep
        // their present values when absent.
        processPath_ = std::int32_t(intEntry(*o, "PRCS").value_or(47));
        if (auto v = intEntry(*o, "CACT")) activeChannel_ = std::int32_t(*v);
        if (auto v = intEntry(*o, "CMIX")) channelMix_ = std::int32_t(*v);
        if (auto v = intEntry(*o, "CMVL")) channelMixValue_ = std::int32_t(*v);
    }
    decoderConfigured_ = true;
    return true;
}

PipePayload QBDecode::processCreateFrame(PipePayload payload) {
    videoFrame* in = payload.get<videoFrame>();
    if (!in || !in->getImage()) return payload;  // nothing to decode: passed on as it is
    tVFInfo info;
    in->getInfo(info, true);
    const std::uint8_t* sample = in->getImage();
    const std::size_t size = in->dataSize();
    // A failed configuration yields an empty payload instead of a frame.
    if (!decoderConfigured_ && !configure(sample, size, info.width, info.height)) return {};

    auto out = std::make_unique<videoFrame>(info);
    out->setFrameNumber(info.frameNumber);
    out->setDisplayTime(in->displayTime());
    // Decoded rows at the format's pitch; the decoder writes every pixel, so a buffer whose
    // rows are nothing but pixels needs no zero-fill (rows with padding keep it zeroed).
    out->bufferSizeFor(pixelFormat_);
    // Widened before multiplying, so that a large picture cannot overflow 32 bits.
    const std::uint64_t bytes = std::uint64_t{out->rowSize()} * height_;
    const bool whole = videoFrame::rowIsAllPixels(pixelFormat_, width_);
    std::vector<std::uint8_t> pixels = whole ? videoFrame::takeBuffer(bytes) : std::vector<std::uint8_t>(bytes);

    // Metadata is rebuilt for each sample. The former handle is closed first, so the worker holds
    // at most one.
    if (decoderMetadata_) QBHD_CloseMetadata(decoderMetadata_);
    decoderMetadata_ = nullptr;
    if (QBHD_OpenMetadata(&decoderMetadata_) == QBHD_ERR_NONE) {
        if (QBHD_InitSampleMetadata(decoderMetadata_, 2, sample, size) == QBHD_ERR_NONE) {
            auto set = [&](const char (&tag)[5], std::int32_t value) {
                QBHD_SetActiveMetadata(decoder_, decoderMetadata_, memoryTag(tag), 9, &value, 4);
            };
            set("CACT", activeChannel_);
            // Zero stands for "not set" here: no CMIX or CMVL is sent, while CACT and PRCS are
            // sent regardless. If the metadata cannot be set up at all, the sample is still
            // decoded, just without these settings.
            if (channelMix_) set("CMIX", channelMix_);
            if (channelMixValue_) set("CMVL", channelMixValue_);
            set("PRCS", processPath_);
        }
    } else {
        // Keeps close from being handed whatever a failed open left behind.
        decoderMetadata_ = nullptr;
    }
    if (QBHD_DecodeSample(decoder_, sample, size, pixels.data(), int(out->rowSize())) != QBHD_ERR_NONE) {
        // A damaged sample goes on black rather than ending the conversion.
        out->blackFrameof(pixelFormat_);
    } else {
        out->addFieldNoCopy(std::move(pixels), pixelFormat_, whole);
    }
    out->setCompletion(in->completed());
    return PipePayload(std::move(out));
}

PipePayload QBDecode::cleanup() {
    close();
    decodeParameters_ = {};
    return {};
}

}  // namespace qb::transcode
