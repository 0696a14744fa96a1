#pragma once
// The wrapper of the project's storyboard playlist; it takes its storyboard through the
// inherited setCPPObject.

#include "facade/QBObjCMediaPlayerPlayList.h"

class QBObjCMediaPlayerPlayListStoryboard : public QBObjCMediaPlayerPlayList {};
