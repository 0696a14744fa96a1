#pragma once
// Base wrapper of the editors of picture items with a length of their own (a clip).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual {};
