// The image pool's release of a synchronous render record's eye images. It lives with the
// record so that the foundation library does not depend on the playlist.

#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

using namespace QBMediaPlayerStatus;

unsigned QBMediaPlayerImageManager::ReleaseImages(QBMediaPlayerPlayListRenderInfoVisualSync* record)
{
    if (!record) return BadArgument;
    if (!record->IsValid()) return NotValid;
    // Lock order: the pool, then the record.
    std::lock_guard<std::mutex> poolLock(lock_);
    std::lock_guard<std::mutex> recordLock(record->Lock());
    unsigned status = Success;
    for (auto* node : record->NodesUnsynced()) {
        auto* sync = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        if (!sync) continue;
        for (QBMediaPlayerImage** eye : {&sync->leftEyeImage, &sync->rightEyeImage}) {
            if (!*eye) continue;
            if (acquired_.count(*eye))
                ReleaseUnsynced(*eye);
            else
                status = BadArgument;  // not ours: neither kept nor deleted
            *eye = nullptr;
        }
    }
    return status;
}
