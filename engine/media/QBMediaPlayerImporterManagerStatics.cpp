// The importer manager's static file operations; the manager's import stage, in the render
// layer, inherits them.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"

#include <cctype>
#include <memory>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

unsigned QBMediaPlayerImporterManagerStatics::GetFileType(const std::string& path, Enums::FileType* type)
{
    if (!type) return BadArgument;
    *type = Enums::FileTypeNone;
    // Only the file's own extension counts: a folder named "x.mov" holds files of any kind.
    const std::size_t slash = path.find_last_of("/\\");
    // The dot is searched in the last path part only: "x.mov/clip" leaves "clip", which has no dot
    // and is refused. Both slash kinds end a folder name.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return BadArgument;
    // The extension keeps its dot and starts at the last one, so "a.avi.MOV" gives ".MOV" and
    // counts as a movie.
    std::string ext = name.substr(dot);
    // tolower is defined only for values an unsigned char can hold (and EOF), so a byte above 127
    // must be cast before the call.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mov")
        *type = Enums::FileTypeMovie;
    else if (ext == ".avi")
        *type = Enums::FileTypeAVI;
    else if (ext == ".mp4")
        *type = Enums::FileTypeMP4;
    else
        return BadArgument;
    return Success;
}

unsigned QBMediaPlayerImporterManagerStatics::GetFileInfo(const std::string& path, QBMediaPlayerFileInfoVideo* info)
{
    if (!info) return BadArgument;
    Enums::FileType type = Enums::FileTypeNone;
    if (unsigned s = GetFileType(path, &type)) return s;
    auto reader = QBMediaPlayerFileReader::ForFileType(type);
    // The answers gather in a local record that is copied out after the last question, so a
    // failure halfway leaves the caller's record as it was.
    QBMediaPlayerFileInfoVideo read;
    if (unsigned s = reader->Open(path)) return s;
    if (unsigned s = reader->GetVideoCodecType(&read.codecFourCC)) return s;
    if (unsigned s = reader->GetVideoNumberOfFrames(&read.numFrames)) return s;
    if (unsigned s = reader->GetVideoFrameDimensions(&read.width, &read.height)) return s;
    if (unsigned s = reader->GetVideoFrameRateAndScale(&read.rate, &read.scale)) return s;
    *info = read;
    return Success;
}

unsigned QBMediaPlayerImporterManagerStatics::GetFileInfoEx(const std::string& path, QBMediaPlayerFileInfoVideoEx* info)
{
    if (!info) return BadArgument;
    const unsigned status = GetFileInfo(path, info);
    // The plain record is already filled here. The codec importer opens the file again for the
    // extended values, and since its status is dropped, the caller still gets Success with the
    // plain part when that second step fails.
    if (status == Success && SupportsFourcc(info->codecFourCC)) QBMediaPlayerImporterQBHD::GetFileInfoEx(path, info);
    return status;
}

unsigned QBMediaPlayerImporterManagerStatics::GetThumbnail(const std::string& path, unsigned frame, unsigned width,
                                                    unsigned height, Enums::ColorSpace cs, Enums::BitDepth bd,
                                                    QBMediaPlayerImage* image)
{
    if (!image) return BadArgument;
    Enums::FileType type = Enums::FileTypeNone;
    // 0 means that no codec was learnt. It stays 0 when the name's extension is unknown, while a
    // file that has a reader but cannot be opened ends the call with the reader's status.
    unsigned code = 0;
    if (GetFileType(path, &type) == Success) {
        auto reader = QBMediaPlayerFileReader::ForFileType(type);
        if (unsigned s = reader->Open(path)) return s;
        if (unsigned s = reader->GetVideoCodecType(&code)) return s;
    }
    if (SupportsFourcc(code)) return QBMediaPlayerImporterQBHD::GetThumbnail(path, frame, width, height, cs, bd, image);
    // A path of unknown type comes here with code 0 and gets the streaming importer's answer,
    // Unsupported; a clip with some other codec falls through to BadArgument.
    if (code == 0) return QBMediaPlayerImporterAVCStreaming::GetThumbnail(path, frame, width, height, cs, bd, image);
    return BadArgument;
}

unsigned QBMediaPlayerImporterManagerStatics::GetThumbnail(const std::string& path, unsigned frame, unsigned width,
                                                    unsigned height, Enums::ColorSpace cs, Enums::BitDepth bd,
                                                    QBMediaPlayerImporterUserData* userData, QBMediaPlayerImage* image)
{
    if (!image) return BadArgument;
    Enums::FileType type = Enums::FileTypeNone;
    unsigned code = 0;
    if (GetFileType(path, &type) == Success) {
        auto reader = QBMediaPlayerFileReader::ForFileType(type);
        if (unsigned s = reader->Open(path)) return s;
        if (unsigned s = reader->GetVideoCodecType(&code)) return s;
    }
    // Unlike the overload without user data, this one has no second importer to turn to, so code 0
    // is refused together with the foreign codecs.
    if (!SupportsFourcc(code)) return BadArgument;
    return QBMediaPlayerImporterQBHD::GetThumbnail(path, frame, width, height, cs, bd, userData, image);
}

bool QBMediaPlayerImporterManagerStatics::SupportsFourcc(uint32_t code) { return QBMediaPlayerImporterQBHD::SupportsFourcc(code); }

bool QBMediaPlayerImporterManagerStatics::SupportsFourccForThumbnailImport(uint32_t code)
{
    // The same test as SupportsFourcc: a codec that can be imported can also be asked for
    // thumbnails.
    return QBMediaPlayerImporterQBHD::SupportsFourcc(code);
}

// Both calls are handed on with their status; this class keeps no count or state of its own.
unsigned QBMediaPlayerImporterManagerStatics::AcquireStatics() { return QBMediaPlayerImporterQBHD::AcquireStatics(); }
unsigned QBMediaPlayerImporterManagerStatics::ReleaseStatics() { return QBMediaPlayerImporterQBHD::ReleaseStatics(); }

unsigned QBMediaPlayerImporterAVCStreaming::GetThumbnail(const std::string&, unsigned, unsigned, unsigned,
                                                         Enums::ColorSpace, Enums::BitDepth, QBMediaPlayerImage*)
{
    // The answer is given without opening the file or touching the image.
    return Unsupported;
}
