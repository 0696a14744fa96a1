#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

using namespace QBMediaPlayerStatus;

QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual(QBMediaPlayerPlayListEntryVisual** entry)
{
    if (!entry) return;
    playListEntryVisual_ = *entry;
    *entry = nullptr;
}

// Every kind is deleted through the entry's virtual destructor.
QBObjCMediaPlayerPlayListEntryVisual::~QBObjCMediaPlayerPlayListEntryVisual() { delete playListEntryVisual_; }

int QBObjCMediaPlayerPlayListEntryVisual::getCPPObject(QBMediaPlayerPlayListEntryVisual** entry) const
{
    if (!playListEntryVisual_) return int(NotValid);
    if (!entry) return int(BadArgument);
    *entry = playListEntryVisual_;
    return int(Success);
}
