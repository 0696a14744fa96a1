#pragma once
// The application's handle on one audible playlist entry of any kind, and the root of the
// audible entry wrappers. The wrapper owns its entry from construction until it goes; it only
// lends it.

class QBMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListEntryAudible {
public:
    // Empty.
    QBObjCMediaPlayerPlayListEntryAudible() = default;
    // Takes the entry over and clears the caller's pointer; a null pointer or entry gives an
    // empty wrapper.
    explicit QBObjCMediaPlayerPlayListEntryAudible(QBMediaPlayerPlayListEntryAudible** entry);
    virtual ~QBObjCMediaPlayerPlayListEntryAudible();
    QBObjCMediaPlayerPlayListEntryAudible(const QBObjCMediaPlayerPlayListEntryAudible&) = delete;
    QBObjCMediaPlayerPlayListEntryAudible& operator=(const QBObjCMediaPlayerPlayListEntryAudible&) = delete;

    // Lends the entry, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayListEntryAudible** entry) const;

protected:
    QBMediaPlayerPlayListEntryAudible* playListEntryAudible_ = nullptr;
};
