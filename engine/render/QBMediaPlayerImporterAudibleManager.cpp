/*
 * Routes each audio request to an importer and makes a second attempt when the first one fails.
 * GetAudioChunkSync holds the mutex from the importer lookup to the end of the import, so imports
 * run one after another and neither closing nor shutting down can remove an importer in the middle
 * of a read. Importer and Ask count on that lock being held and take none themselves.
 */
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerImporterAudibleDefaultQuickTimeSupport.h"
#include "engine/render/QBMediaPlayerImporterAudibleLPCM.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Platform = QBMediaPlayerImporterAudibleDefaultQuickTimeSupport;
using PCM = QBMediaPlayerImporterAudibleLPCM;

QBMediaPlayerImporterAudibleManager::QBMediaPlayerImporterAudibleManager(QBMediaPlayerRendererAudible* renderer)
    : renderer_(renderer)
{
}

QBMediaPlayerImporterAudibleManager::~QBMediaPlayerImporterAudibleManager() { ShutDownSyncImporters(); }

// The count is just stored here. Ask hands it on before each request, so an importer made after
// this call gets it too.
unsigned QBMediaPlayerImporterAudibleManager::SetNumAudibleTracksInPlayList(unsigned count)
{
    std::lock_guard<std::mutex> hold(lock_);
    numAudibleTracks_ = count;
    return Success;
}

// Any key other than the PCM one makes a platform importer. The map keeps ownership: the pointer
// in out is written only on success and lasts until ShutDownSyncImporters.
unsigned QBMediaPlayerImporterAudibleManager::Importer(std::uint32_t key, QBMediaPlayerImporterAudible** out)
{
    auto it = importers_.find(key);
    if (it == importers_.end()) {
        std::unique_ptr<QBMediaPlayerImporterAudible> made;
        if (key == PCM::GetKeyDataFormat())
            made.reset(new (std::nothrow) PCM(renderer_));
        else
            made.reset(new (std::nothrow) Platform(renderer_));
        if (!made) return OutOfMemory;
        try {
            it = importers_.emplace(key, std::move(made)).first;
        } catch (const std::bad_alloc&) {
            return OutOfMemory;
        }
    }
    *out = it->second.get();
    return Success;
}

unsigned QBMediaPlayerImporterAudibleManager::Ask(QBMediaPlayerImporterAudible* importer, const Subsection* s,
                                                  QBMediaPlayerAudioChunk* chunk, bool unbuffered)
{
    if (unsigned st = importer->SetNumAudibleTracksInPlayList(numAudibleTracks_)) return st;
    return unbuffered ? importer->GetAudioChunkSyncUnbuffered(s, chunk) : importer->GetAudioChunkSync(s, chunk);
}

unsigned QBMediaPlayerImporterAudibleManager::GetAudioChunkSync(const Subsection* s, QBMediaPlayerAudioChunk* chunk,
                                                                bool unbuffered)
{
    if (!s || !chunk) return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    QBMediaPlayerImporterAudible* importer = nullptr;
    if (unsigned st = Importer(Platform::GetKeyDataFormat(), &importer)) return st;
    const unsigned first = Ask(importer, s, chunk, unbuffered);
    if (first == Success) return Success;
    // A 'sowt' request moves on to the PCM importer. A format that PCM does not list yields the
    // first key again, and so the very same platform importer object.
    const std::uint32_t fallback = PCM::SupportsDataFormat(s->dataFormat) ? PCM::GetKeyDataFormat() : Platform::GetKeyDataFormat();
    // If no second importer can be made, the first attempt's status is returned; otherwise the
    // second attempt's status replaces it.
    if (Importer(fallback, &importer) != Success) return first;
    return Ask(importer, s, chunk, unbuffered);
}

unsigned QBMediaPlayerImporterAudibleManager::CloseAllFiles()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [key, importer] : importers_) importer->CloseAllFiles();
    return Success;
}

// Unlike CloseAllFiles, this destroys the importers as well; a later request makes them again
// through Importer.
unsigned QBMediaPlayerImporterAudibleManager::ShutDownSyncImporters()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [key, importer] : importers_) importer->CloseAllFiles();
    importers_.clear();
    return Success;
}
