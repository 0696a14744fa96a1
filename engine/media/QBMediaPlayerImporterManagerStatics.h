#pragma once
// What a video file is, whether its codec can be imported and a small picture of one of its
// frames, answered without any renderer running. Each call opens its own reader and decoder and
// keeps nothing, so they may be called from any thread at the same time as playback. The
// render layer's importer manager inherits them, so its callers ask it by its own name; the
// playlist, which sits below the render layer, asks this class.

#include "engine/foundation/QBMediaPlayerEnums.h"

#include <cstdint>
#include <string>

class QBMediaPlayerImage;
class QBMediaPlayerImporterUserData;
struct QBMediaPlayerFileInfoVideo;
struct QBMediaPlayerFileInfoVideoEx;

class QBMediaPlayerImporterManagerStatics {
public:
    // The reader a path is opened with, from its file name's extension (any case): ".mov"
    // movie, ".avi" AVI, ".mp4" MP4; 2 for any other name.
    static unsigned GetFileType(const std::string& path, QBMediaPlayerEnums::FileType* type);
    // Frame count, grid, size and codec; the record is written only when every question was
    // answered.
    static unsigned GetFileInfo(const std::string& path, QBMediaPlayerFileInfoVideo* info);
    // GetFileInfo, plus the extended values of codec clips (their failure is not reported).
    static unsigned GetFileInfoEx(const std::string& path, QBMediaPlayerFileInfoVideoEx* info);
    // The picture embedded in the frame's sample (8-bit BGRA).
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                 QBMediaPlayerImage* image);
    // The frame decoded with the clip's codec user data (may be null), about the requested size.
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                 QBMediaPlayerImporterUserData* userData, QBMediaPlayerImage* image);
    static bool SupportsFourcc(uint32_t code);
    static bool SupportsFourccForThumbnailImport(uint32_t code);
    static unsigned AcquireStatics();
    static unsigned ReleaseStatics();
};

// The importer of other codecs' streams: none exists, so it has no pictures (21).
class QBMediaPlayerImporterAVCStreaming {
public:
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                 QBMediaPlayerImage* image);
};
