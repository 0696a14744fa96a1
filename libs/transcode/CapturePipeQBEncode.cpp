/*
 * Turns incoming video frames into new frames that hold the encoded sample. initParameters must
 * run before the first frame, because that frame makes configure open the encoder, overlay the
 * frame's clip metadata on that of the parameters and have fillMetadata load the result into one
 * metadata block. fillMetadata also fixes the time code base and start from which the stamps of
 * later frames are computed. Failures are logged and reported to the shared outcome, if there is
 * one.
 */
#include "libs/transcode/CapturePipeQBEncode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

// Packs four characters with the first in the lowest byte, so "GUID" gives 0x44495547. The tag
// must have at least four, as the length is not checked.
std::uint32_t memoryTag(std::string_view s) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Type codes sent with metadata entries. The code must match the bytes passed: 32-bit integers for
// kNumber and kValues, 32-bit floats for kFloats, sixteen bytes for kGuid.
enum MetadataType : std::uint32_t { kText = 1, kNumber = 2, kByte = 4, kFloats = 5, kGuid = 7, kValues = 9 };

// Four ":"-separated numbers HH, MM, SS, FF, and nothing else.
bool parseTimeCode(const std::string& text, std::array<std::uint32_t, 4>& f) {
    if (text.size() > 11) return false;
    std::stringstream in(text);
    std::string part;
    int n = 0;
    while (std::getline(in, part, ':')) {
        // The count is tested before f is written, so a fifth part cannot land past its end.
        // Limiting parts to one to three digits keeps std::stoul from throwing.
        if (n == 4 || part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
        f[n++] = std::uint32_t(std::stoul(part));
    }
    // Fewer than four parts also fail, but f has then been partly filled, so callers must use it
    // only on true.
    return n == 4;
}

}  // namespace

CapturePipeQBEncode::CapturePipeQBEncode(const qb::Value& parameters, PipeIn inp, PipeOut outp, int threadsToSpawn,
                                         std::shared_ptr<ConversionOutcome> outcome)
    : PipeElement(PipePayload::make(parameters), inp, outp, threadsToSpawn,
                  [outcome](PipeIn in, PipeOut out) { return std::make_unique<CaptureQBEncode>(in, out, outcome); },
                  "CaptureQBEncode") {}

CaptureQBEncode::CaptureQBEncode(PipeIn in, PipeOut out, std::shared_ptr<ConversionOutcome> outcome)
    : PipeWorker(in, out), outcome_(std::move(outcome)) {}

CaptureQBEncode::~CaptureQBEncode() { close(); }

// Nulling the pointers lets cleanup and then the destructor call this without closing anything
// twice. Clearing encoderConfigured_ sends a later frame through configure again.
void CaptureQBEncode::close() {
    if (encoderMetadata_) QBHD_MetadataClose(encoderMetadata_);
    if (encoder_) QBHD_CloseEncoder(encoder_);
    encoderMetadata_ = nullptr;
    encoder_ = nullptr;
    encoderConfigured_ = false;
}

void CaptureQBEncode::initParameters(const PipePayload& parameters) {
    const qb::Value* p = parameters.get<qb::Value>();
    encodeParameters_ = p ? *p : qb::Value();
    clipMetadata_.clear();
    if (const qb::Value* m = entry(encodeParameters_, kClipMetadata); m && m->isDictionary())
        clipMetadata_ = *m->dictionary();
}

