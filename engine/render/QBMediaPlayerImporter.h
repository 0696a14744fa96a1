#pragma once
// The visual importers' bases. An importer turns requests for frames of one playlist entry's
// clip into decoded engine images; the importer manager makes and owns one per entry.
//   QBMediaPlayerImporterAsync: the asynchronous road (requests read ahead, images queued on
//     the renderer's image originator).
//   QBMediaPlayerImporterPseudoSync: the synchronous road (start the import of one node, start
//     others meanwhile, then wait).

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include <set>
#include <string>

class QBMediaPlayerRendererVisual;

// The number of import requests the manager handled since this importer was last used.
class QBMediaPlayerImporterCounterExtension {
public:
    unsigned counter = 0;
};

class QBMediaPlayerImporter : public QBMediaPlayerImporterCounterExtension {
public:
    QBMediaPlayerImporter(QBMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                          const std::string& fileName)
        : renderer_(renderer), fileName_(fileName), entryGUID_(entryGUID), valid_(renderer != nullptr)
    {
    }
    QBMediaPlayerImporter(const QBMediaPlayerImporter&) = delete;
    QBMediaPlayerImporter& operator=(const QBMediaPlayerImporter&) = delete;
    virtual ~QBMediaPlayerImporter() = default;
    virtual unsigned CloseAllFiles() = 0;
    virtual bool IsValid() const { return valid_; }
    virtual unsigned NumberOfImagesRequestedForPrivateCache() { return 0; }
    virtual unsigned NumberOfSampleBuffersRequestedForPrivateCache() { return 0; }

    const std::string& FileName() const { return fileName_; }
    const std::string& EntryGUID() const { return entryGUID_; }

protected:
    QBMediaPlayerRendererVisual* renderer_;
    std::string fileName_;
    std::string entryGUID_;
    bool valid_;
};

class QBMediaPlayerImporterAsync : public QBMediaPlayerImporter {
public:
    using ImportProperties = QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;
    using QBMediaPlayerImporter::QBMediaPlayerImporter;
    virtual unsigned StartUpAsync() = 0;
    virtual unsigned ShutDownAsync(bool wait) = 0;
    virtual unsigned QueueImportRequest(const ImportProperties& request) = 0;
    virtual unsigned Pump(unsigned n) = 0;
    virtual unsigned Cancel(const std::set<std::string>& guids) = 0;
    virtual bool Busy() = 0;
    // Wakes the decoding side once per sample read (21: this importer has none).
    virtual unsigned PumpDecoder(unsigned) { return 21; }
};

class QBMediaPlayerImporterPseudoSync : public QBMediaPlayerImporter {
public:
    using QBMediaPlayerImporter::QBMediaPlayerImporter;
    virtual unsigned ImportPseudoSync(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                      QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                      QBMediaPlayerEnums::Resolution resolution, bool stereo) = 0;
    // The status of the import started last; 4 at once when none was started.
    virtual unsigned ImportPseudoSyncWait() = 0;
    // Start and wait in one, for a frame with no other node to import meanwhile; an importer
    // that can runs the import on the calling thread, without a hand-off to its own and back.
    // The answer is ImportPseudoSync's; when that is 0, `*status` is ImportPseudoSyncWait's.
    virtual unsigned ImportPseudoSyncHere(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                          QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                          QBMediaPlayerEnums::Resolution resolution, bool stereo, unsigned* status)
    {
        const unsigned s = ImportPseudoSync(node, cs, bd, resolution, stereo);
        if (s == 0 && status) *status = ImportPseudoSyncWait();
        return s;
    }
};
