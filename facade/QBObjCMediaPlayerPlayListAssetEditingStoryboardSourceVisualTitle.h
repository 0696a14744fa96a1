#pragma once
// The wrapper of the editor of one title against the background, on a secondary track or in
// the edit bin.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {};