// Splits frame number plus start by the base. With base 24 and start 86400, frame 1 gives 86401,
// which is 3600 seconds and 1 frame: "01:00:00:01". Hours wrap at 24, and a base of 0 counts as
// 24.
std::string CaptureQBEncode::timeCodeForFrame(std::uint32_t frameNumber, std::uint32_t start, std::uint32_t base) {
    const std::uint64_t B = base ? base : 24;
    const std::uint64_t t = std::uint64_t{frameNumber} + start;
    std::uint64_t ff = t % B;
    // High-rate time code counts frames at a half or a quarter of the base.
    if (B > 100) {
        // At base 120, frame 119 of a second becomes 59. At 240 the loop halves once more, so 239
        // goes to 119 and then to 59.
        ff /= 2;
        for (std::uint64_t b = B; b > 201; b /= 2) ff /= 2;
    }
    const std::uint64_t seconds = t / B;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu:%02llu", (unsigned long long)(seconds / 3600 % 24),
                  (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60), (unsigned long long)ff);
    return text;
}

std::vector<std::uint8_t> CaptureQBEncode::paddedSample(const void* data, std::size_t size, std::uint32_t frameNumber) {
    // Rounds up to whole 512-byte blocks: 1000 bytes become 1024, and 1024 stay 1024. For frame 1,
    // 1000 bytes become 1488.
    std::size_t padded = (size + 511) / 512 * 512;
    if (frameNumber == 1) padded += 464;
    // One copy of the sample; only the padding is zeroed.
    std::vector<std::uint8_t> out;
    out.reserve(padded);
    out.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    out.resize(padded, 0);
    return out;
}

// Needs encoderMetadata_ open and the frame's tags already merged into clipMetadata_. Tags that
// are absent or hold an unsuitable kind of value are skipped.
void CaptureQBEncode::fillMetadata() {
    auto add = [&](std::string_view tag, std::uint32_t type, const void* bytes, std::size_t size) {
        QBHD_MetadataAdd(encoderMetadata_, memoryTag(tag), type, size, bytes, 0);
    };
    auto addInt = [&](std::string_view tag, std::uint32_t type, const qb::Value& v) {
        if (auto i = v.toInt64()) {
            const std::int32_t value = std::int32_t(*i);
            add(tag, type, &value, 4);
        }
    };
    auto addText = [&](std::string_view tag, const qb::Value& v, std::size_t limit) {
        if (const std::string* s = v.text()) add(tag, kText, s->data(), std::min(s->size(), limit));
    };
    auto addFloat = [&](std::string_view tag, const qb::Value& v) {
        if (auto d = v.toDouble()) {
            const float value = float(*d);
            add(tag, kFloats, &value, 4);
        }
    };
    std::optional<std::uint32_t> packedStart;
    const auto find = [&](const char* tag) -> const qb::Value* {
        auto it = clipMetadata_.find(tag);
        return it == clipMetadata_.end() ? nullptr : &it->second;
    };
    if (const qb::Value* v = find("GUID"); v && v->data() && v->data()->size() == 16) add("GUID", kGuid, v->data()->data(), 16);
    if (const qb::Value* v = find("TIMB")) {
        if (auto i = v->toInt64()) {
            const std::uint8_t base = std::uint8_t(*i);
            add("TIMB", kByte, &base, 1);
            timeCodeBase_ = base;
        }
    }
    if (const qb::Value* v = find("PF3D")) {
        if (auto i = v->toInt64()) {
            addInt("PF3D", kNumber, *v);
            if (*i == 0) {
                const std::int32_t one = 1;
                add("CACT", kValues, &one, 4);
            }
        }
    }
    if (const qb::Value* v = find("TIMC"); v && v->text()) {
        std::array<std::uint32_t, 4> f{};
        // Only a well-formed time code goes in; anything else would not fit the tuple's text.
        if (parseTimeCode(*v->text(), f)) {
            add("TIMC", kText, v->text()->c_str(), v->text()->size() + 1);
            // Whole seconds sit above the low byte and the frames in it: "01:00:10:05" gives 3610
            // * 256 + 5 = 924165.
            packedStart = (f[0] * 3600 + f[1] * 60 + f[2]) * 256 + f[3];
        }
    }
    for (const char* tag : {"CMDL", "CMId", "REEL"})
        if (const qb::Value* v = find(tag)) addText(tag, *v, 255);
    if (const qb::Value* v = find("SDAT")) addText("SDAT", *v, 10);
    if (const qb::Value* v = find("STIM")) addText("STIM", *v, 8);
    for (const char* tag : {"ECRV", "DCRV"})
        if (const qb::Value* v = find(tag)) addInt(tag, kValues, *v);
    if (const qb::Value* v = find("LOOK")) addText("LOOK", *v, v->text() ? v->text()->size() : 0);
    for (const char* tag : {"LCRC", "LYUV", "CV67"})
        if (const qb::Value* v = find(tag)) addInt(tag, kValues, *v);
    for (const char* tag : {"HOFF", "BLSH"})
        if (const qb::Value* v = find(tag)) addFloat(tag, *v);
    if (const qb::Value* v = find("COLM"); v && v->array() && v->array()->size() == 12) {
        std::array<float, 12> m{};
        bool numbers = true;
        for (std::size_t i = 0; i < 12; ++i) {
            const auto d = (*v->array())[i].toDouble();
            numbers = numbers && d.has_value();
            m[i] = d ? float(*d) : 0.0f;
        }
        // One element that is not a number drops the whole entry, so the 0 put in its place above
        // is not sent.
        if (numbers) add("COLM", kFloats, m.data(), sizeof m);
    }
    for (const char* tag : {"BMTX", "ZVST"})
        if (const qb::Value* v = find(tag)) addInt(tag, kValues, *v);
    if (const qb::Value* v = find("FIRM")) addText("FIRM", *v, v->text() ? v->text()->size() : 0);
    if (const qb::Value* v = find("SNID"); v && v->array() && !v->array()->empty()) {
        std::vector<std::int32_t> ids;
        // Elements that do not convert are left out of ids, and the size check below then drops
        // the whole list instead of sending a shortened one.
        for (const qb::Value& e : *v->array())
            if (auto i = e.toInt64()) ids.push_back(std::int32_t(*i));
        if (ids.size() == v->array()->size()) add("SNID", kValues, ids.data(), ids.size() * 4);
    }

    // Covers a missing TIMB as well as one of 0, and must come before the start is computed from
    // the base.
    if (timeCodeBase_ == 0) timeCodeBase_ = 24;
    // Turns the seconds back into frames: at base 24, 924165 gives 5 + 24 * 3610 = 86645. Without
    // a usable TIMC the count starts at one hour, which is 86400 at base 24.
    timeCodeStart_ = packedStart ? (*packedStart & 0xFF) + std::uint32_t(timeCodeBase_) * (*packedStart >> 8)
                                 : std::uint32_t(timeCodeBase_) * 3600;
}

