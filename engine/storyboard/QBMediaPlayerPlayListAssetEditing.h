#pragma once
// Base of the small playlists that edit one item of a storyboard (or of the edit bin) on their
// own. It keeps the link to the playlist the item was taken from, pushes its own play head back
// there, follows that playlist's play head, and tells listeners whether the original's play head
// lies inside (0) or outside (1) the edited item, only when that changes.
//
// Locks: the link mutex guards the original pointer and is held while the play head is pushed
// back or followed; the listener mutex only while the listener set is read or changed. The
// original's extraction mutex, where both are held, is taken first.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/render/GlobalCallerCallType.h"

#include <memory>
#include <mutex>
#include <vector>

class QBMediaPlayerPlayListExtractable;

class QBMediaPlayerPlayListAssetEditing : public QBMediaPlayerPlayList {
public:
    QBMediaPlayerPlayListAssetEditing();
    ~QBMediaPlayerPlayListAssetEditing() override;

    bool IsValid() const override { return assetEditingValid_; }
    // Editors are not kept as nodes, except those of the edit bin, which write their own: 4.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // ---- Play head: pushed back into the original unless `propagate` is false ----
    unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool notify) override;
    unsigned SetNormalizedPlayHeadLocation(double x, bool notify) override;
    virtual unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool notify, bool propagate);
    virtual unsigned SetNormalizedPlayHeadLocation(double x, bool notify, bool propagate);

    // ---- Inside/outside listeners (records of kind 6, payload 0 inside, 1 outside) ----
    virtual unsigned AddPlayHeadStateChangeNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    // Removes every stored copy of the same registration; 0 even when none matched.
    virtual unsigned RemovePlayHeadStateChangeNotificationRequest(
        const GlobalCallerCallType_uint32_t_Procedure& record);
    virtual unsigned RemoveAllPlayHeadStateChangeNotificationRequests();

    // ---- What each editor answers ----
    virtual bool IsEditingPrimaryEntry(QBMediaPlayerPlayListEntry* entry) = 0;
    virtual bool ExtractablePlayListBeingEditedPropertiesHaveChanged() = 0;
    virtual unsigned ClearExtractablePlayListBeingEditedPropertiesHaveChanged() = 0;
    virtual unsigned SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool changed) = 0;
    virtual unsigned InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) = 0;
    virtual bool IsEditingEntryExtractedFromTemplateLockedPlayList();
    // Moves the original's play head to the moment under this playlist's play head.
    virtual unsigned NotifyOrgPlayListOfPlayHeadLocation() = 0;
    // Forgets the original and every reference into it.
    virtual unsigned DetachFromOriginalPlayList() = 0;
    // Follows the original's play head, given as a position `p` on this playlist: inside the
    // points the play head goes there, outside it stops at the nearer point.
    virtual unsigned SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p);

    // The original's entry this playlist edits, for following the original's play head: the
    // variable-length editors also give their total and maximum frames, the transition editor
    // its maximum duration. 5 when the editor has no such entry.
    struct PrimaryEntry {
        QBMediaPlayerPlayListEntry* entry = nullptr;
        unsigned totalFrames = 0;      // variable-length visual editors
        unsigned maximumFrames = 0;    // variable-length visual editors
        unsigned maximumDuration = 0;  // transition editor
    };
    virtual unsigned GetOriginalPrimaryEntry(PrimaryEntry* primary);

    QBMediaPlayerPlayListExtractable* OriginalPlayList() const { return original_; }

protected:
    friend class QBMediaPlayerPlayListExtractable;
    // Records whether the original's play head lies outside the edited item and tells the
    // listeners when that changed.
    void ReportPlayHeadState(bool outside);

    // Set by the extraction; cleared by DetachFromOriginalPlayList under the link mutex.
    QBMediaPlayerPlayListExtractable* original_ = nullptr;
    std::mutex linkMutex_;

private:
    std::mutex listenerMutex_;
    std::vector<std::unique_ptr<GlobalCallerCallType_uint32_t_Procedure>> listeners_;
    bool outside_ = false;
    bool assetEditingValid_ = false;
};

// The asset-editing playlists of storyboard and edit-bin items; every editor the storyboard
// hands out is one.
class QBMediaPlayerPlayListAssetEditingStoryboard : public QBMediaPlayerPlayListAssetEditing {
public:
    // True for the edit-bin editors, which belong to no storyboard.
    virtual bool RepresentsSourceBinAsset() { return false; }
};
