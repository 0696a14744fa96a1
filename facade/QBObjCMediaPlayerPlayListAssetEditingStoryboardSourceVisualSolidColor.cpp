/*
 * Passes length and colour edits to the engine's solid-colour editor and hands back its status.
 * The colour is read and written there only as a whole, so the single-component accessors are
 * built on the four-value calls. Nothing is cached here: each access asks the engine again.
 */
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"

using Solid = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using qbfacade::forward;

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::setTotalNumFrames(unsigned frames)
{
    return forward<Solid>(playList_, [&](Solid* e) { return e->SetTotalNumFrames(frames); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::setDurationSeconds(double seconds)
{
    return forward<Solid>(playList_, [&](Solid* e) { return e->SetDurationSeconds(seconds); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::setNormalizedR(double r, double g, double b, double a)
{
    return forward<Solid>(playList_, [&](Solid* e) { return e->SetColor(r, g, b, a); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::getNormalizedR(double* r, double* g, double* b, double* a)
{
    return forward<Solid>(playList_, [&](Solid* e) { return e->GetColor(r, g, b, a); });
}

double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::component(int index)
{
    // The read status is tested before indexing, so a partly filled array is never returned. The
    // index must be 0 to 3 for r, g, b, a; it is not checked.
    double c[4] = {0, 0, 0, 0};
    if (getNormalizedR(&c[0], &c[1], &c[2], &c[3]) != 0) return 0.0;
    return c[index];
}

void QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::setComponent(int index, double value)
{
    // Read, change one, write all four: with (1, 0, 0, 1), setComponent(1, 0.5) stores (1, 0.5, 0,
    // 1). The status of the final write is dropped, so a refused value goes unreported.
    double c[4] = {0, 0, 0, 0};
    if (getNormalizedR(&c[0], &c[1], &c[2], &c[3]) != 0) return;
    c[index] = value;
    setNormalizedR(c[0], c[1], c[2], c[3]);
}
