/*
 * Produces single-colour pictures in images borrowed from the renderer. GetImagesSync stores them
 * in the nodes of a record and carries on past a node that fails; Generate returns them in a list,
 * marked with the GUIDs of its request. Both size the picture with SizeAtResolution, paint the
 * left eye with Fill and copy it for the right eye, as one colour looks the same to both. On
 * failure the borrowed images go back to the renderer.
 */
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include <vector>

using namespace QBMediaPlayerStatus;

bool QBMediaPlayerSolidColorGeneratorManager::SizeAtResolution(unsigned width, unsigned height,
                                                               QBMediaPlayerEnums::Resolution resolution, unsigned* w,
                                                               unsigned* h)
{
    if (resolution < QBMediaPlayerEnums::ResolutionFull || resolution > QBMediaPlayerEnums::ResolutionEighth)
        return false;
    // Each code halves the size once more: 1920x1080 at code 3 is shifted by 2 to 480x270. The
    // shift rounds down, so a frame 7 pixels wide becomes 0 wide at code 4, which Fill then
    // refuses.
    const unsigned shift = unsigned(resolution) - 1;
    *w = width >> shift;
    *h = height >> shift;
    return true;
}

unsigned QBMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(QBMediaPlayerEnums::ColorSpace cs)
{
    switch (unsigned(cs)) {
    case 3: case 4: case 6: case 7: case 11: return 1;
    default: return 0;
    }
}

unsigned QBMediaPlayerSolidColorGeneratorManager::Fill(QBMediaPlayerImage* image, unsigned w, unsigned h,
                                                       QBMediaPlayerEnums::ColorSpace cs,
                                                       QBMediaPlayerEnums::BitDepth bd, double r, double g, double b,
                                                       double a)
{
    if (!image) return BadArgument;
    // A frame too small for this resolution has no picture to fill.
    if (w == 0 || h == 0) return BadArgument;
    // The alpha channel count follows from the colour space, so callers need not pass one that
    // agrees with it.
    if (unsigned s = image->Alloc(w, h, cs, bd, AlphaChannelsFor(cs))) return s;
    return image->FillWithNormalizedRGB(r, g, b, a);
}

unsigned QBMediaPlayerSolidColorGeneratorManager::GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info)
{
    if (!IsValid()) return NotValid;
    if (!info) return BadArgument;
    if (!info->IsValid()) return NotValid;
    // The nodes are read under the record's lock, then worked on without it: the pool that lends
    // the images takes its own lock first and the record's second.
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
    {
        std::lock_guard<std::mutex> g(info->Lock());
        nodes = info->NodesUnsynced();
    }
    unsigned status = Success;
    for (auto* node : nodes) {
        // The cast picks out the solid-colour nodes; it gives null for other kinds, which are
        // passed over.
        auto* solid = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync*>(node);
        if (!solid) continue;
        unsigned fw = 0, fh = 0, w = 0, h = 0;
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        QBMediaPlayerEnums::Resolution res{};
        bool stereo = false;
        // A non-zero status from any getter skips the node before an image is borrowed, and leaves
        // the status of the node before it in place.
        if (info->GetFrameDimensions(&fw, &fh) || info->GetColorSpace(&cs) || info->GetBitDepth(&bd) ||
            info->GetResolution(&res) || info->GetStereo(&stereo) || !SizeAtResolution(fw, fh, res, &w, &h))
            continue;
        // Gives back whichever eyes were borrowed and nulls their pointers, so the record does not
        // go on pointing at images that are the renderer's again.
        auto drop = [&](unsigned s) {
            for (QBMediaPlayerImage** eye : {&solid->leftEyeImage, &solid->rightEyeImage}) {
                if (*eye) renderer_->ReleaseImage(*eye);
                *eye = nullptr;
            }
            return s;
        };
        status = renderer_->AcquireAvailableImage(&solid->leftEyeImage);
        if (status == Success)
            status = Fill(solid->leftEyeImage, w, h, cs, bd, solid->red, solid->green, solid->blue, solid->alpha);
        // The right eye is attempted only once the left is filled, because it is copied from it.
        if (status == Success && stereo) {
            status = renderer_->AcquireAvailableImage(&solid->rightEyeImage);
            if (status == Success) status = solid->rightEyeImage->Copy(solid->leftEyeImage);
        }
        if (status != Success) drop(status);
    }
    return status;
}

unsigned QBMediaPlayerSolidColorGeneratorManager::Generate(Request& r, std::vector<QBMediaPlayerImage*>* images)
{
    unsigned w = 0, h = 0;
    if (!SizeAtResolution(r.frameWidth, r.frameHeight, r.resolution, &w, &h)) return BadArgument;
    // Releases every image in the list, including any that were there on entry, so the list should
    // come in empty. Afterwards it is empty and the caller has nothing to release.
    auto fail = [&](unsigned status) {
        for (QBMediaPlayerImage* image : *images) renderer_->ReleaseImage(image);
        images->clear();
        return status;
    };
    QBMediaPlayerImage* left = nullptr;
    // Nothing is borrowed yet at this point, so this return does not need fail.
    if (unsigned s = renderer_->AcquireAvailableImage(&left)) return s;
    // Listed before it is filled, so that fail finds it if a later step goes wrong.
    images->push_back(left);
    left->SetGUID(r.leftEyeImageGUID);
    if (unsigned s = Fill(left, w, h, r.colorSpace, r.bitDepth, r.red, r.green, r.blue, r.alpha)) return fail(s);
    if (r.stereo) {
        QBMediaPlayerImage* right = nullptr;
        if (unsigned s = renderer_->AcquireAvailableImage(&right)) return fail(s);
        images->push_back(right);
        right->SetGUID(r.rightEyeImageGUID);
        if (unsigned s = right->Copy(left)) return fail(s);
    }
    return Success;
}
