#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <new>

using namespace QBMediaPlayerStatus;

QBMediaPlayerPlayListAssetEditing::QBMediaPlayerPlayListAssetEditing()
{
    assetEditingValid_ = valid_;
}

QBMediaPlayerPlayListAssetEditing::~QBMediaPlayerPlayListAssetEditing()
{
    QBMediaPlayerPlayListExtractable* original = nullptr;
    {
        std::lock_guard<std::mutex> g(linkMutex_);
        original = original_;
        original_ = nullptr;
    }
    // Deleted while still out: the original must neither keep a pointer to it nor go on
    // refusing its structural edits.
    if (original) original->ForgetDestroyedAssetEditingPlayList(this);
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
    if (unsigned s = QBMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(frame, notify)) return s;
    if (!propagate) return Success;
    std::lock_guard<std::mutex> g(linkMutex_);
    return original_ ? NotifyOrgPlayListOfPlayHeadLocation() : Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocation(double x, bool notify, bool propagate)
{
    if (!IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPlayHeadLocation(x, notify)) return s;
    if (!propagate) return Success;
    std::lock_guard<std::mutex> g(linkMutex_);
    return original_ ? NotifyOrgPlayListOfPlayHeadLocation() : Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::AddPlayHeadStateChangeNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!IsValid()) return NotValid;
    std::unique_ptr<GlobalCallerCallType_uint32_t_Procedure> copy(new (std::nothrow)
                                                                      GlobalCallerCallType_uint32_t_Procedure(record));
    if (!copy) return Failed;
    std::lock_guard<std::mutex> g(listenerMutex_);
    listeners_.push_back(std::move(copy));
    return Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::RemovePlayHeadStateChangeNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(listenerMutex_);
    std::erase_if(listeners_, [&](const auto& r) { return r->SameRegistration(record); });
    return Success;
}

unsigned QBMediaPlayerPlayListAssetEditing::RemoveAllPlayHeadStateChangeNotificationRequests()
{
    std::lock_guard<std::mutex> g(listenerMutex_);
    listeners_.clear();
    return Success;
}

bool QBMediaPlayerPlayListAssetEditing::IsEditingEntryExtractedFromTemplateLockedPlayList()
{
    if (!IsValid()) return false;
    std::lock_guard<std::mutex> g(linkMutex_);
    return original_ && original_->IsTemplateLocked();
}

unsigned QBMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p)
{
    if (!IsValid()) return NotValid;
    bool inside;
    {
        std::lock_guard<std::mutex> g(linkMutex_);
        double a = 0.0, b = 1.0;
        if (unsigned s = GetNormalizedPointIn(&a)) return s;
        if (unsigned s = GetNormalizedPointOut(&b)) return s;
        inside = a <= p && p <= b;
        if (unsigned s = SetNormalizedPlayHeadLocation(inside ? p : (p < a ? a : b), true, false)) return s;
    }
    ReportPlayHeadState(!inside);
    return Success;
}

void QBMediaPlayerPlayListAssetEditing::ReportPlayHeadState(bool outside)
{
    std::lock_guard<std::mutex> g(listenerMutex_);
    // Listeners hear only a change of side.
    if (outside == outside_) return;
    outside_ = outside;
    for (auto& r : listeners_) {
        r->payload = outside ? 1 : 0;
        r->Call();
    }
}

unsigned QBMediaPlayerPlayListAssetEditing::GetOriginalPrimaryEntry(PrimaryEntry*)
{
    return Failed;
}
