#pragma once
// Base of the small playlists that edit one item of a storyboard (or of the edit bin) on their
// own. It keeps the link to the playlist the item was taken from, pushes its own play head back
// there, follows that playlist's play head, and tells listeners whether the original's play head
// lies inside (0) or outside (1) the edited item, only when that changes.
//
// Locks: the link mutex (the editing mutex) guards the original pointer and is held while the
// play head is pushed back or followed; the side mutex only while the side is read or changed.
// The original's extraction mutex, where both are held, is taken first. Listeners are called
// with no lock of the listener set held, so one may add or remove listeners from its call.
//
// The contract is release, then free: an original is not destroyed while an item is out, and an
// editor is released before it is deleted. As a safety net for a caller that breaks it, the two
// may still be destroyed on two threads: neither calls into the other from its destructor. They
// share a small link record instead; the one that goes first marks it, and an editor whose
// original went forgets it (ForgetOriginal) the next time its link mutex is taken. The net does
// not cover one side being destroyed while the other is inside a call that uses it (a play-head
// push into a storyboard being deleted, or the storyboard following into an editor being
// deleted).

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/media/GlobalCallerCallHolder.h"
#include "engine/media/GlobalCallerCallType.h"

#include <memory>
#include <mutex>
#include <vector>

class QBMediaPlayerPlayListExtractable;
class QBMediaPlayerPlayListAssetEditing;

// What editor and original share while an item is out. Its mutex is a leaf: held only to read or
// change these fields.
struct QBMediaPlayerPlayListAssetEditingLink {
    std::mutex mutex;
    QBMediaPlayerPlayListExtractable* original = nullptr;  // null once either side unlinked
    QBMediaPlayerPlayListAssetEditing* editor = nullptr;   // null once either side unlinked
    bool originalGone = false;  // the original was destroyed while linked; the editor must forget it
};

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
    // Forgets the original and every reference into it (ForgetOriginal under the link mutex).
    virtual unsigned DetachFromOriginalPlayList();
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

    QBMediaPlayerPlayListExtractable* OriginalPlayList();

protected:
    friend class QBMediaPlayerPlayListExtractable;
    // The link mutex. Taking it first catches up with an original destroyed meanwhile, so code
    // under it never sees a pointer into a playlist that went.
    class EditingMutex {
    public:
        explicit EditingMutex(QBMediaPlayerPlayListAssetEditing* owner) : owner_(owner) {}
        void lock();
        void unlock() { mutex_.unlock(); }

    private:
        std::mutex mutex_;
        QBMediaPlayerPlayListAssetEditing* owner_;
    };
    // Drops the original and every pointer into it; called with the link mutex held. Editors that
    // keep pointers into the original's entries clear them and call this.
    virtual void ForgetOriginal() { original_ = nullptr; }
    // Records whether the original's play head lies outside the edited item and tells the
    // listeners when that changed.
    void ReportPlayHeadState(bool outside);

    // Set by the extraction; cleared by DetachFromOriginalPlayList under the link mutex.
    QBMediaPlayerPlayListExtractable* original_ = nullptr;
    EditingMutex linkMutex_{this};
    // Shared with the original while linked; made with the editor.
    std::shared_ptr<QBMediaPlayerPlayListAssetEditingLink> link_;

private:
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> listeners_;
    std::mutex sideMutex_;
    bool outside_ = false;
    bool assetEditingValid_ = false;
};

// The asset-editing playlists of storyboard and edit-bin items; every editor the storyboard
// hands out is one. The bookkeeping they share reads the entry each edits (its primary entry)
// through EditedPrimaryEntry.
class QBMediaPlayerPlayListAssetEditingStoryboard : public QBMediaPlayerPlayListAssetEditing {
public:
    using TemplateRestriction = QBMediaPlayerPlayListEntry::TemplateRestriction;

    // True for the edit-bin editors, which belong to no storyboard.
    virtual bool RepresentsSourceBinAsset() { return false; }

    // False for a template source of a template-locked storyboard. The mutex is taken only
    // when `lock` is true.
    virtual bool IsReceptiveToPropertyEditing(bool lock);
    // The editor's type and where the edited entry lies on the storyboard (0 and 0 without
    // one); 4 without an edited entry. Each out-pointer is optional.
    virtual unsigned GetSelectionIdentifiers(unsigned* type, unsigned* track, unsigned* index, bool lock);
    bool IsEditingPrimaryEntry(QBMediaPlayerPlayListEntry* entry) override;
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    unsigned ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    unsigned SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool changed) override;
    unsigned InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) override;
    unsigned GetOriginalPrimaryEntry(PrimaryEntry* primary) override;

protected:
    // The entry this editor edits (null without one), read under the editing mutex.
    virtual QBMediaPlayerPlayListEntry* EditedPrimaryEntry() const { return nullptr; }
    // Flags the original playlist changed with the editing mutex (held by the caller) released:
    // the first change notifies the application, which may call back into the editor.
    void FlagOriginalChangedUnlocked(std::unique_lock<EditingMutex>& held);
    // Whether a template-locked storyboard keeps the item's length and trim: its entry is
    // missing or carries any restriction. Takes the editing mutex.
    bool RestrictedByTemplateLock();
    // What moving the original's play head to the editor's needs: where the edited entry lies
    // on the original, the original's grid, the entry's point in and the editor's play head.
    // False (nothing to move) without an original or an edited entry, or when one cannot be
    // read. Called with the editing mutex held.
    struct OriginalSpan {
        unsigned start = 0, duration = 0, rate = 0, scale = 0;
        double pointIn = 0.0, head = 0.0;
    };
    bool ReadOriginalSpan(OriginalSpan* span);
    // Puts the original's play head `offset` frames into the span, kept within it; the editor
    // does not follow back.
    void MoveOriginalPlayHead(const OriginalSpan& span, double offset);
    // Writes the storyboard's entry (when there is one), then the preview's copy; the first
    // failure is answered and nothing after it is written. A storyboard entry that refuses leaves
    // both as they were; a preview that refuses after the storyboard took the value leaves the
    // preview behind (it is a copy of the same entry, so this needs a fault of its own).
    template <class E, class Op>
    static unsigned OriginalThenPreview(E* original, E* preview, Op op)
    {
        if (!preview) return QBMediaPlayerStatus::Failed;
        if (original)
            if (unsigned s = op(original)) return s;
        return op(preview);
    }
};
