#pragma once
// The wrapper of a video entry.

#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

class QBObjCMediaPlayerPlayListEntryVisualVideo : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;
};