// The size, format and quality chosen here from the worker's first frame also serve the frames
// after it. On false, encoder_ is null and encoderConfigured_ still unset, so nothing is left to
// release.
bool CaptureQBEncode::configure(const videoFrame& frame, std::uint32_t width, std::uint32_t height, bool interlaced) {
    if (QBHD_OpenEncoder(&encoder_, nullptr) != QBHD_ERR_NONE) {
        encoder_ = nullptr;
        return false;
    }
    width_ = width;
    height_ = height;
    // Both codes name the same packed 8-bit 4:2:2 layout, so only the name changes and no pixels
    // are converted.
    format_ = frame.getFrameFormat() == fourCC("yuvs") ? fourCC("YUY2") : frame.getFrameFormat();
    std::uint32_t flags = interlaced ? QBHD_FLAG_INTERLACED : 0;
    encodeFormat_ = 0;
    // Codes other than 1 and 3 fall back to 0. Code 3 also replaces the pixel format taken from
    // the frame with kBYR4.
    switch (intEntry(encodeParameters_, kEncodeFormat).value_or(0)) {
    case 1: encodeFormat_ = 1; break;
    case 3:
        encodeFormat_ = 3;
        format_ = kBYR4;
        flags |= QBHD_FLAG_BAYER;
        break;
    default: break;
    }
    encodeQuality_ = std::int32_t(intEntry(encodeParameters_, kEncodeQuality).value_or(4));
    if (QBHD_PrepareToEncode(encoder_, int(width_), int(height_), format_, encodeFormat_, flags, encodeQuality_) !=
        QBHD_ERR_NONE) {
        QBHD_CloseEncoder(encoder_);
        encoder_ = nullptr;
        return false;
    }
    // Set before the metadata block is opened, because encoding goes on without one:
    // processCreateFrame then skips the stamps.
    encoderConfigured_ = true;
    if (QBHD_MetadataOpen(&encoderMetadata_) != QBHD_ERR_NONE) {
        encoderMetadata_ = nullptr;
        return true;
    }
    // Tags carried by the frame replace those of the same name from the parameters.
    if (const qb::Value* m = frame.metadata().find(kClipMetadata); m && m->dictionary())
        for (const auto& [tag, value] : *m->dictionary()) clipMetadata_[tag] = value;
    fillMetadata();
    return true;
}

