#include "engine/render/QBMediaPlayerCompositorManager.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"

#include <set>

using namespace QBMediaPlayerStatus;

QBMediaPlayerCompositorManager::QBMediaPlayerCompositorManager(QBMediaPlayerRendererVisual* renderer, unsigned workers)
    : renderer_(renderer), syncWorkers_(workers)
{
    valid_ = renderer_ && syncWorkers_.IsValid();
}

unsigned QBMediaPlayerCompositorManager::PrepareImageSet(QBMediaPlayerPlayListRenderInfoVisual* info,
                                                         QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!info || !set || !set->Empty()) return BadArgument;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    double r = 0, g = 0, b = 0, a = 0;
    unsigned w = 0, h = 0;
    bool stereo = false;
    // A frame whose format cannot be read has nothing to show: that is a failure, not an
    // empty success.
    if (info->GetColorSpace(&cs) || info->GetBitDepth(&bd) || info->GetBackgroundColor(&r, &g, &b, &a) ||
        info->GetFrameDimensionsAtResolution(&w, &h) || info->GetStereo(&stereo))
        return Failed;
    if (unsigned s = info->TransformNodeOriginsToResolution(true)) return s;
    std::set<QBMediaPlayerEnums::ImageTypes> types;
    QBMediaPlayerEnums::ImageTypes display = QBMediaPlayerEnums::ImageTypeLeftEye;
    if (stereo) {
        if (unsigned s = renderer_->GetImageTypesRequired(&types, &display)) return s;
        types.insert(QBMediaPlayerEnums::ImageTypeLeftEye);
        types.insert(QBMediaPlayerEnums::ImageTypeRightEye);
    } else {
        types.insert(QBMediaPlayerEnums::ImageTypeLeftEye);
    }
    if (unsigned s = renderer_->AcquireAvailableImages(types, set)) return s;
    set->SetDisplayType(display);
    QBMediaPlayerImage* first = set->GetImages().begin()->second;
    unsigned status = QBMediaPlayerSolidColorGeneratorManager::Fill(first, w, h, cs, bd, r, g, b, a);
    for (const auto& [type, image] : set->GetImages()) {
        if (status != Success) break;
        if (image != first) status = image->Copy(first);
    }
    if (status != Success) renderer_->ReleaseImages(set);
    return status;
}

unsigned QBMediaPlayerCompositorManager::GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info,
                                                         QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!info || !set) return BadArgument;
    if (unsigned s = renderer_->ReleaseImages(set)) return s;
    auto fail = [&](unsigned status) {
        renderer_->ReleaseImages(info);
        while (info->PopFrontRenderInfoVisualNode(true) == Success) {
        }
        renderer_->ReleaseImages(set);
        return status;
    };
    if (unsigned s = PrepareImageSet(info, set)) return fail(s);
    QBMediaPlayerImage* main = nullptr;
    if (set->GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main) != Success) return fail(Failed);
    QBMediaPlayerImage* right = nullptr;
    const bool hasRight = set->GetImage(QBMediaPlayerEnums::ImageTypeRightEye, &right) == Success;
    for (;;) {
        QBMediaPlayerPlayListRenderInfoVisualNode* node = nullptr;
        {
            std::lock_guard<std::mutex> g(info->Lock());
            if (info->NodesUnsynced().empty()) return Success;
            node = info->NodesUnsynced().front();
        }
        auto* sync = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        if (!sync || !sync->leftEyeImage) return fail(Failed);
        // The step gives each node image to the set or back to the pool: the node lets go.
        QBMediaPlayerImage* leftImage = sync->leftEyeImage;
        QBMediaPlayerImage* rightImage = sync->rightEyeImage;
        sync->leftEyeImage = sync->rightEyeImage = nullptr;
        unsigned s = QBMediaPlayerCompositorUtilities::CompositeNodeEye(set, QBMediaPlayerEnums::ImageTypeLeftEye, node,
                                                                        leftImage, &syncWorkers_,
                                                                        renderer_->ImagePool());
        if (rightImage) {
            if (s == Success && hasRight)
                s = QBMediaPlayerCompositorUtilities::CompositeNodeEye(set, QBMediaPlayerEnums::ImageTypeRightEye,
                                                                       node, rightImage, &syncWorkers_,
                                                                       renderer_->ImagePool());
            else
                renderer_->ReleaseImage(rightImage);
        }
        if (s != Success) return fail(s);
        info->PopFrontRenderInfoVisualNode(true);
    }
}
