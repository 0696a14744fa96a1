#pragma once
// Base wrapper of the asset-editing playlists of storyboard and edit-bin items; it owns its
// engine editor like every playlist wrapper.

#include "facade/QBObjCMediaPlayerPlayListAssetEditing.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboard : public QBObjCMediaPlayerPlayListAssetEditing {};