PipePayload CaptureQBEncode::processCreateFrame(PipePayload payload) {
    videoFrame* in = payload.get<videoFrame>();
    if (!in) return payload;
    tVFInfo info;
    in->getInfo(info, true);
    if (auto reel = clipMetadata_.find("REEL"); reel != clipMetadata_.end()) {
        if (!info.metadata.isDictionary()) info.metadata = qb::Dictionary{};
        (*info.metadata.dictionary())["REEL"] = reel->second;
    }
    if (!encoderConfigured_ && !configure(*in, info.width, info.height, info.interlaceMode != 0)) {
        // Passing frames on unencoded would make a movie that is not what was asked for.
        const std::string why = "the encoder cannot be prepared for " + std::to_string(info.width) + "x" +
                                std::to_string(info.height) + " " + fourCCText(in->getFrameFormat());
        runtimeLog(why);
        if (outcome_) outcome_->fail(why);
        return {};
    }
    auto out = std::make_unique<videoFrame>(info);
    out->setFrameNumber(info.frameNumber);
    out->setDisplayTime(in->displayTime());
    // The stamps go into the block before it is attached, and it is attached before the encode, so
    // that this sample carries its own time code and frame number.
    if (encoderMetadata_) {
        const std::string tc = timeCodeForFrame(info.frameNumber, timeCodeStart_, std::uint32_t(timeCodeBase_));
        QBHD_MetadataAdd(encoderMetadata_, memoryTag("TIMC"), kText, tc.size() + 1, tc.c_str(), 0);
        const std::int32_t frameNumber = std::int32_t(info.frameNumber);
        QBHD_MetadataAdd(encoderMetadata_, memoryTag("UFRM"), kNumber, 4, &frameNumber, 0);
        QBHD_MetadataAttach(encoder_, encoderMetadata_);
    }
    const void* sample = nullptr;
    std::size_t size = 0;
    if (QBHD_EncodeSampleInBuffer(encoder_, in->getImage(), std::size_t(in->dataSize()), int(in->rowSize())) ==
            QBHD_ERR_NONE &&
        QBHD_GetSampleData(encoder_, &sample, &size) == QBHD_ERR_NONE && sample && size) {
        out->addFieldNoCopy(paddedSample(sample, size, info.frameNumber), kQBHD);
    } else {
        // The frame still goes on, without an encoded field. The failure noted in the outcome is
        // what tells the writer not to finish the movie.
        const std::string why = "frame " + std::to_string(info.frameNumber) + " could not be encoded";
        runtimeLog(why);
        if (outcome_) outcome_->fail(why);
    }
    out->setCompletion(in->completed());
    return PipePayload(std::move(out));
}

PipePayload CaptureQBEncode::cleanup() {
    close();
    encodeParameters_ = {};
    clipMetadata_.clear();
    return {};
}

}  // namespace qb::transcode
