#pragma once
// The application's handle on one visual playlist entry of any kind, and the root of the
// visual entry wrappers. The wrapper owns its entry from construction until it goes; it only
// lends it.

class QBMediaPlayerPlayListEntryVisual;

class QBObjCMediaPlayerPlayListEntryVisual {
public:
    // Empty.
    QBObjCMediaPlayerPlayListEntryVisual() = default;
    // Takes the entry over and clears the caller's pointer; a null pointer or entry gives an
    // empty wrapper.
    explicit QBObjCMediaPlayerPlayListEntryVisual(QBMediaPlayerPlayListEntryVisual** entry);
    virtual ~QBObjCMediaPlayerPlayListEntryVisual();
    QBObjCMediaPlayerPlayListEntryVisual(const QBObjCMediaPlayerPlayListEntryVisual&) = delete;
    QBObjCMediaPlayerPlayListEntryVisual& operator=(const QBObjCMediaPlayerPlayListEntryVisual&) = delete;

    // Lends the entry, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayListEntryVisual** entry) const;

protected:
    QBMediaPlayerPlayListEntryVisual* playListEntryVisual_ = nullptr;
};
