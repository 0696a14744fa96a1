#pragma once
// Base wrapper of the asset-editing playlists: the small playlists that edit one storyboard or
// edit-bin item on their own.

#include "facade/QBObjCMediaPlayerPlayList.h"

class QBObjCMediaPlayerPlayListAssetEditing : public QBObjCMediaPlayerPlayList {};
