// The callback registries through which the timeline tells the application what happened, and
// the storyboard's properties-changed flag.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

// Returns 1 on an invalid control and 5 when the registry refuses the record; the other Add and
// Set methods use the same codes. Adding one target twice keeps two entries, so it would be called
// twice.
unsigned Self::AddPlayListChangedNotificationRequest(const GlobalCallerCallType_voidptr_Procedure& record)
{
    if (!valid_) return 1;
    return playListChangedNotificationRequests_.Add(record) ? 0 : 5;
}

unsigned Self::RemovePlayListChangedNotificationRequest(const GlobalCallerCallType_voidptr_Procedure& record)
{
    if (!valid_) return 1;
    // The outcome of Remove is not looked at, so a record that was never added also gives 0. One
    // call drops all copies that match the record.
    playListChangedNotificationRequests_.Remove(record);
    return 0;
}

unsigned Self::RemoveAllPlayListChangedNotificationRequests()
{
    // The list is emptied even on an invalid control; valid_ decides only the return value.
    playListChangedNotificationRequests_.RemoveAll();
    return valid_ ? 0 : 1;
}

unsigned Self::AddCursorChangedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!valid_) return 1;
    return cursorChangedNotificationRequests_.Add(record) ? 0 : 5;
}

unsigned Self::RemoveCursorChangedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!valid_) return 1;
    cursorChangedNotificationRequests_.Remove(record);
    return 0;
}

unsigned Self::RemoveAllCursorChangedNotificationRequests()
{
    cursorChangedNotificationRequests_.RemoveAll();
    return valid_ ? 0 : 1;
}

// This is a single slot, not a list: a second Set replaces the earlier record and releases the
// target it held.
unsigned Self::SetExtractAssetEditingPlayListNotificationRequest(
    const GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure& record)
{
    if (!valid_) return 1;
    return extractAssetEditingPlayListNotificationRequest_.Set(record) ? 0 : 5;
}

unsigned Self::ClearExtractAssetEditingPlayListNotificationRequest()
{
    if (!valid_) return 1;
    // Clearing a slot that holds nothing also ends in 0, so callers need not track whether they
    // set one.
    extractAssetEditingPlayListNotificationRequest_.Clear();
    return 0;
}

unsigned Self::SetReleaseAssetEditingPlayListNotificationRequest(const GlobalCallerCallTypeProcedure& record)
{
    if (!valid_) return 1;
    return releaseAssetEditingPlayListNotificationRequest_.Set(record) ? 0 : 5;
}

unsigned Self::ClearReleaseAssetEditingPlayListNotificationRequest()
{
    if (!valid_) return 1;
    releaseAssetEditingPlayListNotificationRequest_.Clear();
    return 0;
}

unsigned Self::SetQuorbeamMetadataToDefaultNotificationRequest(const GlobalCallerCallTypeProcedure& record)
{
    if (!valid_) return 1;
    return quorbeamMetadataToDefaultNotificationRequest_.Set(record) ? 0 : 5;
}

unsigned Self::ClearQuorbeamMetadataToDefaultNotificationRequest()
{
    if (!valid_) return 1;
    quorbeamMetadataToDefaultNotificationRequest_.Clear();
    return 0;
}

unsigned Self::AddPlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    if (!valid_) return 1;
    return interactionStoppedPlaybackNotificationRequests_.Add(record) ? 0 : 5;
}

unsigned Self::RemovePlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    if (!valid_) return 1;
    interactionStoppedPlaybackNotificationRequests_.Remove(record);
    return 0;
}

unsigned Self::RemoveAllPlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequests()
{
    // Here the check comes first, so an invalid control keeps its list, unlike the other two
    // RemoveAll methods.
    if (!valid_) return 1;
    interactionStoppedPlaybackNotificationRequests_.RemoveAll();
    return 0;
}

// On 0 the storyboard now belongs to a receiver and the caller must not delete it. On 1, 2 (null
// storyboard) or 5 (no receiver) nobody took it and it stays with the caller.
unsigned Self::PlayListChangedNotify(QBMediaPlayerPlayListStoryboard* storyboard)
{
    if (!valid_) return 1;
    if (!storyboard) return 2;
    // Whoever receives the pointer adopts (and later deletes) the storyboard: it goes to one
    // receiver only.
    bool given = false;
    // Raise hands each record to the lambda, which fills in the payload for that receiver. With
    // two receivers the first gets the storyboard and the second nullptr, which tells it only that
    // something changed. With none the lambda does not run, given stays false and the result is 5.
    playListChangedNotificationRequests_.Raise([&](GlobalCallerCallType_voidptr_Procedure& r) {
        r.payload = given ? nullptr : storyboard;
        given = true;
    });
    return given ? 0 : 5;
}

unsigned Self::CursorChangedNotify(CursorType cursor)
{
    if (!valid_) return 1;
    // All receivers get the same value, as nothing is handed over. An empty list is still a
    // success, unlike in PlayListChangedNotify.
    cursorChangedNotificationRequests_.Raise([&](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = cursor; });
    return 0;
}

unsigned Self::ExtractAssetEditingPlayListNotify(QBMediaPlayerPlayListEntry* entry, int playListType)
{
    if (!valid_) return 1;
    // Whether a record was set is not reported: 0 means only that the control is valid.
    extractAssetEditingPlayListNotificationRequest_.Raise(
        [&](GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure& r) {
            r.primaryEntry = entry;
            r.playListType = playListType;
        });
    return 0;
}

unsigned Self::ReleaseAssetEditingPlayListNotify()
{
    if (!valid_) return 1;
    // This record type carries no payload, so there is nothing for the lambda to fill in.
    releaseAssetEditingPlayListNotificationRequest_.Raise([](GlobalCallerCallTypeProcedure&) {});
    return 0;
}

unsigned Self::SetQuorbeamMetadataToDefaultNotify()
{
    if (!valid_) return 1;
    quorbeamMetadataToDefaultNotificationRequest_.Raise([](GlobalCallerCallTypeProcedure&) {});
    return 0;
}

unsigned Self::PlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequestNotify()
{
    if (!valid_) return 1;
    interactionStoppedPlaybackNotificationRequests_.Raise([](GlobalCallerCallTypeProcedure&) {});
    return 0;
}

// False also stands for an invalid control or for no playlist, so it does not prove that a
// storyboard is unchanged.
bool Self::PlayListBeingEditedHasChanged()
{
    if (!valid_) return false;
    // One hold of the mutex covers both the null test and the call, so code that swaps playList_
    // has to take the same mutex.
    std::lock_guard p(playListMutex_);
    return playList_ && playList_->PlayListPropertiesHaveChanged();
}

unsigned Self::ClearPlayListBeingEditedHasChanged()
{
    if (!valid_) return 1;
    std::lock_guard p(playListMutex_);
    // Having no playlist counts as success. Otherwise the storyboard's own return code is passed
    // on, so the result is not limited to 0 and 1.
    return playList_ ? playList_->ClearPlayListPropertiesHaveChanged() : 0;
}

unsigned Self::SetPlayListBeingEditedHasChanged(bool changed)
{
    if (!valid_) return 1;
    std::lock_guard p(playListMutex_);
    return playList_ ? playList_->SetPlayListPropertiesHaveChanged(changed) : 0;
}
