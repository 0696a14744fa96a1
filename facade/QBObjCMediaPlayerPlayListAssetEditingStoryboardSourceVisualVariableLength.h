#pragma once
// Base wrapper of the editors of generated picture items, whose length is set (titles, solid
// colours).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual {};
