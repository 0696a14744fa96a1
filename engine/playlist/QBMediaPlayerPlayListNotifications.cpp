#include "engine/playlist/QBMediaPlayerPlayListNotifications.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

QBMediaPlayerPlayListNotifications::~QBMediaPlayerPlayListNotifications()
{
    RemoveAll(normalized_);
    RemoveAll(frameIndex_);
    RemoveAll(propertiesChanged_);
}

template <class R>
unsigned QBMediaPlayerPlayListNotifications::Add(Set<R>& set, const R& record)
{
    std::unique_ptr<R> copy(new (std::nothrow) R(record));
    if (!copy) return Failed;
    std::lock_guard<std::mutex> g(set.lock);
    set.records.insert(copy.release());
    return Success;
}

template <class R>
unsigned QBMediaPlayerPlayListNotifications::Remove(Set<R>& set, const R& record)
{
    std::lock_guard<std::mutex> g(set.lock);
    for (auto it = set.records.begin(); it != set.records.end();) {
        if ((*it)->SameRegistration(record)) {
            delete *it;
            it = set.records.erase(it);
        } else {
            ++it;
        }
    }
    return Success;
}

template <class R>
unsigned QBMediaPlayerPlayListNotifications::RemoveAll(Set<R>& set)
{
    std::lock_guard<std::mutex> g(set.lock);
    for (R* r : set.records) delete r;
    set.records.clear();
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::AddNormalizedPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    return Add(normalized_, record);
}
unsigned QBMediaPlayerPlayListNotifications::RemoveNormalizedPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    return Remove(normalized_, record);
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllNormalizedPlayHeadLocationNotificationRequests()
{
    return RemoveAll(normalized_);
}
unsigned QBMediaPlayerPlayListNotifications::AddFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return Add(frameIndex_, record);
}
unsigned QBMediaPlayerPlayListNotifications::RemoveFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return Remove(frameIndex_, record);
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllFrameIndexPlayHeadLocationNotificationRequests()
{
    return RemoveAll(frameIndex_);
}
unsigned QBMediaPlayerPlayListNotifications::AddPlayListPropertiesChangedNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    Add(propertiesChanged_, record);
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::RemovePlayListPropertiesChangedNotificationRequest(
    const GlobalCallerCallTypeProcedure& record)
{
    return Remove(propertiesChanged_, record);
}
unsigned QBMediaPlayerPlayListNotifications::RemoveAllPlayListPropertiesChangedNotificationRequest()
{
    return RemoveAll(propertiesChanged_);
}

unsigned QBMediaPlayerPlayListNotifications::SetFileNameQueryCallback(
    const GlobalCallerCallType_FileNameQuery_Procedure& record)
{
    std::lock_guard<std::mutex> g(fileNameQueryLock_);
    fileNameQuery_.reset();
    fileNameQuery_.reset(new (std::nothrow) GlobalCallerCallType_FileNameQuery_Procedure(record));
    if (!fileNameQuery_) return OutOfMemory;
    fileNameQuery_->missingFileName.clear();
    fileNameQuery_->newFileName = nullptr;
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::ClearFileNameQueryCallback()
{
    std::lock_guard<std::mutex> g(fileNameQueryLock_);
    fileNameQuery_.reset();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::GetMissingFileNameViaCallback(const std::string& missing,
                                                                          std::string* newFileName)
{
    if (!newFileName) return BadArgument;
    std::lock_guard<std::mutex> g(fileNameQueryLock_);
    if (!fileNameQuery_) return Failed;
    fileNameQuery_->missingFileName = missing;
    fileNameQuery_->newFileName = newFileName;
    fileNameQuery_->Call();
    fileNameQuery_->newFileName = nullptr;  // the caller's string is not kept
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::SetFontPropertiesQueryCallback(
    const GlobalCallerCallType_FontPropertiesQuery_Procedure& record)
{
    std::lock_guard<std::mutex> g(fontQueryLock_);
    fontQuery_.reset();
    fontQuery_.reset(new (std::nothrow) GlobalCallerCallType_FontPropertiesQuery_Procedure(record));
    if (!fontQuery_) return OutOfMemory;
    fontQuery_->fontPath.clear();
    fontQuery_->fontToken.clear();
    fontQuery_->newFontPath = fontQuery_->newFontToken = nullptr;
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::ClearFontPropertiesQueryCallback()
{
    std::lock_guard<std::mutex> g(fontQueryLock_);
    fontQuery_.reset();
    return Success;
}
unsigned QBMediaPlayerPlayListNotifications::GetMissingFontPropertiesViaCallback(const std::string& path,
                                                                                const std::string& token,
                                                                                std::string* newPath,
                                                                                std::string* newToken)
{
    if (!newPath || !newToken) return BadArgument;
    std::lock_guard<std::mutex> g(fontQueryLock_);
    if (!fontQuery_) return Failed;
    fontQuery_->fontPath = path;
    fontQuery_->fontToken = token;
    fontQuery_->newFontPath = newPath;
    fontQuery_->newFontToken = newToken;
    fontQuery_->Call();
    fontQuery_->newFontPath = fontQuery_->newFontToken = nullptr;
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::PlayHeadLocationNotify(double normalized, unsigned frame)
{
    {
        std::lock_guard<std::mutex> g(normalized_.lock);
        for (auto* r : normalized_.records) {
            r->payload = normalized;
            r->Call();
        }
    }
    std::lock_guard<std::mutex> g(frameIndex_.lock);
    for (auto* r : frameIndex_.records) {
        r->payload = frame;
        r->Call();
    }
    return Success;
}

unsigned QBMediaPlayerPlayListNotifications::PlayListPropertiesChangedNofity()
{
    std::lock_guard<std::mutex> g(propertiesChanged_.lock);
    for (auto* r : propertiesChanged_.records) r->Call();
    return Success;
}
