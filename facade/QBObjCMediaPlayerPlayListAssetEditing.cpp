/*
 * Passes calls on the asset-editing playlists to the engine editor held in playList_, which is
 * cast afresh to the class each call needs. When that cast yields null, calls with a status answer
 * NotValid, yes-or-no queries answer false and plain setters do nothing. Play-head requests travel
 * as records built in one place, and the engine's later notice comes back through the procedure
 * stored in them. Binding changes run their setter first and tell the delegate afterwards. The
 * storyboard part adds the selection query and template defaults that derived editors override.
 */
#include "facade/QBObjCMediaPlayerPlayListAssetEditing.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"

using namespace QBMediaPlayerStatus;
using Editing = QBMediaPlayerPlayListAssetEditing;
using EditingStoryboard = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// The static cast relies on playHeadStateRecord storing this procedure in a uint32 record; stored
// in a record of another type, it would misread the payload.
void sendPlayHeadState(GlobalCallerCallType* record)
{
    auto* r = static_cast<GlobalCallerCallType_uint32_t_Procedure*>(record);
    if (auto* d = dynamic_cast<QBObjCMediaPlayerAssetEditingPlayListPlayheadStateChangedNotificationDelegate*>(
            r->Target()))
        d->assetEditingPlayListPlayHeadStateChanged(r->payload);
}

// Add and remove both build their record here, so a removal presents the same target, kind and
// procedure as the request it is meant to cancel.
GlobalCallerCallType_uint32_t_Procedure playHeadStateRecord(std::shared_ptr<GlobalCallerCallTarget> target)
{
    return GlobalCallerCallType_uint32_t_Procedure(
        std::move(target), static_cast<GlobalCallerCallSpecifier>(QBObjCMediaPlayerPlayListAssetEditing::kPlayHeadStateKind),
        &sendPlayHeadState);
}

}  // namespace

Editing* QBObjCMediaPlayerPlayListAssetEditing::editing() const { return dynamic_cast<Editing*>(playList_); }

void QBObjCMediaPlayerPlayListAssetEditing::setValueForKey(const std::string& key, const std::function<void()>& setter)
{
    if (setter) setter();
    // Tested after the setter, so a setter that itself starts a batch silences its own notice.
    // Notices withheld during a batch are dropped, not queued: switching the batch off sends none.
    if (isBatchUpdating_ || !delegate_) return;
    delegate_->refreshMedia(this, key);
}

int QBObjCMediaPlayerPlayListAssetEditing::addPlayHeadStateChangedNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    Editing* e = editing();
    // The editor is tested before the target, so a null target on an empty wrapper answers
    // NotValid, not BadArgument.
    if (!e) return int(NotValid);
    if (!target) return int(BadArgument);
    return int(e->AddPlayHeadStateChangeNotificationRequest(playHeadStateRecord(std::move(target))));
}

int QBObjCMediaPlayerPlayListAssetEditing::removePlayHeadStateChangedNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    Editing* e = editing();
    if (!e) return int(NotValid);
    if (!target) return int(BadArgument);
    return int(e->RemovePlayHeadStateChangeNotificationRequest(playHeadStateRecord(std::move(target))));
}

int QBObjCMediaPlayerPlayListAssetEditing::removeAllPlayHeadStateChangedNotificationRequests()
{
    Editing* e = editing();
    return e ? int(e->RemoveAllPlayHeadStateChangeNotificationRequests()) : int(NotValid);
}

int QBObjCMediaPlayerPlayListAssetEditing::getPlayHeadLocation(std::string* text, unsigned format)
{
    Editing* e = editing();
    if (!e) return int(NotValid);
    if (!text) return int(BadArgument);
    text->clear();
    // The engine fills a local, so whatever it wrote before failing stays out of the caller's
    // text, which is then empty.
    std::string value;
    const unsigned s = e->GetPlayHeadLocation(format, &value);
    if (s == Success) *text = std::move(value);
    return int(s);
}

bool QBObjCMediaPlayerPlayListAssetEditing::extractablePlayListBeingEditedPropertiesHaveChanged()
{
    Editing* e = editing();
    return e && e->ExtractablePlayListBeingEditedPropertiesHaveChanged();
}

void QBObjCMediaPlayerPlayListAssetEditing::setExtractablePlayListBeingEditedPropertiesHaveChanged(bool changed)
{
    if (Editing* e = editing()) e->SetExtractablePlayListBeingEditedPropertiesHaveChanged(changed);
}

void QBObjCMediaPlayerPlayListAssetEditing::clearExtractablePlayListBeingEditedPropertiesHaveChanged()
{
    if (Editing* e = editing()) e->ClearExtractablePlayListBeingEditedPropertiesHaveChanged();
}

void QBObjCMediaPlayerPlayListAssetEditing::inhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit)
{
    // On the storyboard being edited, which is whose flag the edits raise.
    if (Editing* e = editing()) e->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(inhibit);
}

bool QBObjCMediaPlayerPlayListAssetEditing::isEditingEntryExtractedFromTemplateLockedPlayList()
{
    Editing* e = editing();
    return e && e->IsEditingEntryExtractedFromTemplateLockedPlayList();
}

// ---- Storyboard and edit-bin items ----

EditingStoryboard* QBObjCMediaPlayerPlayListAssetEditingStoryboard::editingStoryboard() const
{
    // Narrower than editing(): an asset editor of another kind yields null here, although the base
    // class's calls still reach it.
    return dynamic_cast<EditingStoryboard*>(playList_);
}

bool QBObjCMediaPlayerPlayListAssetEditingStoryboard::representsSourceBinAsset()
{
    EditingStoryboard* e = editingStoryboard();
    return e && e->RepresentsSourceBinAsset();
}

int QBObjCMediaPlayerPlayListAssetEditingStoryboard::getSelectionIdentifyingType(int* type, unsigned* track,
                                                                                unsigned* entry, bool sync)
{
    EditingStoryboard* e = editingStoryboard();
    if (!e) return int(NotValid);
    // The type goes through a local, so the caller may pass null for it and keeps the old value on
    // failure. Track and entry go straight to the engine and get neither guarantee here.
    unsigned t = 0;
    const unsigned s = e->GetSelectionIdentifiers(&t, track, entry, sync);
    if (s == Success && type) *type = int(t);
    return int(s);
}

// The source editors answer these with their item's restriction.
int QBObjCMediaPlayerPlayListAssetEditingStoryboard::setTemplateRestriction(int) { return int(NotValid); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboard::getTemplateRestriction(int*) { return int(NotValid); }

int QBObjCMediaPlayerPlayListAssetEditingStoryboard::_templateRestriction()
{
    int r = 0;
    // A virtual call whose status is dropped. The base version writes nothing, so r stays 0, and a
    // failure cannot be told from a stored 0.
    getTemplateRestriction(&r);
    return r;
}

void QBObjCMediaPlayerPlayListAssetEditingStoryboard::set_templateSourcePropertiesBakedIn(bool on)
{
    set_templateSourceIgnoresSpeed(on);
    set_templateSourceIgnoresImporterUserData(on);
}

bool QBObjCMediaPlayerPlayListAssetEditingStoryboard::_templateSourcePropertiesBakedIn()
{
    // Either switch is enough: with speed ignored and metadata kept this reads true, although the
    // setter writes both alike.
    return _templateSourceIgnoresSpeed() || _templateSourceIgnoresImporterUserData();
}
