#pragma once
// Base wrapper of the asset-editing playlists: the small playlists that edit one storyboard or
// edit-bin item on their own. A delegate hears of every change made through a binding key,
// unless a batch is in progress; the trim bar registers for the play-head state.

#include "facade/QBObjCMediaPlayerPlayList.h"

#include <functional>
#include <memory>
#include <string>

class QBMediaPlayerPlayListAssetEditing;
class QBObjCMediaPlayerPlayListAssetEditing;

// Told after each binding change so that the trim bar, the player's frame and the timeline can
// be redrawn.
class QBObjCMediaPlayerPlayListAssetEditingDelegate {
public:
    virtual ~QBObjCMediaPlayerPlayListAssetEditingDelegate() = default;
    virtual void refreshMedia(QBObjCMediaPlayerPlayListAssetEditing* sender, const std::string& key) = 0;
};

// The play-head state of the edited item: 0 when the storyboard's play head lies inside it,
// 1 outside. Called on the thread that moved the play head.
class QBObjCMediaPlayerAssetEditingPlayListPlayheadStateChangedNotificationDelegate {
public:
    virtual ~QBObjCMediaPlayerAssetEditingPlayListPlayheadStateChangedNotificationDelegate() = default;
    virtual void assetEditingPlayListPlayHeadStateChanged(uint32_t state) = 0;
};

class QBObjCMediaPlayerPlayListAssetEditing : public QBObjCMediaPlayerPlayList {
public:
    // The kind number of the play-head state records.
    static constexpr unsigned kPlayHeadStateKind = 6;

    // Runs the binding setter of `key`, then tells the delegate unless a batch is in progress.
    void setValueForKey(const std::string& key, const std::function<void()>& setter);
    // Not owned.
    QBObjCMediaPlayerPlayListAssetEditingDelegate* delegate() const { return delegate_; }
    void setDelegate(QBObjCMediaPlayerPlayListAssetEditingDelegate* delegate) { delegate_ = delegate; }
    bool isBatchUpdating() const { return isBatchUpdating_; }
    void setIsBatchUpdating(bool on) { isBatchUpdating_ = on; }

    // 1 empty, 2 null target. A target without the play-head state delegate is never called.
    int addPlayHeadStateChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removePlayHeadStateChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllPlayHeadStateChangedNotificationRequests();
    // 1 empty, 2 null out; the text is cleared first.
    int getPlayHeadLocation(std::string* text, unsigned format);
    // The storyboard's properties-changed flag; false when empty or without a storyboard.
    bool extractablePlayListBeingEditedPropertiesHaveChanged();
    void setExtractablePlayListBeingEditedPropertiesHaveChanged(bool changed);
    void clearExtractablePlayListBeingEditedPropertiesHaveChanged();
    // Switches off (and on again) the raising of the storyboard's flag by this item's edits.
    void inhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit);
    bool isEditingEntryExtractedFromTemplateLockedPlayList();
    bool _isEditingEntryExtractedFromTemplateLockedPlayList() { return isEditingEntryExtractedFromTemplateLockedPlayList(); }

protected:
    QBMediaPlayerPlayListAssetEditing* editing() const;

private:
    QBObjCMediaPlayerPlayListAssetEditingDelegate* delegate_ = nullptr;
    bool isBatchUpdating_ = false;
};
