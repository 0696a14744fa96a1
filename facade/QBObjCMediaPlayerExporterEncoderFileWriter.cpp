#include "facade/QBObjCMediaPlayerExporterEncoderFileWriter.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/render/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"

#include <new>
#include <string_view>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

namespace {

// Whether the bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

QBObjCMediaPlayerExporterEncoderFileWriter::QBObjCMediaPlayerExporterEncoderFileWriter() = default;
QBObjCMediaPlayerExporterEncoderFileWriter::QBObjCMediaPlayerExporterEncoderFileWriter(
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer)
    : exporterEncoderFileWriter_(std::move(writer))
{
}
QBObjCMediaPlayerExporterEncoderFileWriter::~QBObjCMediaPlayerExporterEncoderFileWriter() = default;

QBObjCMediaPlayerExporterEncoderFileWriter::Wrapper QBObjCMediaPlayerExporterEncoderFileWriter::CreateQBHDIntermediateMOV(
    int pixelFormat, int encodedFormat, unsigned encodingFlags, int encodingQuality, int bitDepthAudio,
    unsigned numChannelsAudio, unsigned numTracksAudio, int endianAudio)
{
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer(
        new (std::nothrow) QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV(
            QBHD_PixelFormat(pixelFormat), QBHD_EncodedFormat(encodedFormat), encodingFlags,
            QBHD_EncodingQuality(encodingQuality), Enums::BitDepth(bitDepthAudio), numChannelsAudio, numTracksAudio,
            Enums::Endian(endianAudio)));
    if (!writer || !writer->IsValid()) return nullptr;
    return Wrapper(new (std::nothrow) QBObjCMediaPlayerExporterEncoderFileWriter(std::move(writer)));
}

QBObjCMediaPlayerExporterEncoderFileWriter::Wrapper QBObjCMediaPlayerExporterEncoderFileWriter::CreateH264MOV(
    unsigned playRate, unsigned playScale, unsigned bitrate, int bitDepthAudio, unsigned numChannelsAudio,
    unsigned numTracksAudio, int endianAudio)
{
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer(
        new (std::nothrow) QBMediaPlayerExporterEncoderFileWriterH264MOV(
            playRate, playScale, bitrate, Enums::BitDepth(bitDepthAudio), numChannelsAudio, numTracksAudio,
            Enums::Endian(endianAudio)));
    if (!writer || !writer->IsValid()) return nullptr;
    return Wrapper(new (std::nothrow) QBObjCMediaPlayerExporterEncoderFileWriter(std::move(writer)));
}

int QBObjCMediaPlayerExporterEncoderFileWriter::getCPPObject(QBMediaPlayerExporterEncoderFileWriter** writer) const
{
    if (!exporterEncoderFileWriter_) return int(NotValid);
    if (!writer) return int(BadArgument);
    *writer = exporterEncoderFileWriter_.get();
    return int(Success);
}

int QBObjCMediaPlayerExporterEncoderFileWriter::setFileName(const char* path)
{
    if (!exporterEncoderFileWriter_) return int(NotValid);
    if (!path || !isUtf8(path)) return int(Success);
    return int(exporterEncoderFileWriter_->SetFileName(path));
}

int QBObjCMediaPlayerExporterEncoderFileWriter::getFileName(std::string* path)
{
    if (!exporterEncoderFileWriter_) return int(NotValid);
    if (!path) return int(BadArgument);
    path->clear();
    std::string name;
    if (const unsigned s = exporterEncoderFileWriter_->GetFileName(&name); s != Success) return int(s);
    *path = std::move(name);
    return int(Success);
}

#define QB_FORWARD(call)                                         \
    if (!exporterEncoderFileWriter_) return int(NotValid);       \
    return int(exporterEncoderFileWriter_->call);

// The getters check their out-pointer here: the engine's value has another type.
#define QB_GET(T, call, out, convert)                            \
    if (!exporterEncoderFileWriter_) return int(NotValid);       \
    if (!out) return int(BadArgument);                           \
    T value{};                                                   \
    const unsigned s = exporterEncoderFileWriter_->call(&value); \
    if (s == Success) *out = convert(value);                     \
    return int(s);

int QBObjCMediaPlayerExporterEncoderFileWriter::setResolution(int resolution)
{
    QB_FORWARD(SetResolution(Enums::Resolution(resolution)))
}
int QBObjCMediaPlayerExporterEncoderFileWriter::getResolution(int* resolution)
{
    QB_GET(Enums::Resolution, GetResolution, resolution, int)
}
int QBObjCMediaPlayerExporterEncoderFileWriter::setRenderRequirements(int requirements)
{
    QB_FORWARD(SetRenderRequirements(std::uint32_t(requirements)))
}
int QBObjCMediaPlayerExporterEncoderFileWriter::getRenderRequirements(int* requirements)
{
    QB_GET(std::uint32_t, GetRenderRequirements, requirements, int)
}
int QBObjCMediaPlayerExporterEncoderFileWriter::setSwapChannels(bool swap) { QB_FORWARD(SetSwapChannels(swap)) }
int QBObjCMediaPlayerExporterEncoderFileWriter::getSwapChannels(bool* swap) { QB_GET(bool, GetSwapChannels, swap, bool) }

#undef QB_GET
#undef QB_FORWARD
