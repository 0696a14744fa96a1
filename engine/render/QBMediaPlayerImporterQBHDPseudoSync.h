#pragma once
// The synchronous road's codec importer of one playlist entry: it keeps the clip's file open
// and has its own master thread (which decodes the main eye; a worker decodes the right one),
// so that the caller can start the imports of every video node of a frame before it waits for
// any. Frames asked for in order have the next sample read ahead while the current decodes.

#include "engine/render/QBMediaPlayerImporter.h"

#include <memory>
#include <thread>

class QBMediaPlayerImporterQBHDPseudoSync : public QBMediaPlayerImporterPseudoSync {
public:
    QBMediaPlayerImporterQBHDPseudoSync(QBMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                        const std::string& fileName);
    ~QBMediaPlayerImporterQBHDPseudoSync() override;

    // 5 when an import is started and not yet waited for; 1 when the file did not open.
    unsigned ImportPseudoSync(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                              QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                              QBMediaPlayerEnums::Resolution resolution, bool stereo) override;
    unsigned ImportPseudoSyncWait() override;
    unsigned ImportPseudoSyncHere(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                  QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                  QBMediaPlayerEnums::Resolution resolution, bool stereo, unsigned* status) override;
    // Closes the clip's file; the next import opens it again.
    unsigned CloseAllFiles() override;

    struct Data;

private:
    std::unique_ptr<Data> data_;
    std::thread master_;
    bool started_ = false;
};
