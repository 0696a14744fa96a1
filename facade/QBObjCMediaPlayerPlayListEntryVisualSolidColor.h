#pragma once
// The wrapper of a solid-colour entry.

#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

class QBObjCMediaPlayerPlayListEntryVisualSolidColor : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;
};
