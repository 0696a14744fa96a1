#pragma once
// The wrapper of the editor of one video clip, on the storyboard or in the edit bin.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength {};
