#pragma once
// Base wrapper of the editors of sound items (music, silence).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboard {};
