#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"

using namespace QBMediaPlayerStatus;

QBObjCMediaPlayerPlayListEntryAudible::QBObjCMediaPlayerPlayListEntryAudible(QBMediaPlayerPlayListEntryAudible** entry)
{
    if (!entry) return;
    playListEntryAudible_ = *entry;
    *entry = nullptr;
}

// Every kind is deleted through the entry's virtual destructor.
QBObjCMediaPlayerPlayListEntryAudible::~QBObjCMediaPlayerPlayListEntryAudible() { delete playListEntryAudible_; }

int QBObjCMediaPlayerPlayListEntryAudible::getCPPObject(QBMediaPlayerPlayListEntryAudible** entry) const
{
    if (!playListEntryAudible_) return int(NotValid);
    if (!entry) return int(BadArgument);
    *entry = playListEntryAudible_;
    return int(Success);
}
