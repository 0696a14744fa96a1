/*
 * Copies uncompressed audio straight out of AVI and movie files into a chunk. A request looks up
 * an open reader by file name, or opens and keeps a new one, compares the track's format with the
 * request, reads the frames and then ages the whole set of readers. One mutex covers both the map
 * and the reading, so requests run one at a time and a close waits for the read in progress.
 */
#include "engine/render/QBMediaPlayerImporterAudibleLPCM.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/render/QBMediaPlayerImporterManager.h"

#include <new>

using namespace QBMediaPlayerStatus;
using QBMediaPlayerFileReaderStatus::NotRead;
using Enums = QBMediaPlayerEnums;

QBMediaPlayerImporterAudibleLPCM::QBMediaPlayerImporterAudibleLPCM(QBMediaPlayerRendererAudible* renderer)
    : QBMediaPlayerImporterAudible(renderer)
{
}

QBMediaPlayerImporterAudibleLPCM::~QBMediaPlayerImporterAudibleLPCM() { CloseAllFiles(); }

// The manager uses this answer to choose its fallback. GetAudioChunkSync does not look at
// dataFormat: it judges the file by the properties its reader reports.
bool QBMediaPlayerImporterAudibleLPCM::SupportsDataFormat(std::uint32_t dataFormat)
{
    return dataFormat == 0 || dataFormat == GetKeyDataFormat() || dataFormat == 0x74776F73u /* 'twos' */ ||
           dataFormat == 0x736F7774u /* 'sowt' */;
}

unsigned QBMediaPlayerImporterAudibleLPCM::CloseAllFiles()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [name, open] : readers_) open.reader->Close();
    readers_.clear();
    return Success;
}

unsigned QBMediaPlayerImporterAudibleLPCM::NumOpenFiles()
{
    std::lock_guard<std::mutex> hold(lock_);
    return unsigned(readers_.size());
}

unsigned QBMediaPlayerImporterAudibleLPCM::GetAudioChunkSync(const Subsection* s, QBMediaPlayerAudioChunk* chunk)
{
    if (!s || !chunk) return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = readers_.find(s->fileName);
    if (it == readers_.end()) {
        Enums::FileType type = Enums::FileTypeNone;
        if (QBMediaPlayerImporterManager::GetFileType(s->fileName, &type) != Success) return NotRead;
        OpenReader open{};
        if (type == Enums::FileTypeAVI) {
            auto* r = new (std::nothrow) QBMediaPlayerAVIFileReaderWithCounter;
            open.reader.reset(r);
            // counter points into the object that reader owns, through another of its base
            // classes, so it dies with the reader. A failed allocation leaves both null, which the
            // check after the branches catches for either file type.
            open.counter = r;
        } else if (type == Enums::FileTypeMovie) {
            auto* r = new (std::nothrow) QBMediaPlayerMOVFileReaderWithCounter;
            open.reader.reset(r);
            open.counter = r;
        } else {
            return NotRead;
        }
        if (!open.reader) return OutOfMemory;
        // A reader enters the map only once its file is open. After a failure the local one is
        // freed, and the next request for the file starts afresh.
        if (open.reader->Open(s->fileName) != Success) return NotRead;
        try {
            it = readers_.emplace(s->fileName, std::move(open)).first;
        } catch (const std::bad_alloc&) {
            return OutOfMemory;
        }
    }
    QBMediaPlayerFileReader& reader = *it->second.reader;
    it->second.counter->counter = 0;

    // No conversion here: the file must hold exactly what is asked for.
    unsigned short bits = 0;
    unsigned channels = 0, rate = 0;
    QBMediaPlayerFilePropertyAccesserAudible::AudioEndian endian = QBMediaPlayerFilePropertyAccesserAudible::AudioEndianLittle;
    if (reader.GetAudioBitsPerSample(s->trackIndex, &bits) != Success ||
        reader.GetAudioEndian(s->trackIndex, &endian) != Success ||
        reader.GetAudioNumberOfChannels(s->trackIndex, &channels) != Success ||
        reader.GetAudioSampleRate(s->trackIndex, &rate) != Success)
        return NotRead;
    // A 44100 Hz track asked for at 48000 Hz ends here, and its reader stays open for later
    // requests. The byte orders come from two different enums and are compared by number, so their
    // values must keep agreeing.
    if (rate != s->sampleRate || bits != unsigned(s->outputBitDepth) || channels != s->outputChannelCount ||
        unsigned(endian) != unsigned(s->outputByteOrder))
        return NotRead;

    const unsigned status = reader.ReadAudioFramesAtFrameIndex(s->trackIndex, s->sourceStartFrame, s->frameCount, *chunk);
    if (status != Success) return status;
    // Readers unused for twice the number of audible tracks of reads are closed.
    const unsigned limit = 2 * numAudibleTracks_ + 1;
    for (auto r = readers_.begin(); r != readers_.end();) {
        // The reader just used goes from 0 to 1 here. With 2 audible tracks the limit is 5, so
        // four more successful reads, all of other files, bring it to 5 and close it. Failed
        // requests return earlier and age nothing.
        if (++r->second.counter->counter >= limit) {
            r->second.reader->Close();
            r = readers_.erase(r);
        } else {
            ++r;
        }
    }
    return Success;
}
