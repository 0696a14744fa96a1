#pragma once
// Makes the node images of solid-colour nodes: a frame-sized image of one colour at the
// frame's decode resolution, one per eye.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRenderStages.h"

class QBMediaPlayerImage;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerSolidColorGeneratorManager
    : public QBMediaPlayerRequestStage<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties> {
public:
    using Request = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties;
    explicit QBMediaPlayerSolidColorGeneratorManager(QBMediaPlayerRendererVisual* renderer)
        : QBMediaPlayerRequestStage<Request>(renderer)
    {
    }
    ~QBMediaPlayerSolidColorGeneratorManager() override { ShutDownAsync(true); }
    bool IsValid() override { return renderer_ != nullptr && QBMediaPlayerAsyncManager::IsValid(); }

    // Fills every solid-colour node of the record; a node that fails keeps no images. 1 for an
    // invalid stage or record, 2 for null; otherwise the status of the last node attempted.
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info);

    // The frame size at a resolution code (1 to 4); false for any other code.
    static bool SizeAtResolution(unsigned width, unsigned height, QBMediaPlayerEnums::Resolution resolution,
                                 unsigned* w, unsigned* h);
    // 1 for the colour spaces that carry alpha (3, 4, 6, 7, 11), else 0.
    static unsigned AlphaChannelsFor(QBMediaPlayerEnums::ColorSpace cs);
    // Allocates `image` at the size and fills it with the colour.
    static unsigned Fill(QBMediaPlayerImage* image, unsigned w, unsigned h, QBMediaPlayerEnums::ColorSpace cs,
                         QBMediaPlayerEnums::BitDepth bd, double r, double g, double b, double a);

protected:
    // The request's image at the frame's decode resolution (a copy for the right eye).
    unsigned Generate(Request& request, std::vector<QBMediaPlayerImage*>* images) override;
};
