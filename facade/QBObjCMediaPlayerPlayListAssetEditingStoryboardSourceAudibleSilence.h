#pragma once
// The wrapper of the editor of one silence item of the storyboard.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength {};
