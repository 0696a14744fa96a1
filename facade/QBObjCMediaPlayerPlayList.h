#pragma once
// The application's handle on one engine playlist of any class, and the root of every playlist
// wrapper. The wrapper owns what it holds: it takes a playlist over once, lends it, and deletes
// it when the wrapper goes. Facade statuses are signed: 1 empty, 2 bad argument, 8 already
// holding a playlist.

class QBMediaPlayerPlayList;

class QBObjCMediaPlayerPlayList {
public:
    // Empty until a playlist is handed over.
    QBObjCMediaPlayerPlayList() = default;
    virtual ~QBObjCMediaPlayerPlayList();
    QBObjCMediaPlayerPlayList(const QBObjCMediaPlayerPlayList&) = delete;
    QBObjCMediaPlayerPlayList& operator=(const QBObjCMediaPlayerPlayList&) = delete;

    // Takes the playlist over and clears the caller's pointer. 8 when the wrapper already holds
    // one and 2 for a null pointer or playlist; the caller then keeps its playlist.
    int setCPPObject(QBMediaPlayerPlayList** playList);
    // Lends the playlist, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayList** playList) const;

protected:
    QBMediaPlayerPlayList* playList_ = nullptr;
};
