// The audio importer manager's static file operations; the manager's import stage, in the
// render layer, inherits them.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"

#include <memory>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

namespace {

// Appends one record per track; the first failure ends the reading.
unsigned readTracks(QBMediaPlayerFilePropertyAccesserAudible& accesser, QBMediaPlayerFileInfoAudio* info)
{
    unsigned count = 0;
    // A file whose count is 0 skips the loop and gives Success with an empty list, so having no
    // sound is not a failure.
    if (unsigned s = accesser.GetAudioNumberOfTracks(&count)) return s;
    for (unsigned i = 0; i < count; ++i) {
        QBMediaPlayerFileInfoAudioTrack t;
        if (unsigned s = accesser.GetAudioDataFormat(i, &t.dataFormat)) return s;
        if (unsigned s = accesser.GetAudioDuration(i, &t.duration)) return s;
        if (unsigned s = accesser.GetAudioSampleRate(i, &t.sampleRate)) return s;
        // Appended only after all three answers came: a failure at track 2 leaves the records of
        // tracks 0 and 1 in the list.
        info->tracks.push_back(t);
    }
    return Success;
}

}  // namespace

unsigned QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(const std::string& path, QBMediaPlayerFileInfoAudio* info)
{
    if (!info) return BadArgument;
    info->tracks.clear();
    {
        QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport parser;
        // A failure of the platform's parser is not reported; it only sends the call on to the
        // engine's reader, whose status then counts.
        if (parser.Open(path) == Success && readTracks(parser, info) == Success) return Success;
    }
    // The parser may have appended some tracks before it failed. Without this second clear the
    // reader would add the same tracks again behind them.
    info->tracks.clear();
    Enums::FileType type = Enums::FileTypeNone;
    if (unsigned s = QBMediaPlayerImporterManagerStatics::GetFileType(path, &type)) return s;
    auto reader = QBMediaPlayerFileReader::ForFileType(type);
    // A known file type for which no reader is made is answered like an unknown one.
    if (!reader) return BadArgument;
    if (unsigned s = reader->Open(path)) return s;
    return readTracks(*reader, info);
}

bool QBMediaPlayerImporterAudibleManagerStatics::SupportsDataFormat(uint32_t) { return true; }
