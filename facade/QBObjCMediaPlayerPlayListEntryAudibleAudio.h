#pragma once
// The wrapper of a clip's sound or a music file's sound.

#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

class QBObjCMediaPlayerPlayListEntryAudibleAudio : public QBObjCMediaPlayerPlayListEntryAudible {
public:
    using QBObjCMediaPlayerPlayListEntryAudible::QBObjCMediaPlayerPlayListEntryAudible;
};
