#pragma once
// Base wrapper of the editors of sound items with a length of their own (a music file).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible {};
