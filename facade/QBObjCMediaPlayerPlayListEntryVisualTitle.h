#pragma once
// The wrapper of a title entry.

#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

class QBObjCMediaPlayerPlayListEntryVisualTitle : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;
};
