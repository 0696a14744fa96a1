#include "facade/QBObjCMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"

using namespace QBMediaPlayerStatus;

// Every playlist class is deleted through the playlist's virtual destructor.
QBObjCMediaPlayerPlayList::~QBObjCMediaPlayerPlayList() { delete playList_; }

int QBObjCMediaPlayerPlayList::setCPPObject(QBMediaPlayerPlayList** playList)
{
    if (playList_) return int(AlreadyInitialised);
    if (!playList || !*playList) return int(BadArgument);
    playList_ = *playList;
    *playList = nullptr;
    return int(Success);
}

int QBObjCMediaPlayerPlayList::getCPPObject(QBMediaPlayerPlayList** playList) const
{
    if (!playList_) return int(NotValid);
    if (!playList) return int(BadArgument);
    *playList = playList_;
    return int(Success);
}
