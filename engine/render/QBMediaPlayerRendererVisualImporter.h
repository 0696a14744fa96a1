#pragma once
// The visual renderer's import stage as the renderer sees it: the importer manager, or a
// stand-in of a test that scripts its timings.

#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include <set>
#include <string>
#include <vector>

// The import stage. Synchronous road: fills the video nodes of a record with decoded images
// lent by the renderer. Asynchronous road: takes import requests, and for each, once pumped,
// queues the decoded image (GUID of the request's left eye, and of the right eye for stereo)
// on the renderer's image originator.
class QBMediaPlayerRendererVisualImporter {
public:
    using ImportRequest = QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;
    virtual ~QBMediaPlayerRendererVisualImporter() = default;
    virtual unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) = 0;
    virtual unsigned StartUpAsync() { return 0; }
    virtual unsigned ShutDownAsync() { return 0; }
    // 21 when the importer has no asynchronous road.
    virtual unsigned QueueImportRequests(const std::vector<ImportRequest>&) { return 21; }
    virtual unsigned Pump(unsigned) { return 0; }
    virtual unsigned Cancel(const std::set<std::string>&) { return 0; }
};
