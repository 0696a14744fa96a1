/*
 * Connects a small editing playlist with the playlist its item came from and carries play head
 * moves both ways. A move made here goes to the base playlist first and then, under the link
 * mutex, to the original. A move arriving from the original sets the local play head without
 * propagation, so it does not echo. Taking linkMutex_ first drops an original that was destroyed
 * meanwhile, so original_ is to be read only after that. The storyboard half adds change flags,
 * selection, template restrictions and the mapping of a position back onto the original.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <cmath>
#include <new>

using namespace QBMediaPlayerStatus;

QBMediaPlayerPlayListAssetEditing::QBMediaPlayerPlayListAssetEditing()
    : link_(std::shared_ptr<QBMediaPlayerPlayListAssetEditingLink>(new (std::nothrow)
                                                                        QBMediaPlayerPlayListAssetEditingLink))
{
    // Without the link record the editor could not learn that its original went, so a failed
    // allocation leaves it not valid and the methods that test IsValid refuse.
    assetEditingValid_ = valid_ && link_;
}

QBMediaPlayerPlayListAssetEditing::~QBMediaPlayerPlayListAssetEditing()
{
    // Deleted while still out: the original sees the cleared link and forgets this editor. The
    // original may be going away on another thread, so nothing of it is touched here.
    if (!link_) return;
    std::lock_guard<std::mutex> g(link_->mutex);
    // Both pointers are cleared under one hold of the mutex, so the other side finds either a
    // whole link or none.
    link_->original = nullptr;
    link_->editor = nullptr;
}

void QBMediaPlayerPlayListAssetEditing::EditingMutex::lock()
{
    // The editing mutex is taken first and the link's mutex inside it. ForgetOriginal runs after
    // the inner one is released but with the editing mutex still held, as it requires. The mutex
    // is not recursive, so a thread that holds it must not come here again.
    mutex_.lock();
    if (!owner_->link_) return;
    bool gone = false;
    {
        std::lock_guard<std::mutex> g(owner_->link_->mutex);
        gone = owner_->link_->originalGone;
        // Cleared once read, so that one destroyed original leads to one ForgetOriginal.
        owner_->link_->originalGone = false;
    }
    if (gone) owner_->ForgetOriginal();
}

unsigned QBMediaPlayerPlayListAssetEditing::DetachFromOriginalPlayList()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    ForgetOriginal();
    return Success;
}

QBMediaPlayerPlayListExtractable* QBMediaPlayerPlayListAssetEditing::OriginalPlayList()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_;
}

unsigned QBMediaPlayerPlayListAssetEditing::Serialize(QBMediaPlayerSerializationObject*)
{
    return Refused;
}

unsigned QBMediaPlayerPlayListAssetEditing::Deserialize(QBMediaPlayerSerializationObject*)
{
    return Refused;
}

unsigned QBMediaPlayerPlayListAssetEditing::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify)
{
    return SetFrameIndexPlayHeadLocation(frame, notify, true);
}

unsigned QBMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocation(double x, bool notify)
{
    return SetNormalizedPlayHeadLocation(x, notify, true);
}

// The link mutex is taken only to propagate: following the original runs under it already and
// sets the play head without propagation.
unsigned QBMediaPlayerPlayListAssetEditing::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify, bool propagate)
{
    if (!IsValid()) return NotValid;
    // The base playlist goes first: when it refuses the frame, the original's play head is not
    // moved.
    if (unsigned s = QBMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(frame, notify)) return s;
    if (!propagate) return Success;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_ ? NotifyOrgPlayListOfPlayHeadLocation() : Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocation(double x, bool notify, bool propagate)
{
    if (!IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPlayHeadLocation(x, notify)) return s;
    if (!propagate) return Success;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_ ? NotifyOrgPlayListOfPlayHeadLocation() : Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::AddPlayHeadStateChangeNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!IsValid()) return NotValid;
    return listeners_.Add(record) ? Success : Failed;
}

unsigned QBMediaPlayerPlayListAssetEditing::RemovePlayHeadStateChangeNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!IsValid()) return NotValid;
    listeners_.Remove(record);
    return Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::RemoveAllPlayHeadStateChangeNotificationRequests()
{
    // IsValid is not tested here, so the listeners of an editor that is not valid can be dropped
    // too.
    listeners_.RemoveAll();
    return Success;
}

bool QBMediaPlayerPlayListAssetEditing::IsEditingEntryExtractedFromTemplateLockedPlayList()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_ && original_->IsTemplateLocked();
}

unsigned QBMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p)
{
    if (!IsValid()) return NotValid;
    bool inside;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        double a = 0.0, b = 1.0;
        if (unsigned s = GetNormalizedPointIn(&a)) return s;
        if (unsigned s = GetNormalizedPointOut(&b)) return s;
        inside = a <= p && p <= b;
        // Propagation is off because linkMutex_ is held: propagating would lock it again on this
        // thread and send the original's own move back to it.
        if (unsigned s = SetNormalizedPlayHeadLocation(inside ? p : (p < a ? a : b), true, false)) return s;
    }
    // Reported after the editing mutex is released, so a listener may call back into the editor. A
    // point that cannot be read or a refused move has returned by now and reports nothing.
    ReportPlayHeadState(!inside);
    return Success;
}

void QBMediaPlayerPlayListAssetEditing::ReportPlayHeadState(bool outside)
{
    {
        // outside_ starts false, so a first report of inside is silent. The new side is stored
        // under the same hold as the comparison, so two threads reporting one change raise it
        // once.
        std::lock_guard<std::mutex> g(sideMutex_);
        // Listeners hear only a change of side.
        if (outside == outside_) return;
        outside_ = outside;
    }
    listeners_.Raise([&](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = outside ? 1 : 0; });
}

unsigned QBMediaPlayerPlayListAssetEditing::GetOriginalPrimaryEntry(PrimaryEntry*)
{
    return Failed;
}

// ---- Storyboard editors ----

using StoryboardEditor = QBMediaPlayerPlayListAssetEditingStoryboard;

bool StoryboardEditor::IsReceptiveToPropertyEditing(bool lock)
{
    // Locking is deferred so that a caller already holding the editing mutex can pass false and
    // avoid locking it twice.
    std::unique_lock<EditingMutex> g(linkMutex_, std::defer_lock);
    if (lock) g.lock();
    QBMediaPlayerPlayListEntry* e = EditedPrimaryEntry();
    if (!original_ || !original_->IsTemplateLocked() || !e) return true;
    TemplateRestriction r = QBMediaPlayerPlayListEntry::None;
    // A restriction that cannot be read counts as not receptive, whereas a missing original, lock
    // or entry has already given true.
    if (e->GetTemplateRestriction(&r)) return false;
    return r != QBMediaPlayerPlayListEntry::ReplacementInvalid && r != QBMediaPlayerPlayListEntry::ReplacementRequired &&
           r != QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource;
}

unsigned StoryboardEditor::GetSelectionIdentifiers(unsigned* type, unsigned* track, unsigned* index, bool lock)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_, std::defer_lock);
    if (lock) g.lock();
    QBMediaPlayerPlayListEntry* e = EditedPrimaryEntry();
    if (!e) return Refused;
    // Both stay 0 without an original. The out-pointers are written only after the lookup
    // succeeds, so a failure leaves the caller's values alone.
    unsigned t = 0, i = 0;
    if (original_)
        if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(e, &t, &i, true)) return s;
    if (type) *type = GetType();
    if (track) *track = t;
    if (index) *index = i;
    return Success;
}

bool StoryboardEditor::IsEditingPrimaryEntry(QBMediaPlayerPlayListEntry* entry)
{
    // Compares addresses, not contents; the null test keeps a null entry from matching an editor
    // that has none.
    return entry && entry == EditedPrimaryEntry();
}

bool StoryboardEditor::ExtractablePlayListBeingEditedPropertiesHaveChanged()
{
    // An editor that is not valid answers true, while a valid one without an original answers
    // false.
    if (!IsValid()) return true;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_ && original_->PlayListPropertiesHaveChanged();
}

unsigned StoryboardEditor::ClearExtractablePlayListBeingEditedPropertiesHaveChanged()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    return original_ ? original_->ClearPlayListPropertiesHaveChanged() : Success;
}

unsigned StoryboardEditor::SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool changed)
{
    QBMediaPlayerPlayListExtractable* original = nullptr;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        original = original_;
    }
    // Not under the editing mutex: the first change notifies the application.
    return original ? original->SetPlayListPropertiesHaveChanged(changed) : Success;
}

unsigned StoryboardEditor::InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit)
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (original_) original_->SetPlayListPropertiesChangeInhibited(inhibit);
    return Success;
}

unsigned StoryboardEditor::GetOriginalPrimaryEntry(PrimaryEntry* primary)
{
    if (!primary) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    QBMediaPlayerPlayListEntry* e = EditedPrimaryEntry();
    if (!e) return Failed;
    // Only the entry is filled in; the frame and duration fields keep the values the caller
    // passed.
    primary->entry = e;
    return Success;
}

void StoryboardEditor::FlagOriginalChangedUnlocked(std::unique_lock<EditingMutex>& held)
{
    // Returns with the mutex held on both paths. While it is released the editor may be detached,
    // and taking it again can itself forget the original, so the caller must read original_ and
    // any entry pointer afresh afterwards.
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original) return;
    held.unlock();
    original->SetPlayListPropertiesHaveChanged(true);
    held.lock();
}

bool StoryboardEditor::RestrictedByTemplateLock()
{
    // This call takes and releases the editing mutex itself, so it comes before the lock below,
    // and the caller must not hold that mutex.
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    QBMediaPlayerPlayListEntry* e = EditedPrimaryEntry();
    TemplateRestriction r = QBMediaPlayerPlayListEntry::None;
    // A missing entry, a failed read and any restriction but None all mean restricted, in that
    // order. This is wider than IsReceptiveToPropertyEditing, which turns down just three
    // restrictions.
    return !e || e->GetTemplateRestriction(&r) || r != QBMediaPlayerPlayListEntry::None;
}

bool StoryboardEditor::ReadOriginalSpan(OriginalSpan* span)
{
    QBMediaPlayerPlayListEntry* e = EditedPrimaryEntry();
    if (!original_ || !e) return false;
    unsigned track = 0, index = 0;
    // The span is filled step by step, so a false answer can leave some fields set; use it only
    // after true.
    if (original_->GetTrackAndEntryIndicesFromInternalEntryAddress(e, &track, &index, true) ||
        original_->GetPlayRateAndScale(&span->rate, &span->scale))
        return false;
    const unsigned s = QBMediaPlayerPlayListEntry::IsVisualEntry(e)
                           ? original_->GetEntryStartAndDurationVisual(track, index, &span->start, &span->duration, true)
                           : original_->GetEntryStartAndDurationAudible(track, index, &span->start, &span->duration, true);
    return s == Success && e->GetNormalizedPointIn(&span->pointIn) == Success &&
           GetNormalizedPlayHeadLocation(&span->head) == Success;
}

// original_ is used untested, so this needs a true answer from ReadOriginalSpan under the same
// hold of the editing mutex. With start 100 and duration 50, an offset of 60 is held to frame 150,
// -5 to frame 100, and 12.7 gives 112.7, cut to 112.
void StoryboardEditor::MoveOriginalPlayHead(const OriginalSpan& span, double offset)
{
    // Added as doubles, so that a large start and duration cannot wrap round as unsigned values
    // before the clamp.
    const double first = double(span.start), last = double(span.start) + span.duration;
    const double frame = std::fmax(first, std::fmin(last, first + offset));
    original_->SetFrameIndexPlayHeadLocation(unsigned(frame), true, false);
}
