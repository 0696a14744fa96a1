#pragma once
// The wrapper of the editor of one music item, on a secondary sound track or in the edit bin.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength {};
