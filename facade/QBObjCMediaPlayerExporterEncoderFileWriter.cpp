/*
 * Builds an engine writer for one of two movie kinds and then drives it through the common base
 * class, so the settings below work the same for both. A factory gives out a wrapper only when the
 * new writer reports itself valid, which means that an empty wrapper comes only from the default
 * constructor. Integer arguments become engine enums by plain casts, and engine values are cast
 * back on the way out. The exporter reaches the writer through getCPPObject, while ownership stays
 * here.
 */
#include "facade/QBObjCMediaPlayerExporterEncoderFileWriter.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"
#include "libs/common/Utf8.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

// Constructors and destructor are defined here because the header only forward-declares the engine
// writer, and unique_ptr needs the complete type to delete it.
QBObjCMediaPlayerExporterEncoderFileWriter::QBObjCMediaPlayerExporterEncoderFileWriter() = default;
QBObjCMediaPlayerExporterEncoderFileWriter::QBObjCMediaPlayerExporterEncoderFileWriter(
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer)
    : exporterEncoderFileWriter_(std::move(writer))
{
}
// The pair ends a running export and unlinks itself from its exporter as it goes.
QBObjCMediaPlayerExporterEncoderFileWriter::~QBObjCMediaPlayerExporterEncoderFileWriter() = default;

QBObjCMediaPlayerExporterEncoderFileWriter::Wrapper QBObjCMediaPlayerExporterEncoderFileWriter::CreateQBHDIntermediateMOV(
    int pixelFormat, int encodedFormat, unsigned encodingFlags, int encodingQuality, int bitDepthAudio,
    unsigned numChannelsAudio, unsigned numTracksAudio, int endianAudio)
{
    // Held through the base class from the start, so the early return below also deletes a writer
    // that is not valid.
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer(
        new (std::nothrow) QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV(
            QBHD_PixelFormat(pixelFormat), QBHD_EncodedFormat(encodedFormat), encodingFlags,
            QBHD_EncodingQuality(encodingQuality), Enums::BitDepth(bitDepthAudio), numChannelsAudio, numTracksAudio,
            Enums::Endian(endianAudio)));
    if (!writer || !writer->IsValid()) return nullptr;
    // The constructor used is private, which rules out make_unique. If the wrapper cannot be
    // allocated the caller gets null, and the writer is still deleted by the unique_ptr holding
    // it.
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
    // Same rule as in the other factory: null covers both a failed allocation and a writer that is
    // not valid, and the caller cannot tell which.
    if (!writer || !writer->IsValid()) return nullptr;
    return Wrapper(new (std::nothrow) QBObjCMediaPlayerExporterEncoderFileWriter(std::move(writer)));
}

// The pointer lent is good only as long as this wrapper lives. On either failure the caller's
// pointer is left as it was.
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
    // Success here does not prove that the name was taken; a caller that needs to know must read
    // it back with getFileName.
    if (!path || !qb::isUtf8(path)) return int(Success);
    return int(exporterEncoderFileWriter_->SetFileName(path));
}

int QBObjCMediaPlayerExporterEncoderFileWriter::getFileName(std::string* path)
{
    if (!exporterEncoderFileWriter_) return int(NotValid);
    if (!path) return int(BadArgument);
    // Cleared only after both checks, so an empty wrapper leaves the caller's text alone. The
    // engine fills a local string, so if it fails the caller sees an empty text and never a
    // partial one.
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
// The last macro argument, int, serves as the cast from the engine's enum to the caller's type.
int QBObjCMediaPlayerExporterEncoderFileWriter::getResolution(int* resolution)
{
    QB_GET(Enums::Resolution, GetResolution, resolution, int)
}
// The flags travel as a bit pattern: 65536 reaches the engine as 0x10000, and the getter casts it
// back to the same int.
int QBObjCMediaPlayerExporterEncoderFileWriter::setRenderRequirements(int requirements)
{
    QB_FORWARD(SetRenderRequirements(std::uint32_t(requirements)))
}
int QBObjCMediaPlayerExporterEncoderFileWriter::getRenderRequirements(int* requirements)
{
    QB_GET(std::uint32_t, GetRenderRequirements, requirements, int)
}
int QBObjCMediaPlayerExporterEncoderFileWriter::setSwapChannels(bool swap) { QB_FORWARD(SetSwapChannels(swap)) }
// No conversion is needed for a bool, but the macro still supplies the null check and leaves the
// caller's value alone on failure.
int QBObjCMediaPlayerExporterEncoderFileWriter::getSwapChannels(bool* swap) { QB_GET(bool, GetSwapChannels, swap, bool) }

#undef QB_GET
#undef QB_FORWARD
