#pragma once
// Base wrapper of the editors of picture items (clip, title, solid colour).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {};
